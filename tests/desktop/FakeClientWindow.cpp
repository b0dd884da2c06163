// corvanne-fake-client X Y W H: maps an ordinary window and lists it in the root's
// _NET_CLIENT_LIST, as a window manager would (the X11 tests run without one). Prints its id,
// then reads states from stdin, one a line, and sets them as its _NET_WM_STATE:
//   fullscreen | maximized | hidden-fullscreen | normal
// At the end of its input it leaves the client list and ends.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FakeWindow.h"

namespace {

std::vector<xcb_window_t> ClientList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t list) {
    std::vector<xcb_window_t> windows;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WINDOW) {
        const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        windows.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return windows;
}

void SetClientList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t list, const std::vector<xcb_window_t>& windows) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, list, XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(windows.size()), windows.data());
}

} // namespace

int main(int argc, char** argv) {
    const auto [c, root, window] = CreateFakeWindow(argc, argv, "corvanne-fake-client", 0x3050A0u, 0);
    const xcb_atom_t state = Intern(c, "_NET_WM_STATE");
    const xcb_atom_t list = Intern(c, "_NET_CLIENT_LIST");
    const xcb_atom_t fullscreen = Intern(c, "_NET_WM_STATE_FULLSCREEN");
    const xcb_atom_t vertical = Intern(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontal = Intern(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    const xcb_atom_t hidden = Intern(c, "_NET_WM_STATE_HIDDEN");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 0, nullptr);
    xcb_map_window(c, window);
    // Listed last, as a window manager lists a window once it manages it.
    std::vector<xcb_window_t> clients = ClientList(c, root, list);
    clients.push_back(window);
    SetClientList(c, root, list, clients);
    xcb_flush(c);
    std::printf("0x%x\n", window);
    std::fflush(stdout);

    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        const std::string command(line, std::strcspn(line, "\r\n"));
        std::vector<xcb_atom_t> states;
        if (command == "fullscreen") {
            states = {fullscreen};
        } else if (command == "maximized") {
            states = {vertical, horizontal};
        } else if (command == "hidden-fullscreen") {
            states = {fullscreen, hidden};
        } else if (command != "normal") {
            std::fprintf(stderr, "corvanne-fake-client: unknown state \"%s\"\n", command.c_str());
            continue;
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(states.size()), states.data());
        xcb_flush(c);
    }
    clients = ClientList(c, root, list);
    std::erase(clients, window);
    SetClientList(c, root, list, clients);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    xcb_disconnect(c);
    return 0;
}
