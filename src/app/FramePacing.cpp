/*
 * Turns the priority setting into a frame interval and a wait after each frame, and recognises
 * software OpenGL renderers by name. RenderScalePolicy holds the render scale as a list of steps,
 * best first, and walks down it one way only when frames keep running slow.
 */
#include "app/FramePacing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace corvanne::app {

namespace {

std::string Lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

int FrameIntervalMs(int sleepTime) {
    const int v = sleepTime >= 0 && sleepTime <= 2 ? sleepTime : 1;
    // With v = 0, 1, 2 this gives 0·3·5 + 10 = 10, 1·4·5 + 10 = 30 and 2·5·5 + 10 = 60.
    return v * (v + 3) * 5 + 10;
}

int NextFrameDelayMs(int workMs, double frameCostMs, int intervalMs) {
    const bool overran = workMs > intervalMs || frameCostMs > intervalMs;
    // With a 30 ms interval, 12 ms of work leaves an 18 ms wait, while a cost of 40 ms gives the
    // full 30.
    return overran ? intervalMs : intervalMs - workMs;
}

bool IsSoftwareRenderer(std::string_view glRendererName) {
    // Matching is by substring on the lowered name, so any casing and any surrounding text still
    // match.
    const std::string lower = Lowered(glRendererName);
    static constexpr std::array<std::string_view, 5> kSoftware{"llvmpipe", "softpipe", "swrast", "software",
                                                               "swiftshader"};
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

RenderScalePolicy::RenderScalePolicy(RenderQuality quality, bool softwareRenderer) : quality_(quality) {
    switch (quality) {
    case RenderQuality::Full: steps_ = softwareRenderer ? std::vector{1.0f} : std::vector{2.0f, 1.0f}; break;
    case RenderQuality::Balanced: steps_ = {kBalancedScale}; break;
    case RenderQuality::Economy: steps_ = {kEconomyScale}; break;
    case RenderQuality::Automatic:
        steps_ = {1.0f, kBalancedScale, kEconomyScale};
        if (!softwareRenderer) steps_.insert(steps_.begin(), 2.0f);
        break;
    }
}

bool RenderScalePolicy::FrameRendered(double frameCostMs, int intervalMs) {
    // At the last step there is nowhere to go, so slow frames are neither counted nor reported.
    if (step_ + 1 >= steps_.size()) return false;
    const bool automatic = quality_ == RenderQuality::Automatic;
    // Automatic at scale 1 or below budgets half the interval, 15 ms for a 30 ms interval. At the
    // doubled scale, and in the other modes, the budget is the whole interval.
    const double budgetMs = automatic && Scale() <= 1.0f ? intervalMs / 2.0 : intervalMs;
    // One frame within budget resets the count, so only kSlowFramesToDrop slow frames in a row
    // drop a step.
    slowFrames_ = frameCostMs > budgetMs ? slowFrames_ + 1 : 0;
    if (slowFrames_ < kSlowFramesToDrop) return false;
    slowFrames_ = 0;
    ++step_;
    return true;
}

// Steps past every scale above 1, but never past the last step.
void RenderScalePolicy::ForceWindowSize() {
    while (step_ + 1 < steps_.size() && Scale() > 1.0f) ++step_;
}

} // namespace corvanne::app
