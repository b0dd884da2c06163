/*
 * Tests the falling-stars and brownian region generators. It checks that records of each version
 * load from bytes built here and that the current version writes back byte for byte. It also
 * covers bursts drawn from the seeded shared random generator, star fades and direction, clamps
 * against hostile settings, brownian bounds after cloning and on degenerate regions, changes of
 * sprite count, texture-sized sprites, texture frame stepping and SaturateUnit. writeTexLevels and
 * writeRegion assemble records in the layout that readRecord consumes. starField and brownField
 * turn those records into descriptions, and each test adjusts the description before GeneratorRun
 * attaches it to a runtime. Tests that depend on random draws call RandomSeed first, because their
 * expected positions and burst sizes follow the shared generator's sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "document/Archive.h"
#include "document/LoadError.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "particles/RegionGenerators.h"
#include "particles/GeneratorTestSupport.h"
#include "support/DocumentBuilders.h"
#include "support/TestLayers.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::GeneratorRun;
using testing::readRecord;
using testing::writeRecord;
// A full turn in radians, so a rotation drawn as a fraction of 32767 can be compared.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Writes the texture, particle and constructor levels that both records share. Its single stored
// source lets the tests check that attaching drops sources that are not live particles.
void writeTexLevels(DS_IOF_W& w) {
    testing::writeGeneratorLevels(w, {.textures = {{u"star.png", 3}},
                                      .colour1 = 0x00FFFFFF,
                                      .colour2 = 0x00FF8040,
                                      .sources = {{5, 6, 0}}, // one stored source
                                      .name = u"Region"});
}

// Writes four corners of three floats each, in the order (x0,y0), (x0,y1), (x1,y0), (x1,y1). So
// corners[0] is (x0, y0) and corners[3] is (x1, y1), which is what the tests check.
void writeRegion(DS_IOF_W& w, float x0, float y0, float x1, float y1) {
    for (float f : {x0, y0, 0.0f, x0, y1, 0.0f, x1, y0, 0.0f, x1, y1, 0.0f}) w.Write(f);
}

// Writes eight 32-bit values; the second is the emission rate and the third the direction. After
// them come a region 200 wide and 100 high and then the shared levels.
Bytes fallingStarsRecord(std::uint32_t rate) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    for (std::uint32_t v : {25u, rate, 270u, 12u, 50u, 100u, 50u, 50u}) w.Write(v);
    writeRegion(w, 0, 0, 200, 100);
    writeTexLevels(w);
    return bytes;
}

// Version 1 has five leading words. Later versions add a sixth, 200, which the test expects to
// load as an animation speed of 2. A region-generator level header then precedes the region, which
// runs from x 10 to 110 and y 20 to 70.
Bytes brownRecord(int version) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    for (std::uint32_t v : {5u, 50u, 25u, 10u, 4u}) w.Write(v);
    if (version > 1) w.Write(std::uint32_t{200});
    testing::writeLevelHeader(w, u"DS_ParticleRctRgnGenerator", 1);
    writeRegion(w, 10, 20, 110, 70);
    writeTexLevels(w);
    return bytes;
}

TEST(RegionGeneratorRecords, EveryVersionLoadsAndTheCurrentWritesBack) {
    // Starts at a non-zero value so that a reader which never reports the bytes left over fails
    // the zero check.
    std::size_t left = 99;
    DS_FallingStars stars = readRecord<DS_FallingStars>(fallingStarsRecord(500), 1, &left);
    EXPECT_EQ(left, 0u);
    EXPECT_FLOAT_EQ(stars.speed.Scaled(), 200.0f);
    EXPECT_FLOAT_EQ(stars.rate.Scaled(), 10.0f);
    EXPECT_EQ(stars.direction.Get(), 270u);
    EXPECT_FLOAT_EQ(stars.haloFactor.Scaled(), 3.0f);
    EXPECT_FLOAT_EQ(stars.trailLifetime.Scaled(), 0.2f) << "trail lifetime at its own scale";
    EXPECT_FLOAT_EQ(stars.trailRate.Scaled(), 60.0f);
    EXPECT_EQ(stars.region.corners[3].Get(), (Vec3{200, 100, 0}));
    // Equality of the whole byte vector requires every field to be written back in the order and
    // width it was read.
    EXPECT_EQ(writeRecord(stars), fallingStarsRecord(500));

    struct Case {
        const char* name;
        int version;
        float animationSpeed;
    };
    // Both versions must load the same fields. Only the animation speed differs: version 2 takes
    // it from the stored word, and version 1 falls back to a speed of 1.
    for (const Case& c : {Case{"version 1: the animation at its default speed", 1, 1.0f},
                          Case{"version 2: the stored speed", 2, 2.0f}}) {
        SCOPED_TRACE(c.name);
        DS_BrownAnimation brown = readRecord<DS_BrownAnimation>(brownRecord(c.version), c.version, &left);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(brown.count.Get(), 5u);
        EXPECT_FLOAT_EQ(brown.size.Scaled(), 0.5f);
        EXPECT_FLOAT_EQ(brown.speedFactor.Scaled(), 1.0f);
        EXPECT_FLOAT_EQ(brown.retargetPeriod.Scaled(), 1.05f);
        EXPECT_FLOAT_EQ(brown.accelerationTime.Scaled(), 0.1f);
        EXPECT_FLOAT_EQ(brown.animationSpeed.Scaled(), c.animationSpeed);
        EXPECT_EQ(brown.region.corners[0].Get(), (Vec3{10, 20, 0}));
    }
    // writeRecord takes no version, and its output is expected to match the version 2 bytes, so
    // only that version is written back.
    DS_BrownAnimation brown = readRecord<DS_BrownAnimation>(brownRecord(2), 2);
    EXPECT_EQ(writeRecord(brown), brownRecord(2));
}

DS_FallingStars starField(std::uint32_t rate, std::uint32_t direction = 270) {
    DS_FallingStars stars = readRecord<DS_FallingStars>(fallingStarsRecord(rate), 1);
    stars.direction = MediaDirection(direction);
    return stars;
}

// A description whose stored source is gone, for launching stars by hand.
DS_FallingStars emptyStarField(std::uint32_t direction = 270) {
    // With rate 0 no stars come due. Clearing the stored source leaves sources empty, so after one
    // LaunchStar sources[0] is that star.
    DS_FallingStars stars = starField(0, direction);
    stars.sources.clear();
    return stars;
}

// Walks every vertex of every batch and returns false at the first coordinate that is NaN or
// infinite.
bool QuadsFinite(const DS_ParticlesObj& runtime) {
    for (const auto& batch : runtime.Batches())
        for (const PCT& p : testing::batchVertices(batch))
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

TEST(FallingStars, BurstsAndPhasesFromTheSharedGenerator) {
    // Spec sequence of the shared generator from seed 1: 41, 18467, 6334, 26500, 19169, 15724,
    // 11478, 29358, 26962, 24464.
    RandomSeed(1);
    GeneratorRun<DS_FallingStars> field(starField(500), 320, 200);
    DS_FallingStars& g = *field.generator;
    EXPECT_TRUE(g.sources.empty()) << "the stored source is not a star";
    g.AnimateParticles(0.0, *field.runtime); // nothing due: 41 % 1
    EXPECT_TRUE(g.sources.empty());
    g.AnimateParticles(0.25, *field.runtime); // 10 per second for 0.25 s: d = 4, 18467 % 5 = 2
    ASSERT_EQ(g.sources.size(), 2u);
    struct Case {
        const char* name;
        int y, x, rotation, spin;
    };
    // Each star consumes the next four draws, for y, x, rotation and spin in that order, so the
    // two stars take draws 3 to 6 and 7 to 10 of the sequence.
    const Case cases[] = {{"first star", 6334, 26500, 19169, 15724}, {"second star", 11478, 29358, 26962, 24464}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        const GeneratorParticle& star = g.sources[i];
        // Position is the region size times draw / 32767. For the first star, x = 200 × 26500 /
        // 32767 ≈ 161.75 and y = 100 × 6334 / 32767 ≈ 19.33.
        EXPECT_NEAR(star.position.x, 200.0f * cases[i].x / 32767.0f, 1e-3f);
        EXPECT_NEAR(star.position.y, 100.0f * cases[i].y / 32767.0f, 1e-3f);
        EXPECT_NEAR(star.values[GeneratorParticle::kRotation], cases[i].rotation / 32767.0f * kTwoPi, 1e-5f);
        ASSERT_EQ(star.processes.size(), 5u);
        const auto& spin = static_cast<const PSpin&>(*star.processes[3]);
        // The parity of the draw sets the sign. 15724 is even, so the spin is +200 × 0.002 = 0.4,
        // where 200 is the scaled speed checked above.
        EXPECT_FLOAT_EQ(spin.rate, (cases[i].spin % 2 == 0 ? 1.0f : -1.0f) * 200.0f * 0.002f);
        // Each star starts fully transparent and then fades in.
        EXPECT_EQ(star.values[GeneratorParticle::kOpacity], 0.0f);
    }
    EXPECT_EQ(field.runtime->Batches().at(0).count, 2u);
    // Batch 0 holds the stars and batch 2 their halos, one per star.
    EXPECT_EQ(field.runtime->Batches().at(2).count, 2u) << "a halo per star";
}

TEST(FallingStars, BurstSizesStayWithinTwiceTheRate) {
    RandomSeed(7);
    GeneratorRun<DS_FallingStars> field(starField(500), 320, 200);
    DS_FallingStars& g = *field.generator;
    // Stars that never die keep sources growing, so size minus before is exactly each burst.
    // Without this, a drop in size would underflow the unsigned difference.
    g.visibleTime.SetIfChanged(100000); // nothing dies while counting
    std::size_t before = 0;
    for (int k = 1; k <= 200; ++k) {
        g.AnimateParticles(0.25 * k, *field.runtime);
        const std::size_t burst = g.sources.size() - before;
        EXPECT_LE(burst, 4u);
        before = g.sources.size();
    }
    // The mean over 200 bursts of 0.25 s each must lie within 0.4 of 2.
    EXPECT_NEAR(static_cast<double>(before) / 200.0, 2.0, 0.4) << "on average the rate";
}

TEST(FallingStars, TimeGoingBackResynchronisesAndEmitsNothing) {
    RandomSeed(1);
    GeneratorRun<DS_FallingStars> field(starField(500), 320, 200);
    DS_FallingStars& g = *field.generator;
    g.visibleTime.SetIfChanged(100000);
    g.AnimateParticles(10.0, *field.runtime);
    const std::size_t after = g.sources.size();
    // A time earlier than the last one restarts the clock without emitting stars.
    g.AnimateParticles(5.0, *field.runtime);
    EXPECT_EQ(g.sources.size(), after) << "no burst when time went back";
    g.AnimateParticles(5.25, *field.runtime);
    // If the generator measured from 0 instead of from the new start at 5.0, this step would cover
    // 5.25 s and could exceed 4 stars.
    EXPECT_LE(g.sources.size() - after, 4u) << "0.25 s after the new start, not 5.25 s";
    EXPECT_TRUE(QuadsFinite(*field.runtime));
}

TEST(FallingStars, LifeFadesAndDirection) {
    struct Case {
        const char* name;
        std::uint32_t direction;
        float vx, vy;
    };
    const Case cases[] = {
        {"90 flies up", 90, 0.0f, -200.0f}, {"270 flies down", 270, 0.0f, 200.0f}, {"0 flies right", 0, 200.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DS_FallingStars stars = emptyStarField(c.direction);
        stars.LaunchStar();
        // The kinetic process is the second one a launched star carries.
        const auto& kinetic = static_cast<const PKinetic&>(*stars.sources[0].processes[1]);
        EXPECT_NEAR(kinetic.velocity.x, c.vx, 1e-3f);
        EXPECT_NEAR(kinetic.velocity.y, c.vy, 1e-3f);
    }
    // TA = 1, TB = 0.5, TC = 0.5: in over 0.5 s, 1 s full, out over the last 0.5 s.
    DS_FallingStars stars = emptyStarField();
    stars.LaunchStar();
    GeneratorParticle& star = stars.sources[0];
    struct Sample {
        int step; // of 0.01 s
        float opacity;
    };
    bool alive = true;
    int step = 0;
    for (const Sample& s : {Sample{25, 0.5f}, Sample{50, 1.0f}, Sample{150, 1.0f}, Sample{175, 0.5f}}) {
        while (step < s.step) alive = star.ApplyProcesses(0.01f), ++step;
        EXPECT_TRUE(alive) << s.step;
        EXPECT_NEAR(star.values[GeneratorParticle::kOpacity], s.opacity, 0.02f) << s.step;
    }
    while (step < 201) alive = star.ApplyProcesses(0.01f), ++step;
    EXPECT_FALSE(alive) << "gone after 2 s";
}

TEST(FallingStars, HostileSettingsNeverGiveNaNOrOverflowABatch) {
    struct Case {
        const char* name;
        std::uint32_t rate, visible, fadeIn, fadeOut, size;
    };
    // Covers zero lifetimes, where fade fractions could divide by zero, the largest rate, and the
    // largest star size.
    const Case cases[] = {{"zero lifetimes", 5000, 0, 0, 0, 12},
                          {"a rate far beyond a batch", 0xFFFFFFFFu, 100000, 0, 0, 12},
                          {"huge star size", 500, 100, 50, 50, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomSeed(1);
        DS_FallingStars description = starField(c.rate);
        description.visibleTime.SetIfChanged(c.visible);
        description.fadeInTime.SetIfChanged(c.fadeIn);
        description.fadeOutTime.SetIfChanged(c.fadeOut);
        description.starSize.SetIfChanged(c.size);
        description.trailEnabled.SetIfChanged(1);
        // With no texture and no effect the generator has nothing to draw, which the final check
        // relies on.
        description.textures.clear(); // no texture at all
        GeneratorRun<DS_FallingStars> field(description, 320, 200);
        // 21 frames from 0 to 2 s in steps of 0.1 s.
        for (int f = 0; f <= 20; ++f) field.generator->AnimateParticles(f * 0.1, *field.runtime);
        // However high the rate, stars and trail particles are each held to one batch.
        EXPECT_LE(field.generator->sources.size(), kMaxSpritesPerBuffer);
        EXPECT_LE(field.generator->trailParticles.size(), kMaxSpritesPerBuffer);
        EXPECT_TRUE(QuadsFinite(*field.runtime));
        testing::RecordingLayer layer{field.device};
        field.object->Render(layer);
        EXPECT_TRUE(layer.ranges.empty()) << "no texture, no effect: nothing drawn";
    }
}

DS_BrownAnimation brownField(std::uint32_t n) {
    // Uses the version 2 record and replaces only the sprite count.
    DS_BrownAnimation brown = readRecord<DS_BrownAnimation>(brownRecord(2), 2);
    brown.count.SetIfChanged(n);
    return brown;
}

TEST(BrownAnimation, ACloneWandersByItsOwnBounds) {
    RandomSeed(1);
    auto original = std::make_unique<DS_BrownAnimation>(brownField(4));
    original->sources.clear();
    // Bounds must be computed before KeepSpriteCount creates sprites, because each new sprite's
    // brownian process refers to them.
    original->UpdateWanderBounds();
    original->KeepSpriteCount();
    ASSERT_EQ(original->sources.size(), 4u);
    auto copy = original->Clone();
    auto& clone = static_cast<DS_BrownAnimation&>(*copy);
    // Once the original is destroyed, only processes pointing at the clone's own wanderBounds
    // refer to live bounds, and the loop checks exactly that.
    original.reset(); // its bounds are gone
    for (const auto& sprite : clone.sources) {
        ASSERT_EQ(sprite.processes.size(), 1u);
        EXPECT_EQ(static_cast<const PBrownian&>(*sprite.processes[0]).owner, &clone.wanderBounds);
    }
    // Moves the clone's region to a 20 by 20 square about the origin. It then recomputes the
    // bounds so the sprites are pulled there over 20 s of steps of 0.01 s.
    clone.region.SetFromCentre({0, 0, 0}, 20, 20);
    clone.UpdateWanderBounds();
    for (int f = 0; f < 2000; ++f)
        for (auto& sprite : clone.sources) sprite.ApplyProcesses(0.01f);
    for (const auto& sprite : clone.sources) {
        // The clone's bounds are about the origin: the sprites are drawn back there.
        EXPECT_LT(std::abs(sprite.position.x), 60.0f);
        EXPECT_LT(std::abs(sprite.position.y), 60.0f);
    }
}

TEST(BrownAnimation, DegenerateAndInvertedRegionsKeepSpritesFinite) {
    struct Case {
        const char* name;
        Vec3 first, last;
    };
    // A region of zero size, corners given in reverse, and a region of zero height.
    const Case cases[] = {{"a point", {50, 50, 0}, {50, 50, 0}},
                          {"inverted", {110, 70, 0}, {10, 20, 0}},
                          {"a line", {10, 40, 0}, {110, 40, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomSeed(1);
        DS_BrownAnimation description = brownField(6);
        description.region.corners[0].SetIfChanged(c.first);
        description.region.corners[3].SetIfChanged(c.last);
        GeneratorRun<DS_BrownAnimation> field(description, 320, 200);
        DS_BrownAnimation& g = *field.generator;
        // The bounds are ordered so that a is at or below b on each axis, even when the corners
        // arrive inverted.
        EXPECT_LE(g.wanderBounds.a.x, g.wanderBounds.b.x);
        EXPECT_LE(g.wanderBounds.a.y, g.wanderBounds.b.y);
        // 600 frames of 0.02 s give 12 s of wandering.
        for (int f = 1; f <= 600; ++f) g.AnimateParticles(f * 0.02, *field.runtime);
        for (const auto& sprite : g.sources) {
            EXPECT_TRUE(std::isfinite(sprite.position.x) && std::isfinite(sprite.position.y));
        }
        EXPECT_TRUE(QuadsFinite(*field.runtime));
    }
}

TEST(BrownAnimation, StoredSourcesAreReplacedAndTheCountFollowsN) {
    RandomSeed(1);
    DS_BrownAnimation description = brownField(3);
    ASSERT_EQ(description.sources.size(), 1u) << "one source stored in the record";
    GeneratorRun<DS_BrownAnimation> field(description, 320, 200);
    DS_BrownAnimation& g = *field.generator;
    EXPECT_TRUE(g.sources.empty()) << "a stored source has no process: cleared on attach";
    // The first animation fills sources up to the count of 3. Each new sprite carries a single
    // brownian process.
    g.AnimateParticles(0.02, *field.runtime);
    ASSERT_EQ(g.sources.size(), 3u);
    for (const auto& sprite : g.sources) {
        ASSERT_EQ(sprite.processes.size(), 1u);
        EXPECT_EQ(sprite.processes[0]->kind(), PProcess::Kind::Brownian);
    }
    const Vec3 first = g.sources[0].position;
    g.AnimateParticles(0.5, *field.runtime);
    EXPECT_NE(g.sources[0].position, first) << "sprites wander";

    const Vec3 keep = g.sources[0].position;
    g.count.SetIfChanged(1);
    g.AnimateParticles(0.52, *field.runtime);
    ASSERT_EQ(g.sources.size(), 1u) << "lowered: the last ones go";
    // Lowering the count drops sprites from the end. The first sprite survives and moves less than
    // 5 in 0.02 s.
    EXPECT_NEAR(g.sources[0].position.x, keep.x, 5.0f);
    g.count.SetIfChanged(5);
    g.AnimateParticles(0.54, *field.runtime);
    EXPECT_EQ(g.sources.size(), 5u) << "raised: new ones";
    g.count.SetIfChanged(0xFFFFFFFFu);
    g.AnimateParticles(0.56, *field.runtime);
    // A count of 0xFFFFFFFF is held to one batch of sprites.
    EXPECT_EQ(g.sources.size(), kMaxSpritesPerBuffer) << "at most a batch";
    // No texture: sprites of no size, nothing drawn.
    testing::RecordingLayer layer{field.device};
    field.object->Render(layer);
    EXPECT_TRUE(layer.ranges.empty());
}

TEST(BrownAnimation, SpritesAreTheTextureScaledBySize) {
    RandomSeed(1);
    gfx::RecordingDevice device;
    GeneratorRun<DS_BrownAnimation> field(brownField(2), 320, 200);
    DS_BrownAnimation& g = *field.generator;
    TextureSet set;
    // The texture itself is 4 by 4. The set's own width and height of 40 by 20 set the sprite
    // size, and the size of 0.5 halves them to 20 by 10.
    set.textures.push_back(device.createTexture(gfx::TextureDesc{4, 4}));
    set.width = 40;
    set.height = 20;
    g.loadedTextures = {set};
    g.AnimateParticles(0.02, *field.runtime);
    const auto& batch = field.runtime->Batches().at(0);
    ASSERT_EQ(batch.count, 2u);
    EXPECT_NEAR(batch.bounds[0].width, 20.0f, 1e-3f);
    EXPECT_NEAR(batch.bounds[0].height, 10.0f, 1e-3f);
}

TEST(TextureFrames, ForwardBackwardAndEmpty) {
    struct Case {
        const char* name;
        bool reverse;
        std::size_t frames;
        std::vector<std::size_t> seen;
    };
    // Each frame lasts 0.25 s and the sample times are 0, 0.3, 0.6, 0.9 and 1.2. Forward, floor(t
    // / 0.25) mod 3 gives 0, 1, 2, 0, 1. Reverse maps step k to (3 - k mod 3) mod 3, which gives
    // 0, 2, 1, 0, 2. With no frames the index stays 0.
    const Case cases[] = {{"forward", false, 3, {0, 1, 2, 0, 1}},
                          {"reverse: 0, n - 1, n - 2", true, 3, {0, 2, 1, 0, 2}},
                          {"no frames: stays at 0", true, 0, {0, 0, 0, 0, 0}}};
    gfx::RecordingDevice device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureSet set;
        for (std::size_t i = 0; i < c.frames; ++i) {
            set.textures.push_back(device.createTexture(gfx::TextureDesc{4, 4}));
            set.frameTimes.push_back(0.25f);
        }
        std::vector<std::size_t> seen;
        for (int k = 0; k < 5; ++k) {
            AdvanceTextureFrame(set, 0.3 * k, c.reverse);
            seen.push_back(set.frame);
        }
        EXPECT_EQ(seen, c.seen);
    }
}

} // namespace
} // namespace corvanne

namespace corvanne {
namespace {

TEST(SaturateUnit, ClampsAndSendsNaNToZero) {
    struct Case {
        const char* name;
        float in, out;
    };
    const Case cases[] = {{"NaN of a zero-length fade", std::nanf(""), 0.0f},
                          {"above one", 2.5f, 1.0f},
                          {"negative", -0.5f, 0.0f},
                          {"inside", 0.25f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_EQ compares exactly, so clamped values must be exactly 0 or 1. A NaN input must
        // become 0 rather than stay NaN.
        EXPECT_EQ(SaturateUnit(c.in), c.out);
    }
}

} // namespace
} // namespace corvanne
