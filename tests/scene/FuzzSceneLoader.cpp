// Loads arbitrary bytes as a scene document. A document that loads must write back to bytes that
// load again, and must play: objects are made, updated and drawn on the recording device. Every
// failure must be a LoadError.

#include <cstddef>
#include <cstdint>
#include <span>

#include "document/LoadError.h"
#include "gfx/RecordingDevice.h"
#include "scene/Document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvanne;
    gfx::RecordingDevice device(64, 36);
    SceneDocument document;
    try {
        document = LoadDocument(std::span<const std::uint8_t>(data, size), &device);
    } catch (const LoadError&) {
        return 0;
    }
    const std::vector<std::uint8_t> saved = SaveDocument(document);
    LoadDocument(saved, nullptr); // throws (and so fails the run) if the writer broke the document

    DS_SlideShow_Light& root = *document.root;
    root.BuildSlides({&device, document.resources.get(), nullptr});
    for (const double t : {0.0, 0.04, 0.5, 3.0, 9.0, 86400.0}) {
        root.Update(t);
        root.Render(false);
    }
    return 0;
}
