/*
 * Tests of particle drawing. A test drawer built on DS_TexParticleGenerator becomes a
 * DS_ParticlesObj through CreateRuntimeObject. Update runs its AnimateParticles to write quads
 * into per-batch vertex buffers, and Render runs RenderParticles to pass vertex ranges to a
 * RecordingLayer. The RecordingDevice logs each device call, so tests can count buffer creations,
 * clears, techniques and texture bindings. Textures, effect objects and mask targets are set by
 * hand on the generator that Generator() returns after creation; the mask tests set both an effect
 * object and a mask target.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/RecordingDevice.h"
#include "objects/DS_ABRender.h"
#include "particles/ParticlesObj.h"
#include "resources/DocResManager.h"
#include "support/StoredResources.h"
#include "support/TestLayers.h"

namespace corvanne {
namespace {

using Kind = gfx::RecordedCall::Kind;
using testing::RecordingLayer;

// Draws its trail particles as 8 x 8 quads with its first texture.
class TrailDrawer : public DS_ABObj_ConstructorT<TrailDrawer, DS_TexParticleGenerator> {
public:
    // Reserves the single batch that WriteQuads fills at index 0.
    void doAttachRuntime(DS_ParticlesObj& runtime) override { runtime.SetBatchCount(1); }
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override {
        // Steps the trail particles to localTime before their quads are written.
        AdvanceAndAge(localTime);
        QuadStyle style;
        style.width = style.height = 8.0f;
        // Each quad is centred on its particle with a half extent of 4, as the first test's vertex
        // and bounds checks show.
        runtime.WriteQuads(0, trailParticles, colour1, style);
    }
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override { DrawSingleBatch(layer, runtime); }
};

// Reads back quads × 4 vertices; the copy is capped at the buffer's size, so vertices the buffer
// lacks stay zero in the value-initialised vector.
std::vector<PCT> recordedQuads(const gfx::VertexBuffer& buffer, std::size_t quads) {
    const auto bytes = buffer.contents();
    std::vector<PCT> out(quads * 4);
    std::memcpy(out.data(), bytes.data(), std::min(bytes.size(), out.size() * sizeof(PCT)));
    return out;
}

struct Fixture {
    gfx::RecordingDevice device;
    // Declared after device because members are built in order and the layer takes the device.
    RecordingLayer layer{device};
    std::unique_ptr<DS_ABObj> object;
    DS_ParticlesObj* particles = nullptr;

    explicit Fixture(std::size_t trails) {
        TrailDrawer d;
        // Stored as 0x000000FF, this colour comes out of WriteQuads as vertex colour 0xFFFF0000.
        d.colour1.colour.SetIfChanged(0x000000FFu);
        for (std::size_t i = 0; i < trails; ++i)
            d.trailParticles.emplace_back(Vec3{10.0f + static_cast<float>(i), 20.0f, 0.0f});
        object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
        // particles is only a typed view of object, which owns the runtime.
        particles = static_cast<DS_ParticlesObj*>(object.get());
    }
};

TEST(ParticlesDraw, QuadsGoToTheBatchAndDrawWithTheTexture) {
    Fixture f(3);
    auto& g = static_cast<TrailDrawer&>(f.particles->Generator());
    EXPECT_EQ(g.runtimeObject, f.particles);
    f.object->Update(0.1);
    const auto& batch = f.particles->Batches().at(0);
    ASSERT_EQ(batch.count, 3u);
    const auto quads = recordedQuads(*batch.vertices, 3);
    // Vertex 4 is the first corner of the second quad: particle x 11 minus half width 4, y 20 plus
    // 4.
    EXPECT_FLOAT_EQ(quads[4].x, 11.0f - 4.0f);
    EXPECT_FLOAT_EQ(quads[4].y, 20.0f + 4.0f);
    EXPECT_EQ(quads[0].color, 0xFFFF0000u);
    std::vector<QuadBounds> bounds;
    f.particles->CollectBounds(bounds);
    ASSERT_EQ(bounds.size(), 3u);
    // The third particle at (12, 20) gives left 8, top 16 and an 8 × 8 size.
    EXPECT_EQ(bounds[2], (QuadBounds{8.0f, 16.0f, 8.0f, 8.0f}));

    // No texture from the links: nothing is drawn.
    f.object->Render(f.layer);
    EXPECT_TRUE(f.layer.ranges.empty());

    auto texture = f.device.createTexture(gfx::TextureDesc{4, 4});
    TextureSet set;
    set.textures.push_back(texture);
    g.loadedTextures.push_back(set);
    // Earlier calls are cleared so that the SetTexture calls found below come from this render.
    f.device.clearCalls();
    f.object->Render(f.layer);
    ASSERT_EQ(f.layer.ranges.size(), 1u);
    EXPECT_EQ(f.layer.ranges[0].vertices, batch.vertices.get());
    // With no effect object the range goes out on the direct path, without an effect.
    EXPECT_EQ(f.layer.ranges[0].effect, nullptr);
    EXPECT_EQ(f.layer.ranges[0].count, 3u);
    const auto bound = f.device.callsOf(Kind::SetTexture);
    ASSERT_FALSE(bound.empty());
    EXPECT_FALSE(f.particles->NeedsSceneCopy());
}

TEST(ParticlesDraw, BuffersOnlyGrowAndStayPutForASteadyCount) {
    Fixture f(100);
    auto& g = static_cast<TrailDrawer&>(f.particles->Generator());
    f.object->Update(0.1);
    const auto& batch = f.particles->Batches().at(0);
    const auto* vertices = batch.vertices.get();
    // Capacity may exceed the count; later frames with the same count must neither create buffers
    // nor replace this one.
    const std::size_t capacity = batch.capacity;
    EXPECT_GE(capacity, 100u);
    f.device.clearCalls();
    for (int frame = 2; frame < 10; ++frame) f.object->Update(0.1 * frame);
    EXPECT_TRUE(f.device.callsOf(Kind::CreateVertexBuffer).empty()) << "no buffers made for a steady count";
    EXPECT_EQ(batch.vertices.get(), vertices);

    g.trailParticles.resize(10);
    f.object->Update(1.1);
    EXPECT_EQ(batch.count, 10u);
    EXPECT_EQ(batch.capacity, capacity) << "a smaller count keeps the buffers";
    EXPECT_EQ(batch.vertices.get(), vertices);

    // The count then rises to 210, and the capacity must grow to cover it.
    for (int i = 0; i < 200; ++i) g.trailParticles.emplace_back(Vec3{});
    f.object->Update(1.2);
    EXPECT_EQ(batch.count, 210u);
    EXPECT_GE(batch.capacity, 210u);
}

TEST(ParticlesDraw, ABatchHoldsAtMostWhatSixteenBitIndicesReach) {
    // Five more particles than one batch takes: the extra ones are dropped, and the bounds list
    // matches the capped count.
    Fixture f(kMaxSpritesPerBuffer + 5);
    f.object->Update(0.1);
    const auto& batch = f.particles->Batches().at(0);
    EXPECT_EQ(batch.count, kMaxSpritesPerBuffer);
    EXPECT_EQ(batch.bounds.size(), kMaxSpritesPerBuffer);
}

// NeedsSceneCopy turns true only once the generator has an effect object and a mask target and the
// object is visible; each step below adds or removes one condition.
TEST(ParticlesDraw, SceneCopyOnlyWhenVisibleAndDrawingThroughTheMask) {
    Fixture f(1);
    f.device.setAcceptUnregisteredEffects(true);
    auto& g = f.particles->Generator();
    g.effect = DS_HLSLEffectFile(FileLinkKey{u"fx", 0});
    g.blendMode.SetIfChanged(2);
    EXPECT_FALSE(f.particles->NeedsSceneCopy()) << "no program: the direct path keeps the scene below";
    g.effectObject = f.device.createEffect("TrailDrawer");
    EXPECT_FALSE(f.particles->NeedsSceneCopy()) << "no mask target: the direct path keeps the scene below";
    RenderTargetRecord mask;
    mask.targets[0] = f.device.createRenderTarget(16, 16);
    g.maskTarget = &mask;
    EXPECT_TRUE(f.particles->NeedsSceneCopy());
    f.particles->SetVisible(false);
    EXPECT_FALSE(f.particles->NeedsSceneCopy());
}

TEST(ParticlesDraw, MaskPathCompositesByBlendMode) {
    struct Case {
        const char* name;
        std::uint32_t blend;
        const char* technique; // null: no composite
        std::vector<std::string> textures;
    };
    // Modes 1 and 2 bind Texture2 for their composite, while modes 0 and 3 bind Texture1 twice.
    // The last case uses a mode outside 0 to 3 and expects only the BlendMask pass, with no
    // composite.
    const Case cases[] = {
        {"normal", 0, "CommonTex", {"Texture1", "Texture1"}},
        {"screen", 1, "Blend_ScreenTex", {"Texture1", "Texture1", "Texture2"}},
        {"colour dodge", 2, "Blend_ColorDodgeTex", {"Texture1", "Texture1", "Texture2"}},
        {"sum", 3, "Blend_SumTex", {"Texture1", "Texture1"}},
        {"unset mode as the embedded document has it", 0xCDCDCDCDu, nullptr, {"Texture1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(2);
        f.device.setAcceptUnregisteredEffects(true);
        // The layer maps its pixels onto the whole target, so that the particles land on it.
        f.layer.view.projection = gfx::Matrix4::orthoOffCenterLH(0, 64, 64, 0, -1, 1);
        auto& g = static_cast<TrailDrawer&>(f.particles->Generator());
        // The cast keeps the case value's bit pattern when it is stored as a signed mode.
        g.blendMode.SetIfChanged(static_cast<std::int32_t>(c.blend));
        g.effectObject = f.device.createEffect("TrailDrawer");
        ASSERT_TRUE(g.effectObject);
        RenderTargetRecord mask;
        mask.targets[0] = f.device.createRenderTarget(16, 16);
        mask.width = mask.height = 16;
        g.maskTarget = &mask;
        TextureSet set;
        set.textures.push_back(f.device.createTexture(gfx::TextureDesc{4, 4}));
        g.loadedTextures.push_back(set);
        f.object->Update(0.1);
        f.device.clearCalls();
        // Saved so that the test can check the layer's own target is restored after the mask pass.
        const auto before = f.device.renderTarget();
        f.object->Render(f.layer);

        std::vector<std::string> techniques, textures;
        for (const auto* call : f.device.callsOf(Kind::EffectSetTechnique)) techniques.push_back(call->name);
        for (const auto* call : f.device.callsOf(Kind::EffectSetParameter))
            if (call->name.starts_with("Texture")) textures.push_back(call->name);
        std::vector<std::string> expected{"BlendMask"};
        if (c.technique) expected.push_back(c.technique);
        EXPECT_EQ(techniques, expected);
        // Which textures each mode binds, whatever the order of the settings.
        std::vector<std::string> expectedTextures = c.textures;
        // Sorting compares the bindings as a multiset, ignoring the order in which the renderer
        // sets them.
        std::sort(textures.begin(), textures.end());
        std::sort(expectedTextures.begin(), expectedTextures.end());
        EXPECT_EQ(textures, expectedTextures);
        ASSERT_EQ(f.layer.ranges.size(), 1u);
        EXPECT_EQ(f.layer.ranges[0].effect, g.effectObject.get());
        EXPECT_EQ(f.layer.ranges[0].count, 2u);
        // One push and its matching pop wrap the mask pass.
        EXPECT_EQ(f.layer.pushes, std::vector<int>{3});
        EXPECT_EQ(f.layer.pops, 1);
        // The composite strip is drawn only for modes that have a composite technique.
        EXPECT_EQ(f.layer.strips.size(), c.technique ? 1u : 0u);
        // One clear of the mask; with the sum kept to the quads, one of the layer's alpha as well.
        std::size_t maskClears = 0, alphaClears = 0;
        for (const auto* call : f.device.callsOf(Kind::Clear))
            ++(call->flags & gfx::ClearColor ? maskClears : alphaClears);
        EXPECT_EQ(maskClears, 1u);
        EXPECT_EQ(alphaClears, c.blend == 3 ? 1u : 0u);
        EXPECT_EQ(f.device.renderTarget().color, before.color) << "the layer's target is back";
    }
}

// Three batches, the middle one without a texture.
class JoinedDrawer : public DS_ABObj_ConstructorT<JoinedDrawer, DS_TexParticleGenerator> {
public:
    void doAttachRuntime(DS_ParticlesObj& runtime) override { runtime.SetBatchCount(3); }
    // Batch i gets the first i + 1 particles, so the counts are 1, 2 and 3.
    void AnimateParticles(double, DS_ParticlesObj& runtime) override {
        for (std::size_t i = 0; i < 3; ++i)
            runtime.WriteQuads(i, std::span(trailParticles).first(i + 1), colour1, QuadStyle{});
    }
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override {
        DrawJoinedBatches(layer, runtime, 2);
    }
};

TEST(ParticlesDraw, JoinedBatchesSkipMissingTextures) {
    for (bool withMask : {false, true}) {
        SCOPED_TRACE(withMask);
        gfx::RecordingDevice device;
        device.setAcceptUnregisteredEffects(true);
        RecordingLayer layer{device};
        JoinedDrawer d;
        for (int i = 0; i < 3; ++i) d.trailParticles.emplace_back(Vec3{});
        auto object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
        auto& g = static_cast<JoinedDrawer&>(static_cast<DS_ParticlesObj&>(*object).Generator());
        TextureSet set;
        set.textures.push_back(device.createTexture(gfx::TextureDesc{4, 4}));
        // The middle set is empty, so batch 1 has no texture and only batches 0 and 2 draw, with
        // counts 1 and 3.
        g.loadedTextures = {set, TextureSet{}, set};
        RenderTargetRecord mask;
        if (withMask) {
            g.effectObject = device.createEffect("JoinedDrawer");
            mask.targets[0] = device.createRenderTarget(16, 16);
            g.maskTarget = &mask;
        }
        object->Update(0.1);
        device.clearCalls();
        object->Render(layer);
        ASSERT_EQ(layer.ranges.size(), 2u);
        EXPECT_EQ(layer.ranges[0].count, 1u);
        EXPECT_EQ(layer.ranges[1].count, 3u);
        EXPECT_EQ(layer.strips.size(), withMask ? 1u : 0u);
        const auto techniques = device.callsOf(Kind::EffectSetTechnique);
        // With the mask, two techniques are set, JoinMask first, and the first clear uses
        // 0x00FFFFFF.
        ASSERT_EQ(techniques.size(), withMask ? 2u : 0u);
        if (withMask) {
            EXPECT_EQ(techniques[0]->name, "JoinMask");
            EXPECT_EQ(device.callsOf(Kind::Clear).at(0)->color, 0x00FFFFFFu);
        }
    }
}

// A resource manager holding one white 4 x 4 picture under `key`.
std::unique_ptr<DS_DocResManager> oneTexture(gfx::Device& device, const FileLinkKey& key) {
    // A 4 × 4 RGBA8 picture needs 64 bytes, all set to 0xFF.
    return testing::managerWithPictures(
        &device, {{key, gfx::Image{4, 4, gfx::PixelFormat::RGBA8, std::vector<std::uint8_t>(64, 0xFF)}}});
}

TEST(ParticlesDraw, AttachLoadsTheTextureSetsOfTheLinks) {
    struct Case {
        const char* name;
        FileLinkKey link;
        std::uint32_t textureSource;
        bool drawn;
    };
    const FileLinkKey stored{u"star.png", 7};
    // textureSource 0 and 1 both find the stored picture; the missing link still yields one
    // texture set, but with no current texture, so nothing is drawn.
    const Case cases[] = {{"stored picture", stored, 0, true},
                          {"stored picture as a library sequence", stored, 1, true},
                          {"missing picture", FileLinkKey{u"missing.png", 1}, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::RecordingDevice device;
        auto resources = oneTexture(device, stored);
        RecordingLayer layer{device};
        TrailDrawer d;
        d.textures.push_back(DS_ImageFileLink(c.link));
        // The unknown effect file loads no program, so effectObject stays null and drawing takes
        // the direct path.
        d.effect = DS_HLSLEffectFile(FileLinkKey{u"unknown.fx", 1}); // no program: direct path
        d.textureSource = c.textureSource;
        d.trailParticles.emplace_back(Vec3{});
        auto object = d.CreateRuntimeObject(ObjectContext{&device, resources.get(), nullptr});
        auto& g = static_cast<DS_ParticlesObj&>(*object).Generator();
        ASSERT_EQ(g.loadedTextures.size(), 1u);
        EXPECT_EQ(g.CurrentTexture(0) != nullptr, c.drawn);
        EXPECT_EQ(g.effectObject, nullptr);
        object->Update(0.1);
        object->Render(layer);
        EXPECT_EQ(layer.ranges.size(), c.drawn ? 1u : 0u);
    }
}

TEST(ParticlesDraw, MaskTargetFollowsTheBackBufferAndTheIdentity) {
    // The device's back buffer is 48 × 32, and the mask target must match that size.
    gfx::RecordingDevice device(48, 32);
    auto resources = oneTexture(device, {u"star.png", 7});
    TrailDrawer d;
    auto object = d.CreateRuntimeObject(ObjectContext{&device, resources.get(), nullptr});
    auto& runtime = static_cast<DS_ParticlesObj&>(*object);
    auto& g = runtime.Generator();
    EXPECT_EQ(g.identity, d.identity) << "the copy keeps the identity";
    EXPECT_NE(TrailDrawer().identity, d.identity) << "each description gets its own";
    // AttachMask is called directly here; the target it attaches is the render target the resource
    // manager keeps under the generator's identity.
    g.AttachMask(runtime);
    ASSERT_NE(g.maskTarget, nullptr);
    EXPECT_EQ(g.maskTarget, &resources->GetRenderTarget(d.identity));
    EXPECT_EQ(g.maskTarget->width, 48);
    EXPECT_EQ(g.maskTarget->height, 32);
    ASSERT_TRUE(g.maskTarget->Current());
}

} // namespace
} // namespace corvanne
