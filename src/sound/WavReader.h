#pragma once
// Reads the RIFF/WAVE container of a WAV file held in memory. Every offset is checked against the
// bytes actually present; the reader never looks outside the span it is given.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvanne::sound {

enum class SampleEncoding {
    UnsignedInt, // 8-bit PCM
    SignedInt,   // 16-, 24- and 32-bit PCM
    Float,       // 32-bit IEEE float
};

struct WavFormat {
    SampleEncoding encoding = SampleEncoding::SignedInt;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t averageBytesPerSecond = 0; // as stored; may be 0
    std::uint16_t blockAlign = 0;            // bytes per sample frame
    std::uint16_t bitsPerSample = 0;
};

struct WavInfo {
    WavFormat format;
    std::uint64_t dataOffset = 0; // start of the sample frames within the file
    std::uint64_t dataSize = 0;   // whole frames present, in bytes
    bool truncated = false;       // the data chunk claimed more bytes than the file holds
};

struct WavReadResult {
    std::optional<WavInfo> info;
    std::string error; // set exactly when info is empty

    bool ok() const { return info.has_value(); }
};

WavReadResult ReadWav(std::span<const std::uint8_t> bytes);

// Playing length in hundredths of a second: floor(data size x 100 / average bytes per second + 0.5).
// A stored byte rate of 0 is replaced by sample rate x block align. Computed in 64 bits.
std::uint32_t WavLengthHundredths(const WavInfo& info);

} // namespace corvanne::sound
