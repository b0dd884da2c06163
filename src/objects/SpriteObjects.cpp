/*
 * Builds and runs three kinds of sprite objects over the particle geometry: plain arrays with
 * animated textures, glowing sprites and sprites drawn through an effect. Each Animate updates the
 * sprites and then rebuilds their quads, and each Render draws only the sprites IndexedView and
 * LiveCount expose. MakeSpriteArrayObject clones a description and moves any inline pictures into
 * the resource manager before the object is built. Each glowing object gets a random GUID, which
 * keys its offscreen render target in the resource manager.
 */
#include "objects/SpriteObjects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace corvanne {
namespace {

// Gives null when there is no resource manager or the set has no current texture, so callers can
// skip a pass by testing the pointer.
std::shared_ptr<gfx::Texture> currentTexture(DS_DocResManager* resources, const DS_FileLink3& link) {
    if (!resources) return nullptr;
    return resources->GetTextureSet(link).CurrentOrNull();
}

// Gives null when the properties are not an effect description; the objects then keep a null
// effectDescription_ and their Render returns without drawing.
DS_EffectSpriteDescription* loadEffectOf(DS_BaseSpriteProp& props, const ObjectContext& context) {
    auto* description = dynamic_cast<DS_EffectSpriteDescription*>(&props);
    if (description) description->LoadEffect(context);
    return description;
}

} // namespace

// Fills sixteen random bytes and stamps the version and variant bits, then splits them into the
// GUID fields.
Guid MakeObjectGuid() {
    std::random_device source;
    std::array<std::uint8_t, 16> bytes{};
    // Only the low byte of each random_device result is kept.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(source());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // variant
    Guid guid;
    // The bytes are packed most significant first, so bytes 6 and 7 become data3 with the version
    // nibble at its top.
    guid.data1 =
        std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
    guid.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    std::copy(bytes.begin() + 8, bytes.end(), guid.data4.begin());
    return guid;
}

std::unique_ptr<DS_SpriteArrayObj> MakeSpriteArrayObject(const DS_BaseSpriteProp& description,
                                                         const ObjectContext& context) {
    // Clone returns the constructor base type; the static_cast relies on a DS_BaseSpriteProp's
    // clone being one too.
    std::unique_ptr<DS_ABObj_Constructor> clone = description.Clone();
    std::unique_ptr<DS_BaseSpriteProp> props(static_cast<DS_BaseSpriteProp*>(clone.release()));
    // Old layouts carried their pictures inline: hand them to the resource manager and point the
    // runtime copy's links at them. The stored description keeps them, so it writes back unchanged.
    if (props->HasInlineTextures() && props->mainImage.Key().name.empty() && context.resources) {
        // Only an empty main link is filled, so a description whose pictures are already
        // registered keeps its links.
        if (!props->inlineFrames.empty())
            props->mainImage.SetKey(
                context.resources->AddEmbeddedImage(std::move(props->inlineFrames), std::move(props->inlineDurations)));
        if (!props->inlineSecond.data.empty())
            props->secondImage.SetKey(context.resources->AddEmbeddedImage({std::move(props->inlineSecond)}));
        // The moved-from containers are emptied so the runtime copy holds no stale inline data.
        props->inlineFrames.clear();
        props->inlineDurations.clear();
        props->inlineSecond = {};
    }
    return std::make_unique<DS_SpriteArrayObj>(std::move(props), context);
}

// ---- DS_SpriteArrayObj -----------------------------------------------------------------------

DS_SpriteArrayObj::DS_SpriteArrayObj(std::unique_ptr<DS_BaseSpriteProp> description, const ObjectContext& context)
    : AnimatedTexture<ParticleGeomArray>(std::move(description), context) {
    // The second texture is chosen once, from the frame at construction: with frame 5 and three
    // textures it takes index 5 % 3 = 2, and it does not follow later frame changes.
    AttachCountObserver();
    if (!Props().secondImage.Key().name.empty() && context.resources) {
        const TextureSet& second = context.resources->GetTextureSet(Props().secondImage);
        if (!second.empty()) secondTexture_ = second.textures[textures_.frame % second.textures.size()];
    }
}

