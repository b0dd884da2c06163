// Headless rendering through the OpenGL device on 64x64 frames, checked by pixel properties.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gfx/Effect.h"
#include "gfx/GlDevice.h"
#include "gfx/codecs/MeshData.h"
#include "support/GfxTesting.h"

namespace corvanne::gfx {
namespace {

using namespace corvanne::testing;

// Every frame in these tests is 64x64, so whole-frame regions and pixel counts follow from this
// size.
constexpr int kSize = 64;
constexpr Color kBlack = argb(255, 0, 0, 0);
constexpr Color kRed = argb(255, 255, 0, 0);
constexpr Color kGreen = argb(255, 0, 255, 0);
constexpr Color kBlue = argb(255, 0, 0, 255);
constexpr Color kWhite = argb(255, 255, 255, 255);

// Selects the vertex colour for both colour and alpha, so colour quads ignore whatever texture is
// bound to stage 0.
TextureStage diffuseOnly() {
    TextureStage s = defaultTextureStage(0);
    s.colorOp = StageOp::SelectArg1;
    s.colorArg1 = StageArg::Diffuse;
    s.alphaOp = StageOp::SelectArg1;
    s.alphaArg1 = StageArg::Diffuse;
    return s;
}

// Point filtering keeps magnified texels as hard-edged blocks, which lets the tests compare exact
// pixel colours.
SamplerState pointSampler(AddressMode mode = AddressMode::Clamp) {
    SamplerState s;
    s.minFilter = s.magFilter = Filter::Point;
    s.addressU = s.addressV = mode;
    return s;
}

// The order is bottom-left, top-left, bottom-right, top-right. As a strip, the first triangle
// turns the same way on screen (y down) as the culling test's clockwise triangle, so it survives
// counter-clockwise culling.
std::array<VertexPosColor, 4> colorQuad(float x0, float y0, float x1, float y1, Color c, float z = 0) {
    return {{{x0, y1, z, c}, {x0, y0, z, c}, {x1, y1, z, c}, {x1, y0, z, c}}};
}

class GfxRender : public ::testing::Test {
protected:
    // Each test gets a fresh device, so state cannot leak between tests; pixel space makes
    // coordinates 0..64 cover the frame.
    void SetUp() override {
        device = makeHeadlessDevice(kSize, kSize);
        usePixelSpace(*device, kSize, kSize);
    }
    void drawTexturedQuad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1,
                          float v1 = 1) {
        device->drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::PosTex,
                                quad(x0, y0, x1, y1, u0, v0, u1, v1), 2);
    }
    void drawColorQuad(float x0, float y0, float x1, float y1, Color c, float z = 0) {
        // This leaves stage 0 set to vertex colour after the draw; tests that later need the
        // texture set stage 0 back themselves.
        device->setTextureStage(0, diffuseOnly());
        device->drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::PosColor, colorQuad(x0, y0, x1, y1, c, z),
                                2);
    }
    std::unique_ptr<Device> device;
};

TEST_F(GfxRender, TexturedQuadKeepsTheImageUpright) {
    // 4x4 checker with 2-pixel cells, magnified 16 times with point sampling.
    auto texture = device->createTexture(checkerImage(4, 4, 2, kRed, kBlue));
    ASSERT_TRUE(texture) << device->lastError();
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->height(), 4);
    device->setTexture(0, texture);
    device->setSamplerState(0, pointSampler());
    const Image frame = renderFrame(*device, kBlack, [&](Device&) { drawTexturedQuad(0, 0, kSize, kSize); });
    // A tolerance of 0 demands exact colours, which point sampling allows. A vertically flipped
    // image would put blue where red is expected.
    EXPECT_TRUE(imagesNear(frame, checkerImage(kSize, kSize, 32, kRed, kBlue), 0, "textured-quad"));
}

TEST_F(GfxRender, NonPowerOfTwoAndLockedTexturesDraw) {
    // A 3x5 size is not a power of two; the last field requests a lockable copy.
    auto texture = device->createTexture(TextureDesc{3, 5, PixelFormat::RGBA8, TextureUsage::Dynamic, 1, true});
    ASSERT_TRUE(texture);
    auto pixels = texture->lock();
    ASSERT_EQ(pixels.size(), 3u * 5u * 4u);
    // Bytes are R, G, B, A per pixel, so offsets 1 and 3 set green and alpha for each pixel.
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i + 1] = pixels[i + 3] = 255;
    texture->unlock();
    device->setTexture(0, texture);
    Image frame = renderFrame(*device, kBlack, [&](Device&) { drawTexturedQuad(0, 0, kSize, kSize); });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, kGreen, 0.5, "locked-texture"));

    // An update must match the texture's 3x5 size exactly.
    EXPECT_FALSE(texture->update(solidImage(4, 4, kRed))) << "size mismatch is refused";
    EXPECT_TRUE(texture->update(solidImage(3, 5, kRed)));
    frame = renderFrame(*device, kBlack, [&](Device&) { drawTexturedQuad(0, 0, kSize, kSize); });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, kRed, 0.5, "updated-texture"));
}

