#pragma once
// Screen effects: objects that redraw part or all of the layer through an effect program.
//
// How an effect class plugs in:
//   1. Derive from DS_FX_Constructor, or from DS_DirectionBased / DS_CentralBased / DS_LineBased,
//      through DS_ABObj_ConstructorT<YourFX, Base> (which gives Clone). Declare
//      CORVANNE_RECORD(YourFX, version); the constructor sets the speed scale and default
//      (SetSpeedDefaults), the default effect link and the own parameter defaults.
//   2. transfer(): the class's own fields first, then transferBase<Base>(ar, *this).
//   3. Override the hooks: doLoadEffect (load further textures, create the region mesh),
//      doAnimateEffect (derive values from Clock(), already advanced) and RenderEffect (bind own
//      parameters on EffectObject(), then DrawWholeLayer or BindCommon + DrawRegionOrWhole, or
//      own passes through layer.DrawMeshWithEffect). The base's own work runs before each hook.
//   4. In the .cpp: CORVANNE_REGISTER_OBJECT(YourFX); and register the GLSL under the class name
//      with gfx::EffectRegistry::Registrar (techniques "Main" and "MainFX" unless the class
//      chooses its own).
// RenderEffect is only called when the effect program exists: DS_BrushObj and DrawEffect skip
// effects whose program is missing. Layers that embed an effect call LoadEffect once, then
// AnimateEffect and DrawEffect each frame.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "document/Guid.h"
#include "gfx/Effect.h"
#include "gfx/Types.h"
#include "objects/DS_ABObj.h"
#include "objects/DS_ABRender.h"
#include "params/MediaParam.h"
#include "params/Rates.h"
#include "params/Shapes.h"
#include "resources/FileLink.h"

namespace corvanne {

// An indexed grid of n x m cells of 20-byte vertices (position, texture coordinates) for a
// triangle list. Copies start empty: the runtime object creates its own.
class EffectGrid {
public:
    EffectGrid() = default;
    EffectGrid(const EffectGrid&) {}
    EffectGrid& operator=(const EffectGrid&) = delete;

    // Allocates the buffers; false (grid stays empty) for a bad size or a failed allocation.
    bool Create(gfx::Device& device, int columns, int rows);
    // Bilinear between q0 (row 0 start), q1 (last row start), q2 (row 0 end), q3 (last row end).
    // Does nothing while the grid is empty.
    void Fill(const std::array<gfx::VertexPosTex, 4>& corners);
    bool Empty() const { return !view_.vertices; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // The grid as the layer draws it; its world matrix is the grid's own transform.
    GeometryView& View() { return view_; }
    const GeometryView& View() const { return view_; }

private:
    int columns_ = 0;
    int rows_ = 0;
    GeometryView view_;
};

class DS_BrushObj;

class DS_FX_Constructor : public DS_ABObj_Constructor {
public:
    CORVANNE_RECORD(DS_FX_Constructor, 3)

    // Smallest background scale used in bindings: a stored 0 would divide by zero.
    static constexpr float kMinBackgroundScale = 0.001f;

    DS_FX_Constructor();
    // Copies every parameter, the region, the mask key and the effect link; the region mesh starts
    // empty and the runtime object loads its own effect and mask.
    DS_FX_Constructor(const DS_FX_Constructor&) = default;

    void transfer(Archive& ar, int version) override;

    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override;

    // Appends the region's rectangle (x, y, width, height: corner 0 to corner 3); returns false.
    virtual bool AnchorRects(std::vector<float>& rectangles) const;
    // Authoring: a new mask key, its texture released.
    virtual void NewIdentity();
    // Loads the effect program through the document's resources, takes the mask from `maskSlot`
    // (a 1 x 1 white texture stands in for a missing mask, so the effect applies everywhere
    // rather than nowhere), places the effect on the picture, then the class's own loading.
    void LoadEffect(const ObjectContext& context, const std::shared_ptr<gfx::Texture>& maskSlot);
    // Rebuilds the region mesh from the region; nothing while the mesh is empty.
    virtual void UpdateRegionMesh();
    const std::shared_ptr<gfx::Texture>& MaskTexture() const { return maskTexture_; }
    // Advances the clock to the local time `t` (seconds), then the class's own animation.
    void AnimateEffect(double t);
    // Binds and draws; only called with an effect program present.
    virtual void RenderEffect(DS_ABRender& layer) = 0;
    // Also finds the part of the picture the mask lets the effect change (see MaskedArea).
    void SetMaskTexture(std::shared_ptr<gfx::Texture> texture);
    // The rectangle of texture coordinates (u0, v0, u1, v1) outside which the mask is clear, so
    // that "Main" leaves the layer as it is there; none when it cannot be told or reaches everywhere.
    // Empty (u1 <= u0) when the mask is clear throughout. Read from the mask's pixels when it is set.
    const std::optional<std::array<float, 4>>& MaskedArea() const { return maskedArea_; }
    // The layer picture's size the region's texture coordinates refer to; LoadEffect takes it from
    // the context, layers that embed the effect set it again when their picture changes.
    void SetPictureSize(int width, int height) {
        context_.pictureWidth = width;
        context_.pictureHeight = height;
    }

