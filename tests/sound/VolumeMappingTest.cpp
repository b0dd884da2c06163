/*
 * Checks the functions that map 0–100 volume, pan and balance settings to millibel attenuations,
 * millibels to linear gains, and gains to mixer volume steps. Each test walks a table of cases and
 * traces each one, so a failure names the input that broke. Master settings span −5000..0 and
 * music settings span −4000..0, with mute going to −10000. Object volume and pan use the same two
 * spans, with pan centred on 50.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sound/VolumeMapping.h"

namespace corvanne::sound {
namespace {

TEST(VolumeMapping, MasterAndMusicLevels) {
    struct Case {
        unsigned volume;
        bool muted;
        int master;
        int music;
    };
    // Worked rows: volume 1 gives master (1−100)×50 = −4950 and music (1−100)×40 = −3960. Muting
    // gives −10000 whatever the volume, and 250 is expected to clamp to 100.
    const Case cases[] = {
        {100, false, 0, 0},        {0, false, -5000, -4000}, {50, false, -2500, -2000}, {100, true, -10000, -10000},
        {0, true, -10000, -10000}, {1, false, -4950, -3960}, {250, false, 0, 0}, // out of range: held at 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume << " muted " << c.muted);
        EXPECT_EQ(MasterVolumeMillibels(c.volume, c.muted), c.master);
        EXPECT_EQ(MusicVolumeMillibels(c.volume, c.muted), c.music);
    }
}

TEST(VolumeMapping, ObjectVolumePanAndBalance) {
    struct Case {
        unsigned value;
        int wavVolume;
        int wavPan;
        int mp3Volume;
        int mp3Balance;
    };
    // At 75, the WAV volume is (75−100)×50 = −1250 and the WAV pan is (75−50)×100 = 2500. The MP3
    // volume is (75−100)×40 = −1000 and the MP3 balance is (75−50)×80 = 2000.
    const Case cases[] = {
        {0, -5000, -5000, -4000, -4000},
        {50, -2500, 0, -2000, 0},
        {100, 0, 5000, 0, 4000},
        {75, -1250, 2500, -1000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(WavVolumeMillibels(c.value), c.wavVolume);
        EXPECT_EQ(WavPanMillibels(c.value), c.wavPan);
        EXPECT_EQ(Mp3VolumeMillibels(c.value), c.mp3Volume);
        EXPECT_EQ(Mp3BalanceMillibels(c.value), c.mp3Balance);
    }
}

// The expected gains follow 10^(mB/2000): −2000 gives 0.1 and −600 gives about 0.501. Positive
// values stop at 1, −10000 and below give exactly 0, and −9999 still gives a tiny non-zero gain.
TEST(VolumeMapping, GainsFromMillibels) {
    EXPECT_EQ(GainFromMillibels(0), 1.0f);
    EXPECT_EQ(GainFromMillibels(500), 1.0f);
    EXPECT_EQ(GainFromMillibels(-10000), 0.0f);
    EXPECT_EQ(GainFromMillibels(-20000), 0.0f);
    EXPECT_NEAR(GainFromMillibels(-2000), 0.1f, 1e-7f);
    EXPECT_NEAR(GainFromMillibels(-600), 0.501187f, 1e-6f);
    EXPECT_NEAR(GainFromMillibels(-9999), 1.00115e-5f, 1e-9f);

    // Panning only turns down the far side. −5000 scales the right channel by 10^(−2.5) ≈ 0.00316,
    // and +4000 scales the left by 0.01.
    const StereoGain centre = PanGains(0);
    EXPECT_EQ(centre.left, 1.0f);
    EXPECT_EQ(centre.right, 1.0f);
    const StereoGain left = PanGains(-5000);
    EXPECT_EQ(left.left, 1.0f);
    EXPECT_NEAR(left.right, 0.0031623f, 1e-7f);
    const StereoGain right = PanGains(4000);
    EXPECT_NEAR(right.left, 0.01f, 1e-8f);
    EXPECT_EQ(right.right, 1.0f);
}

TEST(VolumeMapping, MixerVolumeKeepsSilenceAndFullScaleExact) {
    EXPECT_EQ(MixerVolumeFromGain(0.0f), 0);
    EXPECT_EQ(MixerVolumeFromGain(-1.0f), 0);
    EXPECT_EQ(MixerVolumeFromGain(std::nanf("")), 0);
    EXPECT_EQ(MixerVolumeFromGain(1.0f), 128);
    EXPECT_EQ(MixerVolumeFromGain(3.0f), 128);
    EXPECT_EQ(MixerVolumeFromGain(0.5f), 64);
    EXPECT_EQ(MixerVolumeFromGain(0.999f), 127);                 // below unity never rounds up to full
    EXPECT_EQ(MixerVolumeFromGain(GainFromMillibels(-4000)), 1); // quietest music is still audible
    EXPECT_EQ(MixerVolumeFromGain(1e-6f), 1);
}

} // namespace
} // namespace corvanne::sound
