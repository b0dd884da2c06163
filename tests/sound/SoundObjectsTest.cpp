// Sound object records, their play and stop rules against the time line, and scenes of sound objects
// rendered through the mixer in step with scene time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "SoundTestSupport.h"
#include "document/JsonArchive.h"
#include "document/LoadError.h"
#include "document/Registries.h"
#include "resources/DocResManager.h"
#include "sound/BackgroundMusicPreparation.h"
#include "sound/LockstepCapture.h"
#include "sound/SoundDevice.h"
#include "sound/SoundObjects.h"
#include "sound/WavReader.h"
#include "support/DocumentBuilders.h"
#include "support/StoredResources.h"
#include "support/TempDir.h"

namespace corvanne {
namespace {

using sound::test::Bytes;
using testing::objectLevelJson;
using testing::recordJson;

// --- Records ----------------------------------------------------------------------------------------

Json timeLineJson(int mode, std::uint32_t hiddenMin, std::uint32_t hiddenMax) {
    // clang-format off
    return recordJson("DS_TimeLineControl", 1,
                  {{"mode", mode}, {"speedCoupling", 0}, {"hiddenMinimum", hiddenMin}, {"hiddenMaximum", hiddenMax},
                   {"visibleMinimum", 300}, {"visibleMaximum", 400}, {"fadeIn", 20}, {"fadeOut", 30}});
    // clang-format on
}

// The document bytes of a record written as JSON, with every level's version as given.
Bytes binaryOf(const Json& json) {
    JsonReadArchive source(json);
    Bytes bytes;
    DS_IOF_W out(bytes);
    BinaryArchive sink(out);
    TeeArchive tee(source, sink);
    DS_SafePtr<DS_ABObj_Constructor> item;
    transferRecord(tee, "", item, ObjectRegistry(), kObjectRegistryName);
    return bytes;
}

DS_SafePtr<DS_ABObj_Constructor> readBinary(const Bytes& bytes) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R in(buffer);
    BinaryArchive archive(in);
    DS_SafePtr<DS_ABObj_Constructor> item;
    transferRecord(archive, "", item, ObjectRegistry(), kObjectRegistryName);
    EXPECT_EQ(buffer.remaining(), 0u);
    return item;
}

Bytes writeBinary(DS_SafePtr<DS_ABObj_Constructor> item) {
    Bytes bytes;
    DS_IOF_W out(bytes);
    BinaryArchive archive(out);
    transferRecord(archive, "", item, ObjectRegistry(), kObjectRegistryName);
    return bytes;
}

struct Expected {
    std::uint32_t volume, pan;
    std::int32_t mode;
    std::uint32_t hiddenMin, hiddenMax;
    std::uint32_t depth;
    const char* name;
};

void expectFields(const DS_Sound_Ctrl& sound, const Expected& e) {
    EXPECT_EQ(sound.volume.Get(), e.volume);
    EXPECT_EQ(sound.pan.Get(), e.pan);
    EXPECT_EQ(sound.timeLine.mode.Get(), e.mode);
    EXPECT_EQ(sound.timeLine.hidden.minimum.Get(), e.hiddenMin);
    EXPECT_EQ(sound.timeLine.hidden.maximum.Get(), e.hiddenMax);
    EXPECT_EQ(sound.depth.Get(), e.depth);
    EXPECT_EQ(toUtf8(sound.name), e.name);
}

Json soundCtrl(int version, Json fields, Json objectLevel) {
    fields["base"] = std::move(objectLevel);
    return recordJson("DS_Sound_Ctrl", version, std::move(fields));
}

Json wavRecord(Json soundLevel) {
    // clang-format off
    return recordJson("DS_WAV_Constructor", 1, {{"file", {{"name", "tone.wav"}, {"number", 7}}}, {"base", std::move(soundLevel)}});
    // clang-format on
}

Json mp3Record(Json soundLevel) {
    // clang-format off
    return recordJson("DS_MP3_Constructor", 1,
                  {{"file", {{"name", "C:\\Music\\loop.mp3"}, {"base64", "SUQzAwAAAAAAAA=="}}}, {"base", std::move(soundLevel)}});
    // clang-format on
}

TEST(SoundRecords, EveryVersionReadsAndWritesBack) {
    const Json objectV3 = objectLevelJson("Rain", 80, timeLineJson(2, 700, 900));
    const Json objectV1 = recordJson("DS_ABObj_Constructor", 1, {{"name", "Old"}});
    struct Case {
        const char* name;
        Json json;
        Expected expected;
    };
    const Case cases[] = {
        // clang-format off
        {"WAV, current", wavRecord(soundCtrl(3, {{"volume", 70}, {"pan", 20}}, objectV3)), {70, 20, 2, 700, 900, 80, "Rain"}},
        {"MP3, current", mp3Record(soundCtrl(3, {{"volume", 0}, {"pan", 100}}, objectV3)), {0, 100, 2, 700, 900, 80, "Rain"}},
        // Before version 3 the sound level kept the time line's mode and hidden seconds itself.
        {"WAV, version 2, no time line below",
         wavRecord(soundCtrl(2, {{"volume", 90}, {"pan", 40}, {"timeLineMode", 1}, {"hiddenMinimumSeconds", 2}, {"hiddenMaximumSeconds", 5}},
                             objectV1)),
         {90, 40, 1, 200, 500, 100, "Old"}},
        {"MP3, version 1",
         mp3Record(soundCtrl(1, {{"volume", 55}, {"pan", 45}, {"timeLineMode", 1}, {"hiddenMinimumSeconds", 3}, {"hiddenMaximumSeconds", 3}},
                             objectV1)),
         {55, 45, 1, 300, 300, 100, "Old"}},
        // The object level is read after the sound level, so its time line wins.
        {"version 2 over a stored time line",
         wavRecord(soundCtrl(2, {{"timeLineMode", 1}, {"hiddenMinimumSeconds", 2}, {"hiddenMaximumSeconds", 5}}, objectV3)),
         {100, 50, 2, 700, 900, 80, "Rain"}},
        // Negative or huge second counts would wrap in hundredths; they are held to the range.
        {"version 2, out-of-range seconds",
         wavRecord(soundCtrl(2, {{"timeLineMode", 1}, {"hiddenMinimumSeconds", -3}, {"hiddenMaximumSeconds", 2000000000}}, objectV1)),
         {100, 50, 1, 0, 4294967295u, 100, "Old"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stored = binaryOf(c.json);
        const auto read = readBinary(stored);
        const auto* sound = dynamic_cast<const DS_Sound_Ctrl*>(read.get());
        ASSERT_NE(sound, nullptr);
        expectFields(*sound, c.expected);

        // Written back at the current versions and read again: the same values.
        const Bytes rewritten = writeBinary(read);
        const auto again = readBinary(rewritten);
        expectFields(dynamic_cast<const DS_Sound_Ctrl&>(*again), c.expected);
        if (c.json["fields"]["base"]["version"] == 3) {
            EXPECT_EQ(rewritten, stored);
        }
    }
}

TEST(SoundRecords, FileFieldsSurviveTheRoundTrip) {
    const Json objectV3 = objectLevelJson("X", 100, timeLineJson(0, 100, 100));
    const auto wav = readBinary(binaryOf(wavRecord(soundCtrl(3, {}, objectV3))));
    EXPECT_EQ(dynamic_cast<DS_WAV_Constructor&>(*wav).file.Key(), (FileLinkKey{u"tone.wav", 7}));
    const auto mp3 = readBinary(binaryOf(mp3Record(soundCtrl(3, {}, objectV3))));
    const DS_Blob& blob = dynamic_cast<DS_MP3_Constructor&>(*mp3).file;
    EXPECT_EQ(toUtf8(blob.name), "C:\\Music\\loop.mp3");
    EXPECT_EQ(blob.data, (Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}));
}

// The byte layout of an old record, written by hand: the sound level's old fields come between its pan
// and the object level.
TEST(SoundRecords, Version2LayoutByHand) {
    Bytes bytes;
    DS_IOF_W out(bytes);
    testing::writeLevelHeader(out, u"DS_WAV_Constructor", 1);
    out.Write(ds_string(u"w.wav"));
    out.Write(std::uint64_t{3});
    testing::writeLevelHeader(out, u"DS_Sound_Ctrl", 2);
    out.Write(std::uint32_t{33}); // volume
    out.Write(std::uint32_t{66}); // pan
    out.Write(std::uint32_t{1});  // time line mode
    out.Write(std::int32_t{4});   // hidden minimum, seconds
    out.Write(std::int32_t{6});   // hidden maximum, seconds
    testing::writeLevelHeader(out, u"DS_ABObj_Constructor", 1);
    out.Write(ds_string(u"Bell"));
    const auto read = readBinary(bytes);
    expectFields(dynamic_cast<const DS_Sound_Ctrl&>(*read), {33, 66, 1, 400, 600, 100, "Bell"});
    EXPECT_EQ(dynamic_cast<DS_WAV_Constructor&>(*read).file.Key(), (FileLinkKey{u"w.wav", 3}));
}

TEST(SoundRecords, TruncatedRecordIsALoadError) {
    const Json objectV1 = recordJson("DS_ABObj_Constructor", 1, {{"name", "Old"}});
    Bytes bytes = binaryOf(wavRecord(soundCtrl(2, {{"timeLineMode", 1}}, objectV1)));
    bytes.resize(bytes.size() - 10);
    EXPECT_THROW(readBinary(bytes), LoadError);
}

// --- Play and stop rules ----------------------------------------------------------------------------

// An output that records what the objects ask of it; a voice plays until the test ends it.
class FakeOutput final : public sound::AudioOutput {
public:
    sound::ClipResult CreatePcmClip(const sound::WavFormat&, std::span<const std::uint8_t>) override {
        return {++clips, 1.0, {}};
    }
    sound::ClipResult CreateMp3Clip(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty() || bytes[0] != 0xFF) return {0, 0.0, "not an MP3"};
        return {++clips, mp3Seconds, {}};
    }
    void DestroyClip(sound::ClipId) override {}
    sound::VoiceId Play(sound::ClipId, bool looped, sound::GainGroup group, sound::StereoGain gain) override {
        const sound::VoiceId voice = ++voices;
        playing[voice] = looped;
        log += looped ? "L" : "P";
        lastGroup = group;
        lastGain = gain;
        return voice;
    }
    void SetVoiceGain(sound::VoiceId, sound::StereoGain) override {}
    void StopVoice(sound::VoiceId voice) override {
        if (playing.erase(voice)) log += "S";
    }
    bool IsPlaying(sound::VoiceId voice) const override { return playing.count(voice) != 0; }
    void SetGroupGain(sound::GainGroup, float) override {}
    sound::MusicResult PlayMusic(sound::SharedBytes bytes) override {
        musicPlayed.push_back(bytes ? *bytes : Bytes{});
        if (!bytes || bytes->empty()) return {0, "music track is empty"};
        return {++voices, {}};
    }
    void StopMusic() override {}
    void SetMusicGain(float) override {}
    std::optional<sound::OutputEvent> PollEvent() override { return std::nullopt; }

    // The sound came to its end by itself.
    void FinishAll() {
        if (!playing.empty()) log += "E";
        playing.clear();
    }

    sound::ClipId clips = 0;
    sound::VoiceId voices = 0;
    std::map<sound::VoiceId, bool> playing;
    std::string log; // P play once, L play looped, S stop, E ended by itself
    sound::GainGroup lastGroup = sound::GainGroup::SoundBuffers;
    sound::StereoGain lastGain;
    double mp3Seconds = 2.61;
    std::vector<Bytes> musicPlayed;
};

constexpr int kRate = 44100;

Bytes toneWav(int frames, double amplitude = 16384.0) {
    return sound::test::MakeWav(sound::test::PcmFmt(2, kRate, 16),
                                sound::test::ToBytes(sound::test::StereoSine(frames, amplitude)));
}

// The document's resources holding `bytes` as the only file under `key`, read from their record.
std::unique_ptr<DS_DocResManager> resourcesWith(const FileLinkKey& key, const Bytes& bytes) {
    testing::StoredResources stored;
    std::vector<DS_FileData>& files = stored.libraryFiles[key];
    if (!bytes.empty()) files.push_back(DS_FileData{u"tone.wav", bytes, 0, u""});
    return testing::resourceManager(nullptr, stored);
}

const FileLinkKey kToneKey{u"tone.wav", 7};

DS_WAV_Constructor wavDescription(int mode) {
    DS_WAV_Constructor wav;
    wav.file.SetKey(kToneKey);
    wav.timeLine.mode.SetIfChanged(mode);
    return wav;
}

DS_MP3_Constructor mp3Description(int mode, Bytes bytes = Bytes(417, 0xFF)) {
    DS_MP3_Constructor mp3;
    mp3.file.data = std::move(bytes);
    mp3.timeLine.mode.SetIfChanged(mode);
    return mp3;
}

struct Harness {
    FakeOutput output;
    sound::SoundDevice device{output};
    std::unique_ptr<DS_DocResManager> resources = resourcesWith(kToneKey, toneWav(4400)); // 0.1 s
    std::unique_ptr<DS_ABObj> object;

