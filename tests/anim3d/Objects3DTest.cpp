// Chase values, the frame sets' culling across the picture's y-flip, instance counts and the
// built-in models that stand in for what a document does not carry.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim3d/BuiltInModels.h"
#include "anim3d/Butterfly.h"
#include "anim3d/Clock.h"
#include "anim3d/Anim3DTestSupport.h"
#include "support/StoredResources.h"
#include "support/TestLayers.h"
#include "gfx/RecordingDevice.h"

namespace corvanne {
namespace {

using testing::Frames3D;

// ChaseValue is built here as {current, target, rate}. Each Advance moves current by rate times
// the step and clamps at target. With rate 350 and steps of 0.02 s that is 7 units a step, so 35
// steps take 50 to 295. The 36th step would reach 302 and stops on 300 instead, and later steps
// leave it there.
TEST(ChaseValue, StepsTowardsItsTargetAndStopsOnIt) {
    ChaseValue v{50, 300, 350};
    for (int step = 1; step <= 35; ++step) v.Advance(0.02f);
    EXPECT_NEAR(v.current, 295.0f, 1e-3f) << "7 units per step";
    v.Advance(0.02f);
    EXPECT_EQ(v.current, 300.0f) << "step 36 lands exactly on the target";
    v.Advance(0.02f);
    EXPECT_EQ(v.current, 300.0f);

    struct Case {
        const char* name;
        ChaseValue start;
        float target, rate;
        float expectedRate;
    };
    // Retarget sets the rate's sign from the direction: positive only when the new target lies
    // above current, negative otherwise, an equal target included. A non-zero new rate gives the
    // magnitude whatever its own sign. A rate of 0 keeps the old magnitude, so -50 towards 40
    // becomes 50.
    const Case cases[] = {
        {"a lower target turns the rate negative", {300, 300, 350}, -25, 0, -350},
        {"a higher target with a new rate", {10, 10, -50}, 40, 80, 80},
        {"a negative new rate towards a higher target", {10, 10, 5}, 40, -80, 80},
        {"rate 0 keeps the magnitude", {10, 10, -50}, 40, 0, 50},
        {"an equal target counts as lower", {10, 10, 50}, 10, 0, -50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChaseValue w = c.start;
        w.Retarget(c.target, c.rate);
        EXPECT_EQ(w.target, c.target);
        EXPECT_EQ(w.rate, c.expectedRate);
    }
    // Going from 100 to -25 at 7 units a step takes about 18 steps. The 100 steps check that after
    // many more, current still sits exactly on the lower target.
    ChaseValue down{100, 100, 350};
    down.Retarget(-25, 0);
    for (int step = 0; step < 100; ++step) down.Advance(0.02f);
    EXPECT_EQ(down.current, -25.0f) << "stops on a lower target too";
}

// One triangle that is clockwise on the picture (y down): (8, 8), (40, 8), (8, 30).
FrameSet3D triangleSet(gfx::Device& device) {
    gfx::MeshData triangle;
    // The first three floats of each vertex are the picture positions named above. A white texture
    // makes any drawn pixel bright, which the culling test reads from the red channel.
    triangle.vertices = {{8, 8, 0, 0, 0, -1, 0, 0}, {40, 8, 0, 0, 0, -1, 1, 0}, {8, 30, 0, 0, 0, -1, 0, 1}};
    triangle.indices = {0, 1, 2};
    FrameSet3D set;
    set.mesh = device.createMesh(triangle);
    set.texture = device.createTexture(corvanne::testing::solidImage(4, 4, 0xFFFFFFFF));
    return set;
}

// Draws the single clockwise triangle over a black picture for each mix of frame winding and
// translucency. It checks the red channel inside the triangle against the expected outcome, and a
// patch that must stay black in every case.
TEST(FrameSets, CullingFollowsTheFrameWindingAcrossTheYFlip) {
    Frames3D f(corvanne::testing::solidImage(64, 48, 0xFF000000));
    FrameSet3D set = triangleSet(*f.device);
    ASSERT_FALSE(set.mesh.empty());
    ModelFrame frame;
    // The set refers to the frame by pointer, so the winding changed on this frame inside the loop
    // is what each draw sees.
    set.frames = {&frame};
    struct Case {
        const char* name;
        bool winding;
        bool translucent;
        bool drawn;
    };
    const Case cases[] = {
        {"culling counter-clockwise keeps a clockwise triangle", true, false, true},
        {"culling clockwise drops it", false, false, false},
        {"a translucent set draws both windings", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame.winding = c.winding;
        set.translucent = c.translucent;
        // Each case renders a fresh frame: the background, then the set, then Finish, in that
        // order.
        const gfx::Image image = corvanne::testing::renderFrame(*f.device, 0xFF000000, [&](gfx::Device&) {
            f.t.layer.DrawBackground(false);
            f.t.layer.DrawFrames(set);
            f.t.layer.Finish(false);
        });
        // Inside the triangle, near its right-angle corner.
        const auto inside = corvanne::testing::meanColor(image, {10, 10, 8, 6});
        // Above 200 counts as drawn. Where the triangle is kept, the white texture gives nearly
        // full red; where it is dropped, the black background gives about 0.
        EXPECT_EQ(inside.r > 200, c.drawn) << inside.r;
        // The patch starting at x 44 lies past the triangle's rightmost point at x 40, so any red
        // there would mean drawing outside it.
        EXPECT_LT(corvanne::testing::meanColor(image, {44, 30, 16, 16}).r, 10) << "nothing outside";
    }
}

TEST(BuiltInModels, FrontFacesAreClockwiseOnThePicture) {
    // Seen from -z with y down, a face is clockwise when its (b - a) x (c - a) points away from the
    // viewer: on a closed body that is inwards.
    const gfx::MeshData body = builtin::ButterflyBodyMesh();
    ASSERT_FALSE(body.empty());
    // Only faces that are not degenerate are counted. outward counts the faces whose normal points
    // away from the z axis in the x-y plane.
    int outward = 0, faces = 0;
    for (std::size_t i = 0; i + 2 < body.indices.size(); i += 3) {
        const auto& a = body.vertices[body.indices[i]];
        const auto& b = body.vertices[body.indices[i + 1]];
        const auto& c = body.vertices[body.indices[i + 2]];
        const gfx::Vector3 n =
            gfx::cross({b.px - a.px, b.py - a.py, b.pz - a.pz}, {c.px - a.px, c.py - a.py, c.pz - a.pz});
        // The centre's z is set to zero, so radial compares the normal with the direction from the
        // z axis to the face, in the x-y plane only.
        const gfx::Vector3 centre{(a.px + b.px + c.px) / 3, (a.py + b.py + c.py) / 3, 0};
        const float radial = n.x * centre.x + n.y * centre.y;
        if (gfx::length(n) < 1e-4f) continue; // collapsed at the tips
        ++faces;
        outward += radial > 0 ? 1 : 0;
    }
    // More than 100 faces keeps the zero-outward check from passing on a body mesh too small to
    // prove anything.
    EXPECT_GT(faces, 100);
    EXPECT_EQ(outward, 0);
    // Flat parts face the viewer clockwise: their cross product points along +z.
    for (const auto& mesh : {builtin::ClockFaceMesh(), builtin::ClockHourHandMesh(), builtin::ClockMinuteHandMesh()}) {
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const auto& a = mesh.vertices[mesh.indices[i]];
            const auto& b = mesh.vertices[mesh.indices[i + 1]];
            const auto& c = mesh.vertices[mesh.indices[i + 2]];
            // This is the z part of the cross product in picture coordinates. With y down, a
            // non-negative value means clockwise or collapsed.
            EXPECT_GE((b.px - a.px) * (c.py - a.py) - (b.py - a.py) * (c.px - a.px), 0.0f);
        }
    }
}

// Changes the clock's instance count through its property and checks the instance list and all
// three frame sets at once. The cases include the cap, a drop to fewer instances and a drop to
// none.
TEST(Objects3D, InstanceCountsAreCappedAndFallingCountsPruneTheSets) {
    DS_ClockConstructor clock;
    // An empty context has no device, yet the three sets still exist, so their frame lists can be
    // checked without drawing.
    auto object = testing::runtimeOf(clock, {});
    auto& props = object->Props();
    struct Case {
        const char* name;
        std::uint32_t count;
        std::size_t instances;
    };
    const Case cases[] = {{"three", 3, 3},
                          {"falling to one", 1, 1},
                          {"a count from a hostile document", 4000000000u, DS_3D_Obj_Ctrl::kMaxInstances},
                          {"none", 0, 0},
                          {"two again", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetIfChanged takes effect without an Update: the sizes are checked before this case's
        // Update runs.
        props.count.SetIfChanged(c.count);
        EXPECT_EQ(object->Instances().size(), c.instances);
        ASSERT_EQ(object->Sets().size(), 3u) << "the face and two hands";
        for (const auto& set : object->Sets()) {
            // Frame i of every set must belong to instance i, either as that instance's own frame
            // (the face) or as one of its children (the hands). A pointer kept from a larger count
            // would therefore fail the check below.
            ASSERT_EQ(set.frames.size(), c.instances);
            // Every frame a set names belongs to a live instance.
            for (std::size_t i = 0; i < c.instances; ++i) {
                const ModelFrame& face = *object->Instances()[i];
                const bool live = set.frames[i] == &face ||
                                  std::any_of(face.children.begin(), face.children.end(),
                                              [&](const auto& child) { return child.get() == set.frames[i]; });
                EXPECT_TRUE(live);
            }
        }
        // Stepping each count once means the next case starts from an object that has already run
        // with the previous count.
        object->Update(0.04);
    }
}

// Each case builds a clock whose mesh key cannot give a usable model, and still expects every set
// to have a mesh and a texture. A butterfly with an embedded wing model then uses it while its
// body falls back. A clock without a device gets empty sets, which rendering passes over.
TEST(Objects3D, MissingOrEmptyModelsFallBackToTheBuiltInOnes) {
    Frames3D f(corvanne::testing::solidImage(64, 48, 0xFF000000));
    // A mesh key whose embedded file is empty, and one the document does not carry at all.
    corvanne::testing::StoredResources stored;
    DS_FileData empty;
    empty.name = u"empty.x";
    // A key pairs a file name with a number; this one maps to an entry whose data is left empty.
    stored.libraryFiles[{u"empty.x", 1}] = {empty};
    auto resources = corvanne::testing::resourceManager(f.device.get(), stored);
    ObjectContext context{f.device.get(), resources.get()};
    struct Case {
        const char* name;
        FileLinkKey mesh;
    };
    const Case cases[] = {{"empty embedded file", {u"empty.x", 1}},
                          {"library resource not embedded", {u"common_res.dll", 69}},
                          {"no name at all", {u"", 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DS_ClockConstructor clock;
        clock.mesh.SetKey(c.mesh);
        auto object = testing::runtimeOf(clock, context);
        for (const auto& set : object->Sets()) {
            EXPECT_FALSE(set.mesh.empty());
            EXPECT_NE(set.texture, nullptr);
        }
    }
    // An embedded model and picture win over the built-in ones.
    const std::string triangle = "xof 0303txt 0032\nMesh {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n"
                                 " 1;\n 3;0,1,2;;\n}\n";
    // The text is a .x mesh with three vertices and one triangle, so a wing set built from it has
    // exactly three vertices.
    DS_FileData wing;
    wing.name = u"wing.x";
    wing.data.assign(triangle.begin(), triangle.end());
    // It is stored under the key that the second case above found missing. The butterfly is given
    // no mesh key, yet its wing set comes out with this entry's three vertices.
    stored.libraryFiles[{u"common_res.dll", 69}] = {wing};
    stored.pictures[{u"wing.png", 2}] = {{corvanne::testing::solidImage(4, 4, 0xFF0000FF)}, {}};
    auto carried = corvanne::testing::resourceManager(f.device.get(), stored);
    DS_ButterflyConstructor butterfly;
    butterfly.texture.SetKey({u"wing.png", 2});
    auto flock = testing::runtimeOf(butterfly, {f.device.get(), carried.get()});
    const FrameSet3D& wings = flock->Sets()[1];
    EXPECT_EQ(wings.mesh.vertexCount, 3u);
    // The wing texture is the manager's current texture for the key given to the butterfly, not a
    // built-in picture.
    EXPECT_EQ(wings.texture, carried->GetTextureSet(butterfly.texture).Current());
    EXPECT_GT(flock->Sets()[0].mesh.vertexCount, 3u) << "the body is not embedded: the built-in one";

    // Without a device nothing can be made: the sets stay empty and drawing skips them.
    DS_ClockConstructor clock;
    auto object = testing::runtimeOf(clock, {});
    for (const auto& set : object->Sets()) EXPECT_TRUE(set.mesh.empty());
    // CountingLayer only counts DrawFrames calls; with its recording device it lets Render run
    // without real drawing. A count of zero shows that the empty sets never reach the layer.
    struct CountingLayer final : corvanne::testing::NullLayer {
        using NullLayer::NullLayer;
        void DrawFrames(const DS_FrameSet&) override { ++drawn; }
        int drawn = 0;
    };
    gfx::RecordingDevice recorder;
    CountingLayer layer(recorder);
    object->Update(0.04);
    object->Render(layer);
    EXPECT_EQ(layer.drawn, 0);
}

} // namespace
} // namespace corvanne
