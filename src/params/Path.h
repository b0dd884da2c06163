#pragma once
// Paths: ordered lists of shared points placed on the picture. The camera travels along a path of
// camera points (each with a duration and a zoom); path animations move particles along plain ones.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "params/MediaParam.h"
#include "params/Vector3.h"

namespace corvanne {

// A point in picture pixels.
class DX_SmartPnt : public MediaParamT<Vec3> {
public:
    using MediaParamT<Vec3>::MediaParamT;
};

// A camera point: the leg that starts here lasts `duration` seconds and reaches `zoom` percent.
class DX_CamPathPnt : public DX_SmartPnt {
public:
    DX_CamPathPnt() = default;
    // Position from a plain point; duration and zoom take their defaults.
    explicit DX_CamPathPnt(const DX_SmartPnt& point) : DX_SmartPnt(point) {}

    MediaParamT<float> duration{5.0f};
    MediaParamT<std::uint32_t> zoom{100u};
};

// A list of shared points of type P. Appending notifies the path's controls.
template <class P> class Vrf_Path : public MediaParam {
public:
    using Point = P;

    std::size_t Count() const { return points_.size(); }
    // Removes the entry; a point shared elsewhere stays alive there.
    void Erase(std::size_t index) { points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(index)); }
    P& At(std::size_t index) const { return *points_.at(index); }
    const std::shared_ptr<P>& Shared(std::size_t index) const { return points_.at(index); }
    // Takes the point, appends it and tells every control but `source`.
    P& Append(std::shared_ptr<P> point, MediaControl* source = nullptr) {
        points_.push_back(std::move(point));
        Notify(source);
        return *points_.back();
    }
    void Clear() { points_.clear(); }

private:
    std::vector<std::shared_ptr<P>> points_;
};

using PolygonalChain = Vrf_Path<DX_SmartPnt>;

// A camera path that also takes plain points, turning them into camera points with default
// duration and zoom.
class CameraChain : public Vrf_Path<DX_CamPathPnt> {
public:
    DX_CamPathPnt& AppendPlain(const DX_SmartPnt& point, MediaControl* source = nullptr) {
        return Append(std::make_shared<DX_CamPathPnt>(point), source);
    }
};

template <class Chain> class SmartPath : public Chain {};

// Walks a polygonal chain back and forth: from A forward over A, B, C it visits B, C (turns), B, A
// (turns), B, ... The path needs at least two points.
class PathCursor {
public:
    explicit PathCursor(const SmartPath<PolygonalChain>* path = nullptr) : path_(path) {}

    // Index of the next point in the direction of travel.
    std::size_t Target() const { return backwards_ ? position_ - 1 : position_ + 1; }
    // Steps to the target point, turning at either end, and subtracts `distance` from Remaining.
    void Advance(float distance);

    float remaining = 0.0f;
    std::size_t Position() const { return position_; }
    bool Backwards() const { return backwards_; }
    bool Walkable() const { return path_ && path_->Count() >= 2; }

private:
    const SmartPath<PolygonalChain>* path_;
    std::size_t position_ = 0;
    bool backwards_ = false;
};

} // namespace corvanne
