#pragma once
// Effects that copy, brighten or tint the picture: the background through an offset, a pulsing
// light, a coloured light blended through the mask, and the tint towards night.

#include <array>
#include <cstdint>
#include <string_view>

#include "effects/ScreenEffect.h"
#include "params/Colour.h"
#include "params/Shapes.h"

namespace corvanne {

// The opacity the light effects draw with: the time line's (never a NaN), unless fixed.
class FixedAlphaOption {
public:
    // Tests and layers that embed an effect fix the opacity; a negative value restores the time line's.
    void SetFixedAlpha(float alpha) { fixedAlpha_ = alpha; }

protected:
    float alphaOf(const DS_FX_Constructor& fx) const {
        return fixedAlpha_ >= 0.0f ? fixedAlpha_ : fx.timeLine.UsableAlpha();
    }

private:
    float fixedAlpha_ = -1.0f;
};

// The background picture through the effect, shifted by an offset that documents never set.
class DS_BackgroundCopy : public DS_ABObj_ConstructorT<DS_BackgroundCopy, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(DS_BackgroundCopy, 1)

    DS_BackgroundCopy();
    DS_BackgroundCopy(const DS_BackgroundCopy&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;
    // The offset divides by the picture size: none without a picture, or with a background scale of 0.
    bool CanDraw() const override;

    // "offset" for a picture of w x h (both > 0).
    std::array<float, 2> Offset(int w, int h) const;

    // Not stored: a copy read from a document binds no offset.
    MediaRectangle rectangle;
    MediaParamT<std::int32_t> flag1{0};
    MediaParamT<std::int32_t> flag2{0};
};

// The picture pulses brighter: a sine, a blink or a flicker.
class DS_LightFX : public DS_ABObj_ConstructorT<DS_LightFX, DS_FX_Constructor>, public FixedAlphaOption {
public:
    CORVANNE_RECORD(DS_LightFX, 1)

    DS_LightFX();
    DS_LightFX(const DS_LightFX&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;
    bool CanDraw() const override;

    // The pulse b at the effect clock: (sin 0.2 T + 1) / 2, blinking in mode 1, flickering from mode 2.
    float Pulse() const;
    // "multiplier" = strength x pulse x opacity.
    float Multiplier() const;

    UINTSclaleTo<float> strength{0.01f, 0.0f, 40};
    MediaParamT<std::int32_t> mode{0};
};

// A coloured light blended over the scene through the mask; its blend chooses the technique.
class DS_LightFX_II : public DS_ABObj_ConstructorT<DS_LightFX_II, DS_FX_Constructor>, public FixedAlphaOption {
public:
    CORVANNE_RECORD(DS_LightFX_II, 1)

    DS_LightFX_II();
    DS_LightFX_II(const DS_LightFX_II&) = default;

    void transfer(Archive& ar, int version) override;
    // Ignores the whole-scene flag for what it binds and draws: the background quad, always.
    void RenderEffect(DS_ABRender& layer) override;

    // The technique for a blend value; "Blend_Normal" for one it does not know.
    static std::string_view Technique(std::int32_t blend);
    // The pulse f: a sine (1), a blink (2), a flicker (3), steady otherwise.
    float Pulse() const;

    UINTSclaleTo<float> strength{0.01f, 0.0f, 0};
    MediaParamT<std::int32_t> pulse{0};
    MediaParamT<std::int32_t> blend{0};
    SmartCOLORREF colour{0u};

private:
    void doLoadEffect(const ObjectContext& context) override;
};

// Tints the picture towards night as the time line fades in: multiplied, soft-lit and desaturated.
class DS_DayToNight : public DS_ABObj_ConstructorT<DS_DayToNight, DS_FX_Constructor>, public FixedAlphaOption {
public:
    CORVANNE_RECORD(DS_DayToNight, 1)

    DS_DayToNight();
    DS_DayToNight(const DS_DayToNight&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;
    bool CanDraw() const override;

    // "Fade" = sin (opacity x pi / 2).
    float Fade() const;

    SmartCOLORREF multiplyColour{0u};
    // Its colour is the one its hue, saturation and brightness give once copied: the runtime copy
    // drops the floats a document stores with it.
    SmartColorHSB softLightColour;
    UINTSclaleTo<float> desaturation{0.01f, 0.0f, 0};

private:
    void doLoadEffect(const ObjectContext& context) override;
};

} // namespace corvanne