TEST_F(GfxRender, BadTextureRequestsAreRefusedWithAReason) {
    struct Case {
        const char* name;
        TextureDesc desc;
        const char* message;
    };
    const Case cases[] = {
        {"zero width", {0, 4, PixelFormat::RGBA8, TextureUsage::Managed, 1}, "texture size 0x4 out of range"},
        {"too tall", {4, 100000, PixelFormat::RGBA8, TextureUsage::Managed, 1}, "texture size 4x100000 out of range"},
        {"signed render target",
         {4, 4, PixelFormat::SignedRG8, TextureUsage::RenderTarget, 1},
         "render targets are RGBA8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(device->createTexture(c.desc));
        EXPECT_EQ(device->lastError(), c.message);
    }
    // A 4x4 RGBA8 image needs 4 * 4 * 4 = 64 bytes, and only 10 remain.
    Image truncated = solidImage(4, 4, kRed);
    truncated.pixels.resize(10);
    EXPECT_FALSE(device->createTexture(truncated));
    EXPECT_EQ(device->lastError(), "image holds 10 bytes, expected 64");
}

TEST_F(GfxRender, AlphaBlendFactors) {
    struct Case {
        const char* name;
        BlendFactor src, dst;
        Color source, background, expected;
    };
    // Worked blends: for src-alpha, alpha 128 is about 0.502, so red is 255 * 0.502 = 128 and blue
    // is 255 * 0.498 = 127. Modulate gives dst * src: 200 * 128 / 255 = 100, 100 * 1 = 100 and 50
    // * 0 = 0. Dest-colour gives src * dst: 100, 50 and 25. Inverse-src-colour gives 255 + 80 * 0
    // for red and 0 + 80 * 1 = 80 for green and blue.
    const Case cases[] = {
        {"src-alpha", BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, argb(128, 255, 0, 0), kBlue,
         argb(255, 128, 0, 127)},
        {"additive", BlendFactor::One, BlendFactor::One, argb(255, 100, 0, 0), argb(255, 50, 60, 0),
         argb(255, 150, 60, 0)},
        {"modulate", BlendFactor::Zero, BlendFactor::SrcColor, argb(255, 128, 255, 0), argb(255, 200, 100, 50),
         argb(255, 100, 100, 0)},
        {"dest-colour", BlendFactor::DestColor, BlendFactor::Zero, argb(255, 128, 128, 128), argb(255, 200, 100, 50),
         argb(255, 100, 50, 25)},
        {"inverse-src-colour", BlendFactor::One, BlendFactor::InvSrcColor, argb(255, 255, 0, 0), argb(255, 80, 80, 80),
         argb(255, 255, 80, 80)},
    };
    for (const Case& c : cases) {
        device->setBlend({true, c.src, c.dst});
        const Image frame =
            renderFrame(*device, c.background, [&](Device&) { drawColorQuad(0, 0, kSize, kSize, c.source); });
        EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, c.expected, 1.5, c.name));
    }
    // With blending off, a quad of alpha 0 still replaces the blue background entirely.
    device->setAlphaBlendEnabled(false);
    const Image frame =
        renderFrame(*device, kBlue, [&](Device&) { drawColorQuad(0, 0, kSize, kSize, argb(0, 255, 0, 0)); });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, kRed, 0.5, "blend-off"));
}

TEST_F(GfxRender, TextureFactorScalesAlpha) {
    TextureStage s = defaultTextureStage(0);
    s.colorOp = StageOp::SelectArg1;
    s.alphaOp = StageOp::Modulate;
    s.alphaArg1 = StageArg::Texture;
    s.alphaArg2 = StageArg::TextureFactor;
    device->setTextureStage(0, s);
    // The texture's alpha of 255 is modulated by the factor's 128, giving 128. Blended with
    // SrcAlpha over blue, this gives the same colour as the first blend case.
    device->setTextureFactor(argb(128, 255, 255, 255));
    device->setTexture(0, device->createTexture(solidImage(2, 2, kRed)));
    device->setBlend({true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha});
    const Image frame = renderFrame(*device, kBlue, [&](Device&) {
        device->drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::PosTex, quad(0, 0, kSize, kSize), 2);
    });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, argb(255, 128, 0, 127), 1.5, "texture-factor"));
}

TEST_F(GfxRender, CullingFollowsScreenWindingOnEveryTarget) {
    // Clockwise on screen (y down): top-left, top-right, bottom.
    const std::array<VertexPosColor, 3> clockwise{{{8, 8, 0, kRed}, {56, 8, 0, kRed}, {32, 56, 0, kRed}}};
    // Swapping the last two vertices reverses the triangle's winding.
    const std::array<VertexPosColor, 3> counterClockwise{{clockwise[0], clockwise[2], clockwise[1]}};
    auto target = device->createRenderTarget(kSize, kSize);
    ASSERT_TRUE(target);
    struct Case {
        const char* name;
        bool renderTarget;
        bool isClockwise;
        CullMode cull;
        bool drawn;
    };
    const Case cases[] = {
        {"back buffer, clockwise, no culling", false, true, CullMode::None, true},
        {"back buffer, clockwise, counter-clockwise culled", false, true, CullMode::CounterClockwise, true},
        {"back buffer, clockwise, clockwise culled", false, true, CullMode::Clockwise, false},
        {"back buffer, counter-clockwise, counter-clockwise culled", false, false, CullMode::CounterClockwise, false},
        {"back buffer, counter-clockwise, clockwise culled", false, false, CullMode::Clockwise, true},
        {"render target, clockwise, counter-clockwise culled", true, true, CullMode::CounterClockwise, true},
        {"render target, clockwise, clockwise culled", true, true, CullMode::Clockwise, false},
        {"render target, counter-clockwise, clockwise culled", true, false, CullMode::Clockwise, true},
    };
    device->setTextureStage(0, diffuseOnly());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null colour binds the back buffer. The render-target cases check that winding is
        // judged as seen on screen there too.
        device->setRenderTarget({c.renderTarget ? target : nullptr, true});
        device->setCullMode(c.cull);
        const Image frame = renderFrame(*device, kBlack, [&](Device& d) {
            d.drawPrimitiveUp(PrimitiveType::TriangleList, VertexFormat::PosColor,
                              c.isClockwise ? clockwise : counterClockwise, 1);
        });
        const std::string name = std::string("cull-") + (c.renderTarget ? "target-" : "back-") +
                                 (c.isClockwise ? "cw-" : "ccw-") + std::to_string(int(c.cull));
        // Region {28, 14, 8, 8} lies inside the triangle. At y = 22 the left edge is at x = 8 + 14
        // / 2 = 15 and the right edge at 56 - 7 = 49.
        EXPECT_TRUE(meanColorNear(frame, {28, 14, 8, 8}, c.drawn ? kRed : kBlack, 1, name));
    }
}

