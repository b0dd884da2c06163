#pragma once
// When the player runs: the user's suspend, a fullscreen or maximised window over every monitor,
// a locked or blanked screen and running on battery each pause it, as the settings allow. The
// battery may instead lower the render quality (through the controller).

#include <QObject>

#include "app/PauseReasons.h"

namespace corvanne::app {

class PlayerController;
class LockWatch;
class BatteryWatch;

class PauseRules : public QObject {
    Q_OBJECT
public:
    explicit PauseRules(PlayerController& controller, QObject* parent = nullptr);
    // Starts following the screen lock and the power supply on D-Bus.
    void StartSessionWatches();

    void SetUserSuspended(bool suspended);
    void SetCovered(bool covered);
    void SetLocked(bool locked);
    void SetOnBattery(bool onBattery);

    bool Running() const { return reasons_.Running(); }
    bool Holds(PauseReason reason) const { return reasons_.Holds(reason); }

signals:
    void runningChanged(bool running);

private:
    // Re-derives the reasons from the conditions and the current settings.
    void update();

    PlayerController& controller_;
    PauseReasons reasons_;
    bool userSuspended_ = false, covered_ = false, locked_ = false, onBattery_ = false;
    LockWatch* lockWatch_ = nullptr;
    BatteryWatch* batteryWatch_ = nullptr;
};

} // namespace corvanne::app
