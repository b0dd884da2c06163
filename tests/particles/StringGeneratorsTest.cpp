/*
 * Tests the lightning string generator from its stored record to its drawn vertices. Records are
 * read at versions 1 and 2, and version 2 is written back byte for byte. BuildBolt turns start,
 * end and settings into points with thickness, delay and nested branches. BoltBrightness is
 * checked phase by phase, and a GeneratorRun drives updates to check the core and glow vertex
 * batches. Tests that use the shared generator call RandomSeed first so their points match fixed
 * values, and seeded bolts are checked not to draw from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "document/Archive.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "particles/StringGenerators.h"
#include "particles/GeneratorTestSupport.h"
#include "support/DocumentBuilders.h"
#include "support/TestLayers.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::GeneratorRun;
using testing::readRecord;
using testing::writeRecord;

// No textures.
void writeGeneratorLevels(DS_IOF_W& w) { testing::writeGeneratorLevels(w, {.name = u"Bolt"}); }

// Lays out a lightning record as read at `version`: ten uint32 settings, then legacy timeline
// values for version 1 only, then flicker, glow width and the random flag, then a
// DS_StringGenerator level header with start and end, and finally the generator levels.
Bytes lightningRecord(int version) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    for (std::uint32_t v : {6u, 5u, 100u, 7u, 40u, 20u, 50u, 3u, 2u, 1u}) w.Write(v);
    // The test expects 1000 to load as a hidden minimum of 100 and 4000 as a visible maximum of
    // 400, so these legacy durations are divided by 10 on load.
    if (version < 2)
        for (std::uint32_t v : {1000u, 2000u, 3000u, 4000u, 500u, 600u, 10000u}) w.Write(v);
    w.Write(std::uint32_t{30}); // flicker
    w.Write(std::uint32_t{12}); // glow width
    w.Write(std::int32_t{1});   // random
    testing::writeLevelHeader(w, u"DS_StringGenerator", 1);
    for (float f : {10.0f, 20.0f, 0.0f, 200.0f, 220.0f, 0.0f}) w.Write(f);
    writeGeneratorLevels(w);
    return bytes;
}

// Both versions must consume every byte and give the same settings. Only the current version is
// expected to write back identical bytes.
TEST(LightningRecord, EveryVersionLoadsAndTheCurrentOneWritesBack) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        // Starts at 99 so the check below fails unless readRecord really reports the bytes left
        // over.
        std::size_t left = 99;
        const auto l = readRecord<DS_LightningGN>(lightningRecord(version), version, &left);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(l.coreWidth.Get(), 6u);
        EXPECT_EQ(l.iterations.Get(), 5u);
        EXPECT_FLOAT_EQ(l.jaggedness.Scaled(), 0.4f);
        EXPECT_EQ(l.seed.Get(), 7u);
        EXPECT_FLOAT_EQ(l.branchLengthRatio.Scaled(), 0.4f);
        EXPECT_FLOAT_EQ(l.branchAngle.Scaled(), 20 * 0.015707964f);
        EXPECT_FLOAT_EQ(l.thicknessStart.Scaled(), 0.5f);
        EXPECT_EQ(l.thirdLevelBranches.Get(), 1u);
        EXPECT_FLOAT_EQ(l.flicker.Scaled(), 0.3f);
        EXPECT_EQ(l.glowWidth.Get(), 12u);
        EXPECT_EQ(l.random.Get(), 1);
        EXPECT_EQ(l.start.Get(), (Vec3{10, 20, 0}));
        EXPECT_EQ(l.end.Get(), (Vec3{200, 220, 0}));
        EXPECT_EQ(l.name, u"Bolt");
        if (version == 1) {
            EXPECT_EQ(l.timeLine.hidden.minimum.Get(), 100u) << "legacy durations divided by 10";
            EXPECT_EQ(l.timeLine.visible.maximum.Get(), 400u);
            EXPECT_FLOAT_EQ(l.timeLine.fadeOut.Seconds(), 0.6f);
        }
    }
    // Round-trips version 2 alone; version 1's layout is only read.
    const Bytes bytes = lightningRecord(2);
    DS_LightningGN l = readRecord<DS_LightningGN>(bytes, 2);
    EXPECT_EQ(writeRecord(l, 2), bytes);
}

// A bolt along x from the origin to 100 with full jaggedness and full taper. `random` 1 draws from
// the shared generator, and 0 uses a private generator seeded with `seed`.
DS_LightningGN straightBolt(std::uint32_t iterations, std::int32_t random, std::uint32_t seed) {
    DS_LightningGN l;
    l.start.SetIfChanged({0, 0, 0});
    l.end.SetIfChanged({100, 0, 0});
    l.jaggedness.SetIfChanged(100);
    l.iterations.SetIfChanged(iterations);
    l.thicknessStart.SetIfChanged(100);
    l.random.SetIfChanged(random);
    l.seed.SetIfChanged(seed);
    return l;
}

// One iteration splits the line into three segments, giving four points. Thickness tapers from
// 0.75 to 0 and delay runs from 1 to 0. Private seed 1 matches the shared generator after
// RandomSeed(1), so both cases expect the same points. Zero iterations leaves only A and a point
// at 67.
TEST(Lightning, BoltFromKnownRandomValues) {
    struct Case {
        const char* name;
        std::uint32_t iterations;
        std::int32_t random;
        std::uint32_t seed;
        std::vector<Vec3> points;
        std::vector<float> thickness, delay;
    };
    const std::vector<Vec3> once{{0, 0, 0}, {33.5f, 0.03353f, 0}, {66.5f, 0.03353f, 0}, {100, 0, 0}};
    const Case cases[] = {
        {"iterations 1 on the shared generator", 1, 1, 0, once, {0.75f, 0.5f, 0.25f, 0}, {1, 2 / 3.f, 1 / 3.f, 0}},
        {"iterations 1 seeded privately with 1", 1, 0, 1, once, {0.75f, 0.5f, 0.25f, 0}, {1, 2 / 3.f, 1 / 3.f, 0}},
        {"iterations 0: A and two thirds of the way", 0, 1, 0, {{0, 0, 0}, {67, 0, 0}}, {0.5f, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reseeds before each case so every case starts from the same shared sequence.
        RandomSeed(1);
        DS_LightningGN l = straightBolt(c.iterations, c.random, c.seed);
        l.BuildBolt();
        ASSERT_EQ(l.bolt.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(l.bolt[i].position.x, c.points[i].x, 1e-4f) << i;
            EXPECT_NEAR(l.bolt[i].position.y, c.points[i].y, 1e-5f) << i;
            EXPECT_NEAR(l.bolt[i].thickness, c.thickness[i], 1e-6f) << i;
            EXPECT_NEAR(l.bolt[i].delay, c.delay[i], 1e-6f) << i;
            EXPECT_TRUE(l.bolt[i].branch.empty());
        }
        // The test expects 41 as the shared generator's next value after RandomSeed(1) when
        // nothing drew from it. A privately seeded build must therefore not touch it.
        if (c.random == 0) {
            EXPECT_EQ(RandomNext(), 41) << "the shared generator is left alone";
        }
    }
}

// Builds twice with private seed 99, reseeding the shared generator in between, and expects the
// same points and branch sizes both times. Each branch must start at its root point with the
// root's delay and no more than its thickness, and every branch is expected to hold 64 points.
TEST(Lightning, SeededBoltsRepeatAndBranchesFollowTheirRoots) {
    DS_LightningGN l = straightBolt(6, 0, 99);
    l.firstLevelBranches.SetIfChanged(4);
    l.secondLevelBranches.SetIfChanged(3);
    l.thirdLevelBranches.SetIfChanged(2);
    l.branchLengthRatio.SetIfChanged(60);
    l.branchAngle.SetIfChanged(25);
    l.BuildBolt();
    const std::vector<LightningPoint> first = l.bolt;
    RandomSeed(5); // the shared generator has no say
    l.BuildBolt();
    ASSERT_EQ(l.bolt.size(), first.size());
    int branches = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(l.bolt[i].position, first[i].position);
        ASSERT_EQ(l.bolt[i].branch.size(), first[i].branch.size());
        if (first[i].branch.empty()) continue;
        ++branches;
        EXPECT_EQ(first[i].branch.front().position, first[i].position) << "a branch starts at its root";
        EXPECT_FLOAT_EQ(first[i].branch.front().delay, first[i].delay);
        EXPECT_LE(first[i].branch.front().thickness, first[i].thickness + 1e-6f);
        EXPECT_EQ(first[i].branch.size(), std::size_t{64}) << "one pass fewer than the main bolt";
    }
    EXPECT_GE(branches, 1);

    // With no first-level branches there are none at all.
    l.firstLevelBranches.SetIfChanged(0);
    // Rebuilds in place, so this also checks that branches from the previous build are cleared.
    l.BuildBolt();
    for (const auto& p : l.bolt) EXPECT_TRUE(p.branch.empty());
}

// Phases as the case names give them: 0 visible, 1 hidden, 2 fading in, 3 fading out. Fading in
// lights points whose delay exceeds 1 - alpha and darkens those further back. Hidden returns
// alpha, so 0.4 gives 0.4. Fading out squares alpha, so 0.5 gives 0.25.
TEST(Lightning, BrightnessInEachPhase) {
    struct Case {
        const char* name;
        int phase;
        float alpha, delay, flicker;
        double time;
        float expected;
    };
    const Case cases[] = {
        {"fading in, delay above 1 - alpha: fully lit", 2, 0.5f, 0.6f, 0, 0, 1.0f},
        {"fading in, delay 0.3 at alpha 0.5", 2, 0.5f, 0.3f, 0, 0, 0.402f},
        {"fading in, far from the start: dark", 2, 0.1f, 0.1f, 0, 0, 0.0f},
        {"hidden: alpha", 1, 0.4f, 0.5f, 0, 0, 0.4f},
        {"fading out: alpha squared", 3, 0.5f, 0.5f, 0, 0, 0.25f},
        {"visible without flicker: exactly 1", 0, 1.0f, 0.5f, 0, 12.3, 1.0f},
        {"a NaN alpha counts as 0", 3, std::nanf(""), 0.5f, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(DS_LightningGN::BoltBrightness(c.phase, c.alpha, c.delay, c.flicker, c.time), c.expected, 1e-5f);
    }
    // The flicker still moves after a year of play.
    for (double base : {10.0, 2.5e7, 3.2e7}) {
        SCOPED_TRACE(base);
        float low = 1, high = 0;
        for (int f = 0; f < 60; ++f) {
            const float b = DS_LightningGN::BoltBrightness(0, 1, 0, 1, base + f * 0.016);
            ASSERT_TRUE(b >= 0.0f && b <= 1.0f);
            low = std::min(low, b), high = std::max(high, b);
        }
        EXPECT_GT(high - low, 0.05f);
    }
}

TEST(Lightning, TaperedQuadsWithEndCapsAndGlow) {
    RandomSeed(1);
    DS_LightningGN d = straightBolt(1, 0, 1);
    d.coreWidth.SetIfChanged(10);
    d.glowWidth.SetIfChanged(30);
    d.thicknessStart.SetIfChanged(0); // the same thickness everywhere
    // vertices(0) reads the core batch and vertices(1) the glow batch.
    GeneratorRun<DS_LightningGN> bolt(d);
    bolt.object->Update(0.1);
    ASSERT_EQ(bolt.generator->bolt.size(), 4u);
    const auto core = bolt.vertices(0), glow = bolt.vertices(1);
    ASSERT_EQ(core.size(), 4u * 5) << "three segments and two caps";
    ASSERT_EQ(glow.size(), 4u * 3);
    // The start cap reaches half the core width back from A; the first segment is 10 wide.
    EXPECT_NEAR(core[0].x, -5.0f, 1e-2f);
    EXPECT_NEAR(std::abs(core[4].y - core[5].y), 10.0f, 1e-2f);
    EXPECT_NEAR(std::abs(glow[0].y - glow[1].y), 30.0f, 1e-2f);
    // u runs on along the bolt by segment length / core width.
    EXPECT_NEAR(core[6].u - core[4].u, 3.35f, 1e-3f);
    EXPECT_NEAR(core[19].x, 105.0f, 1e-2f) << "the end cap reaches past B";
}

// Each case starts from a three-iteration bolt on the shared generator and is updated three times.
// Both batches must stay within kMaxSpritesPerBuffer, and every x, y, u and v must be finite.
TEST(Lightning, HostileSettingsStayFiniteAndBounded) {
    struct Case {
        const char* name;
        std::function<void(DS_LightningGN&)> set;
    };
    const Case cases[] = {
        {"iterations below the branch depth",
         [](DS_LightningGN& l) {
             l.iterations.SetIfChanged(0);
             l.firstLevelBranches.SetIfChanged(5), l.secondLevelBranches.SetIfChanged(5);
             l.thirdLevelBranches.SetIfChanged(5), l.branchLengthRatio.SetIfChanged(50);
         }},
        {"iterations far beyond any budget", [](DS_LightningGN& l) { l.iterations.SetIfChanged(4000000000u); }},
        {"start and end coincide",
         [](DS_LightningGN& l) {
             l.end.SetIfChanged({0, 0, 0});
         }},
        {"branches of length 0",
         [](DS_LightningGN& l) { l.firstLevelBranches.SetIfChanged(50), l.branchLengthRatio.SetIfChanged(0); }},
        {"core width 0", [](DS_LightningGN& l) { l.coreWidth.SetIfChanged(0); }},
        {"every branch count huge",
         [](DS_LightningGN& l) {
             l.iterations.SetIfChanged(40);
             l.firstLevelBranches.SetIfChanged(4000000000u), l.secondLevelBranches.SetIfChanged(4000000000u);
             l.thirdLevelBranches.SetIfChanged(4000000000u), l.branchLengthRatio.SetIfChanged(100);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DS_LightningGN d = straightBolt(3, 1, 0);
        d.coreWidth.SetIfChanged(8);
        d.glowWidth.SetIfChanged(20);
        c.set(d);
        GeneratorRun<DS_LightningGN> bolt(d);
        for (int f = 1; f <= 3; ++f) bolt.object->Update(f * 0.05);
        for (std::size_t b = 0; b < 2; ++b) {
            EXPECT_LE(bolt.runtime->Batches()[b].count, kMaxSpritesPerBuffer);
            for (const PCT& v : bolt.vertices(b))
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v));
        }
    }
}

// Timeline mode 1 is run for 600 frames of 0.02 s while point 8 is watched. A change between
// frames counts as a rebuild, and the generator must not be shown while the timeline is in phase
// 1.
TEST(Lightning, RebuiltWhenComingBackFromHidden) {
    RandomSeed(1);
    DS_LightningGN d = straightBolt(4, 1, 0);
    d.coreWidth.SetIfChanged(4);
    d.timeLine.mode.SetIfChanged(1);
    GeneratorRun<DS_LightningGN> bolt(d);
    std::vector<Vec3> seen;
    int rebuilds = 0;
    for (int f = 1; f <= 600; ++f) {
        bolt.object->Update(f * 0.02);
        // at() throws if the bolt has fewer than nine points, which fails the test.
        const Vec3 middle = bolt.generator->bolt.at(8).position;
        if (!seen.empty() && !(seen.back() == middle)) ++rebuilds;
        seen.push_back(middle);
        if (bolt.generator->timeLine.CurrentPhase() == 1) {
            EXPECT_FALSE(bolt.generator->shown);
        }
    }
    EXPECT_GE(rebuilds, 1) << "a random bolt comes back new";
    // Resetting the timeline must also clear the last update time.
    bolt.generator->ResetTimeline();
    EXPECT_EQ(bolt.generator->lastTime, 0.0);
}

} // namespace
} // namespace corvanne
