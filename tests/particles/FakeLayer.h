/*
 * Implements every DS_ABRender call a drawing test may reach. RenderDevice returns the device
 * given at construction, and most draw calls do nothing. Sprite ranges, strip draws, and
 * target-size pushes and pops go into public fields that a test reads after the code under test
 * has drawn. Picture size, scene texture and background quad are fixed values.
 */
#pragma once
// A layer for drawing tests: hands its device out and records what it is asked to draw.

#include <string_view>
#include <vector>

#include "gfx/Device.h"
#include "scene/DS_ABRender.h"

namespace corvanne::testing_support {

// A layer that hands its device out and records the sprite ranges it is asked to draw.
class FakeLayer final : public DS_ABRender {
public:
    // Holds the device by reference, so the device must outlive the layer.
    explicit FakeLayer(gfx::Device& device) : device_(device) {}
    std::string_view className() const override { return "FakeLayer"; }
    std::int32_t classVersion() const override { return 1; }
    void transfer(Archive&, int) override {}
    gfx::Device* RenderDevice() const override { return &device_; }
    // Only the mode is kept; the record is ignored.
    void PushTargetSize(const RenderTargetRecord&, int mode) override { pushes.push_back(mode); }
    void PopTargetSize() override { ++pops; }
    void DrawMeshWithEffect(const GeometryView&, gfx::Effect&) override {}
    // Keeps the address of the caller's view, which is valid only while that view lives.
    void DrawStripWithEffect(const GeometryView& geometry, gfx::Effect&) override { strips.push_back(&geometry); }
    void DrawSpriteRange(const GeometryView& sprites, gfx::Effect* effect, std::size_t first,
                         std::size_t count) override {
        // The vertex buffer is kept as a raw pointer, for comparing identity.
        ranges.push_back({sprites.vertices.get(), effect, first, count});
    }
    void DrawSpritesWithEffect(const GeometryView&, gfx::Effect&) override {}
    void DrawFrames(const DS_FrameSet&) override {}
    void DrawSpriteArray(const SpriteArrayDraw&) override {}
    void DrawFramesTwoSided(const DS_FrameSet&) override {}
    void DrawCustom(DS_CustomDrawable&, int) override {}
    const std::shared_ptr<gfx::Texture>& SceneTexture() const override { return none_; }
    const GeometryView& BackgroundQuad() const override { return quad_; }
    int PictureWidth() const override { return 64; }
    int PictureHeight() const override { return 64; }

    struct Range {
        const gfx::VertexBuffer* vertices;
        gfx::Effect* effect;
        std::size_t first, count;
    };
    std::vector<Range> ranges;
    std::vector<int> pushes;
    int pops = 0;
    std::vector<const GeometryView*> strips;

private:
    gfx::Device& device_;
    std::shared_ptr<gfx::Texture> none_;
    GeometryView quad_;
};

} // namespace corvanne::testing_support
