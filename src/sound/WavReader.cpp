/*
 * Parses a RIFF WAVE file held in memory into its sample format and the position of its sample
 * data, without copying any bytes. ReadWav walks the chunks and passes the first fmt chunk to
 * ReadFormat for checking. It remembers the first data chunk and trims that data to whole frames.
 * WavLengthHundredths then turns the data size into a playing length. Every failure returns a
 * message and no info.
 */
#include "sound/WavReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/LittleEndian.h"

namespace corvanne::sound {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatIeeeFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// The format checks accept 1 to 8 channels and 1000 to 384000 samples per second.
constexpr std::uint32_t kMaxChannels = 8;
constexpr std::uint32_t kMinSampleRate = 1000;
constexpr std::uint32_t kMaxSampleRate = 384000;

// The tail shared by every KSDATAFORMAT_SUBTYPE GUID; the first two bytes carry the format tag.
constexpr std::array<std::uint8_t, 14> kSubtypeGuidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Compares exactly four bytes; every caller has already checked that those bytes are present.
bool IsTag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

WavReadResult Fail(std::string message) { return WavReadResult{std::nullopt, std::move(message)}; }

// Builds a printable name for an error message, showing every byte outside printable ASCII as '?'.
std::string TagName(const std::uint8_t* p) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(p[i]);
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return name;
}

// Decodes a fmt chunk body of `size` bytes (all present). Returns an error message or fills format.
std::string ReadFormat(const std::uint8_t* body, std::uint64_t size, WavFormat& format) {
    if (size < 16) return "fmt chunk is " + std::to_string(size) + " bytes, needs at least 16";
    std::uint16_t tag = ReadLe16(body);
    format.channels = ReadLe16(body + 2);
    format.sampleRate = ReadLe32(body + 4);
    format.averageBytesPerSecond = ReadLe32(body + 8);
    format.blockAlign = ReadLe16(body + 12);
    format.bitsPerSample = ReadLe16(body + 14);
    // validBits starts at the container size, and only an extensible header can change it.
    std::uint16_t validBits = format.bitsPerSample;

    if (tag == kFormatExtensible) {
        // The extensible layout needs the 16 base bytes, 2 bytes for the extra size and 22 extra
        // bytes, which makes 40 in all.
        if (size < 40) return "extensible fmt chunk is " + std::to_string(size) + " bytes, needs 40";
        const std::uint16_t extraSize = ReadLe16(body + 16);
        if (extraSize < 22) return "extensible fmt chunk has " + std::to_string(extraSize) + " extra bytes, needs 22";
        validBits = ReadLe16(body + 18);
        const std::uint8_t* subtype = body + 24;
        if (std::memcmp(subtype + 2, kSubtypeGuidTail.data(), kSubtypeGuidTail.size()) != 0)
            return "extensible fmt chunk has an unknown sub-format";
        // The real format tag is read from the sub-format's first two bytes, so extensible files
        // go through the same PCM and float checks below.
        tag = ReadLe16(subtype);
        // A valid-bits field of zero counts as every bit being valid.
        if (validBits == 0) validBits = format.bitsPerSample;
    }

    if (tag == kFormatPcm) {
        const std::uint16_t bits = format.bitsPerSample;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return "unsupported PCM sample size of " + std::to_string(bits) + " bits";
        // 8-bit PCM is unsigned, and every wider PCM size is signed.
        format.encoding = bits == 8 ? SampleEncoding::UnsignedInt : SampleEncoding::SignedInt;
    } else if (tag == kFormatIeeeFloat) {
        if (format.bitsPerSample != 32)
            return "unsupported float sample size of " + std::to_string(format.bitsPerSample) + " bits";
        format.encoding = SampleEncoding::Float;
    } else {
        return "unsupported format tag " + std::to_string(tag);
    }
    if (validBits > format.bitsPerSample) return "valid bits " + std::to_string(validBits) + " exceed the sample size";

    if (format.channels == 0 || format.channels > kMaxChannels)
        return "unsupported channel count " + std::to_string(format.channels);
    if (format.sampleRate < kMinSampleRate || format.sampleRate > kMaxSampleRate)
        return "unsupported sample rate " + std::to_string(format.sampleRate);
    // This is whole bytes per sample times the channel count; for example, 2 channels of 24 bits
    // need 6 bytes. Since there is at least 1 channel and at least 8 bits, the value is never 0,
    // which the frame division in ReadWav relies on.
    const std::uint32_t frameBytes = format.channels * (format.bitsPerSample / 8u);
    if (format.blockAlign != frameBytes)
        return "block align " + std::to_string(format.blockAlign) + " does not match " +
               std::to_string(format.channels) + " channels of " + std::to_string(format.bitsPerSample) + " bits";
    return {};
}

} // namespace

