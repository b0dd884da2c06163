#include <algorithm>
#include <cmath>

#include "document/Registries.h"
#include "effects/EffectShaders.h"
#include "effects/SceneryEffects.h"
#include "objects/LayerMetrics.h"
#include "params/ParamIO.h"

namespace corvanne {
namespace {

// Clouds on a plane tilted away from the viewer. Region coordinates (u, v) run 0..1 over the
// region; v is turned into the distance towards the horizon (0 overhead at the top, 1 at the
// bottom edge; the other way round when flipped). Far rows are squeezed towards the middle by the
// depth P and their texture stretched by the height h, the whole layer slides sideways by the
// shift d and drifts with Velocity. The cloud image's grey is the cloud's body: Threshold (>= 1)
// thins it, Density scales its opacity, ColorK1 colours the thick parts and ColorK2 the thin ones.
const char* const kCloudBody = R"(
in vec2 v_uv0;
uniform sampler2D Background;
uniform sampler2D Mask;
uniform sampler2D Scene;
uniform vec2 Scale;
uniform float Threshold;
uniform float Density;
uniform vec3 ColorK1;
uniform vec3 ColorK2;
uniform vec2 Velocity;
uniform vec4 mask_tex_shift;
uniform float PX_Transform;
uniform float PY_TransformH;
uniform float PY_TransformZ;
uniform vec4 tex_shift;
out vec4 fragColor;
vec4 clouds(vec2 region) {
    float far = region.y * tex_shift.y + tex_shift.w;
    float q = max(1.0 - PX_Transform * far, 0.02);
    float x = (region.x * tex_shift.x - 0.5) / q + 0.5 + tex_shift.z;
    float y = far * PY_TransformH / (q + 0.05 * PY_TransformZ);
    float body = texture(Background, vec2(x, y) * Scale + Velocity).r;
    float thick = pow(clamp(body, 0.0, 1.0), max(Threshold, 0.01));
    return vec4(ColorK2 + (ColorK1 - ColorK2) * thick, clamp(thick * Density, 0.0, 1.0));
}
)";

const char* const kCloudOver = R"(
void main() {
    vec2 maskUv = vec2(v_uv0.x * mask_tex_shift.x + mask_tex_shift.y, v_uv0.y * mask_tex_shift.z + mask_tex_shift.w);
    vec4 c = clouds(v_uv0);
    fragColor = vec4(c.rgb, c.a * texture(Mask, maskUv).r);
}
)";

// Over the whole layer the quad's coordinates are picture coordinates; the scene below is kept.
const char* const kCloudWhole = R"(
void main() {
    vec4 c = clouds(v_uv0);
    float a = c.a * texture(Mask, v_uv0).r;
    fragColor = vec4(mix(texture(Scene, v_uv0).rgb, c.rgb, a), 1.0);
}
)";

gfx::EffectSource CloudSource() {
    gfx::EffectSource source;
    source.techniques = {
        {"Main",
         {{"", std::string(kCloudBody) + kCloudOver,
           gfx::BlendState{true, gfx::BlendFactor::SrcAlpha, gfx::BlendFactor::InvSrcAlpha}}}},
        {"MainFX", {{"", std::string(kCloudBody) + kCloudWhole, gfx::BlendState{}}}},
    };
    const gfx::SamplerState wrap = effects::WrappingSampler();
    source.samplers = {{"Background", wrap}};
    return source;
}

const gfx::EffectRegistry::Registrar kCloudRegistrar{"DS_CloudFX", &CloudSource};

float Positive(int size) { return size > 0 ? static_cast<float>(size) : 1.0f; }

} // namespace

CORVANNE_REGISTER_OBJECT(DS_CloudFX);

void CloudPerspective::transfer(Archive& ar) {
    field(ar, "depth", depth);
    field(ar, "height", height);
    field(ar, "shift", shift);
    field(ar, "flip", flip);
    field(ar, "spare1", spare1);
    field(ar, "spare2", spare2);
}

DS_CloudFX::DS_CloudFX() {
    SetSpeedDefaults(0.001f, 0);
    backgroundScale.SetScale(0.008f, 0.0f);
}

void DS_CloudFX::transfer(Archive& ar, int) {
    field(ar, "colour1", colour1);
    field(ar, "colour2", colour2);
    field(ar, "cloudImage", cloudImage);
    field(ar, "secondImage", secondImage);
    field(ar, "threshold", threshold);
    field(ar, "density", density);
    ar.beginGroup("perspective");
    perspective.transfer(ar);
    ar.endGroup();
    transferBase<DS_DirectionBased>(ar, *this);
}

void DS_CloudFX::doLoadEffect(const ObjectContext& context) {
    cloudFrames_ = context.resources ? context.resources->GetTextureSet(cloudImage) : TextureSet{};
    CreateRegionMesh(2, 2);
    UpdateRegionMesh();
}

void DS_CloudFX::UpdateRegionMesh() {
    const float w = Positive(Context().pictureWidth), h = Positive(Context().pictureHeight);
    const Vec3 c0 = region.corners[0].Get(), c2 = region.corners[2].Get(), c3 = region.corners[3].Get();
    maskShift_ = {(c2.x - c0.x) / w, c0.x / w, (c3.y - c2.y) / h, c0.y / h};
    if (regionMesh.Empty()) return;
    std::array<gfx::VertexPosTex, 4> q{};
    const float u[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float v[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (std::size_t k = 0; k < 4; ++k) {
        const Vec3& c = region.corners[k].Get();
        q[k] = {c.x, c.y, c.z, u[k], v[k]};
    }
    regionMesh.Fill(q);
}

void DS_CloudFX::RenderEffect(DS_ABRender& layer) {
    gfx::Effect* fx = EffectObject();
    if (!fx) return;
    fx->setTexture("Mask", MaskTexture());
    fx->setTexture("Background", cloudFrames_.CurrentOrNull());
    // Not one of the named inputs: the whole-layer pass draws into a cleared target and keeps the
    // scene below the clouds with it.
    fx->setTexture("Scene", layer.SceneTexture());
    const float a = PictureAspect(layer), s = BackgroundScale();
    const float scale[2] = {a / s, 1.0f / s};
    fx->setFloatArray("Scale", scale);
    fx->setFloat("Threshold", threshold.Scaled());
    fx->setFloat("Density", density.Scaled());
    fx->setFloatArray("ColorK1", ColourToFloats(colour1.Get()));
    fx->setFloatArray("ColorK2", ColourToFloats(colour2.Get()));
    const float t = Clock();
    const auto& d = Direction();
    const float velocity[2] = {-d[0] * t, -d[1] * t};
    fx->setFloatArray("Velocity", velocity);
    fx->setFloatArray("mask_tex_shift", maskShift_);
    const float p = perspective.depth.Scaled();
    const float h = perspective.height.Scaled();
    // A depth of 0 (only from a negative stored value's wrap) would divide by zero.
    const float depth = std::fabs(p) > 1e-6f ? p : 1.0f;
    fx->setFloat("PX_Transform", (depth - 1.0f) / depth);
    fx->setFloat("PY_TransformH", h / depth + 1.0f);
    fx->setFloat("PY_TransformZ", h);
    const float shift = perspective.shift.Scaled();
    const float texShift[4] = {1.0f, perspective.flip.Get() != 0 ? -1.0f : 1.0f, -shift,
                               perspective.flip.Get() != 0 ? 1.0f : 0.0f};
    fx->setFloatArray("tex_shift", texShift);
    DrawRegionOrWhole(layer);
}

} // namespace corvanne
