/*
 * Plays a scene document as a desktop background, in a Qt OpenGL window on X11 (or a plain window
 * when windowed) or on Wayland background surfaces, with optional desktop icons and background
 * music. Start builds the surface, picks a render scale, adopts the GL context as a graphics
 * device, opens sound and loads the scene. A single-shot timer then drives tick: it resizes the
 * back buffer, advances any scene-change fade, renders, presents, and lets the scale policy react
 * to the frame's cost. Suspend and Resume freeze scene time by counting paused milliseconds.
 * SwitchScene loads a new document as incoming and swaps it in when the fade says so.
 */
#include "app/ScenePlayer.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/MonitorPasses.h"
#include "app/OffscreenFramebuffer.h"
#include "app/PlayerSurface.h"
#include "app/WaylandBackground.h"
#include "app/WaylandInput.h"
#include "app/DesktopIconLayer.h"
#include "app/UrlOpener.h"
#include "desktop/CoverWatch.h"
#include "desktop/DesktopStacking.h"
#include "desktop/IconMonitors.h"
#include "desktop/ScreenList.h"
#include "gfx/GlDevice.h"
#include "scene/DS_2D_Light.h"
#include "scene/DefaultScene.h"
#include "scene/Document.h"
#include "sound/BackgroundMusicPreparation.h"
#include "sound/NullAudioOutput.h"
#include "sound/SdlMixerOutput.h"
#include "sound/SoundDevice.h"

namespace corvanne::app {

// The window's GL context as the device sees it. At a render scale other than 1 the device draws
// into a framebuffer of the scaled size, which is stretched onto the window when presented.
class WindowContext final : public PlayerSurface {
public:
    WindowContext(QOpenGLContext* context, QWindow* window) : context_(context), window_(window) {}
    ~WindowContext() override { releaseScaled(); }

    // Switches only when another context is current, so the per-frame calls cost nothing once the
    // context is set.
    void makeCurrent() override {
        if (QOpenGLContext::currentContext() != context_) context_->makeCurrent(window_);
    }
    unsigned defaultFramebuffer() const override {
        // While a scaled framebuffer exists and the frame has not moved onto the window, the
        // device's default target is the scaled framebuffer. After DrawOnSurface, it is the
        // window's.
        return scaled_.fbo && !onWindow_ ? scaled_.fbo : context_->defaultFramebufferObject();
    }

    // The old scaled buffer is released first, so returning to scale 1 leaves none behind. When
    // the scaled size equals the window size, no framebuffer is made and drawing goes straight to
    // the window. The result is false only when making the scaled framebuffer fails.
    bool SetBackBuffer(int width, int height, float scale) override {
        makeCurrent();
        releaseScaled();
        windowWidth_ = width;
        windowHeight_ = height;
        scaledWidth_ = ScaledSize(width, scale);
        scaledHeight_ = ScaledSize(height, scale);
        if (scaledWidth_ == width && scaledHeight_ == height) return true;
        const bool made = scaled_.Make(scaledWidth_, scaledHeight_);
        // Leaves the window's framebuffer bound, whatever Make left bound.
        context_->extraFunctions()->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
        return made;
    }
    int BackWidth() const override { return scaledWidth_; }
    int BackHeight() const override { return scaledHeight_; }

    // Stretches the scaled picture onto the window unless DrawOnSurface already did, and clears
    // onWindow_ for the next frame. glFinish blocks until the GPU has drawn everything, so the
    // time tick measures after it includes the drawing.
    void Finish() override {
        if (scaled_.fbo && !onWindow_) stretchOntoWindow();
        onWindow_ = false;
        context_->extraFunctions()->glFinish();
    }

    // False means there is no scaled framebuffer and drawing already lands on the window.
    // Otherwise the scene so far is copied onto the window once, and the rest of the frame is
    // drawn there at the window's own resolution.
    bool DrawOnSurface() override {
        if (!scaled_.fbo) return false;
        if (!onWindow_) stretchOntoWindow();
        onWindow_ = true;
        return true;
    }

    void Present() override { context_->swapBuffers(window_); }

private:
    // The scissor test would clip the blit, so it is turned off. GL_LINEAR smooths the stretch
    // from the scaled size to the window size. Both read and draw bindings end on the window's
    // framebuffer.
    void stretchOntoWindow() {
        QOpenGLExtraFunctions* gl = context_->extraFunctions();
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, scaled_.fbo);
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
        gl->glBlitFramebuffer(0, 0, scaledWidth_, scaledHeight_, 0, 0, windowWidth_, windowHeight_, GL_COLOR_BUFFER_BIT,
                              GL_LINEAR);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    }