    // RenderEffect when the effect program exists and CanDraw(); otherwise nothing.
    void DrawEffect(DS_ABRender& layer);
    bool HasEffect() const { return effectObject_ != nullptr; }
    // False when the class would draw nothing this frame (no pattern, a size of 0, a value that
    // would reach the shader as a NaN). A whole-scene effect then asks for no scene copy, so the
    // layer below stays on screen rather than being replaced by a target nobody filled.
    virtual bool CanDraw() const { return true; }
    // HasEffect() and CanDraw().
    bool WillDraw() const { return HasEffect() && CanDraw(); }
    gfx::Effect* EffectObject() const { return effectObject_.get(); }
    // For tests and layers that make their effect themselves.
    void SetEffectObject(std::shared_ptr<gfx::Effect> effect) { effectObject_ = std::move(effect); }
    const ObjectContext& Context() const { return context_; }

    // The effect clock T: accumulated scaled time.
    float Clock() const { return static_cast<float>(speed.Clock()); }
    // The time line's opacity now.
    float Alpha() const { return timeLine.CurrentAlpha(); }
    // s, never below kMinBackgroundScale.
    float BackgroundScale() const;
    // W / H of the layer's picture; 1 without a picture.
    static float PictureAspect(const DS_ABRender& layer);

    // ---- Binding and drawing helpers for the effect classes ----
    // "Scale" (a / s, 1 / s, s / a, s), "Mask", "Background", technique by the whole-scene flag.
    void BindCommon(DS_ABRender& layer);
    // Technique, "Scale" (a / s, 1 / s), "Mask", "Background", then the layer's background quad.
    void DrawWholeLayer(DS_ABRender& layer);
    // The layer's background quad through `fx`; `withinMask`: only over the part of the picture the
    // mask lets the effect change (nothing when it is clear throughout), for passes that leave the
    // layer as it is where the mask is clear.
    void DrawBackgroundQuad(DS_ABRender& layer, gfx::Effect& fx, bool withinMask);
    // "Main" over the region mesh (only where the mask can change it), or "MainFX" over the
    // background quad.
    void DrawRegionOrWhole(DS_ABRender& layer);
    // Creates the region mesh (2 x 2 cells) for classes that draw into the region.
    void CreateRegionMesh(int columns = 2, int rows = 2);
    // The region corners as grid corners with texture coordinates (x / W, y / H) of the layer
    // metrics' picture size. Records older than version 3 store no region: theirs is the picture.
    std::array<gfx::VertexPosTex, 4> RegionCorners() const;
    // True when the description came from a record older than version 3 and its region was not
    // set since: it draws over the whole picture. The stored region itself stays as read.
    bool RegionIsWholePicture() const;
    // A picture to draw on (LoadEffect's context) and a positive, finite background scale; what
    // CanDraw needs at the least for effects that bind "Scale".
    bool HasPictureAndScale() const;
    // The background scale is finite and above 0: "Scale" may divide by it.
    bool HasUsableBackgroundScale() const;

    MediaSpeedParam speed{1.0f, 0.0f, 0};
    MediaParamT<std::int32_t> wholeScene{0};
    DS_HLSLEffectFile effect;
    UINTSclaleTo<float> backgroundScale{0.02f, 0.0f, 50};
    MediaQuad region;
    MediaParamTB<std::int32_t> carried{0};
    Guid maskGuid;
    ds_string maskName;
    bool maskFlag = true;
    EffectGrid regionMesh;
    // Runtime only: "Main" draws just the part of the layer its mask lets it change. Off, it covers
    // the whole picture (the reference the bounded pass must match).
    bool boundedPasses = true;

protected:
    // Sets the speed scale (offset 0) and the value a new description starts with.
    void SetSpeedDefaults(float scale, std::uint32_t value);
    // Sets the default effect link to numbered resource `id` of the common library.
    void SetDefaultEffect(std::int32_t id);

private:
    // Bases that place the effect on the picture (about a centre, along a line).
    virtual void placeOnPicture(const ObjectContext& /*context*/) {}
    virtual void doLoadEffect(const ObjectContext& /*context*/) {}
    virtual void doAnimateEffect(double /*t*/) {}
    // For "Main": clips `scissor` to the part of the target the mask lets the effect change; false
    // when that is nothing.
    bool boundToMask(DS_ABRender& layer, std::optional<gfx::ScopedScissor>& scissor) const;

