#pragma once
// Shape parameters of emitters and views: a quadrilateral area, a rectangle, a direction, a sector of
// directions, and a font.

#include <array>
#include <cstdint>

#include "document/DsString.h"
#include "params/MediaParam.h"
#include "params/Vector3.h"

namespace corvanne {

// Four corners in picture pixels: (x0, y0), (x0, y1), (x1, y0), (x1, y1) when built from a centre.
class MediaQuad : public MediaParam {
public:
    void SetFromCentre(const Vec3& centre, float width, float height);
    // Uniform in the box spanned by corners 0 and 3; draws y first, then x; z is 0.
    Vec3 RandomPoint() const;

    std::array<MediaParamTB<Vec3>, 4> corners;
};

// Left, right, top and bottom in picture pixels, and two integers whose meaning belongs to the holder.
class MediaRectangle : public MediaParam {
public:
    // Bounds included.
    bool ContainsPicturePoint(float x, float y) const;

    MediaParamT<std::int32_t> left;
    MediaParamT<std::int32_t> right;
    MediaParamT<std::int32_t> top;
    MediaParamT<std::int32_t> bottom;
    MediaParamTB<std::int32_t> extra1;
    MediaParamTB<std::int32_t> extra2;
};

// An angle in degrees with its unit vectors. The vectors follow the angle given at construction or
// copy, not later changes: runtime objects are copies made after reading. Screen movers use
// (x, -y) of `direction` so that 90 degrees points up.
class MediaDirection : public MediaParamT<std::uint32_t> {
public:
    explicit MediaDirection(std::uint32_t degrees = 0);
    MediaDirection(const MediaDirection& other);
    MediaDirection& operator=(const MediaDirection& other);

    const std::array<float, 4>& Direction() const { return direction_; }
    const std::array<float, 4>& Across() const { return across_; }

    ParamBindingList bindings;

private:
    void computeVectors();
    std::array<float, 4> direction_{};
    std::array<float, 4> across_{};
};

// A centre angle (the value) and a half-width, both in degrees.
class MediaSector : public MediaParamT<std::uint32_t> {
public:
    using MediaParamT<std::uint32_t>::MediaParamT;

    // A unit vector at centre +- a random part of spread, with 0 degrees pointing right and 90 up
    // on the screen: (cos a, -sin a, 0).
    Vec3 RandomDirection() const;

    MediaParamT<std::uint32_t> spread;
};

struct FontData {
    std::int32_t height = 32;
    std::int32_t weight = 700;
    std::int32_t italic = 0;
    ds_string faceName = u"Arial";

    bool operator==(const FontData&) const = default;
};

class FontMediaParam : public MediaParamT<FontData> {
public:
    using MediaParamT<FontData>::MediaParamT;
};

} // namespace corvanne
