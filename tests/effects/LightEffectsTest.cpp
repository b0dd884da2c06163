// Background copy, pulsing light, coloured light and the tint towards night: what they bind on the
// recording device, their records, the guards against values they cannot draw with, and headless
// frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "EffectTestSupport.h"
#include "document/LoadError.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "effects/LightEffects.h"
#include "EffectRenderSupport.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;
using Kind = gfx::RecordedCall::Kind;

// ---- Registration and records ------------------------------------------------------------------

template <class Item> Bytes writeRecord(Item& item) {
    // Serialises the item at record version 1 into a fresh buffer. The record tests compare these
    // bytes directly with the bytes of another write, so equal descriptions must give identical
    // bytes.
    Bytes bytes;
    DS_IOF_W out(bytes);
    BinaryArchive writer(out);
    item.transfer(writer, 1);
    return bytes;
}

// Reads `bytes` into a description made by the registry; throws LoadError on a bad record.
std::unique_ptr<DS_IOF_Item> readRecord(const char16_t* name, const Bytes& bytes, std::size_t* remaining = nullptr) {
    // The registry lookup is dereferenced unchecked, so `name` must be registered. The created
    // description starts at its defaults and is filled only by what the archive reads at version
    // 1.
    auto item = ObjectRegistry().find(name)->create();
    ResourceBuffer buffer(bytes);
    DS_IOF_R in(buffer);
    BinaryArchive reader(in);
    item->transfer(reader, 1);
    // Reports how many bytes the reader left unread; the callers expect 0 to show that reading
    // consumed exactly what writing produced.
    if (remaining) *remaining = buffer.remaining();
    return item;
}

TEST(LightEffects, RegisteredWithTheirVersionsDefaultsAndPrograms) {
    struct Case {
        const char16_t* name;
        float speedScale;
        std::uint32_t speed;
        std::int32_t effectId; // 0: no default link
    };
    // The default speeds differ: only the pulsing light starts at 40, the others at 0. Both lights
    // link to effect 76 of the shared resource library, the copy to 75, and the night tint has no
    // default link to check.
    for (const Case c : {Case{u"DS_BackgroundCopy", 1, 0, 75}, Case{u"DS_LightFX", 1, 40, 76},
                         Case{u"DS_LightFX_II", 1, 0, 76}, Case{u"DS_DayToNight", 1, 0, 0}}) {
        SCOPED_TRACE(toUtf8(c.name));
        const auto* entry = ObjectRegistry().find(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->currentVersion, 1);
        auto item = entry->create();
        // The cast relies on each of the four registered classes deriving from DS_FX_Constructor,
        // which holds speed, effect and the other common fields.
        auto& fx = static_cast<DS_FX_Constructor&>(*item);
        EXPECT_EQ(fx.speed.Get(), c.speed);
        EXPECT_FLOAT_EQ(fx.speed.Scale(), c.speedScale);
        if (c.effectId != 0) {
            EXPECT_EQ(fx.effect.Key(), (FileLinkKey{u"common_res.dll", c.effectId}));
        }
        // Only our own program is accepted: a real device refuses unknown classes.
        EffectRig rig(/*acceptAnyEffect=*/false);
        rig.SetPictureSize(64, 48);
        auto object = fx.CreateRuntimeObject(rig.Context());
        // HasEffect is true only if the rig, which refuses unknown program classes, accepted the
        // program this description asked for.
        EXPECT_TRUE(static_cast<DS_BrushObj&>(*object).Effect().HasEffect());
    }
}

