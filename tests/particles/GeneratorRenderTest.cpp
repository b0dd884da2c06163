// The generators' own programs on a real device: particles drawn through the mask (cleared white,
// as joined batches do) and composited by each blend mode over a grey picture, compared with the
// direct path.

#include <gtest/gtest.h>

#include "document/JsonArchive.h"
#include "gfx/PngWriter.h"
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

// A 64 x 64 grey picture with one opaque red 32-pixel square of `generatorClass` in the middle,
// drawn with or without the generator program and with `blend`. The aurora's waves are still.
std::vector<std::uint8_t> squareScene(const char* generatorClass, bool withEffect, int blend) {
    const Json dab = {{"x", 32.0},
                      {"y", 32.0},
                      {"z", 0.0},
                      {"values",
                       {{{"a", 0.0}, {"b", 1.0}},
                        {{"a", 1.0}, {"b", 1.0}},
                        {{"a", 1.0}, {"b", 1.0}},
                        {{"a", 0.0}, {"b", 1.0}},
                        {{"a", 0.0}, {"b", 1.0}}}}};
    const Json tex = recordJson("DS_TexParticleGenerator", 3,
                                {{"textures", {{{"name", "white.png"}, {"number", 2}}}},
                                 {"effect", {{"name", withEffect ? "generator.fx" : ""}, {"number", 9}}},
                                 {"colour1", 0x0000FF},
                                 {"blendMode", blend}});
    Json fields = {{"base", recordJson("DS_AirBrush", 3, {{"brushSize", 32}, {"dabs", {dab}}, {"base", tex}})}};
    if (std::string(generatorClass) == "DS_Aurora") fields["rayHeight"] = 32;
    const Json object = recordJson(generatorClass, 1, fields);
    const Json layer = recordJson("DS_2D_Light", 3, {{"background", {{"name", "grey.png"}, {"number", 1}}}});
    const Json resources = {{"imageFiles",
                             {pictureEntryJson("grey.png", 1, solidImage(64, 64, kGrey)),
                              pictureEntryJson("white.png", 2, solidImage(8, 8, 0xFFFFFFFF))}}};
    return documentBytes(documentJson({slideJson({{"layer", layer}, {"objects", Json::array({object})}})}, resources));
}

TEST(GeneratorRender, MaskCompositesByBlendMode) {
    struct Case {
        const char* name;
        const char* generatorClass;
        bool effect;
        int blend;
        gfx::Color centre;
    };
    const gfx::Color red = gfx::argb(255, 255, 0, 0), light = gfx::argb(255, 255, 100, 100);
    const Case cases[] = {
        {"direct", "DS_Aurora", false, 1, red},
        {"common", "DS_Aurora", true, 0, red},
        {"screen", "DS_Aurora", true, 1, light},
        {"dodge", "DS_Aurora", true, 2, light},
        {"sum", "DS_Aurora", true, 3, light},
        // No composite technique for an unknown mode: the square is not drawn at all.
        {"unknown", "DS_Aurora", true, 7, kGrey},
        // Stars have no mask: with a program and screen mode they still draw straight, and the
        // picture below stays.
        {"stars", "DS_TwinklingStars", true, 1, red},
    };
    auto device = makeHeadlessDevice(64, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = LoadScene(squareScene(c.generatorClass, c.effect, c.blend), device.get());
        auto& root = *document.root;
        root.SetPicturePosition(0);
        gfx::Image frame;
        for (double t : {0.0, 0.05, 0.1})
            frame = renderFrame(*device, gfx::argb(255, 0, 0, 0), [&](gfx::Device&) {
                root.Update(t);
                root.Current()->Layer().SetScreenTransform(1, 0, 0);
                root.Render(false);
            });
        const std::string name = std::string("generator-") + c.name;
        EXPECT_TRUE(meanColorNear(frame, {28, 28, 8, 8}, c.centre, 6, name)) << "inside the square";
        EXPECT_TRUE(meanColorNear(frame, {0, 0, 6, 6}, kGrey, 6, name)) << "the picture around it stays";
        EXPECT_TRUE(meanColorNear(frame, {58, 58, 6, 6}, kGrey, 6, name)) << "the picture around it stays";
    }
}

} // namespace
} // namespace corvanne
