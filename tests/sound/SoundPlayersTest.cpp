// Play and stop rules of the sound objects, the playlist and the master volume, against a recording
// output whose voices end when the test says so.
#include <gtest/gtest.h>

#include <map>

#include "SoundTestSupport.h"
#include "sound/BackgroundMusic.h"
#include "sound/CompletionQueue.h"
#include "sound/NullAudioOutput.h"
#include "sound/SoundDevice.h"
#include "sound/SoundPlayers.h"

namespace corvanne::sound {
namespace {

// Fake output that records every call in public fields for the tests to read and alter. Its voices
// never end by themselves: a test sets Voice::playing to false to stand for a clip reaching its
// end.
class RecordingOutput final : public AudioOutput {
public:
    // What one Play call asked for. playing stays true until StopVoice runs or a test clears it.
    struct Voice {
        ClipId clip;
        bool looped;
        GainGroup group;
        StereoGain gain;
        bool playing = true;
    };

    // Ids come from pre-incrementing clipsMade, so the first clip is 1 and clipsMade also counts
    // the clips built. Every PCM clip reports 1.0 s, whatever its format or bytes.
    ClipResult CreatePcmClip(const WavFormat&, std::span<const std::uint8_t>) override {
        return {++clipsMade, 1.0, {}};
    }
    // Empty input fails with id 0 and a reason. Otherwise the length is mp3Seconds, so a test can
    // pick the duration the player has to round.
    ClipResult CreateMp3Clip(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) return {0, 0.0, "not a playable MP3: empty"};
        return {++clipsMade, mp3Seconds, {}};
    }
    void DestroyClip(ClipId) override { ++clipsDestroyed; }
    // Voice ids start at 1 and every call gets a new one. So lastVoice == 0 means nothing was
    // played, and an earlier Voice entry is never overwritten.
    VoiceId Play(ClipId clip, bool looped, GainGroup group, StereoGain gain) override {
        voices[++lastVoice] = Voice{clip, looped, group, gain};
        return lastVoice;
    }
    // The count check keeps an unknown id from adding a default Voice through operator[].
    // StopVoice below does the same.
    void SetVoiceGain(VoiceId voice, StereoGain gain) override {
        if (voices.count(voice)) voices[voice].gain = gain;
    }
    void StopVoice(VoiceId voice) override {
        if (voices.count(voice)) voices[voice].playing = false;
    }
    // Uses find because the method is const. An id that was never played reads as not playing.
    bool IsPlaying(VoiceId voice) const override {
        auto found = voices.find(voice);
        return found != voices.end() && found->second.playing;
    }
    void SetGroupGain(GainGroup group, float gain) override { groupGain[group] = gain; }
    // A null pointer or the bytes 'b','a','d' are refused with music id 0. Any other track is kept
    // in tracksPlayed and gets the next id from lastMusic.
    MusicResult PlayMusic(SharedBytes bytes) override {
        if (!bytes || *bytes == test::Bytes{'b', 'a', 'd'}) return {0, "cannot open the music track: bad"};
        tracksPlayed.push_back(bytes);
        return {++lastMusic, {}};
    }
    void StopMusic() override { ++musicStops; }
    void SetMusicGain(float gain) override { musicGain = gain; }
    // Hands back the oldest queued event, one per call, in the order the test put them in events.
    std::optional<OutputEvent> PollEvent() override {
        if (events.empty()) return std::nullopt;
        OutputEvent e = events.front();
        events.erase(events.begin());
        return e;
    }

