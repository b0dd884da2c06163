/*
 * Table tests for the pure helpers behind the icon layer: natural name order, clash-free copy
 * names, rename checks, launcher trust and locale lookup, and grid layout across several monitors.
 * Other cases cover saved positions that follow a rename and groups of icons moved together. Each
 * case runs under SCOPED_TRACE, so a failure names its case. Grid results are GridCell triples of
 * monitor index, column and row, which is the order the layout tests unpack them in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/IconLayerBasics.h"

namespace corvanne::app {
namespace {

// Runs of digits compare by value, so file2 < file10 and img007 < img10. Letter case is ignored, a
// shorter prefix sorts first, and digits sort before letters.
TEST(IconLayerBasics, NaturalOrder) {
    struct Case {
        const char* name;
        std::string a, b;
        bool less;
    };
    const std::vector<Case> cases{
        {"numbers by value", "file2", "file10", true}, {"and not the other way", "file10", "file2", false},
        {"case ignored", "apple", "Banana", true},     {"leading zeros", "img007", "img10", true},
        {"prefix first", "note", "notes", true},       {"equal", "same", "same", false},
        {"digits before letters", "1a", "a1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less);
    }
}

// The number goes before the first dot that follows the first character, so x.tar.gz becomes "x
// (2).tar.gz" and .bashrc becomes ".bashrc (2)". A name already ending in a number counts on from
// it, while "(b)" is not a number and gets a new suffix.
TEST(IconLayerBasics, ClashFreeNames) {
    struct Case {
        const char* name;
        std::string wanted;
        std::set<std::string> taken;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"free", "a.txt", {}, "a.txt"},
        {"first copy", "a.txt", {"a.txt"}, "a (2).txt"},
        {"a numbered name counts on", "a (2).txt", {"a (2).txt"}, "a (3).txt"},
        {"skips taken numbers", "a.txt", {"a.txt", "a (2).txt", "a (3).txt"}, "a (4).txt"},
        {"double extension", "x.tar.gz", {"x.tar.gz"}, "x (2).tar.gz"},
        {"no extension", "Folder", {"Folder"}, "Folder (2)"},
        {"hidden file keeps its dot", ".bashrc", {".bashrc"}, ".bashrc (2)"},
        {"not a number in brackets", "a (b).txt", {"a (b).txt"}, "a (b) (2).txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClashFreeName(c.wanted, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.expected);
    }
    // When every candidate is taken, the search gives up and returns an empty string instead of
    // looping forever.
    EXPECT_EQ(ClashFreeName("a", [](const std::string&) { return true; }), "") << "bounded";
}

TEST(IconLayerBasics, RenameValidation) {
    struct Case {
        const char* name;
        std::string proposed;
        bool ok;
    };
    const std::vector<Case> cases{
        {"plain", "report.pdf", true},
        {"spaces inside", "my report.pdf", true},
        {"unicode", "Übersicht ✓.txt", true},
        {"empty", "", false},
        {"only spaces", "   ", false},
        {"dot", ".", false},
        {"dot dot", "..", false},
        {"slash", "a/b", false},
        {"null", std::string("a\0b", 3), false},
        {"255 bytes", std::string(255, 'x'), true},
        {"256 bytes", std::string(256, 'x'), false},
        {"would hide", ".secret", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ValidateRename returns a value only when it rejects a name, so an empty optional means
        // the name is accepted.
        EXPECT_EQ(!ValidateRename(c.proposed).has_value(), c.ok);
    }
}

// The facts in each case are, in order, whether the path is a regular file, whether it is a link,
// the owner's uid and the file mode. Each case differs from the first in one of them.
TEST(IconLayerBasics, LauncherTrust) {
    constexpr std::uint32_t kUser = 1000;
    struct Case {
        const char* name;
        LauncherFacts facts;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"own executable file", {true, false, kUser, 0100755}, true},
        {"owner-only execute", {true, false, kUser, 0100700}, true},
        {"not executable", {true, false, kUser, 0100644}, false},
        {"only group and others execute", {true, false, kUser, 0100655}, false},
        {"someone else's", {true, false, 0, 0100755}, false},
        {"a link", {true, true, kUser, 0100755}, false},
        {"a folder", {false, false, kUser, 040755}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTrustedLauncher(c.facts, kUser), c.trusted);
    }
}

// Name[de_AT] is preferred to Name[de], which is preferred to the plain Name, and the encoding
// suffix of the locale is ignored. Keys from the [Desktop Action new] group do not override the
// main entry.
TEST(IconLayerBasics, LauncherText) {
    const std::string file = "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n"
                             "Name[de_AT]=Dateien (AT)\nIcon=system-file-manager\n"
                             "[Desktop Action new]\nName=New Window\nIcon=other\n";
    struct Case {
        const char* locale;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{
             {"de_AT.UTF-8", "Dateien (AT)"}, {"de_DE.UTF-8", "Dateien"}, {"fr_FR", "Files"}, {"C", "Files"}}) {
        SCOPED_TRACE(c.locale);
        const LauncherText text = ParseLauncher(file, c.locale);
        EXPECT_EQ(text.name, c.name);
        EXPECT_EQ(text.icon, "system-file-manager") << "the action's Icon is not the launcher's";
    }
    // Filling kMaxLauncherBytes of comment pushes the Name line past the read limit, so no name is
    // found.
    std::string huge = "[Desktop Entry]\n" + std::string(kMaxLauncherBytes, '#') + "\nName=Late\n";
    EXPECT_EQ(ParseLauncher(huge, "C").name, "") << "read only the first 64 KiB";
}

GridMonitor Monitor(std::string name, int x, int y, int w, int h, bool primary = false) {
    return {std::move(name), x, y, w, h, primary};
}

// 300 by 200 with cells of 100 gives 3 columns and 2 rows. Folders come first in natural order
// (alpha, then Zeta), and then files (file2, then file10). Cells fill column 0 from top to bottom,
// then column 1. Results are indexed like the entries.
TEST(IconLayerBasics, LayoutFillsColumnsFoldersFirst) {
    const std::vector<GridMonitor> monitors{Monitor("A", 0, 0, 300, 200, true)}; // 3 x 2 cells of 100
    const std::vector<IconEntry> entries{{"file10", false}, {"file2", false}, {"Zeta", true}, {"alpha", true}};
    const auto cells = LayOutIcons(entries, {}, monitors, {100, 100});
    EXPECT_EQ(cells[3], (GridCell{0, 0, 0})) << "alpha: folders first";
    EXPECT_EQ(cells[2], (GridCell{0, 0, 1})) << "Zeta: then down the column";
    EXPECT_EQ(cells[1], (GridCell{0, 1, 0})) << "file2 before file10";
    EXPECT_EQ(cells[0], (GridCell{0, 1, 1}));
}

// A is 3 by 2 cells, and B starts at x=300 with 2 by 2 cells; monitor indexes follow the order of
// this list.
TEST(IconLayerBasics, LayoutSavedPositions) {
    const std::vector<GridMonitor> monitors{Monitor("A", 0, 0, 300, 200, true), Monitor("B", 300, 0, 200, 200)};
    struct Case {
        const char* name;
        std::vector<IconEntry> entries;
        std::map<std::string, SavedCell> saved;
        std::vector<GridCell> expected;
    };
    const std::vector<Case> cases{
        {"saved wins", {{"a", false}, {"b", false}}, {{"b", {"A", 2, 1}}}, {{0, 0, 0}, {0, 2, 1}}},
        {"on the second monitor", {{"a", false}}, {{"a", {"B", 1, 0}}}, {{1, 1, 0}}},
        {"duplicate: first in natural order keeps it",
         {{"b", false}, {"a", false}},
         {{"a", {"A", 1, 1}}, {"b", {"A", 1, 1}}},
         {{0, 0, 1}, {0, 1, 1}}},
        {"out of the grid: nearest free cell on its monitor", {{"a", false}}, {{"a", {"B", 9, 9}}}, {{1, 1, 1}}},
        {"negative cell", {{"a", false}}, {{"a", {"A", -3, 0}}}, {{0, 0, 0}}},
        {"missing monitor: primary, nearest to its cell", {{"a", false}}, {{"a", {"Gone", 2, 0}}}, {{0, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayOutIcons(c.entries, c.saved, monitors, {100, 100}), c.expected);
    }
}

// DP-1 gives 1920/96 = 20 columns and 1080/100 = 10 rows; HDMI-1 gives 13 columns and 10 rows.
// That makes 200 + 130 = 330 cells for 340 icons, so the last 10 icons must share cells.
TEST(IconLayerBasics, LayoutLShapedDesktop) {
    // 1920x1080 beside 1280x1024 (top-aligned): no cell in the 56-pixel gap under the smaller one.
    const std::vector<GridMonitor> monitors{Monitor("DP-1", 0, 0, 1920, 1080, true),
                                            Monitor("HDMI-1", 1920, 0, 1280, 1024)};
    const CellSize cell{96, 100};
    EXPECT_EQ(GridColumns(monitors[0], cell), 20);
    EXPECT_EQ(GridRows(monitors[0], cell), 10);
    EXPECT_EQ(GridRows(monitors[1], cell), 10);
    std::vector<IconEntry> entries;
    for (int i = 0; i < 340; ++i) entries.push_back({"f" + std::to_string(i), false});
    const auto cells = LayOutIcons(entries, {}, monitors, cell);
    std::set<std::tuple<int, int, int>> used;
    // Every cell must fit wholly inside its own monitor, which keeps icons out of the gap below
    // the smaller monitor.
    for (const GridCell& c : cells) {
        const GridMonitor& m = monitors[std::size_t(c.monitor)];
        EXPECT_LT(m.y + (c.row + 1) * cell.height, m.y + m.height + 1);
        EXPECT_LT(m.x + (c.column + 1) * cell.width, m.x + m.width + 1);
        used.insert({c.monitor, c.column, c.row});
    }
    EXPECT_EQ(used.size(), 200u + 130u) << "both grids filled";
    EXPECT_EQ(cells.back(), cells[cells.size() - 2]) << "a full desktop shares a cell rather than leave the screen";
}

TEST(IconLayerBasics, LayoutWithoutMonitors) {
    // Without monitors, every icon gets the cell {0,0,0}.
    EXPECT_EQ(LayOutIcons({{"a", false}}, {}, {}, {100, 100}), (std::vector<GridCell>{{0, 0, 0}}));
}

// previous and current map names to inodes before and after a scan. A saved position moves only to
// a name that is new and holds the same nonzero inode.
TEST(IconLayerBasics, RenamesReKeyPositions) {
    using Inodes = std::map<std::string, std::uint64_t>;
    const SavedCell cell{"A", 3, 4};
    struct Case {
        const char* name;
        Inodes previous, current;
        std::vector<std::string> positioned; // names holding a position afterwards
    };
    const std::vector<Case> cases{
        {"renamed outside: the position follows", {{"a", 7}}, {{"b", 7}}, {"b"}},
        {"atomic save: new inode, same name, kept by name", {{"a", 7}}, {{"a", 9}}, {"a"}},
        {"deleted: the record stays (the file may come back)", {{"a", 7}}, {}, {"a"}},
        {"a new file with another inode takes nothing", {{"a", 7}}, {{"b", 8}}, {"a"}},
        {"a name already there is no rename target", {{"a", 7}, {"b", 1}}, {{"b", 7}}, {"a"}},
        {"an unknown inode does not match", {{"a", 0}}, {{"b", 0}}, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, SavedCell> positions{{"a", cell}};
        ReKeyPositions(c.previous, c.current, positions);
        std::vector<std::string> names;
        // positions is a std::map, so the names come out sorted and can be compared with the
        // expected list.
        for (const auto& [name, saved] : positions) {
            names.push_back(name);
            EXPECT_EQ(saved.column, 3);
            EXPECT_EQ(saved.row, 4);
        }
        EXPECT_EQ(names, c.positioned);
    }
}

// Offsets are in pixels, and only the moving icons appear in the result. A 450 px shift carries a
// and b from A's first column into B's column 1, while 30,20 leaves d in its cell.
TEST(IconLayerBasics, MultiIconMoves) {
    const std::vector<GridMonitor> monitors{Monitor("A", 0, 0, 400, 300, true), Monitor("B", 400, 0, 200, 300)};
    const CellSize cell{100, 100}; // A: 4 x 3, B: 2 x 3
    const std::vector<PlacedIcon> icons{{"a", {0, 0, 0}}, {"b", {0, 0, 1}}, {"c", {0, 1, 0}}, {"d", {0, 3, 2}}};
    using Moved = std::map<std::string, GridCell>;
    struct Case {
        const char* name;
        std::set<std::string> moving;
        int dx, dy;
        Moved expected;
    };
    const std::vector<Case> cases{
        {"one icon one cell right onto a free cell", {"b"}, 100, 0, {{"b", {0, 1, 1}}}},
        {"two keep their offset", {"a", "b"}, 200, 0, {{"a", {0, 2, 0}}, {"b", {0, 2, 1}}}},
        {"onto a taken cell: the nearest free one", {"d"}, -200, -200, {{"d", {0, 1, 1}}}},
        {"over to the other monitor", {"a", "b"}, 450, 0, {{"a", {1, 1, 0}}, {"b", {1, 1, 1}}}},
        {"past the edge: clamped to the grid", {"a"}, -500, -500, {{"a", {0, 0, 0}}}},
        {"a moved group does not block itself", {"a", "c"}, 100, 0, {{"a", {0, 1, 0}}, {"c", {0, 2, 0}}}},
        {"small moves stay in the cell", {"d"}, 30, 20, {{"d", {0, 3, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Moved moved = MoveIcons(icons, c.moving, monitors, cell, c.dx, c.dy);
        ASSERT_EQ(moved.size(), c.expected.size());
        for (const auto& [name, target] : c.expected) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(moved.count(name));
            EXPECT_EQ(moved.at(name), target);
        }
    }
}

} // namespace
} // namespace corvanne::app
