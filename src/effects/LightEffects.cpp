#include "effects/LightEffects.h"

#include <cmath>
#include <string>

#include "base/Angles.h"
#include "document/Registries.h"
#include "effects/EffectShaders.h"
#include "params/FractalNoise.h"
#include "params/ParamIO.h"

namespace corvanne {

CORVANNE_REGISTER_OBJECT(DS_BackgroundCopy);
CORVANNE_REGISTER_OBJECT(DS_LightFX);
CORVANNE_REGISTER_OBJECT(DS_LightFX_II);
CORVANNE_REGISTER_OBJECT(DS_DayToNight);

namespace {

// ---- GLSL ----

gfx::EffectSource BackgroundCopySource() {
    return effects::MaskedPictureEffect(R"(
uniform vec2 offset;
vec4 effectColour(vec2 uv) { return texture(Background, uv + offset); }
)");
}

// Brighter in proportion, with a little lift so that the dark parts catch some of the light too.
gfx::EffectSource LightSource() {
    return effects::MaskedPictureEffect(R"(
uniform float multiplier;
vec4 effectColour(vec2 uv) {
    vec3 c = texture(Background, uv).rgb;
    return vec4(c * (1.0 + multiplier) + vec3(0.05, 0.045, 0.035) * multiplier, 1.0);
}
)");
}

// Desaturated, multiplied by mul_color and soft-lit by soft_light_color; Fade mixes it in.
gfx::EffectSource DayToNightSource() {
    return effects::MaskedPictureEffect(R"(
uniform vec4 mul_color;
uniform vec4 soft_light_color;
uniform float Fade;
uniform float Disaturate;
vec4 effectColour(vec2 uv) {
    vec3 c = texture(Background, uv).rgb;
    float grey = dot(c, vec3(0.299, 0.587, 0.114));
    c = mix(c, vec3(grey), clamp(Disaturate, 0.0, 1.0)) * clamp(mul_color.rgb, 0.0, 1.0);
    vec3 s = clamp(soft_light_color.rgb, 0.0, 1.0);
    c = (1.0 - 2.0 * s) * c * c + 2.0 * s * c;
    return vec4(c, clamp(Fade, 0.0, 1.0));
}
)");
}

// The scene (Texture1) lit by BlendColor, by the mask (Texture2) and the colour's alpha. Drawn over
// the layer it blends in premultiplied, so the parts the mask leaves clear keep what is drawn there;
// as a link of the effect chain (WholeTarget) it writes the whole scene, opaque, into its target.
constexpr std::string_view kLightHead = R"(
in vec2 v_uv0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
uniform vec4 BlendColor;
uniform float WholeTarget;
out vec4 fragColour;
)";

constexpr std::string_view kLightMain = R"(
void main() {
    vec3 base = texture(Texture1, v_uv0).rgb;
    vec4 m = texture(Texture2, v_uv0);
    float a = clamp(BlendColor.a, 0.0, 1.0) * clamp(m.r * m.a, 0.0, 1.0);
    vec3 lit = clamp(lightUp(base, clamp(BlendColor.rgb, 0.0, 1.0)), 0.0, 1.0);
    fragColour = WholeTarget > 0.5 ? vec4(mix(base, lit, a), 1.0) : vec4(lit * a, a);
}
)";

gfx::EffectSource LightBlendSource() {
    struct Blend {
        const char* technique;
        const char* function;
    };
    const Blend blends[] = {
        {"Blend_Normal", "vec3 lightUp(vec3 base, vec3 light) { return light; }"},
        {"Blend_Screen", "vec3 lightUp(vec3 base, vec3 light) { return 1.0 - (1.0 - base) * (1.0 - light); }"},
        {"PS_ColorDodge", "vec3 lightUp(vec3 base, vec3 light) { return base / max(1.0 - light, 1.0 / 255.0); }"},
        {"Blend_Sum", "vec3 lightUp(vec3 base, vec3 light) { return base + light; }"},
    };
    gfx::EffectSource source;
    const gfx::BlendState over{true, gfx::BlendFactor::One, gfx::BlendFactor::InvSrcAlpha};
    for (const Blend& b : blends) {
        const std::string fragment = std::string(kLightHead) + b.function + std::string(kLightMain);
        source.techniques.push_back({b.technique, {{"", fragment, over}}});
    }
    return source;
}

const gfx::EffectRegistry::Registrar registerBackgroundCopy{"DS_BackgroundCopy", &BackgroundCopySource};
const gfx::EffectRegistry::Registrar registerLight{"DS_LightFX", &LightSource};
const gfx::EffectRegistry::Registrar registerLightBlend{"DS_LightFX_II", &LightBlendSource};
const gfx::EffectRegistry::Registrar registerDayToNight{"DS_DayToNight", &DayToNightSource};

// The sine pulse and the flicker both lights share.
float SinePulse(float t) { return (std::sin(0.2f * t) + 1.0f) * 0.5f; }
float FlickerPulse(float t) { return (FractalNoise(10.0f * t, 75.0f, 0.5f, 2) + 1.0f) * 0.5f; }
float BlinkPulse(float t) { return SinePulse(t) > 0.5f ? 1.0f : 0.0f; }

} // namespace

// ---- DS_BackgroundCopy ---------------------------------------------------------------------------

DS_BackgroundCopy::DS_BackgroundCopy() {
    SetSpeedDefaults(1.0f, 0);
    SetDefaultEffect(75);
}

void DS_BackgroundCopy::transfer(Archive& ar, int) { transferBase<DS_FX_Constructor>(ar, *this); }

bool DS_BackgroundCopy::CanDraw() const { return HasPictureAndScale(); }

