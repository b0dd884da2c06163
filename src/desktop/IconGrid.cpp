/*
 * Places desktop icons on a grid of fixed-size cells per monitor. MakeIconGrids turns monitors
 * into grids, dropping unusable, overlapping or same-named ones and marking one primary.
 * LayOutIcons sorts the entries as the folder does, grants saved cells that are still free, sends
 * the displaced ones to the nearest free cell of their grid, then fills the remaining cells in
 * fill order. MoveIcons shifts dragged icons by a pixel delta to the nearest free cells. Occupancy
 * tracks taken cells per grid plus a work counter that caps nearest-cell searches, and coordinates
 * are clamped to plus or minus 2^28 so pixel arithmetic stays within 64 bits.
 */
#include "desktop/IconGrid.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>

namespace corvanne::desktop {

namespace {

bool intersects(const PixelRect& a, const PixelRect& b) {
    // Half-open rectangles: edges that only touch do not intersect, so x 0..100 and x 100..200
    // side by side are both kept.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool contains(const PixelRect& r, PixelPoint p) {
    // Half-open: a point on the right or bottom edge lies outside.
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// Far beyond any screen, and small enough that squared distances fit in 64 bits.
constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 28;
int clampCoordinate(std::int64_t v) { return static_cast<int>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)); }

// Squared distance from a point to a rectangle (0 inside).
std::int64_t distanceSquared(const PixelRect& r, PixelPoint p) {
    // Right and bottom are inclusive here: x 0, width 100 gives right 99, so a point at x 105 is 6
    // away.
    const std::int64_t left = r.x, top = r.y, right = left + r.width - 1, bottom = top + r.height - 1;
    const std::int64_t dx = std::clamp<std::int64_t>(p.x < left    ? left - p.x
                                                     : p.x > right ? p.x - right
                                                                   : 0,
                                                     0, 2 * kCoordinateLimit);
    const std::int64_t dy = std::clamp<std::int64_t>(p.y < top      ? top - p.y
                                                     : p.y > bottom ? p.y - bottom
                                                                    : 0,
                                                     0, 2 * kCoordinateLimit);
    // Each distance is at most 2^29, so the sum of squares stays near 2^59, within int64.
    return dx * dx + dy * dy;
}

// A monitor far outside any real screen geometry is ignored rather than risk overflowing pixel sums.
bool usableArea(const PixelRect& r) {
    const auto inRange = [](std::int64_t v) { return v >= -kCoordinateLimit && v <= kCoordinateLimit; };
    // The far edges are summed in 64 bits, so a huge width cannot overflow before it is checked.
    return r.width > 0 && r.height > 0 && inRange(r.x) && inRange(r.y) && inRange(std::int64_t{r.x} + r.width) &&
           inRange(std::int64_t{r.y} + r.height);
}

// About four million cells looked at in total before searches give way to the fill order.
constexpr std::size_t kSearchBudget = std::size_t{1} << 22;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only; bytes of other UTF-8 characters compare unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The cells in use during a layout, per grid index.
class Occupancy {
public:
    explicit Occupancy(std::span<const MonitorGrid> grids) : grids_(grids), takenPerGrid_(grids.size(), 0) {
        // A negative column or row count gives an empty bitmap, and inside then rejects every
        // cell.
        for (const MonitorGrid& g : grids)
            used_.emplace_back(static_cast<std::size_t>(std::max(g.columns, 0)) *
                                   static_cast<std::size_t>(std::max(g.rows, 0)),
                               false);
    }

    bool inside(std::size_t grid, int column, int row) const {
        return column >= 0 && row >= 0 && column < grids_[grid].columns && row < grids_[grid].rows;
    }
    bool taken(std::size_t grid, int column, int row) const {
        // A cell off the grid is never taken.
        return inside(grid, column, row) && used_[grid][index(grid, column, row)];
    }
    void take(std::size_t grid, int column, int row) {
        if (!inside(grid, column, row)) return; // a stale cell off the grid blocks nothing
        auto slot = used_[grid].begin() + static_cast<std::ptrdiff_t>(index(grid, column, row));
        // Counted once per cell, so taking the same cell twice keeps full exact.
        if (!*slot) {
            *slot = true;
            ++takenPerGrid_[grid];
        }
    }
    // Cells looked at by nearest-cell searches so far: a folder of many thousands of files must
    // not stall the layout, so past kSearchBudget icons take the fill order instead.
    bool overBudget() const { return work_ > kSearchBudget; }
    bool full(std::size_t grid) const {
        // full compares the count with columns times rows.
        return takenPerGrid_[grid] >= static_cast<std::size_t>(grids_[grid].columns) * grids_[grid].rows;
    }
    GridCell cell(std::size_t grid, int column, int row) const { return {grids_[grid].monitor, column, row}; }

