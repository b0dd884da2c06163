/*
 * Assembles effect sources from a shared GLSL head, a caller's body and one of two main functions.
 * Also supplies a scene-copy pass and a wrapping sampler for the effect classes.
 */
#include "effects/EffectShaders.h"

namespace corvanne::effects {
namespace {

// The mask weight is its red times its alpha, clamped to 0 to 1.
constexpr std::string_view kHead = R"(
in vec2 v_uv0;
uniform sampler2D Background;
uniform sampler2D Mask;
out vec4 fragColour;
float maskAt(vec2 uv) {
    vec4 m = texture(Mask, uv);
    return clamp(m.r * m.a, 0.0, 1.0);
}
)";

constexpr std::string_view kMain = R"(
void main() {
    vec4 c = effectColour(v_uv0);
    float m = c.a * maskAt(v_uv0);
    // Premultiplied, so the target's alpha stays opaque under a soft mask edge.
    fragColour = vec4(c.rgb * m, m);
}
)";

constexpr std::string_view kMainFX = R"(
void main() {
    vec4 base = texture(Background, v_uv0);
    vec4 c = effectColour(v_uv0);
    fragColour = vec4(mix(base.rgb, c.rgb, c.a * maskAt(v_uv0)), 1.0);
}
)";

} // namespace

gfx::EffectSource MaskedPictureEffect(std::string_view body) {
    const std::string common = std::string(kHead) + std::string(body);
    gfx::EffectSource source;
    // One and InvSrcAlpha form the premultiplied over blend, matching kMain, which writes colour
    // times m.
    const gfx::BlendState over{true, gfx::BlendFactor::One, gfx::BlendFactor::InvSrcAlpha};
    source.techniques.push_back({"Main", {{"", common + std::string(kMain), over}}});
    // No blending is used, because MainFX already mixes with the background itself and writes
    // alpha 1.
    source.techniques.push_back({"MainFX", {{"", common + std::string(kMainFX), gfx::BlendState{}}}});
    return source;
}

gfx::EffectPassSource SceneCopyPass() {
    static constexpr const char* kFragment = R"(
in vec2 v_uv0;
uniform sampler2D Background;
out vec4 fragColor;
void main() { fragColor = vec4(texture(Background, v_uv0).rgb, 1.0); }
)";
    return {"", kFragment, gfx::BlendState{}};
}

gfx::SamplerState WrappingSampler() {
    gfx::SamplerState wrap;
    wrap.minFilter = wrap.magFilter = gfx::Filter::Linear;
    wrap.addressU = wrap.addressV = gfx::AddressMode::Wrap;
    return wrap;
}

} // namespace corvanne::effects
