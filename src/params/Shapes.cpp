/*
 * Works out the geometry of shape parameters: quad corners from a centre, rectangle containment, a
 * direction's unit vectors, and random points and directions. The random values come from the
 * scene's shared generator, so the order of draws changes the values that later calls get.
 */
#include "params/Shapes.h"

#include <cmath>

#include "base/Angles.h"
#include "params/Random.h"

namespace corvanne {

void MediaQuad::SetFromCentre(const Vec3& c, float width, float height) {
    const float halfW = width / 2, halfH = height / 2;
    // Centre (100, 50), width 20, height 10 gives (90, 45), (90, 55), (110, 45), (110, 55).
    corners[0].SetIfChanged({c.x - halfW, c.y - halfH, c.z});
    corners[1].SetIfChanged({c.x - halfW, c.y + halfH, c.z});
    corners[2].SetIfChanged({c.x + halfW, c.y - halfH, c.z});
    corners[3].SetIfChanged({c.x + halfW, c.y + halfH, c.z});
}

// Only corners 0 and 3 are used, and the draws take y first, then x.
Vec3 MediaQuad::RandomPoint() const {
    const Vec3& low = corners[0].Get();
    const Vec3& high = corners[3].Get();
    const float y = RandomRange(low.y, high.y);
    const float x = RandomRange(low.x, high.x);
    return {x, y, 0.0f};
}

bool MediaRectangle::ContainsPicturePoint(float x, float y) const {
    return static_cast<float>(left.Get()) <= x && x <= static_cast<float>(right.Get()) &&
           static_cast<float>(top.Get()) <= y && y <= static_cast<float>(bottom.Get());
}

MediaDirection::MediaDirection(std::uint32_t degrees) : MediaParamT<std::uint32_t>(degrees) { computeVectors(); }

MediaDirection::MediaDirection(const MediaDirection& other) : MediaParamT<std::uint32_t>(other) { computeVectors(); }

MediaDirection& MediaDirection::operator=(const MediaDirection& other) {
    MediaParamT<std::uint32_t>::operator=(other);
    computeVectors();
    return *this;
}

// At 90 degrees, direction is about (0, 1) and across is about (-1, 0).
void MediaDirection::computeVectors() {
    const float a = static_cast<float>(Get()) * kDegreesToRadians;
    direction_ = {std::cos(a), std::sin(a), 0.0f, 0.0f};
    across_ = {-std::sin(a), std::cos(a), 0.0f, 0.0f};
}

Vec3 MediaSector::RandomDirection() const {
    const float s = static_cast<float>(spread.Get());
    const float a = static_cast<float>(Get()) + RandomRange(-s, s);
    // Mirrored so that a = 90 gives 270 degrees, which is about (0, -1), up on the screen. With a
    // spread of 10, a lies between 80 and 100.
    const float rotation = (360.0f - a) * kDegreesToRadians;
    return {std::cos(rotation), std::sin(rotation), 0.0f};
}

} // namespace corvanne
