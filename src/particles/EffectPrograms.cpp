/*
 * Builds the effect sources (named shader techniques with their blend states, plus sampler
 * settings) for glow, explosion, text and scrolling text. The fragment shaders are kept as string
 * constants; the glow's screen and normal passes are `kGlowLight` with a `main` appended, so both
 * share `glowColour` and its uniforms. `ScrollingTextEffectSource` starts from `TextEffectSource`
 * and changes only its sampler list.
 */
#include "particles/EffectPrograms.h"

#include "particles/ProgramPieces.h"

#include <string>

namespace corvanne {
namespace {

using gfx::BlendFactor;
using gfx::BlendState;

// Ordinary alpha blending: source x its alpha plus destination x (1 - source alpha).
constexpr BlendState kOver{true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha};

// Used by both the glow's "Common" pass and the text effects.
constexpr const char* kTextureTimesColour = R"(
in vec4 v_color;
in vec2 v_uv0;
uniform sampler2D Texture1;
out vec4 fragColor;
void main() { fragColor = texture(Texture1, v_uv0) * v_color; }
)";

// The glow target's light at this point of the picture, tinted by BlendColor unless it is black.
constexpr const char* kGlowLight = R"(
in vec2 v_uv0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
uniform vec4 BlendColor;
out vec4 fragColor;
vec3 glowColour(vec4 g) {
    vec3 own = clamp(g.rgb / max(g.a, 1.0 / 255.0), 0.0, 1.0);
    float brightness = max(own.r, max(own.g, own.b));
    return dot(BlendColor.rgb, vec3(1.0)) > 0.0 ? BlendColor.rgb * brightness : own;
}
)";

// The scene drawn so far ("Texture1") with the glow over it; the result replaces the layer.
constexpr const char* kGlowScreen = R"(
void main() {
    vec4 g = texture(Texture2, v_uv0);
    vec3 scene = texture(Texture1, v_uv0).rgb;
    float weight = clamp(g.a, 0.0, 1.0) * clamp(BlendColor.a, 0.0, 1.0);
    fragColor = vec4(1.0 - (1.0 - scene) * (1.0 - glowColour(g) * weight), 1.0);
}
)";

// Like the screen pass, but the scene fades linearly toward the glow colour by `weight`: at weight
// 0.25, a scene of 0.8 under a glow of 0.0 gives 0.6.
constexpr const char* kGlowNormal = R"(
void main() {
    vec4 g = texture(Texture2, v_uv0);
    vec3 scene = texture(Texture1, v_uv0).rgb;
    float weight = clamp(g.a, 0.0, 1.0) * clamp(BlendColor.a, 0.0, 1.0);
    fragColor = vec4(mix(scene, glowColour(g), weight), 1.0);
}
)";

// Each `*Present` uniform chooses between a built-in and a texture: 0 takes the built-in noise or
// `fireRamp`, 1 takes `NoiseTex` or `GradientTex`. `ownNoise` divides by 0.96875, the sum of its
// five octave amplitudes (0.5 + 0.25 + ... + 0.03125), which keeps it within 0..1. `fireRamp` at
// heat 0.5 gives (1.5, 0.5, -0.5), clamped to (1, 0.5, 0): red fills first, then green, then blue.
constexpr const char* kExplosion = R"(
in vec4 v_color;
in vec2 v_uv0;
uniform sampler2D GradientTex;
uniform sampler2D NoiseTex;
uniform float GradientPresent;
uniform float NoisePresent;
uniform vec3 color1;
uniform vec3 color2;
uniform vec4 noise_shift;
uniform vec3 noise_params;
uniform vec2 time;
uniform vec2 phase_3rd;
uniform float phase_1st;
out vec4 fragColor;

float hash(vec2 p) {
    p = fract(p * vec2(0.1031, 0.1030));
    p += dot(p, p.yx + 33.33);
    return fract((p.x + p.y) * p.x);
}

// Value noise whose lattice repeats every `period` cells, so that a shift by a whole texture width
// changes nothing.
float latticeNoise(vec2 p, float period) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = hash(mod(i, period));
    float b = hash(mod(i + vec2(1.0, 0.0), period));
    float c = hash(mod(i + vec2(0.0, 1.0), period));
    float d = hash(mod(i + vec2(1.0, 1.0), period));
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

float ownNoise(vec2 uv) {
    float sum = 0.0;
    float amplitude = 0.5;
    float period = 4.0;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * latticeNoise(uv * period, period);
        period *= 2.0;
        amplitude *= 0.5;
    }
    return sum / 0.96875;
}

float noiseAt(vec2 uv) {
    float stored = texture(NoiseTex, fract(uv)).r;
    return mix(ownNoise(fract(uv)), stored, clamp(NoisePresent, 0.0, 1.0));
}

