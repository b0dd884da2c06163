#pragma once
// The document's resources: every file the document embeds, by link key, and the device objects
// made from them. Items name resources through file links; every request for the same key returns
// the same objects. Files on disk and resource libraries are never opened: a document can only
// use what it carries.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/Guid.h"
#include "document/Record.h"
#include "gfx/Device.h"
#include "gfx/text/TextRasterizer.h"
#include "resources/FileLink.h"

namespace corvanne {

// True for a key that names a resource of a library (a .dll, or no file name at all) rather than a
// picture.
bool IsLibraryKey(const FileLinkKey& key);

// The textures of one key (several for an animation), with the size of the last one made.
struct TextureSet {
    std::vector<std::shared_ptr<gfx::Texture>> textures;
    std::vector<float> frameTimes; // only for keys of more than one file
    int width = 0;                 // of the source image
    int height = 0;
    float aspect = 1.0f; // height / width
    // Animating objects keep a copy of the set and advance these in their copy.
    std::size_t frame = 0;
    double lastFrameChange = 0;

    bool empty() const { return textures.empty() || !textures.front(); }
    const std::shared_ptr<gfx::Texture>& Current() const { return textures.at(frame % textures.size()); }
    // The current frame, or null for a set the document left empty.
    std::shared_ptr<gfx::Texture> CurrentOrNull() const {
        return textures.empty() ? nullptr : textures[frame % textures.size()];
    }
};

// Two targets that a generator paints into across frames, starting from a stored picture.
struct RenderTargetRecord {
    std::shared_ptr<gfx::Texture> targets[2];
    int current = 0;
    gfx::RenderTargetBinding saved;
    int width = 0;
    int height = 0;

    const std::shared_ptr<gfx::Texture>& Current() const { return targets[current]; }
};

class DS_DocResManager : public DS_IOF_Item, private gfx::DeviceListener {
public:
    CORVANNE_RECORD(DS_DocResManager, 3)

    // `device` may be null: files are then kept but no device objects are made (tools, tests).
    explicit DS_DocResManager(gfx::Device* device = nullptr);
    ~DS_DocResManager() override;
    DS_DocResManager(const DS_DocResManager&) = delete;
    DS_DocResManager& operator=(const DS_DocResManager&) = delete;

    // Reads or writes the stored maps; reading also makes the textures of the embedded pictures.
    void transfer(Archive& ar, int version) override;

    // Never fails; the set is empty when the key names no embedded picture.
    const TextureSet& GetTextureSet(const DS_FileLink3& link);
    // The same set with lockable textures, for whoever reads the pixels. Textures are made without
    // a CPU copy unless their key was asked for here; a set already made without is made again.
    const TextureSet& GetReadableTextureSet(const DS_FileLink3& link);
    // A texture sequence stored as one library resource. Resource libraries are never loaded, so
    // this gives what the document embeds under the key.
    const TextureSet& GetLibraryTextureSequence(const DS_FileLink3& link);
    // The effect for `effectClass` (our own program for that class), made once per key and class.
    // Null when no program is registered under the class name.
    std::shared_ptr<gfx::Effect> GetEffect(const DS_FileLink3& link, std::string_view effectClass);
    // The key's mesh, built from its first embedded file on first use; empty on failure.
    const gfx::MeshBuffers& GetMesh(const DS_FileLink3& link);
    // The texture slot of a GUID resource; an unknown GUID gets an empty slot.
    std::shared_ptr<gfx::Texture>& GetGuidTexture(const Guid& guid);
    // Two 512 x 512 targets for the GUID, made on first use and filled from its stored picture.
    RenderTargetRecord& GetRenderTarget(const Guid& guid);
    // A picture of a text drawn here, for texts whose document holds none: white, the glyphs'
    // coverage in alpha, box x box (the text's own size when a side is <= 0). The same request
    // gives the same texture. Null without a device or when no font can be opened.
    struct TextPicture {
        std::shared_ptr<gfx::Texture> texture;
        int width = 0;
        int height = 0;
    };
    TextPicture GetTextPicture(std::string_view utf8, const gfx::FontSpec& font, int boxWidth, int boxHeight);

    // Registers pictures an item carried inline (old layouts) under a new key of their own and
    // makes their textures; the key is not written back with the manager, the item keeps them.
    FileLinkKey AddEmbeddedImage(std::vector<DS_FileData> files, std::vector<float> frameTimes = {});

    // The embedded files of a key (empty when none).
    const std::vector<DS_FileData>& Files(const FileLinkKey& key) const;
    gfx::Device* Device() const { return device_; }

private:
    struct GuidResource {
        ds_string name;
        bool flag = false;
        DS_Blob file;
    };
    void onDeviceLost() override;
    void onDeviceReset() override;
    void fillRenderTarget(const Guid& guid, RenderTargetRecord& record);
    std::shared_ptr<gfx::Texture> textureFromFile(const DS_FileData& file, bool lockable, int& width, int& height);
    void buildImageTextures(const FileLinkKey& key);

    gfx::Device* device_;
    std::map<FileLinkKey, std::vector<DS_FileData>> files_;
    std::map<FileLinkKey, std::vector<float>> frameTimes_;
    std::map<FileLinkKey, TextureSet> textureSets_;
    std::set<FileLinkKey> readableKeys_; // keys whose textures keep their pixels
    std::map<FileLinkKey, gfx::MeshBuffers> meshes_;
    std::map<std::pair<FileLinkKey, std::string>, std::shared_ptr<gfx::Effect>, std::less<>> effects_;
    std::map<Guid, std::shared_ptr<gfx::Texture>> guidTextures_;
    std::map<Guid, RenderTargetRecord> renderTargets_;
    // Library textures are shared across keys by (library, resource id).
    std::map<std::pair<ds_string, std::int32_t>, std::shared_ptr<gfx::Texture>> libraryTextures_;
    // Kept as read so that writing gives the same document back.
    std::map<FileLinkKey, std::vector<DS_FileData>> imageFiles_;
    std::map<FileLinkKey, std::vector<DS_FileData>> libraryFiles_;
    std::map<Guid, GuidResource> guidResources_;
    // Made on the first text that needs it: opening fontconfig costs tens of milliseconds.
    std::unique_ptr<gfx::TextRasterizer> textRasterizer_;
    std::map<std::string, TextPicture, std::less<>> textPictures_;
    // Every text may ask for a 4096 x 4096 box; past this many pixels in all, texts stay blank.
    static constexpr std::int64_t kTextPixelBudget = 32 * 1024 * 1024;
    std::int64_t textPixelsMade_ = 0;
};

} // namespace corvanne
