// Moves and clicks a virtual pointer on a wlroots compositor, for tests of what the player does
// with the pointer on its Wayland surfaces:
//
//   wayland-pointer WIDTH HEIGHT STEP...
//
// WIDTH and HEIGHT are the size of the output layout; steps are "move X Y" (absolute, in the
// layout), "press BUTTON", "release BUTTON", "click BUTTON" (BUTTON: left, right or middle) and
// "wait MS".
#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    // Only the first seat announced is bound, while a later manager announcement replaces an
    // earlier one; both are bound at version 1.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
// Removal of globals is ignored.
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

// Event timestamps: milliseconds of the monotonic clock, truncated to the 32 bits the protocol's
// time arguments carry.
std::uint32_t NowMs() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Maps a button name to its Linux input event code, or -1 for an unknown name, which main turns
// into the usage message.
int Button(const char* name) {
    if (std::strcmp(name, "left") == 0) return BTN_LEFT;
    if (std::strcmp(name, "right") == 0) return BTN_RIGHT;
    if (std::strcmp(name, "middle") == 0) return BTN_MIDDLE;
    return -1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: wayland-pointer WIDTH HEIGHT [move X Y | press B | release B | click B | wait MS]...\n");
    // Exit status 2 marks a bad command line, apart from 1 for a missing compositor or missing
    // virtual pointer support.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const long width = std::strtol(argv[1], nullptr, 10), height = std::strtol(argv[2], nullptr, 10);
    // strtol gives 0 for text that is not a number, so a non-numeric size is rejected here too.
    if (width <= 0 || height <= 0) return Usage();
    // A null name connects to the display named by the environment.
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland-pointer: no compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener kListener = {Global, GlobalRemove};
    wl_registry_add_listener(registry, &kListener, &globals);
    // The roundtrip delivers the registry's global announcements to Global, so globals is filled
    // before the manager is checked.
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "wayland-pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    // globals.seat is still null if no seat was announced; it is passed as it is.
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    // Waits until the compositor has handled the creation request before the pause below starts.
    wl_display_roundtrip(display);
    // Clients bind the new pointer once the seat announces it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Each button event is followed by a frame so the compositor takes it as one complete pointer
    // event.
    auto button = [&](int code, bool down) {
        zwlr_virtual_pointer_v1_button(pointer, NowMs(), static_cast<std::uint32_t>(code),
                                       down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
    };
    int status = 0;
    // Steps are read from index 3 on; a step's operands advance i, and a failed roundtrip sets
    // status and ends the loop.
    for (int i = 3; i < argc && status == 0; ++i) {
        const std::string step = argv[i];
        // A step without enough operands falls to the final else and prints the usage.
        if (step == "move" && i + 2 < argc) {
            const long x = std::strtol(argv[i + 1], nullptr, 10), y = std::strtol(argv[i + 2], nullptr, 10);
            i += 2;
            // Absolute motion carries the layout size as its extent, so X and Y are in the same
            // units as WIDTH and HEIGHT.
            zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), static_cast<std::uint32_t>(x),
                                                    static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(width),
                                                    static_cast<std::uint32_t>(height));
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if ((step == "press" || step == "release" || step == "click") && i + 1 < argc) {
            const int code = Button(argv[++i]);
            if (code < 0) return Usage();
            if (step != "release") button(code, true);
            // A click sends the press and waits for the compositor before the release, so press
            // and release reach clients as separate events.
            if (step == "click") {
                wl_display_roundtrip(display);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (step != "press") button(code, false);
        } else if (step == "wait" && i + 1 < argc) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(argv[++i], nullptr, 10)));
        } else {
            return Usage();
        }
        // Each step is flushed and confirmed by a roundtrip; a negative result means the
        // connection failed, which stops further steps.
        if (wl_display_roundtrip(display) < 0) status = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    // A last roundtrip so the destroy requests reach the compositor before disconnecting.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
