#pragma once
// Layers drawn with an embedded screen effect: flames with a heat shimmer, and an underwater
// wobble. Each stores its own fields, then the nested DS_2D_Light record.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/DS_UnderwaterFX.h"
#include "effects/SceneryEffects.h"
#include "scene/LayerVariants.h"

namespace corvanne {

// ---- Flames: a fire band along the bottom of the picture and a heat shimmer over the layer ----

class DS_FlameLight : public DS_2D_Light {
public:
    CORVANNE_RECORD(DS_FlameLight, 2)

    DS_FlameLight();

    void transfer(Archive& ar, int version) override;
    bool NeedsPostPass() const override { return distortionOn.Get() != 0 && distortion_ != nullptr; }
    bool CollectBounds(std::vector<float>& rectangles) override { return AppendPictureBounds(rectangles); }

    // Top and bottom of the fire band for a picture of height h, in picture pixels.
    static std::array<float, 2> FlameBand(std::uint32_t flameHeight, float h);

    MediaParamT<std::int32_t> flamesOn{1};
    MediaParamT<std::int32_t> distortionOn{1};
    MediaParamT<std::uint32_t> flameHeight{0};
    MediaParamT<std::uint32_t> legacyFireValue{0};
    DS_ImageFileLink distortionBump{62, u"common_res.dll"};
    DS_HLSLEffectFile distortionEffect{63, u"common_res.dll"};
    MediaSpeedParam distortionSpeed{0.004f, 0.0f, 50};
    UINTSclaleTo<float> distortionStrength{0.002f, 0.0f, 25};
    UINTSclaleTo<float> distortionScale{-0.009f, 1.0f, 88};
    std::array<DS_ImageFileLink, 2> legacyImages;
    DS_FireFX fire;

    gfx::Effect* DistortionEffect() const { return distortion_.get(); }

private:
    void doCreateDeviceObjects() override;
    void doReloadBackground() override;
    void doUpdate(double sceneTime) override;
    void doDrawBackground(bool perMonitor) override;
    void doFinish(bool perMonitor) override;
    void placeFire();

    std::shared_ptr<gfx::Effect> distortion_;
    std::shared_ptr<gfx::Texture> bump_;
};

// ---- Underwater: the finished layer wobbles through an embedded underwater effect ----

class FakeUndervater : public DS_2D_Light {
public:
    CORVANNE_RECORD(FakeUndervater, 2)

    void transfer(Archive& ar, int version) override;
    bool NeedsPostPass() const override { return effect.HasEffect(); }
    bool CollectBounds(std::vector<float>& rectangles) override { return AppendPictureBounds(rectangles); }

    // Version 1 stores only the effect's speed, doubled.
    DS_UnderwaterFX effect;

private:
    void doCreateDeviceObjects() override;
    void doUpdate(double sceneTime) override;
    void doFinish(bool perMonitor) override;
    std::uint32_t legacyStored_ = 0; // the doubled value as a version-1 record held it
};

} // namespace corvanne
