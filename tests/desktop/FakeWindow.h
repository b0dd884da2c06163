#pragma once
// What the stand-in windows of the X11 tests share: their "X Y W H" arguments, the connection and
// the window.

#include <xcb/xcb.h>

#include <cstdint>

struct FakeWindow {
    xcb_connection_t* c;
    xcb_window_t root;
    xcb_window_t window;
};

// Creates, unmapped, a window filled with `colour` (0xRRGGBB) at the place argv gives, selecting
// `eventMask`. A tool of the tests: on bad arguments or without a display it says why, prefixed
// with `program`, and exits.
FakeWindow CreateFakeWindow(int argc, char** argv, const char* program, std::uint32_t colour, std::uint32_t eventMask);

xcb_atom_t Intern(xcb_connection_t* c, const char* name);
