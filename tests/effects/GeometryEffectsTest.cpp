// Bend, perspective and rain-on-glass effects: what they bind on the recording device, what they
// draw headless, their records, and old records whose region is the whole picture.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "EffectRenderSupport.h"
#include "EffectTestSupport.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "effects/GeometryEffects.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

// Runs the clock (speed factor 1) up to `clock` in steps the speed parameter accepts whole.
void runClockTo(DS_FX_Constructor& fx, double clock) {
    // The loop stops before reaching `clock`, so the last call lands on `clock` itself whatever
    // drift the added steps build up. For example, pi / 2 ≈ 1.5708 runs 0.1 … 1.5 and then 1.5708.
    double t = 0.0;
    while (t + 0.1 < clock) fx.AnimateEffect(t += 0.1);
    fx.AnimateEffect(clock);
}

// ---- Bindings ------------------------------------------------------------------------------------

TEST(PerspectiveFX, TiltBindingsByMode) {
    // One tilt mode and the sign `p_amplitude` must take once sin T = 1.
    struct Case {
        const char* name;
        std::int32_t mode;
        float pAmplitude;
    };
    // Modes 2 and 0 expect +10 and mode 1 expects -10, so only the sign separates "away from" and
    // "towards" the viewer at this clock.
    for (const Case c : {Case{"mode 2: swings with sin T", 2, 10.0f}, Case{"mode 1: away from the viewer", 1, -10.0f},
                         Case{"mode 0: towards the viewer", 0, 10.0f}}) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(200, 100);
        DS_PerspectiveFX description;
        description.length.SetIfChanged(500); // L = 2
        description.depth.SetIfChanged(1);    // P = 10
        description.mode.SetIfChanged(c.mode);
        description.speed.SetIfChanged(50); // factor 1
        // The region runs from (20, 10) to (120, 90), well inside the 200 x 100 picture.
        setRegion(description, 20, 10, 120, 90);
        auto object = rig.Make(description);
        runClockTo(effectOf(*object), std::numbers::pi / 2); // sin T = 1
        // A 200 x 100 layer that creates scene buffers, matching the picture size the rig gave the
        // object.
        RecordingLayer layer(rig.device, 200, 100, SceneBuffers::Create);
        object->Render(layer);
        // The test expects `amplitude` to be -0.5 in every mode; only `p_amplitude` changes with
        // the mode.
        expectFloats(lastFloats(rig.device, "amplitude"), {-0.5f}, 1e-5f, "amplitude");
        expectFloats(lastFloats(rig.device, "p_amplitude"), {c.pAmplitude}, 1e-4f, "p_amplitude");
        // For `Ln` and `n` only the number of floats is checked, not their values.
        EXPECT_EQ(lastFloats(rig.device, "Ln").size(), 3u);
        EXPECT_EQ(lastFloats(rig.device, "n").size(), 2u);
        ASSERT_EQ(layer.draws.size(), 1u);
        // A single indexed draw of the "Main" technique, unlike the bend effect, which draws on
        // the background quad.
        EXPECT_EQ(layer.draws[0].technique, "Main");
        EXPECT_TRUE(layer.draws[0].indexed) << "over the region mesh";
    }
}

