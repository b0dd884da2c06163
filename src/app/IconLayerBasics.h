#pragma once
// Small rules the desktop icon layer needs: natural order, names for copies, rename checks,
// launcher trust and launcher text. Plain C++ over std types.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvanne::app {

// "file2" before "file10", letters compared without case.
bool NaturalLess(std::string_view a, std::string_view b);

// `name` when free, else "name (2).ext", "name (3).ext", ...: "a (2).txt" goes on to "a (3).txt",
// "x.tar.gz" gives "x (2).tar.gz". Gives up (empty) after a bounded number of tries.
std::string ClashFreeName(const std::string& name, const std::function<bool(const std::string&)>& exists);

// Empty when `name` can be a file name in the desktop folder, else what is wrong with it.
std::optional<std::string> ValidateRename(const std::string& name);

struct LauncherFacts {
    bool isRegular = false;
    bool isSymlink = false;
    std::uint32_t ownerUid = 0;
    std::uint32_t mode = 0;
};
// A launcher runs only when it is a regular file (not a link), the user's own, and executable by
// its owner: what a user does on purpose, not what a download or a copy brings.
bool IsTrustedLauncher(const LauncherFacts& facts, std::uint32_t uid);

struct LauncherText {
    std::string name;
    std::string icon;
};
inline constexpr std::size_t kMaxLauncherBytes = 64 * 1024;
// The [Desktop Entry] Name (localised for `locale`, e.g. "de_AT.UTF-8") and Icon of a launcher.
LauncherText ParseLauncher(std::string_view bytes, std::string_view locale);

// ---- The grid: one per monitor, inside its available area (window pixels) ----

struct GridMonitor {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    bool primary = false;
};
struct CellSize {
    int width = 1, height = 1;
};
struct GridCell {
    int monitor = 0; // index into the monitors
    int column = 0, row = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};
struct SavedCell {
    std::string monitor;
    int column = 0, row = 0;
};
struct IconEntry {
    std::string fileName;
    bool isDirectory = false;
};
int GridColumns(const GridMonitor& monitor, CellSize cell);
int GridRows(const GridMonitor& monitor, CellSize cell);

// A cell for every entry, in the order given: a saved cell wins (on a clash the first in natural
// order keeps it); a saved cell off the grid, or of a monitor not present, goes to the nearest
// free cell (of the primary monitor when its own is missing); the rest fill the primary monitor's
// grid column by column, folders first, then the other monitors. With every cell taken, icons
// share the last cell rather than leaving the screen. No monitors: all at (0, 0, 0).
std::vector<GridCell> LayOutIcons(const std::vector<IconEntry>& entries, const std::map<std::string, SavedCell>& saved,
                                  const std::vector<GridMonitor>& monitors, CellSize cell);

// Positions follow files renamed outside the player: a name gone from the scan while a new name
// holds its inode takes the old position. The same name with a new inode (an editor's atomic
// save) keeps its position by name. True when anything moved.
bool ReKeyPositions(const std::map<std::string, std::uint64_t>& previous,
                    const std::map<std::string, std::uint64_t>& current, std::map<std::string, SavedCell>& positions);

struct PlacedIcon {
    std::string fileName;
    GridCell cell;
};
// A drag of the icons named in `moving` by (dx, dy) window pixels: each keeps its offset to the
// others, landing in the cell under its moved centre (on the monitor there, else its own, clamped
// to the grid), or the nearest cell no other icon holds. The new cells of the moved icons.
std::map<std::string, GridCell> MoveIcons(const std::vector<PlacedIcon>& icons, const std::set<std::string>& moving,
                                          const std::vector<GridMonitor>& monitors, CellSize cell, int dx, int dy);

} // namespace corvanne::app
