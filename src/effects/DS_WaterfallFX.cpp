/*
 * Animates a waterfall inside a masked region. The scene there wobbles through a scrolling noise
 * map, and a few bands of streaky coloured water slide along the fall direction, each one fading
 * in and out. doLoadEffect sizes the wave list, loads the noise texture and builds the region
 * mesh. doAnimateEffect turns the speed clock and Direction into each wave's shift and
 * translucency and into the noise scroll. RenderEffect reads that state to draw an optional scene
 * copy, a Noise pass and one ColorWaves pass per wave.
 */
#include <algorithm>
#include <cmath>

#include "document/Registries.h"
#include "effects/EffectShaders.h"
#include "effects/SceneryEffects.h"
#include "params/ParamIO.h"

namespace corvanne {
namespace {

// "Noise": the picture inside the region wobbles by the scrolling noise map. "ColorWaves": one
// band of streaky water in the base colour, shifted along the fall and faded by its translucency;
// the streaks are our own value noise, stretched along the fall, and the threshold cuts away the
// faint ones.
const char* const kNoiseFragment = R"(
in vec2 v_uv0;
uniform sampler2D Background;
uniform sampler2D Mask;
uniform sampler2D NoiseMap;
uniform vec2 noise_shift;
uniform vec2 bump_scale;
uniform float noise_amplitude;
out vec4 fragColor;
void main() {
    vec2 n = texture(NoiseMap, v_uv0 * bump_scale + noise_shift).rg - 0.5;
    vec2 moved = clamp(v_uv0 + n * noise_amplitude * 2.0 * texture(Mask, v_uv0).r, 0.0, 1.0);
    fragColor = vec4(texture(Background, moved).rgb, 1.0);
}
)";

// A streak shows only above 1 - treshold and reaches full foam over the next treshold. With
// treshold 0.3, a streak of 0.85 gives (0.85 - 0.7) / 0.3 = 0.5, and anything up to 0.7 gives
// none. The 0.05 floor keeps a zero threshold from dividing by zero.
const char* const kWavesFragment = R"(
in vec2 v_uv0;
uniform sampler2D Mask;
uniform vec3 base_color;
uniform float treshold;
uniform vec2 shift;
uniform float transluency;
out vec4 fragColor;
// Arithmetic only: sin() per lattice point made each band pass cost several full-screen passes.
float hash(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}
float noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 s = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), s.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), s.x), s.y);
}
void main() {
    // Streaks: fine across the fall, long along it.
    vec2 p = (v_uv0 + shift) * vec2(90.0, 9.0);
    float streak = 0.65 * noise(p) + 0.35 * noise(p * 2.3 + 7.0);
    float t = clamp(treshold, 0.0, 1.0);
    float foam = clamp((streak - (1.0 - t)) / max(t, 0.05), 0.0, 1.0);
    fragColor = vec4(base_color, foam * transluency * texture(Mask, v_uv0).r);
}
)";

gfx::EffectSource WaterfallSource() {
    gfx::EffectSource source;
    // ColorWaves blends by source alpha over what is already drawn, so the bands stack. Noise and
    // SceneCopy replace the target.
    source.techniques = {
        {"Noise", {{"", kNoiseFragment, gfx::BlendState{}}}},
        {"ColorWaves",
         {{"", kWavesFragment, gfx::BlendState{true, gfx::BlendFactor::SrcAlpha, gfx::BlendFactor::InvSrcAlpha}}}},
        {"SceneCopy", {effects::SceneCopyPass()}},
    };
    const gfx::SamplerState wrap = effects::WrappingSampler();
    // Only the noise map wraps, since its coordinates are scaled and shifted past the 0 to 1
    // range.
    source.samplers = {{"NoiseMap", wrap}};
    return source;
}

const gfx::EffectRegistry::Registrar kWaterfallRegistrar{"DS_WaterfallFX", &WaterfallSource};

} // namespace

CORVANNE_REGISTER_OBJECT(DS_WaterfallFX);

DS_WaterfallFX::DS_WaterfallFX() {
    SetSpeedDefaults(0.02f, 0);
    amplitude.SetScale(0.004f, 0.0f);
    amplitude.SetIfChanged(0u);
}

