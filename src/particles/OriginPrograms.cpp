#include "particles/OriginPrograms.h"

#include "particles/ProgramPieces.h"

#include <string>

namespace corvanne {
namespace {

using gfx::BlendFactor;
using gfx::BlendState;

// Halos light the scene as a screen does; the cores add on top, so that where sparks crowd the
// colour runs to white as a hot spark's does.
constexpr const char* kFireworkMain = R"(
in vec2 v_uv0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
uniform sampler2D Texture3;
out vec4 fragColor;
void main() {
    vec3 scene = texture(Texture1, v_uv0).rgb;
    vec3 halo = clamp(texture(Texture2, v_uv0).rgb, 0.0, 1.0);
    vec3 core = clamp(texture(Texture3, v_uv0).rgb, 0.0, 1.0);
    vec3 lit = 1.0 - (1.0 - scene) * (1.0 - halo);
    fragColor = vec4(min(lit + core, 1.0), 1.0);
}
)";

} // namespace

gfx::EffectSource SmokeEffectSource() {
    gfx::EffectSource source;
    source.techniques = {
        SinglePassTechnique("Main", kPremultipliedQuadFragment, {true, BlendFactor::One, BlendFactor::InvSrcAlpha})};
    source.samplers = {{"Texture1", ClampedSampler()}};
    return source;
}

gfx::EffectSource FireworkEffectSource() {
    // Premultiplied over: quads of one colour pile up towards that colour and never past it, as
    // their maximum would; a sum (or a screen) would bleach every crossing of trails to white.
    const BlendState brighten{true, BlendFactor::One, BlendFactor::InvSrcAlpha};
    const BlendState replace{false, BlendFactor::One, BlendFactor::Zero};
    gfx::EffectSource source;
    source.techniques = {SinglePassTechnique("BlendMask_Max", kPremultipliedQuadFragment, brighten),
                         SinglePassTechnique("Main", kFireworkMain, replace)};
    source.samplers = {{"Texture1", ClampedSampler()}, {"Texture2", ClampedSampler()}, {"Texture3", ClampedSampler()}};
    return source;
}

} // namespace corvanne
