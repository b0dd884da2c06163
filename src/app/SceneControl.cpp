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
        LoadDocument(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())),
                     nullptr);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLatin1(kWrongFormatMessage) + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                     QLatin1Char(')');
        return false;
    }
}

std::optional<int> SendSceneToRunningPlayer(const QString& file, int timeoutMs) {
    QString error;
    const QString socket = ControlSocketPath(&error);
    if (socket.isEmpty()) return std::nullopt;
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    if (static_cast<std::size_t>(path.size()) > kMaxRequestPathBytes) {
        std::fprintf(stderr, "corvanne: the file name is too long: %s\n", path.constData());
        return 1;
    }
    QString reply;
    switch (SendControlRequest(socket, {ControlCommand::Scene, path.toStdString()}, timeoutMs, &reply)) {
    case SendResult::Delivered: return 0;
    case SendResult::NoPlayer: return std::nullopt;
    case SendResult::Refused:
    case SendResult::Failed: break;
    }
    std::fprintf(stderr, "corvanne: the player did not play %s: %s\n", qPrintable(file), qPrintable(reply));
    return 1;
}

int PrintPlayerStatus(int timeoutMs) {
    QString error;
    const QString socket = ControlSocketPath(&error);
    if (socket.isEmpty()) {
        std::fprintf(stderr, "corvanne: %s\n", qPrintable(error));
        return 1;
    }
    QString reply;
    switch (SendControlRequest(socket, {ControlCommand::Status, {}}, timeoutMs, &reply)) {
    case SendResult::Delivered: std::fputs(StatusReplyLines(reply.toStdString()).c_str(), stdout); return 0;
    case SendResult::NoPlayer: std::fprintf(stderr, "corvanne: no player is running\n"); return 1;
    case SendResult::Refused:
    case SendResult::Failed: break;
    }
    std::fprintf(stderr, "corvanne: the player did not answer (%s)\n", qPrintable(reply));
    return 1;
}

std::string AnswerSceneRequest(const ControlRequest& request, ScenePlayer& player, SceneChooser& chooser,
                               TrayIcon& tray) {
    switch (request.command) {
    case ControlCommand::Scene: {
        QString error;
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
        if (!qEnvironmentVariableIsSet(kMenuTestHookVariable)) return std::string(kReplyUnknown);
        int command = 0;
        std::from_chars(request.argument.data(), request.argument.data() + request.argument.size(), command);
        QAction* action = tray.ActionFor(command);
        if (!action) {
            tray.Menu(); // the "Scene" submenu is made as the menu opens
            action = tray.ActionFor(command);
        }
        if (!action) return FormatReply(false, "no such menu item");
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
