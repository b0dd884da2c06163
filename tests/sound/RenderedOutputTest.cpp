// Renders through SDL_mixer into SDL's disk audio driver and checks the written PCM.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "SoundTestSupport.h"
#include "sound/SdlMixerOutput.h"
#include "sound/SoundDevice.h"
#include "sound/SoundPlayers.h"

namespace corvanne::sound {
namespace {

using test::Bytes;

// The same rate is used for the output and for every WAV built here, so the frame counts of the
// tones carry over to the capture one for one.
constexpr int kRate = 44100;
constexpr int kToneFrames = 11025; // 0.25 s
// Half of the 16-bit full scale, which leaves headroom for the gains tested below.
constexpr double kToneAmplitude = 16384.0;

// Each test opens a real SdlMixerOutput that writes into a test::DiskCapture, builds a SoundDevice
// on top of it, and checks the PCM that the driver wrote.
class RenderedOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Because of the ASSERT, SetUp stops the test when no output opens, so the device is only
        // ever built on an open output.
        SdlMixerOutput::OpenResult opened = SdlMixerOutput::Open({kRate, 1024, 32});
        ASSERT_TRUE(opened.output) << opened.error;
        output = std::move(opened.output);
        device = std::make_unique<SoundDevice>(*output);
    }

    // Processes events as the GUI thread would each frame until done() holds; false after 10 s.
    bool RunFramesUntil(const std::function<bool()>& done, bool processEvents = true) {
        // The condition is checked before the deadline and before any sleep, so a condition that
        // already holds returns at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Callers that pass false poll the output's events themselves, so the device does not
            // consume those events first.
            if (processEvents) device->ProcessEvents();
        }
        return true;
    }

    // Closes the output and returns everything it wrote.
    std::vector<std::int16_t> Finish() {
        // The device was built on the output, so it is destroyed first; the samples are read only
        // after the output has closed.
        device.reset();
        output.reset();
        return capture.Samples();
    }

    test::DiskCapture capture; // first: the driver reads its settings when the output opens
    std::unique_ptr<SdlMixerOutput> output;
    std::unique_ptr<SoundDevice> device;
};

// A 16-bit stereo PCM WAV holding kToneFrames frames (0.25 s) of the test sine at kRate.
Bytes ToneWav() {
    return test::MakeWav(test::PcmFmt(2, kRate, 16), test::ToBytes(test::StereoSine(kToneFrames, kToneAmplitude)));
}

// The RMS of the tone's left channel, taken from the even-indexed samples and divided by the frame
// count. It is the 0 dB reference that the level cases scale.
double ToneRms() {
    double sum = 0.0;
    const auto samples = test::StereoSine(kToneFrames, kToneAmplitude);
    for (std::size_t i = 0; i < samples.size(); i += 2) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / kToneFrames);
}

