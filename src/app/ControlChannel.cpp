/*
 * Finds and checks the per-user control socket path, serves the one-line control protocol inside
 * the player, and sends requests to it from another process. ControlSocketPath picks
 * $XDG_RUNTIME_DIR or a private fallback under the temp directory, and ControlSocketPathIn makes a
 * subdirectory there of mode 0700 owned by this user. ControlServer checks each connection's peer
 * uid with SO_PEERCRED, reads one line, answers through the answerer callback or with a fixed
 * reply, and emits commandReceived; an "answered" property on each socket tells later reads and
 * the idle timer that the one request was handled. SendControlRequest and SendControlCommand share
 * ExchangeLines, which connects, writes and reads within one deadline.
 */
#include "app/ControlChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanne::app {
namespace {

// A client that says nothing is dropped after this long.
constexpr int kIdleClientMs = 2000;

// SO_PEERCRED gives the credentials of the process at the other end of a Unix socket; an answer of
// another length counts as a failure, so `uid` is written only from a full ucred.
bool PeerUid(qintptr descriptor, unsigned* uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    *uid = credentials.uid;
    return true;
}

} // namespace

QString ControlSocketPathIn(const QString& base, QString* error) {
    const QByteArray dir = QFile::encodeName(base + QStringLiteral("/corvanne"));
    // EEXIST is accepted because the directory may remain from an earlier run; the checks below
    // then decide whether it can be used.
    if (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = QStringLiteral("cannot create %1: %2").arg(QFile::decodeName(dir), qt_error_string(errno));
        return {};
    }
    struct stat info {};
    // lstat, not stat: a symlink at this name is not followed, so it fails S_ISDIR; the owner must
    // be this process's real uid.
    if (lstat(dir.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        if (error) *error = QStringLiteral("%1 is not a directory of this user").arg(QFile::decodeName(dir));
        return {};
    }
    // Only the permission bits are compared; a directory of this user with other bits is set to
    // 0700 rather than refused.
    if ((info.st_mode & 0777) != 0700 && chmod(dir.constData(), 0700) != 0) {
        if (error) *error = QStringLiteral("cannot make %1 private").arg(QFile::decodeName(dir));
        return {};
    }
    // Only the path is returned; the socket file itself is made later, by listen().
    return QFile::decodeName(dir) + QStringLiteral("/control");
}

QString ControlSocketPath(QString* error) {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative value is treated like a missing one.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        // No session runtime directory: a per-user one in /tmp, checked the same way.
        base = QDir::tempPath() + QStringLiteral("/corvanne-runtime-%1").arg(getuid());
        const QByteArray encoded = QFile::encodeName(base);
        if (mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = QStringLiteral("cannot create %1").arg(base);
            return {};
        }
        struct stat info {};
        // Unlike the subdirectory, this fallback is refused and not tightened when group or others
        // hold any permission bit (mask 0077).
        if (lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
            (info.st_mode & 0077) != 0) {
            if (error) *error = QStringLiteral("%1 is not a private directory of this user").arg(base);
            return {};
        }
    }
    // Both branches end in the same subdirectory checks under the chosen base.
    return ControlSocketPathIn(base, error);
}

// server_ has this as its Qt parent and is deleted with it.
ControlServer::ControlServer(unsigned allowedUid, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), allowedUid_(allowedUid) {
    connect(server_, &QLocalServer::newConnection, this, &ControlServer::onNewConnection);
}

ControlServer::~ControlServer() { Close(); }

bool ControlServer::Listen(const QString& path, QString* error) {
    // Binding would replace a live socket's file; ask first whether anyone answers there.
    {
        // The probe lives in its own block, so it is disconnected and gone before removeServer and
        // listen run.
        QLocalSocket probe;
        probe.connectToServer(path);
        // A player that accepts within one second keeps the socket, and this start fails.
        if (probe.waitForConnected(1000)) {
            if (error) *error = QStringLiteral("another player is listening on %1").arg(path);
            return false;
        }
    }
    // Nobody answers: whatever is left there (a crashed player's socket) goes.
    QLocalServer::removeServer(path);
    if (server_->listen(path)) return true;
    if (error) *error = QStringLiteral("cannot listen on %1: %2").arg(path, server_->errorString());
    return false;
}

void ControlServer::Close() {
    if (server_->isListening()) server_->close();
}

void ControlServer::onNewConnection() {
    // One newConnection signal may stand for several pending connections, so the loop takes all of
    // them.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each accepted socket, refused or not, deletes itself once disconnected.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        unsigned uid = 0;
        // A peer whose uid cannot be read is refused, the same as a peer of another user.
        if (!PeerUid(socket->socketDescriptor(), &uid) || !PeerAllowed(uid, allowedUid_)) {
            // The refused peer first gets kReplyDenied, which the sending functions below turn
            // into SendResult::Refused.
            socket->write(kReplyDenied.data(), static_cast<qint64>(kReplyDenied.size()));
            socket->flush();
            socket->disconnectFromServer();
            emit peerRefused();
            continue;
        }
        // The lambda captures the socket, so one handler serves every client with its own buffer.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The socket is the timer's context, so the timer is dropped with a socket deleted
        // earlier; after kIdleClientMs (2000 ms) a client that has sent no full line is aborted.
        QTimer::singleShot(kIdleClientMs, socket, [socket] {
            if (!socket->property("answered").toBool()) socket->abort();
        });
        // Bytes may have arrived before readyRead was connected; they are read now because no
        // further readyRead may come for them.
        if (socket->bytesAvailable() > 0) onReadyRead(socket);
    }
}

