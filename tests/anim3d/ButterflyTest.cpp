// Butterflies: the wing beat, turning back at the rectangle's edges, the wings' mirror and cull
// flags, the size binding, the order of the random draws, the record and headless frames.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "anim3d/Anim3DTestSupport.h"
#include "anim3d/Butterfly.h"
#include "params/Random.h"

namespace corvanne {
namespace {

// A 400 by 300 scene, so the middle half that Flock sets spans x 100 to 300 and y 75 to 225, the
// numbers the tests below use.
constexpr int kSceneWidth = 400, kSceneHeight = 300;

// One butterfly object built through the constructor; Flight and Body index the instances, so i
// must be below the count given.
struct Flock {
    explicit Flock(std::uint32_t count = 1,
                   const ObjectContext& context = {nullptr, nullptr, nullptr, kSceneWidth, kSceneHeight}) {
        DS_ButterflyConstructor d;
        d.count.SetIfChanged(count);
        // The rectangle's middle half of the scene.
        d.x0 = 0.25f;
        d.x1 = 0.75f;
        d.y0 = 0.25f;
        d.y1 = 0.75f;
        object = testing::runtimeOf(d, context);
    }
    AC_Butterfly& Flight(std::size_t i = 0) { return static_cast<AC_Butterfly&>(*object->Instances()[i]->animation); }
    ModelFrame& Body(std::size_t i = 0) { return *object->Instances()[i]; }
    std::unique_ptr<DS_3DObjArray> object;
};

// Update takes absolute times 0.02 s apart: the expected angle climbs 14 a step to 56, then falls
// 22.4 a step through 0 to -56 and climbs again.
TEST(Butterfly, WingsBeatBetweenTheirLimits) {
    Flock flock;
    const float expected[] = {14, 28, 42, 56, 33.6f, 11.2f, -11.2f, -33.6f, -56, -42};
    int step = 0;
    for (float angle : expected) {
        ++step;
        SCOPED_TRACE(step);
        flock.object->Update(step * 0.02);
        EXPECT_NEAR(flock.Flight().wingAngle, angle, 1e-3f);
    }
}

TEST(Butterfly, TurnsBackAtEachEdgeOfItsRectangle) {
    struct Case {
        const char* name;
        gfx::Vector3 position;
        std::optional<float> headingTarget; // none: the start heading stays
        float forwardTarget, verticalTarget;
        int climbing;
    };
    // The rectangle spans x 100..300 and y 75..225; forward and vertical speeds start at 50.
    const Case cases[] = {
        {"left of it: heading 0, faster", {90, 150, 0}, 0.0f, 300, 50, 0},
        {"right of it: heading -180, faster", {310, 150, 0}, -180.0f, 300, 50, 0},
        {"above it: down", {200, 70, 0}, std::nullopt, 50, 100, 1},
        {"below it: up", {200, 230, 0}, std::nullopt, 50, -190, 0},
    };
    // Each case sets only the position and calls Animate once. Left or right of the rectangle the
    // heading target turns toward it and forward speed goes from 50 to 300; above it vertical
    // speed goes to 100 with climbing 1, below it to -190.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flock flock;
        AC_Butterfly& b = flock.Flight();
        // Kept because above and below the rectangle the heading target must not move.
        const float startHeading = b.heading.target;
        b.position = c.position;
        b.Animate(flock.Body()); // no frame step yet: nothing moves
        EXPECT_EQ(b.heading.target, c.headingTarget.value_or(startHeading));
        EXPECT_EQ(b.forwardSpeed.target, c.forwardTarget);
        EXPECT_EQ(b.verticalSpeed.target, c.verticalTarget);
        // A target under the starting 50 needs a negative rate, so the rate's sign is checked
        // against the target.
        EXPECT_EQ(b.verticalSpeed.rate < 0, c.verticalTarget < 50) << "the rate points the way to go";
        EXPECT_EQ(b.climbing, c.climbing);
    }
}

TEST(Butterfly, TheRightWingMirrorsTheLeftAndOneOfThemCulls) {
    Flock flock;
    AC_Butterfly& b = flock.Flight();
    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        flock.object->Update(step * 0.02);
        // The right wing's matrix is the left one followed by a flip of x, so the two stay mirror
        // images whatever the beat.
        const gfx::Matrix4 mirrored = b.leftWing->animation * gfx::Matrix4::scaling(-1, 1, 1);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(b.rightWing->animation.m[i][j], mirrored.m[i][j]);
        // Which wing culls follows the sign of wingAngle; at an angle of exactly 0 neither flag
        // would be set and the inequality below would not hold.
        EXPECT_EQ(b.leftWing->cull, b.wingAngle > 0);
        EXPECT_EQ(b.rightWing->cull, b.wingAngle < 0);
        EXPECT_NE(b.leftWing->cull, b.rightWing->cull);
        const auto& wings = flock.Body().children;
        // children[0] is the left wing's frame; its winding must carry the cull flag into what is
        // drawn.
        EXPECT_EQ(wings[0]->winding, b.leftWing->cull) << "the flag reaches the frame";
    }
}

