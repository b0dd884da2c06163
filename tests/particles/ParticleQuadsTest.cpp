/*
 * Checks the particle quad helpers against worked numbers. WriteParticleQuad turns one particle
 * into four corner vertices and returns their bounds. ParticleColour builds a device colour from a
 * colour, its transparency and an opacity. FlipQuadTexture swaps the texture coordinates of a quad
 * that WriteParticleQuad has already written.
 */
#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "particles/ParticleQuads.h"

namespace corvanne {
namespace {

// The particle sits at (100, 100) with a 20 by 10 quad, so unturned vertex 0 lies at 100 - 20/2 =
// 90 across and 100 + 10/2 = 105 down. Size 2 doubles both half sides. A quarter turn swaps the
// bounds to 10 by 20. With rotated false the expected sides are both 20, so the turn is ignored.
TEST(ParticleQuads, CornersTextureAndBounds) {
    struct Case {
        const char* name;
        float size;
        float rotation;
        bool rotated;
        float corner0x, corner0y; // vertex 0: left-bottom before turning
        QuadBounds bounds;
    };
    const float half = std::numbers::pi_v<float> / 2.0f;
    const Case cases[] = {
        {"unturned", 1.0f, 0.0f, true, 90.0f, 105.0f, {90.0f, 95.0f, 20.0f, 10.0f}},
        {"twice the size", 2.0f, 0.0f, true, 80.0f, 110.0f, {80.0f, 90.0f, 40.0f, 20.0f}},
        {"a quarter turn", 1.0f, half, true, 95.0f, 90.0f, {95.0f, 90.0f, 10.0f, 20.0f}},
        {"square, rotation ignored", 1.0f, half, false, 90.0f, 110.0f, {90.0f, 90.0f, 20.0f, 20.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorParticle p({100.0f, 100.0f, 0.5f});
        p.values[1] = c.size;
        p.values[4] = c.rotation;
        PCT quad[4];
        const QuadBounds b = WriteParticleQuad(p, 20.0f, 10.0f, c.rotated, 0x80FF0000u, quad);
        EXPECT_NEAR(quad[0].x, c.corner0x, 1e-4f);
        EXPECT_NEAR(quad[0].y, c.corner0y, 1e-4f);
        EXPECT_NEAR(b.x, c.bounds.x, 1e-4f);
        EXPECT_NEAR(b.y, c.bounds.y, 1e-4f);
        EXPECT_NEAR(b.width, c.bounds.width, 1e-4f);
        EXPECT_NEAR(b.height, c.bounds.height, 1e-4f);
        // The texture does not turn with the quad: vertices 0 and 1 take u 0, and vertices 0 and 2
        // take v 1.
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(quad[i].u, uv[i][0]);
            EXPECT_EQ(quad[i].v, uv[i][1]);
            EXPECT_EQ(quad[i].z, 0.5f);
            EXPECT_EQ(quad[i].color, 0x80FF0000u);
        }
    }
}

// The colour reference has red in its low byte and comes out as 0xAARRGGBB, so 0x00FFCC99 becomes
// 0xFF99CCFF. Opacity 0.5 gives alpha 0x80. Negative or NaN opacity and full transparency give
// alpha 0, and opacity above one stops at 0xFF.
TEST(ParticleQuads, ColourTakesOpacityAndClamps) {
    struct Case {
        const char* name;
        std::uint32_t colourRef;
        std::uint32_t transparency;
        float opacity;
        float factor;
        gfx::Color expected;
    };
    const Case cases[] = {
        {"opaque, channels swapped to device order", 0x00FFCC99u, 0, 1.0f, 1.0f, 0xFF99CCFFu},
        {"half opacity", 0x000000FFu, 0, 0.5f, 1.0f, 0x80FF0000u},
        {"negative opacity: fully transparent", 0x000000FFu, 0, -0.3f, 1.0f, 0x00FF0000u},
        {"opacity above one: clamped", 0x000000FFu, 0, 3.0f, 1.0f, 0xFFFF0000u},
        {"fully transparent colour", 0x00FFFFFFu, 100, 1.0f, 1.0f, 0x00FFFFFFu},
        {"opacity not a number", 0x00FFFFFFu, 0, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0x00FFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColourWithTransparency colour;
        colour.colour.SetIfChanged(c.colourRef);
        colour.transparency.SetIfChanged(c.transparency);
        EXPECT_EQ(ParticleColour(colour, c.opacity, c.factor), c.expected);
    }
}

// Any non-zero flag flips, -2 and 5 included; horizontal sets u to 1 and vertical swaps v between
// vertices 0 and 1.
TEST(ParticleQuads, FlipsSwapTextureCoordinates) {
    struct Case {
        const char* name;
        int h, v;
        float u0, v0, u1, v1;
    };
    const Case cases[] = {{"no flip", 0, 0, 0, 1, 0, 0},
                          {"horizontal", 1, 0, 1, 1, 1, 0},
                          {"vertical, any non-zero flag", 0, -2, 0, 0, 0, 1},
                          {"both", 5, 5, 1, 0, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PCT quad[4];
        WriteParticleQuad(GeneratorParticle(Vec3{}), 1.0f, 1.0f, false, 0, quad);
        FlipQuadTexture(quad, c.h, c.v);
        EXPECT_EQ(quad[0].u, c.u0);
        EXPECT_EQ(quad[0].v, c.v0);
        EXPECT_EQ(quad[1].u, c.u1);
        EXPECT_EQ(quad[1].v, c.v1);
    }
}

} // namespace
} // namespace corvanne
