#include "effects/PatternEffects.h"

#include <cmath>
#include <numbers>

#include "base/Angles.h"
#include "document/Registries.h"
#include "effects/EffectShaders.h"
#include "objects/LayerMetrics.h"
#include "params/ParamIO.h"
#include "resources/TextureFrames.h"

namespace corvanne {

CORVANNE_REGISTER_OBJECT(DS_PatternBrush);
CORVANNE_REGISTER_OBJECT(DS_PatternBrushC);
CORVANNE_REGISTER_OBJECT(DS_RotationFX);

namespace {

float Positive(int size) { return size > 0 ? static_cast<float>(size) : 1.0f; }
bool Above0(float value) { return std::isfinite(value) && value > 0.0f; }

// (x, y) x the 2 x 2 matrix (m11, m12, m21, m22), row-vector form.
constexpr const char* kTransform = R"(
vec2 transformed(vec2 p, vec4 m) { return vec2(p.x * m.x + p.y * m.z, p.x * m.y + p.y * m.w); }
)";

// The pattern tiled over the picture: "coord_transf" takes picture coordinates to tiles. It scales
// and turns in tile units, so the coordinates are first stretched by the tile's aspect ("scale")
// and shrunk back after, which keeps a turned tile its shape. The pattern's alpha lays it over.
gfx::EffectSource PatternSource() {
    auto source = effects::MaskedPictureEffect(std::string(kTransform) + R"(
uniform sampler2D Pattern;
uniform vec4 mix_color;
uniform vec2 scale;
uniform vec2 offset;
uniform vec4 coord_transf;
vec4 effectColour(vec2 uv) {
    vec2 tile = transformed(uv * scale, coord_transf) / scale + offset;
    vec4 c = texture(Pattern, tile);
    return vec4(c.rgb * mix_color.rgb, c.a * mix_color.a);
}
)");
    source.samplers["Pattern"] = effects::WrappingSampler();
    return source;
}

// The picture turned about the centre. Positions from the centre are taken in square units of the
// background scale, so a turn with k = 1 is round on any picture. Near the centre the picture is
// also curled a little (most at the centre, nothing one background scale out): the turn carries the
// curl round, which reads as a swirl rather than a spinning disc.
gfx::EffectSource RotationSource() {
    return effects::MaskedPictureEffect(std::string(kTransform) + R"(
uniform vec2 Scale;
uniform vec4 coord_transf;
uniform vec2 offset;
uniform vec4 mix_color;
vec4 effectColour(vec2 uv) {
    vec2 q = (uv + offset) * Scale;
    float fall = max(1.0 - length(q), 0.0);
    float curl = 1.6 * fall * fall;
    float c = cos(curl), s = sin(curl);
    q = vec2(q.x * c - q.y * s, q.x * s + q.y * c);
    vec4 picture = texture(Background, transformed(q, coord_transf) / Scale - offset);
    return vec4(picture.rgb * mix_color.rgb, mix_color.a);
}
)");
}

const gfx::EffectRegistry::Registrar registerPatternBrush{"DS_PatternBrush", &PatternSource};
const gfx::EffectRegistry::Registrar registerPatternBrushC{"DS_PatternBrushC", &PatternSource};
const gfx::EffectRegistry::Registrar registerRotation{"DS_RotationFX", &RotationSource};

// The frames of a set that have a texture, each with its time where the set has one. The set is
// what the document carries: a frame whose file did not decode is left out rather than shown empty.
TextureSet LoadedFrames(const TextureSet& set) {
    TextureSet frames;
    frames.width = set.width;
    frames.height = set.height;
    frames.aspect = set.aspect;
    for (std::size_t i = 0; i < set.textures.size(); ++i) {
        if (!set.textures[i]) continue;
        frames.textures.push_back(set.textures[i]);
        if (i < set.frameTimes.size()) frames.frameTimes.push_back(set.frameTimes[i]);
    }
    return frames;
}

// "mix_color": white, faded with the time line when the effect follows it (speed coupling 1).
std::array<float, 4> MixColour(const DS_FX_Constructor& effect) {
    const float alpha = effect.timeLine.speedCoupling.Get() == 1 ? effect.timeLine.UsableAlpha() : 1.0f;
    return {1.0f, 1.0f, 1.0f, alpha};
}

} // namespace

// ---- DS_PatternBrush ---------------------------------------------------------------------------

DS_PatternBrush::DS_PatternBrush() {
    SetSpeedDefaults(0.02f, 50);
    SetDefaultEffect(78);
    timeLine.speedCoupling.SetIfChanged(1);
}

void DS_PatternBrush::transfer(Archive& ar, int) {
    field(ar, "patternImage", patternImage);
    field(ar, "verticalFlip", verticalFlip);
    field(ar, "horizontalFlip", horizontalFlip);
    field(ar, "angle", angle);
    field(ar, "patternScale", patternScale);
    field(ar, "offsetX", offsetX);
    field(ar, "offsetY", offsetY);
    transferBase<DS_FX_Constructor>(ar, *this);
}

