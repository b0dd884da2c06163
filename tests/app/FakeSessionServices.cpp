// corvanne-fake-session-services: stands in for the screen saver (session bus), logind and UPower
// (system bus) on one private bus, for the player's X11 test. Prints "ready" once the names are
// owned, then reads commands from stdin, one a line:
//   lock | unlock        the screen saver's active state (ActiveChanged)
//   session-lock | session-unlock   the logind session's LockedHint (PropertiesChanged, Lock/Unlock)
//   battery | mains      UPower's OnBattery (PropertiesChanged)
//   quit                 ends it (so does the end of its input)

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The standard D-Bus properties interface; every PropertiesChanged signal below is sent under this
// name.
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Sends the standard PropertiesChanged signal with three arguments: the interface name, a map
// holding the one changed property, and an empty list of invalidated properties. It always uses
// the session connection, because main serves every fake service from that one connection.
void EmitPropertyChanged(const QString& path, const QString& interface, const QString& name, bool value) {
    QDBusMessage signal = QDBusMessage::createSignal(path, kProperties, QStringLiteral("PropertiesChanged"));
    signal << interface << QVariantMap{{name, value}} << QStringList{};
    QDBusConnection::sessionBus().send(signal);
}

// Exported with all its slots and signals, so GetActive can be called as a D-Bus method and
// ActiveChanged goes out as a signal.
class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    bool active = false;
    void SetActive(bool on) {
        // The signal goes out only when the state actually changes, so sending "lock" twice emits
        // a single ActiveChanged.
        if (on == active) return;
        active = on;
        emit ActiveChanged(on);
    }
public slots:
    bool GetActive() const { return active; }
signals:
    void ActiveChanged(bool active);
};

class LoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ LockedHint)
public:
    static constexpr const char* kPath = "/org/freedesktop/login1/session/fake";
    bool locked = false;
    bool LockedHint() const { return locked; }
    // Unlike SetActive, this emits every time, even with no change: first Lock or Unlock, then
    // PropertiesChanged for LockedHint.
    void SetLocked(bool on) {
        locked = on;
        if (on) {
            emit Lock();
        } else {
            emit Unlock();
        }
        EmitPropertyChanged(QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.login1.Session"),
                            QStringLiteral("LockedHint"), on);
    }
signals:
    void Lock();
    void Unlock();
};

class LoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    // Whatever PID is asked about, the answer is always the one fake session path.
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(QString::fromLatin1(LoginSession::kPath)); }
};

class UPower : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ OnBattery)
public:
    bool onBattery = false;
    bool OnBattery() const { return onBattery; }
    // Emits PropertiesChanged on every call, even when the value does not change.
    void SetOnBattery(bool on) {
        onBattery = on;
        EmitPropertyChanged(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
                            QStringLiteral("OnBattery"), on);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The test points both buses at one private bus; the session connection serves for both.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "corvanne-fake-session-services: no session bus\n");
        return 1;
    }
    ScreenSaver screenSaver;
    LoginManager manager;
    LoginSession session;
    UPower upower;
    // Slots become methods, signals become D-Bus signals, and Q_PROPERTY members become readable
    // properties.
    const auto exported =
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties;
    // The && chain stops at the first object that fails to register. In that case the loop below
    // reports the first service name and exits.
    const bool registered =
        bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, exported) &&
        bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, exported) &&
        bus.registerObject(QString::fromLatin1(LoginSession::kPath), &session, exported) &&
        bus.registerObject(QStringLiteral("/org/freedesktop/UPower"), &upower, exported);
    for (const char* name : {"org.freedesktop.ScreenSaver", "org.freedesktop.login1", "org.freedesktop.UPower"}) {
        if (!registered || !bus.registerService(QString::fromLatin1(name))) {
            std::fprintf(stderr, "corvanne-fake-session-services: cannot own %s\n", name);
            return 1;
        }
    }
    // "ready" is printed only after all three names are owned. It is flushed so that a parent
    // reading through a pipe sees it at once.
    std::printf("ready\n");
    std::fflush(stdout);

    // pending keeps any incomplete line between reads, because one read may end in the middle of a
    // command.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        // Both end of input (0) and a read error (negative) end the event loop.
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        // Each complete line is handled, then removed together with its newline. For example, a
        // read of "lock\nunl" runs lock and keeps "unl" for the next read.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            // The command is exactly the text before '\n', so extra spaces or a carriage return
            // make it unknown.
            const std::string command = pending.substr(0, end);
            if (command == "lock") {
                screenSaver.SetActive(true);
            } else if (command == "unlock") {
                screenSaver.SetActive(false);
            } else if (command == "session-lock") {
                session.SetLocked(true);
            } else if (command == "session-unlock") {
                session.SetLocked(false);
            } else if (command == "battery") {
                upower.SetOnBattery(true);
            } else if (command == "mains") {
                upower.SetOnBattery(false);
            } else if (command == "quit") {
                QCoreApplication::quit();
            } else {
                // An unknown command is reported on stderr and skipped, and the loop goes on to
                // the next line.
                std::fprintf(stderr, "corvanne-fake-session-services: unknown command \"%s\"\n", command.c_str());
            }
        }
    });
    return app.exec();
}

#include "FakeSessionServices.moc"
