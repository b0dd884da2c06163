#include "app/ScenePlayer.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <cstring>

#include "desktop/DesktopStacking.h"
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

// The window's GL context as the device sees it. At render scale 2 the device draws into a
// framebuffer of twice the window's size, which is scaled down onto the window when presented.
class WindowContext final : public gfx::ContextAdapter {
public:
    WindowContext(QOpenGLContext* context, QWindow* window) : context_(context), window_(window) {}
    ~WindowContext() override { releaseScaled(); }

    void makeCurrent() override {
        if (QOpenGLContext::currentContext() != context_) context_->makeCurrent(window_);
    }
    unsigned defaultFramebuffer() const override {
        return scaledFbo_ ? scaledFbo_ : context_->defaultFramebufferObject();
    }

    // Width and height in window pixels; false when the doubled buffer cannot be made.
    bool SetBackBuffer(int width, int height, int scale) {
        makeCurrent();
        releaseScaled();
        windowWidth_ = width;
        windowHeight_ = height;
        if (scale == 1) return true;
        QOpenGLExtraFunctions* gl = context_->extraFunctions();
        scaledWidth_ = width * scale;
        scaledHeight_ = height * scale;
        gl->glGenRenderbuffers(2, renderbuffers_);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, scaledWidth_, scaledHeight_);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, scaledWidth_, scaledHeight_);
        gl->glGenFramebuffers(1, &scaledFbo_);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, scaledFbo_);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
        if (!complete || gl->glGetError() != GL_NO_ERROR) {
            releaseScaled();
            return false;
        }
        return true;
    }

    // Finishes the frame: scales the doubled buffer onto the window and waits for the GPU, so
    // that the caller can time the frame.
    void Finish() {
        QOpenGLExtraFunctions* gl = context_->extraFunctions();
        if (scaledFbo_) {
            gl->glDisable(GL_SCISSOR_TEST);
            gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, scaledFbo_);
            gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
            gl->glBlitFramebuffer(0, 0, scaledWidth_, scaledHeight_, 0, 0, windowWidth_, windowHeight_,
                                  GL_COLOR_BUFFER_BIT, GL_LINEAR);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
        }
        gl->glFinish();
    }

    void Present() { context_->swapBuffers(window_); }

private:
    void releaseScaled() {
        if (!scaledFbo_) return;
        if (QOpenGLContext::currentContext() == context_) {
            QOpenGLExtraFunctions* gl = context_->extraFunctions();
            gl->glDeleteFramebuffers(1, &scaledFbo_);
            gl->glDeleteRenderbuffers(2, renderbuffers_);
        }
        scaledFbo_ = 0;
        renderbuffers_[0] = renderbuffers_[1] = 0;
    }

    QOpenGLContext* context_;
    QWindow* window_;
    GLuint scaledFbo_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
    int scaledWidth_ = 0, scaledHeight_ = 0, windowWidth_ = 0, windowHeight_ = 0;
};

namespace {

// Qt's xcb platform writes this window type itself when a window carries this property (the
// desktop type), so a later change of flags does not turn the window back into a normal one.
constexpr const char* kXcbWindowTypeProperty = "_q_xcb_wm_window_type";
constexpr int kXcbDesktopType = 0x000001;

constexpr int kWindowedWidth = 960;
constexpr int kWindowedHeight = 540;

} // namespace

ScenePlayer::ScenePlayer(PlayerOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &ScenePlayer::tick);
}

ScenePlayer::~ScenePlayer() { Shutdown(); }

