// The line generators on a real device: a straight bolt across a grey picture, straight and through
// the mask, and a path sprite standing at the start of its path.

#include <gtest/gtest.h>

#include "document/JsonArchive.h"
#include "scene/DS_2D_Light.h"
#include "scene/DS_SlideContainer.h"
#include "scene/DS_SlideShow_Light.h"
#include "scene/Document.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

constexpr gfx::Color kGrey = gfx::argb(255, 100, 100, 100);

Json texLevel(bool withEffect, int blend) {
    return recordJson("DS_TexParticleGenerator", 3,
                      {{"textures", {{{"name", "white.png"}, {"number", 2}}}},
                       {"effect", {{"name", withEffect ? "string.fx" : ""}, {"number", 9}}},
                       {"colour1", 0x0000FF},
                       {"colour2", 0x0000FF},
                       {"blendMode", blend}});
}

std::vector<std::uint8_t> sceneWith(const Json& object) {
    const Json layer = recordJson("DS_2D_Light", 3, {{"background", {{"name", "grey.png"}, {"number", 1}}}});
    const Json resources = {{"imageFiles",
                             {pictureEntryJson("grey.png", 1, solidImage(64, 64, kGrey)),
                              pictureEntryJson("white.png", 2, solidImage(8, 8, 0xFFFFFFFF))}}};
    return documentBytes(documentJson({slideJson({{"layer", layer}, {"objects", Json::array({object})}})}, resources));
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

gfx::Image render(gfx::Device& device, const Json& object) {
    auto document = LoadScene(sceneWith(object), &device);
    auto& root = *document.root;
    root.SetPicturePosition(0);
    gfx::Image frame;
    for (double t : {0.0, 0.05, 0.1})
        frame = renderFrame(device, gfx::argb(255, 0, 0, 0), [&](gfx::Device&) {
            root.Update(t);
            root.Current()->Layer().SetScreenTransform(1, 0, 0);
            root.Render(false);
        });
    return frame;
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
        const gfx::Image frame = render(*device, c.object);
        const std::string name = std::string("string-") + c.name;
        EXPECT_TRUE(meanColorNear(frame, c.on, red, 8, name)) << "drawn";
        EXPECT_TRUE(meanColorNear(frame, c.off, kGrey, 6, name)) << "the picture around stays";
    }
}

} // namespace
} // namespace corvanne
