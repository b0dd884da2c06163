#pragma once
// Effects that paint scenery over the picture: falling water, drifting clouds and flames.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "effects/ScreenEffect.h"
#include "params/Colour.h"
#include "resources/DocResManager.h"

namespace corvanne {

// ---- Waterfall: coloured bands sliding along the direction over the region, and a noise ripple ----

class DS_WaterfallFX : public DS_ABObj_ConstructorT<DS_WaterfallFX, DS_DirectionBased> {
public:
    CORVANNE_RECORD(DS_WaterfallFX, 1)

    // Each band is one draw of the region mesh: more than this many gain nothing visible and
    // would let a stored count allocate and draw without bound.
    static constexpr std::uint32_t kMaxWaves = 64;

    struct Wave {
        float shiftX = 0, shiftY = 0, translucency = 0;
    };

    DS_WaterfallFX();

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;

    const std::vector<Wave>& Waves() const { return waves_; }
    const std::array<float, 2>& NoiseShift() const { return noiseShift_; }
    const std::shared_ptr<gfx::Texture>& NoiseTexture() const { return noiseTexture_; }

    UINTSclaleTo<float> opacity{-0.01f, 1.0f, 0};
    MediaParamT<std::uint32_t> waveCount{0u};
    UINTSclaleTo<float> noiseAmplitude{0.0001f, 0.0f, 0};
    UINTSclaleTo<float> fourthValue{1.0f, 0.0f, 0}; // stored and copied only
    UINTSclaleTo<float> threshold{-0.001f, 1.0f, 0};
    DS_ImageFileLink noiseMap;
    SmartCOLORREF colour{0u};
    MediaParamT<std::int32_t> disabled{0};

private:
    void doLoadEffect(const ObjectContext& context) override;
    void doAnimateEffect(double t) override;
    std::vector<Wave> waves_;
    std::shared_ptr<gfx::Texture> noiseTexture_;
    std::array<float, 2> noiseShift_{};
};

// ---- Clouds: a cloud image drifting along the direction, seen in perspective ----

// How the cloud layer tilts away from the viewer.
struct CloudPerspective {
    UINTSclaleTo<float> depth{0.02f, 1.0f, 0};  // P
    UINTSclaleTo<float> height{0.25f, 0.0f, 0}; // h
    UINTSclaleTo<float> shift{0.02f, 0.0f, 0};  // d
    MediaParamT<std::int32_t> flip{0};
    UINTSclaleTo<float> spare1{0.1f, 1.0f, 0}; // stored and copied only
    UINTSclaleTo<float> spare2{0.02f, 0.0f, 0};

    void transfer(Archive& ar);
};

class DS_CloudFX : public DS_ABObj_ConstructorT<DS_CloudFX, DS_DirectionBased> {
public:
    CORVANNE_RECORD(DS_CloudFX, 1)

    DS_CloudFX();

    void transfer(Archive& ar, int version) override;
    // Region-local texture coordinates; also computes the mask shift.
    void UpdateRegionMesh() override;
    void RenderEffect(DS_ABRender& layer) override;

    const std::array<float, 4>& MaskShift() const { return maskShift_; }
    const TextureSet& CloudFrames() const { return cloudFrames_; }

    SmartCOLORREF colour1{0u};
    SmartCOLORREF colour2{0u};
    DS_ImageFileLink cloudImage;
    DS_ImageFileLink secondImage; // stored and copied only
    UINTSclaleTo<float> threshold{0.02f, 1.0f, 0};
    UINTSclaleTo<float> density{0.02f, 0.0f, 0};
    CloudPerspective perspective;

private:
    void doLoadEffect(const ObjectContext& context) override;
    TextureSet cloudFrames_;
    std::array<float, 4> maskShift_{};
};

// ---- Fire: flames rising over the region (also embedded in the flame layer) ----

class DS_FireFX : public DS_ABObj_ConstructorT<DS_FireFX, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(DS_FireFX, 3)

    static constexpr int kGridCells = 8;
    // Smallest pattern width used for texture coordinates: 1 / k must stay finite.
    static constexpr float kMinPatternWidth = 0.01f;

    DS_FireFX();

    void transfer(Archive& ar, int version) override;
    // The flame grid over the region, the pattern repeated 1 / k times across it.
    void UpdateRegionMesh() override;
    void RenderEffect(DS_ABRender& layer) override;
    // The bindings of RenderEffect with another technique (the flame layer draws "AsEffect").
    void RenderWithTechnique(DS_ABRender& layer, std::string_view technique);

    // k, never below kMinPatternWidth.
    float PatternWidth() const;
    float BrightnessValue() const;
    float DensityValue() const;
    // The opacity the values use; the time line's unless set (layers that embed the effect).
    void SetFixedAlpha(float alpha) { fixedAlpha_ = alpha; }

    SmartCOLORREF colour1{0x0000FFFFu};
    SmartCOLORREF colour2{0x000000FFu};
    MediaParamT<std::int32_t> mode{0}; // stored and copied only
    DS_ImageFileLink patternImage{93, u"common_res.dll"};
    DS_ImageFileLink noiseImage{8, u"common_res.dll"};
    UINTSclaleTo<float> density{0.01f, -1.0f, 100};
    UINTSclaleTo<float> brightness{0.02f, 0.0f, 15};
    UINTSclaleTo<float> patternWidth{0.01f, 0.0f, 100};

private:
    void doLoadEffect(const ObjectContext& context) override;
    float alpha() const { return fixedAlpha_ >= 0.0f ? fixedAlpha_ : Alpha(); }

    std::shared_ptr<gfx::Texture> patternTexture_;
    std::shared_ptr<gfx::Texture> noiseTexture_;
    float fixedAlpha_ = -1.0f;
};

} // namespace corvanne
