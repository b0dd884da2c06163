/*
 * Five picture effects (water ripples, straight waves, radial rings, a bulge about a centre and a
 * sway along a direction) each pair a GLSL body, registered under the class name, with an object
 * that turns document parameters into shader uniforms. transfer reads and writes the parameters in
 * a fixed order. Constructors and the angle or crest handlers recompute derived direction vectors.
 * doAnimateEffect turns the clock into per-frame values kept in members, and RenderEffect binds
 * everything and draws the whole layer. The water effect also loads a bump texture in
 * doLoadEffect, falling back to a generated tiling ripple map.
 */
#include "effects/WaterEffects.h"

#include <algorithm>
#include <cmath>

#include "base/Angles.h"
#include "document/Registries.h"
#include "effects/EffectShaders.h"
#include "params/FractalNoise.h"
#include "objects/LayerMetrics.h"
#include "params/ParamIO.h"
#include "resources/DocResManager.h"

namespace corvanne {

CORVANNE_REGISTER_OBJECT(DS_WaterFX);
CORVANNE_REGISTER_OBJECT(DS_WavesFX);
CORVANNE_REGISTER_OBJECT(DS_RadialWaveFX);
CORVANNE_REGISTER_OBJECT(DS_ExpandFX);
CORVANNE_REGISTER_OBJECT(DS_MoveFX);

namespace {

// Reduces modulo 360 before converting, so 400 and 40 give the same angle; the unsigned input
// keeps the remainder non-negative.
float Radians(std::uint32_t degrees) { return static_cast<float>(degrees % 360u) * kDegreesToRadians; }
// Picture sizes are used as divisors; zero or negative sizes become 1 so the normalised centre
// stays finite.
float Positive(int size) { return size > 0 ? static_cast<float>(size) : 1.0f; }
// Wavelengths have a positive offset; this keeps 1 / L finite whatever a document holds.
float SafeLength(float length) { return std::isfinite(length) && length > 1e-6f ? length : 1e-6f; }

// ---- GLSL ----

// The ripples: a travelling wave along the ripple direction shaped by the profile, plus the bump
// map drifting slowly; both bend the picture like a refracting surface and light it.
gfx::EffectSource WaterSource() {
    // P1.x is p - 1, so 1 - abs(P1.x + 1) = 1 - |p| scales the slope term. P2.y is the crest
    // exponent, clamped in the shader to [0.1, 8]. BampTrans is the 2x2 matrix from
    // doAnimateEffect applied to the tilt. Shadows darkens surfaces facing away from Vhalf.
    auto source = effects::MaskedPictureEffect(R"(
uniform vec2 Scale;
uniform sampler2D BumpMap;
uniform vec4 BampTrans;
uniform vec3 P1;
uniform vec3 P2;
uniform float Time;
uniform vec2 Direction1;
uniform vec2 Direction2;
uniform float Shadows;
uniform vec3 Vhalf;
uniform vec3 Color;
const float kTwoPi = 6.2831853;
vec4 effectColour(vec2 uv) {
    vec2 p = uv * Scale;
    float phase = kTwoPi * (dot(p, Direction1) * 0.1 + Time);
    // Sharper crests for a larger profile exponent; the height stays in [-1, 1].
    float crest = pow(0.5 + 0.5 * sin(phase), clamp(P2.y, 0.1, 8.0));
    float slope = cos(phase) * (1.0 - abs(P1.x + 1.0));
    vec2 along = normalize(Direction1 + vec2(1e-6));
    vec2 bump = texture(BumpMap, p + Direction2 * Time * 10.0).xy;
    vec2 tilt = bump + along * slope;
    vec2 offset = vec2(BampTrans.x * tilt.x + BampTrans.z * tilt.y, BampTrans.y * tilt.x + BampTrans.w * tilt.y);
    vec3 normal = normalize(vec3(-tilt * 0.5, 1.0));
    vec4 c = texture(Background, uv + offset);
    float light = dot(normal, Vhalf);
    float shade = 1.0 - Shadows * max(0.0, -light);
    float glint = pow(max(light, 0.0), 24.0) + 0.15 * (crest - 0.5);
    return vec4(c.rgb * Color * shade + vec3(glint * 0.35), 1.0);
}
)");
    source.samplers["BumpMap"] = gfx::SamplerState{}; // linear, wrapping: the map tiles
    return source;
}

// Each point moves across the waves (or along them, for crests) with a sine of its distance
// along the wave direction; slopes catch a little light.
gfx::EffectSource WavesSource() {
    // direction is -V and frequency is 1 / wavelength in uv units, while direction_n picks the
    // axis points move on. The light term is capped by the clamp: amplitude * frequency * 0.5 =
    // 0.4 becomes 0.15, so brightness swings between 0.85 and 1.15.
    return effects::MaskedPictureEffect(R"(
uniform vec2 direction;
uniform vec2 direction_n;
uniform float frequency;
uniform float amplitude;
uniform float time;
const float kTwoPi = 6.2831853;
vec4 effectColour(vec2 uv) {
    float phase = kTwoPi * (dot(uv, direction) * frequency + time);
    vec4 c = texture(Background, uv + direction_n * amplitude * sin(phase));
    float light = 1.0 + clamp(amplitude * frequency * 0.5, 0.0, 0.15) * cos(phase);
    return vec4(c.rgb * light, 1.0);
}
)");
}

// Rings about the centre push the picture in and out along the radius, fading with distance.
gfx::EffectSource RadialWaveSource() {
    // bg_scale_factor rescales y so ring distances depend on the radius. The shift is divided by
    // it again so it lands back in uv. Fade is 1 / (1 + 3r), so at r = 1 the push is a quarter of
    // its size at the centre. The centre itself gets no direction.
    return effects::MaskedPictureEffect(R"(
uniform vec2 bg_scale_factor;
uniform vec2 center;
uniform float frequency;
uniform float amplitude;
uniform float time;
const float kTwoPi = 6.2831853;
vec4 effectColour(vec2 uv) {
    vec2 d = (uv - center) * bg_scale_factor;
    float r = length(d);
    vec2 radial = r > 1e-5 ? d / r : vec2(0.0);
    float phase = kTwoPi * (r * frequency + time);
    float fade = 1.0 / (1.0 + 3.0 * r);
    vec2 shift = radial * amplitude * sin(phase) * fade;
    vec4 c = texture(Background, uv + shift / bg_scale_factor);
    float light = 1.0 + clamp(amplitude * frequency, 0.0, 0.25) * cos(phase) * fade;
    return vec4(c.rgb * light, 1.0);
}
)");
}

// A bulge about the centre: outwards samples nearer the centre, inwards farther away, fading to
// nothing at a distance of one background scale (in picture heights).
gfx::EffectSource ExpandSource() {
    // Only one of amplitude.x (outward) and amplitude.y (inward) is nonzero. With amplitude (0.5,
    // 0) at the centre, w = 1 and k = 0.5, so samples come from halfway in and the picture appears
    // doubled. For r >= 1, w = 0 and k = 1, so nothing moves.
    return effects::MaskedPictureEffect(R"(
uniform vec2 Scale;
uniform vec2 amplitude;
uniform vec2 center;
vec4 effectColour(vec2 uv) {
    vec2 d = uv - center;
    float r = length(d * Scale);
    float w = clamp(1.0 - r, 0.0, 1.0);
    w *= w;
    float k = 1.0 - (amplitude.x - amplitude.y) * w;
    return texture(Background, center + d * k);
}
)");
}

// The whole picture shifted by the displacement.
gfx::EffectSource MoveSource() {
    // Direction is DS_MoveFX's displacement_; sampling at uv + Direction shows the picture moved
    // by -Direction.
    return effects::MaskedPictureEffect(R"(
uniform vec2 Direction;
vec4 effectColour(vec2 uv) { return texture(Background, uv + Direction); }
)");
}

// Each factory goes into EffectRegistry under its effect class's name. A later add under the same
// name replaces the earlier one.
const gfx::EffectRegistry::Registrar registerWater{"DS_WaterFX", &WaterSource};
const gfx::EffectRegistry::Registrar registerWaves{"DS_WavesFX", &WavesSource};
const gfx::EffectRegistry::Registrar registerRadialWave{"DS_RadialWaveFX", &RadialWaveSource};
const gfx::EffectRegistry::Registrar registerExpand{"DS_ExpandFX", &ExpandSource};
const gfx::EffectRegistry::Registrar registerMove{"DS_MoveFX", &MoveSource};

// A tiling map of signed slopes of a few crossing sine waves: the ripples when the document
// carries no bump map of its own.
std::shared_ptr<gfx::Texture> MakeRippleMap(gfx::Device& device) {
    // A 64x64 map holding two signed channels per texel.
    constexpr int kSize = 64;
    gfx::Image map;
    map.width = map.height = kSize;
    map.format = gfx::PixelFormat::SignedRG8;
    map.pixels.resize(static_cast<std::size_t>(kSize * kSize * 2));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = static_cast<float>(x) / kSize, v = static_cast<float>(y) / kSize;
            // Every term has a whole number of periods in u and v (3u + v, 5u - 2v), so opposite
            // edges meet and the wrapping sampler tiles it without seams. The weights 0.6 + 0.4
            // keep |du| and |dv| at most 1.
            const float du = 0.6f * std::cos(kTwoPi * (3 * u + v)) + 0.4f * std::cos(kTwoPi * (5 * u - 2 * v));
            const float dv = 0.6f * std::cos(kTwoPi * (3 * v - u)) + 0.4f * std::sin(kTwoPi * (4 * v + 2 * u));
            const auto index = static_cast<std::size_t>((y * kSize + x) * 2);
            // Scaled to [-127, 127], rounded and stored through int8, so negative slopes keep
            // their two's-complement byte; du = -0.5 gives -64.
            map.pixels[index] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(du * 127.0f)));
            map.pixels[index + 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(dv * 127.0f)));
        }
    }
    // Null when the device refuses the image; the device's lastError then says why.
    return device.createTexture(map);
}

} // namespace

