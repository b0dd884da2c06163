/*
 * Turns a generator particle into the four vertices of one sprite quad and handles the quads once
 * they are written. WriteParticleQuad picks a square or a turned rectangle and passes it to the
 * corner writer in the header. BoundsOf and FlipQuadTexture then work on the vertex order that
 * writer sets.
 */
#include "particles/ParticleQuads.h"

#include <utility>

namespace corvanne {

QuadBounds WriteParticleQuad(const GeneratorParticle& particle, float width, float height, bool rotated,
                             gfx::Color colour, PCT* quad) {
    const float size = particle.values[GeneratorParticle::kSize];
    if (!rotated) {
        // Unturned quads use only the width, so height is ignored and the quad is a square.
        const float half = width * size * 0.5f;
        return WriteQuadCorners(particle.position, half, 0.0f, 0.0f, half, colour, quad);
    }
    const float angle = particle.values[GeneratorParticle::kRotation];
    return WriteTurnedQuad(particle.position, width * size, height * size, std::cos(angle), std::sin(angle), colour,
                           quad);
}

QuadBounds BoundsOf(const PCT* quad) {
    float left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, quad[i].x);
        right = std::max(right, quad[i].x);
        top = std::min(top, quad[i].y);
        bottom = std::max(bottom, quad[i].y);
    }
    // Top is the smallest y, so the height is bottom minus top.
    return {left, top, right - left, bottom - top};
}

void FlipQuadTexture(PCT* quad, int flipHorizontal, int flipVertical) {
    if (flipHorizontal != 0) {
        // Vertices 0 and 2, and 1 and 3, are the left and right vertices of the same row.
        std::swap(quad[0].u, quad[2].u);
        std::swap(quad[1].u, quad[3].u);
    }
    if (flipVertical != 0) {
        // Swapping v across the diagonals works because on a written quad vertex 3 has the v of
        // vertex 1 and vertex 2 the v of vertex 0.
        std::swap(quad[0].v, quad[3].v);
        std::swap(quad[1].v, quad[2].v);
    }
}

} // namespace corvanne
