#include "document/Registries.h"
#include "params/ParamIO.h"
#include "scene/LayerVariants.h"

namespace corvanne {

CORVANNE_REGISTER_LAYER(FakeUndervater);

void FakeUndervater::transfer(Archive& ar, int version) {
    if (version == 1) {
        // Stored doubled; the effect uses half of it.
        std::uint32_t stored = effectValue.Get() * 2;
        field(ar, "effect value", stored);
        if (ar.reading()) effectValue.SetIfChanged(stored / 2);
    } else {
        // Records carry no length: without the effect's reader nothing after it can be read.
        ar.fail("The underwater layer's embedded DS_UnderwaterFX record cannot be read yet", ar.byteOffset());
    }
    transferBase<DS_2D_Light>(ar, *this);
}

} // namespace corvanne
