/*
 * Keeps the seat's clipboard selection on a Wayland data device. Offers that the compositor
 * announces are held in `announced` until a selection or drag-enter event claims one of them. A
 * selection event discards the rest and increments `generation`. Offer creates a data source whose
 * send events write the stored bytes into the reader's pipe. Read answers directly from our own
 * items while we own the selection. Otherwise it asks the offering program to write into a pipe
 * and reads from that pipe with a size cap and a deadline.
 */
#include "desktop/WaylandClipboard.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace corvanne::desktop {

namespace {

// How long a program reading our offer may take before we stop writing to it.
constexpr int kWriteTimeoutMs = 1000;

// The offer listener's data pointer points at this object, so it must keep a fixed address. It is
// held by unique_ptr, which means moves within the vectors do not move it.
struct OfferInfo {
    wl_data_offer* offer = nullptr;
    std::vector<std::string> types;
};

// Accepts an empty pointer or an info without an offer; afterwards the pointer is always reset.
void DestroyOffer(std::unique_ptr<OfferInfo>& info) {
    if (info && info->offer) wl_data_offer_destroy(info->offer);
    info.reset();
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // The value is clamped at 0 because poll treats a negative timeout as waiting forever. With 0,
    // a deadline that has passed makes poll return at once instead.
    return static_cast<int>(std::max<long long>(0, left));
}

// Writes all of `bytes` to the pipe a reader gave, unless it stops reading.
void WriteAll(int fd, const std::string& bytes) {
    // The pipe is made non-blocking so that a reader that stops reading leaves write returning
    // EAGAIN instead of blocking. The deadline covers the whole transfer, not each chunk.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Any error other than EINTR or EAGAIN ends the transfer, for example when the reader
        // closed its end. Whatever has been written so far stays written.
        if (n < 0 && errno != EAGAIN) return;
        pollfd p{fd, POLLOUT, 0};
        // A timeout or a poll failure also gives up, leaving the transfer partial.
        if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) return;
    }
}

} // namespace

// Shared by all device and source listeners through their data pointer. Offer listeners get their
// OfferInfo instead.
struct WaylandClipboard::State {
    wl_display* display = nullptr;
    wl_data_device* device = nullptr;
    wl_data_device_manager* manager = nullptr;
    // Offers are announced before they are used, as the selection or for a drag over a surface.
    std::vector<std::unique_ptr<OfferInfo>> announced;
    std::unique_ptr<OfferInfo> selection;
    std::unique_ptr<OfferInfo> dragged;
    // Incremented on every selection event, including one that clears the selection with a null
    // offer.
    std::uint64_t generation = 0;
    wl_data_source* source = nullptr;
    // Pairs of MIME type and bytes, kept only while `source` exists. dropSource clears them
    // together with the source.
    std::vector<std::pair<std::string, std::string>> items;

    // Teardown goes from the source to the offers, then the device, then the manager; the device
    // is created from the manager.
    ~State() {
        dropSource();
        for (auto& info : announced) DestroyOffer(info);
        DestroyOffer(selection);
        DestroyOffer(dragged);
        if (device) {
            // The release request exists only from a certain device version; older devices can
            // only be destroyed on the client side.
            if (wl_data_device_get_version(device) >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION)
                wl_data_device_release(device);
            else
                wl_data_device_destroy(device);
        }
        if (manager) wl_data_device_manager_destroy(manager);
    }

    void dropSource() {
        if (source) wl_data_source_destroy(source);
        source = nullptr;
        items.clear();
    }

    // Moves an announced offer out of the list. Returns nullptr if the offer was never announced
    // or was already discarded.
    std::unique_ptr<OfferInfo> take(wl_data_offer* offer) {
        auto it = std::find_if(announced.begin(), announced.end(),
                               [offer](const auto& info) { return info->offer == offer; });
        if (it == announced.end()) return nullptr;
        std::unique_ptr<OfferInfo> info = std::move(*it);
        announced.erase(it);
        return info;
    }

    static State* of(void* data) { return static_cast<State*>(data); }

    static void offerType(void* data, wl_data_offer*, const char* type) {
        auto* info = static_cast<OfferInfo*>(data);
        constexpr std::size_t kMaxTypes = 64;
        // Only the first 64 types of an offer are kept, so a flood of types cannot grow memory
        // without bound.
        if (type && info->types.size() < kMaxTypes) info->types.emplace_back(type);
    }
    static void offerSourceActions(void*, wl_data_offer*, std::uint32_t) {}
    static void offerAction(void*, wl_data_offer*, std::uint32_t) {}
    static constexpr wl_data_offer_listener kOfferListener = {offerType, offerSourceActions, offerAction};