// ---- DS_WaterFX --------------------------------------------------------------------------------

DS_WaterFX::DS_WaterFX() {
    SetSpeedDefaults(0.02f, 50);
    SetDefaultEffect(90);
    backgroundScale.SetIfChanged(30);
    // Computed directly so rippleDirection_ matches the default angle from the start: 40 degrees
    // gives about (0.766, 0.643).
    computeDirection();
    // Later angle edits rerun computeDirection through bindings_.
    BindHandler(angle, bindings_, this, &DS_WaterFX::computeDirection);
}

// bindings_ is left out of the copy, so the copy binds its own handler and its angle edits update
// its own direction. The bump map link is rebuilt from the source's key.
DS_WaterFX::DS_WaterFX(const DS_WaterFX& other)
    : DS_ABObj_ConstructorT<DS_WaterFX, DS_FX_Constructor>(other), profile(other.profile), bumpScale(other.bumpScale),
      secondDrift(other.secondDrift), rippleLength(other.rippleLength), angle(other.angle), shadows(other.shadows),
      lightHeight(other.lightHeight), colour(other.colour), bumpMap(other.bumpMap.Key()),
      bumpTexture_(other.bumpTexture_), bumpTransform_(other.bumpTransform_) {
    computeDirection();
    BindHandler(angle, bindings_, this, &DS_WaterFX::computeDirection);
}

