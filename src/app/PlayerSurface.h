#pragma once
// What the player draws into, as the device and the frame loop see it: a Qt window's GL context
// on X11 or in an ordinary window, or the layer surfaces of a Wayland compositor.

#include <algorithm>
#include <cmath>

#include "gfx/GlDevice.h"

namespace corvanne::app {

class PlayerSurface : public gfx::ContextAdapter {
public:
    // Width and height in surface pixels; false when the scaled buffer cannot be made.
    virtual bool SetBackBuffer(int width, int height, float scale) = 0;
    virtual int BackWidth() const = 0;
    virtual int BackHeight() const = 0;
    // Finishes the frame (the scaled buffer stretched onto the surface) and waits for the GPU,
    // so that the caller can time the frame.
    virtual void Finish() = 0;
    // Stretches the scaled frame onto the surface now, so that what is drawn after it is drawn at
    // the surface's own resolution (with the device's back buffer sized to the surface); Finish
    // then only waits. False when the frame is drawn at the surface's size anyway.
    virtual bool DrawOnSurface() { return false; }
    virtual void Present() = 0;

    static int ScaledSize(int surfaceSize, float scale) {
        return std::max(1, static_cast<int>(std::lround(static_cast<float>(surfaceSize) * scale)));
    }
};

} // namespace corvanne::app
