#include "params/Random.h"

namespace corvanne {
namespace {
// The scene runs on one thread; the state is shared by design so every object draws from one sequence.
std::uint32_t g_state = 1;
} // namespace

int RandomNext() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}

void RandomSeed(std::uint32_t seed) { g_state = seed; }

float RandomRange(float lo, float hi) {
    const double unit = RandomNext() / 32767.0;
    return static_cast<float>(lo + unit * (hi - lo));
}

} // namespace corvanne
