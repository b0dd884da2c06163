#pragma once
// Frame interval from the priority setting, and the render scale policy: the back buffer starts
// at twice the window size and drops to the window size on a software renderer, or when frames
// keep taking longer than the interval.

#include <string_view>

namespace corvanne::app {

// How much of the window's resolution frames are drawn at: Full draws every pixel, Balanced and
// Economy draw fewer and scale the frame up, Automatic picks from measured render times.
enum class RenderQuality { Automatic, Full, Balanced, Economy };

// 10, 30 or 60 ms for priority 0 ("High"), 1 ("Normal"), 2 ("Low"); other values count as Normal.
int FrameIntervalMs(int sleepTime);

// Renderer names of Mesa's and others' software rasterisers.
bool IsSoftwareRenderer(std::string_view glRendererName);

class RenderScalePolicy {
public:
    // Frames in a row over the interval before the scale drops; a single slow frame (loading,
    // a page fault) must not cost the sharp picture for the rest of the run.
    static constexpr int kSlowFramesToDrop = 8;

    explicit RenderScalePolicy(bool softwareRenderer) : scale_(softwareRenderer ? 1 : 2) {}
    int Scale() const { return scale_; }
    // Feeds one frame's render time; true when the scale just dropped to 1.
    bool FrameRendered(double frameMs, int intervalMs);
    // The doubled back buffer could not be made.
    void ForceSingle() { scale_ = 1; }

private:
    int scale_;
    int slowFrames_ = 0;
};

} // namespace corvanne::app
