// The effect particle systems on a real device, through whole scene documents: glows blended over
// the picture, the explosion, and texts drawn from the document's GUID-keyed pictures. And on a
// recording device: what is drawn when a program or a texture is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfx/RecordingDevice.h"
#include "gfx/text/TextRasterizer.h"
#include "objects/SpriteObjects.h"
#include "particles/EffectSystems.h"
#include "particles/TextSystems.h"
#include "scene/DS_2D_Light.h"
#include "scene/DS_SlideContainer.h"
#include "scene/DS_SlideShow_Light.h"
#include "scene/Document.h"
#include "particles/GeneratorTestSupport.h"
#include "particles/RenderTestSupport.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"
#include "support/StoredResources.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;
using Kind = gfx::RecordedCall::Kind;

// The GUID under which sceneOf stores the text picture and which text records carry in their
// "guid" field; a text draws that picture only when both are present.
constexpr const char* kTextGuid = "{5A3C1E00-0000-4000-8000-00000000F001}";

// Builds the sprite part of an effect record: the given fields become a DS_BaseSpriteProp over a
// DS_ViewObjCtrl object level, wrapped in a DS_FXParticleSystemCtrl that names `effect` as its
// effect file. The nesting depth matters, since a later test reaches into it by path.
Json spriteLevel(Json fields, std::string_view effect) {
    // Written into the caller's fields, so every sprite record built here has the same view level
    // beneath it.
    fields["base"] = recordJson("DS_ViewObjCtrl", 2, {{"base", objectLevelJson("fx")}});
    return recordJson("DS_FXParticleSystemCtrl", 1,
                      {{"effectFile", {{"name", effect}, {"number", 9}}},
                       {"base", recordJson("DS_BaseSpriteProp", 7, std::move(fields))}});
}

// Wraps a sprite record in the static-effect levels: a centre with a width by height box. The box
// is centred, so centre (32, 32) with 48 x 48 spans 8 to 56 on each axis.
Json statLevel(Json centre, int width, int height, Json sprite) {
    return recordJson("DS_StatBaseFXCtrl", 2,
                      {{"centre", std::move(centre)},
                       {"width", width},
                       {"height", height},
                       {"base", recordJson("DS_BaseFXCtrl", 1, {{"base", std::move(sprite)}})}});
}

// A 64 x 64 grey picture under `objects`, with a white and a clear picture and, with `withText`,
// a white 16 x 8 text picture under the text GUID.
std::vector<std::uint8_t> sceneOf(Json objects, bool withText = false) {
    // Starts from the grey-picture resources, which hold the grey picture and the white one that
    // the records name by number.
    Json resources = greyPictureResources();
    // Alpha 0 in 0x00FFFFFF makes this picture fully clear, so sprites drawn with it add nothing
    // visible.
    resources["imageFiles"].push_back(pictureEntryJson("clear.png", 3, solidImage(8, 8, 0x00FFFFFF)));
    if (withText) {
        std::vector<std::uint8_t> png;
        // encodePng reports success with an empty error string; a failure is flagged, but the
        // scene is still built.
        EXPECT_EQ(gfx::encodePng(solidImage(16, 8, 0xFFFFFFFF), png), "");
        // Replaces any GUID-keyed resources with a single entry that holds the PNG as base64 under
        // kTextGuid.
        resources["guidResources"] = Json::array({{{"guid", kTextGuid},
                                                   {"name", "text.png"},
                                                   {"flag", true},
                                                   {"file", {{"name", "text.png"}, {"base64", encodeBase64(png)}}}}});
    }
    return greyPictureScene(std::move(objects), resources);
}

// A straight one-sprite arc across the middle: a 32 x 16 glow of the white picture, and sprites of
// the clear picture, so that only the glow shows.
Json glowArc(int blend, std::uint32_t glowColour, std::uint32_t strength, std::uint32_t spriteColour) {
    // Count 1 with scale 16 gives the single sprite; its main image is the clear one and its
    // second image the white one, so only the glow pass can put colour on the picture.
    const Json sprite = spriteLevel({{"count", 1},
                                     {"scale", 16},
                                     {"colour", spriteColour},
                                     {"blendMode", blend},
                                     {"mainImage", {{"name", "clear.png"}, {"number", 3}}},
                                     {"secondImage", {{"name", "white.png"}, {"number", 2}}}},
                                    "glow.fx");
    // From (16, 32) to (48, 32): a horizontal arc centred on row 32, so the glow covers about rows
    // 24 to 40, and the probes at rows 0 to 8 and 52 to 60 lie outside it.
    return recordJson(
        "DS_DischargeFXConstructor", 1,
        {{"startX", 16.0},
         {"startY", 32.0},
         {"endX", 48.0},
         {"endY", 32.0},
         {"base", recordJson("DS_GlowEffectCtrl", 1,
                             {{"glowColour", glowColour}, {"glowStrength", strength}, {"base", sprite}})}});
}

