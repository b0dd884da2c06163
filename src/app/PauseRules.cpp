#include "app/PauseRules.h"

#include "app/PlayerController.h"
#include "app/SessionWatch.h"

namespace corvanne::app {

PauseRules::PauseRules(PlayerController& controller, QObject* parent) : QObject(parent), controller_(controller) {
    connect(&controller_, &PlayerController::stateChanged, this, &PauseRules::update);
}

void PauseRules::StartSessionWatches() {
    if (lockWatch_) return;
    lockWatch_ = new LockWatch(this);
    batteryWatch_ = new BatteryWatch(this);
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
    controller_.SetBatteryEconomy(EffectiveQuality(RenderQuality::Full, onBattery_, battery) == RenderQuality::Economy);
    const bool wasRunning = reasons_.Running();
    reasons_.Set(PauseReason::UserSuspend, userSuspended_);
    reasons_.Set(PauseReason::Covered, covered_ && controller_.PauseWhenCovered());
    reasons_.Set(PauseReason::Locked, locked_ && controller_.PauseWhenLocked());
    reasons_.Set(PauseReason::Battery, BatteryPauses(onBattery_, battery));
    if (reasons_.Running() != wasRunning) emit runningChanged(reasons_.Running());
}

} // namespace corvanne::app
