/*
 * Finds the MPEG layer III frames in MP3 bytes by skipping any leading ID3v2 tags and then
 * stepping from header to header by each frame's length, counting frames and samples per channel.
 * While out of sync, a frame is taken only if the header after it is also valid or it ends exactly
 * at the end of the data. Once in sync, each header is trusted alone. A bad header drops sync and
 * the scan slides forward one byte.
 */
#include "sound/Mp3Frames.h"

namespace corvanne::sound {

namespace {

struct FrameHeader {
    std::uint32_t length = 0; // bytes, header included
    std::uint32_t samples = 0;
    std::uint32_t sampleRate = 0;
};

// Kilobits per second by bitrate index 1..14, MPEG-1 and MPEG-2/2.5 layer III.
constexpr std::uint16_t kBitratesV1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::uint16_t kBitratesV2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::uint32_t kRatesV1[3] = {44100, 48000, 32000};

bool ReadHeader(std::span<const std::uint8_t> bytes, std::uint64_t at, FrameHeader& header) {
    if (at + 4 > bytes.size()) return false;
    const std::uint8_t* p = bytes.data() + at;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;   // 1: layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Rejects the reserved version, any layer but III, the free and bad bitrate indexes, and the
    // reserved rate index.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    const bool mpeg1 = version == 3;
    const std::uint32_t bitrate = (mpeg1 ? kBitratesV1 : kBitratesV2)[bitrateIndex] * 1000u;
    // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it, so rate index 0 gives 44100 >> 2 =
    // 11025 on 2.5.
    const std::uint32_t rate = kRatesV1[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const std::uint32_t padding = (p[2] >> 1) & 1;
    header.samples = mpeg1 ? 1152 : 576;
    // Integer length: MPEG-1 at 128 kbps and 44100 Hz gives 144*128000/44100 = 417 bytes, or 418
    // with padding.
    header.length = (mpeg1 ? 144 : 72) * bitrate / rate + padding;
    header.sampleRate = rate;
    // Requiring more than the 4 header bytes makes every accepted frame move the scan forward.
    return header.length > 4;
}

bool ConfirmedFrame(std::span<const std::uint8_t> bytes, std::uint64_t at, FrameHeader& header) {
    if (!ReadHeader(bytes, at, header)) return false;
    const std::uint64_t next = at + header.length;
    FrameHeader following;
    return next == bytes.size() || ReadHeader(bytes, next, following);
}

std::uint64_t SkipId3Tags(std::span<const std::uint8_t> bytes) {
    std::uint64_t at = 0;
    while (at + 10 <= bytes.size() && bytes[at] == 'I' && bytes[at + 1] == 'D' && bytes[at + 2] == '3') {
        const std::uint8_t* p = bytes.data() + at;
        if ((p[6] | p[7] | p[8] | p[9]) & 0x80) break; // sizes are 7 bits per byte
        const std::uint64_t size = (std::uint64_t(p[6]) << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
        // The footer flag adds another 10 bytes after the tag body.
        at += 10 + size + ((p[5] & 0x10) ? 10 : 0);
    }
    return at;
}

} // namespace

Mp3Scan ScanMp3(std::span<const std::uint8_t> bytes) {
    Mp3Scan scan;
    std::uint64_t at = SkipId3Tags(bytes);
    bool inSync = false;
    FrameHeader header;
    while (at + 4 <= bytes.size()) {
        // Confirming with the next header only when resynchronising keeps stray 0xFF bytes from
        // being taken for frames.
        if (inSync ? ReadHeader(bytes, at, header) : ConfirmedFrame(bytes, at, header)) {
            if (scan.frames == 0) {
                scan.firstFrame = at;
                scan.sampleRate = header.sampleRate;
            }
            ++scan.frames;
            scan.samplesPerChannel += header.samples;
            at += header.length;
            inSync = true;
        } else {
            inSync = false;
            ++at;
        }
    }
    if (scan.frames == 0) scan.error = "no MPEG layer III frame found";
    return scan;
}

} // namespace corvanne::sound
