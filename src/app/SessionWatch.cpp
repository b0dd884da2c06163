/*
 * Follows the screen lock and the battery over D-Bus without ever blocking. LockWatch combines two
 * sources: the screen saver on the session bus (GetActive and its ActiveChanged signal) and
 * logind's session for this process on the system bus (its LockedHint property and its Lock and
 * Unlock signals). update stores both and emits lockedChanged only when their OR changes.
 * BatteryWatch reads UPower's OnBattery property and follows its PropertiesChanged signal the same
 * way. Each watcher subscribes to signals, queries again whenever its service registers, and sends
 * a first query at once, so a service that starts late or restarts is still picked up.
 */
#include "app/SessionWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <optional>

#include <unistd.h>

namespace corvanne::app {
namespace {

// Replies of a working service come in milliseconds; a hung one must not leave calls open long.
constexpr int kCallTimeoutMs = 3000;

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLoginSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kUPowerInterface = QStringLiteral("org.freedesktop.UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Calls asynchronously and hands a successful reply to `done`; errors (no service, no such
// method, timeout) are dropped.
template <typename Done>
void CallAsync(QObject* owner, const QDBusConnection& bus, const QDBusMessage& call, Done done) {
    // The watcher is a child of owner and deletes itself after the reply; because owner is the
    // connection's context, a reply arriving after owner is destroyed calls nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [watcher, done] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Error replies, timeouts included, are not ReplyMessage and are skipped, so the caller's
        // state keeps its last value.
        if (reply.type() == QDBusMessage::ReplyMessage) done(reply.arguments());
    });
}

QDBusMessage PropertyGet(const QString& service, const QString& path, const QString& interface, const QString& name) {
    // Properties.Get takes the interface name and then the property name, and answers with one
    // variant.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
    call << interface << name;
    return call;
}

// The bool in a Properties.Get reply (a variant inside the first argument).
std::optional<bool> BoolProperty(const QList<QVariant>& arguments) {
    if (arguments.isEmpty()) return std::nullopt;
    QVariant value = arguments.first();
    // Get's result comes wrapped in a QDBusVariant; after unwrapping, any type other than bool
    // gives no value rather than false.
    if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

// Calls the handler again whenever the service appears, so a service started after the player
// is still followed.
template <typename Query>
void OnRegistered(QObject* owner, const QDBusConnection& bus, const QString& service, Query query) {
    // Only registration is watched: when the service leaves, the last known state stays as it was.
    auto* watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForRegistration, owner);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, owner, [query] { query(); });
}

} // namespace

LockWatch::LockWatch(QObject* parent) : QObject(parent) {}

void LockWatch::Start() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // The signal match is added before the first query so that a change between the two is not
        // lost; it is matched by name, so it also works for a screen saver that registers later.
        session.connect(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, QStringLiteral("ActiveChanged"),
                        this, SLOT(onScreenSaverActiveChanged(bool)));
        OnRegistered(this, session, kScreenSaverService, [this] { queryScreenSaver(); });
        queryScreenSaver();
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        OnRegistered(this, system, kLoginService, [this] { findSession(); });
        findSession();
    }
}

void LockWatch::queryScreenSaver() {
    // GetActive returns a plain bool rather than a property variant, so its first argument is read
    // directly.
    CallAsync(this, QDBusConnection::sessionBus(),
              QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                             QStringLiteral("GetActive")),
              [this](const QList<QVariant>& arguments) {
                  if (!arguments.isEmpty() && arguments.first().typeId() == QMetaType::Bool)
                      update(arguments.first().toBool(), sessionLocked_);
              });
}

