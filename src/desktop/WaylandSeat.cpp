/*
 * Wraps one wl_seat: it follows the seat's capabilities to create or release a pointer and a
 * keyboard, turns their events into SeatEvent values, and hands each one to the owner's onEvent
 * with modifier bits and repeat settings attached. The constructor loads a cursor image from the
 * XCursor theme onto a surface, and that cursor is set on every pointer enter. Key events are
 * decoded through an xkbcommon keymap that the compositor sends as a file descriptor, and they are
 * dropped until a keymap has been compiled. The serial of the latest enter, button or key event is
 * kept for requests that need one.
 */
#include "desktop/WaylandSeat.h"

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvanne::desktop {

namespace {

// Used when XCURSOR_SIZE is unset, not a positive number, or above 256.
constexpr int kDefaultCursorSize = 24;
// A keymap is a few tens of kilobytes; anything far larger is not one.
constexpr std::uint32_t kMaxKeymapBytes = 4u << 20;

// atoi gives 0 for text that is not a number, so "abc", "0" and "300" all fall back to 24, while
// "32" gives 32.
int CursorSize() {
    const char* size = std::getenv("XCURSOR_SIZE");
    const int parsed = size ? std::atoi(size) : 0;
    return parsed > 0 && parsed <= 256 ? parsed : kDefaultCursorSize;
}

} // namespace

// Every listener gets a State* as its data pointer, so a State must stay at one address for as
// long as its wl objects live; the unique_ptr in WaylandSeat gives it that.
struct WaylandSeat::State {
    // Lets send reach the owner's onEvent.
    WaylandSeat* owner = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    // The surfaces that hold pointer and keyboard focus, or null when none does; motion, button
    // and key events are ignored while the matching one is null.
    wl_surface* pointerSurface = nullptr;
    wl_surface* keyboardSurface = nullptr;
    // The pointer position in the focused surface's coordinates, taken from the latest enter or
    // motion event.
    double x = 0, y = 0;
    // Set by pointer enter, button, keyboard enter and key events, and read through LastSerial.
    std::uint32_t lastSerial = 0;

    wl_cursor_theme* cursorTheme = nullptr;
    wl_cursor_image* cursorImage = nullptr;
    wl_surface* cursorSurface = nullptr;

    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;
    // Kept until the compositor sends repeat_info; every SeatEvent carries the current values.
    int repeatRate = 25, repeatDelayMs = 600;

    // The pointer and the keyboard are let go before the seat they came from, and releaseKeyboard
    // drops the keymap and state before the xkb context is unreferenced.
    ~State() {
        releasePointer();
        releaseKeyboard();
        if (cursorSurface) wl_surface_destroy(cursorSurface);
        if (cursorTheme) wl_cursor_theme_destroy(cursorTheme);
        if (xkb) xkb_context_unref(xkb);
        if (seat) {
            // A seat that knows the release request is told about it; with an older version the
            // proxy is only destroyed on the client side.
            if (wl_seat_get_version(seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
                wl_seat_release(seat);
            else
                wl_seat_destroy(seat);
        }
    }

    void releasePointer() {
        if (!pointer) return;
        if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(pointer);
        else
            wl_pointer_destroy(pointer);
        pointer = nullptr;
        // Focus goes along with the device, so a pointer made later does not start out with a
        // stale surface.
        pointerSurface = nullptr;
    }

    void releaseKeyboard() {
        if (keyboard) {
            if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
                wl_keyboard_release(keyboard);
            else
                wl_keyboard_destroy(keyboard);
        }
        // These are cleared even when there was no keyboard, so calling this twice does no harm.
        keyboard = nullptr;
        keyboardSurface = nullptr;
        dropKeymap();
    }

    void dropKeymap() {
        if (keyState) xkb_state_unref(keyState);
        if (keymap) xkb_keymap_unref(keymap);
        keyState = nullptr;
        keymap = nullptr;
    }

    // Reads the effective XKB modifiers; for example, Shift and Ctrl held together give kSeatShift
    // | kSeatControl, and with no keymap the result is 0.
    unsigned modifiers() const {
        if (!keyState) return 0;
        unsigned bits = 0;
        auto active = [&](const char* name) {
            return xkb_state_mod_name_is_active(keyState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
        };
        if (active(XKB_MOD_NAME_SHIFT)) bits |= kSeatShift;
        if (active(XKB_MOD_NAME_CTRL)) bits |= kSeatControl;
        if (active(XKB_MOD_NAME_ALT)) bits |= kSeatAlt;
        if (active(XKB_MOD_NAME_LOGO)) bits |= kSeatSuper;
        return bits;
    }

    // Every event passes through here, so its modifiers and repeat values are the ones in force
    // when it is delivered.
    void send(SeatEvent event) {
        event.modifiers = modifiers();
        event.repeatRate = repeatRate;
        event.repeatDelayMs = repeatDelayMs;
        if (owner->onEvent) owner->onEvent(event);
    }

    // Fills in the kind, the focused surface and the position; callers add the time, the button
    // and the pressed flag where these apply.
    SeatEvent pointerEvent(SeatEvent::Kind kind) const {
        SeatEvent event;
        event.kind = kind;
        event.surface = pointerSurface;
        event.x = x;
        event.y = y;
        return event;
    }

    static State* of(void* data) { return static_cast<State*>(data); }

    // Runs on each capability announcement. A device is created only when missing and released
    // only when its capability is gone, so the same capabilities announced twice create nothing
    // new.
    static void capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
        State* s = of(data);
        const bool hasPointer = caps & WL_SEAT_CAPABILITY_POINTER;
        const bool hasKeyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
        if (hasPointer && !s->pointer) {
            s->pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(s->pointer, &kPointerListener, s);
        } else if (!hasPointer && s->pointer) {
            s->releasePointer();
        }
        if (hasKeyboard && !s->keyboard) {
            s->keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(s->keyboard, &kKeyboardListener, s);
        } else if (!hasKeyboard && s->keyboard) {
            s->releaseKeyboard();
        }
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener kSeatListener = {capabilities, seatName};

    static void pointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                             wl_fixed_t y) {
        State* s = of(data);
        s->lastSerial = serial;
        s->pointerSurface = surface;
        s->x = wl_fixed_to_double(x);
        s->y = wl_fixed_to_double(y);
        // The cursor is set only when the constructor managed to build a cursor surface.
        if (s->cursorImage && s->cursorSurface)
            wl_pointer_set_cursor(pointer, serial, s->cursorSurface,
                                  static_cast<std::int32_t>(s->cursorImage->hotspot_x),
                                  static_cast<std::int32_t>(s->cursorImage->hotspot_y));
        s->send(s->pointerEvent(SeatEvent::Kind::PointerEnter));
    }
    // The event is sent before focus is cleared, so it still names the surface the pointer left.
    static void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        State* s = of(data);
        s->send(s->pointerEvent(SeatEvent::Kind::PointerLeave));
        s->pointerSurface = nullptr;
    }
    static void pointerMotion(void* data, wl_pointer*, std::uint32_t time, wl_fixed_t x, wl_fixed_t y) {
        State* s = of(data);
        if (!s->pointerSurface) return;
        s->x = wl_fixed_to_double(x);
        s->y = wl_fixed_to_double(y);
        SeatEvent event = s->pointerEvent(SeatEvent::Kind::PointerMotion);
        event.timeMs = time;
        s->send(event);
    }
    static void pointerButton(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                              std::uint32_t state) {
        State* s = of(data);
        if (!s->pointerSurface) return;
        s->lastSerial = serial;
        SeatEvent event = s->pointerEvent(SeatEvent::Kind::PointerButton);
        event.timeMs = time;
        event.button = button;
        event.pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
        s->send(event);
    }
    // Axis and frame events are ignored, but the listener still needs a function in every slot.
    static void pointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void pointerFrame(void*, wl_pointer*) {}
    static void pointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
    static void pointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void pointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static void pointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static constexpr wl_pointer_listener kPointerListener = {
        pointerEnter, pointerLeave,      pointerMotion,   pointerButton,       pointerAxis,
        pointerFrame, pointerAxisSource, pointerAxisStop, pointerAxisDiscrete, pointerAxisValue120};

    // Each keymap replaces the previous one. The old state is dropped first, so a keymap that
    // fails to load leaves keys ignored rather than decoded with the old layout, and the fd is
    // closed on every path.
    static void keymapEvent(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        State* s = of(data);
        s->dropKeymap();
        // The size cap keeps a bogus size from mapping a huge region, and a missing xkb context
        // skips the load.
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size <= kMaxKeymapBytes && s->xkb) {
            void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                // The compositor's string ends with a NUL inside `size`; a copy bounds it either way.
                const auto* bytes = static_cast<const char*>(mapped);
                // The copy outlives the mapping, which is released at once.
                const std::string text(bytes, strnlen(bytes, size));
                munmap(mapped, size);
                s->keymap = xkb_keymap_new_from_string(s->xkb, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                       XKB_KEYMAP_COMPILE_NO_FLAGS);
                if (s->keymap) s->keyState = xkb_state_new(s->keymap);
            }
        }
        close(fd);
    }
    // The array of keys already held on enter is ignored.
    static void keyboardEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface, wl_array*) {
        State* s = of(data);
        s->lastSerial = serial;
        s->keyboardSurface = surface;
        SeatEvent event;
        event.kind = SeatEvent::Kind::KeyboardEnter;
        event.surface = surface;
        s->send(event);
    }
    // The event carries the surface from the argument, since the stored focus is cleared here.
    static void keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
        State* s = of(data);
        SeatEvent event;
        event.kind = SeatEvent::Kind::KeyboardLeave;
        event.surface = surface;
        s->keyboardSurface = nullptr;
        s->send(event);
    }
    static void key(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t time, std::uint32_t key,
                    std::uint32_t state) {
        State* s = of(data);
        // Keys are dropped until both a keymap and keyboard focus exist.
        if (!s->keyState || !s->keyboardSurface) return;
        s->lastSerial = serial;
        // Evdev codes are eight below XKB's.
        const xkb_keycode_t code = key + 8;
        SeatEvent event;
        event.kind = SeatEvent::Kind::Key;
        event.surface = s->keyboardSurface;
        event.timeMs = time;
        event.pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
        event.keysym = xkb_state_key_get_one_sym(s->keyState, code);
        // xkb_state_key_get_utf8 returns the length it needed, so text of 64 bytes or more would
        // be cut short; such text is left empty rather than cut.
        char text[64] = {};
        const int length = xkb_state_key_get_utf8(s->keyState, code, text, sizeof text);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof text) event.text.assign(text, std::size_t(length));
        // Tells the receiver whether this key should repeat while it is held.
        event.repeats = xkb_keymap_key_repeats(s->keymap, code);
        s->send(event);
    }
    static void modifiersEvent(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                               std::uint32_t locked, std::uint32_t group) {
        State* s = of(data);
        // The one group value goes in as the locked layout, and depressed and latched layouts are
        // passed as 0.
        if (s->keyState) xkb_state_update_mask(s->keyState, depressed, latched, locked, 0, 0, group);
    }
    static void repeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
        State* s = of(data);
        // Out-of-range values are clamped: for example, a rate of 5000 becomes 1000 and a delay of
        // -1 becomes 0.
        s->repeatRate = std::clamp(rate, 0, 1000);
        s->repeatDelayMs = std::clamp(delay, 0, 10000);
    }
    static constexpr wl_keyboard_listener kKeyboardListener = {keymapEvent, keyboardEnter,  keyboardLeave,
                                                               key,         modifiersEvent, repeatInfo};
};