void DS_WaterFX::computeDirection() {
    // 90 gives (0, 1); 450 wraps to 90 as well.
    const float a = Radians(angle.Get());
    rippleDirection_ = {std::cos(a), std::sin(a)};
}

void DS_WaterFX::transfer(Archive& ar, int) {
    // The order of these fields is the record layout, with the base part last.
    field(ar, "profile", profile);
    field(ar, "bumpScale", bumpScale);
    field(ar, "secondDrift", secondDrift);
    field(ar, "rippleLength", rippleLength);
    // Stored without notification, as the document has it; the runtime copy recomputes E.
    std::uint32_t storedAngle = angle.Get();
    // Transferred through a local because angle is written on reading only through Store.
    field(ar, "angle", storedAngle);
    if (ar.reading()) angle.Store(storedAngle);
    field(ar, "shadows", shadows);
    field(ar, "lightHeight", lightHeight);
    field(ar, "colour", colour);
    field(ar, "bumpMap", bumpMap);
    transferBase<DS_FX_Constructor>(ar, *this);
}

void DS_WaterFX::doLoadEffect(const ObjectContext& context) {
    // Cleared first, so a texture from an earlier load never outlives a changed or empty bump map.
    // With neither resources nor a device it stays null.
    bumpTexture_.reset();
    if (context.resources) {
        const TextureSet& set = context.resources->GetTextureSet(bumpMap);
        if (!set.empty()) bumpTexture_ = set.Current();
    }
    if (!bumpTexture_ && context.device) bumpTexture_ = MakeRippleMap(*context.device);
}

