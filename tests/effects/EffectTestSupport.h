#pragma once
// A recording layer and helpers for screen-effect tests on the recording device.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "effects/ScreenEffect.h"
#include "gfx/RecordingDevice.h"
#include "objects/DS_ABRender.h"
#include "resources/DocResManager.h"
#include "support/TestLayers.h"

namespace corvanne::testing {

using Bytes = std::vector<std::uint8_t>;

// The floats of the last setting of parameter `name` on any effect.
inline std::vector<float> lastFloats(const gfx::RecordingDevice& device, std::string_view name) {
    const auto calls = device.callsOf(gfx::RecordedCall::Kind::EffectSetParameter);
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if ((*it)->name == name) return (*it)->floats;
    ADD_FAILURE() << "parameter " << name << " was not set";
    return {};
}

inline const gfx::RecordedCall* lastSetting(const gfx::RecordingDevice& device, std::string_view name) {
    const auto calls = device.callsOf(gfx::RecordedCall::Kind::EffectSetParameter);
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if ((*it)->name == name) return *it;
    return nullptr;
}

inline void expectFloats(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                         std::string_view what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << "[" << i << "]";
}

// Device, resources and a runtime object made the way a slide makes it.
struct EffectRig {
    explicit EffectRig(bool acceptAnyEffect = true) { device.setAcceptUnregisteredEffects(acceptAnyEffect); }
    // The picture the objects made next are placed on, as a layer of that picture would give it.
    void SetPictureSize(int width, int height) {
        pictureWidth = width;
        pictureHeight = height;
    }
    ObjectContext Context() { return {&device, &resources, nullptr, pictureWidth, pictureHeight}; }
    std::unique_ptr<DS_ABObj> Make(const DS_FX_Constructor& description) {
        return description.CreateRuntimeObject(Context());
    }
    gfx::RecordingDevice device;
    DS_DocResManager resources{&device};
    int pictureWidth = 0;
    int pictureHeight = 0;
};

// The effect of a runtime object, as its class `FX`.
template <class FX = DS_FX_Constructor> FX& effectOf(DS_ABObj& object) {
    return static_cast<FX&>(static_cast<DS_BrushObj&>(object).Effect());
}

// Sets the region from (x0, y0) to (x1, y1): corner 0 top left, 1 bottom left, 2 top right, 3 bottom right.
inline void setRegion(DS_FX_Constructor& fx, float x0, float y0, float x1, float y1) {
    const Vec3 corners[4] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y0, 0}, {x1, y1, 0}};
    for (std::size_t k = 0; k < 4; ++k) fx.region.corners[k].SetIfChanged(corners[k]);
}

// Advances the clock of a fresh runtime object to T = `clock` in steps the speed cap allows.
inline void advanceTo(DS_FX_Constructor& fx, float clock) {
    const double seconds = clock / fx.speed.Scaled();
    const int steps = static_cast<int>(std::ceil(seconds / 0.1));
    for (int i = 1; i <= steps; ++i) fx.AnimateEffect(seconds * i / steps);
}

} // namespace corvanne::testing