    // Release makes GL calls and needs this context current; with another context current, Forget
    // is used instead.
    void releaseScaled() {
        if (QOpenGLContext::currentContext() == context_)
            scaled_.Release();
        else
            scaled_.Forget();
    }

    QOpenGLContext* context_;
    QWindow* window_;
    OffscreenFramebuffer scaled_;
    bool onWindow_ = false; // the rest of this frame is drawn straight onto the window
    int scaledWidth_ = 0, scaledHeight_ = 0, windowWidth_ = 0, windowHeight_ = 0;
};

namespace {

// CPU time of the whole process, all its threads, in milliseconds. For example, 2 s and 500000000
// ns give 2500 ms.
double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Qt's xcb platform writes this window type itself when a window carries this property (the
// desktop type), so a later change of flags does not turn the window back into a normal one.
constexpr const char* kXcbWindowTypeProperty = "_q_xcb_wm_window_type";
constexpr int kXcbDesktopType = 0x000001;

// The windowed size, given to QWindow::resize in the window's logical units.
constexpr int kWindowedWidth = 960;
constexpr int kWindowedHeight = 540;

} // namespace

// The frame timer is single-shot: each tick schedules the next, so the delay can allow for the
// work just done.
ScenePlayer::ScenePlayer(PlayerOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &ScenePlayer::tick);
    // Changes that come in bursts (a window dragged or resized) are read a few times a second.
    constexpr int kCoverRecheckMs = 100;
    // A burst of cover events starts this timer once; later events are ignored while it runs, so
    // checkCover runs at most once per interval.
    coverRecheck_.setSingleShot(true);
    coverRecheck_.setInterval(kCoverRecheckMs);
    connect(&coverRecheck_, &QTimer::timeout, this, [this] {
        if (coverWatch_) checkCover();
    });
}

// Stopping cover watching may emit coveredChanged(false). Everything else goes in Shutdown's
// order.
ScenePlayer::~ScenePlayer() {
    WatchCover(false);
    Shutdown();
}

// The order matters. The surface and renderer name come first, then the scale policy, then the
// back buffer at that scale before the device adopts the context. Sound is opened before the scene
// loads, since LoadScene is given the sound device. On any failure the result is false, with the
// reason in error when error is not null.
bool ScenePlayer::Start(QString* error) {
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    std::string renderer;
    if (!(options_.wayland ? makeWaylandBackground(error, &renderer) : makeWindow(error, &renderer))) return false;
    // CORVANNE_RENDER_SCALE=2 draws as on a GPU (from twice the window size), 1 as on a software
    // renderer; slow frames still drop the scale.
    const QByteArray forcedScale = qgetenv("CORVANNE_RENDER_SCALE");
    // Worked cases: CORVANNE_RENDER_SCALE=2 gives false, =1 gives true, and any other value or
    // none asks IsSoftwareRenderer about the GL renderer name.
    softwareRenderer_ = forcedScale == "2" ? false : forcedScale == "1" || IsSoftwareRenderer(renderer.c_str());
    scalePolicy_ = std::make_unique<RenderScalePolicy>(quality_, softwareRenderer_);

    surfaceSize(&windowWidth_, &windowHeight_);
    makeScaledBuffer();
    std::string deviceError;
    device_ =
        gfx::adoptContext(windowContext_, windowContext_->BackWidth(), windowContext_->BackHeight(), &deviceError);
    // When the device cannot be made above scale 1, there is one retry at the window's own size.
    if (!device_ && scalePolicy_->Scale() > 1.0f) {
        scalePolicy_->ForceWindowSize();
        makeScaledBuffer();
        device_ =
            gfx::adoptContext(windowContext_, windowContext_->BackWidth(), windowContext_->BackHeight(), &deviceError);
    }
    if (!device_) return fail(QStringLiteral("no graphics device: %1").arg(QString::fromStdString(deviceError)));

    openSound();
    QString loadError;
    document_ = loadDocument(options_.sceneBytes, &loadError);
    // Set when the scene bytes given at start could not be loaded.
    sceneRefused_ = !document_;
    if (!document_) return fail(loadError);
    options_.sceneBytes.clear(); // the document holds what it needs
    sound::PrepareBackgroundMusic(document_->root->audioFiles, *sound_);
    if (!options_.windowed) {
        // On Wayland there is no Qt window: the layer takes its size from the outputs and its
        // input from the seat on the background surfaces.
        icons_ = std::make_unique<DesktopIconLayer>(window_.get(), DesktopIconLayer::UserDesktopFolder(),
                                                    std::make_unique<DesktopUrlOpener>());
        icons_->SetShown(iconsShown_);
        icons_->SetSmoothing(iconSmoothing_);
        placeIcons();
        if (wayland_) {
            waylandInput_ = std::make_unique<WaylandInput>();
            // Seat events from the background surfaces go to WaylandInput, which hands the
            // resulting Qt events to the icon layer, if it still exists.
            waylandInput_->deliver = [this](QEvent* event) {
                if (icons_) icons_->HandleInput(event);
            };
            wayland_->onInput = [this](const desktop::SeatEvent& event, QPointF position, QPointF global) {
                waylandInput_->Handle(event, position, global);
            };
            // The Wayland surfaces take input only while icons are shown.
            wayland_->SetTakesInput(iconsShown_);
            icons_->SetClipboard(wayland_->MakeIconClipboard());
        }
        // Running, the next frame shows the change; paused, one frame at the frozen time does.
        connect(icons_.get(), &DesktopIconLayer::pictureChanged, this, [this] {
            // Starting with 0 ms only when the timer is idle folds several picture changes into
            // one frame.
            if (suspended_ && !frameTimer_.isActive()) frameTimer_.start(0);
        });
    }
    if (window_) {
        window_->show();
        // Stacking hears of the shown window only in desktop mode; windowed mode uses the
        // no-desktop stacking.
        if (!options_.windowed) stacking_->WindowShown(static_cast<std::uint32_t>(window_->winId()));
    }
    // Scene time, fades, frame rate and stats are all measured from this clock.
    clock_.start();
    statsEnabled_ = qEnvironmentVariableIsSet("CORVANNE_FRAME_STATS");
    statsStartMs_ = 0;
    started_ = true;
    frameTimer_.start(0);
    return true;
}

