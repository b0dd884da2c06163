#pragma once
// Internal: the context a GL device draws with.

#include <memory>
#include <string>

namespace corvanne::gfx {

class GlContext {
public:
    virtual ~GlContext() = default;
    // Makes the context current if it is not; false when that fails.
    virtual bool ensureCurrent() = 0;
    virtual unsigned defaultFramebuffer() const = 0;
    // Offscreen contexts draw into a back buffer of the device's own; window contexts into
    // defaultFramebuffer().
    virtual bool ownsBackBuffer() const = 0;
};

std::unique_ptr<GlContext> createEglHeadlessContext(std::string& error);

} // namespace corvanne::gfx
