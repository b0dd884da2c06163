// Sends one raw request line to the running player's control socket and prints the reply line:
// the Xvfb tests use it for requests that have no command-line option (the menu test hook).
//
//   corvanne-control-send 'trigger 41000'

#include <QCoreApplication>
#include <QLocalSocket>

#include <cstdio>

#include "app/ControlChannel.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvanne-control-send REQUEST\n");
        return 2;
    }
    QString error;
    const QString path = corvanne::app::ControlSocketPath(&error);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "corvanne-control-send: no player at %s\n", qPrintable(path));
        return 1;
    }
    socket.write(QByteArray(argv[1]) + '\n');
    socket.waitForBytesWritten(5000);
    while (!socket.canReadLine() && socket.waitForReadyRead(10000)) {}
    std::fputs(socket.readLine(8192).constData(), stdout);
    return 0;
}
