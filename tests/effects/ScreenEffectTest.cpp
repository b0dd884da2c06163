/*
 * Checks the shared screen-effect base classes through five small subclasses that differ only in
 * how they draw, rendering each on the recording device and inspecting the parameters it bound and
 * the geometry it drew. The tests cover the Scale binding from picture aspect and background
 * scale, the whole-scene flag's choice of technique and geometry, and the fallbacks for a missing
 * program or mask. They also cover the region mesh, direction, centre and line vectors, the capped
 * clock, the versioned base record and the mask identity kept by copies. The fixed values and
 * bounds of the fractal noise functions close the file.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EffectTestSupport.h"
#include "document/Stream.h"
#include "params/FractalNoise.h"
#include "effects/ScreenEffect.h"
#include "support/DocumentBuilders.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;
using Kind = gfx::RecordedCall::Kind;

// Always draws through the whole layer's background quad and builds no region mesh, so it shows
// the base bindings without a region.
class WholeLayerFX : public DS_ABObj_ConstructorT<WholeLayerFX, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(WholeLayerFX, 3)
    void RenderEffect(DS_ABRender& layer) override { DrawWholeLayer(layer); }
};

// Binds the common parameters, then draws either its region mesh or the whole layer, chosen by the
// whole-scene flag as the technique test shows.
class RegionFX : public DS_ABObj_ConstructorT<RegionFX, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(RegionFX, 3)
    void RenderEffect(DS_ABRender& layer) override {
        BindCommon(layer);
        DrawRegionOrWhole(layer);
    }

private:
    void doLoadEffect(const ObjectContext&) override {
        // Create allocates the grid and Update fills its vertices from the region. Update on a
        // grid that was never created does nothing, so the order matters.
        CreateRegionMesh();
        UpdateRegionMesh();
    }
};

// Exists so the tests can read Direction(), computed from the stored angle.
class DirectionFX : public DS_ABObj_ConstructorT<DirectionFX, DS_DirectionBased> {
public:
    CORVANNE_RECORD(DirectionFX, 1)
    void RenderEffect(DS_ABRender& layer) override { DrawWholeLayer(layer); }
};

// Binds its centre before it draws the whole layer.
class CentreFX : public DS_ABObj_ConstructorT<CentreFX, DS_CentralBased> {
public:
    CORVANNE_RECORD(CentreFX, 1)
    void RenderEffect(DS_ABRender& layer) override {
        BindCentre(layer);
        DrawWholeLayer(layer);
    }
};

// Binds the line vectors derived from centre and direction before it draws the whole layer.
class LineFX : public DS_ABObj_ConstructorT<LineFX, DS_LineBased> {
public:
    CORVANNE_RECORD(LineFX, 1)
    void RenderEffect(DS_ABRender& layer) override {
        BindLines(layer);
        DrawWholeLayer(layer);
    }
};

// ---- Scale and techniques ----------------------------------------------------------------------

TEST(ScreenEffectBindings, ScaleFollowsPictureAspectAndBackgroundScale) {
    struct Case {
        const char* name;
        std::uint32_t storedScale;
        int width, height;
        std::vector<float> whole, common;
    };
    const float clampedInverse = 1.0f / DS_FX_Constructor::kMinBackgroundScale;
    // The whole-layer Scale is (aspect / s, 1 / s), with s the stored scale x 0.02; the common
    // binding adds (s / aspect, s). At 30 on 1600 x 900, s = 0.6 and aspect 1.7778 give 2.963,
    // 1.6667, 0.3375 and 0.6.
    const Case cases[] = {
        {"default scale on a wide picture", 50, 1600, 900, {1.7778f, 1.0f}, {1.7778f, 1.0f, 0.5625f, 1.0f}},
        {"scale 30 on a wide picture", 30, 1600, 900, {2.963f, 1.6667f}, {2.963f, 1.6667f, 0.3375f, 0.6f}},
        {"no picture: aspect 1, not a division by 0", 50, 0, 0, {1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"scale 0: held to the least",
         0,
         64,
         64,
         {clampedInverse, clampedInverse},
         {clampedInverse, clampedInverse, 0.001f, 0.001f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        RecordingLayer layer(rig.device, c.width, c.height, SceneBuffers::Create);
        WholeLayerFX whole;
        whole.backgroundScale.SetIfChanged(c.storedScale);
        auto object = rig.Make(whole);
        object->Render(layer);
        // The tolerance grows with the first value, because the clamped inverse is large.
        expectFloats(lastFloats(rig.device, "Scale"), c.whole, 1e-3f * std::max(1.0f, c.whole[0]), "whole");

        RegionFX region;
        region.backgroundScale.SetIfChanged(c.storedScale);
        auto regionObject = rig.Make(region);
        regionObject->Render(layer);
        expectFloats(lastFloats(rig.device, "Scale"), c.common, 1e-3f * std::max(1.0f, c.common[0]), "common");
        // No value may be infinite or NaN, and this covers both the zero-size picture and the zero
        // scale.
        for (float f : lastFloats(rig.device, "Scale")) EXPECT_TRUE(std::isfinite(f));
    }
}

TEST(ScreenEffectBindings, WholeSceneFlagChoosesTechniqueAndGeometry) {
    struct Case {
        const char* name;
        std::int32_t flag;
        const char* technique;
        bool regionMeshDrawn;
    };
    // Any non-zero flag counts as whole scene, -3 included.
    for (const Case c : {Case{"inside the region", 0, "Main", true}, Case{"whole scene", 1, "MainFX", false},
                         Case{"any other non-zero flag: whole scene", -3, "MainFX", false}}) {
        SCOPED_TRACE(c.name);
        EffectRig rig;
        RecordingLayer layer(rig.device, 64, 64, SceneBuffers::Create);
        WholeLayerFX whole;
        whole.wholeScene.SetIfChanged(c.flag);
        auto object = rig.Make(whole);
        object->Render(layer);
        ASSERT_EQ(layer.draws.size(), 1u);
        EXPECT_EQ(layer.draws[0].technique, c.technique);
        // The whole-layer subclass draws the background quad whichever technique the flag picks,
        // and binds the scene texture as Background.
        EXPECT_EQ(layer.draws[0].geometry, &layer.BackgroundQuad());
        EXPECT_EQ(lastSetting(rig.device, "Background")->texture, layer.SceneTexture());

        RegionFX region;
        region.wholeScene.SetIfChanged(c.flag);
        auto regionObject = rig.Make(region);
        // Cleared so the checks below see only the region object's draw.
        layer.draws.clear();
        regionObject->Render(layer);
        ASSERT_EQ(layer.draws.size(), 1u);
        EXPECT_EQ(layer.draws[0].technique, c.technique);
        EXPECT_EQ(layer.draws[0].indexed, c.regionMeshDrawn);
        EXPECT_EQ(layer.draws[0].geometry == &layer.BackgroundQuad(), !c.regionMeshDrawn);
        // Only the whole-scene flag makes the whole-layer object ask for a scene copy.
        EXPECT_EQ(object->NeedsSceneCopy(), c.flag != 0);
    }
}

// ---- Missing effect and mask ---------------------------------------------------------------------

TEST(ScreenEffectBindings, MissingEffectDrawsNothingAndTakesNoSceneCopy) {
    // The rig is set to find no effect program, so the object is made without one.
    EffectRig rig(/*acceptAnyEffect=*/false);
    RecordingLayer layer(rig.device, 64, 64, SceneBuffers::Create);
    WholeLayerFX whole;
    whole.wholeScene.SetIfChanged(1);
    auto object = rig.Make(whole);
    EXPECT_FALSE(effectOf(*object).HasEffect());
    EXPECT_FALSE(object->NeedsSceneCopy()) << "a chain link that never draws would drop the scene";
    object->Update(1.0);
    object->Render(layer);
    EXPECT_TRUE(layer.draws.empty());
    // Without a program, not even a parameter is set.
    EXPECT_TRUE(rig.device.callsOf(Kind::EffectSetParameter).empty());
}

