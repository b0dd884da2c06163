#include "params/Random.h"

namespace corvanne {
namespace {
// The scene runs on one thread; the state is shared by design so every object draws from one sequence.
PrivateRandom g_shared;
} // namespace

int RandomNext() { return g_shared.Next(); }

void RandomSeed(std::uint32_t seed) { g_shared = PrivateRandom(seed); }

float RandomRange(float lo, float hi) {
    const double unit = RandomNext() / 32767.0;
    return static_cast<float>(lo + unit * (hi - lo));
}

} // namespace corvanne
