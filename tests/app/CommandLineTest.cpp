// The player's command line, from the outside: the built program's --help against the options it
// takes, the manual page against the same options, and what --version and mistakes answer.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <ostream>

#include "app/CommandLine.h"
#include "base/Version.h"

namespace corvanne::app {
namespace {

// The exit code stays -1 when the player times out or ends abnormally, so a test expecting 0 or 2
// fails on such a run.
struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// Starts the built player with the given arguments and waits up to 30 seconds. Output is read only
// after the process has finished. On a timeout or crash, it returns the default Outcome with exit
// code -1 and empty streams.
Outcome RunPlayer(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing here may reach a display or a running player.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The sanitizer build runs this too; Qt's process-wide state is not what it checks.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORVANNE_PLAYER_PATH), arguments);
    Outcome run;
    // waitForFinished returns false on timeout, and a non-normal exit status means a crash. In
    // both cases the child is killed and waited for, so no player is left running after the test.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Collapses every run of whitespace to one space and trims the ends. Help wrapped over lines or
// padded into columns then compares as one line: "--scene <FILE>      Play FILE" becomes "--scene
// <FILE> Play FILE".
QString Simplified(const QString& text) { return text.simplified(); }

// How --help shows an option: "-v, --verbose" or "--scene <FILE>", then its description.
QString HelpEntry(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString entry = names.join(QStringLiteral(", "));
    // The value name is added in angle brackets only for options that take a value. The single
    // space before the description matches help's column padding only after Simplified.
    if (!option.valueName().isEmpty()) entry += QStringLiteral(" <%1>").arg(option.valueName());
    return entry + QLatin1Char(' ') + option.description();
}

// A hidden option still parses. The help and manual tests skip it.
bool Hidden(const QCommandLineOption& option) { return option.flags() & QCommandLineOption::HiddenFromHelp; }

// Every option needs a description. A hidden option's description must be absent from --help. Each
// visible option must appear as its HelpEntry, and the number of option lines in --help must equal
// the number of visible options.
TEST(PlayerCommandLine, HelpDescribesEveryOption) {
    const Outcome help = RunPlayer({QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
    const QString text = Simplified(help.out);
    int visible = 0;
    for (const QCommandLineOption& option : PlayerCommandLineOptions()) {
        SCOPED_TRACE(option.names().join(QLatin1Char(',')).toStdString());
        EXPECT_FALSE(option.description().trimmed().isEmpty()) << "an option without a description";
        if (Hidden(option)) {
            EXPECT_FALSE(text.contains(option.description())) << "a hidden option is listed";
            continue;
        }
        ++visible;
        EXPECT_TRUE(text.contains(Simplified(HelpEntry(option)))) << "not in --help:\n" << help.out.toStdString();
    }
    // Options added to the parser past the list would be listed without being checked here.
    const auto listed = help.out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\s+-")));
    // Counts the lines that begin with whitespace and then a dash. This relies on each option
    // taking one such line, and on no wrapped description line starting with "-".
    EXPECT_EQ(listed.size(), visible) << help.out.toStdString();
}

// Reads the manual page as UTF-8 and looks for each visible option's last name, written in roff's
// escaped form. For example, "scene" is searched as "\-\-scene", and a name "no-audio" becomes
// "\-\-no\-audio".
TEST(PlayerCommandLine, ManualPageNamesEveryOption) {
    QFile page(QStringLiteral(CORVANNE_PLAYER_MANUAL));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    for (const QCommandLineOption& option : PlayerCommandLineOptions()) {
        if (Hidden(option)) continue;
        // Takes the last name the option was given. For an option named short-then-long, as in
        // "-v, --verbose", that is the long one.
        const QString longest = option.names().constLast();
        // roff writes each - of an option as \-.
        const QString written = (longest.size() == 1 ? QStringLiteral("\\-") : QStringLiteral("\\-\\-")) +
                                QString(longest).replace(QLatin1Char('-'), QStringLiteral("\\-"));
        EXPECT_TRUE(text.contains(written)) << "corvanne.1 does not describe " << written.toStdString();
    }
}

struct Invocation {
    const char* name;
    QStringList arguments;
    // The exit code the player must end with; 2 marks a usage mistake.
    int exitCode;
    const char* out; // a line stdout holds, or null
    const char* err; // text stderr holds, or null
};

// Makes gtest print a failing case by its name rather than as raw struct bytes.
void PrintTo(const Invocation& invocation, std::ostream* out) { *out << invocation.name; }

class PlayerInvocation : public testing::TestWithParam<Invocation> {};

TEST_P(PlayerInvocation, AnswersAndExits) {
    const Invocation& c = GetParam();
    const Outcome run = RunPlayer(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    if (c.out) {
        // Stdout is split into lines, and the expected text must equal a whole line. A version
        // line with anything added to it does not match.
        EXPECT_TRUE(run.out.split(QLatin1Char('\n')).contains(QString::fromUtf8(c.out))) << run.out.toStdString();
    }
    if (c.err) {
        // For stderr, a substring is enough.
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.err))) << run.err.toStdString();
    }
    // A usage mistake must leave stdout empty, whatever else the case expects.
    if (c.exitCode == 2) {
        EXPECT_TRUE(run.out.isEmpty()) << "a mistake prints only to stderr";
    }
}

// Kept at namespace scope so that the pointer from c_str() stored in the Version case stays valid
// for the whole run. A temporary string would leave it dangling.
const std::string kVersionLine = std::string("corvanne ") + kVersion;

// Each case's name becomes its test name through the lambda, so the names must be unique and
// usable as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    PlayerCommandLine, PlayerInvocation,
    testing::Values(
        Invocation{"Version", {QStringLiteral("--version")}, 0, kVersionLine.c_str(), nullptr},
        Invocation{"ShortHelp", {QStringLiteral("-h")}, 0, nullptr, nullptr},
        Invocation{"UnknownOption", {QStringLiteral("--bogus")}, 2, nullptr, "corvanne: error: Unknown option 'bogus'"},
        Invocation{"UnknownShortOption", {QStringLiteral("-x")}, 2, nullptr, "corvanne: error: Unknown option 'x'"},
        Invocation{"MissingValue", {QStringLiteral("--scene")}, 2, nullptr, "corvanne: error: Missing value after"},
        Invocation{"UnknownQuality",
                   {QStringLiteral("--quality"), QStringLiteral("ultra")},
                   2,
                   nullptr,
                   "corvanne: error: unknown quality \"ultra\""},
        // A mistake is reported before help is given, and before anything starts.
        Invocation{"MistakeWithHelp",
                   {QStringLiteral("--help"), QStringLiteral("--bogus")},
                   2,
                   nullptr,
                   "Unknown option 'bogus'"},
        Invocation{"MistakeBesideAControlCommand",
                   {QStringLiteral("--quit"), QStringLiteral("--bogus")},
                   2,
                   nullptr,
                   "Unknown option 'bogus'"}),
    [](const testing::TestParamInfo<Invocation>& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvanne::app
