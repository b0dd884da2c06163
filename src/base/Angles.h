#pragma once
// Angle constants in float, for code that works in float throughout.

#include <numbers>

namespace corvanne {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
inline constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.0f;

} // namespace corvanne
