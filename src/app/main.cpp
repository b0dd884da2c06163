// corvanne: the wallpaper player.
//
//   corvanne [--scene FILE] [--window] [--quality Q]
//                                          play (replacing a player already running)
//   corvanne -d                            the same, five seconds later (session autostart)
//   corvanne --quit | --suspend | --resume control the running player
//   corvanne --list-classes                prints the document classes this build can read

#include <QApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "app/ControlChannel.h"
#include "app/DesktopIconLayer.h"
#include "app/PauseRules.h"
#include "app/PlayerController.h"
#include "app/QuitSignals.h"
#include "app/ScenePlayer.h"
#include "app/SettingsDialog.h"
#include "app/SettingsStore.h"
#include "app/TrayIcon.h"
#include "document/DsString.h"
#include "document/Registries.h"
#include "scene/Document.h"

using namespace corvanne::app;

namespace {

constexpr int kControlTimeoutMs = 5000;
constexpr unsigned long kAutostartDelayMs = 5000;

struct Options {
    bool quit = false, suspend = false, resume = false, window = false;
    QString scene;
};

void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Corvanne animated desktop wallpaper"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("quit"), QStringLiteral("Ends the running player.")});
    parser.addOption({QStringLiteral("suspend"), QStringLiteral("Pauses the running player.")});
    parser.addOption({QStringLiteral("resume"), QStringLiteral("Resumes the paused player.")});
    parser.addOption({QStringLiteral("scene"), QStringLiteral("Plays a scene document file."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("window"), QStringLiteral("Plays in an ordinary window.")});
    parser.addOption({QStringLiteral("quality"),
                      QStringLiteral("Render quality for this run: automatic, full, balanced or economy (not stored)."),
                      QStringLiteral("QUALITY")});
    parser.addOption({QStringLiteral("list-classes"),
                      QStringLiteral("Prints every registered document class as REGISTRY<tab>CLASS.")});
    QCommandLineOption delayed(QStringLiteral("d"), QStringLiteral("Starts five seconds later."));
    delayed.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(delayed);
}

Options Read(const QCommandLineParser& parser) {
    return {parser.isSet(QStringLiteral("quit")), parser.isSet(QStringLiteral("suspend")),
            parser.isSet(QStringLiteral("resume")), parser.isSet(QStringLiteral("window")),
            parser.value(QStringLiteral("scene"))};
}

// The --quality value, checked before anything else starts (a display among them): false with a
// message on stderr when it names no quality; `quality` stays unset without the option.
bool ReadQuality(int argc, char** argv, std::optional<RenderQuality>* quality) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    Describe(parser);
    // Other mistakes are reported when the arguments are processed for real.
    parser.parse(arguments);
    if (!parser.isSet(QStringLiteral("quality"))) return true;
    const QByteArray value = parser.value(QStringLiteral("quality")).toUtf8();
    *quality = ParseQualityName(std::string_view(value.constData(), static_cast<std::size_t>(value.size())));
    if (*quality) return true;
    std::fprintf(stderr, "corvanne: unknown quality \"%s\" (give automatic, full, balanced or economy)\n",
                 value.constData());
    return false;
}

bool HasArgument(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

// Needs no display: it only reads the registries, filled before main runs.
void PrintRegisteredClasses() {
    const auto print = [](std::string_view registry, const std::vector<corvanne::ds_string>& names) {
        for (const auto& name : names)
            std::printf("%.*s\t%s\n", int(registry.size()), registry.data(), corvanne::toUtf8(name).c_str());
    };
    print(corvanne::kLayerRegistryName, corvanne::LayerRegistry().names());
    print(corvanne::kSlideContainerRegistryName, corvanne::SlideContainerRegistry().names());
    print(corvanne::kObjectRegistryName, corvanne::ObjectRegistry().names());
}

bool IsControlInvocation(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* name : {"--quit", "--suspend", "--resume", "--help", "-h", "--help-all"})
            if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

int RunControl(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    Describe(parser);
    parser.process(app);
    const Options options = Read(parser);
    if (int(options.quit) + int(options.suspend) + int(options.resume) != 1) {
        std::fprintf(stderr, "corvanne: give one of --quit, --suspend, --resume\n");
        return 2;
    }
    const ControlCommand command = options.quit      ? ControlCommand::Quit
                                   : options.suspend ? ControlCommand::Suspend
                                                     : ControlCommand::Resume;
    QString error;
    const QString path = ControlSocketPath(&error);
    if (path.isEmpty()) {
        std::fprintf(stderr, "corvanne: %s\n", qPrintable(error));
        return 1;
    }
    QString reply;
    switch (SendControlCommand(path, command, kControlTimeoutMs, command == ControlCommand::Quit, &reply)) {
    case SendResult::Delivered: return 0;
    case SendResult::NoPlayer: std::fprintf(stderr, "corvanne: no player is running\n"); return 1;
    case SendResult::Refused:
    case SendResult::Failed:
        std::fprintf(stderr, "corvanne: the player did not accept the command (%s)\n", qPrintable(reply));
        return 1;
    }
    return 1;
}

void ShowStartFailure(const QString& detail) {
    std::fprintf(stderr, "corvanne: %s\n", qPrintable(detail));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Corvanne Manager"),
                    QString::fromLatin1(corvanne::kWrongFormatMessage));
    box.exec();
}

} // namespace