// Asks for OpenGL 3.3 core with a 24-bit depth and 8-bit stencil buffer, and refuses a context
// that comes back older or in another profile. In desktop mode it uses X11 stacking on xcb and the
// no-desktop stacking elsewhere or when X11 stacking cannot be made. It also re-places the window
// on screen changes.
bool ScenePlayer::makeWindow(QString* error, std::string* renderer) {
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    window_ = std::make_unique<QWindow>();
    window_->setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    window_->setFormat(format);
    window_->setTitle(QStringLiteral("Corvanne"));

    if (options_.windowed) {
        stacking_ = desktop::CreateNoDesktopStacking();
        window_->resize(kWindowedWidth, kWindowedHeight);
    } else {
        std::string reason;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            stacking_ = desktop::CreateX11DesktopStacking(&reason);
        if (!stacking_) stacking_ = desktop::CreateNoDesktopStacking();
        // Keys reach the desktop icons only when the window can take focus.
        window_->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint |
                          (iconsShown_ ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus));
        window_->setProperty(kXcbWindowTypeProperty, kXcbDesktopType);
        placeWindow();
        // Screens added or removed, or a change of the primary screen's virtual geometry, re-read
        // the monitors and re-place the window and icons.
        auto replace = [this] { placeWindow(); };
        connect(qGuiApp, &QGuiApplication::screenAdded, this, replace);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, replace);
        if (QScreen* primary = QGuiApplication::primaryScreen())
            connect(primary, &QScreen::virtualGeometryChanged, this, replace);
    }
    // The native window must exist, with its flags and property set, before its id goes to
    // PrepareWindow.
    window_->create();
    if (!options_.windowed) stacking_->PrepareWindow(static_cast<std::uint32_t>(window_->winId()));

    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(format);
    if (!context_->create()) return fail(QStringLiteral("no OpenGL context"));
    const QSurfaceFormat got = context_->format();
    if (got.version() < qMakePair(3, 3) || got.profile() != QSurfaceFormat::CoreProfile)
        return fail(QStringLiteral("OpenGL 3.3 core profile is not available"));
    if (!context_->makeCurrent(window_.get())) return fail(QStringLiteral("cannot use the OpenGL context"));
    // GL_RENDERER may come back null; the name is then empty.
    const auto* name = reinterpret_cast<const char*>(context_->functions()->glGetString(GL_RENDERER));
    *renderer = name ? name : "";
    // The window context holds raw pointers to context_ and window_. Shutdown resets
    // windowContext_ before either of them.
    windowContext_ = std::make_shared<WindowContext>(context_.get(), window_.get());
    return true;
}