TEST(EffectParticlesRender, GlowBlendsOverThePictureByItsBlendMode) {
    // One blend setup and the ARGB colour expected at the glow's centre.
    struct Case {
        const char* name;
        int blend;
        std::uint32_t glowColour; // COLORREF
        std::uint32_t strength;   // percent
        std::uint32_t spriteColour;
        gfx::Color centre;
    };
    // The expected centres are blends over the grey picture and fit a grey of 100 per channel. For
    // example, normal blending of blue at 50% gives 100·0.5 = 50 in red and green and 50 + 255·0.5
    // ≈ 177 in blue, while screen keeps 255 in red and the grey's 100 elsewhere. With zero
    // strength, the picture must stay untouched.
    const Case cases[] = {
        {"normal, own colour", 0, 0, 100, 0x0000FF, gfx::argb(255, 255, 0, 0)},
        {"screen, own colour", 1, 0, 100, 0x0000FF, gfx::argb(255, 255, 100, 100)},
        {"normal, blue tint at half strength", 0, 0xFF0000, 50, 0xFFFFFF, gfx::argb(255, 50, 50, 177)},
        {"screen, blue tint", 1, 0xFF0000, 100, 0xFFFFFF, gfx::argb(255, 100, 100, 255)},
        {"no strength", 0, 0, 0, 0x0000FF, kPictureGrey},
    };
    // One headless device serves all cases; each case loads its own document, so no object
    // outlives its case.
    auto device = makeHeadlessDevice(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gfx::Image frame =
            playScene(*device, sceneOf(Json::array({glowArc(c.blend, c.glowColour, c.strength, c.spriteColour)})),
                      {0.0, 0.05, 0.1});
        const std::string name = std::string("glow-") + c.name;
        // A 12 x 4 probe around the arc's midpoint (32, 32), inside the glow in every case, with a
        // tolerance of 8 per channel.
        EXPECT_TRUE(meanColorNear(frame, {26, 30, 12, 4}, c.centre, 8, name)) << "inside the glow";
        EXPECT_TRUE(meanColorNear(frame, {0, 0, 8, 8}, kPictureGrey, 4, name)) << "the picture around it stays";
        EXPECT_TRUE(meanColorNear(frame, {28, 52, 8, 8}, kPictureGrey, 4, name)) << "the picture around it stays";
    }
}

// An arc that draws no glow pass takes no copy of the scene, so the picture stays whole around it.
TEST(EffectParticlesRender, AnArcWithoutItsGlowPassLeavesThePicture) {
    struct Case {
        const char* name;
        bool hidden;
        const char* glowPicture;
    };
    const Case cases[] = {
        {"hidden", true, "white.png"},
        {"glow picture not in the document", false, "missing.png"},
    };
    auto device = makeHeadlessDevice(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path runs through DS_GlowEffectCtrl, DS_FXParticleSystemCtrl and DS_BaseSpriteProp,
        // matching the nesting that glowArc and spriteLevel build; changing that nesting breaks
        // this lookup.
        Json arc = glowArc(0, 0, 100, 0x0000FF);
        // Picture number 7 is not among sceneOf's pictures, so with "missing.png" the glow has no
        // texture.
        arc["fields"]["base"]["fields"]["base"]["fields"]["base"]["fields"]["secondImage"] = {{"name", c.glowPicture},
                                                                                              {"number", 7}};
        auto document = LoadScene(sceneOf(Json::array({arc})), device.get());
        auto& root = *document.root;
        // Position 0 and an update at time 0 make the first slide current, which the visibility
        // change below relies on.
        root.SetPicturePosition(0);
        root.Update(0.0);
        ASSERT_NE(root.Current(), nullptr);
        if (c.hidden)
            for (const auto& object : root.Current()->Objects()) object->SetVisible(false);
        const gfx::Image frame = renderFrames(*device, root, {0.0, 0.05, 0.1});
        const std::string name = std::string("arc-without-glow-") + c.name;
        // A blank or black layer in place of the picture would fail these corner probes even
        // though no object drew.
        EXPECT_TRUE(meanColorNear(frame, {0, 0, 8, 8}, kPictureGrey, 4, name)) << "the picture, not a blank layer";
        EXPECT_TRUE(meanColorNear(frame, {28, 52, 8, 8}, kPictureGrey, 4, name));
    }
}

