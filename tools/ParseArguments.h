#pragma once
// The tools' command lines, parsed by CLI11 with the player's conventions: --version prints the
// project's version, and a mistake exits with status 2.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "base/Version.h"

namespace corvanne::tools {

inline void AddVersionFlag(CLI::App& app, const std::string& program) {
    app.set_version_flag("--version", program + " " + kVersion, "Print the version, then exit");
}

// The exit code when the program is done after parsing (--help, --version, a mistake), else nullopt.
inline std::optional<int> ParseArguments(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints the help, the version or the mistake, and says whether it was one.
        return app.exit(e) == 0 ? 0 : 2;
    }
    return std::nullopt;
}

} // namespace corvanne::tools
