/*
 * Checks SaturatingCast from double to int, an unsigned byte and int64 in one table: in-range
 * values truncate toward zero, values past a limit give that limit, and NaN gives zero.
 */
#include "base/Saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace corvanne {
namespace {

// Short names for a type's limits, so the table rows stay readable.
template <typename Int> constexpr Int most = std::numeric_limits<Int>::max();
template <typename Int> constexpr Int least = std::numeric_limits<Int>::min();

TEST(SaturatingCast, TruncatesInRangeAndStopsAtTheLimitsOutside) {
    struct Case {
        const char* name;
        double value;
        int asInt;
        unsigned asByte;
        std::int64_t asInt64;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"NaN is zero", std::nan(""), 0, 0, 0},
        {"in range truncates", 254.9, 254, 254, 254},
        {"negative truncates toward zero", -4.9, -4, 0, -4},
        {"above a byte", 300, 300, 255, 300},
        {"past the top of int", 1e30, most<int>, 255, most<std::int64_t>},
        {"past the bottom of int", -1e30, least<int>, 0, least<std::int64_t>},
        {"2^63, just past the top of int64", 9223372036854775808.0, most<int>, 255, most<std::int64_t>},
        {"infinity", infinity, most<int>, 255, most<std::int64_t>},
        {"negative infinity", -infinity, least<int>, 0, least<std::int64_t>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaturatingCast<int>(c.value), c.asInt);
        EXPECT_EQ(SaturatingCast<std::uint8_t>(c.value), c.asByte);
        EXPECT_EQ(SaturatingCast<std::int64_t>(c.value), c.asInt64);
    }
}

} // namespace
} // namespace corvanne
