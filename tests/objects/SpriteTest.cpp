/*
 * Unit tests for sprite-array objects, their descriptions, the stored record layout and the glow
 * variant, mostly run against a RecordingDevice whose buffer contents and call log are inspected.
 * TestSprites builds real sprite-array objects and counts InitSprite calls. spriteObject downcasts
 * the result so the tests can read buffers, sprite lists and frame counters. Geometry tests check
 * index and vertex layout, extents, texture coordinates and animation timing; description tests
 * check the normalised rectangle, motion timing, swing and colour. spriteRecord writes each stored
 * version for the read test, and TestGlow drives DS_GlowingObj through its offscreen glow pass.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/Stream.h"
#include "gfx/PngWriter.h"
#include "gfx/RecordingDevice.h"
#include "objects/LayerMetrics.h"
#include "objects/SpriteObjects.h"
#include "params/Random.h"
#include "resources/DocResManager.h"
#include "scene/DS_2D_Light.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"
#include "support/StoredResources.h"

namespace corvanne {
namespace {

using gfx::RecordedCall;
using Kind = gfx::RecordedCall::Kind;
using Bytes = std::vector<std::uint8_t>;

class TestSprites : public DS_ABObj_ConstructorT<TestSprites, DS_BaseSpriteProp> {
public:
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override {
        return MakeSpriteArrayObject(*this, context);
    }
    // Counts each call and places every sprite at (10, 20), the point from which the vertex
    // positions below are checked.
    void InitSprite(SpriteParticle& sprite) override {
        ++*initCalls;
        sprite.position = {10, 20, 0};
    }
    // Held through a shared_ptr so that any copy of the description, such as the one reached
    // through Props(), counts into the same integer.
    std::shared_ptr<int> initCalls = std::make_shared<int>(0);
};

const FileLinkKey kMain{u"sprite.png", 1};
const FileLinkKey kSecond{u"second.png", 2};

// Reinterprets the raw vertex-buffer bytes as PCT vertices; integer division drops any trailing
// partial vertex, and memcpy avoids aliasing the byte storage.
std::vector<PCT> quadsOf(const gfx::VertexBuffer& buffer) {
    const auto bytes = buffer.contents();
    std::vector<PCT> out(bytes.size() / sizeof(PCT));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(PCT));
    return out;
}

// The cast is static, so it holds only because TestSprites builds its object with
// MakeSpriteArrayObject.
std::unique_ptr<DS_SpriteArrayObj> spriteObject(TestSprites& description, const ObjectContext& context) {
    return std::unique_ptr<DS_SpriteArrayObj>(
        static_cast<DS_SpriteArrayObj*>(description.CreateRuntimeObject(context).release()));
}

TEST(SpriteGeometry, BuffersHoldTwoTrianglesPerSpriteUpToTheIndexLimit) {
    gfx::RecordingDevice device;
    struct Case {
        const char* name;
        std::uint32_t count;
        std::size_t capacity;
    };
    // 16384 is the largest count whose highest index fits in 16 bits: four vertices per sprite
    // give 4 × 16384 = 65536 vertices, indices 0 to 65535, so 20000 sprites are held to 16384.
    for (const Case c : {Case{"none", 0, 0}, Case{"three", 3, 3}, Case{"at the index limit", 16384, 16384},
                         Case{"past the index limit: held to it", 20000, 16384}}) {
        SCOPED_TRACE(c.name);
        TestSprites description;
        description.count.SetIfChanged(c.count);
        auto object = spriteObject(description, {&device, nullptr});
        EXPECT_EQ(object->SpriteCapacity(), c.capacity);
        EXPECT_EQ(object->LiveCount(), c.capacity);
        EXPECT_EQ(object->vertexBuffer != nullptr, c.capacity > 0);
        if (c.capacity == 0) continue;
        const auto indices = object->indexBuffer->contents();
        ASSERT_EQ(indices.size(), 6 * c.capacity);
        // Each quad takes six indices forming two triangles over vertices b to b+3 that share the
        // b+1/b+2 edge; in the limit case b = 4 × 16383 = 65532, so the last index is 65535.
        const std::vector<std::uint16_t> lastQuad(indices.end() - 6, indices.end());
        const auto b = static_cast<std::uint16_t>(4 * (c.capacity - 1));
        EXPECT_EQ(lastQuad,
                  (std::vector<std::uint16_t>{b, std::uint16_t(b + 1), std::uint16_t(b + 2), std::uint16_t(b + 2),
                                              std::uint16_t(b + 1), std::uint16_t(b + 3)}));
        object->Update(0.1);
        // Update writes four PCT vertices per sprite, so the buffer size must be the capacity
        // times four vertices.
        EXPECT_EQ(object->vertexBuffer->contents().size(), c.capacity * 4 * sizeof(PCT)) << "quads were written";
        const auto quads = quadsOf(*object->vertexBuffer);
        // Vertex 4k+1 is corner P of sprite k (see the vertex order in TextureCoordinatesOfAQuad),
        // whose x is the spawn x of 10 minus the half width.
        EXPECT_EQ(quads[4 * (c.capacity - 1) + 1].x, 10 - object->sprites[c.capacity - 1].halfWidth) << "P of the last";
    }
}

TEST(SpriteGeometry, CountChangesKeepTheListAndReuseSprites) {
    gfx::RecordingDevice device;
    TestSprites description;
    description.count.SetIfChanged(0);
    auto object = spriteObject(description, {&device, nullptr});
    // Reads the counter through the object's own description, so the InitSprite calls made by
    // count changes are seen.
    const auto& inits = *static_cast<TestSprites&>(object->Props()).initCalls;
    EXPECT_EQ(object->vertexBuffer, nullptr) << "count 0 makes no buffers";
    struct Step {
        const char* name;
        std::uint32_t count;
        std::size_t listSize;
        int initCalls;
    };
    for (const Step s :
         {Step{"up to four: four made", 4, 4, 4}, Step{"down to two: the list is kept", 2, 4, 4},
          Step{"back to four: the kept sprites serve", 4, 4, 4}, Step{"up to six: two more made", 6, 6, 6}}) {
        SCOPED_TRACE(s.name);
        object->Props().count.SetIfChanged(s.count);
        EXPECT_EQ(object->sprites.size(), s.listSize);
        EXPECT_EQ(inits, s.initCalls);
        EXPECT_EQ(object->SpriteCapacity(), s.count);
    }
}

TEST(SpriteGeometry, SpriteExtentFollowsTheImageAspect) {
    struct Case {
        const char* name;
        float aspect;
        bool strip;
        float halfWidth, halfHeight;
    };
    // The larger half extent is c = 10 and the other is c divided by the aspect factor, so aspect
    // 2 gives 5 by 10 and aspect 0.5 gives 10 by 5. In a strip of four, each frame is a quarter of
    // the image width, so 0.5 × 4 = 2 and the result matches the aspect-2 case.
    for (const Case c : {Case{"aspect 2", 2, false, 5, 10}, Case{"aspect 0.5", 0.5f, false, 10, 5},
                         Case{"aspect 0.5 as a strip of four frames", 0.5f, true, 5, 10}}) {
        SCOPED_TRACE(c.name);
        TestSprites description;
        description.scale.SetIfChanged(20); // size 1: c = 10
        description.stripAnimation = c.strip;
        description.stripFrames = 4;
        const SpriteParticle s = description.MakeSprite(c.aspect);
        EXPECT_FLOAT_EQ(s.halfWidth, c.halfWidth);
        EXPECT_FLOAT_EQ(s.halfHeight, c.halfHeight);
    }
}

TEST(SpriteGeometry, TextureCoordinatesOfAQuad) {
    gfx::RecordingDevice device;
    struct Case {
        const char* name;
        bool flipU, flipV, strip;
        // u, v at P, P + X, P + Y, P + X + Y
        std::array<std::array<float, 2>, 4> uv;
    };
    const std::vector<Case> cases = {
        {"default", false, false, false, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}},
        {"flip u", true, false, false, {{{1, 0}, {0, 0}, {1, 1}, {0, 1}}}},
        {"flip v", false, true, false, {{{0, 1}, {1, 1}, {0, 0}, {1, 0}}}},
        {"strip of four, first frame", false, false, true, {{{0, 0}, {0.25f, 0}, {0, 1}, {0.25f, 1}}}},
    };
    // A strip of four frames narrows u to its first quarter, 0 to 0.25, while v keeps the full
    // range; the flips swap the ends of u or of v.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSprites description;
        description.flipU.SetIfChanged(c.flipU);
        description.flipV.SetIfChanged(c.flipV);
        description.stripAnimation = c.strip;
        description.stripFrames = 4;
        auto object = spriteObject(description, {&device, nullptr});
        object->Update(0.1);
        const auto quad = quadsOf(*object->vertexBuffer);
        ASSERT_EQ(quad.size(), 4u);
        const SpriteParticle& s = object->sprites[0];
        const float left = 10 - s.halfWidth, top = 20 - s.halfHeight;
        // Vertex order: P + Y, P, P + X + Y, P + X.
        const int vertexOf[4] = {1, 3, 0, 2};
        for (int corner = 0; corner < 4; ++corner) {
            const PCT& v = quad[static_cast<std::size_t>(vertexOf[corner])];
            EXPECT_FLOAT_EQ(v.u, c.uv[static_cast<std::size_t>(corner)][0]) << corner;
            EXPECT_FLOAT_EQ(v.v, c.uv[static_cast<std::size_t>(corner)][1]) << corner;
        }
        // Vertex 1 (P) sits at the spawn point less the half extents, and vertex 2 (P + X + Y) is
        // one full width and height away from it.
        EXPECT_FLOAT_EQ(quad[1].x, left);
        EXPECT_FLOAT_EQ(quad[1].y, top);
        EXPECT_FLOAT_EQ(quad[2].x, left + 2 * s.halfWidth);
        EXPECT_FLOAT_EQ(quad[2].y, top + 2 * s.halfHeight);
        // The default colour with no transparency gives opaque white.
        EXPECT_EQ(quad[0].color, 0xFFFFFFFFu);
    }
}

TEST(SpriteGeometry, StripFramesAdvanceWithMotionTimeAtTheStripRate) {
    gfx::RecordingDevice device;
    struct Case {
        const char* name;
        float rate;
        unsigned frameAfterOneSecond;
    };
    // 100 updates of 0.01 s reach one second of motion time; at 2.5 frames a second the strip has
    // passed 2.5 frames and the index keeps the whole part, 2, while rate 0 never leaves frame 0.
    for (const Case c : {Case{"rate 0: the first frame stays", 0, 0}, Case{"2.5 frames a second", 2.5f, 2}}) {
        SCOPED_TRACE(c.name);
        TestSprites description;
        description.stripAnimation = true;
        description.stripFrames = 4;
        description.stripRate = c.rate;
        auto object = spriteObject(description, {&device, nullptr});
        for (int frame = 1; frame <= 100; ++frame) object->Update(frame * 0.01);
        EXPECT_EQ(object->stripFrame, c.frameAfterOneSecond);
    }
}

TEST(SpriteGeometry, AnimatedTextureFramesLastTheirDurationAtTheTextureSpeed) {
    gfx::RecordingDevice device;
    const gfx::Image frame = corvanne::testing::solidImage(4, 4, 0xFFFFFFFF);
    testing::StoredResources stored;
    // Three frames of 0.1 s each change ten times a second at textureSpeed 100, and 200 doubles
    // that to twenty; the tolerance of one absorbs a change that falls right on the last step.
    stored.pictures[kMain] = {{frame, frame, frame}, {0.1f, 0.1f, 0.1f}};
    auto resources = testing::resourceManager(&device, stored);
    struct Case {
        const char* name;
        std::uint32_t speed;
        int changesInOneSecond;
    };
    for (const Case c : {Case{"normal speed", 100, 10}, Case{"double speed", 200, 20}}) {
        SCOPED_TRACE(c.name);
        TestSprites description;
        description.mainImage.SetKey(kMain);
        description.textureSpeed.SetIfChanged(c.speed);
        auto object = spriteObject(description, {&device, resources.get()});
        int changes = 0;
        std::size_t last = object->Textures().frame;
        // Steps of 1 ms over one second, counting each time the texture frame index differs from
        // the last one seen.
        for (int f = 1; f <= 1000; ++f) {
            object->Update(f * 0.001);
            if (object->Textures().frame != last) ++changes, last = object->Textures().frame;
        }
        EXPECT_NEAR(changes, c.changesInOneSecond, 1);
    }
}

TEST(SpriteArrayObj, SecondTexturePassIsAdditiveOnlyForBlendModeOne) {
    gfx::RecordingDevice device(64, 64);
    const gfx::Image white = corvanne::testing::solidImage(4, 4, 0xFFFFFFFF);
    auto resources = testing::managerWithPictures(&device, {{kMain, white}, {kSecond, white}});
    DS_2D_Light layer;
    layer.SetContext({&device, resources.get()});
    layer.CreateDeviceObjects();
    layer.Resize(64, 64);
    struct Case {
        const char* name;
        int blend;
        bool second;
        std::vector<gfx::BlendFactor> destinations; // per draw
    };
    using gfx::BlendFactor;
    // Expected destination factor of each draw: InvSrcAlpha is ordinary alpha blending and One
    // adds to the target. With one texture, modes 1 and 2 draw additively; with a second texture,
    // only mode 1 makes the second pass additive, and its first pass stays alpha-blended.
    const std::vector<Case> cases = {
        {"mode 0, one texture", 0, false, {BlendFactor::InvSrcAlpha}},
        {"mode 1, one texture", 1, false, {BlendFactor::One}},
        {"mode 2, one texture", 2, false, {BlendFactor::One}},
        {"mode 0, second texture", 0, true, {BlendFactor::InvSrcAlpha, BlendFactor::InvSrcAlpha}},
        {"mode 1, second texture", 1, true, {BlendFactor::InvSrcAlpha, BlendFactor::One}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSprites description;
        description.mainImage.SetKey(kMain);
        if (c.second) description.secondImage.SetKey(kSecond);
        description.blendMode.SetIfChanged(c.blend);
        description.count.SetIfChanged(2);
        auto object = spriteObject(description, {&device, resources.get()});
        object->Update(0.1);
        // Clears the log after Update so that only the calls made by Render are examined.
        device.clearCalls();
        object->Render(layer);
        // Each draw's blend is the last one set before it.
        std::vector<gfx::BlendFactor> seen;
        // Tracks the blend state in force, since a draw uses whichever SetBlend came last before
        // it.
        gfx::BlendState state;
        for (const auto& call : device.calls()) {
            if (call.kind == Kind::SetBlend) state = call.blend;
            if (call.kind != Kind::DrawIndexedPrimitive) continue;
            seen.push_back(state.dst);
            EXPECT_TRUE(state.enabled);
            EXPECT_EQ(call.count, 4u);
        }
        EXPECT_EQ(seen, c.destinations);
        // Render must leave blending switched off on the device so that later draws are not
        // blended.
        EXPECT_FALSE(device.blend().enabled) << "blending is off afterwards";
    }
}

// ---- Descriptions ----------------------------------------------------------------------------

TEST(ViewObjCtrl, NormalisedRectangleFollowsThePixelEdgesAndBack) {
    // The pixel edges and the normalised fractions are kept in step: right 150 of width 200 gives
    // x1 = 0.75, and top 25 of height 100 gives y0 = 0.25. Relayout to 400 by 300 turns the
    // fractions back into pixels, 0.75 × 400 = 300 and 0.25 × 300 = 75, and leaves x1 unchanged.
    TestSprites description;
    description.SetSceneSize(200, 100);
    description.rectangle.right.SetIfChanged(150);
    description.rectangle.top.SetIfChanged(25);
    EXPECT_FLOAT_EQ(description.x1, 0.75f);
    EXPECT_FLOAT_EQ(description.y0, 0.25f);

    gfx::RecordingDevice device;
    auto object = spriteObject(description, {&device, nullptr});
    object->Relayout(400, 300);
    EXPECT_EQ(object->Props().rectangle.right.Get(), 300);
    EXPECT_EQ(object->Props().rectangle.top.Get(), 75);
    EXPECT_FLOAT_EQ(object->Props().x1, 0.75f);
}

TEST(ViewObjCtrl, MotionStepIsCappedAndScaledBySpeed) {
    TestSprites description;
    description.speed.SetIfChanged(100);
    struct Step {
        double t;
        float frameStep, clamped;
    };
    // Each step passes a scene time, and clampedFrameTime is the gap since the previous time,
    // capped at 0.1 s: 0.05 after time 0, 0.1 for the 3-second jump, and 0.05 when time goes back
    // from 3.05 to 3.0.
    for (const Step s : {Step{0.05, 0.1f, 0.05f}, Step{3.05, 0.4f, 0.1f}, Step{3.0, 0.1f, 0.05f}}) {
        SCOPED_TRACE(s.t);
        description.AdvanceMotion(s.t);
        EXPECT_NEAR(description.frameStep, s.frameStep, 1e-6);
        EXPECT_NEAR(description.clampedFrameTime, s.clamped, 1e-6);
    }
    // 0.6 is the sum of the three frame steps, 0.1 + 0.4 + 0.1, so motionTime accumulates
    // frameStep rather than the clamped time.
    EXPECT_NEAR(description.motionTime, 0.6f, 1e-6);
}

TEST(BaseSpriteProp, SwingBouncesBetweenItsLimits) {
    TestSprites description;
    description.swingMinimum = 0.5f;
    description.swingMaximum = 1.0f;
    description.frameStep = 0.1f;
    SpriteParticle s;
    s.swing = 0.95f;
    s.swingSpeed = 1;
    // Moving up by speed 1 × frameStep 0.1 takes 0.95 to 1.05, past the maximum, so the swing is
    // held at 1.0 and the speed turns to −1.
    description.SwingStep(s, true);
    EXPECT_FLOAT_EQ(s.swing, 1.0f);
    EXPECT_FLOAT_EQ(s.swingSpeed, -1);
    s.swing = 0.55f;
    // Moving down by 0.1 takes 0.55 to 0.45, below the minimum, so the swing is held at 0.5, the
    // speed turns to +1, and the sprite is respawned through InitSprite, which puts x back to 10.
    description.SwingStep(s, true);
    EXPECT_FLOAT_EQ(s.swing, 0.5f);
    EXPECT_FLOAT_EQ(s.swingSpeed, 1);
    EXPECT_EQ(*description.initCalls, 1) << "respawned at the bottom";
    EXPECT_EQ(s.position.x, 10);
}

TEST(BaseSpriteProp, SpriteColourTakesOpacityAndSwing) {
    TestSprites description;
    description.colour.SetIfChanged(0x00336699); // COLORREF: red 0x99, green 0x66, blue 0x33
    struct Case {
        const char* name;
        std::uint32_t transparency;
        float swing;
        gfx::Color expected;
    };
    // A COLORREF is stored as blue, green, red, so 0x00336699 becomes ARGB 0xFF996633. Alpha is
    // 255 scaled by the opacity and by the swing clamped to 1: transparency 50 or swing 0.5 each
    // give 127.5, kept as 0x7F, and swing 2 counts as 1.
    for (const Case c : {Case{"opaque", 0, 1, 0xFF996633}, Case{"half transparent", 50, 1, 0x7F996633},
                         Case{"half swing", 0, 0.5f, 0x7F996633}, Case{"swing above one: clamped", 0, 2, 0xFF996633}}) {
        SCOPED_TRACE(c.name);
        description.transparency.SetIfChanged(c.transparency);
        EXPECT_EQ(description.SpriteColour(c.swing), c.expected);
    }
}

// The sprite level's own bytes after its base levels, as stored at `version`.
Bytes spriteRecord(int version) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    // The base levels come first: the view-object header, six rectangle edges, four normalised
    // fractions, a flag and the speed, then the object level with its name and depth.
    testing::writeLevelHeader(w, u"DS_ViewObjCtrl", 2);
    for (std::int32_t edge : {10, 190, 5, 95, 0, 0}) w.Write(edge);
    for (float f : {0.05f, 0.95f, 0.05f, 0.95f}) w.Write(f);
    w.Write(false);
    w.Write(std::uint32_t{75}); // speed
    testing::writeObjectLevel(w, u"Fish", 120);
    w.Write(std::uint32_t{12}); // count
    // Before version 3 a word follows the count, and the read test expects speed 60 instead of 75
    // for those versions, so the reader takes this word as the speed.
    if (version < 3) w.Write(std::uint32_t{60});
    w.Write(std::uint32_t{30}); // scale
    // Transparency 20 is later read as Opacity 204, which is 255 × 0.8.
    w.Write(std::uint32_t{20}); // transparency
    w.Write(std::uint32_t{1});  // blend mode
    w.Write(std::int32_t{0x00FF8000});
    for (float f : {0.5f, 0.2f, 0.9f, 1.0f, 2.0f}) w.Write(f);
    // Version 1 stores its frames inline: a count of 2, two named frames and an empty one. Later
    // versions store two name-and-number keys instead, the first equal to kMain and the second
    // empty.
    if (version == 1) {
        w.Write(std::int32_t{2});
        DS_FileData frame;
        frame.name = u"f.png";
        frame.data = {1, 2, 3};
        w.Write(frame);
        w.Write(frame);
        w.Write(DS_FileData{});
    } else {
        w.Write(ds_string(u"sprite.png"));
        w.Write(std::uint64_t{1});
        w.Write(ds_string(u""));
        w.Write(std::uint64_t{0});
    }
    w.Write(std::uint32_t{1});
    w.Write(0.0f);
    w.Write(std::uint32_t{4}); // strip frames
    w.Write(3.0f);             // strip rate
    w.Write(true);
    // Version 1 ends with two frame durations and has none of the fields that later versions
    // append.
    if (version == 1) {
        w.Write(std::int32_t{2});
        w.Write(0.1f);
        w.Write(0.2f);
        return bytes;
    }
    // Each later version appends words: version 4 the texture source, version 5 two words (the
    // first is read as flipV), version 6 the frame-change-only flag, and version 7 the texture
    // speed 200, read back as a scale of 2.0.
    if (version > 3) w.Write(std::uint32_t{1});
    if (version > 4) {
        w.Write(std::uint32_t{1});
        w.Write(std::uint32_t{0});
    }
    if (version > 5) w.Write(std::uint32_t{1});
    if (version > 6) w.Write(std::uint32_t{200});
    return bytes;
}

TEST(BaseSpriteProp, EveryVersionReadsExactlyItsLayout) {
    for (int version : {1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(version);
        const Bytes bytes = spriteRecord(version);
        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        TestSprites d;
        d.transfer(ar, version);
        // An empty buffer afterwards proves that the reader consumed exactly the bytes of that
        // version's layout, no more and no fewer.
        EXPECT_EQ(buffer.remaining(), 0u);
        EXPECT_EQ(d.rectangle.right.Get(), 190);
        EXPECT_FLOAT_EQ(d.x1, 0.95f);
        EXPECT_EQ(d.speed.Get(), version < 3 ? 60u : 75u);
        EXPECT_EQ(d.name, u"Fish");
        EXPECT_EQ(d.depth.Get(), 120u);
        EXPECT_EQ(d.count.Get(), 12u);
        EXPECT_EQ(d.Opacity(), 204);
        EXPECT_EQ(d.colour.Get(), 0x00FF8000u);
        EXPECT_FLOAT_EQ(d.sizeMaximum, 2.0f);
        EXPECT_EQ(d.stripFrames, 4u);
        EXPECT_TRUE(d.stripAnimation);
        EXPECT_EQ(d.HasInlineTextures(), version == 1);
        EXPECT_EQ(d.inlineDurations.size(), version == 1 ? 2u : 0u);
        EXPECT_EQ(d.mainImage.Key(), version == 1 ? FileLinkKey{} : kMain);
        EXPECT_EQ(d.textureSource, version > 3 ? 1u : 0u);
        EXPECT_EQ(d.flipV.Get(), version > 4 ? 1 : 0);
        EXPECT_EQ(d.quadsOnFrameChangeOnly.Get(), version > 5 ? 1 : 0);
        EXPECT_FLOAT_EQ(d.textureSpeed.Scaled(), version > 6 ? 2.0f : 1.0f);
        // Writing is checked only at the current version, where it must reproduce the input bytes
        // exactly.
        if (version == DS_BaseSpriteProp::kVersion) {
            Bytes written;
            DS_IOF_W out(written);
            BinaryArchive writer(out);
            d.transfer(writer, version);
            EXPECT_EQ(written, bytes);
        }
    }
}

// ---- Effect-driven sprites -------------------------------------------------------------------

class TestGlow : public DS_ABObj_ConstructorT<TestGlow, DS_BaseSpriteProp>, public DS_EffectSpriteDescription {
public:
    // Returns nothing, because the test hands this description to DS_GlowingObj directly.
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext&) const override { return nullptr; }
    void LoadEffect(const ObjectContext& context) override { effect = context.device->createEffect("TestGlow"); }
    gfx::Effect* SpriteEffect() const override { return effect.get(); }
    // COLORREF red; the glow shader receives it with the strength as alpha, {1, 0, 0, 0.5}.
    std::uint32_t GlowColour() const override { return 0x000000FF; } // red
    float GlowStrength() const override { return 0.5f; }
    std::shared_ptr<gfx::Effect> effect;
};

TEST(GlowingObj, DrawsTheGlowOffscreenThenBlendsItOverTheSceneThenTheSprites) {
    gfx::RecordingDevice device(64, 64);
    device.setAcceptUnregisteredEffects(true);
    const gfx::Image white = corvanne::testing::solidImage(4, 4, 0xFFFFFFFF);
    const FileLinkKey kGlow{u"glow.png", 2};
    auto resources = testing::managerWithPictures(&device, {{kMain, white}, {kGlow, white}});
    DS_2D_Light layer;
    layer.SetContext({&device, resources.get()});
    layer.BackgroundImage().SetKey(kMain);
    layer.CreateDeviceObjects();
    layer.Resize(64, 64);
    // An image the document does not hold leaves its passes out instead of drawing black.
    const struct {
        const char* name;
        int blend;
        bool glowPicture, spritePicture;
        std::vector<std::string> techniques;
    } cases[] = {
        {"normal", 0, true, true, {"Blend_Max", "Blend_Normal", "Common"}},
        {"screen", 1, true, true, {"Blend_Max", "Blend_Screen", "Common"}},
        {"no glow picture", 0, false, true, {"Common"}},
        {"no sprite picture", 0, true, false, {"Blend_Max", "Blend_Normal"}},
        {"no pictures", 0, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGlow description;
        description.count.SetIfChanged(3);
        description.blendMode.SetIfChanged(c.blend);
        if (c.spritePicture) description.mainImage.SetKey(kMain);
        if (c.glowPicture) description.secondImage.SetKey(kGlow);
        // make_unique copies the description, so each case's object starts from that case's
        // settings.
        DS_GlowingObj object(std::make_unique<TestGlow>(description), {&device, resources.get()});
        object.Update(0.1);
        // The glow pass redraws the scene from its copy; without it no copy may be taken.
        EXPECT_EQ(object.NeedsSceneCopy(), c.glowPicture);
        object.SetVisible(false);
        EXPECT_FALSE(object.NeedsSceneCopy()) << "hidden";
        object.SetVisible(true);
        device.clearCalls();
        object.Render(layer);

        // Expected techniques in order: Blend_Max for the offscreen glow pass, the normal or
        // screen blend over the scene, then Common for the sprites themselves. A missing glow
        // picture drops the first two; a missing sprite picture drops the last.
        std::vector<std::string> techniques;
        std::vector<bool> toBackBuffer;
        for (const auto& call : device.calls()) {
            if (call.kind == Kind::EffectSetTechnique) techniques.push_back(call.name);
            // A null texture marks the back buffer, so with a glow picture the target goes
            // offscreen first and then back.
            if (call.kind == Kind::SetRenderTarget) toBackBuffer.push_back(call.texture == nullptr);
            if (call.kind == Kind::EffectSetParameter && call.name == "BlendColor") {
                EXPECT_EQ(call.floats, (std::vector<float>{1, 0, 0, 0.5f}));
            }
        }
        EXPECT_EQ(techniques, c.techniques);
        const std::vector<bool> expectedTargets = c.glowPicture ? std::vector<bool>{false, true} : std::vector<bool>{};
        EXPECT_EQ(toBackBuffer, expectedTargets);
        // One indexed draw per sprite pass: the glow pass if the glow picture exists, and the
        // sprite pass if the sprite picture exists.
        const std::size_t spritePasses = (c.glowPicture ? 1u : 0u) + (c.spritePicture ? 1u : 0u);
        EXPECT_EQ(device.callsOf(Kind::DrawIndexedPrimitive).size(), spritePasses);
        EXPECT_EQ(device.callsOf(Kind::DrawPrimitive).size(), c.glowPicture ? 1u : 0u)
            << "the blend over the background quad";
        // Width 64 afterwards shows the layer's view is restored once the offscreen target is
        // popped.
        EXPECT_EQ(layer.View().layerWidth, 64) << "the target size was popped";
    }
}

} // namespace
} // namespace corvanne
