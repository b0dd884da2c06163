// corvanne-doc build gives texts written by hand (words and a font, no picture) a picture of their
// own, embedded under a GUID their record names, and leaves texts that have one as they are.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "document/Guid.h"
#include "gfx/codecs/ImageDecoder.h"
#include "support/DocumentBuilders.h"
#include "support/TempDir.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

// The scene embeds a stored picture under kStoredGuid; no resource carries kUnusedGuid, so the
// text that names it must get its new picture under that same GUID.
constexpr const char* kStoredGuid = "{5A3C1E00-0000-4000-8000-00000000F001}";
constexpr const char* kUnusedGuid = "{5A3C1E00-0000-4000-8000-00000000F002}";

// Reads in binary mode so that the two built documents can be compared byte for byte at the end.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool through the shell, with its path in single quotes and stderr merged into stdout so
// its messages land in the test log. The result is std::system's raw status, and it is only ever
// compared with 0.
int runDoc(const std::string& arguments) {
    return std::system((std::string("'") + CORVANNE_DOC_PATH + "' " + arguments + " 2>&1").c_str());
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The text level of an object record: the record, or the base level of a text subclass.
const Json& textLevel(const Json& record) {
    // Follows fields.base down, for example from a DS_TextLinkConstructor record to its base,
    // until the class is the static text. at() throws if the chain ends first, which fails the
    // test.
    const Json* level = &record;
    while (level->at("class") != "DS_StaticTextConstructor") level = &level->at("fields").at("base");
    return *level;
}

// LeftToThePlayer is a text record older than GUIDs, which must come back with no guid. NewPicture
// is a text that had no GUID and must get a fresh one with a picture.
enum class Expect { NewPicture, PictureUnderItsGuid, Unchanged, LeftToThePlayer };

// One object record of the scene, and what the build must do to it.
struct Case {
    const char* name;
    Json object;
    Expect expect;
    int width = 0, height = 0; // of the new picture, when the text has a box
};

// The JSON scene is built, then dumped back. Each text's level is then checked against its case,
// along with the resources its GUID names.
TEST(DocTextPictures, BuildDrawsTextsWithoutPicturesAndKeepsTheOthers) {
    const Json font = {{"height", -20}, {"weight", 700}, {"faceName", "DejaVu Sans"}};
    // Set as the base of the scrolling text's text level, this 48x20 record gives that text a box.
    // Its drawn picture must then be exactly 48x20.
    const Json box = recordJson("DS_StatBaseFXCtrl", 2, {{"width", 48}, {"height", 20}});
    const Case cases[] = {
        {"hand-written: words and font only",
         Json{{"class", "DS_StaticTextConstructor"}, {"fields", {{"text", "Corvanne"}, {"font", font}}}},
         Expect::NewPicture},
        {"with its picture",
         recordJson("DS_TextLinkConstructor", 1,
                    {{"base", recordJson("DS_StaticTextConstructor", 3,
                                         {{"text", "Stored"}, {"font", font}, {"guid", kStoredGuid}})}}),
         Expect::Unchanged},
        {"a GUID naming no picture, in a box",
         recordJson("DS_ScrollingTextConstructor", 2,
                    {{"base", recordJson("DS_StaticTextConstructor", 3,
                                         {{"text", "Scroll"}, {"font", font}, {"guid", kUnusedGuid}, {"base", box}})}}),
         Expect::PictureUnderItsGuid, 48, 20},
        {"stored before texts had GUIDs", recordJson("DS_StaticTextConstructor", 2, {{"text", "Old"}, {"font", font}}),
         Expect::LeftToThePlayer},
    };

    // A 4x2 picture, every byte 0x80. Its bytes and its flag of true must survive the build,
    // unlike the drawn pictures, which get flag false.
    std::vector<std::uint8_t> storedPng;
    gfx::Image stored{4, 2, gfx::PixelFormat::RGBA8, std::vector<std::uint8_t>(4 * 2 * 4, 0x80)};
    ASSERT_EQ(gfx::encodePng(stored, storedPng), "");
    const Json storedResource = {{"guid", kStoredGuid},
                                 {"name", "stored.png"},
                                 {"flag", true},
                                 {"file", {{"name", "stored.png"}, {"base64", encodeBase64(storedPng)}}}};
    // All four objects go onto one slide in case order, so builtObjects[i] is the record of
    // cases[i].
    Json objects = Json::array();
    for (const Case& c : cases) objects.push_back(c.object);
    const Json scene =
        documentJson({slideJson({{"objects", objects}})}, {{"guidResources", Json::array({storedResource})}});

    TempDir dir;
    std::ofstream(dir.file("scene.json")) << scene.dump(2);
    ASSERT_EQ(runDoc("build " + quoted(dir.file("scene.json")) + " -o " + quoted(dir.file("built.scene"))), 0);
    ASSERT_EQ(runDoc("dump " + quoted(dir.file("built.scene")) + " -o " + quoted(dir.file("built.json"))), 0);
    const Json built = Json::parse(readText(dir.file("built.json")));

    const Json& resources = built.at("resources").at("fields").at("guidResources");
    // A linear search of the built resources; null when no entry has that GUID.
    auto resourceOf = [&](const std::string& guid) -> const Json* {
        for (const Json& entry : resources)
            if (entry.at("guid") == guid) return &entry;
        return nullptr;
    };
    const Json& builtObjects = built.at("root").at("fields").at("slides").at(0).at("fields").at("objects");
    // Asserted first so that indexing builtObjects by case below stays in range.
    ASSERT_EQ(builtObjects.size(), std::size(cases));
    // The GUIDs of the texts drawn so far. A second insert of the same GUID returns false and
    // fails the check.
    std::set<std::string> named;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Json& fields = textLevel(builtObjects[i]).at("fields");
        switch (c.expect) {
        // continue skips the picture checks, which apply only to the two drawn cases.
        case Expect::LeftToThePlayer: EXPECT_FALSE(fields.contains("guid")); continue;
        case Expect::Unchanged:
            EXPECT_EQ(fields.at("guid"), kStoredGuid);
            ASSERT_NE(resourceOf(kStoredGuid), nullptr);
            EXPECT_EQ(resourceOf(kStoredGuid)->at("file").at("base64"), encodeBase64(storedPng));
            EXPECT_EQ(resourceOf(kStoredGuid)->at("flag"), true);
            continue;
        // break, not continue: this case goes on to the picture checks below.
        case Expect::PictureUnderItsGuid: EXPECT_EQ(fields.at("guid"), kUnusedGuid); break;
        case Expect::NewPicture: break;
        }
        const std::string guid = fields.at("guid").get<std::string>();
        // The GUID given to a text must parse back, whether it was kept or newly made.
        EXPECT_TRUE(parseGuid(toUtf16(guid)).has_value()) << guid;
        EXPECT_TRUE(named.insert(guid).second) << "two texts share " << guid;
        const Json* resource = resourceOf(guid);
        ASSERT_NE(resource, nullptr) << "no picture under " << guid;
        const auto decoded = gfx::decodeImage(decodeBase64(resource->at("file").at("base64").get<std::string>()));
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        // A width of 0 means no box, where the picture takes the words' own size, so the size is
        // not checked.
        if (c.width != 0) {
            EXPECT_EQ(decoded.image.width, c.width);
            EXPECT_EQ(decoded.image.height, c.height);
        }
        // ink counts pixels with any alpha. coloured counts those among them whose RGB is not
        // 255,255,255, so white glyphs give coloured 0.
        int ink = 0, coloured = 0;
        const auto& px = decoded.image.pixels;
        for (std::size_t p = 0; p + 3 < px.size(); p += 4) {
            if (px[p + 3] == 0) continue;
            ++ink;
            if (px[p] != 255 || px[p + 1] != 255 || px[p + 2] != 255) ++coloured;
        }
        EXPECT_GT(ink, 20) << "the words leave ink";
        EXPECT_EQ(coloured, 0) << "the ink is white";
    }
    // Three resources: the stored one plus the pictures for the NewPicture and PictureUnderItsGuid
    // texts. The version-2 text adds none.
    EXPECT_EQ(resources.size(), 3u) << "the stored picture and the two drawn";

    // Built again from its own dump, the document comes back byte for byte: nothing more is drawn.
    ASSERT_EQ(runDoc("build " + quoted(dir.file("built.json")) + " -o " + quoted(dir.file("rebuilt.scene"))), 0);
    // In the dumped form every text already has its picture under its GUID, so the second build
    // draws nothing and writes the same bytes.
    EXPECT_EQ(readText(dir.file("rebuilt.scene")), readText(dir.file("built.scene")));
}

} // namespace
} // namespace corvanne
