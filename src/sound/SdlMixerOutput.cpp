#include "sound/SdlMixerOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "sound/CompletionQueue.h"
#include "sound/Mp3Frames.h"
#include "sound/WavWriter.h"

namespace corvanne::sound {

namespace {

// Decoded clips and encoded input are held in memory whole; these bounds keep a hostile document from
// asking for more than a wallpaper could reasonably need.
constexpr std::uint64_t kMaxClipBytes = 256ull << 20;
constexpr std::uint64_t kMaxEncodedBytes = 64ull << 20;
constexpr int kOutputChannels = 2;
constexpr int kOutputFrameBytes = 4; // 16-bit stereo
constexpr int kGroupCount = 2;

struct VoiceSlot {
    std::atomic<VoiceId> voice{0}; // written by the GUI thread on play, cleared by whoever ends it
    std::atomic<float> left{1.0f};
    std::atomic<float> right{1.0f};
    std::atomic<int> group{0};
    const std::atomic<float>* groupGains = nullptr;
    ClipId clip = 0;     // GUI thread only
    bool looped = false; // GUI thread only
};

struct ClipEntry {
    Mix_Chunk* chunk = nullptr;
    std::vector<std::uint8_t> samples; // owned here when the chunk was made from our own PCM
};

std::atomic<bool> g_outputOpen{false};
std::atomic<SdlMixerOutput::State*> g_state{nullptr};

int ChannelOf(VoiceId voice) { return static_cast<int>(voice & 0xFF); }

// Runs on the mixing thread for each block of a playing channel, before SDL_mixer adds it to the mix.
void ApplyVoiceGain(int, void* stream, int length, void* userData) {
    const auto* slot = static_cast<const VoiceSlot*>(userData);
    const float groupGain =
        slot->groupGains[slot->group.load(std::memory_order_relaxed)].load(std::memory_order_relaxed);
    const float left = slot->left.load(std::memory_order_relaxed) * groupGain;
    const float right = slot->right.load(std::memory_order_relaxed) * groupGain;
    if (left == 1.0f && right == 1.0f) return;
    auto* samples = static_cast<Sint16*>(stream);
    const int frames = length / kOutputFrameBytes;
    for (int i = 0; i < frames; ++i) {
        samples[2 * i] = static_cast<Sint16>(std::lrint(std::clamp(samples[2 * i] * left, -32768.0f, 32767.0f)));
        samples[2 * i + 1] =
            static_cast<Sint16>(std::lrint(std::clamp(samples[2 * i + 1] * right, -32768.0f, 32767.0f)));
    }
}

void OnChannelFinished(int channel);
void OnMusicFinished();

std::string MixError(const char* what) { return std::string(what) + ": " + Mix_GetError(); }

// No allowed changes: SDL converts to the device, and the gain stage can rely on 16-bit stereo.
// Decoded clips are in this format too, which is why reopening must ask for exactly the same.
bool OpenDevice(int frequency, int chunkFrames, int voices) {
    if (Mix_OpenAudioDevice(frequency, AUDIO_S16SYS, kOutputChannels, chunkFrames, nullptr, 0) != 0) return false;
    Mix_AllocateChannels(voices);
    Mix_Volume(-1, MIX_MAX_VOLUME);
    return true;
}

// Plays the slot's clip on its channel through the slot's gain stage.
bool StartChannel(int channel, VoiceSlot& slot, Mix_Chunk* chunk) {
    Mix_UnregisterAllEffects(channel);
    return Mix_RegisterEffect(channel, ApplyVoiceGain, nullptr, &slot) != 0 &&
           Mix_PlayChannel(channel, chunk, slot.looped ? -1 : 0) >= 0;
}

} // namespace

struct SdlMixerOutput::State {
    int frequency = 0;
    int chunkFrames = 0;
    bool devicePaused = false; // the device is closed; voices wait in their slots
    int channelCount = 0;
    std::vector<VoiceSlot> slots;
    std::array<std::atomic<float>, kGroupCount> groupGains{};
    CompletionQueue events;
    std::atomic<MusicId> activeMusic{0};
    std::uint64_t nextSerial = 0;

    std::unordered_map<ClipId, ClipEntry> clips;
    ClipId nextClip = 0;
    Mix_Music* music = nullptr;
    SharedBytes musicBytes; // read by the mixer while the track plays
    int musicVolume = MIX_MAX_VOLUME;

