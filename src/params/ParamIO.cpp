/*
 * Transfers composite parameters to and from records. Each function copies the current value into
 * a local, passes it through the archive under named groups or lists, and assigns it back with
 * SetIfChanged only when the archive is reading, so one body serves both directions and its order
 * of calls fixes the stored layout. Paths go through pathField, which handles a count and then
 * each point through that point's own field overload, rebuilding the path when reading.
 */
#include "params/ParamIO.h"

namespace corvanne {
namespace {

// Passed to beginList as the smallest size one stored point takes.
constexpr std::size_t kStoredPointBytes = 12;       // x, y, z
// 4 for the version, 12 for x, y and z, and 4 for the duration; zoom is left out because a version
// 0 point has none.
constexpr std::size_t kStoredCameraPointBytes = 20; // version, x, y, z, duration
// Written as is; when reading, the stored version replaces it.
constexpr std::int32_t kCameraPointVersion = 1;

void vectorFields(Archive& ar, Vec3& v, bool withZ) {
    ar.io("x", v.x);
    ar.io("y", v.y);
    // Without z the reader leaves v.z as it was, which is how fieldXY keeps z.
    if (withZ) ar.io("z", v.z);
}

void vectorParam(Archive& ar, std::string_view name, MediaParamTB<Vec3>& param, bool withZ) {
    Vec3 value = param.Get();
    ar.beginGroup(name);
    vectorFields(ar, value, withZ);
    ar.endGroup();
    if (ar.reading()) param.SetIfChanged(value);
}

template <class Chain, class ReadPoint>
void pathField(Archive& ar, std::string_view name, SmartPath<Chain>& path, std::size_t minPointBytes) {
    using Point = typename Chain::Point;
    // The count comes from the path when writing and from the record when reading.
    const auto count = ar.beginList(name, static_cast<std::uint32_t>(path.Count()), minPointBytes);
    // Cleared first so the points read replace the old ones instead of being added after them.
    if (ar.reading()) path.Clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        ar.beginElement();
        if (ar.reading()) {
            auto point = std::make_shared<Point>();
            field(ar, "", *point);
            // Each point read becomes a new shared point, and each Append notifies the path's
            // controls.
            path.Append(std::move(point));
        } else {
            field(ar, "", path.At(i));
        }
        ar.endElement();
    }
    ar.endList();
}

} // namespace

void field(Archive& ar, std::string_view name, MediaParamTB<Vec3>& param) { vectorParam(ar, name, param, true); }

void fieldXY(Archive& ar, std::string_view name, MediaParamTB<Vec3>& param) { vectorParam(ar, name, param, false); }

void field(Archive& ar, std::string_view name, MediaParamTB<FontData>& param) {
    FontData font = param.Get();
    // The weight is stored unsigned and converted back once the group is done.
    auto weight = static_cast<std::uint32_t>(font.weight);
    ar.beginGroup(name);
    ar.io("height", font.height);
    ar.io("weight", weight);
    ar.io("italic", font.italic);
    ar.io("faceName", font.faceName);
    ar.endGroup();
    font.weight = static_cast<std::int32_t>(weight);
    if (ar.reading()) param.SetIfChanged(font);
}

void field(Archive& ar, std::string_view name, MediaQuad& quad) {
    ar.beginGroup(name);
    static constexpr std::string_view kCornerNames[] = {"corner0", "corner1", "corner2", "corner3"};
    // The loop depends on kCornerNames having one name for each corner.
    for (std::size_t i = 0; i < quad.corners.size(); ++i) field(ar, kCornerNames[i], quad.corners[i]);
    ar.endGroup();
}

void field(Archive& ar, std::string_view name, MediaRectangle& rectangle) {
    ar.beginGroup(name);
    field(ar, "left", rectangle.left);
    field(ar, "right", rectangle.right);
    field(ar, "top", rectangle.top);
    field(ar, "bottom", rectangle.bottom);
    field(ar, "extra1", rectangle.extra1);
    field(ar, "extra2", rectangle.extra2);
    ar.endGroup();
}

void field(Archive& ar, std::string_view name, SmartColorHSB& colour) {
    std::uint32_t hue = colour.hue.Get(), saturation = colour.saturation.Get(), brightness = colour.brightness.Get();
    ar.beginGroup(name);
    ar.io("hue", hue);
    ar.io("saturation", saturation);
    ar.io("brightness", brightness);
    if (ar.reading()) {
        // The stored floats win; this only fills them where a hand-written scene leaves them out.
        colour.hue.Store(hue);
        colour.saturation.Store(saturation);
        colour.brightness.Store(brightness);
        // Recompute runs before red to alpha are handled, so stored values overwrite the
        // recomputed ones.
        colour.Recompute();
    }
    ar.io("red", colour.red);
    ar.io("green", colour.green);
    ar.io("blue", colour.blue);
    ar.io("alpha", colour.alpha);
    ar.endGroup();
}

void field(Archive& ar, std::string_view name, DX_CamPathPnt& point) {
    std::int32_t version = kCameraPointVersion;
    Vec3 position = point.Get();
    ar.beginGroup(name);
    ar.io("version", version);
    vectorFields(ar, position, true);
    field(ar, "duration", point.duration);
    // A stored version of 0 reads no zoom, and zoom keeps its current value.
    if (version > 0) field(ar, "zoom", point.zoom);
    ar.endGroup();
    if (ar.reading()) point.SetIfChanged(position);
}

void field(Archive& ar, std::string_view name, SmartPath<PolygonalChain>& path) {
    pathField<PolygonalChain, void>(ar, name, path, kStoredPointBytes);
}

void field(Archive& ar, std::string_view name, SmartPath<CameraChain>& path) {
    pathField<CameraChain, void>(ar, name, path, kStoredCameraPointBytes);
}

} // namespace corvanne
