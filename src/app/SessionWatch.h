#pragma once
// The session's state as D-Bus services report it: whether the screen is locked or blanked
// (the session bus's screen saver, and logind on the system bus) and whether the machine runs
// on battery (UPower on the system bus). Every call is asynchronous: a missing or slow service
// never holds up the player, and a service that is not there simply never reports a change.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvanne::app {

class LockWatch : public QObject {
    Q_OBJECT
public:
    explicit LockWatch(QObject* parent = nullptr);
    // Subscribes and asks for the current state.
    void Start();
    bool Locked() const { return screenSaverActive_ || sessionLocked_; }

signals:
    void lockedChanged(bool locked);

private slots:
    void onScreenSaverActiveChanged(bool active);
    void onSessionLock();
    void onSessionUnlock();
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);

private:
    void queryScreenSaver();
    void findSession();
    void querySessionLocked();
    void update(bool screenSaverActive, bool sessionLocked);

    bool screenSaverActive_ = false;
    bool sessionLocked_ = false;
    QString sessionPath_;
};

class BatteryWatch : public QObject {
    Q_OBJECT
public:
    explicit BatteryWatch(QObject* parent = nullptr);
    void Start();
    bool OnBattery() const { return onBattery_; }

signals:
    void onBatteryChanged(bool onBattery);

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void query();
    void update(bool onBattery);

    bool onBattery_ = false;
};

} // namespace corvanne::app
