/*
 * Checks the values derived from parameters: red, green and blue from hue, saturation and
 * brightness; the byte order of device colours; time in hundredths of a second; the capped step
 * and the clock of a speed; per-second event counters; quad corners and random points inside a
 * quad; direction vectors; inclusive rectangle bounds; font defaults; the back-and-forth walk of a
 * path cursor; and shared ownership of camera points. Tests that draw random numbers seed with 1
 * before and after, so each starts from a known sequence.
 */
#include <gtest/gtest.h>

#include "params/Colour.h"
#include "params/Path.h"
#include "params/Random.h"
#include "params/Rates.h"
#include "params/Shapes.h"

namespace corvanne {
namespace {

TEST(Colour, HueSaturationBrightness) {
    struct Case {
        const char* name;
        std::uint32_t hue, saturation, brightness;
        float red, green, blue;
    };
    // Hue is in degrees, and saturation and brightness run from 0 to 100. For the muted blue,
    // brightness 0.8 sets the largest channel, 0.8 * (1 - 0.5) = 0.4 sets the smallest, and green
    // lies between them at 0.6666667. Hue 360 gives full red and full blue, not the plain red of
    // hue 0.
    const Case cases[] = {
        {"grey", 0, 0, 50, 0.5f, 0.5f, 0.5f},
        {"red", 0, 100, 100, 1, 0, 0},
        {"green", 120, 100, 100, 0, 1, 0},
        {"blue", 240, 100, 100, 0, 0, 1},
        {"orange", 30, 100, 100, 1, 0.5f, 0},
        {"hue 360", 360, 100, 100, 1, 0, 1},
        {"a muted sky blue", 200, 50, 80, 0.4f, 0.6666667f, 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmartColorHSB colour;
        // The colour floats are read only after all three sets and are expected to follow the
        // parameters.
        colour.hue.SetIfChanged(c.hue);
        colour.saturation.SetIfChanged(c.saturation);
        colour.brightness.SetIfChanged(c.brightness);
        EXPECT_NEAR(colour.red, c.red, 1e-6);
        EXPECT_NEAR(colour.green, c.green, 1e-6);
        EXPECT_NEAR(colour.blue, c.blue, 1e-6);
        // Alpha stays 1 in every case.
        EXPECT_EQ(colour.alpha, 1.0f);
    }
}

TEST(Colour, CopyRecomputesFromTheParameters) {
    SmartColorHSB colour;
    // Store sets the parameters, and red is then overwritten, so this object holds a red that
    // disagrees with hue 120.
    colour.hue.Store(120);
    colour.saturation.Store(100);
    colour.brightness.Store(100);
    colour.red = 0.25f; // as if stored disagreeing with the hue
    // The copy recomputes from hue 120 with saturation and brightness 100, giving red 0 and green
    // 1. The source keeps its 0.25.
    SmartColorHSB copy(colour);
    EXPECT_EQ(colour.red, 0.25f);
    EXPECT_EQ(copy.red, 0.0f);
    EXPECT_EQ(copy.green, 1.0f);
    copy.hue.SetIfChanged(0);
    EXPECT_EQ(copy.red, 1.0f) << "the copy watches its own parameters";
}

TEST(Colour, DeviceColourSwapsRedAndBlue) {
    // 0x99 sits in the third byte of 0x990000. DeviceColour moves it to the lowest byte and puts
    // alpha 255 in the top byte, giving 0xFF000099.
    SmartCOLORREF blue(0x990000u);
    EXPECT_EQ(blue.DeviceColour(255), 0xFF000099u);
    ColourWithTransparency tint;
    // With transparency 100, colour 0x336699 comes out as 0x00996633: the outer bytes are swapped
    // and the top byte is 0.
    tint.colour.SetIfChanged(0x00336699u);
    tint.transparency.SetIfChanged(100);
    EXPECT_EQ(tint.DeviceColour(), 0x00996633u);
    // Red() takes the lowest byte, 0x99, as a fraction of 255.
    EXPECT_FLOAT_EQ(tint.colour.Red(), 0x99 / 255.0f);
}

// 250 hundredths make 2.5 seconds.
TEST(Rates, TimeIsHundredths) { EXPECT_FLOAT_EQ(TimeParam(250).Seconds(), 2.5f); }

TEST(Rates, SpeedClockCapsEachStep) {
    MediaSpeedParam speed(0.02f, 0.0f, 50);
    struct Step {
        double time;
        float step;
    };
    // Scale 0.02 with stored 50 is a rate of 1. The first call steps 0.2 because of the cap. 10.03
    // adds 0.03. The 2.97 s gap to 13.0 is capped at 0.2. Going back to 5.0 steps 0, and 5.1 steps
    // 0.1. The clock sums the steps.
    const Step steps[] = {{10.0, 0.2f}, {10.03, 0.03f}, {13.0, 0.2f}, {5.0, 0.0f}, {5.1, 0.1f}};
    float clock = 0;
    for (const auto& s : steps) {
        speed.Advance(s.time);
        clock += s.step;
        EXPECT_NEAR(speed.Step(), s.step, 1e-5) << "at " << s.time;
        EXPECT_NEAR(speed.Clock(), clock, 1e-5) << "at " << s.time;
    }
}

TEST(Rates, CounterKeepsTheFractionUntilAnEventIsDue) {
    // 10 events per second.
    PerSecondCounter counter(1.0f, 0.0f, 10);
    // Times are exact in binary so the counts do not hang on rounding.
    EXPECT_EQ(counter.Due(1.0), 10u);
    // 0.0625 s gives 0.625 events, so none is returned and the last event time stays at 1.0.
    EXPECT_EQ(counter.Due(1.0625), 0u) << "0.0625 s at 10 per second";
    EXPECT_EQ(counter.LastEventTime(), 1.0);
    // 0.25 s after 1.0 makes 2.5 events due. 2 are returned, and the last event time moves to
    // 1.25.
    EXPECT_EQ(counter.Due(1.25), 2u) << "2.5 due: the half stays for later";
    EXPECT_EQ(counter.LastEventTime(), 1.25);
    // A jump to 1e12 s would make about 1e13 events due; the result is capped at 2^24.
    EXPECT_EQ(counter.Due(1e12), 1u << 24) << "a long pause is capped";
    // 2.0 lies before 1e12, so the count restarts there and returns 0.
    EXPECT_EQ(counter.Due(2.0), 0u) << "time going back restarts the count";
    // 0.125 s at 10 per second is 1.25 events, giving 1.
    EXPECT_EQ(counter.Due(2.125), 1u);
}

TEST(Rates, RandomCounterAveragesTheRate) {
    RandomSeed(1);
    // Due(0) sets the starting time, so the first frame of the loop counts a full 0.25 s.
    PerSecondCounterRnd counter(1.0f, 0.0f, 10);
    counter.Due(0.0);
    double total = 0;
    std::uint32_t highest = 0;
    const int frames = 4000;
    for (int i = 1; i <= frames; ++i) {
        const auto n = counter.Due(i * 0.25);
        highest = std::max(highest, n);
        total += n;
    }
    EXPECT_EQ(highest, 4u) << "each burst is 0 to twice the 2 expected";
    EXPECT_NEAR(total / frames, 2.0, 0.1);
    RandomSeed(1);
}

TEST(Shapes, QuadFromCentreAndItsRandomPoints) {
    MediaQuad quad;
    // Width 20 and height 10 around (100,50) give x 90 or 110 and y 45 or 55. The corners are
    // ordered by x, then by y.
    quad.SetFromCentre({100, 50, 0}, 20, 10);
    EXPECT_EQ(quad.corners[0].Get(), (Vec3{90, 45, 0}));
    EXPECT_EQ(quad.corners[1].Get(), (Vec3{90, 55, 0}));
    EXPECT_EQ(quad.corners[2].Get(), (Vec3{110, 45, 0}));
    EXPECT_EQ(quad.corners[3].Get(), (Vec3{110, 55, 0}));

    RandomSeed(1);
    // Each coordinate is the lowest corner's value plus the random value divided by 32767, times
    // the side length.
    const Vec3 p = quad.RandomPoint();
    // The first value (41) goes to y, the second (18467) to x.
    EXPECT_NEAR(p.y, 45 + 41 / 32767.0 * 10, 1e-4);
    EXPECT_NEAR(p.x, 90 + 18467 / 32767.0 * 20, 1e-4);
    RandomSeed(1);
}

TEST(Shapes, DirectionsAndSectors) {
    // Three draws from a sector of 90 all give (0,-1), so the direction does not vary here.
    MediaSector up(90u);
    for (int i = 0; i < 3; ++i) {
        const Vec3 d = up.RandomDirection();
        EXPECT_NEAR(d.x, 0, 1e-6);
        EXPECT_NEAR(d.y, -1, 1e-6);
    }
    // An angle of 90 gives the direction (0,1), with across a quarter turn from it at (-1,0).
    MediaDirection direction(90u);
    EXPECT_NEAR(direction.Direction()[0], 0, 1e-6);
    EXPECT_NEAR(direction.Direction()[1], 1, 1e-6);
    EXPECT_NEAR(direction.Across()[0], -1, 1e-6);
    // The vectors are fixed at construction, so setting 0 leaves them unchanged.
    direction.SetIfChanged(0u);
    EXPECT_NEAR(direction.Direction()[1], 1, 1e-6) << "vectors follow construction, not later changes";
    // A copy computes its vectors from the current value 0, giving the direction (1,0).
    MediaDirection copy(direction);
    EXPECT_NEAR(copy.Direction()[0], 1, 1e-6);
}

TEST(Shapes, RectangleBoundsAreInclusiveAndFontHasDefaults) {
    MediaRectangle r;
    r.left.SetIfChanged(10);
    r.right.SetIfChanged(20);
    r.top.SetIfChanged(5);
    r.bottom.SetIfChanged(6);
    // Both edges count as inside. (10,5) and (20,6) lie on the bounds, while 20.01 lies past the
    // right edge.
    EXPECT_TRUE(r.ContainsPicturePoint(10, 5));
    EXPECT_TRUE(r.ContainsPicturePoint(20, 6));
    EXPECT_FALSE(r.ContainsPicturePoint(20.01f, 6));
    const FontData font = FontMediaParam().Get();
    EXPECT_EQ(font, (FontData{32, 700, 0, u"Arial"}));
}

// Three points at x 0, 1 and 2. Each Advance(1) moves one point and turns back at the ends, so the
// positions run 1, 2, 1, 0, 1, 2, and the next target after 2 is 1.
TEST(Paths, CursorWalksBackAndForth) {
    SmartPath<PolygonalChain> path;
    for (float x : {0.f, 1.f, 2.f}) path.Append(std::make_shared<DX_SmartPnt>(Vec3{x, 0, 0}));
    PathCursor cursor(&path);
    std::vector<std::size_t> visited;
    for (int i = 0; i < 6; ++i) {
        cursor.Advance(1.0f);
        visited.push_back(cursor.Position());
    }
    EXPECT_EQ(visited, (std::vector<std::size_t>{1, 2, 1, 0, 1, 2}));
    EXPECT_EQ(cursor.Target(), 1u);
    // remaining falls by 1 on each Advance and is not restored when a point is reached, so it ends
    // at -6 after six calls.
    EXPECT_FLOAT_EQ(cursor.remaining, -6.0f);

    SmartPath<PolygonalChain> single;
    single.Append(std::make_shared<DX_SmartPnt>());
    // With a single point the cursor has nothing to aim at and stays at 0.
    PathCursor stuck(&single);
    stuck.Advance(1.0f);
    EXPECT_EQ(stuck.Position(), 0u) << "one point: nowhere to go";
}

TEST(Paths, CameraPathTakesPlainPointsAndSharesThem) {
    SmartPath<CameraChain> path;
    // AppendPlain takes a plain point and adds the camera fields with their defaults: duration 5
    // and zoom 100.
    const auto& point = path.AppendPlain(DX_SmartPnt(Vec3{3, 4, 0}));
    EXPECT_EQ(point.Get(), (Vec3{3, 4, 0}));
    EXPECT_EQ(point.duration.Get(), 5.0f);
    EXPECT_EQ(point.zoom.Get(), 100u);

    // Shared returns an owning pointer, so the point outlives the Erase below.
    auto shared = path.Shared(0);
    path.Erase(0);
    EXPECT_EQ(path.Count(), 0u);
    EXPECT_EQ(shared->Get(), (Vec3{3, 4, 0})) << "another holder keeps the point";
}

} // namespace
} // namespace corvanne
