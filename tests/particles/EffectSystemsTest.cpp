/*
 * Tests the particle effect descriptions. It round-trips their records through a BinaryArchive at
 * every version, turns the words of version-1 records into time lines, and checks the explosion's
 * seeded noise shifts. It also covers scrolling and static text motion, hit tests and texture
 * lookup, discharge arcs, and the handling of hostile values. The helpers below call each
 * description's single `transfer` member twice: once on a writing stream into a byte vector, then
 * on a fresh default-constructed instance over a reading stream. Tests that need textures or
 * runtime objects build them on a gfx::RecordingDevice, sometimes with a DS_DocResManager over it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "document/Archive.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "objects/SpriteGeometry.h"
#include "params/Random.h"
#include "particles/EffectSystems.h"
#include "particles/GeneratorTestSupport.h"
#include "particles/TextSystems.h"
#include "resources/DocResManager.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every byte is 0xFF, so each pixel is opaque white; the buffer holds width × height × 4 bytes,
// for example 32000 for the 200 × 40 texture used by the scrolling-text test.
gfx::Image whiteImage(int width, int height) {
    return {width, height, gfx::PixelFormat::RGBA8, std::vector<std::uint8_t>(std::size_t(width * height * 4), 0xFF)};
}

// Whether `transfer` stores or loads depends only on the stream under the archive, so this and
// readBack drive the same member in opposite directions.
template <class T> Bytes written(T& item, int version) {
    Bytes bytes;
    DS_IOF_W stream(bytes);
    BinaryArchive ar(stream);
    item.transfer(ar, version);
    return bytes;
}

// The item starts default-constructed, so any field a given version does not store keeps its
// default. The byte count still unread goes out through `left`.
template <class T> std::unique_ptr<T> readBack(const Bytes& bytes, int version, std::size_t* left) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    auto item = std::make_unique<T>();
    item->transfer(ar, version);
    *left = buffer.remaining();
    return item;
}

// Writes `d` at every version of its class, reads each back and writes it again: the bytes must
// agree, and nothing may be left unread. Returns the copy read at the oldest version.
template <class T> std::unique_ptr<T> checkEveryVersion(T& d) {
    // Only the version-1 copy is kept, because that is where fields missing from old records show
    // up as defaults in the callers' checks.
    std::unique_ptr<T> oldest;
    for (int version = 1; version <= T::kVersion; ++version) {
        SCOPED_TRACE(version);
        const Bytes first = written(d, version);
        // Starting from 1 means a passing check needs readBack to report an empty buffer, rather
        // than an untouched zero.
        std::size_t left = 1;
        auto back = readBack<T>(first, version, &left);
        EXPECT_EQ(left, 0u);
        // Writing the read copy again must give the same bytes. This catches a field that a
        // version reads but does not write, or writes in a different order.
        EXPECT_EQ(written(*back, version), first);
        if (!oldest) oldest = std::move(back);
    }
    return oldest;
}

// Sets the same non-default values on the fields every sprite-level description shares, so each
// case starts from values that differ from the defaults.
void fillSpriteLevel(DS_FXParticleSystemCtrl& d) {
    d.count.SetIfChanged(3u);
    d.scale.SetIfChanged(60u);
    d.colour.SetIfChanged(0x00336699u);
    d.effectFile.SetKey({u"effect.fx", 7});
    d.mainImage.SetKey({u"main.png", 1});
    d.name = u"Effect";
}

// A time line as the words of an old record give it, so that the record reads back unchanged.
void setTimeLine(DS_TimeLineControl& timeLine, int mode, std::uint32_t hidden, std::uint32_t visible,
                 std::uint32_t fadeIn, std::uint32_t fadeOut) {
    // Minimum and maximum get the same value because an old record gives one duration per phase.
    timeLine.mode.SetIfChanged(mode);
    timeLine.hidden.minimum.SetIfChanged(hidden);
    timeLine.hidden.maximum.SetIfChanged(hidden);
    timeLine.visible.minimum.SetIfChanged(visible);
    timeLine.visible.maximum.SetIfChanged(visible);
    timeLine.fadeIn.SetIfChanged(fadeIn);
    timeLine.fadeOut.SetIfChanged(fadeOut);
}

void fillStaticText(DS_StaticTextConstructor& d) {
    fillSpriteLevel(d);
    d.centre.SetIfChanged({40, 30, 0});
    d.width.SetIfChanged(120u);
    d.height.SetIfChanged(24u);
    d.word1.SetIfChanged(3);
    d.word2.SetIfChanged(-4);
    d.text.SetIfChanged(u"Hello");
    d.font.SetIfChanged({18, 400, 1, u"Serif"});
    d.guidText = u"{5A3C1E00-0000-4000-8000-00000000F001}";
    d.textureName = u"text.png";
    d.textureFlag = true;
    // Four words, the shape a text record keeps; the explosion case below uses five.
    d.oldTimeLine = {1000, 2000, 3000, 4000};
    // These are the values the conversion test expects from the words above: hidden 400, visible
    // 300, fade in 100, fade out 200.
    setTimeLine(d.timeLine, 0, 400, 300, 100, 200);
}

// Each case fills one description, round-trips it at every version, then checks a few fields on
// the copy read at version 1.
TEST(EffectSystems, EveryRecordVersionWritesBackWhatItRead) {
    // Each case carries its check as a std::function so a single loop can run them all under a
    // SCOPED_TRACE that names the case.
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"effect base",
         [] {
             DS_FXParticleSystemCtrl d;
             fillSpriteLevel(d);
             auto back = checkEveryVersion(d);
             EXPECT_EQ(back->effectFile.Key().name, u"effect.fx");
             EXPECT_EQ(back->count.Get(), 3u);
         }},
        {"glow",
         [] {
             DS_GlowEffectCtrl d;
             fillSpriteLevel(d);
             d.glowColour.SetIfChanged(0x0000FFu);
             d.glowStrength.SetIfChanged(50u);
             auto back = checkEveryVersion(d);
             EXPECT_EQ(back->GlowColour(), 0x0000FFu);
             // A stored strength of 50 is expected to read back as 0.5 through the accessor.
             EXPECT_FLOAT_EQ(back->GlowStrength(), 0.5f);
         }},
        {"effect sprites",
         [] {
             DS_BaseFXCtrl d;
             fillSpriteLevel(d);
             checkEveryVersion(d);
         }},
        {"still effect sprite",
         [] {
             DS_StatBaseFXCtrl d;
             fillSpriteLevel(d);
             d.centre.SetIfChanged({1, 2, 3});
             d.width.SetIfChanged(7u);
             auto back = checkEveryVersion(d);
             EXPECT_EQ(back->centre.Get(), (Vec3{1, 2, 3}));
             EXPECT_EQ(back->width.Get(), 0u) << "version 1 stores no size: the picture's own";
         }},
        {"explosion",
         [] {
             DS_ExplosionConstructor d;
             fillSpriteLevel(d);
             d.noiseA.SetIfChanged(30u);
             d.seed.SetIfChanged(77u);
             d.random.SetIfChanged(1);
             d.secondColour.SetIfChanged(0x102030u);
             d.oldTimeLine = {100, 200, 300, 400, 500};
             setTimeLine(d.timeLine, 1, 90, 20, 10, 30);
             auto back = checkEveryVersion(d);
             // Scaled() is expected to turn the stored 30 into 0.7, not into the raw value.
             EXPECT_FLOAT_EQ(back->noiseA.Scaled(), 0.7f);
             EXPECT_EQ(back->seed.Get(), 77u);
             // The fifth word survives the round trip, so explosion records store all five words.
             EXPECT_EQ(back->oldTimeLine[4], 500u);
         }},
        {"static text",
         [] {
             DS_StaticTextConstructor d;
             fillStaticText(d);
             auto back = checkEveryVersion(d);
             EXPECT_EQ(back->text.Get(), u"Hello");
             EXPECT_EQ(back->font.Get().faceName, u"Serif");
             EXPECT_EQ(back->oldTimeLine[3], 4000u);
             EXPECT_TRUE(back->guidText.empty()) << "version 1 stores no GUID";
         }},
        {"scrolling text",
         [] {
             DS_ScrollingTextConstructor d;
             fillStaticText(d);
             d.period.SetIfChanged(250u);
             // Up is used here so the direction field carries a non-default enumerator through
             // every version.
             d.direction.SetIfChanged(DS_ScrollingTextConstructor::Up);
             d.textureWidth = 256;
             d.textureHeight = 32;
             auto back = checkEveryVersion(d);
             EXPECT_EQ(back->period.Get(), 250u);
             EXPECT_EQ(back->textureWidth, 0.0f) << "version 1 stores no texture size";
         }},
        {"text link",
         [] {
             DS_TextLinkConstructor d;
             fillStaticText(d);
             d.linkParameter.SetIfChanged(9u);
             auto back = checkEveryVersion(d);
             EXPECT_EQ(back->linkParameter.Get(), 9u);
         }},
        {"discharge",
         [] {
             DS_DischargeFXConstructor d;
             fillSpriteLevel(d);
             // start, end, extraPair and storedWord are plain members rather than parameters, so
             // they are assigned directly.
             d.start = {1, 2};
             d.end = {300, 4};
             d.extraPair = {5, 6};
             d.rate.SetIfChanged(20u);
             d.storedWord = 8;
             d.textureInterval.SetIfChanged(3u);
             d.spareParameter.SetIfChanged(11u);
             auto back = checkEveryVersion(d);
             // The comparison uses std::array<float, 2> because that is the type of `end`.
             EXPECT_EQ(back->end, (std::array<float, 2>{300, 4}));
             EXPECT_EQ(back->rate.Get(), 20u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// Version-1 records carry only their old words, and reading them must derive the time line.
TEST(EffectSystems, OldRecordsTakeTheirFadeCycleFromTheirOwnWords) {
    struct Expected {
        int mode;
        std::uint32_t hidden, visible, fadeIn, fadeOut;
    };
    struct Case {
        const char* name;
        // The read function stores the description in the caller's `keep`, so the returned
        // reference to its time line outlives the lambda.
        std::function<const DS_TimeLineControl&(std::unique_ptr<DS_ABObj_Constructor>&)> read;
        Expected expected;
    };
    // Each description starts with the default time line, then is read back from version 1.
    auto explosion = [](std::array<std::uint32_t, 5> words) {
        // Only oldTimeLine is set, so the written record carries the words while every other field
        // keeps its default.
        return [words](std::unique_ptr<DS_ABObj_Constructor>& keep) -> const DS_TimeLineControl& {
            DS_ExplosionConstructor d;
            d.oldTimeLine = words;
            std::size_t left = 1;
            keep = readBack<DS_ExplosionConstructor>(written(d, 1), 1, &left);
            EXPECT_EQ(left, 0u);
            return keep->timeLine;
        };
    };
    auto text = [](std::array<std::uint32_t, 4> words) {
        return [words](std::unique_ptr<DS_ABObj_Constructor>& keep) -> const DS_TimeLineControl& {
            DS_StaticTextConstructor d;
            d.oldTimeLine = words;
            std::size_t left = 1;
            keep = readBack<DS_StaticTextConstructor>(written(d, 1), 1, &left);
            EXPECT_EQ(left, 0u);
            return keep->timeLine;
        };
    };
    // Used by the case whose visible word is 0; its expected time line is the default one.
    const DS_TimeLineControl defaults;
    const Case cases[] = {
        {"explosion", explosion({100, 200, 300, 400, 500}), {1, 90, 20, 10, 30}},
        // (2^33 - 2) / 10: the two hidden words do not wrap when added.
        {"explosion, longest hidden", explosion({0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}), {1, 858993459u, 0, 0, 0}},
        {"text", text({1000, 2000, 3000, 4000}), {0, 400, 300, 100, 200}},
        {"text without a visible time keeps its own",
         text({1000, 2000, 0, 4000}),
         {0, defaults.hidden.minimum.Get(), defaults.visible.minimum.Get(), defaults.fadeIn.Get(),
          defaults.fadeOut.Get()}},
    };
    // Both ends of each range are checked, because the conversion must set minimum and maximum
    // alike.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DS_ABObj_Constructor> keep;
        const DS_TimeLineControl& t = c.read(keep);
        EXPECT_EQ(t.mode.Get(), c.expected.mode);
        EXPECT_EQ(t.hidden.minimum.Get(), c.expected.hidden);
        EXPECT_EQ(t.hidden.maximum.Get(), c.expected.hidden);
        EXPECT_EQ(t.visible.minimum.Get(), c.expected.visible);
        EXPECT_EQ(t.visible.maximum.Get(), c.expected.visible);
        EXPECT_EQ(t.fadeIn.Get(), c.expected.fadeIn);
        EXPECT_EQ(t.fadeOut.Get(), c.expected.fadeOut);
    }
}

// The pairs the seeded sequence gives: the C run time's rand() after srand(seed), two draws a pair.
std::vector<std::array<float, 2>> seededPairs(std::uint32_t seed, int count) {
    // This reseeds the shared generator, so any test that calls it must seed again before using
    // that generator for its own purposes.
    RandomSeed(seed);
    std::vector<std::array<float, 2>> pairs;
    for (int k = 0; k < count; ++k) {
        const float x = static_cast<float>(RandomNext()) / 32767.0f;
        const float y = static_cast<float>(RandomNext()) / 32767.0f;
        pairs.push_back({x, y});
    }
    return pairs;
}

// The expected pairs come from seededPairs. The first is drawn at load, and each NextNoiseShift
// moves shift2 into shift1 and draws the next pair. Twelve pairs are made, of which indices 0 to 9
// are compared.
TEST(ExplosionConstructor, SeededNoiseShiftsRepeatAfterEveryRestartAndLeaveTheSharedGeneratorAlone) {
    struct Case {
        const char* name;
        std::uint32_t seed;
    };
    for (const Case c : {Case{"seed 0", 0}, Case{"seed 1", 1}, Case{"large seed", 0xDEADBEEFu}}) {
        SCOPED_TRACE(c.name);
        const auto expected = seededPairs(c.seed, 12);

        // The first draw after seeding 4242 is recorded, then the generator is seeded again. The
        // check after the loop can pass only if the explosion neither drew from nor reseeded the
        // shared generator.
        RandomSeed(4242);
        const int sharedFirst = RandomNext();
        RandomSeed(4242);

        DS_ExplosionConstructor d;
        d.seed.SetIfChanged(c.seed);
        // An empty context is enough here, because only the noise sequence is checked.
        d.LoadEffect({});
        EXPECT_EQ(d.shift2, expected[0]) << "the first shift is drawn when the effect loads";
        for (int k = 1; k < 10; ++k) {
            d.NextNoiseShift();
            EXPECT_EQ(d.shift1, expected[static_cast<std::size_t>(k - 1)]);
            EXPECT_EQ(d.shift2, expected[static_cast<std::size_t>(k)]) << k;
        }
        EXPECT_EQ(RandomNext(), sharedFirst) << "the shared generator was not drawn from or reseeded";

        // Restarts go on from the second pair of the sequence, every time.
        for (int restart = 0; restart < 3; ++restart) {
            d.ResetTimeline();
            // A restart clears shift2 to zero until the next shift is drawn.
            EXPECT_EQ(d.shift2, (std::array<float, 2>{0, 0}));
            for (int k = 1; k < 6; ++k) {
                d.NextNoiseShift();
                EXPECT_EQ(d.shift2, expected[static_cast<std::size_t>(k)]) << "restart " << restart << ", " << k;
            }
        }
    }
}

// With `random` set, a restart is expected to draw a different sequence, so the first shift after
// the reset differs from the first shift before it.
TEST(ExplosionConstructor, RandomNoiseShiftsDifferFromOneRestartToTheNext) {
    DS_ExplosionConstructor d;
    d.random.SetIfChanged(1);
    d.LoadEffect({});
    d.NextNoiseShift();
    const auto first = d.shift2;
    d.ResetTimeline();
    d.NextNoiseShift();
    EXPECT_NE(d.shift2, first);
}

// A time line in keyed mode whose single key fades in over 5 s from 1 s, stays until 7 s and fades
// out until 9 s: the cycle time picks the phase and alpha.
void keyedTimeLine(DS_TimeLineControl& timeLine) {
    // Mode 2 is the keyed mode. InsertKey reports success, and ASSERT_TRUE stops the calling
    // test's setup if the key is refused.
    timeLine.mode.SetIfChanged(2);
    ASSERT_TRUE(timeLine.InsertKey({1, 9, 6, 7}));
}

// The expected values follow alpha = (t − 1) / 5 while fading in. Swing is alpha / 0.2 capped at
// 1, so it is full from alpha 0.2. The half size is 125 × (0.25 + 0.75 × alpha). At t = 1.5, alpha
// is 0.1, swing is 0.5 and the half size is 125 × 0.325.
TEST(ExplosionConstructor, GrowsFromAQuarterAndReachesFullOpacityEarlyWhileFadingIn) {
    struct Case {
        const char* name;
        double cycleTime;
        int phase;
        float swing;
        float half; // of scale / 2 = 125
    };
    const Case cases[] = {
        {"hidden", 0.5, 1, 1.0f, 0.0f},
        {"fading in, alpha 0", 1.0, 2, 0.0f, 125 * 0.25f},
        {"fading in, alpha 0.1", 1.5, 2, 0.5f, 125 * (0.075f + 0.25f)},
        {"fading in, alpha 0.2", 2.0, 2, 1.0f, 125 * (0.15f + 0.25f)},
        {"fading in, alpha 0.6", 4.0, 2, 1.0f, 125 * (0.45f + 0.25f)},
        {"visible", 6.5, 0, 1.0f, 125},
        {"fading out", 8.0, 3, 1.0f, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DS_ExplosionConstructor d;
        keyedTimeLine(d.timeLine);
        d.timeLine.SetCycleTime(c.cycleTime);
        ASSERT_EQ(d.timeLine.CurrentPhase(), c.phase);
        // MakeSprite gives a fresh sprite; MoveSprite then applies the current phase to it.
        SpriteParticle sprite = d.MakeSprite(1);
        d.MoveSprite(sprite);
        EXPECT_NEAR(sprite.swing, c.swing, 1e-5);
        EXPECT_NEAR(sprite.halfWidth, c.half, 1e-3);
        EXPECT_EQ(sprite.halfHeight, sprite.halfWidth);
    }
}

TEST(ExplosionConstructor, DriftStaysWithinOneTextureWidth) {
    DS_ExplosionConstructor d;
    // The 200 frames cover 10 s of motion time at this speed, and the drift must stay wrapped
    // within [0, 1) after every frame.
    d.driftSpeed.SetIfChanged(0xFFFFFFFFu); // the fastest a record can ask for
    SpriteParticle sprite = d.MakeSprite(1);
    for (int frame = 1; frame <= 200; ++frame) {
        d.AdvanceMotion(frame * 0.05);
        d.MoveSprite(sprite);
        ASSERT_GE(d.drift, 0.0f);
        ASSERT_LT(d.drift, 1.0f);
    }
}

// Each MoveSprite call shifts the position by frameStep / period in the chosen direction. Right at
// period 100 with step 0.4 moves 0.004 per call, so u is 0.54 after ten calls. A period of 0 and
// an unknown direction both leave the position where it was.
TEST(ScrollingTextConstructor, MovesByOneFrameStepPerPeriodInItsDirection) {
    struct Case {
        const char* name;
        std::int32_t direction;
        std::uint32_t period;
        float du, dv;
    };
    const float f = 0.4f;
    const Case cases[] = {
        {"right", DS_ScrollingTextConstructor::Right, 100, f / 100, 0},
        {"left", DS_ScrollingTextConstructor::Left, 100, -f / 100, 0},
        {"down", DS_ScrollingTextConstructor::Down, 50, 0, f / 50},
        {"up", DS_ScrollingTextConstructor::Up, 50, 0, -f / 50},
        {"period 0 stays", DS_ScrollingTextConstructor::Right, 0, 0, 0},
        {"unknown direction stays", 9, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DS_ScrollingTextConstructor d;
        d.direction.SetIfChanged(c.direction);
        d.period.SetIfChanged(c.period);
        d.u = 0.5f;
        d.v = 0.5f;
        d.frameStep = f;
        SpriteParticle sprite = d.MakeSprite(1);
        for (int frame = 1; frame <= 10; ++frame) {
            d.MoveSprite(sprite);
            EXPECT_NEAR(d.u, 0.5f + frame * c.du, 1e-5);
            EXPECT_NEAR(d.v, 0.5f + frame * c.dv, 1e-5);
        }
        // This relies on Right and Left comparing no greater than Left, while Up, Down and the
        // unknown value 9 compare greater. For 9 the vertical shift is compared against the
        // unchanged v.
        const bool horizontal = c.direction <= DS_ScrollingTextConstructor::Left;
        EXPECT_EQ(horizontal ? d.shift[0] : d.shift[1], horizontal ? d.u : d.v) << "the shift follows the position";
    }
}

// At cycle time 3.0 the key is fading in, and u moves by 0.5 / 1, from 0.9 to 1.4, which wraps to
// 0.4. At 0.5 the key is hidden, and both coordinates go back to 0.
TEST(ScrollingTextConstructor, StartsOverWhileHiddenAndWrapsItsPosition) {
    DS_ScrollingTextConstructor d;
    keyedTimeLine(d.timeLine);
    d.frameStep = 0.5f;
    d.period.SetIfChanged(1u);
    SpriteParticle sprite = d.MakeSprite(1);
    d.timeLine.SetCycleTime(3.0);
    d.u = 0.9f;
    d.MoveSprite(sprite);
    EXPECT_NEAR(d.u, 0.4f, 1e-5) << "wrapped into [0, 1)";
    d.timeLine.SetCycleTime(0.5);
    d.MoveSprite(sprite);
    EXPECT_EQ(d.u, 0.0f);
    EXPECT_EQ(d.v, 0.0f);
}

// Width 100 on a 200-wide texture gives a u range of 0 to 0.5, and height 20 on a 40-high texture
// gives the same v range. Storing a width of 400 changes u to 100 / 400 = 0.25.
TEST(ScrollingTextConstructor, TakesTheTextureSizeFromTheTextureWhenNoneIsStored) {
    gfx::RecordingDevice device;
    DS_ScrollingTextConstructor d;
    d.width.SetIfChanged(100u);
    d.height.SetIfChanged(20u);
    d.textTexture = device.createTexture(whiteImage(200, 40));
    ASSERT_TRUE(d.textTexture);
    SpriteParticle sprite = d.MakeSprite(1);
    d.MoveSprite(sprite);
    EXPECT_EQ(sprite.uRange, (std::array<float, 2>{0, 0.5f}));
    EXPECT_EQ(sprite.vRange, (std::array<float, 2>{0, 0.5f}));
    d.textureWidth = 400;
    d.MoveSprite(sprite);
    EXPECT_EQ(sprite.uRange, (std::array<float, 2>{0, 0.25f})) << "a stored size wins";
}

// The box spans centre ± width / 2 and centre ± height / 2, here x 80 to 120 and y 45 to 55. The
// edges count as inside.
TEST(StaticTextConstructor, HitsInsideItsBoxOnly) {
    DS_StaticTextConstructor d;
    d.centre.SetIfChanged({100, 50, 0});
    d.width.SetIfChanged(40u);
    d.height.SetIfChanged(10u);
    struct Case {
        const char* name;
        float x, y;
        bool inside;
    };
    for (const Case c :
         {Case{"centre", 100, 50, true}, Case{"left edge", 80, 50, true}, Case{"bottom-right corner", 120, 55, true},
          Case{"left of it", 79.5f, 50, false}, Case{"below it", 100, 55.5f, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.HitTest(c.x, c.y), c.inside);
    }
}

TEST(StaticTextConstructor, FindsItsTextureUnderItsGuidOnly) {
    gfx::RecordingDevice device;
    DS_DocResManager resources(&device);
    const auto guid = parseGuid(u"{5A3C1E00-0000-4000-8000-00000000F001}");
    ASSERT_TRUE(guid);
    // GetGuidTexture hands back a reference, so assigning to it registers the texture under the
    // GUID.
    resources.GetGuidTexture(*guid) = device.createTexture(whiteImage(8, 8));
    struct Case {
        const char* name;
        ds_string guid;
        bool found;
    };
    // The lower-case spelling still finds the texture, so GUID text is parsed before lookup rather
    // than compared as a string. Empty and unparsable text find nothing.
    for (const Case& c : {Case{"its GUID", u"{5a3c1e00-0000-4000-8000-00000000f001}", true},
                          Case{"another GUID", u"{5A3C1E00-0000-4000-8000-00000000F002}", false},
                          Case{"no GUID", u"", false}, Case{"not a GUID", u"{nonsense}", false}}) {
        SCOPED_TRACE(c.name);
        DS_StaticTextConstructor d;
        d.guidText = c.guid;
        EXPECT_EQ(d.TextTexture({&device, &resources}) != nullptr, c.found);
        // Without a resource manager there is no texture, whatever the GUID.
        EXPECT_EQ(d.TextTexture({&device, nullptr}), nullptr);
    }
}

TEST(DischargeFXConstructor, ArcRunsFromStartToEndAndBlendsWithinTheInterval) {
    DS_DischargeFXConstructor d;
    d.count.SetIfChanged(16u);
    d.start = {10, 20};
    d.end = {210, 20};
    // A count of 16 gives 17 points, one more than the count, running from start to end.
    const auto arc = d.MakeArc();
    ASSERT_EQ(arc.size(), 17u);
    EXPECT_NEAR(arc.front().x, 10, 1e-3);
    EXPECT_NEAR(arc.front().y, 20, 1e-3);
    EXPECT_NEAR(arc.back().x, 210, 1e-3);
    EXPECT_NEAR(arc.back().y, 20, 1e-3);
    float spread = 0;
    for (const auto& p : arc) spread = std::max(spread, std::fabs(p.y - 20));
    EXPECT_GT(spread, 0.0f) << "jagged";
    EXPECT_LT(spread, 200.0f) << "but near the line";

    struct Case {
        const char* name;
        std::uint32_t rate;
        float since;
        float blend;
    };
    // The expected blend is (motionTime − lastArcChange) × rate, clamped to [0, 1]. For example
    // 0.05 × 10 = 0.5, while 0.05 × 40 = 2 clamps to 1, and a negative elapsed time clamps to 0.
    for (const Case c :
         {Case{"at the change", 10, 0, 0}, Case{"half way", 10, 0.05f, 0.5f}, Case{"past the end", 40, 0.05f, 1},
          Case{"rate 0", 0, 0.05f, 0}, Case{"time went back", 10, -3, 0}}) {
        SCOPED_TRACE(c.name);
        d.rate.SetIfChanged(c.rate);
        // Both times are set directly, so Blend sees an exact elapsed time without running Update.
        d.lastArcChange = 5;
        d.motionTime = 5 + c.since;
        EXPECT_NEAR(d.Blend(), c.blend, 1e-5);
    }
}

TEST(DischargeFXConstructor, SpritesFollowTheArcWithTheirTextureRanges) {
    gfx::RecordingDevice device;
    DS_DischargeFXConstructor d;
    d.count.SetIfChanged(5u);
    d.scale.SetIfChanged(12u);
    // The 320 and 200 are passed in the context alongside the device; no resource manager is
    // given, so no images can be found.
    auto object = d.CreateRuntimeObject({&device, nullptr, nullptr, 320, 200});
    // The cast assumes the runtime object CreateRuntimeObject returns for a discharge is a
    // ParticleGeomArray.
    auto& sprites = static_cast<ParticleGeomArray&>(*object).sprites;
    for (int frame = 1; frame <= 12; ++frame) {
        object->Update(frame * 0.03);
        ASSERT_EQ(sprites.size(), 5u);
        for (std::size_t k = 0; k < sprites.size(); ++k) {
            const SpriteParticle& s = sprites[k];
            // Inner ends of the u range are 0.195 and 0.805; only the first sprite starts at 0 and
            // only the last ends at 1.
            EXPECT_EQ(s.uRange[0], k == 0 ? 0.0f : 0.195f);
            EXPECT_EQ(s.uRange[1], k == 4 ? 1.0f : 0.805f);
            const float low = std::min(s.vRange[0], s.vRange[1]), high = std::max(s.vRange[0], s.vRange[1]);
            // Each sprite samples either the upper or the lower half of the texture in v, in
            // either order.
            EXPECT_TRUE((low == 0.0f && high == 0.5f) || (low == 0.5f && high == 1.0f));
            // Scale 12 gives a half height of 6.
            EXPECT_EQ(s.halfHeight, 6.0f);
        }
        // Neighbouring sprites meet: the end of one is the start of the next.
        for (std::size_t k = 0; k + 1 < sprites.size(); ++k) {
            // A sprite's ends lie half its width along its x axis on either side of its position.
            const auto endOf = sprites[k].position + sprites[k].xAxis * sprites[k].halfWidth;
            const auto startOf = sprites[k + 1].position - sprites[k + 1].xAxis * sprites[k + 1].halfWidth;
            EXPECT_NEAR(endOf.x, startOf.x, 1e-2);
            EXPECT_NEAR(endOf.y, startOf.y, 1e-2);
        }
    }
}

// Each case builds a description with extreme values, creates its runtime object, and updates it
// for 31 frames 0.07 s apart. It then resets the object and updates once more. Every vertex
// position and texture coordinate must stay finite.
TEST(EffectSystems, HostileRecordsNeverGiveNonFiniteVertices) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DS_ABObj_Constructor>()> make;
    };
    // Each builder applies one common setup for its kind, then lets the case's setUp change fields
    // before the description is handed back as a DS_ABObj_Constructor.
    auto text = [](auto setUp) {
        return [setUp] {
            auto d = std::make_unique<DS_ScrollingTextConstructor>();
            d->effectFile.SetKey({u"text.fx", 1});
            d->guidText = u"{5A3C1E00-0000-4000-8000-00000000F001}";
            setUp(*d);
            return std::unique_ptr<DS_ABObj_Constructor>(std::move(d));
        };
    };
    auto explosion = [](auto setUp) {
        return [setUp] {
            auto d = std::make_unique<DS_ExplosionConstructor>();
            d->effectFile.SetKey({u"explosion.fx", 1});
            d->mainImage.SetKey({u"missing.png", 3});
            d->secondImage.SetKey({u"missing.png", 4});
            setUp(*d);
            return std::unique_ptr<DS_ABObj_Constructor>(std::move(d));
        };
    };
    auto discharge = [](auto setUp) {
        return [setUp] {
            auto d = std::make_unique<DS_DischargeFXConstructor>();
            d->effectFile.SetKey({u"glow.fx", 1});
            d->mainImage.SetKey({u"missing.png", 3});
            setUp(*d);
            return std::unique_ptr<DS_ABObj_Constructor>(std::move(d));
        };
    };
    const Case cases[] = {
        {"text of no size", text([](auto& d) {
             d.width.SetIfChanged(0u);
             d.height.SetIfChanged(0u);
         })},
        {"text of the largest size", text([](auto& d) {
             d.width.SetIfChanged(0xFFFFFFFFu);
             d.height.SetIfChanged(0xFFFFFFFFu);
             d.period.SetIfChanged(1u);
         })},
        {"text at no finite place", text([](auto& d) {
             d.centre.SetIfChanged({kNaN, kInf, -kInf});
             d.textureWidth = kNaN;
             d.textureHeight = -kInf;
             d.direction.SetIfChanged(-7);
         })},
        {"explosion of the largest scale", explosion([](auto& d) {
             d.scale.SetIfChanged(0xFFFFFFFFu);
             d.driftSpeed.SetIfChanged(0xFFFFFFFFu);
             d.driftDirection.SetIfChanged(0xFFFFFFFFu);
         })},
        {"explosion at no finite place", explosion([](auto& d) {
             d.centre.SetIfChanged({kNaN, kNaN, kNaN});
         })},
        {"explosion fading from nothing", explosion([](auto& d) {
             d.timeLine.mode.SetIfChanged(1);
             d.timeLine.fadeIn.SetIfChanged(0u);
             d.timeLine.hidden.minimum.SetIfChanged(0u);
             d.timeLine.hidden.maximum.SetIfChanged(0u);
             d.timeLine.fadeOut.SetIfChanged(0u);
         })},
        {"discharge between non-finite points", discharge([](auto& d) {
             d.start = {kNaN, kInf};
             d.end = {-kInf, kNaN};
         })},
        {"discharge of one point", discharge([](auto& d) {
             d.start = d.end = {5, 5};
             d.textureInterval.SetIfChanged(0u);
         })},
        {"discharge stretched and fast", discharge([](auto& d) {
             d.start = {-3e38f, -3e38f};
             d.end = {3e38f, 3e38f};
             d.rate.SetIfChanged(0xFFFFFFFFu);
             d.count.SetIfChanged(200000u);
             d.scale.SetIfChanged(0xFFFFFFFFu);
         })},
        {"discharge of no sprites", discharge([](auto& d) { d.count.SetIfChanged(0u); })},
    };
    gfx::RecordingDevice device;
    // The effect keys named in the cases are not registered with the device, so this setting lets
    // the objects be created on it. The images are not in the resource manager, so their textures
    // stay absent.
    device.setAcceptUnregisteredEffects(true);
    DS_DocResManager resources(&device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto description = c.make();
        auto object = description->CreateRuntimeObject({&device, &resources, nullptr, 64, 48});
        ASSERT_TRUE(object);
        for (int frame = 0; frame <= 30; ++frame) object->Update(frame * 0.07);
        object->Reset();
        object->Update(0.5);
        auto& geometry = static_cast<ParticleGeomArray&>(*object);
        // An object that made no vertex buffer has no vertices to check.
        if (!geometry.vertexBuffer) continue;
        for (const PCT& v : testing::bufferVertices(*geometry.vertexBuffer)) {
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << v.x << ", " << v.y;
            ASSERT_TRUE(std::isfinite(v.u) && std::isfinite(v.v)) << v.u << ", " << v.v;
        }
    }
}

// A TextureSet with no textures, or whose entries are null, gives null for any frame, including
// the out-of-range 3 and 5. Descriptions whose images cannot be found must leave their texture
// members null after LoadEffect.
TEST(EffectSystems, EmptyTextureSetsLeaveTheTexturesAbsent) {
    gfx::RecordingDevice device;
    DS_DocResManager resources(&device);
    const ObjectContext context{&device, &resources};
    TextureSet withoutTextures;
    withoutTextures.frame = 3;
    EXPECT_EQ(withoutTextures.CurrentOrNull(), nullptr);
    TextureSet withANullFrame;
    withANullFrame.textures = {nullptr, nullptr};
    withANullFrame.frame = 5;
    EXPECT_EQ(withANullFrame.CurrentOrNull(), nullptr);

    DS_GlowEffectCtrl glow;
    glow.mainImage.SetKey({u"missing.png", 1});
    glow.secondImage.SetKey({u"missing.png", 2});
    glow.LoadEffect(context);
    EXPECT_EQ(glow.glowTexture, nullptr);
    EXPECT_EQ(glow.spriteTexture, nullptr);

    DS_ExplosionConstructor explosion;
    explosion.mainImage.SetKey({u"missing.png", 1});
    explosion.LoadEffect(context);
    EXPECT_EQ(explosion.gradientTexture, nullptr);
    EXPECT_EQ(explosion.noiseTexture, nullptr);
}

} // namespace
} // namespace corvanne
