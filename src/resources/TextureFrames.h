#pragma once
// Stepping an animated texture set's frame with the clock.

#include <algorithm>
#include <cstddef>

#include "resources/DocResManager.h"

namespace corvanne {

// Which frames a set cycles over: those with both a texture and a time, or every frame time (the
// texture shown is the frame index modulo the texture count).
enum class FrameCycle { LoadedFrames, AllFrameTimes };

// The texture-set frame rule: the frame moves on once it has been shown for its time, forwards or,
// reversed, backwards from 0 to the last. A set without frame times keeps its frame; a clock that
// went back starts the current frame's time again.
inline void AdvanceTextureFrame(TextureSet& set, double clock, bool reverse = false,
                                FrameCycle cycle = FrameCycle::LoadedFrames) {
    if (clock < set.lastFrameChange) set.lastFrameChange = clock;
    const std::size_t frames = cycle == FrameCycle::AllFrameTimes
                                   ? set.frameTimes.size()
                                   : std::min(set.frameTimes.size(), set.textures.size());
    if (frames == 0) return;
    set.frame %= frames;
    if (!(clock - set.lastFrameChange > set.frameTimes[set.frame])) return;
    set.lastFrameChange = clock;
    set.frame = reverse ? (set.frame == 0 ? frames - 1 : set.frame - 1) : (set.frame + 1) % frames;
}

} // namespace corvanne
