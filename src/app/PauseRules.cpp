/*
 * Turns four conditions into pause reasons. Each setter stores its condition and calls update,
 * which also runs on every controller state change, so a setting turned on or off re-applies a
 * condition that already holds. update emits runningChanged only when the outcome changes.
 */
#include "app/PauseRules.h"

#include "app/Log.h"
#include "app/PlayerController.h"
#include "app/SessionWatch.h"

#include <QStringList>

namespace corvanne::app {
namespace {

// The reasons that hold, for the messages: "screen locked, on battery".
QString DescribeReasons(const PauseReasons& reasons) {
    QStringList held;
    if (reasons.Holds(PauseReason::UserSuspend)) held << QStringLiteral("suspended by the user");
    if (reasons.Holds(PauseReason::Covered)) held << QStringLiteral("covered by a window");
    if (reasons.Holds(PauseReason::Locked)) held << QStringLiteral("screen locked");
    if (reasons.Holds(PauseReason::Battery)) held << QStringLiteral("on battery");
    return held.join(QStringLiteral(", "));
}

} // namespace

PauseRules::PauseRules(PlayerController& controller, QObject* parent) : QObject(parent), controller_(controller) {
    // Settings such as PauseWhenCovered change through the controller, so this keeps the reasons
    // in step with them.
    connect(&controller_, &PlayerController::stateChanged, this, &PauseRules::update);
}

void PauseRules::StartSessionWatches() {
    // Runs once; later calls return at once.
    if (lockWatch_) return;
    lockWatch_ = new LockWatch(this);
    batteryWatch_ = new BatteryWatch(this);
    // Connected before Start, so a change the watches report while starting already reaches the
    // rules.
    connect(lockWatch_, &LockWatch::lockedChanged, this, &PauseRules::SetLocked);
    connect(batteryWatch_, &BatteryWatch::onBatteryChanged, this, &PauseRules::SetOnBattery);
    lockWatch_->Start();
    batteryWatch_->Start();
}

void PauseRules::SetUserSuspended(bool suspended) {
    userSuspended_ = suspended;
    update();
}

void PauseRules::SetCovered(bool covered) {
    covered_ = covered;
    update();
}

void PauseRules::SetLocked(bool locked) {
    locked_ = locked;
    update();
}

void PauseRules::SetOnBattery(bool onBattery) {
    onBattery_ = onBattery;
    update();
}

void PauseRules::update() {
    const BatteryAction battery = controller_.OnBatteryAction();
    // Passing Full as the chosen quality makes the result Economy only when the battery rule asks
    // for it, as when on battery with the Economy action.
    controller_.SetBatteryEconomy(EffectiveQuality(RenderQuality::Full, onBattery_, battery) == RenderQuality::Economy);
    const bool wasRunning = reasons_.Running();
    reasons_.Set(PauseReason::UserSuspend, userSuspended_);
    // A condition pauses only while its setting allows it; the raw flag stays stored for when the
    // setting changes.
    reasons_.Set(PauseReason::Covered, covered_ && controller_.PauseWhenCovered());
    reasons_.Set(PauseReason::Locked, locked_ && controller_.PauseWhenLocked());
    reasons_.Set(PauseReason::Battery, BatteryPauses(onBattery_, battery));
    if (reasons_.Running() == wasRunning) return;
    Log(LogLevel::Debug,
        reasons_.Running() ? QStringLiteral("playing again") : QStringLiteral("paused: ") + DescribeReasons(reasons_));
    emit runningChanged(reasons_.Running());
}

} // namespace corvanne::app
