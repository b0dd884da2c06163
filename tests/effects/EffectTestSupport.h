#pragma once
// A recording layer and helpers for screen-effect tests on the recording device.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/DocResManager.h"
#include "effects/ScreenEffect.h"
#include "gfx/RecordingDevice.h"
#include "scene/DS_ABRender.h"
#include "scene/LayerMetrics.h"

namespace corvanne::testing {

using Bytes = std::vector<std::uint8_t>;

// A layer of a given picture size that records which geometry each effect draw used, and with
// which technique.
class RecordingLayer final : public DS_ABRender {
public:
    RecordingLayer(gfx::Device& device, int width, int height) : device_(device), width_(width), height_(height) {
        quad_.vertices = device.createVertexBuffer(gfx::VertexFormat::PosTex, 4);
        scene_ = device.createTexture(gfx::TextureDesc{4, 4});
    }
    std::string_view className() const override { return "RecordingLayer"; }
    std::int32_t classVersion() const override { return 1; }
    void transfer(Archive&, int) override {}
    gfx::Device* RenderDevice() const override { return &device_; }
    void PushTargetSize(const RenderTargetRecord&, int) override {}
    void PopTargetSize() override {}
    void DrawMeshWithEffect(const GeometryView& geometry, gfx::Effect& effect) override {
        draws.push_back({&geometry, true, std::string(effect.technique())});
    }
    void DrawStripWithEffect(const GeometryView& geometry, gfx::Effect& effect) override {
        draws.push_back({&geometry, false, std::string(effect.technique())});
    }
    void DrawSpriteRange(const GeometryView&, gfx::Effect*, std::size_t, std::size_t) override {}
    void DrawSpritesWithEffect(const GeometryView&, gfx::Effect&) override {}
    void DrawFrames(const DS_FrameSet&) override {}
    void DrawSpriteArray(const SpriteArrayDraw&) override {}
    void DrawFramesTwoSided(const DS_FrameSet&) override {}
    void DrawCustom(DS_CustomDrawable&, int) override {}
    const std::shared_ptr<gfx::Texture>& SceneTexture() const override { return scene_; }
    const GeometryView& BackgroundQuad() const override { return quad_; }
    int PictureWidth() const override { return width_; }
    int PictureHeight() const override { return height_; }

    struct Draw {
        const GeometryView* geometry;
        bool indexed;
        std::string technique;
    };
    std::vector<Draw> draws;

private:
    gfx::Device& device_;
    int width_, height_;
    GeometryView quad_;
    std::shared_ptr<gfx::Texture> scene_;
};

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

// Order in which parameter names were set (each name once, at its first setting).
inline std::vector<std::string> settingOrder(const gfx::RecordingDevice& device) {
    std::vector<std::string> names;
    for (const auto* call : device.callsOf(gfx::RecordedCall::Kind::EffectSetParameter))
        if (std::find(names.begin(), names.end(), call->name) == names.end()) names.push_back(call->name);
    return names;
}

inline void expectFloats(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                         std::string_view what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << "[" << i << "]";
}

// Publishes a picture size in the layer metrics for the duration of a test.
struct MetricsScope {
    MetricsScope(int width, int height) : saved(CurrentLayerMetrics()) {
        CurrentLayerMetrics().pictureWidth = width;
        CurrentLayerMetrics().pictureHeight = height;
    }
    ~MetricsScope() { CurrentLayerMetrics() = saved; }
    LayerMetrics saved;
};

// Device, resources and a runtime object made the way a slide makes it.
struct EffectRig {
    explicit EffectRig(bool acceptAnyEffect = true) { device.setAcceptUnregisteredEffects(acceptAnyEffect); }
    ObjectContext Context() { return {&device, &resources, nullptr}; }
    std::unique_ptr<DS_ABObj> Make(const DS_FX_Constructor& description) {
        return description.CreateRuntimeObject(Context());
    }
    gfx::RecordingDevice device;
    DS_DocResManager resources{&device};
};

} // namespace corvanne::testing