TEST(BendFX, AngleSwingsBetweenAAndMinusBAndFollowsTheOpacity) {
    // Worked values from the formula below. A = 100 x 0.002 = 0.2 and B = 50 x 0.002 = 0.1. At
    // rest sin T = 0 gives (0.2 - 0.1) / 2 = 0.05; sin T = 1 gives 0.15 + 0.05 = 0.2; sin T = -1
    // gives -0.15 + 0.05 = -0.1. With A = B the constant term vanishes, leaving 0.2 sin 1.
    struct Case {
        const char* name;
        std::uint32_t a, b;
        double clock;
        float angle;
    };
    // e = sin T (A + B) / 2 + (A - B) / 2 with A, B stored x 0.002.
    const Case cases[] = {
        {"at rest", 100, 50, 0.0, 0.05f},
        {"sin T = 1: A", 100, 50, std::numbers::pi / 2, 0.2f},
        {"sin T = -1: -B", 100, 50, 3 * std::numbers::pi / 2, -0.1f},
        {"symmetric at T = 1", 100, 100, 1.0, 0.2f * std::sin(1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(200, 100);
        DS_BendFX description;
        description.angleA.SetIfChanged(c.a);
        description.angleB.SetIfChanged(c.b);
        description.bend.SetIfChanged(25); // 0.5
        description.speed.SetIfChanged(50);
        description.centre.SetIfChanged({50, 25, 0});
        description.wholeScene.SetIfChanged(1);
        auto object = rig.Make(description);
        // Each case runs a fresh object from clock 0, so no case inherits another's clock.
        runClockTo(effectOf(*object), c.clock);
        RecordingLayer layer(rig.device, 200, 100, SceneBuffers::Create);
        object->Render(layer);
        expectFloats(lastFloats(rig.device, "Angle"), {c.angle}, 1e-5f, "Angle");
        expectFloats(lastFloats(rig.device, "Bend"), {0.5f}, 1e-6f, "Bend");
        // The centre (50, 25) on the 200 x 100 picture gives 50 / 200 = 0.25 and 25 / 100 = 0.25.
        expectFloats(lastFloats(rig.device, "Center"), {0.25f, 0.25f}, 1e-6f, "Center");
        // For `Scale` only the float count is checked.
        EXPECT_EQ(lastFloats(rig.device, "Scale").size(), 4u);
        ASSERT_EQ(layer.draws.size(), 1u);
        EXPECT_EQ(layer.draws[0].technique, "MainFX");
        // The whole-scene bend draws over the layer's background quad, not over a region mesh.
        EXPECT_EQ(layer.draws[0].geometry, &layer.BackgroundQuad());
    }

    // The noise variant stays finite and within twice A over a long, fast run.
    EffectRig rig;
    rig.SetPictureSize(200, 100);
    DS_BendFX noisy;
    noisy.angleA.SetIfChanged(100);
    noisy.angleB.SetIfChanged(100);
    noisy.noise.SetIfChanged(1);
    // Largest stored speed, so the clock runs as fast as it can over the 20 s below.
    noisy.speed.SetIfChanged(0xFFFFFFFFu);
    auto object = rig.Make(noisy);
    // Cast to the concrete class, because `BendAngle` is read from it.
    auto& fx = static_cast<DS_BendFX&>(effectOf(*object));
    for (double t = 0.1; t < 20.0; t += 0.1) {
        fx.AnimateEffect(t);
        ASSERT_TRUE(std::isfinite(fx.BendAngle())) << t;
        // A = B = 100 gives 0.2 each, so 0.4 is twice A, plus a small float tolerance.
        ASSERT_LE(std::fabs(fx.BendAngle()), 0.4f + 1e-5f) << t;
    }
}

// ---- Nothing to draw -------------------------------------------------------------------------------

std::vector<std::function<std::unique_ptr<DS_FX_Constructor>()>> makers() {
    // Each call makes fresh descriptions, one of each of the three geometry effect classes.
    return {[] { return std::make_unique<DS_BendFX>(); }, [] { return std::make_unique<DS_PerspectiveFX>(); },
            [] { return std::make_unique<DS_RainOnGlass>(); }};
}

TEST(GeometryEffects, NoPictureOrBackgroundScaleDrawsNothingAndTakesNoSceneCopy) {
    struct Case {
        const char* name;
        int width, height;
        std::uint32_t scale;
        bool draws;
    };
    // A picture size of 0 x 0 means no picture, and scale 0 means no background scale; only the
    // first case may draw.
    for (const Case c : {Case{"drawable", 64, 48, 50, true}, Case{"background scale 0", 64, 48, 0, false},
                         Case{"no picture", 0, 0, 50, false}}) {
        for (const auto& make : makers()) {
            auto description = make();
            SCOPED_TRACE(std::string(c.name) + " " + std::string(description->className()));
            EffectRig rig;
            rig.SetPictureSize(c.width, c.height);
            description->backgroundScale.SetIfChanged(c.scale);
            description->wholeScene.SetIfChanged(1);
            description->speed.SetIfChanged(50);
            auto object = rig.Make(*description);
            // The clock is moved before asking for a scene copy, so the answer is the one a
            // running slide would get.
            object->Update(0.5);
            EXPECT_EQ(object->NeedsSceneCopy(), c.draws);
            RecordingLayer layer(rig.device, 64, 48, SceneBuffers::Create);
            object->Render(layer);
            EXPECT_EQ(layer.draws.size(), c.draws ? 1u : 0u);
            // Even when nothing is drawn, any parameter the effect does set must hold finite
            // floats.
            for (const auto* call : rig.device.callsOf(gfx::RecordedCall::Kind::EffectSetParameter))
                for (float f : call->floats) EXPECT_TRUE(std::isfinite(f)) << call->name;
        }
    }
}

// ---- Old records: the region is the picture ---------------------------------------------------------

// A DS_BendFX record whose DS_FX_Constructor level has `version` (region corners at x0..x1 when it
// has one).
Bytes bendRecord(int version) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    // The bend level at version 1; its fields are written as raw values in the order the reader
    // expects.
    writeLevelHeader(w, u"DS_BendFX", 1);
    for (std::uint32_t v : {40u, 30u, 10u}) w.Write(v);
    w.Write(std::int32_t{0});
    writeLevelHeader(w, u"DS_CentralBased", 1);
    for (float f : {100.f, 50.f, 0.f}) w.Write(f);
    // The constructor level carries the version under test; the fields after it depend on that
    // number.
    writeLevelHeader(w, u"DS_FX_Constructor", version);
    w.Write(std::uint32_t{50});
    w.Write(std::int32_t{0});
    w.Write(ds_string(u"{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    w.Write(ds_string(u""));
    w.Write(true);
    w.Write(ds_string(u""));
    w.Write(std::uint64_t{0});
    // From version 2 one more 32-bit field follows.
    if (version > 1) w.Write(std::uint32_t{50});
    // From version 3 the level stores four region corners of three floats each. They are (10, 20),
    // (10, 80), (90, 20) and (90, 80), in the order setRegion uses, which is the region from (10,
    // 20) to (90, 80).
    if (version > 2) {
        for (float f : {10.f, 20.f, 0.f, 10.f, 80.f, 0.f, 90.f, 20.f, 0.f, 90.f, 80.f, 0.f}) w.Write(f);
        w.Write(std::int32_t{0});
    }
    // The object level closes the record.
    writeObjectLevel(w, u"bend");
    return bytes;
}

// Reads `bytes` as an object record and writes what it read to `copy`, each level at its stored
// version. Hostile bytes may leave some unread.
DS_SafePtr<DS_ABObj_Constructor> readAndCopy(const Bytes& bytes, Bytes& copy, bool hostile = false) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R in(buffer);
    BinaryArchive source(in);
    DS_IOF_W out(copy);
    BinaryArchive sink(out);
    // The tee passes each value read from `bytes` to `copy`, so `copy` holds what was read,
    // written back at the same versions.
    TeeArchive tee(source, sink);
    DS_SafePtr<DS_ABObj_Constructor> item;
    transferRecord(tee, "object", item, ObjectRegistry(), "object");
    // Hostile input may stop early or leave bytes behind, so the whole-buffer check applies only
    // to well-formed records.
    if (!hostile) {
        EXPECT_EQ(buffer.remaining(), 0u);
    }
    return item;
}

TEST(ScreenEffectRegion, RecordsWithoutARegionDrawOverTheWholePicture) {
    struct Case {
        const char* name;
        int version;
        bool authorRegion;
        float x0, y0, x1, y1; // the mesh's corners, picture pixels
    };
    // Versions 1 and 2 have no stored region, so the mesh spans the whole 200 x 100 picture.
    // Version 3 uses its stored corners. A version-2 record given a region after loading uses that
    // region.
    for (const Case c : {Case{"version 1: the picture", 1, false, 0, 0, 200, 100},
                         Case{"version 2: the picture", 2, false, 0, 0, 200, 100},
                         Case{"version 3: its own region", 3, false, 10, 20, 90, 80},
                         Case{"version 2 given a region since", 2, true, 30, 30, 60, 60}}) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = bendRecord(c.version);
        Bytes copy;
        auto item = readAndCopy(bytes, copy);
        ASSERT_NE(item, nullptr);
        // Byte-equal output shows each level was written back at the version it was read with, not
        // at the current one.
        EXPECT_EQ(copy, bytes) << "the record is written back as it was read";
        auto& read = static_cast<DS_BendFX&>(*item);
        if (c.authorRegion) setRegion(read, 30, 30, 60, 60);
        EffectRig rig;
        rig.SetPictureSize(200, 100);
        auto object = rig.Make(read);
        // The region mesh has nine vertices; v[0] is checked as the top left corner and v[8] as
        // the bottom right.
        const auto contents = effectOf(*object).regionMesh.View().vertices->contents();
        ASSERT_EQ(contents.size(), 9u * sizeof(gfx::VertexPosTex));
        const auto* v = reinterpret_cast<const gfx::VertexPosTex*>(contents.data());
        EXPECT_FLOAT_EQ(v[0].x, c.x0);
        EXPECT_FLOAT_EQ(v[0].y, c.y0);
        EXPECT_FLOAT_EQ(v[8].x, c.x1);
        EXPECT_FLOAT_EQ(v[8].y, c.y1);
        // Texture coordinates are positions over picture size; for version 3, 90 / 200 = 0.45 and
        // 80 / 100 = 0.8.
        EXPECT_NEAR(v[8].u, c.x1 / 200.0f, 1e-6f);
        EXPECT_NEAR(v[8].v, c.y1 / 100.0f, 1e-6f);
        if (c.version < 3 && !c.authorRegion) {
            // The stored description keeps zero corners; the whole-picture region appears only in
            // the runtime object's mesh.
            EXPECT_EQ(read.region.corners[3].Get(), (Vec3{0, 0, 0})) << "the description keeps what it read";
        }
    }
}

// ---- Records -----------------------------------------------------------------------------------------

TEST(GeometryEffectRecords, RoundTripByteForByteAndSurviveTruncation) {
    DS_BendFX bend;
    bend.angleA.SetIfChanged(11);
    bend.angleB.SetIfChanged(22);
    bend.bend.SetIfChanged(33);
    bend.noise.SetIfChanged(1);
    bend.centre.SetIfChanged({5, 6, 0});
    DS_PerspectiveFX perspective;
    perspective.length.SetIfChanged(44);
    perspective.depth.SetIfChanged(3);
    perspective.mode.SetIfChanged(2);
    perspective.direction.SetIfChanged(30);
    perspective.centre.SetIfChanged({7, 8, 0});
    DS_RainOnGlass rain;
    rain.speed.SetIfChanged(3);
    const std::vector<DS_FX_Constructor*> originals{&bend, &perspective, &rain};
    for (DS_FX_Constructor* original : originals) {
        SCOPED_TRACE(original->className());
        // The same small region on each class, so the region fields are part of every record.
        setRegion(*original, 1, 2, 3, 4);
        DS_SafePtr<DS_ABObj_Constructor> item(original->Clone());
        Bytes bytes;
        {
            DS_IOF_W w(bytes);
            BinaryArchive ar(w);
            transferRecord(ar, "object", item, ObjectRegistry(), "object");
        }
        Bytes copy;
        auto read = readAndCopy(bytes, copy);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->className(), original->className());
        Bytes rewritten;
        {
            DS_IOF_W w(rewritten);
            BinaryArchive ar(w);
            transferRecord(ar, "object", read, ObjectRegistry(), "object");
        }
        // Writing back what was read must give the same bytes that were first written.
        EXPECT_EQ(rewritten, bytes);
        // Each of these classes is registered at current version 1.
        EXPECT_EQ(ObjectRegistry().find(toUtf16(original->className()))->currentVersion, 1);

        // Cut short anywhere, or with a byte flipped: a load error, never a crash.
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            // Every proper prefix, including the empty one, must fail with LoadError.
            Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
            Bytes ignored;
            EXPECT_THROW(readAndCopy(cut, ignored, true), LoadError) << size;
        }
        // Every third byte is flipped by XOR with 0xA5. The read may fail with LoadError; if it
        // loads, the object must render with finite parameters.
        for (std::size_t at = 0; at < bytes.size(); at += 3) {
            Bytes flipped = bytes;
            flipped[at] ^= 0xA5;
            Bytes ignored;
            try {
                auto hostile = readAndCopy(flipped, ignored, true);
                EffectRig rig;
                rig.SetPictureSize(64, 48);
                auto object = rig.Make(static_cast<DS_FX_Constructor&>(*hostile));
                object->Update(0.3);
                RecordingLayer layer(rig.device, 64, 48, SceneBuffers::Create);
                object->Render(layer);
                for (const auto* call : rig.device.callsOf(gfx::RecordedCall::Kind::EffectSetParameter))
                    for (float f : call->floats) ASSERT_TRUE(std::isfinite(f)) << call->name << " at " << at;
            } catch (const LoadError&) {}
        }
    }
}

