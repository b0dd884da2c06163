/*
 * Tests the local control socket between a client and a ControlServer. Covered: how the socket
 * path and its private directory are made and repaired, delivery and replies for plain commands,
 * refusal of peers of another user, rejection of unknown or oversized requests, requests answered
 * by an installed answerer, recovery from a stale socket file, and refusal of a second server. The
 * fixture gives each test its own temporary directory and socket path, and records every
 * commandReceived signal in received_. Client calls block, so each one runs on a std::async thread
 * while the test thread pumps Qt events. Without that, the server could never accept or reply.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <future>
#include <vector>

#include "QtTestSupport.h"
#include "app/ControlChannel.h"

namespace corvanne::app {
namespace {

class ControlChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        ASSERT_TRUE(dir_.isValid());
        QString error;
        // An empty path means the directory could not be made or made private; the reason is then
        // in error.
        path_ = ControlSocketPathIn(dir_.path(), &error);
        ASSERT_FALSE(path_.isEmpty()) << error.toStdString();
    }

    // Runs a blocking client on another thread while this thread serves events.
    SendResult sendWhileServing(ControlCommand command, bool waitForExit, QString* reply,
                                std::function<void()> onCommand = {}) {
        // The lambda captures the arguments by reference. That holds because result.get() is
        // reached before this function returns.
        auto result = std::async(std::launch::async,
                                 [&] { return SendControlCommand(path_, command, 3000, waitForExit, reply); });
        QElapsedTimer clock;
        clock.start();
        // Polls the client every 5 ms and serves events in between. The 5-second cap lies above
        // the client's own 3000 ms timeout.
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Runs onCommand once, right after the first command is recorded, then clears it. A
            // test can thus act in the middle of an exchange, as the quit test does by destroying
            // the server.
            if (onCommand && !received_.empty()) {
                onCommand();
                onCommand = {};
            }
        }
        return result.get();
    }

    void listen(ControlServer& server) {
        QString error;
        ASSERT_TRUE(server.Listen(path_, &error)) << error.toStdString();
        // Connected after Listen. Commands land in received_ in the order the server emits them.
        QObject::connect(&server, &ControlServer::commandReceived,
                         [this](ControlCommand c) { received_.push_back(c); });
    }

    QTemporaryDir dir_;
    QString path_;
    // Filled only by commandReceived. Requests handled by an answerer never show up here.
    std::vector<ControlCommand> received_;
};

TEST_F(ControlChannelTest, SocketLivesInAPrivateDirectory) {
    struct stat info {};
    const QByteArray dir = QFileInfo(path_).absolutePath().toLocal8Bit();
    ASSERT_EQ(stat(dir.constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mode must be exactly 0700, not merely stricter than the directory's previous mode.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_TRUE(path_.endsWith(QStringLiteral("/corvanne/control")));

    // A directory that someone opened up is made private again.
    ASSERT_EQ(chmod(dir.constData(), 0755), 0);
    QString error;
    // Asking again returns the same path and resets the mode to 0700.
    EXPECT_EQ(ControlSocketPathIn(dir_.path(), &error), path_);
    ASSERT_EQ(stat(dir.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A "corvanne" entry that is a symlink must be refused, even though here it points at a real
// directory of this user.
TEST_F(ControlChannelTest, ASymlinkInPlaceOfTheDirectoryIsRefused) {
    QTemporaryDir other;
    const QString base = other.path();
    ASSERT_TRUE(QFile::link(dir_.path(), base + QStringLiteral("/corvanne")));
    QString error;
    EXPECT_TRUE(ControlSocketPathIn(base, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("is not a directory of this user"))) << error.toStdString();
}

TEST_F(ControlChannelTest, CommandsReachTheServerAndAreAnswered) {
    ControlServer server(getuid());
    listen(server);
    // Each command must get "ok" back, and received_ must list them in the order sent.
    for (ControlCommand command : {ControlCommand::Suspend, ControlCommand::Resume, ControlCommand::Quit}) {
        QString reply;
        EXPECT_EQ(sendWhileServing(command, false, &reply), SendResult::Delivered);
        EXPECT_EQ(reply, QStringLiteral("ok"));
    }
    EXPECT_EQ(received_,
              (std::vector<ControlCommand>{ControlCommand::Suspend, ControlCommand::Resume, ControlCommand::Quit}));
}

TEST_F(ControlChannelTest, APeerOfAnotherUserIsRefused) {
    // The server belongs to another user, so this process is the foreign peer.
    ControlServer server(getuid() + 1);
    // Counts peerRefused signals; exactly one is expected for the single refused connection.
    int refused = 0;
    QObject::connect(&server, &ControlServer::peerRefused, [&] { ++refused; });
    listen(server);
    QString reply;
    EXPECT_EQ(sendWhileServing(ControlCommand::Quit, false, &reply), SendResult::Refused);
    EXPECT_EQ(reply, QStringLiteral("error: not the same user"));
    EXPECT_TRUE(received_.empty());
    EXPECT_EQ(refused, 1);
}

// A real process of another user (when the tests run as root): the kernel reports its user to
// the server, which turns it away even though the socket itself is reachable.
TEST_F(ControlChannelTest, AProcessOfAnotherUserIsRefused) {
    // Only root can switch the child to another user, so other runs skip.
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    ControlServer server(getuid());
    int refused = 0;
    QObject::connect(&server, &ControlServer::peerRefused, [&] { ++refused; });
    listen(server);
    const QByteArray socketPath = QFile::encodeName(path_);
    // The directory chain and the socket are opened to everyone. Otherwise the unprivileged child
    // would be stopped by file permissions and not by the server's user check, which is what is
    // being tested. Directories above the temporary one are left as they are.
    ASSERT_EQ(chmod(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(socketPath.constData(), 0777), 0);
    // The child cannot report through gtest, so it writes the server's answer into this pipe.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only plain system calls after fork.
        close(pipeFds[0]);
        char answer[64] = {};
        // setgid comes first, because after setuid gives up root the process may no longer change
        // its group. If either call fails, the answer stays empty and the parent's check on n
        // fails.
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
            if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                // The server may refuse and close before the request goes out: sending must not
                // raise SIGPIPE, and its answer is read either way.
                [[maybe_unused]] const ssize_t sent = send(fd, "quit\n", 5, MSG_NOSIGNAL);
                const ssize_t n = read(fd, answer, sizeof answer - 1);
                // Reads at most 63 bytes, so the zeroed buffer stays terminated. A failed read
                // leaves it empty.
                if (n < 0) answer[0] = 0;
            } else {
                std::strcpy(answer, "no connection");
            }
        }
        // _exit skips atexit handlers and static destructors, so the child does not run gtest's or
        // Qt's teardown.
        if (write(pipeFds[1], answer, std::strlen(answer)) < 0) _exit(2);
        _exit(0);
    }
    // With the write end closed here, the later read sees end of file if the child wrote nothing,
    // rather than blocking.
    close(pipeFds[1]);
    int status = 0;
    QElapsedTimer clock;
    clock.start();
    // The server only refuses while the event loop runs, so the child is polled with WNOHANG
    // instead of waited for. It is killed after 5 seconds.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (clock.elapsed() > 5000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    char answer[64] = {};
    const ssize_t n = read(pipeFds[0], answer, sizeof answer - 1);
    close(pipeFds[0]);
    ASSERT_GT(n, 0);
    // The reply must match exactly, trailing newline included.
    EXPECT_STREQ(answer, "error: not the same user\n");
    EXPECT_TRUE(received_.empty());
    EXPECT_EQ(refused, 1);
}

TEST_F(ControlChannelTest, UnknownAndOversizedRequestsAreRejected) {
    ControlServer server(getuid());
    listen(server);
    // Sends raw bytes from a worker thread and reads until a newline arrives or 2 seconds pass
    // with no data.
    auto raw = [&](const QByteArray& request) {
        auto result = std::async(std::launch::async, [&] {
            QLocalSocket socket;
            socket.connectToServer(path_);
            if (!socket.waitForConnected(2000)) return QByteArray("no connection");
            socket.write(request);
            socket.waitForBytesWritten(2000);
            QByteArray answer;
            while (!answer.contains('\n') && socket.waitForReadyRead(2000)) answer += socket.readAll();
            return answer;
        });
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return result.get();
    };
    EXPECT_EQ(raw("reboot\n"), QByteArray("error: unknown command\n"));
    // A request longer than kMaxRequestBytes, with no newline at all, must still get the
    // unknown-command answer rather than keeping the server waiting.
    EXPECT_EQ(raw(QByteArray(static_cast<int>(kMaxRequestBytes) + 10, 'x')), QByteArray("error: unknown command\n"));
    EXPECT_TRUE(received_.empty());
}

TEST_F(ControlChannelTest, SceneAndStatusAreAnsweredByThePlayer) {
    ControlServer server(getuid());
    listen(server);
    auto send = [&](const ControlRequest& request, QString* reply) {
        auto result = std::async(std::launch::async, [&] { return SendControlRequest(path_, request, 3000, reply); });
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return result.get();
    };
    QString reply;
    // Without an answerer, a status request is refused as Failed.
    EXPECT_EQ(send({ControlCommand::Status, {}}, &reply), SendResult::Failed) << "no answerer: refused";

    std::vector<ControlRequest> asked;
    // The first argument to FormatReply decides between Delivered and Failed, and its text becomes
    // the client's reply.
    server.SetAnswerer([&](const ControlRequest& request) {
        asked.push_back(request);
        if (request.command == ControlCommand::Status) return FormatReply(true, "state: playing; scene: Lake");
        return FormatReply(false, "Cannot open file: Wrong file format. (truncated at byte 12)");
    });
    EXPECT_EQ(send({ControlCommand::Status, {}}, &reply), SendResult::Delivered);
    EXPECT_EQ(reply, "state: playing; scene: Lake");
    EXPECT_EQ(send({ControlCommand::Scene, "/tmp/bad.scene"}, &reply), SendResult::Failed);
    EXPECT_EQ(reply, "Cannot open file: Wrong file format. (truncated at byte 12)");
    // The path is one slash plus kMaxRequestPathBytes + 1 letters, so it is kMaxRequestPathBytes +
    // 2 bytes long. It must be turned away before the answerer is asked.
    const std::string longPath = "/" + std::string(kMaxRequestPathBytes + 1, 'p');
    EXPECT_EQ(send({ControlCommand::Scene, longPath}, &reply), SendResult::Failed);
    ASSERT_EQ(asked.size(), 2u) << "the overlong path never reached the player";
    // asked[0] is the status request; asked[1] is the scene with its path passed through
    // unchanged.
    EXPECT_EQ(asked[1].argument, "/tmp/bad.scene");
    EXPECT_TRUE(received_.empty()) << "answered requests are not plain commands";
}

TEST_F(ControlChannelTest, NoPlayerAndAStaleSocketFile) {
    QString reply;
    // With nothing listening, the client gives up within its 500 ms and reports NoPlayer.
    EXPECT_EQ(SendControlCommand(path_, ControlCommand::Quit, 500, false, &reply), SendResult::NoPlayer);
    {
        // A player that ended without cleaning up leaves its socket file behind.
        ControlServer crashed(getuid());
        listen(crashed);
    }
    QFile stale(path_);
    if (!stale.exists()) {
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
    }
    ControlServer server(getuid());
    listen(server);
    // The new server must take over the path and deliver commands.
    EXPECT_EQ(sendWhileServing(ControlCommand::Resume, false, &reply), SendResult::Delivered);
}

TEST_F(ControlChannelTest, ASecondServerCannotTakeALiveSocket) {
    ControlServer first(getuid());
    listen(first);
    ControlServer second(getuid());
    QString error;
    // The kernel completes the probe's connection on the listening socket without the first
    // server's event loop.
    const bool listening = second.Listen(path_, &error);
    // The probe finds the first server alive, so the second server must not remove its socket and
    // must report the conflict.
    EXPECT_FALSE(listening);
    EXPECT_TRUE(error.contains(QStringLiteral("another player"))) << error.toStdString();
}

TEST_F(ControlChannelTest, QuitWaitsUntilThePlayerIsGone) {
    // Kept on the heap so the onCommand hook can destroy the server mid-exchange.
    auto server = std::make_unique<ControlServer>(getuid());
    listen(*server);
    QString reply;
    // The "player" ends as it handles quit: the connection closes and the waiting client returns.
    EXPECT_EQ(sendWhileServing(ControlCommand::Quit, true, &reply, [&] { server.reset(); }), SendResult::Delivered);
    EXPECT_EQ(received_, std::vector<ControlCommand>{ControlCommand::Quit});
}

} // namespace
} // namespace corvanne::app