// A seeded explosion centred in the 64 x 64 frame with a 48 x 48 box; keys in `extra` overwrite or
// add to the outer record's fields, seed included.
Json explosion(std::string_view effect, Json extra = Json::object()) {
    Json fields = {{"seed", 3},
                   {"base", statLevel({{"x", 32.0}, {"y", 32.0}, {"z", 0.0}}, 48, 48,
                                      spriteLevel({{"scale", 48}, {"colour", 0xFFFFFF}}, effect))}};
    // Only the top level is merged; the nested levels always come from the defaults above.
    for (auto& [key, value] : extra.items()) fields[key] = value;
    return recordJson("DS_ExplosionConstructor", 2, fields);
}

TEST(EffectParticlesRender, ExplosionIsAHotBallOverThePicture) {
    auto device = makeHeadlessDevice(64, 64);
    // Played to 1.5 s; the box spans 8 to 56, so the 6 x 6 corner probes at 0 and 58 lie outside
    // it.
    const gfx::Image frame = playScene(*device, sceneOf(Json::array({explosion("explosion.fx")})), {0.0, 0.5, 1.5});
    const auto centre = meanColor(frame, {28, 28, 8, 8});
    EXPECT_GT(centre.r, 200) << "hot in the middle";
    EXPECT_GT(centre.r, centre.b + 40) << "fiery, not grey";
    EXPECT_TRUE(meanColorNear(frame, {0, 0, 6, 6}, kPictureGrey, 4, "explosion")) << "outside its square";
    EXPECT_TRUE(meanColorNear(frame, {58, 58, 6, 6}, kPictureGrey, 4, "explosion")) << "outside its square";
    // The noise moves: a later frame differs inside the ball.
    const gfx::Image later =
        playScene(*device, sceneOf(Json::array({explosion("explosion.fx")})), {0.0, 0.5, 1.5, 2.7});
    // The same document and seed played on to 2.7 s; more than 20 pixels inside the box must
    // differ, using the default changed-pixel threshold.
    EXPECT_GT(countChangedPixels(frame, later, {12, 12, 40, 40}), 20);
}

// Builds a text record centred at (32, 32) in a 32 x 16 box, that is columns 16 to 48 and rows 24
// to 40. A static text is returned as is, at version 3. Any other class wraps the static text as
// its base next to its own fields, at version 2 for scrolling text and 1 otherwise.
Json text(std::string_view className, bool withGuid, std::string_view effect, Json own = Json::object()) {
    Json fields = {{"text", "Corvanne"},
                   {"base", statLevel({{"x", 32.0}, {"y", 32.0}, {"z", 0.0}}, 32, 16,
                                      spriteLevel({{"colour", 0x00FFFF}}, effect))}};
    // Without this key, the text cannot find the stored picture even when the document holds it.
    if (withGuid) fields["guid"] = kTextGuid;
    if (className == "DS_StaticTextConstructor") return recordJson(className, 3, fields);
    own["base"] = recordJson("DS_StaticTextConstructor", 3, fields);
    return recordJson(className, className == "DS_ScrollingTextConstructor" ? 2 : 1, own);
}

// Pixels of the region in the texts' yellow (COLORREF 0x00FFFF), and their bounds.
struct YellowPixels {
    // The bounds start past any pixel, so the first match sets them; with no match, left stays
    // above right.
    int count = 0;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};
