// Smoke and fireworks on a real device: puffs over the picture above their point, fireworks
// through their mask and program and straight onto the layer, the picture kept around them.

#include <gtest/gtest.h>

#include "particles/OriginGenerators.h"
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

Json texLevel(bool withEffect, std::uint32_t colour1, std::uint32_t colour2, Json trails) {
    Json object = objectLevelJson("From a point");
    trails["base"] = object;
    return recordJson("DS_TexParticleGenerator", 3,
                      {{"textures", {{{"name", "white.png"}, {"number", 2}}}},
                       {"effect", {{"name", withEffect ? "origin.fx" : ""}, {"number", 9}}},
                       {"colour1", colour1},
                       {"colour2", colour2},
                       {"base", recordJson("DS_ParticleGenerator", 3, trails)}});
}

// White puffs of 1 s rising from the bottom middle at 100 pixels per second.
std::vector<std::uint8_t> smokeScene() {
    const Json smoke = recordJson("DS_Smoke", 1,
                                  {{"wind", 50},
                                   {"elementLifetime", 25},
                                   {"emissionRate", 20},
                                   {"elementSize", 16},
                                   {"direction", 90},
                                   {"clock", 50},
                                   {"position", {{"x", 32.0}, {"y", 60.0}, {"z", 0.0}}},
                                   {"base", texLevel(false, 0xFFFFFF, 0xFFFFFF, Json::object())}});
    return greyPictureScene(Json::array({smoke}));
}

// A fountain of red sparks with blue halos from the middle, 20 sources a second at 100 pixels per
// second, each living half a second and leaving trails.
std::vector<std::uint8_t> fireworkScene(bool withEffect) {
    const Json trails = {{"trailEnabled", 1}, {"trailLifetime", 30}, {"trailRate", 20}, {"trailSpeed", 0}};
    const Json firework = recordJson("DS_FireworkSimple", 1,
                                     {{"sourceCount", 10},
                                      {"sourceSize", 4},
                                      {"burstSpeed", 25},
                                      {"haloFactor", 50},
                                      {"clock", 50},
                                      {"position", {{"x", 32.0}, {"y", 32.0}, {"z", 0.0}}},
                                      {"base", texLevel(withEffect, 0x0000FF, 0xFF0000, trails)}});
    return greyPictureScene(Json::array({firework}));
}

TEST(OriginRender, SmokeRisesAboveItsPointAndLeavesTheSidesAlone) {
    auto device = makeHeadlessDevice(64, 64);
    const gfx::Image frame = playScene(*device, smokeScene(), timesUntil(0.5));
    const MeanColor column = meanColor(frame, {28, 24, 8, 24});
    EXPECT_GT(column.r, 100.0 + 40.0) << saveImage(frame, "smoke");
    EXPECT_NEAR(column.r, column.b, 2.0) << "white smoke stays grey";
    EXPECT_TRUE(meanColorNear(frame, {0, 0, 6, 6}, kPictureGrey, 3, "smoke")) << "the picture beside it stays";
    EXPECT_TRUE(meanColorNear(frame, {58, 40, 6, 6}, kPictureGrey, 3, "smoke")) << "the picture beside it stays";
}

TEST(OriginRender, FireworkSparksThroughTheMaskOrStraightLightThePicture) {
    struct Case {
        const char* name;
        bool effect;
    };
    const Case cases[] = {{"through the mask", true}, {"straight", false}};
    auto device = makeHeadlessDevice(64, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("firework-") + (c.effect ? "mask" : "direct");
        const gfx::Image frame = playScene(*device, fireworkScene(c.effect), timesUntil(0.6));
        // Sparks fly out to 50 pixels in every direction: red cores in blue halos over the grey.
        int cores = 0, halos = 0, lit = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const gfx::Color p = pixelAt(frame, x, y);
                const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF);
                const int b = static_cast<int>(p & 0xFF);
                cores += r > 200 && g < 110 ? 1 : 0;
                halos += b > 200 && g < 110 && r < 110 ? 1 : 0;
                lit += p != kPictureGrey ? 1 : 0;
                ASSERT_LE(g, 100 + 2) << "no colour but the sparks' own";
            }
        EXPECT_GT(cores, 40) << saveImage(frame, name);
        EXPECT_GT(halos, 40) << saveImage(frame, name);
        EXPECT_LT(lit, 64 * 64 * 3 / 4) << "and not over all of it";
    }
}

} // namespace
} // namespace corvanne