TEST(ScreenEffectBindings, MissingMaskBindsWhiteAndAStoredMaskIsUsed) {
    EffectRig rig;
    RecordingLayer layer(rig.device, 64, 64, SceneBuffers::Create);
    WholeLayerFX whole;
    auto object = rig.Make(whole);
    object->Render(layer);
    const auto* mask = lastSetting(rig.device, "Mask");
    ASSERT_TRUE(mask && mask->texture);
    // A missing mask is bound as a 1 x 1 texture, so the shader still has a mask to sample.
    EXPECT_EQ(mask->texture->desc().width, 1);
    EXPECT_EQ(mask->texture->desc().height, 1);

    WholeLayerFX masked;
    auto painted = rig.device.createTexture(gfx::TextureDesc{8, 8});
    // The texture is registered under the object's mask GUID before Make, and that is how the made
    // object finds its stored mask.
    rig.resources.GetGuidTexture(masked.maskGuid) = painted;
    auto maskedObject = rig.Make(masked);
    maskedObject->Render(layer);
    EXPECT_EQ(lastSetting(rig.device, "Mask")->texture, painted);
}

TEST(ScreenEffectBindings, HiddenEffectTakesNoSceneCopy) {
    EffectRig rig;
    WholeLayerFX whole;
    whole.wholeScene.SetIfChanged(1);
    auto object = rig.Make(whole);
    EXPECT_TRUE(object->NeedsSceneCopy());
    object->SetVisible(false);
    // Hiding cancels the copy request even though the flag stays set.
    EXPECT_FALSE(object->NeedsSceneCopy());
    EXPECT_EQ(static_cast<DS_BrushObj&>(*object).Kind(), 4);
}

