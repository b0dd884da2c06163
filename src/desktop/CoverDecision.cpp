/*
 * Decides whether other windows hide the scene by testing each monitor against the window list. A
 * monitor counts as covered when a shown window that is fullscreen, or maximised both ways,
 * overlaps at least kCoveredFraction of its area. Areas are computed in 64 bits, so large
 * rectangles cannot overflow.
 */
#include "desktop/CoverDecision.h"

#include <algorithm>

namespace corvanne::desktop {
namespace {

// A rect without positive width and height has area 0, so Covers never treats such a monitor as
// covered.
std::int64_t Area(const PixelRect& r) { return r.width > 0 && r.height > 0 ? std::int64_t{r.width} * r.height : 0; }

std::int64_t OverlapArea(const PixelRect& a, const PixelRect& b) {
    const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

bool Covers(const ClientWindow& window, const PixelRect& monitor) {
    if (window.hidden) return false;
    if (!window.fullscreen && !(window.maximizedVertically && window.maximizedHorizontally)) return false;
    const std::int64_t area = Area(monitor);
    // Example: a 1920x1080 monitor has area 2073600, so a window must overlap at least 1658880 of
    // its pixels.
    return area > 0 && static_cast<double>(OverlapArea(window.rect, monitor)) >= kCoveredFraction * area;
}

} // namespace

bool CoversEveryMonitor(std::span<const PixelRect> monitors, std::span<const ClientWindow> windows) {
    if (monitors.empty()) return false;
    return std::all_of(monitors.begin(), monitors.end(), [&](const PixelRect& monitor) {
        return std::any_of(windows.begin(), windows.end(),
                           [&](const ClientWindow& window) { return Covers(window, monitor); });
    });
}

} // namespace corvanne::desktop
