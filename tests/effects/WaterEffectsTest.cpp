/*
 * Checks the water family of effects by building each from a document description, rendering it
 * through a recording layer and comparing the shader constants it bound with expected numbers.
 * Made ties together a rig, a layer and the runtime object, and floats reads back the last value
 * set for a named constant on the rig's device. advanceTo moves an effect's clock before render,
 * so bound time values reflect that clock. The record tests write bytes with DS_IOF_W, read them
 * back through transfer, and check which fields each stored version holds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EffectTestSupport.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "effects/DS_UnderwaterFX.h"
#include "params/FractalNoise.h"
#include "effects/WaterEffects.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

// Single-precision pi for angles and clock values; the test tolerances absorb its rounding.
constexpr float kPi = 3.14159265f;

// Members are built in declaration order, so rig exists before layer and object use its device and
// Make. fx refers into the object's effect and is valid only while object lives.
template <class FX> struct Made {
    EffectRig rig;
    RecordingLayer layer;
    std::unique_ptr<DS_ABObj> object;
    FX& fx;
    // The default 1600x900 size is what the Scale, bg_scale_factor and center expectations below
    // assume. fx downcasts the runtime object to DS_BrushObj and its effect to FX.
    Made(const FX& description, int width = 1600, int height = 900)
        : layer(rig.device, width, height, SceneBuffers::Create), object(rig.Make(description)),
          fx(static_cast<FX&>(static_cast<DS_BrushObj&>(*object).Effect())) {}
    // Rendering records into layer; floats then returns what was last bound for that name on the
    // device.
    void render() { object->Render(layer); }
    std::vector<float> floats(std::string_view name) const { return lastFloats(rig.device, name); }
};

// ---- Registration -------------------------------------------------------------------------------

TEST(WaterEffects, RegisteredWithTheirVersionsAndPrograms) {
    // Each class must have an object registry entry at this version and an effect registry entry
    // under the same name. A rig that refuses unknown effects must still give the object an
    // effect.
    struct Case {
        const char16_t* name;
        std::int32_t version;
    };
    for (const Case c : {Case{u"DS_WaterFX", 1}, Case{u"DS_WavesFX", 1}, Case{u"DS_RadialWaveFX", 2},
                         Case{u"DS_ExpandFX", 1}, Case{u"DS_MoveFX", 2}}) {
        SCOPED_TRACE(toUtf8(c.name));
        const auto* entry = ObjectRegistry().find(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->currentVersion, c.version);
        EXPECT_NE(gfx::EffectRegistry::instance().find(toUtf8(c.name)), nullptr);
        // Only our own program is accepted: a real device refuses unknown classes.
        EffectRig rig(/*acceptAnyEffect=*/false);
        auto object = entry->create()->CreateRuntimeObject(rig.Context());
        EXPECT_TRUE(static_cast<DS_BrushObj&>(*object).Effect().HasEffect());
    }
    // DS_UnderwaterFX has an effect program but no entry in the object registry.
    EXPECT_EQ(ObjectRegistry().find(u"DS_UnderwaterFX"), nullptr) << "read only inside its layer";
    EXPECT_NE(gfx::EffectRegistry::instance().find("DS_UnderwaterFX"), nullptr);
}

// ---- Water -------------------------------------------------------------------------------------