void DS_WaterFX::doAnimateEffect(double /*t*/) {
    // The bump transform turns at 4.5 radians per clock unit.
    const float theta = Clock() * 0.5f * 9.0f;
    const float b = bumpScale.Scaled();
    // In the shader this gives offset = (b cos θ tx + b sin θ ty, -b sin θ tx + b cos θ ty), a
    // rotation of the tilt by -θ, scaled by b. At θ = 0 the offset is b times the tilt.
    bumpTransform_ = {b * std::cos(theta), -b * std::sin(theta), b * std::sin(theta), b * std::cos(theta)};
}

std::array<float, 3> DS_WaterFX::ProfileP1(float p) {
    // Non-finite input falls to kMinProfile. p = 0.5 gives (-0.5, -1, -0.5), and the shader's
    // slope factor is then 1 - 0.5 = 0.5.
    p = std::isfinite(p) ? std::clamp(p, kMinProfile, kMaxProfile) : kMinProfile;
    return {p - 1.0f, -1.0f, p - 1.0f};
}

std::array<float, 3> DS_WaterFX::ProfileP2(float p) {
    p = std::isfinite(p) ? std::clamp(p, kMinProfile, kMaxProfile) : kMinProfile;
    // p = 0.5 gives q = 3, denominator 2 and P2.y = (1.732 + 3) / 2, about 2.37. p = 2 gives q = 0
    // and P2.y = 0, which the shader raises to 0.1.
    const float q = 2.0f / p - 1.0f; // >= 0 for p <= 2
    // p = 1 gives q = 1: keep the denominator away from 0 on the side p < 1 approaches from.
    float denominator = q - 1.0f;
    // Near-zero denominators of either sign become +1e-4. p = 1 gives P2.y = 2 / 1e-4 = 20000,
    // which the shader clamps to 8.
    if (std::fabs(denominator) < 1e-4f) denominator = 1e-4f;
    return {1.0f, (std::sqrt(q) + q) / denominator, 1.0f};
}

void DS_WaterFX::RenderEffect(DS_ABRender& layer) {
    gfx::Effect& fx = *EffectObject();
    fx.setTexture("BumpMap", bumpTexture_);
    fx.setFloatArray("BampTrans", bumpTransform_);
    fx.setFloatArray("P1", ProfileP1(profile.Scaled()));
    fx.setFloatArray("P2", ProfileP2(profile.Scaled()));
    // Time runs at twice the clock for both the ripple phase and the bump drift.
    fx.setFloat("Time", 2.0f * Clock());
    const float w = SafeLength(rippleLength.Scaled());
    const auto& e = rippleDirection_;
    // Direction1 = -E / (2w). Because the shader multiplies the dot product by 0.1, one ripple
    // spans 20w along E in scaled coordinates, and crests move towards +E as Time grows.
    const float direction1[2] = {-e[0] * 0.5f / w, -e[1] * 0.5f / w};
    fx.setFloatArray("Direction1", direction1);
    const float c = secondDrift.Scaled();
    // The shader shifts the bump lookup by Direction2 * Time * 10, that is against E at 5c map
    // units per unit of Time.
    const float direction2[2] = {-e[0] * 0.5f * c, -e[1] * 0.5f * c};
    fx.setFloatArray("Direction2", direction2);
    fx.setFloat("Shadows", shadows.Scaled());
    const float height = lightHeight.Scaled();
    // Vhalf is (1, 2, height) normalised. Height 0 gives (0.447, 0.894, 0), light grazing the
    // surface; larger heights light it more from above.
    const float length = std::sqrt(1.0f + 4.0f + height * height);
    const float vhalf[3] = {1.0f / length, 2.0f / length, height / length};
    fx.setFloatArray("Vhalf", vhalf);
    fx.setFloatArray("Color", ColourToFloats(colour.Get()));
    DrawWholeLayer(layer);
}

// ---- DS_WavesFX --------------------------------------------------------------------------------

DS_WavesFX::DS_WavesFX() {
    SetSpeedDefaults(1.0f, 25);
    SetDefaultEffect(77);
    computeVectors();
    BindHandler(angle, bindings_, this, &DS_WavesFX::computeVectors);
    // The crest vector depends on both angle and crest, so both rerun computeVectors.
    BindHandler(crest, bindings_, this, &DS_WavesFX::computeVectors);
}