YellowPixels yellowPixels(const gfx::Image& frame, Rect region) {
    YellowPixels found;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            const gfx::Color c = pixelAt(frame, x, y);
            // Reads the colour as 0xAARRGGBB.
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            // A pixel counts as yellow only when red and green are at least 160 and blue at most
            // 90, which white fails on blue.
            if (r < 160 || g < 160 || b > 90) continue;
            ++found.count;
            found.left = std::min(found.left, x);
            found.top = std::min(found.top, y);
            found.right = std::max(found.right, x);
            found.bottom = std::max(found.bottom, y);
        }
    }
    return found;
}

TEST(EffectParticlesRender, TextsDrawTheirPictureOrTheirWordsOrNothing) {
    enum class Shows { Picture, Words, Nothing };
    struct Case {
        const char* name;
        Json object;
        bool withText;
        Shows shows;
    };
    // The sprite colour 0x00FFFF from the text builder, read in COLORREF order.
    const gfx::Color yellow = gfx::argb(255, 255, 255, 0);
    const Case cases[] = {
        {"still", text("DS_StaticTextConstructor", true, "text.fx"), true, Shows::Picture},
        {"link", text("DS_TextLinkConstructor", true, "text.fx", {{"linkParameter", 1}}), true, Shows::Picture},
        {"scrolling", text("DS_ScrollingTextConstructor", true, "text.fx", {{"period", 100}}), true, Shows::Picture},
        // Without a stored picture the words are drawn here with the record's font.
        {"no picture in the document", text("DS_StaticTextConstructor", true, "text.fx"), false, Shows::Words},
        {"no GUID", text("DS_StaticTextConstructor", false, "text.fx"), true, Shows::Words},
        {"no effect", text("DS_StaticTextConstructor", true, ""), true, Shows::Nothing},
    };
    auto device = makeHeadlessDevice(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gfx::Image frame = playScene(*device, sceneOf(Json::array({c.object}), c.withText), {0.0, 0.1});
        const std::string name = std::string("text-") + c.name;
        // The text's box from the text builder: columns 16 to 48, rows 24 to 40.
        const Rect box{16, 24, 32, 16};
        if (c.shows == Shows::Picture) {
            // The stored picture is white, so tinted by the sprite colour it should fill the probe
            // with yellow.
            EXPECT_TRUE(meanColorNear(frame, {20, 28, 24, 8}, yellow, 6, name)) << "inside the text's box";
        } else if (c.shows == Shows::Words) {
            const YellowPixels words = yellowPixels(frame, box);
            // More than 40 yellow pixels, but fewer than 384, three quarters of the box's 512,
            // separates glyphs from a filled picture.
            EXPECT_GT(words.count, 40) << "glyphs in the sprite's colour";
            EXPECT_LT(words.count, box.width * box.height * 3 / 4) << "glyphs, not a filled box";
        } else {
            EXPECT_TRUE(meanColorNear(frame, {20, 28, 24, 8}, kPictureGrey, 6, name)) << "inside the text's box";
        }
        EXPECT_TRUE(meanColorNear(frame, {0, 0, 8, 8}, kPictureGrey, 4, name)) << "outside it";
        EXPECT_TRUE(meanColorNear(frame, {28, 44, 8, 8}, kPictureGrey, 4, name)) << "outside it";
        // The bands at rows 0 to 20 and 44 to 64 lie outside the box, so any yellow there means
        // the text drew out of place.
        EXPECT_EQ(yellowPixels(frame, {0, 0, 64, 20}).count + yellowPixels(frame, {0, 44, 64, 20}).count, 0)
            << "nothing above or below the box";
    }
}

TEST(EffectParticlesRender, ATextWithoutABoxTakesTheSizeOfItsWords) {
    // A width and height of 0 leave the box to the words; the font record gives the size that the
    // rasterizer measures below.
    Json fields = {{"text", "Wall"},
                   {"font", {{"height", -12}, {"weight", 400}, {"italic", 0}, {"faceName", "Arial"}}},
                   {"base", statLevel({{"x", 32.0}, {"y", 32.0}, {"z", 0.0}}, 0, 0,
                                      spriteLevel({{"colour", 0x00FFFF}}, "text.fx"))}};
    auto device = makeHeadlessDevice(64, 64);
    const gfx::Image frame =
        playScene(*device, sceneOf(Json::array({recordJson("DS_StaticTextConstructor", 3, fields)})), {0.0, 0.1});
    // Measured with the same font values as the record, so the rendered ink can be checked against
    // it.
    const gfx::TextSize size = gfx::TextRasterizer().measure("Wall", {-12, 400, false, "Arial"});
    ASSERT_GT(size.width, 10);
    const YellowPixels words = yellowPixels(frame, {0, 0, 64, 64});
    ASSERT_GT(words.count, 20);
    // The ink lies within the measured box around the centre, and spans most of its width.
    EXPECT_GE(words.left, 32 - size.width / 2 - 1);
    EXPECT_LE(words.right, 32 + size.width / 2 + 1);
    EXPECT_GE(words.top, 32 - size.height / 2 - 1);
    EXPECT_LE(words.bottom, 32 + size.height / 2 + 1);
    // Requiring more than two thirds of the measured width rules out text squeezed into a narrow
    // box.
    EXPECT_GT(words.right - words.left, size.width * 2 / 3);
}

