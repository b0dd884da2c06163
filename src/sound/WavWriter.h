#pragma once
// Writes the RIFF/WAVE framing of WAV files: the canonical 44-byte header of PCM or float frames, and
// the pieces it is made of for files laid out otherwise.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/WavReader.h"

namespace corvanne::sound {

inline constexpr std::size_t kWavHeaderBytes = 44;

// A chunk's header: its four-character tag and the byte count of the body that follows.
void AppendChunkHeader(std::vector<std::uint8_t>& out, const char (&tag)[5], std::uint32_t bodyBytes);
// "RIFF", its size and "WAVE", ahead of `chunkBytes` bytes of chunks.
void AppendWaveFormHeader(std::vector<std::uint8_t>& out, std::uint32_t chunkBytes);
// The 16-byte fmt body: format tag 3 for float frames, 1 (PCM) otherwise, and the byte rate of
// sample rate x block align (the stored averageBytesPerSecond is not used).
void AppendFmtBody(std::vector<std::uint8_t>& out, const WavFormat& format);

// The kWavHeaderBytes header of a file holding just a fmt chunk and a data chunk of `dataBytes`
// bytes; the frames follow it.
void AppendWavHeader(std::vector<std::uint8_t>& out, const WavFormat& format, std::uint32_t dataBytes);

} // namespace corvanne::sound