TEST(WaterEffects, WaterDefaultsBindTheDocumentedValues) {
    Made<DS_WaterFX> m{DS_WaterFX{}};
    m.render();
    expectFloats(m.floats("P1"), {-0.998f, -1.0f, -0.998f}, 1e-5f, "P1");
    expectFloats(m.floats("P2"), {1.0f, 1.03267f, 1.0f}, 1e-4f, "P2");
    expectFloats(m.floats("Direction1"), {-34.820f, -29.218f}, 2e-3f, "Direction1");
    expectFloats(m.floats("Direction2"), {-0.0019151f, -0.0016070f}, 1e-6f, "Direction2");
    expectFloats(m.floats("Vhalf"), {0.44721f, 0.89443f, 0.0f}, 1e-5f, "Vhalf");
    expectFloats(m.floats("Color"), {1.0f, 1.0f, 1.0f}, 0.0f, "Color");
    // Scale x is the aspect ratio over 0.6, so 1600/900 = 1.7778 gives 2.963; y is 1/0.6 = 1.6667.
    expectFloats(m.floats("Scale"), {(1600.0f / 900.0f) / 0.6f, 1.6667f}, 1e-3f, "Scale");
    // A zero tolerance demands exactly 0.
    EXPECT_NEAR(m.floats("Shadows").at(0), 0.0f, 0.0f);
    // Only the presence of these settings is checked, not their values.
    for (const char* bound : {"BampTrans", "Time", "Mask", "Background"})
        EXPECT_NE(lastSetting(m.rig.device, bound), nullptr) << bound << " is bound";
    // Without a bump map in the document a generated ripple map is bound.
    const auto* bump = lastSetting(m.rig.device, "BumpMap");
    // Checking both pointers keeps the format check from dereferencing null.
    ASSERT_TRUE(bump && bump->texture);
    EXPECT_EQ(bump->texture->desc().format, gfx::PixelFormat::SignedRG8);
}

// After one second the bump transform has the rotation pattern (c, s, -s, c), and Time is bound as
// 2.0.
TEST(WaterEffects, WaterBumpTransformTurnsWithTheClock) {
    Made<DS_WaterFX> m{DS_WaterFX{}};
    advanceTo(m.fx, 1.0f);
    EXPECT_NEAR(m.fx.Clock(), 1.0f, 1e-5f);
    m.render();
    expectFloats(m.floats("BampTrans"), {-0.0042159f, 0.0195506f, -0.0195506f, -0.0042159f}, 1e-6f, "BampTrans");
    EXPECT_NEAR(m.floats("Time").at(0), 2.0f, 1e-5f);
}

// RippleDirection is (cos, sin) of the angle in degrees, for example 40 gives (0.76604, 0.64279).
TEST(WaterEffects, WaterRippleDirectionFollowsTheAngle) {
    struct Case {
        std::uint32_t angle;
        float x, y;
    };
    for (const Case c : {Case{40, 0.76604f, 0.64279f}, Case{90, 0, 1}, Case{180, -1, 0}}) {
        SCOPED_TRACE(c.angle);
        DS_WaterFX fx;
        // Setting through SetIfChanged updates the direction at once; the record test below shows
        // a reader path that does not.
        fx.angle.SetIfChanged(c.angle);
        EXPECT_NEAR(fx.RippleDirection()[0], c.x, 1e-5f);
        EXPECT_NEAR(fx.RippleDirection()[1], c.y, 1e-5f);
    }
}

// The profile is p = stored / 10000. P1 and P2 must stay finite even at p = 0, p = 1 and the
// largest uint32. For p = 0.5 the middle of P2 is (sqrt 3 + 3) / 2 = 2.366, and from p = 2 upward
// it is 0.
TEST(WaterEffects, WaterProfileStaysFiniteForEveryStoredValue) {
    struct Case {
        const char* name;
        std::uint32_t stored; // p = stored / 10000
        float p2;             // expected middle of "P2"; NAN: only finite
    };
    for (const Case c :
         {Case{"p = 0.002, the default", 20, 1.03267f}, Case{"p = 0", 0, NAN}, Case{"p = 1", 10000, NAN},
          Case{"p = 2", 20000, 0.0f}, Case{"p = 3", 30000, 0.0f}, Case{"the largest stored value", 0xFFFFFFFFu, 0.0f},
          Case{"p = 0.5", 5000, (std::sqrt(3.0f) + 3.0f) / 2.0f}}) {
        SCOPED_TRACE(c.name);
        DS_WaterFX description;
        description.profile.SetIfChanged(c.stored);
        Made<DS_WaterFX> m{description};
        m.render();
        for (float f : m.floats("P1")) EXPECT_TRUE(std::isfinite(f));
        const auto p2 = m.floats("P2");
        for (float f : p2) EXPECT_TRUE(std::isfinite(f));
        // NaN marks cases that only check finiteness; isnan is needed because NaN never compares
        // equal.
        if (!std::isnan(c.p2)) {
            EXPECT_NEAR(p2.at(1), c.p2, 1e-4f);
        }
    }
}

