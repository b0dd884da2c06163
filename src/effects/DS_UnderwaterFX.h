#pragma once
// A gentle wobble of the whole picture. It has no document item of its own: the underwater layer
// variant holds one and reads it with transferMember(ar, name, effect).

#include "effects/ScreenEffect.h"

namespace corvanne {

class DS_UnderwaterFX : public DS_ABObj_ConstructorT<DS_UnderwaterFX, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(DS_UnderwaterFX, 1)

    DS_UnderwaterFX();
    DS_UnderwaterFX(const DS_UnderwaterFX&) = default;

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;

    UINTSclaleTo<float> amplitude{0.000125f, 0.0f, 50};
    UINTSclaleTo<float> wavelength{0.002f, 0.001f, 50};
};

} // namespace corvanne
