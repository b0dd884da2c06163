// Every class a scene document may name, with the registry that makes it and whether this build
// has it yet. The programs list what they register (--list-classes); the lists must agree with the
// table both ways, so a newly built class has to be marked built here, and a class marked built
// cannot silently drop out of a program (a library not linked whole, a lost registration line).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Registry names exactly as the programs print them in the first column of --list-classes; the
// comparisons are exact.
constexpr std::string_view kLayer = "layer";
constexpr std::string_view kSlideContainer = "slide container";
constexpr std::string_view kObject = "object";

// A NotYet class must not be registered by any program; a Built class must be registered by each
// program in the build.
enum class Progress { Built, NotYet };
// Short aliases keep the table rows readable.
constexpr Progress Built = Progress::Built;
constexpr Progress NotYet = Progress::NotYet;

struct StoredClass {
    std::string_view name; // as the document stores it, misspellings included
    std::string_view registry;
    Progress progress;
};

// Each name appears once (checked below); the table holds 63 rows: 7 layers, 1 slide container and
// 55 objects.
constexpr std::array kStoredClasses = {
    // Layers.
    StoredClass{"DS_2D_Light", kLayer, Built},
    StoredClass{"DS_FlameLight", kLayer, Built},
    StoredClass{"DS_GlassBallLight", kLayer, Built},
    StoredClass{"DS_MatrixCodeLight", kLayer, Built},
    StoredClass{"FakeUndervater", kLayer, Built},
    StoredClass{"FakeLake2D", kLayer, Built},
    StoredClass{"DS_WaterRingLight", kLayer, Built},
    // Slide containers.
    StoredClass{"DS_SlideContainer", kSlideContainer, Built},
    // Particle systems.
    StoredClass{"DS_GodRayConstructor", kObject, Built},
    StoredClass{"DS_SparkleConstructor", kObject, Built},
    StoredClass{"DS_FlowConstructor", kObject, Built},
    StoredClass{"DS_FishConstructor", kObject, Built},
    StoredClass{"DS_GhostConstructor", kObject, Built},
    StoredClass{"DS_FogConstructor", kObject, Built},
    StoredClass{"DS_LightingConstructor", kObject, Built},
    StoredClass{"DS_GrassConstructor", kObject, Built},
    StoredClass{"DS_RainConstructor", kObject, Built},
    StoredClass{"DS_StatObjConstructor", kObject, Built},
    StoredClass{"DS_FlowerConstructor", kObject, Built},
    StoredClass{"DS_BirdConstructor", kObject, Built},
    StoredClass{"DS_DischargeConstructor", kObject, Built},
    StoredClass{"DS_DischargeFXConstructor", kObject, Built},
    StoredClass{"DS_ExplosionConstructor", kObject, Built},
    // Text objects.
    StoredClass{"DS_StaticTextConstructor", kObject, Built},
    StoredClass{"DS_ScrollingTextConstructor", kObject, Built},
    StoredClass{"DS_TextLinkConstructor", kObject, Built},
    // Particle generators.
    StoredClass{"DS_Bling", kObject, Built},
    StoredClass{"DS_CustomAirBrush", kObject, Built},
    StoredClass{"DS_TwinklingStars", kObject, Built},
    StoredClass{"DS_Aurora", kObject, Built},
    StoredClass{"DS_AnimatedFont", kObject, Built},
    StoredClass{"DS_FallingStars", kObject, Built},
    StoredClass{"DS_FireworkSimple", kObject, Built},
    StoredClass{"DS_LightningGN", kObject, Built},
    StoredClass{"DS_Plant", kObject, Built},
    StoredClass{"DS_RadialRays", kObject, Built},
    StoredClass{"DS_Smoke", kObject, Built},
    StoredClass{"DS_StaticAnimation", kObject, Built},
    StoredClass{"DS_BrownAnimation", kObject, Built},
    StoredClass{"DS_PathAnimtion", kObject, Built},
    // Screen effects.
    StoredClass{"DS_BackgroundCopy", kObject, Built},
    StoredClass{"DS_WavesFX", kObject, Built},
    StoredClass{"DS_LightFX", kObject, Built},
    StoredClass{"DS_PatternBrush", kObject, Built},
    StoredClass{"DS_PatternBrushC", kObject, Built},
    StoredClass{"DS_WaterFX", kObject, Built},
    StoredClass{"DS_MoveFX", kObject, Built},
    StoredClass{"DS_FireFX", kObject, Built},
    StoredClass{"DS_ExpandFX", kObject, Built},
    StoredClass{"DS_RadialWaveFX", kObject, Built},
    StoredClass{"DS_RotationFX", kObject, Built},
    StoredClass{"DS_WaterfallFX", kObject, Built},
    StoredClass{"DS_BendFX", kObject, Built},
    StoredClass{"DS_LightFX_II", kObject, Built},
    StoredClass{"DS_CloudFX", kObject, Built},
    StoredClass{"DS_PerspectiveFX", kObject, Built},
    StoredClass{"DS_RainOnGlass", kObject, Built},
    StoredClass{"DS_DayToNight", kObject, Built},
    // 3D objects.
    StoredClass{"DS_ButterflyConstructor", kObject, Built},
    StoredClass{"DS_ClockConstructor", kObject, Built},
    StoredClass{"DS_3D_in_2D_array_Constructor", kObject, Built},
    // Sounds.
    StoredClass{"DS_MP3_Constructor", kObject, Built},
    StoredClass{"DS_WAV_Constructor", kObject, Built},
};