    // The free cell of a grid nearest a pixel point (ties: the column-major first). nullopt when
    // the grid is full.
    std::optional<GridCell> nearestFree(std::size_t grid, PixelPoint point) {
        if (full(grid)) return std::nullopt; // a full grid costs nothing to ask
        const MonitorGrid& g = grids_[grid];
        // The whole grid is charged even when the free cell is found early.
        work_ += static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows);
        std::optional<GridCell> best;
        std::int64_t bestDistance = INT64_MAX;
        for (int column = 0; column < g.columns; ++column)
            for (int row = 0; row < g.rows; ++row) {
                if (taken(grid, column, row)) continue;
                const PixelPoint c = CellCentre(CellRect(g, column, row));
                const std::int64_t dx = std::int64_t{c.x} - point.x, dy = std::int64_t{c.y} - point.y;
                // Strict less keeps the first cell found in column-major order when distances tie.
                if (dx * dx + dy * dy < bestDistance) {
                    bestDistance = dx * dx + dy * dy;
                    best = cell(grid, column, row);
                }
            }
        return best;
    }

    // The centre a cell index would have, even outside the grid: "nearest" to an out-of-grid
    // position is measured from where it would be.
    PixelPoint virtualCentre(std::size_t grid, int column, int row) const {
        const MonitorGrid& g = grids_[grid];
        // Cells are extrapolated past the edges: area x 0, cell width 100, column -2 gives centre
        // x -150.
        return {clampCoordinate(std::int64_t{g.area.x} + std::int64_t{column} * g.cell.width + g.cell.width / 2),
                clampCoordinate(std::int64_t{g.area.y} + std::int64_t{row} * g.cell.height + g.cell.height / 2)};
    }

private:
    std::span<const MonitorGrid> grids_;
    std::size_t index(std::size_t grid, int column, int row) const {
        // Column-major: with 5 rows, column 2 row 3 is index 13.
        return static_cast<std::size_t>(column) * static_cast<std::size_t>(grids_[grid].rows) +
               static_cast<std::size_t>(row);
    }

    std::vector<std::vector<bool>> used_; // per grid, column-major
    std::vector<std::size_t> takenPerGrid_;
    std::size_t work_ = 0;
};

// The first grid with that monitor name, or nullopt for a monitor no longer present.
std::optional<std::size_t> gridIndex(std::span<const MonitorGrid> grids, std::string_view monitor) {
    for (std::size_t i = 0; i < grids.size(); ++i)
        if (grids[i].monitor == monitor) return i;
    return std::nullopt;
}

std::size_t primaryIndex(std::span<const MonitorGrid> grids) {
    for (std::size_t i = 0; i < grids.size(); ++i)
        if (grids[i].primary) return i;
    // Index 0 when no grid is marked primary.
    return 0;
}