DS_WavesFX::DS_WavesFX(const DS_WavesFX& other)
    : DS_ABObj_ConstructorT<DS_WavesFX, DS_FX_Constructor>(other), amplitude(other.amplitude),
      wavelength(other.wavelength), angle(other.angle), crest(other.crest) {
    computeVectors();
    BindHandler(angle, bindings_, this, &DS_WavesFX::computeVectors);
    BindHandler(crest, bindings_, this, &DS_WavesFX::computeVectors);
}

// Angle 90 gives V = (0, -1). Crest 0 gives N = (1, 0), and any other crest value gives N = (0,
// 1).
void DS_WavesFX::computeVectors() {
    const float a = Radians(angle.Get());
    const float c = std::cos(a), s = std::sin(a);
    waveDirection_ = {c, -s};
    // (0, 1) or (-1, 0) turned by 360 - a degrees.
    crestVector_ = crest.Get() == 0 ? std::array<float, 2>{s, c} : std::array<float, 2>{-c, s};
}

void DS_WavesFX::transfer(Archive& ar, int) {
    // Field order is the record layout, with the base part last.
    field(ar, "amplitude", amplitude);
    field(ar, "wavelength", wavelength);
    field(ar, "angle", angle);
    field(ar, "crest", crest);
    transferBase<DS_FX_Constructor>(ar, *this);
}

void DS_WavesFX::RenderEffect(DS_ABRender& layer) {
    gfx::Effect& fx = *EffectObject();
    // The shader gets -V; with phase 2π(dot(uv, -V) f + t), crests move towards +V as time grows.
    const float direction[2] = {-waveDirection_[0], -waveDirection_[1]};
    fx.setFloatArray("direction", direction);
    fx.setFloatArray("direction_n", crestVector_);
    // A scaled wavelength of 0.1 gives 10 waves per uv unit.
    fx.setFloat("frequency", 1.0f / SafeLength(wavelength.Scaled()));
    // At Alpha() = 0 both the displacement and the shader's light term vanish, since both use
    // amplitude.
    fx.setFloat("amplitude", amplitude.Scaled() * Alpha());
    // Waves advance 0.08 periods per clock unit.
    fx.setFloat("time", 0.08f * Clock());
    DrawWholeLayer(layer);
}

// ---- DS_RadialWaveFX ---------------------------------------------------------------------------

DS_RadialWaveFX::DS_RadialWaveFX() {
    SetSpeedDefaults(1.0f, 50);
    SetDefaultEffect(103);
}

void DS_RadialWaveFX::transfer(Archive& ar, int version) {
    // Version 1 records hold only the base part; reading one leaves these four parameters as they
    // are.
    if (version > 1) {
        field(ar, "amplitude", amplitude);
        field(ar, "wavelength", wavelength);
        field(ar, "radius", radius);
        field(ar, "outward", outward);
    }
    transferBase<DS_CentralBased>(ar, *this);
}

void DS_RadialWaveFX::RenderEffect(DS_ABRender& layer) {
    gfx::Effect& fx = *EffectObject();
    const float w = Positive(layer.PictureWidth()), h = Positive(layer.PictureHeight());
    const float r = std::max(radius.Scaled(), 1.0f); // at least 25 from its offset; guards a changed scale
    // For a square picture this is (1, 75 / r): r = 150 halves y distances, stretching the rings
    // along y.
    const float factor[2] = {1.0f, 75.0f * h / (r * w)};
    fx.setFloatArray("bg_scale_factor", factor);
    const Vec3& c = centre.Get();
    // The centre is divided by the picture size from Metrics to give the uv the shader measures
    // from.
    const float centreBinding[2] = {c.x / Positive(layer.Metrics().pictureWidth),
                                    c.y / Positive(layer.Metrics().pictureHeight)};
    fx.setFloatArray("center", centreBinding);
    fx.setFloat("frequency", 1.0f / SafeLength(wavelength.Scaled()));
    fx.setFloat("amplitude", amplitude.Scaled() * Alpha());
    // The outward flag only flips the sign of time, which reverses the rings' direction of travel.
    fx.setFloat("time", (outward.Get() != 0 ? 0.08f : -0.08f) * Clock());
    DrawWholeLayer(layer);
}

// ---- DS_ExpandFX -------------------------------------------------------------------------------

DS_ExpandFX::DS_ExpandFX() {
    SetSpeedDefaults(0.02f, 50);
    SetDefaultEffect(102);
}

