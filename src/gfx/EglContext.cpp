// Headless EGL contexts for tests and offscreen rendering.

#include <epoxy/egl.h>

#include <cstdio>
#include <string>

#include "gfx/GlContext.h"

namespace corvanne::gfx {
namespace {

// One display for the whole process, initialised on first use and never terminated:
// terminating would end every other context on it, and unloading the driver early leaves
// its allocations unattributable to leak checkers.
struct DisplayUse {
    // Stays EGL_NO_DISPLAY until acquireDisplay succeeds once; a failed attempt leaves it unset,
    // so the next context tries again.
    EGLDisplay display = EGL_NO_DISPLAY;
};
// A function-local static, so it is built on first call, whatever the order in which
// namespace-scope objects are set up.
DisplayUse& displayUse() {
    static DisplayUse use;
    return use;
}

// Reads eglGetError at once, so it must be called right after the EGL call that failed, before any
// other EGL call.
std::string eglErrorText(const char* what) {
    char code[16];
    // The code is formatted as hexadecimal with at least four digits, the form in which EGL error
    // values are listed.
    std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// Returns the process display once one has been initialised; otherwise fills error and returns
// EGL_NO_DISPLAY.
EGLDisplay acquireDisplay(std::string& error) {
    DisplayUse& use = displayUse();
    // Later contexts share the first display and never initialise again.
    if (use.display != EGL_NO_DISPLAY) return use.display;
    EGLDisplay display = EGL_NO_DISPLAY;
    // Both extensions are required: the surfaceless platform enum and eglGetPlatformDisplayEXT
    // come from different ones.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") &&
        epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base"))
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // A surfaceless display that fails to initialise is dropped, so the default display is tried
    // next.
    if (display != EGL_NO_DISPLAY && !eglInitialize(display, &major, &minor)) display = EGL_NO_DISPLAY;
    // Reached when the platform extensions are missing or the surfaceless display failed.
    if (display == EGL_NO_DISPLAY) {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display == EGL_NO_DISPLAY) {
            error = "no EGL display (neither the surfaceless platform nor the default display)";
            return EGL_NO_DISPLAY;
        }
        if (!eglInitialize(display, &major, &minor)) {
            error = eglErrorText("eglInitialize");
            return EGL_NO_DISPLAY;
        }
    }
    // Stored only after initialisation succeeded, so a cached display is always usable.
    use.display = display;
    return display;
}

// Renders without a window; its drawing goes to framebuffer objects of the device.
class EglHeadlessContext final : public GlContext {
public:
    // Does nothing if acquiring the display failed, since no other member was set then.
    ~EglHeadlessContext() override {
        if (display_ == EGL_NO_DISPLAY) return;
        // Unbinds first so the thread is not left with a destroyed context current.
        if (eglGetCurrentContext() == context_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // Each handle is released only if create got that far, so a context whose create failed
        // part-way is cleaned up too.
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    }

    // Steps run in order: display, API, config, context, optional pbuffer, then make current; each
    // failure fills error and stops.
    bool create(std::string& error) {
        display_ = acquireDisplay(error);
        if (display_ == EGL_NO_DISPLAY) return false;
        // The API choice applies to the calling thread and must precede context creation, or an
        // OpenGL ES context could result.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = eglErrorText("eglBindAPI(OpenGL)");
            return false;
        }
        // When surfaceless contexts are supported, no surface is needed and surface_ stays
        // EGL_NO_SURFACE.
        const bool surfaceless = epoxy_has_egl_extension(display_, "EGL_KHR_surfaceless_context");
        // A surface type of 0 asks for no surface support at all in the surfaceless case;
        // otherwise configs must support pbuffers.
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                        surfaceless ? 0 : EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configCount = 0;
        // Only the first matching config is taken.
        if (!eglChooseConfig(display_, configAttribs, &config, 1, &configCount) || configCount < 1) {
            error = "no EGL config for desktop OpenGL";
            return false;
        }
        // Requests a 3.3 core profile, the version GlDevice::init then checks.
        const EGLint contextAttribs[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
        if (context_ == EGL_NO_CONTEXT) {
            error = eglErrorText("eglCreateContext(OpenGL 3.3 core)");
            return false;
        }
        // Without surfaceless support a 1x1 pbuffer exists only so that the context can be made
        // current; drawing goes to the device's framebuffers.
        if (!surfaceless) {
            const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            surface_ = eglCreatePbufferSurface(display_, config, pbufferAttribs);
            if (surface_ == EGL_NO_SURFACE) {
                error = eglErrorText("eglCreatePbufferSurface");
                return false;
            }
        }
        // Makes the context current on the creating thread, which GlDevice::init requires.
        if (!ensureCurrent()) {
            error = eglErrorText("eglMakeCurrent");
            return false;
        }
        return true;
    }

    // Skips eglMakeCurrent when this context is already current on the thread.
    bool ensureCurrent() override {
        // The surface handles may be EGL_NO_SURFACE, which the surfaceless extension allows.
        if (eglGetCurrentContext() == context_) return true;
        return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
    }
    // Framebuffer 0 is never drawn to, because ownsBackBuffer is true.
    unsigned defaultFramebuffer() const override { return 0; }
    // Tells GlDevice to make its own colour texture and depth buffer as the back buffer.
    bool ownsBackBuffer() const override { return true; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
};

} // namespace

// Returns nullptr with error filled when creation fails; the half-built context is destroyed on
// return and releases what it made.
std::unique_ptr<GlContext> createEglHeadlessContext(std::string& error) {
    auto context = std::make_unique<EglHeadlessContext>();
    if (!context->create(error)) return nullptr;
    return context;
}

} // namespace corvanne::gfx