// ---- Missing programs and textures -----------------------------------------------------------

struct RecordingScene {
    // Members are built in declaration order before this body runs: device, then resources, then
    // layer. Destruction runs in reverse, so the layer, whose context points at both, goes first.
    RecordingScene() {
        // Set before the resource manager is made, so it applies to every load in this scene.
        device.setAcceptUnregisteredEffects(false);
        // An empty picture list, so any texture lookup through this manager finds nothing.
        resources = managerWithPictures(&device, {});
        layer.SetContext({&device, resources.get()});
        layer.CreateDeviceObjects();
        layer.Resize(64, 64);
    }
    gfx::RecordingDevice device{64, 64};
    std::unique_ptr<DS_DocResManager> resources;
    DS_2D_Light layer;
};

TEST(EffectParticlesRender, ObjectsWithoutAProgramDrawNothing) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DS_ABObj_Constructor>()> make;
    };
    // Copies a default description, sets count to 2 so that there are particles to draw, and loads
    // no effect file, so the runtime object has no program.
    auto withoutEffect = [](auto description) {
        return [description] {
            auto d = std::make_unique<decltype(description)>(description);
            d->count.SetIfChanged(2u);
            return std::unique_ptr<DS_ABObj_Constructor>(std::move(d));
        };
    };
    const Case cases[] = {
        {"glow", withoutEffect(DS_DischargeFXConstructor{})},
        {"explosion", withoutEffect(DS_ExplosionConstructor{})},
        {"still text", withoutEffect(DS_StaticTextConstructor{})},
        {"scrolling text", withoutEffect(DS_ScrollingTextConstructor{})},
        {"text link", withoutEffect(DS_TextLinkConstructor{})},
    };
    RecordingScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh object for a 64 x 64 frame on the shared recording device, with
        // no third context member.
        auto object = c.make()->CreateRuntimeObject({&scene.device, scene.resources.get(), nullptr, 64, 64});
        ASSERT_TRUE(object);
        object->Update(0.1);
        // Drops the calls made during creation and update, so only those of Render are checked.
        scene.device.clearCalls();
        object->Render(scene.layer);
        EXPECT_TRUE(scene.device.callsOf(Kind::DrawIndexedPrimitive).empty());
        EXPECT_TRUE(scene.device.callsOf(Kind::DrawPrimitive).empty());
    }
}

TEST(EffectParticlesRender, ExplosionNoiseMovesOnAfterASlideReturns) {
    RecordingScene scene;
    // A bare description whose effect is loaded directly rather than through a document.
    DS_ExplosionConstructor d;
    d.effectFile.SetKey({u"explosion.fx", 1});
    d.LoadEffect({&scene.device, scene.resources.get()});
    ASSERT_TRUE(d.effect);
    // At 30.5 s, the whole second becomes 30.
    d.motionTime = 30.5f;
    d.PrepareEffect(scene.layer, {});
    EXPECT_EQ(d.lastWholeSecond, 30.0f);
    // The slide returns: its time line and motion start again from 0.
    d.ResetTimeline();
    // After the reset, a motion time of 1.2 must move the whole second back to 1 instead of
    // leaving it at 30.
    d.motionTime = 1.2f;
    d.PrepareEffect(scene.layer, {});
    EXPECT_EQ(d.lastWholeSecond, 1.0f);
    // A zero shift here would mean the noise stands still after the slide returns.
    EXPECT_NE(d.shift2, (std::array<float, 2>{0, 0})) << "a new shift after the first whole second";
}

} // namespace
} // namespace corvanne
