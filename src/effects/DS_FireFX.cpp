/*
 * Draws flames over a region: a shader source is registered under "DS_FireFX" at static
 * initialisation, `transfer` loads or saves the settings by document version, `doLoadEffect`
 * fetches the pattern and noise textures and builds the region mesh, and rendering fills the
 * shader's uniforms from the parameters and clock before drawing. `doLoadEffect` has to run before
 * rendering, since the textures and mesh it fills are what the draw uses. `RenderEffect` always
 * uses the over-blended "Main" technique; `RenderWithTechnique` also serves other callers that
 * pass another technique.
 */
#include <algorithm>
#include <cmath>

#include "document/Registries.h"
#include "effects/EffectShaders.h"
#include "effects/SceneryEffects.h"
#include "objects/SceneView.h"
#include "params/ParamIO.h"

namespace corvanne {
namespace {

// Flames: three scrolling noise layers bend the flame pattern, which fades out towards the top of
// the grid; the pattern's brightness picks the colour between colour 2 (faint) and colour 1
// (hot). "Main" lays them over the picture, "AsEffect" adds their glow (the flame layer).
const char* const kFireVertex = R"(
layout(location = 0) in vec4 a_position;
layout(location = 3) in vec2 a_uv0;
uniform vec2 bg_scale_factor;
out vec2 v_uv0;
out vec2 v_picture;
void main() {
    vec4 clip = cv_WorldViewProj * vec4(a_position.xyz, 1.0);
    vec2 ndc = clip.xy / max(abs(clip.w), 1e-6);
    v_picture = vec2(ndc.x, -ndc.y) * 0.5 * bg_scale_factor + 0.5;
    v_uv0 = a_uv0;
    gl_Position = cvFinishPosition(clip);
}
)";

// The noise layers are weighted 0.5, 0.3 and 0.2 at scales 1, 2 and 4, and bend the pattern lookup
// more towards the top. The colour is ColorK1 + ColorK2 × flame, which with the values set in
// `RenderWithTechnique` runs from colour 2 at flame 0 to colour 1 at flame 1.
const char* const kFireFragment = R"(
in vec2 v_uv0;
in vec2 v_picture;
uniform sampler2D Noise;
uniform sampler2D Pattern;
uniform sampler2D Mask;
uniform vec2 c11;
uniform vec2 c12;
uniform vec2 c13;
uniform vec3 ColorK1;
uniform vec3 ColorK2;
uniform float Brightness;
uniform float Density;
out vec4 fragColor;
void main() {
    // v runs from 0 at the top of the band to 1 at its bottom, where the flames are fed.
    float height = 1.0 - v_uv0.y;
    float n = texture(Noise, v_uv0 * vec2(1.0, 1.0) + c11).r * 0.5
            + texture(Noise, v_uv0 * vec2(2.0, 2.0) + c12).r * 0.3
            + texture(Noise, v_uv0 * vec2(4.0, 4.0) + c13).r * 0.2;
    vec2 bent = v_uv0 + vec2((n - 0.5) * 0.25, (n - 0.5) * 0.35) * height;
    float pattern = texture(Pattern, bent).r;
    float flame = clamp(pattern * (1.2 - height) * (0.6 + 0.8 * n), 0.0, 1.0);
    float alpha = clamp(flame + Density, 0.0, 1.0) * texture(Mask, v_picture).r;
    vec3 colour = ColorK1 + ColorK2 * flame;
    fragColor = vec4(colour * (1.0 + Brightness * 3.0 * flame), alpha);
}
)";

// "Main" blends over the picture, "AsEffect" adds SrcAlpha-weighted colour onto it, and
// "SceneCopy" holds the pass drawn first when the whole scene is copied.
gfx::EffectSource FireSource() {
    gfx::EffectSource source;
    const gfx::BlendState over{true, gfx::BlendFactor::SrcAlpha, gfx::BlendFactor::InvSrcAlpha};
    const gfx::BlendState glow{true, gfx::BlendFactor::SrcAlpha, gfx::BlendFactor::One};
    source.techniques = {{"Main", {{kFireVertex, kFireFragment, over}}},
                         {"AsEffect", {{kFireVertex, kFireFragment, glow}}},
                         {"SceneCopy", {effects::SceneCopyPass()}}};
    const gfx::SamplerState wrap = effects::WrappingSampler();
    // Wrapping lets the scrolling noise offsets and a pattern coordinate above 1 repeat the
    // images.
    source.samplers = {{"Noise", wrap}, {"Pattern", wrap}};
    return source;
}

const gfx::EffectRegistry::Registrar kFireRegistrar{"DS_FireFX", &FireSource};

} // namespace

CORVANNE_REGISTER_OBJECT(DS_FireFX);

DS_FireFX::DS_FireFX() {
    SetSpeedDefaults(0.02f, 50);
    SetDefaultEffect(92);
}

