/*
 * Tests PlaceMonitors, which splits one wallpaper draw across the monitors of a spanning desktop,
 * and DecideRestack from StackingPolicy. For fit and fill, each monitor gets a scale, a horizontal
 * offset in picture widths, whether it is clipped and along which axis, and the rectangle it
 * keeps. One monitor, stretch, an unknown position or an empty desktop all give no transforms,
 * meaning a single plain draw. DecideRestack reads the window stack from bottom to top and says
 * whether our window must move to the bottom, move just above another desktop window, or stay
 * where it is.
 */
#include <gtest/gtest.h>

#include <vector>

#include "desktop/MonitorPlacement.h"
#include "desktop/StackingPolicy.h"

namespace corvanne::desktop {
namespace {

// These are the position codes PlaceMonitors understands. Any other value, such as 7 below, counts
// as unknown and draws once.
constexpr int kStretch = 0, kFit = 1, kFill = 2;

// The expected transforms list one entry per monitor, in the same order as monitors.
struct PlacementCase {
    const char* name;
    std::vector<PixelRect> monitors;
    PixelRect desktop;
    float aspect;
    int position;
    float backBufferScale;
    std::vector<MonitorTransform> expected;
};

// Two 1920x1080 side by side make a 3840x1080 desktop; a 4:3 and a 21:9 picture exercise both
// branches of fit and fill.
const std::vector<PixelRect> kTwoHd{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
const PixelRect kTwoHdDesktop{0, 0, 3840, 1080};

TEST(MonitorPlacement, TransformsPerMonitor) {
    // m is a monitor's aspect. In fill with a 4:3 picture, the picture's width is mapped to the
    // 3840 px desktop, so each half-width monitor gets scale 0.5 and offsets of -0.5 and +0.5.
    const float m = 1920.0f / 1080.0f;
    // Worked fit cases. With aspect 2, the picture is 960 px tall on a 1920 px monitor, leaving
    // bands of (1080 - 960) / 2 = 60 at top and bottom, so the kept rows are 60 to 1020. With
    // aspect 1.5, it is 1620 px wide on a 1080 px tall monitor, leaving bands of 150 at left and
    // right, and back buffer scale 2 doubles those coordinates. A monitor without area keeps an
    // all-zero entry so indices still match. Kept rectangles are relative to the desktop's
    // top-left corner, so a monitor at x = -1920 keeps 0 to 1920.
    const std::vector<PlacementCase> cases{
        {"one monitor draws once", {{0, 0, 1920, 1080}}, {0, 0, 1920, 1080}, 1.5f, kFill, 1.0f, {}},
        {"stretch draws once", kTwoHd, kTwoHdDesktop, 1.5f, kStretch, 1.0f, {}},
        {"unknown position draws once", kTwoHd, kTwoHdDesktop, 1.5f, 7, 1.0f, {}},
        {"empty desktop draws once", kTwoHd, {0, 0, 0, 0}, 1.5f, kFill, 1.0f, {}},
        {"fill, narrow picture",
         kTwoHd,
         kTwoHdDesktop,
         4.0f / 3.0f,
         kFill,
         1.0f,
         {{0.5f, -0.5f, false, false, {0, 0, 1920, 1080}}, {0.5f, 0.5f, false, false, {1920, 0, 3840, 1080}}}},
        {"fill, wide picture scales by a/m",
         kTwoHd,
         kTwoHdDesktop,
         21.0f / 9.0f,
         kFill,
         1.0f,
         {{(21.0f / 9.0f) / m * 0.5f, -0.5f * m / (21.0f / 9.0f), false, false, {0, 0, 1920, 1080}},
          {(21.0f / 9.0f) / m * 0.5f, 0.5f * m / (21.0f / 9.0f), false, false, {1920, 0, 3840, 1080}}}},
        {"fit, wide picture: bands top and bottom",
         kTwoHd,
         kTwoHdDesktop,
         2.0f,
         kFit,
         1.0f,
         {{1920.0f / (2.0f * 1080.0f), -0.5f, true, true, {0, 60, 1920, 1020}},
          {1920.0f / (2.0f * 1080.0f), 0.5f, true, true, {1920, 60, 3840, 1020}}}},
        {"fit, narrow picture: bands left and right, doubled back buffer",
         kTwoHd,
         kTwoHdDesktop,
         1.5f,
         kFit,
         2.0f,
         {{1.0f, -0.5f * (m / 1.5f), true, false, {2 * 150.0f, 0, 2 * 1770.0f, 2 * 1080.0f}},
          {1.0f, 0.5f * (m / 1.5f), true, false, {2 * 2070.0f, 0, 2 * 3690.0f, 2 * 1080.0f}}}},
        {"monitor without area keeps its slot",
         {{0, 0, 1920, 1080}, {1920, 0, 0, 0}},
         kTwoHdDesktop,
         4.0f / 3.0f,
         kFill,
         1.0f,
         {{0.5f, -0.5f, false, false, {0, 0, 1920, 1080}}, {0.0f, 0.0f, false, false, {}}}},
        {"desktop not at the origin",
         {{-1920, 0, 1920, 1080}, {0, 0, 1920, 1080}},
         {-1920, 0, 3840, 1080},
         4.0f / 3.0f,
         kFill,
         1.0f,
         {{0.5f, -0.5f, false, false, {0, 0, 1920, 1080}}, {0.5f, 0.5f, false, false, {1920, 0, 3840, 1080}}}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = PlaceMonitors(c.monitors, c.desktop, c.aspect, c.position, c.backBufferScale);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(got[i].scale, c.expected[i].scale, 1e-5f);
            EXPECT_NEAR(got[i].offsetX, c.expected[i].offsetX, 1e-5f);
            EXPECT_EQ(got[i].clipped, c.expected[i].clipped);
            // clipVertical is only compared when clipped is set, so unclipped expectations need
            // not fill it in.
            if (c.expected[i].clipped) {
                EXPECT_EQ(got[i].clipVertical, c.expected[i].clipVertical);
            }
            // Fill keeps the whole monitor: a pass drawing beyond it would cover its neighbour.
            EXPECT_NEAR(got[i].kept.left, c.expected[i].kept.left, 1e-3f);
            EXPECT_NEAR(got[i].kept.top, c.expected[i].kept.top, 1e-3f);
            EXPECT_NEAR(got[i].kept.right, c.expected[i].kept.right, 1e-3f);
            EXPECT_NEAR(got[i].kept.bottom, c.expected[i].kept.bottom, 1e-3f);
        }
    }
}

// Each transform must put the picture's centre on its monitor's centre. The offset is in picture
// widths and scaled with the picture; on a desktop wider than the picture, fill and fit map the
// picture's width to the desktop's width (fill) or its height to the desktop's height (fit).
TEST(MonitorPlacement, CentresThePictureOnEachMonitor) {
    // These monitors have three different sizes on a 4224 px desktop. Monitor 0's centre is 640
    // and the desktop's is 2112, so its shift must come out near -1472 px.
    const std::vector<PixelRect> monitors{{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}, {3200, 0, 1024, 768}};
    const PixelRect desktop{0, 0, 4224, 1080};
    for (float aspect : {4.0f / 3.0f, 16.0f / 9.0f, 21.0f / 9.0f}) {
        for (int position : {kFit, kFill}) {
            SCOPED_TRACE(testing::Message() << "aspect " << aspect << " position " << position);
            const auto got = PlaceMonitors(monitors, desktop, aspect, position, 1.0f);
            ASSERT_EQ(got.size(), monitors.size());
            // In fill the picture spans the desktop's width. In fit it spans aspect times 1080,
            // for example 1440 px at 4:3.
            const float pictureWidth = position == kFill ? desktop.width : aspect * desktop.height;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const float shift = got[i].offsetX * pictureWidth * got[i].scale;
                const float monitorCentre = monitors[i].x + monitors[i].width / 2;
                EXPECT_NEAR(desktop.width / 2 + shift, monitorCentre, 1.0f) << i;
            }
        }
    }
}

TEST(MonitorPlacement, ReusedResultIsReplacedEachTime) {
    std::vector<MonitorTransform> result;
    // The overload that writes into result must replace its contents; the stretch call proves this
    // by leaving it empty.
    PlaceMonitors(kTwoHd, kTwoHdDesktop, 4.0f / 3.0f, kFill, 1.0f, result);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_NEAR(result[1].offsetX, 0.5f, 1e-6f);
    PlaceMonitors(kTwoHd, kTwoHdDesktop, 4.0f / 3.0f, kStretch, 1.0f, result);
    EXPECT_TRUE(result.empty()) << "stretch after fill draws once";
}

struct StackCase {
    const char* name;
    std::vector<StackedWindow> bottomToTop;
    RestackAction expected;
};

TEST(StackingPolicy, KeepsUsAboveOtherDesktopsAndBelowTheRest) {
    // self is our window's id. Entries flagged true are desktop windows, ours included, and
    // entries flagged false are normal windows.
    constexpr WindowId self = 7;
    // The cases expect our window to sit directly above the topmost other desktop window, or at
    // the very bottom if there is none. When it already sits there, or is not in the list, the
    // action is empty. Normal windows below the other desktop do not matter.
    const std::vector<StackCase> cases{
        {"alone at the bottom", {{7, true}, {1, false}}, {}},
        {"not listed (unmapped)", {{1, false}, {2, true}}, {}},
        {"covered from below by a normal window", {{1, false}, {7, true}}, {RestackKind::ToBottom, 0}},
        {"directly above the file manager's desktop", {{3, true}, {7, true}, {1, false}}, {}},
        {"file manager's desktop raised over us", {{7, true}, {3, true}, {1, false}}, {RestackKind::AboveSibling, 3}},
        {"a normal window between the desktops", {{3, true}, {1, false}, {7, true}}, {RestackKind::AboveSibling, 3}},
        {"several desktops: above the topmost", {{3, true}, {4, true}, {7, true}}, {}},
        {"several desktops, one over us", {{3, true}, {7, true}, {4, true}}, {RestackKind::AboveSibling, 4}},
        {"normal windows under the other desktop stay", {{1, false}, {3, true}, {7, true}, {2, false}}, {}},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RestackAction got = DecideRestack(c.bottomToTop, self);
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.sibling, c.expected.sibling);
    }
}

} // namespace
} // namespace corvanne::desktop
