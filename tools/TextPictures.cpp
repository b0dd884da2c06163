/*
 * Draws pictures for text objects that have none and adds them to the dump-form JSON of the same
 * document. embedTextPictures walks the read document's slides and the JSON's slide records side
 * by side, pairing text descriptions with records by index in the foreground and background lists.
 * For each text whose GUID names no stored resource, it draws the text, appends a GUID resource
 * and writes the GUID into the record's text level. A set of taken GUIDs, seeded from the stored
 * resources, keeps new GUIDs unique. When the document and its JSON do not line up, it throws
 * std::logic_error.
 */
#include "TextPictures.h"

#include <memory>
#include <set>
#include <stdexcept>

#include "base/Saturate.h"
#include "document/DsString.h"
#include "document/Guid.h"
#include "gfx/PngWriter.h"
#include "objects/SpriteObjects.h"
#include "scene/DS_SlideContainer.h"

namespace corvanne {
namespace {

// Below this version the record has no GUID field, so texts in it are left for the player to draw.
constexpr int kFirstVersionWithGuids = 3; // of both the text records and the resource manager

// A slide's object list as read, beside the same list in dump's form.
struct ObjectList {
    // The read descriptions, paired by index with records. records is null when the slide JSON
    // lacks the list, and a text found in such a list then throws.
    const std::vector<DS_SafePtr<DS_ABObj_Constructor>>& descriptions;
    Json* records; // null when the slide's version stores no such list
    const char* name;
};

// The text level of an object record (the record itself, or a base level of a text subclass).
Json* textLevel(Json& record) {
    // Returns null for a non-object, or when the base chain ends without reaching the static text
    // class.
    for (Json* level = &record; level->is_object();) {
        if (level->value("class", "") == DS_StaticTextConstructor::kClassName) return level;
        auto fields = level->find("fields");
        if (fields == level->end() || !fields->contains("base")) return nullptr;
        level = &(*fields)["base"];
    }
    return nullptr;
}

// A non-string or malformed GUID yields the null Guid{}. A text's null GUID never counts as having
// a picture, because of the isNull check in embedTextPictures.
Guid guidOf(const Json& text) {
    return text.is_string() ? parseGuid(toUtf16(text.get<std::string>())).value_or(Guid{}) : Guid{};
}

} // namespace

// Rasterizes in the text's box, whose width and height are saturated into int. The outcomes are an
// error, an empty result for a text with no words, or PNG bytes.
TextPicturePng drawTextPicture(gfx::TextRasterizer& rasterizer, const DS_StaticTextConstructor& text) {
    TextPicturePng picture;
    const gfx::RasterizedText drawn =
        rasterizer.rasterize(toUtf8(text.text.Get()), text.TextFont(), SaturatingCast<int>(text.width.Get()),
                             SaturatingCast<int>(text.height.Get()));
    if (!drawn.ok()) {
        picture.error = drawn.error;
    } else if (!drawn.image.empty()) {
        // On an encode failure the bytes are cleared, so the caller sees only the error.
        picture.error = gfx::encodePng(drawn.image, picture.png);
        if (!picture.error.empty()) picture.png.clear();
    }
    return picture;
}

// Checks both object lists. The dynamic_cast also counts subclasses such as scrolling or link
// texts.
bool hasTextObjects(const SceneDocument& document) {
    for (const auto& slide : document.root->slides)
        for (const auto* list : {&slide->descriptions, &slide->backgroundDescriptions})
            for (const auto& description : *list)
                if (dynamic_cast<const DS_StaticTextConstructor*>(description.get())) return true;
    return false;
}

int embedTextPictures(const SceneDocument& document, Json& documentJson, std::vector<std::string>& warnings) {
    Json& resources = documentJson.at("resources");
    // A resource record older than GUID resources cannot hold the pictures, so nothing is added
    // and 0 is returned.
    if (resources.value("version", 0) < kFirstVersionWithGuids) return 0;
    Json& guidResources = resources["fields"]["guidResources"];
    if (!guidResources.is_array()) guidResources = Json::array();
    std::set<Guid> taken;
    // Stored entries with an unreadable GUID all add the null GUID, which no text can claim.
    for (const Json& entry : guidResources) taken.insert(guidOf(entry.value("guid", Json())));
    // The GUIDs given out in this call. A later text carrying one of them is not taken as already
    // having its picture, so it gets a new GUID.
    std::set<Guid> drawnHere;

    // Created on the first text that needs drawing, so a document whose texts all have pictures
    // never opens it.
    std::unique_ptr<gfx::TextRasterizer> rasterizer; // opening fontconfig costs tens of milliseconds
    int added = 0;
    Json& slideRecords = documentJson.at("root").at("fields").at("slides");
    const auto& slides = document.root->slides;
    if (slideRecords.size() != slides.size()) throw std::logic_error("The document and its JSON differ in slides");
    for (std::size_t s = 0; s < slides.size(); ++s) {
        Json& slideFields = slideRecords[s].at("fields");
        auto listJson = [&](const char* name) { return slideFields.contains(name) ? &slideFields[name] : nullptr; };
        const ObjectList lists[] = {
            {slides[s]->descriptions, listJson("objects"), "object"},
            {slides[s]->backgroundDescriptions, listJson("backgroundObjects"), "background object"}};
        for (const ObjectList& list : lists) {
            for (std::size_t o = 0; o < list.descriptions.size(); ++o) {
                const auto* text = dynamic_cast<const DS_StaticTextConstructor*>(list.descriptions[o].get());
                if (!text) continue;
                if (!list.records || o >= list.records->size())
                    throw std::logic_error("The document and its JSON differ in objects");
                Json* level = textLevel((*list.records)[o]);
                if (!level) throw std::logic_error("A text's JSON record has no text level");
                // A text record below version 3 is skipped and keeps no guid, as the test's
                // version-2 text expects.
                if (level->value("version", 0) < kFirstVersionWithGuids) continue;

                Guid guid = text->TextureGuid();
                // Example: kStoredGuid is taken and not drawn here, so it is skipped. kUnusedGuid
                // is not taken, so the text is drawn and keeps that GUID.
                if (!guid.isNull() && taken.count(guid) && !drawnHere.count(guid)) continue; // has its picture

                if (!rasterizer) rasterizer = std::make_unique<gfx::TextRasterizer>();
                const TextPicturePng picture = drawTextPicture(*rasterizer, *text);
                // The slide and object numbers start at 1 for the reader. The text stays without a
                // picture.
                if (!picture.error.empty()) {
                    warnings.push_back("slide " + std::to_string(s + 1) + ", " + list.name + " " +
                                       std::to_string(o + 1) + ": the text \"" + toUtf8(text->text.Get()) +
                                       "\" cannot be drawn (" + picture.error + "); the player will draw it");
                    continue;
                }
                if (picture.png.empty()) continue; // no words: nothing to show either way

                while (guid.isNull() || taken.count(guid)) guid = MakeObjectGuid();
                taken.insert(guid);
                drawnHere.insert(guid);
                const std::string guidText = toUtf8(formatGuid(guid));
                // The text's own texture name when it has one, else text-{GUID}.png.
                const std::string name =
                    text->textureName.empty() ? "text-" + guidText + ".png" : toUtf8(text->textureName);
                guidResources.push_back({{"guid", guidText},
                                         {"name", name},
                                         {"flag", false},
                                         {"file", {{"name", name}, {"base64", encodeBase64(picture.png)}}}});
                (*level)["fields"]["guid"] = guidText;
                ++added;
            }
        }
    }
    return added;
}

} // namespace corvanne
