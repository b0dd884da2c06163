#pragma once
// The stored settings: exact value names, defaults and valid ranges. A stored value that is
// missing, not a whole number or out of range reads as its default.

#include <array>
#include <optional>
#include <string_view>

namespace corvanne::app {

enum class Setting {
    SleepTime,
    PicPos,
    SoundVolume,
    Mute,
    IconSmoothing,
    ShowDialog,
    PauseWhenCovered,
    PauseWhenLocked,
    OnBattery,
    Quality,
    ShowIcons
};

struct SettingSpec {
    Setting setting;
    std::string_view name; // as stored; five names carry the quote characters
    int defaultValue;
    int minimum;
    int maximum;
};

inline constexpr std::array<SettingSpec, 11> kSettings{{
    {Setting::SleepTime, "\"Sleep time\"", 1, 0, 2},
    {Setting::PicPos, "\"PicPos\"", 2, 0, 2},
    {Setting::SoundVolume, "\"Sound Volume\"", 100, 0, 100},
    // Flags: any whole number, non-zero meaning on (a stored 2 counts as on).
    {Setting::Mute, "\"Mute\"", 1, -2147483647 - 1, 2147483647},
    {Setting::IconSmoothing, "\"Icon smoothing\"", 0, -2147483647 - 1, 2147483647},
    {Setting::ShowDialog, "Show dialog", 1, -2147483647 - 1, 2147483647},
    {Setting::PauseWhenCovered, "Pause when covered", 1, 0, 1},
    {Setting::PauseWhenLocked, "Pause when locked", 1, 0, 1},
    // 0 nothing, 1 Economy quality, 2 pause (BatteryAction).
    {Setting::OnBattery, "On battery", 1, 0, 2},
    // 0 Automatic, 1 Full, 2 Balanced, 3 Economy (RenderQuality).
    {Setting::Quality, "Quality", 0, 0, 3},
    {Setting::ShowIcons, "Show desktop icons", 1, 0, 1},
}};

const SettingSpec& SpecOf(Setting setting);

// The value to use for stored text `stored` (nullopt: nothing stored).
int ValidatedValue(Setting setting, std::optional<std::string_view> stored);

} // namespace corvanne::app
