#pragma once
// Layers for tests that draw objects without a scene: a null layer that draws nothing and a
// recording layer that keeps what it was asked to draw. Both keep a view and metrics of their
// own, which a test may set, as a real layer's would be.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/Device.h"
#include "gfx/Effect.h"
#include "objects/DS_ABRender.h"
#include "objects/LayerMetrics.h"
#include "objects/SceneView.h"

namespace corvanne::testing {

// Where a test layer's scene texture and background quad come from.
enum class SceneBuffers {
    None,   // both empty: the layer makes nothing on the device
    Create, // a 4 x 4 scene texture and a four-vertex quad made on the device
};

class NullLayer : public DS_ABRender {
public:
    NullLayer(gfx::Device& device, int width = 64, int height = 64, SceneBuffers buffers = SceneBuffers::None)
        : device_(device), width_(width), height_(height) {
        metrics.pictureWidth = width;
        metrics.pictureHeight = height;
        if (buffers == SceneBuffers::Create) {
            quad_.vertices = device.createVertexBuffer(gfx::VertexFormat::PosTex, 4);
            scene_ = device.createTexture(gfx::TextureDesc{4, 4});
        }
    }
    std::string_view className() const override { return "NullLayer"; }
    std::int32_t classVersion() const override { return 1; }
    void transfer(Archive&, int) override {}
    gfx::Device* RenderDevice() const override { return &device_; }
    void PushTargetSize(const RenderTargetRecord&, int) override {}
    void PopTargetSize() override {}
    void DrawMeshWithEffect(const GeometryView&, gfx::Effect&) override {}
    void DrawStripWithEffect(const GeometryView&, gfx::Effect&) override {}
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
    const SceneView& View() const override { return view; }
    const LayerMetrics& Metrics() const override { return metrics; }

    SceneView view;
    LayerMetrics metrics;

private:
    gfx::Device& device_;
    int width_, height_;
    GeometryView quad_;
    std::shared_ptr<gfx::Texture> scene_;
};

// Records the target-size pairs, the sprite ranges and every effect draw, with its technique.
class RecordingLayer final : public NullLayer {
public:
    using NullLayer::NullLayer;
    std::string_view className() const override { return "RecordingLayer"; }

    void PushTargetSize(const RenderTargetRecord&, int mode) override { pushes.push_back(mode); }
    void PopTargetSize() override { ++pops; }
    void DrawMeshWithEffect(const GeometryView& geometry, gfx::Effect& effect) override {
        draws.push_back({&geometry, true, std::string(effect.technique())});
    }
    void DrawStripWithEffect(const GeometryView& geometry, gfx::Effect& effect) override {
        strips.push_back(&geometry);
        draws.push_back({&geometry, false, std::string(effect.technique())});
    }
    void DrawSpriteRange(const GeometryView& sprites, gfx::Effect* effect, std::size_t first,
                         std::size_t count) override {
        ranges.push_back({sprites.vertices.get(), effect, first, count});
    }

    struct Range {
        const gfx::VertexBuffer* vertices;
        gfx::Effect* effect;
        std::size_t first, count;
    };
    struct Draw {
        const GeometryView* geometry;
        bool indexed;
        std::string technique;
    };
    std::vector<Range> ranges;
    std::vector<int> pushes;
    int pops = 0;
    std::vector<const GeometryView*> strips;
    std::vector<Draw> draws;
};

} // namespace corvanne::testing