void DS_FireFX::transfer(Archive& ar, int version) {
    // Version 1 documents hold only the base part; `region` and `carried` are stored only in
    // version 2, so the field order differs per version and must stay as written.
    if (version > 1) {
        if (version == 2) field(ar, "region", region);
        field(ar, "colour1", colour1);
        field(ar, "colour2", colour2);
        field(ar, "mode", mode);
        field(ar, "patternImage", patternImage);
        field(ar, "noiseImage", noiseImage);
        if (version == 2) field(ar, "carried", carried);
        field(ar, "density", density);
        field(ar, "brightness", brightness);
        field(ar, "patternWidth", patternWidth);
    }
    transferBase<DS_FX_Constructor>(ar, *this);
}

void DS_FireFX::doLoadEffect(const ObjectContext& context) {
    // Cleared first so missing resources or an empty texture set leave null textures, not those of
    // an earlier load.
    patternTexture_.reset();
    noiseTexture_.reset();
    if (context.resources) {
        if (const TextureSet& set = context.resources->GetTextureSet(patternImage); !set.empty())
            patternTexture_ = set.Current();
        if (const TextureSet& set = context.resources->GetTextureSet(noiseImage); !set.empty())
            noiseTexture_ = set.Current();
    }
    CreateRegionMesh(kGridCells, kGridCells);
    UpdateRegionMesh();
}

float DS_FireFX::PatternWidth() const {
    const float k = patternWidth.Scaled();
    // A non-finite width falls back to 1; any other is raised to at least `kMinPatternWidth`.
    return std::isfinite(k) ? std::max(k, kMinPatternWidth) : 1.0f;
}

void DS_FireFX::UpdateRegionMesh() {
    if (regionMesh.Empty()) return;
    std::array<gfx::VertexPosTex, 4> q{};
    // Example: a width of 0.5 gives u from 0 to 2, so the wrapped pattern repeats twice across the
    // region.
    const float across = 1.0f / PatternWidth();
    const float u[4] = {0.0f, 0.0f, across, across};
    const float v[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (std::size_t k = 0; k < 4; ++k) {
        const Vec3& c = region.corners[k].Get();
        q[k] = {c.x, c.y, c.z, u[k], v[k]};
    }
    regionMesh.Fill(q);
}

float DS_FireFX::BrightnessValue() const {
    const float a = alpha();
    // Brightness falls with the square of alpha: at alpha 0.5 it is a quarter of the set value.
    return brightness.Scaled() * a * a;
}

// Example: density 0.2 at alpha 0.5 gives 1.2 × 0.5 − 1 = −0.4; at alpha 0 it is −1, which makes
// the shader's clamp(flame + Density) zero for any flame up to 1.
float DS_FireFX::DensityValue() const { return (density.Scaled() + 1.0f) * alpha() - 1.0f; }

void DS_FireFX::RenderEffect(DS_ABRender& layer) { RenderWithTechnique(layer, "Main"); }

void DS_FireFX::RenderWithTechnique(DS_ABRender& layer, std::string_view technique) {
    gfx::Effect* fx = EffectObject();
    if (!fx) return;
    const SceneView& sv = layer.View();
    const gfx::Matrix4 viewProj = sv.view * sv.projection;
    fx->setMatrix("WorldViewProj", sv.World(regionMesh.View().world) * viewProj);
    fx->setMatrix("ViewProj", viewProj);
    fx->setTexture("Noise", noiseTexture_);
    fx->setTexture("Pattern", patternTexture_);
    const float t = Clock();
    // The three noise layers scroll vertically at different rates so their sum does not repeat as
    // one scrolling image.
    const float c11[2] = {0.0f, 1.3f * t}, c12[2] = {0.0f, 2.1f * t}, c13[2] = {0.0f, 2.3f * t};
    fx->setFloatArray("c11", c11);
    fx->setFloatArray("c12", c12);
    fx->setFloatArray("c13", c13);
    const auto hot = ColourToFloats(colour1.Get()), faint = ColourToFloats(colour2.Get());
    // ColorK1 gets the faint colour and ColorK2 the difference, so the shader's sum interpolates
    // between them.
    fx->setFloatArray("ColorK1", faint);
    const float difference[3] = {hot[0] - faint[0], hot[1] - faint[1], hot[2] - faint[2]};
    fx->setFloatArray("ColorK2", difference);
    const ScreenMapping& mapping = sv.screenMapping;
    // The vertex shader turns clip positions into picture coordinates for the mask; outside a
    // picture target they are scaled by the screen mapping.
    const float bgScale[2] = {mapping.mode == kPictureTarget ? 1.0f : mapping.scaleX,
                              mapping.mode == kPictureTarget ? 1.0f : mapping.scaleY};
    fx->setFloatArray("bg_scale_factor", bgScale);
    fx->setTexture("Mask", MaskTexture());
    fx->setTexture("Background", layer.SceneTexture());
    // The scene copy is drawn only for "Main" with `wholeScene` set, and before the flames so they
    // land on top of it.
    if (wholeScene.Get() != 0 && technique == "Main") {
        fx->setTechnique("SceneCopy");
        layer.DrawStripWithEffect(layer.BackgroundQuad(), *fx);
    }
    fx->setFloat("Brightness", BrightnessValue());
    fx->setFloat("Density", DensityValue());
    fx->setTechnique(technique);
    // A mesh that was never created is skipped rather than drawn.
    if (!regionMesh.Empty()) layer.DrawMeshWithEffect(regionMesh.View(), *fx);
}

} // namespace corvanne
