/*
 * Builds the effect program the particle generators use, as fragment shaders that read a
 * premultiplied mask texture, each paired with a blend state. Every composite shader is the shared
 * mask helper text followed by its own main, so each of those programs declares maskColour, v_uv0
 * and MaskClearWhite once. Both samplers get the same clamped state.
 */
#include "particles/GeneratorEffect.h"

#include "particles/ProgramPieces.h"

namespace corvanne {
namespace {

using gfx::BlendFactor;
using gfx::BlendState;

// Shared by the composites: the mask's premultiplied colour, whatever it was cleared to.
constexpr const char* kMaskHelpers = R"(
in vec2 v_uv0;
uniform float MaskClearWhite;
out vec4 fragColor;
vec4 maskColour(sampler2D mask, vec2 uv) {
    vec4 m = texture(mask, uv);
    // A white clear shows through where the particles left the mask transparent.
    m.rgb = clamp(m.rgb - MaskClearWhite * (1.0 - m.a), 0.0, 1.0);
    return m;
}
)";

// Keeps the mask's own premultiplied alpha, so the "over" blend lays it onto the layer.
constexpr const char* kCommon = R"(
uniform sampler2D Texture1;
void main() { fragColor = maskColour(Texture1, v_uv0); }
)";

// Alpha is forced to 1, and the additive blend then adds the mask's colour to the layer unchanged.
constexpr const char* kSum = R"(
uniform sampler2D Texture1;
void main() { fragColor = vec4(maskColour(Texture1, v_uv0).rgb, 1.0); }
)";

// Texture1 is the scene drawn so far, Texture2 the mask; the result replaces the layer.
constexpr const char* kScreen = R"(
uniform sampler2D Texture1;
uniform sampler2D Texture2;
void main() {
    vec3 scene = texture(Texture1, v_uv0).rgb;
    vec3 light = maskColour(Texture2, v_uv0).rgb;
    fragColor = vec4(1.0 - (1.0 - scene) * (1.0 - light), 1.0);
}
)";

// The 1/255 floor keeps a full light from dividing by zero: light 1 with scene 0.5 gives 0.5 ×
// 255, clamped to 1.
constexpr const char* kColourDodge = R"(
uniform sampler2D Texture1;
uniform sampler2D Texture2;
void main() {
    vec3 scene = texture(Texture1, v_uv0).rgb;
    vec3 light = maskColour(Texture2, v_uv0).rgb;
    fragColor = vec4(min(scene / max(1.0 - light, 1.0 / 255.0), 1.0), 1.0);
}
)";

} // namespace

gfx::EffectSource GeneratorEffectSource() {
    // Premultiplied "over": result = source + destination × (1 − source alpha).
    const BlendState over{true, BlendFactor::One, BlendFactor::InvSrcAlpha};
    const BlendState add{true, BlendFactor::One, BlendFactor::One};
    // Blending is off, so the composite's output overwrites the layer.
    const BlendState replace{false, BlendFactor::One, BlendFactor::Zero};
    // Held as a std::string so that + joins it to each shader body.
    const std::string helpers = kMaskHelpers;
    gfx::EffectSource source;
    source.techniques = {
        SinglePassTechnique("BlendMask", kPremultipliedQuadFragment, over),
        SinglePassTechnique("JoinMask", kPremultipliedQuadFragment, over),
        SinglePassTechnique("CommonTex", helpers + kCommon, over),
        SinglePassTechnique("Blend_ScreenTex", helpers + kScreen, replace),
        SinglePassTechnique("Blend_ColorDodgeTex", helpers + kColourDodge, replace),
        SinglePassTechnique("Blend_SumTex", helpers + kSum, add),
    };
    const gfx::SamplerState clamped = ClampedSampler();
    source.samplers = {{"Texture1", clamped}, {"Texture2", clamped}};
    return source;
}

} // namespace corvanne