std::array<float, 2> DS_BackgroundCopy::Offset(int w, int h) const {
    return {static_cast<float>(rectangle.extra1.Get()) / static_cast<float>(w) + (flag2.Get() != 0 ? 1.0f : 0.0f),
            static_cast<float>(rectangle.extra2.Get()) / static_cast<float>(h) + (flag1.Get() != 0 ? 1.0f : 0.0f)};
}

void DS_BackgroundCopy::RenderEffect(DS_ABRender& layer) {
    const int w = layer.PictureWidth(), h = layer.PictureHeight();
    if (w <= 0 || h <= 0) return;
    EffectObject()->setFloatArray("offset", Offset(w, h));
    DrawWholeLayer(layer);
}

// ---- DS_LightFX ----------------------------------------------------------------------------------

DS_LightFX::DS_LightFX() {
    SetSpeedDefaults(1.0f, 40);
    SetDefaultEffect(76);
}

void DS_LightFX::transfer(Archive& ar, int) {
    field(ar, "strength", strength);
    field(ar, "mode", mode);
    transferBase<DS_FX_Constructor>(ar, *this);
}

bool DS_LightFX::CanDraw() const { return HasUsableBackgroundScale(); }

float DS_LightFX::Pulse() const {
    const float t = Clock();
    if (mode.Get() >= 2) return FlickerPulse(t);
    return mode.Get() == 1 ? BlinkPulse(t) : SinePulse(t);
}

float DS_LightFX::Multiplier() const { return strength.Scaled() * Pulse() * alphaOf(*this); }

void DS_LightFX::RenderEffect(DS_ABRender& layer) {
    const float multiplier = Multiplier();
    EffectObject()->setFloat("multiplier", multiplier);
    // Over the layer a multiplier of 0 changes nothing; a link of the chain still passes the scene on.
    if (multiplier == 0.0f && wholeScene.Get() == 0) return;
    DrawWholeLayer(layer);
}

// ---- DS_LightFX_II -------------------------------------------------------------------------------

DS_LightFX_II::DS_LightFX_II() {
    SetSpeedDefaults(1.0f, 0);
    SetDefaultEffect(76);
}

void DS_LightFX_II::transfer(Archive& ar, int) {
    field(ar, "strength", strength);
    field(ar, "pulse", pulse);
    field(ar, "blend", blend);
    field(ar, "colour", colour);
    transferBase<DS_FX_Constructor>(ar, *this);
}

void DS_LightFX_II::doLoadEffect(const ObjectContext&) {
    // Built as other region effects build it, though this one draws the background quad.
    CreateRegionMesh();
    UpdateRegionMesh();
}

std::string_view DS_LightFX_II::Technique(std::int32_t value) {
    switch (value) {
    case 1: return "Blend_Screen";
    case 2: return "PS_ColorDodge";
    case 3: return "Blend_Sum";
    default: return "Blend_Normal";
    }
}

float DS_LightFX_II::Pulse() const {
    const float t = Clock();
    switch (pulse.Get()) {
    case 1: return SinePulse(t);
    case 2: return BlinkPulse(t);
    case 3: return FlickerPulse(t);
    default: return 1.0f;
    }
}

void DS_LightFX_II::RenderEffect(DS_ABRender& layer) {
    gfx::Effect& fx = *EffectObject();
    const auto rgb = ColourToFloats(colour.Get());
    const float light = strength.Scaled() * Pulse() * alphaOf(*this);
    const float blendColour[4] = {rgb[0], rgb[1], rgb[2], light};
    fx.setFloatArray("BlendColor", blendColour);
    fx.setTexture("Texture2", MaskTexture());
    fx.setTexture("Texture1", layer.SceneTexture());
    // Every frame: the program is shared with the other lights of the same link.
    fx.setTechnique(Technique(blend.Get()));
    // A link of the effect chain fills its fresh target whole; over the layer it blends in only
    // where the mask and the light reach.
    const bool link = wholeScene.Get() != 0;
    fx.setFloat("WholeTarget", link ? 1.0f : 0.0f);
    if (!link && !(light > 0.0f)) return;
    DrawBackgroundQuad(layer, fx, !link);
}

// ---- DS_DayToNight -------------------------------------------------------------------------------

DS_DayToNight::DS_DayToNight() { SetSpeedDefaults(1.0f, 0); }

void DS_DayToNight::transfer(Archive& ar, int) {
    field(ar, "multiplyColour", multiplyColour);
    field(ar, "softLightColour", softLightColour);
    field(ar, "desaturation", desaturation);
    transferBase<DS_FX_Constructor>(ar, *this);
}

void DS_DayToNight::doLoadEffect(const ObjectContext&) {
    CreateRegionMesh();
    UpdateRegionMesh();
}

bool DS_DayToNight::CanDraw() const { return HasUsableBackgroundScale(); }

float DS_DayToNight::Fade() const { return std::sin(alphaOf(*this) * kPi * 0.5f); }

void DS_DayToNight::RenderEffect(DS_ABRender& layer) {
    BindCommon(layer);
    gfx::Effect& fx = *EffectObject();
    const auto mul = ColourToFloats(multiplyColour.Get());
    const float mulColour[4] = {mul[0], mul[1], mul[2], 1.0f};
    fx.setFloatArray("mul_color", mulColour);
    const SmartColorHSB& s = softLightColour;
    const float softLight[4] = {s.red, s.green, s.blue, s.alpha};
    fx.setFloatArray("soft_light_color", softLight);
    fx.setFloat("Fade", Fade());
    fx.setFloat("Disaturate", desaturation.Scaled());
    DrawRegionOrWhole(layer);
}

} // namespace corvanne
