#pragma once
// The seat's selection (the clipboard) from the wallpaper's own connection. Qt's clipboard
// belongs to Qt's connection, whose surfaces never have the keyboard while the desktop icons do,
// so the compositor would neither take its offers nor show it other programs' ones.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct wl_data_device_manager;
struct wl_display;
struct wl_seat;

namespace corvanne::desktop {

class WaylandClipboard {
public:
    WaylandClipboard(wl_display* display, wl_data_device_manager* manager, wl_seat* seat);
    ~WaylandClipboard();
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    // Offers `items` (MIME type, bytes) as the selection. `serial`: of the input event that asked
    // for it; the compositor refuses an offer without one.
    void Offer(std::vector<std::pair<std::string, std::string>> items, std::uint32_t serial);
    // Gives up our offer, if it is still the selection.
    void Withdraw(std::uint32_t serial);
    // Whether the selection is the one we offered (then Read answers from it directly).
    bool Owned() const;

    // The MIME types of the selection as it last reached us (the compositor tells a client when
    // one of its surfaces has the keyboard). Changes with every new selection.
    std::vector<std::string> Types() const;
    std::uint64_t Generation() const;
    // The selection's bytes in `type`, at most `maxBytes`, waiting at most `timeoutMs` for the
    // program that offers it. Nothing when it is not offered, the offer is larger, or it does not
    // come in time.
    std::optional<std::string> Read(const std::string& type, std::size_t maxBytes, int timeoutMs);

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace corvanne::desktop