    DS_Sound& build(const DS_Sound_Ctrl& description) {
        object = description.CreateRuntimeObject({nullptr, resources.get(), &device});
        return dynamic_cast<DS_Sound&>(*object);
    }
};

// A frame: the scene time, what the test does first, and the log expected after the update.
struct Step {
    double t;
    const char* action; // "" nothing, "end" the sound ends by itself, "off"/"on" the slide switches it
    const char* log;
};

void runSteps(Harness& h, DS_Sound& sound, std::initializer_list<Step> steps) {
    for (const Step& s : steps) {
        const std::string action = s.action;
        if (action == "end") h.output.FinishAll();
        if (action == "off") sound.SetVisible(false);
        if (action == "on") sound.SetVisible(true);
        sound.Update(s.t);
        // clang-format off
        EXPECT_EQ(h.output.log, s.log) << "t = " << s.t << " " << action << " (phase " << sound.TimeLine().CurrentPhase() << ")";
        // clang-format on
    }
}

TEST(SoundRules, WavInModeZeroLoopsUntilItsSlideSwitchesItOff) {
    Harness h;
    DS_Sound& sound = h.build(wavDescription(0));
    EXPECT_EQ(sound.Sound().Error(), "");
    // clang-format off
    runSteps(h, sound, {{0.0, "", "L"}, {0.5, "", "L"}, {5.0, "", "L"}, {5.1, "off", "LS"}, {5.2, "", "LS"},
                        {5.3, "on", "LSL"}, {5.4, "", "LSL"}});
    // clang-format on
}

TEST(SoundRules, WavInModeOnePlaysOnceEachTimeItsTimeLineShowsIt) {
    Harness h;
    auto description = wavDescription(1);
    description.timeLine.hidden.minimum.SetIfChanged(100u);
    description.timeLine.hidden.maximum.SetIfChanged(100u);
    DS_Sound& sound = h.build(description);
    // Prepared: the visible span is the sound's length (0.1 s) and the fades are gone.
    const DS_TimeLineControl& tl = sound.TimeLine();
    EXPECT_EQ(tl.visible.minimum.Get(), 10u);
    EXPECT_EQ(tl.visible.maximum.Get(), 10u);
    EXPECT_EQ(tl.fadeIn.Get(), 0u);
    EXPECT_EQ(tl.fadeOut.Get(), 0u);
    // Hidden until 0, a fade-in of no length, visible 0.02..0.12, a fade-out of no length, hidden for 1 s.
    // A switch back on while the time line shows the sound starts it again.
    // clang-format off
    runSteps(h, sound, {{0.0, "", ""},        {0.01, "", ""},     {0.02, "", "P"},        {0.05, "", "P"},
                        {0.13, "end", "PE"},  {0.14, "", "PE"},   {0.5, "", "PE"},        {1.15, "", "PE"},
                        {1.16, "", "PEP"},    {1.2, "off", "PEPS"}, {1.21, "on", "PEPSP"}});
    // clang-format on
}

TEST(SoundRules, WavInModeTwoIsNeverCutShortByItsKey) {
    Harness h;
    auto description = wavDescription(2);
    description.timeLine.InsertKey({2.0f, 6.0f, 3.0f, 5.0f});
    DS_Sound& sound = h.build(description);
    // Played once, not looped, whenever the key shows it and it is not playing; hidden again it plays
    // on to its end.
    // clang-format off
    runSteps(h, sound, {{1.0, "", ""}, {2.5, "", ""}, {4.0, "", "P"}, {4.5, "", "P"}, {4.6, "end", "PEP"},
                        {4.7, "", "PEP"}, {5.5, "", "PEP"}, {7.0, "", "PEP"}, {7.1, "end", "PEPE"}, {14.0, "", "PEPEP"}});
    // clang-format on
}

TEST(SoundRules, Mp3PlaysWhileShownAndStopsWhenHidden) {
    Harness h;
    auto description = mp3Description(2);
    description.timeLine.InsertKey({2.0f, 6.0f, 3.0f, 5.0f});
    DS_Sound& sound = h.build(description);
    // clang-format off
    EXPECT_EQ(h.output.log, ""); // preparing plays nothing
    runSteps(h, sound, {{1.0, "", ""}, {2.5, "", ""}, {4.0, "", "P"}, {4.5, "", "P"}, {4.6, "end", "PEP"},
                        {4.7, "", "PEP"}, {5.5, "", "PEP"}, {7.0, "", "PEPS"}, {14.0, "", "PEPSP"},
                        {14.1, "off", "PEPSPS"}, {14.2, "", "PEPSPS"}});
    // clang-format on
    EXPECT_EQ(h.output.lastGroup, sound::GainGroup::Mp3Objects);
}

TEST(SoundRules, Mp3InModeZeroStartsAgainWhenItEnds) {
    Harness h;
    DS_Sound& sound = h.build(mp3Description(0));
    EXPECT_EQ(sound.TimeLine().visible.minimum.Get(), 200u); // 2.61 s: whole seconds
    runSteps(h, sound, {{0.0, "", "P"}, {1.0, "", "P"}, {2.7, "end", "PEP"}, {2.8, "", "PEP"}});
}

TEST(SoundRules, VolumeAndPanReachTheVoice) {
    Harness h;
    auto wav = wavDescription(0);
    wav.volume.SetIfChanged(60u);
    wav.pan.SetIfChanged(0u);
    DS_Sound& sound = h.build(wav);
    sound.Update(0.0);
    EXPECT_NEAR(h.output.lastGain.left, std::pow(10.0, -20.0 / 20.0), 1e-4);  // -2000 mB
    EXPECT_NEAR(h.output.lastGain.right, std::pow(10.0, -70.0 / 20.0), 1e-5); // and -5000 mB of pan
    EXPECT_EQ(h.output.lastGroup, sound::GainGroup::SoundBuffers);
}

TEST(SoundRules, SoundsThatCannotPlayStaySilentAndSayWhy) {
    Bytes garbage(300);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
    struct Case {
        const char* name;
        std::function<DS_Sound&(Harness&)> build;
        const char* error;
    };
    const Case cases[] = {
        {"WAV whose link names no file",
         [](Harness& h) -> DS_Sound& {
             auto wav = wavDescription(0);
             wav.file.SetKey({u"elsewhere.wav", 1});
             return h.build(wav);
         },
         "WAV: the document holds no file for the sound"},
        {"WAV of garbage",
         [&](Harness& h) -> DS_Sound& {
             h.resources = resourcesWith(kToneKey, garbage);
             return h.build(wavDescription(0));
         },
         "WAV: "},
        {"WAV cut inside its header",
         [](Harness& h) -> DS_Sound& {
             Bytes cut = toneWav(100);
             cut.resize(30);
             h.resources = resourcesWith(kToneKey, cut);
             return h.build(wavDescription(0));
             // clang-format off
         },
         "WAV: "},
        {"MP3 blob without bytes (a path only)",
         [](Harness& h) -> DS_Sound& { return h.build(mp3Description(0, {})); },
         "MP3: the document holds no bytes for the sound"},
        {"MP3 of garbage", [&](Harness& h) -> DS_Sound& { return h.build(mp3Description(0, garbage)); }, "MP3: not an MP3"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        DS_Sound& sound = c.build(h);
        EXPECT_EQ(sound.Sound().Error().rfind(c.error, 0), 0u) << sound.Sound().Error();
        const std::uint32_t visible = sound.TimeLine().visible.minimum.Get();
        for (double t : {0.0, 1.0, 2.0}) sound.Update(t);
        EXPECT_EQ(h.output.log, "");
        EXPECT_EQ(sound.TimeLine().visible.minimum.Get(), visible); // no length, no change
    }
}

TEST(SoundRules, WithoutASoundDeviceTheObjectIsSilentButKnowsItsLength) {
    auto resources = resourcesWith(kToneKey, toneWav(4400));
    const auto object = wavDescription(1).CreateRuntimeObject({nullptr, resources.get(), nullptr});
    auto& sound = dynamic_cast<DS_Sound&>(*object);
    EXPECT_EQ(sound.Sound().Error(), "WAV: no audio device");
    EXPECT_EQ(sound.TimeLine().visible.minimum.Get(), 10u);
    for (double t : {0.0, 0.02, 0.05}) sound.Update(t);
    EXPECT_FALSE(sound.Sound().IsPlaying());
}

TEST(SoundRules, TheRuntimeObjectOwnsACopy) {
    Harness h;
    auto description = std::make_unique<DS_MP3_Constructor>(mp3Description(0));
    DS_Sound& sound = h.build(*description);
    description.reset(); // the slide deletes its descriptions once the objects exist
    runSteps(h, sound, {{0.0, "", "P"}});
    EXPECT_EQ(dynamic_cast<DS_MP3_Constructor&>(sound.Sound()).file.data.size(), 417u);
}

TEST(BackgroundMusicPreparation, TracksPlayFromTheirEmbeddedBytesInOrder) {
    FakeOutput output;
    sound::SoundDevice device(output);
    std::vector<DS_SafePtr<DS_AudioFile>> files;
    for (const Bytes& bytes : {Bytes{}, Bytes{1, 2, 3}, Bytes{4}}) {
        auto file = std::make_shared<DS_AudioFile>();
        file->file.name = u"/home/author/track.mp3"; // never opened
        file->file.data = bytes;
        files.push_back(file);
    }
    sound::PrepareBackgroundMusic(files, device);
    // The first track has no bytes and is skipped; the second plays.
    ASSERT_EQ(output.musicPlayed.size(), 2u);
    EXPECT_EQ(output.musicPlayed[1], (Bytes{1, 2, 3}));
    EXPECT_EQ(device.Music().CurrentTrack(), 1);
    EXPECT_EQ(device.Music().PlaylistPosition(), 2u);
    EXPECT_TRUE(device.Muted()); // silent until the settings are applied
}

// --- Rendered scenes --------------------------------------------------------------------------------

// Sound objects driven like a slide's background list, recorded in step with scene time.
class RenderedScene : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = sound::LockstepCapture::Open(wavPath, {kRate, 1024, 32});
        ASSERT_TRUE(opened.capture) << opened.error;
        capture = std::move(opened.capture);
        device = std::make_unique<sound::SoundDevice>(capture->Output());
    }