    explicit State(int channels) : channelCount(channels), slots(static_cast<std::size_t>(channels)) {
        for (auto& gain : groupGains) gain.store(1.0f);
        for (auto& slot : slots) slot.groupGains = groupGains.data();
    }

    VoiceSlot* SlotOf(VoiceId voice) {
        const int channel = ChannelOf(voice);
        if (voice == 0 || channel >= channelCount) return nullptr;
        VoiceSlot& slot = slots[static_cast<std::size_t>(channel)];
        return slot.voice.load() == voice ? &slot : nullptr;
    }

    ClipId AddClip(ClipEntry entry) {
        const ClipId id = ++nextClip;
        clips.emplace(id, std::move(entry));
        return id;
    }

    void HaltMusic() {
        activeMusic.store(0);
        if (music) {
            Mix_HaltMusic();
            Mix_FreeMusic(music);
            music = nullptr;
        }
        musicBytes.reset();
    }
};

namespace {

void OnChannelFinished(int channel) {
    SdlMixerOutput::State* state = g_state.load();
    if (!state || channel < 0 || channel >= state->channelCount) return;
    const VoiceId voice = state->slots[static_cast<std::size_t>(channel)].voice.exchange(0);
    if (voice != 0) state->events.Push({OutputEventKind::VoiceFinished, voice});
}

void OnMusicFinished() {
    SdlMixerOutput::State* state = g_state.load();
    if (!state) return;
    const MusicId music = state->activeMusic.exchange(0);
    if (music != 0) state->events.Push({OutputEventKind::MusicFinished, music});
}

SDL_AudioFormat SourceFormat(const WavFormat& format) {
    switch (format.encoding) {
    case SampleEncoding::UnsignedInt: return AUDIO_U8;
    case SampleEncoding::Float: return AUDIO_F32LSB;
    case SampleEncoding::SignedInt: return format.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_S32LSB;
    }
    return AUDIO_S16LSB;
}

// SDL has no 24-bit format, and float input may hold values SDL's converters do not expect; both are
// rewritten into a 32-bit form first.
bool NeedsRewrite(const WavFormat& format) {
    return format.encoding == SampleEncoding::Float || format.bitsPerSample == 24;
}

// A WAV music track is handed to SDL_mixer as a minimal file rebuilt from what our reader accepted, so
// the mixer's own WAV parser never sees the document's chunk layout.
SharedBytes CanonicalWav(const WavInfo& info, std::span<const std::uint8_t> file) {
    auto out = std::make_shared<std::vector<std::uint8_t>>();
    out->reserve(kWavHeaderBytes + info.dataSize);
    AppendWavHeader(*out, info.format, static_cast<std::uint32_t>(info.dataSize));
    const auto data = file.subspan(info.dataOffset, info.dataSize);
    out->resize(kWavHeaderBytes + data.size());
    std::memcpy(out->data() + kWavHeaderBytes, data.data(), data.size());
    return out;
}

std::vector<std::uint8_t> Rewrite(const WavFormat& format, std::span<const std::uint8_t> frames) {
    const std::size_t bytesPerSample = format.bitsPerSample / 8u;
    const std::size_t samples = frames.size() / bytesPerSample;
    std::vector<std::uint8_t> out(samples * 4);
    for (std::size_t i = 0; i < samples; ++i) {
        const std::uint8_t* in = frames.data() + i * bytesPerSample;
        std::uint8_t* to = out.data() + i * 4;
        if (format.encoding == SampleEncoding::Float) {
            float value;
            std::memcpy(&value, in, 4);
            value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
            std::memcpy(to, &value, 4);
        } else { // 24-bit little-endian into the top of a 32-bit sample
            to[0] = 0;
            to[1] = in[0];
            to[2] = in[1];
            to[3] = in[2];
        }
    }
    return out;
}

} // namespace

SdlMixerOutput::OpenResult SdlMixerOutput::Open(const SdlMixerConfig& config) {
    if (config.frequency < 8000 || config.frequency > 192000) return {nullptr, "unsupported output frequency"};
    if (config.chunkFrames < 64 || config.chunkFrames > 16384) return {nullptr, "unsupported chunk size"};
    const int voices = std::clamp(config.voices, 1, 255);
    if (g_outputOpen.exchange(true)) return {nullptr, "an audio output is already open"};

    // SDL would otherwise take SIGINT and SIGTERM for itself and swallow them; the program
    // decides what they do.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_outputOpen.store(false);
        return {nullptr, std::string("cannot start SDL audio: ") + SDL_GetError()};
    }
    Mix_Init(MIX_INIT_MP3); // without it MP3 clips fail to load, which is reported there
    if (!OpenDevice(config.frequency, config.chunkFrames, voices)) {
        std::string error = MixError("cannot open the audio device");
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_outputOpen.store(false);
        return {nullptr, error};
    }
    auto state = std::make_unique<State>(voices);
    state->frequency = config.frequency;
    state->chunkFrames = config.chunkFrames;
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    g_state.store(state.get());
    Mix_ChannelFinished(OnChannelFinished);
    Mix_HookMusicFinished(OnMusicFinished);
    return {std::unique_ptr<SdlMixerOutput>(new SdlMixerOutput(std::move(state))), {}};
}

