#include "particles/StringPrograms.h"

#include "particles/GeneratorEffect.h"

namespace corvanne {
namespace {

// Quads into the mask with u taken modulo 1: a bolt's texture coordinate runs on along its whole
// length while the sampler, shared with the composites, clamps.
constexpr const char* kRepeatingIntoMask = R"(
in vec4 v_color;
in vec2 v_uv0;
uniform sampler2D Texture1;
out vec4 fragColor;
void main() {
    vec2 uv = vec2(fract(v_uv0.x), v_uv0.y);
    vec4 c = textureGrad(Texture1, uv, dFdx(v_uv0), dFdy(v_uv0)) * v_color;
    fragColor = vec4(c.rgb * c.a, c.a);
}
)";

} // namespace

gfx::EffectSource StringEffectSource() {
    gfx::EffectSource source = GeneratorEffectSource();
    for (gfx::EffectTechniqueSource& technique : source.techniques) {
        if (technique.name != "BlendMask" && technique.name != "JoinMask") continue;
        for (gfx::EffectPassSource& pass : technique.passes) pass.fragmentShader = kRepeatingIntoMask;
    }
    return source;
}

} // namespace corvanne
