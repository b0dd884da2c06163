// Own xcb connection: errors come back per request, so a window vanishing between two requests
// is an ordinary outcome and not a process-wide error handler's business.

#include "desktop/DesktopStacking.h"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "desktop/StackingPolicy.h"
#include "desktop/X11Root.h"

namespace corvanne::desktop {
namespace {

// Stacking that does nothing: each of its three calls returns at once.
class NoDesktopStacking final : public DesktopStacking {
public:
    void PrepareWindow(std::uint32_t) override {}
    void WindowShown(std::uint32_t) override {}
    void KeepInPlace(std::uint32_t) override {}
};

// In EWMH client messages, 1 is the add action of _NET_WM_STATE.
constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourcePager = 2; // direct user/pager request: WMs obey it
// EWMH's _NET_WM_DESKTOP value for a window shown on every desktop.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFFu;
// Restacking asks the server each time; a few times a second is plenty.
constexpr auto kCheckPeriod = std::chrono::milliseconds(250);

// Keeps a window where DecideRestack wants it in the stacking order. PrepareWindow runs before the
// window is mapped, while its properties are still read at map time. WindowShown runs after
// mapping and sends the same state as EWMH client messages. KeepInPlace is called repeatedly and
// checks the stacking at most once per kCheckPeriod.
class X11DesktopStacking final : public DesktopStacking {
public:
    // Takes ownership of `connection`. Every intern request is sent before any reply is read, so
    // the eleven names cost one round trip. A name that fails to intern leaves XCB_ATOM_NONE.
    X11DesktopStacking(xcb_connection_t* connection, xcb_window_t root) : c_(connection), root_(root) {
        static constexpr std::array<const char*, kAtomCount> names{"_NET_WM_WINDOW_TYPE",
                                                                   "_NET_WM_WINDOW_TYPE_DESKTOP",
                                                                   "_NET_WM_STATE",
                                                                   "_NET_WM_STATE_BELOW",
                                                                   "_NET_WM_STATE_STICKY",
                                                                   "_NET_WM_STATE_SKIP_TASKBAR",
                                                                   "_NET_WM_STATE_SKIP_PAGER",
                                                                   "_NET_WM_DESKTOP",
                                                                   "_NET_CLIENT_LIST_STACKING",
                                                                   "_NET_RESTACK_WINDOW",
                                                                   "_NET_SUPPORTING_WM_CHECK"};
        std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
        for (std::size_t i = 0; i < kAtomCount; ++i)
            cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
        for (std::size_t i = 0; i < kAtomCount; ++i) {
            Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookies[i], nullptr));
            atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
    }
    ~X11DesktopStacking() override { xcb_disconnect(c_); }

    void PrepareWindow(std::uint32_t window) override {
        const xcb_atom_t type = atom(WindowTypeDesktop);
        // Sets the window type to desktop: one 32-bit atom, replacing any earlier value.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom(WindowType), XCB_ATOM_ATOM, 32, 1, &type);
        const std::array<xcb_atom_t, 4> states = wantedStates();
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom(State), XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(states.size()), states.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom(Desktop), XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
        // The window's owner maps it on its own connection: the properties must be in place first.
        sync();
    }

    void WindowShown(std::uint32_t window) override {
        // Without a window manager nothing acts on these root messages, so none are sent and the
        // properties set by PrepareWindow stand.
        if (!windowManagerRunning()) return;
        const std::array<xcb_atom_t, 4> states = wantedStates();
        // A _NET_WM_STATE message carries at most two state atoms, so the four go in two messages:
        // Below with Sticky, then SkipTaskbar with SkipPager.
        for (std::size_t i = 0; i < states.size(); i += 2)
            sendToRoot(window, atom(State), {kNetWmStateAdd, states[i], states[i + 1], kSourcePager, 0});
        sendToRoot(window, atom(Desktop), {kAllDesktops, kSourcePager, 0, 0, 0});
        xcb_flush(c_);
    }

    void KeepInPlace(std::uint32_t window) override {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheck_ < kCheckPeriod) return;
        lastCheck_ = now;

