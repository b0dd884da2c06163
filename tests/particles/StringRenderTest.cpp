// The line generators on a real device: a straight bolt across a grey picture, straight and through
// the mask, and a path sprite standing at the start of its path.

#include <gtest/gtest.h>

#include "document/JsonArchive.h"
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

Json texLevel(bool withEffect, int blend) {
    return recordJson("DS_TexParticleGenerator", 3,
                      {{"textures", {{{"name", "white.png"}, {"number", 2}}}},
                       {"effect", {{"name", withEffect ? "string.fx" : ""}, {"number", 9}}},
                       {"colour1", 0x0000FF},
                       {"colour2", 0x0000FF},
                       {"blendMode", blend}});
}

// A straight red bolt 8 pixels wide from (4, 32) to (60, 32): no jaggedness, the same thickness
// throughout, no glow.
Json boltJson(bool withEffect, int blend) {
    const Json string = recordJson("DS_StringGenerator", 1,
                                   {{"start", {{"x", 4.0}, {"y", 32.0}, {"z", 0.0}}},
                                    {"end", {{"x", 60.0}, {"y", 32.0}, {"z", 0.0}}},
                                    {"base", texLevel(withEffect, blend)}});
    return recordJson("DS_LightningGN", 2, {{"coreWidth", 8}, {"iterations", 3}, {"base", string}});
}

// A red 8 x 8 sprite standing on the first point of a path from (16, 32) to (48, 32).
Json pathJson() {
    const Json path =
        recordJson("DS_PathGenerator", 1,
                   {{"path", {{{"x", 16.0}, {"y", 32.0}, {"z", 0.0}}, {{"x", 48.0}, {"y", 32.0}, {"z", 0.0}}}},
                    {"base", texLevel(false, 0)}});
    return recordJson("DS_PathAnimtion", 2, {{"size", 100}, {"base", path}});
}

TEST(StringRender, StraightBoltAndPathSprite) {
    const gfx::Color red = gfx::argb(255, 255, 0, 0);
    struct Case {
        const char* name;
        Json object;
        Rect on, off;
    };
    const Case cases[] = {
        {"bolt straight onto the layer", boltJson(false, 0), {8, 30, 32, 4}, {8, 8, 48, 8}},
        {"bolt through the mask", boltJson(true, 0), {8, 30, 32, 4}, {8, 8, 48, 8}},
        {"path sprite", pathJson(), {14, 30, 4, 4}, {36, 28, 8, 8}},
    };
    auto device = makeHeadlessDevice(64, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const gfx::Image frame = playScene(*device, greyPictureScene(Json::array({c.object})), {0.0, 0.05, 0.1});
        const std::string name = std::string("string-") + c.name;
        EXPECT_TRUE(meanColorNear(frame, c.on, red, 8, name)) << "drawn";
        EXPECT_TRUE(meanColorNear(frame, c.off, kPictureGrey, 6, name)) << "the picture around stays";
    }
}

} // namespace
} // namespace corvanne
