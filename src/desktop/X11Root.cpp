/*
 * Opens an xcb connection to the display $DISPLAY names and returns the root window of the screen
 * it selects.
 */
#include "desktop/X11Root.h"

namespace corvanne::desktop {

std::optional<X11Root> OpenX11Root(std::string* error) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // A connection in an error state still has to be released with xcb_disconnect.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        if (error) *error = "cannot open the X display";
        return std::nullopt;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen that $DISPLAY named; running out first means the server has fewer
    // screens.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        if (error) *error = "the X display has no such screen";
        return std::nullopt;
    }
    return X11Root{connection, it.data->root};
}

} // namespace corvanne::desktop
