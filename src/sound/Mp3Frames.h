#pragma once
// Finds the MPEG layer III frames in MP3 bytes before they reach a decoder, so that the decoder is only
// handed a stream that starts on a confirmed frame and whose decoded size is known up front.

#include <cstdint>
#include <span>
#include <string>

namespace corvanne::sound {

struct Mp3Scan {
    std::uint64_t firstFrame = 0; // offset of the first confirmed frame (after any ID3v2 tags)
    std::uint64_t frames = 0;     // frames found from there on, resynchronising over damage
    std::uint64_t samplesPerChannel = 0;
    std::uint32_t sampleRate = 0; // of the first frame
    std::string error;            // set when no frame was found

    bool ok() const { return error.empty(); }
};

// A frame counts when its header is valid and the next frame's header (at the length the first one
// gives) is valid too, or the frame ends exactly at the end of the data.
Mp3Scan ScanMp3(std::span<const std::uint8_t> bytes);

} // namespace corvanne::sound