// ---- Headless renders ----------------------------------------------------------------------------

using gfx::Color;
constexpr Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
// A 96 x 64 frame, whose left half is x below 48.
constexpr int kWidth = 96, kHeight = 64;

struct RenderCase {
    const char* name;
    std::function<std::unique_ptr<DS_FX_Constructor>()> make;
};

std::vector<RenderCase> renderCases() {
    return {
        {"bend",
         [] {
             auto fx = std::make_unique<DS_BendFX>();
             fx->angleA.SetIfChanged(100);
             fx->angleB.SetIfChanged(100);
             fx->bend.SetIfChanged(50);
             fx->speed.SetIfChanged(50);
             // The centre (24, 32) lies in the left half, so the bend shows inside the mask.
             fx->centre.SetIfChanged({24, 32, 0});
             return fx;
         }},
        {"perspective",
         [] {
             auto fx = std::make_unique<DS_PerspectiveFX>();
             fx->length.SetIfChanged(500);
             fx->depth.SetIfChanged(2);
             fx->speed.SetIfChanged(50);
             fx->centre.SetIfChanged({24, 32, 0});
             // The same left-half centre as the bend.
             return fx;
         }},
        {"rain on glass",
         [] {
             auto fx = std::make_unique<DS_RainOnGlass>();
             fx->speed.SetIfChanged(1);
             fx->backgroundScale.SetIfChanged(250); // large drops on a small frame
             return fx;
         }},
    };
}

