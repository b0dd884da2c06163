#pragma once
// Float to integer conversion that never leaves the target's range: values beyond it stick to
// its ends and NaN becomes 0, where a plain cast would be undefined.

#include <cmath>
#include <concepts>
#include <limits>

namespace corvanne {

template <std::integral T> constexpr T SaturatingCast(double value) {
    if (std::isnan(value)) return T{0};
    constexpr auto lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= lo) return std::numeric_limits<T>::min();
    if (value >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

} // namespace corvanne