// ---- Region, anchor, centre, lines and direction -------------------------------------------------

TEST(ScreenEffectRegion, MeshSpansTheRegionWithPictureTextureCoordinates) {
    EffectRig rig;
    rig.SetPictureSize(1000, 500);
    RegionFX region;
    setRegion(region, 100, 50, 300, 150);
    auto object = rig.Make(region);
    // Here texture coordinates are picture fractions, u = x / 1000 and v = y / 500, so the corner
    // (100, 50) gets (0.1, 0.1) and the centre (200, 100) gets (0.2, 0.2).
    const EffectGrid& grid = effectOf(*object).regionMesh;
    ASSERT_FALSE(grid.Empty());
    // A 3 x 3 vertex grid has four cells of two triangles each, which makes 8 primitives and 24
    // indices.
    EXPECT_EQ(grid.View().primitiveCount, 8u);
    const auto bytes = grid.View().vertices->contents();
    ASSERT_EQ(bytes.size(), 9u * sizeof(gfx::VertexPosTex));
    const auto* v = reinterpret_cast<const gfx::VertexPosTex*>(bytes.data());
    struct Expect {
        int index;
        float x, y, u, w;
    };
    for (const Expect e :
         {Expect{0, 100, 50, 0.1f, 0.1f}, Expect{4, 200, 100, 0.2f, 0.2f}, Expect{8, 300, 150, 0.3f, 0.3f},
          Expect{2, 300, 50, 0.3f, 0.1f}, Expect{6, 100, 150, 0.1f, 0.3f}}) {
        SCOPED_TRACE(e.index);
        EXPECT_FLOAT_EQ(v[e.index].x, e.x);
        EXPECT_FLOAT_EQ(v[e.index].y, e.y);
        EXPECT_NEAR(v[e.index].u, e.u, 1e-6f);
        EXPECT_NEAR(v[e.index].v, e.w, 1e-6f);
    }
    const auto indices = grid.View().indices->contents();
    ASSERT_EQ(indices.size(), 24u);
    // Each cell is drawn as the triangles (a, b, d) and (d, b, e) of its corners in row order: the
    // first cell uses 0, 1, 3 and 4, the last uses 4, 5, 7 and 8.
    EXPECT_EQ(std::vector<std::uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<std::uint16_t>{0, 1, 3, 3, 1, 4}));
    EXPECT_EQ(std::vector<std::uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<std::uint16_t>{4, 5, 7, 7, 5, 8}));

    std::vector<float> anchors;
    // CollectBounds returns false here, yet it still fills in four anchor values from the region.
    EXPECT_FALSE(static_cast<DS_BrushObj&>(*object).CollectBounds(anchors));
    EXPECT_EQ(anchors, (std::vector<float>{100, 50, 200, 100}));

    // Before any layer published its picture size the texture coordinates stay finite.
    {
        // A picture size of 0 leaves no size to divide by; the texture coordinates must still be
        // finite.
        rig.SetPictureSize(0, 0);
        auto early = rig.Make(region);
        const auto earlyBytes = effectOf(*early).regionMesh.View().vertices->contents();
        const auto* ev = reinterpret_cast<const gfx::VertexPosTex*>(earlyBytes.data());
        for (int k = 0; k < 9; ++k) EXPECT_TRUE(std::isfinite(ev[k].u) && std::isfinite(ev[k].v)) << k;
    }

    // A class that never made the mesh skips the update; a grid of a bad size stays empty.
    WholeLayerFX whole;
    whole.UpdateRegionMesh();
    EXPECT_TRUE(whole.regionMesh.Empty());
    EffectGrid grid2;
    EXPECT_FALSE(grid2.Create(rig.device, 0, 2));
    // 256 x 256 is 65536 vertices, one more than a 16-bit index can name; both bad sizes leave the
    // grid empty.
    EXPECT_FALSE(grid2.Create(rig.device, 256, 256)) << "more vertices than 16-bit indices reach";
    EXPECT_TRUE(grid2.Empty());
}

