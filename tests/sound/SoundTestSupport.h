#pragma once
// Builders for WAV and MP3 bytes, and a capture of real mixer output through SDL's disk audio driver.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/LittleEndian.h"
#include "sound/WavWriter.h"
#include "support/TempDir.h"

namespace corvanne::sound::test {

using Bytes = std::vector<std::uint8_t>;

inline void PutChunk(Bytes& out, const char (&tag)[5], const Bytes& body, std::uint32_t declaredSize) {
    AppendChunkHeader(out, tag, declaredSize);
    for (std::uint8_t b : body) out.push_back(b); // (insert of an empty range trips a GCC 12 false warning)
}
inline void PutChunk(Bytes& out, const char (&tag)[5], const Bytes& body) {
    PutChunk(out, tag, body, static_cast<std::uint32_t>(body.size()));
    if (body.size() & 1) out.push_back(0);
}

// A 16-byte fmt body with any values, for files the writer would not make.
inline Bytes FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t byteRate,
                     std::uint16_t blockAlign, std::uint16_t bits) {
    Bytes body;
    AppendLe16(body, tag);
    AppendLe16(body, channels);
    AppendLe32(body, rate);
    AppendLe32(body, byteRate);
    AppendLe16(body, blockAlign);
    AppendLe16(body, bits);
    return body;
}

inline Bytes PcmFmt(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    WavFormat format;
    format.encoding = bits == 8 ? SampleEncoding::UnsignedInt : SampleEncoding::SignedInt;
    format.channels = channels;
    format.sampleRate = rate;
    format.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    format.bitsPerSample = bits;
    Bytes body;
    AppendFmtBody(body, format);
    return body;
}

// WAVE_FORMAT_EXTENSIBLE with the given sub-format tag (1 PCM, 3 float).
inline Bytes ExtensibleFmt(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t subTag) {
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    Bytes body = FmtBody(0xFFFE, channels, rate, rate * align, align, bits);
    AppendLe16(body, 22);
    AppendLe16(body, bits);
    AppendLe32(body, channels == 1 ? 0x4 : 0x3);
    AppendLe16(body, subTag);
    const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), tail, tail + 14);
    return body;
}

// RIFF/WAVE around the given chunks (already framed), with the RIFF size of what follows.
inline Bytes Riff(const Bytes& chunks) {
    Bytes out;
    AppendWaveFormHeader(out, static_cast<std::uint32_t>(chunks.size()));
    for (std::uint8_t b : chunks) out.push_back(b);
    return out;
}

inline Bytes MakeWav(const Bytes& fmtBody, const Bytes& data) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", fmtBody);
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

// 16-bit stereo frames of a sine with a whole number of periods per 100 frames.
inline std::vector<std::int16_t> StereoSine(int frames, double amplitude, int framesPerPeriod = 100) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        const auto s = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * i / framesPerPeriod)));
        samples.push_back(s);
        samples.push_back(s);
    }
    return samples;
}

inline Bytes ToBytes(const std::vector<std::int16_t>& samples) {
    Bytes out;
    for (std::int16_t s : samples) AppendLe16(out, static_cast<std::uint16_t>(s));
    return out;
}

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono, zero side information): a valid stream
// that any decoder plays as 1152 samples of silence per frame.
inline Bytes SilentMp3(int frames) {
    Bytes out;
    for (int f = 0; f < frames; ++f) {
        const std::uint8_t header[4] = {0xFF, 0xFB, 0x90, 0xC4};
        out.insert(out.end(), header, header + 4);
        out.resize(out.size() + 417 - 4, 0);
    }
    return out;
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points SDL's disk driver at a private temporary file for the life of the object. The driver writes
// the device's 16-bit stereo mix there; a short delay per block keeps it well ahead of real time while
// bounding the size of the silence written between test steps.
class DiskCapture {
public:
    DiskCapture() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
    }

    // Interleaved left/right samples written so far; read after the output is closed.
    std::vector<std::int16_t> Samples() const {
        const Bytes bytes = ReadFile(path_);
        std::vector<std::int16_t> samples(bytes.size() / 2);
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

private:
    corvanne::testing::TempDir dir_;
    std::string path_ = dir_.file("mix.raw");
};

struct ChannelEnergy {
    double left = 0.0;
    double right = 0.0;
};

// Sums of squares per channel. Outside the sound under test the mix is exact digital silence, so the
// sums over the whole capture are the sums over that sound.
inline ChannelEnergy Energy(const std::vector<std::int16_t>& samples) {
    ChannelEnergy energy;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        energy.left += double(samples[i]) * samples[i];
        energy.right += double(samples[i + 1]) * samples[i + 1];
    }
    return energy;
}

} // namespace corvanne::sound::test
