/*
 * Connects the control socket to the scene code. SceneLoads runs the document loader without a
 * device to vet bytes. The two client functions send a Scene or Status request and map the
 * SendResult to an exit status. AnswerSceneRequest serves those requests, and menu triggers under
 * the test hook, inside the running player.
 */
#include "app/Log.h"
#include "app/SceneControl.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cstdio>

#include "app/ControlChannel.h"
#include "app/SceneChooser.h"
#include "app/ScenePlayer.h"
#include "app/TrayIcon.h"
#include "scene/Document.h"

namespace corvanne::app {

bool SceneLoads(const QByteArray& bytes, QString* error) {
    try {
        // Only whether loading throws decides the answer; any std::exception becomes false with
        // its message.
        LoadDocument(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())),
                     nullptr);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = SceneLoadFailure(e);
        return false;
    }
}

std::optional<int> SendSceneToRunningPlayer(const QString& file, int timeoutMs) {
    QString error;
    const QString socket = ControlSocketPath(&error);
    // No socket path is treated like no running player, and the error text is dropped.
    if (socket.isEmpty()) return std::nullopt;
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    // A path too long for a request is refused here with exit status 1 and nothing is sent.
    if (static_cast<std::size_t>(path.size()) > kMaxRequestPathBytes) {
        Log(LogLevel::Error, QStringLiteral("the file name is too long: %1").arg(QString::fromLocal8Bit(path)));
        return 1;
    }
    QString reply;
    switch (SendControlRequest(socket, {ControlCommand::Scene, path.toStdString()}, timeoutMs, &reply)) {
    case SendResult::Delivered: return 0;
    case SendResult::NoPlayer: return std::nullopt;
    // Refused and Failed share one message, carrying the player's reply without surrounding
    // whitespace.
    case SendResult::Refused:
    case SendResult::Failed: break;
    }
    Log(LogLevel::Error, QStringLiteral("the player did not play %1: %2").arg(file, reply.trimmed()));
    return 1;
}

int PrintPlayerStatus(int timeoutMs) {
    QString error;
    const QString socket = ControlSocketPath(&error);
    if (socket.isEmpty()) {
        // Unlike the scene client, a missing socket path is an error here, with status 1.
        Log(LogLevel::Error, error);
        return 1;
    }
    QString reply;
    switch (SendControlRequest(socket, {ControlCommand::Status, {}}, timeoutMs, &reply)) {
    case SendResult::Delivered: std::fputs(StatusReplyLines(reply.toStdString()).c_str(), stdout); return 0;
    case SendResult::NoPlayer: Log(LogLevel::Error, QStringLiteral("no player is running")); return 1;
    case SendResult::Refused:
    case SendResult::Failed: break;
    }
    Log(LogLevel::Error, QStringLiteral("the player did not answer (%1)").arg(reply.trimmed()));
    return 1;
}

std::string AnswerSceneRequest(const ControlRequest& request, ScenePlayer& player, SceneChooser& chooser,
                               TrayIcon& tray) {
    switch (request.command) {
    case ControlCommand::Scene: {
        QString error;
        // The argument holds the file name in the local 8-bit encoding that encodeName gave the
        // client, so decodeName restores it.
        if (!chooser.PlayFile(QFile::decodeName(QByteArray::fromStdString(request.argument)), &error))
            return FormatReply(false, error.toStdString());
        return FormatReply(true, {});
    }
    case ControlCommand::Status: {
        PlayerStatus status;
        status.suspended = player.Suspended();
        status.scene = chooser.CurrentName().toStdString();
        status.path = chooser.CurrentPath().toStdString();
        status.framesPerSecond = player.FramesPerSecond();
        status.renderScale = static_cast<double>(player.RenderScale());
        return FormatReply(true, FormatStatus(status));
    }
    case ControlCommand::Trigger: {
        // Without the test hook variable a Trigger request gets the same reply as an unknown
        // command.
        if (!qEnvironmentVariableIsSet(kMenuTestHookVariable)) return std::string(kReplyUnknown);
        int command = 0;
        // from_chars leaves command at 0 when the argument is not a number; that id is then looked
        // up like any other.
        std::from_chars(request.argument.data(), request.argument.data() + request.argument.size(), command);
        QAction* action = tray.ActionFor(command);
        if (!action) {
            tray.Menu(); // the "Scene" submenu is made as the menu opens
            action = tray.ActionFor(command);
        }
        if (!action) return FormatReply(false, "no such menu item");
        // Menu texts write a literal ampersand as "&&"; the reply names the triggered item in
        // plain text.
        const std::string text = action->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
        action->trigger();
        return FormatReply(true, text);
    }
    case ControlCommand::Quit:
    case ControlCommand::Suspend:
    case ControlCommand::Resume: break;
    }
    return std::string(kReplyUnknown);
}

} // namespace corvanne::app
