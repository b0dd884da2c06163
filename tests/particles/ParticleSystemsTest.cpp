/*
 * Drives the sprite particle descriptions (fish, bird, ghost, god rays, fog, lightning) through
 * MoveSprite, InitSprite and their colour methods. It then writes and reads each record at every
 * version and runs each runtime object with extreme or non-finite settings. Descriptions come from
 * placed<T>() on a 200 by 100 picture, and per-sprite motion values are reached through the
 * SpriteMotion accessors aliased M. Tests that draw random numbers call RandomSeed first, so every
 * run sees the same draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "base/Angles.h"
#include "document/Archive.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "objects/SpriteObjects.h"
#include "params/Random.h"
#include "particles/GeneratorTestSupport.h"
#include "particles/ParticleSystems.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;
using M = SpriteMotion;

// The edge and rectangle checks below are worked against these 200 by 100 sides.
constexpr float kWidth = 200, kHeight = 100;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A description placed on a 200 x 100 picture that does not move unless a test gives it a step.
template <class T> T placed() {
    T d;
    d.SetSceneSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
    // Ghost later sets the step to 1 and expects one whole velocity per move, so the step scales
    // each move; at 0 the edge cases compare velocities without drift.
    d.frameStep = 0;
    return d;
}

// A negative halfWidth marks a mirrored sprite: the fish tests expect its sign to match the sign
// of vx.
SpriteParticle sprite(float x, float y, float halfWidth, float halfHeight) {
    SpriteParticle s;
    s.position = {x, y, 0};
    s.halfWidth = halfWidth;
    s.halfHeight = halfHeight;
    return s;
}

bool finite(const gfx::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ---- Fish ------------------------------------------------------------------------------------

TEST(Fish, BouncesAndFacesItsWayAtEachEdge) {
    // The cases show two edge rules. Across, a fish turns only once its centre is past an edge
    // (-20 or 220), so 195 with half width 10 keeps going. Up and down, it turns once its half
    // height of 5 reaches the edge (y 2 or 98), and only when moving outward. Each turn also sets
    // halfWidth's sign to match the new vx.
    struct Case {
        const char* name;
        float x, y, vx, vy, halfWidth;
        float expectVx, expectVy, expectHalfWidth;
    };
    const Case cases[] = {
        {"beyond the left edge: turns right, faces right", -20, 50, -5, 3, -10, 5, 3, 10},
        {"beyond the right edge: turns left, mirrored", 220, 50, 5, 3, 10, -5, 3, -10},
        {"only touching the right edge: keeps going", 195, 50, 5, 3, 10, 5, 3, 10},
        {"touching the top while rising: turns down", 100, 2, 5, -3, 10, 5, 3, 10},
        {"touching the top while sinking: keeps sinking", 100, 2, 5, 3, 10, 5, 3, 10},
        {"touching the bottom: turns up", 100, 98, 5, 3, 10, 5, -3, 10},
        {"left and top at once", -20, 2, -5, -3, -10, 5, 3, 10},
        {"inside: unchanged", 100, 50, -5, -3, -10, -5, -3, -10},
    };
    auto fish = placed<DS_FishConstructor>();
    fish.maxHorizontalSpeed = 10;
    fish.maxVerticalSpeed = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteParticle s = sprite(c.x, c.y, c.halfWidth, 5);
        M::vx(s) = c.vx;
        M::vy(s) = c.vy;
        fish.MoveSprite(s);
        EXPECT_FLOAT_EQ(M::vx(s), c.expectVx);
        EXPECT_FLOAT_EQ(M::vy(s), c.expectVy);
        EXPECT_FLOAT_EQ(s.halfWidth, c.expectHalfWidth);
    }
}

// Over 50 seeded draws, halfWidth is negative exactly when vx is, and both speeds stay within
// their maxima in magnitude.
TEST(Fish, StartsFacingItsDirectionOfTravel) {
    RandomSeed(3);
    auto fish = placed<DS_FishConstructor>();
    fish.maxHorizontalSpeed = 30;
    fish.maxVerticalSpeed = 10;
    for (int i = 0; i < 50; ++i) {
        SpriteParticle s = fish.MakeSprite(1);
        fish.InitSprite(s);
        EXPECT_EQ(s.halfWidth < 0, M::vx(s) < 0);
        EXPECT_LE(std::fabs(M::vx(s)), 30.0f);
        EXPECT_LE(std::fabs(M::vy(s)), 10.0f);
    }
}

// lastTime runs from 0.1 s to 10 s in steps of 0.1 s. At most one change a second therefore allows
// 1 to 10 changes, and vx must stay negative after every one.
TEST(Fish, SpeedChangesAtMostOncePerSecondOfLocalTimeAndKeepDirection) {
    RandomSeed(11);
    auto fish = placed<DS_FishConstructor>();
    fish.maxHorizontalSpeed = 30;
    fish.maxVerticalSpeed = 10;
    fish.motionTime = 1000; // motion time must not drive the changes
    SpriteParticle s = sprite(100, 50, -10, 5);
    M::vx(s) = -20;
    M::vy(s) = 4;
    int changes = 0;
    for (int frame = 1; frame <= 100; ++frame) {
        fish.lastTime = frame * 0.1;
        const float before = M::vx(s), beforeY = M::vy(s);
        fish.MoveSprite(s);
        if (M::vx(s) != before || M::vy(s) != beforeY) ++changes;
        EXPECT_LT(M::vx(s), 0.0f) << "frame " << frame;
    }
    EXPECT_GE(changes, 1);
    EXPECT_LE(changes, 10);
}

// ---- Bird ------------------------------------------------------------------------------------

TEST(Bird, SlowFlightIsPushedTowardTheMaximum) {
    // Every case is under 0.7 of both maxima. After one move, vy lands between 0.4 and 1 of the
    // vertical maximum, positive even for the rising case. |vx| lands between 0.7 and 1 of the
    // horizontal maximum, keeping its sign.
    struct Case {
        const char* name;
        float vx, vy;
    };
    auto bird = placed<DS_BirdConstructor>();
    const float h = bird.maxHorizontalSpeed, v = bird.maxVerticalSpeed;
    const Case cases[] = {
        {"hovering", 0, 0},
        {"slowly rising, flying left", -0.1f * h, -0.69f * v},
        {"slowly sinking, flying right", 0.2f * h, 0.5f * v},
        {"just below the threshold", 0.69f * h, 0.69f * v},
    };
    RandomSeed(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteParticle s = sprite(100, 50, 10, 5);
        M::vx(s) = c.vx;
        M::vy(s) = c.vy;
        bird.MoveSprite(s);
        EXPECT_GE(M::vy(s), 0.4f * v);
        EXPECT_LE(M::vy(s), 1.0f * v);
        EXPECT_GE(std::fabs(M::vx(s)), 0.7f * h);
        EXPECT_LE(std::fabs(M::vx(s)), h);
        EXPECT_EQ(std::signbit(M::vx(s)), std::signbit(c.vx));
    }
}

// Horizontal speed at 0.9 of the maximum is above the 0.7 the slow cases stay under. Both
// velocities must come back unchanged, including the negative vy.
TEST(Bird, FastFlightIsLeftAlone) {
    auto bird = placed<DS_BirdConstructor>();
    SpriteParticle s = sprite(100, 50, 10, 5);
    M::vx(s) = -0.9f * bird.maxHorizontalSpeed;
    M::vy(s) = -0.8f * bird.maxVerticalSpeed;
    bird.MoveSprite(s);
    EXPECT_FLOAT_EQ(M::vx(s), -0.9f * bird.maxHorizontalSpeed);
    EXPECT_FLOAT_EQ(M::vy(s), -0.8f * bird.maxVerticalSpeed);
}

// ---- Ghost -----------------------------------------------------------------------------------

TEST(Ghost, JumpsWhileHiddenAndFollowsTheTimeLineOtherwise) {
    // With frameStep 1 a visible move is exactly one velocity step, which the first checks compare
    // against.
    RandomSeed(7);
    auto ghost = placed<DS_GhostConstructor>();
    ghost.frameStep = 1;
    SpriteParticle s = ghost.MakeSprite(1);
    ghost.InitSprite(s);

    ghost.timeLine.mode.SetIfChanged(0); // always visible
    const gfx::Vector3 start = s.position;
    const float vx = M::vx(s), vy = M::vy(s);
    ghost.MoveSprite(s);
    EXPECT_NEAR(s.position.x, start.x + vx, 1e-3f) << "visible: only its own motion";
    EXPECT_NEAR(s.position.y, start.y + vy, 1e-3f);
    EXPECT_FLOAT_EQ(s.swing, 1.0f);

    ghost.timeLine.mode.SetIfChanged(2); // keyed, without keys: hidden
    // A jump is a frame whose position is not the plain velocity step from the last one. Every
    // hidden frame must also stay inside the picture with swing 0 and alpha 0.
    int jumps = 0;
    for (int frame = 0; frame < 20; ++frame) {
        const gfx::Vector3 before = s.position;
        const float stepX = M::vx(s), stepY = M::vy(s);
        ghost.MoveSprite(s);
        if (std::fabs(s.position.x - (before.x + stepX)) > 1e-3f ||
            std::fabs(s.position.y - (before.y + stepY)) > 1e-3f)
            ++jumps;
        EXPECT_GE(s.position.x, 0.0f);
        EXPECT_LE(s.position.x, kWidth);
        EXPECT_GE(s.position.y, 0.0f);
        EXPECT_LE(s.position.y, kHeight);
        EXPECT_EQ(s.swing, 0.0f);
        EXPECT_EQ(s.colour >> 24, 0u) << "hidden ghosts are transparent";
    }
    EXPECT_GE(jumps, 18) << "each hidden frame places it anew";
}

// ---- God rays --------------------------------------------------------------------------------

TEST(GodRay, ShearOfTheRays) {
    // Shear(80) is 1 / tan(100°) ≈ 1 / -5.671 ≈ -0.176. Rays at 100° lean the same amount the
    // other way, and at 90° not at all. The loop covers angles whose tangent is zero as well as
    // huge, NaN and infinite inputs, and each must still give a finite shear.
    EXPECT_NEAR(DS_GodRayConstructor::Shear(80), 1.0f / std::tan(100.0f * kDegreesToRadians), 1e-5f);
    EXPECT_LT(DS_GodRayConstructor::Shear(80), -0.17f) << "80 degrees slants them";
    EXPECT_NEAR(DS_GodRayConstructor::Shear(90), 0.0f, 1e-6f) << "90 degrees: vertical";
    EXPECT_NEAR(DS_GodRayConstructor::Shear(100), -DS_GodRayConstructor::Shear(80), 1e-5f);
    for (float angle : {0.0f, 180.0f, 360.0f, 540.0f, 4294967295.0f, kNaN, kInf}) {
        SCOPED_TRACE(angle);
        EXPECT_TRUE(std::isfinite(DS_GodRayConstructor::Shear(angle)));
    }
}

TEST(GodRay, RaysSpanThePictureWithTheirAngle) {
    RandomSeed(2);
    auto rays = placed<DS_GodRayConstructor>();
    // With y0 0.2 and y1 0.8 the expected centre is (80 - 20) / 2 = 30 and the half height is 50,
    // the whole picture. The y axis carries the 80° shear.
    rays.angle.SetIfChanged(80);
    rays.y0 = 0.2f;
    rays.y1 = 0.8f;
    SpriteParticle s = rays.MakeSprite(1);
    rays.InitSprite(s);
    EXPECT_FLOAT_EQ(s.position.y, (0.8f * kHeight - 0.2f * kHeight) / 2);
    EXPECT_FLOAT_EQ(s.halfHeight, kHeight / 2);
    EXPECT_FLOAT_EQ(s.yAxis.x, DS_GodRayConstructor::Shear(80));
    EXPECT_LE(std::fabs(M::vx(s)), 10.0f);
}

// ---- Fog -------------------------------------------------------------------------------------

TEST(Fog, AxesStayUnitAndSquareOverLongRuns) {
    // 100000 turns of 0.004 give rounding a long run to pull the axes off unit length or off
    // square. The checks allow 1e-5 on length and 1e-4 on the dot product.
    RandomSeed(9);
    auto fog = placed<DS_FogConstructor>();
    fog.frameStep = 0.02f;
    SpriteParticle s = fog.MakeSprite(1);
    fog.InitSprite(s);
    M::turnStep(s) = 0.004f;
    for (int frame = 0; frame < 100000; ++frame) fog.MoveSprite(s);
    EXPECT_NEAR(std::hypot(s.xAxis.x, s.xAxis.y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(s.yAxis.x, s.yAxis.y), 1.0f, 1e-5f);
    EXPECT_NEAR(s.xAxis.x * s.yAxis.x + s.xAxis.y * s.yAxis.y, 0.0f, 1e-4f);
    EXPECT_GE(s.swing, fog.swingMinimum);
    EXPECT_LE(s.swing, fog.swingMaximum);
}

TEST(Fog, TurnsBackIntoTheRectangle) {
    struct Case {
        const char* name;
        float x, y, vx, vy, expectVx, expectVy;
    };
    // Each sprite sits one pixel outside a side, moving away from it. Only the velocity component
    // across that side flips: -4 becomes 4 on the left, and 2 becomes -2 below.
    const Case cases[] = {
        {"left of it", -1, 50, -4, 2, 4, 2},
        {"right of it", 201, 50, 4, 2, -4, 2},
        {"above it", 100, -1, 4, -2, 4, 2},
        {"below it", 100, 101, 4, 2, 4, -2},
    };
    auto fog = placed<DS_FogConstructor>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteParticle s = sprite(c.x, c.y, 10, 10);
        M::vx(s) = c.vx;
        M::vy(s) = c.vy;
        fog.MoveSprite(s);
        EXPECT_FLOAT_EQ(M::vx(s), c.expectVx);
        EXPECT_FLOAT_EQ(M::vy(s), c.expectVy);
    }
}

// ---- Lightning -------------------------------------------------------------------------------

// A flash that has just decayed draws its dark time from the hidden duration.
float darkTimeAfterAFlash(DS_LightingConstructor& lightning) {
    // Swing 1 is a lit flash; the single move below takes it dark, and the delay that move draws
    // is returned from randomDelay.
    SpriteParticle s = sprite(100, 50, 10, 10);
    s.swing = 1;
    lightning.frameStep = 0.5f; // decays past 0 at once
    lightning.motionTime = 0;
    lightning.MoveSprite(s);
    EXPECT_EQ(s.swing, 0.0f);
    return M::randomDelay(s);
}

TEST(Lightning, DarkTimeComesFromTheHiddenDuration) {
    struct Case {
        const char* name;
        std::uint32_t minimum, maximum;
        float low, high;
    };
    // Hidden durations count hundredths of a second: 250 gives 2.5 s and 0xFFFFFFFF gives
    // 42949672.95 s. When the maximum is below the minimum, as with 300 and 100, every draw is the
    // minimum, 3 s.
    const Case cases[] = {
        {"maximum below minimum: the minimum", 300, 100, 3.0f, 3.0f},
        {"equal", 250, 250, 2.5f, 2.5f},
        {"a range", 100, 500, 1.0f, 5.0f},
        {"the whole unsigned range", 0, 0xFFFFFFFFu, 0.0f, 42949672.95f},
    };
    RandomSeed(13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lightning = placed<DS_LightingConstructor>();
        lightning.timeLine.hidden.minimum.SetIfChanged(c.minimum);
        lightning.timeLine.hidden.maximum.SetIfChanged(c.maximum);
        for (int i = 0; i < 20; ++i) {
            const float dark = darkTimeAfterAFlash(lightning);
            EXPECT_GE(dark, c.low);
            EXPECT_LE(dark, c.high);
        }
    }
}

TEST(Lightning, StrikesAgainInsideTheRectangleAfterItsDarkTime) {
    // The sprite went dark at 0 with a 3 s delay, so at lastTime 2.5 it stays dark and at 3.5 it
    // strikes, recording motionTime 7. Its new centre keeps half sizes 10 and 20 inside the
    // picture, so x lies in [10, 190] and y in [20, 80].
    RandomSeed(17);
    auto lightning = placed<DS_LightingConstructor>();
    SpriteParticle s = sprite(0, 0, 10, 20);
    s.swing = 0;
    M::randomDelay(s) = 3;
    M::lastChange(s) = 0;
    lightning.lastTime = 2.5;
    lightning.MoveSprite(s);
    EXPECT_EQ(s.swing, 0.0f) << "still dark";
    lightning.lastTime = 3.5;
    lightning.motionTime = 7;
    lightning.MoveSprite(s);
    EXPECT_EQ(s.swing, 1.0f);
    EXPECT_EQ(M::lastChange(s), 7.0f);
    EXPECT_GE(s.position.x, 10.0f);
    EXPECT_LE(s.position.x, kWidth - 10);
    EXPECT_GE(s.position.y, 20.0f);
    EXPECT_LE(s.position.y, kHeight - 20);
    EXPECT_EQ(lightning.ShadeColour(0x80FFFFFFu), 0x80FFFFFFu);
}

// ---- Records ---------------------------------------------------------------------------------

Bytes written(DS_ABObj_Constructor& d, int version) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    BinaryArchive ar(w);
    d.transfer(ar, version);
    return bytes;
}

// Every written byte must be consumed, so a version that reads fewer fields than it wrote fails
// here.
void readInto(DS_ABObj_Constructor& d, const Bytes& bytes, int version) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R r(buffer);
    BinaryArchive ar(r);
    d.transfer(ar, version);
    EXPECT_EQ(buffer.remaining(), 0u);
}

struct RecordCase {
    const char* name;
    std::function<std::unique_ptr<DS_BaseSpriteProp>()> make;
    int currentVersion;
};

// Every maker fills count, scale, colour and name before the case's own fill, so a field dropped
// in reading shows up in the comparisons.
template <class T> RecordCase recordCase(const char* name, std::function<void(T&)> fill = {}) {
    return {name,
            [fill] {
                auto d = std::make_unique<T>();
                d->count.SetIfChanged(7);
                d->scale.SetIfChanged(33);
                d->colour.SetIfChanged(0x123456u);
                d->name = u"stored";
                if (fill) fill(*d);
                return d;
            },
            T::kVersion};
}

std::vector<RecordCase> recordCases() {
    auto speeds = [](DS_FishConstructor& d) {
        d.maxHorizontalSpeed = 12.5f;
        d.maxVerticalSpeed = -3.25f;
    };
    return {
        recordCase<DS_FishConstructor>("fish", speeds),
        recordCase<DS_BirdConstructor>("bird", speeds),
        recordCase<DS_GhostConstructor>("ghost", speeds),
        recordCase<DS_SparkleConstructor>("sparkle"),
        recordCase<DS_GodRayConstructor>("god ray", [](DS_GodRayConstructor& d) { d.angle.SetIfChanged(33); }),
        recordCase<DS_FogConstructor>("fog",
                                      [](DS_FogConstructor& d) {
                                          d.maxHorizontalSpeed = 7;
                                          d.maxVerticalSpeed = 9;
                                      }),
        recordCase<DS_LightingConstructor>("lightning"),
    };
}

TEST(ParticleSystemRecords, EveryVersionRoundTripsByteForByte) {
    for (const RecordCase& c : recordCases()) {
        for (int version = 1; version <= c.currentVersion; ++version) {
            SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(version));
            auto original = c.make();
            // A record read at an old version may be brought up to date on reading; from then on
            // it must write back exactly what it read.
            auto first = c.make();
            readInto(*first, written(*original, version), version);
            const Bytes settled = written(*first, version);
            auto second = c.make();
            readInto(*second, settled, version);
            EXPECT_EQ(written(*second, version), settled);
            // Ghost at version 1 is exempt because reading it replaces the time line with a fixed
            // fade cycle, so its settled bytes differ from those first written.
            if (std::string(c.name) != "ghost" || version >= 2) {
                EXPECT_EQ(settled, written(*original, version));
            }
            EXPECT_EQ(second->count.Get(), 7u);
            EXPECT_EQ(second->name, u"stored");
        }
    }
}

// transferRecord stores each record under its class name through ObjectRegistry. Reading must
// create an object of the same class and consume every byte.
TEST(ParticleSystemRecords, ReadThroughTheRegistryUnderTheirNames) {
    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.name);
        DS_SafePtr<DS_ABObj_Constructor> original = c.make();
        Bytes bytes;
        {
            DS_IOF_W w(bytes);
            BinaryArchive ar(w);
            transferRecord(ar, "object", original, ObjectRegistry(), "object");
        }
        DS_SafePtr<DS_ABObj_Constructor> read;
        ResourceBuffer buffer(bytes);
        DS_IOF_R r(buffer);
        BinaryArchive ar(r);
        transferRecord(ar, "object", read, ObjectRegistry(), "object");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->className(), original->className());
        EXPECT_EQ(buffer.remaining(), 0u);
    }
}

// Reading version 1 ignores the written time line and gives mode 1, zero visible and hidden
// ranges, and fades of 1.5 s. Version 2 keeps mode 0, visible minimum 700, and the fade-in of 20,
// which reads back as 0.2 s.
TEST(GhostRecord, VersionOneGetsTheFixedFadeCycle) {
    DS_GhostConstructor original;
    original.timeLine.mode.SetIfChanged(0);
    original.timeLine.fadeIn.SetIfChanged(20);
    original.timeLine.visible.minimum.SetIfChanged(700);
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        DS_GhostConstructor read;
        readInto(read, written(original, version), version);
        if (version == 1) {
            EXPECT_EQ(read.timeLine.mode.Get(), 1);
            EXPECT_EQ(read.timeLine.visible.minimum.Get(), 0u);
            EXPECT_EQ(read.timeLine.visible.maximum.Get(), 0u);
            EXPECT_EQ(read.timeLine.hidden.minimum.Get(), 0u);
            EXPECT_EQ(read.timeLine.hidden.maximum.Get(), 0u);
            EXPECT_FLOAT_EQ(read.timeLine.fadeIn.Seconds(), 1.5f);
            EXPECT_FLOAT_EQ(read.timeLine.fadeOut.Seconds(), 1.5f);
        } else {
            EXPECT_EQ(read.timeLine.mode.Get(), 0);
            EXPECT_EQ(read.timeLine.visible.minimum.Get(), 700u);
            EXPECT_FLOAT_EQ(read.timeLine.fadeIn.Seconds(), 0.2f);
        }
    }
}

// ---- Hostile values --------------------------------------------------------------------------

TEST(ParticleSystems, HostileValuesNeverGiveNonFiniteVertices) {
    struct Hostile {
        const char* name;
        float speed;
        std::uint32_t angle, motionSpeed;
        int width, height;
    };
    // Every record case meets every set: NaN, infinite or 3e38 speeds, the largest unsigned angle
    // and motion speed, and a 0 by 0 picture.
    const Hostile hostile[] = {
        {"NaN speeds", kNaN, 0, 50, 64, 64},
        {"infinite speeds", kInf, 180, 50, 64, 64},
        {"negative infinite speeds", -kInf, 360, 50, 64, 64},
        {"huge speeds and motion", 3.0e38f, 0xFFFFFFFFu, 0xFFFFFFFFu, 64, 64},
        {"no picture", 40, 90, 50, 0, 0},
    };
    gfx::RecordingDevice device(64, 64);
    for (const RecordCase& c : recordCases()) {
        for (const Hostile& h : hostile) {
            SCOPED_TRACE(std::string(c.name) + ", " + h.name);
            RandomSeed(1);
            auto d = c.make();
            d->count.SetIfChanged(5);
            d->speed.SetIfChanged(h.motionSpeed);
            // dynamic_cast picks out fish and fog descriptions, and any derived from them, to take
            // the hostile maxima.
            if (auto* fish = dynamic_cast<DS_FishConstructor*>(d.get())) {
                fish->maxHorizontalSpeed = fish->maxVerticalSpeed = h.speed;
            }
            if (auto* fog = dynamic_cast<DS_FogConstructor*>(d.get())) {
                fog->maxHorizontalSpeed = fog->maxVerticalSpeed = h.speed;
            }
            if (auto* rays = dynamic_cast<DS_GodRayConstructor*>(d.get())) rays->angle.SetIfChanged(h.angle);
            auto object = d->CreateRuntimeObject({&device, nullptr});
            ASSERT_NE(object, nullptr);
            // The cast relies on each runtime object here being a sprite array. Relayout sets the
            // picture size before 60 updates at 0.05 s steps, 3 s of play.
            auto& sprites = static_cast<DS_SpriteArrayObj&>(*object);
            sprites.Relayout(h.width, h.height);
            for (int frame = 1; frame <= 60; ++frame) object->Update(frame * 0.05);
            ASSERT_NE(sprites.vertexBuffer, nullptr);
            for (const PCT& p : testing::bufferVertices(*sprites.vertexBuffer)) {
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                ASSERT_TRUE(std::isfinite(p.u) && std::isfinite(p.v));
            }
            for (const SpriteParticle& s : sprites.sprites) {
                EXPECT_TRUE(finite(s.position));
                EXPECT_TRUE(finite(s.xAxis) && finite(s.yAxis));
            }
        }
    }
}

// With transparency 0 the alpha is the swing scaled to a byte, and 0.5 gives 127, so the scaling
// truncates. NaN and negatives give 0, and anything above 1, infinity included, gives 255.
TEST(SpriteColour, AlphaOfAnyPulseIsAByte) {
    DS_FishConstructor fish;
    fish.transparency.SetIfChanged(0); // opaque
    struct Case {
        const char* name;
        float swing;
        unsigned alpha;
    };
    const Case cases[] = {
        {"NaN", kNaN, 0}, {"negative", -1, 0}, {"half", 0.5f, 127}, {"beyond 1", 40, 255}, {"infinite", kInf, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fish.SpriteColour(c.swing) >> 24, c.alpha);
    }
}

} // namespace
} // namespace corvanne
