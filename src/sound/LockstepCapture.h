#pragma once
// Records what an SdlMixerOutput plays into a WAV file, in step with a clock the caller advances, so
// that a scene rendered faster (or slower) than real time gets the sound of its own time line.
//
// SDL's disk driver writes the mix, block by block, into a private pipe that holds half a block. A
// blocking write of a block returns only once its first half has been read, and the driver mixes the
// next block only after that; and no byte of a block can be read before it is mixed. Reading just
// into a block therefore proves it mixed while keeping the next one unmixed. The caller advances the
// clock before updating the scene to a time t: every block that starts before t is then mixed with
// the scene as it was before t, and the next block only after the update. A sound started at t thus
// begins at the first block start at or after t (the first block is always silent). The pipe is
// unlinked as soon as both ends are open; nothing is left on disk but the WAV file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sound/SdlMixerOutput.h"

namespace corvanne::sound {

class LockstepCapture {
public:
    struct OpenResult {
        std::unique_ptr<LockstepCapture> capture;
        std::string error; // set exactly when capture is empty
    };
    // Opens the output on the disk driver (16-bit stereo at config.frequency) and creates the WAV file.
    // The mixing block is fixed by the pipe (2048 frames); config.chunkFrames is not used.
    static OpenResult Open(const std::string& wavPath, const SdlMixerConfig& config = {});
    // Closes the output; an unfinished WAV file is left with a header of no data.
    ~LockstepCapture();

    LockstepCapture(const LockstepCapture&) = delete;
    LockstepCapture& operator=(const LockstepCapture&) = delete;

    SdlMixerOutput& Output() { return *output_; }

    // Call before updating the scene to `seconds`: waits until every block starting before then is
    // mixed, keeping later ones unmixed. Returns an error when the mixer stops delivering (after a few
    // seconds) or the file cannot be written.
    std::string AdvanceTo(double seconds);
    // Takes the audio up to exactly `seconds` and completes the WAV file. The output
    // stays open, unrecorded, until the capture is destroyed: destroy what plays on it first.
    std::string Finish(double seconds);

    std::uint64_t FramesTaken() const { return bytesTaken_ / kFrameBytes; }
    int Frequency() const { return frequency_; }
    int BlockFrames() const { return blockFrames_; }

    // Longest recording a WAV file can hold at the given rate, in seconds.
    static double MaxSeconds(int frequency);

private:
    static constexpr int kFrameBytes = 4;

    LockstepCapture() = default;
    std::string takeBytes(std::uint64_t total);
    void closeOutput();
    std::string writeHeader(std::uint32_t dataBytes);

    std::unique_ptr<SdlMixerOutput> output_;
    int pipeFd_ = -1;
    std::FILE* file_ = nullptr;
    int frequency_ = 0;
    int blockFrames_ = 0;
    std::uint64_t bytesTaken_ = 0;
    std::vector<std::uint8_t> buffer_;
    bool finished_ = false;
};

} // namespace corvanne::sound
