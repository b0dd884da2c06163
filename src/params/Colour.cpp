/*
 * Converts packed and hue, saturation and brightness colours into the forms drawing uses.
 * SmartColorHSB observes its own three parameters, so any notified change reruns Recompute and
 * keeps red, green and blue current.
 */
#include "params/Colour.h"

#include <cmath>

namespace corvanne {

std::uint32_t SmartCOLORREF::DeviceColour(std::uint8_t alpha) const {
    const std::uint32_t v = Get();
    // 0x00332211 with alpha 0x80 gives 0x80112233: red moves to bits 16 to 23 and blue to bits 0
    // to 7.
    return std::uint32_t{alpha} << 24 | (v & 0xFF) << 16 | ((v >> 8) & 0xFF) << 8 | ((v >> 16) & 0xFF);
}

SmartColorHSB::SmartColorHSB() { attach(); }

// Copying a parameter does not copy its observers, so the copy attaches itself and recomputes,
// since red, green and blue were not copied.
SmartColorHSB::SmartColorHSB(const SmartColorHSB& other)
    : MediaControl(), hue(other.hue), saturation(other.saturation), brightness(other.brightness) {
    attach();
    Recompute();
}

SmartColorHSB& SmartColorHSB::operator=(const SmartColorHSB& other) {
    hue.SetIfChanged(other.hue.Get());
    saturation.SetIfChanged(other.saturation.Get());
    brightness.SetIfChanged(other.brightness.Get());
    // Runs even when no value changed, so the colour is current either way.
    Recompute();
    return *this;
}

void SmartColorHSB::attach() {
    hue.Attach(this);
    saturation.Attach(this);
    brightness.Attach(this);
}

void SmartColorHSB::Recompute() {
    alpha = 1.0f;
    const float s = static_cast<float>(saturation.Get()) * 0.01f;
    const float v = static_cast<float>(brightness.Get()) * 0.01f;
    if (s == 0.0f) {
        red = green = blue = v;
        return;
    }
    // The hue picks a sixtieth-degree sector i with f the fraction inside it; hue 120, saturation
    // and brightness 100 give i = 2, f = 0, so red 0, green 1, blue 0.
    const float h = static_cast<float>(hue.Get()) / 60.0f;
    const int i = static_cast<int>(std::floor(h));
    const float f = h - static_cast<float>(i);
    const float p = (1.0f - s) * v;
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    case 0: red = v, green = t, blue = p; break;
    case 1: red = q, green = v, blue = p; break;
    case 2: red = p, green = v, blue = t; break;
    case 3: red = p, green = q, blue = v; break;
    case 4: red = t, green = p, blue = v; break;
    // The default branch takes sector 5 and any larger sector.
    default: red = v, green = p, blue = q; break;
    }
}

} // namespace corvanne
