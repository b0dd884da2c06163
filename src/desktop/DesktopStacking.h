#pragma once
// Makes a window the desktop background and keeps it there: on X11 a desktop-type window on
// every workspace, outside the taskbar and pager, kept below every window but other desktop
// windows. Without X11 (another platform, or an ordinary window) nothing is done.

#include <cstdint>
#include <memory>
#include <string>

namespace corvanne::desktop {

class DesktopStacking {
public:
    virtual ~DesktopStacking() = default;
    // Before the window is first mapped: its type and states.
    virtual void PrepareWindow(std::uint32_t window) = 0;
    // After it is mapped: the same states asked of a running window manager.
    virtual void WindowShown(std::uint32_t window) = 0;
    // Called often (each frame tick); puts the window back in place when others moved.
    virtual void KeepInPlace(std::uint32_t window) = 0;
};

// The X11 implementation on its own connection to $DISPLAY; null with a reason in `error`
// when the display cannot be opened.
std::unique_ptr<DesktopStacking> CreateX11DesktopStacking(std::string* error = nullptr);
std::unique_ptr<DesktopStacking> CreateNoDesktopStacking();

} // namespace corvanne::desktop
