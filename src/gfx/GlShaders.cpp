/*
 * Builds GLSL source text for the device. The vertex prelude holds two helpers that every standard
 * vertex shader calls: one turns a clip position into GL's conventions and writes the clip-plane
 * distances, the other maps pretransformed pixel positions to clip space. `standardVertexShader`
 * picks its inputs with `#define` lines chosen by vertex format, so the prelude must precede its
 * body. `stageFragmentShader` unrolls the texture stages into straight-line code. `stageKey` packs
 * the same stage fields into an integer, so configurations that generate the same text give the
 * same key.
 */
#include "gfx/GlShaders.h"

namespace corvanne::gfx::glsl {

// In cvFinishPosition, the pixel position is kept multiplied by w so plane distances stay linear;
// clip (0,0,z,1) on an 800x600 target gives pixel (400,300). Depth 0..w becomes GL's -w..w via
// 2z-w (z=0 gives -w, z=w gives w), and y is scaled by cv_FlipY. In cvPretransformedClip, x=0 maps
// to -1 and x=width to 1, y=0 maps to +1, and w is forced to 1, so the rhw in p.w is not used.
const char* const kVertexPrelude = R"(
uniform mat4 cv_World;
uniform mat4 cv_View;
uniform mat4 cv_Projection;
uniform mat4 cv_WorldViewProj;
uniform vec2 cv_TargetSize;
uniform float cv_FlipY;
uniform vec4 cv_ClipPlane[2];
out float gl_ClipDistance[2];

// `clip` follows the scene's conventions (depth 0..w, y up on the target). Clip planes are
// measured in target pixels with y down; the distances stay linear in clip space.
vec4 cvFinishPosition(vec4 clip) {
    vec4 pixel = vec4((0.5 * clip.x + 0.5 * clip.w) * cv_TargetSize.x,
                      (0.5 * clip.w - 0.5 * clip.y) * cv_TargetSize.y, clip.z, clip.w);
    gl_ClipDistance[0] = dot(cv_ClipPlane[0], pixel);
    gl_ClipDistance[1] = dot(cv_ClipPlane[1], pixel);
    return vec4(clip.x, clip.y * cv_FlipY, 2.0 * clip.z - clip.w, clip.w);
}

// Pre-transformed vertices: x, y in target pixels (y down), z depth, w = rhw.
vec4 cvPretransformedClip(vec4 p) {
    return vec4(p.x / cv_TargetSize.x * 2.0 - 1.0, 1.0 - p.y / cv_TargetSize.y * 2.0, p.z, 1.0);
}
)";

// Empty, so fragment shaders get only the #version line before their own text.
const char* const kFragmentPrelude = R"(
)";

// Pretransformed formats always read a color. UV0 is read by every format except PosColor and
// TransformedColor, and UV1 only by PosTex2, which otherwise copies v_uv0. Inputs that are not
// read become white color and zero coordinates, so the fragment stage can always read all three
// outputs.
std::string standardVertexShader(VertexFormat format) {
    std::string s;
    if (isPretransformed(format)) s += "#define CV_PRETRANSFORMED 1\n";
    const bool hasColor =
        format == VertexFormat::PosColor || format == VertexFormat::PosColorTex || isPretransformed(format);
    const bool hasUv0 = format != VertexFormat::PosColor && format != VertexFormat::TransformedColor;
    if (hasColor) s += "#define CV_HAS_COLOR 1\n";
    if (hasUv0) s += "#define CV_HAS_UV0 1\n";
    if (format == VertexFormat::PosTex2) s += "#define CV_HAS_UV1 1\n";
    s += R"(
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv0;
layout(location = 4) in vec2 a_uv1;
out vec4 v_color;
out vec2 v_uv0;
out vec2 v_uv1;
void main() {
#ifdef CV_HAS_COLOR
    v_color = a_color;
#else
    v_color = vec4(1.0);
#endif
#ifdef CV_HAS_UV0
    v_uv0 = a_uv0;
#else
    v_uv0 = vec2(0.0);
#endif
#ifdef CV_HAS_UV1
    v_uv1 = a_uv1;
#else
    v_uv1 = v_uv0;
#endif
#ifdef CV_PRETRANSFORMED
    gl_Position = cvFinishPosition(cvPretransformedClip(a_position));
#else
    gl_Position = cvFinishPosition(cv_WorldViewProj * vec4(a_position.xyz, 1.0));
#endif
}
)";
    return s;
}

