/*
 * Exercises the recording device, which appends each state change, draw, effect call and resource
 * creation to one call list with its arguments. Draws carry a snapshot of the whole state they
 * drew with and a copy of the vertex and index bytes they read. Refused calls are still recorded,
 * with a refused flag. Tests read the list through calls() and callsOf(kind) and call clearCalls()
 * to isolate what they check; the device also reports how much memory its textures hold.
 */
#include <gtest/gtest.h>

#include <functional>

#include "gfx/RecordingDevice.h"
#include "gfx/codecs/MeshData.h"

namespace corvanne::gfx {
namespace {

using Kind = RecordedCall::Kind;

// Two techniques with fragment sources only: "Main" has one pass and "MainFX" has two, which the
// effect tests below rely on for their pass counts.
EffectSource recordedEffect() {
    EffectSource s;
    s.techniques.push_back({"Main", {{"", "out vec4 c; void main() { c = vec4(1); }", {}}}});
    s.techniques.push_back(
        {"MainFX",
         {{"", "out vec4 c; void main() { c = vec4(1); }", {}}, {"", "out vec4 c; void main() { c = vec4(0); }", {}}}});
    return s;
}
const EffectRegistry::Registrar registerRecorded{"DS_RecordedFX", &recordedEffect};

// Reduces the call list to kind names, so a whole sequence can be compared in one expectation.
std::vector<std::string> kinds(const RecordingDevice& device) {
    std::vector<std::string> out;
    for (const auto& c : device.calls()) out.emplace_back(toString(c.kind));
    return out;
}

TEST(GfxRecordingDevice, RecordsStatesAndTransformsWithArguments) {
    RecordingDevice device;
    // Both the enable flag and the factors record a "SetBlend" call, so c[1] carries the complete
    // blend state after both steps: enabled, with SrcAlpha and One.
    device.setAlphaBlendEnabled(true);
    device.setBlendFactors(BlendFactor::SrcAlpha, BlendFactor::One);
    device.setCullMode(CullMode::Clockwise);
    device.setDepthTest(false);
    // The test expects 7 in c[4].flags, the three flags OR-ed together.
    device.setColorWriteMask(ColorWriteRed | ColorWriteGreen | ColorWriteBlue);
    device.setClipPlane(1, {1, 2, 3, 4});
    device.setClipPlaneEnabled(1, true);
    device.setTransform(TransformKind::View, Matrix4::translation(1, 2, 3));
    device.setTextureFactor(0xFFFFFFFF);
    SamplerState sampler;
    sampler.minFilter = Filter::Anisotropic;
    device.setSamplerState(0, sampler);

    EXPECT_EQ(kinds(device), (std::vector<std::string>{"SetBlend", "SetBlend", "SetCullMode", "SetDepthTest",
                                                       "SetColorWriteMask", "SetClipPlane", "SetClipPlaneEnabled",
                                                       "SetTransform", "SetTextureFactor", "SetSamplerState"}));
    const auto& c = device.calls();
    EXPECT_EQ(c[1].blend, (BlendState{true, BlendFactor::SrcAlpha, BlendFactor::One}));
    EXPECT_EQ(c[2].cull, CullMode::Clockwise);
    EXPECT_FALSE(c[3].flag);
    EXPECT_EQ(c[4].flags, 7u);
    EXPECT_EQ(c[5].index, 1);
    EXPECT_EQ(c[5].vector, (Vector4{1, 2, 3, 4}));
    // The transform kind is stored in the record's integer index field.
    EXPECT_EQ(c[7].index, int(TransformKind::View));
    EXPECT_EQ(c[7].matrix, Matrix4::translation(1, 2, 3));
    EXPECT_EQ(device.transform(TransformKind::View), Matrix4::translation(1, 2, 3));
    EXPECT_EQ(device.samplerState(0).minFilter, Filter::Anisotropic);
    EXPECT_TRUE(device.clipPlaneEnabled(1));
    EXPECT_FALSE(device.clipPlaneEnabled(0));
    EXPECT_FALSE(device.clipPlaneEnabled(2)) << "no such plane";
}

// A scope's scissor only narrows the one around it (a monitor's area when the scene is drawn
// monitor by monitor), and each scope puts back what it found.
TEST(GfxRecordingDevice, ScopedScissorsNarrowTheEnclosingOne) {
    RecordingDevice device;
    {
        // Rectangles are x, y, width, height; with no enclosing scissor this one is set as given.
        ScopedScissor alone(device, PixelRect{10, 10, 100, 100});
        EXPECT_EQ(device.scissor(), (PixelRect{10, 10, 100, 100})) << "nothing around it: set as asked";
        {
            ScopedScissor overlapping(device, PixelRect{50, 0, 200, 30});
            // The intersection with {10, 10, 100, 100}: x runs from max(10, 50) = 50 to min(110,
            // 250) = 110, giving a width of 60, and y runs from max(10, 0) = 10 to min(110, 30) =
            // 30, giving a height of 20.
            EXPECT_EQ(device.scissor(), (PixelRect{50, 10, 60, 20}));
            // This one nests inside the overlapping scope, so it is intersected with {50, 10, 60,
            // 20}. The result is an empty rectangle rather than no scissor at all, which would
            // draw everything.
            ScopedScissor disjoint(device, PixelRect{300, 300, 5, 5});
            ASSERT_TRUE(device.scissor());
            EXPECT_TRUE(device.scissor()->empty()) << "outside the enclosing area: nothing drawn";
        }
        {
            ScopedScissor whole(device, std::nullopt);
            EXPECT_EQ(device.scissor(), (PixelRect{10, 10, 100, 100})) << "no scissor keeps the enclosing one";
        }
        // Inner scopes are destroyed in reverse order, disjoint before overlapping, so each one
        // puts back the rectangle it found and the outer one is intact here.
        EXPECT_EQ(device.scissor(), (PixelRect{10, 10, 100, 100}));
    }
    // The outermost scope puts back the state before it, which had no scissor.
    EXPECT_FALSE(device.scissor());
}

TEST(GfxRecordingDevice, DrawsCarryTheStateTheyDrewWith) {
    RecordingDevice device;
    auto texture = device.createTexture(TextureDesc{2, 2});
    auto target = device.createRenderTarget(4, 4);
    // A stage different from the default, so the snapshot comparison would catch a draw that
    // recorded default stages.
    TextureStage modulateFactor = defaultTextureStage(0);
    modulateFactor.alphaOp = StageOp::Modulate;
    modulateFactor.alphaArg2 = StageArg::TextureFactor;
    const std::array<VertexPosTex, 4> quad{};

    device.setTexture(0, texture);
    device.setTextureStage(0, modulateFactor);
    device.setBlend({true, BlendFactor::SrcAlpha, BlendFactor::One});
    device.setTransform(TransformKind::World, Matrix4::translation(1, 0, 0));
    // The second field of the binding says whether a depth buffer comes with it; false here is
    // checked through first.target.depth.
    device.setRenderTarget({target, false});
    device.setClipPlaneEnabled(0, true);
    device.drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::PosTex, quad, 2);
    device.setTexture(0, nullptr);
    device.setAlphaBlendEnabled(false);
    device.setCullMode(CullMode::None);
    // An empty binding returns to the back buffer, recorded as a null colour target.
    device.setRenderTarget({});
    device.drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::PosTex, quad, 2);