bool ScenePlayer::Start(QString* error) {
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
        window_->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint |
                          Qt::WindowDoesNotAcceptFocus);
        window_->setProperty(kXcbWindowTypeProperty, kXcbDesktopType);
        placeWindow();
        auto replace = [this] { placeWindow(); };
        connect(qGuiApp, &QGuiApplication::screenAdded, this, replace);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, replace);
        if (QScreen* primary = QGuiApplication::primaryScreen())
            connect(primary, &QScreen::virtualGeometryChanged, this, replace);
    }
    window_->create();
    if (!options_.windowed) stacking_->PrepareWindow(static_cast<std::uint32_t>(window_->winId()));

    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(format);
    if (!context_->create()) return fail(QStringLiteral("no OpenGL context"));
    const QSurfaceFormat got = context_->format();
    if (got.version() < qMakePair(3, 3) || got.profile() != QSurfaceFormat::CoreProfile)
        return fail(QStringLiteral("OpenGL 3.3 core profile is not available"));
    if (!context_->makeCurrent(window_.get())) return fail(QStringLiteral("cannot use the OpenGL context"));
    const auto* renderer = reinterpret_cast<const char*>(context_->functions()->glGetString(GL_RENDERER));
    // CORVANNE_RENDER_SCALE=1 or 2 chooses the starting scale (slow frames still drop it to 1).
    const QByteArray forcedScale = qgetenv("CORVANNE_RENDER_SCALE");
    const bool software =
        forcedScale == "2" ? false : forcedScale == "1" || IsSoftwareRenderer(renderer ? renderer : "");
    scalePolicy_ = std::make_unique<RenderScalePolicy>(software);

    windowContext_ = std::make_shared<WindowContext>(context_.get(), window_.get());
    const qreal ratio = window_->devicePixelRatio();
    backWidth_ = std::max(1, static_cast<int>(window_->width() * ratio));
    backHeight_ = std::max(1, static_cast<int>(window_->height() * ratio));
    if (!windowContext_->SetBackBuffer(backWidth_, backHeight_, scalePolicy_->Scale())) {
        scalePolicy_->ForceSingle();
        windowContext_->SetBackBuffer(backWidth_, backHeight_, 1);
    }
    std::string deviceError;
    device_ = gfx::adoptContext(windowContext_, backWidth_ * scalePolicy_->Scale(), backHeight_ * scalePolicy_->Scale(),
                                &deviceError);
    if (!device_ && scalePolicy_->Scale() == 2) {
        scalePolicy_->ForceSingle();
        windowContext_->SetBackBuffer(backWidth_, backHeight_, 1);
        device_ = gfx::adoptContext(windowContext_, backWidth_, backHeight_, &deviceError);
    }
    if (!device_) return fail(QStringLiteral("no graphics device: %1").arg(QString::fromStdString(deviceError)));

    openSound();
    try {
        const auto bytes =
            options_.sceneBytes.isEmpty()
                ? DefaultSceneDocument()
                : std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(options_.sceneBytes.constData()),
                                                static_cast<std::size_t>(options_.sceneBytes.size()));
        document_ = std::make_unique<SceneDocument>(LoadScene(bytes, device_.get(), sound_.get()));
    } catch (const std::exception& e) {
        document_.reset();
        return fail(QString::fromLatin1(kWrongFormatMessage) + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                    QLatin1Char(')'));
    }
    document_->root->SetPicturePosition(picturePosition_);
    sound::PrepareBackgroundMusic(document_->root->audioFiles, *sound_);
    window_->show();
    if (!options_.windowed) stacking_->WindowShown(static_cast<std::uint32_t>(window_->winId()));
    clock_.start();
    statsEnabled_ = qEnvironmentVariableIsSet("CORVANNE_FRAME_STATS");
    statsStartMs_ = 0;
    started_ = true;
    frameTimer_.start();
    return true;
}

void ScenePlayer::placeWindow() {
    monitors_ = desktop::MonitorRects(QGuiApplication::screens());
    desktopRect_ = desktop::VirtualDesktop(monitors_);
    if (!window_ || options_.windowed) return;
    const qreal ratio = window_->devicePixelRatio() > 0 ? window_->devicePixelRatio() : 1.0;
    window_->setGeometry(static_cast<int>(desktopRect_.x / ratio), static_cast<int>(desktopRect_.y / ratio),
                         std::max(1, static_cast<int>(desktopRect_.width / ratio)),
                         std::max(1, static_cast<int>(desktopRect_.height / ratio)));
}

bool ScenePlayer::resizeBackBuffer() {
    const qreal ratio = window_->devicePixelRatio();
    const int width = std::max(1, static_cast<int>(window_->width() * ratio));
    const int height = std::max(1, static_cast<int>(window_->height() * ratio));
    const int scale = scalePolicy_->Scale();
    if (width == backWidth_ && height == backHeight_ && device_->backBufferWidth() == width * scale) return true;
    backWidth_ = width;
    backHeight_ = height;
    if (document_) document_->root->OnLostDevice();
    if (!windowContext_->SetBackBuffer(width, height, scale)) {
        scalePolicy_->ForceSingle();
        windowContext_->SetBackBuffer(width, height, 1);
    }
    device_->resetBackBuffer(width * scalePolicy_->Scale(), height * scalePolicy_->Scale());
    if (document_) document_->root->OnResetDevice();
    return true;
}

double ScenePlayer::sceneTime() const { return static_cast<double>(clock_.elapsed() - pausedTotalMs_) / 1000.0; }

