#pragma once
// What a description needs to build its runtime object: the device, the document's resources, the
// sound device and the size of the picture it is placed on. The three services outlive every
// runtime object. Without a sound device, sounds stay silent.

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
    // The layer's picture in pixels, 0 x 0 without one: objects place themselves in this space.
    int pictureWidth = 0;
    int pictureHeight = 0;
};

} // namespace corvanne