// On Wayland, the background object is itself the player surface; no Qt window or context is made.
// A lost connection goes to surfaceLost. Window changes update the covered state only while cover
// watching is on.
bool ScenePlayer::makeWaylandBackground(QString* error, std::string* renderer) {
    std::string reason;
    wayland_ = WaylandBackground::Create(&reason);
    if (!wayland_) {
        if (error) *error = QString::fromStdString(reason);
        return false;
    }
    connect(wayland_.get(), &WaylandBackground::connectionLost, this, &ScenePlayer::surfaceLost);
    connect(wayland_.get(), &WaylandBackground::windowsChanged, this, [this] {
        if (watchWaylandCover_) setCovered(wayland_->CoversEveryOutput());
    });
    stacking_ = desktop::CreateNoDesktopStacking();
    *renderer = wayland_->Renderer();
    windowContext_ = wayland_;
    return true;
}

// On Wayland, the layout also refreshes monitors_ and desktopRect_. On X11, the size is the
// window's in device pixels, at least 1: 1280x720 at ratio 1.5 gives 1920x1080.
void ScenePlayer::surfaceSize(int* width, int* height) {
    if (wayland_) {
        wayland_->Layout(&monitors_, &desktopRect_);
        *width = desktopRect_.width;
        *height = desktopRect_.height;
        return;
    }
    const qreal ratio = window_->devicePixelRatio();
    *width = std::max(1, static_cast<int>(window_->width() * ratio));
    *height = std::max(1, static_cast<int>(window_->height() * ratio));
}

bool ScenePlayer::surfaceShowing() const { return wayland_ ? wayland_->Showing() : window_->isExposed(); }

// Monitors and the desktop rectangle are refreshed even when windowed. The geometry is set in
// logical units by dividing device pixels by the ratio, so a desktop 3840 wide at ratio 2 gives
// 1920. A ratio of 0 or below counts as 1.
void ScenePlayer::placeWindow() {
    monitors_ = desktop::MonitorRects(QGuiApplication::screens());
    desktopRect_ = desktop::VirtualDesktop(monitors_);
    if (!window_ || options_.windowed) return;
    const qreal ratio = window_->devicePixelRatio() > 0 ? window_->devicePixelRatio() : 1.0;
    window_->setGeometry(static_cast<int>(desktopRect_.x / ratio), static_cast<int>(desktopRect_.y / ratio),
                         std::max(1, static_cast<int>(desktopRect_.width / ratio)),
                         std::max(1, static_cast<int>(desktopRect_.height / ratio)));
    placeIcons();
    if (coverWatch_) checkCover();
}

// On Wayland, the icons take their scale, canvas and monitors from the background layout. On X11,
// they take the screens, offset by the desktop origin in logical units.
void ScenePlayer::placeIcons() {
    if (!icons_) return;
    if (wayland_) {
        icons_->SetPixelScale(wayland_->IconScale());
        icons_->SetCanvasSize(QSize(windowWidth_, windowHeight_));
        icons_->SetMonitors(wayland_->IconMonitors());
        return;
    }
    const qreal ratio = window_->devicePixelRatio() > 0 ? window_->devicePixelRatio() : 1.0;
    icons_->SetMonitors(desktop::IconMonitorsOf(
        QGuiApplication::screens(), QGuiApplication::primaryScreen(),
        QPoint(static_cast<int>(desktopRect_.x / ratio), static_cast<int>(desktopRect_.y / ratio))));
}

// On Wayland this only sets a flag and reads the cover state now. On X11 (desktop mode on xcb), an
// X11 cover watch is made, whose event fd wakes a notifier. The notifier only starts the recheck
// timer. Turning the watch on again while it exists does nothing; turning it off reports
// uncovered.
void ScenePlayer::WatchCover(bool on) {
    if (wayland_) {
        watchWaylandCover_ = on;
        setCovered(on && wayland_->CoversEveryOutput());
        return;
    }
    if (on && !options_.windowed && !options_.wayland && !coverWatch_ &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        coverWatch_ = desktop::CreateX11CoverWatch();
        if (!coverWatch_) return;
        coverNotifier_ = std::make_unique<QSocketNotifier>(coverWatch_->EventFd(), QSocketNotifier::Read);
        connect(coverNotifier_.get(), &QSocketNotifier::activated, this, [this] {
            if (coverWatch_->TakeChanges() && !coverRecheck_.isActive()) coverRecheck_.start();
        });
        checkCover();
    } else if (!on && coverWatch_) {
        coverRecheck_.stop();
        coverNotifier_.reset();
        coverWatch_.reset();
        setCovered(false);
    }
}

