#pragma once
// The rules for names and trust on the desktop folder: free names for copies, checks on a name a
// user types, which launchers may run, and how positions follow files that were renamed.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/IconGrid.h"

namespace corvanne::desktop {

// The longest file name Linux file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// `name` when no file has it, else the first free "stem (N).ext": "a.txt" -> "a (2).txt",
// "a (2).txt" -> "a (3).txt", "x.tar.gz" -> "x (2).tar.gz", ".hidden" -> ".hidden (2)". A folder's
// name has no extension ("v1.2" -> "v1.2 (2)"). The stem is shortened (at a UTF-8 character
// boundary) to keep the name within kMaxFileNameBytes. nullopt when no free name is found within a
// bounded number of tries.
std::optional<std::string> ClashFreeName(std::string_view name, const std::function<bool(const std::string&)>& exists,
                                         bool isDirectory = false);

// Why a name typed for a rename cannot be a file name, or nullopt when it can. Refused: empty,
// only spaces, "." and "..", a '/', control characters (NUL, new lines), more than
// kMaxFileNameBytes bytes. Leading and trailing spaces are kept: they are legal and the user typed
// them.
std::optional<std::string> ValidateRename(std::string_view name);

// What lstat says about a launcher.
struct LauncherFacts {
    bool isRegular = false;
    bool isSymlink = false;
    std::uint32_t ownerUid = 0;
    std::uint32_t mode = 0; // st_mode permission bits
};

// A launcher runs only when it is a regular file (not through a symlink), owned by the user, and
// executable by its owner: someone else's file, or one that arrived by download, is only shown.
bool IsTrustedLauncher(const LauncherFacts& facts, std::uint32_t uid);

using InodeScan = std::map<std::string, std::uint64_t, std::less<>>; // file name -> inode

// Renames between two scans of the folder: a name that vanished while a name that was not there
// before appeared with its inode. Hard links (one inode, several new names) are not guessed at.
std::vector<std::pair<std::string, std::string>> DetectRenames(const InodeScan& previous, const InodeScan& current);

// Positions after the renames between two scans: a renamed file keeps its position under its new
// name (unless the new name has its own). An atomic save (same name, new inode) keeps the
// position by name. Records of vanished files are kept.
IconCells ReKeyPositions(const InodeScan& previous, const InodeScan& current, IconCells positions);

} // namespace corvanne::desktop
