#pragma once
// Frame interval from the priority setting, and the render scale the quality setting and the
// measured render times give.

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvanne::app {

// How much of the window's resolution frames are drawn at: Full draws every pixel, Balanced and
// Economy draw fewer and scale the frame up, Automatic picks from measured render times.
enum class RenderQuality { Automatic, Full, Balanced, Economy };

// 10, 30 or 60 ms for priority 0 ("High"), 1 ("Normal"), 2 ("Low"); other values count as Normal.
int FrameIntervalMs(int sleepTime);

// The wait before the next frame, after a frame that took `workMs` and cost `frameCostMs` (the
// longer of its time and its CPU time). A frame that cost more than the interval is followed by a
// whole interval of rest, never by the next frame at once: the frame rate gives way before the CPU.
int NextFrameDelayMs(int workMs, double frameCostMs, int intervalMs);

// Renderer names of Mesa's and others' software rasterisers.
bool IsSoftwareRenderer(std::string_view glRendererName);

// The back buffer's size against the window's, per quality. Frames drawn smaller are scaled up
// with linear filtering, which the scene's soft content hides; a GPU draws Full at twice the
// window size and scales it down, for smooth edges.
class RenderScalePolicy {
public:
    // Frames in a row over budget before the scale drops; a single slow frame (loading, a page
    // fault) must not cost the sharp picture for the rest of the run.
    static constexpr int kSlowFramesToDrop = 8;
    static constexpr float kBalancedScale = 0.75f;
    static constexpr float kEconomyScale = 0.5f;

    RenderScalePolicy(RenderQuality quality, bool softwareRenderer);
    float Scale() const { return steps_[step_]; }
    // Feeds one frame's cost (the longer of its time and the CPU time the process spent on it);
    // true when the scale just dropped. Automatic steps down while frames cost over half the
    // interval, so that drawing leaves the CPU idle most of the time; Full only gives up the
    // doubled buffer when frames miss the interval.
    bool FrameRendered(double frameCostMs, int intervalMs);
    // A buffer larger than the window could not be made.
    void ForceWindowSize();

private:
    RenderQuality quality_;
    std::vector<float> steps_; // best first
    std::size_t step_ = 0;
    int slowFrames_ = 0;
};

} // namespace corvanne::app