// One level case: the object's volume and pan, the master volume, and the level expected on each
// channel in dB relative to the unscaled tone.
struct LevelCase {
    const char* name;
    unsigned volume;
    unsigned pan;
    unsigned master;
    double leftDb;
    double rightDb;
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class WavLevels : public RenderedOutput, public ::testing::WithParamInterface<LevelCase> {};

// Each output sample is rounded once from the exact product, so the output differs from the ideal scaled
// tone by at most 0.5 LSB per sample, and by Minkowski's inequality its RMS by at most 0.5 LSB; 0.1 %
// more covers single-precision gain arithmetic.
TEST_P(WavLevels, EachChannelHasTheMappedLevel) {
    const LevelCase& c = GetParam();
    // The second argument is the mute flag; it is set here, before the voice starts, so the whole
    // tone plays at one gain.
    device->ApplyMasterVolume(c.master, false);
    {
        WavSound wav(*output);
        ASSERT_TRUE(wav.Prepare(ToneWav(), c.volume, c.pan)) << wav.Error();
        // The second argument asks for one play without looping, so IsPlaying turns false when the
        // tone ends.
        wav.Update(kPhaseVisible, false);
        ASSERT_TRUE(wav.IsPlaying());
        ASSERT_TRUE(RunFramesUntil([&] { return !wav.IsPlaying(); }));
    }
    // The capture also holds silence before and after the tone, which adds no energy, so dividing
    // by kToneFrames below gives the RMS of the tone alone.
    const test::ChannelEnergy energy = test::Energy(Finish());

    const double left = std::sqrt(energy.left / kToneFrames);
    const double right = std::sqrt(energy.right / kToneFrames);
    // Example: HardLeft expects -50 dB on the right, a factor of 10^(-2.5) ≈ 0.00316, so about
    // 11585 × 0.00316 ≈ 36.6 with a tolerance of 0.5 + 0.037.
    const double expectLeft = ToneRms() * std::pow(10.0, c.leftDb / 20.0);
    const double expectRight = ToneRms() * std::pow(10.0, c.rightDb / 20.0);
    EXPECT_NEAR(left, expectLeft, 0.5 + 0.001 * expectLeft);
    EXPECT_NEAR(right, expectRight, 0.5 + 0.001 * expectRight);
}

// The cases encode the mappings. Volume v gives -(100 - v) / 2 dB, and the master volume follows
// the same map. A pan p below 50 lowers the right channel by 50 - p dB, and above 50 it lowers the
// left by p - 50. Example, AllThree: 70 gives -15 and master 80 gives -10, so -25 on both
// channels; pan 100 takes another 50 from the left, giving -75. Volume 0 gives -50 dB, which is
// not silence.
INSTANTIATE_TEST_SUITE_P(
    PanVolumeMaster, WavLevels,
    ::testing::Values(LevelCase{"CentreFull", 100, 50, 100, 0, 0}, LevelCase{"HardLeft", 100, 0, 100, 0, -50},
                      LevelCase{"HardRight", 100, 100, 100, -50, 0}, LevelCase{"HalfLeft", 100, 25, 100, 0, -25},
                      LevelCase{"ObjectVolume", 60, 50, 100, -20, -20}, LevelCase{"VolumeAndPan", 80, 0, 100, -10, -60},
                      LevelCase{"QuietestObject", 0, 50, 100, -50, -50},
                      LevelCase{"MasterVolume", 100, 50, 60, -20, -20},
                      LevelCase{"QuietestMaster", 100, 50, 0, -50, -50}, LevelCase{"AllThree", 70, 100, 80, -75, -25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderedOutput, MuteSilencesMusicWavAndMp3ObjectsAlike) {
    // Mute is on before any source starts, so nothing is ever heard unmuted.
    device->ApplyMasterVolume(100, true);
    const Bytes tone = ToneWav();
    device->Music().SetTracks({std::make_shared<const Bytes>(tone)});
    device->Music().PlayNextTrack();
    // Index 0 means the music track actually started; on failure the playlist's last error is
    // shown.
    ASSERT_EQ(device->Music().CurrentTrack(), 0) << device->Music().LastError();

    auto wav = std::make_unique<WavSound>(*output);
    ASSERT_TRUE(wav->Prepare(tone, 100, 50));
    wav->Update(kPhaseVisible, false);
    // An MP3 object's voice: the same tone in the MP3 objects' group.
    const WavReadResult read = ReadWav(tone);
    // Builds a PCM clip straight from the WAV's data chunk and plays it in the Mp3Objects group,
    // so mute is tested on that group without an MP3 decoder.
    const ClipResult clip =
        output->CreatePcmClip(read.info->format, std::span(tone).subspan(read.info->dataOffset, read.info->dataSize));
    ASSERT_NE(clip.clip, 0u) << clip.error;
    const VoiceId mp3Voice = output->Play(clip.clip, false, GainGroup::Mp3Objects, {1.0f, 1.0f});
    ASSERT_NE(mp3Voice, 0u);

    // Waits for both voices to end while the device processes events as in a frame loop.
    ASSERT_TRUE(RunFramesUntil([&] { return !wav->IsPlaying() && !output->IsPlaying(mp3Voice); }));
    wav.reset();
    const std::vector<std::int16_t> samples = Finish();
    // The capture must be longer than the tone, so the silence below cannot come from an almost
    // empty file.
    ASSERT_GT(samples.size(), 2u * kToneFrames);
    const test::ChannelEnergy energy = test::Energy(samples);
    // The energy must be exactly zero: muting has to silence completely, not just lower the level.
    EXPECT_EQ(energy.left, 0.0);
    EXPECT_EQ(energy.right, 0.0);
}

TEST_F(RenderedOutput, UnmutingRestoresAPlayingLoop) {
    device->ApplyMasterVolume(100, true);
    {
        WavSound wav(*output);
        ASSERT_TRUE(wav.Prepare(ToneWav(), 100, 50));
        // Looped and started while muted.
        wav.Update(kPhaseVisible, true);
        // Both sleeps let the mixer run: first with the loop muted, then after unmuting.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        device->ApplyMasterVolume(100, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(wav.IsPlaying()); // looped: plays until hidden
        wav.Update(kPhaseHidden, true);
        EXPECT_FALSE(wav.IsPlaying());
    }
    const test::ChannelEnergy energy = test::Energy(Finish());
    // Energy can only come from the time after unmuting, so the loop that started muted came back
    // audible.
    EXPECT_GT(energy.left, 0.0);
}

TEST_F(RenderedOutput, OutputClosedWhilePausedLeavesTheDeviceFreeForTheNext) {
    // Pausing before the close means the next Open must not inherit the paused state.
    output->SetDevicePaused(true);
    Finish();
    SdlMixerOutput::OpenResult again = SdlMixerOutput::Open({kRate, 1024, 32});
    ASSERT_TRUE(again.output) << again.error;
    EXPECT_FALSE(again.output->DevicePaused());
}

// A track of constant level, so the capture shows which track played when.
Bytes LevelTrack(std::int16_t level, int frames) {
    // Every sample holds the same value, so each track shows in the capture as one flat stretch.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames), level);
    return test::MakeWav(test::PcmFmt(1, kRate, 16), test::ToBytes(samples));
}

// Levels of the successive constant stretches of the left channel, silence left out. The music path
// converts mono tracks to stereo through float, which may round a level down by one; levels are taken
// to the nearest 100.
std::vector<int> Plateaus(const std::vector<std::int16_t>& samples) {
    std::vector<int> levels;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        // Example: a converted sample of 999 gives 9.99, rounded to 10, so 1000.
        const int s = static_cast<int>(std::lround(samples[i] / 100.0)) * 100;
        // Zeros are skipped and only changes are added, so a level that returns after silence is
        // not listed twice.
        if (s != 0 && (levels.empty() || levels.back() != s)) levels.push_back(s);
    }
    return levels;
}

// The process's threads, and those of them SDL named as its mixing threads ("SDLAudioP<n>"); a
// thread just started may not carry its name yet.
struct Threads {
    int all = 0;
    int audio = 0;
};
// Linux only: each entry under /proc/self/task is a thread, and its comm file holds the thread's
// name.
Threads CountThreads() {
    Threads threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++threads.all;
        // rfind(..., 0) == 0 tests for the prefix only, which matches any "SDLAudioP<n>".
        if (name.rfind("SDLAudio", 0) == 0) ++threads.audio;
    }
    return threads;
}

TEST_F(RenderedOutput, PausedDeviceRunsNoMixingThreadAndLoopsGoOnAfterwards) {
    device->ApplyMasterVolume(100, false);
    const Bytes wav = ToneWav();
    const WavReadResult read = ReadWav(wav);
    ASSERT_TRUE(read.ok()) << read.error;
    const auto frames = std::span<const std::uint8_t>(wav).subspan(read.info->dataOffset, read.info->dataSize);
    const ClipResult clip = output->CreatePcmClip(read.info->format, frames);
    ASSERT_NE(clip.clip, 0u) << clip.error;
    const VoiceId loop = output->Play(clip.clip, true, GainGroup::SoundBuffers, {1.0f, 1.0f});
    const VoiceId once = output->Play(clip.clip, false, GainGroup::SoundBuffers, {1.0f, 1.0f});
    ASSERT_NE(loop, 0u);
    ASSERT_NE(once, 0u);
    // No event processing while waiting, so the VoiceFinished event for `once` stays queued for
    // the PollEvent checks below.
    ASSERT_TRUE(RunFramesUntil([] { return CountThreads().audio == 1; }, false));
    // The thread count while playing is the baseline that pausing and resuming are checked
    // against.
    const int playingThreads = CountThreads().all;

    output->SetDevicePaused(true);
    EXPECT_TRUE(output->DevicePaused());
    EXPECT_EQ(CountThreads().audio, 0) << "no mixing while paused";
    // Exactly one thread fewer: the mixing thread was stopped, not replaced by another.
    EXPECT_EQ(CountThreads().all, playingThreads - 1);
    EXPECT_TRUE(output->IsPlaying(loop)) << "a loop waits for the device";
    EXPECT_FALSE(output->IsPlaying(once));
    // Pausing ends the one-shot voice and queues exactly one event for it, which is checked here.
    const std::optional<OutputEvent> ended = output->PollEvent();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->kind, OutputEventKind::VoiceFinished);
    EXPECT_EQ(ended->id, once);
    EXPECT_FALSE(output->PollEvent().has_value());
    EXPECT_EQ(output->PlayMusic(std::make_shared<const Bytes>(LevelTrack(1000, 4410))).music, 0u)
        << "music waits for the resume";

