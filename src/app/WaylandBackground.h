#pragma once
// The player's surface on a Wayland compositor with layer-shell: a background-layer surface per
// output (desktop::WaylandLayerShell), each with an EGL window surface, all sharing one GL 3.3
// core context. The device draws into one framebuffer holding every output side by side, placed
// as the monitors of an X11 desktop; each output gets its part at presentation.

#include <QObject>

#include <QPointF>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/IconClipboard.h"
#include "app/OffscreenFramebuffer.h"
#include "app/PlayerSurface.h"
#include "desktop/IconGrid.h"
#include "desktop/MonitorPlacement.h"
#include "desktop/WaylandSeat.h"

class QSocketNotifier;

namespace corvanne::desktop {
class WaylandLayerShell;
struct LayerOutput;
} // namespace corvanne::desktop

namespace corvanne::app {

class WaylandBackground final : public QObject, public PlayerSurface {
    Q_OBJECT
public:
    // Null with a reason in `error` when the compositor, layer-shell or OpenGL 3.3 core through
    // EGL is missing.
    static std::shared_ptr<WaylandBackground> Create(std::string* error);
    ~WaylandBackground() override;

    void makeCurrent() override;
    unsigned defaultFramebuffer() const override { return onSurface_ ? surfaceFrame_.fbo : frame_.fbo; }
    bool SetBackBuffer(int width, int height, float scale) override;
    int BackWidth() const override { return backWidth_; }
    int BackHeight() const override { return backHeight_; }
    void Finish() override;
    bool DrawOnSurface() override;
    void Present() override;

    std::string Renderer() const;
    // True while some output has a surface to draw on.
    bool Showing() const { return !surfaces_.empty(); }
    // Whether windows of other programs cover every output (maximised or fullscreen), where the
    // compositor lists them; false where it does not.
    bool CoversEveryOutput() const;

    // The outputs side by side in buffer pixels (vertically centred), as monitors of a desktop.
    void Layout(std::vector<desktop::PixelRect>* monitors, desktop::PixelRect* desktop) const;
    // The same outputs by name, for the desktop icons' grid; the first is taken as primary.
    std::vector<desktop::IconMonitor> IconMonitors() const;
    // Buffer pixels per logical pixel of the first output: the icons are drawn at its scale.
    double IconScale() const;

    // Whether the surfaces take pointer and keyboard: only while desktop icons answer them.
    void SetTakesInput(bool on);
    // The icons' clipboard on the seat's selection (other programs see it and offer theirs); it
    // must not outlive this.
    std::unique_ptr<IconClipboard> MakeIconClipboard();
    // Pointer and key events, with the pointer's place in the layout's pixels and in logical units.
    std::function<void(const desktop::SeatEvent&, QPointF position, QPointF globalPosition)> onInput;

signals:
    // The compositor went away; nothing more can be shown.
    void connectionLost();
    // Windows of other programs changed: CoversEveryOutput may tell otherwise.
    void windowsChanged();

private:
    struct OutputSurface;
    WaylandBackground();
    bool initialise(std::string* error);
    void outputChanged(const desktop::LayerOutput& output);
    void outputRemoved(const desktop::LayerOutput& output);
    void seatEvent(const desktop::LayerOutput& output, const desktop::SeatEvent& event);
    void releaseBuffer();
    void dispatch(bool read);

    std::unique_ptr<desktop::WaylandLayerShell> shell_;
    std::unique_ptr<QSocketNotifier> notifier_;
    void* display_ = nullptr; // EGLDisplay
    void* config_ = nullptr;  // EGLConfig
    void* context_ = nullptr; // EGLContext
    bool surfaceless_ = false;
    std::vector<std::unique_ptr<OutputSurface>> surfaces_;
    // The frame at the render scale, and (made when something must be drawn at the outputs' own
    // resolution over a scaled frame) the same stretched to the layout's size.
    OffscreenFramebuffer frame_;
    OffscreenFramebuffer surfaceFrame_;
    bool onSurface_ = false;
    int backWidth_ = 1, backHeight_ = 1, layoutWidth_ = 1, layoutHeight_ = 1;
    bool lost_ = false;
};

} // namespace corvanne::app
