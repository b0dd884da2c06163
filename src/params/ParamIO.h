#pragma once
// How parameters are stored inside records: only values, never controls or derived values.
// Each `field` function both reads and writes (see document/Archive.h); readers assign with
// SetIfChanged so that derived values and bindings follow.

#include <cstdint>
#include <string_view>

#include "document/Archive.h"
#include "params/Colour.h"
#include "params/MediaParam.h"
#include "params/Path.h"
#include "params/Shapes.h"

namespace corvanne {

template <class T>
concept ArchivePrimitive = requires(Archive& ar, std::string_view name, T& value) {
    ar.io(name, value);
};

// Plain values.
template <ArchivePrimitive T> void field(Archive& ar, std::string_view name, T& value) { ar.io(name, value); }

// int, unsigned, float, string and point parameters, and everything built on them (scaled integers,
// times, speeds, counters, colours, directions, a sector's centre).
template <class T> void field(Archive& ar, std::string_view name, MediaParamTB<T>& param) {
    T value = param.Get();
    ar.io(name, value);
    if (ar.reading()) param.SetIfChanged(value);
}

// Vectors: x, y, z.
void field(Archive& ar, std::string_view name, MediaParamTB<Vec3>& param);
// Vectors of which the holder stores x and y only; z keeps its value.
void fieldXY(Archive& ar, std::string_view name, MediaParamTB<Vec3>& param);
// Height, weight, italic, face name.
void field(Archive& ar, std::string_view name, MediaParamTB<FontData>& param);
// Twelve floats: corners 0 to 3, each x, y, z.
void field(Archive& ar, std::string_view name, MediaQuad& quad);
// Six signed integers: left, right, top, bottom and the holder's two.
void field(Archive& ar, std::string_view name, MediaRectangle& rectangle);
// Hue, saturation, brightness, then the four derived floats, all stored as they are.
void field(Archive& ar, std::string_view name, SmartColorHSB& colour);
// Version, x, y, z, duration, then zoom from version 1 on.
void field(Archive& ar, std::string_view name, DX_CamPathPnt& point);
// A count, then the points.
void field(Archive& ar, std::string_view name, SmartPath<PolygonalChain>& path);
void field(Archive& ar, std::string_view name, SmartPath<CameraChain>& path);

} // namespace corvanne
