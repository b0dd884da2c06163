#pragma once
// Where the player's desktop window belongs among the top-level windows: directly above the
// topmost other desktop-type window (a file manager's desktop), or at the very bottom when there
// is none; below everything else.

#include <cstdint>
#include <span>

namespace corvanne::desktop {

using WindowId = std::uint32_t;

struct StackedWindow {
    WindowId id = 0;
    bool desktopType = false;
};

enum class RestackKind { None, ToBottom, AboveSibling };

struct RestackAction {
    RestackKind kind = RestackKind::None;
    WindowId sibling = 0; // for AboveSibling
    friend bool operator==(const RestackAction&, const RestackAction&) = default;
};

// `bottomToTop` lists the visible top-level windows in stacking order. Nothing to do when `self`
// is not listed or already in place.
RestackAction DecideRestack(std::span<const StackedWindow> bottomToTop, WindowId self);

} // namespace corvanne::desktop
