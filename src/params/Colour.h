#pragma once
// Colours: packed 0x00BBGGRR words with an optional transparency, and hue/saturation/brightness.

#include <cstdint>

#include "params/MediaParam.h"

namespace corvanne {

// A packed colour: red in bits 0-7, green 8-15, blue 16-23.
class SmartCOLORREF : public MediaParamT<std::uint32_t> {
public:
    using MediaParamT<std::uint32_t>::MediaParamT;

    // 0xAARRGGBB, as drawing uses it: red and blue change places.
    std::uint32_t DeviceColour(std::uint8_t alpha) const;
    float Red() const { return (Get() & 0xFF) / 255.0f; }
    float Green() const { return ((Get() >> 8) & 0xFF) / 255.0f; }
    float Blue() const { return ((Get() >> 16) & 0xFF) / 255.0f; }
};

// A tint and its transparency in percent; the transparency's scaled value is the alpha byte
// (0% gives 255, 100% gives 0).
struct ColourWithTransparency {
    SmartCOLORREF colour{0xFFFFFFu};
    UINTSclaleTo<std::uint8_t> transparency{-2.55f, 255.0f, 0};

    std::uint8_t Alpha() const { return transparency.Scaled(); }
    std::uint32_t DeviceColour() const { return colour.DeviceColour(Alpha()); }
};

// A colour given as hue (degrees), saturation and brightness (percent). It watches its three
// parameters and recomputes red, green and blue (0 to 1) when any changes; alpha is always 1.
class SmartColorHSB final : public MediaControl {
public:
    SmartColorHSB();
    SmartColorHSB(const SmartColorHSB& other);
    SmartColorHSB& operator=(const SmartColorHSB& other);

    void OnParamChanged(MediaControl*) override { Recompute(); }
    void Recompute();

    MediaParamT<std::uint32_t> hue;
    MediaParamT<std::uint32_t> saturation;
    MediaParamT<std::uint32_t> brightness;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;

private:
    void attach();
};

} // namespace corvanne
