/*
 * Creates and deletes one GL framebuffer with its two renderbuffers, colour in slot 0 and
 * depth-stencil in slot 1.
 */
#include "app/OffscreenFramebuffer.h"

#include <epoxy/gl.h>

namespace corvanne::app {

bool OffscreenFramebuffer::Make(int width, int height) {
    // Releasing first lets Make be called again, as on a resize, without leaking the previous
    // objects.
    Release();
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // glGetError also catches storage the GL refused, such as a size over its limits. On failure,
    // Release deletes what was made.
    if (!complete || glGetError() != GL_NO_ERROR) {
        Release();
        return false;
    }
    return true;
}

void OffscreenFramebuffer::Release() {
    // An fbo of 0 means nothing is held, so a second Release does nothing.
    if (!fbo) return;
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(2, renderbuffers);
    Forget();
}

void OffscreenFramebuffer::Forget() {
    fbo = 0;
    renderbuffers[0] = renderbuffers[1] = 0;
}

} // namespace corvanne::app
