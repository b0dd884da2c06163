/*
 * Checks the pure icon-grid geometry. MakeIconGrids turns each monitor's available area into a
 * grid of whole cells. CellRect, CellAt and NearestCell map between pixels and cells. NaturalLess
 * orders names. LayOutIcons gives every entry a cell, first from saved positions and then by a
 * column-by-column flow. MoveIcons shifts a selection by a pixel delta. The layout and move calls
 * take the grids MakeIconGrids returns, so most tests build those first. Results are IconCells
 * keyed by entry name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "GridCellPrinting.h"
#include "desktop/IconGrid.h"

namespace corvanne::desktop {
namespace {

// A 100x100 cell turns expected column and row counts into plain divisions of the area.
constexpr CellSize kCell{100, 100};

// Edges may coincide: a cell whose right edge equals the monitor's right edge still counts as
// inside.
bool inside(const PixelRect& inner, const PixelRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Rectangles that only touch along an edge do not intersect, so a cell ending exactly at the gap's
// top passes.
bool intersects(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(IconGridTest, GridsFollowEachMonitorsAvailableArea) {
    struct Case {
        const char* name;
        std::vector<IconMonitor> monitors;
        CellSize cell;
        std::vector<MonitorGrid> expected;
    };
    // Columns and rows are the area divided by the cell size and rounded down, with at least one
    // and at most kMaxGridSide: 1920/100 gives 19 and 1048/100 gives 10. No grid is made for a
    // monitor with no area, for one repeating the primary's area, for one whose coordinates would
    // overflow, or for any monitor when a cell side is 0. When no monitor is flagged primary, the
    // first grid becomes primary.
    const std::vector<Case> cases = {
        {"a panel on top is left out",
         {{"DP-1", {0, 32, 1920, 1048}, true}},
         kCell,
         {{"DP-1", {0, 32, 1920, 1048}, 19, 10, kCell, true}}},
        {"a monitor smaller than a cell still gets one",
         {{"tiny", {0, 0, 50, 40}, true}},
         kCell,
         {{"tiny", {0, 0, 50, 40}, 1, 1, kCell, true}}},
        {"a monitor without area gets none",
         {{"off", {0, 0, 0, 0}, false}, {"DP-1", {0, 0, 300, 200}, true}},
         kCell,
         {{"DP-1", {0, 0, 300, 200}, 3, 2, kCell, true}}},
        {"a mirror of the primary gets none",
         {{"HDMI-1", {0, 0, 1280, 720}, false}, {"eDP-1", {0, 0, 1280, 720}, true}},
         kCell,
         {{"eDP-1", {0, 0, 1280, 720}, 12, 7, kCell, true}}},
        {"without a primary the first is",
         {{"A", {0, 0, 200, 200}, false}, {"B", {200, 0, 200, 200}, false}},
         kCell,
         {{"A", {0, 0, 200, 200}, 2, 2, kCell, true}, {"B", {200, 0, 200, 200}, 2, 2, kCell, false}}},
        {"no cell size, no grid", {{"A", {0, 0, 200, 200}, true}}, {0, 100}, {}},
        {"tiny cells are capped",
         {{"A", {0, 0, 4000, 3000}, true}},
         {1, 1},
         {{"A", {0, 0, 4000, 3000}, kMaxGridSide, kMaxGridSide, {1, 1}, true}}},
        {"a monitor at absurd coordinates is ignored",
         {{"far", {INT_MAX - 10, 0, 100, 100}, false}, {"A", {0, 0, 100, 100}, true}},
         kCell,
         {{"A", {0, 0, 100, 100}, 1, 1, kCell, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto grids = MakeIconGrids(c.monitors, c.cell);
        ASSERT_EQ(grids.size(), c.expected.size());
        for (std::size_t i = 0; i < grids.size(); ++i) {
            EXPECT_EQ(grids[i].monitor, c.expected[i].monitor);
            EXPECT_EQ(grids[i].area, c.expected[i].area);
            EXPECT_EQ(grids[i].columns, c.expected[i].columns);
            EXPECT_EQ(grids[i].rows, c.expected[i].rows);
            EXPECT_EQ(grids[i].primary, c.expected[i].primary);
        }
    }
}

// 1920x1080 beside 1280x1024, tops aligned: the virtual screen is 3200x1080 with a 1280x56 gap under
// the smaller monitor.
TEST(IconGridTest, AnLShapedDesktopHasNoCellsInItsGap) {
    const std::vector<IconMonitor> monitors = {{"DP-1", {0, 0, 1920, 1080}, true},
                                               {"DP-2", {1920, 0, 1280, 1024}, false}};
    const PixelRect gap{1920, 1024, 1280, 56};
    // With 96x112 cells, DP-1 gets 1920/96 = 20 columns and 1080/112 = 9 rows. DP-2 gets 1280/96 =
    // 13 columns and 1024/112 = 9 rows, so its last row ends at y 1008, above the gap.
    const auto grids = MakeIconGrids(monitors, {96, 112});
    ASSERT_EQ(grids.size(), 2u);
    // Every cell of both grids must lie within its own monitor and miss the gap.
    for (std::size_t g = 0; g < grids.size(); ++g)
        for (int column = 0; column < grids[g].columns; ++column)
            for (int row = 0; row < grids[g].rows; ++row) {
                const PixelRect cell = CellRect(grids[g], column, row);
                EXPECT_TRUE(inside(cell, monitors[g].available)) << grids[g].monitor << " " << column << "," << row;
                EXPECT_FALSE(intersects(cell, gap)) << grids[g].monitor << " " << column << "," << row;
            }
    EXPECT_EQ(grids[0].rows, 9); // 1080 / 112
    EXPECT_EQ(grids[1].columns, 13);

    // CellAt returns nullopt for any point not on a whole cell: {3199,1020} would be column 13 of
    // a 13-column grid. NearestCell clamps instead. {2000,1070} drops to DP-2's last row, 8, and a
    // point far above and to the left of everything goes to DP-1's first cell.
    EXPECT_EQ(CellAt(grids, {2000, 1050}), std::nullopt) << "the gap";
    EXPECT_EQ(CellAt(grids, {1919, 1000}), (GridCell{"DP-1", 19, 8}));
    EXPECT_EQ(CellAt(grids, {1920, 0}), (GridCell{"DP-2", 0, 0}));
    EXPECT_EQ(CellAt(grids, {3199, 1020}), std::nullopt) << "past the last whole cell of DP-2";
    EXPECT_EQ(NearestCell(grids, {2000, 1070}), (GridCell{"DP-2", 0, 8})) << "a drop in the gap";
    EXPECT_EQ(NearestCell(grids, {-500, -500}), (GridCell{"DP-1", 0, 0})) << "far outside";

    // Icons fill the primary monitor first, and those on DP-2 all sit on cells above the gap.
    std::vector<IconEntry> entries;
    // f0 to f199 in natural order follow their index, with f9 before f10, so each index maps
    // straight to a flow position.
    for (int i = 0; i < 200; ++i) entries.push_back({"f" + std::to_string(i), false});
    const IconCells cells = LayOutIcons(entries, {}, grids);
    ASSERT_EQ(cells.size(), entries.size());
    // DP-1 fills column by column, 9 rows each, so f9 starts column 1 and f180 is the first entry
    // after DP-1's 20x9 = 180 cells. f199 is index 19 on DP-2, which is column 19/9 = 2 and row
    // 19%9 = 1.
    EXPECT_EQ(cells.at("f0"), (GridCell{"DP-1", 0, 0}));
    EXPECT_EQ(cells.at("f8"), (GridCell{"DP-1", 0, 8}));
    EXPECT_EQ(cells.at("f9"), (GridCell{"DP-1", 1, 0}));
    EXPECT_EQ(cells.at("f180"), (GridCell{"DP-2", 0, 0})) << "20 columns x 9 rows on DP-1, then DP-2";
    EXPECT_EQ(cells.at("f199"), (GridCell{"DP-2", 2, 1}));
}

TEST(IconGridTest, NaturalOrder) {
    struct Case {
        const char* less;
        const char* greater;
    };
    // Letters compare without regard to case first (apple before Banana), and digit runs compare
    // by value (9a before 10, x9 before x10), even past the 64-bit range. Equal values put more
    // leading zeros first (img007 before img7). Names that differ only in case put upper case
    // first. A name starting with a multi-byte character sorts after Z.
    const std::vector<Case> cases = {
        {"file2", "file10"},
        {"File2", "file10"},
        {"apple", "Banana"},
        {"a", "a1"},
        {"x9", "x10"},
        {"9a", "10"},
        {"img007", "img7"},
        {"Notes", "notes"},
        {"a1b2", "a1b10"},
        {"v1.9.txt", "v1.10.txt"},
        {"", "a"},
        {"Z", "\xc3\xa4"},
        {"99999999999999999999", "100000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.less) + " < " + c.greater);
        // Each pair is checked both ways and against itself, so NaturalLess must behave as a
        // strict ordering.
        EXPECT_TRUE(NaturalLess(c.less, c.greater));
        EXPECT_FALSE(NaturalLess(c.greater, c.less));
        EXPECT_FALSE(NaturalLess(c.less, c.less));
    }
}

// A case lists the entries, the saved cells, and only the results worth asserting; every case is
// also checked for all cells being on screen.
struct LayoutCase {
    const char* name;
    std::vector<IconEntry> entries;
    IconCells saved;
    IconCells expected; // only the cells named here are checked
};

// Two monitors: "L" is 2 columns x 3 rows (primary), "R" 1 column x 2 rows to its right.
std::vector<MonitorGrid> twoMonitors() {
    return MakeIconGrids(std::vector<IconMonitor>{{"L", {0, 0, 200, 300}, true}, {"R", {200, 0, 100, 200}, false}},
                         kCell);
}

TEST(IconGridTest, LayoutGivesEveryEntryAnOnScreenCell) {
    // Folders sort before files and, among themselves, without regard to case: folder A, then
    // Folder b. The flow fills L column by column from (0,0). A saved cell is kept and the others
    // flow around it. When a and b are saved on one cell, a, first in order, keeps (1,1), and b
    // goes to a free cell one step away, (0,1), rather than to the first free flow cell.
    const std::vector<LayoutCase> cases = {
        {"folders first, then natural order, column by column",
         {{"file10", false}, {"file2", false}, {"Folder b", true}, {"folder A", true}},
         {},
         {{"folder A", {"L", 0, 0}}, {"Folder b", {"L", 0, 1}}, {"file2", {"L", 0, 2}}, {"file10", {"L", 1, 0}}}},
        {"a saved position wins and the rest flow around it",
         {{"a", false}, {"b", false}, {"c", false}},
         {{"b", {"L", 0, 0}}},
         {{"b", {"L", 0, 0}}, {"a", {"L", 0, 1}}, {"c", {"L", 0, 2}}}},
        {"a saved position on the other monitor",
         {{"a", false}, {"b", false}},
         {{"a", {"R", 0, 1}}},
         {{"a", {"R", 0, 1}}, {"b", {"L", 0, 0}}}},
        {"two saved on one cell: the first in order keeps it",
         {{"b", false}, {"a", false}},
         {{"a", {"L", 1, 1}}, {"b", {"L", 1, 1}}},
         {{"a", {"L", 1, 1}}, {"b", {"L", 0, 1}}}},
        {"outside the grid: the nearest free cell on the same monitor",
         {{"a", false}, {"b", false}, {"c", false}},
         {{"a", {"L", 50, 50}}, {"b", {"R", 7, -3}}, {"c", {"L", 1, 2}}},
         {{"a", {"L", 1, 1}}, {"b", {"R", 0, 0}}, {"c", {"L", 1, 2}}}},
        {"a missing monitor: its cell on the primary, never one saved there",
         {{"x", false}, {"y", false}, {"z", false}},
         {{"x", {"HDMI-9", 0, 0}}, {"y", {"L", 0, 0}}, {"z", {"HDMI-9", 1, 2}}},
         {{"y", {"L", 0, 0}}, {"x", {"L", 0, 1}}, {"z", {"L", 1, 2}}}},
        {"a full desktop shares cells instead of leaving the screen",
         {{"1", false},
          {"2", false},
          {"3", false},
          {"4", false},
          {"5", false},
          {"6", false},
          {"7", false},
          {"8", false},
          {"9", false},
          {"10", false}},
         {},
         {{"6", {"L", 1, 2}}, {"7", {"R", 0, 0}}, {"8", {"R", 0, 1}}, {"9", {"L", 0, 0}}, {"10", {"L", 0, 1}}}},
    };
    // A saved cell outside its grid is clamped into it: (50,50) on L becomes (1,2), and since c
    // holds that cell, a takes the nearest free one, (1,1). A cell saved on a missing monitor is
    // used on the primary, but (0,0) there belongs to y, so x gets (0,1). Ten entries on eight
    // cells wrap back, so 9 and 10 share L's first two cells.
    const auto grids = twoMonitors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IconCells cells = LayOutIcons(c.entries, c.saved, grids);
        ASSERT_EQ(cells.size(), c.entries.size());
        for (const auto& [name, cell] : c.expected) EXPECT_EQ(cells.at(name), cell) << name;
        std::set<GridCell> used;
        for (const auto& [name, cell] : cells) {
            // Each placed cell must name an existing grid and lie inside it, whatever was saved.
            const MonitorGrid* grid = FindGrid(grids, cell.monitor);
            ASSERT_NE(grid, nullptr) << name;
            EXPECT_TRUE(cell.column >= 0 && cell.column < grid->columns && cell.row >= 0 && cell.row < grid->rows)
                << name << " off screen";
            used.insert(cell);
        }
        // Shared cells are allowed only when entries outnumber the 6 + 2 = 8 cells.
        if (c.entries.size() <= 8) {
            EXPECT_EQ(used.size(), cells.size()) << "no shared cells while some are free";
        }
    }
}

TEST(IconGridTest, IconsOfAMissingMonitorReturnWithIt) {
    const IconCells saved = {{"x", {"R", 0, 1}}};
    const std::vector<IconEntry> entries = {{"x", false}};
    const auto both = twoMonitors();
    const std::vector<MonitorGrid> primaryOnly(both.begin(), both.begin() + 1);
    // With R gone, x is shown at the same column and row on the primary, L (0,1).
    EXPECT_EQ(LayOutIcons(entries, saved, primaryOnly).at("x"), (GridCell{"L", 0, 1}));
    // The saved record is not rewritten, so once R is back, x returns to its cell there.
    EXPECT_EQ(LayOutIcons(entries, saved, both).at("x"), (GridCell{"R", 0, 1}));
    EXPECT_TRUE(LayOutIcons(entries, saved, {}).empty()) << "no monitors, nothing to place on";
}

TEST(IconGridTest, ThousandsOfIconsOnOneSavedCellAllLandOnScreen) {
    // The largest grid, and more icons saved on one cell than the nearest-cell search may serve.
    const auto grids = MakeIconGrids(std::vector<IconMonitor>{{"A", {0, 0, 4096, 4096}, true}}, {16, 16});
    ASSERT_EQ(grids.front().columns, kMaxGridSide);
    std::vector<IconEntry> entries;
    IconCells saved;
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) {
        names.push_back("f" + std::to_string(i));
        entries.push_back({names.back(), false});
        saved[names.back()] = {"A", 100, 100};
    }
    const IconCells cells = LayOutIcons(entries, saved, grids);
    ASSERT_EQ(cells.size(), entries.size());
    for (const auto& [name, cell] : cells)
        EXPECT_TRUE(cell.column >= 0 && cell.column < kMaxGridSide && cell.row >= 0 && cell.row < kMaxGridSide) << name;
    // A 160-pixel drag is 10 columns at 16 px, so the moved icons must still be clamped inside the
    // grid.
    const IconCells moved = MoveIcons(cells, names, {160, 0}, grids);
    ASSERT_EQ(moved.size(), names.size());
    for (const auto& [name, cell] : moved)
        EXPECT_TRUE(cell.column >= 0 && cell.column < kMaxGridSide && cell.row >= 0 && cell.row < kMaxGridSide) << name;
}

TEST(IconGridTest, MovesKeepRelativeOffsets) {
    struct Case {
        const char* name;
        IconCells layout;
        std::vector<std::string> moved;
        PixelPoint delta;
        IconCells expected;
    };
    // A delta is rounded to whole cells, and less than half a cell is dropped. So 100 moves one
    // column and 40 moves nothing. {100,30} moves one column and no row, onto b, which is not
    // moved, so a takes the nearest free cell, (1,1). Cells left by moved icons are free for the
    // others in the same move. Past L's second column the move continues onto R. Deltas far off
    // screen or near INT_MAX clamp to on-screen cells, distinct for each icon. Unknown names are
    // skipped.
    const std::vector<Case> cases = {
        {"one column right",
         {{"a", {"L", 0, 0}}, {"b", {"L", 0, 1}}},
         {"a", "b"},
         {100, 0},
         {{"a", {"L", 1, 0}}, {"b", {"L", 1, 1}}}},
        {"down one row, into a cell a moved icon leaves",
         {{"a", {"L", 0, 0}}, {"b", {"L", 0, 1}}},
         {"a", "b"},
         {0, 100},
         {{"a", {"L", 0, 1}}, {"b", {"L", 0, 2}}}},
        {"less than half a cell stays put", {{"a", {"L", 0, 0}}}, {"a"}, {40, -40}, {{"a", {"L", 0, 0}}}},
        {"onto an icon not moved: the nearest free cell",
         {{"a", {"L", 0, 0}}, {"b", {"L", 1, 0}}},
         {"a"},
         {100, 30},
         {{"a", {"L", 1, 1}}}},
        {"across to the other monitor",
         {{"a", {"L", 1, 0}}, {"b", {"L", 1, 1}}},
         {"a", "b"},
         {100, 0},
         {{"a", {"R", 0, 0}}, {"b", {"R", 0, 1}}}},
        {"far off screen: the nearest cells, one each",
         {{"a", {"L", 0, 0}}, {"b", {"L", 0, 1}}},
         {"a", "b"},
         {-5000, -5000},
         {{"a", {"L", 0, 0}}, {"b", {"L", 0, 1}}}},
        {"an absurd drag stays on screen", {{"a", {"L", 0, 0}}}, {"a"}, {INT_MAX, INT_MAX}, {{"a", {"L", 1, 2}}}},
        {"names not laid out are ignored", {{"a", {"L", 0, 0}}}, {"ghost", "a"}, {0, 200}, {{"a", {"L", 0, 2}}}},
    };
    const auto grids = twoMonitors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // MoveIcons returns cells only for the moved names it knows, so each expected map lists
        // just those.
        EXPECT_EQ(MoveIcons(c.layout, c.moved, c.delta, grids), c.expected);
    }
}

} // namespace
} // namespace corvanne::desktop
