#pragma once
// Plays the scene in its window: the desktop background (or an ordinary window for trying
// scenes), frames paced by the priority setting, sound, suspend and resume.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/FramePacing.h"
#include "app/PlayerController.h"
#include "app/SceneChangeFade.h"
#include "desktop/MonitorPlacement.h"

class QOpenGLContext;
class QSocketNotifier;
class QWindow;

namespace corvanne {
struct SceneDocument;
namespace gfx {
class Device;
}
namespace sound {
class AudioOutput;
class SoundDevice;
} // namespace sound
namespace desktop {
class CoverWatch;
class DesktopStacking;
} // namespace desktop
} // namespace corvanne

namespace corvanne::app {

class DesktopIconLayer;
class PlayerSurface;
class WaylandBackground;
class WaylandInput;

// What the user is told when a scene document does not load: the format message, then the
// loader's reason with its byte offset.
QString SceneLoadFailure(const std::exception& loaderError);

struct PlayerOptions {
    bool windowed = false;
    // On the background layer of a Wayland compositor with layer-shell, not in a Qt window.
    bool wayland = false;
    QByteArray sceneBytes; // empty: the built-in scene
};

class ScenePlayer : public QObject, public PlayerSink {
    Q_OBJECT
public:
    explicit ScenePlayer(PlayerOptions options, QObject* parent = nullptr);
    ~ScenePlayer() override;

    // Window, device, scene and sound; false with a reason when any of them fails.
    bool Start(QString* error);
    // Whether Start failed on the scene itself (rather than on the display or OpenGL).
    bool SceneRefused() const { return sceneRefused_; }
    // Stops frames and sound (the audio device too); the scene stays loaded and its time stops.
    // The window hides unless it shows desktop icons, which stay usable over the still scene.
    void Suspend();
    // Shows the window and goes on with the scene from where it stopped.
    void Resume();
    void Shutdown();
    // Loads another scene (empty bytes: the built-in one) on the running device. On success the
    // current scene fades out, is released, and the new one fades in; on failure, false with the
    // loader's message, and the current scene plays on untouched.
    bool SwitchScene(const QByteArray& bytes, QString* error);
    // Frames drawn per second over the last second or so; 0 while suspended.
    double FramesPerSecond() const { return suspended_ ? 0.0 : framesPerSecond_; }
    bool Suspended() const { return suspended_; }
    // On the desktop, follows whether fullscreen or maximised windows cover every monitor (and
    // reports it through coveredChanged); off, or in an ordinary window, nothing is watched and
    // the scene counts as not covered. On Wayland this needs the compositor to list its windows
    // (foreign-toplevel).
    void WatchCover(bool on);
    bool Covered() const { return covered_; }

    void ApplyPicturePosition(int position) override;
    void ApplyVolume(int volume, bool muted) override;
    void ApplyIconSmoothing(bool on) override;
    void ApplyFrameInterval(int intervalMs) override;
    void ApplyQuality(RenderQuality quality) override;
    void ApplyIconsShown(bool shown) override;

    float RenderScale() const { return scalePolicy_ ? scalePolicy_->Scale() : 1.0f; }
    // Null on Wayland's background layer, which Qt does not know.
    QWindow* Window() const { return window_.get(); }
    // The desktop icons over the scene; null in an ordinary window or before Start.
    DesktopIconLayer* Icons() const { return icons_.get(); }

signals:
    void coveredChanged(bool covered);
    // The surface cannot be shown any more (the Wayland compositor went away).
    void surfaceLost();

private:
    void checkCover();
    void setCovered(bool covered);
    void tick();
    void scheduleNextFrame(int workMs, double frameCostMs);
    // The Qt window and its context, or the Wayland background; the GL renderer's name in
    // `renderer`.
    bool makeWindow(QString* error, std::string* renderer);
    bool makeWaylandBackground(QString* error, std::string* renderer);
    void placeWindow();
    // The surface's size in pixels; on Wayland also where each output is in it.
    void surfaceSize(int* width, int* height);
    bool surfaceShowing() const;
    // Makes the back buffer at the policy's scale, or at the window's size when that fails.
    void makeScaledBuffer();
    void resizeBackBuffer();
    void renderScene();
    // Draws one frame: the scene at its current (or frozen) time, the fade of a scene change
    // (black at `changeFadeAlpha`) and the icons over them.
    void renderFrame(float changeFadeAlpha);
    void placeIcons();
    void openSound();
    void closeSound();
    // The scene in `bytes` (empty: the built-in one), ready to play, or null with the reason.
    std::unique_ptr<SceneDocument> loadDocument(const QByteArray& bytes, QString* error);
    // Puts the incoming scene in place of the current one, whose memory is let go first.
    void swapInIncoming();
    void drawChangeFade(float blackAlpha);
    void countFrame();
    double sceneTime() const;
    // With CORVANNE_FRAME_STATS set: frame rate, render time, CPU time and memory held on stderr
    // every few seconds.
    void reportFrame(double frameMs, double frameCpuMs);

    PlayerOptions options_;
    std::unique_ptr<QWindow> window_;
    std::unique_ptr<QOpenGLContext> context_;
    std::shared_ptr<PlayerSurface> windowContext_;
    std::shared_ptr<WaylandBackground> wayland_;
    std::unique_ptr<gfx::Device> device_;
    // The scene's sound objects play on the sound device: it is made before the scene and goes after.
    std::unique_ptr<sound::AudioOutput> audioOutput_;
    std::unique_ptr<sound::SoundDevice> sound_;
    std::unique_ptr<SceneDocument> document_;
    std::unique_ptr<SceneDocument> incoming_; // loaded, waiting for the fade out of the current one
    SceneChangeFade changeFade_;
    qint64 sceneStartMs_ = 0; // when the current scene began, on the paused-free clock
    std::unique_ptr<desktop::DesktopStacking> stacking_;
    std::unique_ptr<RenderScalePolicy> scalePolicy_;
    std::unique_ptr<DesktopIconLayer> icons_;
    std::unique_ptr<WaylandInput> waylandInput_;
    bool iconsShown_ = true;
    bool iconSmoothing_ = false;
    std::unique_ptr<desktop::CoverWatch> coverWatch_;
    std::unique_ptr<QSocketNotifier> coverNotifier_;
    QTimer coverRecheck_;
    bool covered_ = false;
    bool watchWaylandCover_ = false;

    QTimer frameTimer_; // single shot, started again after each frame
    int intervalMs_ = 30;
    QElapsedTimer clock_;
    qint64 pausedAtMs_ = 0;
    qint64 pausedTotalMs_ = 0;
    bool suspended_ = false;
    bool started_ = false;
    bool sceneRefused_ = false;
    bool statsEnabled_ = false;
    qint64 statsStartMs_ = 0;
    int statsFrames_ = 0;
    qint64 rateStartMs_ = 0;
    int rateFrames_ = 0;
    double framesPerSecond_ = 0;
    double statsRenderMs_ = 0;
    double statsCpuMs_ = 0;

    RenderQuality quality_ = RenderQuality::Automatic;
    int picturePosition_ = 2;
    int volume_ = 100;
    bool muted_ = true;
    int windowWidth_ = 0, windowHeight_ = 0; // window size the back buffer was made for
    bool softwareRenderer_ = false;
    desktop::PixelRect desktopRect_;
    std::vector<desktop::PixelRect> monitors_;
    std::vector<desktop::MonitorTransform> transforms_;
};

} // namespace corvanne::app
