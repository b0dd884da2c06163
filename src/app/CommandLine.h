#pragma once
// The player's command line: the options --help describes, and what is settled before anything
// starts, a display among them: --help, --version, a mistake, and how much the messages say.

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <optional>
#include <vector>

namespace corvanne::app {

// Every option the player takes, in the order --help lists them; hidden ones are flagged so.
std::vector<QCommandLineOption> PlayerCommandLineOptions();
// The program's description and PlayerCommandLineOptions().
void DescribePlayerOptions(QCommandLineParser& parser);

// Parses the arguments before the player starts: sets up the messages (-v shows debug lines),
// answers --help and --version on stdout and reports a mistake on stderr. Returns the exit code
// when the program is done (0 after --help or --version, 2 after a mistake), nullopt otherwise.
std::optional<int> SettleCommandLine(int& argc, char** argv);

} // namespace corvanne::app
