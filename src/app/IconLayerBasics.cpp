/*
 * Holds the pure logic behind the desktop icons: a natural, case-folding name order, picking an
 * unused "name (n)" variant, checking a new file name, and parsing desktop entry files with
 * localised names. It also places icons on per-monitor grids of fixed cells. LayOutIcons and
 * MoveIcons both order ties with NaturalLess and keep one icon per cell through a set of (monitor,
 * column, row) triples, falling back to NearestFree when a wanted cell is taken. ReKeyPositions
 * moves saved cells from an old file name to a new one, so a renamed file keeps its place.
 */
#include "app/IconLayerBasics.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <numeric>
#include <set>
#include <tuple>

namespace corvanne::app {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Strips spaces and tabs from both ends and a carriage return from the end, so CRLF lines parse
// like LF lines.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

} // namespace

// Letters compare without case and digit runs compare as numbers, so "file2" < "file10" and "a" <
// "B".
bool NaturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the runs of digits as numbers: without leading zeros, the longer is larger.
            std::size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        const char ca = Lower(a[i]), cb = Lower(b[j]);
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // When one name runs out first it sorts first, so "ab" < "abc".
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    // Byte order puts "ABC" before "abc" and "a01" before "a1".
    return a < b; // equal but for case: a fixed order all the same
}

// Returns name unchanged when `exists` rejects it. Otherwise it returns the first free "stem
// (n)extension", or an empty string after 10000 taken candidates. The dot search starts at index
// 1, so ".bashrc" has no extension and becomes ".bashrc (2)".
std::string ClashFreeName(const std::string& name, const std::function<bool(const std::string&)>& exists) {
    if (!exists(name)) return name;
    // The extension starts at the first dot after the first character ("x.tar.gz" keeps ".tar.gz").
    const std::size_t dot = name.find('.', 1);
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    int number = 2;
    // "a (2)" goes on counting from 3 rather than becoming "a (2) (2)".
    if (stem.size() > 4 && stem.back() == ')') {
        const std::size_t open = stem.rfind(" (");
        if (open != std::string::npos && open + 2 < stem.size() - 1) {
            const std::string digits = stem.substr(open + 2, stem.size() - 1 - open - 2);
            if (digits.size() < 9 && std::all_of(digits.begin(), digits.end(), IsDigit)) {
                number = std::stoi(digits) + 1;
                stem.resize(open);
            }
        }
    }
    constexpr int kMaxTries = 10000;
    for (int tries = 0; tries < kMaxTries; ++tries, ++number) {
        std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
        if (!exists(candidate)) return candidate;
    }
    return {};
}

// Returns a message for the first rule broken, or nullopt when the name passes. A name of only
// spaces and tabs counts as empty, and the 255 limit counts bytes, not characters.
std::optional<std::string> ValidateRename(const std::string& name) {
    if (name.empty() || Trim(name).empty()) return "The name is empty.";
    if (name == "." || name == "..") return "\"" + name + "\" is not a file name.";
    if (name.find('/') != std::string::npos) return "A name cannot contain \"/\".";
    if (name.find('\0') != std::string::npos) return "A name cannot contain a null character.";
    if (name.size() > 255) return "The name is too long.";
    if (name.front() == '.') return "A name starting with \".\" would hide the file.";
    return std::nullopt;
}

// Requires a regular file that is not a symlink, is owned by `uid` and has the owner-execute bit
// (octal 0100) set.
bool IsTrustedLauncher(const LauncherFacts& facts, std::uint32_t uid) {
    constexpr std::uint32_t kOwnerExecute = 0100;
    return facts.isRegular && !facts.isSymlink && facts.ownerUid == uid && (facts.mode & kOwnerExecute) != 0;
}

// Reads only keys in the [Desktop Entry] group, up to kMaxLauncherBytes. Any other group header
// ends that group, and a later key overrides an earlier one. The name comes from Name[full
// locale], else Name[language], else Name.
LauncherText ParseLauncher(std::string_view bytes, std::string_view locale) {
    bytes = bytes.substr(0, kMaxLauncherBytes);
    // "de_AT.UTF-8@euro" → "de_AT" and "de".
    std::string full(locale.substr(0, locale.find_first_of(".@")));
    std::string language = full.substr(0, full.find('_'));
    LauncherText text;
    std::string nameFull, nameLanguage;
    bool inEntry = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = Trim(bytes.substr(pos, end - pos));
        pos = end + 1;
        // Blank lines and comment lines are skipped before the group check.
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string value(Trim(line.substr(eq + 1)));
        if (key == "Name")
            text.name = value;
        else if (key == "Icon")
            text.icon = value;
        else if (!full.empty() && key == "Name[" + full + "]")
            nameFull = value;
        else if (!language.empty() && key == "Name[" + language + "]")
            nameLanguage = value;
    }
    if (!nameFull.empty())
        text.name = nameFull;
    else if (!nameLanguage.empty())
        text.name = nameLanguage;
    return text;
}

