#include "effects/DS_UnderwaterFX.h"

#include "effects/EffectShaders.h"
#include "params/ParamIO.h"

namespace corvanne {
namespace {

// Two crossing sine waves shift the picture a little in x and y.
gfx::EffectSource UnderwaterSource() {
    return effects::MaskedPictureEffect(R"(
uniform vec2 Scale;
uniform vec2 frequency;
uniform float amplitude;
uniform float time;
const float kTwoPi = 6.2831853;
vec4 effectColour(vec2 uv) {
    vec2 p = uv * frequency;
    vec2 shift = amplitude * vec2(sin(kTwoPi * (p.y + time)), cos(kTwoPi * (p.x + 0.7 * time)));
    return texture(Background, uv + shift);
}
)");
}
const gfx::EffectRegistry::Registrar registerUnderwater{"DS_UnderwaterFX", &UnderwaterSource};

// Wavelengths are at least the offset of their scale; this guards a negative or zero value all
// the same.
float SafeWavelength(float w) { return w > 1e-6f ? w : 1e-6f; }

} // namespace

DS_UnderwaterFX::DS_UnderwaterFX() {
    SetSpeedDefaults(1.0f, 25);
    SetDefaultEffect(88);
}

void DS_UnderwaterFX::transfer(Archive& ar, int) {
    field(ar, "amplitude", amplitude);
    field(ar, "wavelength", wavelength);
    transferBase<DS_FX_Constructor>(ar, *this);
}

void DS_UnderwaterFX::RenderEffect(DS_ABRender& layer) {
    gfx::Effect& fx = *EffectObject();
    const float l = SafeWavelength(wavelength.Scaled());
    const float frequency[2] = {PictureAspect(layer) / l, 1.0f / l};
    fx.setFloatArray("frequency", frequency);
    fx.setFloat("amplitude", amplitude.Scaled());
    fx.setFloat("time", 0.08f * Clock());
    DrawWholeLayer(layer);
}

} // namespace corvanne
