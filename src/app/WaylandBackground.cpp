/*
 * Draws the wallpaper on Wayland outputs through EGL and desktop OpenGL, with one layer-shell
 * surface and EGL window surface per output, all sharing one context. The player draws each frame
 * into an offscreen frame sized by SetBackBuffer; Finish blits each output's part of that frame
 * onto its surface, and Present swaps them and dispatches the compositor's events. Outputs are
 * laid out side by side in the order they appeared, and Layout, IconMonitors and seatEvent all
 * rely on that same order. Shell callbacks keep the surface list in step with outputs; a failed
 * dispatch marks the connection lost for good.
 */
#include "app/Log.h"
#include "app/WaylandBackground.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <wayland-egl.h>

#include <QSocketNotifier>
#include <QStringList>
#include <QUrl>

#include <algorithm>

#include "desktop/WaylandLayerShell.h"

namespace corvanne::app {

// One output's drawing target, keyed by the compositor's global name; width and height are pixels,
// logicalWidth is the compositor's logical width used for scaling.
struct WaylandBackground::OutputSurface {
    std::uint32_t globalName = 0;
    std::string name;
    int logicalWidth = 0;
    wl_egl_window* window = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0, height = 0;
};

namespace {

EGLDisplay Egl(void* display) { return static_cast<EGLDisplay>(display); }
EGLContext EglContext(void* context) { return static_cast<EGLContext>(context); }

// Another program has this long to hand over its clipboard, and this much.
constexpr int kClipboardReadTimeoutMs = 500;
// 4 << 20 is 4 MiB, the largest clipboard reply read before giving up on it.
constexpr std::size_t kMaxClipboardBytes = 4u << 20;

// Puts copied desktop icons on the seat's clipboard and reads pasted files back, through the
// shell's clipboard object.
class SeatClipboard final : public IconClipboard {
public:
    explicit SeatClipboard(desktop::WaylandLayerShell& shell) : shell_(shell) {}

    void SetMimeData(QMimeData* data) override {
        // Takes ownership of data and frees it on return; every format's bytes are copied into the
        // offer first.
        const std::unique_ptr<QMimeData> owned(data);
        // Dropping the cached read makes the next MimeData call read the clipboard again.
        cached_.reset();
        desktop::WaylandClipboard* clipboard = shell_.Clipboard();
        if (!clipboard) return;
        std::vector<std::pair<std::string, std::string>> items;
        for (const QString& format : data->formats()) {
            const QByteArray bytes = data->data(format);
            items.emplace_back(format.toStdString(), bytes.toStdString());
        }
        // Terminals and editors paste the files' paths.
        if (data->hasUrls() && !data->hasFormat(QStringLiteral("text/plain"))) {
            QStringList paths;
            for (const QUrl& url : data->urls()) paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
            const std::string text = paths.join(QLatin1Char('\n')).toStdString();
            items.emplace_back("text/plain;charset=utf-8", text);
            items.emplace_back("text/plain", text);
        }
        // The last input serial is passed because the compositor accepts clipboard changes only in
        // response to the user's input.
        clipboard->Offer(std::move(items), shell_.LastInputSerial());
    }

    const QMimeData* MimeData() override {
        desktop::WaylandClipboard* clipboard = shell_.Clipboard();
        if (!clipboard) return nullptr;
        // The cached reply stays valid while the clipboard's generation and ownership are
        // unchanged, so repeated calls do not ask the owner again.
        if (cached_ && generation_ == clipboard->Generation() && owned_ == clipboard->Owned()) return cached_.get();
        cached_ = std::make_unique<QMimeData>();
        // Only these two types are requested; each read waits at most 500 ms and takes at most 4
        // MiB, and a type that fails is left out.
        for (const char* type : {"text/uri-list", "x-special/gnome-copied-files"}) {
            if (const auto bytes = clipboard->Read(type, kMaxClipboardBytes, kClipboardReadTimeoutMs))
                cached_->setData(QString::fromLatin1(type), QByteArray::fromStdString(*bytes));
        }
        generation_ = clipboard->Generation();
        owned_ = clipboard->Owned();
        return cached_.get();
    }