SdlMixerOutput::SdlMixerOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

SdlMixerOutput::~SdlMixerOutput() {
    Mix_ChannelFinished(nullptr);
    Mix_HookMusicFinished(nullptr);
    if (!state_->devicePaused) Mix_HaltChannel(-1);
    state_->HaltMusic();
    for (auto& [id, clip] : state_->clips) Mix_FreeChunk(clip.chunk);
    state_->clips.clear();
    if (!state_->devicePaused) Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_state.store(nullptr);
    g_outputOpen.store(false);
}

int SdlMixerOutput::Frequency() const { return state_->frequency; }

ClipResult SdlMixerOutput::CreatePcmClip(const WavFormat& format, std::span<const std::uint8_t> frames) {
    if (format.blockAlign == 0 || format.channels == 0 || format.sampleRate == 0 || frames.empty() ||
        frames.size() % format.blockAlign != 0)
        return {0, 0.0, "PCM data does not match its format"};
    const std::uint64_t frameCount = frames.size() / format.blockAlign;
    const std::uint64_t outputFrames =
        frameCount * static_cast<std::uint64_t>(state_->frequency) / format.sampleRate + 1;
    if (frames.size() > kMaxClipBytes || outputFrames * kOutputFrameBytes > kMaxClipBytes)
        return {0, 0.0, "sound too long to hold in memory"};

    std::vector<std::uint8_t> rewritten;
    std::span<const std::uint8_t> input = frames;
    SDL_AudioFormat sourceFormat = SourceFormat(format);
    if (NeedsRewrite(format)) {
        rewritten = Rewrite(format, frames);
        input = rewritten;
    }

    SDL_AudioStream* stream =
        SDL_NewAudioStream(sourceFormat, static_cast<Uint8>(format.channels), static_cast<int>(format.sampleRate),
                           AUDIO_S16SYS, kOutputChannels, state_->frequency);
    if (!stream) return {0, 0.0, std::string("cannot convert the sound: ") + SDL_GetError()};
    std::vector<std::uint8_t> samples;
    bool converted = SDL_AudioStreamPut(stream, input.data(), static_cast<int>(input.size())) == 0 &&
                     SDL_AudioStreamFlush(stream) == 0;
    if (converted) {
        const int available = SDL_AudioStreamAvailable(stream);
        samples.resize(static_cast<std::size_t>(std::max(available, 0)));
        const int got = samples.empty() ? 0 : SDL_AudioStreamGet(stream, samples.data(), available);
        samples.resize(static_cast<std::size_t>(std::max(got, 0)) / kOutputFrameBytes * kOutputFrameBytes);
    }
    std::string sdlError = converted ? std::string() : SDL_GetError();
    SDL_FreeAudioStream(stream);
    if (!converted) return {0, 0.0, "cannot convert the sound: " + sdlError};
    if (samples.empty()) return {0, 0.0, "the sound converts to no samples"};

    Mix_Chunk* chunk = Mix_QuickLoad_RAW(samples.data(), static_cast<Uint32>(samples.size()));
    if (!chunk) return {0, 0.0, MixError("cannot create the sound")};
    const double seconds = static_cast<double>(frameCount) / format.sampleRate;
    return {state_->AddClip(ClipEntry{chunk, std::move(samples)}), seconds, {}};
}

