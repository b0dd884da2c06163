#pragma once
// The player's per-user control socket: $XDG_RUNTIME_DIR/corvanne/control, in a directory of
// mode 0700, accepting only peers of the player's own user.

#include <QObject>
#include <QString>

#include <functional>
#include <string>

#include "app/ControlProtocol.h"

class QLocalServer;
class QLocalSocket;

namespace corvanne::app {

// Creates (or checks) the private directory and returns the socket's path; empty, with a reason
// in `error`, when the directory is not a 0700 directory of this user and cannot be made one.
QString ControlSocketPath(QString* error);
// The same under `base` (tests).
QString ControlSocketPathIn(const QString& base, QString* error);

class ControlServer : public QObject {
    Q_OBJECT
public:
    // `allowedUid`: the user whose processes may send commands (the player's own).
    explicit ControlServer(unsigned allowedUid, QObject* parent = nullptr);
    ~ControlServer() override;

    // Starts listening; a socket file that nobody answers on (left by a crashed player) is
    // replaced. False, with a reason, when another player is listening or the socket fails.
    bool Listen(const QString& path, QString* error);
    void Close();
    // Makes the reply to Scene, Status and Trigger requests; without one they are refused.
    void SetAnswerer(std::function<std::string(const ControlRequest&)> answerer) { answerer_ = std::move(answerer); }

signals:
    // Emitted after the reply was sent.
    void commandReceived(corvanne::app::ControlCommand command);
    // A peer of another user, or a peer whose user could not be learnt, was turned away.
    void peerRefused();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QLocalServer* server_;
    unsigned allowedUid_;
    std::function<std::string(const ControlRequest&)> answerer_;
};

enum class SendResult { Delivered, NoPlayer, Refused, Failed };

// Sends one command and reads the reply. With `waitForExit`, also waits (up to `timeoutMs` in
// all) until the player closes the connection, which it does as it ends.
SendResult SendControlCommand(const QString& path, ControlCommand command, int timeoutMs, bool waitForExit,
                              QString* reply = nullptr);
// Sends any request and reads the one reply line (without "ok " or "error: " in `reply`).
SendResult SendControlRequest(const QString& path, const ControlRequest& request, int timeoutMs,
                              QString* reply = nullptr);

} // namespace corvanne::app