TEST_F(GfxRender, RenderTargetsFlipAndKeepTheirOrientation) {
    auto a = device->createRenderTarget(kSize, kSize);
    auto b = device->createRenderTarget(32, 32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(device->renderTarget().color, nullptr);

    // Into A: red band along the top quarter on green.
    const RenderTargetBinding saved = device->renderTarget();
    ASSERT_TRUE(device->setRenderTarget({a, false}));
    device->clear(ClearColor, kGreen);
    // A red band over the top 16 rows of target A, drawn on green.
    drawColorQuad(0, 0, kSize, 16, kRed);
    const Image inA = device->readPixels();
    EXPECT_TRUE(meanColorNear(inA, {0, 0, kSize, 16}, kRed, 0.5, "target-a-top"));
    EXPECT_TRUE(meanColorNear(inA, {0, 16, kSize, 48}, kGreen, 0.5, "target-b-bottom"));

    // A read through B (a smaller target: the viewport follows it), then onto the back buffer.
    ASSERT_TRUE(device->setRenderTarget({b, true}));
    // Pixel space is switched to 32 so the full-size quad below fills the smaller target B.
    usePixelSpace(*device, 32, 32);
    device->clear(ClearColor | ClearDepth, kBlack);
    device->setTextureStage(0, defaultTextureStage(0));
    device->setTexture(0, a);
    device->setSamplerState(0, pointSampler());
    drawTexturedQuad(0, 0, 32, 32);
    // readPixels now reads B, the bound target, so the width is 32.
    EXPECT_EQ(device->readPixels().width, 32);

    // B is drawn over the back buffer. The red band must still be on top after A went through B
    // and B through the back buffer.
    ASSERT_TRUE(device->setRenderTarget(saved));
    usePixelSpace(*device, kSize, kSize);
    device->setTexture(0, b);
    const Image frame = renderFrame(*device, kBlack, [&](Device&) { drawTexturedQuad(0, 0, kSize, kSize); });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, 16}, kRed, 1, "flip-top"));
    EXPECT_TRUE(meanColorNear(frame, {0, 16, kSize, 48}, kGreen, 1, "flip-bottom"));

    auto plain = device->createTexture(solidImage(4, 4, kRed));
    // The refused binding leaves the back buffer bound, shown by the null colour afterwards.
    EXPECT_FALSE(device->setRenderTarget({plain, true}));
    EXPECT_EQ(device->lastError(), "not a render target of this device");
    EXPECT_EQ(device->renderTarget().color, nullptr);
}

TEST_F(GfxRender, CopyTextureScalesIntoARenderTarget) {
    auto target = device->createRenderTarget(32, 32);
    // An 8x8 checker with 4-pixel cells scales to 32x32 with 16-pixel cells. The sampled regions
    // {2, 2, 12, 12} and {18, 2, 12, 12} lie inside the top-left red cell and the top-right blue
    // cell.
    auto source = device->createTexture(checkerImage(8, 8, 4, kRed, kBlue));
    ASSERT_TRUE(device->copyTexture(source, target));
    ASSERT_TRUE(device->setRenderTarget({target, true}));
    const Image copied = device->readPixels();
    EXPECT_TRUE(meanColorNear(copied, {2, 2, 12, 12}, kRed, 1, "copy-top-left"));
    EXPECT_TRUE(meanColorNear(copied, {18, 2, 12, 12}, kBlue, 1, "copy-top-right"));
    EXPECT_EQ(device->renderTarget().color, target) << "the bound target is kept";

    // With the arguments swapped, the destination is a plain texture, so the copy is refused.
    EXPECT_FALSE(device->copyTexture(target, source));
    EXPECT_EQ(device->lastError(), "copy needs an RGBA8 texture and a render target of this device");
}

