/*
 * Renders sprites on a headless device over a grey background picture and checks the mean colour
 * of pixel regions in the finished frame. Each test sets up a DS_2D_Light layer with its context,
 * background key, device objects, size and screen transform. It then creates a sprite-array
 * runtime object from a CentredSprite description, updates both, and draws background, objects and
 * finish inside renderFrame. One test checks blend mode and transparency; the other checks that
 * pictures held inline in the description are drawn without a library key.
 */
#include <gtest/gtest.h>

#include <map>

#include "gfx/PngWriter.h"
#include "objects/SpriteObjects.h"
#include "resources/DocResManager.h"
#include "scene/DS_2D_Light.h"
#include "support/GfxTesting.h"
#include "support/StoredResources.h"

namespace corvanne {
namespace {

using corvanne::testing::Rect;

// One 20 x 20 sprite centred on (32, 32).
class CentredSprite : public DS_ABObj_ConstructorT<CentredSprite, DS_BaseSpriteProp> {
public:
    // Builds the real sprite-array object from this description, so the tests exercise the actual
    // sprite drawing path.
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override {
        return MakeSpriteArrayObject(*this, context);
    }
    // Every sprite starts at the frame centre; with scale 20 the half extent is 10, so the quad
    // covers pixels 22 to 42 on each axis, which the sampled rectangles below rely on.
    void InitSprite(SpriteParticle& sprite) override { sprite.position = {32, 32, 0}; }
};

TEST(SpriteRender, SpriteArrayDrawsItsTintedQuadOverThePicture) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    const FileLinkKey picture{u"grey.png", 1}, sprite{u"white.png", 2};
    auto resources =
        testing::managerWithPictures(device.get(), {{picture, corvanne::testing::solidImage(64, 64, 0xFF404040)},
                                                    {sprite, corvanne::testing::solidImage(4, 4, 0xFFFFFFFF)}});
    DS_2D_Light layer;
    layer.SetContext({device.get(), resources.get()});
    layer.BackgroundImage().SetKey(picture);
    layer.CreateDeviceObjects();
    layer.Resize(64, 64);
    layer.RestoreDeviceObjects();
    layer.SetScreenTransform(1, 0, 0);

    struct Case {
        const char* name;
        int blend;
        std::uint32_t transparency;
        gfx::Color inside;
    };
    // COLORREF red; additive adds it to the grey, 50% transparency mixes half of it in.
    const Case cases[] = {{"normal", 0, 0, 0xFFFF0000}, {"additive", 1, 0, 0xFFFF4040}, {"half", 0, 50, 0xFFA02020}};
    // Worked number for "half": each channel is roughly the mean of sprite and grey, so red is
    // (0xFF + 0x40) / 2, about 0xA0, and green and blue are 0x40 / 2 = 0x20, within the tolerance
    // of 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh description for each case, so no blend or transparency setting carries over from
        // the previous case.
        CentredSprite description;
        description.mainImage.SetKey(sprite);
        description.scale.SetIfChanged(20);
        description.colour.SetIfChanged(0x000000FF);
        description.blendMode.SetIfChanged(c.blend);
        description.transparency.SetIfChanged(c.transparency);
        const DS_SafePtr<DS_ABObj> object = description.CreateRuntimeObject({device.get(), resources.get()});
        object->Update(0.1);
        layer.Update(0.1);
        const gfx::Image frame = corvanne::testing::renderFrame(*device, 0xFF000000, [&](gfx::Device&) {
            layer.DrawBackground(false);
            layer.DrawObjects(0, {object});
            layer.Finish(false);
        });
        const std::string name = std::string("sprite-") + c.name;
        // The 14-pixel square from 25 to 39 lies wholly inside the 22-to-42 quad; the side strips
        // at columns 0-17 and 46-63 lie wholly outside it and must still show the untouched grey.
        EXPECT_TRUE(corvanne::testing::meanColorNear(frame, Rect{25, 25, 14, 14}, c.inside, 6, name));
        EXPECT_TRUE(corvanne::testing::meanColorNear(frame, Rect{0, 0, 18, 64}, 0xFF404040, 3, name));
        EXPECT_TRUE(corvanne::testing::meanColorNear(frame, Rect{46, 0, 18, 64}, 0xFF404040, 3, name));
    }
}

TEST(SpriteRender, InlinePicturesOfOldRecordsDrawAndStayInTheDescription) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    const FileLinkKey picture{u"grey.png", 1};
    auto resources =
        testing::managerWithPictures(device.get(), {{picture, corvanne::testing::solidImage(64, 64, 0xFF404040)}});
    DS_2D_Light layer;
    layer.SetContext({device.get(), resources.get()});
    layer.BackgroundImage().SetKey(picture);
    layer.CreateDeviceObjects();
    layer.Resize(64, 64);
    layer.RestoreDeviceObjects();
    layer.SetScreenTransform(1, 0, 0);

    CentredSprite description;
    DS_FileData frame; // unnamed: must not be taken for a library resource
    ASSERT_EQ(gfx::encodePng(corvanne::testing::solidImage(4, 4, 0xFF00FF00), frame.data), "");
    // The inline frame is an encoded green PNG with no name, so the picture can only come from
    // these bytes; the resource manager holds just the grey picture.
    description.inlineFrames = {frame};
    description.inlineDurations = {0.5f};
    description.scale.SetIfChanged(20);
    description.colour.SetIfChanged(0x00FFFFFF);
    const DS_SafePtr<DS_ABObj> object = description.CreateRuntimeObject({device.get(), resources.get()});
    // Creating the runtime object must leave the inline frames in place and the main key empty in
    // the description, as the test name requires.
    EXPECT_TRUE(description.HasInlineTextures());
    EXPECT_TRUE(description.mainImage.Key().name.empty());
    object->Update(0.1);
    layer.Update(0.1);
    const gfx::Image image = corvanne::testing::renderFrame(*device, 0xFF000000, [&](gfx::Device&) {
        layer.DrawBackground(false);
        layer.DrawObjects(0, {object});
        layer.Finish(false);
    });
    // Colour 0x00FFFFFF is white, so it leaves the green texture untinted and the quad centre must
    // read pure green.
    EXPECT_TRUE(corvanne::testing::meanColorNear(image, Rect{25, 25, 14, 14}, 0xFF00FF00, 6, "sprite-inline"));
}

} // namespace
} // namespace corvanne