    void Clear() override {
        cached_.reset();
        if (desktop::WaylandClipboard* clipboard = shell_.Clipboard()) clipboard->Withdraw(shell_.LastInputSerial());
    }

private:
    desktop::WaylandLayerShell& shell_;
    std::unique_ptr<QMimeData> cached_;
    std::uint64_t generation_ = 0;
    bool owned_ = false;
};

// An output without a name is logged as "?".
QString OutputName(const desktop::LayerOutput& output) {
    return output.name.empty() ? QStringLiteral("?") : QString::fromStdString(output.name);
}

} // namespace

WaylandBackground::WaylandBackground() = default;

// Construction goes through Create so a failed setup yields null; the partly set-up object is
// destroyed on return, and its destructor frees whatever initialise had made.
std::shared_ptr<WaylandBackground> WaylandBackground::Create(std::string* error) {
    std::shared_ptr<WaylandBackground> background(new WaylandBackground());
    if (!background->initialise(error)) return nullptr;
    return background;
}

bool WaylandBackground::initialise(std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    // Connect fills error itself on failure, so it is returned unchanged.
    shell_ = desktop::WaylandLayerShell::Connect(error);
    if (!shell_) return false;

    // The extension's entry points: libepoxy cannot know the EGL version before a display exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_wayland") ||
        !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base"))
        return fail("EGL cannot draw on Wayland surfaces (no EGL_EXT_platform_wayland)");
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_EXT, shell_->Display(), nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return fail("no EGL display on the Wayland compositor");
    // Stored before the later checks so that a failure below still reaches eglTerminate in the
    // destructor.
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL offers no desktop OpenGL");
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_WINDOW_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, configs, 64, &count) || count <= 0)
        return fail("no EGL configuration for OpenGL windows");
    // An opaque buffer (no alpha): the compositor must not blend the wallpaper with anything.
    config_ = configs[0];
    // Takes the first configuration without alpha, falling back to the first one EGL returned when
    // every configuration has alpha.
    for (EGLint i = 0; i < count; ++i) {
        EGLint alpha = 0;
        if (eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha) && alpha == 0) {
            config_ = configs[i];
            break;
        }
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config_, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail("OpenGL 3.3 core profile is not available");
    context_ = context;
    // Without this extension, the context needs a surface to be made current; see makeCurrent.
    surfaceless_ = epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context");

    // The callbacks are set before the existing outputs are walked, and after the context exists,
    // because outputChanged makes the context current on each new surface.
    shell_->onOutputChanged = [this](const desktop::LayerOutput& output) { outputChanged(output); };
    shell_->onOutputRemoved = [this](const desktop::LayerOutput& output) { outputRemoved(output); };
    shell_->onWindowsChanged = [this] { emit windowsChanged(); };
    shell_->onSeatEvent = [this](const desktop::LayerOutput& output, const desktop::SeatEvent& event) {
        seatEvent(output, event);
    };
    for (const desktop::LayerOutput* output : shell_->Outputs()) outputChanged(*output);
    makeCurrent();
    // Fails when the context could not be made current, for instance with no surfaceless support
    // and no output surface yet.
    if (eglGetCurrentContext() != context) return fail("cannot use the OpenGL context");

    // The compositor's socket wakes dispatch(true) whenever events arrive between frames.
    notifier_ = std::make_unique<QSocketNotifier>(shell_->Fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { dispatch(true); });
    return true;
}