    output->SetDevicePaused(false);
    EXPECT_FALSE(output->DevicePaused());
    // After the resume the count is back at the baseline.
    EXPECT_EQ(CountThreads().all, playingThreads);
    EXPECT_TRUE(RunFramesUntil([] { return CountThreads().audio == 1; }, false));
    // Gives the loop time to be mixed after the resume so that the capture holds it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(output->IsPlaying(loop));
    // The loop is stopped by hand, since it would otherwise play on until the output closes.
    output->StopVoice(loop);
    // The disk driver starts its file again when the device reopens: all it holds is after the resume.
    const test::ChannelEnergy energy = test::Energy(Finish());
    EXPECT_GT(energy.left, 0.0);
    EXPECT_GT(energy.right, 0.0);
}

TEST_F(RenderedOutput, PlaylistCyclesThroughItsTracksOnCompletion) {
    device->ApplyMasterVolume(100, false);
    // Three 0.1 s tracks with distinct levels, so both the start order and the captured plateaus
    // show the cycle.
    device->Music().SetTracks({std::make_shared<const Bytes>(LevelTrack(1000, 4410)),
                               std::make_shared<const Bytes>(LevelTrack(2000, 4410)),
                               std::make_shared<const Bytes>(LevelTrack(3000, 4410))});
    std::vector<int> started;
    device->Music().PlayNextTrack();
    started.push_back(device->Music().CurrentTrack());
    ASSERT_TRUE(RunFramesUntil([&] {
        // Records each change of the current track; the device processes events between polls, so
        // the playlist advances by itself.
        if (device->Music().CurrentTrack() != started.back()) started.push_back(device->Music().CurrentTrack());
        return started.size() == 5;
    }));
    device->Music().Stop();
    // The cycle wraps after the last track back to the first.
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 0, 1}));

    const std::vector<int> levels = Plateaus(Finish());
    ASSERT_GE(levels.size(), 4u);
    // Only the first four plateaus are compared, because Stop may cut the fifth track short.
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 4), (std::vector<int>{1000, 2000, 3000, 1000}));
}

