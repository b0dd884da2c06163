#pragma once
// Writing a generator particle as one sprite quad: corners, texture coordinates, colour, bounds.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "objects/SpriteGeometry.h"
#include "params/Colour.h"
#include "particles/Particle.h"

namespace corvanne {

struct QuadBounds {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const QuadBounds&) const = default;
};

// The part of a particle colour that stays the same for a whole frame: read once, then applied to
// every particle's opacity.
struct ParticleColourBase {
    std::uint32_t rgb = 0; // 0x00RRGGBB
    float alpha = 0.0f;    // the colour's own alpha, 0..255

    ParticleColourBase() = default;
    explicit ParticleColourBase(const ColourWithTransparency& colour) {
        const std::uint32_t ref = colour.colour.Get();
        rgb = ((ref & 0xFFu) << 16) | (ref & 0xFF00u) | ((ref >> 16) & 0xFFu);
        alpha = static_cast<float>(colour.Alpha());
    }
    // 0xAARRGGBB with alpha = the colour's alpha x opacity x factor, clamped.
    gfx::Color With(float opacity, float factor) const {
        const float fraction = alpha * opacity * factor / 255.0f;
        // The comparison also sends NaN to 0.
        const std::uint32_t a =
            fraction > 0.0f ? static_cast<std::uint32_t>(std::min(fraction, 1.0f) * 255.0f + 0.5f) : 0u;
        return (a << 24) | rgb;
    }
};

// 0xAARRGGBB from a COLORREF colour; alpha = the colour's alpha x opacity x factor, clamped.
inline gfx::Color ParticleColour(const ColourWithTransparency& colour, float opacity, float factor) {
    return ParticleColourBase(colour).With(opacity, factor);
}

// The quad centred on `centre` with half edges (hux, huy) and (hvx, hvy); vertex order: left-bottom
// (0,1), left-top (0,0), right-bottom (1,1), right-top (1,0). Returns the smallest rectangle
// holding the corners.
inline QuadBounds WriteQuadCorners(const Vec3& centre, float hux, float huy, float hvx, float hvy, gfx::Color colour,
                                   PCT* quad) {
    const float x0 = centre.x - hux + hvx, y0 = centre.y - huy + hvy;
    const float x1 = centre.x - hux - hvx, y1 = centre.y - huy - hvy;
    const float x2 = centre.x + hux + hvx, y2 = centre.y + huy + hvy;
    const float x3 = centre.x + hux - hvx, y3 = centre.y + huy - hvy;
    quad[0] = {x0, y0, centre.z, colour, 0.0f, 1.0f};
    quad[1] = {x1, y1, centre.z, colour, 0.0f, 0.0f};
    quad[2] = {x2, y2, centre.z, colour, 1.0f, 1.0f};
    quad[3] = {x3, y3, centre.z, colour, 1.0f, 0.0f};
    const float left = std::min(std::min(x0, x1), std::min(x2, x3));
    const float right = std::max(std::max(x0, x1), std::max(x2, x3));
    const float top = std::min(std::min(y0, y1), std::min(y2, y3));
    const float bottom = std::max(std::max(y0, y1), std::max(y2, y3));
    return {left, top, right - left, bottom - top};
}

// A quad of width x height turned by the angle whose cosine and sine are given.
inline QuadBounds WriteTurnedQuad(const Vec3& centre, float width, float height, float cosine, float sine,
                                  gfx::Color colour, PCT* quad) {
    return WriteQuadCorners(centre, width * cosine * 0.5f, width * sine * 0.5f, -height * sine * 0.5f,
                            height * cosine * 0.5f, colour, quad);
}

// Four vertices of a quad w x h (scaled by the size value 1), turned by the rotation value 4 when
// `rotated` (a square w x w otherwise); vertex order and bounds as WriteTurnedQuad.
QuadBounds WriteParticleQuad(const GeneratorParticle& particle, float width, float height, bool rotated,
                             gfx::Color colour, PCT* quad);

// The smallest rectangle holding the four corners of a written quad.
QuadBounds BoundsOf(const PCT* quad);

// Mirrors the texture of a written quad; any non-zero flag counts as set.
void FlipQuadTexture(PCT* quad, int flipHorizontal, int flipVertical);

// Cosine and sine of one angle per quad, taken again only when a quad's angle changed: most
// particles keep their rotation from frame to frame.
class TurnCache {
public:
    // Room for `n` angles; call where allocation is allowed so that Resize stays within it.
    void Reserve(std::size_t n) {
        angles_.reserve(n);
        turns_.reserve(n);
    }
    // Angles added are unknown until first asked for.
    void Resize(std::size_t n) {
        angles_.resize(n, std::nanf(""));
        turns_.resize(n);
    }
    struct Turn {
        float cosine = 1.0f, sine = 0.0f;
    };
    const Turn& At(std::size_t i, float angle) {
        // NaN never equals itself: such an angle is taken every time, as the plain form would.
        if (!(angles_[i] == angle)) {
            angles_[i] = angle;
            turns_[i] = {std::cos(angle), std::sin(angle)};
        }
        return turns_[i];
    }

private:
    std::vector<float> angles_;
    std::vector<Turn> turns_;
};

} // namespace corvanne