    const auto draws = device.callsOf(Kind::DrawPrimitiveUp);
    ASSERT_EQ(draws.size(), 2u);
    const DrawState& first = draws[0]->state;
    EXPECT_EQ(first.textures[0], texture);
    EXPECT_EQ(first.stages[0], modulateFactor);
    EXPECT_EQ(first.blend, (BlendState{true, BlendFactor::SrcAlpha, BlendFactor::One}));
    EXPECT_EQ(first.world, Matrix4::translation(1, 0, 0));
    EXPECT_EQ(first.target.color, target);
    EXPECT_FALSE(first.target.depth);
    EXPECT_TRUE(first.clipEnabled[0]);
    // No cull mode was set before the first draw, so the snapshot shows the device's starting
    // value.
    EXPECT_EQ(first.cull, CullMode::CounterClockwise);
    const DrawState& second = draws[1]->state;
    EXPECT_EQ(second.textures[0], nullptr);
    EXPECT_FALSE(second.blend.enabled);
    EXPECT_EQ(second.cull, CullMode::None);
    EXPECT_EQ(second.target.color, nullptr);
}

TEST(GfxRecordingDevice, DrawsCarryTheirVertexData) {
    RecordingDevice device;
    auto vb = device.createVertexBuffer(VertexFormat::PosTex, 6);
    ASSERT_TRUE(vb);
    std::array<VertexPosTex, 6> vertices{};
    // Each vertex's x equals its index, so the recorded copies reveal which vertices a draw read.
    for (int i = 0; i < 6; ++i) vertices[std::size_t(i)] = {float(i), 0, 0, 0, 0};
    vb->update(0, {reinterpret_cast<const std::uint8_t*>(vertices.data()), sizeof vertices});
    auto ib = device.createIndexBuffer(6);
    const std::uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    ib->update(0, indices);
    device.setVertexBuffer(vb);
    device.setIndexBuffer(ib);
    // Drops the records of buffer creation and binding, so c[0] is the first draw.
    device.clearCalls();

    // A strip of 2 triangles starting at vertex 2 reads vertices 2..5, so the copy holds 4
    // vertices with x from 2 to 5.
    device.drawPrimitive(PrimitiveType::TriangleStrip, 2, 2);
    // One listed triangle from index 3 reads indices 3..5, {2, 1, 3}. The recorded vertices are
    // the whole buffer: 6 vertices of 20 bytes each.
    device.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 3, 1);
    const std::array<VertexTransformedColor, 4> fade{};
    // Four TransformedColor vertices make 80 bytes, 20 each; the recorded count is the primitive
    // count, 2, and not the vertex count.
    device.drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::TransformedColor, fade, 2);

    const auto& c = device.calls();
    ASSERT_EQ(c.size(), 3u);
    // The draw records the default blend state, since blending was never set on this device.
    EXPECT_EQ(c[0].state.blend, BlendState{});
    const auto strip = c[0].verticesAs<VertexPosTex>();
    ASSERT_EQ(strip.size(), 4u) << "a strip of 2 triangles reads 4 vertices";
    EXPECT_EQ(strip[0].x, 2);
    EXPECT_EQ(strip[3].x, 5);
    EXPECT_EQ(c[0].format, VertexFormat::PosTex);
    EXPECT_EQ(c[1].indices, (std::vector<std::uint16_t>{2, 1, 3}));
    EXPECT_EQ(c[1].vertices.size(), 6u * 20u);
    EXPECT_EQ(c[2].format, VertexFormat::TransformedColor);
    EXPECT_EQ(c[2].vertices.size(), 80u);
    EXPECT_EQ(c[2].count, 2u);
}