TEST_F(RenderedOutput, PlaylistOfOneTrackRepeatsIt) {
    device->ApplyMasterVolume(100, false);
    device->Music().SetTracks({std::make_shared<const Bytes>(LevelTrack(1500, 2205))});
    device->Music().PlayNextTrack();
    int completions = 0;
    // Events are polled here and each one is passed on to HandleEvent, so the test can count
    // MusicFinished while the playlist still restarts the track.
    ASSERT_TRUE(RunFramesUntil(
        [&] {
            if (auto event = output->PollEvent()) {
                completions += event->kind == OutputEventKind::MusicFinished;
                device->Music().HandleEvent(*event);
            }
            return completions == 3;
        },
        false));
    EXPECT_EQ(device->Music().CurrentTrack(), 0);
    const std::vector<int> levels = Plateaus(Finish());
    ASSERT_FALSE(levels.empty());
    // Every plateau is 1500: no other level appears, and the silence between repeats is skipped.
    for (int level : levels) EXPECT_EQ(level, 1500);
}

TEST_F(RenderedOutput, BrokenTrackIsSkippedAndTheCycleGoesOn) {
    device->ApplyMasterVolume(100, false);
    // The middle entry is four bytes that are no audio file, so opening it fails.
    device->Music().SetTracks({std::make_shared<const Bytes>(LevelTrack(1000, 2205)),
                               std::make_shared<const Bytes>(Bytes{'n', 'o', 'p', 'e'}),
                               std::make_shared<const Bytes>(LevelTrack(3000, 2205))});
    std::vector<int> started;
    device->Music().PlayNextTrack();
    started.push_back(device->Music().CurrentTrack());
    ASSERT_TRUE(RunFramesUntil([&] {
        if (device->Music().CurrentTrack() != started.back()) started.push_back(device->Music().CurrentTrack());
        return started.size() == 3;
    }));
    // Track index 1 never becomes current: the cycle goes from 0 straight to 2 and wraps to 0.
    EXPECT_EQ(started, (std::vector<int>{0, 2, 0}));
    // The message counts tracks from 1, so the failing index 1 appears as "track 2".
    EXPECT_NE(device->Music().LastError().find("track 2: cannot open the music track"), std::string::npos)
        << device->Music().LastError();
}