WaylandBackground::~WaylandBackground() {
    // The notifier goes first so no dispatch runs during teardown.
    notifier_.reset();
    if (display_) {
        EGLDisplay display = Egl(display_);
        if (context_) {
            // The frames are released with the context current, before it is unbound and
            // destroyed.
            makeCurrent();
            releaseBuffer();
        }
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        for (auto& s : surfaces_) {
            eglDestroySurface(display, s->surface);
            wl_egl_window_destroy(s->window);
        }
        surfaces_.clear();
        if (context_) eglDestroyContext(display, EglContext(context_));
        eglTerminate(display);
    }
    shell_.reset();
}

void WaylandBackground::makeCurrent() {
    if (!context_ || eglGetCurrentContext() == EglContext(context_)) return;
    // The device only draws into its own framebuffer; any surface (or none) will do.
    EGLSurface surface = EGL_NO_SURFACE;
    // With surfaceless support no surface is bound; otherwise the first output's surface serves,
    // or none when there are no outputs.
    if (!surfaceless_ && !surfaces_.empty()) surface = surfaces_.front()->surface;
    eglMakeCurrent(Egl(display_), surface, surface, EglContext(context_));
}

void WaylandBackground::outputChanged(const desktop::LayerOutput& output) {
    auto it = std::find_if(surfaces_.begin(), surfaces_.end(),
                           [&](const auto& s) { return s->globalName == output.globalName; });
    if (it != surfaces_.end()) {
        OutputSurface& s = **it;
        s.logicalWidth = output.logicalWidth;
        s.width = output.pixelWidth;
        s.height = output.pixelHeight;
        // An output already known is resized in place; the log's scale is pixels over logical
        // width, so 3840 pixels over 1920 logical reads 2.
        wl_egl_window_resize(s.window, s.width, s.height, 0, 0);
        Log(LogLevel::Info, QStringLiteral("Wayland output %1 now %2x%3 pixels (%4x%5 at scale %6)")
                                .arg(OutputName(output))
                                .arg(s.width)
                                .arg(s.height)
                                .arg(output.logicalWidth)
                                .arg(output.logicalHeight)
                                .arg(static_cast<double>(s.width) / std::max(1, output.logicalWidth)));
        return;
    }
    auto s = std::make_unique<OutputSurface>();
    s->globalName = output.globalName;
    s->name = output.name;
    s->logicalWidth = output.logicalWidth;
    s->width = output.pixelWidth;
    s->height = output.pixelHeight;
    s->window = wl_egl_window_create(output.surface, s->width, s->height);
    // When the window or the EGL surface cannot be made, the output is left out of surfaces_ and
    // nothing is drawn on it.
    if (!s->window) {
        Log(LogLevel::Warning, QStringLiteral("cannot draw on output %1").arg(OutputName(output)));
        return;
    }
    EGLDisplay display = Egl(display_);
    s->surface = eglCreatePlatformWindowSurfaceEXT(display, config_, s->window, nullptr);
    if (s->surface == EGL_NO_SURFACE) {
        Log(LogLevel::Warning, QStringLiteral("no EGL surface for output %1").arg(OutputName(output)));
        wl_egl_window_destroy(s->window);
        return;
    }
    // Frames are paced by the player; a swap must never wait for an output that shows nothing.
    eglMakeCurrent(display, s->surface, s->surface, EglContext(context_));
    eglSwapInterval(display, 0);
    Log(LogLevel::Info, QStringLiteral("drawing on Wayland output %1 (%2x%3 pixels)")
                            .arg(OutputName(output))
                            .arg(s->width)
                            .arg(s->height));
    surfaces_.push_back(std::move(s));
}

void WaylandBackground::outputRemoved(const desktop::LayerOutput& output) {
    auto it = std::find_if(surfaces_.begin(), surfaces_.end(),
                           [&](const auto& s) { return s->globalName == output.globalName; });
    if (it == surfaces_.end()) return;
    EGLDisplay display = Egl(display_);
    // A surface that is current for drawing is unbound first, since it is destroyed next.
    if (eglGetCurrentSurface(EGL_DRAW) == (*it)->surface)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display, (*it)->surface);
    wl_egl_window_destroy((*it)->window);
    surfaces_.erase(it);
    Log(LogLevel::Info, QStringLiteral("Wayland output %1 is gone").arg(OutputName(output)));
}

