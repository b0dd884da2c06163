/*
 * Creates the X window shared by the fake-client and fake-desktop test tools. CreateFakeWindow
 * checks the X Y W H arguments, connects to the display DISPLAY names, and creates an unmapped
 * window on that screen's root. Intern resolves the atom names of the properties the tools set
 * afterwards.
 */
#include "FakeWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

FakeWindow CreateFakeWindow(int argc, char** argv, const char* program, std::uint32_t colour, std::uint32_t eventMask) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s X Y W H\n", program);
        std::exit(2);
    }
    // atoi gives 0 for text that is not a number, so a bad width or height is caught by the range
    // check below.
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        std::fprintf(stderr, "%s: bad size\n", program);
        std::exit(2);
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    xcb_screen_iterator_t it{};
    if (!xcb_connection_has_error(c)) {
        it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // xcb_connect fills screenNumber from the display name, and the iterator is advanced to
        // that screen.
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    }
    // it starts zeroed, so a failed connection also arrives here with rem at 0.
    if (!it.rem) {
        std::fprintf(stderr, "%s: no display\n", program);
        std::exit(1);
    }
    const xcb_screen_t* screen = it.data;
    const xcb_window_t window = xcb_generate_id(c);
    // XCB takes value lists in the order of their mask bits, so the background pixel must come
    // before the event mask.
    const std::uint32_t values[] = {colour, eventMask};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    return {c, screen->root, window};
}

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    // A failed request yields XCB_ATOM_NONE instead of reading through a null reply.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}
