// The folders under src/ form layers: a folder may include its own headers and those of the
// folders listed for it below, never a folder above it. Subfolders (gfx/codecs) belong to their
// top folder. A new folder must be added to the table before it can hold sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// This is one row of the layer table: a top folder under src/, and the other top folders its
// quoted includes may name first.
struct FolderLayer {
    std::string name;
    std::set<std::string> mayInclude; // besides itself
};

// "base" holds the few plain helpers every layer shares (byte order); it includes nothing.
const std::vector<FolderLayer> kLayers = {
    {"base", {}},
    {"document", {"base"}},
    {"params", {"base", "document"}},
    {"gfx", {"base"}},
    {"resources", {"base", "document", "params", "gfx"}},
    {"objects", {"base", "document", "params", "gfx", "resources"}},
    {"sound", {"base", "document", "params", "resources", "objects"}},
    {"scene", {"base", "document", "params", "gfx", "resources", "objects", "sound"}},
    {"particles", {"base", "document", "params", "gfx", "resources", "objects"}},
    {"effects", {"base", "document", "params", "gfx", "resources", "objects", "scene"}},
    {"anim3d", {"base", "document", "params", "gfx", "resources", "objects"}},
    {"desktop", {}},
    {"app",
     {"base", "document", "params", "gfx", "resources", "objects", "sound", "scene", "particles", "effects", "anim3d",
      "desktop"}},
};

// gtest calls PrintTo to show a parameter in failure output, so a failing case prints its folder
// name rather than a dump of the struct's bytes.
void PrintTo(const FolderLayer& layer, std::ostream* out) { *out << layer.name; }

// The build must define CORVANNE_SOURCE_DIR as the path of src/. Every relative path and every
// message below is taken against it.
const fs::path kSourceRoot = CORVANNE_SOURCE_DIR;

// A linear search that returns nullptr for a folder with no row. This flags folders missing from
// the table and shapes the wording of include failures.
const FolderLayer* findLayer(const std::string& folder) {
    for (const auto& layer : kLayers)
        if (layer.name == folder) return &layer;
    return nullptr;
}

bool isSourceFile(const fs::path& path) { return path.extension() == ".h" || path.extension() == ".cpp"; }

// The top folder under src/ of a source file; empty for a file directly in src/.
std::string topFolder(const fs::path& file) {
    // For example, src/gfx/codecs/Png.cpp gives gfx/codecs/Png.cpp, whose first element is gfx. A
    // file such as src/main.cpp gives a one-element path, so the element after begin is end and
    // the result is empty.
    const fs::path relative = file.lexically_relative(kSourceRoot);
    return std::next(relative.begin()) == relative.end() ? std::string() : relative.begin()->string();
}

struct Include {
    int line;
    std::string target;
};

std::vector<Include> quotedIncludes(const fs::path& file) {
    // Only quoted includes are matched, so angle-bracket includes are never checked. Spaces are
    // allowed before and after #, and the text between the quotes is captured.
    static const std::regex includeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Include> includes;
    std::ifstream in(file);
    std::string text;
    // Line numbers start at 1 so failures can be reported as file:line.
    for (int line = 1; std::getline(in, text); ++line) {
        std::smatch match;
        if (std::regex_search(text, match, includeLine)) includes.push_back({line, match[1].str()});
    }
    return includes;
}

std::vector<fs::path> sourceFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot))
        if (entry.is_regular_file() && isSourceFile(entry.path())) files.push_back(entry.path());
    // Directory iteration order is unspecified, so sorting keeps the order of failures the same on
    // every run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(IncludeLayering, SourceTreeIsFound) {
    ASSERT_TRUE(fs::is_directory(kSourceRoot)) << kSourceRoot;
    EXPECT_FALSE(sourceFiles().empty()) << "no .h or .cpp files under " << kSourceRoot;
}

TEST(IncludeLayering, EveryFolderOfSrcHasALayer) {
    for (const auto& entry : fs::directory_iterator(kSourceRoot)) {
        const std::string name = entry.path().filename().string();
        // Only the top level is scanned. A folder without a row fails, a .h or .cpp file lying
        // directly in src/ fails, and other files are ignored.
        if (entry.is_directory() && !findLayer(name))
            ADD_FAILURE() << "src/" << name << " has no place in the layer table of " << __FILE__;
        if (entry.is_regular_file() && isSourceFile(entry.path()))
            ADD_FAILURE() << "src/" << name << " is in no folder; sources belong to a folder of the layer table";
    }
}

class FolderIncludes : public testing::TestWithParam<FolderLayer> {};

TEST_P(FolderIncludes, StayWithinAllowedLayers) {
    const FolderLayer& layer = GetParam();
    SCOPED_TRACE(layer.name);
    if (!fs::is_directory(kSourceRoot / layer.name)) GTEST_SKIP() << "no src/" << layer.name << " yet";
    for (const auto& file : sourceFiles()) {
        if (topFolder(file) != layer.name) continue;
        for (const auto& include : quotedIncludes(file)) {
            // Only the part before the first slash is judged, so gfx/codecs/X.h counts as gfx. A
            // target with no slash is taken to sit beside the including file and is not checked.
            const auto slash = include.target.find('/');
            if (slash == std::string::npos) continue; // beside the including file
            const std::string target = include.target.substr(0, slash);
            if (target == layer.name || layer.mayInclude.contains(target)) continue;
            // The message says whether the forbidden target is a known folder or a name that
            // matches no folder under src/.
            ADD_FAILURE() << "src/" << file.lexically_relative(kSourceRoot).string() << ":" << include.line
                          << ": #include \"" << include.target << "\": " << layer.name << " may not include "
                          << (findLayer(target) ? target : "\"" + target + "\", which is no folder of src/");
        }
    }
}

// StayWithinAllowedLayers runs once per row of the table, and each run is named after its folder,
// such as params.
INSTANTIATE_TEST_SUITE_P(IncludeLayering, FolderIncludes, testing::ValuesIn(kLayers),
                         [](const testing::TestParamInfo<FolderLayer>& info) { return info.param.name; });

} // namespace
