// Rays, a bent plant and shooting stars drawn through their own programs on a real device, over a
// grey 64 x 64 picture, judged by the colour of regions.

#include <gtest/gtest.h>

#include "document/JsonArchive.h"
#include "gfx/RecordingDevice.h"
#include "particles/PictureGenerators.h"
#include "particles/RegionGenerators.h"
#include "scene/DS_2D_Light.h"
#include "scene/DS_SlideContainer.h"
#include "scene/DS_SlideShow_Light.h"
#include "scene/Document.h"
#include "particles/GeneratorTestSupport.h"
#include "particles/RenderTestSupport.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

Json quadJson(float x0, float y0, float x1, float y1) {
    auto v = [](float x, float y) { return Json{{"x", x}, {"y", y}, {"z", 0.0}}; };
    return {{"corner0", v(x0, y0)}, {"corner1", v(x0, y1)}, {"corner2", v(x1, y0)}, {"corner3", v(x1, y1)}};
}

Json texJson(int textures, bool effect, int blend, std::uint32_t colour, Json particleFields = Json::object()) {
    Json links = Json::array();
    for (int i = 0; i < textures; ++i) links.push_back({{"name", "white.png"}, {"number", 2}});
    particleFields["base"] = recordJson("DS_ABObj_Constructor", 3, {{"name", "generator"}});
    return recordJson("DS_TexParticleGenerator", 3,
                      {{"textures", links},
                       {"effect", {{"name", effect ? "generator.fx" : ""}, {"number", 9}}},
                       {"colour1", colour},
                       {"colour2", colour},
                       {"blendMode", blend},
                       {"base", recordJson("DS_ParticleGenerator", 3, particleFields)}});
}

Json staticJson(float x, float y, Json tex) {
    return recordJson("DS_StaticGenerator", 1, {{"position", {{"x", x}, {"y", y}, {"z", 0.0}}}, {"base", tex}});
}

bool Grey(const MeanColor& c) { return std::abs(c.r - 100) < 8 && std::abs(c.g - 100) < 8 && std::abs(c.b - 100) < 8; }

// Draws four rays from the picture centre in two cases, once through the effect and once without,
// and expects the same regions lit or untouched in both.
TEST(PictureRender, FourRaysCrossAtThePosition) {
    auto device = makeHeadlessDevice(64, 64);
    struct Case {
        const char* name;
        bool effect;
    };
    for (const Case& c : {Case{"through the mask", true}, Case{"straight", false}}) {
        SCOPED_TRACE(c.name);
        // With no random spread and no rotation, the test expects the four rays of length 28 from
        // (32, 32) to lie along the axes, so one runs right and one runs up.
        const Json rays = recordJson("DS_RadialRays", 1,
                                     {{"length", 28},
                                      {"width", 6},
                                      {"rayCount", 4},
                                      {"random", 0},
                                      {"rotation", 0},
                                      {"base", staticJson(32, 32, texJson(1, c.effect, 0, 0x0000FF))}});
        const gfx::Image frame = playScene(*device, greyPictureScene(Json::array({rays})), timesUntil(0.1));
        // The box from (44, 30), 8 wide and 4 high, straddles the line y = 32 and ends at x 52,
        // inside the ray's reach of 32 + 28 = 60. The test expects the colour 0x0000FF to show
        // here with high red and little green.
        const MeanColor along = meanColor(frame, {44, 30, 8, 4});
        EXPECT_GT(along.r, 200) << "on the ray to the right";
        EXPECT_LT(along.g, 40);
        EXPECT_GT(meanColor(frame, {30, 6, 4, 8}).r, 200) << "on the ray upwards";
        // The box from (44, 44) lies on the diagonal between the right and downward rays, so rays
        // of width 6 should not reach it.
        EXPECT_TRUE(Grey(meanColor(frame, {44, 44, 8, 8}))) << "between the rays";
        EXPECT_TRUE(Grey(meanColor(frame, {8, 8, 8, 8})));
    }
}

TEST(PictureRender, APlantLeansFromItsRoot) {
    auto device = makeHeadlessDevice(64, 64);
    struct Case {
        const char* name;
        bool effect;
        bool topMoved;
    };
    for (const Case& c : {Case{"bent by its program", true, true}, Case{"no program: upright", false, false}}) {
        SCOPED_TRACE(c.name);
        // Only the bend magnitude is non-zero here, so any lean the test sees comes from the bend
        // and not from sway.
        const Json plant =
            recordJson("DS_Plant", 1,
                       {{"clock", 50},
                        {"frequency", 0},
                        {"swayMagnitude", 0},
                        {"bendMagnitude", 100},
                        {"base", recordJson("DS_SingleRectGN", 2,
                                            {{"rectangle", quadJson(24, 8, 40, 56)},
                                             {"base", staticJson(32, 32, texJson(1, c.effect, 0, 0xFFFFFF))}})}});
        const gfx::Image frame = playScene(*device, greyPictureScene(Json::array({plant})), timesUntil(0.1));
        // The rectangle spans x 24 to 40 and y 8 to 56. This box, x 26 to 38 and y 50 to 54, sits
        // inside it near the bottom edge, and the test treats that edge as the fixed root. The
        // white texture keeps green near 255 there.
        EXPECT_GT(meanColor(frame, {26, 50, 12, 4}).g, 240) << "the root stays";
        const MeanColor beyond = meanColor(frame, {42, 9, 3, 3});
        // With the effect the top should move right past x 40 and uncover the rectangle's top-left
        // corner at (24, 9). Without it the plant stays inside its rectangle, so the box just past
        // the right edge stays picture grey.
        if (c.topMoved) {
            EXPECT_GT(beyond.g, 200) << "the top leans past the rectangle";
            EXPECT_TRUE(Grey(meanColor(frame, {24, 9, 3, 3}))) << "and leaves its corner";
        } else {
            EXPECT_TRUE(Grey(beyond));
        }
    }
}

TEST(PictureRender, ShootingStarsOnlyAddLight) {
    auto device = makeHeadlessDevice(64, 64);
    const Json stars = recordJson(
        "DS_FallingStars", 1,
        {{"speed", 4},
         {"rate", 5000},
         {"direction", 270},
         {"starSize", 6},
         {"haloFactor", 50},
         {"visibleTime", 300},
         {"fadeInTime", 0},
         {"fadeOutTime", 0},
         {"region", quadJson(8, 8, 56, 56)},
         {"base", texJson(4, true, 0, 0xFFFFFF,
                          {{"trailEnabled", 1}, {"trailRate", 20}, {"trailLifetime", 50}, {"trailSizeRatio", 50}})}});
    // Plays 0.5 s in steps of 0.05 s, which gives 11 frames, and keeps only the last one.
    const gfx::Image frame = playScene(*device, greyPictureScene(Json::array({stars})), timesUntil(0.5));
    const MeanColor all = meanColor(frame, {0, 0, 64, 64});
    // Grey is 100 on each channel, so a whole-frame mean above 110 shows that the stars added
    // light overall.
    EXPECT_GT(all.r, 110) << "stars light the picture";
    // Samples every fourth pixel in both directions. Red sits in bits 16 to 23 of the packed
    // colour. The floor of 98 allows for a little rounding below 100. ASSERT stops at the first
    // sample that the blend has darkened.
    for (int y = 0; y < 64; y += 4)
        for (int x = 0; x < 64; x += 4) {
            const gfx::Color p = pixelAt(frame, x, y);
            ASSERT_GE((p >> 16) & 0xFF, 98u) << "never darker than the picture at " << x << ", " << y;
        }
}

} // namespace
} // namespace corvanne
