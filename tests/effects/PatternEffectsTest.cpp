// Pattern brushes and the rotation effect: what they bind, how the pattern's frames run, their
// records, the cases where they must draw nothing, and how they look on the software renderer.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "EffectRenderSupport.h"
#include "EffectTestSupport.h"
#include "document/LoadError.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "effects/PatternEffects.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"
#include "support/StoredResources.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;
using Kind = gfx::RecordedCall::Kind;

constexpr float kPi = std::numbers::pi_v<float>;
const FileLinkKey kTileKey{u"tile.png", 1};

// A picture of w x h in one colour.
gfx::Image tile(int width, int height, gfx::Color colour = 0xFF80C0FF) { return solidImage(width, height, colour); }

// The pattern `frames` under kTileKey, with frame times when given.
StoredResources patternOf(std::vector<gfx::Image> frames, std::vector<float> times = {}) {
    StoredResources stored;
    // The times list may be shorter or longer than the frame list, because the frame tests store
    // mismatched counts on purpose.
    stored.pictures[kTileKey] = {std::move(frames), std::move(times)};
    return stored;
}

// A recording device, a document's resources holding `stored`, and a recording layer, all for a
// picture of w x h.
struct Rig {
    // device is declared before resources and layer, so it is built first; both are made from it
    // and would see an unbuilt device if the member order changed.
    explicit Rig(const StoredResources& stored = {}, int w = 1600, int h = 900)
        : resources(resourceManager(&device, stored)), layer(device, w, h, SceneBuffers::Create), width(w), height(h) {}
    ObjectContext Context() { return {&device, resources.get(), nullptr, width, height}; }
    // Each call builds a fresh runtime object from the same description, so two calls give two
    // objects with separate state.
    std::unique_ptr<DS_ABObj> Make(const DS_FX_Constructor& description) {
        return description.CreateRuntimeObject(Context());
    }
    void Render(DS_ABObj& object) {
        // Recorded calls and draws are cleared first, so Floats, lastSetting and draws afterwards
        // describe only this one render.
        device.clearCalls();
        layer.draws.clear();
        object.Render(layer);
    }
    std::vector<float> Floats(std::string_view name) const { return lastFloats(device, name); }

    gfx::RecordingDevice device;
    std::unique_ptr<DS_DocResManager> resources;
    RecordingLayer layer;
    int width, height;
};

// Runs the effect clock to the local time `t` in steps the speed cap allows.
void animateTo(DS_FX_Constructor& fx, double from, double to) {
    // Steps of at most 0.1: 0 to 0.6 gives ceil(6) = 6 calls, and 0 to pi/10 gives ceil(3.14) = 4
    // calls. The last call is always exactly `to`, and an empty range makes no call at all.
    const int steps = static_cast<int>(std::ceil((to - from) / 0.1));
    for (int i = 1; i <= steps; ++i) fx.AnimateEffect(from + (to - from) * i / steps);
}

// ---- Registration ------------------------------------------------------------------------------

TEST(PatternEffects, RegisteredWithTheirVersionsAndPrograms) {
    // The plain brush, its other-named twin and the rotation must each have a registry entry, a
    // registered program under the same name, and current version 1.
    for (const char16_t* name : {u"DS_PatternBrush", u"DS_PatternBrushC", u"DS_RotationFX"}) {
        SCOPED_TRACE(toUtf8(name));
        const auto* entry = ObjectRegistry().find(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->currentVersion, 1);
        EXPECT_NE(gfx::EffectRegistry::instance().find(toUtf8(name)), nullptr);
        Rig rig;
        // With unregistered programs refused, HasEffect below can only be true if the effect's own
        // registered program was found and bound.
        rig.device.setAcceptUnregisteredEffects(false); // only our own programs
        auto object = entry->create()->CreateRuntimeObject(rig.Context());
        // All three runtime objects are treated as brush objects to reach their effect.
        EXPECT_TRUE(static_cast<DS_BrushObj&>(*object).Effect().HasEffect());
    }
    const DS_PatternBrush brush;
    // A speed scaled to 1 makes the effect clock run at wall time, which the frame tests rely on
    // when they pass times straight to AnimateEffect.
    EXPECT_NEAR(brush.speed.Scaled(), 1.0f, 1e-6f);
    EXPECT_EQ(brush.effect.Key(), (FileLinkKey{u"common_res.dll", 78}));
    EXPECT_EQ(brush.timeLine.speedCoupling.Get(), 1) << "a new brush fades with its time line";
    const DS_RotationFX rotation;
    EXPECT_EQ(rotation.speed.Get(), 0u);
    // With a scale of 0.005, the raw speed 1000 used by the rotation tests becomes 5, so the clock
    // there runs five times faster than the time given.
    EXPECT_NEAR(rotation.speed.Scale(), 0.005f, 1e-9f);
    EXPECT_EQ(rotation.effect.Key(), FileLinkKey{}) << "the link comes from the record";
}

