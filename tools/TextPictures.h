#pragma once
// Pictures for texts written by hand. The authoring tool draws every text into a picture that the
// document embeds under the text's GUID; a JSON scene names only the words and the font, so
// corvanne-doc draws the missing pictures here and the built document carries them like any other.

#include <cstdint>
#include <string>
#include <vector>

#include "document/JsonArchive.h"
#include "gfx/text/TextRasterizer.h"
#include "particles/TextSystems.h"
#include "scene/Document.h"

namespace corvanne {

// The text's words in its font as PNG: white, the glyphs' coverage in alpha, in the text's box
// (the words' own size when a side of the box is 0), as the player draws a text without a picture.
// Empty without an error for a text of no words; `error` says why a text cannot be drawn.
struct TextPicturePng {
    std::vector<std::uint8_t> png;
    std::string error;
};
TextPicturePng drawTextPicture(gfx::TextRasterizer& rasterizer, const DS_StaticTextConstructor& text);

// Whether any slide holds a text object.
bool hasTextObjects(const SceneDocument& document);

// Gives every text of `document` whose GUID names no picture one: drawn, added to `documentJson`
// (the same document in dump's form) as a GUID resource under the text's GUID, or under a new one
// when the text has none of its own (empty, malformed, or already given to another text's new
// picture), and named by the text's record. Text records older than GUIDs (version < 3) and
// resource records older than GUID resources are left as stored: the player draws those texts
// itself. A text that cannot be drawn is left too, with a line in `warnings`. Returns how many
// pictures were added.
int embedTextPictures(const SceneDocument& document, Json& documentJson, std::vector<std::string>& warnings);

} // namespace corvanne
