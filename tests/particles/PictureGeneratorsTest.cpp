/*
 * Tests four picture generators: the plant, the frame animation, the radial rays and the animated
 * font. Builder functions write each record's bytes in stored order, so readRecord can load them
 * and writeRecord's output can be compared with the input. Runtime tests wrap a description in
 * GeneratorRun and read back the particle vertices from its batches, through batchVertices or the
 * Rays helper. They also drive AnimateParticles or BuildRays by hand and render into a
 * RecordingLayer to count draws and check bound textures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "document/Archive.h"
#include "document/LoadError.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "particles/PictureGenerators.h"
#include "particles/GeneratorTestSupport.h"
#include "support/DocumentBuilders.h"
#include "support/TestLayers.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::batchVertices;
using testing::GeneratorRun;
using testing::readRecord;
using testing::writeRecord;

// The position is (40, 30, 0), which the plant test and the font layout both read back.
void writeStaticLevels(DS_IOF_W& w, std::u16string_view effect = u"", std::uint64_t effectNumber = 0) {
    testing::writeLevelHeader(w, u"DS_StaticGenerator", 1);
    for (float f : {40.0f, 30.0f, 0.0f}) w.Write(f);
    testing::writeGeneratorLevels(w, {.textures = {{u"picture.png", 1}},
                                      .effect = std::u16string(effect),
                                      .effectNumber = effectNumber,
                                      .colour1 = 0x00336699,
                                      .name = u"Picture"});
}

// Four corners follow: (10,20), (10,60), (30,20) and (30,60). Version 1 adds two floats that
// reading drops, so only version 2 bytes can be written back unchanged.
void writeRectLevel(DS_IOF_W& w, int version, std::u16string_view effect = u"", std::uint64_t effectNumber = 0) {
    testing::writeLevelHeader(w, u"DS_SingleRectGN", version);
    for (float f : {10.0f, 20.0f, 0.0f, 10.0f, 60.0f, 0.0f, 30.0f, 20.0f, 0.0f, 30.0f, 60.0f, 0.0f}) w.Write(f);
    if (version < 2) {
        w.Write(1.5f);
        w.Write(2.5f);
    }
    writeStaticLevels(w, effect, effectNumber);
}

// Four unsigned values, read back scaled as checked in the record test, come before the rectangle
// level.
Bytes plantRecord(int rectVersion) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    for (std::uint32_t v : {50u, 5u, 100u, 25u}) w.Write(v);
    writeRectLevel(w, rectVersion);
    return bytes;
}

Bytes animationRecord(std::int32_t reverse) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    w.Write(std::uint32_t{100});
    w.Write(reverse);
    // The common program the class names when a document leaves the link empty.
    writeRectLevel(w, 2, u"common_res.dll", 116);
    return bytes;
}

// The tests vary the ray count, the random flag, the shortest factor, the rotation mode and the
// ray length. All other fields are fixed, and the shortest factor 50 reads as 0.5.
Bytes raysRecord(std::uint32_t n, std::int32_t random, std::uint32_t shortest = 50, std::int32_t mode = 0,
                 std::uint32_t length = 20) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    w.Write(length);
    w.Write(std::uint32_t{4});
    w.Write(n);
    w.Write(std::int32_t{0});
    w.Write(random);
    w.Write(std::uint32_t{1234});
    w.Write(shortest);
    w.Write(std::uint32_t{50});
    w.Write(mode);
    w.Write(std::uint32_t{0});
    w.Write(std::uint32_t{50});
    writeStaticLevels(w);
    return bytes;
}

// One character-to-glyph pair of the font's character map.
struct MapEntry {
    char16_t character;
    std::int32_t glyph;
};

// claimedEntries overrides the written entry count, so a test can claim more entries, or a
// negative number, than actually follow. Each glyph picture is a name plus a number.
Bytes fontRecord(const std::vector<MapEntry>& map, std::optional<std::int32_t> claimedEntries = {}, int glyphs = 2) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    w.Write(ds_string(u"AB\nA"));
    for (std::uint32_t v : {100u, 100u, 2u, 3u, 8u}) w.Write(v);
    w.Write(std::int32_t{1});
    w.Write(claimedEntries.value_or(static_cast<std::int32_t>(map.size())));
    for (const MapEntry& e : map) {
        w.Write(e.character);
        w.Write(e.glyph);
    }
    w.Write(std::int32_t{glyphs});
    for (int i = 0; i < glyphs; ++i) {
        w.Write(ds_string(u"glyph.png"));
        w.Write(std::uint64_t(10 + i));
    }
    writeStaticLevels(w);
    return bytes;
}

TEST(PictureGeneratorRecords, EveryVersionLoadsAndTheCurrentWritesBack) {
    struct Case {
        const char* name;
        int rectVersion;
    };
    for (const Case& c : {Case{"rectangle version 1: two floats dropped", 1}, Case{"rectangle version 2", 2}}) {
        SCOPED_TRACE(c.name);
        // Seeded with 99 so that zero proves readRecord consumed every byte.
        std::size_t left = 99;
        DS_Plant plant = readRecord<DS_Plant>(plantRecord(c.rectVersion), &left);
        EXPECT_EQ(left, 0u);
        EXPECT_FLOAT_EQ(plant.clock.Scaled(), 1.0f);
        EXPECT_FLOAT_EQ(plant.frequency.Scaled(), 0.5f);
        EXPECT_FLOAT_EQ(plant.swayMagnitude.Scaled(), 0.2f);
        EXPECT_FLOAT_EQ(plant.bendMagnitude.Scaled(), 0.05f);
        EXPECT_EQ(plant.rectangle.corners[3].Get(), (Vec3{30, 60, 0}));
        EXPECT_EQ(plant.position.Get(), (Vec3{40, 30, 0}));
    }
    DS_Plant plant = readRecord<DS_Plant>(plantRecord(2));
    EXPECT_EQ(writeRecord(plant), plantRecord(2));
    DS_StaticAnimation animation = readRecord<DS_StaticAnimation>(animationRecord(1));
    EXPECT_EQ(animation.reverse.Get(), 1);
    EXPECT_EQ(writeRecord(animation), animationRecord(1));
    DS_RadialRays rays = readRecord<DS_RadialRays>(raysRecord(6, 1));
    EXPECT_EQ(rays.rayCount.Get(), 6u);
    EXPECT_FLOAT_EQ(rays.shortestRay.Scaled(), 0.5f);
    EXPECT_EQ(writeRecord(rays), raysRecord(6, 1));
    const Bytes font = fontRecord({{u'A', 0}, {u'B', 1}});
    DS_AnimatedFont lettering = readRecord<DS_AnimatedFont>(font);
    EXPECT_EQ(lettering.text.Get(), u"AB\nA");
    ASSERT_EQ(lettering.characterMap.size(), 2u);
    EXPECT_EQ(lettering.glyphImages.size(), 2u);
    EXPECT_EQ(writeRecord(lettering), font);
    // A new frame animation names the common program.
    EXPECT_EQ(DS_StaticAnimation().effect.Key().number, 116);
}

// A bad character map must raise a LoadError whose message names the problem. Any other exception
// escapes the try block and fails the test, and reading without any exception is reported by
// ADD_FAILURE.
TEST(AnimatedFontRecord, AMapThatDoesNotFitFailsCleanly) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"characters out of order", fontRecord({{u'B', 1}, {u'A', 0}}), "ascending"},
        {"the same character twice", fontRecord({{u'A', 0}, {u'A', 1}}), "ascending"},
        {"more entries than bytes", fontRecord({{u'A', 0}}, 100000), "characterMap"},
        {"a negative count", fontRecord({{u'A', 0}}, -3), "characterMap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readRecord<DS_AnimatedFont>(c.bytes);
            ADD_FAILURE() << "a map that does not fit was read";
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(SingleRect, CornersTextureCoordinatesAndStrips) {
    struct Case {
        const char* name;
        int flipH, flipV;
        float u0, v0; // texture coordinates at corner 0
    };
    // u0 and v0 are the texture coordinates expected at corner 0: a horizontal flip moves u to 1,
    // a vertical flip moves v to 1.
    const Case cases[] = {{"as stored", 0, 0, 0, 0}, {"flipped across", 1, 0, 1, 0}, {"flipped up", 0, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DS_StaticAnimation description = readRecord<DS_StaticAnimation>(animationRecord(0));
        description.flipHorizontal.SetIfChanged(c.flipH);
        description.flipVertical.SetIfChanged(c.flipV);
        GeneratorRun<DS_StaticAnimation> field(description, 64, 64);
        const auto& batch = field.runtime->Batches().at(0);
        ASSERT_EQ(batch.count, 1u);
        const std::vector<PCT> v = batchVertices(batch);
        // Vertices as every particle quad: corners 1, 0, 3, 2.
        const float corners[4][2] = {{10, 60}, {10, 20}, {30, 60}, {30, 20}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].x, corners[i][0]);
            EXPECT_EQ(v[i].y, corners[i][1]);
        }
        // Vertex 1 is corner 0 and vertex 2 is corner 3, the opposite corner, so their texture
        // coordinates are complements.
        EXPECT_EQ(v[1].u, c.u0) << "corner 0";
        EXPECT_EQ(v[1].v, c.v0);
        EXPECT_EQ(v[2].u, 1.0f - c.u0) << "corner 3";
        EXPECT_EQ(v[2].v, 1.0f - c.v0);
    }
    // The plant is cut into strips that together make the same rectangle.
    GeneratorRun<DS_Plant> plant(readRecord<DS_Plant>(plantRecord(2)), 64, 64);
    const auto& strips = plant.runtime->Batches().at(0);
    ASSERT_EQ(strips.count, DS_Plant::kStrips);
    const std::vector<PCT> v = batchVertices(strips);
    EXPECT_EQ(v[1].y, 20.0f);
    EXPECT_NEAR(v[4 * (DS_Plant::kStrips - 1) + 2].y, 60.0f, 1e-4f);
    EXPECT_NEAR(v[4 * (DS_Plant::kStrips - 1) + 2].v, 1.0f, 1e-6f);
    // Each strip's corner 0 (vertex 1) must equal the previous strip's vertex 0, so the strips
    // abut.
    for (std::size_t s = 1; s < DS_Plant::kStrips; ++s) EXPECT_EQ(v[4 * s + 1].y, v[4 * (s - 1)].y) << "no gaps";
}

TEST(StaticAnimation, ReverseShowsFrameZeroThenTheLast) {
    gfx::RecordingDevice device;
    struct Case {
        const char* name;
        std::int32_t reverse;
        std::size_t frames;
        std::vector<std::size_t> seen;
    };
    // Five calls 0.15 s apart step through 0.1 s frames. Reverse starts at frame 0 and then counts
    // down from the last frame, and with no frames the index stays at 0.
    const Case cases[] = {{"forward", 0, 4, {0, 1, 2, 3, 0}},
                          {"reverse", 1, 4, {0, 3, 2, 1, 0}},
                          {"reverse without frames", 1, 0, {0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorRun<DS_StaticAnimation> field(readRecord<DS_StaticAnimation>(animationRecord(c.reverse)), 64, 64);
        TextureSet set;
        for (std::size_t i = 0; i < c.frames; ++i) {
            set.textures.push_back(device.createTexture(gfx::TextureDesc{4, 4}));
            set.frameTimes.push_back(0.1f);
        }
        field.generator->loadedTextures = {set};
        std::vector<std::size_t> seen;
        for (int k = 0; k < 5; ++k) {
            field.generator->AnimateParticles(0.15 * k, *field.runtime);
            seen.push_back(field.generator->loadedTextures[0].frame);
        }
        EXPECT_EQ(seen, c.seen);
        testing::RecordingLayer layer{field.device};
        field.object->Render(layer);
        // The record names an effect, yet the picture is drawn in one plain range when a frame
        // exists, and not at all otherwise.
        EXPECT_EQ(layer.ranges.size(), c.frames > 0 ? 1u : 0u) << "no effect: straight, and only with a frame";
    }
}

// A ray as measured from its quad: the distance from base to tip and the direction in radians.
struct Ray {
    float length, angle;
};

// The base is the midpoint of each quad's first two vertices and the tip the midpoint of its last
// two. For example, a base of (32,32) and a tip of (52,32) give length 20 and angle 0.
std::vector<Ray> Rays(const DS_ParticlesObj& runtime) {
    std::vector<Ray> rays;
    const std::vector<PCT> v = batchVertices(runtime.Batches().at(0));
    for (std::size_t q = 0; q * 4 < v.size(); ++q) {
        const PCT* quad = &v[4 * q];
        const float baseX = (quad[0].x + quad[1].x) / 2, baseY = (quad[0].y + quad[1].y) / 2;
        const float tipX = (quad[2].x + quad[3].x) / 2, tipY = (quad[2].y + quad[3].y) / 2;
        EXPECT_TRUE(std::isfinite(tipX) && std::isfinite(tipY));
        rays.push_back({std::hypot(tipX - baseX, tipY - baseY), std::atan2(tipY - baseY, tipX - baseX)});
    }
    return rays;
}

TEST(RadialRays, EvenRaysWithoutRandomAndTheSharedGeneratorUntouched) {
    // Seeding the shared generator first lets the check at the end detect whether BuildRays drew
    // from it or reseeded it.
    RandomSeed(1);
    GeneratorRun<DS_RadialRays> field(readRecord<DS_RadialRays>(raysRecord(4, 0)), 64, 64);
    field.generator->BuildRays(*field.runtime);
    const std::vector<Ray> rays = Rays(*field.runtime);
    ASSERT_EQ(rays.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rays[i].length, 20.0f, 1e-4f);
        const float expected = static_cast<float>(i) * std::numbers::pi_v<float> / 2;
        // remainder wraps the difference into [-pi, pi], so angles that differ by a full turn
        // compare as equal.
        EXPECT_NEAR(std::remainder(rays[i].angle - expected, 2 * std::numbers::pi_v<float>), 0.0f, 1e-5f);
    }
    EXPECT_EQ(RandomNext(), 41) << "the shared generator was neither drawn nor reseeded";
}

// Reseeding and drawing from the shared generator between builds must not change the rays, so
// random rays do not depend on the shared generator's state.
TEST(RadialRays, RandomRaysRepeatFromTheSeed) {
    GeneratorRun<DS_RadialRays> field(readRecord<DS_RadialRays>(raysRecord(6, 1)), 64, 64);
    field.generator->BuildRays(*field.runtime);
    const std::vector<Ray> first = Rays(*field.runtime);
    RandomSeed(99);
    RandomNext();
    field.generator->BuildRays(*field.runtime);
    const std::vector<Ray> second = Rays(*field.runtime);
    ASSERT_EQ(first.size(), 6u);
    bool varied = false;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(first[i].length, second[i].length);
        EXPECT_EQ(first[i].angle, second[i].angle);
        // A shortest factor of 0.5 of length 20 bounds each ray to [10, 20]. varied requires at
        // least one ray to differ from 20 by more than 0.5.
        EXPECT_GE(first[i].length, 10.0f - 1e-3f) << "no shorter than half";
        EXPECT_LE(first[i].length, 20.0f + 1e-3f);
        varied = varied || std::abs(first[i].length - 20.0f) > 0.5f;
    }
    EXPECT_TRUE(varied);
}

// Each case checks the number of quads BuildRays returns. An out-of-range shortest factor clamps,
// a uint32-max ray count is capped at kMaxRays, and an unknown rotation mode leaves the angle at
// 0. No ray may exceed length 20 or be non-finite.
TEST(RadialRays, HostileCountsFactorsAndModes) {
    struct Case {
        const char* name;
        std::uint32_t n;
        std::int32_t random;
        std::uint32_t shortest;
        std::int32_t mode;
        std::uint32_t length;
        std::size_t quads;
    };
    const Case cases[] = {
        {"no rays", 0, 0, 50, 0, 20, 0},
        {"no rays, random", 0, 1, 50, 0, 20, 0},
        {"shortest factor above 100 clamps to 0", 8, 1, 250, 0, 20, 8},
        {"zero-length rays", 8, 1, 100, 0, 0, 8},
        {"more rays than a batch", 0xFFFFFFFFu, 1, 50, 0, 20, DS_RadialRays::kMaxRays},
        {"unknown rotation mode", 4, 0, 50, 7, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorRun<DS_RadialRays> field(
            readRecord<DS_RadialRays>(raysRecord(c.n, c.random, c.shortest, c.mode, c.length)), 64, 64);
        // Animating first lets the rotation mode act before the rays are built.
        field.generator->AnimateParticles(0.1, *field.runtime);
        EXPECT_EQ(field.generator->BuildRays(*field.runtime), c.quads);
        if (c.mode == 7) {
            EXPECT_EQ(field.generator->Angle(), 0.0);
        }
        for (const Ray& ray : Rays(*field.runtime)) {
            EXPECT_TRUE(std::isfinite(ray.length));
            EXPECT_LE(ray.length, 20.0f + 1e-3f);
        }
        testing::RecordingLayer layer{field.device};
        field.object->Render(layer); // no texture: nothing drawn, no crash
        EXPECT_TRUE(layer.ranges.empty());
    }
}

// The index wraps into the three sets as a non-negative remainder: 5 gives 2, -1 gives 2 and
// INT32_MIN gives 1. INT32_MIN's negation does not fit in int32.
TEST(RadialRays, TheTextureIndexWrapsByTheTextureCount) {
    struct Case {
        const char* name;
        std::int32_t index;
        std::size_t texture;
    };
    const Case cases[] = {
        {"in range", 1, 1}, {"past the end", 5, 2}, {"negative", -1, 2}, {"most negative", INT32_MIN, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorRun<DS_RadialRays> field(readRecord<DS_RadialRays>(raysRecord(4, 0)), 64, 64);
        field.generator->textureIndex.SetIfChanged(c.index);
        std::vector<std::shared_ptr<gfx::Texture>> made;
        // Cleared first so exactly three sets exist; textures[0] in the device state is the
        // texture bound when the rays were drawn.
        field.generator->loadedTextures.clear();
        for (int i = 0; i < 3; ++i) {
            TextureSet set;
            set.textures.push_back(field.device.createTexture(gfx::TextureDesc{4, 4}));
            made.push_back(set.textures[0]);
            field.generator->loadedTextures.push_back(set);
        }
        testing::RecordingLayer layer{field.device};
        field.object->Render(layer);
        ASSERT_EQ(layer.ranges.size(), 1u) << "no effect: drawn straight";
        EXPECT_EQ(field.device.state().textures[0], made[c.texture]);
    }
}

TEST(RadialRays, RotationModes) {
    struct Case {
        const char* name;
        std::int32_t mode;
        double low, high; // of the angle over 10 s
    };
    // Rotation speed 1 rad/s, swing amplitude 1 rad.
    const Case cases[] = {
        {"turn", 0, 0.0, 2 * std::numbers::pi}, {"backwards", 1, -2 * std::numbers::pi, 0.0}, {"swing", 2, -1.0, 1.0}};
    // Five hundred steps of 0.02 s cover 10 s. Turning must stay within [0, 2pi] and turning
    // backwards within [-2pi, 0], so both wrap; swinging stays within the amplitude. Spanning more
    // than 1.9 shows the angle moved through its range.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorRun<DS_RadialRays> field(readRecord<DS_RadialRays>(raysRecord(4, 0, 50, c.mode)), 64, 64);
        double low = 10, high = -10;
        for (int f = 1; f <= 500; ++f) {
            field.generator->AnimateParticles(f * 0.02, *field.runtime);
            low = std::min(low, field.generator->Angle());
            high = std::max(high, field.generator->Angle());
        }
        EXPECT_GE(low, c.low - 1e-6);
        EXPECT_LE(high, c.high + 1e-6);
        EXPECT_GT(high - low, 1.9) << "it moved through the range";
    }
}

TEST(AnimatedFont, LayoutSkipsGlyphsBeyondThePictures) {
    gfx::RecordingDevice device;
    // 'A' is glyph 0, 'B' glyph 7 (there are two pictures), 'C' glyph -2.
    DS_AnimatedFont font = readRecord<DS_AnimatedFont>(fontRecord({{u'A', 0}, {u'B', 7}, {u'C', -2}}));
    font.text.SetIfChanged(u"ABCA\nA");
    font.centred.SetIfChanged(0);
    TextureSet set;
    set.textures.push_back(device.createTexture(gfx::TextureDesc{4, 4}));
    set.width = 10;
    set.height = 12;
    font.glyphSets = {set, set};
    // "ABCA\nA" places only its three 'A's: two on the first line and one on the second.
    const auto layout = font.LayOut();
    ASSERT_EQ(layout.size(), 3u);
    // Letter spacing 2, space width 8, line spacing 3; the second line starts 12 + 3 lower.
    EXPECT_EQ(layout[0].x, 40.0f);
    EXPECT_EQ(layout[1].x, 40.0f + 10 + 2 + 8 + 2 + 8 + 2);
    EXPECT_EQ(layout[2].y, 30.0f + 15.0f);
    for (const auto& g : layout) EXPECT_EQ(g.glyph, 0u);
    font.centred.SetIfChanged(1);
    // A single glyph 10 wide, centred on x 40, starts at 35.
    EXPECT_EQ(font.LayOut()[2].x, 35.0f) << "a line of one glyph centred on the position";

    // Without loaded pictures nothing is placed or drawn.
    GeneratorRun<DS_AnimatedFont> field(font, 64, 64);
    EXPECT_EQ(field.runtime->Batches().at(0).count, 0u);
    field.generator->AnimateParticles(0.1, *field.runtime);
    testing::RecordingLayer layer{field.device};
    field.object->Render(layer);
    EXPECT_TRUE(layer.ranges.empty());
}

} // namespace
} // namespace corvanne