// Linear search by exact name; nullptr when the class is not in the table.
const StoredClass* findStoredClass(std::string_view name) {
    const auto it = std::find_if(kStoredClasses.begin(), kStoredClasses.end(),
                                 [name](const StoredClass& c) { return c.name == name; });
    return it == kStoredClasses.end() ? nullptr : &*it;
}

// An empty registry counts across all registries; builtOnly restricts the count to Built rows, so
// countClasses({}, true) counts every built class.
std::size_t countClasses(std::string_view registry, bool builtOnly) {
    return std::count_if(kStoredClasses.begin(), kStoredClasses.end(), [&](const StoredClass& c) {
        return (registry.empty() || c.registry == registry) && (!builtOnly || c.progress == Built);
    });
}

TEST(ClassTable, HoldsEachStoredClassOnceInItsRegistry) {
    std::set<std::string_view> names;
    // insert's second member is false for a name already seen, which flags a duplicate row.
    for (const auto& c : kStoredClasses) EXPECT_TRUE(names.insert(c.name).second) << c.name << " is listed twice";
    // The fixed counts make adding or removing a row an explicit change to this test as well.
    EXPECT_EQ(countClasses(kLayer, false), 7u);
    EXPECT_EQ(countClasses(kSlideContainer, false), 1u);
    EXPECT_EQ(countClasses(kObject, false), 55u);
}

struct Program {
    std::string name;
    std::string path; // empty: not in this build
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// exitCode stays -1 when the program could not be started or did not exit normally.
struct Listing {
    int exitCode = -1;
    std::vector<std::string> lines;
};

Listing listClasses(const std::string& path) {
    Listing listing;
    // The path comes from the build; quoted for the shell in case the build directory has spaces.
    const std::string command = "'" + path + "' --list-classes";
    // popen runs the command through the shell and gives a stream of its standard output.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return listing;
    std::string line;
    // Output is read one character at a time and split at newlines; a last line without a newline
    // is kept below.
    for (int ch; (ch = std::fgetc(pipe)) != EOF;) {
        if (ch == '\n') {
            listing.lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(static_cast<char>(ch));
        }
    }
    if (!line.empty()) listing.lines.push_back(std::move(line));
    const int status = pclose(pipe);
    // pclose returns a wait status; only a normal exit yields the program's exit code, and ending
    // by a signal gives -1.
    listing.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return listing;
}

class RegisteredClasses : public testing::TestWithParam<Program> {};

TEST_P(RegisteredClasses, MatchTheClassTable) {
    const Program& program = GetParam();
    SCOPED_TRACE(program.name);
    if (program.path.empty()) GTEST_SKIP() << program.name << " is not part of this build";

    const Listing listing = listClasses(program.path);
    // ASSERT returns from the test on failure, so no line of a failed listing is checked.
    ASSERT_EQ(listing.exitCode, 0) << program.name << " --list-classes failed (" << program.path << ")";

    // Registry of each class the program registers.
    std::map<std::string, std::string> registered;
    for (const auto& line : listing.lines) {
        // Lines are split at the first tab; everything after it, further tabs included, becomes
        // the class name.
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            ADD_FAILURE() << program.name << " printed a line that is not REGISTRY<tab>CLASS: \"" << line << "\"";
            continue;
        }
        const std::string registry = line.substr(0, tab), name = line.substr(tab + 1);
        // emplace keeps the first registry for a repeated name, so registered[name] in the message
        // reports where it first appeared.
        if (!registered.emplace(name, registry).second)
            ADD_FAILURE() << program.name << " lists " << name << " twice (in the " << registered[name] << " and the "
                          << registry << " registry)";
    }

    // First direction: every class the program registers must be in the table, under the same
    // registry, and marked Built.
    for (const auto& [name, registry] : registered) {
        const StoredClass* stored = findStoredClass(name);
        if (!stored) {
            ADD_FAILURE() << program.name << " registers " << name << " in the " << registry
                          << " registry, but the class table holds no such stored class";
        } else if (stored->registry != registry) {
            ADD_FAILURE() << program.name << " registers " << name << " in the " << registry
                          << " registry; documents read it through the " << stored->registry << " registry";
        } else if (stored->progress == NotYet) {
            ADD_FAILURE() << program.name << " registers " << name
                          << ", which the class table marks not built yet: mark it Built in " << __FILE__;
        }
    }
    // Other direction: every Built class must be registered by the program; NotYet classes may be
    // absent.
    for (const auto& stored : kStoredClasses) {
        if (stored.progress == Built && !registered.contains(std::string(stored.name)))
            ADD_FAILURE() << program.name << " does not register " << stored.name << " (" << stored.registry
                          << " registry), which the class table marks built";
    }

    // The summary is printed only for a program whose checks all passed; countClasses({}, true)
    // counts built classes over all registries.
    if (!HasFailure()) {
        std::cout << program.name << ": " << countClasses({}, true) << " of " << kStoredClasses.size()
                  << " classes built (layers " << countClasses(kLayer, true) << " of " << countClasses(kLayer, false)
                  << ", slide containers " << countClasses(kSlideContainer, true) << " of "
                  << countClasses(kSlideContainer, false) << ", objects " << countClasses(kObject, true) << " of "
                  << countClasses(kObject, false) << ")\n";
    }
}

// The paths come from the CORVANNE_PLAYER_PATH and CORVANNE_RENDER_PATH macros set by the build;
// an empty one makes that program's test skip.
INSTANTIATE_TEST_SUITE_P(ClassTable, RegisteredClasses,
                         testing::Values(Program{"corvanne", CORVANNE_PLAYER_PATH},
                                         Program{"corvanne-render", CORVANNE_RENDER_PATH}),
                         [](const testing::TestParamInfo<Program>& info) {
                             std::string name = info.param.name;
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so "corvanne-render" becomes "corvanne_render".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