TEST_F(GfxRender, ClipPlanesCutInTargetPixels) {
    device->setClipPlane(0, {1, 0, 0, -16}); // keeps x >= 16
    device->setClipPlane(1, {0, -1, 0, 40}); // keeps y <= 40
    device->setClipPlaneEnabled(0, true);
    device->setClipPlaneEnabled(1, true);
    Image frame = renderFrame(*device, kBlack, [&](Device&) { drawColorQuad(0, 0, kSize, kSize, kRed); });
    // The kept region runs from x = 16 to 64 and from y = 0 to 40. Each plane keeps the points
    // where a * x + b * y + c * z + d >= 0.
    EXPECT_TRUE(meanColorNear(frame, {16, 0, 48, 40}, kRed, 0.5, "clip-kept"));
    EXPECT_TRUE(meanColorNear(frame, {0, 0, 16, kSize}, kBlack, 0.5, "clip-left"));
    EXPECT_TRUE(meanColorNear(frame, {16, 40, 48, 24}, kBlack, 0.5, "clip-bottom"));

    device->setClipPlaneEnabled(0, false);
    device->setClipPlaneEnabled(1, false);
    frame = renderFrame(*device, kBlack, [&](Device&) { drawColorQuad(0, 0, kSize, kSize, kRed); });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, kRed, 0.5, "clip-off"));
}

TEST_F(GfxRender, SamplerAddressing) {
    // Left texel red, right texel blue; u runs from -1 to 2 across the frame in six segments.
    Image texels = solidImage(2, 1, kRed);
    // Bytes 4..7 are the second pixel: red goes to 0 and blue to 255, while green is already 0 and
    // alpha 255.
    texels.pixels[4] = 0, texels.pixels[6] = 255;
    device->setTexture(0, device->createTexture(texels));
    struct Case {
        const char* name;
        AddressMode mode;
        const char* segments;
    };
    // Segment centres sit at u = -0.75, -0.25, 0.25, 0.75, 1.25 and 1.75, and u below 0.5 picks
    // the red texel. Wrap keeps the fractions 0.25 and 0.75. Clamp gives 0 below 0 and 1 above 1.
    // Mirror turns -0.75 into 0.75, 1.25 into 0.75 and 1.75 into 0.25, which gives BRRBBR.
    const Case cases[] = {{"wrap", AddressMode::Wrap, "RBRBRB"},
                          {"clamp", AddressMode::Clamp, "RRRBBB"},
                          {"mirror", AddressMode::Mirror, "BRRBBR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->setSamplerState(0, pointSampler(c.mode));
        const Image frame =
            renderFrame(*device, kBlack, [&](Device&) { drawTexturedQuad(0, 0, kSize, kSize, -1, 0, 2, 1); });
        for (int i = 0; i < 6; ++i) {
            // The centre pixel of each sixth: for i = 0 it is 0.5 * 64 / 6 = 5.33, truncated to 5.
            const int x = int((i + 0.5) * kSize / 6.0);
            const Color expected = c.segments[i] == 'R' ? kRed : kBlue;
            EXPECT_EQ(pixelAt(frame, x, 32), expected) << "segment " << i;
        }
    }
}

TEST_F(GfxRender, MipmapsAreBuiltWhenAskedFor) {
    // A 64x64 checker of 1-pixel cells drawn into 4x4 pixels: the full chain averages it to an
    // even mix of red and blue, with linear and with anisotropic filtering.
    const Image checker = checkerImage(64, 64, 1, kRed, kBlue);
    // A level count of 0 asks for the full mip chain down to 1x1.
    device->setTexture(0, device->createTexture(checker, TextureUsage::Managed, 0));
    for (Filter filter : {Filter::Linear, Filter::Anisotropic}) {
        SamplerState mips;
        mips.minFilter = mips.magFilter = filter;
        mips.mipFilter = Filter::Linear;
        mips.maxAnisotropy = 8;
        device->setSamplerState(0, mips);
        const Image frame = renderFrame(*device, kBlack, [&](Device&) { drawTexturedQuad(0, 0, 4, 4); });
        // Pixel (1, 1) is inside the 4x4 quad. Averaging 1-pixel red and blue cells gives about
        // half of each, 128 and 127.
        const Color centre = pixelAt(frame, 1, 1);
        EXPECT_NEAR(int(redOf(centre)), 128, 12) << "filter " << int(filter);
        EXPECT_NEAR(int(blueOf(centre)), 127, 12) << "filter " << int(filter);
    }
}

TEST_F(GfxRender, BumpEnvironmentStageDisplacesTheSecondTexture) {
    // Reflection: red grows with u (4 per pixel). Bump map: du = 64/127, dv = 0 everywhere.
    Image gradient = solidImage(64, 1, kBlack);
    // Red is 4 * x, so it runs from 0 to 252 across the 64 texels.
    for (int x = 0; x < 64; ++x) gradient.pixels[std::size_t(x) * 4] = std::uint8_t(x * 4);
    // 4x4 pixels of 2 signed bytes each make 32 bytes; the first byte of each pixel (du) is 64,
    // and dv stays 0.
    Image bump{4, 4, PixelFormat::SignedRG8, std::vector<std::uint8_t>(32, 0)};
    for (std::size_t i = 0; i < bump.pixels.size(); i += 2) bump.pixels[i] = 64;
    auto bumpTexture = device->createTexture(bump);
    ASSERT_TRUE(bumpTexture) << device->lastError();
    auto reflection = device->createTexture(gradient);

    TextureStage bumpStage = defaultTextureStage(0);
    // Stage 0 only perturbs coordinates: its bump map offsets the lookup made by stage 1, which
    // selects the reflection through texture coordinate set 1.
    bumpStage.colorOp = StageOp::BumpEnvMap;
    bumpStage.colorArg1 = StageArg::Texture;
    bumpStage.colorArg2 = StageArg::Current;
    TextureStage reflect = defaultTextureStage(1);
    reflect.colorOp = StageOp::SelectArg1;
    reflect.alphaOp = StageOp::SelectArg1;
    reflect.texCoordIndex = 1;
    device->setTextureStage(1, reflect);
    device->setTexture(1, reflection);
    SamplerState clamp;
    clamp.addressU = clamp.addressV = AddressMode::Clamp;
    device->setSamplerState(0, clamp);
    device->setSamplerState(1, clamp);

    // Each call rebinds stage 0 with the given matrix. Per the checks below, element 0 scales du
    // into u and element 1 sends du into v.
    auto draw = [&](std::array<float, 4> matrix, bool withBumpMap) {
        bumpStage.bumpMatrix = matrix;
        device->setTextureStage(0, bumpStage);
        device->setTexture(0, withBumpMap ? bumpTexture : nullptr);
        // Position first, then two coordinate sets, each spanning 0..1 across the frame.
        const std::array<VertexPosTex2, 4> water{{{0, kSize, 0, 0, 1, 0, 1},
                                                  {0, 0, 0, 0, 0, 0, 0},
                                                  {kSize, kSize, 0, 1, 1, 1, 1},
                                                  {kSize, 0, 0, 1, 0, 1, 0}}};
        return renderFrame(*device, kBlack, [&](Device& d) {
            d.drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::PosTex2, water, 2);
        });
    };
    const Rect centre{16, 16, 16, 32};
    const double still = meanColor(draw({0, 0, 0, 0}, true), centre).r;
    // The u shift of 0.126 on a 64-texel gradient is about 8 texels, at 4 red levels per texel,
    // giving about 32.
    const Image shifted = draw({0.25f, 0, 0, 0.25f}, true);
    // u moves by 0.25 * 64/127 = 0.126, about 32 levels of red.
    EXPECT_NEAR(meanColor(shifted, centre).r - still, 32, 3);
    // Only the left 48 columns are counted. Toward the right edge the shifted u passes 1 and
    // clamping returns the same edge texel as before.
    EXPECT_GT(countChangedPixels(shifted, draw({0, 0, 0, 0}, true), {0, 0, 48, kSize}), 2000);
    // m01 sends du into v, along which the reflection does not change.
    EXPECT_NEAR(meanColor(draw({0, 0.25f, 0, 0}, true), centre).r, still, 1);
    // Without a bump map there is no displacement.
    EXPECT_NEAR(meanColor(draw({0.25f, 0, 0, 0.25f}, false), centre).r, still, 1);
}

