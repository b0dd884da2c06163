/*
 * Tests the layer variants built on DS_2D_Light: a lake with mirrored water, a glass ball,
 * matrix-code glyphs and water rings. Records are written by hand as class name, version, the
 * variant's fields and a nested DS_2D_Light level. They are read back through the layer registry
 * and written again to compare bytes. VariantLayer sets a variant up the way TestLayer does, with
 * an optional hook that changes settings before device objects are created. Geometry and
 * draw-state tests run on a recording device, while render tests draw real frames on a headless
 * device and compare regions of pixels against a reference frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "document/LoadError.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "scene/LayerVariants.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"

namespace corvanne {
namespace {

using corvanne::testing::Rect;
using gfx::Color;
using Call = gfx::RecordedCall;

// ---- Records ---------------------------------------------------------------------------------

// The nested layer level: background link and a current camera record.
void writeNestedLayer(DS_IOF_W& w) {
    // The nested level starts with its own class name and version header, followed by the layer-3
    // layout with the current camera record in mode 1, a 640 x 480 canvas, one path point, zoom
    // 200, speed 25 and a border link.
    testing::writeLevelHeader(w, u"DS_2D_Light", DS_2D_Light::kVersion);
    w.Write(ds_string(u"lake.jpg"));
    w.Write(std::uint64_t{77});
    testing::writeLevelHeader(w, u"DSM_Camera", DSM_Camera::kVersion);
    w.Write(std::int32_t{1});
    w.Write(std::uint32_t{640});
    w.Write(std::uint32_t{480});
    w.Write(std::uint32_t{1}); // one camera point
    w.Write(std::int32_t{1});
    for (float v : {10.0f, 20.0f, 0.0f, 4.0f}) w.Write(v);
    w.Write(std::uint32_t{150});
    w.Write(std::uint32_t{200});
    w.Write(std::uint32_t{25});
    w.Write(ds_string(u"border.png"));
    w.Write(std::uint64_t{5});
}

// A file link is written as its name string followed by a 64-bit number.
void writeLink(DS_IOF_W& w, const char16_t* name, std::uint64_t number) {
    w.Write(ds_string(name));
    w.Write(number);
}

// The key as formatGuid is expected to print it; the lake records store it as text.
const char16_t* const kBumpKey = u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// Each case gives a class name and version, a writer for the variant's own fields in that
// version's layout, and a check run on the layer read back.
struct RecordCase {
    const char* name;
    std::u16string className;
    std::int32_t version;
    std::function<void(DS_IOF_W&)> fields;
    std::function<void(DS_2D_Light&)> check;
};

std::vector<RecordCase> recordCases() {
    return {
        {"lake v2 as embedded", u"FakeLake2D", 2,
         [](DS_IOF_W& w) {
             // These are eight unsigned settings, of which the check reads back six; for example,
             // 44 reads as wave speed 0.88 and 1 as horizon 0.495. The int32 3 that follows is the
             // reflection detail, which gives 128 << 3 = 1024.
             for (std::uint32_t v : {100u, 44u, 1u, 100u, 12u, 97u, 25u, 4u}) w.Write(v);
             w.Write(std::int32_t{3});
             w.Write(std::uint32_t{0x990000});
             w.Write(ds_string(kBumpKey));
             w.Write(ds_string(u"noise.bmp"));
             w.Write(true);
         },
         [](DS_2D_Light& layer) {
             auto& lake = dynamic_cast<FakeLake2D&>(layer);
             EXPECT_FLOAT_EQ(lake.rippleTiling.Scaled(), 1.0f);
             EXPECT_FLOAT_EQ(lake.waveSpeed.Scaled(), 0.88f);
             EXPECT_FLOAT_EQ(lake.horizon.Scaled(), 0.495f);
             EXPECT_NEAR(lake.tintStrength.Scaled(), 0.096f, 1e-6);
             EXPECT_FLOAT_EQ(lake.tintFalloff.Scaled(), 0.97f);
             EXPECT_EQ(lake.hazeHeight.Get(), 4u);
             EXPECT_EQ(lake.ReflectionSize(), 1024);
             EXPECT_EQ(lake.tintColour.Get(), 0x990000u);
             EXPECT_EQ(formatGuid(lake.BumpMapKey()), kBumpKey);
         }},
        {"lake v1: key, name and flag only; lower-case key kept as written", u"FakeLake2D", 1,
         [](DS_IOF_W& w) {
             // Version 1 stores only the bump key, a picture name and a flag, so the other
             // settings keep their defaults. The key is written in lower case: formatGuid gives
             // the upper-case kBumpKey, while the byte comparison shows the lower-case text is
             // written back as it was.
             w.Write(ds_string(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
             w.Write(ds_string(u""));
             w.Write(false);
         },
         [](DS_2D_Light& layer) {
             auto& lake = dynamic_cast<FakeLake2D&>(layer);
             EXPECT_FLOAT_EQ(lake.horizon.Scaled(), 0.375f) << "default";
             EXPECT_EQ(formatGuid(lake.BumpMapKey()), kBumpKey);
         }},
        {"glass ball", u"DS_GlassBallLight", 1,
         [](DS_IOF_W& w) {
             // Four links numbered 10 to 13, then the radius 40, which reads as 0.4, and the
             // centre point.
             for (std::uint64_t i = 0; i < 4; ++i) writeLink(w, u"ball.png", 10 + i);
             w.Write(std::uint32_t{40});
             w.Write(Point{30, 60});
             w.Write(std::uint32_t{200});
             w.Write(std::uint32_t{50});
             // Five signed extras follow; the check reads the last one, -5, and the second colour
             // as the rim colour.
             for (std::int32_t v : {-1, 2, -3, 4, -5}) w.Write(v);
             w.Write(std::uint32_t{0x00FFEE});
             w.Write(std::uint32_t{0x112233});
         },
         [](DS_2D_Light& layer) {
             auto& ball = dynamic_cast<DS_GlassBallLight&>(layer);
             EXPECT_FLOAT_EQ(ball.radius.Scaled(), 0.4f);
             EXPECT_EQ(ball.centre, (Point{30, 60}));
             EXPECT_EQ(ball.extra[4], -5);
             EXPECT_EQ(ball.rimColour.Get(), 0x112233u);
         }},
        {"matrix code v2 with glyph image", u"DS_MatrixCodeLight", 2,
         [](DS_IOF_W& w) {
             // Three unsigned and three signed settings. The check reads 24 as the columns and the
             // third signed value, 3, as the glyph gap. The 25 after the two colours reads as
             // opacity 0.75.
             for (std::uint32_t v : {24u, 150u, 8u}) w.Write(v);
             for (std::int32_t v : {7, 0, 3}) w.Write(v);
             w.Write(std::uint32_t{0xFFFFFF});
             w.Write(std::uint32_t{0x00FF00});
             w.Write(std::uint32_t{25});
             writeLink(w, u"glyphs.png", 8);
         },
         [](DS_2D_Light& layer) {
             auto& code = dynamic_cast<DS_MatrixCodeLight&>(layer);
             EXPECT_EQ(code.columns.Get(), 24u);
             EXPECT_EQ(code.glyphGap.Get(), 3);
             EXPECT_FLOAT_EQ(code.opacity.Scaled(), 0.75f);
             EXPECT_EQ(code.glyphImage.Key(), (FileLinkKey{u"glyphs.png", 8}));
         }},
        {"matrix code v1 keeps the library glyphs", u"DS_MatrixCodeLight", 1,
         [](DS_IOF_W& w) {
             // Version 1 ends after the last unsigned word and has no glyph link, so the glyph
             // image keeps its library key.
             for (std::uint32_t v : {24u, 150u, 8u}) w.Write(v);
             for (std::int32_t v : {0, 0, 2}) w.Write(v);
             w.Write(std::uint32_t{0xFFFFFF});
             w.Write(std::uint32_t{0x00FF00});
             w.Write(std::uint32_t{0});
         },
         [](DS_2D_Light& layer) {
             auto& code = dynamic_cast<DS_MatrixCodeLight&>(layer);
             EXPECT_EQ(code.glyphImage.Key(), (FileLinkKey{u"common_res.dll", 40}));
         }},
        {"water rings v2", u"DS_WaterRingLight", 2,
         [](DS_IOF_W& w) {
             // Two groups of unsigned settings, then the enabled flag. The stored 30 drops a
             // minute reads as a rate of 0.5 a second.
             for (std::uint32_t v : {40u, 70u, 20u, 30u, 25u, 3u}) w.Write(v);
             for (std::uint32_t v : {30u, 60u, 2u}) w.Write(v);
             w.Write(std::int32_t{0});
         },
         [](DS_2D_Light& layer) {
             auto& rings = dynamic_cast<DS_WaterRingLight&>(layer);
             EXPECT_FLOAT_EQ(rings.dropRate.Scaled(), 0.5f) << "30 a minute";
             EXPECT_FLOAT_EQ(rings.brightness.Scaled(), 0.6f);
             EXPECT_FLOAT_EQ(rings.spread.Scaled(), 1.6f);
             EXPECT_EQ(rings.enabled.Get(), 0);
         }},
        {"water rings v1: enabled only", u"DS_WaterRingLight", 1, [](DS_IOF_W& w) { w.Write(std::int32_t{1}); },
         [](DS_2D_Light& layer) { EXPECT_EQ(dynamic_cast<DS_WaterRingLight&>(layer).enabled.Get(), 1); }},
    };
}

TEST(LayerVariantRecord, EachVariantReadsItsFieldsAndTheNestedLayerAndWritesThemBack) {
    for (const auto& c : recordCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        DS_IOF_W w(bytes);
        // The record starts with the class name and version, which transferRecord uses to pick the
        // class from the layer registry.
        w.Write(ds_string(c.className));
        w.Write(c.version);
        c.fields(w);
        writeNestedLayer(w);

        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        DS_SafePtr<DS_2D_Light> layer;
        // transferRecord creates the layer through LayerRegistry and reads the variant's fields
        // and then the nested level. A remaining() of 0 shows both layouts were read exactly.
        transferRecord(ar, "layer", layer, LayerRegistry(), kLayerRegistryName);
        ASSERT_TRUE(layer);
        EXPECT_EQ(buffer.remaining(), 0u);
        EXPECT_EQ(toUtf16(layer->className()), c.className);
        c.check(*layer);
        // The nested level's background link and 640 canvas width reach the variant through its
        // DS_2D_Light base.
        EXPECT_EQ(layer->BackgroundImage().Key(), (FileLinkKey{u"lake.jpg", 77}));
        EXPECT_EQ(layer->Camera().canvasWidth.Get(), 640u);

        // The same version written again gives the same bytes.
        std::vector<std::uint8_t> written;
        DS_IOF_W out(written);
        // The class name and version are written by hand here because layer->transfer writes only
        // the fields that follow them.
        out.Write(ds_string(c.className));
        out.Write(c.version);
        BinaryArchive writer(out);
        layer->transfer(writer, c.version);
        EXPECT_EQ(written, bytes);
    }
}

TEST(LayerVariantRecord, CurrentVersionsAreWhatTheWriterWrites) {
    // The writer's current versions must equal the newest versions covered by the record cases
    // above.
    const std::map<std::u16string, std::int32_t> versions = {
        {u"FakeLake2D", 2},
        {u"DS_GlassBallLight", 1},
        {u"DS_MatrixCodeLight", 2},
        {u"DS_WaterRingLight", 2},
    };
    for (const auto& [name, version] : versions) {
        const auto* entry = LayerRegistry().find(name);
        ASSERT_NE(entry, nullptr) << toUtf8(name);
        EXPECT_EQ(entry->currentVersion, version) << toUtf8(name);
    }
}

// ---- Lake geometry -------------------------------------------------------------------------

// A variant layer on `device` showing `picture`, built as a slide builds its layer.
template <class Layer> struct VariantLayer {
    // setUp runs before CreateDeviceObjects and Resize, so whatever those calls build already
    // reflects the settings it changes.
    VariantLayer(gfx::Device& device, const gfx::Image& picture, const std::function<void(Layer&)>& setUp = {}) {
        resources = testing::managerWithPictures(&device, {{testing::kPictureKey, picture}});
        layer.SetContext({&device, resources.get()});
        layer.BackgroundImage().SetKey(testing::kPictureKey);
        if (setUp) setUp(layer);
        layer.CreateDeviceObjects();
        layer.Resize(device.backBufferWidth(), device.backBufferHeight());
        layer.RestoreDeviceObjects();
        layer.SetScreenTransform(1, 0, 0);
    }
    std::unique_ptr<DS_DocResManager> resources;
    Layer layer;
};

// Checks the position and both texture coordinate sets of one water vertex: set 0 for the bump map
// and set 1 for the reflection.
void expectVertex(const gfx::VertexPosTex2& v, float x, float y, float u0, float v0, float u1, float v1) {
    // Single precision: 0.495 comes out a few ulps off.
    constexpr float e = 1e-5f;
    EXPECT_NEAR(v.x, x, e);
    EXPECT_NEAR(v.y, y, e);
    EXPECT_NEAR(v.u0, u0, e);
    EXPECT_NEAR(v.v0, v0, e);
    EXPECT_NEAR(v.u1, u1, e);
    EXPECT_NEAR(v.v1, v1, e);
}

TEST(LakeGeometry, WaterPlaneMirrorsTheBandAboveTheHorizon) {
    // The stored horizon h gives x = 0.5 - h / 200, so 25 gives 0.375. The lake top lies at (1 -
    // x) of the 80 px height: 0.625 x 80 = 50. Reflection v runs from 1 - x at the top to 1 - 2x =
    // 0.25 at the bottom, mirroring the band above. Bump coordinates end at tiling / 100. A stored
    // 150 would give a top below the picture, so it stays at 80.
    struct Case {
        const char* name;
        std::uint32_t horizon, tiling;
        float top, vTop, vBottom, bumpEnd, haze;
    };
    // Picture 100 x 80.
    const std::vector<Case> cases = {
        {"default: x = 0.375", 25, 100, 50, 0.625f, 0.25f, 1.0f, 7},
        {"x = 0.5: the lower half mirrors the upper half", 0, 300, 40, 0.5f, 0.0f, 3.0f, 7},
        {"x = 0: no lake, and no haze over it", 100, 100, 80, 1.0f, 1.0f, 1.0f, 0},
        {"beyond: still no lake, never one below the picture", 150, 100, 80, 1.0f, 1.0f, 1.0f, 0},
        // The haze's truncation in single precision loses a pixel.
        {"as embedded: x = 0.495", 1, 100, 80 * 0.505f, 0.505f, 0.01f, 1.0f, 6}};
    gfx::RecordingDevice device(64, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VariantLayer<FakeLake2D> t(device, corvanne::testing::solidImage(100, 80, 0xFF808080), [&](FakeLake2D& lake) {
            lake.horizon.SetIfChanged(c.horizon);
            lake.rippleTiling.SetIfChanged(c.tiling);
        });
        const auto& p = t.layer.WaterPlane();
        // T is the bump coordinate at the far edges; the near edges start at 0.01 in both u and v.
        const float T = c.bumpEnd;
        // (top-left, bottom-left, bottom-right), (top-left, bottom-right, top-right)
        expectVertex(p[0], 0, c.top, 0.01f, 0.01f, 0, c.vTop);
        expectVertex(p[1], 0, 80, 0.01f, T, 0, c.vBottom);
        expectVertex(p[2], 100, 80, T, T, 1, c.vBottom);
        expectVertex(p[3], 0, c.top, 0.01f, 0.01f, 0, c.vTop);
        expectVertex(p[4], 100, 80, T, T, 1, c.vBottom);
        expectVertex(p[5], 100, c.top, T, 0.01f, 1, c.vTop);

        // The tint takes the lake's shape; the haze sits above the horizon.
        const auto& tint = t.layer.TintQuad();
        EXPECT_NEAR(tint[1].y, c.top, 1e-5);
        EXPECT_FLOAT_EQ(tint[0].y, 80);
        const auto& haze = t.layer.HazeQuad();
        EXPECT_NEAR(haze[0].y, c.top, 1e-5);
        EXPECT_FLOAT_EQ(haze[0].y - haze[1].y, c.haze);
    }
}

TEST(LakeGeometry, TintAndHazeAlphasFollowStrengthAndFalloff) {
    gfx::RecordingDevice device(64, 64);
    // The colour 0x990000 appears in the vertices as 0x000099, with red and blue swapped in device
    // order.
    VariantLayer<FakeLake2D> t(device, corvanne::testing::solidImage(64, 64, 0xFF808080),
                               [](FakeLake2D& lake) { lake.tintColour.SetIfChanged(0x990000); });
    const auto& tint = t.layer.TintQuad();
    // Strip order: bottom-left, top-left (horizon), bottom-right, top-right (horizon).
    EXPECT_EQ(tint[0].color, 0x3F000099u) << "alpha 63 at the bottom, colour in device order";
    EXPECT_EQ(tint[2].color, 0x3F000099u);
    EXPECT_EQ(tint[1].color, 0x1A000099u) << "alpha 26 at the horizon";
    EXPECT_EQ(tint[3].color, 0x1A000099u);
    const auto& haze = t.layer.HazeQuad();
    // The haze fades from alpha 26 at the horizon to 0 at its top.
    EXPECT_EQ(haze[0].color >> 24, 26u);
    EXPECT_EQ(haze[1].color >> 24, 0u);

    // Strengths beyond 1 stay in the byte's range.
    VariantLayer<FakeLake2D> strong(device, corvanne::testing::solidImage(64, 64, 0xFF808080),
                                    [](FakeLake2D& lake) { lake.tintStrength.SetIfChanged(1000); });
    // A strength of 1000 clamps the alpha at 255 instead of wrapping around the byte.
    EXPECT_EQ(strong.layer.TintQuad()[0].color >> 24, 255u);
}

TEST(LayerPictures, OnlyLayersThatReadThePictureKeepItsPixels) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<gfx::Texture>(gfx::Device&, const gfx::Image&)> picture;
        bool kept;
    };
    // pictureOf turns a type tag into a function that builds that variant and returns its picture
    // texture; std::type_identity carries the type into the generic lambda.
    auto pictureOf = [](auto layerType) {
        return [](gfx::Device& device, const gfx::Image& image) {
            VariantLayer<typename decltype(layerType)::type> t(device, image);
            return t.layer.PictureTexture();
        };
    };
    const Case cases[] = {
        {"lake: mirrors the picture", pictureOf(std::type_identity<FakeLake2D>{}), true},
        {"matrix code: glows where the picture is bright", pictureOf(std::type_identity<DS_MatrixCodeLight>{}), true},
        {"glass ball: draws it only", pictureOf(std::type_identity<DS_GlassBallLight>{}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::RecordingDevice device(64, 64);
        const auto picture = c.picture(device, corvanne::testing::solidImage(32, 16, 0xFF808080));
        ASSERT_TRUE(picture);
        // lock() gives the 32 x 16 x 4 bytes when the layer keeps the pixels, and an empty buffer
        // when it does not.
        EXPECT_EQ(picture->lock().size(), c.kept ? 32u * 16u * 4u : 0u);
    }
}

TEST(LakeGeometry, ReflectionTextureSizeFollowsTheDetailWithinBounds) {
    // Detail d gives a size of 128 << d, held between 128 and 2048, so -4 gives 128 and 31 gives
    // 2048.
    const std::vector<std::pair<std::int32_t, int>> cases = {{0, 128}, {1, 256}, {3, 1024}, {-4, 128}, {31, 2048}};
    for (const auto& [detail, size] : cases) {
        SCOPED_TRACE(detail);
        gfx::RecordingDevice device(64, 64);
        VariantLayer<FakeLake2D> t(device, corvanne::testing::solidImage(32, 32, 0xFF808080),
                                   [d = detail](FakeLake2D& lake) { lake.reflectionDetail.SetIfChanged(d); });
        ASSERT_TRUE(t.layer.ReflectionTexture());
        EXPECT_EQ(t.layer.ReflectionTexture()->width(), size);
        EXPECT_EQ(t.layer.ReflectionTexture()->height(), size);
        EXPECT_EQ(t.layer.ReflectionTexture()->desc().mipLevels, 0) << "a full mip chain";
    }
}

TEST(LakeDrawing, RippleMatrixTurnsWithTheWaveClockAndReachesTheBumpStage) {
    gfx::RecordingDevice device(64, 64);
    VariantLayer<FakeLake2D> t(device, corvanne::testing::solidImage(64, 64, 0xFF808080));
    gfx::Image flat{4, 4, gfx::PixelFormat::SignedRG8, std::vector<std::uint8_t>(32, 0)};
    // A flat 4 x 4 signed map is placed under the lake's bump key, and device objects are created
    // again so the layer uses it.
    t.resources->GetGuidTexture(t.layer.BumpMapKey()) = device.createTexture(flat);
    t.layer.CreateDeviceObjects();

    t.layer.Update(0);
    const auto& m0 = t.layer.BumpMatrix();
    // At time 0 the bump matrix is 0.04 times the identity, with no rotation yet.
    EXPECT_FLOAT_EQ(m0[0], 0.04f);
    EXPECT_FLOAT_EQ(m0[1], 0.0f);
    EXPECT_FLOAT_EQ(m0[2], 0.0f);
    EXPECT_FLOAT_EQ(m0[3], 0.04f);

    // Wave speed 1.0: 0.1 s of scene time is 0.1 of clock, an angle of 0.45.
    t.layer.Update(0.1);
    const auto m = t.layer.BumpMatrix();
    const float angle = 0.1f * 0.5f * 9.0f;
    EXPECT_NEAR(m[0], 0.04f * std::cos(angle), 1e-6);
    EXPECT_NEAR(m[1], -0.04f * std::sin(angle), 1e-6);
    EXPECT_NEAR(m[2], 0.04f * std::sin(angle), 1e-6);
    EXPECT_NEAR(m[3], 0.04f * std::cos(angle), 1e-6);

    device.clearCalls();
    t.layer.DrawBackground(false);
    const auto draws = device.callsOf(Call::Kind::DrawPrimitive);
    // The picture is drawn first and the water second. The water bump-maps in stage 0 with the
    // clamped bump texture and reads the reflection in stage 1 through texture coordinate set 1.
    ASSERT_EQ(draws.size(), 2u) << "picture, then water";
    const Call& water = *draws[1];
    EXPECT_EQ(water.count, 2u);
    EXPECT_EQ(water.state.stages[0].colorOp, gfx::StageOp::BumpEnvMap);
    EXPECT_EQ(water.state.stages[0].bumpMatrix, m);
    EXPECT_EQ(water.state.textures[0], t.resources->GetGuidTexture(t.layer.BumpMapKey()));
    EXPECT_EQ(water.state.samplers[0].addressU, gfx::AddressMode::Clamp);
    EXPECT_EQ(water.state.stages[1].texCoordIndex, 1);
    EXPECT_EQ(water.state.textures[1], t.layer.ReflectionTexture());
    const auto vertices = water.verticesAs<gfx::VertexPosTex2>();
    ASSERT_EQ(vertices.size(), 6u);
    // A y of 40 is the lake top for the 64 px picture at the default horizon: 0.625 x 64.
    EXPECT_FLOAT_EQ(vertices[0].y, 40.0f) << "the water plane as built";

    const auto quads = device.callsOf(Call::Kind::DrawPrimitiveUp);
    ASSERT_EQ(quads.size(), 2u) << "tint, then haze";
    // The tint and haze are blended colour-only quads, drawn with no texture in stage 1.
    for (const Call* q : quads) {
        EXPECT_EQ(q->format, gfx::VertexFormat::PosColor);
        EXPECT_TRUE(q->state.blend.enabled);
        EXPECT_EQ(q->state.textures[1], nullptr);
    }
}

TEST(LakeDrawing, WithoutAStoredBumpMapTheLakeIsAStillMirror) {
    gfx::RecordingDevice device(64, 64);
    VariantLayer<FakeLake2D> t(device, corvanne::testing::solidImage(64, 64, 0xFF808080));
    t.layer.Update(0);
    device.clearCalls();
    t.layer.DrawBackground(false);
    const auto draws = device.callsOf(Call::Kind::DrawPrimitive);
    ASSERT_EQ(draws.size(), 2u);
    // With no texture under the bump key, stage 0 does no bump mapping, but the reflection is
    // still bound in stage 1.
    EXPECT_NE(draws[1]->state.stages[0].colorOp, gfx::StageOp::BumpEnvMap);
    EXPECT_EQ(draws[1]->state.textures[1], t.layer.ReflectionTexture());
}

TEST(LayerVariants, EveryVariantReportsThePictureAsItsEffectArea) {
    gfx::RecordingDevice device(64, 64);
    const gfx::Image picture = corvanne::testing::solidImage(48, 32, 0xFF808080);
    std::vector<std::unique_ptr<DS_2D_Light>> layers;
    layers.push_back(std::make_unique<FakeLake2D>());
    layers.push_back(std::make_unique<DS_GlassBallLight>());
    layers.push_back(std::make_unique<DS_MatrixCodeLight>());
    layers.push_back(std::make_unique<DS_WaterRingLight>());
    auto resources = testing::managerWithPictures(&device, {{testing::kPictureKey, picture}});
    for (auto& layer : layers) {
        SCOPED_TRACE(layer->className());
        layer->SetContext({&device, resources.get()});
        layer->BackgroundImage().SetKey(testing::kPictureKey);
        layer->CreateDeviceObjects();
        layer->Resize(64, 64);
        // CollectBounds appends the picture's x, y, width and height (0, 0, 48, 32) after the
        // entries already present and returns true.
        std::vector<float> bounds{1, 2, 3, 4};
        EXPECT_TRUE(layer->CollectBounds(bounds));
        EXPECT_EQ(bounds, (std::vector<float>{1, 2, 3, 4, 0, 0, 48, 32}));
        // Only the water rings redraw the finished scene (their refraction).
        EXPECT_EQ(layer->NeedsPostPass(), layer->className() == "DS_WaterRingLight");
    }
}

// ---- Rendering -------------------------------------------------------------------------------

constexpr Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kGrey = 0xFF808080, kBlack = 0xFF000000;

// Paints rows y0 up to but not including y1 in colour c, as RGBA bytes with alpha 255.
void fillRows(gfx::Image& image, int y0, int y1, Color c) {
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.width; ++x) {
            auto* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                     static_cast<std::size_t>(x)) *
                                    4];
            p[0] = static_cast<std::uint8_t>(gfx::redOf(c));
            p[1] = static_cast<std::uint8_t>(gfx::greenOf(c));
            p[2] = static_cast<std::uint8_t>(gfx::blueOf(c));
            p[3] = 255;
        }
}

template <class Layer> gfx::Image renderLayer(gfx::Device& device, VariantLayer<Layer>& t, double seconds) {
    // Stretched placement makes the picture cover the whole frame, so a 64 x 64 picture maps one
    // to one onto the 64 x 64 frame.
    t.layer.SetPicturePosition(kPictureStretched);
    // Updates in 0.05 s steps up to the given time; the 1e-9 keeps the last step despite rounding
    // in the running sum.
    for (double s = 0; s <= seconds + 1e-9; s += 0.05) t.layer.Update(s);
    return corvanne::testing::renderFrame(device, kBlack, [&](gfx::Device&) {
        t.layer.DrawBackground(false);
        // Even with no copies and no objects, DrawObjects runs between the background and Finish,
        // as in a slide frame.
        t.layer.DrawObjects(0, {});
        t.layer.Finish(false);
    });
}

TEST(LakeRender, TheLowerHalfMirrorsTheUpperHalf) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    // Blue at the top, red just above the horizon, green below it (hidden by the lake).
    gfx::Image picture = corvanne::testing::solidImage(64, 64, kGreen);
    fillRows(picture, 0, 16, kBlue);
    fillRows(picture, 16, 32, kRed);
    // Horizon 0 gives x = 0.5, so rows 32 to 63 are lake and row 32 + k shows row 31 - k. Rows 32
    // to 47 therefore mirror the red band and rows 48 to 63 the blue one.
    VariantLayer<FakeLake2D> t(*device, picture, [](FakeLake2D& lake) {
        lake.horizon.SetIfChanged(0);      // the lake covers the lower half
        lake.tintStrength.SetIfChanged(0); // no tint: the mirror alone
        lake.reflectionDetail.SetIfChanged(0);
    });
    const gfx::Image frame = renderLayer(*device, t, 0.2);
    EXPECT_TRUE(corvanne::testing::meanColorNear(frame, {4, 2, 56, 12}, kBlue, 10, "lake"));
    EXPECT_TRUE(corvanne::testing::meanColorNear(frame, {4, 18, 56, 12}, kRed, 10, "lake"));
    EXPECT_TRUE(corvanne::testing::meanColorNear(frame, {4, 35, 56, 10}, kRed, 10, "lake"))
        << "red band mirrored first";
    EXPECT_TRUE(corvanne::testing::meanColorNear(frame, {4, 51, 56, 11}, kBlue, 10, "lake")) << "then the top";
}

TEST(LakeRender, TheBumpMapRipplesTheReflectionOnlyBelowTheHorizon) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    // Thin stripes above the horizon: any shift of the reflection shows.
    gfx::Image picture = corvanne::testing::solidImage(64, 64, kGreen);
    // The upper half gets two blue rows in every four.
    for (int y = 0; y < 32; y += 4) fillRows(picture, y, y + 2, kBlue);
    auto setUp = [](FakeLake2D& lake) {
        lake.horizon.SetIfChanged(0);
        lake.tintStrength.SetIfChanged(0);
        lake.reflectionDetail.SetIfChanged(0);
    };
    VariantLayer<FakeLake2D> still(*device, picture, setUp);
    const gfx::Image stillFrame = renderLayer(*device, still, 0.2);

    VariantLayer<FakeLake2D> rippled(*device, picture, setUp);
    // A 16 x 16 signed map alternating between +120 and -120 in both channels.
    gfx::Image bump{16, 16, gfx::PixelFormat::SignedRG8, std::vector<std::uint8_t>(16 * 16 * 2)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * 16 + static_cast<std::size_t>(x)) * 2;
            bump.pixels[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>((x + y) % 2 ? 120 : -120));
            bump.pixels[i + 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>((x * 3 + y) % 4 < 2 ? 120 : -120));
        }
    rippled.resources->GetGuidTexture(rippled.layer.BumpMapKey()) = device->createTexture(bump);
    // Device objects are created again after the texture is installed, as in the bump matrix test.
    rippled.layer.CreateDeviceObjects();
    const gfx::Image frame = renderLayer(*device, rippled, 0.2);
    // Rows 0 to 30 must match the still frame exactly, while rows 33 to 63 must differ in more
    // than 100 pixels. Rows 31 and 32, at the horizon, are left out.
    EXPECT_EQ(corvanne::testing::countChangedPixels(frame, stillFrame, {0, 0, 64, 31}), 0);
    EXPECT_GT(corvanne::testing::countChangedPixels(frame, stillFrame, {0, 33, 64, 31}), 100);
}

// A 64 x 64 checkerboard of 8 px squares in dark and light grey, so any displacement changes
// pixels.
gfx::Image checker() { return corvanne::testing::checkerImage(64, 64, 8, 0xFF404040, 0xFFC0C0C0); }

TEST(DesignedVariantRender, EachChangesThePictureInItsAreaOnly) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    // The base layer with no variant renders the reference frame.
    VariantLayer<DS_2D_Light> plain(*device, checker());
    const gfx::Image reference = renderLayer(*device, plain, 0.5);

    {
        SCOPED_TRACE("glass ball");
        VariantLayer<DS_GlassBallLight> t(*device, checker());
        const gfx::Image frame = renderLayer(*device, t, 0.5);
        // Radius 0.3 x 64 about the centre.
        EXPECT_GT(corvanne::testing::countChangedPixels(frame, reference, {22, 22, 20, 20}), 100);
        // Both corners lie outside the ball and must be untouched.
        EXPECT_EQ(corvanne::testing::countChangedPixels(frame, reference, {0, 0, 8, 8}), 0);
        EXPECT_EQ(corvanne::testing::countChangedPixels(frame, reference, {56, 56, 8, 8}), 0);
    }
    {
        SCOPED_TRACE("matrix code");
        VariantLayer<DS_MatrixCodeLight> t(*device, checker());
        const gfx::Image frame = renderLayer(*device, t, 0.5);
        EXPECT_GT(corvanne::testing::countChangedPixels(frame, reference, {0, 0, 64, 64}), 150);
        // Glyphs add green light.
        const auto before = corvanne::testing::meanColor(reference, {0, 0, 64, 64});
        const auto after = corvanne::testing::meanColor(frame, {0, 0, 64, 64});
        // The mean green must rise by more than the mean red, with at least one level to spare.
        EXPECT_GT(after.g - before.g, after.r - before.r + 1);
    }
    {
        SCOPED_TRACE("water rings");
        VariantLayer<DS_WaterRingLight> t(*device, corvanne::testing::solidImage(64, 64, kGrey),
                                          [](DS_WaterRingLight& r) {
                                              r.dropRate.SetIfChanged(120); // a drop every half second
                                              r.scatter.SetIfChanged(0);
                                          });
        // The grey reference is a plain layer on the same solid picture, rendered to the same
        // time.
        VariantLayer<DS_2D_Light> grey(*device, corvanne::testing::solidImage(64, 64, kGrey));
        const gfx::Image greyFrame = renderLayer(*device, grey, 0.3);
        const gfx::Image frame = renderLayer(*device, t, 0.3);
        // At least one ring must be alive after 0.3 s.
        EXPECT_GE(t.layer.LiveRings(), 1u);
        // Drops land at (50%, 75%); rings spread from there and leave the top alone.
        EXPECT_GT(corvanne::testing::countChangedPixels(frame, greyFrame, {8, 36, 48, 24}, 4), 20);
        EXPECT_EQ(corvanne::testing::countChangedPixels(frame, greyFrame, {0, 0, 64, 24}, 4), 0);
    }
}

TEST(WaterRings, DropsComeAtTheRateAndNeverFromAZeroRate) {
    // Each case gives a rate in drops a minute, how long to run in 10 ms frames and how many rings
    // must then be alive.
    struct Case {
        const char* name;
        std::uint32_t perMinute;
        double seconds;
        std::size_t rings;
    };
    // Ring life 3 s: every drop of the last 3 s is alive.
    const std::vector<Case> cases = {
        {"one a second", 60, 2.0, 3},
        {"two a second", 120, 2.0, 5},
        {"rate 0: never", 0, 5.0, 0},
        {"a huge rate: held to the most rings", 1000000, 2.0, DS_WaterRingLight::kMaxRings}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::RecordingDevice device(64, 64);
        VariantLayer<DS_WaterRingLight> t(device, corvanne::testing::solidImage(16, 16, kGrey),
                                          [&](DS_WaterRingLight& r) { r.dropRate.SetIfChanged(c.perMinute); });
        for (int frame = 0; frame * 0.01 <= c.seconds + 1e-9; ++frame) t.layer.Update(frame * 0.01);
        EXPECT_EQ(t.layer.LiveRings(), c.rings);
    }
}

TEST(WaterRings, EnabledRingsRefractTheFinishedSceneAroundTheDrops) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    // Builds and renders one water-ring layer; only the enabled flag differs between the two
    // frames.
    auto render = [&](std::int32_t enabled) {
        VariantLayer<DS_WaterRingLight> t(*device, checker(), [&](DS_WaterRingLight& r) {
            r.dropRate.SetIfChanged(120);
            r.scatter.SetIfChanged(0);
            r.ringSpeed.SetIfChanged(20);
            r.brightness.SetIfChanged(0); // no painted crest: only the bend can change pixels
            r.enabled.SetIfChanged(enabled);
        });
        t.layer.SetPicturePosition(kPictureStretched);
        for (double s = 0; s <= 0.6 + 1e-9; s += 0.05) t.layer.Update(s);
        // The post pass is needed exactly when the rings are enabled.
        EXPECT_EQ(t.layer.NeedsPostPass(), enabled == 1);
        return corvanne::testing::renderFrame(*device, kBlack, [&](gfx::Device&) {
            // When a post pass is needed, one copy is requested so that BeginTargets runs before
            // the background.
            const int copies = t.layer.NeedsPostPass() ? 1 : 0;
            if (copies > 0) t.layer.BeginTargets();
            t.layer.DrawBackground(false);
            t.layer.DrawObjects(copies, {});
            t.layer.Finish(false);
        });
    };
    const gfx::Image still = render(0);
    const gfx::Image bent = render(1);
    // Drops land at (32, 48); rings of up to 20 px radius, flattened, stay below row 36.
    EXPECT_GT(corvanne::testing::countChangedPixels(bent, still, {8, 38, 48, 20}, 8), 20);
    // The top 30 rows must stay identical, since the rings stay below row 36.
    EXPECT_EQ(corvanne::testing::countChangedPixels(bent, still, {0, 0, 64, 30}, 8), 0);
}

TEST(MatrixCode, GlyphBrightnessFollowsThePictureLuminance) {
    gfx::RecordingDevice device(64, 64);
    gfx::Image picture = corvanne::testing::solidImage(64, 64, kBlack);
    fillRows(picture, 0, 32, 0xFFFFFFFF);
    // With eight columns over 64 px, cells are 8 px wide; the upper 32 rows are white.
    VariantLayer<DS_MatrixCodeLight> t(device, picture, [](DS_MatrixCodeLight& m) { m.columns.SetIfChanged(8); });
    const auto& lum = t.layer.CellLuminance();
    ASSERT_FALSE(lum.empty());
    // Cells 8 px wide and 11.2 px high: rows 0 and 1 lie on white, the last on black.
    const std::size_t rows = lum.size() / 8;
    EXPECT_NEAR(lum[0], 1.0f, 1e-5);
    EXPECT_NEAR(lum[rows - 1], 0.0f, 1e-5);
}

} // namespace
} // namespace corvanne
