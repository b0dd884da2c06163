#pragma once
// Conversions that cannot overflow: out-of-range values stop at the limits and NaN gives 0, where a
// plain cast would be undefined (or a NaN would pass through a clamp).

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>

namespace corvanne {

template <std::integral Int> Int SaturatingCast(double value) {
    if (std::isnan(value)) return 0;
    // Compared in double: the limits of types up to 32 bits are exact there, and for wider types
    // the nearest double at or beyond the limit still saturates.
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// `value` within [0, 1]; NaN gives 0.
inline float SaturateUnit(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

} // namespace corvanne