TEST_F(GfxRender, DepthTestAndWriteMask) {
    struct Case {
        const char* name;
        bool depthTest;
        Color expected;
    };
    // The red quad is drawn first at z 0.25 and the green one second at 0.75. The depth test keeps
    // red, and without it green overwrites red.
    const Case cases[] = {{"depth test on: the nearer quad shows", true, kRed},
                          {"depth test off: the last quad shows", false, kGreen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->setDepthTest(c.depthTest);
        const Image frame = renderFrame(*device, kBlack, [&](Device&) {
            drawColorQuad(0, 0, kSize, kSize, kRed, 0.25f);
            drawColorQuad(0, 0, kSize, kSize, kGreen, 0.75f);
        });
        EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, c.expected, 0.5, "depth"));
    }
    device->setDepthTest(true);
    // Alpha is left out of the mask, so the cleared alpha of 0 survives while the colour becomes
    // white.
    device->setColorWriteMask(ColorWriteRed | ColorWriteGreen | ColorWriteBlue);
    const Image frame =
        renderFrame(*device, argb(0, 0, 0, 0), [&](Device&) { drawColorQuad(0, 0, kSize, kSize, kWhite); });
    EXPECT_EQ(pixelAt(frame, 10, 10), argb(0, 255, 255, 255)) << "alpha is not written";
}

TEST_F(GfxRender, PretransformedVerticesAreInTargetPixels) {
    device->setTransform(TransformKind::World, Matrix4::scaling(0.1f, 0.1f, 1)); // ignored
    // Each vertex is x, y, z, a fourth value of 1, and a colour. The x and y values are target
    // pixels 16..48, a 32x32 square.
    const std::array<VertexTransformedColor, 4> fade{
        {{16, 48, 0, 1, kRed}, {16, 16, 0, 1, kRed}, {48, 48, 0, 1, kRed}, {48, 16, 0, 1, kRed}}};
    device->setTextureStage(0, diffuseOnly());
    const Image frame = renderFrame(*device, kBlack, [&](Device& d) {
        d.drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::TransformedColor, fade, 2);
    });
    EXPECT_TRUE(meanColorNear(frame, {16, 16, 32, 32}, kRed, 0.5, "pretransformed-inside"));
    // Exactly 32 * 32 = 1024 changed pixels show that the square neither shrank nor bled, and that
    // the world scaling had no effect.
    EXPECT_EQ(countChangedPixels(frame, solidImage(kSize, kSize, kBlack), {0, 0, kSize, kSize}), 32 * 32);
}

