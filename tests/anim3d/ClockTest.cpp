// The clock: hand angles from the local time, the face's placement on its rectangle, its record,
// and a headless frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "anim3d/Anim3DTestSupport.h"
#include "anim3d/Clock.h"
#include "base/Angles.h"

namespace corvanne {
namespace {

using testing::FixedLocalTime;

// The clockwise angle in degrees, [0, 360), that a world matrix turns 12 o'clock (-y) to.
float turnOf(const gfx::Matrix4& world) {
    // transformNormal leaves out the translation, so only the matrix's turn and scale act on the
    // 12 o'clock direction.
    const gfx::Vector3 up = gfx::transformNormal({0, -1, 0}, world);
    // With y pointing down, atan2(x, -y) measures clockwise from straight up: (1, 0) gives 90,
    // three o'clock, and (0, 1) gives 180.
    const float degrees = std::atan2(up.x, -up.y) / kDegreesToRadians;
    // A rounding error just under 0 stays near 0 instead of wrapping to almost 360, while truly
    // negative angles move into [0, 360).
    return degrees < -1e-3f ? degrees + 360 : degrees;
}

TEST(ClockHands, AnglesFollowTheLocalTime) {
    struct Case {
        const char* name;
        int hour, minute, second;
        float hourAngle, minuteAngle;
    };
    // The cases fit hour = (hour mod 12) x 30 + minute x 0.5 with seconds ignored, and minute =
    // minute x 6 + second x 0.1: 15:30:00 gives 90 + 15 = 105 and 180; 23:59:59 gives 330 + 29.5 =
    // 359.5 and 354 + 5.9 = 359.9.
    const Case cases[] = {
        {"half past three: the hour hand half-way to four", 15, 30, 0, 105, 180},
        {"thirty seconds past midnight: the minute hand half-way to the first mark", 0, 0, 30, 0, 3},
        {"a second before midnight", 23, 59, 59, 359.5f, 359.9f},
        {"noon", 12, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::tm local{};
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        const ClockHandAngles a = HandAngles(local);
        EXPECT_NEAR(a.hour, c.hourAngle, 1e-3f);
        EXPECT_NEAR(a.minute, c.minuteAngle, 1e-3f);
    }
}

TEST(ClockHands, FollowTheDaylightSavingChange) {
    // Central European time as a rule, so no time zone files are needed; restored afterwards.
    const char* saved = std::getenv("TZ");
    // Copied now, since the pointer getenv returns may not survive the setenv below.
    const std::string previous = saved ? saved : "";
    ASSERT_EQ(setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1), 0);
    // 29 March 2026, 00:59:59 UTC: a second before the clocks go from 2:00 to 3:00.
    constexpr std::time_t kBeforeChange = 1774745999;
    struct Case {
        const char* name;
        std::time_t when;
        int hour;
        float hourAngle;
    };
    // Across the change the local hour jumps from 1 to 3: 1:59:59 gives 30 + 59 x 0.5 = 59.5, and
    // 3:00:00 gives 90.
    const Case cases[] = {{"winter time", kBeforeChange, 1, 59.5f}, {"summer time", kBeforeChange + 1, 3, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::tm local{};
        ASSERT_TRUE(LocalTimeAt(c.when, local));
        EXPECT_EQ(local.tm_hour, c.hour);
        EXPECT_NEAR(HandAngles(local).hour, c.hourAngle, 0.01f);
    }
    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // tzset makes the C library read TZ again, so later local times use the restored zone.
    tzset();
}

TEST(ClockHands, TheRuntimeTurnsEachHandAndKeepsItWhenTheTimeCannotBeRead) {
    // Shared with the constructor, so the test can change the time and whether it is readable
    // after the runtime exists.
    auto time = std::make_shared<FixedLocalTime>(15, 30, 0);
    DS_ClockConstructor clock;
    clock.timeSource = time;
    // extra1 and extra2 hold the centre, here (200, 100), around which the rectangle is placed.
    clock.rectangle.extra1.Store(200);
    clock.rectangle.extra2.Store(100);
    auto object = testing::runtimeOf(clock, {});
    ASSERT_EQ(object->Instances().size(), 1u);
    const ModelFrame& face = *object->Instances()[0];
    ASSERT_EQ(face.children.size(), 2u) << "an hour and a minute hand";
    object->Update(0.04);
    // Child 0 is the hour hand and child 1 the minute hand; 15:30 puts them at 105 and 180.
    EXPECT_NEAR(turnOf(face.children[0]->world), 105, 0.01f) << "hour";
    EXPECT_NEAR(turnOf(face.children[1]->world), 180, 0.01f) << "minute";
    // The hands turn about the clock's centre, scaled with the face.
    const gfx::Vector3 centre = gfx::transformCoord({0, 0, 0}, face.children[0]->world);
    EXPECT_NEAR(centre.x, 200, 1e-3f);
    EXPECT_NEAR(centre.y, 100, 1e-3f);
    // Half a model unit out lands 200 pixels right of the centre, so one model unit spans the
    // size.
    const gfx::Vector3 rim = gfx::transformCoord({0.5f, 0, 0}, face.world);
    EXPECT_NEAR(rim.x, 400, 1e-3f) << "the default size 400 is the dial's diameter";

    // With the time unreadable, 9:00 would put the hour hand at 270; it must keep the 105 of the
    // last good reading.
    time->ok = false;
    time->Set(9, 0, 0);
    object->Update(0.08);
    EXPECT_NEAR(turnOf(face.children[0]->world), 105, 0.01f) << "the hand stays";
}

TEST(ClockFace, SizeAndCentrePlaceTheRectangle) {
    struct Case {
        const char* name;
        std::int32_t cx, cy;
        std::uint32_t size;
        std::int32_t left, right, top, bottom;
    };
    // Half the size by integer division goes each way from the centre: size 101 gives 50, so 300 ±
    // 50 and 200 ± 50. Size 4294967295 gives 2147483647; -10 - 2147483647 falls below the 32-bit
    // minimum, so left saturates, while -10 + 2147483647 = 2147483637 fits.
    const Case cases[] = {
        {"odd size: half in integer division", 300, 200, 101, 250, 350, 150, 250},
        {"centre left of the picture", -10, 5, 40, -30, 10, -15, 25},
        {"a size beyond the 32-bit edges saturates", -10, 10, 4294967295u, -2147483647 - 1, 2147483637, -2147483637,
         2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DS_ClockConstructor clock;
        clock.rectangle.extra1.Store(c.cx);
        clock.rectangle.extra2.Store(c.cy);
        auto object = testing::runtimeOf(clock, {});
        auto& props = object->Props();
        // Changed after the runtime exists, so the rectangle must be placed again in response, not
        // only at creation.
        props.size.SetIfChanged(c.size);
        EXPECT_EQ(props.rectangle.left.Get(), c.left);
        EXPECT_EQ(props.rectangle.right.Get(), c.right);
        EXPECT_EQ(props.rectangle.top.Get(), c.top);
        EXPECT_EQ(props.rectangle.bottom.Get(), c.bottom);
    }
}

TEST(ClockFace, RewritingTheRectangleInItsOwnNotificationEnds) {
    DS_ClockConstructor clock;
    auto object = testing::runtimeOf(clock, {});
    auto& rectangle = object->Props().rectangle;
    // An editor that tells the rectangle whenever one of its edges moves.
    struct Forward final : MediaControl {
        MediaRectangle* rectangle;
        int calls = 0;
        // Each change of the left edge notifies the whole rectangle again; the cap of 1000 only
        // keeps a runaway loop finite so the check below can report it.
        void OnParamChanged(MediaControl*) override {
            if (++calls < 1000) rectangle->Notify(nullptr);
        }
    } forward;
    forward.rectangle = &rectangle;
    rectangle.left.Attach(&forward);
    rectangle.extra1.Store(500);
    rectangle.extra2.Store(300);
    rectangle.Notify(nullptr);
    // Fewer than ten calls: placing the rectangle again must stop once its edges no longer change.
    EXPECT_LT(forward.calls, 10);
    // The default size 400 around (500, 300): left 300, right 700, top 100.
    EXPECT_EQ(rectangle.left.Get(), 300);
    EXPECT_EQ(rectangle.right.Get(), 700);
    EXPECT_EQ(rectangle.top.Get(), 100);
    object->Update(0.04);
    const gfx::Vector3 centre = gfx::transformCoord({0, 0, 0}, object->Instances()[0]->world);
    EXPECT_NEAR(centre.x, 500, 1e-3f);
    EXPECT_NEAR(centre.y, 300, 1e-3f);
    // forward lives on the stack, so it must be detached before it goes out of scope while the
    // rectangle lives on.
    rectangle.left.Remove(&forward);
}

TEST(ClockRecord, WritesBackWhatItRead) {
    DS_ClockConstructor clock;
    clock.count.SetIfChanged(2u);
    clock.size.SetIfChanged(320u);
    clock.texture.SetKey({u"dial.png", 7});
    clock.mesh.SetKey({u"dial.x", 8});
    clock.rectangle.extra1.Store(640);
    clock.rectangle.extra2.Store(360);
    clock.speed.SetIfChanged(70u);
    clock.name = u"Clock";
    DS_ClockConstructor back;
    testing::expectRoundTrip(clock, back);
    EXPECT_EQ(back.count.Get(), 2u);
    EXPECT_EQ(back.size.Get(), 320u);
    EXPECT_EQ(back.texture.Key(), (FileLinkKey{u"dial.png", 7}));
    EXPECT_EQ(back.mesh.Key(), (FileLinkKey{u"dial.x", 8}));
    EXPECT_EQ(back.rectangle.extra1.Get(), 640);
}

TEST(ClockFrame, TheHandsShowTheTimeOnTheDial) {
    testing::Frames3D f(corvanne::testing::solidImage(96, 96, 0xFF204020));
    DS_ClockConstructor clock;
    // At 3:00:45 the hour hand points at 90, due right, and the minute hand at 45 x 0.1 = 4.5,
    // almost straight up.
    clock.timeSource = std::make_shared<FixedLocalTime>(3, 0, 45);
    clock.size.SetIfChanged(90u);
    // Centred on the 96-pixel picture with a 90-pixel dial, so the rim lies 45 pixels from (48,
    // 48).
    clock.rectangle.extra1.Store(48);
    clock.rectangle.extra2.Store(48);
    std::vector<DS_SafePtr<DS_ABObj>> objects{clock.CreateRuntimeObject(f.Context())};
    objects[0]->Update(0.04);
    const gfx::Image image = f.draw(objects);
    corvanne::testing::saveImage(image, "clock-3-00-45");
    const auto mean = [&](int x, int y) { return corvanne::testing::meanColor(image, {x - 2, y - 2, 4, 4}); };
    // The hands are a few pixels wide: look for their darkest pixel near a point.
    const auto strongest = [&](int x, int y, auto score) {
        int best = -1000;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const gfx::Color c = corvanne::testing::pixelAt(image, x + dx, y + dy);
                best = std::max(best, score(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)));
            }
        return best;
    };
    const auto darkness = [](int r, int g, int b) { return 255 - std::max({r, g, b}); };
    // The dial is light; at three o'clock the hour hand lies right of the centre, the minute hand
    // straight up, and nothing else.
    EXPECT_GT(mean(48, 72).r, 180) << "dial";
    // The hour hand is looked for 14 pixels right of the centre and the minute hand 20 up; 20 left
    // and 18 down must show no hand.
    EXPECT_GT(strongest(62, 48, darkness), 150) << "hour hand";
    EXPECT_GT(strongest(48, 28, darkness), 150) << "minute hand";
    EXPECT_LT(strongest(28, 48, darkness), 100) << "nothing at nine";
    EXPECT_LT(strongest(48, 66, darkness), 100) << "nothing at six";
    // (4, 4) lies outside the dial's circle, so the picture's green 0x40 shows through.
    EXPECT_NEAR(mean(4, 4).g, 0x40, 4) << "the picture outside the dial";
}

} // namespace
} // namespace corvanne