void DS_PatternBrush::doLoadEffect(const ObjectContext& context) {
    frames_ = TextureSet{};
    if (!context.resources) return;
    DS_DocResManager& resources = *context.resources;
    // A library's image sequence is only ever what the document embeds under the link's key.
    const TextureSet* source = nullptr;
    if (IsLibraryKey(patternImage.Key())) source = &resources.GetLibraryTextureSequence(patternImage);
    if (!source || source->empty()) source = &resources.GetTextureSet(patternImage);
    frames_ = LoadedFrames(*source);
}

void DS_PatternBrush::doAnimateEffect(double) {
    // Durations and textures are counted apart: the frame wraps at the smaller count.
    AdvanceTextureFrame(frames_, speed.Clock());
}

bool DS_PatternBrush::CanDraw() const {
    return !frames_.textures.empty() && frames_.width > 0 && frames_.height > 0 && Above0(patternScale.Scaled()) &&
           HasUsableBackgroundScale();
}

std::array<float, 4> DS_PatternBrush::CoordTransform(float w, float h) const {
    const float s = patternScale.Scaled();
    const float kx = w / (static_cast<float>(frames_.width) * s);
    const float ky = h / (static_cast<float>(frames_.height) * s);
    const float x = horizontalFlip.Get() != 0 ? -kx : kx;
    const float y = verticalFlip.Get() != 0 ? -ky : ky;
    const float a = static_cast<float>(angle.Get() % 360u) * kDegreesToRadians;
    const float c = std::cos(a), sn = std::sin(a);
    return {x * c, x * sn, -y * sn, y * c};
}

void DS_PatternBrush::RenderEffect(DS_ABRender& layer) {
    gfx::Effect& fx = *EffectObject();
    fx.setFloatArray("mix_color", MixColour(*this));
    fx.setTexture("Pattern", frames_.CurrentOrNull());
    const float scale[2] = {static_cast<float>(frames_.width) / static_cast<float>(frames_.height), 1.0f};
    fx.setFloatArray("scale", scale);
    const float offset[2] = {offsetX.Scaled(), offsetY.Scaled()};
    fx.setFloatArray("offset", offset);
    fx.setFloatArray("coord_transf", CoordTransform(static_cast<float>(layer.PictureWidth()),
                                                    static_cast<float>(layer.PictureHeight())));
    DrawWholeLayer(layer);
}

// ---- DS_PatternBrushC --------------------------------------------------------------------------

void DS_PatternBrushC::transfer(Archive& ar, int) { transferBase<DS_PatternBrush>(ar, *this); }

// ---- DS_RotationFX -----------------------------------------------------------------------------

DS_RotationFX::DS_RotationFX() { SetSpeedDefaults(0.005f, 0); }

void DS_RotationFX::transfer(Archive& ar, int) {
    field(ar, "k", k);
    field(ar, "angle", angle);
    field(ar, "reverse", reverse);
    transferBase<DS_CentralBased>(ar, *this);
}

void DS_RotationFX::doAnimateEffect(double) {
    // Whole turns change nothing; reducing keeps the angle's precision as the clock grows.
    const double theta = std::fmod(speed.Clock(), 2.0 * std::numbers::pi);
    theta_ = static_cast<float>(reverse.Get() != 0 ? -theta : theta);
}

bool DS_RotationFX::CanDraw() const { return Above0(k.Scaled()) && HasUsableBackgroundScale(); }

std::array<float, 4> DS_RotationFX::CoordTransform() const {
    const float kk = k.Scaled();
    const float c = std::cos(theta_), s = std::sin(theta_);
    // RotationZ(-beta) x M x RotationZ(beta), row-vector form; RotationZ(a) = (cos a, sin a, -sin a, cos a).
    const float b = static_cast<float>(angle.Get() % 360u) * kDegreesToRadians;
    const float cb = std::cos(b), sb = std::sin(b);
    const float m11 = c, m12 = kk * s, m21 = -s / kk, m22 = c;
    // L = RotationZ(-beta) x M.
    const float l11 = cb * m11 - sb * m21, l12 = cb * m12 - sb * m22;
    const float l21 = sb * m11 + cb * m21, l22 = sb * m12 + cb * m22;
    // L x RotationZ(beta).
    return {l11 * cb - l12 * sb, l11 * sb + l12 * cb, l21 * cb - l22 * sb, l21 * sb + l22 * cb};
}

void DS_RotationFX::RenderEffect(DS_ABRender& layer) {
    gfx::Effect& fx = *EffectObject();
    fx.setFloatArray("coord_transf", CoordTransform());
    const Vec3& c = centre.Get();
    const float offset[2] = {-c.x / Positive(layer.Metrics().pictureWidth),
                             -c.y / Positive(layer.Metrics().pictureHeight)};
    fx.setFloatArray("offset", offset);
    fx.setFloatArray("mix_color", MixColour(*this));
    DrawWholeLayer(layer);
}

} // namespace corvanne