TEST_F(GfxRender, PretransformedTexturedVerticesTakeTheTextureTimesTheirColour) {
    // The overlay quad's format: target pixels, a colour and a texture coordinate.
    const Color halfRed = argb(255, 128, 255, 255);
    const std::array<VertexTransformedColorTex, 4> overlay{{{0, 32, 0, 1, halfRed, 0, 1},
                                                            {0, 0, 0, 1, halfRed, 0, 0},
                                                            {32, 32, 0, 1, halfRed, 1, 1},
                                                            {32, 0, 0, 1, halfRed, 1, 0}}};
    device->setTexture(0, device->createTexture(solidImage(1, 1, kWhite)));
    const Image frame = renderFrame(*device, kBlack, [&](Device& d) {
        d.drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::TransformedColorTex, overlay, 2);
    });
    // White texture modulated by the vertex colour; one level of rounding either way.
    EXPECT_TRUE(meanColorNear(frame, {0, 0, 32, 32}, halfRed, 1.0, "pretransformed-textured"));
    // The bottom-right quarter lies outside the 32x32 overlay.
    EXPECT_TRUE(meanColorNear(frame, {32, 32, 32, 32}, kBlack, 0.5, "pretransformed-textured-outside"));
}

TEST_F(GfxRender, MeshUploadDrawsIndexedRanges) {
    MeshData mesh;
    // Left half of the frame as two triangles, clockwise on screen.
    mesh.vertices = {
        {0, 0, 0, 0, 0, -1, 0, 0}, {32, 0, 0, 0, 0, -1, 1, 0}, {0, 64, 0, 0, 0, -1, 0, 1}, {32, 64, 0, 0, 0, -1, 1, 1}};
    mesh.indices = {0, 1, 2, 2, 1, 3};
    mesh.sphereRadius = 36;
    MeshBuffers buffers = device->createMesh(mesh);
    ASSERT_FALSE(buffers.empty()) << device->lastError();
    EXPECT_EQ(buffers.vertexCount, 4u);
    EXPECT_EQ(buffers.faceCount, 2u);
    EXPECT_EQ(buffers.sphereRadius, 36);
    device->setTexture(0, device->createTexture(solidImage(1, 1, kGreen)));
    device->setVertexBuffer(buffers.vertices);
    device->setIndexBuffer(buffers.indices);

    Image frame =
        renderFrame(*device, kBlack, [&](Device& d) { d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 2); });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, 32, kSize}, kGreen, 0.5, "mesh-left"));
    EXPECT_TRUE(meanColorNear(frame, {32, 0, 32, kSize}, kBlack, 0.5, "mesh-right"));
    // The second triangle alone, then a range past the buffer, which draws nothing.
    frame = renderFrame(*device, kBlack, [&](Device& d) {
        d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 3, 1);
        d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 3, 2);
        d.drawIndexedPrimitive(PrimitiveType::TriangleList, 1, 0, 2);
    });
    EXPECT_EQ(pixelAt(frame, 28, 60), kGreen);
    EXPECT_EQ(pixelAt(frame, 2, 2), kBlack);

    // An index of 9 with only 4 vertices is refused at upload, before any draw.
    mesh.indices[4] = 9;
    EXPECT_TRUE(device->createMesh(mesh).empty());
    EXPECT_EQ(device->lastError(), "mesh index 9 beyond 4 vertices");
}

TEST_F(GfxRender, VertexBufferDrawsAfterUpdateAndLock) {
    auto buffer = device->createVertexBuffer(VertexFormat::PosColorTex, 4);
    ASSERT_TRUE(buffer);
    // Four vertices at 24 bytes each, for position, colour and texture coordinate.
    EXPECT_EQ(buffer->sizeBytes(), 96u);
    const std::array<VertexPosColorTex, 4> sprite{
        {{0, 64, 0, kBlue, 0, 1}, {0, 0, 0, kBlue, 0, 0}, {64, 64, 0, kBlue, 1, 1}, {64, 0, 0, kBlue, 1, 0}}};
    ASSERT_TRUE(buffer->update(0, {reinterpret_cast<const std::uint8_t*>(sprite.data()), 96}));
    // Offset 90 plus 24 bytes ends at 114, past the 96-byte buffer, so the update is refused.
    EXPECT_FALSE(buffer->update(90, {reinterpret_cast<const std::uint8_t*>(sprite.data()), 24}));
    device->setTexture(0, device->createTexture(solidImage(1, 1, kWhite)));
    device->setVertexBuffer(buffer);
    Image frame = renderFrame(*device, kBlack, [&](Device& d) { d.drawPrimitive(PrimitiveType::TriangleStrip, 0, 2); });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, kBlue, 0.5, "vb-update"));

    auto bytes = buffer->lock();
    for (int i = 0; i < 4; ++i) {
        VertexPosColorTex v;
        // Copying through a local struct avoids reading a vertex in place from the byte span; only
        // the colour changes.
        std::memcpy(&v, bytes.data() + i * 24, 24);
        v.color = kRed;
        std::memcpy(bytes.data() + i * 24, &v, 24);
    }
    buffer->unlock();
    frame = renderFrame(*device, kBlack, [&](Device& d) { d.drawPrimitive(PrimitiveType::TriangleStrip, 0, 2); });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, kRed, 0.5, "vb-lock"));
}

// ---- Effects ----

