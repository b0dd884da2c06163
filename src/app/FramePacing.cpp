#include "app/FramePacing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace corvanne::app {

int FrameIntervalMs(int sleepTime) {
    const int v = sleepTime >= 0 && sleepTime <= 2 ? sleepTime : 1;
    return v * (v + 3) * 5 + 10;
}

bool IsSoftwareRenderer(std::string_view glRendererName) {
    std::string lower(glRendererName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 5> kSoftware{"llvmpipe", "softpipe", "swrast", "software",
                                                               "swiftshader"};
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

bool RenderScalePolicy::FrameRendered(double frameMs, int intervalMs) {
    if (scale_ == 1) return false;
    slowFrames_ = frameMs > intervalMs ? slowFrames_ + 1 : 0;
    if (slowFrames_ < kSlowFramesToDrop) return false;
    scale_ = 1;
    return true;
}

} // namespace corvanne::app