    static void dataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
        auto info = std::make_unique<OfferInfo>();
        info->offer = offer;
        // The listener is added before the offer's type events arrive, so each type event lands in
        // this OfferInfo.
        wl_data_offer_add_listener(offer, &kOfferListener, info.get());
        of(data)->announced.push_back(std::move(info));
    }
    // Drops onto the desktop are not taken: the offer is only held until the drag leaves.
    static void enter(void* data, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                      wl_data_offer* offer) {
        State* s = of(data);
        // A new enter replaces any drag offer still held, so at most one drag offer is alive at a
        // time.
        DestroyOffer(s->dragged);
        if (offer) s->dragged = s->take(offer);
    }
    static void leave(void* data, wl_data_device*) { DestroyOffer(of(data)->dragged); }
    static void motion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void drop(void*, wl_data_device*) {}
    static void selectionEvent(void* data, wl_data_device*, wl_data_offer* offer) {
        State* s = of(data);
        // A null offer means the selection is now empty, and Types returns nothing until the next
        // one arrives.
        DestroyOffer(s->selection);
        if (offer) s->selection = s->take(offer);
        // Whatever was announced and not used is stale now.
        for (auto& info : s->announced) DestroyOffer(info);
        s->announced.clear();
        ++s->generation;
    }
    static constexpr wl_data_device_listener kDeviceListener = {dataOffer, enter, leave, motion, drop, selectionEvent};

    static void sourceTarget(void*, wl_data_source*, const char*) {}
    static void sourceSend(void* data, wl_data_source*, const char* type, std::int32_t fd) {
        State* s = of(data);
        // Only the first item whose type matches is written. If the type is unknown or null,
        // nothing is written, and the reader sees end of file with no data.
        for (const auto& [offered, bytes] : s->items)
            if (type && offered == type) {
                WriteAll(fd, bytes);
                break;
            }
        // The fd belongs to us once the event is delivered, so it is closed on every path.
        close(fd);
    }
    // Another client took the selection. After this Owned is false and Read goes back to reading
    // from offers.
    static void sourceCancelled(void* data, wl_data_source*) { of(data)->dropSource(); }
    static void sourceDropPerformed(void*, wl_data_source*) {}
    static void sourceFinished(void*, wl_data_source*) {}
    static void sourceAction(void*, wl_data_source*, std::uint32_t) {}
    static constexpr wl_data_source_listener kSourceListener = {sourceTarget,        sourceSend,     sourceCancelled,
                                                                sourceDropPerformed, sourceFinished, sourceAction};
};

WaylandClipboard::WaylandClipboard(wl_display* display, wl_data_device_manager* manager, wl_seat* seat)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.display = display;
    s.manager = manager;
    s.device = wl_data_device_manager_get_data_device(manager, seat);
    wl_data_device_add_listener(s.device, &State::kDeviceListener, &s);
}

WaylandClipboard::~WaylandClipboard() = default;

void WaylandClipboard::Offer(std::vector<std::pair<std::string, std::string>> items, std::uint32_t serial) {
    State& s = *state_;
    // Any earlier source is destroyed first, so only one source of ours exists.
    s.dropSource();
    s.source = wl_data_device_manager_create_data_source(s.manager);
    wl_data_source_add_listener(s.source, &State::kSourceListener, &s);
    // Types must be offered before the source is set as the selection; the items are moved into
    // state only after their type strings have been used.
    for (const auto& item : items) wl_data_source_offer(s.source, item.first.c_str());
    s.items = std::move(items);
    wl_data_device_set_selection(s.device, s.source, serial);
    // The flush sends the requests now instead of waiting for the next dispatch.
    wl_display_flush(s.display);
}

void WaylandClipboard::Withdraw(std::uint32_t serial) {
    State& s = *state_;
    // Without a source of ours this does nothing, so it never clears a selection that another
    // program set.
    if (!s.source) return;
    wl_data_device_set_selection(s.device, nullptr, serial);
    s.dropSource();
    wl_display_flush(s.display);
}

bool WaylandClipboard::Owned() const { return state_->source != nullptr; }

std::vector<std::string> WaylandClipboard::Types() const {
    if (state_->source) {
        std::vector<std::string> types;
        for (const auto& item : state_->items) types.push_back(item.first);
        return types;
    }
    // While we own the selection, the types come from our own items; otherwise they come from the
    // last selection offer, or the list is empty.
    return state_->selection ? state_->selection->types : std::vector<std::string>();
}

std::uint64_t WaylandClipboard::Generation() const { return state_->generation; }

std::optional<std::string> WaylandClipboard::Read(const std::string& type, std::size_t maxBytes, int timeoutMs) {
    State& s = *state_;
    if (s.source) {
        // Our own offer: the compositor would ask us to write it while we wait to read it.
        for (const auto& [offered, bytes] : s.items)
            if (offered == type && bytes.size() <= maxBytes) return bytes;
        return std::nullopt;
    }
    // Only a type that the selection offer actually listed is requested.
    if (!s.selection ||
        std::find(s.selection->types.begin(), s.selection->types.end(), type) == s.selection->types.end())
        return std::nullopt;
    int fds[2];
    // The read end is non-blocking so that the deadline can be kept with poll.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
    wl_data_offer_receive(s.selection->offer, type.c_str(), fds[1]);
    // The write end goes to the compositor, and our copy must be closed. Otherwise the read end
    // would never see end of file and every read would wait until the deadline.
    close(fds[1]);
    // The receive request has to reach the compositor before the wait starts.
    wl_display_flush(s.display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string bytes;
    char buffer[4096];
    bool complete = false;
    while (true) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            // Going one byte past maxBytes stops the read, and the result is nothing: with
            // maxBytes 10, a 12-byte offer returns nullopt.
            if (bytes.size() > maxBytes) break;
            continue;
        }
        if (n == 0) {
            // Only end of file counts as complete; every other exit from the loop discards the
            // bytes.
            complete = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or a poll failure ends the wait, and nothing is returned.
        if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) break;
    }
    close(fds[0]);
    if (!complete) return std::nullopt;
    return bytes;
}

} // namespace corvanne::desktop
