/*
 * Checks CoversEveryMonitor, which takes monitor rectangles and client windows and answers whether
 * the monitors are covered. The table shows that only visible windows that are fullscreen or
 * maximised both ways count, and that every monitor must be covered, not just one. It also shows
 * that no monitors, or an empty monitor rectangle, mean not covered.
 */
#include <gtest/gtest.h>

#include <vector>

#include "desktop/CoverDecision.h"

namespace corvanne::desktop {
namespace {

// The four flags are, in order, fullscreen, maximised vertically, maximised horizontally and
// hidden, as the case names below show.
ClientWindow Fullscreen(PixelRect rect) { return {rect, true, false, false, false}; }
ClientWindow Maximized(PixelRect rect) { return {rect, false, true, true, false}; }

TEST(CoverDecision, FullscreenOrMaximisedWindowsOnEveryMonitor) {
    const PixelRect left{0, 0, 1920, 1080};
    // Starts where the left monitor ends, so the two sit side by side with no gap.
    const PixelRect right{1920, 0, 1920, 1080};
    // A maximised window leaves a 32-pixel panel at the top.
    const PixelRect leftWorkArea{0, 32, 1920, 1048};
    struct Case {
        const char* name;
        std::vector<PixelRect> monitors;
        std::vector<ClientWindow> windows;
        bool covered;
    };
    // Partial overlaps bracket the rule: a maximised window of 1824 by 952 covers about 84% of a
    // 1920 by 1080 monitor and counts, while a fullscreen window of 1440 by 1080 covers 75% and
    // does not.
    const std::vector<Case> cases{
        {"one monitor, fullscreen window", {left}, {Fullscreen(left)}, true},
        {"one monitor, maximised window below a panel", {left}, {Maximized(leftWorkArea)}, true},
        {"one monitor, no windows", {left}, {}, false},
        {"no monitors", {}, {Fullscreen(left)}, false},
        {"only vertically maximised", {left}, {{leftWorkArea, false, true, false, false}}, false},
        {"only horizontally maximised", {left}, {{leftWorkArea, false, false, true, false}}, false},
        {"a normal window as large as the monitor", {left}, {{left, false, false, false, false}}, false},
        {"fullscreen but hidden (minimised or on another workspace)",
         {left},
         {{left, true, false, false, true}},
         false},
        {"two monitors, one covered", {left, right}, {Fullscreen(left)}, false},
        {"two monitors, both covered", {left, right}, {Fullscreen(left), Maximized({1920, 32, 1920, 1048})}, true},
        {"one window spanning both monitors", {left, right}, {Fullscreen({0, 0, 3840, 1080})}, true},
        {"fullscreen window on another area", {left}, {Fullscreen({4000, 0, 1920, 1080})}, false},
        {"fullscreen window half off the monitor", {left}, {Fullscreen({960, 0, 1920, 1080})}, false},
        {"maximised beside a dock, below a panel and its own title bar",
         {left},
         {Maximized({96, 64, 1824, 952})},
         true},
        {"fullscreen over three quarters of the monitor", {left}, {Fullscreen({0, 0, 1440, 1080})}, false},
        {"a hidden window and a shown one", {left}, {{left, true, false, false, true}, Fullscreen(left)}, true},
        {"empty monitor rectangle", {{0, 0, 0, 0}}, {Fullscreen(left)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoversEveryMonitor(c.monitors, c.windows), c.covered);
    }
}

} // namespace
} // namespace corvanne::desktop