void DS_SpriteArrayObj::Render(DS_ABRender& layer) {
    SpriteArrayDraw draw;
    draw.geometry = IndexedView();
    draw.spriteCount = LiveCount();
    draw.texture = CurrentTexture();
    draw.secondTexture = secondTexture_;
    draw.blendMode = Props().blendMode.Get();
    layer.DrawSpriteArray(draw);
}

// Sprites move before the frame advances; with quadsOnFrameChangeOnly nonzero, quads are rebuilt
// only on a frame change or when none have been written yet.
void DS_SpriteArrayObj::Animate(double localTime) {
    UpdateSprites(localTime);
    const bool frameChanged = AdvanceFrame(Props().textureSpeed.Clock());
    // Quads not yet written since the buffers were made are written whatever the flag says.
    if (Props().quadsOnFrameChangeOnly.Get() == 0 || frameChanged || !quadsWritten_) RebuildQuads();
}

void DS_SpriteArrayObj::Relayout(int pictureWidth, int pictureHeight) {
    Props().PlaceOnScene(pictureWidth, pictureHeight);
}

bool DS_SpriteArrayObj::HitTest(const Vec3& point) const { return Props().HitTest(point.x, point.y); }

// After the base reset, each sprite's family values are zeroed as well.
void DS_SpriteArrayObj::Reset() {
    DS_ABObj::Reset();
    for (SpriteParticle& s : sprites) s.familyFloats = s.familyFloats2 = {};
}

// Each sprite is a parallelogram from its centre and scaled axes; the axis-aligned box of its four
// corners is appended. A sprite at (10, 10) with axes (1, 0) and (0, 1) and half sizes 2 and 3
// gives corner P = (8, 7) and appends 8, 7, 4, 6.
bool DS_SpriteArrayObj::CollectBounds(std::vector<float>& rectangles) const {
    for (const SpriteParticle& s : sprites) {
        const gfx::Vector3 P = s.position - s.xAxis * s.halfWidth - s.yAxis * s.halfHeight;
        const gfx::Vector3 X = s.xAxis * (2 * s.halfWidth);
        const gfx::Vector3 Y = s.yAxis * (2 * s.halfHeight);
        const gfx::Vector3 corners[4] = {P, P + X, P + Y, P + X + Y};
        float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
        for (const auto& c : corners) {
            left = std::min(left, c.x);
            right = std::max(right, c.x);
            top = std::min(top, c.y);
            bottom = std::max(bottom, c.y);
        }
        rectangles.insert(rectangles.end(), {left, top, right - left, bottom - top});
    }
    // The only return, so the result is false whatever was appended.
    return false;
}

// ---- DS_GlowingObj ---------------------------------------------------------------------------

DS_GlowingObj::DS_GlowingObj(std::unique_ptr<DS_BaseSpriteProp> description, const ObjectContext& context)
    : ParticleGeomArray(std::move(description), context), effectDescription_(loadEffectOf(Props(), context)),
      guid_(MakeObjectGuid()) {
    // Without a resource manager target_ stays null, and Render and drawsGlow then do nothing.
    if (context.resources) target_ = &context.resources->GetRenderTarget(guid_);
    AttachCountObserver();
}

// The effect is told the time before the sprites move, then the quads are rebuilt every step.
void DS_GlowingObj::Animate(double localTime) {
    if (effectDescription_) effectDescription_->BeforeMotion(localTime);
    UpdateSprites(localTime);
    RebuildQuads();
}

// Tests what Render tests before its glow pass, except the device, so NeedsSceneCopy is true only
// when a glow is drawn.
bool DS_GlowingObj::drawsGlow() const {
    return effectDescription_ && effectDescription_->SpriteEffect() && target_ && target_->Current() &&
           LiveCount() > 0 && currentTexture(Context().resources, Props().secondImage);
}