// ---- Pattern brush bindings --------------------------------------------------------------------

TEST(PatternBrush, TilesA256By128PatternOverA1600By900Picture) {
    struct Case {
        const char* name;
        std::uint32_t angle;
        std::int32_t horizontalFlip, verticalFlip;
        std::uint32_t offsetX, offsetY;
        std::vector<float> coordTransform, offset;
    };
    // Expected values for a 256 x 128 tile over 1600 x 900: 1600 / 256 = 6.25 and 900 / 128 =
    // 7.03125. A quarter turn moves them off the diagonal with one sign changed, each flip negates
    // its column, 450 behaves as 90, and raw offsets 50 and 25 become -0.5 and 0.25 (x negated).
    const Case cases[] = {
        {"angle 0", 0, 0, 0, 0, 0, {6.25f, 0, 0, 7.03125f}, {0, 0}},
        {"angle 90", 90, 0, 0, 0, 0, {0, 6.25f, -7.03125f, 0}, {0, 0}},
        {"flipped horizontally", 0, 1, 0, 0, 0, {-6.25f, 0, 0, 7.03125f}, {0, 0}},
        {"flipped vertically", 0, 0, 1, 0, 0, {6.25f, 0, 0, -7.03125f}, {0, 0}},
        {"a whole turn past 90", 450, 0, 0, 0, 0, {0, 6.25f, -7.03125f, 0}, {0, 0}},
        {"offset: x runs the other way", 0, 0, 0, 50, 25, {6.25f, 0, 0, 7.03125f}, {-0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps recorded calls and textures from leaking between cases.
        Rig rig(patternOf({tile(256, 128)}));
        DS_PatternBrush description;
        description.patternImage.SetKey(kTileKey);
        description.angle.SetIfChanged(c.angle);
        description.horizontalFlip.SetIfChanged(c.horizontalFlip);
        description.verticalFlip.SetIfChanged(c.verticalFlip);
        description.offsetX.SetIfChanged(c.offsetX);
        description.offsetY.SetIfChanged(c.offsetY);
        auto object = rig.Make(description);
        rig.Render(*object);
        // The pattern's own aspect is bound here, 256 / 128 = 2 against 1; "Scale" below is the
        // picture's aspect, 1600 / 900 against 1.
        expectFloats(rig.Floats("scale"), {2, 1}, 1e-6f, "scale");
        expectFloats(rig.Floats("coord_transf"), c.coordTransform, 1e-5f, "coord_transf");
        expectFloats(rig.Floats("offset"), c.offset, 1e-6f, "offset");
        expectFloats(rig.Floats("mix_color"), {1, 1, 1, 1}, 1e-6f, "mix_color");
        expectFloats(rig.Floats("Scale"), {1600.0f / 900.0f, 1}, 1e-5f, "Scale");
        ASSERT_NE(lastSetting(rig.device, "Pattern"), nullptr);
        // The bound texture must be frame 0 of the object's own frame set, not some other texture
        // of the same picture.
        EXPECT_EQ(lastSetting(rig.device, "Pattern")->texture,
                  effectOf<DS_PatternBrush>(*object).PatternFrames().textures.at(0));
        // Exactly one draw is made, with the Main technique, over the layer's background quad.
        ASSERT_EQ(rig.layer.draws.size(), 1u);
        EXPECT_EQ(rig.layer.draws[0].technique, "Main");
        EXPECT_EQ(rig.layer.draws[0].geometry, &rig.layer.BackgroundQuad());
    }
}

TEST(PatternBrush, MixColourFadesWithTheTimeLineOnlyWhenCoupled) {
    // Both couplings run through the same time line, so only the coupling flag can explain a
    // difference in the bound alpha.
    for (const std::int32_t coupling : {1, 0}) {
        SCOPED_TRACE(coupling);
        Rig rig(patternOf({tile(8, 8)}));
        DS_PatternBrush description;
        description.patternImage.SetKey(kTileKey);
        DS_TimeLineControl& line = description.timeLine;
        line.speedCoupling.SetIfChanged(coupling);
        line.mode.SetIfChanged(1); // hidden for no time, then fading in over a second
        line.hidden.minimum.SetIfChanged(0);
        line.hidden.maximum.SetIfChanged(0);
        line.fadeIn.SetIfChanged(100);
        auto object = rig.Make(description);
        object->Update(0.1);
        object->Update(0.6);
        const float alpha = object->TimeLine().CurrentAlpha();
        // The alpha is kept well away from 0 and 1 so the coupled and uncoupled expectations
        // cannot both pass by accident.
        ASSERT_GT(alpha, 0.2f);
        ASSERT_LT(alpha, 0.8f);
        rig.Render(*object);
        // Coupled, the time line's alpha goes into the mix colour's alpha; uncoupled, the mix
        // colour stays opaque white.
        expectFloats(rig.Floats("mix_color"), {1, 1, 1, coupling == 1 ? alpha : 1.0f}, 1e-6f, "mix_color");
    }
}

// ---- Pattern frames ----------------------------------------------------------------------------

TEST(PatternBrush, FramesRunOnTheEffectClockAndWrapAtTheSmallerCount) {
    struct Case {
        const char* name;
        int textures;
        std::vector<float> times;
    };
    // Each case ends up with two usable frames: the extra picture or the extra time goes unused,
    // because the count that matters is the smaller one.
    const Case cases[] = {
        {"two frames of 0.5", 2, {0.5f, 0.5f}},
        {"three pictures, two times", 3, {0.5f, 0.5f}},
        {"two pictures, three times", 2, {0.5f, 0.5f, 0.5f}},
    };
    // Local times (speed 50: T = t) and the frame shown after each: the frame changes once T has run
    // more than 0.5 past the last change, and the second frame is followed by the first.
    const double times[] = {0.2, 0.4, 0.55, 0.75, 0.95, 1.15, 1.35};
    // Traced: at 0.55 more than 0.5 has passed since 0, so frame 1; at 0.95 only 0.4 has passed
    // since 0.55; at 1.15, 0.6 has passed, so the count wraps back to frame 0.
    const std::size_t frames[] = {0, 0, 1, 1, 1, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gfx::Image> pictures;
        // Each picture gets a different colour, so each frame's texture is a distinct picture.
        for (int i = 0; i < c.textures; ++i) pictures.push_back(tile(16, 8, 0xFF000000u + static_cast<unsigned>(i)));
        Rig rig(patternOf(pictures, c.times), 64, 48);
        DS_PatternBrush description;
        description.patternImage.SetKey(kTileKey);
        auto object = rig.Make(description);
        auto& fx = effectOf<DS_PatternBrush>(*object);
        ASSERT_EQ(fx.PatternFrames().textures.size(), static_cast<std::size_t>(c.textures));
        for (std::size_t i = 0; i < std::size(times); ++i) {
            SCOPED_TRACE(times[i]);
            fx.AnimateEffect(times[i]);
            // At the default speed the clock equals the time passed in, which the expected frames
            // below depend on.
            ASSERT_NEAR(fx.Clock(), times[i], 1e-5);
            EXPECT_EQ(fx.PatternFrames().frame, frames[i]);
            rig.Render(*object);
            const auto* pattern = lastSetting(rig.device, "Pattern");
            ASSERT_NE(pattern, nullptr);
            // The texture bound at render must follow the current frame, not only the frame
            // counter.
            EXPECT_EQ(pattern->texture, fx.PatternFrames().textures.at(frames[i]));
        }
    }
}

TEST(PatternBrush, EachObjectKeepsItsOwnFrame) {
    Rig rig(patternOf({tile(8, 8, 0xFF0000FF), tile(8, 8, 0xFF00FF00)}, {0.5f, 0.5f}), 64, 48);
    DS_PatternBrush description;
    description.patternImage.SetKey(kTileKey);
    auto first = rig.Make(description);
    auto second = rig.Make(description);
    // Only the first object's clock is run, to 0.6 in six steps, which passes the first 0.5 frame
    // time.
    animateTo(effectOf<DS_PatternBrush>(*first), 0.0, 0.6);
    EXPECT_EQ(effectOf<DS_PatternBrush>(*first).PatternFrames().frame, 1u);
    EXPECT_EQ(effectOf<DS_PatternBrush>(*second).PatternFrames().frame, 0u);
    // The first object has moved on while the second object and the document's own set still show
    // frame 0, so each object runs its frames on a set of its own.
    EXPECT_EQ(rig.resources->GetTextureSet(description.patternImage).frame, 0u) << "the document's set is untouched";
}

TEST(PatternBrush, ALibrarySequenceIsOnlyWhatTheDocumentEmbeds) {
    const FileLinkKey library{u"Patterns.DLL", 12};
    StoredResources stored;
    for (const char16_t* name : {u"snow-0.png", u"snow-1.png"}) {
        DS_FileData file;
        file.name = name;
        ASSERT_EQ(gfx::encodePng(tile(32, 16), file.data), "");
        // Both pictures are stored only as library files under the library's key, in this order,
        // as the two frames of the sequence.
        stored.libraryFiles[library].push_back(file);
    }
    struct Case {
        const char* name;
        FileLinkKey key;
        std::size_t frames;
    };
    for (const Case& c : {Case{"embedded under the library's key", library, 2},
                          Case{"a library the document does not carry", {u"common_res.dll", 78}, 0}}) {
        SCOPED_TRACE(c.name);
        Rig rig(stored, 64, 48);
        DS_PatternBrush description;
        description.patternImage.SetKey(c.key);
        // With wholeScene set, the need for a scene copy follows whether the brush can draw at
        // all.
        description.wholeScene.SetIfChanged(1);
        auto object = rig.Make(description);
        const auto& fx = effectOf<DS_PatternBrush>(*object);
        EXPECT_EQ(fx.PatternFrames().textures.size(), c.frames);
        EXPECT_EQ(fx.CanDraw(), c.frames > 0);
        EXPECT_EQ(object->NeedsSceneCopy(), c.frames > 0);
        if (c.frames > 0) {
            // The frame set's size comes from the decoded 32 x 16 pictures.
            EXPECT_EQ(fx.PatternFrames().width, 32);
            EXPECT_EQ(fx.PatternFrames().height, 16);
        }
    }
}

// ---- Rotation bindings -------------------------------------------------------------------------

TEST(RotationFX, TurnsByTheClockInAxesStretchedByKAndTurnedByBeta) {
    const float c1 = std::cos(1.0f), s1 = std::sin(1.0f);
    struct Case {
        const char* name;
        std::uint32_t k, beta;
        std::int32_t reverse;
        float clock;
        std::vector<float> expected;
    };
    // k is raw 1000 for 1, so axes stretched by 1 make beta irrelevant. At a quarter turn, k 2
    // gives entries 2 and 1/2 (0 and 2, -0.5 and 0); turning the axes by 90 swaps the stretch
    // between them. The reverse flag negates both sines.
    const Case cases[] = {
        {"k 1: a pure rotation", 1000, 0, 0, 1.0f, {c1, s1, -s1, c1}},
        {"k 1 whatever beta (30)", 1000, 30, 0, 1.0f, {c1, s1, -s1, c1}},
        {"k 1 whatever beta (200)", 1000, 200, 0, 1.0f, {c1, s1, -s1, c1}},
        {"the flag turns the other way", 1000, 0, 1, 1.0f, {c1, -s1, s1, c1}},
        {"k 2 at a quarter turn", 2000, 0, 0, kPi / 2, {0, 2, -0.5f, 0}},
        {"k 2 at a quarter turn, axes turned by 90", 2000, 90, 0, kPi / 2, {0, 0.5f, -2, 0}},
        {"at rest", 2000, 45, 0, 0.0f, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        DS_RotationFX description;
        description.k.SetIfChanged(c.k);
        description.angle.SetIfChanged(c.beta);
        description.reverse.SetIfChanged(c.reverse);
        // Raw speed 1000 times the 0.005 scale gives 5, so a wanted clock c is reached at local
        // time c / 5.
        description.speed.SetIfChanged(1000); // T = 5 t
        // Over the 1600 x 900 picture this centre is 0.25 and 0.75 of the size, which gives the
        // offset expected below.
        description.centre.SetIfChanged({400, 675, 0});
        description.placed = true;
        auto object = rig.Make(description);
        auto& fx = effectOf<DS_RotationFX>(*object);
        // The at-rest case never advances, so it must bind the identity.
        if (c.clock > 0) animateTo(fx, 0.0, c.clock / 5.0);
        ASSERT_NEAR(fx.Clock(), c.clock, 1e-5);
        rig.Render(*object);
        expectFloats(rig.Floats("coord_transf"), c.expected, 1e-5f, "coord_transf");
        expectFloats(rig.Floats("offset"), {-0.25f, -0.75f}, 1e-6f, "offset = -centre / picture");
        expectFloats(rig.Floats("mix_color"), {1, 1, 1, 1}, 1e-6f, "mix_color");
        ASSERT_EQ(rig.layer.draws.size(), 1u);
        EXPECT_EQ(rig.layer.draws[0].technique, "Main");
    }
}

// ---- Nothing to draw ---------------------------------------------------------------------------

struct SkipCase {
    const char* name;
    // A factory rather than a stored description, so each test gets a fresh description it can
    // change, such as setting wholeScene, without affecting other tests.
    std::function<std::unique_ptr<DS_FX_Constructor>()> make;
};

std::unique_ptr<DS_PatternBrush> brushOn(const FileLinkKey& key) {
    auto brush = std::make_unique<DS_PatternBrush>();
    brush->patternImage.SetKey(key);
    return brush;
}

std::unique_ptr<DS_RotationFX> turning(std::uint32_t k) {
    auto rotation = std::make_unique<DS_RotationFX>();
    rotation->k.SetIfChanged(k);
    // Raw speed 1000 makes the clock move, so these rotations would turn if they were drawn.
    rotation->speed.SetIfChanged(1000);
    return rotation;
}

// Effects that cannot draw: anything they would bind would be a NaN or an infinity, or a brush
// with nothing to lay over a whole-scene link would leave that link black.
std::vector<SkipCase> skipCases() {
    return {
        {"brush without a pattern", [] { return std::make_unique<DS_PatternBrush>(); }},
        {"brush on a library the document does not carry",
         [] {
             return brushOn({u"common_res.dll", 78});
         }},
        {"brush with pattern scale 0",
         [] {
             auto brush = brushOn(kTileKey);
             brush->patternScale.SetIfChanged(0);
             return brush;
         }},
        {"brush with background scale 0",
         [] {
             auto brush = brushOn(kTileKey);
             brush->backgroundScale.SetIfChanged(0);
             return brush;
         }},
        {"rotation with the stored default k of 0", [] { return std::make_unique<DS_RotationFX>(); }},
        {"rotation with background scale 0",
         [] {
             auto rotation = turning(1000);
             rotation->backgroundScale.SetIfChanged(0);
             return rotation;
         }},
    };
}

TEST(PatternEffects, WhatCannotDrawIsSkippedAndTakesNoSceneCopy) {
    for (const SkipCase& c : skipCases()) {
        SCOPED_TRACE(c.name);
        // The pattern exists under kTileKey, so a brush case that cannot draw fails only for its
        // own reason.
        Rig rig(patternOf({tile(8, 8)}), 64, 48);
        auto description = c.make();
        // Whole scene is set so the test checks that an effect that cannot draw asks for no scene
        // copy.
        description->wholeScene.SetIfChanged(1);
        auto object = rig.Make(*description);
        // A program is still present; the skip comes from the values, not from a missing program.
        EXPECT_TRUE(static_cast<DS_BrushObj&>(*object).Effect().HasEffect());
        EXPECT_FALSE(static_cast<DS_BrushObj&>(*object).Effect().CanDraw());
        EXPECT_FALSE(object->NeedsSceneCopy());
        // The clock and time line are run first, so a skip that lasted only until the first update
        // would be caught.
        object->Update(0.1);
        object->Update(0.3);
        rig.Render(*object);
        EXPECT_TRUE(rig.layer.draws.empty());
        // Not one parameter is set, not even before the draw is dropped.
        EXPECT_TRUE(rig.device.callsOf(Kind::EffectSetParameter).empty()) << "nothing is bound either";
    }
}

// Records from a document with extreme values draw, or are skipped, without a non-finite value.
TEST(PatternEffects, ExtremeStoredValuesBindOnlyFiniteValues) {
    // Zero, one, the largest signed 32-bit value and the largest unsigned value are fed into every
    // raw scaled field and angle.
    const std::uint32_t extremes[] = {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (std::uint32_t value : extremes) {
        SCOPED_TRACE(value);
        // Two pictures of different sizes with frame times of 0 and -1 push the frame stepping to
        // its edges.
        Rig rig(patternOf({tile(1, 1), tile(1, 2)}, {0.0f, -1.0f}), 64, 48);
        DS_PatternBrush brush;
        brush.patternImage.SetKey(kTileKey);
        DS_RotationFX rotation;
        // Both speeds are set through the same scaled base type as the other fields, so one loop
        // covers them all.
        for (UINTSclaleTo<float>* p :
             {&brush.patternScale, &brush.offsetX, &brush.offsetY, &brush.backgroundScale, &rotation.k,
              &rotation.backgroundScale, static_cast<UINTSclaleTo<float>*>(&brush.speed),
              static_cast<UINTSclaleTo<float>*>(&rotation.speed)})
            p->SetIfChanged(value);
        brush.angle.SetIfChanged(value);
        rotation.angle.SetIfChanged(value);
        // A centre far outside any picture, on both sides of zero, tests the offset division.
        rotation.centre.SetIfChanged({1e30f, -1e30f, 0});
        for (const DS_FX_Constructor* description :
             {static_cast<const DS_FX_Constructor*>(&brush), static_cast<const DS_FX_Constructor*>(&rotation)}) {
            auto object = rig.Make(*description);
            // Nine updates, 0.2 to 1.8, run clocks, frames and time lines before the render.
            for (double t = 0.2; t < 2.0; t += 0.2) object->Update(t);
            rig.Render(*object);
            // Every float bound by either effect must be finite; an effect that is skipped binds
            // nothing and passes.
            for (const auto* call : rig.device.callsOf(Kind::EffectSetParameter))
                for (float f : call->floats)
                    EXPECT_TRUE(std::isfinite(f)) << description->className() << " " << call->name;
        }
    }
}

// ---- Records -----------------------------------------------------------------------------------

// The fields of the effect level at `version`.
Json fxLevel(int version) {
    // Fields of the effect level: version 1 carries these, version 2 adds backgroundScale, and
    // version 3 adds a region and a carried value.
    Json fields = {{"speed", 70},
                   {"wholeScene", 1},
                   {"maskGuid", "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
                   {"maskName", "mask"},
                   {"maskFlag", false},
                   {"effect", {{"name", "pattern.fx"}, {"number", 4}}},
                   {"base", objectLevelJson("Stars")}};
    if (version > 1) fields["backgroundScale"] = 30;
    if (version > 2) {
        fields["region"] = {{"corner3", {{"x", 9}, {"y", 8}, {"z", 0}}}};
        fields["carried"] = 7;
    }
    return recordJson("DS_FX_Constructor", version, std::move(fields));
}

Json brushFields(Json base) {
    // Raw values chosen so scaling shows: patternScale 150 reads back as 1.5, offsetX 10 as -0.1
    // and offsetY 20 as 0.2.
    return {{"patternImage", {{"name", "stars.png"}, {"number", 3}}},
            {"verticalFlip", 1},
            {"horizontalFlip", 0},
            {"angle", 45},
            {"patternScale", 150},
            {"offsetX", 10},
            {"offsetY", 20},
            {"base", std::move(base)}};
}

Json rotationJson(int fxVersion) {
    // The rotation record nests a centre level, which in turn nests the effect level of the given
    // version.
    return recordJson(
        "DS_RotationFX", 1,
        {{"k", 2000},
         {"angle", 30},
         {"reverse", 1},
         {"base", recordJson("DS_CentralBased", 1,
                             {{"centre", {{"x", 640}, {"y", 500}, {"z", 0}}}, {"base", fxLevel(fxVersion)}})}});
}

std::vector<std::uint8_t> documentOf(const Json& object) {
    // A document of one slide with this single object, written out as bytes.
    return documentBytes(documentJson({slideJson({{"objects", Json::array({object})}})}));
}

TEST(PatternEffectRecords, EveryVersionReadsAndWritesBackTheSameBytes) {
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        // Three records per version: the brush, the other-named brush wrapping a full brush
        // record, and the rotation.
        const Json records[] = {
            recordJson("DS_PatternBrush", 1, brushFields(fxLevel(version))),
            recordJson("DS_PatternBrushC", 1,
                       {{"base", recordJson("DS_PatternBrush", 1, brushFields(fxLevel(version)))}}),
            rotationJson(version),
        };
        for (const Json& record : records) {
            const std::string className = record["class"].get<std::string>();
            SCOPED_TRACE(className);
            const auto bytes = documentOf(record);
            gfx::RecordingDevice device;
            auto document = LoadDocument(bytes, &device);
            const auto& descriptions = document.root->slides.at(0)->descriptions;
            ASSERT_EQ(descriptions.size(), 1u);
            ASSERT_EQ(descriptions[0]->className(), className);
            const auto& fx = static_cast<const DS_FX_Constructor&>(*descriptions[0]);
            EXPECT_EQ(fx.speed.Get(), 70u);
            // Version 1 has no stored backgroundScale, so the default of 50 is read; likewise
            // carried defaults to 0 before version 3.
            EXPECT_EQ(fx.backgroundScale.Get(), version > 1 ? 30u : 50u);
            EXPECT_EQ(fx.carried.Get(), version > 2 ? 7 : 0);
            EXPECT_EQ(fx.name, u"Stars");
            if (const auto* brush = dynamic_cast<const DS_PatternBrush*>(&fx)) {
                EXPECT_EQ(brush->patternImage.Key(), (FileLinkKey{u"stars.png", 3}));
                EXPECT_EQ(brush->verticalFlip.Get(), 1);
                EXPECT_EQ(brush->angle.Get(), 45u);
                EXPECT_NEAR(brush->patternScale.Scaled(), 1.5f, 1e-6f);
                EXPECT_NEAR(brush->offsetX.Scaled(), -0.1f, 1e-6f);
                EXPECT_NEAR(brush->offsetY.Scaled(), 0.2f, 1e-6f);
            } else {
                const auto& rotation = dynamic_cast<const DS_RotationFX&>(fx);
                EXPECT_NEAR(rotation.k.Scaled(), 2.0f, 1e-6f);
                EXPECT_EQ(rotation.angle.Get(), 30u);
                EXPECT_EQ(rotation.reverse.Get(), 1);
                EXPECT_EQ(rotation.centre.Get(), (Vec3{640, 500, 0}));
            }
            // Copying keeps each record at the version it was read at, so the bytes must match
            // exactly.
            EXPECT_EQ(documentCopy(bytes), bytes) << "copied at its stored versions, every record comes back";
            // Saved, levels are written at their current versions: a current record comes back as it
            // was read, an older one as the current layout of the same values.
            const auto saved = SaveDocument(document);
            // Only a record already at the current version can be expected to save byte for byte.
            if (version == DS_FX_Constructor::kVersion) {
                EXPECT_EQ(saved, bytes) << "the writer gives back what was read";
            } else {
                // An older record saves in the current layout, and loading and saving that layout
                // again must give the same bytes.
                auto again = LoadDocument(saved, &device);
                EXPECT_EQ(SaveDocument(again), saved);
            }
        }
    }
}

// The brush's record under its other name holds the brush's own level, name and version included.
TEST(PatternEffectRecords, TheOtherBrushNestsTheBrushLevel) {
    DS_PatternBrushC brush;
    // Four distinct bytes, so a wrong byte order or a wrong field would show in the read-back
    // angle.
    brush.angle.SetIfChanged(0x01020304u);
    Bytes bytes;
    DS_IOF_W out(bytes);
    BinaryArchive writer(out);
    // Written at version 1 with nothing before it, so the stream begins with this record's own
    // data.
    brush.transfer(writer, 1);
    ResourceBuffer buffer(bytes);
    DS_IOF_R in(buffer);
    ds_string name, link;
    std::int32_t version = 0;
    std::uint64_t number = 0;
    // The flips start at 9, so reading back 0 proves the fields were read, not left unset.
    std::uint32_t flipV = 9, flipH = 9, angle = 0;
    // The first things in the stream are the nested brush level's class name and version; the
    // pattern link's name and number then come before the flips and angle.
    in.Read(name);
    in.Read(version);
    in.Read(link);
    in.Read(number);
    in.Read(flipV);
    in.Read(flipH);
    in.Read(angle);
    EXPECT_EQ(name, u"DS_PatternBrush");
    EXPECT_EQ(version, 1);
    EXPECT_EQ(flipV, 0u);
    EXPECT_EQ(flipH, 0u);
    EXPECT_EQ(angle, 0x01020304u);
}

TEST(PatternEffectRecords, CutShortRecordsFailToLoadWithoutHarm) {
    for (const Json& record :
         {recordJson("DS_PatternBrushC", 1, {{"base", recordJson("DS_PatternBrush", 1, brushFields(fxLevel(3)))}}),
          rotationJson(3)}) {
        SCOPED_TRACE(record["class"].get<std::string>());
        const auto bytes = documentOf(record);
        // Every prefix shorter than the whole document, from zero bytes up, must throw LoadError,
        // each loaded on a fresh device.
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            gfx::RecordingDevice device;
            EXPECT_THROW(LoadDocument(std::span(bytes).first(size), &device), LoadError) << size;
        }
    }
}

// ---- Rendering ---------------------------------------------------------------------------------

constexpr int kSize = 64;
constexpr gfx::Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// White on the left half, black on the right.
// Stripes of two colours with a little transparency, so the brush shows on any picture.
gfx::Image stripes(gfx::Color a, gfx::Color b) {
    // Columns 4 to 7 of each row take b's red, green and blue, while every pixel keeps a's alpha.
    gfx::Image image = solidImage(8, 8, a);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x) {
            // Pixels are four bytes each, row by row: x 4, y 1 starts at (1 * 8 + 4) * 4 = 48.
            auto* p = &image.pixels[(static_cast<std::size_t>(y) * 8 + x) * 4];
            p[0] = static_cast<std::uint8_t>((b >> 16) & 0xFF);
            p[1] = static_cast<std::uint8_t>((b >> 8) & 0xFF);
            p[2] = static_cast<std::uint8_t>(b & 0xFF);
        }
    return image;
}

// A test layer whose effects find the pattern, and their masks, in resources of their own.
struct RenderRig : EffectFrames {
    // The base draws over a 64 x 64 checker of red and blue, and the pattern resources hold two
    // striped frames of 0.5 each under kTileKey.
    RenderRig()
        : EffectFrames(checkerImage(kSize, kSize, 4, kRed, kBlue)),
          patterns(resourceManager(
              device.get(),
              patternOf({stripes(0xFFFFFFFF, 0xFF20E040), stripes(0xFFFFE060, 0xFF000000)}, {0.5f, 0.5f}))) {
        // Effects look up their pattern through resources, so it must point at these patterns
        // before anything is drawn.
        resources = patterns.get();
        // The reference is the picture drawn with no objects, the image every unchanged pixel is
        // compared against.
        reference = draw({});
    }
    std::unique_ptr<DS_DocResManager> patterns;
    gfx::Image reference;
};

TEST(PatternEffectRender, ChangesThePictureOnlyInsideTheMaskAndMovesWithTheClock) {
    RenderRig rig;
    const std::vector<MaskedRenderCase> cases = {
        {"pattern brush", [] { return brushOn(kTileKey); }, true},
        {"rotation",
         [] {
             auto rotation = turning(1000);
             rotation->centre.SetIfChanged({16, 32, 0});
             rotation->placed = true;
             // With raw speed 1000 the rotation turns, and the frames at later times are expected
             // to differ.
             rotation->backgroundScale.SetIfChanged(20); // the curl reaches 0.4 picture heights out
             return rotation;
         },
         true},
    };
    // Inside lies within the mask's left half (x 2 to 28, below 32) and outside lies within the
    // right half (x 36 to 62).
    const Rect inside{2, 2, 26, 60}, outside{36, 2, 26, 60};
    // The two pixel counts come from the inside area: 26 * 60 / 4 = 390 and 26 * 60 / 10 = 156.
    expectChangesOnlyInsideTheMask(rig, rig.device->createTexture(leftHalfMask(kSize, kSize)),
                                   {"pattern-effect-", inside, outside, inside.width * inside.height / 4, 0.1, 0.3, 0.8,
                                    inside.width * inside.height / 10},
                                   cases);
}

// A whole-scene effect that cannot draw, or whose program is missing, leaves the picture on screen
// rather than a link of the chain that nobody filled.
TEST(PatternEffectRender, AWholeSceneEffectThatCannotDrawLeavesThePicture) {
    RenderRig rig;
    std::vector<SkipCase> cases = skipCases();
    // This case's brush could draw; its program is removed below.
    cases.push_back({"brush whose program is missing", [] { return brushOn(kTileKey); }});
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto description = c.make();
        description->wholeScene.SetIfChanged(1);
        std::vector<DS_SafePtr<DS_ABObj>> objects{description->CreateRuntimeObject(rig.context())};
        auto& fx = static_cast<DS_BrushObj&>(*objects[0]).Effect();
        // Only the one case that can still draw loses its program here, making it the
        // missing-program case; every skip case already cannot draw.
        if (fx.CanDraw()) fx.SetEffectObject(nullptr);
        // Five updates, 0.1 to 0.5, run clocks and time lines before the frame is drawn.
        for (double time = 0.1; time < 0.55; time += 0.1) objects[0]->Update(time);
        const gfx::Image frame = rig.draw(objects);
        // Not a single channel may differ from the reference drawn with no objects.
        EXPECT_EQ(maxChannelDifference(frame, rig.reference), 0) << saveImage(frame, "pattern-effect-skipped");
    }
}

} // namespace
} // namespace corvanne