TEST(LightEffects, RecordsRoundTripAndHostileOnesNeverCrash) {
    DS_BackgroundCopy copy;
    copy.speed.SetIfChanged(12);
    DS_LightFX light;
    light.strength.SetIfChanged(75);
    light.mode.SetIfChanged(2);
    DS_LightFX_II blended;
    blended.strength.SetIfChanged(60);
    blended.pulse.SetIfChanged(3);
    blended.blend.SetIfChanged(2);
    blended.colour.SetIfChanged(0x3366FF);
    DS_DayToNight night;
    night.multiplyColour.SetIfChanged(0x804020);
    night.softLightColour.hue.SetIfChanged(200);
    night.softLightColour.saturation.SetIfChanged(40);
    night.desaturation.SetIfChanged(30);
    // Writes only the DS_FX_Constructor level of the description, so the test can find those bytes
    // inside the full record.
    const auto baseLevel = [](DS_FX_Constructor& fx) {
        Bytes bytes;
        DS_IOF_W out(bytes);
        BinaryArchive writer(out);
        transferBase<DS_FX_Constructor>(writer, fx);
        return bytes;
    };
    struct Case {
        const char16_t* name;
        Bytes bytes, base;
        std::size_t ownBytes;
    };
    // ownBytes is what each class writes before its base level. The copy adds nothing, the pulsing
    // light 8 bytes, the coloured light 16, and the night tint 4 + 7 * 4 + 4 = 36.
    const Case cases[] = {
        {u"DS_BackgroundCopy", writeRecord(copy), baseLevel(copy), 0},
        {u"DS_LightFX", writeRecord(light), baseLevel(light), 8},
        {u"DS_LightFX_II", writeRecord(blended), baseLevel(blended), 16},
        {u"DS_DayToNight", writeRecord(night), baseLevel(night), 4 + 7 * 4 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        // The record must be exactly the class's own fields followed by the base level. The next
        // check confirms that the base bytes form the tail.
        ASSERT_EQ(c.bytes.size(), c.ownBytes + c.base.size()) << "own fields, then the base level";
        EXPECT_TRUE(
            std::equal(c.base.begin(), c.base.end(), c.bytes.end() - static_cast<std::ptrdiff_t>(c.base.size())));
        // Starts at 1 rather than 0, so a read that never reports its remainder fails the check
        // below.
        std::size_t remaining = 1;
        auto read = readRecord(c.name, c.bytes, &remaining);
        EXPECT_EQ(remaining, 0u);
        EXPECT_EQ(writeRecord(*read), c.bytes) << "written back byte for byte";
        // Every prefix at a multiple of 3 bytes is tried, starting from the empty one at cut 0.
        // Each must throw LoadError instead of reading past the end or returning a half-filled
        // description.
        for (std::size_t cut = 0; cut < c.bytes.size(); cut += 3) {
            const Bytes part(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_THROW(readRecord(c.name, part), LoadError) << "cut at " << cut;
        }
    }
    // cases[2] is the coloured light record, read again to check field values rather than bytes.
    auto read = readRecord(u"DS_LightFX_II", cases[2].bytes);
    const auto& fx = static_cast<DS_LightFX_II&>(*read);
    EXPECT_EQ(fx.pulse.Get(), 3);
    EXPECT_EQ(fx.blend.Get(), 2);
    EXPECT_EQ(fx.colour.Get(), 0x3366FFu);
    // The stored strength of 60 reads back as a scaled value of 0.6.
    EXPECT_NEAR(fx.strength.Scaled(), 0.6f, 1e-6f);
}

// ---- Background copy ---------------------------------------------------------------------------

TEST(BackgroundCopy, BindsNoOffsetFromADocumentAndTheRuntimeOffsetOtherwise) {
    struct Case {
        const char* name;
        std::int32_t x, y, flag1, flag2;
        std::vector<float> offset;
    };
    // On a 1600 x 900 picture the extras are divided by the picture size: 160 / 1600 = 0.1 and -90
    // / 900 = -0.1. The second flag adds 1 to the first component and the first flag adds 1 to the
    // second. So 16 / 1600 + 1 gives 1.01.
    const Case cases[] = {
        {"as read from a document", 0, 0, 0, 0, {0, 0}},
        {"extra integers over the picture size", 160, -90, 0, 0, {0.1f, -0.1f}},
        {"the second flag adds 1 across, the first 1 down", 0, 0, 1, 1, {1, 1}},
        {"the second flag alone", 16, 0, 0, 1, {1.01f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(1600, 900);
        DS_BackgroundCopy description;
        description.rectangle.extra1.SetIfChanged(c.x);
        description.rectangle.extra2.SetIfChanged(c.y);
        description.flag1.SetIfChanged(c.flag1);
        description.flag2.SetIfChanged(c.flag2);
        auto object = rig.Make(description);
        // The recording layer collects each draw with its technique and geometry, so the test can
        // check what was drawn without a real device.
        RecordingLayer layer(rig.device, 1600, 900, SceneBuffers::Create);
        object->Render(layer);
        expectFloats(lastFloats(rig.device, "offset"), c.offset, 1e-6f, "offset");
        ASSERT_EQ(layer.draws.size(), 1u);
        EXPECT_EQ(layer.draws[0].technique, "Main");
        // However the offset was set, the copy draws once with technique Main over the layer's
        // background quad.
        EXPECT_EQ(layer.draws[0].geometry, &layer.BackgroundQuad());
    }
    // Nothing of the runtime offset is stored.
    DS_BackgroundCopy shifted, plain;
    // Copying the mask id makes the two records comparable, leaving the extra and the first flag
    // set on `shifted` as their only differences.
    plain.maskGuid = shifted.maskGuid;
    shifted.rectangle.extra1.SetIfChanged(5);
    shifted.flag1.SetIfChanged(1);
    EXPECT_EQ(writeRecord(shifted), writeRecord(plain));
    auto read = readRecord(u"DS_BackgroundCopy", writeRecord(shifted));
    // After a round trip the offset at 100 x 100 is zero: the extra and the flag that shifted it
    // were not restored.
    EXPECT_EQ(static_cast<DS_BackgroundCopy&>(*read).Offset(100, 100), (std::array<float, 2>{0, 0}));
}

// Values the effect would have to divide by: it draws nothing and, on the whole scene, asks for no
// scene copy, so the picture below stays.
TEST(LightEffects, ASizeOrScaleOfZeroDrawsNothingAndTakesNoSceneCopy) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DS_FX_Constructor>()> make;
        int width, height;
    };
    const auto copy = [] { return std::make_unique<DS_BackgroundCopy>(); };
    // Sets the background scale to 0 on the given description and hands the same object back, so
    // one helper serves each class.
    const auto scaleZero = [](std::unique_ptr<DS_FX_Constructor> fx) {
        fx->backgroundScale.SetIfChanged(0);
        return fx;
    };
    // The first two cases make the picture width or height zero; the last three keep a 64 x 48
    // picture and zero the scale instead. Each is a value the effect would otherwise divide by.
    const Case cases[] = {
        {"copy without a picture", copy, 0, 0},
        {"copy on a picture of no height", copy, 64, 0},
        {"copy with background scale 0", [&] { return scaleZero(copy()); }, 64, 48},
        {"light with background scale 0", [&] { return scaleZero(std::make_unique<DS_LightFX>()); }, 64, 48},
        {"night with background scale 0", [&] { return scaleZero(std::make_unique<DS_DayToNight>()); }, 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(c.width, c.height);
        auto description = c.make();
        // The whole-scene flag would normally ask for a scene copy; the check below expects none,
        // because an effect that cannot draw must not take one.
        description->wholeScene.SetIfChanged(1);
        setRegion(*description, 0, 0, 64, 48);
        auto object = rig.Make(*description);
        EXPECT_FALSE(static_cast<DS_BrushObj&>(*object).Effect().CanDraw());
        EXPECT_FALSE(object->NeedsSceneCopy());
        RecordingLayer layer(rig.device, c.width, c.height, SceneBuffers::Create);
        // Update runs before Render so the clock path also meets the zero values.
        object->Update(0.5);
        object->Render(layer);
        EXPECT_TRUE(layer.draws.empty());
        // Parameters may still be set when nothing is drawn, but none may carry an infinity or NaN
        // from a division by zero.
        for (const auto* call : rig.device.callsOf(Kind::EffectSetParameter))
            for (float f : call->floats) EXPECT_TRUE(std::isfinite(f)) << call->name;
    }
}

// ---- Pulsing light -----------------------------------------------------------------------------

TEST(LightFX, MultiplierByModeAtClockZero) {
    struct Case {
        const char* name;
        std::int32_t mode;
        float alpha, multiplier;
    };
    // With alpha 1 at clock 0 the sine mode gives 0.2, and alpha 0.5 halves it to 0.1, so the
    // multiplier scales linearly with opacity. Blink gives 0 because its test is strictly above
    // 0.5. Modes above 2 act as flicker and negative modes as sine.
    const Case cases[] = {
        {"sine", 0, 1, 0.2f},
        {"blink: 0.5 is not above 0.5", 1, 1, 0.0f},
        {"flicker", 2, 1, 0.11546f},
        {"any higher mode flickers", 9, 1, 0.11546f},
        {"sine, half faded", 0, 0.5f, 0.1f},
        {"a negative mode is a sine", -4, 1, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(64, 48);
        DS_LightFX description;
        description.mode.SetIfChanged(c.mode);
        auto object = rig.Make(description);
        // Pinning the opacity makes the multiplier depend only on mode and clock.
        effectOf<DS_LightFX>(*object).SetFixedAlpha(c.alpha);
        RecordingLayer layer(rig.device, 64, 48, SceneBuffers::Create);
        object->Render(layer);
        expectFloats(lastFloats(rig.device, "multiplier"), {c.multiplier}, 1e-5f, "multiplier");
        // Over the picture a multiplier of 0 would change nothing: not drawn.
        EXPECT_EQ(layer.draws.size(), c.multiplier == 0.0f ? 0u : 1u);
    }
}

TEST(LightFX, BlinksWithTheClockAndPassesTheSceneOnAsALink) {
    EffectRig rig;
    rig.SetPictureSize(64, 48);
    DS_LightFX description;
    description.mode.SetIfChanged(1);
    description.wholeScene.SetIfChanged(1);
    auto object = rig.Make(description);
    auto& fx = effectOf<DS_LightFX>(*object);
    fx.SetFixedAlpha(1);
    RecordingLayer layer(rig.device, 64, 48, SceneBuffers::Create);
    object->Render(layer);
    ASSERT_EQ(layer.draws.size(), 1u) << "a link of the chain fills its target even when dark";
    // As a whole-scene link the light draws with MainFX rather than the Main used over the
    // picture.
    EXPECT_EQ(layer.draws[0].technique, "MainFX");
    advanceTo(fx, 5.0f); // sin 1 > 0: on
    object->Render(layer);
    expectFloats(lastFloats(rig.device, "multiplier"), {0.4f}, 1e-6f, "on");
    advanceTo(fx, 20.0f); // sin 4 < 0: off
    object->Render(layer);
    expectFloats(lastFloats(rig.device, "multiplier"), {0.0f}, 1e-6f, "off");
}

// ---- Coloured light ----------------------------------------------------------------------------

TEST(LightFX_II, BlendChoosesTheTechniqueAndAnUnknownOneIsNormal) {
    struct Case {
        std::int32_t blend;
        const char* technique;
    };
    // Blends 0 to 3 each choose their own technique; 4 and -1 fall back to Blend_Normal.
    const Case cases[] = {{0, "Blend_Normal"}, {1, "Blend_Screen"}, {2, "PS_ColorDodge"},
                          {3, "Blend_Sum"},    {4, "Blend_Normal"}, {-1, "Blend_Normal"}};
    // All lights of one link share a program: each draws with its own technique whatever the
    // one drawn before it chose.
    EffectRig rig(/*acceptAnyEffect=*/false);
    rig.SetPictureSize(64, 48);
    RecordingLayer layer(rig.device, 64, 48, SceneBuffers::Create);
    std::vector<std::unique_ptr<DS_ABObj>> objects;
    for (const Case& c : cases) {
        DS_LightFX_II description;
        description.blend.SetIfChanged(c.blend);
        description.strength.SetIfChanged(50);
        objects.push_back(rig.Make(description));
    }
    // Every light's program pointer is compared with the first one's, proving they share one
    // program.
    const gfx::Effect* shared = effectOf<DS_LightFX_II>(*objects[0]).EffectObject();
    // A second round renders each light again after the last light of the first round has left its
    // technique on the shared program.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].blend);
            EXPECT_EQ(effectOf<DS_LightFX_II>(*objects[i]).EffectObject(), shared);
            // Clearing the draws before each render lets the check below see only this light's
            // draw.
            layer.draws.clear();
            objects[i]->Render(layer);
            ASSERT_EQ(layer.draws.size(), 1u);
            EXPECT_EQ(layer.draws[0].technique, cases[i].technique);
        }
    }
    // Checks the recorded flag of every technique change over both rounds and all six lights.
    for (const auto* call : rig.device.callsOf(Kind::EffectSetTechnique)) EXPECT_TRUE(call->flag) << call->name;
}

TEST(LightFX_II, BlendColourFollowsThePulseAndOpacity) {
    struct Case {
        const char* name;
        std::int32_t pulse;
        float clock, alpha, light;
    };
    // The sine pulse expected at clock 5 maps sin(1) ≈ 0.841 from -1..1 into 0..1, giving about
    // 0.921.
    const float sine = (std::sin(0.2f * 5.0f) + 1) * 0.5f;
    // The light's alpha is strength times opacity times pulse. Strength 60 gives 0.6, half opacity
    // gives 0.3, and pulse values 0 and 7 stay steady. Blink is off at clock 0 and on at clock 5.
    const Case cases[] = {
        {"steady at T 0", 0, 0, 1, 0.6f},
        {"steady whatever T", 0, 5, 1, 0.6f},
        {"steady, half faded", 0, 5, 0.5f, 0.3f},
        {"an unknown pulse is steady", 7, 5, 1, 0.6f},
        {"sine", 1, 5, 1, 0.6f * sine},
        {"blink at T 0 is off", 2, 0, 1, 0},
        {"blink on", 2, 5, 1, 0.6f},
        {"flicker at T 0", 3, 0, 1, 0.6f * 0.28866f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(64, 48);
        DS_LightFX_II description;
        description.pulse.SetIfChanged(c.pulse);
        description.strength.SetIfChanged(60);
        description.colour.SetIfChanged(0x0080FF); // orange
        description.speed.SetIfChanged(10);
        auto object = rig.Make(description);
        auto& fx = effectOf<DS_LightFX_II>(*object);
        fx.SetFixedAlpha(c.alpha);
        // Only cases with a positive clock advance it; the clock-0 cases render at the clock the
        // object starts with.
        if (c.clock > 0) advanceTo(fx, c.clock);
        RecordingLayer layer(rig.device, 64, 48, SceneBuffers::Create);
        object->Render(layer);
        // The colour's low byte is red: 0x0080FF gives r = 0xFF → 1, g = 0x80 → 128/255, b = 0.
        // The fourth component is the expected light.
        expectFloats(lastFloats(rig.device, "BlendColor"), {1.0f, 128.0f / 255.0f, 0.0f, c.light}, 1e-5f, "BlendColor");
        EXPECT_EQ(layer.draws.size(), c.light > 0 ? 1u : 0u) << "no light over the picture changes nothing";
    }
}

TEST(LightFX_II, IgnoresTheWholeSceneFlagAndBindsOnlyItsOwnNames) {
    for (std::int32_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        EffectRig rig;
        rig.SetPictureSize(64, 48);
        DS_LightFX_II description;
        description.strength.SetIfChanged(100);
        description.wholeScene.SetIfChanged(flag);
        description.blend.SetIfChanged(1);
        setRegion(description, 8, 8, 40, 40);
        auto object = rig.Make(description);
        auto& fx = effectOf<DS_LightFX_II>(*object);
        EXPECT_FALSE(fx.regionMesh.Empty()) << "built, though not drawn";
        RecordingLayer layer(rig.device, 64, 48, SceneBuffers::Create);
        // Clearing the calls recorded while the object was created means the settings looked up
        // below come from this render only.
        rig.device.clearCalls();
        object->Render(layer);
        ASSERT_EQ(layer.draws.size(), 1u);
        EXPECT_EQ(layer.draws[0].technique, "Blend_Screen");
        // Even with a region set and the whole-scene flag off, the coloured light draws over the
        // layer's background quad.
        EXPECT_EQ(layer.draws[0].geometry, &layer.BackgroundQuad());
        // Texture1 must be the layer's scene texture and Texture2 the light's own mask texture.
        EXPECT_EQ(lastSetting(rig.device, "Texture1")->texture, layer.SceneTexture());
        EXPECT_EQ(lastSetting(rig.device, "Texture2")->texture, fx.MaskTexture());
        // Names bound by the other effects must not be set by this one.
        for (const char* name : {"Mask", "Background", "Scale"}) EXPECT_EQ(lastSetting(rig.device, name), nullptr);
        EXPECT_EQ(object->NeedsSceneCopy(), flag != 0) << "the layer still hands a link its scene";
    }
}

// ---- Day to night ------------------------------------------------------------------------------

TEST(DayToNight, FadeFollowsTheOpacityAndTheColoursAreBound) {
    struct Case {
        float alpha, fade;
    };
    // Fade is the square root of the opacity: sqrt(0.5) ≈ 0.70711, while 0 and 1 map to
    // themselves.
    for (const Case c : {Case{0, 0}, Case{0.5f, 0.70711f}, Case{1, 1}}) {
        SCOPED_TRACE(c.alpha);
        EffectRig rig;
        rig.SetPictureSize(200, 100);
        DS_DayToNight description;
        description.multiplyColour.SetIfChanged(0xFF8000); // r 0, g 0.5, b 1
        // Hue 240 at full saturation and 50% brightness is pure blue at half strength: the
        // expected soft light colour is 0, 0, 0.5 with alpha 1.
        description.softLightColour.hue.SetIfChanged(240);
        description.softLightColour.saturation.SetIfChanged(100);
        description.softLightColour.brightness.SetIfChanged(50);
        description.desaturation.SetIfChanged(30);
        description.speed.SetIfChanged(100);
        // The region is set so the tint draws into the region mesh rather than the background
        // quad, as the last check confirms.
        setRegion(description, 0, 50, 200, 100);
        auto object = rig.Make(description);
        auto& fx = effectOf<DS_DayToNight>(*object);
        fx.SetFixedAlpha(c.alpha);
        object->Update(3.0); // the clock does not matter
        RecordingLayer layer(rig.device, 200, 100, SceneBuffers::Create);
        object->Render(layer);
        expectFloats(lastFloats(rig.device, "Fade"), {c.fade}, 1e-5f, "Fade");
        expectFloats(lastFloats(rig.device, "mul_color"), {0, 128.0f / 255.0f, 1, 1}, 1e-6f, "mul_color");
        expectFloats(lastFloats(rig.device, "soft_light_color"), {0, 0, 0.5f, 1}, 1e-6f, "soft_light_color");
        // A desaturation of 30 is bound as 0.3.
        expectFloats(lastFloats(rig.device, "Disaturate"), {0.3f}, 1e-6f, "Disaturate");
        // Scale is among the bindings shared with the other effects and carries four floats.
        EXPECT_EQ(lastFloats(rig.device, "Scale").size(), 4u) << "the common bindings";
        ASSERT_EQ(layer.draws.size(), 1u);
        EXPECT_EQ(layer.draws[0].technique, "Main");
        EXPECT_EQ(layer.draws[0].geometry, &fx.regionMesh.View()) << "into the region";
    }
}

TEST(DayToNight, TheCopyRecomputesTheSoftLightColourFromHueSaturationAndBrightness) {
    // A record whose stored floats disagree with its hue, saturation and brightness (grey at 50%).
    DS_DayToNight written;
    // Only the brightness is set; the hue and saturation keep their defaults, and the expected
    // result below is grey at 0.5.
    written.softLightColour.brightness.SetIfChanged(50);
    written.softLightColour.red = 0.9f;
    written.softLightColour.green = 0.1f;
    written.softLightColour.blue = 0.2f;
    // These stored floats disagree with the hue, saturation and brightness, so the test can tell
    // whether the runtime uses the floats or recomputes the colour.
    written.softLightColour.alpha = 0.7f;
    const Bytes bytes = writeRecord(written);
    auto read = readRecord(u"DS_DayToNight", bytes);
    auto& description = static_cast<DS_DayToNight&>(*read);
    EXPECT_FLOAT_EQ(description.softLightColour.red, 0.9f) << "the description keeps what it read";
    // The disagreeing floats also survive the round trip unchanged in the written record.
    EXPECT_EQ(writeRecord(description), bytes);

    EffectRig rig;
    rig.SetPictureSize(64, 48);
    auto object = rig.Make(description);
    RecordingLayer layer(rig.device, 64, 48, SceneBuffers::Create);
    object->Render(layer);
    // The runtime binds 0.5 grey with alpha 1, not 0.9, 0.1, 0.2 and 0.7: it recomputes the colour
    // from hue, saturation and brightness.
    expectFloats(lastFloats(rig.device, "soft_light_color"), {0.5f, 0.5f, 0.5f, 1}, 1e-6f, "recomputed");
}

// Unlike the region case above, the whole-scene tint draws with MainFX over the layer's background
// quad.
TEST(DayToNight, OverTheWholeSceneItDrawsTheBackgroundQuad) {
    EffectRig rig;
    rig.SetPictureSize(64, 48);
    DS_DayToNight description;
    description.wholeScene.SetIfChanged(1);
    auto object = rig.Make(description);
    RecordingLayer layer(rig.device, 64, 48, SceneBuffers::Create);
    object->Render(layer);
    ASSERT_EQ(layer.draws.size(), 1u);
    EXPECT_EQ(layer.draws[0].technique, "MainFX");
    EXPECT_EQ(layer.draws[0].geometry, &layer.BackgroundQuad());
}

// ---- Headless frames ---------------------------------------------------------------------------

constexpr gfx::Color kRed = 0xFF993333, kBlue = 0xFF333399;
constexpr int kSize = 64;

std::vector<MaskedRenderCase> renderCases() {
    return {
        {"background copy",
         [] {
             auto fx = std::make_unique<DS_BackgroundCopy>();
             fx->rectangle.extra1.SetIfChanged(4); // half a checker square
             fx->rectangle.extra2.SetIfChanged(4);
             return fx;
         }},
        {"light",
         [] {
             auto fx = std::make_unique<DS_LightFX>();
             fx->strength.SetIfChanged(60);
             fx->speed.SetIfChanged(5);
             return fx;
         },
         true},
        {"coloured light",
         [] {
             auto fx = std::make_unique<DS_LightFX_II>();
             fx->strength.SetIfChanged(80);
             fx->pulse.SetIfChanged(1);
             fx->blend.SetIfChanged(2);
             fx->colour.SetIfChanged(0x3080E0);
             fx->speed.SetIfChanged(5);
             return fx;
         },
         true},
        {"day to night",
         [] {
             auto fx = std::make_unique<DS_DayToNight>();
             fx->multiplyColour.SetIfChanged(0xC08060);
             fx->softLightColour.hue.SetIfChanged(220);
             fx->softLightColour.saturation.SetIfChanged(60);
             fx->softLightColour.brightness.SetIfChanged(30);
             fx->desaturation.SetIfChanged(50);
             // The region covers the whole 64 x 64 picture, so only the mask limits where the tint
             // changes pixels.
             setRegion(*fx, 0, 0, kSize, kSize);
             return fx;
         }},
    };
}

// The test picture: a checker board of dim red and blue, which the lights can brighten.
struct Frames : EffectFrames {
    // Checker squares are 8 pixels wide, which is why the background copy above shifts by 4, half
    // a square.
    Frames() : EffectFrames(checkerImage(kSize, kSize, 8, kRed, kBlue)) {}
};

TEST(LightEffectsRender, EachChangesThePictureOnlyInsideItsMaskAndAnimatesWithTheClock) {
    Frames f;
    // The mask is the left half (x below 32): `inside` spans x 2 to 28 and `outside` x 36 to 62.
    // The change threshold is 26 * 60 / 10 = 156 pixels.
    const Rect inside{2, 2, 26, 60}, outside{36, 2, 26, 60};
    expectChangesOnlyInsideTheMask(
        f, f.device->createTexture(leftHalfMask(kSize, kSize), gfx::TextureUsage::Managed, 1, /*lockable=*/true),
        {"light-", inside, outside, inside.width * inside.height / 10, 0.2, 1.0, 3.0, 0}, renderCases());
}

// The coloured light covers the layer with the background quad, yet draws only over the patch its
// mask lets it change, and the frame is the one the whole quad gives.
TEST(LightEffectsRender, ColouredLightKeepsToTheMaskedPatch) {
    // A 14 x 10 patch of 140 pixels in the right half of the picture.
    const Rect area{36, 20, 14, 10};
    const gfx::Image patch = patchMask(kSize, kSize, area);
    const auto make = [] {
        auto fx = std::make_unique<DS_LightFX_II>();
        fx->strength.SetIfChanged(100);
        fx->colour.SetIfChanged(0x40C0FF);
        fx->blend.SetIfChanged(1);
        return fx;
    };
    const auto passes = recordPasses(*make(), patch, checkerImage(kSize, kSize, 8, kRed, kBlue), kSize, kSize,
                                     kPictureStretched, Kind::DrawPrimitive);
    ASSERT_EQ(passes.scissors.size(), 1u);
    ASSERT_TRUE(passes.scissors[0]);
    // The single scissor must hug the patch: no wider than 14 + 2 + 6 = 22 and no taller than 10 +
    // 2 + 6 = 18, though the draw covers the background quad.
    EXPECT_LE(passes.scissors[0]->width, 14 + 2 + 6);
    EXPECT_LE(passes.scissors[0]->height, 10 + 2 + 6);

    Frames f;
    const auto frames = f.boundedAndWhole(make, patch);
    // The bounded frame and the whole-quad frame must match to the last channel value.
    EXPECT_EQ(maxChannelDifference(frames[0], frames[1]), 0) << saveImage(frames[0], "light-bounded");
    // More than 100 of the patch's 140 pixels must differ from the unaffected picture, so the
    // light really drew there.
    EXPECT_GT(countChangedPixels(f.draw({}), frames[0], area), 100);
}

// Whole-scene effects that cannot draw (a background scale of 0, a missing program) leave the
// picture on screen.
TEST(LightEffectsRender, AWholeSceneEffectThatCannotDrawLeavesThePicture) {
    Frames f;
    // The reference is the checker picture drawn with no effect objects.
    const gfx::Image reference = f.draw({});
    DS_BackgroundCopy unscaled;
    unscaled.wholeScene.SetIfChanged(1);
    unscaled.backgroundScale.SetIfChanged(0);
    DS_DayToNight missing;
    missing.wholeScene.SetIfChanged(1);
    std::vector<DS_SafePtr<DS_ABObj>> objects{unscaled.CreateRuntimeObject(f.t.layer.ObjectContextForPicture()),
                                              missing.CreateRuntimeObject(f.t.layer.ObjectContextForPicture())};
    // Taking the program away from the night tint leaves it with nothing to draw with, while the
    // copy fails through its zero scale.
    static_cast<DS_BrushObj&>(*objects[1]).Effect().SetEffectObject(nullptr);
    // A tolerance of 0 means the picture must stay exactly as drawn without the effects.
    EXPECT_TRUE(imagesNear(f.draw(objects), reference, 0, "light-cannot-draw"));
}

} // namespace
} // namespace corvanne
