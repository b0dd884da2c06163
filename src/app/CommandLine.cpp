/*
 * Builds the player's option list, registers it on a QCommandLineParser and runs one early parse
 * of argv before the rest of the program starts. SettleCommandLine relies on
 * DescribePlayerOptions, which relies on PlayerCommandLineOptions, so the accepted options and the
 * help text come from the same list. The early parse sets up logging and answers --help, --version
 * and parse errors itself, returning an exit code for them, or nullopt when the player should go
 * on.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "app/Log.h"
#include "base/Version.h"

namespace corvanne::app {

std::vector<QCommandLineOption> PlayerCommandLineOptions() {
    // Every name and description below is an ASCII literal, so a Latin-1 conversion is enough.
    const auto text = [](const char* latin1) { return QString::fromLatin1(latin1); };
    // -d is built apart from the list so that it can carry HiddenFromHelp: the parser still
    // accepts it, but helpText() leaves it out.
    QCommandLineOption delayed(text("d"), text("Starts five seconds later (the session's autostart entry)."));
    delayed.setFlags(QCommandLineOption::HiddenFromHelp);
    // The order here is the order --help prints; an entry with a third string takes a value, and
    // that string names the value in the help text.
    return {
        {{text("h"), text("help")}, text("Describes the options, then exits.")},
        {text("version"), text("Prints the version, then exits.")},
        {text("scene"), text("Plays a scene document file; a running player switches to it."), text("FILE")},
        {text("window"), text("Plays in an ordinary window.")},
        {text("quality"), text("Render quality for this run: automatic, full, balanced or economy (not stored)."),
         text("QUALITY")},
        {text("platform"),
         text("Where the wallpaper goes: x11 (a desktop window) or wayland (the background layer of a compositor "
              "with layer-shell). Chosen from the session when not given."),
         text("PLATFORM")},
        {text("quit"), text("Ends the running player.")},
        {text("suspend"), text("Pauses the running player.")},
        {text("resume"), text("Resumes the paused player.")},
        {text("status"), text("Prints the running player's state: playing or suspended, the scene, frames per second "
                              "and the render scale.")},
        {text("list-classes"), text("Prints every registered document class as REGISTRY<tab>CLASS.")},
        {{text("v"), text("verbose")}, text("Adds detail to the messages on stderr.")},
        delayed,
    };
}

void DescribePlayerOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Corvanne animated desktop wallpaper"));
    // Every option is registered here, the hidden -d among them, so a parse with this parser
    // accepts all of them.
    for (const QCommandLineOption& option : PlayerCommandLineOptions()) parser.addOption(option);
    // FILE is only described here for the help text; this function reads no positional argument.
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A scene document to play, as --scene FILE."),
                                 QStringLiteral("[FILE]"));
}

std::optional<int> SettleCommandLine(int& argc, char** argv) {
    QStringList arguments;
    // QCommandLineParser::parse takes a QStringList, and argv is in the locale's 8-bit encoding;
    // argv[0] stays in the list because the parser takes the first entry as the program name.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    DescribePlayerOptions(parser);
    // parse() reports an unknown option or a missing value as false instead of exiting, so the
    // mistake can be logged and turned into exit code 2 below.
    const bool parsed = parser.parse(arguments);
    // Logging is set up before any Log call below; after a failed parse, verbose counts as off.
    SetUpLogging(parsed && parser.isSet(QStringLiteral("verbose")));
    if (!parsed) {
        Log(LogLevel::Error, parser.errorText() + QStringLiteral(" (corvanne --help describes the options)"));
        // 2 marks a command-line mistake, where --help and --version return 0.
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // The usage line names the program as it was started, which the parser takes from the application.
        QCoreApplication application(argc, argv);
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        // kVersion is printed as a C string through %s, on stdout like the help text.
        std::printf("corvanne %s\n", kVersion);
        return 0;
    }
    // A Debug line, so it appears only with -v.
    Log(LogLevel::Debug,
        QStringLiteral("corvanne %1 on Qt %2").arg(QLatin1String(kVersion), QLatin1String(qVersion())));
    // nullopt tells the caller to go on starting the player.
    return std::nullopt;
}

} // namespace corvanne::app
