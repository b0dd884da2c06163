#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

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
        path_ = ControlSocketPathIn(dir_.path(), &error);
        ASSERT_FALSE(path_.isEmpty()) << error.toStdString();
    }

    // Runs a blocking client on another thread while this thread serves events.
    SendResult sendWhileServing(ControlCommand command, bool waitForExit, QString* reply,
                                std::function<void()> onCommand = {}) {
        auto result = std::async(std::launch::async, [&] {
            return SendControlCommand(path_, command, 3000, waitForExit, reply);
        });
        QElapsedTimer clock;
        clock.start();
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
        QObject::connect(&server, &ControlServer::commandReceived, [this](ControlCommand c) { received_.push_back(c); });
    }

    QTemporaryDir dir_;
    QString path_;
    std::vector<ControlCommand> received_;
};

TEST_F(ControlChannelTest, SocketLivesInAPrivateDirectory) {
    struct stat info {};
    const QByteArray dir = QFileInfo(path_).absolutePath().toLocal8Bit();
    ASSERT_EQ(stat(dir.constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_TRUE(path_.endsWith(QStringLiteral("/corvanne/control")));

    // A directory that someone opened up is made private again.
    ASSERT_EQ(chmod(dir.constData(), 0755), 0);
    QString error;
    EXPECT_EQ(ControlSocketPathIn(dir_.path(), &error), path_);
    ASSERT_EQ(stat(dir.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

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
    for (ControlCommand command : {ControlCommand::Suspend, ControlCommand::Resume, ControlCommand::Quit}) {
        QString reply;
        EXPECT_EQ(sendWhileServing(command, false, &reply), SendResult::Delivered);
        EXPECT_EQ(reply, QStringLiteral("ok"));
    }
    EXPECT_EQ(received_, (std::vector<ControlCommand>{ControlCommand::Suspend, ControlCommand::Resume,
                                                       ControlCommand::Quit}));
}

TEST_F(ControlChannelTest, APeerOfAnotherUserIsRefused) {
    // The server belongs to another user, so this process is the foreign peer.
    ControlServer server(getuid() + 1);
    int refused = 0;
    QObject::connect(&server, &ControlServer::peerRefused, [&] { ++refused; });
    listen(server);
    QString reply;
    EXPECT_EQ(sendWhileServing(ControlCommand::Quit, false, &reply), SendResult::Refused);
    EXPECT_EQ(reply, QStringLiteral("error: not the same user"));
    EXPECT_TRUE(received_.empty());
    EXPECT_EQ(refused, 1);
}

TEST_F(ControlChannelTest, UnknownAndOversizedRequestsAreRejected) {
    ControlServer server(getuid());
    listen(server);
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
    EXPECT_EQ(raw(QByteArray(200, 'x')), QByteArray("error: unknown command\n"));
    EXPECT_TRUE(received_.empty());
}

TEST_F(ControlChannelTest, NoPlayerAndAStaleSocketFile) {
    QString reply;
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
    EXPECT_FALSE(listening);
    EXPECT_TRUE(error.contains(QStringLiteral("another player"))) << error.toStdString();
}

TEST_F(ControlChannelTest, QuitWaitsUntilThePlayerIsGone) {
    auto server = std::make_unique<ControlServer>(getuid());
    listen(*server);
    QString reply;
    // The "player" ends as it handles quit: the connection closes and the waiting client returns.
    EXPECT_EQ(sendWhileServing(ControlCommand::Quit, true, &reply, [&] { server.reset(); }), SendResult::Delivered);
    EXPECT_EQ(received_, std::vector<ControlCommand>{ControlCommand::Quit});
}

} // namespace
} // namespace corvanne::app
