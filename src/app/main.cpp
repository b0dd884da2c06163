// corvanne: the wallpaper player.
//
//   corvanne [--scene FILE] [--window] [--quality Q] [--platform x11|wayland]
//                                          play (replacing a player already running)
//   corvanne -d                            the same, five seconds later (session autostart)
//   corvanne --quit | --suspend | --resume control the running player
//   corvanne --scene FILE | FILE           with a player running: it plays FILE
//   corvanne --status                      prints the running player's state
//   corvanne --list-classes                prints the document classes this build can read
//   corvanne --help | --version

#include <QApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "app/CommandLine.h"
#include "app/ControlChannel.h"
#include "app/DesktopIconLayer.h"
#include "app/Log.h"
#include "app/PauseRules.h"
#include "app/PlayerController.h"
#include "app/QuitSignals.h"
#include "app/SceneChooser.h"
#include "app/SceneControl.h"
#include "app/SceneThumbnails.h"
#include "app/ScenePlayer.h"
#include "app/SettingsDialog.h"
#include "app/SettingsStore.h"
#include "app/TrayIcon.h"
#include "desktop/WaylandLayerShell.h"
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

void Describe(QCommandLineParser& parser) { DescribePlayerOptions(parser); }

// --scene FILE, or a lone FILE as the file manager passes it.
QString SceneArgument(const QCommandLineParser& parser) {
    if (parser.isSet(QStringLiteral("scene"))) return parser.value(QStringLiteral("scene"));
    return parser.positionalArguments().value(0);
}

Options Read(const QCommandLineParser& parser) {
    return {parser.isSet(QStringLiteral("quit")), parser.isSet(QStringLiteral("suspend")),
            parser.isSet(QStringLiteral("resume")), parser.isSet(QStringLiteral("window")), SceneArgument(parser)};
}

// The --quality value, checked before anything else starts (a display among them): false with a
// message on stderr when it names no quality; `quality` stays unset without the option.
bool ReadQuality(int argc, char** argv, std::optional<RenderQuality>* quality) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    Describe(parser);
    // Other mistakes were reported before.
    parser.parse(arguments);
    if (!parser.isSet(QStringLiteral("quality"))) return true;
    const QByteArray value = parser.value(QStringLiteral("quality")).toUtf8();
    *quality = ParseQualityName(std::string_view(value.constData(), static_cast<std::size_t>(value.size())));
    if (*quality) return true;
    Log(LogLevel::Error, QStringLiteral("unknown quality \"%1\" (give automatic, full, balanced or economy)")
                             .arg(QString::fromUtf8(value)));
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

enum class Platform { Automatic, X11, Wayland };

// Takes --platform out of the arguments (Qt would read it as its own platform plugin's name;
// Qt's single-dash -platform stays Qt's). False with a message on stderr when its value names no
// platform.
bool TakePlatform(int* argc, char** argv, Platform* platform) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* value = nullptr;
        if (std::strcmp(argv[i], "--platform") == 0) {
            if (i + 1 >= *argc) {
                Log(LogLevel::Error, QStringLiteral("--platform needs a value (x11 or wayland)"));
                return false;
            }
            value = argv[++i];
        } else if (std::strncmp(argv[i], "--platform=", 11) == 0) {
            value = argv[i] + 11;
        } else {
            argv[kept++] = argv[i];
            continue;
        }
        if (std::strcmp(value, "x11") == 0) {
            *platform = Platform::X11;
        } else if (std::strcmp(value, "wayland") == 0) {
            *platform = Platform::Wayland;
        } else {
            Log(LogLevel::Error,
                QStringLiteral("unknown platform \"%1\" (give x11 or wayland)").arg(QString::fromLocal8Bit(value)));
            return false;
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return true;
}

enum class PathChoice { X11, Wayland, Refused };

