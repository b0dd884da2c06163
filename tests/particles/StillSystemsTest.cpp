/*
 * Tests the still sprite systems: still object, flower, discharge and grass. It checks that each
 * description writes back the bytes it read and that the old still-object layout loads its flips.
 * It also covers discharge frame stepping and texture coordinates, finite vertices under extreme
 * sway, the inverse-tan clamp, the cap on a huge count, and still-object placement. written and
 * readBack run a description's transfer through a BinaryArchive over one byte vector, writing in
 * one direction and reading in the other. runtimeOf builds the sprite-array runtime through
 * CreateRuntimeObject, so the tests can call Update and inspect sprites and the vertex buffer. The
 * ObjectContext passed in ends with the scene's width and height; the centre test shows this, with
 * 100 by 60 placing the sprite at (50, 30).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/Angles.h"
#include "document/Archive.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "objects/SpriteGeometry.h"
#include "params/Random.h"
#include "particles/GeneratorTestSupport.h"
#include "particles/StillSystems.h"
#include "support/DocumentBuilders.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <class T> Bytes written(T& item, int version) {
    Bytes bytes;
    DS_IOF_W stream(bytes);
    BinaryArchive ar(stream);
    item.transfer(ar, version);
    return bytes;
}

// Reports the bytes left unread through `left`, so a test catches a reader that stops short of or
// skips part of the record.
template <class T> T readBack(const Bytes& bytes, int version, std::size_t* left) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    T item;
    item.transfer(ar, version);
    *left = buffer.remaining();
    return item;
}

// Takes ownership of the object CreateRuntimeObject returns and views it as a sprite array, the
// type the still systems create.
std::unique_ptr<DS_SpriteArrayObj> runtimeOf(const DS_ParticleSystemCtrl& description, const ObjectContext& context) {
    return std::unique_ptr<DS_SpriteArrayObj>(
        static_cast<DS_SpriteArrayObj*>(description.CreateRuntimeObject(context).release()));
}

// Sets each shared sprite field away from its default, so a round trip that drops any of them
// fails the comparison.
void setCommonFields(DS_BaseSpriteProp& d) {
    d.count.SetIfChanged(3u);
    d.scale.SetIfChanged(40u);
    d.colour.SetIfChanged(0x00336699u);
    d.stripFrames = 3;
    d.stripRate = 2.5f;
    d.stripAnimation = true;
    d.name = u"Still";
}

TEST(StillSystems, EveryClassWritesBackWhatItRead) {
    struct Case {
        const char* name;
        std::function<Bytes()> roundTrip;
    };
    auto stillFields = [](DS_StatObjConstructor& d) {
        setCommonFields(d);
        d.placement.left.SetIfChanged(10);
        d.placement.right.SetIfChanged(90);
        d.placement.bottom.SetIfChanged(-4);
        d.angle.SetIfChanged(30u);
        d.flipU.SetIfChanged(1);
    };
    // Writes a filled description, reads it back and writes the copy: both writes must agree.
    auto check = [](auto& d, auto verify) {
        using T = std::remove_reference_t<decltype(d)>;
        // Each class is written at its own kVersion. The copy read back must write the same bytes,
        // so the reader and writer agree field by field.
        const Bytes first = written(d, T::kVersion);
        std::size_t left = 1;
        T back = readBack<T>(first, T::kVersion, &left);
        EXPECT_EQ(left, 0u);
        verify(back);
        EXPECT_EQ(written(back, T::kVersion), first);
        return first;
    };
    const Case cases[] = {
        {"still object",
         [&] {
             DS_StatObjConstructor d;
             stillFields(d);
             return check(d, [](DS_StatObjConstructor& b) {
                 EXPECT_EQ(b.angle.Get(), 30u);
                 EXPECT_EQ(b.placement.right.Get(), 90);
                 EXPECT_EQ(b.flipU.Get(), 1);
             });
         }},
        {"flower",
         [&] {
             DS_FlowerConstructor d;
             stillFields(d);
             d.swayAmplitude = 7.5f;
             d.secondValue = 3; // not stored
             return check(d, [](DS_FlowerConstructor& b) {
                 EXPECT_FLOAT_EQ(b.swayAmplitude, 7.5f);
                 // A field that is not stored reads back as zero, even though it was 3 before
                 // writing.
                 EXPECT_EQ(b.secondValue, 0.0f);
                 EXPECT_EQ(b.angle.Get(), 30u);
             });
         }},
        {"discharge",
         [&] {
             DS_DischargeConstructor d;
             stillFields(d);
             return check(d, [](DS_DischargeConstructor& b) { EXPECT_EQ(b.stripFrames, 3u); });
         }},
        {"grass",
         [&] {
             DS_GrassConstructor d;
             setCommonFields(d);
             d.swayAmplitude = 12;
             return check(d, [](DS_GrassConstructor& b) {
                 EXPECT_FLOAT_EQ(b.swayAmplitude, 12.0f);
                 EXPECT_EQ(b.count.Get(), 3u);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round trip returns the first write, so an empty result would mean the class wrote
        // nothing at all.
        EXPECT_FALSE(c.roundTrip().empty());
    }
}

// A sprite level with nothing of its own, to write the shared level alone.
class PlainSystem : public DS_ABObj_ConstructorT<PlainSystem, DS_ParticleSystemCtrl> {};

TEST(StillSystems, StillObjectBelowVersionTwoReadsTheSpriteFlipsOfItsOwnLevel) {
    DS_StatObjConstructor source;
    source.angle.SetIfChanged(45u);
    source.placement.left.SetIfChanged(5);
    const Bytes current = written(source, 2);
    // Version 1: the same placement and angle, then the two flips, then a sprite level of version 4,
    // which does not store flips of its own.
    constexpr std::size_t kOwnBytes = 6 * 4 + 4;
    // Keeps only the leading bytes of the version 2 write, the part that the comment above treats
    // as shared by both versions.
    Bytes old(current.begin(), current.begin() + kOwnBytes);
    {
        DS_IOF_W w(old);
        w.Write(std::uint32_t{1}); // flip v
        w.Write(std::uint32_t{1}); // flip u
        testing::writeLevelHeader(w, u"DS_BaseSpriteProp", 4);
    }
    PlainSystem plain;
    // Writing a class with no fields of its own at version 4 yields a bare sprite level to append
    // after the header.
    const Bytes spriteLevel = written(plain, 4);
    old.insert(old.end(), spriteLevel.begin(), spriteLevel.end());

    std::size_t left = 1;
    DS_StatObjConstructor back = readBack<DS_StatObjConstructor>(old, 1, &left);
    // Zero bytes left shows that the version 1 reader takes the two flip words before the sprite
    // level.
    EXPECT_EQ(left, 0u) << "the two extra words are read";
    EXPECT_EQ(back.angle.Get(), 45u);
    EXPECT_EQ(back.placement.left.Get(), 5);
    EXPECT_EQ(back.flipV.Get(), 1);
    EXPECT_EQ(back.flipU.Get(), 1);
    // Rewritten at version 2, the flips move into that layout, so the size equals a fresh version
    // 2 write.
    EXPECT_EQ(written(back, 2).size(), current.size()) << "written again in the current layout";
}

TEST(StillSystems, DischargeStepsToAnotherFrameOnlyWhenThereIsOne) {
    struct Case {
        const char* name;
        std::uint32_t frames;
        unsigned from;
        unsigned expected;
    };
    for (const Case c : {Case{"two frames, from the first", 2, 0, 1}, Case{"two frames, from the second", 2, 1, 0},
                         Case{"one frame keeps it", 1, 0, 0}, Case{"no frames draws as one", 0, 0, 0},
                         Case{"one frame, a stale frame starts over", 1, 5, 0}}) {
        SCOPED_TRACE(c.name);
        DS_DischargeConstructor d;
        d.stripFrames = c.frames;
        // Twenty draws per case so that a random choice of frame would show. With one frame or
        // none the result is always 0, even from a stale frame of 5.
        for (int draw = 0; draw < 20; ++draw) EXPECT_EQ(d.NextFrame(c.from), c.expected);
    }
    DS_DischargeConstructor many;
    many.stripFrames = 5;
    // With five frames, every start must lead to a different frame below 5.
    for (unsigned from = 0; from < 5; ++from) {
        const unsigned next = many.NextFrame(from);
        EXPECT_NE(next, from);
        EXPECT_LT(next, 5u);
    }
}

TEST(StillSystems, DischargeQuadsStayInsideTheTextureWithFewStripFrames) {
    gfx::RecordingDevice device;
    for (std::uint32_t frames : {0u, 1u, 2u}) {
        SCOPED_TRACE(frames);
        DS_DischargeConstructor d;
        d.stripAnimation = true;
        d.stripFrames = frames;
        // A high strip rate and speed over 20 updates of 0.05 s step through many frames. With 0,
        // 1 or 2 frames, u must stay within the texture from 0 to 1.
        d.stripRate = 100;
        d.speed.SetIfChanged(100u);
        auto object = runtimeOf(d, {&device, nullptr, nullptr, 64, 48});
        for (int frame = 1; frame <= 20; ++frame) object->Update(frame * 0.05);
        ASSERT_TRUE(object->vertexBuffer);
        for (const PCT& v : testing::bufferVertices(*object->vertexBuffer)) {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
            EXPECT_GE(v.u, 0.0f);
            EXPECT_LE(v.u, 1.0f);
        }
    }
}

TEST(StillSystems, SwayingPastAQuarterTurnNeverGivesNaNVertices) {
    gfx::RecordingDevice device;
    // The cotangent of 1 degree, about 57.29, with a small margin. This is the largest lean a
    // sprite may reach.
    const float kSteepestLean = 1 / std::tan(1 * kDegreesToRadians) * 1.0001f;
    struct Case {
        const char* name;
        bool grass;
        float amplitude;
        int width, height;
    };
    // Includes amplitudes far past a quarter turn and scenes of zero size. The grass case sets 16
    // sprites.
    for (const Case c :
         {Case{"grass at 90 degrees", true, 90, 64, 48}, Case{"grass at 400 degrees", true, 400, 64, 48},
          Case{"grass in a scene of no size", true, 90, 0, 0}, Case{"flower at 90 degrees", false, 90, 64, 48},
          Case{"flower at 1000 degrees", false, 1000, 64, 48},
          Case{"flower in a scene of no size", false, 180, 0, 0}}) {
        SCOPED_TRACE(c.name);
        RandomSeed(1);
        std::unique_ptr<DS_SpriteArrayObj> object;
        if (c.grass) {
            DS_GrassConstructor d;
            d.count.SetIfChanged(16u);
            d.swayAmplitude = c.amplitude;
            object = runtimeOf(d, {&device, nullptr, nullptr, c.width, c.height});
        } else {
            DS_FlowerConstructor d;
            d.swayAmplitude = c.amplitude;
            d.textureSpeed.SetIfChanged(100u);
            object = runtimeOf(d, {&device, nullptr, nullptr, c.width, c.height});
        }
        for (int frame = 1; frame <= 200; ++frame) {
            object->Update(frame * 0.05);
            for (const SpriteParticle& s : object->sprites) {
                // yAxis.x is the sprite's lean. Every frame it must be finite and no steeper than
                // that of a blade one degree off the ground.
                ASSERT_TRUE(std::isfinite(s.position.x) && std::isfinite(s.yAxis.x)) << "frame " << frame;
                // The lean never passes that of a blade one degree off the ground.
                ASSERT_LE(std::fabs(s.yAxis.x), kSteepestLean) << "frame " << frame;
            }
        }
        ASSERT_TRUE(object->vertexBuffer);
        for (const PCT& v : testing::bufferVertices(*object->vertexBuffer))
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
}

TEST(StillSystems, InverseTanKeepsTheAngleOffThePoles) {
    struct Case {
        const char* name;
        float degrees;
        float expected;
    };
    for (const Case c :
         {Case{"upright", 90, 0}, Case{"at the lower pole", 0, 1 / std::tan(1 * kDegreesToRadians)},
          Case{"below it", -50, 1 / std::tan(1 * kDegreesToRadians)},
          Case{"at the upper pole", 180, 1 / std::tan(179 * kDegreesToRadians)}, Case{"not a number", NAN, 0}}) {
        SCOPED_TRACE(c.name);
        // The angle is clamped to 1 to 179 degrees before the cotangent is taken. So -50 gives the
        // same value as 1, and NaN gives 0, the same as upright at 90.
        EXPECT_NEAR(InverseTanClamped(c.degrees), c.expected, 1e-4f);
    }
}

TEST(StillSystems, HugeCountIsHeldToWhatSixteenBitIndicesAddress) {
    gfx::RecordingDevice device;
    DS_StatObjConstructor d;
    d.count.SetIfChanged(0xFFFFFFFFu);
    auto object = runtimeOf(d, {&device, nullptr, nullptr, 64, 48});
    // The count of 0xFFFFFFFF is held to one buffer of sprites, as is the capacity and the live
    // count.
    EXPECT_EQ(object->sprites.size(), kMaxSpritesPerBuffer);
    EXPECT_EQ(object->SpriteCapacity(), kMaxSpritesPerBuffer);
    EXPECT_EQ(object->LiveCount(), kMaxSpritesPerBuffer);
    object->Update(0.05);
    // Four PCT vertices per sprite fill the buffer after one update.
    EXPECT_EQ(object->vertexBuffer->contents().size(), kMaxSpritesPerBuffer * 4 * sizeof(PCT));
}

TEST(StillSystems, StillObjectSitsInTheSceneCentreAndItsPlacementBoundsTheTurnedSprite) {
    gfx::RecordingDevice device;
    DS_StatObjConstructor d;
    d.angle.SetIfChanged(90u);
    d.scale.SetIfChanged(20u);
    auto object = runtimeOf(d, {&device, nullptr, nullptr, 100, 60});
    ASSERT_EQ(object->sprites.size(), 1u);
    const SpriteParticle& s = object->sprites[0];
    // Half of the 100 by 60 scene.
    EXPECT_FLOAT_EQ(s.position.x, 50);
    EXPECT_FLOAT_EQ(s.position.y, 30);
    EXPECT_NEAR(s.xAxis.y, -1, 1e-6f) << "turned by minus the angle";
    auto& placed = static_cast<DS_StatObjConstructor&>(object->Props());
    // The test expects the placement to contain the scene centre but not the origin. Corner 0
    // starts at the placement's left edge.
    EXPECT_TRUE(placed.HitTest(50, 30));
    EXPECT_FALSE(placed.HitTest(0, 0));
    EXPECT_EQ(placed.GetCorners()[0].x, static_cast<float>(placed.placement.left.Get()));
}

} // namespace
} // namespace corvanne
