// A scene document with sounds, loaded and played through the slide show, recorded in step with
// scene time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "SoundTestSupport.h"
#include "gfx/RecordingDevice.h"
#include "scene/Document.h"
#include "sound/BackgroundMusicPreparation.h"
#include "sound/LockstepCapture.h"
#include "sound/SoundDevice.h"
#include "sound/WavReader.h"
#include "support/DocumentBuilders.h"
#include "support/TempDir.h"

namespace corvanne {
namespace {

using sound::test::Bytes;
using namespace corvanne::testing;

constexpr int kRate = 44100;
constexpr int kBlock = 2048; // the capture's mixing block

Json loopingWav(unsigned volume) {
    const Json object = objectLevelJson("Tone", 100, recordJson("DS_TimeLineControl", 1, {{"mode", 0}}));
    const Json sound = recordJson("DS_Sound_Ctrl", 3, {{"volume", volume}, {"pan", 50}, {"base", object}});
    return recordJson("DS_WAV_Constructor", 1, {{"file", {{"name", "tone.wav"}, {"number", 1}}}, {"base", sound}});
}

Json slide(Json backgroundObjects) {
    return slideJson({{"mode", 0},
                      {"fadeIn", 0.1},
                      {"duration", 0.5},
                      {"fadeOut", 0.1},
                      {"objects", Json::array()},
                      {"backgroundObjects", std::move(backgroundObjects)}});
}

// 44 whole periods of 100 frames, so that the loop is seamless.
Bytes toneWav() {
    return sound::test::MakeWav(sound::test::PcmFmt(2, kRate, 16),
                                sound::test::ToBytes(sound::test::StereoSine(4400, 16384.0)));
}

struct Recording {
    std::vector<std::int16_t> samples;
    std::string musicError;

    std::int16_t Left(std::size_t frame) const { return samples.at(2 * frame); }
    bool SilentBetween(std::size_t first, std::size_t last) const {
        for (std::size_t f = first; f < last; ++f)
            if (Left(f) != 0 || samples.at(2 * f + 1) != 0) return false;
        return true;
    }
    double Rms(std::size_t first, std::size_t count) const {
        double sum = 0;
        for (std::size_t f = first; f < first + count; ++f) sum += double(Left(f)) * Left(f);
        return std::sqrt(sum / double(count));
    }
};

// Loads the document, plays it as the render tool does and returns what was heard.
Recording Play(const Json& json, double span) {
    const Bytes bytes = documentBytes(json);
    const testing::TempDir dir;
    const std::string path = dir.file("scene.wav");
    Recording recording;
    {
        auto opened = sound::LockstepCapture::Open(path);
        if (!opened.capture) {
            ADD_FAILURE() << opened.error;
            return recording;
        }
        sound::SoundDevice device(opened.capture->Output());
        device.ApplyMasterVolume(100, false);
        gfx::RecordingDevice graphics{64, 64};
        SceneDocument document = LoadScene(bytes, &graphics, &device);
        sound::PrepareBackgroundMusic(document.root->audioFiles, device);
        for (int frame = 0; frame * 0.03 < span; ++frame) {
            const double t = frame * 0.03;
            EXPECT_EQ(opened.capture->AdvanceTo(t), "");
            device.ProcessEvents();
            document.root->Update(t);
        }
        EXPECT_EQ(opened.capture->Finish(span), "");
        recording.musicError = device.Music().LastError();
    }
    const Bytes file = sound::test::ReadFile(path);
    const sound::WavReadResult read = sound::ReadWav(file);
    if (!read.ok()) {
        ADD_FAILURE() << read.error;
        return recording;
    }
    recording.samples.resize(read.info->dataSize / 2);
    std::memcpy(recording.samples.data(), file.data() + read.info->dataOffset, recording.samples.size() * 2);
    return recording;
}

Json document(std::vector<Json> slides, Json audioFiles = Json::array()) {
    Json json =
        documentJson(std::move(slides), {{"libraryFiles", Json::array({fileEntryJson("tone.wav", 1, toneWav())})}});
    json["root"]["fields"]["audioFiles"] = std::move(audioFiles);
    return json;
}

// Slide A (with the sound) shows until the first frame past 0.6 s (0.63), slide B until the first past
// 1.33 s (1.35), then A again. The sound stops and starts with its slide, at the first mixing block
// that starts at or after the frame that switched.
TEST(SoundScene, SoundPlaysAndStopsWithItsSlide) {
    const Recording heard = Play(document({slide(Json::array({loopingWav(100)})), slide(Json::array())}), 1.8);
    ASSERT_EQ(heard.samples.size(), 2u * static_cast<std::size_t>(1.8 * kRate));
    const double toneRms = 16384.0 / std::sqrt(2.0);
    EXPECT_TRUE(heard.SilentBetween(0, kBlock)); // the first block is mixed before the first frame
    EXPECT_NEAR(heard.Rms(4400, 22000), toneRms, 2.0);
    const std::size_t stop = 14 * kBlock;  // first block start at or after 0.63 s
    const std::size_t start = 30 * kBlock; // and after 1.35 s
    EXPECT_FALSE(heard.SilentBetween(stop - 100, stop));
    EXPECT_TRUE(heard.SilentBetween(stop, start));
    EXPECT_FALSE(heard.SilentBetween(start, start + 100));
    EXPECT_NEAR(heard.Rms(start, 17600), toneRms, 2.0);
}

TEST(SoundScene, MusicTracksPlayFromTheDocument) {
    Bytes level(2 * 4410, 0);
    for (std::size_t i = 0; i < level.size(); i += 2) level[i + 1] = 0x08; // 2048 in every sample
    const Bytes track = sound::test::MakeWav(sound::test::PcmFmt(1, kRate, 16), level);
    const Json audioFiles = Json::array(
        {recordJson("DS_AudioFile", 1,
                    {{"name", "Level"}, {"file", {{"name", "C:\\music\\level.wav"}, {"base64", encodeBase64(track)}}}}),
         recordJson("DS_AudioFile", 1, {{"name", "Missing"}, {"file", {{"name", "C:\\music\\gone.mp3"}}}})});
    const Recording heard = Play(document({slide(Json::array())}, audioFiles), 0.5);
    // The bytes-less track only names a file on the author's disk: skipped, and the first one repeats.
    EXPECT_EQ(heard.musicError.rfind("track 2: ", 0), 0u) << heard.musicError;
    EXPECT_NEAR(heard.Rms(kBlock, 2 * kBlock), 2048.0, 2.0);
    // After the first 0.1 s playing: the track again, with a gap of less than a frame and a block.
    std::size_t playing = 0;
    const std::size_t from = static_cast<std::size_t>(0.15 * kRate), to = heard.samples.size() / 2;
    for (std::size_t f = from; f < to; ++f) playing += std::abs(heard.Left(f) - 2048) <= 1;
    EXPECT_GT(playing, (to - from) * 6 / 10);
}

} // namespace
} // namespace corvanne
