// Waterfall, cloud and fire effects on the recording device: what they bind and draw, their
// records, and the guards against bad stored values.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "EffectTestSupport.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "effects/SceneryEffects.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;
using Kind = gfx::RecordedCall::Kind;

// Every setting of a float parameter, in order.
std::vector<std::vector<float>> allFloats(const gfx::RecordingDevice& device, std::string_view name) {
    std::vector<std::vector<float>> out;
    // Keeps every setting of the named parameter in recording order, not only the last, so a test
    // can check one value per draw; the result is empty when the name was never bound.
    for (const auto* call : device.callsOf(Kind::EffectSetParameter))
        if (call->name == name) out.push_back(call->floats);
    return out;
}

// Every technique the effects chose exists in their programs.
void expectKnownTechniques(const gfx::RecordingDevice& device) {
    // The flag on a technique call is read as whether the program had that technique; a false flag
    // fails the test and reports the technique's name.
    for (const auto* call : device.callsOf(Kind::EffectSetTechnique)) EXPECT_TRUE(call->flag) << call->name;
}

// ---- Waterfall -------------------------------------------------------------------------------

TEST(WaterfallFX, WavesSpreadEvenlyOverTheCycleAndFadeInAndOut) {
    EffectRig rig;
    rig.SetPictureSize(1000, 500);
    DS_WaterfallFX description;
    description.waveCount.SetIfChanged(4);
    description.speed.SetIfChanged(50);      // 1.0 per second
    description.amplitude.SetIfChanged(250); // A = 1.0
    description.opacity.SetIfChanged(50);    // 0.5
    setRegion(description, 100, 50, 300, 150);
    auto object = rig.Make(description);
    auto& fx = static_cast<DS_WaterfallFX&>(effectOf(*object));
    // AnimateEffect takes absolute times: steps of 0.2 s and then 0.1 s at 1.0 per second leave
    // the clock at 0.3.
    fx.AnimateEffect(0.2);
    fx.AnimateEffect(0.3);
    ASSERT_NEAR(fx.Clock(), 0.3f, 1e-6);

    // Wave i runs a quarter cycle after wave i - 1, so its phase is 0.3 + i / 4 wrapped into [0,
    // 1) and the fourth is 1.05 - 1 = 0.05. The fade is twice the phase in the first half of the
    // cycle and twice (1 - phase) in the second: 0.3 gives 0.6, 0.55 gives 0.9, 0.8 gives 0.4 and
    // 0.05 gives 0.1.
    const float phases[4] = {0.3f, 0.55f, 0.8f, 0.05f};
    const float fades[4] = {0.6f, 0.9f, 0.4f, 0.1f};
    ASSERT_EQ(fx.Waves().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // With A = 1 and D = (1, 0) the shift is minus the phase along x and nothing along y.
        EXPECT_NEAR(fx.Waves()[i].shiftX, -phases[i], 1e-5) << "angle 0: D = (1, 0)";
        EXPECT_NEAR(fx.Waves()[i].shiftY, 0.0f, 1e-5);
        // Translucency is the opacity 0.5 times the wave's fade, for example 0.5 x 0.9 = 0.45 for
        // wave 1.
        EXPECT_NEAR(fx.Waves()[i].translucency, 0.5f * fades[i], 1e-5);
    }

    // Drawn once per wave over the region mesh, after the colour and threshold.
    RecordingLayer layer(rig.device, 1000, 500, SceneBuffers::Create);
    // Drops the calls made while the object was built, so the parameter settings checked below
    // come only from this Render.
    rig.device.clearCalls();
    object->Render(layer);
    ASSERT_EQ(layer.draws.size(), 4u) << "no noise pass: its amplitude is stored as 0";
    for (const auto& draw : layer.draws) {
        EXPECT_TRUE(draw.indexed);
        EXPECT_EQ(draw.technique, "ColorWaves");
        // Each wave is an indexed draw of the effect's own region mesh, not of the layer's
        // background quad.
        EXPECT_EQ(draw.geometry, &fx.regionMesh.View());
    }
    // One translucency setting per wave, made in draw order, so each one matches the value
    // computed for the wave at the same index.
    const auto translucencies = allFloats(rig.device, "transluency");
    ASSERT_EQ(translucencies.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(translucencies[i].at(0), 0.5f * fades[i], 1e-5);
    // lastSetting yields null for a name that was never set, which tells "not bound" apart from
    // "bound to zero".
    EXPECT_EQ(lastSetting(rig.device, "Scale"), nullptr) << "this class does not bind Scale";
}

TEST(WaterfallFX, NoisePassComesFirstAndDisabledOrEmptyDrawsNothing) {
    struct Case {
        const char* name;
        std::uint32_t waves, noise;
        std::int32_t disabled;
        std::vector<std::string> techniques;
    };
    // In these cases the noise pass appears only when its amplitude is non-zero and comes before
    // the waves; no waves with no noise, or the disabled flag, leave no draws at all.
    const Case cases[] = {
        {"noise and two waves", 2, 100, 0, {"Noise", "ColorWaves", "ColorWaves"}},
        {"noise only", 0, 100, 0, {"Noise"}},
        {"nothing to draw", 0, 0, 0, {}},
        {"disabled", 3, 100, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(800, 400);
        DS_WaterfallFX description;
        description.waveCount.SetIfChanged(c.waves);
        description.noiseAmplitude.SetIfChanged(c.noise);
        description.disabled.SetIfChanged(c.disabled);
        description.backgroundScale.SetIfChanged(25); // s = 0.5
        setRegion(description, 0, 0, 400, 400);
        auto object = rig.Make(description);
        object->Update(1.0);
        RecordingLayer layer(rig.device, 800, 400, SceneBuffers::Create);
        rig.device.clearCalls();
        object->Render(layer);
        std::vector<std::string> techniques;
        for (const auto& draw : layer.draws) techniques.push_back(draw.technique);
        // Comparing the whole technique sequence checks both the order and the number of passes.
        EXPECT_EQ(techniques, c.techniques);
        expectKnownTechniques(rig.device);
        // Mask and background are bound whatever is drawn.
        ASSERT_NE(lastSetting(rig.device, "Mask"), nullptr);
        EXPECT_NE(lastSetting(rig.device, "Mask")->texture, nullptr) << "a missing mask is white, not empty";
        EXPECT_NE(lastSetting(rig.device, "Background"), nullptr);
        // Noise values are checked only when a noise pass was drawn. The second bump_scale value
        // is 1 / s = 1 / 0.5 = 2, and the stored 100 scales by 0.0001 to 0.01, the same factor
        // that turns 300 into 0.03 in the record test.
        if (c.noise != 0 && c.disabled == 0) {
            expectFloats(lastFloats(rig.device, "bump_scale"), {4.0f, 2.0f}, 1e-5f, "bump_scale (a / s, 1 / s)");
            expectFloats(lastFloats(rig.device, "noise_amplitude"), {0.01f}, 1e-6f, "noise_amplitude");
        }
    }
}

TEST(WaterfallFX, NoiseShiftRunsAgainstTheDirectionScaledByTheBackground) {
    EffectRig rig;
    rig.SetPictureSize(100, 100);
    DS_WaterfallFX description;
    description.speed.SetIfChanged(50);
    description.angle.SetIfChanged(90);           // D = (0, -1)
    description.backgroundScale.SetIfChanged(25); // s = 0.5
    auto object = rig.Make(description);
    auto& fx = static_cast<DS_WaterfallFX&>(effectOf(*object));
    // Five 0.2 s steps, none longer than the per-frame cap, bring the clock to 1.0 with no time
    // lost.
    for (double t : {0.2, 0.4, 0.6, 0.8, 1.0}) fx.AnimateEffect(t);
    ASSERT_NEAR(fx.Clock(), 1.0f, 1e-5);
    // The noise moves only along y, because D.x is 0 at 90 degrees.
    EXPECT_NEAR(fx.NoiseShift()[0], 0.0f, 1e-6);
    EXPECT_NEAR(fx.NoiseShift()[1], 0.2f, 1e-6) << "-(-1 x 0.1 x 1) / 0.5";
}

TEST(WaterfallFX, AStoredWaveCountIsCappedBeforeAnythingIsAllocatedOrDrawn) {
    EffectRig rig;
    rig.SetPictureSize(100, 100);
    DS_WaterfallFX description;
    // The largest 32-bit count stands for a bad stored value.
    description.waveCount.SetIfChanged(0xFFFFFFFFu);
    setRegion(description, 0, 0, 100, 100);
    auto object = rig.Make(description);
    auto& fx = static_cast<DS_WaterfallFX&>(effectOf(*object));
    // The wave list is sized from the capped count when the object is made, so the stored
    // 4294967295 never reaches an allocation.
    EXPECT_EQ(fx.Waves().size(), DS_WaterfallFX::kMaxWaves);
    object->Update(0.5);
    RecordingLayer layer(rig.device, 100, 100, SceneBuffers::Create);
    object->Render(layer);
    // Rendering draws one pass per kept wave, so the cap also bounds the number of draws.
    EXPECT_EQ(layer.draws.size(), DS_WaterfallFX::kMaxWaves);
    EXPECT_EQ(description.waveCount.Get(), 0xFFFFFFFFu) << "the stored value itself is kept";
}

// ---- Clouds ----------------------------------------------------------------------------------

TEST(CloudFX, MaskShiftMapsTheRegionOntoThePictureMask) {
    EffectRig rig;
    rig.SetPictureSize(1000, 500);
    DS_CloudFX description;
    setRegion(description, 100, 50, 300, 150);
    auto object = rig.Make(description);
    auto& fx = static_cast<DS_CloudFX&>(effectOf(*object));
    // Each axis maps region-local coordinates onto the picture mask as a scale and an offset. x
    // scales by 200 / 1000 = 0.2 and starts at 100 / 1000 = 0.1; y scales by 100 / 500 = 0.2 and
    // starts at 50 / 500 = 0.1.
    expectFloats({fx.MaskShift().begin(), fx.MaskShift().end()}, {0.2f, 0.1f, 0.2f, 0.1f}, 1e-6f, "mask shift");

    // The region mesh carries region-local texture coordinates.
    const auto vertices = fx.regionMesh.View().vertices->contents();
    // The mesh is a 3 x 3 grid of vertices in row order, so v[0] is the top-left corner at x 100,
    // v[4] the centre and v[8] the bottom-right corner at (300, 150). Unlike the picture fractions
    // of the base mesh, u and v here run from 0 to 1 across the region.
    const auto* v = reinterpret_cast<const gfx::VertexPosTex*>(vertices.data());
    EXPECT_FLOAT_EQ(v[0].x, 100);
    EXPECT_FLOAT_EQ(v[0].u, 0);
    EXPECT_FLOAT_EQ(v[8].x, 300);
    EXPECT_FLOAT_EQ(v[8].y, 150);
    EXPECT_FLOAT_EQ(v[8].u, 1);
    EXPECT_FLOAT_EQ(v[8].v, 1);
    EXPECT_FLOAT_EQ(v[4].u, 0.5f);

    RecordingLayer layer(rig.device, 1000, 500, SceneBuffers::Create);
    object->Render(layer);
    // The same four values are bound as mask_tex_shift at render time.
    expectFloats(lastFloats(rig.device, "mask_tex_shift"), {0.2f, 0.1f, 0.2f, 0.1f}, 1e-6f, "mask_tex_shift");
}

TEST(CloudFX, BindsPerspectiveColoursAndDrift) {
    struct Case {
        const char* name;
        std::int32_t flip, wholeScene;
        std::vector<float> texShift;
        std::string technique;
        bool indexed;
    };
    // The cases differ only in flip and the whole-scene flag. The flag picks MainFX over the
    // background quad instead of Main over the indexed region mesh; flipping turns the second
    // tex_shift value from 1 to -1 and the fourth from 0 to 1.
    const Case cases[] = {
        {"over the region", 0, 0, {1, 1, -0.5f, 0}, "Main", true},
        {"flipped, whole scene", 1, 1, {1, -1, -0.5f, 1}, "MainFX", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(1000, 500);
        DS_CloudFX description;
        // Stored colours keep red in the low byte, so 0x0000FF binds as (1, 0, 0) and 0xFF0000 as
        // (0, 0, 1).
        description.colour1.SetIfChanged(0x0000FF);     // red
        description.colour2.SetIfChanged(0xFF0000);     // blue
        description.threshold.SetIfChanged(50);         // 2.0
        description.density.SetIfChanged(25);           // 0.5
        description.perspective.depth.SetIfChanged(50); // P = 2
        description.perspective.height.SetIfChanged(8); // h = 2
        description.perspective.shift.SetIfChanged(25); // d = 0.5
        description.perspective.flip.SetIfChanged(c.flip);
        description.wholeScene.SetIfChanged(c.wholeScene);
        description.angle.SetIfChanged(180);           // D = (-1, 0)
        description.speed.SetIfChanged(1000);          // 1.0 per second
        description.backgroundScale.SetIfChanged(125); // s = 1.0 at this class's 0.008
        setRegion(description, 0, 0, 1000, 250);
        auto object = rig.Make(description);
        for (double t : {0.2, 0.4, 0.6, 0.8, 1.0}) object->Update(t);
        RecordingLayer layer(rig.device, 1000, 500, SceneBuffers::Create);
        object->Render(layer);
        ASSERT_EQ(layer.draws.size(), 1u);
        EXPECT_EQ(layer.draws[0].technique, c.technique);
        EXPECT_EQ(layer.draws[0].indexed, c.indexed);
        expectKnownTechniques(rig.device);
        // Scale is the picture aspect over the background scale, then one over that scale: 1000 /
        // 500 = 2, divided by s = 125 x 0.008 = 1, gives (2, 1).
        expectFloats(lastFloats(rig.device, "Scale"), {2.0f, 1.0f}, 1e-5f, "Scale");
        expectFloats(lastFloats(rig.device, "Threshold"), {2.0f}, 1e-6f, "Threshold");
        expectFloats(lastFloats(rig.device, "Density"), {0.5f}, 1e-6f, "Density");
        expectFloats(lastFloats(rig.device, "ColorK1"), {1, 0, 0}, 1e-6f, "ColorK1");
        expectFloats(lastFloats(rig.device, "ColorK2"), {0, 0, 1}, 1e-6f, "ColorK2");
        const float t = static_cast<DS_CloudFX&>(effectOf(*object)).Clock();
        EXPECT_GT(t, 0.0f);
        // Velocity is -D x T; with D = (-1, 0) it is (T, 0), whatever clock value the updates
        // reached.
        expectFloats(lastFloats(rig.device, "Velocity"), {t, 0.0f}, 1e-5f, "Velocity = -D x T");
        // With P = 2 and h = 2: (2 - 1) / 2 = 0.5, then 2 / 2 + 1 = 2, then the height itself, 2.
        expectFloats(lastFloats(rig.device, "PX_Transform"), {0.5f}, 1e-6f, "(P - 1) / P");
        expectFloats(lastFloats(rig.device, "PY_TransformH"), {2.0f}, 1e-6f, "h / P + 1");
        expectFloats(lastFloats(rig.device, "PY_TransformZ"), {2.0f}, 1e-6f, "h");
        expectFloats(lastFloats(rig.device, "tex_shift"), c.texShift, 1e-6f, "tex_shift");
        // Background is the cloud image (none here), not the scene.
        ASSERT_NE(lastSetting(rig.device, "Background"), nullptr);
        // No cloud image key was set, so Background is bound to null rather than to the layer's
        // scene texture.
        EXPECT_EQ(lastSetting(rig.device, "Background")->texture, nullptr);
    }
}

// ---- Fire ------------------------------------------------------------------------------------

TEST(FireFX, BrightnessAndDensityFollowTheOpacity) {
    struct Case {
        const char* name;
        float alpha, brightness, density;
    };
    // Brightness is the stored 0.3 times alpha squared, so half alpha gives 0.3 x 0.5 x 0.5 =
    // 0.075. Density drops from its opaque value 0 by 1 - alpha, to -0.5 at half and -1 when faded
    // out.
    for (const Case c : {Case{"opaque", 1.0f, 0.3f, 0.0f}, Case{"half faded", 0.5f, 0.075f, -0.5f},
                         Case{"faded out", 0.0f, 0.0f, -1.0f}}) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(200, 100);
        DS_FireFX description;
        setRegion(description, 0, 50, 200, 100);
        auto object = rig.Make(description);
        auto& fx = static_cast<DS_FireFX&>(effectOf(*object));
        fx.SetFixedAlpha(c.alpha);
        RecordingLayer layer(rig.device, 200, 100, SceneBuffers::Create);
        object->Render(layer);
        expectFloats(lastFloats(rig.device, "Brightness"), {c.brightness}, 1e-6f, "Brightness");
        expectFloats(lastFloats(rig.device, "Density"), {c.density}, 1e-6f, "Density");
        ASSERT_EQ(layer.draws.size(), 1u);
        EXPECT_EQ(layer.draws[0].technique, "Main");
        // An 8 x 8 grid of cells with two triangles each makes 128 primitives over 9 x 9 = 81
        // vertices.
        EXPECT_EQ(layer.draws[0].geometry->primitiveCount, 2u * 8u * 8u) << "the 8 x 8 flame grid";
    }
}

TEST(FireFX, ColoursScrollSpeedsAndTechniqueWhateverTheWholeSceneFlag) {
    EffectRig rig;
    rig.SetPictureSize(200, 100);
    DS_FireFX description;
    // The whole-scene flag is set, yet the main draw still uses Main over the indexed flame mesh;
    // what the flag adds is the scene copy drawn first.
    description.wholeScene.SetIfChanged(1);
    description.colour1.SetIfChanged(0x00FFFF); // yellow
    description.colour2.SetIfChanged(0x0000FF); // red
    setRegion(description, 0, 50, 200, 100);
    auto object = rig.Make(description);
    for (double t : {0.2, 0.4, 0.6, 0.8, 1.0}) object->Update(t);
    const float T = static_cast<DS_FireFX&>(effectOf(*object)).Clock();
    // Five 0.2 s updates put the clock at 1.0, so the scroll values below come to 1.3, 2.1 and
    // 2.3.
    ASSERT_NEAR(T, 1.0f, 1e-5);
    RecordingLayer layer(rig.device, 200, 100, SceneBuffers::Create);
    object->Render(layer);
    // As a link of the effect chain it first copies the scene into its fresh target.
    ASSERT_EQ(layer.draws.size(), 2u);
    EXPECT_EQ(layer.draws[0].technique, "SceneCopy");
    // The copy covers the whole layer through its background quad.
    EXPECT_EQ(layer.draws[0].geometry, &layer.BackgroundQuad());
    EXPECT_EQ(layer.draws[1].technique, "Main");
    EXPECT_TRUE(layer.draws[1].indexed);
    expectKnownTechniques(rig.device);
    // Each scroll binds (0, rate x T), so the three scrolls move only in their second component,
    // at different rates.
    expectFloats(lastFloats(rig.device, "c11"), {0, 1.3f * T}, 1e-5f, "c11");
    expectFloats(lastFloats(rig.device, "c12"), {0, 2.1f * T}, 1e-5f, "c12");
    expectFloats(lastFloats(rig.device, "c13"), {0, 2.3f * T}, 1e-5f, "c13");
    // ColorK1 is colour 2, red (1, 0, 0); ColorK2 is yellow (1, 1, 0) minus red, which gives (0,
    // 1, 0).
    expectFloats(lastFloats(rig.device, "ColorK1"), {1, 0, 0}, 1e-6f, "ColorK1 = colour 2");
    expectFloats(lastFloats(rig.device, "ColorK2"), {0, 1, 0}, 1e-6f, "ColorK2 = colour 1 - colour 2");
    EXPECT_NE(lastSetting(rig.device, "WorldViewProj"), nullptr);
    EXPECT_NE(lastSetting(rig.device, "ViewProj"), nullptr);
    // bg_scale_factor is checked only to be a setting with two values.
    EXPECT_EQ(lastFloats(rig.device, "bg_scale_factor").size(), 2u);
}

TEST(FireFX, PatternWidthStretchesThePatternAndZeroIsClamped) {
    struct Case {
        const char* name;
        std::uint32_t stored;
        float across; // u at corner 2 and 3
    };
    // The u reached at the right edge is one over the scaled width. A stored 100 scales to 1.0 and
    // gives u = 1; 50 scales to 0.5 and gives u = 2; a stored 0 is raised to kMinPatternWidth, so
    // u stays finite.
    for (const Case c : {Case{"full width", 100, 1.0f}, Case{"half width: the pattern twice", 50, 2.0f},
                         Case{"width 0: held to the least", 0, 1.0f / DS_FireFX::kMinPatternWidth}}) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(200, 100);
        DS_FireFX description;
        description.patternWidth.SetIfChanged(c.stored);
        setRegion(description, 10, 20, 110, 60);
        auto object = rig.Make(description);
        auto& fx = static_cast<DS_FireFX&>(effectOf(*object));
        const auto bytes = fx.regionMesh.View().vertices->contents();
        // 81 vertices make a 9 x 9 grid, so v[8] ends the first row and v[80] is the bottom-right
        // corner at y 60.
        ASSERT_EQ(bytes.size(), 81u * sizeof(gfx::VertexPosTex));
        const auto* v = reinterpret_cast<const gfx::VertexPosTex*>(bytes.data());
        EXPECT_FLOAT_EQ(v[0].u, 0.0f);
        EXPECT_FLOAT_EQ(v[0].v, 0.0f);
        EXPECT_FLOAT_EQ(v[8].x, 110.0f) << "the last vertex of row 0 is corner 2";
        EXPECT_NEAR(v[8].u, c.across, c.across * 1e-6);
        EXPECT_FLOAT_EQ(v[80].v, 1.0f);
        EXPECT_FLOAT_EQ(v[80].y, 60.0f);
        for (int i = 0; i < 81; ++i) ASSERT_TRUE(std::isfinite(v[i].u)) << i;
    }
}

TEST(SceneryEffects, AMissingProgramIsSkipped) {
    EffectRig rig;
    rig.SetPictureSize(100, 100);
    std::vector<std::unique_ptr<DS_FX_Constructor>> descriptions;
    descriptions.push_back(std::make_unique<DS_WaterfallFX>());
    descriptions.push_back(std::make_unique<DS_CloudFX>());
    descriptions.push_back(std::make_unique<DS_FireFX>());
    // Three waves give the waterfall draws that it would otherwise make.
    static_cast<DS_WaterfallFX&>(*descriptions[0]).waveCount.SetIfChanged(3);
    for (const auto& description : descriptions) {
        SCOPED_TRACE(description->className());
        setRegion(*description, 0, 0, 50, 50);
        // The whole-scene flag makes a screen effect ask for a scene copy; setting it here shows
        // that a missing program also cancels that request.
        description->wholeScene.SetIfChanged(1);
        auto object = rig.Make(*description);
        // As when the device could not make the program.
        effectOf(*object).SetEffectObject(nullptr);
        RecordingLayer layer(rig.device, 100, 100, SceneBuffers::Create);
        object->Update(0.5);
        object->Render(layer);
        EXPECT_TRUE(layer.draws.empty());
        EXPECT_FALSE(object->NeedsSceneCopy());
    }
}

// ---- Records ---------------------------------------------------------------------------------

template <class Item> std::vector<std::uint8_t> writeRecord(Item& item, std::int32_t version) {
    // A record is the class name in UTF-16, then the version as a 32-bit integer, then the fields
    // that transfer writes for that version.
    std::vector<std::uint8_t> bytes;
    DS_IOF_W out(bytes);
    out.Write(ds_string(toUtf16(Item::kClassName)));
    out.Write(version);
    BinaryArchive writer(out);
    item.transfer(writer, version);
    return bytes;
}

template <class Item> void readRecord(const std::vector<std::uint8_t>& bytes, Item& item) {
    // Reads the same header back, checks the class name and lets transfer read the fields for the
    // stored version. Nothing may be left in the buffer, so a layout that reads fewer bytes than
    // it wrote fails.
    ResourceBuffer buffer(bytes);
    DS_IOF_R in(buffer);
    ds_string name;
    std::int32_t version = 0;
    in.Read(name);
    in.Read(version);
    ASSERT_EQ(name, toUtf16(Item::kClassName));
    BinaryArchive reader(in);
    item.transfer(reader, version);
    EXPECT_EQ(buffer.remaining(), 0u);
}

TEST(SceneryRecords, FireLayoutsByVersion) {
    DS_FireFX fire;
    fire.colour1.SetIfChanged(0x112233);
    fire.colour2.SetIfChanged(0x445566);
    fire.mode.SetIfChanged(2);
    fire.patternImage.SetKey({u"flames.png", 4});
    fire.noiseImage.SetKey({u"noise.png", 5});
    fire.density.SetIfChanged(70);
    fire.brightness.SetIfChanged(40);
    fire.patternWidth.SetIfChanged(30);
    fire.carried.SetIfChanged(9);
    setRegion(fire, 1, 2, 3, 4);
    fire.speed.SetIfChanged(77);

    // The same object is written at each version so the record sizes can be compared.
    const auto v1 = writeRecord(fire, 1), v2 = writeRecord(fire, 2), v3 = writeRecord(fire, 3);
    // Version 2 adds the region (4 corners of 3 floats) and the carried value to version 3's
    // own fields; version 1 has none of its own.
    EXPECT_EQ(v2.size(), v3.size() + 4 * 12 + 4);
    // Version 3's own fields hold six numeric values of 4 bytes each besides the two image keys,
    // so the record is more than 24 bytes longer than version 1.
    EXPECT_GT(v3.size(), v1.size() + 6 * 4);

    struct Case {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
        bool ownFields;
    };
    for (const Case& c : {Case{"v1", v1, false}, Case{"v2", v2, true}, Case{"v3", v3, true}}) {
        SCOPED_TRACE(c.name);
        DS_FireFX read;
        readRecord(c.bytes, read);
        EXPECT_EQ(read.speed.Get(), 77u) << "the base level";
        // The region, like the speed and the carried value, comes back at every version, version 1
        // included.
        EXPECT_EQ(read.region.corners[3].Get().x, 3.0f);
        if (c.ownFields) {
            EXPECT_EQ(read.colour1.Get(), 0x112233u);
            EXPECT_EQ(read.colour2.Get(), 0x445566u);
            EXPECT_EQ(read.mode.Get(), 2);
            EXPECT_EQ(read.patternImage.Key(), (FileLinkKey{u"flames.png", 4}));
            EXPECT_EQ(read.noiseImage.Key(), (FileLinkKey{u"noise.png", 5}));
            EXPECT_NEAR(read.density.Scaled(), -0.3f, 1e-6);
            EXPECT_NEAR(read.brightness.Scaled(), 0.8f, 1e-6);
            // Pattern width scales by 0.01, so 30 reads as 0.3, just as the full width 100 reads
            // as 1.0 in the pattern test.
            EXPECT_NEAR(read.patternWidth.Scaled(), 0.3f, 1e-6);
        } else {
            // A version 1 record holds none of these fields, so they keep the defaults the object
            // was made with.
            EXPECT_EQ(read.colour1.Get(), 0x0000FFFFu) << "default";
            EXPECT_EQ(read.patternImage.Key(), (FileLinkKey{u"common_res.dll", 93}));
            EXPECT_NEAR(read.brightness.Scaled(), 0.3f, 1e-6);
        }
        EXPECT_EQ(read.carried.Get(), 9);
    }
    // The registry lists 3 as the class's current version, the newest layout checked above.
    EXPECT_EQ(ObjectRegistry().find(u"DS_FireFX")->currentVersion, 3);
}

TEST(SceneryRecords, WaterfallAndCloudsRoundTripThroughTheirBaseLevels) {
    DS_WaterfallFX waterfall;
    waterfall.opacity.SetIfChanged(20);
    waterfall.waveCount.SetIfChanged(6);
    waterfall.noiseAmplitude.SetIfChanged(300);
    waterfall.fourthValue.SetIfChanged(4);
    waterfall.threshold.SetIfChanged(250);
    waterfall.noiseMap.SetKey({u"n.png", 2});
    waterfall.colour.SetIfChanged(0xABCDEF);
    waterfall.disabled.SetIfChanged(1);
    waterfall.amplitude.SetIfChanged(60);
    waterfall.angle.SetIfChanged(270);
    const auto waterfallBytes = writeRecord(waterfall, 1);
    DS_WaterfallFX readWaterfall;
    readRecord(waterfallBytes, readWaterfall);
    // Opacity reads as 1 minus a hundredth of the stored value: 20 gives 0.8, as 50 gave 0.5 in
    // the wave test.
    EXPECT_NEAR(readWaterfall.opacity.Scaled(), 0.8f, 1e-6);
    EXPECT_EQ(readWaterfall.waveCount.Get(), 6u);
    // Noise amplitude scales by 0.0001, so 300 gives 0.03, as 100 gave 0.01 in the noise test.
    EXPECT_NEAR(readWaterfall.noiseAmplitude.Scaled(), 0.03f, 1e-6);
    EXPECT_EQ(readWaterfall.fourthValue.Get(), 4u);
    EXPECT_NEAR(readWaterfall.threshold.Scaled(), 0.75f, 1e-6);
    EXPECT_EQ(readWaterfall.noiseMap.Key(), (FileLinkKey{u"n.png", 2}));
    EXPECT_EQ(readWaterfall.colour.Get(), 0xABCDEFu);
    EXPECT_EQ(readWaterfall.disabled.Get(), 1);
    EXPECT_NEAR(readWaterfall.amplitude.Scaled(), 0.24f, 1e-6);
    // Writing the read object again gives the very same bytes, so a round trip loses and reorders
    // no field.
    EXPECT_EQ(writeRecord(readWaterfall, 1), waterfallBytes);

    DS_CloudFX clouds;
    clouds.colour1.SetIfChanged(1);
    clouds.colour2.SetIfChanged(2);
    clouds.cloudImage.SetKey({u"c.png", 3});
    clouds.secondImage.SetKey({u"d.png", 4});
    clouds.threshold.SetIfChanged(5);
    clouds.density.SetIfChanged(6);
    clouds.perspective.depth.SetIfChanged(7);
    clouds.perspective.height.SetIfChanged(8);
    clouds.perspective.shift.SetIfChanged(9);
    clouds.perspective.flip.SetIfChanged(1);
    clouds.perspective.spare1.SetIfChanged(10);
    clouds.perspective.spare2.SetIfChanged(11);
    clouds.backgroundScale.SetIfChanged(125);
    const auto cloudBytes = writeRecord(clouds, 1);
    DS_CloudFX readClouds;
    readRecord(cloudBytes, readClouds);
    EXPECT_EQ(readClouds.secondImage.Key(), (FileLinkKey{u"d.png", 4}));
    EXPECT_EQ(readClouds.perspective.flip.Get(), 1);
    EXPECT_EQ(readClouds.perspective.spare2.Get(), 11u);
    EXPECT_NEAR(readClouds.perspective.height.Scaled(), 2.0f, 1e-6);
    EXPECT_NEAR(readClouds.backgroundScale.Scaled(), 1.0f, 1e-6) << "clouds scale the background by 0.008";
    EXPECT_EQ(writeRecord(readClouds, 1), cloudBytes);

    // A copy keeps everything and recomputes the direction.
    const DS_WaterfallFX copy(readWaterfall);
    // Screen y grows downward here: 270 degrees gives (0, 1), just as 90 gives (0, -1) in the
    // direction test.
    EXPECT_NEAR(copy.Direction()[1], 1.0f, 1e-6) << "270 degrees points down";
    EXPECT_EQ(copy.noiseMap.Key(), readWaterfall.noiseMap.Key());
}

} // namespace
} // namespace corvanne