void ScenePlayer::checkCover() {
    const std::uint32_t own = window_ ? static_cast<std::uint32_t>(window_->winId()) : 0;
    // The player's own window id goes along with the request for client windows; without a window
    // it is 0.
    setCovered(desktop::CoversEveryMonitor(monitors_, coverWatch_->ClientWindows(own)));
    // Events read while the replies were awaited wake no notifier: they are looked at here.
    if (coverWatch_->TakeChanges() && !coverRecheck_.isActive()) coverRecheck_.start();
}

// coveredChanged is emitted only when the state actually changes.
void ScenePlayer::setCovered(bool covered) {
    if (covered == covered_) return;
    covered_ = covered;
    emit coveredChanged(covered);
}

// Three tries: the policy's scale, then the policy forced to the window size, then scale 1
// regardless of its result.
void ScenePlayer::makeScaledBuffer() {
    if (windowContext_->SetBackBuffer(windowWidth_, windowHeight_, scalePolicy_->Scale())) return;
    scalePolicy_->ForceWindowSize();
    if (windowContext_->SetBackBuffer(windowWidth_, windowHeight_, scalePolicy_->Scale())) return;
    windowContext_->SetBackBuffer(windowWidth_, windowHeight_, 1.0f);
}

// Returns early when the size is unchanged and the device's back buffer already has the scaled
// width for the current scale. A scale change from the policy therefore also rebuilds. Otherwise
// both the current and incoming scenes release their device resources before the buffer changes
// and rebuild them afterwards.
void ScenePlayer::resizeBackBuffer() {
    int width = 0, height = 0;
    std::vector<desktop::PixelRect> monitorsBefore;
    if (wayland_) monitorsBefore = monitors_; // X11's monitors change in placeWindow, not here
    surfaceSize(&width, &height);
    const bool sizeChanged = width != windowWidth_ || height != windowHeight_;
    // Wayland outputs come and go without a Qt window to tell of it.
    if (wayland_ && (sizeChanged || monitors_ != monitorsBefore)) {
        windowWidth_ = width;
        windowHeight_ = height;
        placeIcons();
    }
    if (!sizeChanged && device_->backBufferWidth() == PlayerSurface::ScaledSize(width, scalePolicy_->Scale())) return;
    windowWidth_ = width;
    windowHeight_ = height;
    if (document_) document_->root->OnLostDevice();
    if (incoming_) incoming_->root->OnLostDevice();
    makeScaledBuffer();
    device_->resetBackBuffer(windowContext_->BackWidth(), windowContext_->BackHeight());
    if (document_) document_->root->OnResetDevice();
    if (incoming_) incoming_->root->OnResetDevice();
}

// While suspended, time stays at the pause moment. For example, elapsed 10000 ms, paused total
// 2000 and scene start 3000 give 5.0 s.
double ScenePlayer::sceneTime() const {
    const qint64 now = suspended_ ? pausedAtMs_ : clock_.elapsed();
    return static_cast<double>(now - pausedTotalMs_ - sceneStartMs_) / 1000.0;
}

// Builds the wrong-format message followed by the loader's text in parentheses.
QString SceneLoadFailure(const std::exception& loaderError) {
    return QString::fromLatin1(kWrongFormatMessage) + QStringLiteral(" (") + QString::fromUtf8(loaderError.what()) +
           QLatin1Char(')');
}

// Empty bytes load the built-in default scene. Any exception from loading becomes a null result,
// with its message in error. Each new document gets the current picture position.
std::unique_ptr<SceneDocument> ScenePlayer::loadDocument(const QByteArray& bytes, QString* error) {
    std::unique_ptr<SceneDocument> document;
    try {
        const auto span = bytes.isEmpty()
                              ? DefaultSceneDocument()
                              : std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                              static_cast<std::size_t>(bytes.size()));
        document = std::make_unique<SceneDocument>(LoadScene(span, device_.get(), sound_.get()));
    } catch (const std::exception& e) {
        if (error) *error = SceneLoadFailure(e);
        return nullptr;
    }
    document->root->SetPicturePosition(picturePosition_);
    return document;
}

// Loading makes GL resources, so the context is made current first. The fade uses the leaving
// current slide's fade-out and the new scene's first slide's fade-in; a missing slide counts as 0.
bool ScenePlayer::SwitchScene(const QByteArray& bytes, QString* error) {
    if (!device_) {
        if (error) *error = QStringLiteral("the player has not started");
        return false;
    }
    windowContext_->makeCurrent();
    // A scene still waiting for its turn is dropped for the newer choice.
    incoming_.reset();
    auto loaded = loadDocument(bytes, error);
    if (!loaded) return false;
    incoming_ = std::move(loaded);
    const DS_SlideContainer* leaving = document_ ? document_->root->Current() : nullptr;
    const double fadeOut = leaving ? leaving->fadeOut.Get() : 0.0;
    const double fadeIn = incoming_->root->slides.empty() ? 0.0 : incoming_->root->slides.front()->fadeIn.Get();
    changeFade_.Start(static_cast<double>(clock_.elapsed()) / 1000.0, fadeOut, fadeIn);
    // Nothing is drawn while suspended: the new scene takes over at once.
    if (suspended_ || !document_) {
        changeFade_.Stop();
        swapInIncoming();
    }
    return true;
}

