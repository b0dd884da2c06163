#pragma once
// Why the player is paused. The user's --suspend and the automatic rules (a fullscreen window
// over the scene, a locked or blanked screen, running on battery) each add a reason of their own;
// the player runs only while no reason holds, so one rule ending does not resume a pause another
// rule or the user still wants.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/FramePacing.h"

namespace corvanne::app {

enum class PauseReason : std::uint8_t {
    UserSuspend = 1 << 0,
    Covered = 1 << 1,
    Locked = 1 << 2,
    Battery = 1 << 3,
};

class PauseReasons {
public:
    // Adds or removes one reason; true when this changed whether the player runs.
    bool Set(PauseReason reason, bool holds);
    bool Holds(PauseReason reason) const { return (bits_ & static_cast<std::uint8_t>(reason)) != 0; }
    bool Running() const { return bits_ == 0; }

private:
    std::uint8_t bits_ = 0;
};

// What running on battery does: the stored "On battery" setting.
enum class BatteryAction { Nothing = 0, Economy = 1, Pause = 2 };

// The quality frames are drawn at: the chosen one, or Economy while on battery when so set.
RenderQuality EffectiveQuality(RenderQuality chosen, bool onBattery, BatteryAction action);
// Whether being on battery is a reason to pause.
bool BatteryPauses(bool onBattery, BatteryAction action);

// "automatic", "full", "balanced" or "economy" (as --quality takes them); nullopt for anything else.
std::optional<RenderQuality> ParseQualityName(std::string_view name);

} // namespace corvanne::app
