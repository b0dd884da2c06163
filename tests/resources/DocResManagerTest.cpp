/*
 * Tests DS_DocResManager against stored layouts written by hand. storedManager writes image files
 * and frame times, adds effect files from version 2 and a GUID resource from version 3. load reads
 * those bytes into a manager on a RecordingDevice and notes how many bytes were left. The tests
 * cover exact consumption per version and shared texture sets per key. They also cover CPU pixel
 * copies made only on request, library resources served only from embedded data, GUID textures and
 * render targets, effects looked up by class name, corrupt input, byte-exact write-back and text
 * pictures under a size budget.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/LoadError.h"
#include "gfx/PngWriter.h"
#include "gfx/RecordingDevice.h"
#include "resources/DocResManager.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A w x h picture as PNG bytes.
Bytes pngBytes(int width, int height) {
    // Every channel, alpha included, is 200, and the tests check that value when reading pixels
    // back. encodePng is expected to return an empty message on success.
    gfx::Image image;
    image.width = width;
    image.height = height;
    // Widens to size_t before multiplying so width * height * 4 is not computed in int.
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 200);
    Bytes out;
    EXPECT_EQ(gfx::encodePng(image, out), "");
    return out;
}

DS_FileData embedded(const char16_t* name, Bytes data) {
    DS_FileData f;
    f.name = name;
    f.data = std::move(data);
    return f;
}

// A resource identified by library name and id, with its bytes embedded in the document.
DS_FileData libraryResource(std::int32_t id, Bytes data) {
    DS_FileData f;
    f.resourceId = id;
    f.library = u"common_res.dll";
    f.data = std::move(data);
    return f;
}

const FileLinkKey kPicture{u"C:\\pictures\\lake.jpg", 1700000000};
const FileLinkKey kLibraryPicture{u"common_res.dll", 6};
const FileLinkKey kAnimation{u"frames", 3};
const FileLinkKey kEffect{u"common_res.dll", 97};
const Guid kGuid = *parseGuid(u"{8074569E-EDBA-49DC-925C-1315B4D99F14}");

// Writes the stored layout of a manager of `version` holding the files above.
Bytes storedManager(int version) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    // Each key is stored as its name followed by its number widened to uint64.
    auto key = [&](const FileLinkKey& k) {
        w.Write(k.name);
        w.Write(static_cast<std::uint64_t>(k.number));
    };
    // The animation entry holds three frames that are 4, 5 and 6 pixels wide.
    w.Write(std::int32_t{3}); // image files
    key(kPicture);
    w.Write(std::int32_t{1});
    w.Write(embedded(u"C:\\pictures\\lake.jpg", pngBytes(8, 4)));
    key(kLibraryPicture);
    w.Write(std::int32_t{1});
    w.Write(libraryResource(6, pngBytes(2, 2)));
    key(kAnimation);
    w.Write(std::int32_t{3});
    for (int i = 0; i < 3; ++i) w.Write(embedded(u"frame.png", pngBytes(4 + i, 4)));
    // kPicture gets one time of 0.5, which the texture-set test expects to be dropped because a
    // single file has no frames.
    w.Write(std::int32_t{2}); // frame times, in key order as maps are stored
    key(kPicture);
    w.Write(std::int32_t{1});
    w.Write(0.5f);
    key(kAnimation);
    w.Write(std::int32_t{3});
    for (float t : {0.1f, 0.2f, 0.3f}) w.Write(t);
    // Version 2 adds one effect file entry.
    if (version >= 2) {
        w.Write(std::int32_t{1});
        key(kEffect);
        w.Write(std::int32_t{1});
        w.Write(libraryResource(97, Bytes(16, 0xEE)));
    }
    // Version 3 adds one GUID resource: the GUID, a name, a flag and a 16 x 16 PNG blob.
    if (version >= 3) {
        w.Write(std::int32_t{1});
        WriteGuid(w, kGuid);
        w.Write(ds_string(u"persistent"));
        w.Write(true);
        DS_Blob blob;
        blob.data = pngBytes(16, 16);
        w.Write(blob);
    }
    return bytes;
}

// The device is declared before the manager, so the manager holding its pointer is destroyed
// first.
struct Loaded {
    std::unique_ptr<gfx::RecordingDevice> device = std::make_unique<gfx::RecordingDevice>();
    std::unique_ptr<DS_DocResManager> manager;
    std::size_t left = 0;
};

Loaded load(const Bytes& bytes, int version) {
    Loaded l;
    l.manager = std::make_unique<DS_DocResManager>(l.device.get());
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    l.manager->transfer(ar, version);
    l.left = buffer.remaining();
    return l;
}

// Each version must read exactly its own bytes. Effects appear only from version 2 and the GUID
// texture only from version 3. That texture must keep CPU pixels.
TEST(DocResManager, EveryVersionReadsExactlyItsLayout) {
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        auto l = load(storedManager(version), version);
        EXPECT_EQ(l.left, 0u);
        EXPECT_EQ(l.manager->Files(kEffect).size(), version >= 2 ? 1u : 0u);
        EXPECT_EQ(l.manager->GetGuidTexture(kGuid) != nullptr, version >= 3);
        if (version >= 3) {
            EXPECT_FALSE(l.manager->GetGuidTexture(kGuid)->lock().empty()) << "effects read their masks";
        }
    }
}

// Two separate links with the same key must return the same TextureSet object. The aspect is
// height over width: 4 / 8 = 0.5. For the animation, width comes from the last frame made, 6, and
// the stored frame times are kept.
TEST(DocResManager, PicturesBecomeSharedTextureSets) {
    auto l = load(storedManager(3), 3);
    DS_ImageFileLink link(kPicture), sameLink(kPicture);
    const TextureSet& set = l.manager->GetTextureSet(link);
    ASSERT_FALSE(set.empty());
    EXPECT_EQ(&set, &l.manager->GetTextureSet(sameLink));
    EXPECT_EQ(set.width, 8);
    EXPECT_EQ(set.height, 4);
    EXPECT_FLOAT_EQ(set.aspect, 0.5f);
    EXPECT_TRUE(set.frameTimes.empty()) << "one file: stored frame times are not copied";

    const TextureSet& animation = l.manager->GetTextureSet(DS_ImageFileLink(kAnimation));
    ASSERT_EQ(animation.textures.size(), 3u);
    EXPECT_EQ(animation.textures[0]->width(), 4);
    EXPECT_EQ(animation.textures[2]->width(), 6);
    EXPECT_EQ(animation.width, 6) << "the size of the last one made";
    EXPECT_EQ(animation.frameTimes, (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

// Each case loads a fresh manager so the readable request of one case cannot affect the next. A
// drawn-only set keeps no pixels. A readable request adds exactly width * height * 4 bytes of CPU
// copies, and later draws reuse that texture.
TEST(DocResManager, OnlyPicturesSomeoneReadsKeepTheirPixels) {
    struct Case {
        const char* name;
        FileLinkKey key;
        int width;
    };
    const Case cases[] = {{"embedded picture", kPicture, 8}, {"library picture", kLibraryPicture, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = load(storedManager(3), 3);
        const DS_ImageFileLink link(c.key);
        const TextureSet& drawn = l.manager->GetTextureSet(link);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn.Current()->lock().empty()) << "drawn only: no copy kept";
        const std::size_t copiesBefore = l.device->residentMemory().cpuCopies;

        const TextureSet& read = l.manager->GetReadableTextureSet(link);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.width, c.width);
        const auto pixels = read.Current()->lock();
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(c.width) * static_cast<std::size_t>(read.height) * 4);
        EXPECT_EQ(pixels[0], 200) << "the picture's own pixels";
        EXPECT_EQ(l.device->residentMemory().cpuCopies, copiesBefore + pixels.size());
        EXPECT_EQ(l.manager->GetTextureSet(link).Current(), read.Current()) << "drawing shares the readable one";
    }
}

// Id 6 is embedded, id 5 is not, and the path key was never stored, so only the first gives
// pixels.
TEST(DocResManager, LibraryResourcesComeFromWhatTheDocumentEmbeds) {
    auto l = load(storedManager(3), 3);
    // The library file is never loaded; the embedded copy serves.
    const TextureSet& set = l.manager->GetTextureSet(DS_ImageFileLink(6, u"common_res.dll"));
    ASSERT_FALSE(set.empty());
    EXPECT_EQ(set.width, 2);
    // Not embedded anywhere: an empty set, no error.
    EXPECT_TRUE(l.manager->GetTextureSet(DS_ImageFileLink(5, u"common_res.dll")).empty());
    // A picture path that is not embedded is never looked for on disk.
    EXPECT_TRUE(l.manager->GetTextureSet(DS_ImageFileLink(FileLinkKey{u"/etc/passwd", 0})).empty());
}

// An unknown GUID has no texture, but asking for its render target creates a 512 x 512 one and
// returns the same record again. Calls are cleared first so only the copy from the stored picture
// for kGuid is counted.
TEST(DocResManager, GuidResourcesAndRenderTargets) {
    auto l = load(storedManager(3), 3);
    const Guid unknown{1, 2, 3, {}};
    EXPECT_EQ(l.manager->GetGuidTexture(unknown), nullptr);
    RenderTargetRecord& fresh = l.manager->GetRenderTarget(unknown);
    ASSERT_TRUE(fresh.Current());
    EXPECT_EQ(fresh.width, 512);
    EXPECT_EQ(fresh.height, 512);
    EXPECT_EQ(&fresh, &l.manager->GetRenderTarget(unknown));

    l.device->clearCalls();
    l.manager->GetRenderTarget(kGuid);
    EXPECT_EQ(l.device->callsOf(gfx::RecordedCall::Kind::CopyTexture).size(), 1u) << "starts from the stored picture";
}

// An unknown class gives no effect. Once the device accepts unregistered effects, a repeated
// request must return the same cached object.
TEST(DocResManager, EffectsAreOurOwnProgramsByClassName) {
    auto l = load(storedManager(3), 3);
    DS_HLSLEffectFile link(kEffect);
    EXPECT_EQ(l.manager->GetEffect(link, "NoSuchEffectClass"), nullptr);
    l.device->setAcceptUnregisteredEffects(true);
    auto effect = l.manager->GetEffect(link, "DS_SomeFX");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect, l.manager->GetEffect(link, "DS_SomeFX"));
}

// Writes one image entry whose PNG bytes are cut short, followed by zero frame times, which is the
// whole version 1 layout. Loading must still succeed and leave an empty texture set and a mesh
// with no vertices.
TEST(DocResManager, CorruptFilesLeaveEmptyEntries) {
    Bytes bytes;
    DS_IOF_W w(bytes);
    w.Write(std::int32_t{1});
    w.Write(kPicture.name);
    w.Write(static_cast<std::uint64_t>(kPicture.number));
    w.Write(std::int32_t{1});
    w.Write(embedded(u"lake.png", Bytes{0x89, 'P', 'N', 'G', 0, 0, 0}));
    w.Write(std::int32_t{0});
    auto l = load(bytes, 1);
    EXPECT_TRUE(l.manager->GetTextureSet(DS_ImageFileLink(kPicture)).empty());
    EXPECT_EQ(l.manager->GetMesh(DS_MeshFile(kPicture)).vertexCount, 0u);

    // A count the rest cannot hold is refused before anything is allocated.
    Bytes huge;
    // Only the count is written, so nothing can back the 0x7FFFFFFF entries.
    DS_IOF_W h(huge);
    h.Write(std::int32_t{0x7FFFFFFF});
    EXPECT_THROW(load(huge, 1), LoadError);
}

// Every version must write back exactly the bytes it was read from.
TEST(DocResManager, WritesWhatItRead) {
    for (int version : {1, 2, 3}) {
        const Bytes stored = storedManager(version);
        auto l = load(stored, version);
        Bytes written;
        DS_IOF_W w(written);
        BinaryArchive ar(w);
        l.manager->transfer(ar, version);
        EXPECT_EQ(written, stored) << "version " << version;
    }
}

// The same text, font and box return the same texture, and a different box returns a new one.
// Eight requests for boxes of 1 << 20 must make at least one texture but not all eight. A manager
// without a device makes none.
TEST(DocResManager, TextPicturesAreMadeOncePerRequestAndWithinABudget) {
    gfx::RecordingDevice device;
    DS_DocResManager manager(&device);
    const gfx::FontSpec font{-16, 400, false, "Arial"};
    const auto first = manager.GetTextPicture("Evening", font, 0, 0);
    ASSERT_NE(first.texture, nullptr);
    EXPECT_GT(first.width, first.height) << "one line of words";
    EXPECT_EQ(manager.GetTextPicture("Evening", font, 0, 0).texture, first.texture) << "the same request";
    EXPECT_NE(manager.GetTextPicture("Evening", font, 200, 40).texture, first.texture) << "another box";

    // Texts asking for the largest boxes use up the budget; later ones stay blank.
    int made = 0;
    for (int k = 0; k < 8; ++k)
        if (manager.GetTextPicture("big " + std::to_string(k), font, 1 << 20, 1 << 20).texture) ++made;
    EXPECT_GE(made, 1);
    EXPECT_LT(made, 8);

    DS_DocResManager withoutDevice;
    EXPECT_EQ(withoutDevice.GetTextPicture("Evening", font, 0, 0).texture, nullptr);
}

} // namespace
} // namespace corvanne
