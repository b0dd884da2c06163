#pragma once
// The drawing services every runtime object draws through. The layer (DS_2D_Light and its
// variants) implements them; objects receive the layer in their Render call, and with it the
// layer's view and metrics: nothing about the layer being drawn is kept anywhere else.
//
// Everything an object hands to a service is a plain view of buffers it owns (no copies, no
// allocation per draw).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/Record.h"
#include "gfx/Device.h"
#include "gfx/Effect.h"
#include "gfx/Math.h"
#include "objects/LayerMetrics.h"
#include "objects/SceneView.h"
#include "resources/DocResManager.h"

namespace corvanne {

// One piece of geometry as the layer draws it: the object's own matrix and its buffers.
struct GeometryView {
    gfx::Matrix4 world; // the object's matrix; the layer adds the view
    std::shared_ptr<gfx::VertexBuffer> vertices;
    std::shared_ptr<gfx::IndexBuffer> indices; // null for non-indexed geometry
    gfx::PrimitiveType primitive = gfx::PrimitiveType::TriangleList;
    std::size_t primitiveCount = 0;        // of the whole geometry
    std::shared_ptr<gfx::Texture> texture; // set for screen quads that carry one
};

// A sprite array object as DrawSpriteArray needs it.
struct SpriteArrayDraw {
    GeometryView geometry;                       // indexed quads, two triangles per sprite
    std::size_t spriteCount = 0;                 // sprites to draw from the start
    std::shared_ptr<gfx::Texture> texture;       // the texture set's current frame
    std::shared_ptr<gfx::Texture> secondTexture; // may be null
    int blendMode = 0;                           // 0 normal, otherwise additive
};

// A set of transform frames sharing one mesh (3D objects).
class DS_FrameSet {
public:
    virtual ~DS_FrameSet() = default;
    virtual const gfx::MeshBuffers& Mesh() const = 0;
    virtual std::shared_ptr<gfx::Texture> Texture() const = 0;
    virtual bool Translucent() const = 0;
    virtual std::size_t FrameCount() const = 0;
    virtual const gfx::Matrix4& FrameMatrix(std::size_t index) const = 0;
    // True (the default winding) culls counter-clockwise triangles.
    virtual bool FrameWinding(std::size_t /*index*/) const { return true; }
};

// An object that prepares its own indexed geometry for DrawCustom.
class DS_CustomDrawable {
public:
    virtual ~DS_CustomDrawable() = default;
    virtual void PrepareCustomDraw(int argument) = 0;
    virtual GeometryView CustomGeometry() const = 0; // indexed; its texture is drawn
};

class DS_ABRender : public DS_IOF_Item {
public:
    // The device the layer draws on (objects bind their own render targets through it).
    virtual gfx::Device* RenderDevice() const = 0;

    // Drawing into a target of another size: the mapping follows `target`'s size in `mode` until
    // the matching PopTargetSize. Pairs nest; they must pair within one frame.
    virtual void PushTargetSize(const RenderTargetRecord& target, int mode) = 0;
    virtual void PopTargetSize() = 0;

    // Indexed 20-byte vertices, once per effect pass.
    virtual void DrawMeshWithEffect(const GeometryView& geometry, gfx::Effect& effect) = 0;
    // Non-indexed 20-byte vertices, once per effect pass.
    virtual void DrawStripWithEffect(const GeometryView& geometry, gfx::Effect& effect) = 0;
    // Sprites first .. first + count - 1 of a sprite array; without an effect, alpha-blended with
    // the texture bound by the caller.
    virtual void DrawSpriteRange(const GeometryView& sprites, gfx::Effect* effect, std::size_t first,
                                 std::size_t count) = 0;
    // The whole sprite array, once per effect pass.
    virtual void DrawSpritesWithEffect(const GeometryView& sprites, gfx::Effect& effect) = 0;
    virtual void DrawFrames(const DS_FrameSet& frames) = 0;
    virtual void DrawSpriteArray(const SpriteArrayDraw& sprites) = 0;
    // Every frame twice, once per winding.
    virtual void DrawFramesTwoSided(const DS_FrameSet& frames) = 0;
    virtual void DrawCustom(DS_CustomDrawable& object, int argument) = 0;

    // The picture drawn so far while a screen effect renders; the background picture otherwise.
    virtual const std::shared_ptr<gfx::Texture>& SceneTexture() const = 0;
    // The background picture's quad, in picture space, with the picture texture.
    virtual const GeometryView& BackgroundQuad() const = 0;
    virtual int PictureWidth() const = 0;
    virtual int PictureHeight() const = 0;
    // How picture space lands on the target being drawn, as the layer keeps it this frame.
    virtual const SceneView& View() const = 0;
    // The picture's size and where it lies on the back buffer, as of the layer's last resize.
    virtual const LayerMetrics& Metrics() const = 0;

    // Where a pass last left the alpha of the layer's target opaque, with the device's draw stamp
    // right after: while the stamp is unchanged, a later pass need not make it opaque again.
    struct OpaqueAlphaMark {
        std::uint64_t stamp = 0;
        const gfx::Texture* target = nullptr;
        gfx::PixelRect pixels;
    };
    OpaqueAlphaMark& LastOpaqueAlpha() { return lastOpaqueAlpha_; }

private:
    OpaqueAlphaMark lastOpaqueAlpha_;
};

} // namespace corvanne