TEST(GfxRecordingDevice, EffectCallsGoIntoTheSameList) {
    RecordingDevice device;
    auto effect = device.createEffect("DS_RecordedFX");
    ASSERT_TRUE(effect);
    // Drops the creation record so the list starts with the first effect call.
    device.clearCalls();
    EXPECT_TRUE(effect->setTechnique("MainFX"));
    const float scale[] = {1.7778f, 1.0f};
    effect->setFloatArray("Scale", scale);
    // Texture creation is recorded between the effect calls, showing that effects and the device
    // share one ordered list.
    auto texture = device.createTexture(TextureDesc{4, 4});
    effect->setTexture("Background", texture);
    // MainFX has two passes, so begin() reports 2 and the loop draws twice.
    const int passes = effect->begin();
    EXPECT_EQ(passes, 2);
    for (int p = 0; p < passes; ++p) {
        effect->beginPass(p);
        device.drawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
        effect->endPass();
    }
    effect->end();
    EXPECT_FALSE(effect->setTechnique("Unknown"));

    EXPECT_EQ(kinds(device), (std::vector<std::string>{
                                 "EffectSetTechnique", "EffectSetParameter", "CreateTexture", "EffectSetParameter",
                                 "EffectBegin", "EffectBeginPass", "DrawPrimitive", "EffectEndPass", "EffectBeginPass",
                                 "DrawPrimitive", "EffectEndPass", "EffectEnd", "EffectSetTechnique"}));
    const auto params = device.callsOf(Kind::EffectSetParameter);
    EXPECT_EQ(params[0]->name, "Scale");
    EXPECT_EQ(params[0]->floats, (std::vector<float>{1.7778f, 1.0f}));
    EXPECT_EQ(params[1]->name, "Background");
    EXPECT_EQ(params[1]->texture, texture);
    EXPECT_EQ(device.callsOf(Kind::EffectBeginPass)[1]->index, 1);
    const auto draws = device.callsOf(Kind::DrawPrimitive);
    // Draws inside a pass carry the active effect and its pass index in their state snapshot.
    EXPECT_EQ(draws[0]->state.effect, effect.get());
    EXPECT_EQ(draws[1]->state.pass, 1);
    EXPECT_EQ(device.state().effect, nullptr) << "no pass is active after end()";
    // The begin record names the technique that was current when begin() ran.
    EXPECT_EQ(device.callsOf(Kind::EffectBegin)[0]->name, "MainFX");
    EXPECT_EQ(device.calls().back().name, "Unknown");
    // The refused setTechnique is still recorded, with its name and a false flag.
    EXPECT_FALSE(device.calls().back().flag);
}

