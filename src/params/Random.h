#pragma once
// The one random generator of the scene: a 32-bit linear congruential generator whose sequence
// matches the classic C run time's rand(), so seeded shapes come out identical.

#include <cstdint>

namespace corvanne {

// Next value, 0 to 32767. The first after start-up (or after RandomSeed(1)) is 41.
int RandomNext();
void RandomSeed(std::uint32_t seed);
// lo + (r / 32767) * (hi - lo) for the next value r: from lo to hi inclusive.
float RandomRange(float lo, float hi);

// The C run time's rand() sequence on a state of its own, so that seeded sequences neither
// disturb nor depend on the scene's shared generator.
class PrivateRandom {
public:
    explicit PrivateRandom(std::uint32_t seed = 1) : state_(seed) {}
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    std::uint32_t state_;
};

} // namespace corvanne
