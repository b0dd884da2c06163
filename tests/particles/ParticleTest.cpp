/*
 * Tests of the particle model: a GeneratorParticle holds a position, a start position, ten float
 * values and a list of owned processes. ApplyProcesses steps those processes in list order by one
 * time step and returns false once one reports the particle dead. Some tests step whole particles
 * and others call a single process's Apply on a bare particle; both compare value slots with
 * numbers worked out from the step sizes. Random tests seed the shared generator twice: once to
 * replay the draws the code will make, then again so the code under test sees the same sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "params/Random.h"
#include "particles/Particle.h"

namespace corvanne {
namespace {

GeneratorParticle WithProcess(std::unique_ptr<PProcess> process) {
    GeneratorParticle p({0.0f, 0.0f, 0.0f});
    p.processes.push_back(std::move(process));
    return p;
}

TEST(GeneratorParticle, DefaultsAndConstructionAtAPoint) {
    const GeneratorParticle p({3.0f, 4.0f, 5.0f});
    EXPECT_EQ(p.position, (Vec3{3.0f, 4.0f, 5.0f}));
    EXPECT_EQ(p.startPosition, p.position);
    // Slots 0 and 3, which PLifeConst and PAgeConst advance below, start at 0, as does slot 4,
    // which PSpin advances; every other slot starts at 1.
    const std::array<float, 10> expected{0, 1, 1, 0, 0, 1, 1, 1, 1, 1};
    EXPECT_EQ(p.values, expected);
}

TEST(GeneratorParticle, LifeAndAgeEndTheParticle) {
    struct Case {
        const char* name;
        float lifeRate; // 0: no PLifeConst
        float ageLimit; // 0: no PAgeConst
        float dt;
        int aliveFrames; // frames reported alive before the first dead one
    };
    // Worked cases: rate 0.5 at dt 0.25 adds 0.125 a frame and reaches 1 on frame 8. Rate 0.5 at
    // dt 0.5 reaches 1 on frame 4, before age 3 on frame 6. With age limit 1 at dt 0.5, the age
    // reaches 1 on frame 2 while life is only 0.25.
    const Case cases[] = {
        {"life only: reaches 1 on the 8th frame (2 s)", 0.5f, 0.0f, 0.25f, 7},
        {"age only: reaches 3 on the 6th frame", 0.0f, 3.0f, 0.5f, 5},
        {"both, life ends first", 0.5f, 3.0f, 0.5f, 3},
        {"both, age ends first", 0.25f, 1.0f, 0.5f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorParticle p;
        if (c.lifeRate != 0.0f) p.processes.push_back(std::make_unique<PLifeConst>(c.lifeRate));
        if (c.ageLimit != 0.0f) p.processes.push_back(std::make_unique<PAgeConst>(c.ageLimit));
        // The frame cap ends the loop if no process ever reports death, so a broken case fails the
        // count instead of hanging.
        int frames = 0;
        while (p.ApplyProcesses(c.dt) && frames < 100) ++frames;
        EXPECT_EQ(frames, c.aliveFrames);
        // Both processes ran on the dying frame too.
        const float elapsed = static_cast<float>(frames + 1) * c.dt;
        if (c.lifeRate != 0.0f) {
            EXPECT_FLOAT_EQ(p.values[0], c.lifeRate * elapsed);
        }
        if (c.ageLimit != 0.0f) {
            EXPECT_FLOAT_EQ(p.values[3], elapsed);
        }
    }
}

// The age limit of 0.1 is passed within the first 1 s step, yet PSpin, listed after it, still adds
// 2 × 1 to slot 4, so ApplyProcesses does not stop at the first process that returns false.
TEST(GeneratorParticle, EveryProcessRunsAfterOneReportsDead) {
    GeneratorParticle p;
    p.processes.push_back(std::make_unique<PAgeConst>(0.1f)); // dead at once
    p.processes.push_back(std::make_unique<PSpin>(2.0f));
    EXPECT_FALSE(p.ApplyProcesses(1.0f));
    EXPECT_FLOAT_EQ(p.values[4], 2.0f);
}

TEST(PFade, SpreadsTheAmountOverTheAgeIntervalWhateverTheFrames) {
    struct Case {
        const char* name;
        std::vector<float> frames;
    };
    const Case cases[] = {
        {"even steps", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"uneven steps", {0.1f, 0.9f, 0.03f, 0.47f, 0.3f, 1.7f}},
        {"one step past the end", {2.5f}},
        {"steps across the end", {0.7f, 0.7f, 0.7f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorParticle p;
        // PAgeConst is listed first so that slot 3 already holds the new age when PFade runs; its
        // limit of 100 keeps every case alive.
        p.processes.push_back(std::make_unique<PAgeConst>(100.0f));
        // Slot 2 starts at 1 and fades by -1 between ages 0 and 2. For example, steps of 0.1 and
        // 0.9 reach age 1, giving 0.5, and any age of 2 or more must give exactly 0 rather than an
        // accumulated approximation.
        p.processes.push_back(std::make_unique<PFade>(2, 0.0f, 2.0f, -1.0f));
        for (float dt : c.frames) {
            p.ApplyProcesses(dt);
            const float age = p.values[3];
            const float expected = age >= 2.0f ? 0.0f : 1.0f - age / 2.0f;
            EXPECT_NEAR(p.values[2], expected, 1e-5f) << "age " << age;
        }
        if (p.values[3] >= 2.0f) {
            EXPECT_EQ(p.values[2], 0.0f) << "exactly the full amount once the interval is over";
        }
    }
}

TEST(PFade, WaitsForTheStartAndCompletesAZeroLengthInterval) {
    struct Case {
        const char* name;
        float start, end, amount, age;
        float expected;
    };
    // Slot 1 starts at 1. At age 1.5 inside [1, 2], half the amount is added, giving 1.5. The
    // interval from 1 to 1 at age 1 adds everything at once, giving 2, and fade.amount must stay
    // finite.
    const Case cases[] = {
        {"before the start: nothing", 1.0f, 2.0f, 1.0f, 0.5f, 1.0f},
        {"half way", 1.0f, 2.0f, 1.0f, 1.5f, 1.5f},
        {"end at the start: all at once, no division", 1.0f, 1.0f, 1.0f, 1.0f, 2.0f},
        {"nothing to add", 0.0f, 2.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorParticle p;
        // The age is set straight into slot 3 and Apply gets dt 0, so the result depends on the
        // age alone.
        p.values[3] = c.age;
        PFade fade(1, c.start, c.end, c.amount);
        EXPECT_TRUE(fade.Apply(0.0f, p));
        EXPECT_FLOAT_EQ(p.values[1], c.expected);
        EXPECT_TRUE(std::isfinite(fade.amount));
    }
}

TEST(PSteady, ChangesOnlyStrictlyInsideTheLifeWindow) {
    struct Case {
        const char* name;
        float life;
        float expected;
    };
    const Case cases[] = {{"before the window", 0.25f, 1.0f},
                          {"at its start", 0.5f, 1.0f},
                          {"inside", 0.75f, 2.0f},
                          {"at its end", 1.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorParticle p;
        p.values[0] = c.life;
        // Slot 1, window (0.5, 1.0), rate 2: at life 0.75 one 0.5 s step adds 2 × 0.5 to the
        // starting 1, giving 2, while both window ends leave it at 1.
        PSteady steady(1, 0.5f, 1.0f, 2.0f);
        steady.Apply(0.5f, p);
        EXPECT_FLOAT_EQ(p.values[1], c.expected);
    }
}

TEST(PKinetic, MovesWithVelocityAndAcceleration) {
    // Velocity (10, 0, 0) and acceleration (0, 20, 0): the first 1 s step moves x by 10 and y by
    // 20 × 1² / 2 = 10.
    auto p = WithProcess(std::make_unique<PKinetic>(Vec3{10.0f, 0.0f, 0.0f}, Vec3{0.0f, 20.0f, 0.0f}));
    p.ApplyProcesses(1.0f);
    EXPECT_EQ(p.position, (Vec3{10.0f, 10.0f, 0.0f}));
    p.ApplyProcesses(1.0f); // velocity is now (10, 20, 0)
    // The second step adds velocity 20 plus half the acceleration to y: 10 + 20 + 10 = 40.
    EXPECT_EQ(p.position, (Vec3{20.0f, 40.0f, 0.0f}));
}

TEST(PSpin, AdvancesTheRotation) {
    auto p = WithProcess(std::make_unique<PSpin>(-1.5f));
    p.ApplyProcesses(0.5f);
    p.ApplyProcesses(0.5f);
    EXPECT_FLOAT_EQ(p.values[4], -1.5f);
}

TEST(PTwinkle, FlashesOrRestsOnTheSharedGenerator) {
    // Replay the generator to know which branch each change takes.
    RandomSeed(1);
    struct Change {
        bool flash;
        float value;
        float next;
    };
    std::vector<Change> changes;
    // Each change draws once to pick the one-in-three flash branch, then once for the flash value
    // or the rest time; a different order would shift every later expectation.
    for (int i = 0; i < 12; ++i) {
        if (RandomNext() % 3 == 0) {
            const float v = RandomRange(1.0f, 1.5f) * 2.0f;
            // A flash doubles a draw from [1, 1.5], landing in [2, 3], and always waits 0.2; a
            // rest resets the value to 2 and draws its wait from [0.2, 2.5].
            changes.push_back({true, v, 0.2f});
        } else {
            changes.push_back({false, 2.0f, RandomRange(0.2f, 2.5f)});
        }
    }
    RandomSeed(1);
    GeneratorParticle p;
    PTwinkle twinkle(5, 0.0f, 2.0f, 0.0f);
    int flashes = 0;
    for (const auto& change : changes) {
        // Just short of the deadline nothing changes.
        const float before = p.values[5];
        // Bringing the timer exactly to the deadline leaves slot 5 unchanged; only the further
        // 0.001 s passes it, after which the timer is reset to 0.
        twinkle.Apply(twinkle.next - twinkle.timer, p);
        EXPECT_EQ(p.values[5], before);
        twinkle.Apply(0.001f, p);
        EXPECT_FLOAT_EQ(p.values[5], change.value);
        EXPECT_FLOAT_EQ(twinkle.next, change.next);
        EXPECT_EQ(twinkle.timer, 0.0f);
        if (change.flash) {
            ++flashes;
            EXPECT_GE(p.values[5], 2.0f);
            EXPECT_LE(p.values[5], 3.0f);
        } else {
            EXPECT_GE(twinkle.next, 0.2f);
            EXPECT_LE(twinkle.next, 2.5f);
        }
    }
    // Requiring both branches among twelve changes with seed 1 keeps either path from going
    // unchecked.
    EXPECT_GT(flashes, 0);
    EXPECT_LT(flashes, 12);
}

TEST(PBrownian, StartsWithDrawsInOrder) {
    BrownianArea area{{0, 0, 0}, {100, 100, 0}, 1.0f, 2.0f, 0.5f};
    // The constructor draws the y speed before the x speed, each from [-100, 100], then one
    // integer for the retarget timer; the replay must follow that order.
    RandomSeed(1);
    const float vy = RandomRange(-100.0f, 100.0f);
    const float vx = RandomRange(-100.0f, 100.0f);
    const float retarget = 1.0f + static_cast<float>(RandomNext()) / 32767.0f * 4.0f;
    RandomSeed(1);
    const PBrownian b(&area);
    EXPECT_EQ(b.velocity, (Vec3{vx, vy, 0.0f}));
    EXPECT_EQ(b.acceleration, Vec3{});
    EXPECT_EQ(b.accelTimer, 0.0f);
    EXPECT_FLOAT_EQ(b.retargetTimer, retarget);
    EXPECT_TRUE(b.inside);
}

TEST(PBrownian, TurnsHomeWhenItLeavesTheArea) {
    BrownianArea area{{0, 0, 0}, {100, 100, 0}, 2.0f, 10.0f, 0.5f};
    RandomSeed(7);
    GeneratorParticle p({150.0f, 50.0f, 0.0f}); // right of the area
    auto brownian = std::make_unique<PBrownian>(&area);
    brownian->velocity = {0.0f, 0.0f, 0.0f};
    // A far retarget time leaves only the homing pull acting in these steps.
    brownian->retargetTimer = 100.0f;
    PBrownian* b = brownian.get();
    p.processes.push_back(std::move(brownian));

    p.ApplyProcesses(0.1f);
    EXPECT_FALSE(b->inside);
    // Home is straight left at 100 units/s, reached in E = 0.5 s.
    EXPECT_FLOAT_EQ(b->acceleration.x, -200.0f);
    EXPECT_FLOAT_EQ(b->acceleration.y, 0.0f);
    EXPECT_NEAR(b->accelTimer, 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(b->velocity.x, -20.0f);
    // p += S * (a dt^2 / 2) = 2 * (-200 * 0.005)
    EXPECT_FLOAT_EQ(p.position.x, 148.0f);

    // Four more steps add -20 each, reaching -100 just as the 0.4 s of acceleration time runs out.
    for (int i = 0; i < 4; ++i) p.ApplyProcesses(0.1f);
    EXPECT_NEAR(b->velocity.x, -100.0f, 1e-3f);
    p.ApplyProcesses(0.1f); // the acceleration time is over
    EXPECT_EQ(b->acceleration, Vec3{});
    EXPECT_NEAR(b->velocity.x, -100.0f, 1e-3f);
}

TEST(PBrownian, RetargetsInsideAndNeverDividesByAZeroAccelerationTime) {
    BrownianArea area{{0, 0, 0}, {100, 100, 0}, 1.0f, 2.0f, 0.0f};
    RandomSeed(3);
    GeneratorParticle p({50.0f, 50.0f, 0.0f});
    auto brownian = std::make_unique<PBrownian>(&area);
    // A retarget time of 0.05, shorter than the 0.1 s step, forces a retarget inside the area on
    // the first step, with the area's last field at 0.
    brownian->retargetTimer = 0.05f;
    PBrownian* b = brownian.get();
    p.processes.push_back(std::move(brownian));
    p.ApplyProcesses(0.1f);
    EXPECT_TRUE(b->inside);
    EXPECT_GE(b->retargetTimer, 1.0f);
    EXPECT_LE(b->retargetTimer, 3.0f);
    EXPECT_TRUE(std::isfinite(b->velocity.x) && std::isfinite(b->velocity.y));
    EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y));
    EXPECT_LE(std::fabs(b->velocity.x), 100.0f);
}

TEST(GeneratorParticle, CopyClonesProcessesWithTheirState) {
    GeneratorParticle p({1.0f, 2.0f, 3.0f});
    p.processes.push_back(std::make_unique<PAgeConst>(5.0f));
    p.processes.push_back(std::make_unique<PFade>(2, 0.0f, 2.0f, -1.0f));
    p.processes.push_back(std::make_unique<PKinetic>(Vec3{1, 0, 0}, Vec3{0, 1, 0}));
    p.ApplyProcesses(0.5f);

    GeneratorParticle copy(p);
    ASSERT_EQ(copy.processes.size(), 3u);
    // Each process is a distinct object in the copy, so stepping one particle leaves the other's
    // processes alone.
    for (size_t i = 0; i < 3; ++i) EXPECT_NE(copy.processes[i].get(), p.processes[i].get());
    // Equal results after one more step of both show that the copied processes continue from the
    // same point as the originals.
    p.ApplyProcesses(0.5f);
    copy.ApplyProcesses(0.5f);
    EXPECT_EQ(copy.values, p.values);
    EXPECT_EQ(copy.position, p.position);

    GeneratorParticle assigned;
    // Copy assignment onto a default particle clones the processes the same way.
    assigned = copy;
    assigned.ApplyProcesses(1.0f);
    copy.ApplyProcesses(1.0f);
    EXPECT_EQ(assigned.values, copy.values);
    EXPECT_EQ(assigned.position, copy.position);
}

TEST(GeneratorParticle, OutOfRangeValueIndicesStayInside) {
    GeneratorParticle p;
    // Index 42 lands on slot 9: life 0 lies inside (-1, 2), so a 1 s step at rate 1 takes slot 9
    // from 1 to 2.
    PSteady high(42, -1.0f, 2.0f, 1.0f);
    // Index -3 lands on slot 0, and its zero-length interval at age 0 adds the whole amount 1 at
    // once, taking slot 0 from 0 to 1.
    PFade low(-3, 0.0f, 0.0f, 1.0f);
    high.Apply(1.0f, p);
    low.Apply(0.0f, p);
    EXPECT_FLOAT_EQ(p.values[9], 2.0f);
    EXPECT_FLOAT_EQ(p.values[0], 1.0f);
}

} // namespace
} // namespace corvanne