WavReadResult ReadWav(std::span<const std::uint8_t> bytes) {
    const std::uint64_t fileSize = bytes.size();
    if (fileSize < 12) return Fail("file too short for a RIFF header");
    const std::uint8_t* data = bytes.data();
    if (!IsTag(data, "RIFF")) return Fail("not a RIFF file");
    if (!IsTag(data + 8, "WAVE")) return Fail("RIFF form is not WAVE");

    // The RIFF size bounds the chunks; a size larger than the file is cut to the file.
    const std::uint64_t riffEnd = std::min<std::uint64_t>(8 + static_cast<std::uint64_t>(ReadLe32(data + 4)), fileSize);

    WavFormat format;
    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
    bool truncated = false;

    std::uint64_t offset = 12;
    // A chunk header needs 8 bytes inside the RIFF bounds; when fewer remain, the walk ends.
    while (offset + 8 <= riffEnd) {
        const std::uint8_t* header = data + offset;
        const std::uint64_t size = ReadLe32(header + 4);
        const std::uint64_t bodyStart = offset + 8;
        // This cannot underflow, because the loop condition keeps bodyStart at or below riffEnd.
        const std::uint64_t available = riffEnd - bodyStart;

        if (IsTag(header, "fmt ")) {
            // A second fmt chunk fails outright, while a second data chunk is skipped.
            if (haveFormat) return Fail("more than one fmt chunk");
            if (size > available) return Fail("fmt chunk runs past the end of the file");
            std::string error = ReadFormat(data + bodyStart, size, format);
            if (!error.empty()) return Fail(std::move(error));
            haveFormat = true;
        } else if (IsTag(header, "data")) {
            if (!haveData) {
                // Files written by an interrupted recorder often claim more than they hold; play what is there.
                haveData = true;
                dataOffset = bodyStart;
                dataSize = std::min(size, available);
                truncated = size > available;
            }
        } else if (size > available) {
            // A trailing chunk cut short does not matter once fmt and data are known.
            if (haveFormat && haveData) break;
            return Fail("chunk '" + TagName(header) + "' runs past the end of the file");
        }
        // Only a data chunk can reach this point cut short, and nothing after it lies inside the
        // file, so the walk ends.
        if (size > available) break;
        // An odd size can push offset past riffEnd, which simply ends the loop.
        offset = bodyStart + size + (size & 1); // chunks are padded to even sizes
    }

    if (!haveFormat) return Fail("missing fmt chunk");
    if (!haveData) return Fail("missing data chunk");
    // Partial frames at the end are dropped. For example, 1001 bytes of 4-byte frames keep 250
    // frames, or 1000 bytes, and the info is marked truncated.
    const std::uint64_t wholeFrames = dataSize / format.blockAlign;
    if (wholeFrames == 0) return Fail("data chunk holds no complete sample frame");

    WavInfo info;
    info.format = format;
    info.dataOffset = dataOffset;
    info.dataSize = wholeFrames * format.blockAlign;
    info.truncated = truncated || info.dataSize != dataSize;
    return WavReadResult{info, {}};
}

std::uint32_t WavLengthHundredths(const WavInfo& info) {
    // The stored byte rate is used as written; only a rate of zero falls back to sample rate x
    // block align.
    std::uint64_t bytesPerSecond = info.format.averageBytesPerSecond;
    if (bytesPerSecond == 0)
        bytesPerSecond = static_cast<std::uint64_t>(info.format.sampleRate) * info.format.blockAlign;
    if (bytesPerSecond == 0) return 0;
    // floor(size x 100 / rate + 0.5) == floor((size x 200 + rate) / (2 x rate)), exact in integers.
    const std::uint64_t hundredths = (info.dataSize * 200 + bytesPerSecond) / (2 * bytesPerSecond);
    // For example, 176400 bytes at 176400 bytes per second give (35280000 + 176400) / 352800 =
    // 100, which is one second. dataSize fits in 32 bits, so multiplying it by 200 cannot overflow
    // 64 bits.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(hundredths, UINT32_MAX));
}

} // namespace corvanne::sound
