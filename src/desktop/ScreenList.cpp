/*
 * Converts Qt's screen list into native-pixel rectangles and bounds them with one virtual-screen
 * rectangle, which is the input the monitor placement math expects.
 */
#include "desktop/ScreenList.h"

#include <QList>
#include <QScreen>

#include <algorithm>

namespace corvanne::desktop {

std::vector<PixelRect> MonitorRects(const QList<QScreen*>& screens) {
    std::vector<PixelRect> rects;
    rects.reserve(static_cast<std::size_t>(screens.size()));
    for (const QScreen* screen : screens) {
        const QRect g = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        // Qt gives geometry in device-independent pixels; scaling by devicePixelRatio and
        // truncating to int yields native pixels.
        rects.push_back({static_cast<int>(g.x() * ratio), static_cast<int>(g.y() * ratio),
                         static_cast<int>(g.width() * ratio), static_cast<int>(g.height() * ratio)});
    }
    return rects;
}

PixelRect VirtualDesktop(const std::vector<PixelRect>& monitors) {
    // With no monitors the result is an all-zero rectangle.
    if (monitors.empty()) return {};
    // Seeding from the first monitor keeps negative origins. For (0,0,1920,1080) and
    // (1920,-200,1280,1024) the result is {0,-200,3200,1280}.
    int left = monitors[0].x, top = monitors[0].y;
    int right = left + monitors[0].width, bottom = top + monitors[0].height;
    for (const PixelRect& m : monitors) {
        left = std::min(left, m.x);
        top = std::min(top, m.y);
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    return {left, top, right - left, bottom - top};
}

} // namespace corvanne::desktop