void DS_ExpandFX::transfer(Archive& ar, int) {
    field(ar, "outwardAmount", outwardAmount);
    field(ar, "inwardAmount", inwardAmount);
    field(ar, "waveMode", waveMode);
    transferBase<DS_CentralBased>(ar, *this);
}

float DS_ExpandFX::TriangleWave(float t) {
    // x counts periods. f is the fractional part (floor keeps it in [0, 1) for negative t), folded
    // into [0, 0.5] and mapped to [-1, 1]. t = 0 gives -1, π/2 gives 0 and π gives +1.
    const float x = t / kTwoPi;
    float f = x - std::floor(x);
    if (f > 0.5f) f = 1.0f - f;
    return (f - 0.25f) * 4.0f;
}

void DS_ExpandFX::doAnimateEffect(double /*t*/) {
    const float clock = Clock();
    // Nonzero waveMode uses a sine, otherwise the triangle wave; both run in [-1, 1].
    const float s = waveMode.Get() != 0 ? std::sin(clock) : TriangleWave(clock);
    const float a = outwardAmount.Scaled(), b = inwardAmount.Scaled();
    // s = 1 gives a, s = -1 gives -b. With a = 0.25 and b = 0.1, s = 0 gives 0.075, then scaled by
    // Alpha().
    displacement_ = (s * (a + b) / 2.0f + (a - b) / 2.0f) * Alpha();
}

void DS_ExpandFX::RenderEffect(DS_ABRender& layer) {
    gfx::Effect& fx = *EffectObject();
    // A positive displacement goes to x and a negative one, as a magnitude, to y, so the shader's
    // amplitude.x - amplitude.y recovers the signed value.
    const float amplitudeBinding[2] = {displacement_ > 0.0f ? displacement_ : 0.0f,
                                       displacement_ > 0.0f ? 0.0f : -displacement_};
    fx.setFloatArray("amplitude", amplitudeBinding);
    const Vec3& c = centre.Get();
    const float centreBinding[2] = {c.x / Positive(layer.Metrics().pictureWidth),
                                    c.y / Positive(layer.Metrics().pictureHeight)};
    fx.setFloatArray("center", centreBinding);
    DrawWholeLayer(layer);
}

// ---- DS_MoveFX ---------------------------------------------------------------------------------

DS_MoveFX::DS_MoveFX() {
    SetSpeedDefaults(0.02f, 50);
    SetDefaultEffect(91);
    // Overrides the base amplitude's scaling and default raw value for this effect.
    amplitude.SetScale(0.0002f, 0.0f);
    amplitude.SetIfChanged(50);
}

void DS_MoveFX::transfer(Archive& ar, int version) {
    field(ar, "motionMode", motionMode);
    // returnAmount exists in records from version 2 on.
    if (version > 1) field(ar, "returnAmount", returnAmount);
    transferBase<DS_DirectionBased>(ar, *this);
    // Old records sway symmetrically: the return takes the amplitude's value and scaling.
    if (version == 1 && ar.reading()) {
        // With the same scale, offset and raw value, returnAmount.Scaled() equals
        // amplitude.Scaled(), so a = b in doAnimateEffect and the sway is symmetric about zero.
        returnAmount.SetScale(amplitude.Scale(), amplitude.Offset());
        returnAmount.SetIfChanged(amplitude.Get());
    }
}

void DS_MoveFX::doAnimateEffect(double /*t*/) {
    const float clock = Clock();
    // motionMode 1 follows fractal noise of the clock; any other value follows a sine.
    const float s = motionMode.Get() == 1 ? FractalNoise(50.0f * clock, 75.0f, 0.5f, 1) : std::sin(clock);
    const float a = amplitude.Scaled(), b = returnAmount.Scaled();
    // This is the same mix as DS_ExpandFX, negated: s = 1 gives -a and s = -1 gives +b.
    const float e = -(s * (a + b) / 2.0f + (a - b) / 2.0f);
    const float alpha = Alpha();
    // RenderEffect passes this straight to the shader's Direction uniform.
    displacement_ = {Direction()[0] * e * alpha, Direction()[1] * e * alpha};
}

void DS_MoveFX::RenderEffect(DS_ABRender& layer) {
    EffectObject()->setFloatArray("Direction", displacement_);
    DrawWholeLayer(layer);
}

} // namespace corvanne
