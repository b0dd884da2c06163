#pragma once
// Draws the current slide of a scene on a desktop of several monitors: once per monitor, each
// pass with that monitor's screen transform and, in fit mode, clip planes across its bands.
// Plain C++ on the engine, so that tests render exactly what the player does.

#include <span>

#include "desktop/MonitorPlacement.h"

namespace corvanne {

class DS_SlideShow_Light;

namespace gfx {
class Device;
}

// Renders the current slide of `root` (already updated) into the current target of `device`,
// which the caller has cleared. No transforms: one pass over the whole target.
void RenderOnMonitors(gfx::Device& device, DS_SlideShow_Light& root,
                      std::span<const desktop::MonitorTransform> transforms);

} // namespace corvanne