const char* const kTintFs = R"(
uniform vec4 Tint;
out vec4 color;
void main() { color = Tint; })";
const char* const kAddFs = R"(
uniform vec4 Add;
out vec4 color;
void main() { color = Add; })";
const char* const kTexturedFs = R"(
in vec2 v_uv0;
uniform sampler2D Texture1;
uniform vec2 Scale;
out vec4 color;
void main() { color = texture(Texture1, v_uv0) * vec4(Scale, 1.0, 1.0); })";
// Offset moves each vertex in pixel space before the world-view-projection product, so {32, 0}
// shifts a full-frame quad half a frame to the right.
const char* const kShiftVs = R"(
layout(location = 0) in vec4 a_position;
uniform float Offset[2];
void main() {
    vec3 p = a_position.xyz + vec3(Offset[0], Offset[1], 0.0);
    gl_Position = cvFinishPosition(cv_WorldViewProj * vec4(p, 1.0));
})";

// "TwoPass" writes Tint unblended and then adds Add with One/One blending, "Textured" scales a
// sampled texture, and "Shifted" brings its own vertex shader. Texture1 is read with point
// sampling.
EffectSource testEffect() {
    EffectSource s;
    s.techniques.push_back(
        {"TwoPass",
         {{"", kTintFs, BlendState{false}}, {"", kAddFs, BlendState{true, BlendFactor::One, BlendFactor::One}}}});
    s.techniques.push_back({"Textured", {{"", kTexturedFs, {}}}});
    s.techniques.push_back({"Shifted", {{kShiftVs, kAddFs, {}}}});
    s.samplers["Texture1"] = pointSampler();
    return s;
}
const EffectRegistry::Registrar registerTestEffect{"DS_TestFX", &testEffect};

// The fragment shader calls an undefined function, so compiling it fails.
EffectSource brokenEffect() { return EffectSource{{{"Main", {{"", "void main() { undefined_call(); }", {}}}}}, {}}; }
const EffectRegistry::Registrar registerBrokenEffect{"DS_BrokenFX", &brokenEffect};

TEST_F(GfxRender, EffectPassesBlendAndRestoreState) {
    auto effect = device->createEffect("DS_TestFX");
    ASSERT_TRUE(effect) << device->lastError();
    EXPECT_EQ(effect->technique(), "TwoPass");
    // Tint (0.25, 0, 0.5) plus Add (0.25, 0.5, 0) gives 0.5 in each channel, about 128, which is
    // the colour checked below.
    effect->setVector("Tint", {0.25f, 0, 0.5f, 1});
    effect->setVector("Add", {0.25f, 0.5f, 0, 0});
    effect->setFloat("NoSuchParameter", 3); // ignored
    // The blend state set here must come back after the passes, even though the second pass
    // enables additive blending.
    device->setBlend({false, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha});
    int passesDrawn = 0;
    const Image frame = renderFrame(*device, kBlack, [&](Device&) {
        forEachPass(*effect, [&](int) {
            drawTexturedQuad(0, 0, kSize, kSize);
            ++passesDrawn;
        });
    });
    EXPECT_EQ(passesDrawn, 2);
    EXPECT_TRUE(meanColorNear(frame, {0, 0, kSize, kSize}, argb(255, 128, 128, 128), 1.5, "two-pass"));
    EXPECT_EQ(device->blend(), (BlendState{false, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha}));

    // Outside a pass the fixed-function stages draw again.
    device->setTexture(0, device->createTexture(solidImage(1, 1, kGreen)));
    // With the effect ended, the fixed-function stage draws the plain green texture again.
    device->setTextureStage(0, defaultTextureStage(0));
    const Image after = renderFrame(*device, kBlack, [&](Device&) { drawTexturedQuad(0, 0, kSize, kSize); });
    EXPECT_TRUE(meanColorNear(after, {0, 0, kSize, kSize}, kGreen, 0.5, "after-effect"));
}

TEST_F(GfxRender, EffectTexturesArraysAndOwnVertexShader) {
    auto effect = device->createEffect("DS_TestFX");
    ASSERT_TRUE(effect);
    // A failed technique change keeps the previous technique.
    EXPECT_FALSE(effect->setTechnique("Missing"));
    EXPECT_EQ(effect->technique(), "TwoPass");
    ASSERT_TRUE(effect->setTechnique("Textured"));
    // With point sampling, the 2x2 checker puts white in the top-left quarter and black in the
    // top-right. Scale (1, 0.5) halves only green: white becomes (255, 128, 255).
    effect->setTexture("Texture1", device->createTexture(checkerImage(2, 2, 1, kWhite, kBlack)));
    const float scale[] = {1.0f, 0.5f};
    effect->setFloatArray("Scale", scale);
    auto drawAll = [&] {
        return renderFrame(*device, kBlack,
                           [&](Device&) { forEachPass(*effect, [&](int) { drawTexturedQuad(0, 0, kSize, kSize); }); });
    };
    Image frame = drawAll();
    EXPECT_TRUE(meanColorNear(frame, {0, 0, 32, 32}, argb(255, 255, 128, 255), 1, "effect-texture"));
    EXPECT_TRUE(meanColorNear(frame, {32, 0, 32, 32}, kBlack, 0.5, "effect-texture-dark"));

    ASSERT_TRUE(effect->setTechnique("Shifted"));
    const float offset[] = {32, 0};
    effect->setFloatArray("Offset", offset);
    // Add becomes opaque blue, the colour of the shifted quad.
    effect->setVector("Add", {0, 0, 1, 1});
    frame = drawAll();
    // Moved 32 pixels right, the quad leaves the left half black and covers the right half; the
    // part beyond the frame is cut off.
    EXPECT_TRUE(meanColorNear(frame, {0, 0, 32, kSize}, kBlack, 0.5, "shifted-left"));
    EXPECT_TRUE(meanColorNear(frame, {32, 0, 32, kSize}, kBlue, 0.5, "shifted-right"));
}

