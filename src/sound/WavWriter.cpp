/*
 * Appends WAV framing to a byte vector as little-endian fields. AppendWavHeader nests the layers:
 * the RIFF/WAVE header, a fmt chunk header with its 16-byte body, then the data chunk header. Each
 * size counts only the bytes after its own field, so the caller appends the frames afterward.
 */
#include "sound/WavWriter.h"

#include "base/LittleEndian.h"

namespace corvanne::sound {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatIeeeFloat = 3;
constexpr std::uint32_t kFmtBodyBytes = 16;

void AppendTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

} // namespace

void AppendChunkHeader(std::vector<std::uint8_t>& out, const char (&tag)[5], std::uint32_t bodyBytes) {
    AppendTag(out, tag);
    AppendLe32(out, bodyBytes);
}

void AppendWaveFormHeader(std::vector<std::uint8_t>& out, std::uint32_t chunkBytes) {
    // The RIFF size counts the "WAVE" tag as well as the chunks: with the canonical header that is
    // 4 + 8 + 16 + 8 + dataBytes = 36 + dataBytes.
    AppendChunkHeader(out, "RIFF", chunkBytes + 4);
    AppendTag(out, "WAVE");
}

void AppendFmtBody(std::vector<std::uint8_t>& out, const WavFormat& format) {
    AppendLe16(out, format.encoding == SampleEncoding::Float ? kFormatIeeeFloat : kFormatPcm);
    AppendLe16(out, format.channels);
    AppendLe32(out, format.sampleRate);
    AppendLe32(out, format.sampleRate * format.blockAlign);
    AppendLe16(out, format.blockAlign);
    AppendLe16(out, format.bitsPerSample);
}

void AppendWavHeader(std::vector<std::uint8_t>& out, const WavFormat& format, std::uint32_t dataBytes) {
    AppendWaveFormHeader(out, 8 + kFmtBodyBytes + 8 + dataBytes);
    AppendChunkHeader(out, "fmt ", kFmtBodyBytes);
    AppendFmtBody(out, format);
    AppendChunkHeader(out, "data", dataBytes);
}

} // namespace corvanne::sound
