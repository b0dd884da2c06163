#pragma once
// Hashed value noise with cosine interpolation, summed over octaves. Shared by screen effects and
// the lightning generator.

#include <cstdint>

namespace corvanne {

// A value in (-1, 1] for each integer, from 32-bit wrapping arithmetic.
float NoiseHash(std::int32_t n);
// Cosine interpolation between the hashes of the integers either side of x.
float Noise1D(float x);
// Sum over k < octaves of persistence^k * Noise1D(2^k * x / scale). A non-finite x or a scale of
// 0 gives 0.
float FractalNoise(float x, float scale, float persistence, int octaves);

} // namespace corvanne