TEST(ScreenEffectDirection, AngleGivesScreenDirection) {
    struct Case {
        std::uint32_t angle;
        float x, y;
    };
    // Angles turn anticlockwise on a screen whose y grows downward, so 90 degrees is (0, -1), and
    // 450 wraps to 90.
    for (const Case c : {Case{0, 1, 0}, Case{90, 0, -1}, Case{180, -1, 0}, Case{270, 0, 1}, Case{450, 0, -1}}) {
        SCOPED_TRACE(c.angle);
        DirectionFX fx;
        fx.angle.SetIfChanged(c.angle);
        EXPECT_NEAR(fx.Direction()[0], c.x, 1e-6f);
        EXPECT_NEAR(fx.Direction()[1], c.y, 1e-6f);
        const DirectionFX copy(fx);
        EXPECT_NEAR(copy.Direction()[1], c.y, 1e-6f) << "the copy recomputes its direction";
    }
}

TEST(ScreenEffectCentre, CentreBindsInPictureUnitsAndUnplacedEffectsCentreThemselves) {
    EffectRig rig;
    rig.SetPictureSize(200, 100);
    RecordingLayer layer(rig.device, 200, 100, SceneBuffers::Create);
    CentreFX fx;
    // An unplaced effect takes the picture centre, (100, 50) on a 200 x 100 picture.
    fx.placed = false;
    auto object = rig.Make(fx);
    EXPECT_EQ(static_cast<CentreFX&>(effectOf(*object)).centre.Get(), (Vec3{100, 50, 0}));
    object->Render(layer);
    // The centre binds as picture fractions: 100 / 200 and 50 / 100 are both 0.5, and the placed
    // centre (50, 25) below gives 0.25 and 0.25.
    expectFloats(lastFloats(rig.device, "Center"), {0.5f, 0.5f}, 1e-6f, "Center");
    // Scale is the aspect 2 over the default s = 1.
    expectFloats(lastFloats(rig.device, "Scale"), {2.0f, 1.0f}, 1e-6f, "Scale");

    CentreFX placed;
    placed.centre.SetIfChanged({50, 25, 0});
    auto placedObject = rig.Make(placed);
    placedObject->Render(layer);
    expectFloats(lastFloats(rig.device, "Center"), {0.25f, 0.25f}, 1e-6f, "placed");
}