// The record is seven uint32 fields, a signed colour, a bump-map path and id, then the
// DS_FX_Constructor base part. Version 1 must consume every byte. angle reads 90, but
// RippleDirection keeps the 40 degree value (0.76604) because the reader does not notify. Copy
// construction recomputes the direction, giving (0, 1).
TEST(WaterEffects, WaterRecordReadsItsFieldsAndTheCopyTurnsTheDirection) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    for (std::uint32_t v : {30u, 40u, 10u, 60u, 90u, 25u, 5u}) w.Write(v);
    w.Write(std::int32_t{0x000080FF});
    w.Write(ds_string(u"bump.dds"));
    w.Write(std::uint64_t{3});
    DS_WaterFX written;
    // This 50 travels in the base part and replaces the water default of 30 checked at the end of
    // the file.
    written.backgroundScale.SetIfChanged(50);
    {
        BinaryArchive ar(w);
        transferBase<DS_FX_Constructor>(ar, written);
    }
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    DS_WaterFX fx;
    fx.transfer(ar, 1);
    // Nothing left over means version 1 reads exactly the bytes written.
    EXPECT_EQ(buffer.remaining(), 0u);
    EXPECT_EQ(fx.angle.Get(), 90u);
    EXPECT_NEAR(fx.RippleDirection()[0], 0.76604f, 1e-5f) << "the reader does not notify";
    const DS_WaterFX copy(fx);
    EXPECT_NEAR(copy.RippleDirection()[1], 1.0f, 1e-5f);
    EXPECT_EQ(fx.colour.Get(), 0x000080FFu);
    EXPECT_EQ(fx.bumpMap.Key(), (FileLinkKey{u"bump.dds", 3}));
    EXPECT_NEAR(fx.lightHeight.Scaled(), 0.5f, 1e-6f);
    EXPECT_EQ(fx.backgroundScale.Get(), 50u);
}

// ---- Waves and underwater ----------------------------------------------------------------------------