std::size_t nearestGrid(std::span<const MonitorGrid> grids, PixelPoint point) {
    std::size_t best = 0;
    std::int64_t bestDistance = INT64_MAX;
    for (std::size_t i = 0; i < grids.size(); ++i) {
        const std::int64_t d = distanceSquared(grids[i].area, point);
        // Strict less, so the lower index wins a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

} // namespace

std::vector<MonitorGrid> MakeIconGrids(std::span<const IconMonitor> monitors, CellSize cell) {
    std::vector<MonitorGrid> grids;
    // A cell of zero, negative or huge size gives no grids, and then no icon is placed.
    if (cell.width <= 0 || cell.height <= 0 || cell.width > kCoordinateLimit || cell.height > kCoordinateLimit)
        return grids;
    // The primary monitor claims its area first, so a mirrored output never takes its place.
    std::vector<const IconMonitor*> order;
    for (const auto& m : monitors)
        if (m.primary) order.push_back(&m);
    for (const auto& m : monitors)
        if (!m.primary) order.push_back(&m);
    std::vector<const IconMonitor*> kept;
    // Claims go in primary-first order: of two mirrored outputs at the same area, the primary is
    // kept and the other dropped.
    for (const IconMonitor* m : order) {
        if (!usableArea(m->available)) continue;
        const bool overlaps = std::any_of(kept.begin(), kept.end(),
                                          [&](const IconMonitor* k) { return intersects(k->available, m->available); });
        const bool sameName =
            std::any_of(kept.begin(), kept.end(), [&](const IconMonitor* k) { return k->name == m->name; });
        if (!overlaps && !sameName) kept.push_back(m);
    }
    bool primaryFound = false;
    // Grids keep the monitors' input order, whatever order they were claimed in.
    for (const auto& m : monitors) {
        if (std::find(kept.begin(), kept.end(), &m) == kept.end()) continue;
        MonitorGrid g;
        g.monitor = m.name;
        g.area = m.available;
        g.cell = cell;
        // At least one cell each way even on an area smaller than a cell, capped at kMaxGridSide:
        // 1920 wide in 96-pixel cells gives 20 columns.
        g.columns = std::clamp(m.available.width / cell.width, 1, kMaxGridSide);
        g.rows = std::clamp(m.available.height / cell.height, 1, kMaxGridSide);
        // Only the first kept primary monitor stays primary.
        g.primary = m.primary && !primaryFound;
        primaryFound = primaryFound || g.primary;
        grids.push_back(std::move(g));
    }
    // With no primary among the kept monitors, the first grid takes the role.
    if (!primaryFound && !grids.empty()) grids.front().primary = true;
    return grids;
}

bool NaturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the numbers by value: skip leading zeros, then the longer run is larger.
            std::size_t ai = i, bj = j;
            while (ai < a.size() && a[ai] == '0') ++ai;
            while (bj < b.size() && b[bj] == '0') ++bj;
            std::size_t ae = ai, be = bj;
            while (ae < a.size() && isDigit(a[ae])) ++ae;
            while (be < b.size() && isDigit(b[be])) ++be;
            // "a2" against "a10": the runs "2" and "10" differ in length, so "a2" sorts first.
            if (ae - ai != be - bj) return ae - ai < be - bj;
            // Runs of equal length compare digit by digit.
            const int byDigits = a.substr(ai, ae - ai).compare(b.substr(bj, be - bj));
            if (byDigits != 0) return byDigits < 0;
            i = ae;
            j = be;
            continue;
        }
        const char ca = lower(a[i]), cb = lower(b[j]);
        // Other bytes compare case-insensitively as unsigned values, so UTF-8 bytes sort after
        // ASCII.
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter sorts first.
    if (i < a.size() || j < b.size()) return j < b.size();
    // Equal but for case or leading zeros: plain byte order decides, so distinct names never tie.
    return a < b;
}

void SortForLayout(std::vector<IconEntry>& entries) {
    // The same order DesktopFolder::Rescan gives its entries.
    std::sort(entries.begin(), entries.end(), [](const IconEntry& a, const IconEntry& b) {
        if (a.isDirectory != b.isDirectory) return a.isDirectory;
        return NaturalLess(a.fileName, b.fileName);
    });
}

