#pragma once
// Writing a generator particle as one sprite quad: corners, texture coordinates, colour, bounds.

#include "objects/SpriteGeometry.h"
#include "params/Colour.h"
#include "particles/Particle.h"

namespace corvanne {

struct QuadBounds {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const QuadBounds&) const = default;
};

// 0xAARRGGBB from a COLORREF colour; alpha = the colour's alpha x opacity x factor, clamped.
gfx::Color ParticleColour(const ColourWithTransparency& colour, float opacity, float factor);

// Four vertices of a quad w x h (scaled by the size value 1), turned by the rotation value 4 when
// `rotated`; vertex order: left-bottom (0,1), left-top (0,0), right-bottom (1,1), right-top (1,0).
// Returns the smallest rectangle holding the corners.
QuadBounds WriteParticleQuad(const GeneratorParticle& particle, float width, float height, bool rotated,
                             gfx::Color colour, PCT* quad);

// Mirrors the texture of a written quad; any non-zero flag counts as set.
void FlipQuadTexture(PCT* quad, int flipHorizontal, int flipVertical);

} // namespace corvanne
