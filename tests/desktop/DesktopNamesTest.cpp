/*
 * Table-driven checks of the pure name helpers: ClashFreeName picking a free copy name,
 * ValidateRename, IsTrustedLauncher, and ReKeyPositions carrying saved grid cells across renames.
 * Nothing here touches the file system. Existence is handed in as a callback and inode scans as
 * literal tables, so each case states everything the function sees.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GridCellPrinting.h"
#include "desktop/DesktopNames.h"

namespace corvanne::desktop {
namespace {

// Walks the whole string from its first byte. Each lead byte gives a length: 110xxxxx means two
// bytes, 1110xxxx three and 11110xxx four. That many bytes must follow, each of the form 10xxxxxx.
// A stray continuation byte or a sequence cut off by the end returns false.
bool validUtf8Ending(const std::string& s) {
    // No character cut in two: the byte before the suffix is not a lead or continuation left alone.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > s.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST(DesktopNamesTest, ClashFreeNames) {
    struct Case {
        const char* name;
        std::string wanted;
        std::set<std::string> existing;
        bool isDirectory;
        std::string expected;
    };
    // The number goes before the extension, which for files starts at the first dot after any
    // leading one: x.tar.gz becomes x (2).tar.gz and .config.json becomes .config (2).json.
    // Folders, bare hidden names and names with a trailing dot get the suffix at the very end. A
    // bracket holding no number stays part of the stem. An existing (N) counts on from N+1,
    // skipping numbers already taken.
    const std::vector<Case> cases = {
        {"free names stay", "a.txt", {}, false, "a.txt"},
        {"first copy", "a.txt", {"a.txt"}, false, "a (2).txt"},
        {"a numbered copy counts on", "a (2).txt", {"a.txt", "a (2).txt"}, false, "a (3).txt"},
        {"taken numbers are skipped", "a.txt", {"a.txt", "a (2).txt", "a (3).txt"}, false, "a (4).txt"},
        {"double extension", "x.tar.gz", {"x.tar.gz"}, false, "x (2).tar.gz"},
        {"no extension", "README", {"README"}, false, "README (2)"},
        {"a hidden name is not an extension", ".hidden", {".hidden"}, false, ".hidden (2)"},
        {"a hidden name with an extension", ".config.json", {".config.json"}, false, ".config (2).json"},
        {"a folder has no extension", "v1.2", {"v1.2"}, true, "v1.2 (2)"},
        {"a bracket that is not a counter", "a (b).txt", {"a (b).txt"}, false, "a (b) (2).txt"},
        {"a trailing dot", "notes.", {"notes."}, false, "notes. (2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto exists = [&](const std::string& n) { return c.existing.contains(n); };
        EXPECT_EQ(ClashFreeName(c.wanted, exists, c.isDirectory), c.expected);
    }
}

TEST(DesktopNamesTest, ClashFreeNamesStayWithinTheLengthLimit) {
    // 126 two-byte characters and ".txt": 256 bytes would be over the limit with any suffix.
    std::string longName;
    // Each appended pair of bytes is one two-byte UTF-8 character, so cutting the stem after an
    // odd number of its bytes would leave half a character.
    for (int i = 0; i < 125; ++i) longName += "\xc3\xa9";
    longName += ".txt";
    ASSERT_LE(longName.size(), kMaxFileNameBytes);
    // isDirectory is left at its default, and only the long name itself exists. The first copy
    // number is therefore wanted, but the stem must shrink to make room for the suffix.
    const auto name = ClashFreeName(longName, [&](const std::string& n) { return n == longName; });
    ASSERT_TRUE(name);
    EXPECT_LE(name->size(), kMaxFileNameBytes);
    // The suffix and the extension survive whole and only the stem is shortened; validUtf8Ending
    // checks that the cut fell on a character boundary.
    EXPECT_TRUE(name->ends_with(" (2).txt"));
    EXPECT_TRUE(validUtf8Ending(*name));

    // A callback that reports every name taken makes ClashFreeName give up with nullopt after a
    // bounded number of tries.
    EXPECT_EQ(ClashFreeName("a.txt", [](const std::string&) { return true; }), std::nullopt)
        << "gives up rather than loop forever";
}

TEST(DesktopNamesTest, RenameValidation) {
    struct Case {
        const char* name;
        std::string typed;
        bool valid;
    };
    // Spaces around a name are kept. A name made only of spaces, ".", "..", a slash, a NUL, a
    // newline, or more than 255 bytes is refused. 255 one-byte characters is the longest name
    // accepted.
    const std::vector<Case> cases = {
        {"plain", "report.txt", true},
        {"spaces around are kept", " spaced ", true},
        {"hidden", ".hidden", true},
        {"unicode",
         "\xc3\xbc"
         "n\xc3\xaf"
         "code",
         true},
        {"255 bytes", std::string(255, 'a'), true},
        {"empty", "", false},
        {"only spaces", "   ", false},
        {"dot", ".", false},
        {"dot dot", "..", false},
        {"slash", "a/b", false},
        {"NUL", std::string("a\0b", 3), false},
        {"new line", "line\nbreak", false},
        {"256 bytes", std::string(256, 'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = ValidateRename(c.typed);
        // ValidateRename returns nullopt for an acceptable name and a message otherwise; the
        // message is printed on failure and must not be empty.
        EXPECT_EQ(!problem.has_value(), c.valid) << problem.value_or("");
        if (problem) {
            EXPECT_FALSE(problem->empty());
        }
    }
}

TEST(DesktopNamesTest, TrustedLaunchers) {
    // An own launcher must have the uid passed to IsTrustedLauncher; a uid of 0 marks someone
    // else's file.
    constexpr std::uint32_t kUser = 1000;
    struct Case {
        const char* name;
        LauncherFacts facts;
        bool trusted;
    };
    // Only a regular file owned by that uid with the owner's execute bit set gets true. 0655 has
    // execute for group and others but not for the owner. A symlink fails even at 0777.
    const std::vector<Case> cases = {
        {"own, owner-executable", {true, false, kUser, 0755}, true},
        {"own, only the owner may execute", {true, false, kUser, 0700}, true},
        {"own, not executable", {true, false, kUser, 0644}, false},
        {"own, executable by others only", {true, false, kUser, 0655}, false},
        {"someone else's", {true, false, 0, 0755}, false},
        {"a symlink", {false, true, kUser, 0777}, false},
        {"a folder", {false, false, kUser, 0755}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTrustedLauncher(c.facts, kUser), c.trusted);
    }
}

TEST(DesktopNamesTest, PositionsFollowRenames) {
    struct Case {
        const char* name;
        InodeScan previous;
        InodeScan current;
        IconCells positions;
        IconCells expected;
    };
    const GridCell p1{"DP-1", 0, 1}, p2{"DP-1", 3, 2};
    // A position moves only when one inode links one vanished name to one new name. A rename moves
    // it. A name still present keeps its own cell, as in the atomic save, the swap and the
    // temporary renamed over the file. A new name that already has a cell keeps it. An inode now
    // under two names moves nothing. A deleted file's record stays in the result.
    const std::vector<Case> cases = {
        {"a rename carries the position", {{"a", 10}}, {{"b", 10}}, {{"a", p1}}, {{"b", p1}}},
        {"an atomic save (new inode) keeps it by name", {{"a", 10}}, {{"a", 11}}, {{"a", p1}}, {{"a", p1}}},
        {"an editor's temporary renamed over the file",
         {{"a", 10}, {"a.tmp", 11}},
         {{"a", 11}},
         {{"a", p1}, {"a.tmp", p2}},
         {{"a", p1}, {"a.tmp", p2}}},
        {"a new name with its own position keeps it",
         {{"a", 10}},
         {{"b", 10}},
         {{"a", p1}, {"b", p2}},
         {{"a", p1}, {"b", p2}}},
        {"hard links are not guessed at", {{"a", 10}}, {{"b", 10}, {"c", 10}}, {{"a", p1}}, {{"a", p1}}},
        {"a deleted file's record stays", {{"a", 10}, {"b", 11}}, {{"b", 11}}, {{"a", p1}}, {{"a", p1}}},
        {"two renames at once",
         {{"a", 10}, {"b", 11}},
         {{"b2", 11}, {"a2", 10}},
         {{"a", p1}, {"b", p2}},
         {{"a2", p1}, {"b2", p2}}},
        {"a swap keeps positions by name",
         {{"a", 10}, {"b", 11}},
         {{"a", 11}, {"b", 10}},
         {{"a", p1}, {"b", p2}},
         {{"a", p1}, {"b", p2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReKeyPositions(c.previous, c.current, c.positions), c.expected);
    }
}

} // namespace
} // namespace corvanne::desktop