TEST(GfxRecordingDevice, PassesAreEnteredOnlyWithinBeginAndEndAndOnlyIfTheTechniqueHasThem) {
    RecordingDevice device;
    auto effect = device.createEffect("DS_RecordedFX"); // "Main" has one pass
    ASSERT_TRUE(effect);
    struct Step {
        const char* name;
        std::function<void(Effect&)> call;
        bool refused;
        bool passActive;
    };
    // The steps depend on the state each one leaves, so their order matters. "Main" has only pass
    // 0, so pass 1 and pass -1 are refused even after begin(), and a second end() without a
    // begin() is refused.
    const Step steps[] = {
        {"pass before begin", [](Effect& e) { e.beginPass(0); }, true, false},
        {"begin", [](Effect& e) { e.begin(); }, false, false},
        {"pass the technique lacks", [](Effect& e) { e.beginPass(1); }, true, false},
        {"negative pass", [](Effect& e) { e.beginPass(-1); }, true, false},
        {"first pass", [](Effect& e) { e.beginPass(0); }, false, true},
        {"end of the pass", [](Effect& e) { e.endPass(); }, false, false},
        {"end", [](Effect& e) { e.end(); }, false, false},
        {"end without begin", [](Effect& e) { e.end(); }, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.call(*effect);
        // Every step, including a refused one, appends a record, so back() is always this step's
        // call.
        EXPECT_EQ(device.calls().back().refused, step.refused);
        EXPECT_EQ(device.state().effect != nullptr, step.passActive);
    }
}

TEST(GfxRecordingDevice, UnregisteredEffectsOnlyWhenAskedFor) {
    RecordingDevice device;
    // Names that were never registered are refused by default.
    EXPECT_FALSE(device.createEffect("DS_WaterFX"));
    EXPECT_EQ(device.lastError(), "no effect registered as \"DS_WaterFX\"");
    device.setAcceptUnregisteredEffects(true);
    auto effect = device.createEffect("DS_WaterFX");
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->setTechnique("Main"));
    EXPECT_EQ(effect->technique(), "Main");
    // Once accepted, an unregistered effect has one technique, "Main", with one pass.
    EXPECT_EQ(effect->begin(), 1);
    // An effect outliving its device records nothing and does not crash.
    auto other = std::make_unique<RecordingDevice>();
    other->setAcceptUnregisteredEffects(true);
    auto orphan = other->createEffect("DS_WaterFX");
    // The device is destroyed while the effect remains, and the calls below must then do nothing.
    other.reset();
    orphan->setFloat("x", 1);
    orphan->begin();
}

