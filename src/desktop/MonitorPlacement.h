#pragma once
// Where the scene is drawn on each monitor of a desktop that spans several: a screen transform
// per monitor that fits or fills the picture to that monitor instead of to the whole desktop.

#include <span>
#include <vector>

namespace corvanne::desktop {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The area of the back buffer a monitor keeps, in back-buffer pixels (origin top-left, y down).
struct KeptArea {
    float left = 0, top = 0, right = 0, bottom = 0;
};

struct MonitorTransform {
    float scale = 1.0f;
    float offsetX = 0.0f; // in picture widths, as the layer's screen transform takes it
    // Fit mode: the bands are clipped off (two clip planes across them).
    bool clipped = false;
    bool clipVertical = false; // true: bands at top and bottom; false: at left and right
    // Where this monitor's pass may draw: the picture's area in fit, the whole monitor in fill.
    // Nothing outside it, or the pass would overwrite what the other monitors' passes drew.
    KeptArea kept;
};

enum class PicturePosition { Stretch = 0, Fit = 1, Fill = 2 };

// One transform per monitor, in the monitors' order. Empty when the scene is drawn once with
// the identity transform: fewer than two monitors, stretch mode, or an unusable size or aspect.
// `monitors` and `desktop` are in the same (virtual screen) pixels; `backBufferScale` is the
// ratio of back-buffer pixels to desktop pixels.
std::vector<MonitorTransform> PlaceMonitors(std::span<const PixelRect> monitors, PixelRect desktop, float pictureAspect,
                                            int picturePosition, float backBufferScale);
// The same into `result`, reusing its storage (once per frame).
void PlaceMonitors(std::span<const PixelRect> monitors, PixelRect desktop, float pictureAspect, int picturePosition,
                   float backBufferScale, std::vector<MonitorTransform>& result);

} // namespace corvanne::desktop