TEST_F(RenderedOutput, MusicPlaysWavTracksOfEveryAcceptedEncoding) {
    device->ApplyMasterVolume(100, false);
    // Unsigned 8-bit samples centre on 128, so 192 is +64 of 128: half scale, 16384, which
    // Plateaus rounds to 16400.
    Bytes eightBit(2205, 0xC0); // +64 of 128
    Bytes twentyFour;
    for (int i = 0; i < 2205 * 2; ++i) {
        twentyFour.push_back(0x00);
        twentyFour.push_back(0x00);
        // Little-endian bytes 00 00 10 give 0x100000, an eighth of full scale: 4096, which rounds
        // to 4100.
        twentyFour.push_back(0x10); // 0x100000 of 0x800000
    }
    Bytes float32;
    for (int i = 0; i < 2205; ++i) AppendLe32(float32, 0x3E800000); // 0.25f
    Bytes eightBitWithList; // chunk layout the mixer never sees: only the rebuilt file reaches it
    test::PutChunk(eightBitWithList, "LIST", Bytes(7, 'x'));
    test::PutChunk(eightBitWithList, "fmt ", test::PcmFmt(1, kRate, 8));
    // The data chunk declares 0xFFFFFFFF bytes, more than follow, yet the track must still play
    // its 2205 frames.
    test::PutChunk(eightBitWithList, "data", eightBit, 0xFFFFFFFF);
    device->Music().SetTracks(
        {std::make_shared<const Bytes>(test::Riff(eightBitWithList)),
         std::make_shared<const Bytes>(test::MakeWav(test::ExtensibleFmt(2, kRate, 24, 1), twentyFour)),
         std::make_shared<const Bytes>(test::MakeWav(test::FmtBody(3, 1, kRate, kRate * 4, 4, 32), float32))});
    std::vector<int> started;
    device->Music().PlayNextTrack();
    started.push_back(device->Music().CurrentTrack());
    ASSERT_TRUE(RunFramesUntil([&] {
        if (device->Music().CurrentTrack() != started.back()) started.push_back(device->Music().CurrentTrack());
        return started.size() == 4;
    })) << device->Music().LastError();
    // All three tracks start in turn, and the playlist wraps to the first.
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 0}));
    const std::vector<int> levels = Plateaus(Finish());
    ASSERT_GE(levels.size(), 3u);
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 3), (std::vector<int>{16400, 4100, 8200}));
}

// 22050 Hz × 2 channels × 2 bytes is 88200 bytes per second, so 441000 bytes last 5 s, or 500
// hundredths.
TEST_F(RenderedOutput, WavOf441000BytesAt88200BytesPerSecondIsVisibleFor500) {
    WavSound wav(*output);
    ASSERT_TRUE(wav.Prepare(test::MakeWav(test::PcmFmt(2, 22050, 16), Bytes(441000, 0)), 100, 50)) << wav.Error();
    EXPECT_EQ(wav.LengthHundredths(), 500u);
}

TEST_F(RenderedOutput, WavInEveryAcceptedEncodingPlays) {
    struct Case {
        const char* name;
        Bytes fmt;
        Bytes data;
    };
    Bytes float32;
    // 100 samples of each value; 2.0 and NaN lie outside -1..1.
    for (float v : {0.5f, -0.5f, 2.0f, std::nanf("")}) { // out of range and NaN are clamped, not played raw
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 100; ++i) AppendLe32(float32, bits);
    }
    const Case cases[] = {
        {"8-bit mono", test::PcmFmt(1, 8000, 8), Bytes(800, 0xC0)},
        {"24-bit stereo", test::ExtensibleFmt(2, 48000, 24, 1), Bytes(600, 0x40)},
        {"32-bit int", test::PcmFmt(1, 22050, 32), Bytes(400, 0x20)},
        {"float", test::FmtBody(3, 1, 44100, 176400, 4, 32), float32},
        {"6 channels", test::PcmFmt(6, 44100, 16), Bytes(1200, 0x10)},
    };
    device->ApplyMasterVolume(100, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavSound wav(*output);
        ASSERT_TRUE(wav.Prepare(test::MakeWav(c.fmt, c.data), 100, 50)) << wav.Error();
        wav.Update(kPhaseVisible, false);
        // Each sound plays to its end before the next object is built; the check at the end only
        // needs some audio on the left channel.
        EXPECT_TRUE(RunFramesUntil([&] { return !wav.IsPlaying(); }));
    }
    const test::ChannelEnergy energy = test::Energy(Finish());
    EXPECT_GT(energy.left, 0.0);
}