// Outputs sit left to right in surfaces_ order, each centred vertically in the tallest: 1920x1080
// and 2560x1440 give a 4480x1440 desktop, with the first at (0, 180) and the second at (1920, 0).
// With no outputs the desktop is 1x1.
void WaylandBackground::Layout(std::vector<desktop::PixelRect>* monitors, desktop::PixelRect* desktop) const {
    monitors->clear();
    int width = 0, height = 0;
    for (const auto& s : surfaces_) {
        width += s->width;
        height = std::max(height, s->height);
    }
    int x = 0;
    for (const auto& s : surfaces_) {
        monitors->push_back({x, (height - s->height) / 2, s->width, s->height});
        x += s->width;
    }
    *desktop = {0, 0, std::max(1, width), std::max(1, height)};
}

std::vector<desktop::IconMonitor> WaylandBackground::IconMonitors() const {
    std::vector<desktop::PixelRect> rects;
    desktop::PixelRect desktop;
    Layout(&rects, &desktop);
    std::vector<desktop::IconMonitor> monitors;
    for (std::size_t i = 0; i < surfaces_.size(); ++i) {
        const OutputSurface& s = *surfaces_[i];
        // An output without a name is named by its place, so its icons' places are kept against
        // something.
        monitors.push_back({s.name.empty() ? "output" + std::to_string(i + 1) : s.name, rects[i], i == 0});
    }
    return monitors;
}

double WaylandBackground::IconScale() const {
    // Taken from the first output only: 3840 pixels over 1920 logical gives 2.0; with no outputs
    // or no logical width, 1.0.
    if (surfaces_.empty() || surfaces_.front()->logicalWidth <= 0) return 1.0;
    return static_cast<double>(surfaces_.front()->width) / surfaces_.front()->logicalWidth;
}

void WaylandBackground::SetTakesInput(bool on) { shell_->SetTakesInput(on); }

std::unique_ptr<IconClipboard> WaylandBackground::MakeIconClipboard() {
    return std::make_unique<SeatClipboard>(*shell_);
}

void WaylandBackground::seatEvent(const desktop::LayerOutput& output, const desktop::SeatEvent& event) {
    if (!onInput) return;
    std::vector<desktop::PixelRect> rects;
    desktop::PixelRect desktop;
    Layout(&rects, &desktop);
    // Logical x sums the logical widths of the outputs before this one, while y stays the event's
    // own.
    int logicalLeft = 0;
    for (std::size_t i = 0; i < surfaces_.size(); ++i) {
        const OutputSurface& s = *surfaces_[i];
        if (s.globalName != output.globalName) {
            logicalLeft += s.logicalWidth;
            continue;
        }
        const double scale = static_cast<double>(s.width) / std::max(1, s.logicalWidth);
        // Event coordinates are logical; on the second output of the example layout at scale 1, an
        // event at (100, 50) maps to (2020, 230) in layout pixels and (2020, 50) in logical terms.
        const QPointF position(rects[i].x + event.x * scale, rects[i].y + event.y * scale);
        onInput(event, position, QPointF(logicalLeft + event.x, event.y));
        return;
    }
}

bool WaylandBackground::SetBackBuffer(int width, int height, float scale) {
    makeCurrent();
    // The old frames are freed first, with the context current, since both are remade at the new
    // size.
    releaseBuffer();
    layoutWidth_ = width;
    layoutHeight_ = height;
    // Layout size is kept apart from the back buffer's scaled size; Finish and DrawOnSurface scale
    // between the two.
    backWidth_ = ScaledSize(width, scale);
    backHeight_ = ScaledSize(height, scale);
    return frame_.Make(backWidth_, backHeight_);
}

void WaylandBackground::releaseBuffer() {
    onSurface_ = false;
    frame_.Release();
    surfaceFrame_.Release();
}

