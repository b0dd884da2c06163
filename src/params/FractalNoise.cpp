#include "params/FractalNoise.h"

#include <cmath>
#include <numbers>

namespace corvanne {
namespace {

constexpr int kMaxOctaves = 32;

// The hash repeats with period 2^32 in n, so x is reduced into [-2^31, 2^31) before it becomes
// an integer: the conversion of a larger float would be undefined.
std::int64_t WrapToInt32Range(double x) {
    constexpr double kPeriod = 4294967296.0;
    double wrapped = std::fmod(x, kPeriod); // (-2^32, 2^32), exact
    if (wrapped >= kPeriod / 2) wrapped -= kPeriod;
    if (wrapped < -kPeriod / 2) wrapped += kPeriod;
    return static_cast<std::int64_t>(wrapped);
}

} // namespace

float NoiseHash(std::int32_t value) {
    std::uint32_t n = static_cast<std::uint32_t>(value);
    n ^= n << 13;
    const std::uint32_t m = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return 1.0f - static_cast<float>(static_cast<double>(m) / 1073741824.0);
}

float Noise1D(float x) {
    if (!std::isfinite(x)) return 0.0f;
    const double truncated = std::trunc(static_cast<double>(x));
    const double f = static_cast<double>(x) - truncated;
    const std::int64_t i = WrapToInt32Range(truncated);
    // i + 1 wraps like the 32-bit integer it stands for.
    const auto a = static_cast<std::int32_t>(static_cast<std::uint32_t>(i));
    const auto b = static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + 1u);
    const double c = (1.0 - std::cos(f * std::numbers::pi)) * 0.5;
    return static_cast<float>(NoiseHash(a) * (1.0 - c) + NoiseHash(b) * c);
}

float FractalNoise(float x, float scale, float persistence, int octaves) {
    if (!std::isfinite(x) || !(scale != 0.0f) || !std::isfinite(scale)) return 0.0f;
    // Past 2^31 the octaves add only rounding noise; the cap keeps a bad count from hanging.
    if (octaves > kMaxOctaves) octaves = kMaxOctaves;
    float sum = 0.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    for (int k = 0; k < octaves; ++k) {
        sum += amplitude * Noise1D(frequency * x / scale);
        amplitude *= persistence;
        frequency *= 2.0f;
    }
    return sum;
}

} // namespace corvanne