TEST(ScreenEffectLines, LinesThroughTheCentreAlongAndAcrossTheDirection) {
    struct Case {
        std::uint32_t angle;
        std::vector<float> ln, lt, t, n;
    };
    // A 100 x 100 picture centred at (50, 50): the lines pass through (0.5, 0.5).
    const float h = std::sqrt(0.5f);
    // Each line (a, b, c) passes through (0.5, 0.5), so 0.5a + 0.5b + c = 0; at 45 degrees that is
    // h / 2 + h / 2 - h = 0. n is the direction D, and t is D turned a quarter, as (y, -x). Ln's
    // normal is -t, so Ln runs along D; Lt's normal is D, so Lt runs across it.
    const Case cases[] = {
        {0, {0, 1, -0.5f}, {1, 0, -0.5f}, {0, -1}, {1, 0}},
        {90, {1, 0, -0.5f}, {0, -1, 0.5f}, {-1, 0}, {0, -1}},
        {45, {h, h, -h}, {h, -h, 0}, {-h, -h}, {h, -h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EffectRig rig;
        rig.SetPictureSize(100, 100);
        RecordingLayer layer(rig.device, 100, 100, SceneBuffers::Create);
        LineFX fx;
        fx.centre.SetIfChanged({50, 50, 0});
        fx.direction.SetIfChanged(c.angle);
        auto object = rig.Make(fx); // the copy computes the direction vectors
        object->Render(layer);
        expectFloats(lastFloats(rig.device, "Ln"), c.ln, 1e-4f, "Ln");
        expectFloats(lastFloats(rig.device, "Lt"), c.lt, 1e-4f, "Lt");
        expectFloats(lastFloats(rig.device, "t"), c.t, 1e-4f, "t");
        expectFloats(lastFloats(rig.device, "n"), c.n, 1e-4f, "n");
        expectFloats(lastFloats(rig.device, "Center"), {0.5f, 0.5f}, 1e-6f, "Center");
    }
}

// ---- Clock ---------------------------------------------------------------------------------------

TEST(ScreenEffectClock, SpeedDrivesTheClockWithCappedSteps) {
    EffectRig rig;
    WholeLayerFX fx;
    // Speed scales by 0.02 with no offset, so the stored 50 is a factor of 1 and the clock runs in
    // real seconds.
    fx.speed.SetScale(0.02f, 0.0f);
    fx.speed.SetIfChanged(50); // factor 1
    auto object = rig.Make(fx);
    auto& effect = effectOf(*object);
    // AnimateEffect takes absolute times, so from 0 these are two steps of 0.1 s.
    effect.AnimateEffect(0.1);
    effect.AnimateEffect(0.2);
    EXPECT_NEAR(effect.Clock(), 0.2f, 1e-6f);
    effect.AnimateEffect(5.0); // a long pause counts as 0.2 s
    EXPECT_NEAR(effect.Clock(), 0.4f, 1e-6f);
}

// ---- Record ----------------------------------------------------------------------------------

Bytes fxRecord(int version) {
    // The base record holds, in order: the speed, the whole-scene flag, the mask GUID as text, the
    // mask name, a flag, and the effect file link as a name and a 64-bit number. The background
    // scale follows from version 2, the region and the carried value from version 3, and the
    // object level with the name comes last.
    Bytes bytes;
    DS_IOF_W w(bytes);
    w.Write(std::uint32_t{70});                                    // speed
    w.Write(std::int32_t{1});                                      // whole scene
    w.Write(ds_string(u"{01234567-89AB-CDEF-0123-456789ABCDEF}")); // mask GUID
    w.Write(ds_string(u"mask"));
    w.Write(false);
    w.Write(ds_string(u"common_res.dll"));
    w.Write(std::uint64_t{90});
    if (version > 1) w.Write(std::uint32_t{30});
    if (version > 2) {
        // Four corners as (x, y, z): (1, 2, 0), (1, 8, 0), (9, 2, 0) and (9, 8, 0), so corner 3
        // reads as (9, 8, 0).
        for (float f : {1.f, 2.f, 0.f, 1.f, 8.f, 0.f, 9.f, 2.f, 0.f, 9.f, 8.f, 0.f}) w.Write(f);
        w.Write(std::int32_t{7});
    }
    testing::writeObjectLevel(w, u"Ripples");
    return bytes;
}

TEST(ScreenEffectRecord, EveryVersionReadsItsLayout) {
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        const Bytes bytes = fxRecord(version);
        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        WholeLayerFX fx;
        // A preset corner shows that versions 1 and 2, which store no region, leave the region as
        // it was.
        fx.region.corners[3].SetIfChanged({5, 5, 0});
        // The base transfer is called directly, so the bytes carry no class-name header.
        fx.DS_FX_Constructor::transfer(ar, version);
        EXPECT_EQ(buffer.remaining(), 0u);
        EXPECT_EQ(fx.speed.Get(), 70u);
        EXPECT_EQ(fx.wholeScene.Get(), 1);
        EXPECT_EQ(formatGuid(fx.maskGuid), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
        EXPECT_EQ(fx.maskName, u"mask");
        EXPECT_FALSE(fx.maskFlag);
        EXPECT_EQ(fx.effect.Key(), (FileLinkKey{u"common_res.dll", 90}));
        // Without a stored background scale, the default 50 stays.
        EXPECT_EQ(fx.backgroundScale.Get(), version > 1 ? 30u : 50u);
        EXPECT_EQ(fx.region.corners[3].Get(), version > 2 ? (Vec3{9, 8, 0}) : (Vec3{5, 5, 0}));
        EXPECT_EQ(fx.carried.Get(), version > 2 ? 7 : 0);
        EXPECT_EQ(fx.name, u"Ripples");
        if (version == 3) {
            // Writing the version 3 object back yields the input bytes exactly.
            Bytes written;
            DS_IOF_W out(written);
            BinaryArchive writer(out);
            fx.DS_FX_Constructor::transfer(writer, version);
            EXPECT_EQ(written, bytes);
        }
    }
}

TEST(ScreenEffectRecord, CopiesKeepTheMaskKeyAndNewIdentityMakesANewOne) {
    WholeLayerFX fx;
    fx.maskName = u"painted";
    // Clone keeps the mask GUID, so the copy uses the same stored mask.
    const auto copy = fx.Clone();
    EXPECT_EQ(static_cast<WholeLayerFX&>(*copy).maskGuid, fx.maskGuid);
    EXPECT_EQ(static_cast<WholeLayerFX&>(*copy).maskName, u"painted");
    WholeLayerFX other;
    // Each new object gets its own GUID.
    EXPECT_NE(other.maskGuid, fx.maskGuid);
    // NewIdentity gives a fresh GUID, clears the mask name and sets the flag.
    fx.NewIdentity();
    EXPECT_NE(fx.maskGuid, static_cast<WholeLayerFX&>(*copy).maskGuid);
    EXPECT_TRUE(fx.maskName.empty());
    EXPECT_TRUE(fx.maskFlag);
}

// ---- Fractal noise -------------------------------------------------------------------------------

TEST(FractalNoise, KnownValuesAndInterpolation) {
    // The hash of 0, written as 1 minus a ratio to 2^30, is about -0.28179.
    const float hash0 = 1.0f - 1376312589.0f / 1073741824.0f;
    EXPECT_NEAR(NoiseHash(0), -0.28179f, 1e-5f);
    // With one octave the value is the hash at x = 0 itself.
    EXPECT_NEAR(FractalNoise(0.0f, 75.0f, 0.5f, 1), hash0, 1e-6f);
    // Every octave samples 0 at x = 0: 1 + 0.5 + 0.25.
    EXPECT_NEAR(FractalNoise(0.0f, 75.0f, 0.5f, 3), hash0 * 1.75f, 1e-6f);
    for (std::int32_t i : {-3, 0, 1, 7, 1000}) {
        SCOPED_TRACE(i);
        const float x = static_cast<float>(i);
        EXPECT_NEAR(Noise1D(x), NoiseHash(i), 1e-6f) << "integers give their hash";
        // Halfway from i (toward zero truncation keeps i) the cosine weight is 0.5 on i and i + 1,
        // on either side of 0.
        const float mid = i >= 0 ? x + 0.5f : x - 0.5f;
        EXPECT_NEAR(Noise1D(mid), 0.5f * (NoiseHash(i) + NoiseHash(i + 1)), 1e-5f);
    }
    // The hash spans (-1, 1] over many integers.
    for (std::int32_t n = -500; n < 500; ++n) {
        const float h = NoiseHash(n);
        EXPECT_GT(h, -1.0f);
        EXPECT_LE(h, 1.0f);
    }
}

TEST(FractalNoise, ExtremeInputsStayFiniteAndBounded) {
    struct Case {
        const char* name;
        float x, scale;
        int octaves;
    };
    for (const Case c : {Case{"huge x", 1e12f, 75, 1}, Case{"huge negative x", -1e12f, 75, 2},
                         Case{"x past 32 bits at scale 1", 3.0e9f, 1, 4}, Case{"infinite x", INFINITY, 75, 1},
                         Case{"x not a number", NAN, 75, 1}, Case{"scale 0", 5, 0, 3},
                         Case{"a thousand octaves", 5, 75, 1000}, Case{"negative octaves", 5, 75, -2}}) {
        SCOPED_TRACE(c.name);
        const float value = FractalNoise(c.x, c.scale, 0.5f, c.octaves);
        EXPECT_TRUE(std::isfinite(value));
        // With persistence 0.5 and each hash within (-1, 1], the octaves sum to less than 1 + 0.5
        // + 0.25 + ... = 2, the bound checked here; the odd inputs must neither escape it nor turn
        // into NaN.
        EXPECT_LE(std::fabs(value), 2.0f);
    }
    // 2^32 apart is the same integer for the 32-bit hash.
    EXPECT_NEAR(Noise1D(4294967296.0f + 1024.0f), Noise1D(1024.0f), 1e-6f);
    // -2^31 reaches the 32-bit hash as the integer with only its top bit set.
    EXPECT_NEAR(Noise1D(-2147483648.0f), NoiseHash(static_cast<std::int32_t>(0x80000000u)), 1e-6f);
}

} // namespace
} // namespace corvanne
