// Own xcb connection, as for the stacking: a client window vanishing between two requests only
// makes its replies empty.

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "desktop/CoverWatch.h"
#include "desktop/X11Root.h"

namespace corvanne::desktop {
namespace {

// Bounds the windows read per change: a broken or hostile client list must not cost unbounded
// requests.
constexpr std::size_t kMaxClients = 1024;

// Reports the client windows that may cover the desktop: each one's rectangle in root coordinates
// and its fullscreen, maximized and hidden state. TakeChanges drains events selected on the root
// and, through ClientWindows, on each listed client. A true result from TakeChanges means the list
// read by ClientWindows may be out of date.
class X11CoverWatch final : public CoverWatch {
public:
    // Takes ownership of `connection`. Every intern request is sent before any reply is awaited,
    // so the seven names cost one round trip. A name the server cannot intern leaves XCB_ATOM_NONE
    // in its slot.
    X11CoverWatch(xcb_connection_t* connection, xcb_window_t root) : c_(connection), root_(root) {
        static constexpr std::array<const char*, kAtomCount> names{
            "_NET_CLIENT_LIST",         "_NET_ACTIVE_WINDOW",           "_NET_WM_STATE",
            "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
            "_NET_WM_STATE_HIDDEN"};
        std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
        for (std::size_t i = 0; i < kAtomCount; ++i)
            cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
        for (std::size_t i = 0; i < kAtomCount; ++i) {
            Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookies[i], nullptr));
            atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        // Root property changes: the client list and the active window (a window going fullscreen
        // is usually activated as well).
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Only the root is selected here; clients get their event mask in watch, once
        // ClientWindows has listed them.
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        // No request with a reply follows, so the selection is flushed now instead of waiting in
        // xcb's buffer.
        xcb_flush(c_);
    }
    ~X11CoverWatch() override { xcb_disconnect(c_); }

    // The connection's socket, for the caller's poll loop: when it is readable, events are waiting
    // for TakeChanges.
    int EventFd() const override { return xcb_get_file_descriptor(c_); }

    // Drains queued events without blocking. relevant is called first in the expression, so each
    // event is tested whatever came before it. Each event is freed because xcb allocates it with
    // malloc.
    bool TakeChanges() override {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            changed = relevant(event) || changed;
            std::free(event);
        }
        return changed;
    }

    // Reads _NET_CLIENT_LIST, keeps at most kMaxClients entries and drops `ignore`. It selects
    // events on the remaining clients before querying them, so a change made after these replies
    // still reaches TakeChanges. A window that vanished is simply missing from the result.
    std::vector<ClientWindow> ClientWindows(std::uint32_t ignore) override {
        std::vector<xcb_window_t> clients = readList(root_, atom(ClientList), XCB_ATOM_WINDOW);
        if (clients.size() > kMaxClients) clients.resize(kMaxClients);
        std::erase(clients, ignore);
        watch(clients);

        struct Pending {
            xcb_get_property_cookie_t state;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            xcb_translate_coordinates_cookie_t origin;
        };
        // All requests first, then the replies: one round trip for the whole list.
        std::vector<Pending> pending;
        pending.reserve(clients.size());
        for (xcb_window_t id : clients)
            pending.push_back({xcb_get_property(c_, 0, id, atom(State), XCB_ATOM_ATOM, 0, 64),
                               xcb_get_window_attributes(c_, id), xcb_get_geometry(c_, id),
                               xcb_translate_coordinates(c_, id, root_, 0, 0)});
        std::vector<ClientWindow> windows;
        for (const Pending& p : pending) {
            Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c_, p.state, nullptr));
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c_, p.attributes, nullptr));
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, p.geometry, nullptr));
            Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c_, p.origin, nullptr));
            if (!attributes || !geometry || !origin) continue; // gone meanwhile
            ClientWindow window;
            // Translating the window's (0,0) to the root gives its top-left in root coordinates.
            // For a client inside a frame, the geometry's own x and y are relative to the parent.
            window.rect = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
            window.hidden = attributes->map_state != XCB_MAP_STATE_VIEWABLE;
            // A missing or malformed _NET_WM_STATE leaves all four flags as set above. The length
            // is in bytes, so 12 bytes give 3 atoms.
            if (state && state->format == 32 && state->type == XCB_ATOM_ATOM) {
                const int count = xcb_get_property_value_length(state.get()) / 4;
                const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
                for (int i = 0; i < count; ++i) {
                    const xcb_atom_t value = values[i];
                    // An atom that failed to intern is NONE; skipping NONE values keeps such an
                    // entry from matching it.
                    if (value == XCB_ATOM_NONE) continue;
                    if (value == atom(StateFullscreen)) window.fullscreen = true;
                    if (value == atom(StateMaximizedVert)) window.maximizedVertically = true;
                    if (value == atom(StateMaximizedHorz)) window.maximizedHorizontally = true;
                    if (value == atom(StateHidden)) window.hidden = true;
                }
            }
            windows.push_back(window);
        }
        return windows;
    }

private:
    enum AtomIndex {
        ClientList,
        ActiveWindow,
        State,
        StateFullscreen,
        StateMaximizedVert,
        StateMaximizedHorz,
        StateHidden,
        kAtomCount
    };
    xcb_atom_t atom(AtomIndex index) const { return atoms_[index]; }

    bool relevant(const xcb_generic_event_t* event) const {
        // The top bit marks events sent with SendEvent, and masking it treats them like
        // server-generated ones. Errors come with response type 0 and reach the default.
        switch (event->response_type & 0x7F) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // On the root only the client list and the active window matter; on any other window
            // only its _NET_WM_STATE does.
            if (e->window == root_) return e->atom == atom(ClientList) || e->atom == atom(ActiveWindow);
            return e->atom == atom(State);
        }
        // Client windows moved, resized, shown, hidden or destroyed.
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY: return true;
        default: return false; // errors of requests on windows that vanished, among others
        }
    }

    // Reads at most kMaxClients 32-bit values. A property that is missing, of another type or not
    // 32-bit yields an empty list.
    std::vector<xcb_window_t> readList(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        std::vector<xcb_window_t> values;
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, kMaxClients), nullptr));
        if (!reply || reply->format != 32 || reply->type != type) return values;
        const int length = xcb_get_property_value_length(reply.get()) / 4;
        const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        values.assign(data, data + length);
        return values;
    }

    // Selects state and structure events on clients not watched yet; forgets those that left.
    void watch(const std::vector<xcb_window_t>& clients) {
        // Replacing watched_ with the current list drops the ids that left, so an id that comes
        // back is selected again.
        std::unordered_set<xcb_window_t> now(clients.begin(), clients.end());
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (xcb_window_t id : clients)
            if (!watched_.contains(id)) xcb_change_window_attributes(c_, id, XCB_CW_EVENT_MASK, &mask);
        watched_ = std::move(now);
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    std::unordered_set<xcb_window_t> watched_;
};

} // namespace

// Returns null, with the reason in `error`, when the display or its screen cannot be opened.
// Otherwise the watch owns the new connection.
std::unique_ptr<CoverWatch> CreateX11CoverWatch(std::string* error) {
    const std::optional<X11Root> display = OpenX11Root(error);
    if (!display) return nullptr;
    return std::make_unique<X11CoverWatch>(display->connection, display->root);
}

} // namespace corvanne::desktop