    void add(const DS_Sound_Ctrl& description) {
        objects.push_back(description.CreateRuntimeObject({nullptr, resources.get(), device.get()}));
    }

    // Plays the objects from 0 to `span` seconds at a 30 ms frame interval and returns the recording.
    std::vector<std::int16_t> play(double span, double interval = 0.03) {
        for (int frame = 0; frame * interval < span; ++frame) {
            const double t = frame * interval;
            EXPECT_EQ(capture->AdvanceTo(t), "");
            device->ProcessEvents();
            for (auto& object : objects) object->Update(t);
        }
        EXPECT_EQ(capture->Finish(span), "");
        objects.clear();
        device.reset();
        capture.reset();
        const Bytes file = sound::test::ReadFile(wavPath);
        const sound::WavReadResult read = sound::ReadWav(file);
        EXPECT_TRUE(read.ok()) << read.error;
        if (!read.ok()) return {};
        EXPECT_EQ(read.info->dataSize, static_cast<std::uint64_t>(std::floor(span * kRate)) * 4);
        std::vector<std::int16_t> samples(read.info->dataSize / 2);
        std::memcpy(samples.data(), file.data() + read.info->dataOffset, samples.size() * 2);
        return samples;
    }

    testing::TempDir dir;
    const std::string wavPath = dir.file("scene.wav");
    std::unique_ptr<DS_DocResManager> resources = resourcesWith(kToneKey, toneWav(4400)); // 44 whole periods
    std::unique_ptr<sound::LockstepCapture> capture;
    std::unique_ptr<sound::SoundDevice> device;
    std::vector<std::unique_ptr<DS_ABObj>> objects;
};