// Over the whole picture through a left-half mask, or into the left-half region without a mask;
// as a link of the scene chain too. Nothing changes on the right; the left changes, and moves on.
TEST(GeometryEffectsRender, ChangeOnlyInsideTheMaskOrRegionAndAnimate) {
    EffectFrames f(checkerImage(kWidth, kHeight, 4, kRed, kBlue));
    std::vector<MaskedRenderCase> cases;
    for (const RenderCase& c : renderCases()) {
        // Wraps a maker so its region runs from the left edge to `right`, over the full height.
        const auto within = [make = c.make](float right) {
            return [make, right] {
                auto fx = make();
                setRegion(*fx, 0, 0, right, kHeight);
                return fx;
            };
        };
        // The region covers the whole picture, so only the mask keeps the effect to the left; each
        // case animates and is drawn both ways.
        cases.push_back({std::string(c.name) + " masked", within(kWidth), true});
        // No mask: the region ending at x = 48 bounds the effect. It is drawn only over the
        // picture (whole-scene setting 0).
        cases.push_back({std::string(c.name) + " in the left-half region", within(kWidth / 2), true, {0}, false});
    }
    // Inside spans x 4 to 40 and outside x 54 to 94, leaving a gap around the mask's edge at 48.
    const Rect inside{4, 4, 36, 56}, outside{54, 2, 40, 60};
    expectChangesOnlyInsideTheMask(f, f.device->createTexture(leftHalfMask(kWidth, kHeight)),
                                   {"geometry-", inside, outside, inside.width * inside.height / 20, 0.1, 1.0, 2.0, 20},
                                   cases);
}

