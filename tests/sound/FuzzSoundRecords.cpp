// Reads one object record from the input and, if it is a sound, builds and runs its runtime object
// without a sound device (the file is still read). Load errors are expected; anything else is a bug.
#include <cstddef>
#include <cstdint>

#include "document/LoadError.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "sound/SoundObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvanne;
    DS_SafePtr<DS_ABObj_Constructor> item;
    try {
        ResourceBuffer buffer({data, size});
        DS_IOF_R in(buffer);
        BinaryArchive archive(in);
        transferRecord(archive, "", item, ObjectRegistry(), kObjectRegistryName);
    } catch (const LoadError&) {
        return 0;
    }
    if (auto* sound = dynamic_cast<DS_Sound_Ctrl*>(item.get())) {
        auto object = sound->CreateRuntimeObject({});
        for (double t : {0.0, 0.5, 1.0, 20.0}) object->Update(t);
        object->SetVisible(false);
        object->Update(21.0);
    }
    return 0;
}