// RMS of the left channel over `count` frames from `first`.
double Rms(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count) {
    double sum = 0;
    for (std::size_t i = first; i < first + count && 2 * i < samples.size(); ++i)
        sum += double(samples[2 * i]) * samples[2 * i];
    return std::sqrt(sum / double(count));
}

// Seconds to the first audible sample of the left channel, or -1.
double Onset(const std::vector<std::int16_t>& samples) {
    for (std::size_t i = 0; i < samples.size(); i += 2)
        if (samples[i] != 0) return double(i / 2) / kRate;
    return -1;
}

TEST_F(RenderedScene, LoopingWavHasItsMappedLevel) {
    device->ApplyMasterVolume(80, false);
    auto wav = wavDescription(0);
    wav.volume.SetIfChanged(60u);
    add(wav);
    const auto samples = play(1.0);
    // Object -20 dB, master -10 dB, over 352 whole periods of the tone. Each sample is rounded once
    // from the exact product, so the RMS is within 0.5 LSB, and 0.1 % covers float gain arithmetic.
    const double expected = Rms(sound::test::StereoSine(100, 16384.0), 0, 100) * std::pow(10.0, -30.0 / 20.0);
    EXPECT_NEAR(Rms(samples, 4400, 35200), expected, 0.5 + 0.001 * expected);
}

