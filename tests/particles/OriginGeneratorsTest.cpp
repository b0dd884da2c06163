/*
 * Checks the smoke and simple firework generators, which emit from one stored position. Their
 * records are built here as their own fields, then the five origin values and position, then the
 * shared texture, generator and object levels; they must read back field by field and write back
 * unchanged. Truncated records must be refused, and the static generator level must read the same
 * at any version. Smoke tests cover pre-warm, puff motion, growth and fading, emission debt, the
 * quad budget and the drawn quads. Firework tests cover the fountain, one burst per fade cycle,
 * hostile inputs, core and halo batches and the masked drawing path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "document/Archive.h"
#include "document/LoadError.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "particles/OriginGenerators.h"
#include "particles/GeneratorTestSupport.h"
#include "support/DocumentBuilders.h"
#include "support/TestLayers.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::GeneratorRun;
using testing::readRecord;
using testing::RecordingLayer;
using testing::writeRecord;
using Kind = gfx::RecordedCall::Kind;

// The shared tail of every record here: one texture, the firework.fx effect, colour 2 with
// transparency 20, trails fully set, and the name From a point.
void writeTexLevels(DS_IOF_W& w) {
    testing::writeGeneratorLevels(w, {.textures = {{u"common_res.dll", 140}},
                                      .effect = u"firework.fx",
                                      .colour2 = 0x004080FF,
                                      .transparency2 = 20,
                                      .trail = {20, 30, 5, 40, 1},
                                      .name = u"From a point"});
}

struct OriginFields {
    // Stored defaults: lifetime 100 reads as 4 s, clock 50 as 1.0, and direction 90 as straight up
    // on the screen.
    std::uint32_t lifetime = 100, rate = 10, size = 64, direction = 90, clock = 50;
    float x = 320, y = 400, z = 0;
};

void writeOriginFields(DS_IOF_W& w, const OriginFields& o) {
    // Five unsigned values, then the position as three floats; both record kinds use this order
    // after their own fields.
    for (std::uint32_t v : {o.lifetime, o.rate, o.size, o.direction, o.clock}) w.Write(v);
    for (float f : {o.x, o.y, o.z}) w.Write(f);
}

Bytes smokeRecord(std::uint32_t wind, const OriginFields& o = {}) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    // Wind comes first in a smoke record.
    w.Write(wind);
    writeOriginFields(w, o);
    writeTexLevels(w);
    return bytes;
}

Bytes fireworkRecord(std::uint32_t n, std::uint32_t size, std::uint32_t speed, std::uint32_t halo,
                     const OriginFields& o = {}) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    // A firework record starts with source count, source size, burst speed and halo factor, in
    // that order.
    for (std::uint32_t v : {n, size, speed, halo}) w.Write(v);
    writeOriginFields(w, o);
    writeTexLevels(w);
    return bytes;
}

TEST(OriginRecords, SmokeAndFireworkReadTheirFieldsAndWriteThemBack) {
    // Starts non-zero so that a reported 0 shows the read really overwrote it.
    std::size_t left = 99;
    const Bytes smokeBytes = smokeRecord(60);
    DS_Smoke smoke = readRecord<DS_Smoke>(smokeBytes, 1, &left);
    EXPECT_EQ(left, 0u);
    // Wind 50 is still air and each unit away from it adds 2, so 60 gives 20.
    EXPECT_FLOAT_EQ(smoke.wind.Scaled(), 20.0f);
    EXPECT_FLOAT_EQ(smoke.elementLifetime.Scaled(), 4.0f);
    EXPECT_EQ(smoke.emissionRate.Get(), 10u);
    EXPECT_EQ(smoke.elementSize.Get(), 64u);
    EXPECT_EQ(smoke.direction.Get(), 90u);
    // The spread is not among the written fields, so it stays 0.
    EXPECT_EQ(smoke.direction.spread.Get(), 0u);
    EXPECT_FLOAT_EQ(smoke.clock.Scaled(), 1.0f);
    EXPECT_EQ(smoke.position.Get(), (Vec3{320.0f, 400.0f, 0.0f}));
    EXPECT_EQ(smoke.colour1.colour.Get(), 0x00FFCC99u);
    EXPECT_EQ(smoke.name, u"From a point");
    EXPECT_EQ(writeRecord(smoke), smokeBytes);

    const Bytes fireworkBytes = fireworkRecord(12, 6, 50, 75);
    DS_FireworkSimple firework = readRecord<DS_FireworkSimple>(fireworkBytes, 1, &left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(firework.sourceCount.Get(), 12u);
    EXPECT_EQ(firework.sourceSize.Get(), 6u);
    // Burst speed reads at 4 per unit: 50 gives 200, and makeFirework's 25 gives 100.
    EXPECT_FLOAT_EQ(firework.burstSpeed.Scaled(), 200.0f);
    EXPECT_FLOAT_EQ(firework.haloFactor.Scaled(), 4.0f);
    EXPECT_FLOAT_EQ(firework.gravity.Scaled(), 0.0f) << "not stored";
    // A firework reads the trail fields on its own scales.
    EXPECT_FLOAT_EQ(firework.trailLifetime.Scaled(), 0.2f);
    EXPECT_FLOAT_EQ(firework.trailRate.Scaled(), 61.0f);
    EXPECT_FLOAT_EQ(firework.trailSizeRatio.Scaled(), 0.5f);
    EXPECT_FALSE(firework.wasHidden);
    EXPECT_EQ(firework.nextBurstTime, 0.0f);
    EXPECT_EQ(writeRecord(firework), fireworkBytes);
}

TEST(OriginRecords, TruncatedRecordsAreRefused) {
    struct Case {
        const char* name;
        Bytes whole;
        bool smoke;
    };
    const Case cases[] = {{"smoke", smokeRecord(50), true}, {"firework", fireworkRecord(5, 4, 10, 25), false}};
    for (const auto& c : cases) {
        // Cuts inside the first field, partway through, and one byte short of the end must all
        // throw.
        for (std::size_t cut : {std::size_t{3}, std::size_t{20}, c.whole.size() - 1}) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            const Bytes part(c.whole.begin(), c.whole.begin() + static_cast<std::ptrdiff_t>(cut));
            if (c.smoke) {
                EXPECT_THROW(readRecord<DS_Smoke>(part, 1), LoadError);
            } else {
                EXPECT_THROW(readRecord<DS_FireworkSimple>(part, 1), LoadError);
            }
        }
    }
}

// The classes built on the static generator store its level at any version with the same layout.
class PointOnly final : public DS_ABObj_ConstructorT<PointOnly, DS_StaticGenerator> {
public:
    // An empty RenderParticles lets the static generator be built to read and write its level on
    // its own.
    void RenderParticles(DS_ABRender&, DS_ParticlesObj&) override {}
};

TEST(OriginRecords, StaticGeneratorLevelReadsTheSameAtAnyVersion) {
    // Versions 0, 1, 2 and 7 all store just the position after the header.
    for (int version : {0, 1, 2, 7}) {
        SCOPED_TRACE(version);
        Bytes bytes;
        DS_IOF_W w(bytes);
        testing::writeLevelHeader(w, u"DS_StaticGenerator", version);
        for (float f : {12.5f, -3.0f, 1.0f}) w.Write(f);
        writeTexLevels(w);
        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        PointOnly point;
        transferBase<DS_StaticGenerator>(ar, point);
        EXPECT_EQ(buffer.remaining(), 0u);
        EXPECT_EQ(point.position.Get(), (Vec3{12.5f, -3.0f, 1.0f}));
        EXPECT_EQ(point.name, u"From a point");
        // Written back with the current version, the fields unchanged.
        Bytes written;
        DS_IOF_W out(written);
        BinaryArchive writer(out);
        transferBase<DS_StaticGenerator>(writer, point);
        Bytes expected = bytes;
        // The writer is expected to put version 1 in the header whatever version was read.
        const std::int32_t one = 1;
        // The eighteen characters of the name take two bytes each after the header's first four
        // bytes, which puts the version at this offset.
        std::memcpy(expected.data() + 4 + 2 * 18, &one, 4); // the version after "DS_StaticGenerator"
        EXPECT_EQ(written, expected);
    }
}

// ---- Smoke -------------------------------------------------------------------------------------

DS_Smoke makeSmoke(std::uint32_t lifetime, std::uint32_t rate) {
    // The caller picks lifetime and rate. The rest is fixed: size 32, direction 90, clock 1.0, no
    // wind, and a grey colour at (32, 60).
    DS_Smoke d;
    d.elementLifetime.SetIfChanged(lifetime);
    d.emissionRate.SetIfChanged(rate);
    d.elementSize.SetIfChanged(32);
    d.direction.SetIfChanged(90);
    d.clock.SetIfChanged(50);
    d.wind.SetIfChanged(50);
    d.position.SetIfChanged({32.0f, 60.0f, 0.0f});
    d.colour1.colour.SetIfChanged(0x00C0C0C0u);
    return d;
}

TEST(Smoke, PreWarmShowsFiveSecondsOfPuffs) {
    struct Case {
        const char* name;
        std::uint32_t lifetime;
        std::size_t alive;
    };
    // Rate 10 at full opacity: 50 puffs over the 5 seconds; those of the last 4 seconds live on.
    const Case cases[] = {{"puffs that outlive the pre-warm: all 50 emitted", 1000, 50},
                          {"4 second puffs: about 40 alive", 100, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RandomSeed(1);
        GeneratorRun<DS_Smoke> run(makeSmoke(c.lifetime, 10), 64, 64);
        // Puffs of lifetime 1000 live 40 s, so every puff emitted is still alive and the count is
        // exact. With 4 s puffs the count may be off by one.
        if (c.lifetime == 1000) {
            EXPECT_EQ(run.generator->elements.size(), c.alive);
        } else {
            EXPECT_NEAR(static_cast<double>(run.generator->elements.size()), static_cast<double>(c.alive), 1.0);
        }
        // The pre-warm also fills batch 0 with one quad per living puff.
        EXPECT_EQ(run.runtime->Batches().at(0).count, run.generator->elements.size());
        for (const auto& puff : run.generator->elements) {
            EXPECT_GE(puff.timeLeft, 0.0f);
            // Time left never exceeds the lifetime at 0.04 s per stored unit.
            EXPECT_LE(puff.timeLeft, c.lifetime * 0.04f);
        }
    }
}

TEST(Smoke, APuffRisesGrowsAndFadesOverItsLife) {
    RandomSeed(1);
    DS_Smoke d = makeSmoke(100, 10);
    // A puff made straight from the description, outside any run.
    OriginElement puff = d.CreateElement();
    EXPECT_NEAR(puff.velocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(puff.velocity.y, -100.0f, 1e-4f) << "direction 90: straight up on the screen";
    // Puffs start at half size and fully transparent.
    EXPECT_EQ(puff.size, 0.5f);
    EXPECT_EQ(puff.opacity, 0.0f);
    float peak = 0.0f;
    int steps = 0;
    // Steps of 0.01 s run until the time left is used up; the cap of 1000 bounds the loop.
    while (puff.timeLeft >= 0.0f && steps < 1000) {
        puff.timeLeft -= 0.01f;
        puff.ApplyBehaviours(0.01f);
        ++steps;
        peak = std::max(peak, puff.opacity);
        if (steps == 80) {
            EXPECT_NEAR(puff.opacity, 3.2f, 0.05f) << "5 - 1 per second for the first 0.8 s";
        }
    }
    // A 4 s life at 0.01 s a step is 400 steps.
    EXPECT_NEAR(steps, 400, 2);
    EXPECT_NEAR(peak, 3.2f, 0.05f);
    EXPECT_NEAR(puff.opacity, 0.0f, 0.05f) << "0 at the end of its 4 seconds";
    // Size grows from 0.5 by 1 over the 4 s life.
    EXPECT_NEAR(puff.size, 1.5f, 0.01f);
    EXPECT_NEAR(puff.position.y, 60.0f - static_cast<float>(steps), 0.01f) << "100 pixels per second up";
    EXPECT_NEAR(std::hypot(puff.axisU.x, puff.axisU.y), 1.0f, 1e-3f) << "spinning keeps the axes' length";
    EXPECT_NEAR(puff.axisU.x * puff.axisV.x + puff.axisU.y * puff.axisV.y, 0.0f, 1e-3f);
}

TEST(Smoke, WindAndDirection) {
    struct Case {
        const char* name;
        std::uint32_t wind, direction;
        float acceleration;
        Vec3 velocity;
    };
    // Wind acts along x as (stored − 50) × 2, so 50 gives 0, 60 gives 20 and 0 gives −100.
    // Direction 0 sends the puff right at 100 pixels per second; direction 90 sends it up.
    const Case cases[] = {{"stored 50: no wind, straight up", 50, 90, 0.0f, {0.0f, -100.0f, 0.0f}},
                          {"stored 60: 20 pixels per second squared", 60, 90, 20.0f, {0.0f, -100.0f, 0.0f}},
                          {"stored 0: strong wind the other way, heading right", 0, 0, -100.0f, {100.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DS_Smoke d = makeSmoke(100, 10);
        d.wind.SetIfChanged(c.wind);
        d.direction.SetIfChanged(c.direction);
        const OriginElement puff = d.CreateElement();
        EXPECT_FLOAT_EQ(puff.acceleration.x, c.acceleration);
        EXPECT_NEAR(puff.velocity.x, c.velocity.x, 1e-3f);
        EXPECT_NEAR(puff.velocity.y, c.velocity.y, 1e-3f);
    }
}

TEST(Smoke, NothingIsOwedWhileNothingCanBeEmitted) {
    struct Case {
        const char* name;
        std::uint32_t lifetime, rate;
        int mode;
    };
    // Each case blocks emission from the start: the puffs are hidden during the pre-warm, the rate
    // is 0, or the lifetime is 0.
    const Case cases[] = {{"hidden at first (fade cycle)", 100, 10, 1},
                          {"rate 0", 100, 0, 0},
                          {"lifetime 0 (the default): no puffs of infinite growth", 0, 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DS_Smoke d = makeSmoke(c.lifetime, c.rate);
        d.timeLine.mode.SetIfChanged(c.mode);
        GeneratorRun<DS_Smoke> run(d, 64, 64);
        EXPECT_TRUE(run.generator->elements.empty()) << "the pre-warm emits nothing";
        EXPECT_EQ(run.generator->emissionDebt, 0.0f) << "and owes nothing";
        // Mode 0 cases run 5 s with nothing possible, then are given a lifetime and rate that
        // allow emission.
        if (c.mode == 0) {
            for (int f = 1; f <= 100; ++f) run.object->Update(f * 0.05);
            EXPECT_TRUE(run.generator->elements.empty());
            EXPECT_EQ(run.generator->emissionDebt, 0.0f);
            EXPECT_EQ(run.runtime->Batches().at(0).count, 0u);
            run.generator->elementLifetime.SetIfChanged(100);
            run.generator->emissionRate.SetIfChanged(10);
        }
        // Once emission is possible, it starts at the ordinary rate: no burst of what was owed.
        run.object->Update(5.1);
        EXPECT_LE(run.generator->elements.size(), 1u);
    }
}

TEST(Smoke, FadesOfNoLengthGiveNoNaN) {
    // A fade cycle whose fades take no time: the time line's opacity is 0 / 0 while fading.
    DS_Smoke d = makeSmoke(100, 10);
    d.timeLine.mode.SetIfChanged(1);
    d.timeLine.fadeIn.SetIfChanged(0);
    d.timeLine.fadeOut.SetIfChanged(0);
    d.timeLine.hidden.minimum.SetIfChanged(20);
    d.timeLine.hidden.maximum.SetIfChanged(20);
    d.timeLine.visible.minimum.SetIfChanged(30);
    d.timeLine.visible.maximum.SetIfChanged(30);
    GeneratorRun<DS_Smoke> run(d, 64, 64);
    // 10 s of frames pass many times through hidden and visible phases and the zero-length fades
    // between them.
    for (int f = 1; f <= 200; ++f) {
        run.object->Update(f * 0.05);
        ASSERT_TRUE(std::isfinite(run.generator->emissionDebt));
        for (const auto& puff : run.generator->elements) {
            ASSERT_TRUE(std::isfinite(puff.opacity));
            ASSERT_TRUE(std::isfinite(puff.size));
            ASSERT_TRUE(std::isfinite(puff.position.y));
        }
    }
    EXPECT_FALSE(run.generator->elements.empty()) << "the visible phases emit";
}

TEST(Smoke, AHugeRateEndsAndStaysWithinTheQuadBudget) {
    // This is the largest possible rate, yet the pre-warm is expected to stop at exactly
    // kMaxElements.
    DS_Smoke d = makeSmoke(100, std::numeric_limits<std::uint32_t>::max());
    GeneratorRun<DS_Smoke> run(d, 64, 64);
    EXPECT_EQ(run.generator->elements.size(), DS_ParticleOriginGenerator::kMaxElements);
    run.object->Update(0.1);
    EXPECT_LE(run.generator->elements.size(), DS_ParticleOriginGenerator::kMaxElements);
    // The drawn batch also stays within one buffer's sprites.
    EXPECT_LE(run.runtime->Batches().at(0).count, kMaxSpritesPerBuffer);
    for (const auto& puff : run.generator->elements) ASSERT_TRUE(std::isfinite(puff.size));
}

TEST(Smoke, TheBatchEmptiesWithTheLastPuff) {
    GeneratorRun<DS_Smoke> run(makeSmoke(25, 10), 64, 64); // 1 second puffs
    ASSERT_GT(run.runtime->Batches().at(0).count, 0u);
    // With emission stopped, 1.5 s of updates outlast every 1 s puff.
    run.generator->emissionRate.SetIfChanged(0);
    for (int f = 1; f <= 30; ++f) run.object->Update(f * 0.05);
    EXPECT_TRUE(run.generator->elements.empty());
    EXPECT_EQ(run.runtime->Batches().at(0).count, 0u) << "no stale puffs drawn";
}

TEST(Smoke, QuadsAreTurnedSquaresOfThePuffSizeWithItsOpacity) {
    RandomSeed(1);
    GeneratorRun<DS_Smoke> run(makeSmoke(100, 10), 64, 64);
    // Batch 0 holds four PCT vertices per puff, in the same order as the elements.
    const auto& batch = run.runtime->Batches().at(0);
    ASSERT_EQ(batch.count, run.generator->elements.size());
    const auto bytes = batch.vertices->contents();
    for (std::size_t q = 0; q < batch.count; ++q) {
        const OriginElement& puff = run.generator->elements[q];
        PCT quad[4];
        std::memcpy(quad, bytes.data() + q * sizeof(quad), sizeof(quad));
        // The side is the element size, 32, times the puff's size. Corners 0–1 and 0–2 each form a
        // side, and 0 and 3 are opposite corners, so their midpoint is the centre.
        const float side = 32.0f * puff.size;
        EXPECT_NEAR(std::hypot(quad[0].x - quad[1].x, quad[0].y - quad[1].y), side, 1e-2f);
        EXPECT_NEAR(std::hypot(quad[2].x - quad[0].x, quad[2].y - quad[0].y), side, 1e-2f);
        EXPECT_NEAR((quad[0].x + quad[3].x) / 2, puff.position.x, 1e-3f);
        // Vertex alpha is the opacity clamped to 0..1 and scaled to 255 in the top byte; the clamp
        // matters because opacity peaks at 3.2.
        const float alpha = std::clamp(puff.opacity, 0.0f, 1.0f);
        EXPECT_NEAR(static_cast<double>(quad[0].color >> 24), std::round(alpha * 255.0f), 1.0);
        // The low 24 bits carry colour 1 unchanged.
        EXPECT_EQ(quad[0].color & 0xFFFFFFu, 0xC0C0C0u);
    }
}

TEST(Smoke, DrawsTheFirstTextureOnlyWhenThereIsOne) {
    RandomSeed(1);
    GeneratorRun<DS_Smoke> run(makeSmoke(100, 10), 64, 64);
    RecordingLayer layer(run.device);
    run.object->Render(layer);
    // Without loaded textures, nothing is drawn.
    EXPECT_TRUE(layer.ranges.empty()) << "no texture: nothing";
    TextureSet set;
    set.textures.push_back(run.device.createTexture(gfx::TextureDesc{4, 4}));
    run.generator->loadedTextures = {set};
    run.object->Render(layer);
    ASSERT_EQ(layer.ranges.size(), 1u);
    // One range covers every puff, drawn with the first texture and no effect program.
    EXPECT_EQ(layer.ranges[0].count, run.generator->elements.size());
    EXPECT_EQ(layer.ranges[0].effect, nullptr);
}

// ---- Fireworks ---------------------------------------------------------------------------------

DS_FireworkSimple makeFirework(std::uint32_t n) {
    // The caller picks N. The rest is fixed: white cores, colour 2 set to 0x000080FF, and trails
    // on, centred at (32, 32).
    DS_FireworkSimple d;
    d.sourceCount.SetIfChanged(n);
    d.sourceSize.SetIfChanged(4);
    d.burstSpeed.SetIfChanged(25); // 100 pixels per second
    d.haloFactor.SetIfChanged(75); // 4
    d.clock.SetIfChanged(50);
    d.trailEnabled.SetIfChanged(1);
    d.trailLifetime.SetIfChanged(50); // 0.5 s
    d.trailRate.SetIfChanged(10);     // 21 per second
    d.trailSpeed.SetIfChanged(5);
    d.trailSizeRatio.SetIfChanged(5);
    d.position.SetIfChanged({32.0f, 32.0f, 0.0f});
    d.colour1.colour.SetIfChanged(0x00FFFFFFu);
    d.colour2.colour.SetIfChanged(0x000080FFu);
    return d;
}

TEST(Firework, AlwaysVisibleIsAFountainOfTwoNSourcesPerSecond) {
    struct Case {
        const char* name;
        std::uint32_t n;
        double interval;
    };
    // The fountain emits 2N sources per second, so N = 5 gives one every 0.1 s and N = 2 gives one
    // every 0.25 s.
    const Case cases[] = {{"N = 5: one source every 0.1 s", 5, 0.1}, {"N = 2: one every 0.25 s", 2, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RandomSeed(1);
        GeneratorRun<DS_FireworkSimple> run(makeFirework(c.n), 64, 64);
        std::vector<double> births;
        float next = run.generator->nextBurstTime;
        for (int f = 1; f <= 300; ++f) {
            run.object->Update(f * 0.01);
            // A change in the next burst time marks a birth, recorded at the generator's clock.
            if (run.generator->nextBurstTime != next) births.push_back(run.generator->clock.Clock());
            next = run.generator->nextBurstTime;
            // Sources live 0.5 s, so at most ceil(0.5 / interval) + 1 are alive at once: 6 for N =
            // 5 and 3 for N = 2.
            ASSERT_LE(run.generator->sources.size(), static_cast<std::size_t>(std::ceil(0.5 / c.interval)) + 1)
                << "each lives 0.5 s";
        }
        ASSERT_GE(births.size(), 5u);
        // The tolerance of 0.011 allows a delay of one 0.01 s frame.
        for (std::size_t i = 1; i < births.size(); ++i) EXPECT_NEAR(births[i] - births[i - 1], c.interval, 0.011);
        const GeneratorParticle& source = run.generator->sources.front();
        // The first process is a constant life at rate 2, matching the 0.5 s life; the second
        // moves the source at burst speed 100.
        const auto& life = dynamic_cast<const PLifeConst&>(*source.processes.at(0));
        EXPECT_FLOAT_EQ(life.rate, 2.0f);
        const auto& motion = dynamic_cast<const PKinetic&>(*source.processes.at(1));
        EXPECT_NEAR(std::hypot(motion.velocity.x, motion.velocity.y, motion.velocity.z), 100.0f, 1e-2f);
        EXPECT_FALSE(run.generator->trailParticles.empty()) << "sources leave trails";
    }
}

// A fade cycle of 1 s hidden, 0.2 s fading in, 1 s visible, 0.2 s fading out.
DS_FireworkSimple cyclingFirework(std::uint32_t n, std::uint32_t fade, std::uint32_t visible) {
    DS_FireworkSimple d = makeFirework(n);
    d.timeLine.mode.SetIfChanged(1);
    d.timeLine.hidden.minimum.SetIfChanged(100);
    d.timeLine.hidden.maximum.SetIfChanged(100);
    d.timeLine.visible.minimum.SetIfChanged(visible);
    d.timeLine.visible.maximum.SetIfChanged(visible);
    d.timeLine.fadeIn.SetIfChanged(fade);
    d.timeLine.fadeOut.SetIfChanged(fade);
    return d;
}

TEST(Firework, EachAppearanceIsOneBurst) {
    RandomSeed(1);
    // N = 12, fades of 0.2 s and 1 s visible, so one full cycle lasts 2.4 s.
    GeneratorRun<DS_FireworkSimple> run(cyclingFirework(12, 20, 100), 64, 64);
    int bursts = 0;
    std::size_t last = 0;
    for (int f = 1; f <= 600; ++f) { // 6 seconds: about two and a half cycles
        run.object->Update(f * 0.01);
        const std::size_t now = run.generator->sources.size();
        // A rise in the source count marks a burst, and all 12 sources must appear in the same
        // update.
        if (now > last) {
            ++bursts;
            EXPECT_EQ(now - last, 12u) << "N sources at once";
            EXPECT_NE(run.generator->timeLine.CurrentPhase(), AnimationState::Hidden);
            const auto& life = dynamic_cast<const PLifeConst&>(*run.generator->sources.back().processes.at(0));
            // The life rate is 1 / 1.4: the 1 s visible plus two 0.2 s fades.
            EXPECT_NEAR(life.rate, 1.0f / 1.4f, 1e-4f) << "living as long as the object shows";
        }
        last = now;
    }
    // 6 s of 2.4 s cycles allows two or three bursts.
    EXPECT_GE(bursts, 2);
    EXPECT_LE(bursts, 3);
}

TEST(Firework, HostileCountsAndLifetimesEmitNothingOrStayBounded) {
    struct Case {
        const char* name;
        DS_FireworkSimple firework;
        bool anySources;
        bool anyTrails;
    };
    DS_FireworkSimple hugeTrailRate = makeFirework(50);
    hugeTrailRate.trailRate.SetIfChanged(std::numeric_limits<std::uint32_t>::max());
    DS_FireworkSimple noTrailLife = makeFirework(5);
    noTrailLife.trailLifetime.SetIfChanged(0);
    DS_FireworkSimple hugeN = cyclingFirework(std::numeric_limits<std::uint32_t>::max(), 20, 100);
    DS_FireworkSimple zeroSize = makeFirework(5);
    zeroSize.sourceSize.SetIfChanged(0);
    zeroSize.haloFactor.SetIfChanged(std::numeric_limits<std::uint32_t>::max());
    // The two flags state whether sources and trails appear at all during the 3 s run.
    Case cases[] = {
        {"N = 0 in the fountain", makeFirework(0), false, false},
        {"N = 0 in the fade cycle", cyclingFirework(0, 20, 100), false, false},
        {"a burst that lives 0 s (no fades, no visible time)", cyclingFirework(8, 0, 0), false, false},
        {"trail lifetime 0", std::move(noTrailLife), true, false},
        {"a trail rate of billions per second", std::move(hugeTrailRate), true, true},
        // The sources take every quad there is: no room is left for trails.
        {"a burst of billions of sources", std::move(hugeN), true, false},
        {"size 0, huge halo", std::move(zeroSize), true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RandomSeed(1);
        GeneratorRun<DS_FireworkSimple> run(c.firework, 64, 64);
        bool sources = false, trails = false;
        for (int f = 1; f <= 300; ++f) {
            run.object->Update(f * 0.01);
            sources |= !run.generator->sources.empty();
            trails |= !run.generator->trailParticles.empty();
            const std::size_t total = run.generator->sources.size() + run.generator->trailParticles.size();
            // On every frame, the sources and trails together must fit one buffer, and so must
            // every batch.
            ASSERT_LE(total, kMaxSpritesPerBuffer);
            for (const auto& batch : run.runtime->Batches()) ASSERT_LE(batch.count, kMaxSpritesPerBuffer);
        }
        EXPECT_EQ(sources, c.anySources);
        EXPECT_EQ(trails, c.anyTrails);
        for (const auto& batch : run.runtime->Batches()) {
            // No vertex of any batch may be NaN at the end, even with size 0 and the largest halo
            // factor.
            const std::vector<PCT> vertices = testing::batchVertices(batch);
            for (std::size_t v = 0; v < vertices.size(); ++v)
                ASSERT_FALSE(std::isnan(vertices[v].x) || std::isnan(vertices[v].y)) << "vertex " << v;
        }
    }
}

TEST(Firework, CoresAndHalosShareCentresAndSizeByTheHaloFactor) {
    RandomSeed(1);
    GeneratorRun<DS_FireworkSimple> run(makeFirework(5), 64, 64);
    // Half a second of updates is long enough for trails to join the sources.
    for (int f = 1; f <= 50; ++f) run.object->Update(f * 0.01);
    const auto& cores = run.runtime->Batches().at(0);
    const auto& halos = run.runtime->Batches().at(1);
    const std::size_t total = run.generator->sources.size() + run.generator->trailParticles.size();
    ASSERT_GT(total, run.generator->sources.size());
    // Batch 0 holds cores and batch 1 holds halos, with one quad per source and per trail, both in
    // the same order.
    ASSERT_EQ(cores.count, total);
    ASSERT_EQ(halos.count, total);
    for (std::size_t q = 0; q < total; ++q) {
        const QuadBounds& core = cores.bounds[q];
        const QuadBounds& halo = halos.bounds[q];
        // Halo factor 75 reads as 4, so each halo is four times as wide as its core and shares its
        // centre.
        EXPECT_NEAR(halo.width, core.width * 4.0f, 1e-3f);
        EXPECT_NEAR(core.width, core.height, 1e-4f) << "axis-aligned squares";
        EXPECT_NEAR(halo.x + halo.width / 2, core.x + core.width / 2, 1e-3f);
    }
    PCT first[4];
    std::memcpy(first, halos.vertices->contents().data(), sizeof(first));
    EXPECT_EQ(first[0].color & 0xFFFFFFu, 0xFF8000u) << "colour 2 (COLORREF 0x0080FF) on the halos";
}

TEST(Firework, TrailsKeepTheOpacityOfTheirBirth) {
    RandomSeed(1);
    DS_FireworkSimple d = makeFirework(5);
    d.trailLifetime.SetIfChanged(300); // 3 s
    GeneratorRun<DS_FireworkSimple> run(d, 64, 64);
    for (int f = 1; f <= 30; ++f) run.object->Update(f * 0.01);
    ASSERT_FALSE(run.generator->trailParticles.empty());
    // After 0.3 s of updates, the front trail is expected to have lost less than 0.1 of its
    // opacity.
    const float before = run.generator->trailParticles.front().values[GeneratorParticle::kOpacity];
    EXPECT_GT(before, 0.9f) << "born at full opacity, fading by a third of its life per second";
    EXPECT_LE(before, 1.0f);
}

TEST(Firework, DrawsCoresThenHalosThroughTheMaskThenOverTheScene) {
    RandomSeed(1);
    GeneratorRun<DS_FireworkSimple> run(makeFirework(5), 64, 64);
    run.device.setAcceptUnregisteredEffects(true);
    for (int f = 1; f <= 30; ++f) run.object->Update(f * 0.01);
    auto& g = *run.generator;
    RecordingLayer layer(run.device);
    TextureSet set;
    set.textures.push_back(run.device.createTexture(gfx::TextureDesc{4, 4}));
    g.loadedTextures = {set};

    // No program: halos then cores straight onto the layer.
    run.object->Render(layer);
    // Without an effect program, halos (batch 1) are drawn before cores (batch 0).
    ASSERT_EQ(layer.ranges.size(), 2u);
    EXPECT_EQ(layer.ranges[0].vertices, run.runtime->Batches()[1].vertices.get());
    EXPECT_EQ(layer.ranges[1].vertices, run.runtime->Batches()[0].vertices.get());
    EXPECT_FALSE(g.NeedsSceneCopy());

    g.effect = DS_HLSLEffectFile(FileLinkKey{u"firework.fx", 0});
    g.effectObject = run.device.createEffect("DS_FireworkSimple");
    ASSERT_TRUE(g.effectObject);
    RenderTargetRecord mask;
    mask.targets[0] = run.device.createRenderTarget(16, 16);
    g.maskTarget = &mask;
    EXPECT_FALSE(g.NeedsSceneCopy()) << "one texture only: the direct path";
    // A second 16 × 16 mask target is what switches on the scene copy path.
    mask.targets[1] = run.device.createRenderTarget(16, 16);
    mask.width = mask.height = 16;
    EXPECT_TRUE(g.NeedsSceneCopy());
    layer.ranges.clear();
    run.device.clearCalls();
    // The mask texture that holds the cores before rendering is kept so the flip to the other
    // texture can be checked.
    const auto coreTexture = mask.Current();
    run.object->Render(layer);
    std::vector<std::string> techniques;
    for (const auto* call : run.device.callsOf(Kind::EffectSetTechnique)) techniques.push_back(call->name);
    // The masked path first blends cores into the mask with BlendMask_Max, then draws with Main.
    EXPECT_EQ(techniques, (std::vector<std::string>{"BlendMask_Max", "Main"}));
    ASSERT_EQ(layer.ranges.size(), 2u);
    EXPECT_EQ(layer.ranges[0].vertices, run.runtime->Batches()[0].vertices.get()) << "cores first";
    EXPECT_EQ(layer.ranges[1].vertices, run.runtime->Batches()[1].vertices.get());
    // The layer sees one push of 3, one pop and one strip.
    EXPECT_EQ(layer.pushes, std::vector<int>{3});
    EXPECT_EQ(layer.pops, 1);
    ASSERT_EQ(layer.strips.size(), 1u);
    EXPECT_NE(mask.Current(), coreTexture) << "the halos went into the other texture";
    // Exactly two clears are expected on the device.
    EXPECT_EQ(run.device.callsOf(Kind::Clear).size(), 2u);
}

} // namespace
} // namespace corvanne
