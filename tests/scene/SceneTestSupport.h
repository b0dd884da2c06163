#pragma once
// Building scene documents from JSON in tests: the JSON form is the easiest to write by hand, and
// going through it also exercises the archive that reads it.

#include <cstdint>
#include <string>
#include <vector>

#include "document/JsonArchive.h"
#include "scene/Document.h"

namespace corvanne::testing {

// The document bytes for a JSON description (see corvanne-doc).
inline std::vector<std::uint8_t> documentBytes(const Json& json) {
    JsonReadArchive source(json);
    std::vector<std::uint8_t> bytes;
    DS_IOF_W stream(bytes);
    BinaryArchive sink(stream);
    TeeArchive tee(source, sink);
    SceneDocument document;
    transferDocument(tee, document, nullptr);
    return bytes;
}

// A slide record with the given fields and a plain layer.
inline Json slideJson(Json fields, int version = 6) {
    if (!fields.contains("layer")) fields["layer"] = Json{{"class", "DS_2D_Light"}, {"version", 3}};
    return Json{{"class", "DS_SlideContainer"}, {"version", version}, {"fields", std::move(fields)}};
}

inline Json documentJson(std::vector<Json> slides, Json resources = Json::object()) {
    return Json{{"root", {{"class", "DS_SlideShow_Light"}, {"version", 1}, {"fields", {{"slides", slides}}}}},
                {"resources", {{"class", "DS_DocResManager"}, {"version", 3}, {"fields", resources}}}};
}

} // namespace corvanne::testing
