/*
 * Tests the path generator's stored record and its runtime motion. The record tests build bytes in
 * stored order with pathRecord, read them with readRecord and compare writeRecord's output with
 * the input. The motion tests build a description in code with pathThrough and wrap it in Runner,
 * which puts it in a 300 by 200 field with one 8 by 4 texture. Update is always given the absolute
 * time, in steps of 0.1 s. The tests then read the generator's currentPosition, its walked points
 * or the quad of particle 0.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "document/Archive.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "particles/PathGenerators.h"
#include "particles/GeneratorTestSupport.h"
#include "support/DocumentBuilders.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::GeneratorRun;
using testing::readRecord;
using testing::writeRecord;

// Only the name is set, so every record built here reads back with the name "Runner".
void writeGeneratorLevels(DS_IOF_W& w) { testing::writeGeneratorLevels(w, {.name = u"Runner"}); }

// Fields are written in stored order, and version 2 adds one value, which is read as the animation
// speed. The count is written as given, but at most three points follow, each at (10 * i, 5, 0),
// so point 2 is (20, 5, 0). A large count therefore claims more points than the bytes hold.
Bytes pathRecord(int version, std::int32_t points) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    w.Write(std::uint32_t{10});  // travel speed
    w.Write(std::uint32_t{150}); // size
    w.Write(std::int32_t{2});    // orientation
    w.Write(std::int32_t{1});    // vertical flip
    w.Write(std::int32_t{0});    // horizontal flip
    if (version > 1) w.Write(std::uint32_t{40});
    testing::writeLevelHeader(w, u"DS_PathGenerator", 1);
    w.Write(points);
    for (std::int32_t i = 0; i < std::min(points, 3); ++i)
        for (float f : {10.0f * static_cast<float>(i), 5.0f, 0.0f}) w.Write(f);
    writeGeneratorLevels(w);
    return bytes;
}

// Both versions load, but only version 2 is written back and compared, because writing produces
// the current layout.
TEST(PathAnimationRecord, EveryVersionLoadsAndTheCurrentOneWritesBack) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const Bytes bytes = pathRecord(version, 3);
        // Seeded with 99 so the check below proves that readRecord set it; zero means every byte
        // was consumed.
        std::size_t left = 99;
        DS_PathAnimtion p = readRecord<DS_PathAnimtion>(bytes, version, &left);
        EXPECT_EQ(left, 0u);
        EXPECT_FLOAT_EQ(p.travelSpeed.Scaled(), 30.0f);
        EXPECT_FLOAT_EQ(p.size.Scaled(), 1.5f);
        EXPECT_EQ(p.orientation.Get(), 2);
        EXPECT_EQ(p.verticalFlip.Get(), 1);
        // A version 1 record has no animation speed field, so the default scaled value of 1.0 is
        // expected.
        EXPECT_FLOAT_EQ(p.animationSpeed.Scaled(), version > 1 ? 0.4f : 1.0f);
        ASSERT_EQ(p.path.Count(), 3u);
        EXPECT_EQ(p.path.At(2).Get(), (Vec3{20, 5, 0}));
        EXPECT_EQ(p.name, u"Runner");
        if (version < 2) continue;
        EXPECT_EQ(writeRecord(p, version), bytes);
    }
    // A point count the bytes cannot hold is refused.
    EXPECT_ANY_THROW(readRecord<DS_PathAnimtion>(pathRecord(2, 50000000), 2));
}

// Size 100 is set explicitly; the flips keep their defaults.
DS_PathAnimtion pathThrough(const std::vector<Vec3>& points, std::uint32_t speed, std::int32_t orientation) {
    DS_PathAnimtion d;
    for (const Vec3& p : points) d.path.Append(std::make_shared<DX_SmartPnt>(p));
    d.travelSpeed.SetIfChanged(speed);
    d.size.SetIfChanged(100);
    d.orientation.SetIfChanged(orientation);
    return d;
}

// The 8 by 4 texture gives the sprite a known 8-pixel width for the orientation checks.
struct Runner : GeneratorRun<DS_PathAnimtion> {
    Runner(const std::vector<Vec3>& points, std::uint32_t speed, std::int32_t orientation = 0)
        : GeneratorRun(pathThrough(points, speed, orientation), 300, 200) {
        TextureSet set;
        set.textures.push_back(device.createTexture(gfx::TextureDesc{8, 4}));
        generator->loadedTextures = {set};
    }
    std::vector<PCT> quad() const { return vertices(0); }
};

TEST(PathAnimation, RoundTripOnOneLeg) {
    // The stored speed 10 scales to 30 pixels per second, so the 90-pixel leg takes 3 s out and 3
    // s back.
    Runner r({{0, 0, 0}, {90, 0, 0}}, 10); // 30 pixels per second
    struct Case {
        const char* name;
        int frame; // of 0.1 s
        float x;
    };
    const Case cases[] = {{"half way out", 15, 45},
                          {"at the end after 3 s", 30, 90},
                          {"half way back", 45, 45},
                          {"back at the start after 6 s", 60, 0},
                          {"out again", 70, 30}};
    // frame carries across cases, so each case continues the same run. For example, frame 15 is
    // 1.5 s, which is 45 pixels out.
    int frame = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (frame < c.frame) r.object->Update(++frame * 0.1);
        EXPECT_NEAR(r.generator->currentPosition.x, c.x, 1e-2f);
        EXPECT_EQ(r.generator->currentPosition.y, 0.0f);
    }
}

TEST(PathAnimation, DegeneratePathsStayStill) {
    struct Case {
        const char* name;
        std::vector<Vec3> points;
        std::size_t walked;
        Vec3 still;
    };
    const Case cases[] = {
        {"no points", {}, 0, {}},
        {"one point", {{5, 6, 0}}, 1, {5, 6, 0}},
        {"every point the same", {{7, 7, 0}, {7, 7, 0}, {7, 7, 0}}, 1, {7, 7, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runner r(c.points, 100);
        // Twenty steps of 0.1 s give a path with nothing to walk two seconds in which to move.
        for (int f = 1; f <= 20; ++f) r.object->Update(f * 0.1);
        EXPECT_EQ(r.generator->WalkedPoints().size(), c.walked);
        EXPECT_EQ(r.generator->currentPosition, c.still);
        // Zero-length legs must not leave NaN or infinity in the sprite's corners.
        for (const PCT& v : r.quad()) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
    // Repeated points are walked once.
    Runner r({{0, 0, 0}, {0, 0, 0}, {90, 0, 0}, {90, 0, 0}}, 10);
    EXPECT_EQ(r.generator->WalkedPoints().size(), 2u);
    for (int f = 1; f <= 30; ++f) r.object->Update(f * 0.1);
    EXPECT_NEAR(r.generator->currentPosition.x, 90.0f, 1e-2f);
}

TEST(PathAnimation, HugeSpeedIsReducedToTheRoundTrip) {
    // A speed near the top of uint32 must not make five seconds of updates slow. The position must
    // stay inside the path's bounding box, x in [0, 2] and y in [0, 1].
    Runner r({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, 4000000000u);
    const auto begin = std::chrono::steady_clock::now();
    for (int f = 1; f <= 50; ++f) r.object->Update(f * 0.1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    const Vec3 p = r.generator->currentPosition;
    EXPECT_TRUE(p.x >= -1e-3f && p.x <= 2.001f && p.y >= -1e-3f && p.y <= 1.001f) << p.x << ", " << p.y;
}

TEST(PathAnimation, OrientationTurnsAndMirrorsTheSprite) {
    // Standing still on a vertical leg, orientation 1 turns the sprite's width along the leg.
    Runner still({{10, 10, 0}, {10, 100, 0}}, 0, 1);
    still.object->Update(0.1);
    auto q = still.quad();
    ASSERT_EQ(q.size(), 4u);
    for (const PCT& v : q) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    EXPECT_NEAR(std::abs(q[2].y - q[0].y), 8.0f, 1e-4f) << "the 8-pixel width along y";
    EXPECT_NEAR(std::abs(q[2].x - q[0].x), 0.0f, 1e-4f);

    // Orientation 2 mirrors while the sprite moves left or stands still.
    struct Case {
        const char* name;
        std::uint32_t speed;
        int frames;
        bool mirrored;
    };
    // At 0.5 s the sprite is 15 pixels out, moving right. At 3.5 s it has turned back at 3 s and
    // is moving left. A u of 1 at vertex 0 marks the mirrored texture.
    const Case cases[] = {{"moving right", 10, 5, false}, {"moving left", 10, 35, true}, {"standing", 0, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runner r({{0, 0, 0}, {90, 0, 0}}, c.speed, 2);
        for (int f = 1; f <= c.frames; ++f) r.object->Update(f * 0.1);
        const auto v = r.quad();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].u, c.mirrored ? 1.0f : 0.0f);
    }
}

// An unplaced description gets a two-point path across the middle third of the field at half its
// height: x 300 / 3 = 100 and 2 * 300 / 3 = 200, y 200 / 2 = 100. It is then marked as placed.
TEST(PathAnimation, AnUnplacedPathSpansTheMiddleThird) {
    gfx::RecordingDevice device;
    DS_PathAnimtion d;
    d.placed = false;
    auto object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr, 300, 200});
    // The runtime object is a particles object, and its generator is the path description it runs.
    auto& p = static_cast<DS_PathAnimtion&>(static_cast<DS_ParticlesObj&>(*object).Generator());
    ASSERT_EQ(p.path.Count(), 2u);
    EXPECT_EQ(p.path.At(0).Get(), (Vec3{100, 100, 0}));
    EXPECT_EQ(p.path.At(1).Get(), (Vec3{200, 100, 0}));
    EXPECT_TRUE(p.placed);
}

} // namespace
} // namespace corvanne
