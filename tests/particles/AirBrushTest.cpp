/*
 * Tests the air-brush particle generators: reading and writing their records across versions,
 * refusing counts the bytes cannot hold, and the runtime behaviour of twinkling stars, bling,
 * aurora and the custom air brush. Records are built with the support writers and read with
 * readRecord, which can also report how many bytes were left over. Runtime tests create the object
 * with CreateRuntimeObject on a RecordingDevice, call Update with absolute times, and inspect the
 * batches of quads, or the ranges a RecordingLayer collects on Render. The last test rebuilds
 * every quad with plain sine formulas and compares it with the generators' output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "base/Angles.h"
#include "document/Archive.h"
#include "document/LoadError.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "particles/AirBrush.h"
#include "particles/GeneratorTestSupport.h"
#include "support/DocumentBuilders.h"
#include "support/TestLayers.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::readRecord;
using testing::RecordingLayer;
using testing::writeRecord;

// Writes the generator levels that every record here ends with: one texture entry and the name.
// The three flag fields get a fixed filler value that no test checks.
void writeGeneratorLevels(DS_IOF_W& w) {
    testing::writeGeneratorLevels(w, {.textures = {{u"common_res.dll", 132}},
                                      .blendMode = 0xCDCDCDCD,
                                      .flipVertical = 0xCDCDCDCD,
                                      .flipHorizontal = 0xCDCDCDCD,
                                      .name = u"Twinkling stars"});
}

// A twinkling-stars record whose air-brush level has `version` and dabs of `pairs` value pairs.
Bytes starsRecord(int version, std::uint32_t pairs, int dabCount) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    w.Write(std::uint32_t{100}); // twinkle speed
    // The version in this level header decides how much each dab holds.
    testing::writeLevelHeader(w, u"DS_AirBrush", version);
    // Brush size 8, then the dab count as a signed integer.
    w.Write(std::uint32_t{8});
    w.Write(std::int32_t{dabCount});
    for (int d = 0; d < dabCount; ++d) {
        // Dab d sits at x = 10 * (d + 1), y 5, z 0, so dab 1 is at (20,5,0).
        for (float f : {10.0f * static_cast<float>(d + 1), 5.0f, 0.0f}) w.Write(f);
        // Version 1 dabs hold only their position.
        if (version < 2) continue;
        // From version 2 on, a pair count follows. Version 2 writes one float per pair and version
        // 3 writes two.
        w.Write(pairs);
        for (std::uint32_t i = 0; i < pairs; ++i) {
            w.Write(0.1f * static_cast<float>(i + 1));              // value i
            if (version > 2) w.Write(2.0f + static_cast<float>(i)); // value 5 + i
        }
    }
    writeGeneratorLevels(w);
    return bytes;
}

TEST(AirBrushRecord, DabValuesOfEveryVersion) {
    struct Case {
        const char* name;
        int version;
        std::uint32_t pairs;
        std::array<float, 10> values;
    };
    // Pair i carries value i as 0.1 * (i + 1) and, from version 3, value 5 + i as 2 + i. Version 1
    // keeps the defaults. Version 2 also sets value 9 to 0. With three pairs, values 0 to 2 and 5
    // to 7 are set, values 3 and 4 keep their default 0, and values 8 and 9 keep 1. With seven or
    // nine pairs every pair is read, but only the first five are kept.
    const Case cases[] = {
        {"version 1: positions only, the defaults stay", 1, 0, {0, 1, 1, 0, 0, 1, 1, 1, 1, 1}},
        {"version 2: values 0 to 4 only, value 9 becomes 0", 2, 5, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1, 1, 1, 1, 0}},
        {"version 3: five pairs", 3, 5, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 2, 3, 4, 5, 6}},
        {"version 3: three pairs", 3, 3, {0.1f, 0.2f, 0.3f, 0, 0, 2, 3, 4, 1, 1}},
        // More pairs than a dab holds: all are read, the first five kept.
        {"version 3: more pairs than a dab holds", 3, 7, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 2, 3, 4, 5, 6}},
        {"version 2: more pairs than a dab holds", 2, 9, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1, 1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // left starts at 99, so the check shows that readRecord really set it.
        std::size_t left = 99;
        // This is version 1 of the stars record itself; the air-brush level carries its own
        // version inside.
        const DS_TwinklingStars stars = readRecord<DS_TwinklingStars>(starsRecord(c.version, c.pairs, 2), 1, &left);
        EXPECT_EQ(left, 0u) << "the following record stays aligned";
        ASSERT_EQ(stars.dabs.size(), 2u);
        EXPECT_EQ(stars.dabs[1].position, (Vec3{20.0f, 5.0f, 0.0f}));
        // The start position is not in the bytes and stays zero.
        EXPECT_EQ(stars.dabs[1].startPosition, Vec3{});
        for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(stars.dabs[1].values[i], c.values[i]) << "value " << i;
        EXPECT_EQ(stars.brushSize.Get(), 8u);
        // The stored speed of 100 reads back with Scaled 2.0.
        EXPECT_FLOAT_EQ(stars.twinkleSpeed.Scaled(), 2.0f);
        EXPECT_EQ(stars.colour1.colour.Get(), 0x00FFCC99u);
        EXPECT_EQ(stars.name, u"Twinkling stars");
    }
    // The current version writes back what it read.
    const Bytes bytes = starsRecord(3, 5, 3);
    DS_TwinklingStars stars = readRecord<DS_TwinklingStars>(bytes, 1);
    EXPECT_EQ(writeRecord(stars, 1), bytes);
}

TEST(AirBrushRecord, CountsTheBytesCannotHoldAreRefused) {
    struct Case {
        const char* name;
        std::uint32_t dabs, pairs;
        const char* message;
    };
    // Each claimed count is far larger than the bytes after it can hold. The error message must
    // name the list and the claimed count.
    const Case cases[] = {{"a million dabs", 1000000, 5, "List \"dabs\" claims 1000000"},
                          {"seventy million value pairs", 1, 70000000, "List \"values\" claims 70000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        DS_IOF_W w(bytes);
        w.Write(std::uint32_t{100});
        testing::writeLevelHeader(w, u"DS_AirBrush", 3);
        w.Write(std::uint32_t{8});
        w.Write(c.dabs);
        for (float f : {1.0f, 2.0f, 0.0f}) w.Write(f);
        w.Write(c.pairs);
        // Ten floats follow: enough for one dab with five pairs, and far short of either claim.
        for (int i = 0; i < 10; ++i) w.Write(0.5f);
        try {
            readRecord<DS_TwinklingStars>(bytes, 1);
            // Reached only if no LoadError was thrown.
            ADD_FAILURE() << "a count past the end was read";
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(BlingRecord, VersionOneLeavesRotationAndMinimumAtZero) {
    // Bling's own fields come first: three integers in both versions and two more from version 2
    // on. 60 reads as a cycle speed of 1.2, 40 as a shrink of 0.4 s and 30 as a grow of 0.3 s.
    // Version 2 reads 100 and 25 as 2.0 and 0.25, while version 1 leaves both at 0.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        Bytes bytes;
        DS_IOF_W w(bytes);
        for (std::uint32_t v : {60u, 40u, 30u}) w.Write(v);
        if (version > 1)
            for (std::uint32_t v : {100u, 25u}) w.Write(v);
        testing::writeLevelHeader(w, u"DS_AirBrush", 3);
        w.Write(std::uint32_t{16});
        // No dabs.
        w.Write(std::int32_t{0});
        writeGeneratorLevels(w);
        std::size_t left = 99;
        DS_Bling bling = readRecord<DS_Bling>(bytes, version, &left);
        EXPECT_EQ(left, 0u);
        EXPECT_FLOAT_EQ(bling.cycleSpeed.Scaled(), 1.2f);
        EXPECT_FLOAT_EQ(bling.shrinkTime.Seconds(), 0.4f);
        EXPECT_FLOAT_EQ(bling.growTime.Seconds(), 0.3f);
        EXPECT_FLOAT_EQ(bling.rotationSpeed.Scaled(), version > 1 ? 2.0f : 0.0f);
        EXPECT_FLOAT_EQ(bling.minimumSize.Scaled(), version > 1 ? 0.25f : 0.0f);
    }
}

// 60 stars like the built-in scene: base size about 0.83, twinkle factor 2.
struct StarField {
    gfx::RecordingDevice device;
    RecordingLayer layer{device};
    std::unique_ptr<DS_ABObj> object;
    DS_ParticlesObj* runtime = nullptr;
    DS_TwinklingStars* stars = nullptr;

    // Places 60 dabs 10 pixels apart at y 20, creates the runtime object, and points stars at the
    // generator the runtime holds rather than at the local d, so the tests see what the runtime
    // changes.
    explicit StarField(std::uint32_t speed = 100) {
        DS_TwinklingStars d;
        d.twinkleSpeed.SetIfChanged(speed);
        d.colour1.colour.SetIfChanged(0x00FFCC99u);
        for (int i = 0; i < 60; ++i) {
            GeneratorParticle& dab = d.dabs.emplace_back(Vec3{static_cast<float>(i * 10), 20.0f, 0.0f});
            // Values 1 and 2 start at the base size 0.83 that the statistics below measure
            // against.
            dab.values[1] = dab.values[2] = 0.83f;
        }
        object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
        runtime = static_cast<DS_ParticlesObj*>(object.get());
        stars = static_cast<DS_TwinklingStars*>(&runtime->Generator());
    }
    // The twinkle is each dab's first process. dynamic_cast on a reference throws std::bad_cast if
    // the process is of another type.
    PTwinkle& twinkle(std::size_t i) { return dynamic_cast<PTwinkle&>(*stars->dabs.at(i).processes.at(0)); }
};

TEST(TwinklingStars, TwinkleStatisticsOnTheSharedGenerator) {
    RandomSeed(1);
    StarField field;
    const double frame = 0.01;
    // After the first update every timer reads 0. The loop below treats a timer of 0 as a check
    // made on that frame.
    field.object->Update(frame);
    for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(field.twinkle(i).timer, 0.0f) << "the first step already checks";

    int checks = 0, flashes = 0;
    double flashFactorSum = 0, restGapSum = 0;
    int restGaps = 0, flashGaps = 0;
    double flashGapSum = 0;
    // For each dab, remembers when it was last checked and whether it was flashing then, meaning
    // larger than the base, so each gap is filed under the phase that came before it.
    std::vector<double> lastCheck(60, frame);
    std::vector<bool> lastWasFlash(60, false);
    for (std::size_t i = 0; i < 60; ++i) lastWasFlash[i] = field.stars->dabs[i].values[1] > 0.83f;
    for (int f = 2; f <= 12000; ++f) { // two minutes
        const double t = f * frame;
        field.object->Update(t);
        for (std::size_t i = 0; i < 60; ++i) {
            // A nonzero timer means this dab was not checked on this frame.
            if (field.twinkle(i).timer != 0.0f) continue;
            const float size = field.stars->dabs[i].values[1];
            ++checks;
            (lastWasFlash[i] ? flashGapSum : restGapSum) += t - lastCheck[i];
            ++(lastWasFlash[i] ? flashGaps : restGaps);
            lastWasFlash[i] = size > 0.83f;
            if (lastWasFlash[i]) {
                ++flashes;
                flashFactorSum += size / 0.83f;
                // A flash is at most 1.5 times the base.
                ASSERT_LE(size, 0.83f * 1.5f + 1e-5f);
            } else {
                ASSERT_FLOAT_EQ(size, 0.83f) << "a rest returns to the base";
            }
            lastCheck[i] = t;
        }
    }
    ASSERT_GT(checks, 5000);
    // About one check in three is a flash, and flash factors average 1.25, the middle of 1.0 to
    // 1.5.
    EXPECT_NEAR(static_cast<double>(flashes) / checks, 1.0 / 3.0, 0.02) << "one check in three flashes";
    EXPECT_NEAR(flashFactorSum / flashes, 1.25, 0.02) << "flashes spread evenly over 1.0 to 1.5";
    // At factor 2 a flash lasts 0.1 s and a rest 0.1 to 1.25 s (0.675 s on average), each plus
    // at most one frame before the check notices.
    EXPECT_NEAR(flashGapSum / flashGaps, 0.105, 0.01);
    // 0.675 s plus up to one 0.01 s frame gives about 0.68.
    EXPECT_NEAR(restGapSum / restGaps, 0.68, 0.04);
}

TEST(TwinklingStars, SpeedZeroStillTwinklesAtFactorOne) {
    StarField field(0);
    field.object->Update(0.1);
    // A stored speed of 0 still steps 0.1 for a 0.1 s update, the same as factor 1.
    EXPECT_FLOAT_EQ(field.stars->twinkleSpeed.Step(), 0.1f);
}

TEST(TwinklingStars, QuadsFollowTheDabsAndDrawStraightOntoTheLayer) {
    RandomSeed(1);
    StarField field;
    field.object->Update(0.01);
    // Batch 0 holds one quad per dab.
    const auto& batch = field.runtime->Batches().at(0);
    ASSERT_EQ(batch.count, 60u);
    // A star at rest is 8 x 0.83 pixels wide around its dab; a flashing one up to 1.5 times that.
    for (std::size_t i = 0; i < 60; ++i) {
        const QuadBounds& b = batch.bounds[i];
        const float size = 8.0f * field.stars->dabs[i].values[1];
        EXPECT_NEAR(b.width, size, 1e-3f);
        // Each quad is centred on its dab's x.
        EXPECT_NEAR(b.x + b.width / 2, static_cast<float>(i * 10), 1e-3f);
        EXPECT_GE(size, 8.0f * 0.83f - 1e-4f);
        EXPECT_LE(size, 8.0f * 0.83f * 1.5f + 1e-4f);
    }
    const auto bytes = batch.vertices->contents();
    PCT first;
    std::memcpy(&first, bytes.data(), sizeof(first));
    // The top byte 0xD4 is 0.83 * 255 = 211.65 rounded to 212. The colour bytes are swapped as in
    // the device colour test.
    EXPECT_EQ(first.color, 0xD499CCFFu) << "colour 0xFFCC99 as red 0x99, green 0xCC, blue 0xFF; alpha 0.83";

    // No texture: nothing drawn. A texture: one range of 60 quads, no effect.
    field.object->Render(field.layer);
    // No texture is loaded yet, so Render adds no range.
    EXPECT_TRUE(field.layer.ranges.empty());
    TextureSet set;
    set.textures.push_back(field.device.createTexture(gfx::TextureDesc{4, 4}));
    // With one texture set, Render draws a single range of 60 quads with no effect.
    field.stars->loadedTextures = {set};
    field.object->Render(field.layer);
    ASSERT_EQ(field.layer.ranges.size(), 1u);
    EXPECT_EQ(field.layer.ranges[0].count, 60u);
    EXPECT_EQ(field.layer.ranges[0].effect, nullptr);
}

// Two dabs, at (50,50) and at (10,10), with brush size 10. grow and shrink are in hundredths of a
// second.
DS_Bling makeBling(std::uint32_t grow, std::uint32_t shrink) {
    DS_Bling b;
    b.growTime.SetIfChanged(grow);
    b.shrinkTime.SetIfChanged(shrink);
    b.brushSize.SetIfChanged(10);
    b.AddDab({50.0f, 50.0f, 0.0f}, 1.0f, 0, 0, 0);
    b.AddDab({10.0f, 10.0f, 0.0f}, 2.0f, 0, 0, 0);
    return b;
}

TEST(Bling, GrowsShrinksAndRecyclesInPlace) {
    DS_Bling b = makeBling(100, 200); // 1 s up, 2 s down
    GeneratorParticle& dab = b.dabs[0];
    // SetUpCycle gives the dab its three processes. Their addresses are kept to check the
    // recycling below.
    b.SetUpCycle(dab);
    const PProcess* processes[3] = {dab.processes[0].get(), dab.processes[1].get(), dab.processes[2].get()};
    float peak = 0;
    bool died = false;
    for (int f = 1; f <= 400 && !died; ++f) {
        // ApplyProcesses returns false when the cycle ends; 400 steps of 0.01 s cover the 3 s
        // cycle.
        died = !dab.ApplyProcesses(0.01f);
        peak = std::max(peak, dab.values[1]);
        // After 100 steps, which is 1 s, the growing is complete.
        if (f == 100) {
            EXPECT_NEAR(dab.values[1], 1.0f, 0.02f) << "full size after the grow time";
        }
    }
    EXPECT_TRUE(died);
    EXPECT_NEAR(peak, 1.0f, 0.02f);
    EXPECT_NEAR(dab.values[1], 0.0f, 0.02f) << "back to nothing at the end of the cycle";
    // A second SetUpCycle resets values 0 and 1 to 0 and reuses the same process objects.
    b.SetUpCycle(dab);
    EXPECT_EQ(dab.values[0], 0.0f);
    EXPECT_EQ(dab.values[1], 0.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dab.processes[i].get(), processes[i]) << "recycled without allocating";
}

TEST(Bling, FrameLoopStepsEachDabAsItsProcessesDo) {
    struct Case {
        const char* name;
        std::uint32_t grow, shrink;
    };
    // Grow and shrink in hundredths of a second, with a zero phase on each side.
    const Case cases[] = {{"both phases", 30, 50}, {"no growing", 0, 40}, {"no shrinking", 25, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::RecordingDevice device;
        DS_Bling d = makeBling(c.grow, c.shrink);
        // Dabs enough for whole groups of the frame loop and a part one.
        for (int i = 0; i < 150; ++i) d.AddDab({5.0f * static_cast<float>(i), 0.0f, 0.0f}, 1.0f, 0, 0, 0);
        // 152 dabs in all: the two from makeBling and the 150 added above.
        auto object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
        auto& bling = static_cast<DS_Bling&>(static_cast<DS_ParticlesObj&>(*object).Generator());
        // A copy of the runtime's dabs, stepped here by their own processes with the generator's
        // step. Whatever the frame loop does, it must give exactly the same values.
        std::vector<GeneratorParticle> byProcesses = bling.dabs; // the same cycles, run by the processes
        for (int frame = 1; frame <= 120; ++frame) {
            // Updates every 0.021 s.
            object->Update(frame * 0.021);
            // The step the runtime has just used.
            const float dt = bling.cycleSpeed.Step();
            for (std::size_t i = 0; i < byProcesses.size(); ++i) {
                // A dab whose cycle has ended is set up again; the equality below requires the
                // runtime to do the same.
                if (!byProcesses[i].ApplyProcesses(dt)) bling.SetUpCycle(byProcesses[i]);
                ASSERT_EQ(bling.dabs[i].values, byProcesses[i].values) << "frame " << frame << ", dab " << i;
            }
        }
    }
}

TEST(Bling, ZeroLengthPhasesAreSkipped) {
    struct Case {
        const char* name;
        std::uint32_t grow, shrink;
        float minSize, maxSize;
    };
    // With one phase of zero length the size must stay finite and within 0..1. With both phases
    // zero it must stay at 1.
    const Case cases[] = {{"no growing", 0, 100, 0.0f, 1.0f},
                          {"no shrinking", 100, 0, 0.0f, 1.0f},
                          {"neither growing nor shrinking", 0, 0, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::RecordingDevice device;
        DS_Bling d = makeBling(c.grow, c.shrink);
        auto object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
        auto& runtime = static_cast<DS_ParticlesObj&>(*object);
        auto& b = static_cast<DS_Bling&>(runtime.Generator());
        for (int f = 1; f <= 300; ++f) {
            object->Update(f * 0.01);
            for (const auto& dab : b.dabs) {
                ASSERT_TRUE(std::isfinite(dab.values[0]) && std::isfinite(dab.values[1]));
                ASSERT_GE(dab.values[1], c.minSize - 0.02f);
                ASSERT_LE(dab.values[1], c.maxSize + 0.02f);
            }
            // Batch 1's bounds are checked as well, so a phase of zero length cannot produce an
            // infinite or NaN quad.
            for (const auto& bounds : runtime.Batches().at(1).bounds)
                ASSERT_TRUE(std::isfinite(bounds.x) && std::isfinite(bounds.width));
        }
    }
}

TEST(Bling, TwoBatchesWithBothColoursJoinedInTheMask) {
    gfx::RecordingDevice device;
    // Lets the device take effects that were not registered with it.
    device.setAcceptUnregisteredEffects(true);
    RecordingLayer layer{device};
    DS_Bling d = makeBling(100, 100);
    d.colour1.colour.SetIfChanged(0x000000FFu);
    d.colour2.colour.SetIfChanged(0x00FF0000u);
    d.colour2.transparency.SetIfChanged(50);
    d.rotationSpeed.SetIfChanged(50);
    auto object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
    auto& runtime = static_cast<DS_ParticlesObj&>(*object);
    object->Update(0.1);
    // Bling draws two batches, each with one quad per dab.
    ASSERT_EQ(runtime.Batches().size(), 2u);
    for (const auto& batch : runtime.Batches()) ASSERT_EQ(batch.count, 2u);
    // The top byte holds opacity, so only the colour bytes are compared. Colour 1, 0x0000FF, comes
    // out as 0xFF0000 with its bytes swapped, and colour 2 the other way round.
    auto colourOf = [&](std::size_t batch) {
        PCT v;
        std::memcpy(&v, runtime.Batches()[batch].vertices->contents().data(), sizeof(v));
        return v.color & 0x00FFFFFFu;
    };
    EXPECT_EQ(colourOf(0), 0x000000FFu) << "the halo in colour 2 (blue)";
    EXPECT_EQ(colourOf(1), 0x00FF0000u) << "the sparkle in colour 1 (red)";
    // Without effect: both batches straight onto the layer.
    auto& b = static_cast<DS_Bling&>(runtime.Generator());
    TextureSet set;
    set.textures.push_back(device.createTexture(gfx::TextureDesc{4, 4}));
    // One texture set for each batch.
    b.loadedTextures = {set, set};
    object->Render(layer);
    // Two ranges and no strips, since no effect is used.
    EXPECT_EQ(layer.ranges.size(), 2u);
    EXPECT_TRUE(layer.strips.empty());
}

// The wave speeds are set but every amplitude stays 0, so the quads never move or change size.
TEST(Aurora, WithoutAmplitudesPointsStayPut) {
    gfx::RecordingDevice device;
    DS_Aurora d;
    d.brushSize.SetIfChanged(20);
    d.rayHeight.SetIfChanged(120);
    for (auto& wave : d.waves) wave.speed.SetIfChanged(100);
    // The second AddDab argument scales the quad, and the third is the opacity checked below.
    d.AddDab({100.0f, 200.0f, 0.0f}, 1.0f, 0.5f, 0.0f, 3.0f);
    d.AddDab({300.0f, 200.0f, 0.0f}, 0.5f, 1.0f, 0.0f, 40.0f);
    auto object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
    auto& runtime = static_cast<DS_ParticlesObj&>(*object);
    for (double t : {0.1, 0.7, 2.3}) {
        object->Update(t);
        const auto& bounds = runtime.Batches().at(0).bounds;
        ASSERT_EQ(bounds.size(), 2u);
        // Brush 20 and ray height 120 are scaled by the second argument. Dab 0 is 20 x 120 centred
        // on (100,200), so x is 90 and y is 140. Dab 1, at half size, is 10 x 60, so x is 295 and
        // y is 170.
        EXPECT_EQ(bounds[0], (QuadBounds{90.0f, 140.0f, 20.0f, 120.0f}));
        EXPECT_EQ(bounds[1], (QuadBounds{295.0f, 170.0f, 10.0f, 60.0f}));
    }
    PCT v;
    std::memcpy(&v, runtime.Batches()[0].vertices->contents().data(), sizeof(v));
    // 0.5 * 255 = 127.5, written as 128.
    EXPECT_EQ(v.color >> 24, 128u) << "opacity 0.5";
}

// Per the reference formula below, wave 0 stretches the ray, wave 1 brightens it, and wave 2 sways
// its position along swayDirection.
TEST(Aurora, WavesStretchBrightenAndSway) {
    gfx::RecordingDevice device;
    DS_Aurora d;
    d.brushSize.SetIfChanged(20);
    d.rayHeight.SetIfChanged(100);
    d.swayDirection.SetIfChanged(0); // sideways
    for (auto& wave : d.waves) wave.speed.SetIfChanged(50);
    d.waves[0].amplitude.SetIfChanged(50); // +-50 % height
    d.waves[1].amplitude.SetIfChanged(100);
    d.waves[2].amplitude.SetIfChanged(30); // +-30 pixels
    d.AddDab({100.0f, 200.0f, 0.0f}, 1.0f, 0.5f, 0.0f, 0.0f);
    auto object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
    auto& runtime = static_cast<DS_ParticlesObj&>(*object);
    float minHeight = 1e9f, maxHeight = 0, minX = 1e9f, maxX = -1e9f;
    for (int f = 1; f <= 400; ++f) {
        object->Update(f * 0.05);
        const QuadBounds b = runtime.Batches()[0].bounds.at(0);
        minHeight = std::min(minHeight, b.height);
        maxHeight = std::max(maxHeight, b.height);
        minX = std::min(minX, b.x + b.width / 2);
        maxX = std::max(maxX, b.x + b.width / 2);
        EXPECT_NEAR(b.y + b.height / 2, 200.0f, 1e-3f) << "a sideways sway keeps the height";
    }
    // A ray of 100 at plus or minus 50 % spans 50 to 150. A sway of plus or minus 30 around x 100
    // spans 70 to 130.
    EXPECT_NEAR(minHeight, 50.0f, 1.0f);
    EXPECT_NEAR(maxHeight, 150.0f, 1.0f);
    EXPECT_NEAR(minX, 70.0f, 0.5f);
    EXPECT_NEAR(maxX, 130.0f, 0.5f);
    // The sway moves only the drawn quad; the dab's stored position is unchanged.
    EXPECT_EQ(d.dabs[0].position, (Vec3{100.0f, 200.0f, 0.0f}));
}

TEST(CustomAirBrush, FramesAdvanceByTheirDelaysAndNoFramesDrawNothing) {
    gfx::RecordingDevice device;
    RecordingLayer layer{device};
    DS_CustomAirBrush d;
    d.animationSpeed.SetIfChanged(100);
    d.AddDab({0, 0, 0}, 1.0f, 0, 0, 0);
    auto object = d.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
    auto& runtime = static_cast<DS_ParticlesObj&>(*object);
    auto& c = static_cast<DS_CustomAirBrush&>(runtime.Generator());
    EXPECT_EQ(runtime.Batches().at(0).count, 1u) << "the quads are built at attach";
    object->Update(0.1);
    object->Render(layer);
    // With no frame textures, Render draws nothing.
    EXPECT_TRUE(layer.ranges.empty());

    for (int i = 0; i < 3; ++i) c.frames.textures.push_back(device.createTexture(gfx::TextureDesc{4, 4}));
    // Three frames of 0.25 s each.
    c.frames.frameTimes = {0.25f, 0.25f, 0.25f};
    std::vector<std::size_t> seen;
    // With updates every 0.1 s, a frame change needs 0.3 s, which is more than 0.25 s. The first
    // change comes at 0.3 s, each frame is then seen three times, and frame 2 wraps back to 0.
    for (int f = 2; f <= 20; ++f) {
        object->Update(f * 0.1);
        seen.push_back(c.frames.frame);
    }
    // One frame change each time more than 0.25 s have passed since the last.
    const std::vector<std::size_t> expected{0, 1, 1, 1, 2, 2, 2, 0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0};
    EXPECT_EQ(seen, expected);
    object->Render(layer);
    // With textures present, one range is drawn.
    EXPECT_EQ(layer.ranges.size(), 1u);
}

// Bling and aurora build their quads from sums of angles kept per dab; the quads must be those of
// the plain formulas (one sine per angle, per frame) within float rounding.
TEST(AirBrushQuads, MatchThePlainFormulas) {
    using Reference =
        std::function<QuadBounds(const DS_TexParticleGenerator&, std::size_t batch, const GeneratorParticle&, PCT*)>;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DS_AirBrush>()> make;
        Reference reference;
    };
    // 70 dabs with four sizes and four angle offsets in value 9, so neighbouring dabs in one group
    // of the frame loop differ.
    auto bling = [] {
        auto b = std::make_unique<DS_Bling>();
        b->brushSize.SetIfChanged(12);
        b->rotationSpeed.SetIfChanged(70);
        b->minimumSize.SetIfChanged(20);
        b->colour2.transparency.SetIfChanged(40);
        const float own[] = {0.0f, 1.3f, -2.9f, 5.5f};
        for (int i = 0; i < 70; ++i) { // more than the frame loop takes in one group
            b->AddDab({30.0f * static_cast<float>(i), 40.0f, 0.25f}, 1.0f + 0.5f * static_cast<float>(i % 4), 0, 0, 0);
            b->dabs.back().values[9] = own[i % 4];
        }
        return b;
    };
    // The square's size runs from the minimum m up to 1 by value kSize, times value 6; for
    // example, m 0.2 and kSize 0.5 give 0.2 + 0.8 * 0.5 = 0.6. Rotation is the rotation clock plus
    // the dab's own offset. Batch 0 uses colour 2 and batch 1 uses colour 1, with opacity scaled
    // by the timeline's alpha.
    auto blingReference = [](const DS_TexParticleGenerator& g, std::size_t batch, const GeneratorParticle& dab,
                             PCT* quad) {
        const auto& b = static_cast<const DS_Bling&>(g);
        const float m = b.minimumSize.Scaled();
        GeneratorParticle square(dab.position);
        square.values[GeneratorParticle::kSize] =
            (m + (1.0f - m) * dab.values[GeneratorParticle::kSize]) * dab.values[6];
        square.values[GeneratorParticle::kRotation] = static_cast<float>(b.rotationSpeed.Clock() + dab.values[9]);
        const float brush = static_cast<float>(b.brushSize.Get());
        const float opacity = dab.values[GeneratorParticle::kOpacity] * b.timeLine.CurrentAlpha();
        return WriteParticleQuad(square, brush, brush, true,
                                 ParticleColour(batch == 0 ? b.colour2 : b.colour1, opacity, 1.0f), quad);
    };
    // Three waves with different speeds, amplitudes and lengths, a 30 degree sway, and four dabs
    // whose other values all differ, so their waves do not line up.
    auto aurora = [] {
        auto a = std::make_unique<DS_Aurora>();
        a->brushSize.SetIfChanged(16);
        a->rayHeight.SetIfChanged(90);
        a->swayDirection.SetIfChanged(30);
        const std::uint32_t speeds[] = {40, 90, 25}, amplitudes[] = {30, 60, 20}, lengths[] = {80, 13, 250};
        for (int k = 0; k < 3; ++k) {
            a->waves[k].speed.SetIfChanged(speeds[k]);
            a->waves[k].amplitude.SetIfChanged(amplitudes[k]);
            a->waves[k].length.SetIfChanged(lengths[k]);
        }
        for (int i = 0; i < 4; ++i)
            a->AddDab({20.0f * static_cast<float>(i), 300.0f, 0.0f}, 0.5f + 0.25f * static_cast<float>(i), 0.7f,
                      0.4f * static_cast<float>(i), 37.0f * static_cast<float>(i));
        return a;
    };
    auto auroraReference = [](const DS_TexParticleGenerator& g, std::size_t, const GeneratorParticle& dab, PCT* quad) {
        const auto& a = static_cast<const DS_Aurora&>(g);
        // Each wave is the sine of the dab's kLife value divided by the wave length, plus the
        // wave's clock reduced to one turn.
        auto wave = [&](int k) {
            const float phase = static_cast<float>(std::fmod(a.waves[k].speed.Clock(), 2.0 * std::numbers::pi));
            return std::sin(dab.values[GeneratorParticle::kLife] / a.waves[k].length.Scaled() + phase);
        };
        // The sway direction in whole degrees, taken modulo 360 and turned into radians.
        const float direction = static_cast<float>(a.swayDirection.Get() % 360u) * kPi / 180.0f;
        const float sway = a.waves[2].amplitude.Scaled() * wave(2);
        GeneratorParticle point = dab;
        point.position.x += std::cos(direction) * sway;
        point.position.y += std::sin(direction) * sway;
        // Ray height and brightness are each scaled by 1 plus amplitude times the sine, from waves
        // 0 and 1.
        const float ray = static_cast<float>(a.rayHeight.Get()) * (1.0f + a.waves[0].amplitude.Scaled() * wave(0));
        const float glow = 1.0f + a.waves[1].amplitude.Scaled() * wave(1);
        return WriteParticleQuad(point, static_cast<float>(a.brushSize.Get()), ray, true,
                                 ParticleColour(a.colour1, dab.values[GeneratorParticle::kOpacity], glow), quad);
    };
    const Case cases[] = {{"bling", bling, blingReference}, {"aurora", aurora, auroraReference}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::RecordingDevice device;
        auto object = c.make()->CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
        auto& runtime = static_cast<DS_ParticlesObj&>(*object);
        const auto& generator = static_cast<const DS_AirBrush&>(runtime.Generator());
        // Times up to 95 s let the clocks grow far beyond one turn.
        for (double t : {0.05, 1.7, 12.3, 95.0}) {
            object->Update(t);
            for (std::size_t batch = 0; batch < runtime.Batches().size(); ++batch) {
                const ParticleBatch& written = runtime.Batches()[batch];
                ASSERT_EQ(written.count, generator.dabs.size());
                const auto bytes = written.vertices->contents();
                for (std::size_t q = 0; q < written.count; ++q) {
                    PCT expected[4], actual[4];
                    const QuadBounds bounds = c.reference(generator, batch, generator.dabs[q], expected);
                    // Each quad is four PCT vertices stored one after another in the vertex
                    // buffer.
                    std::memcpy(actual, bytes.data() + q * sizeof(actual), sizeof(actual));
                    for (int v = 0; v < 4; ++v) {
                        EXPECT_NEAR(actual[v].x, expected[v].x, 1e-3f)
                            << "t " << t << ", quad " << q << ", vertex " << v;
                        EXPECT_NEAR(actual[v].y, expected[v].y, 1e-3f)
                            << "t " << t << ", quad " << q << ", vertex " << v;
                        EXPECT_EQ(actual[v].z, expected[v].z);
                        EXPECT_EQ(actual[v].u, expected[v].u);
                        EXPECT_EQ(actual[v].v, expected[v].v);
                        EXPECT_EQ(actual[v].color & 0x00FFFFFFu, expected[v].color & 0x00FFFFFFu);
                        // Alpha may differ by one step because of rounding. Colour bytes, z and
                        // texture coordinates must match exactly.
                        EXPECT_NEAR(static_cast<double>(actual[v].color >> 24), expected[v].color >> 24, 1.0);
                    }
                    EXPECT_NEAR(written.bounds[q].width, bounds.width, 1e-3f);
                    EXPECT_NEAR(written.bounds[q].height, bounds.height, 1e-3f);
                }
            }
        }
    }
}

} // namespace
} // namespace corvanne