TEST_F(RenderedOutput, MalformedFilesLeaveTheObjectSilent) {
    Bytes garbage;
    // Fixed pseudo-random bytes, so every run feeds the same garbage.
    for (int i = 0; i < 5000; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 7919 + 13));
    Bytes cutMp3 = test::SilentMp3(3);
    // Keeps one 417-byte frame and 3 bytes of the next.
    cutMp3.resize(420);
    // An ID3 header whose size claims far more bytes than follow, and nothing else.
    Bytes id3Only = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    Bytes badHeaders = test::SilentMp3(20);
    for (std::size_t i = 0; i < badHeaders.size(); i += 417) badHeaders[i + 2] = 0xFC; // bad bitrate & rate

    struct Input {
        const char* name;
        Bytes bytes;
    };
    const Input wavInputs[] = {{"nothing", {}},
                               {"garbage", garbage},
                               {"no samples", test::MakeWav(test::PcmFmt(2, 44100, 16), {})},
                               {"no chunks", test::Riff({})},
                               {"an MP3", cutMp3}};
    for (const Input& input : wavInputs) {
        SCOPED_TRACE(std::string("WAV object, ") + input.name);
        WavSound wav(*output);
        EXPECT_FALSE(wav.Prepare(input.bytes, 100, 50));
        // rfind(..., 0) == 0 tests only that the message starts with "WAV: ", whatever reason
        // follows.
        EXPECT_EQ(wav.Error().rfind("WAV: ", 0), 0u) << wav.Error();
        // A failed Prepare leaves the length at zero.
        EXPECT_EQ(wav.LengthHundredths(), 0u);
        // Even a looped, visible update must not start a sound that failed to prepare.
        wav.Update(kPhaseVisible, true);
        EXPECT_FALSE(wav.IsPlaying());
    }
    const Input mp3Inputs[] = {{"nothing", {}},
                               {"garbage", garbage},
                               {"cut inside a frame", cutMp3},
                               {"a tag only", id3Only},
                               {"bad frame headers", badHeaders},
                               {"a WAV", ToneWav()}};
    for (const Input& input : mp3Inputs) {
        SCOPED_TRACE(std::string("MP3 object, ") + input.name);
        Mp3Sound mp3(*output);
        EXPECT_FALSE(mp3.Prepare(input.bytes, 100, 50));
        EXPECT_EQ(mp3.Error().rfind("MP3: ", 0), 0u) << mp3.Error();
        mp3.Update(kPhaseVisible, false);
        EXPECT_FALSE(mp3.IsPlaying());
    }
    // Lets the device mix for a while, so the capture holds output that can be checked for
    // silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const test::ChannelEnergy energy = test::Energy(Finish());
    EXPECT_EQ(energy.left, 0.0);
    EXPECT_EQ(energy.right, 0.0);
}

TEST_F(RenderedOutput, Mp3ObjectGetsWholeSecondsAsItsLengthAndFollowsItsPhase) {
    Mp3Sound mp3(*output);
    // 100 frames of 1152 samples at 44.1 kHz: 2.61 s.
    ASSERT_TRUE(mp3.Prepare(test::SilentMp3(100), 100, 50)) << mp3.Error();
    // 100 × 1152 / 44100 ≈ 2.61 s; the length counts only whole seconds, so 2 s, or 200
    // hundredths.
    EXPECT_EQ(mp3.LengthHundredths(), 200u);
    EXPECT_FALSE(mp3.IsPlaying()); // nothing plays before the time line shows it
    mp3.Update(kPhaseVisible, false);
    EXPECT_TRUE(mp3.IsPlaying());
    mp3.Update(2, false); // fading in or out changes nothing
    EXPECT_TRUE(mp3.IsPlaying());
    mp3.Update(kPhaseHidden, false);
    EXPECT_FALSE(mp3.IsPlaying());
}

struct Mp3Rendering {
    test::ChannelEnergy energy;
    std::uint32_t lengthHundredths = 0;
};