// Without shm no cursor is loaded, and pointer enter then leaves the cursor unset. A null
// XCURSOR_THEME asks libwayland-cursor for its default theme.
WaylandSeat::WaylandSeat(wl_seat* seat, wl_compositor* compositor, wl_shm* shm) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.owner = this;
    s.seat = seat;
    s.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (shm) {
        s.cursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), CursorSize(), shm);
        wl_cursor* cursor = nullptr;
        if (s.cursorTheme) {
            // "left_ptr" is tried first and "default" second, since themes differ in which names
            // they provide.
            cursor = wl_cursor_theme_get_cursor(s.cursorTheme, "left_ptr");
            if (!cursor) cursor = wl_cursor_theme_get_cursor(s.cursorTheme, "default");
        }
        if (cursor && cursor->image_count > 0) {
            // Only the first frame of an animated cursor is used.
            s.cursorImage = cursor->images[0];
            if (wl_buffer* buffer = wl_cursor_image_get_buffer(s.cursorImage)) {
                s.cursorSurface = wl_compositor_create_surface(compositor);
                wl_surface_attach(s.cursorSurface, buffer, 0, 0);
                wl_surface_damage(s.cursorSurface, 0, 0, static_cast<std::int32_t>(s.cursorImage->width),
                                  static_cast<std::int32_t>(s.cursorImage->height));
                wl_surface_commit(s.cursorSurface);
            }
        }
    }
    // The listener is added last, so capability events find the cursor and the xkb context already
    // set up.
    wl_seat_add_listener(seat, &State::kSeatListener, &s);
}

WaylandSeat::~WaylandSeat() {
    // Clearing onEvent first means send finds no handler while State is being torn down.
    onEvent = nullptr;
    state_.reset();
}

wl_seat* WaylandSeat::Seat() const { return state_->seat; }

std::uint32_t WaylandSeat::LastSerial() const { return state_->lastSerial; }

// Should be called when one of the surfaces is destroyed, so later events are not reported against
// a dangling pointer; motion, button and key events are then dropped until the next enter.
void WaylandSeat::SurfaceGone(wl_surface* surface) {
    if (state_->pointerSurface == surface) state_->pointerSurface = nullptr;
    if (state_->keyboardSurface == surface) state_->keyboardSurface = nullptr;
}

} // namespace corvanne::desktop
