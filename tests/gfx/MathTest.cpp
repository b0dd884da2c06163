/*
 * Checks the matrix and vector helpers against points worked out by hand. In a product A * B, A
 * applies first, which is row-vector order. Rotations are left-handed, the look-at and projection
 * matrices map views and pixel or depth ranges into clip space, and a failed inverse leaves its
 * output argument as it was. Normal transforms drop translation, and normalizing a zero vector
 * gives zero.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "gfx/Math.h"

namespace corvanne::gfx {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A tolerance of 1e-4 per component absorbs float rounding, for example cos(pi / 2), which is not
// exactly zero in float.
void expectNear(Vector3 actual, Vector3 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST(GfxMath, TransformsFollowRowVectorOrder) {
    struct Case {
        const char* name;
        Matrix4 m;
        Vector3 in, out;
    };
    // Worked products: scale then translate takes (1, 0, 0) to (2, 0, 0) and then to (3, 0, 0),
    // while translate then scale gives (2, 0, 0) and then (4, 0, 0). For the off-centre ortho, x
    // 0..1920 maps to -1..1, y 0 at the top maps to +1, and depth -5000..5000 maps to 0..1. For
    // the perspective far case, aspect 2 halves x: 200 / 2 / 100 = 1.
    const Case cases[] = {
        {"translation", Matrix4::translation(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
        {"scaling", Matrix4::scaling(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
        // Scale first, then translate: the translation is not scaled.
        {"scale then translate", Matrix4::scaling(2, 2, 2) * Matrix4::translation(1, 0, 0), {1, 0, 0}, {3, 0, 0}},
        {"translate then scale", Matrix4::translation(1, 0, 0) * Matrix4::scaling(2, 2, 2), {1, 0, 0}, {4, 0, 0}},
        // Left-handed: +x turns toward +y about z; the direction (cos a, -sin a) of angle a is
        // (1, 0) rotated by 360 - a degrees.
        {"rotation z", Matrix4::rotationZ(kPi / 2), {1, 0, 0}, {0, 1, 0}},
        {"rotation z 360-90", Matrix4::rotationZ(2 * kPi - kPi / 2), {1, 0, 0}, {0, -1, 0}},
        {"rotation x", Matrix4::rotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
        {"rotation y", Matrix4::rotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
        {"rotation axis = rotation z", Matrix4::rotationAxis({0, 0, 2}, kPi / 2), {1, 0, 0}, {0, 1, 0}},
        // Looking from (0, 0, -1) at the origin changes nothing but z.
        {"look-at", Matrix4::lookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0}), {3, 4, 0}, {3, 4, 1}},
        {"look-at from +x", Matrix4::lookAtLH({5, 0, 0}, {0, 0, 0}, {0, 1, 0}), {0, 0, 0}, {0, 0, 5}},
        // Layer projection: pixel space onto clip space, y down, depth -5000..5000 onto 0..1.
        {"ortho off-centre corner",
         Matrix4::orthoOffCenterLH(0, 1920, 1080, 0, -5000, 5000),
         {0, 0, -5000},
         {-1, 1, 0}},
        {"ortho off-centre far",
         Matrix4::orthoOffCenterLH(0, 1920, 1080, 0, -5000, 5000),
         {1920, 1080, 5000},
         {1, -1, 1}},
        {"ortho", Matrix4::orthoLH(4, 2, 0, 10), {2, 1, 5}, {1, 1, 0.5f}},
        {"perspective near", Matrix4::perspectiveFovLH(kPi / 2, 1, 1, 100), {1, 1, 1}, {1, 1, 0}},
        {"perspective far", Matrix4::perspectiveFovLH(kPi / 2, 2, 1, 100), {200, 100, 100}, {1, 1, 1}},
    };
    // The perspective cases only come out right if transformCoord divides by w: (200, 100, 100)
    // reaches (1, 1, 1) only after dividing by w = 100.
    for (const Case& c : cases) expectNear(transformCoord(c.in, c.m), c.out, c.name);
}

TEST(GfxMath, InverseUndoesAndSingularIsRefused) {
    // Scaling, a rotation and a translation together make an invertible matrix with no zero or
    // identity entries to hide mistakes.
    const Matrix4 m = Matrix4::scaling(2, 3, 4) * Matrix4::rotationZ(0.3f) * Matrix4::translation(5, -6, 7);
    Matrix4 inv;
    ASSERT_TRUE(m.inverse(inv));
    expectNear(transformCoord(transformCoord({1, 2, 3}, m), inv), {1, 2, 3}, "round trip");

    // Pre-filled with a distinct matrix, so the check after the refused inverse shows that nothing
    // was written into it.
    Matrix4 untouched = Matrix4::translation(9, 9, 9);
    // A zero y scale makes the determinant zero, so inverse must report failure.
    EXPECT_FALSE(Matrix4::scaling(1, 0, 1).inverse(untouched));
    EXPECT_EQ(untouched, Matrix4::translation(9, 9, 9));
}

TEST(GfxMath, NormalsIgnoreTranslationAndZeroStaysZero) {
    expectNear(transformNormal({1, 0, 0}, Matrix4::translation(5, 5, 5)), {1, 0, 0}, "normal");
    // A zero vector has no direction; it stays zero instead of becoming NaN from a division by its
    // length.
    expectNear(normalize({0, 0, 0}), {0, 0, 0}, "zero");
    // A 3-4-5 triangle: dividing by length 5 gives 0.6 and 0.8.
    expectNear(normalize({3, 0, 4}), {0.6f, 0, 0.8f}, "unit");
    expectNear(cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, "cross");
}

} // namespace
} // namespace corvanne::gfx
