/*
 * Pure rules on names with no file system access: ClashFreeName splits a taken name into stem,
 * counter and extension and tries rising counters through the caller's exists callback.
 * ValidateRename checks a typed name in a fixed order and returns the first message that applies.
 * IsTrustedLauncher tests lstat facts against a uid. DetectRenames pairs names that vanished with
 * names that appeared on the same inode between two scans, and ReKeyPositions moves saved cells
 * along those pairs.
 */
#include "desktop/DesktopNames.h"

#include <array>
#include <set>

namespace corvanne::desktop {

namespace {

// Extensions made of two parts: a copy of "x.tar.gz" is "x (2).tar.gz", not "x.tar (2).gz".
bool isDoubleExtension(std::string_view stem) {
    // ".tar" is the only inner extension; the stem must be longer than it, so "x.tar" before ".gz"
    // counts but ".tar" alone does not.
    static constexpr std::array<std::string_view, 1> kInner = {".tar"};
    for (std::string_view inner : kInner)
        if (stem.size() > inner.size() && stem.ends_with(inner)) return true;
    return false;
}

// Splits "name.ext" into "name" and ".ext"; a leading dot is part of the name, not an extension.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name, bool isDirectory) {
    if (isDirectory) return {name, {}};
    const std::size_t dot = name.rfind('.');
    // No dot, a leading dot only (".hidden") or a trailing dot ("a.") means no extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {name, {}};
    std::size_t split = dot;
    // "x.tar.gz": the last dot gives stem "x.tar", which ends in ".tar", so the split moves back
    // to give ("x", ".tar.gz").
    if (isDoubleExtension(name.substr(0, dot))) split = name.rfind('.', dot - 1);
    if (split == 0) split = dot; // ".tar.gz": the name is ".tar"
    return {name.substr(0, split), name.substr(split)};
}

// "a (7)" -> ("a", 7); anything else -> (stem, 1).
std::pair<std::string_view, long> splitCounter(std::string_view stem) {
    if (!stem.ends_with(')')) return {stem, 1};
    const std::size_t open = stem.rfind(" (");
    // " (3)" alone would leave an empty base, so it is not a counter.
    if (open == std::string_view::npos || open == 0) return {stem, 1};
    const std::string_view digits = stem.substr(open + 2, stem.size() - open - 3);
    // More than six digits or a leading zero is not a counter: "a (07)" stays whole, so its copy
    // is "a (07) (2)".
    if (digits.empty() || digits.size() > 6 || digits.front() == '0') return {stem, 1};
    long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return {stem, 1};
        value = value * 10 + (c - '0');
    }
    // "a (7)" gives base "a" and 7; the caller then tries 8 upwards.
    return {stem.substr(0, open), value};
}

// The longest prefix of `text` within `bytes` that does not cut a UTF-8 character.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

} // namespace

std::optional<std::string> ClashFreeName(std::string_view name, const std::function<bool(const std::string&)>& exists,
                                         bool isDirectory) {
    // A free name is returned unchanged, with no counter.
    if (!exists(std::string(name))) return std::string(name);
    const auto [stem, extension] = splitExtension(name, isDirectory);
    const auto [base, counter] = splitCounter(stem);
    constexpr long kMaxTries = 10000;
    // Counting resumes after the name's own counter: "a (2).txt" tries "a (3).txt" first, a plain
    // name starts at 2.
    for (long n = counter + 1; n <= counter + kMaxTries; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")" + std::string(extension);
        // When the suffix alone fills the byte limit no stem can fit.
        if (suffix.size() >= kMaxFileNameBytes) return std::nullopt;
        // The base is cut so base plus suffix stays within kMaxFileNameBytes; a longer counter may
        // cut it further.
        std::string candidate(utf8Prefix(base, kMaxFileNameBytes - suffix.size()));
        if (candidate.empty()) return std::nullopt;
        candidate += suffix;
        if (!exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> ValidateRename(std::string_view name) {
    // Also catches the empty string, for which find_first_not_of finds nothing.
    if (name.find_first_not_of(' ') == std::string_view::npos) return "The name cannot be empty.";
    if (name == "." || name == "..") return "\"" + std::string(name) + "\" is not a usable name.";
    if (name.find('/') != std::string_view::npos) return "The name cannot contain \"/\".";
    // Bytes below 0x20 and DEL; UTF-8 bytes from 0x80 up pass.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "The name cannot contain control characters such as line breaks.";
    if (name.size() > kMaxFileNameBytes) return "The name is too long.";
    return std::nullopt;
}

bool IsTrustedLauncher(const LauncherFacts& facts, std::uint32_t uid) {
    // 0100 octal is the owner-execute bit of st_mode.
    constexpr std::uint32_t kOwnerExecute = 0100;
    return facts.isRegular && !facts.isSymlink && facts.ownerUid == uid && (facts.mode & kOwnerExecute) != 0;
}

std::vector<std::pair<std::string, std::string>> DetectRenames(const InodeScan& previous, const InodeScan& current) {
    // Inodes of names that are new in this scan, and how many new names each has.
    std::map<std::uint64_t, std::vector<std::string_view>> newNamesByInode;
    for (const auto& [name, inode] : current)
        if (!previous.contains(name)) newNamesByInode[inode].push_back(name);
    std::vector<std::pair<std::string, std::string>> renames;
    std::set<std::uint64_t> usedInodes;
    for (const auto& [name, inode] : previous) {
        if (current.contains(name)) continue;
        const auto found = newNamesByInode.find(inode);
        // Only an inode with exactly one new name is paired; two new names on one inode are not
        // guessed between.
        if (found == newNamesByInode.end() || found->second.size() != 1) continue;
        if (!usedInodes.insert(inode).second) continue; // two old names with one inode: a hard link
        renames.emplace_back(name, std::string(found->second.front()));
    }
    // An inode that two vanished names shared is ambiguous: drop both.
    std::map<std::uint64_t, int> vanishedPerInode;
    for (const auto& [name, inode] : previous)
        if (!current.contains(name)) ++vanishedPerInode[inode];
    std::erase_if(renames,
                  [&](const auto& rename) { return vanishedPerInode[previous.find(rename.first)->second] > 1; });
    return renames;
}

IconCells ReKeyPositions(const InodeScan& previous, const InodeScan& current, IconCells positions) {
    for (const auto& [from, to] : DetectRenames(previous, current)) {
        const auto found = positions.find(from);
        // Skipped when the old name had no position, or the new name already has its own.
        if (found == positions.end() || positions.contains(to)) continue;
        GridCell cell = found->second;
        positions.erase(found);
        positions.emplace(to, std::move(cell));
    }
    return positions;
}

} // namespace corvanne::desktop
