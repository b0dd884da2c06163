#pragma once
// The runtime objects that draw sprite geometry: plain sprite arrays with animated textures,
// glowing sprites (drawn into an offscreen target and blended over the scene) and sprites drawn
// through an effect.

#include <memory>
#include <string>
#include <vector>

#include "document/Guid.h"
#include "objects/SpriteGeometry.h"

namespace corvanne {

class DS_SpriteArrayObj : public AnimatedTexture<ParticleGeomArray> {
public:
    // Takes the description's copy; fetches the textures and sizes the sprite list.
    DS_SpriteArrayObj(std::unique_ptr<DS_BaseSpriteProp> description, const ObjectContext& context);

    void Render(DS_ABRender& layer) override;
    // Pixel edges from the normalised rectangle after the scene size changed.
    void Relayout(int pictureWidth, int pictureHeight) override;
    bool HitTest(const Vec3& point) const override;
    void Reset() override;
    // Appends (left, top, width, height) of every sprite; returns false.
    bool CollectBounds(std::vector<float>& rectangles) const;

    const std::shared_ptr<gfx::Texture>& SecondTexture() const { return secondTexture_; }

protected:
    void Animate(double localTime) override;

private:
    std::shared_ptr<gfx::Texture> secondTexture_;
};

// Sprites whose effect makes them glow: drawn into a target of their own, blended with the scene,
// then drawn on top. The description must also be a DS_EffectSpriteDescription.
class DS_GlowingObj : public ParticleGeomArray {
public:
    DS_GlowingObj(std::unique_ptr<DS_BaseSpriteProp> description, const ObjectContext& context);

    void Render(DS_ABRender& layer) override;
    // Only while it draws the glow pass, which redraws the whole scene: a copy taken and not drawn
    // back would leave the layer blank.
    bool NeedsSceneCopy() const override { return Visible() && drawsGlow(); }
    const Guid& TargetGuid() const { return guid_; }

    std::u16string name;

protected:
    void Animate(double localTime) override;

private:
    bool drawsGlow() const;

    DS_EffectSpriteDescription* effectDescription_;
    Guid guid_;
    RenderTargetRecord* target_ = nullptr;
};

// Sprites drawn through the description's effect. The description must also be a
// DS_EffectSpriteDescription.
class DS_FXObj : public ParticleGeomArray {
public:
    DS_FXObj(std::unique_ptr<DS_BaseSpriteProp> description, const ObjectContext& context);

    void Render(DS_ABRender& layer) override;

protected:
    void Animate(double localTime) override;

private:
    DS_EffectSpriteDescription* effectDescription_;
};

// The runtime object of a sprite family: a sprite array owning a copy of `description`.
// Version-1 inline textures are not converted here: the resource manager has no registration for
// them, so such descriptions draw without a texture.
std::unique_ptr<DS_SpriteArrayObj> MakeSpriteArrayObject(const DS_BaseSpriteProp& description,
                                                         const ObjectContext& context);

// A fresh random GUID for an object's resources.
Guid MakeObjectGuid();

} // namespace corvanne
