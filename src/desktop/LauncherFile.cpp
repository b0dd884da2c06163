/*
 * Reads the name, icon and type from a freedesktop .desktop launcher. ReadLauncher opens the path
 * without blocking, reads at most kMaxLauncherBytes from a regular file and passes the text to
 * ParseLauncher. ParseLauncher scans only the first [Desktop Entry] group and picks the Name
 * variant that best matches the locale, ranked by localeKeys. ReadLauncherFacts separately stats
 * the path itself, without following a symlink, for its type, owner and permission bits.
 */
#include "desktop/LauncherFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <vector>

namespace corvanne::desktop {

namespace {

// Strips spaces, tabs and carriage returns at both ends, so CRLF files parse, and an all-blank
// line becomes empty.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The escapes a launcher's string values may hold.
std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone trailing backslash is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps both characters: a backslash before q stays a backslash and q.
        default: out += '\\'; out += value[i];
        }
    }
    return out;
}

// "de_DE.UTF-8@euro" -> the Name keys to try, best first.
std::vector<std::string> localeKeys(std::string_view locale) {
    // The modifier is cut first because it follows the encoding, so "de_DE.UTF-8@euro" gives
    // de_DE@euro, de_DE, de@euro and de, with the encoding dropped.
    std::string_view modifier;
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    if (const auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    std::string_view lang = locale, country;
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        lang = locale.substr(0, underscore);
        country = locale.substr(underscore + 1);
    }
    std::vector<std::string> keys;
    // C and POSIX give no keys, so only plain Name can be chosen.
    if (lang.empty() || lang == "C" || lang == "POSIX") return keys;
    const std::string l(lang), c(country), m(modifier);
    if (!c.empty() && !m.empty()) keys.push_back(l + "_" + c + "@" + m);
    if (!c.empty()) keys.push_back(l + "_" + c);
    if (!m.empty()) keys.push_back(l + "@" + m);
    keys.push_back(l);
    return keys;
}

} // namespace

std::optional<LauncherInfo> ParseLauncher(std::string_view text, std::string_view locale) {
    // Cut to the same limit ReadLauncher reads, so a direct caller gets the same bounded scan.
    if (text.size() > kMaxLauncherBytes) text = text.substr(0, kMaxLauncherBytes);
    const std::vector<std::string> keys = localeKeys(locale);
    std::size_t bestRank = keys.size() + 1; // rank of the Name found so far; keys.size() is plain Name
    bool inEntry = false, sawEntry = false;
    LauncherInfo info;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string_view line = trim(text.substr(pos, end == std::string_view::npos ? text.npos : end - pos));
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (inEntry) break; // the group ended
            // Groups before [Desktop Entry] are skipped; once inside it, the next header ends
            // parsing.
            inEntry = line == "[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "Icon")
            info.icon = unescape(value);
        else if (key == "Type")
            info.type = unescape(value);
        else if (key == "Name" && keys.size() < bestRank) {
            bestRank = keys.size();
            info.name = unescape(value);
        } else if (key.starts_with("Name[") && key.ends_with("]")) {
            // Strips the "Name[" prefix and the "]" suffix, so Name[de_DE] gives de_DE. Only ranks
            // better than the current best are searched, so when two lines have equal matches the
            // first one wins.
            const std::string_view wanted = key.substr(5, key.size() - 6);
            for (std::size_t rank = 0; rank < keys.size() && rank < bestRank; ++rank)
                if (keys[rank] == wanted) {
                    bestRank = rank;
                    info.name = unescape(value);
                    break;
                }
        }
    }
    // Text with no [Desktop Entry] header is not a launcher; a header with no keys still gives an
    // info with empty fields.
    if (!sawEntry) return std::nullopt;
    return info;
}

std::optional<LauncherInfo> ReadLauncher(const std::string& path, std::string_view locale) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    // fstat on the open descriptor checks the type of the file actually being read, not of
    // whatever the path names later.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::array<char, 8192> buffer{};
        while (text.size() < kMaxLauncherBytes) {
            const std::size_t want = std::min(buffer.size(), kMaxLauncherBytes - text.size());
            const ssize_t got = ::read(fd, buffer.data(), want);
            // End of file or a read error ends the loop, and whatever was read so far is parsed.
            if (got <= 0) break;
            text.append(buffer.data(), static_cast<std::size_t>(got));
        }
    } else {
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    return ParseLauncher(text, locale);
}

std::optional<LauncherFacts> ReadLauncherFacts(const std::string& path) {
    struct stat st {};
    // lstat describes a symlink itself rather than its target, so for a link the owner and mode
    // are the link's own.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    return LauncherFacts{S_ISREG(st.st_mode), S_ISLNK(st.st_mode), static_cast<std::uint32_t>(st.st_uid),
                         static_cast<std::uint32_t>(st.st_mode & 07777)};
}

} // namespace corvanne::desktop
