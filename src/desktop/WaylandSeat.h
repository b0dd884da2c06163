#pragma once
// Pointer and keyboard of the compositor's seat on the wallpaper's surfaces: what the desktop
// icons need to be clicked, dragged and typed at. Keys are decoded with the keymap the
// compositor sends (xkbcommon); the pointer shows the cursor theme's arrow over the surfaces.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct wl_compositor;
struct wl_seat;
struct wl_shm;
struct wl_surface;

namespace corvanne::desktop {

enum SeatModifier : unsigned {
    kSeatShift = 1u << 0,
    kSeatControl = 1u << 1,
    kSeatAlt = 1u << 2,
    kSeatSuper = 1u << 3,
};

struct SeatEvent {
    enum class Kind {
        PointerEnter,
        PointerLeave,
        PointerMotion,
        PointerButton,
        KeyboardEnter,
        KeyboardLeave,
        Key,
    };
    Kind kind = Kind::PointerMotion;
    wl_surface* surface = nullptr; // the surface the pointer or keyboard focus is on
    double x = 0, y = 0;           // pointer position on it, in logical (surface) units
    std::uint32_t button = 0;      // Linux button code (BTN_LEFT is 0x110)
    bool pressed = false;          // buttons and keys
    std::uint32_t timeMs = 0;
    std::uint32_t keysym = 0;
    std::string text; // what the key types, UTF-8; empty for keys that type nothing
    bool repeats = false;
    unsigned modifiers = 0; // SeatModifier bits in effect
    // The compositor's key repeat: characters per second (0: none) and the delay before it.
    int repeatRate = 0, repeatDelayMs = 0;
};

class WaylandSeat {
public:
    // `shm` may be null (no cursor is set then).
    WaylandSeat(wl_seat* seat, wl_compositor* compositor, wl_shm* shm);
    ~WaylandSeat();
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    std::function<void(const SeatEvent&)> onEvent;
    wl_seat* Seat() const;
    // The serial of the latest button, key or focus event: requests made for the user (setting
    // the clipboard) must name one.
    std::uint32_t LastSerial() const;
    // Focus that leaves a surface about to be destroyed is forgotten.
    void SurfaceGone(wl_surface* surface);

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace corvanne::desktop