TEST(Butterfly, SizeParameterScalesEveryInstance) {
    Flock flock(3);
    // Scale is size / 100: the default 50 gives 0.5 on the diagonal.
    EXPECT_FLOAT_EQ(flock.Flight().size.m[0][0], 0.5f) << "the default size 50";
    // Set on the running object after creation, yet every instance rescales: 100 gives 1.
    flock.object->Props().size.SetIfChanged(100u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(flock.Flight(i).size.m[1][1], 1.0f);
}

TEST(Butterfly, DrawsItsPlaceAndThenItsHeading) {
    // The same seed is replayed: first three bare draws, then the object's own, so the butterfly
    // must take its x, its y and then its heading as its first three draws, within 100..300,
    // 75..225 and 0..360.
    RandomSeed(7);
    const float x = RandomRange(100, 300);
    const float y = RandomRange(75, 225);
    const float h = RandomRange(0, 360);
    RandomSeed(7);
    Flock flock;
    AC_Butterfly& b = flock.Flight();
    EXPECT_EQ(b.position.x, x);
    EXPECT_EQ(b.position.y, y);
    EXPECT_EQ(b.heading.current, h);
}

TEST(Butterfly, StaysNearItsRectangleAndFinite) {
    RandomSeed(3);
    Flock flock(6);
    // A minute of flight, with one long stall that becomes a 0.2 s step.
    double t = 0;
    for (int frame = 0; frame < 1500; ++frame) {
        // Frame 700 jumps 30 s; the object must turn that gap into one 0.2 s step instead of
        // flying 30 s at once.
        t += frame == 700 ? 30.0 : 0.04;
        flock.object->Update(t);
        if (frame == 700) {
            EXPECT_FLOAT_EQ(flock.object->Props().frameStep, 0.2f) << "the stall is one 0.2 s step";
        }
    }
    for (std::size_t i = 0; i < 6; ++i) {
        const gfx::Vector3 p = flock.Flight(i).position;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_GT(p.x, 100 - 150);
        EXPECT_LT(p.x, 300 + 150);
        EXPECT_GT(p.y, 75 - 150);
        EXPECT_LT(p.y, 225 + 150);
    }
}

TEST(Butterfly, KeepsDecidingAfterItsTimeLineRestarts) {
    Flock flock;
    double t = 0;
    // 250 frames of 0.04 s reach 10 s, so the last decision lies past 9 s.
    for (int frame = 0; frame < 250; ++frame) flock.object->Update(t += 0.04);
    EXPECT_GT(flock.Flight().lastDecision, 9.0f);
    // t keeps growing across Reset, so decision times must count from the reset, as the bounds
    // below check after one more second.
    flock.object->Reset();
    for (int frame = 0; frame < 25; ++frame) flock.object->Update(t += 0.04);
    EXPECT_LT(flock.Flight().lastDecision, 2.0f) << "decisions go on from the new start";
    EXPECT_GT(flock.Flight().lastDecision, 0.25f);
}

TEST(Butterfly, AStoredRectangleOfNaNsGivesFiniteMatrices) {
    DS_ButterflyConstructor d;
    // A NaN left edge and an infinite bottom edge; fifty frames later the body and both wing
    // matrices must still be finite.
    d.x0 = std::numeric_limits<float>::quiet_NaN();
    d.y1 = std::numeric_limits<float>::infinity();
    auto object = testing::runtimeOf(d, {nullptr, nullptr, nullptr, kSceneWidth, kSceneHeight});
    for (int frame = 1; frame <= 50; ++frame) object->Update(frame * 0.04);
    const ModelFrame& body = *object->Instances()[0];
    for (const ModelFrame* frame :
         std::initializer_list<const ModelFrame*>{&body, body.children[0].get(), body.children[1].get()})
        for (const auto& row : frame->world.m)
            for (float value : row) EXPECT_TRUE(std::isfinite(value));
}

TEST(ButterflyRecord, WritesBackWhatItRead) {
    DS_ButterflyConstructor d;
    d.count.SetIfChanged(12u);
    d.size.SetIfChanged(35u);
    d.texture.SetKey({u"wing.png", 3});
    d.x0 = 0.1f;
    d.y1 = 0.6f;
    d.name = u"Butterflies";
    DS_ButterflyConstructor back;
    testing::expectRoundTrip(d, back);
    EXPECT_EQ(back.count.Get(), 12u);
    EXPECT_EQ(back.texture.Key(), (FileLinkKey{u"wing.png", 3}));
    // mesh was never set, so the round trip must keep the constructor's default key.
    EXPECT_EQ(back.mesh.Key(), (FileLinkKey{u"common_res.dll", 69})) << "the constructor's default, as stored";
    EXPECT_FLOAT_EQ(back.y1, 0.6f);
}

TEST(ButterflyFrame, ButterfliesShowAndFlutter) {
    testing::Frames3D f(corvanne::testing::solidImage(160, 90, 0xFF102030));
    RandomSeed(5);
    DS_ButterflyConstructor d;
    d.count.SetIfChanged(4u);
    d.size.SetIfChanged(60u);
    d.x0 = 0.2f;
    d.x1 = 0.8f;
    d.y0 = 0.2f;
    d.y1 = 0.8f;
    std::vector<DS_SafePtr<DS_ABObj>> objects{d.CreateRuntimeObject(f.Context())};
    const gfx::Image bare = f.draw({});
    gfx::Image previous;
    // Forty frames of 0.04 s, 1.6 s of flight, before the first frame is drawn.
    for (int frame = 1; frame <= 40; ++frame) objects[0]->Update(frame * 0.04);
    const gfx::Image first = f.draw(objects);
    corvanne::testing::saveImage(first, "butterflies");
    for (int frame = 41; frame <= 45; ++frame) objects[0]->Update(frame * 0.04);
    const gfx::Image later = f.draw(objects);
    const int shown = corvanne::testing::countChangedPixels(bare, first, {0, 0, 160, 90}, 24);
    EXPECT_GT(shown, 40) << "four butterflies of some 20 pixels";
    EXPECT_GT(corvanne::testing::countChangedPixels(first, later, {0, 0, 160, 90}, 24), 20) << "they move";
    // Orange wings: somewhere red clearly exceeds blue.
    int orange = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) {
            const gfx::Color c = corvanne::testing::pixelAt(first, x, y);
            // Red sits in bits 16 to 23 and blue in bits 0 to 7; a pixel counts when red beats
            // blue by more than 80.
            orange += ((c >> 16) & 0xFF) > (c & 0xFF) + 80 ? 1 : 0;
        }
    EXPECT_GT(orange, 10);
}

} // namespace
} // namespace corvanne
