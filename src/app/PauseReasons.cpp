/*
 * Keeps pause reasons as bits of one byte and maps the battery setting to a quality and to
 * pausing.
 */
#include "app/PauseReasons.h"

#include <array>
#include <utility>

namespace corvanne::app {

bool PauseReasons::Set(PauseReason reason, bool holds) {
    const bool wasRunning = Running();
    const auto bit = static_cast<std::uint8_t>(reason);
    // Covered|Locked is 0b0110. Clearing Locked leaves 0b0010 and returns false; clearing Covered
    // then reaches 0 and returns true.
    bits_ = holds ? static_cast<std::uint8_t>(bits_ | bit) : static_cast<std::uint8_t>(bits_ & ~bit);
    return wasRunning != Running();
}

RenderQuality EffectiveQuality(RenderQuality chosen, bool onBattery, BatteryAction action) {
    // On battery with Pause or Nothing, the chosen quality is kept.
    return onBattery && action == BatteryAction::Economy ? RenderQuality::Economy : chosen;
}

bool BatteryPauses(bool onBattery, BatteryAction action) { return onBattery && action == BatteryAction::Pause; }

std::optional<RenderQuality> ParseQualityName(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, RenderQuality>, 4> kNames{{
        {"automatic", RenderQuality::Automatic},
        {"full", RenderQuality::Full},
        {"balanced", RenderQuality::Balanced},
        {"economy", RenderQuality::Economy},
    }};
    // The match is exact and case-sensitive, so "Full" gives nullopt.
    for (const auto& [text, quality] : kNames)
        if (text == name) return quality;
    return std::nullopt;
}

} // namespace corvanne::app
