#pragma once
// What a description needs to build its runtime object: the device and the document's resources.
// Both outlive every runtime object.

namespace corvanne {

namespace gfx {
class Device;
}
class DS_DocResManager;

struct ObjectContext {
    gfx::Device* device = nullptr;
    DS_DocResManager* resources = nullptr;
};

} // namespace corvanne
