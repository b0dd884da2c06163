/*
 * Holds the document's embedded files under their link keys and turns them, on demand, into device
 * textures, meshes, effects, text pictures and render targets. Each result is cached in a map so
 * that asking again returns the same object. transfer reads the stored sections in a fixed order:
 * image files and frame times, then library files from version 2 and GUID resources from version
 * 3. Textures for image files and GUID resources are built while reading; everything else is built
 * on first request. readableKeys_ decides whether textures are lockable, library textures are
 * shared through libraryTextures_, and device loss and reset drop and refill the render targets.
 */
#include "resources/DocResManager.h"

#include "gfx/codecs/ImageDecoder.h"
#include "gfx/codecs/MeshDecoder.h"

namespace corvanne {
namespace {

constexpr int kPersistentTargetSize = 512;
// Smallest stored forms, for refusing counts the document cannot hold.
constexpr std::size_t kMinFileEntryBytes = 4 + 8 + 4;    // empty name, number, file count
constexpr std::size_t kMinFileDataBytes = 4 + 4 + 4 + 4; // id, empty library, size, empty name
constexpr std::size_t kMinGuidEntryBytes = 4 + 4 + 1 + 8;

// Lets Files return a reference for a key it does not hold, without inserting one.
const std::vector<DS_FileData> kNoFiles;

// A map of key -> files, stored as a counted list of (name, number, counted files).
void transferFileMap(Archive& ar, std::string_view name, std::map<FileLinkKey, std::vector<DS_FileData>>& map) {
    // The map is copied into a list so that writing and reading take the same path; writing gives
    // the entries in key order.
    std::vector<std::pair<FileLinkKey, std::vector<DS_FileData>>> entries(map.begin(), map.end());
    transferList(ar, name, entries, kMinFileEntryBytes, [](Archive& a, auto& entry) {
        transferKey(a, entry.first);
        transferList(a, "files", entry.second, kMinFileDataBytes, [](Archive& b, DS_FileData& f) { b.io("", f); });
    });
    if (ar.reading()) {
        map.clear();
        // A key stored twice keeps its last files, as a map assignment does.
        for (auto& [key, files] : entries) map[key] = std::move(files);
    }
}

} // namespace

bool IsLibraryKey(const FileLinkKey& key) {
    // The extension runs from the last dot and keeps the dot. Only ASCII capitals are lowered, so
    // "fx.DLL" matches while "dll", which has no dot, does not.
    const auto dot = key.name.rfind(u'.');
    ds_string extension = dot == ds_string::npos ? ds_string() : key.name.substr(dot);
    for (auto& c : extension)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return extension == u".dll" || key.name.empty();
}

DS_DocResManager::DS_DocResManager(gfx::Device* device) : device_(device) {
    // The listener is what calls onDeviceLost and onDeviceReset. The destructor removes it, and a
    // null device skips both steps.
    if (device_) device_->addListener(this);
}

DS_DocResManager::~DS_DocResManager() {
    if (device_) device_->removeListener(this);
}

void DS_DocResManager::transfer(Archive& ar, int version) {
    transferFileMap(ar, "imageFiles", imageFiles_);

    std::vector<std::pair<FileLinkKey, std::vector<float>>> times(frameTimes_.begin(), frameTimes_.end());
    transferList(ar, "frameTimes", times, kMinFileEntryBytes, [](Archive& a, auto& entry) {
        transferKey(a, entry.first);
        transferList(a, "times", entry.second, 4, [](Archive& b, float& t) { b.io("", t); });
    });
    // Frame times are filled before the textures because buildImageTextures copies them from
    // frameTimes_.
    if (ar.reading()) {
        frameTimes_.clear();
        for (auto& [key, list] : times) frameTimes_[key] = std::move(list);
        for (const auto& [key, entryFiles] : imageFiles_) {
            // Image files replace whatever files_ held for the key.
            files_[key] = entryFiles;
            buildImageTextures(key);
        }
    }
    if (version < 2) return;

    transferFileMap(ar, "libraryFiles", libraryFiles_);
    if (ar.reading())
        for (const auto& [key, entryFiles] : libraryFiles_) files_.try_emplace(key, entryFiles);
    if (version < 3) return;

    std::vector<std::pair<Guid, GuidResource>> guids(guidResources_.begin(), guidResources_.end());
    transferList(ar, "guidResources", guids, kMinGuidEntryBytes, [](Archive& a, auto& entry) {
        transferGuid(a, "guid", entry.first);
        a.io("name", entry.second.name);
        a.io("flag", entry.second.flag);
        a.io("file", entry.second.file);
    });
    if (ar.reading()) {
        guidResources_.clear();
        for (auto& [guid, resource] : guids) {
            // Without a device nothing is decoded. A picture that fails to decode leaves a null
            // slot, so GetGuidTexture finds the GUID but no texture.
            if (device_) {
                const auto decoded = gfx::decodeImage(resource.file.data);
                // Lockable: screen effects read their mask's pixels to find the area they can change.
                guidTextures_[guid] =
                    decoded.ok() ? device_->createTexture(decoded.image, gfx::TextureUsage::Managed, 1, true) : nullptr;
            }
            // Moved only after decoding, which reads resource.file.data.
            guidResources_[guid] = std::move(resource);
        }
    }
}

std::shared_ptr<gfx::Texture> DS_DocResManager::textureFromFile(const DS_FileData& file, bool lockable, int& width,
                                                                int& height) {
    // Reset first so that every return leaves width and height at zero when no texture comes back.
    width = height = 0;
    if (!device_) return nullptr;
    // A library resource is shared by every key that names it.
    const bool library = file.name.empty();
    const auto libraryKey = std::make_pair(file.library, file.resourceId);
    std::shared_ptr<gfx::Texture> shared;
    if (library)
        if (auto it = libraryTextures_.find(libraryKey); it != libraryTextures_.end() && it->second)
            shared = it->second;
    // Files that are not embedded are never looked for on disk: a document uses what it carries.
    // Without the file a shared texture serves as it is, even where a lockable one was wanted.
    if (shared && (!lockable || shared->desc().lockable || file.data.empty())) {
        width = shared->width();
        height = shared->height();
        return shared;
    }
    if (file.data.empty()) return nullptr;
    const auto decoded = gfx::decodeImage(file.data);
    if (!decoded.ok()) return nullptr;
    width = decoded.image.width;
    height = decoded.image.height;
    auto texture = device_->createTexture(decoded.image, gfx::TextureUsage::Managed, 1, lockable);
    // Only library textures are cached here; picture textures live in their key's TextureSet.
    if (library) libraryTextures_[libraryKey] = texture;
    return texture;
}

void DS_DocResManager::buildImageTextures(const FileLinkKey& key) {
    // operator[] inserts an empty file list for a key it did not know, which gives an empty set.
    const auto& keyFiles = files_[key];
    TextureSet& set = textureSets_[key];
    // One slot per file: a file that fails to decode leaves a null slot, so frame indices still
    // line up with the files.
    set.textures.assign(keyFiles.size(), nullptr);
    for (std::size_t i = 0; i < keyFiles.size(); ++i) {
        int width = 0, height = 0;
        set.textures[i] = textureFromFile(keyFiles[i], readableKeys_.count(key) > 0, width, height);
        if (set.textures[i]) {
            // The size comes from the last file that decoded: 200 wide by 100 high gives an aspect
            // of 0.5.
            set.width = width;
            set.height = height;
            set.aspect = width > 0 ? static_cast<float>(height) / static_cast<float>(width) : 1.0f;
        }
    }
    if (keyFiles.size() > 1)
        if (auto it = frameTimes_.find(key); it != frameTimes_.end()) set.frameTimes = it->second;
}

FileLinkKey DS_DocResManager::AddEmbeddedImage(std::vector<DS_FileData> files, std::vector<float> frameTimes) {
    // A key with an empty name would be taken for a library resource.
    DS_FileData named = files.empty() ? DS_FileData{} : files.front();
    named.resourceId = 0;
    if (named.name.empty()) named.name = u"embedded";
    const FileLinkKey key = DS_FileLink3(named).Key();
    files_[key] = std::move(files);
    frameTimes_[key] = std::move(frameTimes);
    buildImageTextures(key);
    return key;
}

const TextureSet& DS_DocResManager::GetTextureSet(const DS_FileLink3& link) {
    const FileLinkKey& key = link.Key();
    TextureSet& set = textureSets_[key];
    // A set counts as made once its vector is filled, even if every slot is null.
    if (!set.textures.empty()) return set;
    // Library resources not embedded under their own key come from what the document embeds
    // for that (library, id); a picture path that is not embedded yields nothing.
    auto& keyFiles = files_[key];
    if (IsLibraryKey(key)) {
        DS_FileData file;
        file.resourceId = static_cast<std::int32_t>(key.number);
        file.library = key.name;
        // The placeholder carries only the library and the id, and its empty name makes
        // textureFromFile treat it as a library resource. For example, key ("fx.dll", 7) gives
        // library "fx.dll" and id 7.
        if (keyFiles.empty()) keyFiles.push_back(file);
        int width = 0, height = 0;
        // The stored file is used when it has data; otherwise the placeholder, which can only find
        // an already shared texture. On failure the set stays empty and the next call tries again.
        if (auto texture = textureFromFile(keyFiles.front().data.empty() ? file : keyFiles.front(),
                                           readableKeys_.count(key) > 0, width, height)) {
            set.textures = {texture};
            set.width = width;
            set.height = height;
            set.aspect = width > 0 ? static_cast<float>(height) / static_cast<float>(width) : 1.0f;
        }
    }
    return set;
}

const TextureSet& DS_DocResManager::GetReadableTextureSet(const DS_FileLink3& link) {
    const FileLinkKey& key = link.Key();
    // insert reports true only the first time a key is asked for, so a set is rebuilt at most
    // once.
    if (readableKeys_.insert(key).second) {
        // Made without copies so far: made again, with them, the way they were made.
        TextureSet& set = textureSets_[key];
        if (!set.textures.empty()) {
            if (IsLibraryKey(key))
                set.textures.clear(); // GetTextureSet makes it again below
            else
                buildImageTextures(key);
        }
    }
    return GetTextureSet(link);
}

const TextureSet& DS_DocResManager::GetLibraryTextureSequence(const DS_FileLink3& link) {
    // Sequences come from resource libraries, which are never loaded; a document that embeds
    // the frames under the key still plays them.
    const FileLinkKey& key = link.Key();
    TextureSet& set = textureSets_[key];
    // Unlike GetTextureSet, this never makes a placeholder. A key without files gives an empty
    // set, and it is tried again on every call.
    if (set.textures.empty() && files_.count(key) && !files_[key].empty()) buildImageTextures(key);
    return set;
}

std::shared_ptr<gfx::Effect> DS_DocResManager::GetEffect(const DS_FileLink3& link, std::string_view effectClass) {
    auto key = std::make_pair(link.Key(), std::string(effectClass));
    auto it = effects_.find(key);
    if (it == effects_.end()) {
        // The stored effect bytes are never run: each class has its own program.
        it = effects_.emplace(std::move(key), device_ ? device_->createEffect(effectClass) : nullptr).first;
    }
    return it->second;
}

const gfx::MeshBuffers& DS_DocResManager::GetMesh(const DS_FileLink3& link) {
    gfx::MeshBuffers& mesh = meshes_[link.Key()];
    // A mesh that failed to build still has no vertices, so the build is tried again on every
    // call.
    if (mesh.vertexCount == 0 && device_) {
        const auto& keyFiles = Files(link.Key());
        if (!keyFiles.empty()) {
            const auto decoded = gfx::decodeXMesh(keyFiles.front().data);
            if (decoded.ok()) mesh = device_->createMesh(decoded.mesh);
        }
    }
    return mesh;
}

std::shared_ptr<gfx::Texture>& DS_DocResManager::GetGuidTexture(const Guid& guid) { return guidTextures_[guid]; }

DS_DocResManager::TextPicture DS_DocResManager::GetTextPicture(std::string_view utf8, const gfx::FontSpec& font,
                                                               int boxWidth, int boxHeight) {
    if (!device_) return {};
    // The key holds every input to the picture. The NUL byte ends the face name before the text,
    // so height 16, weight 400, upright, box 200x50, face "Sans" and text "Hi" give
    // "16,400,n,200x50,Sans", NUL, then "Hi".
    std::string key = std::to_string(font.height) + ',' + std::to_string(font.weight) + ',' +
                      (font.italic ? "i," : "n,") + std::to_string(boxWidth) + 'x' + std::to_string(boxHeight) + ',' +
                      font.face + '\0';
    key.append(utf8);
    if (auto it = textPictures_.find(key); it != textPictures_.end()) return it->second;
    if (!textRasterizer_) textRasterizer_ = std::make_unique<gfx::TextRasterizer>();
    TextPicture picture;
    // The budget is 33,554,432 pixels, which two 4096 x 4096 pictures fill exactly. A picture
    // refused for the budget, or one that failed, is cached as empty and never drawn again.
    if (textPixelsMade_ < kTextPixelBudget) {
        const gfx::RasterizedText text = textRasterizer_->rasterize(utf8, font, boxWidth, boxHeight);
        const std::int64_t pixels = std::int64_t{text.image.width} * text.image.height;
        if (text.ok() && pixels > 0 && textPixelsMade_ + pixels <= kTextPixelBudget) {
            picture = {device_->createTexture(text.image), text.image.width, text.image.height};
            textPixelsMade_ += pixels;
        }
    }
    textPictures_.emplace(std::move(key), picture);
    return picture;
}

void DS_DocResManager::fillRenderTarget(const Guid& guid, RenderTargetRecord& record) {
    // Both targets are made new, and only target 0 receives the stored picture. If it cannot be
    // made, width and height keep their old values, which are zero after a device loss.
    record.targets[0] = device_->createRenderTarget(kPersistentTargetSize, kPersistentTargetSize);
    record.targets[1] = device_->createRenderTarget(kPersistentTargetSize, kPersistentTargetSize);
    record.current = 0;
    if (!record.targets[0]) return;
    record.width = record.targets[0]->width();
    record.height = record.targets[0]->height();
    if (auto it = guidTextures_.find(guid); it != guidTextures_.end() && it->second)
        device_->copyTexture(it->second, record.targets[0]);
}

RenderTargetRecord& DS_DocResManager::GetRenderTarget(const Guid& guid) {
    auto [it, inserted] = renderTargets_.try_emplace(guid);
    // Without a device the record stays empty for good, because it is made only when first
    // inserted.
    if (inserted && device_) fillRenderTarget(guid, it->second);
    return it->second;
}

const std::vector<DS_FileData>& DS_DocResManager::Files(const FileLinkKey& key) const {
    auto it = files_.find(key);
    return it == files_.end() ? kNoFiles : it->second;
}

void DS_DocResManager::onDeviceLost() {
    // Releasing the targets here means anything painted into them since they were made is lost.
    for (auto& [guid, record] : renderTargets_) record = {};
}

void DS_DocResManager::onDeviceReset() {
    // Every record starts again from its stored picture.
    for (auto& [guid, record] : renderTargets_) fillRenderTarget(guid, record);
}

} // namespace corvanne
