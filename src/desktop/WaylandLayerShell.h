#pragma once
// The wallpaper's surfaces on a Wayland compositor with the layer-shell protocol: one surface on
// the background layer of each output, anchored to every edge, under other surfaces' exclusive
// zones. They take pointer input and keyboard focus (when clicked) only while something on them
// answers it: the desktop icons. Outputs that come and go are followed;
// each surface's buffer size follows its output's integer or fractional scale. Where the
// compositor lists its windows (foreign-toplevel), whether they cover every output is followed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/WaylandClipboard.h"
#include "desktop/WaylandSeat.h"

struct wl_display;
struct wl_surface;

namespace corvanne::desktop {

enum class WaylandSupport {
    NoCompositor, // WAYLAND_DISPLAY unset or nothing answers there
    NoLayerShell, // a compositor without layer-shell (GNOME's, for one)
    LayerShell,
};

// Connects to the compositor, looks at what it offers, and disconnects. `detail` gets the
// reason when there is no compositor.
WaylandSupport ProbeWaylandLayerShell(std::string* detail = nullptr);

// One output's background surface, as last configured.
struct LayerOutput {
    std::uint32_t globalName = 0;
    std::string name; // the compositor's name for the output, when it gives one
    wl_surface* surface = nullptr;
    int logicalWidth = 0, logicalHeight = 0;
    // Buffer pixels; the surface is ready to draw when both are positive.
    int pixelWidth = 0, pixelHeight = 0;
};

class WaylandLayerShell {
public:
    // Null with a reason in `error` when there is no compositor or it lacks layer-shell.
    static std::unique_ptr<WaylandLayerShell> Connect(std::string* error);
    ~WaylandLayerShell();
    WaylandLayerShell(const WaylandLayerShell&) = delete;
    WaylandLayerShell& operator=(const WaylandLayerShell&) = delete;

    wl_display* Display() const;
    int Fd() const;
    // Reads what the compositor sent (call when Fd() is readable) and handles it; false once
    // the connection is lost.
    bool Dispatch();
    // Handles events already read (EGL reads some while swapping) and sends pending requests.
    bool DispatchPending();
    // Waits for the compositor to answer everything sent so far, handling what it sends.
    bool Roundtrip();

    // The outputs whose surfaces are configured, in the order the compositor announced them.
    std::vector<const LayerOutput*> Outputs() const;

    // With the foreign-toplevel protocol: whether some maximised or fullscreen window (not
    // minimised) is on each output that has a surface. False without the protocol.
    bool WatchesWindows() const;
    bool CoversEveryOutput() const;
    std::function<void()> onWindowsChanged;

    // Called when an output's surface appears, is resized or rescaled, or is about to go (its
    // wl_surface is still valid during the call, so buffers made on it can be released first).
    std::function<void(const LayerOutput&)> onOutputChanged;
    std::function<void(const LayerOutput&)> onOutputRemoved;

    // With `on` the surfaces take the pointer and, where layer-shell allows it (version 4),
    // keyboard focus when clicked; without, clicks and keys go past them.
    void SetTakesInput(bool on);
    // The seat's pointer and key events on the output's surface.
    std::function<void(const LayerOutput&, const SeatEvent&)> onSeatEvent;
    // The seat's selection; null when the compositor has no seat or data devices.
    WaylandClipboard* Clipboard() const;
    std::uint32_t LastInputSerial() const;

    struct State;

private:
    WaylandLayerShell();
    std::unique_ptr<State> state_;
};

} // namespace corvanne::desktop