IconCells LayOutIcons(std::span<const IconEntry> entries, const IconCells& saved, std::span<const MonitorGrid> grids) {
    IconCells result;
    // No grids, no positions at all.
    if (grids.empty()) return result;
    std::vector<IconEntry> ordered(entries.begin(), entries.end());
    SortForLayout(ordered);
    Occupancy occupancy(grids);
    const std::size_t primary = primaryIndex(grids);

    // Saved positions that fit, first come first served; the rest wait for a nearest free cell.
    struct Displaced {
        const IconEntry* entry;
        std::size_t grid;
        int column, row;
    };
    std::vector<Displaced> displaced;
    std::vector<const IconEntry*> unsaved;
    for (const IconEntry& entry : ordered) {
        if (result.contains(entry.fileName)) continue; // the same name twice: one icon
        const auto found = saved.find(entry.fileName);
        if (found == saved.end()) {
            unsaved.push_back(&entry);
            continue;
        }
        const GridCell& cell = found->second;
        const auto grid = gridIndex(grids, cell.monitor);
        // A saved cell on an unknown monitor is aimed at the primary grid, but only once the saved
        // cells have been granted.
        const std::size_t target = grid.value_or(primary);
        // Icons of a missing monitor wait, so they never take a cell saved on the primary one.
        if (grid && occupancy.inside(target, cell.column, cell.row) &&
            !occupancy.taken(target, cell.column, cell.row)) {
            // Saved cells are granted in sorted order, so of two icons saved on one cell the
            // earlier name keeps it.
            occupancy.take(target, cell.column, cell.row);
            result[entry.fileName] = occupancy.cell(target, cell.column, cell.row);
        } else {
            displaced.push_back({&entry, target, cell.column, cell.row});
        }
        result.try_emplace(entry.fileName); // reserve the name; filled below when displaced
    }
    // Displaced icons are served in sorted order, earlier names first.
    for (const Displaced& d : displaced) {
        // Past the budget, remaining displaced icons go to the fill order without searching.
        if (occupancy.overBudget()) {
            unsaved.push_back(d.entry);
            continue;
        }
        // Searched from where the saved cell would be: a cell saved at column 30 of a 20-column
        // grid lands near the right edge.
        const auto cell = occupancy.nearestFree(d.grid, occupancy.virtualCentre(d.grid, d.column, d.row));
        if (cell) {
            occupancy.take(d.grid, cell->column, cell->row);
            result[d.entry->fileName] = *cell;
        } else {
            unsaved.push_back(d.entry); // its monitor is full: anywhere free
        }
    }

    // Fill order: the primary monitor, then the others from left to right.
    std::vector<std::size_t> fillOrder;
    // The primary grid is first; the others follow, sorted by left edge and then top with
    // std::tie.
    fillOrder.push_back(primary);
    for (std::size_t i = 0; i < grids.size(); ++i)
        if (i != primary) fillOrder.push_back(i);
    std::stable_sort(fillOrder.begin() + 1, fillOrder.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(grids[a].area.x, grids[a].area.y) < std::tie(grids[b].area.x, grids[b].area.y);
    });
    std::vector<GridCell> freeCells;
    // Free cells are listed column-major per grid, so icons fill down the first column before the
    // next.
    for (std::size_t g : fillOrder)
        for (int column = 0; column < grids[g].columns; ++column)
            for (int row = 0; row < grids[g].rows; ++row)
                if (!occupancy.taken(g, column, row)) freeCells.push_back(occupancy.cell(g, column, row));
    std::size_t next = 0;
    std::size_t shared = 0;
    // Never-saved icons come first in sorted order, then displaced ones that found no cell, in the
    // order they failed.
    for (const IconEntry* entry : unsaved) {
        if (next < freeCells.size()) {
            result[entry->fileName] = freeCells[next++];
            continue;
        }
        // Every cell taken: share cells in fill order rather than leave the screen.
        const MonitorGrid& g = grids[fillOrder[0]];
        const std::size_t cells = static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows);
        // With 20 columns of 10 rows there are 200 cells: the 24th overflow icon (index 23) goes
        // to column 2, row 3, and the count wraps after 200.
        const std::size_t index = shared++ % cells;
        result[entry->fileName] = {g.monitor, static_cast<int>(index / static_cast<std::size_t>(g.rows)),
                                   static_cast<int>(index % static_cast<std::size_t>(g.rows))};
    }
    return result;
}

