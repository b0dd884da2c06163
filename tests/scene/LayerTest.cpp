/*
 * Checks the picture layer end to end on a recording device: how a picture is placed on the layer
 * area and mapped back from screen points, how the camera picks and times its moves, how objects
 * are drawn through render targets when effects need a copy of the scene, how the target-size
 * stack unwinds, and how layer records of each version are read and written back. Most tests build
 * a TestLayer, which wires the layer to a resource manager and sizes it to the device's back
 * buffer, and they call Update before drawing so the view state exists. Table-driven tests tag
 * each case with SCOPED_TRACE so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "scene/DS_2D_Light.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"

namespace corvanne {
namespace {

using gfx::Matrix4;
using gfx::Vector3;
using testing::TestLayer;

// ---- Picture mapping -------------------------------------------------------------------------

TEST(PictureMapping, RectangleOnTheLayerArea) {
    // Each case gives the layer area size, the picture size and the rectangle MapPicture must
    // return, as left, top, width and height.
    struct Case {
        const char* name;
        int mode;
        float areaW, areaH, picW, picH;
        PictureRect expected;
    };
    // Worked example: a 1000 x 1000 picture fit into 1920 x 1080 scales by 1080/1000 to 1080 x
    // 1080 and is centred at left (1920 - 1080) / 2 = 420. Fill scales by 1920/1000 to 1920 x
    // 1920, so top is (1080 - 1920) / 2 = -420. A zero picture size falls back to the whole area,
    // and the target mode stretches like kPictureStretched.
    const std::vector<Case> cases = {
        {"same aspect, stretched", kPictureStretched, 1920, 1200, 1440, 900, {0, 0, 1920, 1200}},
        {"same aspect, fit", kPictureFit, 1920, 1200, 1440, 900, {0, 0, 1920, 1200}},
        {"same aspect, fill", kPictureFill, 1920, 1200, 1440, 900, {0, 0, 1920, 1200}},
        {"square on wide, stretched", kPictureStretched, 1920, 1080, 1000, 1000, {0, 0, 1920, 1080}},
        {"square on wide, fit", kPictureFit, 1920, 1080, 1000, 1000, {420, 0, 1080, 1080}},
        {"square on wide, fill", kPictureFill, 1920, 1080, 1000, 1000, {0, -420, 1920, 1920}},
        {"wide on square, fit", kPictureFit, 64, 64, 64, 32, {0, 16, 64, 32}},
        {"wide on square, fill", kPictureFill, 64, 64, 64, 32, {-32, 0, 128, 64}},
        {"render targets stretch", kPictureTarget, 64, 64, 64, 32, {0, 0, 64, 64}},
        {"no picture: whole area", kPictureFit, 64, 64, 0, 0, {0, 0, 64, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureRect r = MapPicture(c.mode, c.areaW, c.areaH, c.picW, c.picH);
        EXPECT_FLOAT_EQ(r.left, c.expected.left);
        EXPECT_FLOAT_EQ(r.top, c.expected.top);
        EXPECT_FLOAT_EQ(r.width, c.expected.width);
        EXPECT_FLOAT_EQ(r.height, c.expected.height);
    }
}

// In every mode the fit span stays 420..1500. Only the scale changes, and it is measured relative
// to the fit placement: stretched widens x by 1920/1080, and fill enlarges both axes by that
// factor.
TEST(ScreenMapping, PositionScaleAndScreenToPicture) {
    struct Case {
        const char* name;
        int mode;
        float sx, sy;
        Vector3 screenPoint, picturePoint;
    };
    // A 1000 x 1000 picture on 1920 x 1080: fit spans x 420..1500.
    const std::vector<Case> cases = {
        {"fit, left edge of the picture", kPictureFit, 1, 1, {420, 0, 0}, {0, 0, 0}},
        {"fit, centre", kPictureFit, 1, 1, {960, 540, 5}, {500, 500, 5}},
        {"stretched, centre", kPictureStretched, 1920.0f / 1080, 1, {960, 540, 0}, {500, 500, 0}},
        {"stretched, top-left corner", kPictureStretched, 1920.0f / 1080, 1, {0, 0, 0}, {0, 0, 0}},
        {"fill, centre", kPictureFill, 1920.0f / 1080, 1920.0f / 1080, {960, 540, 0}, {500, 500, 0}},
        {"fill, top edge of the screen", kPictureFill, 1920.0f / 1080, 1920.0f / 1080, {960, 0, 0}, {500, 218.75f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenMapping mapping;
        mapping.Recompute(1000, 1000, 1920, 1080, c.mode, false, 1920, 1080, nullptr);
        mapping.SetMonitor(1, 0, 0);
        EXPECT_EQ(mapping.fitLeft, 420);
        EXPECT_EQ(mapping.fitRight, 1500);
        // The inverse scales are inverted before the comparison, so a stretched inverseScaleX of
        // 1080/1920 matches sx = 1920/1080.
        EXPECT_NEAR(1 / mapping.inverseScaleX, c.sx, 1e-4);
        EXPECT_NEAR(1 / mapping.inverseScaleY, c.sy, 1e-4);
        LayerMetrics metrics{1, 1, 420, 0, 1500, 1080, 1000, 1000};
        // ScreenToPicture undoes the placement. For fill, the picture is drawn at 1.92 with its
        // top at -420, so screen y 0 gives picture y = (0 + 420) / 1.92 = 218.75. The fit centre
        // case with z = 5 shows that z passes through unchanged.
        const Vector3 p = mapping.ScreenToPicture(metrics, c.screenPoint);
        EXPECT_NEAR(p.x, c.picturePoint.x, 0.05);
        EXPECT_NEAR(p.y, c.picturePoint.y, 0.05);
        EXPECT_FLOAT_EQ(p.z, c.picturePoint.z);
    }
}

// ---- Camera ----------------------------------------------------------------------------------

struct Move {
    // One camera leg as seen from outside: its start and end points and the time from moveStart to
    // moveEnd.
    Vector3 from, to;
    double duration;
};

// Runs the camera in 10 ms frames and lists the moves it starts.
std::vector<Move> runCamera(DSM_Camera& camera, double seconds) {
    // A new leg is detected by a change of moveStart, so each leg is recorded once, on the first
    // frame that sees it. lastStart begins at -1 so that the first move counts.
    std::vector<Move> moves;
    double lastStart = -1;
    // Time is the integer frame count times 0.01, so 3000 s means 300001 updates and the steps do
    // not drift.
    for (int frame = 0; frame * 0.01 <= seconds; ++frame) {
        camera.Update(frame * 0.01);
        if (camera.moveStart != lastStart) {
            lastStart = camera.moveStart;
            moves.push_back({camera.from, camera.to, camera.moveEnd - camera.moveStart});
        }
    }
    return moves;
}

TEST(Camera, RandomPanStaysInsideTheZoomBoundsWithHalfSecondPauses) {
    // Seeding the generator makes the random legs, and so the counts below, the same on every run.
    RandomSeed(1);
    DSM_Camera camera;
    camera.mode.SetIfChanged(DSM_Camera::kRandomPan);
    camera.enabled.SetIfChanged(1);
    camera.pictureWidth = 1200;
    camera.pictureHeight = 600;
    camera.Reset();
    const auto moves = runCamera(camera, 3000);
    // Legs last 5 to 7 s and are separated by half-second pauses, so 3000 s should give far more
    // than 500 moves.
    ASSERT_GT(moves.size(), 500u);
    int pauses = 0;
    for (const auto& m : moves) {
        // A leg of exactly 0.5 s is treated as a pause; every other leg must be a pan of 5 to 7 s.
        if (m.duration == 0.5) {
            ++pauses;
            EXPECT_EQ(m.to, m.from) << "a pause holds still";
            continue;
        }
        EXPECT_GE(m.duration, 5.0);
        EXPECT_LE(m.duration, 7.0);
        // Zoom 1.2: within 1/12 of the picture size around the centre.
        EXPECT_LE(std::fabs(m.to.x - 600), 100.01f);
        EXPECT_LE(std::fabs(m.to.y - 300), 50.01f);
    }
    // Pauses are expected to make up roughly half the legs, between 40 % and 60 %.
    const double pauseShare = double(pauses) / double(moves.size());
    EXPECT_GT(pauseShare, 0.4);
    EXPECT_LT(pauseShare, 0.6);
}

TEST(Camera, PathGoesBackAndForthWithEachLegTimedByItsLowerPoint) {
    DSM_Camera camera;
    camera.mode.SetIfChanged(DSM_Camera::kPath);
    camera.enabled.SetIfChanged(1);
    // Three points with durations 1, 2 and 3 s and stored zooms 100, 150 and 200.
    const Vector3 A{0, 0, 0}, B{100, 0, 0}, C{100, 100, 0};
    const float durations[] = {1, 2, 3};
    const std::uint32_t zooms[] = {100, 150, 200};
    int i = 0;
    for (Vector3 p : {A, B, C}) {
        auto point = std::make_shared<DX_CamPathPnt>();
        point->SetIfChanged({p.x, p.y, p.z});
        point->duration.SetIfChanged(durations[i]);
        point->zoom.SetIfChanged(zooms[i++]);
        camera.path.Append(point);
    }
    camera.Reset();
    const auto moves = runCamera(camera, 6.5);
    // The camera walks A-B-C and back again. Each leg takes the duration of whichever of its two
    // points comes first on the path, so C's 3 s is never used. The legs take 1 + 2 + 2 + 1 = 6 s,
    // so by 6.5 s the next A-to-B leg has begun, giving five moves.
    const std::vector<Move> expected = {{A, B, 1}, {B, C, 2}, {C, B, 2}, {B, A, 1}, {A, B, 1}};
    ASSERT_EQ(moves.size(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(moves[m].from, expected[m].from);
        EXPECT_EQ(moves[m].to, expected[m].to);
        EXPECT_NEAR(moves[m].duration, expected[m].duration, 1e-5);
    }
}

TEST(Camera, HalfwayThroughAMoveTheEasingIsAtTheMiddle) {
    DSM_Camera camera;
    camera.mode.SetIfChanged(DSM_Camera::kPath);
    camera.enabled.SetIfChanged(1);
    for (float x : {0.0f, 100.0f}) {
        auto point = std::make_shared<DX_CamPathPnt>();
        point->SetIfChanged({x, 0, 0});
        point->duration.SetIfChanged(2.0f);
        point->zoom.SetIfChanged(x == 0 ? 100u : 200u);
        camera.path.Append(point);
    }
    camera.Reset();
    // Update(0) starts the 2 s leg at time 0. Frames up to 1 s reach its middle, where the test
    // expects x = 50 and a zoom halfway between 1.0 and 2.0 (stored 100 and 200).
    camera.Update(0);
    for (int frame = 1; frame <= 100; ++frame) camera.Update(frame * 0.01);
    EXPECT_NEAR(camera.position.x, 50, 0.01);
    EXPECT_NEAR(camera.currentZoom, 1.5, 0.001);
}

TEST(Camera, ClockStepIsCappedAtTwoTenthsOfASecond) {
    struct Case {
        const char* name;
        std::uint32_t speed;
        float afterGap;
    };
    // Update(0) followed by Update(3) leaves a 3 s gap. The clock advances by the step capped at
    // 0.2 s, times the speed scaled so that 50 is normal: 0.2 x 100 / 50 = 0.4, and 0.2 x 25 / 50
    // = 0.1.
    for (const Case c :
         {Case{"normal speed", 50, 0.2f}, Case{"double speed", 100, 0.4f}, Case{"half speed", 25, 0.1f}}) {
        SCOPED_TRACE(c.name);
        DSM_Camera camera;
        camera.speed.SetIfChanged(c.speed);
        camera.Update(0);
        camera.Update(3);
        EXPECT_NEAR(camera.speed.Clock(), c.afterGap, 1e-6);
    }
}

TEST(Camera, DisabledOrStaticCameraIsInactive) {
    gfx::RecordingDevice device(64, 64);
    TestLayer t(device, corvanne::testing::solidImage(64, 32, 0xFF808080));
    t.layer.Camera().mode.SetIfChanged(DSM_Camera::kRandomPan);
    t.layer.Update(1);
    // TestLayer already enabled the camera, so setting random-pan mode alone makes it active after
    // Update.
    EXPECT_TRUE(t.layer.View().cameraActive);
    // The return values here match the enabled state before each call: true after TestLayer
    // enabled the camera, and false once it has been turned off.
    EXPECT_TRUE(t.layer.SetCameraEnabled(false));
    t.layer.Update(2);
    EXPECT_FALSE(t.layer.View().cameraActive);
    EXPECT_FALSE(t.layer.SetCameraEnabled(true));
    // Even when enabled again, the camera stays inactive in static mode.
    t.layer.Camera().mode.SetIfChanged(DSM_Camera::kStatic);
    t.layer.Update(3);
    EXPECT_FALSE(t.layer.View().cameraActive);
}

// ---- Objects ---------------------------------------------------------------------------------

class FakeDescription : public DS_ABObj_ConstructorT<FakeDescription, DS_ABObj_Constructor> {
public:
    // The description never makes a runtime object; FakeObject only needs it to carry its depth.
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext&) const override { return nullptr; }
};

// What one object saw when it rendered: the scene texture it could read, the colour target it drew
// into (null for the back buffer), the mapping mode and the parallax matrix.
struct RenderSeen {
    std::string name;
    std::shared_ptr<gfx::Texture> read;
    std::shared_ptr<gfx::Texture> target;
    int mappingMode;
    Matrix4 parallax;
};

class FakeObject : public DS_ABObj {
public:
    // The depth defaults to 100, the depth at which ParallaxFollowsDepth expects zero parallax.
    FakeObject(std::string name, bool effect, std::vector<RenderSeen>& log, std::uint32_t depth = 100)
        : DS_ABObj(std::make_unique<FakeDescription>()), name_(std::move(name)), effect_(effect), log_(log) {
        Description().depth.SetIfChanged(depth);
    }
    // Instead of drawing, the object logs the layer state at draw time, so tests can check the
    // draw order and how targets are chained.
    void Render(DS_ABRender& layer) override {
        log_.push_back({name_, layer.SceneTexture(), layer.RenderDevice()->renderTarget().color,
                        layer.View().mappingMode, layer.View().parallax});
    }
    // The effect flag decides whether the layer must give this object a copy of the scene below
    // it.
    bool NeedsSceneCopy() const override { return effect_; }

protected:
    void Animate(double) override {}

private:
    std::string name_;
    bool effect_;
    // The log is a reference to a vector owned by the test, which must outlive the object.
    std::vector<RenderSeen>& log_;
};

// What the slide does each frame.
void renderSlide(DS_2D_Light& layer, const std::vector<DS_SafePtr<DS_ABObj>>& objects) {
    // One copy is counted per effect object, plus one when the layer needs a post pass. If any
    // copy is needed, BeginTargets runs before the background is drawn.
    int copies = 0;
    for (const auto& o : objects) copies += o->NeedsSceneCopy() ? 1 : 0;
    if (layer.NeedsPostPass()) ++copies;
    if (copies > 0) layer.BeginTargets();
    layer.DrawBackground(false);
    layer.DrawObjects(copies, objects);
    layer.Finish(false);
}

TEST(DrawObjects, ParallaxFollowsDepth) {
    gfx::RecordingDevice device(64, 64);
    TestLayer t(device, corvanne::testing::solidImage(64, 32, 0xFF808080));
    // The camera offset (10, -4) is scaled by 100 / depth - 1. Depth 50 gives 1, 100 gives 0 and
    // 200 gives -0.5. Depth 0 is taken as 1, giving 99.
    t.layer.EditableView().cameraOffset = {10, -4, 0};
    struct Case {
        const char* name;
        std::uint32_t depth;
        float factor;
    };
    for (const Case c : {Case{"in front of the picture", 50, 1}, Case{"at the picture: still", 100, 0},
                         Case{"behind the picture", 200, -0.5f}, Case{"depth 0 taken as 1", 0, 99}}) {
        SCOPED_TRACE(c.name);
        std::vector<RenderSeen> log;
        // Zero copies are passed, so no render target is involved and only the parallax varies
        // between cases.
        t.layer.DrawObjects(0, {std::make_shared<FakeObject>("o", false, log, c.depth)});
        ASSERT_EQ(log.size(), 1u);
        EXPECT_FLOAT_EQ(log[0].parallax.m[3][0], 10 * c.factor);
        EXPECT_FLOAT_EQ(log[0].parallax.m[3][1], -4 * c.factor);
    }
}

TEST(DrawObjects, WithoutEffectsNothingGoesThroughARenderTarget) {
    gfx::RecordingDevice device(64, 64);
    TestLayer t(device, corvanne::testing::solidImage(64, 32, 0xFF808080));
    // Calls made while building the layer are cleared, so only this slide's calls are checked for
    // render targets.
    device.clearCalls();
    std::vector<RenderSeen> log;
    auto hidden = std::make_shared<FakeObject>("hidden", false, log);
    hidden->SetVisible(false);
    // The list is ordered top first. The log shows the objects drawn bottom first, with the
    // invisible one skipped.
    renderSlide(t.layer, {std::make_shared<FakeObject>("top", false, log), hidden,
                          std::make_shared<FakeObject>("bottom", false, log)});
    EXPECT_TRUE(device.callsOf(gfx::RecordedCall::Kind::SetRenderTarget).empty());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].name, "bottom");
    EXPECT_EQ(log[1].name, "top");
    // With no effect, every object draws to the back buffer, reads the picture texture and keeps
    // the layer's fit mapping.
    for (const auto& seen : log) {
        EXPECT_EQ(seen.target, nullptr);
        EXPECT_EQ(seen.read, t.layer.PictureTexture());
        EXPECT_EQ(seen.mappingMode, kPictureFit);
    }
}

TEST(DrawObjects, EachEffectReadsTheSceneBelowItAndTheLastDrawsToTheBackBuffer) {
    gfx::RecordingDevice device(64, 64);
    TestLayer t(device, corvanne::testing::solidImage(64, 32, 0xFF808080));
    std::vector<RenderSeen> log;
    // The objects are drawn bottom first: plain 2, effect 2, plain 1, effect 1. The two effects
    // make renderSlide request two copies.
    const std::vector<DS_SafePtr<DS_ABObj>> objects = {
        std::make_shared<FakeObject>("effect 1", true, log), std::make_shared<FakeObject>("plain 1", false, log),
        std::make_shared<FakeObject>("effect 2", true, log), std::make_shared<FakeObject>("plain 2", false, log)};
    // A second frame checks that the target chain is set up the same way again.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        log.clear();
        renderSlide(t.layer, objects);
        ASSERT_EQ(log.size(), 4u);
        const auto &plain2 = log[0], &effect2 = log[1], &plain1 = log[2], &effect1 = log[3];
        EXPECT_EQ(plain2.name, "plain 2");
        EXPECT_EQ(effect1.name, "effect 1");
        ASSERT_NE(plain2.target, nullptr);
        EXPECT_EQ(plain2.read, t.layer.PictureTexture());
        // Inside render targets the mapping switches to kPictureTarget, which stretches to the
        // target.
        EXPECT_EQ(plain2.mappingMode, kPictureTarget);
        // Each effect reads the target written by the objects below it and writes a different one,
        // which plain 1 then shares. The top effect reads that target and draws to the back buffer
        // with the fit mapping again.
        EXPECT_EQ(effect2.read, plain2.target);
        ASSERT_NE(effect2.target, nullptr);
        EXPECT_NE(effect2.target, effect2.read);
        EXPECT_EQ(plain1.target, effect2.target);
        EXPECT_EQ(plain1.read, t.layer.PictureTexture()) << "outside an effect the scene texture is the picture";
        EXPECT_EQ(effect1.read, effect2.target);
        EXPECT_EQ(effect1.target, nullptr);
        EXPECT_EQ(effect1.mappingMode, kPictureFit);
    }
    // After both frames the device is back on the back buffer.
    EXPECT_EQ(device.renderTarget().color, nullptr);
}

TEST(DrawingServices, WorldComposesTheObjectMatrixWithCameraParallaxOrScreen) {
    gfx::RecordingDevice device(64, 64);
    // Unregistered effects are accepted, so any effect name yields an effect that
    // DrawStripWithEffect can use.
    device.setAcceptUnregisteredEffects(true);
    auto effect = device.createEffect("AnyEffect");
    TestLayer t(device, corvanne::testing::solidImage(64, 32, 0xFF808080));
    GeometryView geometry = t.layer.BackgroundQuad();
    geometry.world = Matrix4::translation(1, 2, 0);
    SceneView& sv = t.layer.EditableView();
    // Draws the background quad with the effect and returns the World transform set for it, or a
    // default Matrix4 if none was set.
    auto worldDrawn = [&] {
        device.clearCalls();
        t.layer.DrawStripWithEffect(geometry, *effect);
        for (const auto* call : device.callsOf(gfx::RecordedCall::Kind::SetTransform))
            if (call->index == static_cast<int>(gfx::TransformKind::World)) return call->matrix;
        return Matrix4{};
    };

    // With no active camera, World is the object's matrix times the screen transform. The
    // transform is reset afterwards so it does not carry into the camera case.
    t.layer.SetScreenTransform(2, 0.25f, 0);
    EXPECT_EQ(worldDrawn(), geometry.world * sv.screenTransform) << "no camera: the screen transform";
    t.layer.SetScreenTransform(1, 0, 0);

    t.layer.Camera().mode.SetIfChanged(DSM_Camera::kRandomPan);
    t.layer.Update(1);
    // The parallax is written directly after Update so the test knows the value that should reach
    // World.
    sv.parallax = Matrix4::translation(3, 4, 0);
    ASSERT_TRUE(sv.cameraActive);
    EXPECT_EQ(worldDrawn(), geometry.world * sv.camera * sv.parallax) << "camera and parallax";

    // Between BeginTargets and EndTargets, only the object's own matrix is used.
    t.layer.BeginTargets();
    EXPECT_EQ(worldDrawn(), geometry.world) << "render targets: the object's own matrix";
    t.layer.EndTargets(false);
}

TEST(TargetSize, PushedSizesUnwindInOrder) {
    gfx::RecordingDevice device(64, 64);
    TestLayer t(device, corvanne::testing::solidImage(64, 32, 0xFF808080));
    // Fill is set first so that the mode can be seen coming back when the last pushed size is
    // popped.
    t.layer.SetPicturePosition(kPictureFill);
    RenderTargetRecord outer, inner;
    outer.width = outer.height = 512;
    inner.width = inner.height = 256;
    // A pushed target size replaces the layer width and the mapping mode until the matching pop.
    t.layer.PushTargetSize(outer, kPictureTarget);
    EXPECT_EQ(t.layer.View().layerWidth, 512);
    t.layer.Resize(10, 10); // locked: ignored
    t.layer.PushTargetSize(inner, kPictureTarget);
    EXPECT_EQ(t.layer.View().layerWidth, 256);
    t.layer.PopTargetSize();
    EXPECT_EQ(t.layer.View().layerWidth, 512);
    EXPECT_EQ(t.layer.View().mappingMode, kPictureTarget);
    t.layer.PopTargetSize();
    EXPECT_EQ(t.layer.View().layerWidth, 64);
    EXPECT_EQ(t.layer.View().mappingMode, kPictureFill);
    t.layer.PopTargetSize(); // unmatched: no effect
    EXPECT_EQ(t.layer.LayerWidth(), 64);
}

TEST(Layer, WithoutAPictureNothingIsDrawnAndNothingDividesByZero) {
    gfx::RecordingDevice device(64, 64);
    // The resource manager holds no pictures, so the background resolves to nothing and the
    // picture size is zero.
    auto resources = testing::managerWithPictures(&device, {});
    DS_2D_Light layer;
    layer.SetContext({&device, resources.get()});
    layer.CreateDeviceObjects();
    layer.Resize(64, 64);
    layer.Camera().mode.SetIfChanged(DSM_Camera::kRandomPan);
    layer.SetCameraEnabled(true);
    // The random-pan camera is enabled so that Update builds camera matrices from a zero picture
    // size; every matrix entry must stay finite.
    layer.RestoreDeviceObjects();
    layer.Update(1);
    device.clearCalls();
    layer.DrawBackground(false);
    EXPECT_EQ(layer.PictureWidth(), 0);
    EXPECT_TRUE(device.callsOf(gfx::RecordedCall::Kind::DrawPrimitive).empty());
    const SceneView& sv = layer.View();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(std::isfinite(sv.view.m[r][c]));
            EXPECT_TRUE(std::isfinite(sv.camera.m[r][c]));
            EXPECT_TRUE(std::isfinite(sv.screenMapping.position.m[r][c]));
        }
}

// ---- Records ---------------------------------------------------------------------------------

struct StoredCamera {
    // A camera record version and the word written for it: the mode from version 3 on, a moving
    // flag before that.
    int version;
    std::uint32_t modeOrMoving;
};

// Builds a layer record in the layout each version reads. From layer version 2 there is a
// background link, and from version 3 a camera level with its own version. Camera version 3 adds
// the mode, a 640 x 480 canvas and one path point with zoom 150. Camera versions 2 and up end with
// a border link.
std::vector<std::uint8_t> layerBytes(int layerVersion, StoredCamera camera) {
    std::vector<std::uint8_t> bytes;
    DS_IOF_W w(bytes);
    if (layerVersion > 1) {
        w.Write(ds_string(u"lake.jpg"));
        w.Write(std::uint64_t{77});
    }
    if (layerVersion > 2) {
        testing::writeLevelHeader(w, u"DSM_Camera", camera.version);
        if (camera.version > 2) {
            w.Write(std::int32_t(camera.modeOrMoving));
            w.Write(std::uint32_t{640});
            w.Write(std::uint32_t{480});
            w.Write(std::uint32_t{1}); // one camera point
            w.Write(std::int32_t{1});
            for (float v : {10.0f, 20.0f, 0.0f, 4.0f}) w.Write(v);
            w.Write(std::uint32_t{150});
        } else {
            w.Write(camera.modeOrMoving);
        }
        w.Write(std::uint32_t{200}); // zoom
        w.Write(std::uint32_t{25});  // speed
        if (camera.version > 1) {
            w.Write(ds_string(u"border.png"));
            w.Write(std::uint64_t{5});
        }
    }
    return bytes;
}

TEST(LayerRecord, EveryVersionReadsExactlyItsLayout) {
    struct Case {
        const char* name;
        int layerVersion;
        StoredCamera camera;
        std::int32_t mode;
        bool hasBorder;
    };
    // Layer versions 1 and 2 never reach the camera fields. With camera version 2, a stored flag
    // of 7 reads as mode 1. Camera version 1 has no border link, so the default border key stays.
    const std::vector<Case> cases = {
        {"layer 1: no background link, no camera", 1, {3, 0}, 0, false},
        {"layer 2: background link, no camera", 2, {3, 0}, 0, false},
        {"layer 3, camera 3: mode stored", 3, {3, 2}, 2, true},
        {"layer 3, camera 2: a moving flag means mode 1", 3, {2, 7}, 1, true},
        {"layer 3, camera 1: no border picture", 3, {1, 0}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = layerBytes(c.layerVersion, c.camera);
        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        DS_2D_Light layer;
        // A remaining() of 0 shows that transfer read exactly the bytes written for that version,
        // no more and no less.
        layer.transfer(ar, c.layerVersion);
        EXPECT_EQ(buffer.remaining(), 0u);
        const bool linked = c.layerVersion > 1;
        const FileLinkKey background = linked ? FileLinkKey{u"lake.jpg", 77} : FileLinkKey{u"common_res.dll", 5};
        EXPECT_EQ(layer.BackgroundImage().Key(), background);
        const DSM_Camera& camera = layer.Camera();
        EXPECT_EQ(camera.mode.Get(), c.mode);
        const bool cameraStored = c.layerVersion > 2;
        // The stored zoom 200 and speed 25 read as 2.0 and 0.5; without a camera record, the
        // defaults 1.2 and 1.0 stay.
        EXPECT_FLOAT_EQ(camera.zoom.Scaled(), cameraStored ? 2.0f : 1.2f);
        EXPECT_FLOAT_EQ(camera.speed.Scaled(), cameraStored ? 0.5f : 1.0f);
        EXPECT_EQ(camera.path.Count(), cameraStored && c.camera.version > 2 ? 1u : 0u);
        const FileLinkKey border = c.hasBorder ? FileLinkKey{u"border.png", 5} : FileLinkKey{u"common_res.dll", 6};
        EXPECT_EQ(camera.borderImage.Key(), border);
        EXPECT_FALSE(camera.Enabled()) << "enabled is not stored";

        // Writing gives the same bytes back.
        std::vector<std::uint8_t> written;
        DS_IOF_W out(written);
        BinaryArchive writer(out);
        layer.transfer(writer, c.layerVersion);
        // Bytes are compared only when the camera record is absent or in the current layout; older
        // camera layouts are checked on reading only.
        if (c.layerVersion < 3 || c.camera.version == DSM_Camera::kVersion) {
            EXPECT_EQ(written, bytes);
        }
    }
}

} // namespace
} // namespace corvanne
