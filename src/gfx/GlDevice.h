#pragma once
// The OpenGL 3.3 core device: headless through EGL for tests and offscreen rendering, or on a
// context that an application window owns.

#include <memory>
#include <string>

#include "gfx/Device.h"

namespace corvanne::gfx {

// A GL 3.3 core context that someone else created (an application window).
class ContextAdapter {
public:
    virtual ~ContextAdapter() = default;
    virtual void makeCurrent() = 0;
    // The framebuffer object that shows on screen (0 for a plain window).
    virtual unsigned defaultFramebuffer() const = 0;
};

// A device on its own headless EGL context (Mesa's surfaceless platform, or a pbuffer on the
// default display), drawing into an offscreen back buffer of the given size. Null with a
// message in `error` when no context can be made.
std::unique_ptr<Device> createHeadlessDevice(int width, int height, std::string* error = nullptr);

// A device drawing into the adapter's framebuffer, whose size is width x height. The adapter's
// context must be current whenever the device is used; the device makes it current once here.
std::unique_ptr<Device> adoptContext(std::shared_ptr<ContextAdapter> adapter, int width, int height,
                                     std::string* error = nullptr);

} // namespace corvanne::gfx
