/*
 * Checks that IconMonitorsOf turns each non-null screen into a monitor record, marks the screen
 * passed as primary, names it, and shifts its available area into window coordinates by
 * subtracting the given origin.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "DesktopQtTestSupport.h"
#include "desktop/IconMonitors.h"

namespace corvanne::desktop {
namespace {

TEST(IconMonitorsTest, ScreensBecomeMonitorsInWindowCoordinates) {
    auto& app = testing::EnsureGuiApplication();
    const QList<QScreen*> screens = app.screens();
    ASSERT_FALSE(screens.isEmpty());
    const QRect available = screens.front()->availableGeometry();

    // With origin (10, 20), an available area at (x, y) must come back at (x - 10, y - 20) with
    // the same size.
    const auto monitors = IconMonitorsOf(screens, screens.front(), QPoint(10, 20));
    ASSERT_EQ(monitors.size(), static_cast<std::size_t>(screens.size()));
    EXPECT_TRUE(monitors.front().primary);
    EXPECT_FALSE(monitors.front().name.empty());
    EXPECT_EQ(monitors.front().available,
              (PixelRect{available.x() - 10, available.y() - 20, available.width(), available.height()}));
    EXPECT_FALSE(IconMonitorsOf(screens, nullptr, {}).front().primary);
    EXPECT_TRUE(IconMonitorsOf({nullptr}, nullptr, {}).empty());
}

} // namespace
} // namespace corvanne::desktop