// With suspended_ false, the start is elapsed minus pausedTotalMs_. For example, elapsed 12000 and
// paused total 2000 give a start of 10000, so sceneTime is (12000-2000-10000)/1000 = 0 and the new
// scene starts from its beginning. Music is stopped again when suspended, so a paused player stays
// silent.
void ScenePlayer::swapInIncoming() {
    if (!incoming_) return;
    if (sound_) sound_->Music().Stop();
    // The old scene's textures and sounds go before the new one starts.
    document_.reset();
    document_ = std::move(incoming_);
    if (sound_) {
        sound::PrepareBackgroundMusic(document_->root->audioFiles, *sound_);
        if (suspended_) sound_->Music().Stop();
    }
    sceneStartMs_ = (suspended_ ? pausedAtMs_ : clock_.elapsed()) - pausedTotalMs_;
}

// Draws a black quad with the alpha in the colour's top byte: 0.5 gives 127, that is 0x7F000000.
// Nothing is drawn at alpha 0 or with no current slide.
void ScenePlayer::drawChangeFade(float blackAlpha) {
    if (blackAlpha <= 0.0f) return;
    DS_SlideContainer* slide = document_ ? document_->root->Current() : nullptr;
    if (!slide) return;
    device_->setRenderTarget({});
    const auto alphaByte = static_cast<gfx::Color>(std::clamp(blackAlpha, 0.0f, 1.0f) * 255.0f);
    slide->Layer().DrawFadeQuad(slide->Layer().MakeScreenQuad(alphaByte << 24));
}

// Counts intervals over windows of at least a second. For example, 61 frames in 1000 ms give 60
// frames per second. The frame that closes a window counts as the first frame of the next.
void ScenePlayer::countFrame() {
    const qint64 now = clock_.elapsed();
    if (rateFrames_ == 0) rateStartMs_ = now;
    ++rateFrames_;
    constexpr qint64 kRateWindowMs = 1000;
    if (now - rateStartMs_ >= kRateWindowMs) {
        framesPerSecond_ = 1000.0 * (rateFrames_ - 1) / static_cast<double>(now - rateStartMs_);
        rateFrames_ = 1;
        rateStartMs_ = now;
    }
}

// The target is cleared to black first, so a scene with no current slide shows black. In desktop
// mode, each monitor gets a transform from the picture's aspect and position, scaled by back width
// over window width; windowed mode leaves the transforms empty.
void ScenePlayer::renderScene() {
    DS_SlideShow_Light& root = *document_->root;
    device_->setRenderTarget({});
    device_->clear(gfx::ClearColor | gfx::ClearDepth, gfx::argb(255, 0, 0, 0));
    root.Update(sceneTime());
    if (!root.Current()) return;
    transforms_.clear();
    if (!options_.windowed)
        desktop::PlaceMonitors(monitors_, desktopRect_, root.PictureAspect(), picturePosition_,
                               static_cast<float>(windowContext_->BackWidth()) / static_cast<float>(windowWidth_),
                               transforms_);
    RenderOnMonitors(*device_, root, transforms_);
}

// When DrawOnSurface fails or the overlay resize is refused, the icons are drawn into the scaled
// buffer with the back-to-window ratios. They are then stretched with the scene.
void ScenePlayer::renderFrame(float changeFadeAlpha) {
    renderScene();
    drawChangeFade(changeFadeAlpha);
    if (!icons_) return;
    // Icons and their labels keep the window's own resolution whatever the scene's render scale:
    // resampled, small text turns blurry or blocky.
    if (icons_->Visible() && windowContext_->DrawOnSurface() &&
        device_->resizeBackBufferForOverlay(windowWidth_, windowHeight_)) {
        icons_->DrawOver(*device_, 1.0f, 1.0f);
        device_->resizeBackBufferForOverlay(windowContext_->BackWidth(), windowContext_->BackHeight());
        return;
    }
    icons_->DrawOver(*device_, static_cast<float>(windowContext_->BackWidth()) / static_cast<float>(windowWidth_),
                     static_cast<float>(windowContext_->BackHeight()) / static_cast<float>(windowHeight_));
}