TEST_F(GfxRender, EffectsThatCannotBeMadeSayWhy) {
    EXPECT_FALSE(device->createEffect("DS_NotRegistered"));
    EXPECT_EQ(device->lastError(), "no effect registered as \"DS_NotRegistered\"");
    EXPECT_FALSE(device->createEffect("DS_BrokenFX"));
    // A substring match, since the compiler's own log may follow the fixed text.
    EXPECT_NE(device->lastError().find("effect \"DS_BrokenFX\": technique \"Main\": fragment shader does not compile"),
              std::string::npos)
        << device->lastError();
}

TEST_F(GfxRender, ResetNotifiesListenersAndResizesTheBackBuffer) {
    struct Listener : DeviceListener {
        std::string log;
        void onDeviceLost() override { log += "lost "; }
        void onDeviceReset() override { log += "reset"; }
    } listener;
    device->addListener(&listener);
    device->resetBackBuffer(32, 16);
    // One reset notifies a listener twice, lost before reset.
    EXPECT_EQ(listener.log, "lost reset");
    EXPECT_EQ(device->backBufferWidth(), 32);
    // Frames follow the resized back buffer, 32x16.
    const Image frame = renderFrame(*device, kRed, [](Device&) {});
    EXPECT_EQ(frame.width, 32);
    EXPECT_EQ(frame.height, 16);
    device->removeListener(&listener);
    device->resetBackBuffer(64, 64);
    // After removal the listener hears nothing more, so its log is unchanged.
    EXPECT_EQ(listener.log, "lost reset");
}

TEST(GfxRenderDevices, TwoDevicesAndObjectsOutlivingTheirDevice) {
    auto first = makeHeadlessDevice(8, 8);
    auto texture = first->createTexture(solidImage(2, 2, kRed));
    {
        // A second device made and destroyed while the first one still holds a texture.
        auto second = makeHeadlessDevice(8, 8);
        EXPECT_TRUE(meanColorNear(renderFrame(*second, kGreen, [](Device&) {}), {0, 0, 8, 8}, kGreen, 0.5, "second"));
    }
    // The first device still draws after the second one's context is gone.
    usePixelSpace(*first, 8, 8);
    first->setTexture(0, texture);
    const Image frame = renderFrame(*first, kBlack, [&](Device& d) {
        d.drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::PosTex, quad(0, 0, 8, 8), 2);
    });
    EXPECT_TRUE(meanColorNear(frame, {0, 0, 8, 8}, kRed, 0.5, "first-again"));
    first.reset();
    // Once its device is gone, the texture's update reports failure.
    EXPECT_FALSE(texture->update(solidImage(2, 2, kBlue))) << "a texture without its device does nothing";
    texture.reset();
}

TEST_F(GfxRender, PixelCounterCountsDrawnFragmentsAndClearedArea) {
    PixelCounter* counter = pixelCounter(*device);
    ASSERT_NE(counter, nullptr);
    // Ending the count without beginning it reports 0.
    EXPECT_EQ(counter->endPixelCount(), 0u) << "the counter is off until begun";
    const auto quarterTarget = device->createRenderTarget(kSize / 2, kSize / 2);
    const auto picture = device->createTexture(solidImage(8, 8, kGreen));
    ASSERT_TRUE(quarterTarget && picture);
    struct Case {
        const char* name;
        std::function<void()> draw;
        double passes; // pixels written over the back buffer's
    };
    // Counts are relative to 64 * 64 = 4096 pixels. A 32x32 target is 1024 pixels, a quarter. In
    // the depth case, the clear counts the whole frame, while the quad at z 0.5 behind the cleared
    // depth 0 adds nothing, so the total stays 1.0.
    const Case cases[] = {
        {"nothing drawn", [] {}, 0.0},
        {"one quad over the whole target", [&] { drawColorQuad(0, 0, kSize, kSize, kRed); }, 1.0},
        {"a quad over the left half", [&] { drawColorQuad(0, 0, kSize / 2, kSize, kRed); }, 0.5},
        {"a clear of a quarter-size target",
         [&] {
             device->setRenderTarget({quarterTarget, false});
             device->clear(ClearColor, kBlue);
         },
         0.25},
        {"a clear and a quad hidden by the depth test",
         [&] {
             device->clear(ClearColor | ClearDepth, kBlack, 0.0f);
             drawColorQuad(0, 0, kSize, kSize, kRed, 0.5f);
         },
         1.0},
        {"a copy into a quarter-size target", [&] { EXPECT_TRUE(device->copyTexture(picture, quarterTarget)); }, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The back buffer is rebound each time, since the quarter-target clear case leaves that
        // target bound.
        device->setRenderTarget({});
        // This clear comes before counting begins, so only what c.draw() writes is counted.
        device->clear(ClearColor | ClearDepth, kBlack);
        counter->beginPixelCount();
        c.draw();
        const double passes = double(counter->endPixelCount()) / double(kSize * kSize);
        EXPECT_NEAR(passes, c.passes, 0.01);
    }
}

} // namespace
} // namespace corvanne::gfx
