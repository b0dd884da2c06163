// Drifting leaves: the record at every version, the drift and tumbling of one leaf, the object's
// guards against bad documents, and headless frames of real .x models carried as leaf models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anim3d/LeafDrift.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "gfx/PngWriter.h"
#include "params/Random.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"
#include "support/TestLayers.h"

namespace corvanne {
namespace {

using testing::NullLayer;

// The scene's width and height as given to each leaf, which wraps leaves at its edges.
constexpr float kW = 640, kH = 480;

std::vector<std::uint8_t> readModel(const std::string& name) {
    // CORVANNE_XMODELS_DIR must expand to a string naming the folder of the .x files; an
    // unreadable file fails the check yet still returns empty bytes, so callers go on.
    std::ifstream in(std::string(CORVANNE_XMODELS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> pngOf(const gfx::Image& image) {
    std::vector<std::uint8_t> png;
    // encodePng reports failure as a message, so the empty string means success.
    EXPECT_EQ(gfx::encodePng(image, png), "");
    return png;
}

DS_FileData embedded(std::u16string name, std::vector<std::uint8_t> bytes) {
    DS_FileData file;
    file.name = std::move(name);
    // An embedded file: the bytes go into the record under this name.
    file.data = std::move(bytes);
    return file;
}

LeafDriftParams driftParams(std::int32_t angle, std::uint32_t size, std::uint32_t sway = 0,
                            std::uint32_t frequency = 0) {
    LeafDriftParams p;
    // Sets the angle and derives from it the unit direction and the sway axis across it, which the
    // first test checks.
    p.SetDirectionAngle(angle);
    p.size.Store(size);
    p.sway.Store(sway);
    p.swayFrequency.Store(frequency);
    return p;
}

// Counts what an object asks the layer to draw.
class CountingLayer final : public NullLayer {
public:
    using NullLayer::NullLayer;
    // Each call draws one set of frames; counting calls and frames apart shows whether many leaves
    // go out in one call.
    void DrawFramesTwoSided(const DS_FrameSet& frames) override {
        ++draws;
        framesDrawn += frames.FrameCount();
    }
    int draws = 0;
    std::size_t framesDrawn = 0;
};

// ---- Direction and drift ---------------------------------------------------------------------

TEST(LeafDrift, DirectionAndSwayAxisFollowTheAngle) {
    struct Case {
        const char* name;
        std::int32_t angle;
        Vec3 direction, across;
    };
    // Screen y points down, so 90 gives (0, -1); the sway axis is the direction turned a quarter,
    // across = (direction.y, -direction.x): 0 gives (0, -1) and 270 gives (1, 0).
    const Case cases[] = {
        {"0 drifts right", 0, {1, 0, 0}, {0, -1, 0}},    {"90 drifts up", 90, {0, -1, 0}, {-1, 0, 0}},
        {"180 drifts left", 180, {-1, 0, 0}, {0, 1, 0}}, {"270 falls down", 270, {0, 1, 0}, {1, 0, 0}},
        {"-90 is 270", -90, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LeafDriftParams p = driftParams(c.angle, 10);
        EXPECT_EQ(p.direction, c.direction);
        EXPECT_EQ(p.across, c.across);
    }
    const LeafDriftParams diagonal = driftParams(45, 10);
    // 45 degrees splits the unit length evenly: x = √½ and, up being negative y, y = -√½.
    EXPECT_NEAR(diagonal.direction.x, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(diagonal.direction.y, -std::sqrt(0.5f), 1e-6);
}

// The generator's first values after seed 1 are 41, 18467, 6334, 26500, 19169, 15724, 11478,
// 29358, 26962, 24464, 5705, 28145, 23281, 16827, 9961, 491: x0, y0, s0 and the personal speed
// take the first four, then each tumbling rate two and each circling rate three.
TEST(LeafDrift, ConstructionDrawsInTheWrittenOrder) {
    const LeafDriftParams p = driftParams(270, 20);
    // Seed 1 makes the draws the sequence listed above, so each value the leaf took can be traced.
    RandomSeed(1);
    const DS_LeafFallAnim leaf(p, kW, kH);
    // A draw r becomes the fraction r / 32767 of the scene: 41 / 32767 x 640 is about 0.80 pixels.
    EXPECT_NEAR(leaf.X(), 41 / 32767.0 * 640, 1e-3);
    EXPECT_NEAR(leaf.Y(), 18467 / 32767.0 * 480, 1e-3);
    // The sway side spans -1 to 1: 2 x 6334 / 32767 - 1 is about -0.613.
    EXPECT_NEAR(leaf.SwaySide(), 2 * 6334 / 32767.0 - 1, 1e-6);
    // The personal speed spans 0.07 to 0.13: 26500 gives 0.07 + 0.06 x 0.809, about 0.119.
    EXPECT_NEAR(leaf.PersonalSpeed(), 0.07 + 0.06 * 26500 / 32767.0, 1e-6);
    // The first three are tumbling rates of magnitude 7 to 10, the last two circling rates of 3 to
    // 7, each given its sign by the parity of a draw.
    const double rates[DS_LeafFallAnim::kTurns] = {
        -(7 + 3 * 15724 / 32767.0), // 19169 odd: turns backwards
        7 + 3 * 29358 / 32767.0,    // 11478 even
        7 + 3 * 24464 / 32767.0,    // 26962 even
        -(3 + 4 * 23281 / 32767.0), // 5705 odd circles, 28145 odd: backwards
        -(3 + 4 * 491 / 32767.0),   // 16827 odd circles, 9961 odd: backwards
    };
    for (int i = 0; i < DS_LeafFallAnim::kTurns; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(leaf.TurnAt(i).rate, rates[i], 1e-5);
        // Each angle starts at its rate (kept as the same turn in [0, 360)).
        EXPECT_NEAR(leaf.TurnAt(i).angle, std::fmod(rates[i] + 360, 360), 1e-4);
    }
    // The next value must be the seventeenth of the sequence, so construction used exactly sixteen
    // draws.
    EXPECT_EQ(RandomNext(), 2995) << "sixteen draws, no more";
}

TEST(LeafDrift, LeavesComeBackAtTheOppositeEdge) {
    // W = 640, H = 480, size 20: the margin L is 10 beyond each edge.
    enum Expect { AtTopOrBottom, AtLeftOrRight, KeepsDrifting };
    struct Case {
        const char* name;
        std::int32_t angle;
        float x, y;
        Expect expect;
        float edge; // the coordinate it re-enters at
    };
    // The margin is half the size, 10: a leaf falling past 480 + 10 re-enters at -10, one rising
    // past -10 re-enters at 490, and likewise past 650 and -10 across. Only the edge the leaf
    // moves toward counts, so at y -500 a falling leaf is left to fall in.
    const Case cases[] = {
        {"below the bottom re-enters above the top", 270, 100, 491, AtTopOrBottom, -10},
        {"above the top re-enters below the bottom", 90, 100, -11, AtTopOrBottom, 490},
        {"right of the right edge re-enters at the left", 0, 651, 100, AtLeftOrRight, -10},
        {"left of the left edge re-enters at the right", 180, -11, 100, AtLeftOrRight, 650},
        {"just inside the bottom margin keeps falling", 270, 100, 489, KeepsDrifting, 0},
        {"above the top while falling keeps falling", 270, 100, -500, KeepsDrifting, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LeafDriftParams p = driftParams(c.angle, 20);
        DS_LeafFallAnim leaf(p, kW, kH);
        leaf.SetPosition(c.x, c.y);
        // Drift checks the margin on the position it starts from and then moves: at y 489 the leaf
        // goes past 490 in this step yet does not re-enter.
        leaf.Drift(0.1);
        switch (c.expect) {
        case AtTopOrBottom:
            EXPECT_FLOAT_EQ(leaf.Y(), c.edge);
            // Only the re-entry coordinate is exact; the other is checked just to lie within the
            // scene.
            EXPECT_GE(leaf.X(), 0);
            EXPECT_LE(leaf.X(), kW);
            break;
        case AtLeftOrRight:
            EXPECT_FLOAT_EQ(leaf.X(), c.edge);
            EXPECT_GE(leaf.Y(), 0);
            EXPECT_LE(leaf.Y(), kH);
            break;
        case KeepsDrifting:
            // With no sway set, a straight fall leaves x where it was.
            EXPECT_FLOAT_EQ(leaf.X(), c.x);
            EXPECT_GT(leaf.Y(), c.y);
            break;
        }
    }
}

TEST(LeafDrift, SpeedFiftyDriftsAt175To325PixelsPerSecondAndLongGapsCountAsAFifth) {
    const LeafDriftParams p = driftParams(0, 20);
    // Fifty fresh leaves sample the random personal speed; the rate is personal speed x speed x
    // 50, so at the default speed 50, 0.07 to 0.13 gives 175 to 325 pixels a second.
    for (int i = 0; i < 50; ++i) {
        DS_LeafFallAnim leaf(p, kW, kH);
        leaf.SetPosition(0, 100);
        leaf.Drift(0.05);
        // The first step is the whole time given, measured from 0.
        EXPECT_FLOAT_EQ(leaf.Step(), 0.05f);
        const float perSecond = leaf.X() / 0.05f;
        EXPECT_GE(perSecond, 175.0f - 1e-3f);
        EXPECT_LE(perSecond, 325.0f + 1e-3f);
        EXPECT_FLOAT_EQ(leaf.Y(), 100) << "no sway";

        leaf.SetPosition(0, 100);
        // Two seconds after the last call: the step is capped at 0.2 s, so the leaf moves only as
        // far as 0.2 s of drift.
        leaf.Drift(2.05); // a 2 s pause
        EXPECT_FLOAT_EQ(leaf.Step(), 0.2f);
        EXPECT_NEAR(leaf.X(), perSecond * 0.2f, 1e-3);
    }
}

TEST(LeafDrift, SwaySideChangesOnlyWithAFrequency) {
    struct Case {
        const char* name;
        std::uint32_t frequency;
        bool changes;
    };
    // Without a frequency the side drawn at construction must stay for all 2000 frames, 100 s;
    // with frequency 10 it must change at least once.
    for (const Case& c : {Case{"frequency 0: never", 0, false}, Case{"frequency 10: now and then", 10, true}}) {
        SCOPED_TRACE(c.name);
        const LeafDriftParams p = driftParams(270, 20, 50, c.frequency);
        RandomSeed(7);
        DS_LeafFallAnim leaf(p, kW, kH);
        const float first = leaf.SwaySide();
        bool changed = false;
        for (int frame = 1; frame <= 2000; ++frame) {
            leaf.Drift(frame * 0.05);
            changed = changed || leaf.SwaySide() != first;
            // Sway 50 moves the leaf sideways every frame, so its position must stay finite
            // throughout.
            ASSERT_TRUE(std::isfinite(leaf.X()) && std::isfinite(leaf.Y()));
        }
        EXPECT_EQ(changed, c.changes);
    }
}

TEST(LeafDrift, TheLargestStoredSpeedAndSwayStayFiniteAndComeBack) {
    // speed x 50 and -L computed in unsigned arithmetic would wrap here.
    LeafDriftParams p = driftParams(270, 4294967295u, 4294967295u, 4294967295u);
    p.speed.Store(4294967295u);
    DS_LeafFallAnim leaf(p, kW, kH);
    bool cameBack = false;
    for (int frame = 1; frame <= 50; ++frame) {
        leaf.Drift(frame * 0.05);
        ASSERT_TRUE(std::isfinite(leaf.X()) && std::isfinite(leaf.Y())) << frame;
        // A leaf past the bottom re-enters at minus the margin, here -4294967295 / 2, so meeting
        // exactly that value shows the wrap still works at this size.
        cameBack = cameBack || leaf.Y() == -4294967295.0f / 2;
    }
    EXPECT_TRUE(cameBack);
}

// ---- Tumbling --------------------------------------------------------------------------------

bool finiteMatrix(const gfx::Matrix4& m) {
    // True only when all sixteen entries are finite.
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

TEST(LeafFall, AnglesStayWithinATurnAndKeepMovingAfterAMonth) {
    // Sway and spin at 4e9 drive the angles through huge turns; Animate must still fold each angle
    // into [0, 360) at 0.1 s, 1000 s and a month.
    LeafDriftParams p = driftParams(270, 40, 4000000000u);
    p.spinSpeed.Store(4000000000u);
    RandomSeed(3);
    DS_LeafFallAnim leaf(p, kW, kH);
    gfx::Matrix4 world;
    const double month = 30 * 86400.0;
    for (double t : {0.1, 1000.0, month}) {
        ASSERT_TRUE(leaf.Animate(t, {}, 1.0f, world));
        EXPECT_TRUE(finiteMatrix(world));
        for (int i = 0; i < DS_LeafFallAnim::kTurns; ++i) {
            EXPECT_GE(leaf.TurnAt(i).angle, 0.0f);
            EXPECT_LT(leaf.TurnAt(i).angle, 360.0f);
        }
    }
    // A frame 20 ms later, a month in: the step is still 20 ms, so the leaf still turns smoothly.
    p.spinSpeed.Store(100);
    p.sway.Store(0);
    const float before = leaf.TurnAt(0).angle;
    ASSERT_TRUE(leaf.Animate(month + 0.02, {}, 1.0f, world));
    EXPECT_NEAR(leaf.Step(), 0.02f, 1e-6);
    // The angle advances by rate x step x spin speed x 0.4: a rate of 8 turns 8 x 0.02 x 100 x 0.4
    // = 6.4 degrees, then folds into [0, 360).
    const float expected = std::fmod(before + leaf.TurnAt(0).rate * 0.02f * 100 * 0.4f + 360.0f, 360.0f);
    EXPECT_NEAR(leaf.TurnAt(0).angle, expected, 1e-3);
}

TEST(LeafFall, ScalesTheModelRadiusToHalfTheSize) {
    const LeafDriftParams p = driftParams(270, 40);
    DS_LeafFallAnim leaf(p, kW, kH);
    gfx::Matrix4 world;
    ASSERT_TRUE(leaf.Animate(0.1, {}, 4.0f, world));
    // Rotations keep lengths: the model's x axis comes out 40 / 2 / 4 = 5 long.
    const gfx::Vector3 axis{world.m[0][0], world.m[0][1], world.m[0][2]};
    EXPECT_NEAR(gfx::length(axis), 5.0f, 1e-4);
    // The pivot circles 50 pixels out at most: the model's centre stays near the drift position.
    const float dx = world.m[3][0] - leaf.X(), dy = world.m[3][1] - leaf.Y();
    EXPECT_LE(std::hypot(dx, dy), 50.0f + 1e-3f);
}

TEST(LeafFall, LeavesWithoutExtentAreNotDrawnButStillDrift) {
    struct Case {
        const char* name;
        std::uint32_t size;
        float radius;
        float centre = 0; // of the model, along x
    };
    // None of these gives a finite positive scale: a radius of 0, NaN or infinity, a size of 0, or
    // size 4e9 over radius 1e-29, a scale near 2e38 that with the centre 1e10 out reaches about
    // 2e48, past float's range.
    const Case cases[] = {
        {"model radius 0", 40, 0.0f},
        {"model radius NaN", 40, NAN},
        {"model radius infinite", 40, INFINITY},
        {"size 0", 0, 3.0f},
        {"a tiny radius far from the origin", 4000000000u, 1e-29f, 1e10f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LeafDriftParams p = driftParams(270, c.size);
        DS_LeafFallAnim leaf(p, kW, kH);
        leaf.SetPosition(100, 100);
        gfx::Matrix4 world;
        EXPECT_FALSE(leaf.Animate(0.1, gfx::Matrix4::translation(-c.centre, 0, 0), c.radius, world));
        // The leaf still falls, so drifting happens even when Animate refuses to draw.
        EXPECT_GT(leaf.Y(), 100.0f);
    }
}

// ---- The record ------------------------------------------------------------------------------

// A stored leaf object at `version`: every field set apart from its default.
std::vector<std::uint8_t> leafRecordBytes(std::int32_t version, std::uint32_t count, const DS_FileData& model,
                                          const DS_FileData& texture) {
    // Writes the record field by field in the order the reader takes it: class header with
    // version, display name, count, the two files, five counts and the direction angle, then the
    // object level carrying the name.
    std::vector<std::uint8_t> bytes;
    DS_IOF_W w(bytes);
    testing::writeLevelHeader(w, u"DS_3D_in_2D_array_Constructor", version);
    w.Write(ds_string(u"Autumn"));
    w.Write(count);
    w.Write(model);
    w.Write(texture);
    // Distinct values, so a field read into the wrong place shows in the checks.
    for (std::uint32_t v : {32u, 60u, 15u, 4u, 120u}) w.Write(v); // size, speed, sway, frequency, spin
    w.Write(std::uint32_t{270});
    testing::writeObjectLevel(w, u"Leaves");
    return bytes;
}

// Reads one object through the registry, which picks the class from the header's name; the whole
// buffer must be consumed.
DS_SafePtr<DS_ABObj_Constructor> readObject(const std::vector<std::uint8_t>& bytes) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R in(buffer);
    BinaryArchive reader(in);
    DS_SafePtr<DS_ABObj_Constructor> item;
    transferRecord(reader, "", item, ObjectRegistry(), kObjectRegistryName);
    EXPECT_EQ(buffer.remaining(), 0u);
    return item;
}

std::vector<std::uint8_t> writeObject(DS_SafePtr<DS_ABObj_Constructor> item) {
    std::vector<std::uint8_t> bytes;
    DS_IOF_W w(bytes);
    BinaryArchive writer(w);
    transferRecord(writer, "", item, ObjectRegistry(), kObjectRegistryName);
    return bytes;
}

TEST(LeafRecord, EveryVersionReadsTheSameFieldsAndWritesBackByteIdentical) {
    const DS_FileData model = embedded(u"maple.x", readModel("maple_templates.x"));
    const DS_FileData texture = embedded(u"maple.png", pngOf(testing::solidImage(4, 4, 0xFFE07020)));
    DS_FileData library;
    library.library = u"common_res.dll";
    library.resourceId = 68;
    struct Case {
        const char* name;
        std::int32_t version;
        DS_FileData model, texture;
    };
    // Versions 0, 2 and 9 differ from the class version 1, yet each must write back its own bytes,
    // so the record is written at the version it was read at.
    const Case cases[] = {
        {"version 0", 0, model, texture},
        {"version 1", 1, model, texture},
        {"version 2", 2, model, texture},
        {"a later version", 9, model, texture},
        {"files not embedded", 1, library, embedded(u"C:\\leaves\\maple.png", {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = leafRecordBytes(c.version, 12, c.model, c.texture);
        const auto item = readObject(bytes);
        const auto* leaves = dynamic_cast<const DS_3D_in_2D_array_Constructor*>(item.get());
        ASSERT_NE(leaves, nullptr);
        EXPECT_EQ(leaves->displayName, u"Autumn");
        EXPECT_EQ(leaves->name, u"Leaves");
        EXPECT_EQ(leaves->count.Get(), 12u);
        EXPECT_EQ(leaves->modelFile, c.model);
        EXPECT_EQ(leaves->textureFile, c.texture);
        EXPECT_EQ(leaves->drift.size.Get(), 32u);
        EXPECT_EQ(leaves->drift.speed.Get(), 60u);
        EXPECT_EQ(leaves->drift.sway.Get(), 15u);
        EXPECT_EQ(leaves->drift.swayFrequency.Get(), 4u);
        EXPECT_EQ(leaves->drift.spinSpeed.Get(), 120u);
        EXPECT_EQ(leaves->drift.directionAngle, 270);
        // direction is not in the record; it is derived again from the angle 270 read.
        EXPECT_EQ(leaves->drift.direction, (Vec3{0, 1, 0}));
        EXPECT_EQ(writeObject(item), bytes);
        // A copy, as the runtime object holds, writes the same.
        EXPECT_EQ(writeObject(leaves->Clone()), bytes);
    }
}

TEST(LeafRecord, NewDescriptionHasTheDefaults) {
    const DS_3D_in_2D_array_Constructor d;
    EXPECT_EQ(d.count.Get(), 0u);
    EXPECT_EQ(d.drift.size.Get(), 0u);
    EXPECT_EQ(d.drift.speed.Get(), 50u);
    EXPECT_EQ(d.drift.sway.Get(), 0u);
    EXPECT_EQ(d.drift.swayFrequency.Get(), 0u);
    EXPECT_EQ(d.drift.spinSpeed.Get(), 100u);
    // The default direction is angle 0: drifting right, swaying along -y.
    EXPECT_EQ(d.drift.direction, (Vec3{1, 0, 0}));
    EXPECT_EQ(d.drift.across, (Vec3{0, -1, 0}));
    EXPECT_EQ(d.classVersion(), 1);
}

// ---- The runtime object ----------------------------------------------------------------------

DS_3D_in_2D_array_Constructor leafDescription(std::vector<std::uint8_t> model, std::vector<std::uint8_t> texture,
                                              std::uint32_t count, std::uint32_t size = 24) {
    // A falling leaf description with a little sway, used by the runtime tests; size defaults to
    // 24.
    DS_3D_in_2D_array_Constructor d;
    d.modelFile = embedded(u"leaf.x", std::move(model));
    d.textureFile = embedded(u"leaf.png", std::move(texture));
    d.count.Store(count);
    d.drift.size.Store(size);
    d.drift.sway.Store(20);
    d.drift.swayFrequency.Store(5);
    d.drift.SetDirectionAngle(270);
    return d;
}

// A 96 by 64 picture; the device may be null, as when only the leaf count matters.
std::unique_ptr<DS_3D_in_2D_array> runtimeObject(const DS_3D_in_2D_array_Constructor& d, gfx::Device* device) {
    ObjectContext context;
    context.device = device;
    context.pictureWidth = 96;
    context.pictureHeight = 64;
    // CreateRuntimeObject returns the base type; the cast relies on this description creating a
    // DS_3D_in_2D_array.
    std::unique_ptr<DS_ABObj> object = d.CreateRuntimeObject(context);
    return std::unique_ptr<DS_3D_in_2D_array>(static_cast<DS_3D_in_2D_array*>(object.release()));
}

// A mesh of `vertices` distinct points, three to a triangle.
std::vector<std::uint8_t> manyVertexModel(int vertices) {
    std::string text = "xof 0303txt 0032\nMesh Many {\n" + std::to_string(vertices) + ";\n";
    // Vertices sit on a grid 256 wide, so every position differs: vertex 300 is at (44, 1).
    for (int i = 0; i < vertices; ++i)
        text +=
            std::to_string(i % 256) + ".0;" + std::to_string(i / 256) + ".0;0.0;" + (i + 1 < vertices ? ",\n" : ";\n");
    // Every vertex is used: readers drop the ones no face names.
    const int faces = (vertices + 2) / 3;
    text += std::to_string(faces) + ";\n";
    for (int f = 0; f < faces; ++f)
        text += "3;" + std::to_string(3 * f % vertices) + "," + std::to_string((3 * f + 1) % vertices) + "," +
                std::to_string((3 * f + 2) % vertices) + (f + 1 < faces ? ";,\n" : ";;\n");
    text += "}\n";
    return {text.begin(), text.end()};
}

TEST(LeafObject, RefusesBadModelsAndTexturesWithACleanErrorAndDrawsNothing) {
    auto device = testing::makeHeadlessDevice(96, 64);
    const std::vector<std::uint8_t> goodModel = readModel("maple_templates.x");
    const std::vector<std::uint8_t> goodTexture = pngOf(testing::solidImage(8, 8, 0xFFE07020));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> model, texture;
        std::string error;
    };
    const Case cases[] = {
        {"no model bytes", {}, goodTexture, "the record carries no model"},
        {"no texture bytes", goodModel, {}, "the record carries no texture"},
        {"a texture that is no picture", goodModel, {1, 2, 3, 4}, ""},
        {"a face index beyond the vertices", readModel("bad_face_index.x"), goodTexture,
         "Mesh: face index out of range"},
        {"a count beyond any mesh", readModel("bad_huge_count.x"), goodTexture,
         "Mesh: count 4294967295 is out of range"},
        {"an unclosed frame", readModel("bad_unclosed.x"), goodTexture, "Mesh: closing brace expected"},
        {"a compressed file", readModel("bad_compressed.x"), goodTexture,
         "Mesh: compressed .x files are not supported"},
        {"a cut binary file", readModel("bad_truncated_binary.x"), goodTexture, "Mesh: truncated binary data"},
        {"a NaN position", readModel("bad_nan_binary.x"), goodTexture, "Mesh: vertex position is not a finite number"},
        {"65,536 vertices", manyVertexModel(65536), goodTexture, "Mesh: more than 65535 vertices"},
        {"a picture given as the model", goodTexture, goodTexture, "Mesh: not a DirectX .x file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto object = runtimeObject(leafDescription(c.model, c.texture, 5), device.get());
        // An empty expected message accepts any load error, as for the texture that is no picture.
        if (c.error.empty())
            EXPECT_FALSE(object->LoadError().empty());
        else
            EXPECT_EQ(object->LoadError(), c.error);
        // A load error costs the drawing, not the leaves: all five exist and drift.
        EXPECT_EQ(object->Leaves().size(), 5u) << "the leaves still drift";
        object->Update(0.1);
        CountingLayer layer(*device, 96, 64);
        object->Render(layer);
        // Nothing is drawn while the model or texture failed.
        EXPECT_EQ(layer.draws, 0);
    }
    // The 65,535 vertices that 16-bit indices reach are accepted.
    EXPECT_EQ(runtimeObject(leafDescription(manyVertexModel(65535), goodTexture, 1), device.get())->LoadError(), "");
}

TEST(LeafObject, LeafCountIsCapped) {
    // No files, no device and a count of 4e9: the leaves are still made, capped at kMaxLeaves.
    const auto object = runtimeObject(leafDescription({}, {}, 4000000000u), nullptr);
    EXPECT_EQ(object->Leaves().size(), DS_3D_in_2D_array_Constructor::kMaxLeaves);
}

TEST(LeafObject, LaterCountChangesLeaveTheRunningLeavesAlone) {
    auto device = testing::makeHeadlessDevice(96, 64);
    DS_3D_in_2D_array_Constructor d =
        leafDescription(readModel("maple_templates.x"), pngOf(testing::solidImage(8, 8, 0xFFE07020)), 6);
    const auto object = runtimeObject(d, device.get());
    auto& running = static_cast<DS_3D_in_2D_array_Constructor&>(object->Description());
    // The count changes twice on the running description; the leaves made at the start stay six.
    running.count.SetIfChanged(1);
    running.count.SetIfChanged(40);
    object->Update(0.1);
    EXPECT_EQ(object->Leaves().size(), 6u);
    CountingLayer layer(*device, 96, 64);
    object->Render(layer);
    // All six leaves go to the layer in a single call.
    EXPECT_EQ(layer.draws, 1);
    EXPECT_EQ(layer.framesDrawn, 6u);
}

// ---- Real models, drawn ----------------------------------------------------------------------

// The leaves of `model` on a dark picture: frames at 0.5 s and 0.8 s.
struct LeafFrames {
    gfx::Image background, early, late;
};

LeafFrames drawLeaves(const std::vector<std::uint8_t>& model) {
    auto device = testing::makeHeadlessDevice(96, 64);
    testing::TestLayer t(*device, testing::solidImage(96, 64, 0xFF102040));
    t.layer.SetPicturePosition(kPictureStretched);
    t.layer.Update(0);
    DS_3D_in_2D_array_Constructor d = leafDescription(model, pngOf(testing::solidImage(8, 8, 0xFFF08020)), 8, 28);
    // Seeded so each model's leaves start the same way.
    RandomSeed(11);
    std::vector<DS_SafePtr<DS_ABObj>> objects{d.CreateRuntimeObject(t.layer.ObjectContextForPicture())};
    EXPECT_EQ(static_cast<DS_3D_in_2D_array&>(*objects[0]).LoadError(), "");
    auto frame = [&](const std::vector<DS_SafePtr<DS_ABObj>>& drawn) {
        return testing::renderFrame(*device, 0xFF000000, [&](gfx::Device&) {
            t.layer.DrawBackground(false);
            t.layer.DrawObjects(0, drawn);
            t.layer.Finish(false);
        });
    };
    LeafFrames frames;
    // The picture with no objects, the baseline for the changed pixel counts.
    frames.background = frame({});
    // Bounds of 0.55 and 0.85 instead of 0.5 and 0.8 keep rounding in the summed 0.1 steps from
    // dropping the last update at 0.5 or 0.8.
    for (double time = 0.1; time < 0.55; time += 0.1) objects[0]->Update(time);
    frames.early = frame(objects);
    for (double time = 0.6; time < 0.85; time += 0.1) objects[0]->Update(time);
    frames.late = frame(objects);
    return frames;
}

TEST(LeafObject, RealModelsAsExportersWriteThemLoadAndDraw) {
    const char* const models[] = {
        "maple_templates.x",        // text, templates, header, named materials, two meshes in nested frames
        "birch_modeller.x",         // text, no templates, inline materials, an animation set
        "oak_plain_quads.x",        // text with 64-bit floats, no frame, no normals, quads, vertex colours
        "maple_binary_templates.x", // binary, templates, nested frames, several materials
        "elm_binary_double.x",      // binary with 64-bit floats, no templates
    };
    for (const char* name : models) {
        SCOPED_TRACE(name);
        const LeafFrames f = drawLeaves(readModel(name));
        const testing::Rect whole{0, 0, 96, 64};
        // Eight leaves of 28 pixels: at least some hundreds of orange pixels, however they turn.
        const int shown = testing::countChangedPixels(f.background, f.early, whole, 24);
        // The streamed message is only evaluated when the check fails, so the frame is saved only
        // then.
        EXPECT_GT(shown, 100) << testing::saveImage(f.early, std::string("leaves-") + name);
        EXPECT_GT(testing::countChangedPixels(f.early, f.late, whole, 24), 40) << "the leaves move";
        // The colour comes from the texture: changed pixels turn orange, not white or black.
        double red = 0, blue = 0;
        int counted = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) {
                const auto c = testing::pixelAt(f.early, x, y);
                // Only pixels the leaves changed are averaged.
                if (c == testing::pixelAt(f.background, x, y)) continue;
                red += (c >> 16) & 0xFF;
                blue += c & 0xFF;
                ++counted;
            }
        // Guards the averages below against dividing by zero.
        ASSERT_GT(counted, 0);
        EXPECT_GT(red / counted, 150);
        EXPECT_LT(blue / counted, 90);
    }
}

} // namespace
} // namespace corvanne
