#include "scene/Document.h"

#include "document/LoadError.h"
#include "document/Record.h"

namespace corvanne {

void transferDocument(Archive& ar, SceneDocument& document, gfx::Device* device) {
    // The version string is kept but never examined: record versions decide layouts.
    ar.io("versionString", document.versionString);
    if (ar.reading()) {
        document.root = std::make_unique<DS_SlideShow_Light>();
        document.resources = std::make_unique<DS_DocResManager>(device);
    }
    // The stored class names of both records are not looked up: the classes are fixed.
    transferMember(ar, "root", *document.root);
    transferMember(ar, "resources", *document.resources);
}

SceneDocument LoadDocument(std::span<const std::uint8_t> bytes, gfx::Device* device) {
    if (bytes.empty()) throw LoadError("The document is empty");
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    SceneDocument document;
    transferDocument(ar, document, device);
    return document;
}

SceneDocument LoadScene(std::span<const std::uint8_t> bytes, gfx::Device* device, sound::SoundDevice* sound) {
    SceneDocument document = LoadDocument(bytes, device);
    document.root->BuildSlides({device, document.resources.get(), sound});
    return document;
}

std::vector<std::uint8_t> SaveDocument(SceneDocument& document) {
    std::vector<std::uint8_t> bytes;
    DS_IOF_W stream(bytes);
    BinaryArchive ar(stream);
    transferDocument(ar, document, nullptr);
    return bytes;
}

} // namespace corvanne