TEST(WaterEffects, WavesDirectionAndCrestVector) {
    // The direction is (-cos, sin) of the angle, so 0 gives (-1, 0). With crest 0 the normal is
    // the direction turned to (y, -x), so (0, 1) becomes (1, 0); with crest 1 it equals the
    // direction.
    struct Case {
        const char* name;
        std::uint32_t angle;
        std::int32_t crest;
        std::vector<float> direction, normal;
    };
    const Case cases[] = {
        {"angle 90, crest 0", 90, 0, {0, 1}, {1, 0}},
        {"angle 90, crest 1", 90, 1, {0, 1}, {0, 1}},
        {"angle 0, crest 0", 0, 0, {-1, 0}, {0, 1}},
        {"angle 0, crest 1", 0, 1, {-1, 0}, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DS_WavesFX description;
        description.angle.SetIfChanged(c.angle);
        description.crest.SetIfChanged(c.crest);
        Made<DS_WavesFX> m{description};
        advanceTo(m.fx, 10.0f);
        m.render();
        expectFloats(m.floats("direction"), c.direction, 1e-6f, "direction");
        expectFloats(m.floats("direction_n"), c.normal, 1e-6f, "direction_n");
        // Frequency 1/0.026 is about 38.46. The time of 0.8 after 10 seconds of clock comes from
        // the default speed of 25 at scale 1.
        EXPECT_NEAR(m.floats("frequency").at(0), 1.0f / 0.026f, 1e-3f);
        EXPECT_NEAR(m.floats("amplitude").at(0), 0.0125f, 1e-7f);
        EXPECT_NEAR(m.floats("time").at(0), 0.8f, 1e-4f);
    }
}

// l = 50 * 0.002 + 0.001 = 0.101, so on the 1000x500 layer the x frequency is 2/l = 19.80 and y is
// 1/l = 9.90. The amplitude is half the waves value of 0.0125.
TEST(WaterEffects, UnderwaterBindsFrequencyPerAxisAndUnfadedAmplitude) {
    Made<DS_UnderwaterFX> m{DS_UnderwaterFX{}, 1000, 500};
    advanceTo(m.fx, 25.0f);
    m.render();
    const float l = 50 * 0.002f + 0.001f;
    expectFloats(m.floats("frequency"), {2.0f / l, 1.0f / l}, 1e-3f, "frequency");
    EXPECT_NEAR(m.floats("amplitude").at(0), 0.00625f, 1e-7f);
    EXPECT_NEAR(m.floats("time").at(0), 2.0f, 1e-4f);
    EXPECT_EQ(m.fx.effect.Key(), (FileLinkKey{u"common_res.dll", 88}));
}

// ---- Radial waves ------------------------------------------------------------------------------------

TEST(WaterEffects, RadialWaveScaleCentreAndTimeDirection) {
    // The expected y factor is 75 / R times 900/1600. Radius 50 gives R = 75 and factor 1, radius
    // 125 gives R = 150 and one half, and radius 0 gives R = 25 and three.
    struct Case {
        const char* name;
        std::int32_t outward;
        std::uint32_t radius; // stored; R = stored + 25
        float yFactor;
        float timeSign;
    };
    for (const Case c : {Case{"inward", 0, 50, 900.0f / 1600.0f, -1.0f}, Case{"outward", 1, 50, 900.0f / 1600.0f, 1.0f},
                         Case{"twice the radius", 0, 125, 0.5f * 900.0f / 1600.0f, -1.0f},
                         Case{"radius 0", 0, 0, 3.0f * 900.0f / 1600.0f, -1.0f}}) {
        SCOPED_TRACE(c.name);
        DS_RadialWaveFX description;
        description.outward.SetIfChanged(c.outward);
        description.radius.SetIfChanged(c.radius);
        // The centre (400, 225) on the 1600x900 layer is (0.25, 0.25) in normalised coordinates.
        description.centre.SetIfChanged({400, 225, 0});
        Made<DS_RadialWaveFX> m{description};
        advanceTo(m.fx, 1.0f);
        m.render();
        // Time is sampled at 1 and 2 seconds. Its sign and its change between the samples must
        // both be positive when outward and negative when inward.
        const float early = m.floats("time").at(0);
        advanceTo(m.fx, 2.0f);
        m.render();
        EXPECT_EQ(early > 0 ? 1.0f : -1.0f, c.timeSign);
        EXPECT_GT((m.floats("time").at(0) - early) * c.timeSign, 0.0f) << "time runs the documented way";
        expectFloats(m.floats("bg_scale_factor"), {1.0f, c.yFactor}, 1e-5f, "bg_scale_factor");
        expectFloats(m.floats("center"), {0.25f, 0.25f}, 1e-6f, "center");
        EXPECT_NEAR(m.floats("frequency").at(0), 1.0f / 0.006f, 1e-2f);
    }
}

// A version 1 record holds only the DS_CentralBased part, so amplitude 50, radius 50 and outward 0
// keep their defaults. Version 2 stores 10, 20, 30 and 1 first; amplitude takes 10, radius 30 and
// outward 1, and the 20 is not checked.
TEST(WaterEffects, RadialWaveVersionOneHoldsOnlyTheBaseLevel) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        Bytes bytes;
        DS_IOF_W w(bytes);
        // The effect's own fields come before the base part in the stream.
        if (version > 1)
            for (std::uint32_t v : {10u, 20u, 30u, 1u}) w.Write(v);
        DS_RadialWaveFX source;
        source.centre.SetIfChanged({5, 6, 7});
        {
            BinaryArchive ar(w);
            transferBase<DS_CentralBased>(ar, source);
        }
        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        DS_RadialWaveFX fx;
        fx.transfer(ar, version);
        EXPECT_EQ(buffer.remaining(), 0u);
        EXPECT_EQ(fx.centre.Get(), (Vec3{5, 6, 7}));
        EXPECT_EQ(fx.amplitude.Get(), version > 1 ? 10u : 50u);
        EXPECT_EQ(fx.radius.Get(), version > 1 ? 30u : 50u);
        EXPECT_EQ(fx.outward.Get(), version > 1 ? 1 : 0);
    }
}