void ControlServer::onReadyRead(QLocalSocket* socket) {
    // A connection gets one reply; any later bytes are read and thrown away so the buffer does not
    // grow.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // A partial line waits for more bytes, unless kMaxRequestBytes (4160) have already arrived
    // without a newline; then the unknown reply ends the connection.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= static_cast<qint64>(kMaxRequestBytes)) {
            socket->write(kReplyUnknown.data(), static_cast<qint64>(kReplyUnknown.size()));
            socket->flush();
            socket->disconnectFromServer();
        }
        return;
    }
    // A line that is still too long here, or lacks its newline, is refused by ParseControlRequest.
    const QByteArray line = socket->readLine(static_cast<qint64>(kMaxRequestBytes) + 1);
    const auto request = ParseControlRequest(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    // Set before any reply, so the idle timer leaves the socket alone and further bytes are
    // discarded.
    socket->setProperty("answered", true);
    // Scene, Status and Trigger get the answerer's text; without an answerer they get the unknown
    // reply, and no signal is emitted for them.
    if (request && NeedsAnswer(request->command)) {
        const std::string answer = answerer_ ? answerer_(*request) : std::string(kReplyUnknown);
        socket->write(answer.data(), static_cast<qint64>(answer.size()));
        socket->flush();
        socket->disconnectFromServer();
        return;
    }
    std::optional<ControlCommand> command;
    if (request) command = request->command;
    // Quit, Suspend and Resume get "ok\n" before the signal, so the client has its reply before
    // the player acts; a line that did not parse gets the unknown reply and the connection is
    // closed.
    const std::string_view reply = command ? kReplyOk : kReplyUnknown;
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    socket->flush();
    if (command) {
        // The connection stays open until the client closes it or this process ends, so that a
        // client can wait for a quitting player to be gone.
        emit commandReceived(*command);
    } else {
        socket->disconnectFromServer();
    }
}

namespace {

// Connects, sends one request line and reads the reply line into `answer`; false (with the result)
// when the player is not there or the request cannot be written. The socket stays connected.
bool ExchangeLines(QLocalSocket& socket, const QString& path, const std::string& line, const QElapsedTimer& clock,
                   int timeoutMs, qint64 maxReplyBytes, QByteArray* answer, SendResult* failure) {
    // The time left in the shared budget, never below 1 ms, since a negative wait would make Qt
    // wait without limit; with timeoutMs 1000 and 1200 ms elapsed it gives 1.
    auto left = [&] { return std::max(1, timeoutMs - static_cast<int>(clock.elapsed())); };
    socket.connectToServer(path);
    if (!socket.waitForConnected(left())) {
        *failure = SendResult::NoPlayer;
        return false;
    }
    socket.write(line.data(), static_cast<qint64>(line.size()));
    if (!socket.waitForBytesWritten(left())) {
        *failure = SendResult::Failed;
        return false;
    }
    // A reply split over several reads keeps waiting until a whole line, a disconnect or the
    // deadline.
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState) {
        if (!socket.waitForReadyRead(left()) || clock.elapsed() >= timeoutMs) break;
    }
    *answer = socket.readLine(maxReplyBytes);
    return true;
}

} // namespace

SendResult SendControlRequest(const QString& path, const ControlRequest& request, int timeoutMs, QString* reply) {
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    QByteArray answer;
    SendResult failure = SendResult::Failed;
    // Answered requests may carry text, so the reply may be up to twice kMaxRequestBytes.
    if (!ExchangeLines(socket, path, FormatRequest(request), clock, timeoutMs,
                       static_cast<qint64>(kMaxRequestBytes) * 2, &answer, &failure))
        return failure;
    QString text = QString::fromUtf8(answer).trimmed();
    // Accepts a bare "ok" or "ok TEXT"; mid(3) drops "ok ", and on a bare "ok" it leaves an empty
    // string.
    const bool ok = text == QLatin1String("ok") || text.startsWith(QLatin1String("ok "));
    if (ok) {
        text = text.mid(3);
    } else if (text.startsWith(QLatin1String("error: "))) {
        // Drops the seven characters of "error: ".
        text = text.mid(7);
    }
    if (reply) *reply = text;
    if (ok) return SendResult::Delivered;
    // The raw answer, newline included, is compared, so only the exact denied line maps to
    // Refused; any other error or a timeout is Failed.
    return answer.toStdString() == kReplyDenied ? SendResult::Refused : SendResult::Failed;
}

SendResult SendControlCommand(const QString& path, ControlCommand command, int timeoutMs, bool waitForExit,
                              QString* reply) {
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    QByteArray answer;
    SendResult failure = SendResult::Failed;
    // Replies to these commands are short fixed lines, so 256 bytes are enough.
    if (!ExchangeLines(socket, path, FormatRequest(command), clock, timeoutMs, 256, &answer, &failure)) return failure;
    if (reply) *reply = QString::fromUtf8(answer).trimmed();
    // Only the exact "ok\n" counts; the unknown reply or a partial line is not Delivered.
    if (answer.toStdString() != kReplyOk) {
        return answer.toStdString() == kReplyDenied ? SendResult::Refused : SendResult::Failed;
    }
    // The player keeps the connection open until it ends, so a disconnect means it is gone;
    // readAll drops any bytes still arriving while waiting.
    if (waitForExit) {
        while (socket.state() != QLocalSocket::UnconnectedState && clock.elapsed() < timeoutMs) {
            socket.waitForDisconnected(std::max(1, timeoutMs - static_cast<int>(clock.elapsed())));
            socket.readAll();
        }
        // Still connected at the deadline: Failed, although the command itself was accepted.
        if (socket.state() != QLocalSocket::UnconnectedState) return SendResult::Failed;
    }
    return SendResult::Delivered;
}

} // namespace corvanne::app
