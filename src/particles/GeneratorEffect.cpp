#include "particles/GeneratorEffect.h"

namespace corvanne {
namespace {

using gfx::BlendFactor;
using gfx::BlendState;

// Particle quads into the mask: texture times vertex colour, premultiplied, laid over what the
// mask holds.
constexpr const char* kIntoMask = R"(
in vec4 v_color;
in vec2 v_uv0;
uniform sampler2D Texture1;
out vec4 fragColor;
void main() {
    vec4 c = texture(Texture1, v_uv0) * v_color;
    fragColor = vec4(c.rgb * c.a, c.a);
}
)";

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

constexpr const char* kCommon = R"(
uniform sampler2D Texture1;
void main() { fragColor = maskColour(Texture1, v_uv0); }
)";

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

constexpr const char* kColourDodge = R"(
uniform sampler2D Texture1;
uniform sampler2D Texture2;
void main() {
    vec3 scene = texture(Texture1, v_uv0).rgb;
    vec3 light = maskColour(Texture2, v_uv0).rgb;
    fragColor = vec4(min(scene / max(1.0 - light, 1.0 / 255.0), 1.0), 1.0);
}
)";

gfx::EffectTechniqueSource technique(const char* name, std::string fragment, BlendState blend) {
    gfx::EffectPassSource pass;
    pass.fragmentShader = std::move(fragment);
    pass.blend = blend;
    return {name, {pass}};
}

} // namespace

gfx::EffectSource GeneratorEffectSource() {
    const BlendState over{true, BlendFactor::One, BlendFactor::InvSrcAlpha};
    const BlendState add{true, BlendFactor::One, BlendFactor::One};
    const BlendState replace{false, BlendFactor::One, BlendFactor::Zero};
    const std::string helpers = kMaskHelpers;
    gfx::EffectSource source;
    source.techniques = {
        technique("BlendMask", kIntoMask, over),
        technique("JoinMask", kIntoMask, over),
        technique("CommonTex", helpers + kCommon, over),
        technique("Blend_ScreenTex", helpers + kScreen, replace),
        technique("Blend_ColorDodgeTex", helpers + kColourDodge, replace),
        technique("Blend_SumTex", helpers + kSum, add),
    };
    gfx::SamplerState clamped;
    clamped.addressU = clamped.addressV = gfx::AddressMode::Clamp;
    source.samplers = {{"Texture1", clamped}, {"Texture2", clamped}};
    return source;
}

} // namespace corvanne