// Suspended, nothing schedules the next frame; only a picture change from the icons starts the
// timer again. When the surface is not showing, nothing is drawn, and the next tick is still
// scheduled with a cost of 0.
void ScenePlayer::tick() {
    if (!device_ || !document_) return;
    if (suspended_) {
        // Paused with icons on show: one frame at the frozen time carries their change.
        if (!surfaceShowing()) return;
        windowContext_->makeCurrent();
        resizeBackBuffer();
        renderFrame(0.0f);
        windowContext_->Finish();
        windowContext_->Present();
        return;
    }
    QElapsedTimer work;
    work.start();
    double frameCostMs = 0;
    if (surfaceShowing()) {
        const double cpuStartMs = ProcessCpuMs();
        windowContext_->makeCurrent();
        resizeBackBuffer();
        const SceneChangeFade::Step change = changeFade_.Active()
                                                 ? changeFade_.Advance(static_cast<double>(clock_.elapsed()) / 1000.0)
                                                 : SceneChangeFade::Step{};
        if (change.swapNow) swapInIncoming();
        renderFrame(change.blackAlpha);
        windowContext_->Finish();
        countFrame();
        // frameMs is taken before Present, so time spent in the buffer swap is not counted in it.
        const double frameMs = static_cast<double>(work.nsecsElapsed()) / 1e6;
        windowContext_->Present();
        // A software renderer draws on several threads: the CPU a frame costs can exceed its time.
        const double frameCpuMs = ProcessCpuMs() - cpuStartMs;
        frameCostMs = std::max(frameMs, frameCpuMs);
        if (statsEnabled_) reportFrame(frameMs, frameCpuMs);
        // The policy may change the scale after a frame; resizeBackBuffer then rebuilds the buffer
        // at the new scale.
        if (scalePolicy_->FrameRendered(frameCostMs, intervalMs_)) resizeBackBuffer();
        if (sound_) sound_->ProcessEvents();
        if (window_) stacking_->KeepInPlace(static_cast<std::uint32_t>(window_->winId()));
    }
    scheduleNextFrame(static_cast<int>(work.elapsed()), frameCostMs);
}

void ScenePlayer::scheduleNextFrame(int workMs, double frameCostMs) {
    frameTimer_.start(NextFrameDelayMs(workMs, frameCostMs, intervalMs_));
}

// Once at least 5 s and 2 frames have gathered, averages are printed to stderr and the counts
// restart. The interval divides by frames minus one: 301 frames over 5000 ms give about 16.7 ms.
void ScenePlayer::reportFrame(double frameMs, double frameCpuMs) {
    const qint64 now = clock_.elapsed();
    if (statsFrames_ == 0) statsStartMs_ = now;
    ++statsFrames_;
    statsRenderMs_ += frameMs;
    statsCpuMs_ += frameCpuMs;
    constexpr qint64 kReportEveryMs = 5000;
    if (now - statsStartMs_ < kReportEveryMs || statsFrames_ < 2) return;
    const double intervalMs = static_cast<double>(now - statsStartMs_) / (statsFrames_ - 1);
    const gfx::ResidentMemory held = device_->residentMemory();
    constexpr double kMiB = 1024.0 * 1024.0;
    std::fprintf(stderr,
                 "corvanne: %d frames, interval %.1f ms (set %d ms), %.1f frames/s, render %.1f ms, cpu %.1f ms, "
                 "scale %.2f, "
                 "textures %.1f MiB (render targets %.1f, CPU copies %.1f)\n",
                 statsFrames_, intervalMs, intervalMs_, 1000.0 / intervalMs, statsRenderMs_ / statsFrames_,
                 statsCpuMs_ / statsFrames_, static_cast<double>(scalePolicy_->Scale()),
                 static_cast<double>(held.total()) / kMiB, static_cast<double>(held.renderTargets) / kMiB,
                 static_cast<double>(held.cpuCopies) / kMiB);
    statsFrames_ = 0;
    statsRenderMs_ = 0;
    statsCpuMs_ = 0;
}

// When SDL_mixer cannot open, a null output takes its place, so sound_ exists after this and the
// stored volume and mute apply.
void ScenePlayer::openSound() {
    auto opened = sound::SdlMixerOutput::Open();
    if (opened.output) {
        audioOutput_ = std::move(opened.output);
    } else {
        audioOutput_ = std::make_unique<sound::NullAudioOutput>();
    }
    sound_ = std::make_unique<sound::SoundDevice>(*audioOutput_);
    sound_->ApplyMasterVolume(static_cast<unsigned>(volume_), muted_);
}