void LockWatch::findSession() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginManager, QStringLiteral("GetSessionByPID"));
    // logind maps this process id to the session it runs in.
    call << static_cast<quint32>(getpid());
    CallAsync(this, QDBusConnection::systemBus(), call, [this](const QList<QVariant>& arguments) {
        if (arguments.isEmpty() || !arguments.first().canConvert<QDBusObjectPath>()) return;
        const QString path = arguments.first().value<QDBusObjectPath>().path();
        if (path.isEmpty()) return;
        QDBusConnection system = QDBusConnection::systemBus();
        // When the session path changes, the old path's three subscriptions are dropped before the
        // new ones are added, so signals from a former session no longer reach the slots. If the
        // same path comes back, for example after logind registers again, its subscriptions are
        // kept and only LockedHint is read again.
        if (path != sessionPath_) {
            if (!sessionPath_.isEmpty()) {
                system.disconnect(kLoginService, sessionPath_, kLoginSession, QStringLiteral("Lock"), this,
                                  SLOT(onSessionLock()));
                system.disconnect(kLoginService, sessionPath_, kLoginSession, QStringLiteral("Unlock"), this,
                                  SLOT(onSessionUnlock()));
                system.disconnect(kLoginService, sessionPath_, kProperties, QStringLiteral("PropertiesChanged"), this,
                                  SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
            }
            sessionPath_ = path;
            system.connect(kLoginService, path, kLoginSession, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
            system.connect(kLoginService, path, kLoginSession, QStringLiteral("Unlock"), this, SLOT(onSessionUnlock()));
            system.connect(kLoginService, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                           SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
        }
        querySessionLocked();
    });
}

void LockWatch::querySessionLocked() {
    // Before findSession has found a session there is nothing to ask.
    if (sessionPath_.isEmpty()) return;
    CallAsync(this, QDBusConnection::systemBus(),
              PropertyGet(kLoginService, sessionPath_, kLoginSession, QStringLiteral("LockedHint")),
              [this](const QList<QVariant>& arguments) {
                  // Only the session half changes here; the screen saver's last value is kept.
                  if (const auto locked = BoolProperty(arguments)) update(screenSaverActive_, *locked);
              });
}

void LockWatch::onScreenSaverActiveChanged(bool active) { update(active, sessionLocked_); }
void LockWatch::onSessionLock() { update(screenSaverActive_, true); }
void LockWatch::onSessionUnlock() { update(screenSaverActive_, false); }

void LockWatch::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                           const QStringList& invalidated) {
    // PropertiesChanged from the session object also arrives for its other interfaces, which are
    // ignored.
    if (interface != kLoginSession) return;
    const auto found = changed.find(QStringLiteral("LockedHint"));
    if (found != changed.end() && found->typeId() == QMetaType::Bool) {
        update(screenSaverActive_, found->toBool());
    } else if (invalidated.contains(QStringLiteral("LockedHint"))) {
        querySessionLocked();
    }
}

// Locked() is the OR of both sources, so a change in one while the other already locks emits
// nothing. E.g. with the screen saver active, Lock from logind leaves Locked() true and sends no
// signal; false is emitted only once Unlock arrives and the screen saver is inactive as well.
void LockWatch::update(bool screenSaverActive, bool sessionLocked) {
    const bool was = Locked();
    screenSaverActive_ = screenSaverActive;
    sessionLocked_ = sessionLocked;
    if (Locked() != was) emit lockedChanged(Locked());
}

BatteryWatch::BatteryWatch(QObject* parent) : QObject(parent) {}

void BatteryWatch::Start() {
    QDBusConnection system = QDBusConnection::systemBus();
    // Without a system bus the state stays "not on battery" and no signal is ever emitted.
    if (!system.isConnected()) return;
    system.connect(kUPowerService, kUPowerPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                   SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    OnRegistered(this, system, kUPowerService, [this] { query(); });
    query();
}

void BatteryWatch::query() {
    CallAsync(this, QDBusConnection::systemBus(),
              PropertyGet(kUPowerService, kUPowerPath, kUPowerInterface, QStringLiteral("OnBattery")),
              [this](const QList<QVariant>& arguments) {
                  if (const auto onBattery = BoolProperty(arguments)) update(*onBattery);
              });
}

void BatteryWatch::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated) {
    if (interface != kUPowerInterface) return;
    const auto found = changed.find(QStringLiteral("OnBattery"));
    if (found != changed.end() && found->typeId() == QMetaType::Bool) {
        update(found->toBool());
    } else if (invalidated.contains(QStringLiteral("OnBattery"))) {
        query();
    }
}

void BatteryWatch::update(bool onBattery) {
    // onBattery_ starts false, so a first reply of false emits nothing; listeners only hear of
    // real changes.
    if (onBattery == onBattery_) return;
    onBattery_ = onBattery;
    emit onBatteryChanged(onBattery);
}

} // namespace corvanne::app
