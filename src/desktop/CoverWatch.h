#pragma once
// Reads the window manager's list of managed windows and their states and places, and tells when
// any of that may have changed, without polling: the caller watches EventFd() for reading and
// calls TakeChanges() then.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/CoverDecision.h"

namespace corvanne::desktop {

class CoverWatch {
public:
    virtual ~CoverWatch() = default;
    // Readable when events arrived.
    virtual int EventFd() const = 0;
    // Reads every pending event; true when the windows may have changed since the last
    // ClientWindows(). Events read while ClientWindows() waited for replies count too.
    virtual bool TakeChanges() = 0;
    // The managed windows now, `ignore` (the player's own window) left out. Also watches each of
    // them for later changes.
    virtual std::vector<ClientWindow> ClientWindows(std::uint32_t ignore) = 0;
};

// On its own connection to $DISPLAY; null with a reason when the display cannot be opened.
std::unique_ptr<CoverWatch> CreateX11CoverWatch(std::string* error = nullptr);

} // namespace corvanne::desktop