// A mask painted on a small patch: "Main" over the region draws only about that patch, and the frame
// is the one the unbounded pass gives.
TEST(GeometryEffectsRender, MaskedRegionPassesKeepToTheMaskedPatch) {
    // The patch covers x 30 to 50 and y 20 to 34 of the 96 x 64 mask.
    const gfx::Image patch = patchMask(kWidth, kHeight, Rect{30, 20, 20, 14});
    const gfx::Image picture = checkerImage(kWidth, kHeight, 4, kRed, kBlue);
    EffectFrames f(picture);
    for (const RenderCase& c : renderCases()) {
        SCOPED_TRACE(c.name);
        // A whole-picture region, so only the mask can narrow the pass.
        const auto make = [&c] {
            auto description = c.make();
            setRegion(*description, 0, 0, kWidth, kHeight);
            return description;
        };
        // The bounded and unbounded passes, both at clock 1, must give identical frames.
        const auto frames = f.boundedAndWhole(make, patch, 1.0);
        EXPECT_EQ(maxChannelDifference(frames[0], frames[1]), 0)
            << saveImage(frames[0], std::string("geometry-bounded-") + c.name);

        // Where the pass may draw, from the recorded frame: the 20 x 14 patch, padded a little.
        const auto passes = recordPasses(*make(), patch, picture, kWidth, kHeight, kPictureStretched,
                                         gfx::RecordedCall::Kind::DrawIndexedPrimitive, 0.1);
        // Exactly one indexed draw, the pass over the region mesh.
        ASSERT_EQ(passes.scissors.size(), 1u);
        ASSERT_TRUE(passes.scissors[0]);
        // At most the 20 x 14 patch plus 2 + 6 pixels of slack in each direction.
        EXPECT_LE(passes.scissors[0]->width, 20 + 2 + 6);
        EXPECT_LE(passes.scissors[0]->height, 14 + 2 + 6);
        EXPECT_FALSE(passes.scissorAfter) << "nothing else is clipped after the effect";
    }
}

