#pragma once
// Building stored records and scene documents in tests. The JSON form (see corvanne-doc) is the
// easiest to write by hand, and turning it into document bytes also exercises the archive that reads
// it. The few layouts a test must spell out byte by byte have their writers here too.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/JsonArchive.h"
#include "document/Stream.h"
#include "gfx/Image.h"
#include "gfx/PngWriter.h"
#include "scene/Document.h"

namespace corvanne::testing {

// ---- JSON --------------------------------------------------------------------------------------

// A record of `className` stored at `version`.
inline Json recordJson(std::string_view className, int version, Json fields = Json::object()) {
    return Json{{"class", className}, {"version", version}, {"fields", std::move(fields)}};
}

// The object level every object record ends with (DS_ABObj_Constructor, current version).
inline Json objectLevelJson(std::string_view name, std::uint32_t depth = 100,
                            Json timeLine = recordJson("DS_TimeLineControl", 1)) {
    return recordJson("DS_ABObj_Constructor", 3, {{"name", name}, {"depth", depth}, {"timeLine", std::move(timeLine)}});
}

// A slide record with the given fields and, unless they name one, a plain layer.
inline Json slideJson(Json fields, int version = 6) {
    if (!fields.contains("layer")) fields["layer"] = Json{{"class", "DS_2D_Light"}, {"version", 3}};
    return recordJson("DS_SlideContainer", version, std::move(fields));
}

// A document of the given slides and resource fields.
inline Json documentJson(std::vector<Json> slides, Json resources = Json::object()) {
    return Json{{"root", recordJson("DS_SlideShow_Light", 1, {{"slides", std::move(slides)}})},
                {"resources", recordJson("DS_DocResManager", 3, std::move(resources))}};
}

// An entry of a resource file list ("imageFiles", "libraryFiles") holding `bytes` under the key
// (name, number).
inline Json fileEntryJson(std::string_view name, std::int64_t number, std::span<const std::uint8_t> bytes) {
    return Json{{"name", name},
                {"number", number},
                {"files", Json::array({Json{{"name", name}, {"base64", encodeBase64(bytes)}}})}};
}

// An "imageFiles" entry holding `image` as an embedded PNG.
inline Json pictureEntryJson(std::string_view name, std::int64_t number, const gfx::Image& image) {
    std::vector<std::uint8_t> png;
    EXPECT_EQ(gfx::encodePng(image, png), "");
    return fileEntryJson(name, number, png);
}

// The document bytes for a JSON description.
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

// Document bytes read and written again in one pass, each level at the version it was stored with:
// what a document of any age comes back as.
inline std::vector<std::uint8_t> documentCopy(std::span<const std::uint8_t> bytes) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R in(buffer);
    BinaryArchive source(in);
    std::vector<std::uint8_t> copy;
    DS_IOF_W out(copy);
    BinaryArchive sink(out);
    TeeArchive tee(source, sink);
    SceneDocument document;
    transferDocument(tee, document, nullptr);
    return copy;
}

// ---- Bytes -------------------------------------------------------------------------------------

// The class name and version that open each stored level of a record.
inline void writeLevelHeader(DS_IOF_W& w, std::u16string_view className, std::int32_t version) {
    w.Write(ds_string(className));
    w.Write(version);
}

// The object level (DS_ABObj_Constructor, current version) with a time line that always shows the
// object.
inline void writeObjectLevel(DS_IOF_W& w, std::u16string_view name, std::uint32_t depth = 100) {
    writeLevelHeader(w, u"DS_ABObj_Constructor", 3);
    w.Write(ds_string(name));
    w.Write(depth);
    writeLevelHeader(w, u"DS_TimeLineControl", 1);
    for (std::uint32_t v : {0u, 0u, 100u, 100u, 100u, 100u, 50u, 50u}) w.Write(v);
    w.Write(std::int32_t{0}); // keys
}

} // namespace corvanne::testing
