#pragma once
// Effects that reshape the picture inside their region: bending about a centre, tilting about a
// line, and rain running down a window pane.

#include <cstdint>

#include "effects/ScreenEffect.h"

namespace corvanne {

// The picture bends about the centre, swinging between two angles.
class DS_BendFX : public DS_ABObj_ConstructorT<DS_BendFX, DS_CentralBased> {
public:
    CORVANNE_RECORD(DS_BendFX, 1)

    DS_BendFX();
    DS_BendFX(const DS_BendFX&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;
    // False without a picture or background scale, or with a value that is not finite.
    bool CanDraw() const override;

    // The bend angle e of the last animation step.
    float BendAngle() const { return bendAngle_; }

    UINTSclaleTo<float> angleA{0.002f, 0.0f, 0};
    UINTSclaleTo<float> angleB{0.002f, 0.0f, 0};
    UINTSclaleTo<float> bend{0.02f, 0.0f, 0};
    MediaParamT<std::int32_t> noise{0};

private:
    void doLoadEffect(const ObjectContext& context) override;
    void doAnimateEffect(double t) override;
    float bendAngle_ = 0.0f;
};

// The picture tilts towards or away from the viewer about the line through the centre.
class DS_PerspectiveFX : public DS_ABObj_ConstructorT<DS_PerspectiveFX, DS_LineBased> {
public:
    CORVANNE_RECORD(DS_PerspectiveFX, 1)

    struct Tilt {
        float amplitude = 0.0f;  // foreshortening across the line
        float pAmplitude = 0.0f; // perspective depth
    };

    DS_PerspectiveFX();
    DS_PerspectiveFX(const DS_PerspectiveFX&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;
    bool CanDraw() const override;
    // "amplitude" and "p_amplitude" at the current clock and opacity.
    Tilt CurrentTilt() const;

    UINTSclaleTo<float> length{0.002f, 1.0f, 0};
    UINTSclaleTo<float> depth{10.0f, 0.0f, 0};
    MediaParamT<std::int32_t> mode{0};

private:
    void doLoadEffect(const ObjectContext& context) override;
};

// Rain on a window pane: drops gather, run down and refract the picture behind them. Old documents
// hold this item without anything for it to draw; this build paints the rain.
class DS_RainOnGlass : public DS_ABObj_ConstructorT<DS_RainOnGlass, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(DS_RainOnGlass, 1)

    DS_RainOnGlass();
    DS_RainOnGlass(const DS_RainOnGlass&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;
    bool CanDraw() const override;

private:
    void doLoadEffect(const ObjectContext& context) override;
    void doAnimateEffect(double t) override;

    double rainClock_ = 0.0;
};

} // namespace corvanne
