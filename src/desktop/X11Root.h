#pragma once
// What the X11 desktop classes share: their own xcb connection to $DISPLAY with its screen's
// root window, and ownership of xcb's malloc'd replies.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace corvanne::desktop {

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

struct X11Root {
    xcb_connection_t* connection; // owned by the caller: xcb_disconnect when done
    xcb_window_t root;
};

// Nothing, with a reason in `error` when given, when the display cannot be opened or lacks the
// screen $DISPLAY names.
std::optional<X11Root> OpenX11Root(std::string* error);

} // namespace corvanne::desktop