// A whole-scene effect that cannot draw (no background scale) or has no program asks for no
// scene copy, so the picture stays on screen.
TEST(GeometryEffectsRender, AnEffectThatCannotDrawLeavesThePictureOnScreen) {
    auto device = makeHeadlessDevice(kWidth, kHeight);
    TestLayer t(*device, checkerImage(kWidth, kHeight, 8, kRed, kWhite));
    t.layer.SetPicturePosition(kPictureStretched);
    t.layer.Update(0);
    // The frame with no objects, which every case must match.
    const gfx::Image reference = renderWithObjects(*device, t.layer, {});
    // Two ways of not drawing: a background scale of 0, or no program.
    for (bool missingProgram : {false, true}) {
        for (const RenderCase& c : renderCases()) {
            SCOPED_TRACE(std::string(c.name) + (missingProgram ? " without a program" : " at background scale 0"));
            auto description = c.make();
            description->wholeScene.SetIfChanged(1);
            if (!missingProgram) description->backgroundScale.SetIfChanged(0);
            std::vector<DS_SafePtr<DS_ABObj>> objects{
                description->CreateRuntimeObject(t.layer.ObjectContextForPicture())};
            // The description stays as made; only this runtime object loses its program.
            if (missingProgram) effectOf(*objects[0]).SetEffectObject(nullptr);
            objects[0]->Update(0.5);
            // No scene copy is requested, so no link of the chain is taken and the picture reaches
            // the screen directly.
            EXPECT_FALSE(objects[0]->NeedsSceneCopy());
            const gfx::Image frame = renderWithObjects(*device, t.layer, objects);
            // A tolerance of 8 per channel against the reference frame.
            EXPECT_TRUE(imagesNear(frame, reference, 8, std::string("geometry-blank-") + c.name));
        }
    }
}

// Documents hold the rain at the speed it defaults to, 0: it still runs, at the pace of speed 1.
TEST(RainOnGlass, RunsOnTheClockAndAtSpeedZeroOnLocalTime) {
    struct Case {
        const char* name;
        std::uint32_t speed;
        float expected; // "time" after 2 s of local time
    };
    // Speed 0 runs like speed 1 (2.0 after 2 s); speed 3 triples it (6.0).
    for (const Case c : {Case{"speed 0", 0, 2.0f}, Case{"speed 1", 1, 2.0f}, Case{"speed 3", 3, 6.0f}}) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        rig.SetPictureSize(200, 100);
        DS_RainOnGlass description;
        description.speed.SetIfChanged(c.speed);
        auto object = rig.Make(description);
        // Steps of 0.1 s; the 2.05 bound keeps the step that lands near 2.0 in spite of float
        // drift.
        for (double t = 0.1; t < 2.05; t += 0.1) object->Update(t);
        RecordingLayer layer(rig.device, 200, 100, SceneBuffers::Create);
        object->Render(layer);
        expectFloats(lastFloats(rig.device, "time"), {c.expected}, 1e-3f, "time");
    }
}

} // namespace
} // namespace corvanne
