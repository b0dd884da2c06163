#include "particles/PicturePrograms.h"

#include "particles/ProgramPieces.h"

#include <string>

namespace corvanne {
namespace {

using gfx::BlendFactor;
using gfx::BlendState;

// Both masks are light: screened over the scene, the halo first, then the brighter core.
constexpr const char* kStarComposite = R"(
in vec2 v_uv0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
uniform sampler2D Texture3;
out vec4 fragColor;
void main() {
    vec3 scene = texture(Texture1, v_uv0).rgb;
    vec3 halo = clamp(texture(Texture2, v_uv0).rgb, 0.0, 1.0);
    vec3 core = clamp(texture(Texture3, v_uv0).rgb, 0.0, 1.0);
    fragColor = vec4(1.0 - (1.0 - scene) * (1.0 - halo) * (1.0 - core), 1.0);
}
)";

// The sway is the sum of two waves of different frequency, so that a plant does not repeat one
// stiff swing; a slower breath of the bend rides on it. Their ratios (9/4, 3/8) keep the whole
// pattern periodic, so the caller may reduce "Time" by whole periods without a jump. The offset grows with the square
// of the height, as a stem fixed at its root bends, and the top sinks a little to keep the stem's length.
constexpr const char* kPlantVertex = R"(
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv0;
uniform float Time;
uniform float Frequency;
uniform float WMagnitude;
uniform float BMagnitude;
uniform vec4 Extent;
out vec4 v_color;
out vec2 v_uv0;
void main() {
    float h = clamp(1.0 - a_uv0.y, 0.0, 1.0);
    float phase = 6.2831853 * Frequency * Time;
    float wave = sin(phase + 1.3 * h) + 0.35 * sin(2.25 * phase + 0.7 + 2.1 * h);
    float breath = 0.5 + 0.5 * sin(0.375 * phase);
    float lean = (BMagnitude * (0.6 + 0.4 * breath) + WMagnitude * wave / 1.35) * h * h;
    float dx = lean * Extent.y;
    float dy = 0.5 * lean * lean * Extent.y;
    vec3 p = a_position.xyz + vec3(dx, dy, 0.0);
    v_color = a_color;
    v_uv0 = a_uv0;
    gl_Position = cvFinishPosition(cv_WorldViewProj * vec4(p, 1.0));
}
)";

constexpr BlendState kAlphaBlend{true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha};

} // namespace

gfx::EffectSource FallingStarsEffectSource() {
    gfx::EffectSource source;
    source.techniques = {
        // Star quads added rather than laid over: where stars and trails cross the light only grows,
        // and the target saturates at white.
        SinglePassTechnique("BlendMask_Max", kPremultipliedQuadFragment,
                            BlendState{true, BlendFactor::One, BlendFactor::One}),
        SinglePassTechnique("Main", kStarComposite, BlendState{false, BlendFactor::One, BlendFactor::Zero}),
    };
    source.samplers = {{"Texture1", ClampedSampler()}, {"Texture2", ClampedSampler()}, {"Texture3", ClampedSampler()}};
    return source;
}

gfx::EffectSource PlantEffectSource() {
    gfx::EffectSource source;
    source.techniques = {SinglePassTechnique("Main", TextureTimesUniformFragment("color"), kAlphaBlend, kPlantVertex)};
    source.samplers = {{"Texture", ClampedSampler()}};
    return source;
}

gfx::EffectSource StaticAnimationEffectSource() {
    gfx::EffectSource source;
    source.techniques = {SinglePassTechnique("Blend_Normal", TextureTimesUniformFragment("Color"), kAlphaBlend)};
    source.samplers = {{"Texture", ClampedSampler()}};
    return source;
}

} // namespace corvanne
