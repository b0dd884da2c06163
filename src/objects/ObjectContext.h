#pragma once
// What a description needs to build its runtime object: the device, the document's resources and
// the sound device. All outlive every runtime object. Without a sound device, sounds stay silent.

namespace corvanne {

namespace gfx {
class Device;
}
class DS_DocResManager;
namespace sound {
class SoundDevice;
}

struct ObjectContext {
    gfx::Device* device = nullptr;
    DS_DocResManager* resources = nullptr;
    sound::SoundDevice* sound = nullptr;
};

} // namespace corvanne
