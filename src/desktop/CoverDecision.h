#pragma once
// Whether other windows hide the scene: a fullscreen or maximised window on every monitor the
// scene is on. Plain data in, so the rule is tested without a display.

#include <cstdint>
#include <span>

#include "desktop/MonitorPlacement.h"

namespace corvanne::desktop {

// A managed top-level window as the window manager describes it, in root (virtual screen) pixels.
struct ClientWindow {
    PixelRect rect;
    bool fullscreen = false;
    bool maximizedVertically = false;
    bool maximizedHorizontally = false;
    bool hidden = false; // minimised, on another workspace, or not viewable
};

// A maximised window leaves panels, docks and its own title bar uncovered; this much of a monitor
// it must still cover.
inline constexpr double kCoveredFraction = 0.8;

// True when every monitor has a shown fullscreen or maximised window over (most of) it. No
// monitors: false (nothing to decide on).
bool CoversEveryMonitor(std::span<const PixelRect> monitors, std::span<const ClientWindow> windows);

} // namespace corvanne::desktop