TEST_F(RenderedScene, MuteSilencesWavAndMp3ObjectsAndMusic) {
    device->ApplyMasterVolume(100, true);
    add(wavDescription(0));
    add(mp3Description(0, sound::test::ReadFile(CORVANNE_SOUND_TEST_DATA "/tone_441hz_mono.mp3")));
    std::vector<DS_SafePtr<DS_AudioFile>> music{std::make_shared<DS_AudioFile>()};
    music[0]->file.data = toneWav(44100);
    sound::PrepareBackgroundMusic(music, *device);
    EXPECT_EQ(device->Music().CurrentTrack(), 0) << device->Music().LastError();
    for (auto& object : objects) EXPECT_EQ(static_cast<DS_Sound&>(*object).Sound().Error(), "");
    const auto samples = play(0.5);
    const sound::test::ChannelEnergy energy = sound::test::Energy(samples);
    EXPECT_EQ(energy.left, 0.0);
    EXPECT_EQ(energy.right, 0.0);
}

TEST_F(RenderedScene, Mp3ObjectAndMusicAreHeardWhenNotMuted) {
    device->ApplyMasterVolume(100, false);
    add(mp3Description(0, sound::test::ReadFile(CORVANNE_SOUND_TEST_DATA "/tone_441hz_mono.mp3")));
    const auto samples = play(0.5);
    EXPECT_GT(Rms(samples, 8820, 8820), 1000.0); // 0.2 to 0.4 s
}

// The recording follows scene time, not the speed of the loop: a sound that a key shows from 0.5 s is
// heard from the first mixing block that starts at or after the first frame past 0.5 s.
TEST_F(RenderedScene, SoundStartsAtItsSceneTimeWhateverTheRenderSpeed) {
    auto wav = wavDescription(2);
    wav.timeLine.InsertKey({0.5f, 0.9f, 0.5f, 0.9f});
    add(wav);
    device->ApplyMasterVolume(100, false);
    const auto samples = play(1.2);
    // clang-format off
    const double frameTime = 0.51;                          // the first frame at or after 0.5
    const double block = 2048.0 / kRate;                    // 46 ms
    const double firstBlock = std::ceil(frameTime / block) * block;
    // clang-format on
    // The sine starts at 0, so its first non-zero sample is the one after.
    EXPECT_NEAR(Onset(samples), firstBlock + 1.0 / kRate, 0.5 / kRate);
}

} // namespace
} // namespace corvanne
