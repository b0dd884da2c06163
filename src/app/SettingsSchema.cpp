/*
 * Finds a setting's spec by its enum position and turns stored text into a usable value, falling
 * back to the default whenever the text cannot be trusted as a number in range.
 */
#include "app/SettingsSchema.h"

#include <charconv>

namespace corvanne::app {

// Indexes by the enum's value, so kSettings must list its entries in the same order as the Setting
// enum.
const SettingSpec& SpecOf(Setting setting) { return kSettings[static_cast<std::size_t>(setting)]; }

int ValidatedValue(Setting setting, std::optional<std::string_view> stored) {
    const SettingSpec& spec = SpecOf(setting);
    if (!stored) return spec.defaultValue;
    std::string_view text = *stored;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // std::from_chars does not accept a leading '+', so one is dropped first: " +42 " becomes 42,
    // while "3x" (text after the digits) or "101" for Sound Volume both read as that setting's
    // default, 100.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return spec.defaultValue;
    if (value < spec.minimum || value > spec.maximum) return spec.defaultValue;
    return static_cast<int>(value);
}

} // namespace corvanne::app