TEST(GfxRecordingDevice, TargetsMeshesAndResets) {
    RecordingDevice device(32, 16);
    auto target = device.createRenderTarget(8, 8);
    ASSERT_TRUE(device.setRenderTarget({target, false}));
    // readPixels reads the bound target, so it reports the 8-pixel target and not the 32x16 back
    // buffer.
    EXPECT_EQ(device.readPixels().width, 8);
    auto plain = device.createTexture(TextureDesc{4, 4});
    // A plain texture is refused, and the previous binding stays, as the next line checks.
    EXPECT_FALSE(device.setRenderTarget({plain, true}));
    EXPECT_EQ(device.renderTarget().color, target);
    device.clear(ClearColor, 0xFF000000, 1.0f);
    EXPECT_EQ(device.calls().back().color, 0xFF000000u);

    MeshData mesh;
    mesh.vertices.resize(3);
    mesh.indices = {0, 1, 2};
    mesh.sphereCentre = {1, 2, 3};
    // Three vertices of a single triangle are enough for upload; the sphere centre is passed
    // through unchanged.
    const MeshBuffers buffers = device.createMesh(mesh);
    ASSERT_FALSE(buffers.empty());
    EXPECT_EQ(buffers.sphereCentre, (Vector3{1, 2, 3}));
    EXPECT_EQ(buffers.vertices->format(), VertexFormat::PosNormalTex);

    device.resetBackBuffer(100, 50);
    EXPECT_EQ(device.backBufferWidth(), 100);
    // The reset record keeps the width in index and the height in index2.
    EXPECT_EQ(device.callsOf(Kind::ResetBackBuffer).back()->index2, 50);
}

TEST(GfxRecordingDevice, OnlyLockableTexturesKeepPixelsAndTheDeviceCountsWhatTexturesHold) {
    struct Case {
        const char* name;
        TextureDesc desc;
        std::size_t lockedBytes;
        ResidentMemory held;
    };
    // Sizes: 8x4 RGBA8 is 32 pixels of 4 bytes, 128 bytes, and a lockable texture adds a 128-byte
    // CPU copy. A level count of 0 builds the full chain of 2-byte SignedRG8 levels: 64 + 16 + 4 +
    // 2 = 86. The render target counts 256 bytes for colour and depth together.
    const Case cases[] = {
        {"drawn only: no copy", {8, 4, PixelFormat::RGBA8, TextureUsage::Managed, 1, false}, 0, {128, 0, 0}},
        {"lockable: a copy of the top level",
         {8, 4, PixelFormat::RGBA8, TextureUsage::Managed, 1, true},
         128,
         {128, 0, 128}},
        {"full chain: 8x4, 4x2, 2x1, 1x1",
         {8, 4, PixelFormat::SignedRG8, TextureUsage::Managed, 0, false},
         0,
         {64 + 16 + 4 + 2, 0, 0}},
        {"render target: colour and depth, never locked",
         {8, 4, PixelFormat::RGBA8, TextureUsage::RenderTarget, 1, true},
         0,
         {0, 256, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDevice device;
        auto texture = device.createTexture(c.desc);
        ASSERT_TRUE(texture);
        // The locked span is the CPU copy itself, so it is empty for a texture without one.
        EXPECT_EQ(texture->lock().size(), c.lockedBytes);
        texture->unlock();
        if (c.desc.usage != TextureUsage::RenderTarget) {
            Image image;
            image.width = c.desc.width;
            image.height = c.desc.height;
            image.format = c.desc.format;
            // The image is filled with 7s. Without a CPU copy, the byte count comes from 8x4
            // pixels at the format's bytes per pixel.
            image.pixels.assign(c.lockedBytes > 0 ? c.lockedBytes : 8u * 4u * std::size_t(bytesPerPixel(c.desc.format)),
                                7);
            EXPECT_TRUE(texture->update(image)) << "an update needs no copy";
            if (c.lockedBytes > 0) {
                // The update also wrote the CPU copy, so a later lock sees the new bytes.
                EXPECT_EQ(texture->lock()[5], 7);
            }
        }
        const ResidentMemory held = device.residentMemory();
        EXPECT_EQ(held.textures, c.held.textures);
        EXPECT_EQ(held.renderTargets, c.held.renderTargets);
        EXPECT_EQ(held.cpuCopies, c.held.cpuCopies);
        device.clearCalls(); // the recorded creation holds the texture too
        texture.reset();
        // After the texture and its recorded creation are released, nothing is counted in any
        // category.
        EXPECT_EQ(device.residentMemory().total(), 0u) << "a released texture holds nothing";
    }
}

} // namespace
} // namespace corvanne::gfx