void DS_WaterfallFX::transfer(Archive& ar, int) {
    field(ar, "opacity", opacity);
    field(ar, "waveCount", waveCount);
    field(ar, "noiseAmplitude", noiseAmplitude);
    field(ar, "fourthValue", fourthValue);
    field(ar, "threshold", threshold);
    field(ar, "noiseMap", noiseMap);
    field(ar, "colour", colour);
    field(ar, "disabled", disabled);
    transferBase<DS_DirectionBased>(ar, *this);
}

void DS_WaterfallFX::doLoadEffect(const ObjectContext& context) {
    // The count is capped at kMaxWaves. A count of 0 leaves no waves, and RenderEffect then skips
    // the ColorWaves passes.
    waves_.assign(std::min(waveCount.Get(), kMaxWaves), Wave{});
    noiseTexture_.reset();
    if (context.resources)
        if (const TextureSet& set = context.resources->GetTextureSet(noiseMap); !set.empty())
            noiseTexture_ = set.Current();
    CreateRegionMesh(2, 2);
    DS_FX_Constructor::UpdateRegionMesh();
}

void DS_WaterfallFX::doAnimateEffect(double /*t*/) {
    const double T = speed.Clock();
    const auto& d = Direction();
    const float a = amplitude.Scaled();
    const float o = opacity.Scaled();
    const std::size_t n = waves_.size();
    // Phases in double: T grows without bound and its fraction must stay smooth.
    double phase = T;
    // Waves are spaced 1/n apart in phase: with n = 4 and T = 2.3 their fractions are 0.3, 0.55,
    // 0.8 and 0.05. Translucency rises from 0 at fraction 0 to the full opacity at 0.5, then falls
    // back to 0, so 0.3 gives 0.6 times the opacity. The shift grows with the fraction, along
    // minus the direction.
    for (Wave& wave : waves_) {
        const float f = static_cast<float>(phase - std::trunc(phase));
        wave.shiftX = -a * d[0] * f;
        wave.shiftY = -a * d[1] * f;
        wave.translucency = o * (1.0f - std::fabs(2.0f * f - 1.0f));
        phase += 1.0 / static_cast<double>(n);
    }
    const float s = BackgroundScale();
    // The noise scrolls against the direction at 0.1 per clock unit, divided by the background
    // scale to match the scaled bump coordinates.
    noiseShift_ = {static_cast<float>(-(d[0] * 0.1 * T) / s), static_cast<float>(-(d[1] * 0.1 * T) / s)};
}

void DS_WaterfallFX::RenderEffect(DS_ABRender& layer) {
    gfx::Effect* fx = EffectObject();
    if (!fx) return;
    fx->setTexture("Mask", MaskTexture());
    fx->setTexture("Background", layer.SceneTexture());
    // Even a disabled waterfall passes the scene on when it is a link of the effect chain.
    if (wholeScene.Get() != 0) {
        fx->setTechnique("SceneCopy");
        layer.DrawStripWithEffect(layer.BackgroundQuad(), *fx);
    }
    if (disabled.Get() != 0 || regionMesh.Empty()) return;
    if (noiseAmplitude.Get() != 0) {
        fx->setTexture("NoiseMap", noiseTexture_);
        fx->setTechnique("Noise");
        fx->setFloatArray("noise_shift", noiseShift_);
        const float a = PictureAspect(layer), s = BackgroundScale();
        // The x scale carries the picture aspect so noise cells stay square in pixels, and both
        // scales shrink with the background scale.
        const float bumpScale[2] = {a / s, 1.0f / s};
        fx->setFloatArray("bump_scale", bumpScale);
        fx->setFloat("noise_amplitude", noiseAmplitude.Scaled());
        layer.DrawMeshWithEffect(regionMesh.View(), *fx);
    }
    if (!waves_.empty()) {
        fx->setTechnique("ColorWaves");
        // Colour and threshold are the same for every band, so they are set once. Only shift and
        // translucency change per draw.
        fx->setFloatArray("base_color", ColourToFloats(colour.Get()));
        fx->setFloat("treshold", threshold.Scaled());
        for (const Wave& wave : waves_) {
            const float shift[2] = {wave.shiftX, wave.shiftY};
            fx->setFloatArray("shift", shift);
            fx->setFloat("transluency", wave.translucency);
            layer.DrawMeshWithEffect(regionMesh.View(), *fx);
        }
    }
}

} // namespace corvanne
