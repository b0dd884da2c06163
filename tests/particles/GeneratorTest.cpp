/*
 * Checks the textured particle generator level and the generator level below it. Every pair of
 * stored versions 1 to 3 must read exactly its own bytes, and the current pair must write them
 * back unchanged. A scene copy is needed only for blend modes 1 and 2 with an effect. Trails are
 * emitted evenly along each source's path from its start position, aged by a scaled and capped
 * time step, and dropped at their lifetime. Clone copies particles together with their own
 * processes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/Archive.h"
#include "document/Stream.h"
#include "params/Random.h"
#include "particles/Generator.h"
#include "support/DocumentBuilders.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Supplies an empty RenderParticles so the generator levels can be read, emitted from and aged
// without any drawing.
class TestGenerator : public DS_ABObj_ConstructorT<TestGenerator, DS_TexParticleGenerator> {
public:
    void RenderParticles(DS_ABRender&, DS_ParticlesObj&) override {}
};

// The two generator levels as stored at `texVersion` and `genVersion`.
Bytes generatorRecord(int texVersion, int genVersion) {
    // The texture level fields come first with no header of their own, because texVersion is
    // passed straight to transfer; the generator level below carries its own header.
    Bytes bytes;
    DS_IOF_W w(bytes);
    w.Write(std::int32_t{1}); // one texture
    w.Write(ds_string(u"common_res.dll"));
    w.Write(std::uint64_t{132});
    w.Write(ds_string(u"")); // no effect
    w.Write(std::uint64_t{0});
    w.Write(std::int32_t{0x00FFCC99});
    // Transparency 0 for colour 1 reads back as alpha 255.
    w.Write(std::uint32_t{0});
    w.Write(std::int32_t{0x00FFFFFF});
    w.Write(std::uint32_t{40});
    w.Write(std::uint32_t{0xCDCDCDCD}); // blend mode as the embedded document has it
    // Version 2 adds the two flip fields, read back as flipVertical 1 and flipHorizontal holding
    // the same value as the blend mode; version 1 leaves both at 0.
    if (texVersion > 1) {
        w.Write(std::uint32_t{1});
        w.Write(std::uint32_t{0xCDCDCDCD});
    }
    // Version 3 adds the texture source; earlier versions leave it 0.
    if (texVersion > 2) w.Write(std::uint32_t{1});
    testing::writeLevelHeader(w, u"DS_ParticleGenerator", genVersion);
    // From version 2 the generator level stores a source count, 2 here, then three floats per
    // source: (10, 20, 0) and (-5, 7.5, 1).
    if (genVersion > 1) {
        w.Write(std::int32_t{2});
        for (float f : {10.0f, 20.0f, 0.0f, -5.0f, 7.5f, 1.0f}) w.Write(f);
    }
    // Version 3 adds the five trail values: lifetime 2, rate 10, size ratio 50, speed 40 and
    // enabled 1. Older records keep the defaults 20, 30, 0, 0 and 0.
    if (genVersion > 2) {
        for (std::uint32_t v : {2u, 10u, 50u, 40u, 1u}) w.Write(v);
    }
    testing::writeObjectLevel(w, u"Stars");
    return bytes;
}

TEST(GeneratorRecord, EveryVersionReadsExactlyItsLayout) {
    for (int texVersion : {1, 2, 3}) {
        for (int genVersion : {1, 2, 3}) {
            SCOPED_TRACE(::testing::Message() << texVersion << "/" << genVersion);
            const Bytes bytes = generatorRecord(texVersion, genVersion);
            ResourceBuffer buffer(bytes);
            DS_IOF_R stream(buffer);
            BinaryArchive ar(stream);
            TestGenerator g;
            g.transfer(ar, texVersion);
            // Nothing left over shows that each version reads exactly the fields written for it,
            // no fewer and no more.
            EXPECT_EQ(buffer.remaining(), 0u);
            ASSERT_EQ(g.textures.size(), 1u);
            EXPECT_EQ(g.textures[0].Key(), (FileLinkKey{u"common_res.dll", 132}));
            EXPECT_TRUE(g.effect.Key().name.empty());
            EXPECT_EQ(g.colour1.colour.Get(), 0x00FFCC99u);
            EXPECT_EQ(g.colour1.Alpha(), 255);
            EXPECT_EQ(g.colour2.Alpha(), 153); // 255 - 2.55 x 40
            EXPECT_EQ(static_cast<std::uint32_t>(g.blendMode.Get()), 0xCDCDCDCDu);
            EXPECT_EQ(g.flipVertical.Get(), texVersion > 1 ? 1 : 0);
            EXPECT_EQ(static_cast<std::uint32_t>(g.flipHorizontal.Get()), texVersion > 1 ? 0xCDCDCDCDu : 0u);
            EXPECT_EQ(g.textureSource, texVersion > 2 ? 1u : 0u);
            EXPECT_FALSE(g.NeedsSceneCopy()) << "no effect: never a scene copy";
            ASSERT_EQ(g.sources.size(), genVersion > 1 ? 2u : 0u);
            if (genVersion > 1) {
                EXPECT_EQ(g.sources[1].position, (Vec3{-5.0f, 7.5f, 1.0f}));
                EXPECT_EQ(g.sources[1].startPosition, Vec3{}) << "sources start at the origin";
            }
            // These scaled values equal the stored numbers: stored 2 and 10 give 2 and 10, while
            // unstored defaults give 20 and 30.
            EXPECT_FLOAT_EQ(g.trailLifetime.Scaled(), genVersion > 2 ? 2.0f : 20.0f);
            EXPECT_FLOAT_EQ(g.trailRate.Scaled(), genVersion > 2 ? 10.0f : 30.0f);
            EXPECT_FLOAT_EQ(g.trailSizeRatio.Scaled(), genVersion > 2 ? 50.0f : 0.0f);
            EXPECT_FLOAT_EQ(g.trailSpeed.Scaled(), genVersion > 2 ? 40.0f : 0.0f);
            EXPECT_EQ(g.trailEnabled.Get(), genVersion > 2 ? 1 : 0);
            EXPECT_EQ(g.name, u"Stars");
            EXPECT_FLOAT_EQ(g.timeSpeed.Scaled(), 1.0f);
            // Only the current pair of versions is expected to write the same bytes back.
            if (texVersion == DS_TexParticleGenerator::kVersion && genVersion == DS_ParticleGenerator::kVersion) {
                Bytes written;
                DS_IOF_W out(written);
                BinaryArchive writer(out);
                g.transfer(writer, texVersion);
                EXPECT_EQ(written, bytes);
            }
        }
    }
}

TEST(GeneratorRecord, UnsetModesStartAtZero) {
    const TestGenerator g;
    // A default-constructed generator holds 0 in each mode and switch, the same values a version 1
    // record leaves unread.
    EXPECT_EQ(g.blendMode.Get(), 0);
    EXPECT_EQ(g.flipVertical.Get(), 0);
    EXPECT_EQ(g.flipHorizontal.Get(), 0);
    EXPECT_EQ(g.trailEnabled.Get(), 0);
}

TEST(Generator, SceneCopyOnlyForScreenAndDodgeWithAnEffect) {
    struct Case {
        const char* name;
        const char16_t* effect;
        std::int32_t blend;
        bool expected;
    };
    // Only blend modes 1 and 2 with a non-empty effect name need the copy. An empty name turns it
    // off even for mode 1, and modes 0, 3 and -1 never need it.
    const Case cases[] = {{"screen without an effect", u"", 1, false},
                          {"normal", u"fx", 0, false},
                          {"screen", u"fx", 1, true},
                          {"colour dodge", u"fx", 2, true},
                          {"sum", u"fx", 3, false},
                          {"unknown mode", u"fx", -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGenerator g;
        g.effect = DS_HLSLEffectFile(FileLinkKey{c.effect, 0});
        g.blendMode.SetIfChanged(c.blend);
        EXPECT_EQ(g.NeedsSceneCopy(), c.expected);
    }
}

// Trails are enabled at 30 per second with lifetime 2, from one source at (40, 80, 0) whose start
// is the origin, so the first emission runs from the origin to the source.
TestGenerator trailGenerator() {
    TestGenerator g;
    g.trailEnabled.SetIfChanged(1);
    g.trailRate.SetIfChanged(30);
    g.trailLifetime.SetIfChanged(2);
    g.sources.emplace_back(Vec3{40.0f, 80.0f, 0.0f});
    g.sources.back().startPosition = {};
    return g;
}

TEST(TrailEmitter, SpacesTrailsEvenlyAndMovesTheStart) {
    TestGenerator g = trailGenerator();
    // A rate of 30 over 0.1 s gives 3 trails.
    EXPECT_EQ(g.EmitTrails(0.1), 3u);
    ASSERT_EQ(g.trailParticles.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // Trails sit at a quarter, a half and three quarters of the way from start to source:
        // evenly spaced, with neither end included.
        const float f = static_cast<float>(k + 1) / 4.0f;
        EXPECT_EQ(g.trailParticles[k].position, (Vec3{40.0f * f, 80.0f * f, 0.0f}));
    }
    // After emitting, the start moves to the source's position, so the next emission continues
    // from there.
    EXPECT_EQ(g.sources[0].startPosition, g.sources[0].position);
    EXPECT_DOUBLE_EQ(g.LastTrailEmission(), 0.1);
}

TEST(TrailEmitter, FractionsAddUp) {
    TestGenerator g = trailGenerator();
    struct Step {
        double t;
        std::uint32_t made;
        double last;
    };
    // At 30 per second the running totals are 0.6, 1.2, 1.8 and 2.4, so a whole trail appears only
    // at 0.04 and 0.08. The last emission time moves only at those two steps.
    const Step steps[] = {{0.02, 0, 0.0}, {0.04, 1, 0.04}, {0.06, 0, 0.04}, {0.08, 1, 0.08}};
    for (const auto& s : steps) {
        EXPECT_EQ(g.EmitTrails(s.t), s.made) << "t = " << s.t;
        EXPECT_DOUBLE_EQ(g.LastTrailEmission(), s.last) << "t = " << s.t;
    }
}

TEST(TrailEmitter, NoDebtWhileNothingCanBeEmitted) {
    struct Case {
        const char* name;
        std::int32_t enabled;
        std::uint32_t rate;
    };
    for (const Case c : {Case{"trails off", 0, 30}, Case{"trail rate 0", 1, 0}}) {
        SCOPED_TRACE(c.name);
        TestGenerator g = trailGenerator();
        g.trailEnabled.SetIfChanged(c.enabled);
        g.trailRate.SetIfChanged(c.rate);
        EXPECT_EQ(g.EmitTrails(10.0), 0u);
        g.trailEnabled.SetIfChanged(1);
        g.trailRate.SetIfChanged(30);
        // Counting restarts at 10 s: 30 × 0.25 is 7.5, giving 7 trails rather than the 300 that
        // 10.25 s from the start would give.
        EXPECT_EQ(g.EmitTrails(10.25), 7u) << "no burst for the 10 s that nothing could be made";
    }
}

TEST(TrailEmitter, TrailParticlesFadeAndDie) {
    RandomSeed(1);
    TestGenerator g = trailGenerator();
    g.trailSpeed.SetIfChanged(0);
    // Opacity set on the source passes to its trails when they are emitted.
    g.sources[0].values[GeneratorParticle::kOpacity] = 0.6f;
    g.EmitTrails(0.1);
    ASSERT_EQ(g.trailParticles.size(), 3u);
    EXPECT_FLOAT_EQ(g.trailParticles[0].values[2], 0.6f);
    // Local time 0.1 then on in steps of 0.1 s: the particles age by the scaled step.
    double t = 0.0;
    const auto capacity = g.trailParticles.capacity();
    // Ten steps of 0.1 s bring values[3] to 1 and values[2] from 0.6 down to 0.1.
    for (int frame = 0; frame < 10; ++frame) g.AdvanceAndAge(t += 0.1);
    ASSERT_EQ(g.trailParticles.size(), 3u);
    EXPECT_NEAR(g.trailParticles[0].values[3], 1.0f, 1e-4f);
    EXPECT_NEAR(g.trailParticles[0].values[2], 0.1f, 1e-4f);
    // The first trail stays a quarter of the way to (40, 80, 0).
    EXPECT_EQ(g.trailParticles[0].position, (Vec3{10.0f, 20.0f, 0.0f})) << "trail speed 0: no motion";
    // Nine more steps reach an age of 1.9, still under the lifetime of 2.
    for (int frame = 0; frame < 9; ++frame) g.AdvanceAndAge(t += 0.1);
    EXPECT_EQ(g.trailParticles.size(), 3u);
    // A last step of 0.1001 takes the age just past 2, so every trail goes at once.
    g.AdvanceAndAge(t += 0.1001);
    EXPECT_TRUE(g.trailParticles.empty()) << "removed when the age reaches the lifetime";
    EXPECT_EQ(g.trailParticles.capacity(), capacity) << "ageing keeps the storage";
}

TEST(TrailEmitter, TrailSpeedIsBounded) {
    RandomSeed(5);
    TestGenerator g = trailGenerator();
    g.trailSpeed.SetIfChanged(40);
    // One second at rate 30 gives 30 trails, each of which is then moved for 1 s by its own
    // processes.
    g.EmitTrails(1.0);
    ASSERT_EQ(g.trailParticles.size(), 30u);
    for (auto& p : g.trailParticles) {
        const Vec3 before = p.position;
        p.ApplyProcesses(1.0f);
        const float dx = p.position.x - before.x, dy = p.position.y - before.y, dz = p.position.z - before.z;
        // Trail speed 40 bounds the distance covered in that second; the fixed seed makes the
        // random directions repeatable.
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 40.0f + 1e-3f);
    }
}

TEST(Generator, TimeStepIsScaledAndCapped) {
    TestGenerator g;
    g.sources.emplace_back(Vec3{});
    g.sources.back().processes.push_back(std::make_unique<PAgeConst>(100.0f));
    // The first step counts from time 0, so the age becomes 0.1.
    g.AdvanceAndAge(0.1);
    EXPECT_NEAR(g.sources[0].values[3], 0.1f, 1e-6f);
    g.AdvanceAndAge(5.0); // a long pause counts as 0.2 s
    EXPECT_NEAR(g.sources[0].values[3], 0.3f, 1e-6f);
    g.timeSpeed.SetIfChanged(100); // twice as fast
    // From 5.0 to 5.1 is 0.1 s. Time speed 100 doubles it to 0.2, bringing the age to 0.5.
    g.AdvanceAndAge(5.1);
    EXPECT_NEAR(g.sources[0].values[3], 0.5f, 1e-5f);
}

TEST(Generator, CloneCopiesParticlesDeeply) {
    TestGenerator g = trailGenerator();
    g.EmitTrails(0.1);
    auto copy = g.Clone();
    auto& clone = static_cast<TestGenerator&>(*copy);
    ASSERT_EQ(clone.trailParticles.size(), 3u);
    // Distinct process objects show that the clone owns copies rather than sharing them.
    EXPECT_NE(clone.trailParticles[0].processes[0].get(), g.trailParticles[0].processes[0].get());
    EXPECT_EQ(clone.sources[0].position, g.sources[0].position);
}

} // namespace
} // namespace corvanne
