#pragma once
// The little of a .desktop launcher the icons need: its localised Name and its Icon. Read with a
// size cap, from a regular file only, so a huge file or a FIFO on the desktop cannot stall us.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/DesktopNames.h"

namespace corvanne::desktop {

inline constexpr std::size_t kMaxLauncherBytes = 64 * 1024;

struct LauncherInfo {
    std::string name; // localised; empty when the file has none
    std::string icon; // a theme icon name or an absolute path; may be empty
    std::string type; // "Application", "Link", ...
};

// The [Desktop Entry] group of a launcher's text. `locale` is as LC_MESSAGES gives it
// ("de_DE.UTF-8@euro"): Name[de_DE@euro], Name[de_DE], Name[de@euro], Name[de], then Name.
// nullopt when the text has no [Desktop Entry] group. Only the first kMaxLauncherBytes are read.
std::optional<LauncherInfo> ParseLauncher(std::string_view text, std::string_view locale);

// Reads at most kMaxLauncherBytes of a regular file (never blocking on a FIFO or device).
std::optional<LauncherInfo> ReadLauncher(const std::string& path, std::string_view locale);

// lstat of a path; nullopt when it does not exist.
std::optional<LauncherFacts> ReadLauncherFacts(const std::string& path);

} // namespace corvanne::desktop