ClipResult SdlMixerOutput::CreateMp3Clip(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {0, 0.0, "MP3 data is empty"};
    if (bytes.size() > kMaxEncodedBytes) return {0, 0.0, "MP3 data too large"};
    // The decoders only see bytes from the first confirmed frame on: SDL_mixer picks its decoder from
    // the first bytes, and anything else there (a RIFF header, say) would reach another parser.
    const Mp3Scan scan = ScanMp3(bytes);
    if (!scan.ok()) return {0, 0.0, "not a playable MP3: " + scan.error};
    const std::span<const std::uint8_t> frames = bytes.subspan(scan.firstFrame);
    const int size = static_cast<int>(frames.size());
    const double decodedBytes =
        static_cast<double>(scan.samplesPerChannel) * state_->frequency / scan.sampleRate * kOutputFrameBytes;
    if (decodedBytes > static_cast<double>(kMaxClipBytes)) return {0, 0.0, "sound too long to hold in memory"};

    // Opening as music first checks the stream and gives its length before anything is decoded.
    Mix_Music* probe = Mix_LoadMUSType_RW(SDL_RWFromConstMem(frames.data(), size), MUS_MP3, 1);
    if (!probe) return {0, 0.0, MixError("not a playable MP3")};
    const double seconds = Mix_MusicDuration(probe);
    Mix_FreeMusic(probe);
    if (!(seconds > 0.0)) return {0, 0.0, "MP3 has no length"};

    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(frames.data(), size), 1);
    if (!chunk) return {0, 0.0, MixError("cannot decode the MP3")};
    if (chunk->alen < kOutputFrameBytes) {
        Mix_FreeChunk(chunk);
        return {0, 0.0, "MP3 decodes to no samples"};
    }
    return {state_->AddClip(ClipEntry{chunk, {}}), seconds, {}};
}

void SdlMixerOutput::DestroyClip(ClipId clip) {
    auto found = state_->clips.find(clip);
    if (found == state_->clips.end()) return;
    for (VoiceSlot& slot : state_->slots) {
        if (slot.clip == clip) StopVoice(slot.voice.load());
    }
    Mix_FreeChunk(found->second.chunk);
    state_->clips.erase(found);
}

VoiceId SdlMixerOutput::Play(ClipId clip, bool looped, GainGroup group, StereoGain gain) {
    auto found = state_->clips.find(clip);
    if (found == state_->clips.end()) return 0;
    // A slot is free once its voice was cleared; SDL_mixer clears it only after the channel is done.
    int channel = -1;
    for (int i = 0; i < state_->channelCount; ++i) {
        if (state_->slots[static_cast<std::size_t>(i)].voice.load() == 0) {
            channel = i;
            break;
        }
    }
    if (channel < 0) return 0;
    VoiceSlot& slot = state_->slots[static_cast<std::size_t>(channel)];
    const VoiceId voice = (++state_->nextSerial << 8) | static_cast<VoiceId>(channel);
    slot.left.store(gain.left);
    slot.right.store(gain.right);
    slot.group.store(static_cast<int>(group));
    slot.clip = clip;
    slot.looped = looped;
    slot.voice.store(voice);
    // While paused the voice waits in its slot and starts when the device is back.
    if (!state_->devicePaused && !StartChannel(channel, slot, found->second.chunk)) {
        slot.voice.store(0);
        slot.clip = 0;
        return 0;
    }
    return voice;
}

bool SdlMixerOutput::DevicePaused() const { return state_->devicePaused; }