void DS_GlowingObj::Render(DS_ABRender& layer) {
    gfx::Effect* effect = effectDescription_ ? effectDescription_->SpriteEffect() : nullptr;
    gfx::Device* device = layer.RenderDevice();
    if (!effect || !device || !target_ || !target_->Current() || LiveCount() == 0) return;
    DS_DocResManager* resources = Context().resources;
    const DS_BaseSpriteProp& p = Props();
    const GeometryView sprites = IndexedView();
    // A picture the document does not embed leaves its pass out rather than drawing opaque black.
    const std::shared_ptr<gfx::Texture> glowTexture = currentTexture(resources, p.secondImage);
    const std::shared_ptr<gfx::Texture> spriteTexture = currentTexture(resources, p.mainImage);

    if (glowTexture) {
        // The sprites' glow, alone in the object's own target.
        effect->setTexture("Texture1", glowTexture);
        effect->setTechnique("Blend_Max");
        // The device's current target is saved before switching to the object's own and restored
        // right after, so later draws go back to the scene.
        layer.PushTargetSize(*target_, 3);
        target_->saved = device->renderTarget();
        device->setRenderTarget({target_->Current(), false});
        // The target is cleared to 0 so only this frame's glow is in it.
        device->clear(gfx::ClearColor, 0);
        layer.DrawSpritesWithEffect(sprites, *effect);
        device->setRenderTarget(target_->saved);
        target_->saved = {};
        layer.PopTargetSize();

        // The glow blended over the scene.
        effect->setTechnique(p.blendMode.Get() == 1 ? "Blend_Screen" : "Blend_Normal");
        const std::uint32_t glow = effectDescription_->GlowColour();
        // The glow word's low byte becomes the first channel, the next two the second and third;
        // 0x0000FF gives 1, 0, 0. Alpha is the time line's opacity times the glow strength.
        const float blendColour[4] = {static_cast<float>(glow & 0xFF) / 255.0f,
                                      static_cast<float>((glow >> 8) & 0xFF) / 255.0f,
                                      static_cast<float>((glow >> 16) & 0xFF) / 255.0f,
                                      p.timeLine.CurrentAlpha() * effectDescription_->GlowStrength()};
        effect->setFloatArray("BlendColor", blendColour);
        effect->setTexture("Texture1", layer.SceneTexture());
        effect->setTexture("Texture2", target_->Current());
        // The glow is combined with the scene copy over a quad covering the background.
        layer.DrawStripWithEffect(layer.BackgroundQuad(), *effect);
    }

    // Then the sprites themselves.
    if (spriteTexture) {
        // The plain technique draws the sprites over the glowed scene, and is skipped when the
        // main picture has no texture.
        effect->setTechnique("Common");
        effect->setTexture("Texture1", spriteTexture);
        layer.DrawSpritesWithEffect(sprites, *effect);
    }
}

// ---- DS_FXObj --------------------------------------------------------------------------------

DS_FXObj::DS_FXObj(std::unique_ptr<DS_BaseSpriteProp> description, const ObjectContext& context)
    : ParticleGeomArray(std::move(description), context), effectDescription_(loadEffectOf(Props(), context)) {
    AttachCountObserver();
}

void DS_FXObj::Animate(double localTime) {
    UpdateSprites(localTime);
    RebuildQuads();
}

void DS_FXObj::Render(DS_ABRender& layer) {
    gfx::Effect* effect = effectDescription_ ? effectDescription_->SpriteEffect() : nullptr;
    if (!effect || LiveCount() == 0) return;
    const GeometryView sprites = IndexedView();
    // PrepareEffect decides whether this frame draws at all; a false result skips the draw.
    if (effectDescription_->PrepareEffect(layer, sprites)) layer.DrawSpritesWithEffect(sprites, *effect);
}

} // namespace corvanne
