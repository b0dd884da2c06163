#pragma once
// A whole scene document: a version string, the scene root and the resource manager, in that order.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/Archive.h"
#include "resources/DocResManager.h"
#include "scene/DS_SlideShow_Light.h"

namespace corvanne {

// The one message a user sees when a scene cannot be opened.
inline constexpr const char* kWrongFormatMessage = "Cannot open file: Wrong file format.";
inline constexpr const char16_t* kVersionString = u"ZEQ v 4.0.0";

struct SceneDocument {
    ds_string versionString = kVersionString;
    std::unique_ptr<DS_SlideShow_Light> root = std::make_unique<DS_SlideShow_Light>();
    std::unique_ptr<DS_DocResManager> resources = std::make_unique<DS_DocResManager>();
};

// Visits the whole document. When reading, `device` (may be null) is given to the new resource
// manager, which makes the textures of the embedded pictures.
void transferDocument(Archive& ar, SceneDocument& document, gfx::Device* device);

// Throws LoadError for an empty, truncated or malformed document.
SceneDocument LoadDocument(std::span<const std::uint8_t> bytes, gfx::Device* device);
// Loads the document and builds its slides, ready to play: what every player of a scene does
// first. `sound` may be null (sounds stay silent). Throws as LoadDocument does.
SceneDocument LoadScene(std::span<const std::uint8_t> bytes, gfx::Device* device, sound::SoundDevice* sound = nullptr);
std::vector<std::uint8_t> SaveDocument(SceneDocument& document);

} // namespace corvanne