void SdlMixerOutput::SetDevicePaused(bool paused) {
    if (paused == state_->devicePaused) return;
    if (paused) {
        state_->HaltMusic();
        // Closing halts every channel; without the hook that reports nothing, so each voice's fate
        // is decided here instead: looped ones wait in their slots, the others end now.
        Mix_ChannelFinished(nullptr);
        Mix_HookMusicFinished(nullptr);
        Mix_CloseAudio();
        state_->devicePaused = true;
        for (VoiceSlot& slot : state_->slots) {
            if (slot.looped) continue;
            const VoiceId voice = slot.voice.exchange(0);
            slot.clip = 0;
            if (voice != 0) state_->events.Push({OutputEventKind::VoiceFinished, voice});
        }
        return;
    }
    // A device that cannot be opened again leaves the output paused: the player runs on silently.
    if (!OpenDevice(state_->frequency, state_->chunkFrames, state_->channelCount)) return;
    state_->devicePaused = false;
    Mix_VolumeMusic(state_->musicVolume);
    Mix_ChannelFinished(OnChannelFinished);
    Mix_HookMusicFinished(OnMusicFinished);
    for (int channel = 0; channel < state_->channelCount; ++channel) {
        VoiceSlot& slot = state_->slots[static_cast<std::size_t>(channel)];
        const VoiceId voice = slot.voice.load();
        if (voice == 0) continue;
        auto found = state_->clips.find(slot.clip);
        if (found == state_->clips.end() || !StartChannel(channel, slot, found->second.chunk)) {
            slot.voice.store(0);
            slot.clip = 0;
            state_->events.Push({OutputEventKind::VoiceFinished, voice});
        }
    }
}

void SdlMixerOutput::SetVoiceGain(VoiceId voice, StereoGain gain) {
    if (VoiceSlot* slot = state_->SlotOf(voice)) {
        slot->left.store(gain.left);
        slot->right.store(gain.right);
    }
}

void SdlMixerOutput::StopVoice(VoiceId voice) {
    if (voice == 0) return;
    const int channel = ChannelOf(voice);
    if (channel >= state_->channelCount) return;
    VoiceSlot& slot = state_->slots[static_cast<std::size_t>(channel)];
    VoiceId expected = voice;
    // Clearing the slot first keeps the halt from reporting a completion.
    if (slot.voice.compare_exchange_strong(expected, 0) && !state_->devicePaused) Mix_HaltChannel(channel);
    slot.clip = 0;
}

bool SdlMixerOutput::IsPlaying(VoiceId voice) const { return voice != 0 && state_->SlotOf(voice) != nullptr; }

void SdlMixerOutput::SetGroupGain(GainGroup group, float gain) {
    const float safe = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    state_->groupGains[static_cast<std::size_t>(group)].store(safe);
}

MusicResult SdlMixerOutput::PlayMusic(SharedBytes bytes) {
    state_->HaltMusic();
    if (state_->devicePaused) return {0, "the audio device is paused"};
    if (!bytes || bytes->empty()) return {0, "music track is empty"};
    if (bytes->size() > kMaxEncodedBytes) return {0, "music track too large"};
    // Only WAV and MP3 tracks are opened: SDL_mixer's other decoders (trackers, MIDI) are no business of
    // a document.
    Mix_MusicType type = MUS_MP3;
    std::uint64_t start = 0;
    if (bytes->size() >= 4 && std::memcmp(bytes->data(), "RIFF", 4) == 0) {
        const WavReadResult wav = ReadWav(*bytes);
        if (!wav.ok()) return {0, "cannot open the music track: WAV: " + wav.error};
        bytes = CanonicalWav(*wav.info, *bytes);
        type = MUS_WAV;
    } else {
        const Mp3Scan scan = ScanMp3(*bytes);
        if (!scan.ok()) return {0, "cannot open the music track: " + scan.error};
        start = scan.firstFrame;
    }
    Mix_Music* music =
        Mix_LoadMUSType_RW(SDL_RWFromConstMem(bytes->data() + start, static_cast<int>(bytes->size() - start)), type, 1);
    if (!music) return {0, MixError("cannot open the music track")};
    state_->music = music;
    state_->musicBytes = std::move(bytes);
    const MusicId id = ++state_->nextSerial;
    state_->activeMusic.store(id);
    Mix_VolumeMusic(state_->musicVolume);
    if (Mix_PlayMusic(music, 0) != 0) {
        std::string error = MixError("cannot play the music track");
        state_->HaltMusic();
        return {0, error};
    }
    return {id, {}};
}

void SdlMixerOutput::StopMusic() { state_->HaltMusic(); }

void SdlMixerOutput::SetMusicGain(float gain) {
    state_->musicVolume = MixerVolumeFromGain(gain);
    Mix_VolumeMusic(state_->musicVolume);
}

std::optional<OutputEvent> SdlMixerOutput::PollEvent() { return state_->events.TryPop(); }

} // namespace corvanne::sound
