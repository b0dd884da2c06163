#include "document/Registries.h"
#include "params/ParamIO.h"
#include "scene/LayerVariants.h"

namespace corvanne {

CORVANNE_REGISTER_LAYER(DS_FlameLight);

void DS_FlameLight::transfer(Archive& ar, int version) {
    field(ar, "flames on", flamesOn);
    field(ar, "distortion on", distortionOn);
    field(ar, "flame height", flameHeight);
    if (version < 2) field(ar, "legacy fire value", legacyFireValue);
    field(ar, "distortion bump", distortionBump);
    field(ar, "distortion effect", distortionEffect);
    field(ar, "distortion speed", distortionSpeed);
    field(ar, "distortion strength", distortionStrength);
    field(ar, "distortion scale", distortionScale);
    if (version < 2) {
        // Kept only so that the record writes back as it was read.
        field(ar, "legacy flame image", legacyImages[0]);
        field(ar, "legacy flame mask", legacyImages[1]);
    } else {
        // Records carry no length: without the fire effect's reader nothing after it can be read.
        ar.fail("The flame layer's embedded DS_FireFX record cannot be read yet", ar.byteOffset());
    }
    transferBase<DS_2D_Light>(ar, *this);
}

} // namespace corvanne
