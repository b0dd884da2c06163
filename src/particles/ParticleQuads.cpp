#include "particles/ParticleQuads.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvanne {
namespace {

std::uint32_t ChannelByte(float fraction) {
    if (!(fraction > 0.0f)) return 0; // also NaN
    return static_cast<std::uint32_t>(std::min(fraction, 1.0f) * 255.0f + 0.5f);
}

} // namespace

gfx::Color ParticleColour(const ColourWithTransparency& colour, float opacity, float factor) {
    const std::uint32_t ref = colour.colour.Get();
    const std::uint32_t red = ref & 0xFF;
    const std::uint32_t green = (ref >> 8) & 0xFF;
    const std::uint32_t blue = (ref >> 16) & 0xFF;
    const float alpha = static_cast<float>(colour.Alpha()) * opacity * factor / 255.0f;
    return (ChannelByte(alpha) << 24) | (red << 16) | (green << 8) | blue;
}

QuadBounds WriteParticleQuad(const GeneratorParticle& particle, float width, float height, bool rotated,
                             gfx::Color colour, PCT* quad) {
    const float size = particle.values[GeneratorParticle::kSize];
    float ux = width * size, uy = 0.0f;
    float vx = 0.0f, vy = (rotated ? height : width) * size;
    if (rotated) {
        const float angle = particle.values[GeneratorParticle::kRotation];
        const float c = std::cos(angle), s = std::sin(angle);
        const float w = ux, h = vy;
        ux = w * c;
        uy = w * s;
        vx = -h * s;
        vy = h * c;
    }
    const Vec3& p = particle.position;
    const float hux = ux * 0.5f, huy = uy * 0.5f, hvx = vx * 0.5f, hvy = vy * 0.5f;
    quad[0] = {p.x - hux + hvx, p.y - huy + hvy, p.z, colour, 0.0f, 1.0f};
    quad[1] = {p.x - hux - hvx, p.y - huy - hvy, p.z, colour, 0.0f, 0.0f};
    quad[2] = {p.x + hux + hvx, p.y + huy + hvy, p.z, colour, 1.0f, 1.0f};
    quad[3] = {p.x + hux - hvx, p.y + huy - hvy, p.z, colour, 1.0f, 0.0f};
    float left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, quad[i].x);
        right = std::max(right, quad[i].x);
        top = std::min(top, quad[i].y);
        bottom = std::max(bottom, quad[i].y);
    }
    return {left, top, right - left, bottom - top};
}

void FlipQuadTexture(PCT* quad, int flipHorizontal, int flipVertical) {
    if (flipHorizontal != 0) {
        std::swap(quad[0].u, quad[2].u);
        std::swap(quad[1].u, quad[3].u);
    }
    if (flipVertical != 0) {
        std::swap(quad[0].v, quad[3].v);
        std::swap(quad[1].v, quad[2].v);
    }
}

} // namespace corvanne