vec3 fireRamp(float heat) {
    return clamp(vec3(heat * 3.0, heat * 3.0 - 1.0, heat * 3.0 - 2.0), 0.0, 1.0);
}

void main() {
    vec2 centred = v_uv0 * 2.0 - 1.0;
    float r = length(centred);
    // Turbulence boils through the second: last second's noise gives way to this second's.
    float n = noiseAt(v_uv0 + noise_shift.xy) * time.y + noiseAt(v_uv0 + noise_shift.zw) * time.x;
    float n2 = noiseAt(v_uv0 * 2.0 + noise_shift.zw * 0.5 + vec2(0.37, 0.71));
    float turbulence = n * 0.7 + n2 * 0.3;

    float radius = max(noise_params.x, 0.05);
    float edge = r / radius - (turbulence - 0.5) * 4.0 * noise_params.y;
    float heat = clamp(1.0 - edge, 0.0, 1.0);
    heat = pow(heat, max(0.25, 1.0 - noise_params.z)) * (0.6 + 0.8 * turbulence);
    // The first flash is hotter; fading out, the ball cools and tears along the noise.
    heat += 0.25 * phase_1st * (1.0 - r);
    heat = heat * mix(1.0, 0.6, phase_3rd.x) - phase_3rd.x * (1.0 - turbulence) * 0.8;
    // Nothing reaches the sprite's edges, so that its square never shows.
    heat = clamp(heat, 0.0, 1.0) * (1.0 - smoothstep(0.8, 1.0, r));

    vec3 ramp = mix(fireRamp(heat), texture(GradientTex, vec2(clamp(heat, 0.02, 0.98), 0.5)).rgb,
                    clamp(GradientPresent, 0.0, 1.0));
    vec3 colour = mix(color2, ramp * color1, smoothstep(0.0, 0.3, heat));
    float alpha = smoothstep(0.0, 0.15, heat) * v_color.a;
    fragColor = vec4(colour, alpha);
}
)";

// Subtracting `Shift` moves the picture by `Shift` in texture coordinates; how the edges come in
// depends on the sampler.
constexpr const char* kScrollText = R"(
in vec4 v_color;
in vec2 v_uv0;
uniform sampler2D Texture1;
uniform vec2 Shift;
out vec4 fragColor;
void main() { fragColor = texture(Texture1, v_uv0 - Shift) * v_color; }
)";

} // namespace

gfx::EffectSource GlowEffectSource() {
    // Sums source and destination, so glows overlapping at 0.6 and 0.6 reach 1.2 before the target
    // clamps.
    const BlendState add{true, BlendFactor::One, BlendFactor::One};
    // Blending off: the pass writes its colour over the layer as computed.
    const BlendState replace{false, BlendFactor::One, BlendFactor::Zero};
    // A `std::string`, so `light + kGlowScreen` concatenates; adding two `const char*` would not
    // compile.
    const std::string light = kGlowLight;
    gfx::EffectSource source;
    // Glow sprites premultiplied and added rather than the largest value: overlapping glows add up
    // and the glow target saturates where they pile up.
    source.techniques = {
        SinglePassTechnique("Blend_Max", kPremultipliedQuadFragment, add),
        SinglePassTechnique("Blend_Screen", light + kGlowScreen, replace),
        SinglePassTechnique("Blend_Normal", light + kGlowNormal, replace),
        SinglePassTechnique("Common", kTextureTimesColour, kOver),
    };
    const gfx::SamplerState clamped = ClampedSampler();
    // Both glow textures are read clamped, so samples at the layer's edges do not wrap to the far
    // side.
    source.samplers = {{"Texture1", clamped}, {"Texture2", clamped}};
    return source;
}

gfx::EffectSource ExplosionEffectSource() {
    gfx::EffectSource source;
    source.techniques = {SinglePassTechnique("Main", kExplosion, kOver)};
    const gfx::SamplerState clamped = ClampedSampler();
    // Only `GradientTex` gets a sampler entry here.
    source.samplers = {{"GradientTex", clamped}};
    return source;
}

gfx::EffectSource TextEffectSource() {
    gfx::EffectSource source;
    // The plain technique is listed first, then the one that offsets its lookup by `Shift`.
    source.techniques = {SinglePassTechnique("CommonVretexColor", kTextureTimesColour, kOver),
                         SinglePassTechnique("ScrollText", kScrollText, kOver)};
    const gfx::SamplerState clamped = ClampedSampler();
    source.samplers = {{"Texture1", clamped}};
    return source;
}

gfx::EffectSource ScrollingTextEffectSource() {
    gfx::EffectSource source = TextEffectSource();
    // The whole list is replaced, so only `Texture1` remains, now with default sampler settings;
    // with these, text scrolled past one edge comes back at the other.
    source.samplers = {{"Texture1", gfx::SamplerState{}}}; // repeats
    return source;
}

} // namespace corvanne
