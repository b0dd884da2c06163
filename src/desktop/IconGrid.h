#pragma once
// Where the desktop's icons sit: one grid of equal cells per monitor, inside the monitor's
// available area (panels excluded), so no cell lies in a gap of the virtual screen or under a
// panel. Plain data in and out, so the layout rules are tested without a display.

#include <compare>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/MonitorPlacement.h"

namespace corvanne::desktop {

struct IconMonitor {
    std::string name; // the output's name (e.g. "DP-1"): positions are saved against it
    PixelRect available;
    bool primary = false;
};

struct CellSize {
    int width = 0;
    int height = 0;
};

// The cells of one monitor, column-major from its available area's top left.
struct MonitorGrid {
    std::string monitor;
    PixelRect area; // the available area; the cells start at its top left
    int columns = 0;
    int rows = 0;
    CellSize cell;
    bool primary = false;
};

// A cell on a named monitor. Also the saved form of an icon's position.
struct GridCell {
    std::string monitor;
    int column = 0;
    int row = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
    friend auto operator<=>(const GridCell&, const GridCell&) = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct IconEntry {
    std::string fileName; // the key: unique in the folder, unlike labels
    bool isDirectory = false;
};

// Keyed by file name.
using IconCells = std::map<std::string, GridCell, std::less<>>;

// Columns and rows of a grid at most: keeps the layout's work bounded whatever the sizes given.
inline constexpr int kMaxGridSide = 256;

// One grid per monitor with an area, in the monitors' order. A monitor smaller than a cell still
// gets one cell; a monitor overlapping one listed before it (a mirrored output) gets none, so
// cells never overlap. The primary monitor's grid is flagged; without one, the first is.
std::vector<MonitorGrid> MakeIconGrids(std::span<const IconMonitor> monitors, CellSize cell);

// "file2" before "file10"; letters compare without case. A strict weak order that only calls equal
// names that are equal.
bool NaturalLess(std::string_view a, std::string_view b);

// The order icons fill the grid in: folders first, then natural order.
void SortForLayout(std::vector<IconEntry>& entries);

// A cell for every entry, each on screen:
// - a saved position on a present monitor, inside its grid, wins; when two saved positions are the
//   same cell, the first in layout order keeps it and the other goes to the nearest free cell;
// - a saved position outside its grid goes to the nearest free cell on the same monitor;
// - a saved position on a missing monitor goes to the same cell (or the nearest free one) on the
//   primary monitor; the saved record is not touched, so the icon returns with its monitor;
// - the rest fill the free cells column by column from the top left, folders first, then natural
//   order: the primary monitor first, then the others from left to right.
// When every cell is taken, the remaining icons share cells rather than go off screen. No grids:
// no cells.
IconCells LayOutIcons(std::span<const IconEntry> entries, const IconCells& saved, std::span<const MonitorGrid> grids);

// A drag of the named icons by `delta` pixels: each keeps its offset from the others, landing on
// the free cell nearest its moved centre (of the monitor the centre is on, or the nearest
// monitor). Cells of icons not moved are taken; cells the moved icons leave are free. Returns the
// new cells of the moved icons (to be saved); names not in `layout` are ignored.
IconCells MoveIcons(const IconCells& layout, std::span<const std::string> moved, PixelPoint delta,
                    std::span<const MonitorGrid> grids);

// Cell <-> pixels.
const MonitorGrid* FindGrid(std::span<const MonitorGrid> grids, std::string_view monitor);
PixelRect CellRect(const MonitorGrid& grid, int column, int row);
// The cell's rectangle; nullopt when its monitor has no grid.
std::optional<PixelRect> CellRect(std::span<const MonitorGrid> grids, const GridCell& cell);
PixelPoint CellCentre(const PixelRect& rect);
// The cell under a point; nullopt outside every grid (a gap, a panel, the grid's ragged edge).
std::optional<GridCell> CellAt(std::span<const MonitorGrid> grids, PixelPoint point);
// The cell nearest a point, on the grid that holds the point or else the nearest grid.
std::optional<GridCell> NearestCell(std::span<const MonitorGrid> grids, PixelPoint point);

} // namespace corvanne::desktop