int GridColumns(const GridMonitor& monitor, CellSize cell) {
    // Counts whole cells only, and gives 0 for a non-positive cell size: 1920 px / 96 px gives 20
    // columns.
    return cell.width > 0 ? std::max(0, monitor.width / cell.width) : 0;
}
int GridRows(const GridMonitor& monitor, CellSize cell) {
    return cell.height > 0 ? std::max(0, monitor.height / cell.height) : 0;
}

namespace {

using Taken = std::set<std::tuple<int, int, int>>;

// Scans every cell of the grid and returns the free one closest to (column, row) by squared
// distance. On a tie the lowest column, then the lowest row, wins. A full or zero-sized grid gives
// nullopt, and the target may lie outside the grid.
std::optional<GridCell> NearestFree(const GridMonitor& m, int index, CellSize cell, int column, int row,
                                    const Taken& taken) {
    const int columns = GridColumns(m, cell), rows = GridRows(m, cell);
    std::optional<GridCell> best;
    long bestDistance = LONG_MAX;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            if (taken.count({index, c, r})) continue;
            const long d = long(c - column) * (c - column) + long(r - row) * (r - row);
            if (d < bestDistance) {
                bestDistance = d;
                best = GridCell{index, c, r};
            }
        }
    return best;
}

} // namespace

// Returns one cell per entry, indexed like entries, or default cells when there are no monitors.
// Directories sort before files, then by natural name, and that order settles every conflict: an
// earlier icon claims a contested saved cell first.
std::vector<GridCell> LayOutIcons(const std::vector<IconEntry>& entries, const std::map<std::string, SavedCell>& saved,
                                  const std::vector<GridMonitor>& monitors, CellSize cell) {
    std::vector<GridCell> cells(entries.size());
    if (monitors.empty()) return cells;
    // The first monitor marked primary is used, else the first monitor.
    int primary = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary) {
            primary = int(i);
            break;
        }
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].isDirectory != entries[b].isDirectory) return entries[a].isDirectory;
        return NaturalLess(entries[a].fileName, entries[b].fileName);
    });
    Taken taken;
    std::vector<bool> placed(entries.size(), false);
    auto take = [&](std::size_t entry, GridCell c) {
        cells[entry] = c;
        placed[entry] = true;
        taken.insert({c.monitor, c.column, c.row});
    };
    // Saved cells that are on a present grid and free, in natural order.
    for (std::size_t entry : order) {
        const auto it = saved.find(entries[entry].fileName);
        if (it == saved.end()) continue;
        for (std::size_t m = 0; m < monitors.size(); ++m) {
            // Only the first monitor with the saved name is tried. A cell off that grid, or
            // already taken, waits for the next pass.
            if (monitors[m].name != it->second.monitor) continue;
            const SavedCell& s = it->second;
            if (s.column >= 0 && s.row >= 0 && s.column < GridColumns(monitors[m], cell) &&
                s.row < GridRows(monitors[m], cell) && !taken.count({int(m), s.column, s.row}))
                take(entry, {int(m), s.column, s.row});
            break;
        }
    }
    // Saved but not placed: the nearest free cell on their monitor, or on the primary one.
    for (std::size_t entry : order) {
        const auto it = saved.find(entries[entry].fileName);
        if (placed[entry] || it == saved.end()) continue;
        // When the saved monitor is gone the icon goes to the primary grid, still aiming at its
        // saved column and row.
        int m = primary;
        for (std::size_t i = 0; i < monitors.size(); ++i)
            if (monitors[i].name == it->second.monitor) m = int(i);
        if (auto c = NearestFree(monitors[m], m, cell, it->second.column, it->second.row, taken)) take(entry, *c);
    }
    // The rest fill column by column: the primary monitor first.
    std::vector<int> monitorOrder{primary};
    for (int i = 0; i < int(monitors.size()); ++i)
        if (i != primary) monitorOrder.push_back(i);
    std::size_t next = 0;
    for (int m : monitorOrder) {
        const int columns = GridColumns(monitors[m], cell), rows = GridRows(monitors[m], cell);
        // Free cells are filled top to bottom within a column, then the next column. The pass
        // returns as soon as every icon has a cell.
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) {
                if (taken.count({m, c, r})) continue;
                while (next < order.size() && placed[order[next]]) ++next;
                if (next == order.size()) return cells;
                take(order[next], {m, c, r});
            }
    }
    // A full grid: the remaining icons share the primary monitor's last cell.
    const GridCell last{primary, std::max(0, GridColumns(monitors[primary], cell) - 1),
                        std::max(0, GridRows(monitors[primary], cell) - 1)};
    for (std::size_t entry : order)
        if (!placed[entry]) cells[entry] = last;
    return cells;
}

