// corvanne-fake-desktop X Y W H: maps a green desktop-type window (as a file manager's desktop
// would be) on top of everything, prints its id, and stays until killed. For the X11 tests.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FakeWindow.h"

int main(int argc, char** argv) {
    const auto [c, root, window] =
        CreateFakeWindow(argc, argv, "corvanne-fake-desktop", 0x00FF00u, XCB_EVENT_MASK_EXPOSURE);
    const xcb_atom_t desktop = Intern(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Intern(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &desktop);
    xcb_map_window(c, window);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
    std::printf("0x%x\n", window);
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
    xcb_disconnect(c);
    return 0;
}