namespace {

// A stage runs only if neither it nor any stage before it is Disable; with stage 0 disabled
// nothing runs and the fragment keeps v_color.
bool enabled(const std::array<TextureStage, kMaxTextureStages>& stages, int stage) {
    for (int i = 0; i <= stage; ++i)
        if (stages[i].colorOp == StageOp::Disable) return false;
    return true;
}

// The name of the GLSL value an argument refers to; Texture always means this stage's own tex<n>
// sample.
std::string arg(StageArg a, int stage, const char* swizzle) {
    std::string base;
    switch (a) {
    case StageArg::Texture: base = "tex" + std::to_string(stage); break;
    case StageArg::Diffuse: base = "v_color"; break;
    case StageArg::Current: base = "current"; break;
    case StageArg::TextureFactor: base = "cv_TextureFactor"; break;
    }
    return base + swizzle;
}

// Disable, BumpEnvMap and any other operation pass the previous result through unchanged.
std::string combine(StageOp op, StageArg a1, StageArg a2, int stage, const char* swizzle) {
    switch (op) {
    case StageOp::SelectArg1: return arg(a1, stage, swizzle);
    case StageOp::SelectArg2: return arg(a2, stage, swizzle);
    case StageOp::Modulate: return arg(a1, stage, swizzle) + " * " + arg(a2, stage, swizzle);
    case StageOp::Disable:
    case StageOp::BumpEnvMap: break;
    }
    return std::string("current") + swizzle;
}

} // namespace

std::string stageFragmentShader(const std::array<TextureStage, kMaxTextureStages>& stages) {
    std::string s = R"(
in vec4 v_color;
in vec2 v_uv0;
in vec2 v_uv1;
uniform sampler2D cv_Stage0;
uniform sampler2D cv_Stage1;
uniform vec2 cv_StageHasTexture;
uniform vec4 cv_TextureFactor;
uniform vec4 cv_BumpMatrix;
out vec4 cv_FragColor;
vec4 cvSample(sampler2D s, vec2 uv, float present) {
    return present > 0.5 ? texture(s, uv) : vec4(1.0);
}
void main() {
    vec4 current = v_color;
    vec2 bump = vec2(0.0);
)";
    // The loop stops at the first disabled stage, so `current` ends as the output of the last
    // enabled stage.
    for (int i = 0; i < kMaxTextureStages; ++i) {
        if (!enabled(stages, i)) break;
        const TextureStage& st = stages[i];
        const std::string n = std::to_string(i);
        const std::string uv = st.texCoordIndex == 1 ? "v_uv1" : "v_uv0";
        // A bump stage produces no color. It reads the signed rg of its own texture and rotates it
        // by the 2x2 matrix packed into a vec4 as (x y / z w). The result is an offset for the
        // next stage's coordinates; on the last stage it emits nothing.
        if (st.colorOp == StageOp::BumpEnvMap) {
            if (i + 1 < kMaxTextureStages) {
                // Signed (du, dv) from the bump map, turned by the matrix for the next stage.
                s += "    vec2 duv" + n + " = cv_StageHasTexture[" + n + "] > 0.5 ? texture(cv_Stage" + n + ", " + uv +
                     ").rg : vec2(0.0);\n";
                s += "    bump = vec2(duv" + n + ".x * cv_BumpMatrix.x + duv" + n + ".y * cv_BumpMatrix.z, duv" + n +
                     ".x * cv_BumpMatrix.y + duv" + n + ".y * cv_BumpMatrix.w);\n";
            }
            continue;
        }
        // The offset is cleared right after use, so only the stage directly after a bump stage is
        // perturbed.
        s += "    vec4 tex" + n + " = cvSample(cv_Stage" + n + ", " + uv + " + bump, cv_StageHasTexture[" + n + "]);\n";
        s += "    bump = vec2(0.0);\n";
        s += "    vec3 rgb" + n + " = " + combine(st.colorOp, st.colorArg1, st.colorArg2, i, ".rgb") + ";\n";
        // Disable or BumpEnvMap as the alpha operation keeps the previous alpha.
        s += "    float a" + n + " = " +
             (st.alphaOp == StageOp::Disable || st.alphaOp == StageOp::BumpEnvMap
                  ? std::string("current.a")
                  : combine(st.alphaOp, st.alphaArg1, st.alphaArg2, i, ".a")) +
             ";\n";
        s += "    current = vec4(rgb" + n + ", a" + n + ");\n";
    }
    s += "    cv_FragColor = current;\n}\n";
    return s;
}

// Mixed-radix packing: the ops use base 8, the arguments base 4 and the coordinate choice base 2,
// which is 15 bits per stage. Keys stay distinct only while the ops are below 8 and the arguments
// below 4. Any texCoordIndex other than 1 counts as 0, matching the shader's choice of v_uv0.
std::uint64_t stageKey(const std::array<TextureStage, kMaxTextureStages>& stages) {
    std::uint64_t key = 0;
    for (const TextureStage& st : stages) {
        key = key * 8 + std::uint64_t(st.colorOp);
        key = key * 4 + std::uint64_t(st.colorArg1);
        key = key * 4 + std::uint64_t(st.colorArg2);
        key = key * 8 + std::uint64_t(st.alphaOp);
        key = key * 4 + std::uint64_t(st.alphaArg1);
        key = key * 4 + std::uint64_t(st.alphaArg2);
        key = key * 2 + std::uint64_t(st.texCoordIndex == 1 ? 1 : 0);
    }
    return key;
}

} // namespace corvanne::gfx::glsl