void ScenePlayer::closeSound() {
    // The scene's sound objects hold clips of the output: it goes after them.
    sound_.reset();
    audioOutput_.reset();
}

// Does nothing before Start or when already suspended. pausedAtMs_ freezes scene time.
void ScenePlayer::Suspend() {
    if (!started_ || suspended_) return;
    suspended_ = true;
    frameTimer_.stop();
    pausedAtMs_ = clock_.elapsed();
    // Silence: the music stops, every voice goes to zero gain, and the audio device is let go so
    // that no mixing runs meanwhile.
    if (sound_) {
        sound_->Music().Stop();
        sound_->ApplyMasterVolume(static_cast<unsigned>(volume_), true);
        audioOutput_->SetDevicePaused(true);
    }
    // On Wayland the last frame stays: there is nothing to show under the background layer. On
    // X11 the window stays while it shows desktop icons, which outlive a pause.
    if (window_ && (!icons_ || !icons_->Visible())) window_->hide();
}

// The pause is added to the total. Paused at 20000 and resumed at 25000 adds 5000, so scene time
// continues from where it froze.
void ScenePlayer::Resume() {
    if (!started_ || !suspended_) return;
    suspended_ = false;
    pausedTotalMs_ += clock_.elapsed() - pausedAtMs_;
    if (sound_) {
        audioOutput_->SetDevicePaused(false);
        sound_->ApplyMasterVolume(static_cast<unsigned>(volume_), muted_);
        sound_->Music().PlayNextTrack();
    }
    if (window_ && !window_->isVisible()) {
        window_->show();
        if (!options_.windowed) stacking_->WindowShown(static_cast<std::uint32_t>(window_->winId()));
    }
    frameTimer_.start(0);
}

// Each part goes before what it uses: the icons' graphics while the context is current, scenes
// before sound and device, the device before the context, and the window last. started_ false then
// makes Suspend and Resume do nothing.
void ScenePlayer::Shutdown() {
    frameTimer_.stop();
    if (windowContext_) windowContext_->makeCurrent();
    if (icons_) icons_->ReleaseGraphics();
    if (wayland_) wayland_->onInput = nullptr;
    waylandInput_.reset();
    icons_.reset();
    incoming_.reset();
    document_.reset();
    closeSound();
    device_.reset();
    windowContext_.reset();
    wayland_.reset();
    if (context_) context_->doneCurrent();
    context_.reset();
    window_.reset();
    started_ = false;
}

// Stored so that documents loaded later get it too.
void ScenePlayer::ApplyPicturePosition(int position) {
    picturePosition_ = position;
    if (document_) document_->root->SetPicturePosition(position);
    if (incoming_) incoming_->root->SetPicturePosition(position);
}

// Stored so openSound and Resume reapply it.
void ScenePlayer::ApplyVolume(int volume, bool muted) {
    volume_ = volume;
    muted_ = muted;
    if (sound_) sound_->ApplyMasterVolume(static_cast<unsigned>(volume), muted);
}

void ScenePlayer::ApplyIconSmoothing(bool on) {
    iconSmoothing_ = on;
    if (icons_) icons_->SetSmoothing(on);
}

// Before Start only the setting is stored; makeWindow and Start read it. The window takes focus
// only while icons are shown.
void ScenePlayer::ApplyIconsShown(bool shown) {
    iconsShown_ = shown;
    if (!icons_) return;
    icons_->SetShown(shown);
    if (wayland_) wayland_->SetTakesInput(shown);
    if (!window_) return;
    window_->setFlag(Qt::WindowDoesNotAcceptFocus, !shown);
    // Paused: the window stays only while it shows icons.
    if (suspended_ && !icons_->Visible())
        window_->hide();
    else if (suspended_ && !window_->isVisible()) {
        window_->show();
        stacking_->WindowShown(static_cast<std::uint32_t>(window_->winId()));
    }
}

// At least 1 ms: 0 or below becomes 1.
void ScenePlayer::ApplyFrameInterval(int intervalMs) { intervalMs_ = std::max(1, intervalMs); }

// Before Start only the quality is stored. Afterwards a new policy replaces the old one, unless
// the quality is unchanged.
void ScenePlayer::ApplyQuality(RenderQuality quality) {
    if (quality == quality_ && scalePolicy_) return;
    quality_ = quality;
    if (!scalePolicy_) return; // Start makes the policy
    scalePolicy_ = std::make_unique<RenderScalePolicy>(quality_, softwareRenderer_);
    // The next frame makes the back buffer at the new scale.
}

} // namespace corvanne::app