    std::shared_ptr<gfx::Texture> maskTexture_;
    std::optional<std::array<float, 4>> maskedArea_;
    std::shared_ptr<gfx::Effect> effectObject_;
    ObjectContext context_;
    // Read from a record that has no region.
    bool regionUnstored_ = false;
};

// Effects that move or shade along a direction D = (cos a, -sin a): 90 degrees points up.
class DS_DirectionBased : public DS_FX_Constructor {
public:
    CORVANNE_RECORD(DS_DirectionBased, 1)

    DS_DirectionBased();
    DS_DirectionBased(const DS_DirectionBased& other);

    void transfer(Archive& ar, int version) override;
    const std::array<float, 2>& Direction() const { return direction_; }

    UINTSclaleTo<float> amplitude{1.0f, 0.0f, 0};
    MediaParamT<std::uint32_t> angle{0u};

private:
    void computeDirection();
    std::array<float, 2> direction_{1.0f, 0.0f};
    ParamBindingList bindings_;
};

// Effects about a centre point (picture pixels).
class DS_CentralBased : public DS_FX_Constructor {
public:
    CORVANNE_RECORD(DS_CentralBased, 1)

    DS_CentralBased() = default;
    DS_CentralBased(const DS_CentralBased&) = default;

    void transfer(Archive& ar, int version) override;
    // BindCommon, then "Center" = centre / picture size.
    void BindCentre(DS_ABRender& layer);

    MediaParamT<Vec3> centre{};

protected:
    // Centres an unplaced description on the context's picture.
    void centreOnPicture(const ObjectContext& context);

private:
    void placeOnPicture(const ObjectContext& context) override { centreOnPicture(context); }
};

// Effects about a line through the centre along a direction.
class DS_LineBased : public DS_CentralBased {
public:
    CORVANNE_RECORD(DS_LineBased, 1)

    DS_LineBased() = default;
    DS_LineBased(const DS_LineBased&) = default;

    // Stores direction and centre, then the DS_FX_Constructor level (no DS_CentralBased level).
    void transfer(Archive& ar, int version) override;
    // BindCentre, then "Ln", "Lt", "t" and "n".
    void BindLines(DS_ABRender& layer);
    // Computes "Ln" and "Lt" for a picture of w x h.
    void ComputeLines(float pictureWidth, float pictureHeight);
    const std::array<float, 3>& LineN() const { return lineN_; }
    const std::array<float, 3>& LineT() const { return lineT_; }

    MediaDirection direction{0u};

private:
    // Centred like DS_CentralBased, then the line parameters for the context's picture.
    void placeOnPicture(const ObjectContext& context) override;

    std::array<float, 3> lineN_{};
    std::array<float, 3> lineT_{};
};

// The runtime object of every screen effect.
class DS_BrushObj : public DS_ABObj {
public:
    DS_BrushObj(std::unique_ptr<DS_FX_Constructor> description, const ObjectContext& context);

    void Render(DS_ABRender& layer) override;
    // True for a visible whole-scene effect that will draw (WillDraw): only such an effect passes the
    // scene on, so one that draws nothing must not cost the chain a target it would never fill.
    bool NeedsSceneCopy() const override;
    static constexpr int kKind = 4;
    int Kind() const { return kKind; }
    // The description's anchor rectangle.
    bool CollectBounds(std::vector<float>& rectangles) const { return effect_->AnchorRects(rectangles); }
    DS_FX_Constructor& Effect() { return *effect_; }
    const DS_FX_Constructor& Effect() const { return *effect_; }

protected:
    void Animate(double localTime) override;

private:
    DS_FX_Constructor* effect_; // the description, owned by DS_ABObj
};

// Colour words (lowest byte red) as r, g, b / 255.
std::array<float, 3> ColourToFloats(std::uint32_t colour);

} // namespace corvanne