    ClipId clipsMade = 0;
    int clipsDestroyed = 0;
    // The default 2.61 s is what the first Mp3Sound test expects to see truncated to 200
    // hundredths.
    double mp3Seconds = 2.61;
    VoiceId lastVoice = 0;
    std::map<VoiceId, Voice> voices;
    std::map<GainGroup, float> groupGain;
    // Starts at -1 so a test can tell whether SetMusicGain was ever called. SoundDevice's
    // constructor sets it to 0.
    float musicGain = -1.0f;
    MusicId lastMusic = 0;
    std::vector<SharedBytes> tracksPlayed;
    int musicStops = 0;
    std::vector<OutputEvent> events;
};

// Built once, on the first call, then shared by every test: stereo, 44100 Hz, 16-bit, with 400
// data bytes.
const test::Bytes& SmallWav() {
    static const test::Bytes wav = test::MakeWav(test::PcmFmt(2, 44100, 16), test::Bytes(400, 1));
    return wav;
}

// The phases step through hidden, 2 (fading in), visible, 3 (fading out) and hidden again. A
// looped sound starts only on the visible phase and stops only on hidden.
TEST(WavSound, LoopedSoundPlaysWhileVisibleAndStopsWhenHidden) {
    RecordingOutput out;
    WavSound wav(out);
    ASSERT_TRUE(wav.Prepare(SmallWav(), 100, 50));
    EXPECT_FALSE(wav.IsPlaying()); // silent until the time line shows it
    wav.Update(kPhaseHidden, true);
    wav.Update(2, true); // fading in
    EXPECT_FALSE(wav.IsPlaying());
    wav.Update(kPhaseVisible, true);
    ASSERT_TRUE(wav.IsPlaying());
    EXPECT_TRUE(out.voices[out.lastVoice].looped);
    EXPECT_EQ(out.voices[out.lastVoice].group, GainGroup::SoundBuffers);
    wav.Update(3, true); // fading out keeps it going
    EXPECT_TRUE(wav.IsPlaying());
    wav.Update(kPhaseHidden, true);
    EXPECT_FALSE(wav.IsPlaying());
}

// A one-shot voice is never cut off by hiding. A new voice starts only when the sound is visible
// and the old voice has ended.
TEST(WavSound, OneShotSoundPlaysToItsEndThenRestartsWhenVisible) {
    RecordingOutput out;
    WavSound wav(out);
    ASSERT_TRUE(wav.Prepare(SmallWav(), 100, 50));
    wav.Update(kPhaseVisible, false);
    const VoiceId first = out.lastVoice;
    EXPECT_FALSE(out.voices[first].looped);
    wav.Update(kPhaseHidden, false); // not looped: hiding does not cut it off
    EXPECT_TRUE(wav.IsPlaying());
    wav.Update(kPhaseVisible, false); // still playing: no second start
    EXPECT_EQ(out.lastVoice, first);
    out.voices[first].playing = false; // reached its end
    wav.Update(kPhaseHidden, false);
    EXPECT_EQ(out.lastVoice, first);
    wav.Update(kPhaseVisible, false);
    EXPECT_NE(out.lastVoice, first);
    EXPECT_TRUE(wav.IsPlaying());
}

// The inner scope ends the WavSound's life before clipsDestroyed is checked, so its single clip
// must be destroyed then.
TEST(WavSound, PrepareBuildsOnceAndAppliesVolumeAndPan) {
    RecordingOutput out;
    {
        WavSound wav(out);
        ASSERT_TRUE(wav.Prepare(SmallWav(), 60, 0));
        ASSERT_TRUE(wav.Prepare(SmallWav(), 60, 0));
        EXPECT_EQ(out.clipsMade, 1u);
        wav.Update(kPhaseVisible, true);
        const StereoGain gain = out.voices[out.lastVoice].gain;
        EXPECT_NEAR(gain.left, 0.1f, 1e-6f);               // -2000 mB
        EXPECT_NEAR(gain.right, 0.1f * 0.0031623f, 1e-8f); // and -5000 mB of pan
        // Volume 100 gives 0 mB, so left is 1.0 before the pan is applied. Pan 100 then lowers
        // left by 5000 mB: 10^(-5000/2000) ≈ 0.0031623, while right stays at 1.0.
        wav.Prepare({}, 100, 100); // bytes are not read again; the new levels reach the playing voice
        EXPECT_NEAR(out.voices[out.lastVoice].gain.left, 0.0031623f, 1e-7f);
        EXPECT_EQ(out.voices[out.lastVoice].gain.right, 1.0f);
    }
    EXPECT_EQ(out.clipsDestroyed, 1);
}

TEST(WavSound, UnreadableFileStaysSilentWithItsReason) {
    RecordingOutput out;
    WavSound wav(out);
    // A RIFF with no chunks fails before any clip is made. That is why clipsMade and lastVoice
    // both stay 0.
    EXPECT_FALSE(wav.Prepare(test::Riff({}), 100, 50));
    EXPECT_EQ(wav.Error(), "WAV: missing fmt chunk");
    wav.Update(kPhaseVisible, true);
    EXPECT_EQ(out.lastVoice, 0u);
    EXPECT_EQ(out.clipsMade, 0u);
}

// Unlike WavSound, an MP3 that ends while still visible is started again on the next visible
// update. It is never looped by the output.
TEST(Mp3Sound, PlaysOnceWhileVisibleAndStopsWhenHidden) {
    RecordingOutput out;
    Mp3Sound mp3(out);
    ASSERT_TRUE(mp3.Prepare(test::Bytes{1, 2, 3}, 100, 0));
    EXPECT_EQ(mp3.LengthHundredths(), 200u); // 2.61 s: whole seconds
    EXPECT_FALSE(mp3.IsPlaying());
    mp3.Update(kPhaseVisible, true);
    const VoiceId first = out.lastVoice;
    ASSERT_TRUE(mp3.IsPlaying());
    EXPECT_FALSE(out.voices[first].looped) << "asked to loop (time line mode 0), an MP3 still plays once";
    EXPECT_EQ(out.voices[first].group, GainGroup::Mp3Objects);
    EXPECT_EQ(out.voices[first].gain.left, 1.0f);
    EXPECT_NEAR(out.voices[first].gain.right, 0.01f, 1e-7f); // balance -4000 mB
    out.voices[first].playing = false;                       // reached its end while still visible: starts again
    mp3.Update(kPhaseVisible, true);
    EXPECT_NE(out.lastVoice, first);
    mp3.Update(3, true);
    EXPECT_TRUE(mp3.IsPlaying());
    mp3.Update(kPhaseHidden, true);
    EXPECT_FALSE(mp3.IsPlaying());
}

TEST(Mp3Sound, LengthIsWholeSecondsTimesHundred) {
    // The length is truncated to whole seconds before scaling, so 0.4 s gives 0 and 59.99 s gives
    // 5900.
    const std::pair<double, std::uint32_t> cases[] = {{0.4, 0}, {1.0, 100}, {59.99, 5900}, {300.5, 30000}};
    for (const auto& [seconds, hundredths] : cases) {
        RecordingOutput out;
        out.mp3Seconds = seconds;
        Mp3Sound mp3(out);
        ASSERT_TRUE(mp3.Prepare(test::Bytes{1}, 100, 50));
        EXPECT_EQ(mp3.LengthHundredths(), hundredths) << seconds;
    }
}

// A new device is muted, so all three gains are zero. At master volume 0 the sound buffers drop by
// 5000 mB and music by 4000 mB, while the MP3 group is left alone.
TEST(SoundDevice, StartsMutedAndMapsMasterVolume) {
    RecordingOutput out;
    SoundDevice device(out);
    EXPECT_TRUE(device.Muted());
    EXPECT_EQ(out.groupGain[GainGroup::SoundBuffers], 0.0f);
    EXPECT_EQ(out.groupGain[GainGroup::Mp3Objects], 0.0f);
    EXPECT_EQ(out.musicGain, 0.0f);

    device.ApplyMasterVolume(100, false);
    EXPECT_EQ(out.groupGain[GainGroup::SoundBuffers], 1.0f);
    EXPECT_EQ(out.groupGain[GainGroup::Mp3Objects], 1.0f);
    EXPECT_EQ(out.musicGain, 1.0f);

    device.ApplyMasterVolume(0, false);
    EXPECT_NEAR(out.groupGain[GainGroup::SoundBuffers], 0.0031623f, 1e-7f); // -5000 mB
    EXPECT_EQ(out.groupGain[GainGroup::Mp3Objects], 1.0f);                  // MP3 objects keep their own level
    EXPECT_NEAR(out.musicGain, 0.01f, 1e-8f);                               // -4000 mB

    device.ApplyMasterVolume(40, true); // the volume is kept while muted
    EXPECT_EQ(device.Volume(), 40u);
    EXPECT_EQ(out.groupGain[GainGroup::SoundBuffers], 0.0f);
    EXPECT_EQ(out.groupGain[GainGroup::Mp3Objects], 0.0f);
    EXPECT_EQ(out.musicGain, 0.0f);
}

// Wraps the bytes in a shared const buffer, so the playlist and tracksPlayed point at the same
// data.
SharedBytes Track(std::initializer_list<std::uint8_t> bytes) { return std::make_shared<const test::Bytes>(bytes); }

// Only MusicFinished with the current music id moves the playlist on. The loop's four completions
// wrap from 2 back to 0, giving one initial start plus four, which is five tracks played.
TEST(BackgroundMusic, AdvancesOnlyOnTheCurrentTracksCompletion) {
    RecordingOutput out;
    SoundDevice device(out);
    BackgroundMusic& music = device.Music();
    music.SetTracks({Track({1}), Track({2}), Track({3})});
    music.PlayNextTrack();
    EXPECT_EQ(music.CurrentTrack(), 0);
    EXPECT_EQ(music.PlaylistPosition(), 1u);

    out.events = {{OutputEventKind::VoiceFinished, out.lastMusic}, {OutputEventKind::MusicFinished, 99}};
    device.ProcessEvents(); // a voice's end and a stale track's end change nothing
    EXPECT_EQ(music.CurrentTrack(), 0);

    for (int expected : {1, 2, 0, 1}) {
        out.events = {{OutputEventKind::MusicFinished, out.lastMusic}};
        device.ProcessEvents();
        EXPECT_EQ(music.CurrentTrack(), expected);
    }
    EXPECT_EQ(out.tracksPlayed.size(), 5u);
}

// With no tracks, PlayNextTrack does nothing. With only unplayable tracks it tries each, stays at
// -1 and keeps the last failure's reason with its track number.
TEST(BackgroundMusic, EmptyOrUnplayableListStaysSilent) {
    RecordingOutput out;
    BackgroundMusic music(out);
    music.PlayNextTrack();
    EXPECT_EQ(music.CurrentTrack(), -1);
    music.SetTracks({Track({'b', 'a', 'd'}), Track({'b', 'a', 'd'})});
    music.PlayNextTrack();
    EXPECT_EQ(music.CurrentTrack(), -1);
    EXPECT_EQ(music.LastError(), "track 2: cannot open the music track: bad");
    EXPECT_TRUE(out.tracksPlayed.empty());
}

TEST(CompletionQueue, KeepsOrderAndDropsWhenFull) {
    // The queue is filled to exactly kCapacity. The next Push returns false instead of
    // overwriting, and the pops return ids 1..kCapacity in push order.
    auto queue = std::make_unique<CompletionQueue>();
    for (std::uint64_t i = 1; i <= CompletionQueue::kCapacity; ++i)
        ASSERT_TRUE(queue->Push({OutputEventKind::VoiceFinished, i}));
    EXPECT_FALSE(queue->Push({OutputEventKind::MusicFinished, 9999}));
    for (std::uint64_t i = 1; i <= CompletionQueue::kCapacity; ++i) {
        const auto event = queue->TryPop();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->id, i);
    }
    EXPECT_FALSE(queue->TryPop().has_value());
}

TEST(NullAudioOutput, PlayerRunsSilentlyWithoutADevice) {
    NullAudioOutput out;
    SoundDevice device(out);
    device.ApplyMasterVolume(100, false);
    WavSound wav(out);
    // 441000 bytes at 22050 Hz × 2 channels × 2 bytes = 88200 bytes/s is 5 s, which is 500
    // hundredths. The length is worked out even though no clip can be made.
    EXPECT_FALSE(wav.Prepare(test::MakeWav(test::PcmFmt(2, 22050, 16), test::Bytes(441000, 0)), 100, 50));
    EXPECT_EQ(wav.Error(), "WAV: no audio device");
    EXPECT_EQ(wav.LengthHundredths(), 500u); // the time line still gets the sound's length
    wav.Update(kPhaseVisible, true);
    EXPECT_FALSE(wav.IsPlaying());
    device.Music().SetTracks({Track({1})});
    device.Music().PlayNextTrack();
    EXPECT_EQ(device.Music().CurrentTrack(), -1);
    // Must return without any output events to read.
    device.ProcessEvents();
}

} // namespace
} // namespace corvanne::sound
