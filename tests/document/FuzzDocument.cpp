// Feeds arbitrary bytes through the stream, the record framing and the parameter readers.
// The first byte picks what to read; every failure must be a LoadError.

#include <cstddef>
#include <cstdint>

#include "document/JsonArchive.h"
#include "document/LoadError.h"
#include "document/Record.h"
#include "params/ParamIO.h"
#include "params/Rates.h"

namespace corvanne {
namespace {

class FuzzItem : public DS_IOF_Item {
public:
    CORVANNE_RECORD(FuzzItem, 2)
    void transfer(Archive& ar, int version) override {
        field(ar, "rect", rect);
        if (version > 1) field(ar, "path", path);
        transferRecordList(ar, "children", children, registry(), "fuzz");
    }
    static const ClassRegistry<FuzzItem>& registry() {
        static const ClassRegistry<FuzzItem> r = [] {
            ClassRegistry<FuzzItem> reg;
            ClassRegistrar<FuzzItem, FuzzItem>{reg};
            return reg;
        }();
        return r;
    }
    MediaRectangle rect;
    SmartPath<PolygonalChain> path;
    std::vector<DS_SafePtr<FuzzItem>> children;
};

void readEverything(Archive& ar) {
    ds_string text;
    DS_FileData file;
    DS_Blob blob;
    SmartColorHSB hsb;
    MediaQuad quad;
    FontMediaParam font;
    SmartPath<CameraChain> camera;
    TimeParam time;
    field(ar, "text", text);
    field(ar, "file", file);
    field(ar, "blob", blob);
    field(ar, "hsb", hsb);
    field(ar, "quad", quad);
    field(ar, "font", font);
    field(ar, "camera", camera);
    field(ar, "time", time);
}

} // namespace
} // namespace corvanne

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvanne;
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    try {
        if (data[0] & 1) {
            DS_SafePtr<FuzzItem> item;
            // Depth is bounded by the bytes: each nested record needs at least 8 of them.
            transferRecord(ar, "", item, FuzzItem::registry(), "fuzz");
            // Whatever loaded must write back and dump without trouble.
            std::vector<std::uint8_t> out;
            DS_IOF_W writer(out);
            BinaryArchive back(writer);
            transferRecord(back, "", item, FuzzItem::registry(), "fuzz");
            Json json;
            JsonWriteArchive dump(json);
            transferRecord(dump, "root", item, FuzzItem::registry(), "fuzz");
        } else {
            readEverything(ar);
        }
    } catch (const LoadError&) {}
    return 0;
}
