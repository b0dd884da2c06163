#pragma once
// The OpenGL 3.3 core device: headless through EGL for tests and offscreen rendering, or on a
// context that an application window owns.

#include <cstdint>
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

// Counts the pixels a device writes, to measure what drawing costs: every fragment drawn into any
// target (not those discarded or failing the depth test) and the whole area of every clear and
// texture copy. Off until begun; while off the device does no extra work.
class PixelCounter {
public:
    virtual ~PixelCounter() = default;
    // Starts counting from zero (again, when already counting).
    virtual void beginPixelCount() = 0;
    // Stops counting and returns the pixels written since beginPixelCount, after waiting for the
    // drawing to finish; 0 when not counting.
    virtual std::uint64_t endPixelCount() = 0;
};

// The device's pixel counter; null for devices that draw nothing (the recording device).
PixelCounter* pixelCounter(Device& device);

// A device on its own headless EGL context (Mesa's surfaceless platform, or a pbuffer on the
// default display), drawing into an offscreen back buffer of the given size. Null with a
// message in `error` when no context can be made.
std::unique_ptr<Device> createHeadlessDevice(int width, int height, std::string* error = nullptr);

// A device drawing into the adapter's framebuffer, whose size is width x height. The adapter's
// context must be current whenever the device is used; the device makes it current once here.
std::unique_ptr<Device> adoptContext(std::shared_ptr<ContextAdapter> adapter, int width, int height,
                                     std::string* error = nullptr);

} // namespace corvanne::gfx