// ---- Expand and move ---------------------------------------------------------------------------------

TEST(WaterEffects, ExpandSwingsBetweenOutwardAndInward) {
    // The amplitude pair is (outward, inward), peaking at 0.005 per unit: a = 50 gives 0.25 and b
    // = 20 gives 0.1. In mode 0 with no inward amount, outward rises linearly from 0 at T = 0
    // through 0.125 at pi/2 to 0.25 at pi. Mode 1 already reaches 0.25 at pi/2.
    struct Case {
        const char* name;
        std::uint32_t a, b;
        std::int32_t mode;
        float clock;
        std::vector<float> amplitude;
    };
    const Case cases[] = {
        {"outward only, T = 0", 50, 0, 0, 0.0f, {0.0f, 0.0f}},
        {"outward only, T = pi", 50, 0, 0, kPi, {0.25f, 0.0f}},
        {"outward only, T = pi / 2", 50, 0, 0, kPi / 2, {0.125f, 0.0f}},
        {"both ways, T = 0", 50, 20, 0, 0.0f, {0.0f, 0.1f}},
        {"both ways, T = pi", 50, 20, 0, kPi, {0.25f, 0.0f}},
        {"mode 1, outward only, T = pi / 2", 50, 0, 1, kPi / 2, {0.25f, 0.0f}},
        {"mode 1, both ways, T = 3 pi / 2", 50, 20, 1, 3 * kPi / 2, {0.0f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DS_ExpandFX description;
        description.outwardAmount.SetIfChanged(c.a);
        description.inwardAmount.SetIfChanged(c.b);
        description.waveMode.SetIfChanged(c.mode);
        Made<DS_ExpandFX> m{description};
        if (c.clock > 0)
            advanceTo(m.fx, c.clock);
        else
            m.fx.AnimateEffect(0.0);
        m.render();
        expectFloats(m.floats("amplitude"), c.amplitude, 2e-4f, "amplitude");
    }
    // TriangleWave has period 2 pi: it is -1 at 0 and 2 pi and +1 at both pi and -pi.
    EXPECT_NEAR(DS_ExpandFX::TriangleWave(0.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(DS_ExpandFX::TriangleWave(kPi), 1.0f, 1e-5f);
    EXPECT_NEAR(DS_ExpandFX::TriangleWave(-kPi), 1.0f, 1e-5f);
    EXPECT_NEAR(DS_ExpandFX::TriangleWave(2 * kPi), -1.0f, 1e-5f);
}

// Direction is (cos a * e, -sin a * e) with e = -s * 0.01 at return amount 50. s is sin(t) in mode
// 0 and FractalNoise(50t, 75, 0.5, 1) in mode 1. For example, angle 0 at t = pi/2 gives s = 1 and
// Direction (-0.01, 0).
TEST(WaterEffects, MoveSwaysAlongTheDirection) {
    struct Case {
        const char* name;
        std::uint32_t angle;
        std::int32_t mode;
        float clock;
    };
    for (const Case c :
         {Case{"sine, angle 0, T = pi / 2", 0, 0, kPi / 2}, Case{"sine, angle 90, T = pi / 2", 90, 0, kPi / 2},
          Case{"sine, angle 90, T = 1", 90, 0, 1.0f}, Case{"noise, angle 180, T = 0.3", 180, 1, 0.3f}}) {
        SCOPED_TRACE(c.name);
        DS_MoveFX description;
        description.angle.SetIfChanged(c.angle);
        description.motionMode.SetIfChanged(c.mode);
        description.returnAmount.SetIfChanged(50); // symmetric: e = -s * 0.01
        Made<DS_MoveFX> m{description};
        advanceTo(m.fx, c.clock);
        m.render();
        // The expectation uses the clock the effect reports, not the requested value.
        const float t = m.fx.Clock();
        const float s = c.mode == 1 ? FractalNoise(50.0f * t, 75.0f, 0.5f, 1) : std::sin(t);
        const float e = -s * 0.01f;
        const float a = static_cast<float>(c.angle) * kPi / 180.0f;
        expectFloats(m.floats("Direction"), {std::cos(a) * e, -std::sin(a) * e}, 1e-6f, "Direction");
    }
}

// A version 1 record has only one int32 before the base part, and returnAmount then takes the
// amplitude of 50. Version 2 adds a uint32 of 10 for it. The scale is 0.0002 either way. At pi/2
// the version 1 object sways to (-0.01, 0), as in the move test above.
TEST(WaterEffects, MoveVersionOneReturnsWithTheAmplitude) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        Bytes bytes;
        DS_IOF_W w(bytes);
        w.Write(std::int32_t{0});
        if (version > 1) w.Write(std::uint32_t{10});
        DS_MoveFX source;
        source.amplitude.SetIfChanged(50);
        {
            BinaryArchive ar(w);
            transferBase<DS_DirectionBased>(ar, source);
        }
        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        DS_MoveFX fx;
        fx.transfer(ar, version);
        EXPECT_EQ(buffer.remaining(), 0u);
        EXPECT_EQ(fx.returnAmount.Get(), version == 1 ? 50u : 10u);
        EXPECT_FLOAT_EQ(fx.returnAmount.Scale(), 0.0002f);
        if (version == 1) {
            Made<DS_MoveFX> m{fx};
            advanceTo(m.fx, kPi / 2);
            m.render();
            expectFloats(m.floats("Direction"), {-0.01f, 0.0f}, 1e-5f, "symmetric sway");
        }
    }
}

// ---- Defaults of the family -------------------------------------------------------------------------

TEST(WaterEffects, SpeedAndEffectDefaultsOfTheFamily) {
    // Each member has its own default speed and speed scale and its own effect id in
    // common_res.dll. Water's background scale is 30 and every other member's is 50.
    struct Case {
        std::unique_ptr<DS_FX_Constructor> fx;
        float speedScale;
        std::uint32_t speed;
        std::int64_t effectId;
    };
    Case cases[] = {
        {std::make_unique<DS_WaterFX>(), 0.02f, 50, 90},     {std::make_unique<DS_WavesFX>(), 1.0f, 25, 77},
        {std::make_unique<DS_UnderwaterFX>(), 1.0f, 25, 88}, {std::make_unique<DS_RadialWaveFX>(), 1.0f, 50, 103},
        {std::make_unique<DS_ExpandFX>(), 0.02f, 50, 102},   {std::make_unique<DS_MoveFX>(), 0.02f, 50, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fx->className());
        EXPECT_FLOAT_EQ(c.fx->speed.Scale(), c.speedScale);
        EXPECT_EQ(c.fx->speed.Get(), c.speed);
        EXPECT_EQ(c.fx->effect.Key(), (FileLinkKey{u"common_res.dll", c.effectId}));
        EXPECT_EQ(c.fx->backgroundScale.Get(), c.fx->className() == "DS_WaterFX" ? 30u : 50u);
    }
}

} // namespace
} // namespace corvanne
