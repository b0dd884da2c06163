/*
 * Draws a fire band across the picture and can redraw the finished layer through a heat shimmer.
 * doCreateDeviceObjects loads the embedded fire, places its band, and fetches the shimmer effect
 * and its bump texture into distortion_ and bump_. doUpdate and doFinish then use both of them.
 * Each frame doUpdate animates the fire and sets the shimmer's uniforms, and doDrawBackground
 * draws the fire while flamesOn is set. doFinish closes the layer's targets and draws that texture
 * through the shimmer whenever NeedsPostPass holds.
 */
#include <algorithm>

#include "document/Registries.h"
#include "effects/EffectLayers.h"
#include "effects/EffectShaders.h"
#include "params/ParamIO.h"

namespace corvanne {
namespace {

// Heat shimmer: the finished scene read through a scrolling bump map, square bump tiles of
// bump_scale.x of the picture width.
const char* const kShimmerFragment = R"(
in vec2 v_uv0;
uniform sampler2D SceneTex;
uniform sampler2D Bumpmap;
uniform float stenght;
uniform vec2 Offset;
uniform vec2 bump_scale;
out vec4 fragColor;
void main() {
    vec2 tile = vec2(v_uv0.x, v_uv0.y * bump_scale.y / max(bump_scale.x, 1e-4)) / max(bump_scale.x, 1e-4);
    vec2 bend = (texture(Bumpmap, tile + Offset).rg - 0.5) * 2.0;
    fragColor = vec4(texture(SceneTex, clamp(v_uv0 + bend * stenght, 0.0, 1.0)).rgb, 1.0);
}
)";

gfx::EffectSource ShimmerSource() {
    gfx::EffectSource source;
    // The technique name must match the one doFinish selects. Its single pass writes opaque colour
    // with a default blend state.
    source.techniques = {{"BumpmapDistortLow2", {{"", kShimmerFragment, gfx::BlendState{}}}}};
    const gfx::SamplerState wrap = effects::WrappingSampler();
    // Wrapping lets the scrolling Offset and the tiled bump coordinates run past the texture's
    // edge.
    source.samplers = {{"Bumpmap", wrap}};
    return source;
}

const gfx::EffectRegistry::Registrar kShimmerRegistrar{"DS_FlameLight", &ShimmerSource};

// Mid grey: a bump map that bends nothing, for a missing one.
std::shared_ptr<gfx::Texture> FlatBump(gfx::Device& device) {
    gfx::Image flat;
    flat.width = flat.height = 1;
    flat.pixels = {0x80, 0x80, 0x80, 0xFF};
    return device.createTexture(flat);
}

} // namespace

CORVANNE_REGISTER_LAYER(DS_FlameLight);

DS_FlameLight::DS_FlameLight() {
    // The layer plays the fire itself: it never fades with a time line.
    fire.SetFixedAlpha(1.0f);
}

void DS_FlameLight::transfer(Archive& ar, int version) {
    field(ar, "flamesOn", flamesOn);
    field(ar, "distortionOn", distortionOn);
    field(ar, "flameHeight", flameHeight);
    if (version < 2) field(ar, "legacyFireValue", legacyFireValue);
    field(ar, "distortionBump", distortionBump);
    field(ar, "distortionEffect", distortionEffect);
    field(ar, "distortionSpeed", distortionSpeed);
    field(ar, "distortionStrength", distortionStrength);
    field(ar, "distortionScale", distortionScale);
    if (version < 2) {
        // Kept only so that the record writes back as it was read.
        field(ar, "legacyFlameImage", legacyImages[0]);
        field(ar, "legacyFlameMask", legacyImages[1]);
    } else {
        transferMember(ar, "fire", fire);
    }
    transferBase<DS_2D_Light>(ar, *this);
}

// The band is 0.65 h tall, and its bottom moves down by 0.5 % of h per unit of height. For h =
// 1000 and height 0 it spans 350 to 1000; for height 100 it spans 850 to 1500.
std::array<float, 2> DS_FlameLight::FlameBand(std::uint32_t height, float h) {
    const float bottom = (1.0f + 0.005f * static_cast<float>(height)) * h;
    return {bottom - 0.65f * h, bottom};
}

void DS_FlameLight::placeFire() {
    const float w = static_cast<float>(picture_.width), h = static_cast<float>(picture_.height);
    const auto band = FlameBand(flameHeight.Get(), h);
    const Vec3 corners[4] = {{0, band[0], 0}, {0, band[1], 0}, {w, band[0], 0}, {w, band[1], 0}};
    // Corners go left-top, left-bottom, right-top, right-bottom.
    for (std::size_t k = 0; k < 4; ++k) fire.region.corners[k].SetIfChanged(corners[k]);
    fire.SetPictureSize(PictureWidth(), PictureHeight());
    fire.UpdateRegionMesh();
}

void DS_FlameLight::doCreateDeviceObjects() {
    fire.LoadEffect(ObjectContextForPicture(), nullptr);
    placeFire();
    distortion_ = context_.resources ? context_.resources->GetEffect(distortionEffect, kClassName) : nullptr;
    // Without its program the shimmer cannot be drawn: the layer then needs no final pass.
    if (!distortion_) distortionOn.SetIfChanged(0);
    // Cleared first so a texture from an earlier load is not kept. The flat fallback is made only
    // when a device exists, so bump_ can stay null.
    bump_.reset();
    if (context_.resources)
        if (const TextureSet& set = context_.resources->GetTextureSet(distortionBump); !set.empty())
            bump_ = set.Current();
    if (!bump_ && context_.device) bump_ = FlatBump(*context_.device);
}

void DS_FlameLight::doReloadBackground() { placeFire(); }

void DS_FlameLight::doUpdate(double sceneTime) {
    fire.AnimateEffect(sceneTime);
    distortionSpeed.Advance(sceneTime);
    if (!distortion_) return;
    // Offset moves by the clock in x and by minus the clock in y, so the bump map scrolls
    // diagonally.
    const float clock = static_cast<float>(distortionSpeed.Clock());
    distortion_->setFloat("stenght", distortionStrength.Scaled() * 0.05f);
    const float offset[2] = {clock, -clock};
    distortion_->setFloatArray("Offset", offset);
    const float scale = distortionScale.Scaled();
    // bump_scale.y carries the aspect so the shader's tiles come out square. A 1920 by 1080
    // picture with scale s gives {s, 0.5625 s}, and the shader then maps v to v * 0.5625 / s. A
    // zero width falls back to an aspect of 1.
    const float aspect =
        picture_.width > 0 ? static_cast<float>(picture_.height) / static_cast<float>(picture_.width) : 1.0f;
    const float bumpScale[2] = {scale, scale * aspect};
    distortion_->setFloatArray("bump_scale", bumpScale);
}

void DS_FlameLight::doDrawBackground(bool /*perMonitor*/) {
    if (flamesOn.Get() != 0) fire.RenderWithTechnique(*this, "AsEffect");
}

void DS_FlameLight::doFinish(bool /*perMonitor*/) {
    // NeedsPostPass holds only while distortion_ is set, so the effect is used here only when it
    // exists.
    if (NeedsPostPass() && targets_.drawing) {
        const std::shared_ptr<gfx::Texture> scene = EndTargets(false);
        distortion_->setTexture("SceneTex", scene);
        distortion_->setTexture("Bumpmap", bump_);
        distortion_->setTechnique("BumpmapDistortLow2");
        DrawStripWithEffect(backgroundQuad_, *distortion_);
    }
}

} // namespace corvanne