void ScenePlayer::renderScene() {
    DS_SlideShow_Light& root = *document_->root;
    device_->setRenderTarget({});
    device_->clear(gfx::ClearColor | gfx::ClearDepth, gfx::argb(255, 0, 0, 0));
    root.Update(sceneTime());
    DS_SlideContainer* slide = root.Current();
    if (!slide) return;
    transforms_.clear();
    if (!options_.windowed)
        desktop::PlaceMonitors(monitors_, desktopRect_, root.PictureAspect(), picturePosition_,
                               static_cast<float>(scalePolicy_->Scale()), transforms_);
    if (transforms_.empty()) {
        slide->Layer().SetScreenTransform(1.0f, 0.0f, 0.0f);
        root.Render(false);
        return;
    }
    for (const desktop::MonitorTransform& t : transforms_) {
        if (t.scale <= 0.0f) continue;
        if (t.clipped) {
            const desktop::KeptArea& k = t.kept;
            if (t.clipVertical) {
                device_->setClipPlane(0, {0.0f, 1.0f, 0.0f, -k.top});
                device_->setClipPlane(1, {0.0f, -1.0f, 0.0f, k.bottom});
            } else {
                device_->setClipPlane(0, {1.0f, 0.0f, 0.0f, -k.left});
                device_->setClipPlane(1, {-1.0f, 0.0f, 0.0f, k.right});
            }
            device_->setClipPlaneEnabled(0, true);
            device_->setClipPlaneEnabled(1, true);
        }
        slide->Layer().SetScreenTransform(t.scale, t.offsetX, 0.0f);
        root.Render(true);
        device_->setClipPlaneEnabled(0, false);
        device_->setClipPlaneEnabled(1, false);
    }
}

void ScenePlayer::tick() {
    if (suspended_ || !device_ || !document_) return;
    if (!window_->isExposed()) return;
    QElapsedTimer frame;
    frame.start();
    windowContext_->makeCurrent();
    resizeBackBuffer();
    renderScene();
    windowContext_->Finish();
    const double frameMs = static_cast<double>(frame.nsecsElapsed()) / 1e6;
    windowContext_->Present();
    if (statsEnabled_) reportFrame(frameMs);
    if (scalePolicy_->FrameRendered(frameMs, frameTimer_.interval())) resizeBackBuffer();
    if (sound_) sound_->ProcessEvents();
    stacking_->KeepInPlace(static_cast<std::uint32_t>(window_->winId()));
}

void ScenePlayer::reportFrame(double frameMs) {
    const qint64 now = clock_.elapsed();
    if (statsFrames_ == 0) statsStartMs_ = now;
    ++statsFrames_;
    statsRenderMs_ += frameMs;
    constexpr qint64 kReportEveryMs = 5000;
    if (now - statsStartMs_ < kReportEveryMs || statsFrames_ < 2) return;
    const gfx::ResidentMemory held = device_->residentMemory();
    constexpr double kMiB = 1024.0 * 1024.0;
    std::fprintf(stderr,
                 "corvanne: %d frames, interval %.1f ms (set %d ms), render %.1f ms, scale %d, textures %.1f MiB "
                 "(render targets %.1f, CPU copies %.1f)\n",
                 statsFrames_, static_cast<double>(now - statsStartMs_) / (statsFrames_ - 1), frameTimer_.interval(),
                 statsRenderMs_ / statsFrames_, scalePolicy_->Scale(), static_cast<double>(held.total()) / kMiB,
                 static_cast<double>(held.renderTargets) / kMiB, static_cast<double>(held.cpuCopies) / kMiB);
    statsFrames_ = 0;
    statsRenderMs_ = 0;
}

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

void ScenePlayer::Suspend() {
    if (!started_ || suspended_) return;
    suspended_ = true;
    frameTimer_.stop();
    pausedAtMs_ = clock_.elapsed();
    // Silence: the music stops and every voice goes to zero gain.
    if (sound_) {
        sound_->Music().Stop();
        sound_->ApplyMasterVolume(static_cast<unsigned>(volume_), true);
    }
    window_->hide();
}

void ScenePlayer::Resume() {
    if (!started_ || !suspended_) return;
    suspended_ = false;
    pausedTotalMs_ += clock_.elapsed() - pausedAtMs_;
    if (sound_) {
        sound_->ApplyMasterVolume(static_cast<unsigned>(volume_), muted_);
        sound_->Music().PlayNextTrack();
    }
    window_->show();
    if (!options_.windowed) stacking_->WindowShown(static_cast<std::uint32_t>(window_->winId()));
    frameTimer_.start();
}

void ScenePlayer::Shutdown() {
    frameTimer_.stop();
    if (windowContext_) windowContext_->makeCurrent();
    document_.reset();
    closeSound();
    device_.reset();
    windowContext_.reset();
    if (context_) context_->doneCurrent();
    context_.reset();
    window_.reset();
    started_ = false;
}

void ScenePlayer::ApplyPicturePosition(int position) {
    picturePosition_ = position;
    if (document_) document_->root->SetPicturePosition(position);
}

void ScenePlayer::ApplyVolume(int volume, bool muted) {
    volume_ = volume;
    muted_ = muted;
    if (sound_) sound_->ApplyMasterVolume(static_cast<unsigned>(volume), muted);
}

void ScenePlayer::ApplyIconSmoothing(bool) {
    // The desktop icon overlay that this filters comes with our own desktop icons.
}

void ScenePlayer::ApplyFrameInterval(int intervalMs) { frameTimer_.setInterval(intervalMs); }

void ScenePlayer::ApplyQuality(RenderQuality quality) { quality_ = quality; }

} // namespace corvanne::app