bool WaylandBackground::DrawOnSurface() {
    // Returns false when there is no frame or the back buffer already has the layout's size; in
    // that case drawing goes straight into the frame.
    if (!frame_.fbo || (backWidth_ == layoutWidth_ && backHeight_ == layoutHeight_)) return false;
    // The blit is done once per frame; onSurface_ is cleared again by Finish and releaseBuffer.
    if (onSurface_) return true;
    if (!surfaceFrame_.fbo && !surfaceFrame_.Make(layoutWidth_, layoutHeight_)) return false;
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, surfaceFrame_.fbo);
    // Stretches the smaller back buffer up to the full-size frame and binds that frame, so further
    // drawing happens at full resolution.
    glBlitFramebuffer(0, 0, backWidth_, backHeight_, 0, 0, layoutWidth_, layoutHeight_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, surfaceFrame_.fbo);
    onSurface_ = true;
    return true;
}

void WaylandBackground::Finish() {
    if (!frame_.fbo) return;
    std::vector<desktop::PixelRect> monitors;
    desktop::PixelRect desktop;
    Layout(&monitors, &desktop);
    // From the stretched frame when there is one: it holds what was drawn at full resolution.
    const unsigned source = onSurface_ ? surfaceFrame_.fbo : frame_.fbo;
    // Without the full-size frame, layout coordinates are scaled down into the back buffer: a back
    // buffer of half the width gives sx 0.5.
    const float sx = onSurface_ ? 1.0f : static_cast<float>(backWidth_) / static_cast<float>(layoutWidth_);
    const float sy = onSurface_ ? 1.0f : static_cast<float>(backHeight_) / static_cast<float>(layoutHeight_);
    onSurface_ = false;
    EGLDisplay display = Egl(display_);
    for (std::size_t i = 0; i < surfaces_.size(); ++i) {
        const OutputSurface& s = *surfaces_[i];
        const desktop::PixelRect& r = monitors[i];
        eglMakeCurrent(display, s.surface, s.surface, EglContext(context_));
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // GL rows count from the bottom; the layout's from the top.
        const int top = layoutHeight_ - r.y - r.height;
        glBlitFramebuffer(static_cast<int>(static_cast<float>(r.x) * sx),
                          static_cast<int>(static_cast<float>(top) * sy),
                          static_cast<int>(static_cast<float>(r.x + r.width) * sx),
                          static_cast<int>(static_cast<float>(top + r.height) * sy), 0, 0, s.width, s.height,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    // The player's frame is bound again for the next frame, and glFinish makes sure the blits are
    // done before Present swaps.
    glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
    glFinish();
}

void WaylandBackground::Present() {
    EGLDisplay display = Egl(display_);
    for (const auto& s : surfaces_) {
        // Each surface is made current before its own swap; with swap interval 0 the swaps do not
        // wait.
        eglMakeCurrent(display, s->surface, s->surface, EglContext(context_));
        eglSwapBuffers(display, s->surface);
    }
    // Swapping may have read the compositor's events, which then wake no notifier.
    dispatch(false);
}

void WaylandBackground::dispatch(bool read) {
    if (lost_) return;
    // A read first takes events from the socket, then runs what is queued; without a read, only
    // events already queued are run.
    if (read ? shell_->Dispatch() && shell_->DispatchPending() : shell_->DispatchPending()) return;
    // The loss is reported once: afterwards every dispatch returns at once and the notifier stays
    // off.
    lost_ = true;
    notifier_->setEnabled(false);
    Log(LogLevel::Error, QStringLiteral("the connection to the Wayland compositor is lost"));
    emit connectionLost();
}

bool WaylandBackground::CoversEveryOutput() const { return shell_->CoversEveryOutput(); }

std::string WaylandBackground::Renderer() const {
    // GL_RENDERER needs a current context; a null result gives an empty string.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer ? renderer : "";
}

} // namespace corvanne::app