// Detects renames by inode. When a name is gone from `current` and its nonzero inode now sits
// under a name that is not in `previous` and has no saved cell, the saved cell passes to that
// name. Returns true when any cell moved.
bool ReKeyPositions(const std::map<std::string, std::uint64_t>& previous,
                    const std::map<std::string, std::uint64_t>& current, std::map<std::string, SavedCell>& positions) {
    bool moved = false;
    for (const auto& [oldName, inode] : previous) {
        if (inode == 0 || current.count(oldName)) continue;
        const auto saved = positions.find(oldName);
        if (saved == positions.end()) continue;
        for (const auto& [newName, newInode] : current) {
            if (newInode != inode || previous.count(newName) || positions.count(newName)) continue;
            positions[newName] = saved->second;
            // `saved` is erased here, so the loop must break rather than reuse it.
            positions.erase(saved);
            moved = true;
            break;
        }
    }
    return moved;
}

// Computes where each moving icon lands when dragged by (dx, dy) pixels. Icons that are not moving
// keep their cells, and the moving icons' old cells count as free. Only icons that got a cell are
// returned; one on an unknown monitor, or whose target grid has no cells, is left out.
std::map<std::string, GridCell> MoveIcons(const std::vector<PlacedIcon>& icons, const std::set<std::string>& moving,
                                          const std::vector<GridMonitor>& monitors, CellSize cell, int dx, int dy) {
    std::map<std::string, GridCell> moved;
    if (monitors.empty() || cell.width <= 0 || cell.height <= 0) return moved;
    Taken taken;
    for (const PlacedIcon& icon : icons)
        if (!moving.count(icon.fileName)) taken.insert({icon.cell.monitor, icon.cell.column, icon.cell.row});
    std::vector<const PlacedIcon*> order;
    for (const PlacedIcon& icon : icons)
        if (moving.count(icon.fileName) && icon.cell.monitor >= 0 && icon.cell.monitor < int(monitors.size()))
            order.push_back(&icon);
    // Moving icons claim cells in natural name order, so an earlier name wins a contested cell and
    // later ones go to the nearest free cell.
    std::sort(order.begin(), order.end(),
              [](const PlacedIcon* a, const PlacedIcon* b) { return NaturalLess(a->fileName, b->fileName); });
    for (const PlacedIcon* icon : order) {
        const GridMonitor& own = monitors[std::size_t(icon->cell.monitor)];
        // The icon's centre is shifted by the drag: column 2 of 100 px cells at x 0 is centred at
        // 250, and dx 130 moves it to 380, which is column 3.
        const int x = own.x + icon->cell.column * cell.width + cell.width / 2 + dx;
        const int y = own.y + icon->cell.row * cell.height + cell.height / 2 + dy;
        int m = icon->cell.monitor;
        // The last monitor containing the point wins. A point on no monitor keeps the icon's own
        // monitor and clamps to its edge.
        for (std::size_t k = 0; k < monitors.size(); ++k) {
            const GridMonitor& g = monitors[k];
            if (x >= g.x && y >= g.y && x < g.x + g.width && y < g.y + g.height) m = int(k);
        }
        const GridMonitor& target = monitors[std::size_t(m)];
        const int columns = GridColumns(target, cell), rows = GridRows(target, cell);
        if (columns <= 0 || rows <= 0) continue;
        // Floor division: a point left of or above the grid is in no cell, and clamps to the edge.
        const int column = std::clamp(x - target.x < 0 ? -1 : (x - target.x) / cell.width, 0, columns - 1);
        const int row = std::clamp(y - target.y < 0 ? -1 : (y - target.y) / cell.height, 0, rows - 1);
        std::optional<GridCell> landed = taken.count({m, column, row})
                                             ? NearestFree(target, m, cell, column, row, taken)
                                             : std::optional<GridCell>(GridCell{m, column, row});
        if (!landed) landed = icon->cell; // a full grid: it stays
        taken.insert({landed->monitor, landed->column, landed->row});
        moved[icon->fileName] = *landed;
    }
    return moved;
}

} // namespace corvanne::app