IconCells MoveIcons(const IconCells& layout, std::span<const std::string> moved, PixelPoint delta,
                    std::span<const MonitorGrid> grids) {
    IconCells result;
    if (grids.empty()) return result;
    Occupancy occupancy(grids);
    const std::set<std::string_view> movedNames(moved.begin(), moved.end());
    // Icons that are not moving block their cells; ones on missing monitors block nothing.
    for (const auto& [name, cell] : layout) {
        if (movedNames.contains(name)) continue;
        if (const auto g = gridIndex(grids, cell.monitor)) occupancy.take(*g, cell.column, cell.row);
    }
    for (const std::string& name : moved) {
        const auto found = layout.find(name);
        // Names absent from the layout, and repeats, are skipped, so the result holds only moved
        // names.
        if (found == layout.end() || result.contains(name)) continue;
        // The old cell is clamped onto its grid; a cell on a missing monitor gives no rectangle
        // and the icon is left out.
        const auto rect = CellRect(grids, found->second);
        if (!rect) continue;
        const PixelPoint from = CellCentre(*rect);
        const PixelPoint to{clampCoordinate(std::int64_t{from.x} + delta.x),
                            clampCoordinate(std::int64_t{from.y} + delta.y)};
        if (occupancy.overBudget()) {
            // NearestCell cannot fail here because grids is not empty; cells may be shared.
            result[name] = *NearestCell(grids, to); // thousands moved at once: under the pointer, shared
            continue;
        }
        // The monitor nearest the drop point is searched first.
        std::size_t g = nearestGrid(grids, to);
        auto cell = occupancy.nearestFree(g, to);
        if (!cell) {
            // That monitor is full: the nearest free cell anywhere, else stay.
            std::int64_t bestDistance = INT64_MAX;
            // Every grid is tried and the free cell whose centre is nearest the drop point wins.
            for (std::size_t other = 0; other < grids.size(); ++other) {
                const auto candidate = occupancy.nearestFree(other, to);
                if (!candidate) continue;
                const PixelPoint c = CellCentre(CellRect(grids[other], candidate->column, candidate->row));
                const std::int64_t dx = std::int64_t{c.x} - to.x, dy = std::int64_t{c.y} - to.y;
                if (dx * dx + dy * dy < bestDistance) {
                    bestDistance = dx * dx + dy * dy;
                    cell = candidate;
                    g = other;
                }
            }
        }
        // With no free cell anywhere the icon keeps its old cell, which is not taken again.
        if (!cell)
            cell = found->second;
        else
            occupancy.take(g, cell->column, cell->row);
        result[name] = *cell;
    }
    return result;
}

const MonitorGrid* FindGrid(std::span<const MonitorGrid> grids, std::string_view monitor) {
    const auto index = gridIndex(grids, monitor);
    // Null when no grid has that monitor name.
    return index ? &grids[*index] : nullptr;
}

PixelRect CellRect(const MonitorGrid& grid, int column, int row) {
    // No bounds check: a column past the grid gives a rectangle past its area.
    return {grid.area.x + column * grid.cell.width, grid.area.y + row * grid.cell.height, grid.cell.width,
            grid.cell.height};
}

std::optional<PixelRect> CellRect(std::span<const MonitorGrid> grids, const GridCell& cell) {
    const MonitorGrid* grid = FindGrid(grids, cell.monitor);
    if (!grid) return std::nullopt;
    // Clamped onto the grid, so a stale cell beyond the edge maps to the edge cell.
    return CellRect(*grid, std::clamp(cell.column, 0, grid->columns - 1), std::clamp(cell.row, 0, grid->rows - 1));
}

// Integer halves: x 0 and width 97 give centre x 48.
PixelPoint CellCentre(const PixelRect& rect) { return {rect.x + rect.width / 2, rect.y + rect.height / 2}; }

std::optional<GridCell> CellAt(std::span<const MonitorGrid> grids, PixelPoint point) {
    for (const MonitorGrid& g : grids) {
        if (!contains(g.area, point)) continue;
        const int column = (point.x - g.area.x) / g.cell.width;
        const int row = (point.y - g.area.y) / g.cell.height;
        // The area need not be a whole number of cells: 1000 pixels in 96-pixel cells gives 10
        // columns, so x 980 computes column 10 and gets no cell.
        if (column < g.columns && row < g.rows) return GridCell{g.monitor, column, row};
    }
    return std::nullopt;
}

std::optional<GridCell> NearestCell(std::span<const MonitorGrid> grids, PixelPoint point) {
    if (grids.empty()) return std::nullopt;
    // Uses the nearest grid even for a point outside every monitor.
    const MonitorGrid& g = grids[nearestGrid(grids, point)];
    const auto index = [](std::int64_t offset, int size, int count) {
        // A negative offset maps to the first cell and one past the end to the last: x -50 gives
        // column 0.
        const std::int64_t i = offset < 0 ? 0 : offset / size;
        return static_cast<int>(std::clamp<std::int64_t>(i, 0, count - 1));
    };
    return GridCell{g.monitor, index(std::int64_t{point.x} - g.area.x, g.cell.width, g.columns),
                    index(std::int64_t{point.y} - g.area.y, g.cell.height, g.rows)};
}

} // namespace corvanne::desktop