        // The window manager's stacking list comes first. When none runs or its list is empty, the
        // root's viewable children are read instead. Both lists run from bottom to top.
        const bool managed = listManagedWindows();
        if (!managed) listRootChildren();
        const RestackAction action = DecideRestack(windows_, window);
        if (action.kind == RestackKind::None) return;
        const bool toBottom = action.kind == RestackKind::ToBottom;
        const std::uint32_t sibling = action.sibling;
        // Whether to ask a window manager follows from which list was read.
        if (managed) {
            // Under a window manager the frames are its business: ask it.
            const std::uint32_t detail = toBottom ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE;
            sendToRoot(window, atom(RestackWindow), {kSourcePager, sibling, detail, 0, 0});
        } else {
            restack(window, toBottom, sibling);
        }
        // Both paths only queue requests; the flush sends them without waiting for a reply.
        xcb_flush(c_);
    }

private:
    enum AtomIndex {
        WindowType,
        WindowTypeDesktop,
        State,
        StateBelow,
        StateSticky,
        StateSkipTaskbar,
        StateSkipPager,
        Desktop,
        ClientListStacking,
        RestackWindow,
        SupportingWmCheck,
        kAtomCount
    };
    xcb_atom_t atom(AtomIndex index) const { return atoms_[index]; }

    std::array<xcb_atom_t, 4> wantedStates() const {
        return {atom(StateBelow), atom(StateSticky), atom(StateSkipTaskbar), atom(StateSkipPager)};
    }

    // A request with a reply forces a round trip. When the reply arrives, the server has processed
    // every earlier request on this connection, such as the property changes.
    void sync() { Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    // Client messages go to the root with the substructure redirect and notify masks, which is how
    // EWMH reaches the window manager. `window` is the window the message is about, and
    // propagation is off.
    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        for (std::size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }

    // Reads a list of 32-bit values; empty when missing or of another type.
    std::vector<std::uint32_t> readList(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        std::vector<std::uint32_t> values;
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, 4096), nullptr));
        if (!reply || reply->format != 32 || reply->type != type) return values;
        const int length = xcb_get_property_value_length(reply.get()) / 4;
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        values.assign(data, data + length);
        return values;
    }

    // With no sibling, BELOW puts the window under all its siblings; otherwise the window goes
    // just above `sibling`. This is used only when no window manager would redirect the request.
    void restack(xcb_window_t window, bool toBottom, std::uint32_t sibling) {
        if (toBottom) {
            const std::uint32_t mode = XCB_STACK_MODE_BELOW;
            xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        } else {
            const std::array<std::uint32_t, 2> values{sibling, XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values.data());
        }
    }

    bool windowManagerRunning() {
        // EWMH window managers point _NET_SUPPORTING_WM_CHECK on the root at a window. A missing
        // property or None counts as no manager, and only the root's property is read.
        const auto check = readList(root_, atom(SupportingWmCheck), XCB_ATOM_WINDOW);
        return !check.empty() && check[0] != XCB_WINDOW_NONE;
    }

    bool isDesktopType(xcb_window_t window) {
        // One blocking property read per window; a window that is gone reads as not a desktop.
        for (std::uint32_t type : readList(window, atom(WindowType), XCB_ATOM_ATOM))
            if (type == atom(WindowTypeDesktop)) return true;
        return false;
    }

    bool listManagedWindows() {
        if (!windowManagerRunning()) return false;
        // Returning false leaves windows_ as it was; the caller then rebuilds it from the root's
        // children.
        const auto clients = readList(root_, atom(ClientListStacking), XCB_ATOM_WINDOW);
        if (clients.empty()) return false;
        windows_.clear();
        for (std::uint32_t id : clients) windows_.push_back({id, isDesktopType(id)});
        return true;
    }

    void listRootChildren() {
        // Cleared first, so a failed tree query leaves an empty list for DecideRestack.
        windows_.clear();
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
        if (!tree) return;
        const int count = xcb_query_tree_children_length(tree.get());
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // Attribute requests for all children go out before any reply is read, in one round trip.
        // isDesktopType still reads one property per kept window.
        std::vector<xcb_get_window_attributes_cookie_t> cookies(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            cookies[static_cast<std::size_t>(i)] = xcb_get_window_attributes(c_, children[i]);
        for (int i = 0; i < count; ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c_, cookies[static_cast<std::size_t>(i)], nullptr));
            // Menus and tooltips (override-redirect) and unmapped windows have no place to keep.
            if (!attributes || attributes->override_redirect || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            windows_.push_back({children[i], isDesktopType(children[i])});
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    // Rebuilt on each check that gets past the throttle, bottom of the stack first.
    std::vector<StackedWindow> windows_;
    std::chrono::steady_clock::time_point lastCheck_{};
};

} // namespace

// Returns null, with the reason in `error`, when the display or its screen cannot be opened.
// Otherwise the stacking object owns the new connection.
std::unique_ptr<DesktopStacking> CreateX11DesktopStacking(std::string* error) {
    const std::optional<X11Root> display = OpenX11Root(error);
    if (!display) return nullptr;
    return std::make_unique<X11DesktopStacking>(display->connection, display->root);
}

std::unique_ptr<DesktopStacking> CreateNoDesktopStacking() { return std::make_unique<NoDesktopStacking>(); }

} // namespace corvanne::desktop
