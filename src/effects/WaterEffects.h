#pragma once
// Effects that ripple, stretch or shift the picture: water, straight waves, rings, swelling and
// swaying. Each binds its own values and draws over the whole layer.

#include <array>
#include <cstdint>
#include <memory>

#include "effects/ScreenEffect.h"
#include "params/Colour.h"
#include "resources/FileLink.h"

namespace corvanne {

// Water ripples along a direction, refracting and lighting the picture.
class DS_WaterFX : public DS_ABObj_ConstructorT<DS_WaterFX, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(DS_WaterFX, 1)

    // The profile p enters as 2 / p - 1 and a square root of it: keep it inside (0, 2].
    static constexpr float kMinProfile = 0.0001f;
    static constexpr float kMaxProfile = 2.0f;

    DS_WaterFX();
    DS_WaterFX(const DS_WaterFX& other);

    void transfer(Archive& ar, int version) override;
    // Takes the bump map's current texture (a generated ripple map when the document has none).
    void RenderEffect(DS_ABRender& layer) override;

    // E = (cos angle, sin angle).
    const std::array<float, 2>& RippleDirection() const { return rippleDirection_; }
    const std::array<float, 4>& BumpTransform() const { return bumpTransform_; }
    const std::shared_ptr<gfx::Texture>& BumpTexture() const { return bumpTexture_; }
    // "P1" and "P2" for the profile value, clamped.
    static std::array<float, 3> ProfileP1(float p);
    static std::array<float, 3> ProfileP2(float p);

    UINTSclaleTo<float> profile{0.0001f, 0.0f, 20};
    UINTSclaleTo<float> bumpScale{0.001f, 0.0f, 20};
    UINTSclaleTo<float> secondDrift{0.00025f, 0.0f, 20};
    UINTSclaleTo<float> rippleLength{0.0005f, 0.001f, 20};
    MediaParamT<std::uint32_t> angle{40u};
    UINTSclaleTo<float> shadows{0.01f, 0.0f, 0};
    UINTSclaleTo<float> lightHeight{0.1f, 0.0f, 0};
    SmartCOLORREF colour{0x00FFFFFFu};
    DS_ImageFileLink bumpMap{89, u"common_res.dll"};

private:
    void doLoadEffect(const ObjectContext& context) override;
    void doAnimateEffect(double t) override;
    void computeDirection();
    std::shared_ptr<gfx::Texture> bumpTexture_;
    std::array<float, 4> bumpTransform_{};
    std::array<float, 2> rippleDirection_{};
    ParamBindingList bindings_;
};

// Straight waves moving across the picture.
class DS_WavesFX : public DS_ABObj_ConstructorT<DS_WavesFX, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(DS_WavesFX, 1)

    DS_WavesFX();
    DS_WavesFX(const DS_WavesFX& other);

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;

    // V = (cos a, -sin a); N = (0, 1) or, with the crest flag, (-1, 0), turned like V.
    const std::array<float, 2>& WaveDirection() const { return waveDirection_; }
    const std::array<float, 2>& CrestVector() const { return crestVector_; }

    UINTSclaleTo<float> amplitude{0.00025f, 0.0f, 50};
    UINTSclaleTo<float> wavelength{0.0005f, 0.001f, 50};
    MediaParamT<std::uint32_t> angle{0u};
    MediaParamT<std::int32_t> crest{0};

private:
    void computeVectors();
    std::array<float, 2> waveDirection_{};
    std::array<float, 2> crestVector_{};
    ParamBindingList bindings_;
};

// Rings spreading from (or into) the centre.
class DS_RadialWaveFX : public DS_ABObj_ConstructorT<DS_RadialWaveFX, DS_CentralBased> {
public:
    CORVANNE_RECORD(DS_RadialWaveFX, 2)

    DS_RadialWaveFX();
    DS_RadialWaveFX(const DS_RadialWaveFX&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;

    UINTSclaleTo<float> amplitude{0.00025f, 0.0f, 50};
    UINTSclaleTo<float> wavelength{0.0001f, 0.001f, 50};
    UINTSclaleTo<float> radius{1.0f, 25.0f, 50};
    MediaParamT<std::int32_t> outward{0};
};

// The picture swells and shrinks about the centre.
class DS_ExpandFX : public DS_ABObj_ConstructorT<DS_ExpandFX, DS_CentralBased> {
public:
    CORVANNE_RECORD(DS_ExpandFX, 1)

    DS_ExpandFX();
    DS_ExpandFX(const DS_ExpandFX&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;

    // Runs from -1 at whole periods of 2 pi to +1 at half periods, linearly.
    static float TriangleWave(float t);
    float Displacement() const { return displacement_; }

    UINTSclaleTo<float> outwardAmount{0.005f, 0.0f, 50};
    UINTSclaleTo<float> inwardAmount{0.005f, 0.0f, 0};
    MediaParamT<std::int32_t> waveMode{0};

private:
    void doAnimateEffect(double t) override;
    float displacement_ = 0.0f;
};

// The picture sways back and forth along the direction.
class DS_MoveFX : public DS_ABObj_ConstructorT<DS_MoveFX, DS_DirectionBased> {
public:
    CORVANNE_RECORD(DS_MoveFX, 2)

    DS_MoveFX();
    DS_MoveFX(const DS_MoveFX&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;

    const std::array<float, 2>& Displacement() const { return displacement_; }

    MediaParamT<std::int32_t> motionMode{0};
    UINTSclaleTo<float> returnAmount{0.0002f, 0.0f, 0};

private:
    void doAnimateEffect(double t) override;
    std::array<float, 2> displacement_{};
};

} // namespace corvanne