int main(int argc, char** argv) {
    // Only a lone "-d" delays the start; the session's autostart entry passes it.
    const bool delayed = argc == 2 && std::strcmp(argv[1], "-d") == 0;
    if (HasArgument(argc, argv, "--list-classes")) {
        PrintRegisteredClasses();
        return 0;
    }
    if (IsControlInvocation(argc, argv)) return RunControl(argc, argv);
    std::optional<RenderQuality> quality;
    if (!ReadQuality(argc, argv, &quality)) return 2;
    if (delayed) QThread::msleep(kAutostartDelayMs);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // From here on SIGTERM, SIGINT and SIGHUP end the event loop, so the shutdown below runs.
    corvanne::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &corvanne::QuitSignals::quitRequested, &app, &QCoreApplication::quit);
    QCommandLineParser parser;
    Describe(parser);
    parser.process(app);
    const Options options = Read(parser);

    PlayerOptions playerOptions;
    playerOptions.windowed = options.window;
    if (!options.scene.isEmpty()) {
        QFile file(options.scene);
        // Scene documents are small; a huge file is not one.
        constexpr qint64 kMaxSceneBytes = qint64(1) << 30;
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSceneBytes) {
            ShowStartFailure(QStringLiteral("cannot read %1").arg(options.scene));
            return 1;
        }
        playerOptions.sceneBytes = file.readAll();
    }

    // Take the place of a player already running.
    QString error;
    const QString socketPath = ControlSocketPath(&error);
    ControlServer server(static_cast<unsigned>(getuid()));
    if (socketPath.isEmpty()) {
        std::fprintf(stderr, "corvanne: no control socket: %s\n", qPrintable(error));
    } else {
        SendControlCommand(socketPath, ControlCommand::Quit, kControlTimeoutMs, true);
        if (!server.Listen(socketPath, &error)) {
            std::fprintf(stderr, "corvanne: %s\n", qPrintable(error));
            return 1;
        }
    }

    SettingsStore settings(QCoreApplication::applicationFilePath());
    ScenePlayer player(playerOptions);
    PlayerController controller(settings, &player);
    if (quality) controller.OverrideQuality(*quality);
    controller.ApplyAll();
    if (!player.Start(&error)) {
        ShowStartFailure(error);
        return 1;
    }

    SettingsDialog dialog(controller);
    TrayIcon tray(controller);
    if (controller.ShowDialogAtStart()) dialog.show();
    tray.Show();

    QObject::connect(&controller, &PlayerController::quitRequested, &app, &QCoreApplication::quit);
    QObject::connect(&controller, &PlayerController::settingsRequested, &dialog, [&dialog] {
        dialog.Refresh();
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
    });
    QObject::connect(&controller, &PlayerController::openUrlRequested, &app,
                     [](const QUrl& url) { QDesktopServices::openUrl(url); });
    // The player runs while nothing pauses it: the user's suspend or one of the automatic rules.
    PauseRules rules(controller);
    QObject::connect(&rules, &PauseRules::runningChanged, &player, [&player](bool running) {
        if (running) {
            player.Resume();
        } else {
            player.Suspend();
        }
    });
    QObject::connect(&player, &ScenePlayer::coveredChanged, &rules, &PauseRules::SetCovered);
    QObject::connect(&controller, &PlayerController::stateChanged, &player,
                     [&] { player.WatchCover(controller.PauseWhenCovered()); });
    player.WatchCover(controller.PauseWhenCovered());
    rules.StartSessionWatches();
    if (DesktopIconLayer* icons = player.Icons()) {
        QObject::connect(icons, &DesktopIconLayer::settingsRequested, &controller,
                         &PlayerController::settingsRequested);
        QObject::connect(icons, &DesktopIconLayer::shownToggled, &controller, &PlayerController::SetIconsShown);
    }

    QObject::connect(&server, &ControlServer::commandReceived, &app, [&](ControlCommand command) {
        switch (command) {
        case ControlCommand::Quit: QCoreApplication::quit(); break;
        case ControlCommand::Suspend:
            rules.SetUserSuspended(true);
            tray.Hide();
            break;
        case ControlCommand::Resume:
            rules.SetUserSuspended(false);
            tray.Show();
            break;
        }
    });

    const int code = app.exec();
    tray.Hide();
    player.Shutdown();
    server.Close();
    return code;
}
