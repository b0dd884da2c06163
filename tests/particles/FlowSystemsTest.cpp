/*
 * Drives DS_FlowConstructor and DS_RainConstructor through their edge handling, sprite counting
 * and record reading and writing. Stream moves one sprite frame by frame in a 200 x 100 scene. run
 * snapshots each frame into FrameState, and spanOf turns the frames matching a predicate into
 * motion time, so each edge mode is checked by how long the sprite spends fading, frozen or
 * moving. flowRecord and writeSpriteLevels build byte records in the exact order the reader
 * consumes them, and each read test requires the buffer to be used up. The last test feeds extreme
 * settings to the runtime object and checks that every vertex stays finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "document/Archive.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "particles/FlowSystems.h"
#include "particles/GeneratorTestSupport.h"
#include "support/DocumentBuilders.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;
using S = FlowSprite;

// Shared by Stream::Frame and spanOf, so spans measured in frames convert back to motion time at
// the same rate.
constexpr float kFrame = 0.1f; // seconds; at the default speed 50 one frame is 0.1 of motion time

// One sprite of a flow in a 200 x 100 picture, moved frame by frame. Sprites are 20 x 20.
struct Stream {
    // Scene size and scale are set before MakeSprite and InitSprite so the sprite is made against
    // them; the position is written last so every run starts at the centre, (100, 50), whatever
    // InitSprite chose.
    explicit Stream(DS_FlowConstructor& description) : flow(description) {
        flow.SetSceneSize(200, 100);
        flow.scale.SetIfChanged(20);
        sprite = flow.MakeSprite(1);
        flow.InitSprite(sprite);
        sprite.position = {100, 50, 0};
    }
    // Passes the running total t, not the step, to AdvanceMotion, then moves the sprite; after n
    // frames t is n * 0.1.
    void Frame() {
        t += kFrame;
        flow.AdvanceMotion(t);
        flow.MoveSprite(sprite);
    }
    DS_FlowConstructor& flow;
    SpriteParticle sprite;
    double t = 0;
};

// A flow straight down at 10 pixels a frame, every edge handled alike.
void fallingFlow(DS_FlowConstructor& flow, std::int32_t mode, std::uint32_t fadeOut, std::uint32_t fadeIn,
                 std::uint32_t delay) {
    // Direction 270 with flowSpeed 100 gives the 10 pixels a frame named above: 100 times the 0.1
    // of motion time per frame.
    flow.direction.SetIfChanged(270);
    flow.flowSpeed = 100;
    for (DS_BoundControl& b : flow.bounds) {
        b.mode.SetIfChanged(mode);
        b.fadeOut.SetIfChanged(fadeOut);
        b.fadeIn.SetIfChanged(fadeIn);
        // Minimum and maximum delay are equal, so the wait has one length and the spans checked
        // below are not random.
        b.delayMinimum.SetIfChanged(delay);
        b.delayMaximum.SetIfChanged(delay);
    }
}

struct FrameState {
    float motionTime, y, swing;
    bool frozen;
    int activeEdge;
};

// Each entry is taken after the frame is moved, so entry i shows the state after i + 1 frames.
std::vector<FrameState> run(Stream& stream, int frames) {
    std::vector<FrameState> trace;
    for (int i = 0; i < frames; ++i) {
        stream.Frame();
        SpriteParticle& s = stream.sprite;
        trace.push_back({stream.flow.motionTime, s.position.y, s.swing, S::frozen(s), S::activeEdge(s)});
    }
    return trace;
}

// Motion time spent in frames that satisfy `in`.
float spanOf(const std::vector<FrameState>& trace, const std::function<bool(const FrameState&)>& in) {
    // For example, 5 matching frames give 5 * 0.1 = 0.5 of motion time.
    int frames = 0;
    for (const FrameState& f : trace) frames += in(f) ? 1 : 0;
    return static_cast<float>(frames) * kFrame;
}

TEST(BoundControl, EdgeModes) {
    struct Case {
        const char* name;
        std::int32_t mode;
        std::uint32_t fadeOut, fadeIn, delay;
        std::function<void(const std::vector<FrameState>&)> check;
    };
    const Case cases[] = {
        {"mode 0: fades out leaving the bottom, waits, comes back at the top fading in", 0, 500, 500, 1000,
         [](const std::vector<FrameState>& trace) {
             // Fading out: below full strength, not yet frozen, still falling out of sight.
             EXPECT_NEAR(spanOf(trace, [](const FrameState& f) { return !f.frozen && f.swing < 1 && f.y > 100; }), 0.5f,
                         0.15f);
             // The wait of delay 1000 spans about 1.0 of motion time, as the fades of 500 span
             // about 0.5: these values count thousandths of motion time.
             EXPECT_NEAR(spanOf(trace, [](const FrameState& f) { return f.frozen; }), 1.0f, 0.25f);
             // Back at the top, fading in.
             EXPECT_NEAR(spanOf(trace, [](const FrameState& f) { return !f.frozen && f.swing < 1 && f.y < 50; }), 0.5f,
                         0.15f);
             const FrameState& last = trace.back();
             EXPECT_FLOAT_EQ(last.swing, 1);
             // -1 is the edge value a sprite has when no edge is acting on it, as after
             // InitSprite.
             EXPECT_EQ(last.activeEdge, -1);
             EXPECT_LT(last.y, 100) << "falling again from the top";
             // y still grows from one frame to the next: the sprite moves down again.
             EXPECT_GT(last.y, trace[trace.size() - 2].y);
         }},
        {"mode 1: bounces between top and bottom", 1, 0, 0, 0,
         [](const std::vector<FrameState>& trace) {
             // A turn is a frame whose step changes sign from the step before; a zero step is not
             // counted as one.
             int turns = 0;
             for (std::size_t i = 2; i < trace.size(); ++i) {
                 const float before = trace[i - 1].y - trace[i - 2].y, after = trace[i].y - trace[i - 1].y;
                 turns += (before > 0) != (after > 0) && after != 0 ? 1 : 0;
                 EXPECT_GE(trace[i].y, 0) << "frame " << i;
                 EXPECT_LE(trace[i].y, 100) << "frame " << i;
             }
             // 18 frames of 10 pixels cover 180 pixels inside a 100-pixel range, which takes at
             // least two reversals.
             EXPECT_GE(turns, 2);
             for (const FrameState& f : trace) EXPECT_FALSE(f.frozen);
         }},
        {"mode 2: waits just outside, then comes back the way it went", 2, 0, 0, 500,
         [](const std::vector<FrameState>& trace) {
             // The frame it leaves, then the wait held a pixel inside the edge's reach.
             EXPECT_NEAR(spanOf(trace, [](const FrameState& f) { return f.frozen; }), 0.6f, 0.15f);
             // Only the first frozen frame may lie past 110, the bottom 100 plus half the 20-pixel
             // sprite; every later one is held at 109, one pixel inside that.
             bool first = true;
             for (const FrameState& f : trace) {
                 if (!f.frozen) continue;
                 if (first) {
                     EXPECT_GT(f.y, 110) << "out of sight when it stops";
                 } else {
                     EXPECT_FLOAT_EQ(f.y, 109);
                 }
                 first = false;
             }
             EXPECT_FALSE(trace.back().frozen);
             EXPECT_LT(trace.back().y, trace[trace.size() - 2].y) << "rising";
             // Mode 2 is given no fades here, so swing stays at full strength throughout.
             for (const FrameState& f : trace) EXPECT_FLOAT_EQ(f.swing, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DS_FlowConstructor flow;
        fallingFlow(flow, c.mode, c.fadeOut, c.fadeIn, c.delay);
        Stream stream(flow);
        // Mode 0's fade out, wait and fade in alone take 0.5 + 1.0 + 0.5 = 2.0 of motion time, 20
        // frames, on top of the fall to the bottom, hence 35 frames rather than 18.
        c.check(run(stream, c.mode == 0 ? 35 : 18));
    }
}

TEST(BoundControl, ClampWithNoRoomHoldsTheSpriteAtTheMidpoint) {
    DS_FlowConstructor flow;
    fallingFlow(flow, 1, 0, 0, 0);
    Stream stream(flow);
    flow.y0 = 0.4f; // 40 to 60: lower than the 20-pixel sprite needs with its margins
    flow.y1 = 0.6f;
    // Set after the Stream is built, so the bounds use 50 rather than what InitSprite gave.
    stream.sprite.halfHeight = 50;
    for (int i = 0; i < 3; ++i) stream.Frame();
    // 40 + 50 + 1 and 60 - 50 - 1 meet at 50.
    EXPECT_FLOAT_EQ(stream.sprite.position.y, 50);
}

// ---- Flows -----------------------------------------------------------------------------------

TEST(FlowConstructor, NewSpritesOweNothingToTheEdgeTheyLeft) {
    DS_FlowConstructor flow;
    flow.SetSceneSize(200, 100);
    SpriteParticle s = flow.MakeSprite(1);
    // Every edge-state field is set to a non-initial value first, so each expectation below shows
    // InitSprite resetting it rather than a default.
    S::frozen(s) = true;
    S::activeEdge(s) = DS_BoundControl::kBottom;
    S::fadingIn(s) = 1;
    S::m1(s) = -1;
    flow.InitSprite(s);
    EXPECT_FALSE(S::frozen(s));
    EXPECT_EQ(S::activeEdge(s), -1);
    EXPECT_EQ(S::fadingIn(s), 0);
    EXPECT_FLOAT_EQ(S::m1(s), 1);
}

TEST(FlowConstructor, SpriteCountThinsWithTheTimeLine) {
    struct Case {
        const char* name;
        double cycleTime;
        int expected;
    };
    // The expected counts are count times alpha: 10 * 0 = 0, 10 * 0.5 = 5, 10 * 1 = 10.
    for (const Case c : {Case{"alpha 0", 0.0, 0}, Case{"alpha 0.5", 1.0, 5}, Case{"alpha 1", 5.0, 10}}) {
        SCOPED_TRACE(c.name);
        DS_FlowConstructor flow;
        flow.count.SetIfChanged(10);
        flow.timeLine.mode.SetIfChanged(2);
        ASSERT_TRUE(flow.timeLine.InsertKey({0, 10, 2, 8}));
        flow.timeLine.SetCycleTime(c.cycleTime);
        EXPECT_EQ(flow.SpriteCount(), c.expected);
        // The runtime object draws that many of the ten it keeps.
        gfx::RecordingDevice device;
        auto object = flow.CreateRuntimeObject({&device, nullptr, nullptr, 64, 48});
        auto& sprites = dynamic_cast<DS_SpriteArrayObj&>(*object);
        // The runtime object is given the same cycle time through its own description before
        // LiveCount is read.
        sprites.Description().timeLine.SetCycleTime(c.cycleTime);
        EXPECT_EQ(sprites.LiveCount(), static_cast<std::size_t>(c.expected));
        // Thinning changes how many sprites are drawn, not how many are kept.
        EXPECT_EQ(sprites.sprites.size(), 10u);
    }
    DS_FlowConstructor single;
    single.count.SetIfChanged(1);
    single.timeLine.mode.SetIfChanged(2); // no keys: alpha 0
    EXPECT_EQ(single.SpriteCount(), 1) << "a single sprite is never thinned away";
    DS_FlowConstructor many;
    // A count past the int range is held at the largest int rather than wrapping.
    many.count.SetIfChanged(std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(many.SpriteCount(), std::numeric_limits<int>::max());
}

// The DS_BaseSpriteProp level: header, then its base levels and fields, in a 200 x 100 rectangle.
void writeSpriteLevels(DS_IOF_W& w) {
    // Fields follow one another with no lengths or markers, so each write here must match the
    // reader in order and type, or the remaining() checks fail.
    testing::writeLevelHeader(w, u"DS_BaseSpriteProp", 7);
    testing::writeLevelHeader(w, u"DS_ViewObjCtrl", 2);
    // Six edges, then four fractions; the 200 and the 100 give the rectangle named above.
    for (std::int32_t edge : {0, 200, 0, 100, 0, 0}) w.Write(edge);
    for (float f : {0.0f, 1.0f, 0.0f, 1.0f}) w.Write(f);
    w.Write(false);
    w.Write(std::uint32_t{50}); // speed
    testing::writeObjectLevel(w, u"Stream");
    w.Write(std::uint32_t{6});  // count
    w.Write(std::uint32_t{20}); // scale
    w.Write(std::uint32_t{0});  // transparency
    w.Write(std::uint32_t{0});  // blend mode
    w.Write(std::int32_t{0x00FFFFFF});
    for (float f : {0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) w.Write(f);
    w.Write(ds_string(u"drop.png"));
    w.Write(std::uint64_t{1});
    w.Write(ds_string(u""));
    w.Write(std::uint64_t{0});
    w.Write(std::uint32_t{1});
    w.Write(0.0f);
    w.Write(std::uint32_t{1});
    w.Write(0.0f);
    w.Write(false);
    for (std::uint32_t v : {0u, 0u, 0u, 0u, 0u}) w.Write(v);
}

// A flow level stored at `version`, then its base levels.
Bytes flowRecord(int version, std::uint32_t orientation) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    w.Write(std::uint32_t{300}); // direction
    w.Write(std::uint32_t{4});   // lateral
    w.Write(std::uint32_t{8});   // change rate
    w.Write(123.5f);             // speed
    if (version >= 2) w.Write(orientation);
    if (version > 3) {
        for (std::uint32_t edge = 0; edge < 4; ++edge) {
            testing::writeLevelHeader(w, u"DS_BoundControl", 1);
            // Edge e gets mode e % 3 and values 100 + e to 400 + e; edge 1 thus stores mode 1,
            // fadeOut 101 and delayMaximum 401, as the tests read back.
            w.Write(edge % 3); // mode
            for (std::uint32_t v : {100 + edge, 200 + edge, 300 + edge, 400 + edge}) w.Write(v);
        }
    }
    writeSpriteLevels(w);
    return bytes;
}

TEST(FlowConstructor, EveryVersionReadsExactlyItsLayout) {
    struct Case {
        const char* name;
        int version;
        std::uint32_t storedOrientation;
        std::int32_t orientation;
        bool boundsStored;
    };
    // A stored version 2 flag is a yes or no, read as 0 or 1; from version 3 the stored value is
    // kept as is.
    const Case cases[] = {
        {"version 2: a non-zero flag turns sprites with the direction", 2, 7, 1, false},
        {"version 2: a zero flag keeps them upright", 2, 0, 0, false},
        {"version 3: the orientation as stored", 3, 3, 3, false},
        {"version 4: edge handlers follow", 4, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = flowRecord(c.version, c.storedOrientation);
        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        DS_FlowConstructor flow;
        flow.transfer(ar, c.version);
        // Nothing left over means no field was read too many or too few times.
        EXPECT_EQ(buffer.remaining(), 0u) << "the following record stays aligned";
        EXPECT_EQ(flow.direction.Get(), 300u);
        EXPECT_FLOAT_EQ(flow.lateral.Scaled(), 12.0f);
        EXPECT_FLOAT_EQ(flow.changeRate.Scaled(), 2.0f);
        EXPECT_FLOAT_EQ(flow.flowSpeed, 123.5f);
        EXPECT_EQ(flow.orientation.Get(), c.orientation);
        EXPECT_EQ(flow.count.Get(), 6u);
        EXPECT_EQ(flow.name, u"Stream");
        // The edge identity comes from the bound's place in the array, not from the stream, so it
        // holds for every version.
        EXPECT_EQ(flow.bounds[3].edge, DS_BoundControl::kRight);
        // Records before version 4 leave modes and delays at 0.
        EXPECT_EQ(flow.bounds[1].mode.Get(), c.boundsStored ? 1 : 0);
        EXPECT_EQ(flow.bounds[2].mode.Get(), c.boundsStored ? 2 : 0);
        EXPECT_EQ(flow.bounds[1].delayMaximum.Get(), c.boundsStored ? 401u : 0u);
        // Direction 300 turns the flow's (s, 0) a sixth of a turn the other way from y.
        const gfx::Vector3 A = flow.MainVector();
        // y comes out as -123.5 * sin 300 degrees, about +106.96: the flow's y is flipped, as
        // direction 270 moves sprites towards larger y.
        EXPECT_NEAR(A.x, 123.5f * 0.5f, 1e-3f);
        EXPECT_NEAR(A.y, 123.5f * std::sin(60.0f * 3.14159265f / 180.0f), 1e-3f);
        // Only the current version is written back and compared, since the writer emits the
        // current layout.
        if (c.version == DS_FlowConstructor::kVersion) {
            Bytes written;
            DS_IOF_W out(written);
            BinaryArchive writer(out);
            flow.transfer(writer, c.version);
            EXPECT_EQ(written, bytes);
        }
    }
}

TEST(FlowConstructor, AVersion3SpriteLeavingTheBottomComesBackAtTheTop) {
    const Bytes bytes = flowRecord(3, 0);
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    DS_FlowConstructor flow;
    flow.transfer(ar, 3);
    // Direction and speed are overridden after reading so the sprite falls 10 pixels a frame; the
    // version 3 record leaves every edge in mode 0 with no fades or delays.
    flow.direction.SetIfChanged(270);
    flow.flowSpeed = 100;
    Stream s(flow);
    bool leftTheBottom = false, backAtTheTop = false;
    for (int i = 0; i < 20; ++i) {
        s.Frame();
        // 110 is the bottom plus half a sprite; the top is only counted once the sprite has left
        // the bottom.
        leftTheBottom |= s.sprite.position.y > 110;
        backAtTheTop |= leftTheBottom && s.sprite.position.y < 10;
    }
    EXPECT_TRUE(leftTheBottom);
    EXPECT_TRUE(backAtTheTop);
    EXPECT_FALSE(S::frozen(s.sprite));
    EXPECT_FLOAT_EQ(s.sprite.swing, 1);
}

// ---- Rain ------------------------------------------------------------------------------------

TEST(RainConstructor, RecordRoundTripsThroughTheRegistry) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    testing::writeLevelHeader(w, u"DS_RainConstructor", 1);
    testing::writeLevelHeader(w, u"DS_FlowConstructor", 4);
    // The flow level's body is the same bytes a DS_FlowConstructor reads at version 4.
    const Bytes flow = flowRecord(4, 1);
    bytes.insert(bytes.end(), flow.begin(), flow.end());

    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    DS_SafePtr<DS_ABObj_Constructor> item;
    // With a reading archive this yields a DS_RainConstructor from the headers; with the writing
    // archive below, it emits them again.
    transferRecord(ar, "", item, ObjectRegistry(), kObjectRegistryName);
    EXPECT_EQ(buffer.remaining(), 0u);
    auto* rain = dynamic_cast<DS_RainConstructor*>(item.get());
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->direction.Get(), 300u);
    EXPECT_EQ(rain->bounds[1].fadeOut.Get(), 101u);

    Bytes written;
    DS_IOF_W out(written);
    BinaryArchive writer(out);
    transferRecord(writer, "", item, ObjectRegistry(), kObjectRegistryName);
    // The rewritten bytes include both level headers, so the whole record round-trips unchanged.
    EXPECT_EQ(written, bytes);
}

TEST(RainConstructor, ADropFrozenOutsideWithoutSwingIsPlacedAnew) {
    DS_RainConstructor rain;
    rain.SetSceneSize(400, 400);
    // The case needs a rain with no swing, so the default is checked first.
    ASSERT_EQ(rain.swingSpeed, 0.0f);
    SpriteParticle drop = rain.MakeSprite(1);
    rain.InitSprite(drop);
    // y 5000 is far below the 400-pixel scene; one frame must unfreeze the drop and put it back
    // inside.
    drop.position = {200, 5000, 0};
    S::frozen(drop) = true;
    rain.AdvanceMotion(kFrame);
    rain.MoveSprite(drop);
    EXPECT_FALSE(S::frozen(drop));
    EXPECT_EQ(S::activeEdge(drop), -1);
    EXPECT_GE(drop.position.y, 0);
    EXPECT_LE(drop.position.y, 400);
}

TEST(RainConstructor, DefaultsFallStraightDown) {
    DS_RainConstructor rain;
    const gfx::Vector3 A = rain.MainVector();
    EXPECT_NEAR(A.x, 0, 1e-3f);
    EXPECT_NEAR(A.y, 2000, 1e-3f);
    EXPECT_EQ(rain.orientation.Get(), 1);
    EXPECT_FLOAT_EQ(rain.sizeMinimum, 0.5f);
}

// ---- Hostile values --------------------------------------------------------------------------

TEST(FlowConstructor, HostileValuesNeverGiveNaNCorners) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* name;
        std::function<void(DS_FlowConstructor&)> set;
    };
    // Each case changes one thing from the baseline set below and is run in all four orientations.
    const Case cases[] = {
        {"zero count", [](DS_FlowConstructor& f) { f.count.SetIfChanged(0); }},
        {"zero sizes",
         [](DS_FlowConstructor& f) {
             f.sizeMinimum = f.sizeMaximum = 0;
             f.scale.SetIfChanged(0);
         }},
        {"zero rectangle", [](DS_FlowConstructor& f) { f.x0 = f.x1 = f.y0 = f.y1 = 0.5f; }},
        {"huge speed", [](DS_FlowConstructor& f) { f.flowSpeed = 3e38f; }},
        {"infinite speed", [inf](DS_FlowConstructor& f) { f.flowSpeed = inf; }},
        {"NaN speed", [](DS_FlowConstructor& f) { f.flowSpeed = std::nanf(""); }},
        {"huge sizes",
         [most](DS_FlowConstructor& f) {
             f.sizeMaximum = 3e38f;
             f.scale.SetIfChanged(most);
         }},
        {"huge lateral and change rate",
         [most](DS_FlowConstructor& f) {
             f.lateral.SetIfChanged(most);
             f.changeRate.SetIfChanged(most);
         }},
        {"huge view speed", [most](DS_FlowConstructor& f) { f.speed.SetIfChanged(most); }},
        {"huge fades and delays",
         [most](DS_FlowConstructor& f) {
             for (auto& b : f.bounds) {
                 b.fadeOut.SetIfChanged(most);
                 b.fadeIn.SetIfChanged(most);
                 b.delayMaximum.SetIfChanged(most);
             }
         }},
        {"unknown edge mode",
         [](DS_FlowConstructor& f) {
             for (auto& b : f.bounds) b.mode.SetIfChanged(99);
         }},
        {"NaN swing", [](DS_FlowConstructor& f) { f.swingSpeed = std::nanf(""); }},
        {"direction 0", [](DS_FlowConstructor& f) { f.direction.SetIfChanged(0); }},
        {"direction 90", [](DS_FlowConstructor& f) { f.direction.SetIfChanged(90); }},
        {"direction 180", [](DS_FlowConstructor& f) { f.direction.SetIfChanged(180); }},
        {"direction 360", [](DS_FlowConstructor& f) { f.direction.SetIfChanged(360); }},
        {"direction past any turn", [most](DS_FlowConstructor& f) { f.direction.SetIfChanged(most); }},
    };
    gfx::RecordingDevice device;
    for (const Case& c : cases) {
        for (const int orientation : {0, 1, 2, 3}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(orientation);
            DS_FlowConstructor flow;
            flow.count.SetIfChanged(8);
            flow.flowSpeed = 300;
            flow.lateral.SetIfChanged(10);
            flow.changeRate.SetIfChanged(40);
            flow.orientation.SetIfChanged(orientation);
            // Edges get modes 0, 1, 2 and 0, so every known mode is exercised alongside the
            // hostile value.
            for (std::size_t e = 0; e < 4; ++e) flow.bounds[e].mode.SetIfChanged(static_cast<std::int32_t>(e % 3));
            c.set(flow);
            auto object = flow.CreateRuntimeObject({&device, nullptr, nullptr, 64, 48});
            for (int frame = 1; frame <= 40; ++frame) object->Update(frame * 0.05);
            auto* sprites = dynamic_cast<DS_SpriteArrayObj*>(object.get());
            ASSERT_NE(sprites, nullptr);
            // A case may leave the object without a vertex buffer; then there are no corners to
            // check.
            if (!sprites->vertexBuffer) continue;
            for (const PCT& v : testing::bufferVertices(*sprites->vertexBuffer)) {
                ASSERT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
            }
        }
    }
}

} // namespace
} // namespace corvanne
