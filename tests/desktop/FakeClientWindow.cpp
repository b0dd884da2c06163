// corvanne-fake-client X Y W H: maps an ordinary window and lists it in the root's
// _NET_CLIENT_LIST, as a window manager would (the X11 tests run without one). Prints its id,
// then reads states from stdin, one a line, and sets them as its _NET_WM_STATE:
//   fullscreen | maximized | hidden-fullscreen | normal
// At the end of its input it leaves the client list and ends.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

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
    if (argc != 5) {
        std::fprintf(stderr, "usage: corvanne-fake-client X Y W H\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        std::fprintf(stderr, "corvanne-fake-client: bad size\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "corvanne-fake-client: no display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0x3050A0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t state = Intern(c, "_NET_WM_STATE");
    const xcb_atom_t list = Intern(c, "_NET_CLIENT_LIST");
    const xcb_atom_t fullscreen = Intern(c, "_NET_WM_STATE_FULLSCREEN");
    const xcb_atom_t vertical = Intern(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontal = Intern(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    const xcb_atom_t hidden = Intern(c, "_NET_WM_STATE_HIDDEN");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 0, nullptr);
    xcb_map_window(c, window);
    // Listed last, as a window manager lists a window once it manages it.
    std::vector<xcb_window_t> clients = ClientList(c, screen->root, list);
    clients.push_back(window);
    SetClientList(c, screen->root, list, clients);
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
    clients = ClientList(c, screen->root, list);
    std::erase(clients, window);
    SetClientList(c, screen->root, list, clients);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    xcb_disconnect(c);
    return 0;
}