// Plays the committed 1.5 s MP3 tone once through an output of its own and returns what was written.
Mp3Rendering RenderMp3(unsigned volume, unsigned pan, unsigned master, bool muted) {
    const Bytes tone = test::ReadFile(CORVANNE_SOUND_TEST_DATA "/tone_441hz_mono.mp3");
    // Declared before the output opens, because the driver reads its settings when the output
    // opens.
    test::DiskCapture capture;
    Mp3Rendering rendering;
    {
        SdlMixerOutput::OpenResult opened = SdlMixerOutput::Open({kRate, 1024, 32});
        if (!opened.output) {
            // ADD_FAILURE with a return instead of ASSERT, since gtest's ASSERT macros only work
            // in functions that return void.
            ADD_FAILURE() << opened.error;
            return rendering;
        }
        SoundDevice device(*opened.output);
        device.ApplyMasterVolume(master, muted);
        Mp3Sound mp3(*opened.output);
        if (!mp3.Prepare(tone, volume, pan)) {
            ADD_FAILURE() << mp3.Error();
            return rendering;
        }
        rendering.lengthHundredths = mp3.LengthHundredths();
        mp3.Update(kPhaseVisible, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The loop ends when the tone ends or after 10 s, whichever comes first.
        while (mp3.IsPlaying() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(mp3.IsPlaying());
    }
    // The samples are read once the scope has closed the output.
    rendering.energy = test::Energy(capture.Samples());
    return rendering;
}

struct Mp3LevelCase {
    const char* name;
    unsigned volume;
    unsigned pan;
    unsigned master;
    double leftDb; // relative to the object at full volume, centred
    double rightDb;
};

void PrintTo(const Mp3LevelCase& c, std::ostream* os) { *os << c.name; }

// This suite is not built on the RenderedOutput fixture: RenderMp3 opens an output for each
// rendering.
class Mp3Levels : public ::testing::TestWithParam<Mp3LevelCase> {};

// The decoded tone is the same in both renderings and only the gain stage differs, so the same bound
// as for WAV objects holds: each channel's RMS is within 0.5 LSB (over the tone's 1.5 s) plus 0.1 % of
// the reference RMS times the mapped gain.
TEST_P(Mp3Levels, BalanceAndVolumeFollowTheirMappings) {
    const Mp3LevelCase& c = GetParam();
    // The reference: full volume, centred, master 100, not muted.
    const Mp3Rendering reference = RenderMp3(100, 50, 100, false);
    const Mp3Rendering rendering = RenderMp3(c.volume, c.pan, c.master, false);
    EXPECT_EQ(rendering.lengthHundredths, 100u); // 1.5 s: whole seconds only
    // 1.5 s × 44100 = 66150 frames.
    constexpr double kFrames = 66150.0;
    const double refLeft = std::sqrt(reference.energy.left / kFrames);
    const double refRight = std::sqrt(reference.energy.right / kFrames);
    ASSERT_GT(refLeft, 10000.0); // the tone is there at about its encoded level (11585)
    const double expectLeft = refLeft * std::pow(10.0, c.leftDb / 20.0);
    const double expectRight = refRight * std::pow(10.0, c.rightDb / 20.0);
    EXPECT_NEAR(std::sqrt(rendering.energy.left / kFrames), expectLeft, 0.5 + 0.001 * expectLeft);
    EXPECT_NEAR(std::sqrt(rendering.energy.right / kFrames), expectRight, 0.5 + 0.001 * expectRight);
}

INSTANTIATE_TEST_SUITE_P(BalanceVolume, Mp3Levels,
                         ::testing::Values(Mp3LevelCase{"BalanceHardLeft", 100, 0, 100, 0, -40},
                                           Mp3LevelCase{"BalanceHardRight", 100, 100, 100, -40, 0},
                                           Mp3LevelCase{"ObjectVolume", 50, 50, 100, -20, -20},
                                           Mp3LevelCase{"VolumeAndBalance", 0, 25, 100, -40, -60},
                                           // The master volume leaves MP3 objects alone.
                                           Mp3LevelCase{"MasterVolumeIgnored", 100, 50, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Mute does reach MP3 objects, even though the master volume does not.
TEST(Mp3Mute, MutedMp3ObjectIsSilent) {
    const Mp3Rendering muted = RenderMp3(100, 50, 100, true);
    EXPECT_EQ(muted.energy.left, 0.0);
    EXPECT_EQ(muted.energy.right, 0.0);
}

} // namespace
} // namespace corvanne::sound
