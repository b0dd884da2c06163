#include "document/Registries.h"
#include "effects/EffectLayers.h"
#include "params/ParamIO.h"

namespace corvanne {

CORVANNE_REGISTER_LAYER(FakeUndervater);

void FakeUndervater::transfer(Archive& ar, int version) {
    if (version == 1) {
        // The only value kept by the first layout, stored doubled. An odd stored value is written
        // back as read while the speed is unchanged.
        std::uint32_t stored = legacyStored_ / 2 == effect.speed.Get() ? legacyStored_ : effect.speed.Get() * 2;
        field(ar, "effectValue", stored);
        if (ar.reading()) {
            legacyStored_ = stored;
            effect.speed.SetIfChanged(stored / 2);
        }
    } else {
        transferMember(ar, "effect", effect);
    }
    transferBase<DS_2D_Light>(ar, *this);
}

void FakeUndervater::doCreateDeviceObjects() { effect.LoadEffect(ObjectContextForPicture(), nullptr); }

void FakeUndervater::doUpdate(double sceneTime) { effect.AnimateEffect(sceneTime); }

void FakeUndervater::doFinish(bool /*perMonitor*/) {
    if (targets_.drawing) {
        // The finished layer becomes the scene the embedded effect redraws.
        sceneTexture_ = EndTargets(false);
        effect.DrawEffect(*this);
        sceneTexture_ = picture_.texture;
    }
}

} // namespace corvanne