// The background layer when the compositor offers it; on a Wayland compositor without it the
// X11 path would put the wallpaper in XWayland above nothing, so the user is told instead, and
// `refusal` gets what to show in a message box (a compositor is there to show it).
PathChoice ChoosePath(Platform platform, bool windowed, QString* refusal) {
    if (platform == Platform::X11) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return PathChoice::X11;
    }
    if (windowed) {
        if (platform == Platform::Wayland) qputenv("QT_QPA_PLATFORM", "wayland");
        return PathChoice::X11;
    }
    if (platform == Platform::Automatic && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return PathChoice::X11;
    std::string detail;
    switch (corvanne::desktop::ProbeWaylandLayerShell(&detail)) {
    case corvanne::desktop::WaylandSupport::LayerShell:
        // The tray and dialogs run on Qt's Wayland platform, or on XWayland without it.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "wayland;xcb");
        return PathChoice::Wayland;
    case corvanne::desktop::WaylandSupport::NoLayerShell: {
        const QString reason = QStringLiteral(
            "this Wayland compositor does not offer the layer-shell protocol, so the wallpaper cannot be put on the "
            "desktop background (GNOME, for one, does not offer it).");
        const QString hint =
            QStringLiteral("run \"corvanne --window\" to play the scene in an ordinary window instead.");
        Log(LogLevel::Error, reason);
        Log(LogLevel::Info, hint);
        *refusal = reason.at(0).toUpper() + reason.mid(1) + QStringLiteral("\n\n") + hint.at(0).toUpper() + hint.mid(1);
        return PathChoice::Refused;
    }
    case corvanne::desktop::WaylandSupport::NoCompositor:
        // A stale WAYLAND_DISPLAY next to a working X display: X11, and Qt kept off Wayland too.
        if (platform == Platform::Automatic && !qEnvironmentVariableIsEmpty("DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "xcb");
            return PathChoice::X11;
        }
        Log(LogLevel::Error, QStringLiteral("no Wayland compositor: %1").arg(QString::fromStdString(detail)));
        return PathChoice::Refused;
    }
    return PathChoice::Refused;
}

bool IsControlInvocation(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* name : {"--quit", "--suspend", "--resume", "--status"})
            if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

int RunControl(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    Describe(parser);
    parser.process(app);
    if (parser.isSet(QStringLiteral("status"))) return PrintPlayerStatus(kControlTimeoutMs);
    const Options options = Read(parser);
    if (int(options.quit) + int(options.suspend) + int(options.resume) != 1) {
        Log(LogLevel::Error, QStringLiteral("give one of --quit, --suspend, --resume"));
        return 2;
    }
    const ControlCommand command = options.quit      ? ControlCommand::Quit
                                   : options.suspend ? ControlCommand::Suspend
                                                     : ControlCommand::Resume;
    QString error;
    const QString path = ControlSocketPath(&error);
    if (path.isEmpty()) {
        Log(LogLevel::Error, error);
        return 1;
    }
    QString reply;
    switch (SendControlCommand(path, command, kControlTimeoutMs, command == ControlCommand::Quit, &reply)) {
    case SendResult::Delivered: return 0;
    case SendResult::NoPlayer: Log(LogLevel::Error, QStringLiteral("no player is running")); return 1;
    case SendResult::Refused:
    case SendResult::Failed:
        Log(LogLevel::Error, QStringLiteral("the player did not accept the command (%1)").arg(reply.trimmed()));
        return 1;
    }
    return 1;
}

// A scene that cannot be read or loaded gets the format message; any other failure (no display,
// no OpenGL, no background layer) says what failed.
void ShowStartFailure(const QString& detail, bool sceneRefused) {
    Log(LogLevel::Error, detail);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Corvanne Manager"),
                    sceneRefused ? QString::fromLatin1(corvanne::kWrongFormatMessage) : detail);
    box.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> done = SettleCommandLine(argc, argv)) return *done;
    // Only a lone "-d" delays the start; the session's autostart entry passes it.
    const bool delayed = argc == 2 && std::strcmp(argv[1], "-d") == 0;
    if (HasArgument(argc, argv, "--list-classes")) {
        PrintRegisteredClasses();
        return 0;
    }
    if (IsControlInvocation(argc, argv)) return RunControl(argc, argv);
    std::optional<RenderQuality> quality;
    if (!ReadQuality(argc, argv, &quality)) return 2;
    Platform platform = Platform::Automatic;
    if (!TakePlatform(&argc, argv, &platform)) return 2;
    if (delayed) QThread::msleep(kAutostartDelayMs);
    QString refusal;
    const PathChoice path = ChoosePath(platform, HasArgument(argc, argv, "--window"), &refusal);
    if (path == PathChoice::Refused) {
        // Started with the session, nobody reads the error output: the reason is shown as well.
        if (delayed && !refusal.isEmpty()) {
            QApplication app(argc, argv);
            QMessageBox::critical(nullptr, QStringLiteral("Corvanne Manager"), refusal);
        }
        return 1;
    }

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
    playerOptions.wayland = path == PathChoice::Wayland;
    if (!options.scene.isEmpty()) {
        // A player already running plays the file itself (a file opened from the file manager).
        if (const auto sent = SendSceneToRunningPlayer(options.scene, kControlTimeoutMs)) return *sent;
        QString readError;
        if (!ReadSceneFile(options.scene, &playerOptions.sceneBytes, &readError)) {
            ShowStartFailure(readError, true);
            return 1;
        }
    }

    // Take the place of a player already running.
    QString error;
    const QString socketPath = ControlSocketPath(&error);
    ControlServer server(static_cast<unsigned>(getuid()));
    if (socketPath.isEmpty()) {
        Log(LogLevel::Warning, QStringLiteral("no control socket: %1").arg(error));
    } else {
        SendControlCommand(socketPath, ControlCommand::Quit, kControlTimeoutMs, true);
        if (!server.Listen(socketPath, &error)) {
            Log(LogLevel::Error, error);
            return 1;
        }
    }

    SettingsStore settings(QCoreApplication::applicationFilePath());
    SceneChooser scenes(SceneLibrary(), settings, SceneLoads);
    if (options.scene.isEmpty()) {
        playerOptions.sceneBytes = scenes.StartupScene();
    } else {
        scenes.SetStartedWith(QFileInfo(options.scene).absoluteFilePath());
    }
    ScenePlayer player(playerOptions);
    PlayerController controller(settings, &player);
    if (quality) controller.OverrideQuality(*quality);
    controller.ApplyAll();
    if (!player.Start(&error)) {
        ShowStartFailure(error, player.SceneRefused());
        return 1;
    }
    QObject::connect(&player, &ScenePlayer::surfaceLost, &app, [] { QCoreApplication::exit(1); });

    scenes.SetSwitcher(
        [&player](const QByteArray& bytes, QString* switchError) { return player.SwitchScene(bytes, switchError); });
    if (!options.scene.isEmpty() && !scenes.Library().Contains(scenes.CurrentPath()))
        scenes.OfferToAdd(scenes.CurrentPath());
    SceneThumbnails thumbnails(SceneThumbnails::DefaultRenderProgram(), SceneThumbnails::DefaultCacheFolder());
    SettingsDialog dialog(controller);
    dialog.ShowScenes(scenes, thumbnails);
    TrayIcon tray(controller, &scenes);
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

    server.SetAnswerer(
        [&](const ControlRequest& request) { return AnswerSceneRequest(request, player, scenes, tray); });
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
        case ControlCommand::Scene:
        case ControlCommand::Status:
        case ControlCommand::Trigger: break; // answered by the answerer
        }
    });

    const int code = app.exec();
    tray.Hide();
    player.Shutdown();
    server.Close();
    return code;
}
