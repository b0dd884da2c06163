#pragma once
// A framebuffer with colour (RGBA8) and depth-stencil renderbuffers of its own: what the device
// draws into when a frame is drawn at another size than the surface's. GL calls go to the
// context current at the time.

namespace corvanne::app {

struct OffscreenFramebuffer {
    unsigned fbo = 0;
    unsigned renderbuffers[2] = {0, 0};

    // Leaves it bound; false, with nothing made, when the GL refuses it.
    bool Make(int width, int height);
    // Deletes it; in the context it was made in.
    void Release();
    // Drops the names without deleting them: their context is gone, and they with it.
    void Forget();
};

} // namespace corvanne::app
