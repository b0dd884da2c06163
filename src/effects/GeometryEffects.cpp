#include "effects/GeometryEffects.h"

#include <cmath>

#include "document/Registries.h"
#include "effects/EffectShaders.h"
#include "params/FractalNoise.h"
#include "params/ParamIO.h"

namespace corvanne {

CORVANNE_REGISTER_OBJECT(DS_BendFX);
CORVANNE_REGISTER_OBJECT(DS_PerspectiveFX);
CORVANNE_REGISTER_OBJECT(DS_RainOnGlass);

namespace {

// ---- GLSL ----

// Each point turns about the centre by Angle, and by more the farther it is when Bend is set, so
// the picture sways like a branch from its root. Distances are taken in picture heights.
gfx::EffectSource BendSource() {
    return effects::MaskedPictureEffect(R"(
uniform vec4 Scale;
uniform vec2 Center;
uniform float Angle;
uniform float Bend;
vec4 effectColour(vec2 uv) {
    vec2 aspect = vec2(Scale.x / Scale.y, 1.0);
    vec2 d = (uv - Center) * aspect;
    float theta = Angle * (1.0 + Bend * length(d));
    float c = cos(theta), s = sin(theta);
    vec2 turned = vec2(c * d.x + s * d.y, c * d.y - s * d.x);
    return texture(Background, Center + turned / aspect);
}
)");
}

// The picture as a panel turning about the line Ln: across the line it is foreshortened by
// 1 + amplitude and the side coming nearer grows with p_amplitude (and is lit a little), the side
// going away shrinks. Each point finds where on the flat picture it came from.
gfx::EffectSource PerspectiveSource() {
    return effects::MaskedPictureEffect(R"(
uniform vec3 Ln;
uniform vec3 Lt;
uniform float amplitude;
uniform float p_amplitude;
vec4 effectColour(vec2 uv) {
    float across = dot(Ln.xy, uv) + Ln.z;
    float along = dot(Lt.xy, uv) + Lt.z;
    float k = p_amplitude * 0.02;
    float denominator = max(1.0 + amplitude - k * across, 0.05);
    float sourceAcross = across / denominator;
    float sourceAlong = along * (1.0 + k * sourceAcross);
    float det = Ln.x * Lt.y - Ln.y * Lt.x;
    if (abs(det) < 1e-6) return texture(Background, uv);
    vec2 rhs = vec2(sourceAcross - Ln.z, sourceAlong - Lt.z);
    vec2 source = vec2(rhs.x * Lt.y - Ln.y * rhs.y, Ln.x * rhs.y - rhs.x * Lt.x) / det;
    float light = clamp(1.0 + 0.6 * k * sourceAcross, 0.75, 1.25);
    return vec4(texture(Background, source).rgb * light, 1.0);
}
)");
}

// Rain on a window pane, in units of the picture height over the background scale. The glass is
// misted a little; drops sit in hashed cells, gather and dry; running drops slide down their
// columns in jerks along a meandering path, leave small drops behind and wipe the mist off.
// Every drop is a small lens: it shows the scene around it, turned over and shrunk, with a
// highlight at the top and a darker lower rim.
gfx::EffectSource RainOnGlassSource() {
    return effects::MaskedPictureEffect(R"(
uniform vec4 Scale;
uniform float time;

vec3 hash32(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// A drop: its lens vector (drop-relative position, length up to 1), its radius and coverage.
struct Drop { vec2 n; float radius; float cover; };

void keep(inout Drop best, vec2 d, float radius, float stretch) {
    if (radius <= 0.0) return;
    vec2 e = vec2(d.x, d.y < 0.0 ? d.y * stretch : d.y) / radius;
    float r = length(e);
    float cover = smoothstep(1.0, 0.8, r);
    if (cover > best.cover) best = Drop(e, radius, cover);
}

// Drops sitting still in cells of size `cell`: each grows over its life, then dries away.
void stillDrops(inout Drop best, vec2 p, float cell, float seed) {
    vec2 id = floor(p / cell);
    vec3 h = hash32(id + seed);
    if (h.z < 0.3) return;
    vec2 centre = (id + 0.5 + (h.xy - 0.5) * 0.5) * cell;
    float life = fract(time * (0.04 + 0.06 * h.x) + h.y);
    float radius = cell * 0.24 * sqrt(life) * smoothstep(1.0, 0.93, life) * (0.6 + 0.4 * h.z);
    keep(best, p - centre, radius, 1.0);
}

// One running drop per column, and what it leaves behind. `wiped`: how clear its path is.
void runningDrops(inout Drop best, vec2 p, out float wiped) {
    const float column = 0.085;
    wiped = 0.0;
    float ci = floor(p.x / column);
    vec3 h = hash32(vec2(ci, 7.0));
    vec3 g = hash32(vec2(ci, 19.0));
    float path = (ci + 0.5 + (h.x - 0.5) * 0.4) * column + column * 0.18 * sin(p.y * (9.0 + 8.0 * g.x) + 6.28 * g.y)
               + column * 0.06 * sin(p.y * 41.0 + 3.0 * h.z);
    // Runs down the pane once every few seconds, sticking and slipping on the way.
    float phase = fract(time * (0.08 + 0.12 * h.y) + h.z);
    float steps = 7.0 + floor(g.z * 5.0);
    float stepped = phase * steps;
    float eased = floor(stepped) + pow(fract(stepped), 3.0);
    float height = Scale.y;
    float head = -0.1 + (height + 0.3) * eased / steps;
    float radius = column * (0.16 + 0.08 * g.x);
    if (h.x > 0.25) keep(best, vec2(p.x - path, p.y - head), radius, 0.55);
    else return;
    // The trail: small drops in cells above the head, smaller the longer ago it passed.
    float trail = 0.18 + 0.25 * g.y;
    float behind = head - p.y;
    if (behind > radius && behind < trail) {
        float cell = radius * 1.1;
        float id = floor(p.y / cell);
        vec3 t = hash32(vec2(ci, id));
        float y = (id + 0.5) * cell;
        float age = clamp((head - y) / trail, 0.0, 1.0);
        float r = radius * (0.45 - 0.3 * age) * step(0.35, t.x);
        keep(best, vec2(p.x - path - (t.y - 0.5) * radius * 0.6, p.y - y), r, 1.0);
    }
    float streak = smoothstep(radius * 0.7, radius * 0.2, abs(p.x - path));
    wiped = 0.6 * streak * smoothstep(-radius, 0.0, behind) * smoothstep(trail * 2.0, 0.0, behind);
}

vec4 effectColour(vec2 uv) {
    vec2 toUv = 1.0 / Scale.xy;
    vec2 p = uv * Scale.xy;
    Drop best = Drop(vec2(0.0), 0.0, 0.0);
    float wiped;
    runningDrops(best, p, wiped);
    if (best.cover < 0.99) {
        // The path of a running drop is wiped clean of drops too.
        Drop still = Drop(vec2(0.0), 0.0, 0.0);
        stillDrops(still, p, 0.045, 0.0);
        stillDrops(still, p + vec2(0.013, 0.021), 0.019, 37.0);
        still.cover *= 1.0 - wiped;
        if (still.cover > best.cover) best = still;
    }
    // Mist on the glass: the scene a little paler and cooler, wiped clear behind running drops.
    vec3 sharp = texture(Background, uv).rgb;
    vec3 misted = sharp * 0.9 + vec3(0.05, 0.06, 0.07);
    vec3 glass = mix(misted, sharp, wiped * 0.8);
    if (best.cover <= 0.0) return vec4(glass, 1.0);
    vec2 n = best.n;
    float r2 = min(dot(n, n), 1.0);
    // The scene seen through the lens: turned over and drawn from a wider patch around the drop.
    vec3 seen = texture(Background, uv - n * best.radius * 2.5 * toUv).rgb;
    vec3 normal = normalize(vec3(n, sqrt(1.0 - r2) + 0.2));
    float highlight = pow(max(dot(normal, normalize(vec3(-0.4, -0.6, 0.7))), 0.0), 24.0);
    float edge = smoothstep(0.6, 1.0, sqrt(r2));
    // Dark at the upper rim, where the drop bends the light away; light gathers at the lower one.
    vec3 drop = seen * (1.1 - edge * 0.3 * max(-n.y, 0.2)) + vec3(highlight * 0.6)
              + (seen + vec3(0.04)) * edge * 0.6 * max(n.y, 0.0);
    return vec4(mix(glass, drop, best.cover), 1.0);
}
)");
}

const gfx::EffectRegistry::Registrar registerBend{"DS_BendFX", &BendSource};
const gfx::EffectRegistry::Registrar registerPerspective{"DS_PerspectiveFX", &PerspectiveSource};
const gfx::EffectRegistry::Registrar registerRainOnGlass{"DS_RainOnGlass", &RainOnGlassSource};

bool AllFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

// ---- DS_BendFX ---------------------------------------------------------------------------------

DS_BendFX::DS_BendFX() { SetSpeedDefaults(0.02f, 0); }

void DS_BendFX::transfer(Archive& ar, int) {
    field(ar, "angleA", angleA);
    field(ar, "angleB", angleB);
    field(ar, "bend", bend);
    field(ar, "noise", noise);
    transferBase<DS_CentralBased>(ar, *this);
}

void DS_BendFX::doLoadEffect(const ObjectContext&) {
    CreateRegionMesh(2, 2);
    UpdateRegionMesh();
}

void DS_BendFX::doAnimateEffect(double) {
    const float t = Clock();
    const float a = angleA.Scaled(), b = angleB.Scaled();
    float e = std::sin(t) * (a + b) / 2.0f + (a - b) / 2.0f;
    if (noise.Get() == 1) e *= 1.0f + std::sin(FractalNoise(50.0f * t, 75.0f, 0.5f, 3));
    bendAngle_ = e;
}

bool DS_BendFX::CanDraw() const {
    return HasPictureAndScale() && AllFinite({bendAngle_, bend.Scaled(), centre.Get().x, centre.Get().y});
}

void DS_BendFX::RenderEffect(DS_ABRender& layer) {
    BindCentre(layer);
    gfx::Effect& fx = *EffectObject();
    fx.setFloat("Angle", bendAngle_ * timeLine.UsableAlpha());
    fx.setFloat("Bend", bend.Scaled());
    DrawRegionOrWhole(layer);
}

// ---- DS_PerspectiveFX --------------------------------------------------------------------------

DS_PerspectiveFX::DS_PerspectiveFX() { SetSpeedDefaults(0.02f, 0); }

void DS_PerspectiveFX::transfer(Archive& ar, int) {
    field(ar, "length", length);
    field(ar, "depth", depth);
    field(ar, "mode", mode);
    transferBase<DS_LineBased>(ar, *this);
}

void DS_PerspectiveFX::doLoadEffect(const ObjectContext&) {
    CreateRegionMesh(2, 2);
    UpdateRegionMesh();
}

DS_PerspectiveFX::Tilt DS_PerspectiveFX::CurrentTilt() const {
    const float alpha = timeLine.UsableAlpha();
    const float w = alpha * std::sin(Clock());
    const float p = depth.Scaled() * alpha;
    // L is at least 1 (its offset): 1 / L stays finite.
    Tilt tilt;
    tilt.amplitude = -w * w * (1.0f - 1.0f / length.Scaled());
    switch (mode.Get()) {
    case 2: tilt.pAmplitude = p * w; break;
    case 1: tilt.pAmplitude = -p * w * w; break;
    default: tilt.pAmplitude = p * w * w; break;
    }
    return tilt;
}

bool DS_PerspectiveFX::CanDraw() const {
    const Tilt tilt = CurrentTilt();
    const Vec3& c = centre.Get();
    return HasPictureAndScale() && AllFinite({tilt.amplitude, tilt.pAmplitude, c.x, c.y}) &&
           AllFinite({LineN()[0], LineN()[1], LineN()[2], LineT()[0], LineT()[1], LineT()[2]});
}

void DS_PerspectiveFX::RenderEffect(DS_ABRender& layer) {
    BindLines(layer);
    gfx::Effect& fx = *EffectObject();
    const Tilt tilt = CurrentTilt();
    fx.setFloat("amplitude", tilt.amplitude);
    fx.setFloat("p_amplitude", tilt.pAmplitude);
    DrawRegionOrWhole(layer);
}

// ---- DS_RainOnGlass ----------------------------------------------------------------------------

DS_RainOnGlass::DS_RainOnGlass() { SetSpeedDefaults(1.0f, 0); }

void DS_RainOnGlass::transfer(Archive& ar, int) { transferBase<DS_FX_Constructor>(ar, *this); }

void DS_RainOnGlass::doLoadEffect(const ObjectContext&) {
    CreateRegionMesh(2, 2);
    UpdateRegionMesh();
}

void DS_RainOnGlass::doAnimateEffect(double t) {
    // Documents stored this effect with the speed it defaults to, 0, when it drew nothing: they
    // still ask for running rain, which then runs at the pace of a speed of 1.
    rainClock_ = speed.Get() == 0 ? t : speed.Clock();
}

bool DS_RainOnGlass::CanDraw() const { return HasPictureAndScale() && std::isfinite(rainClock_); }

void DS_RainOnGlass::RenderEffect(DS_ABRender& layer) {
    BindCommon(layer);
    // Wrapped so the drops' float arithmetic keeps its precision over long runs; the drops
    // rearrange once every few hours.
    EffectObject()->setFloat("time", static_cast<float>(std::fmod(rainClock_, 10000.0)));
    DrawRegionOrWhole(layer);
}

} // namespace corvanne
