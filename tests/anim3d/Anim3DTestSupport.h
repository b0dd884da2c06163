#pragma once
// Shared pieces of the 3D object tests: records written and read back, a fixed local time, and
// headless frames of a picture layer with objects drawn over it.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <vector>

#include "anim3d/Clock.h"
#include "anim3d/Objects3D.h"
#include "document/Archive.h"
#include "document/Stream.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"

namespace corvanne::testing {

using Bytes = std::vector<std::uint8_t>;

template <class T> Bytes writtenRecord(T& item, int version) {
    Bytes bytes;
    DS_IOF_W stream(bytes);
    BinaryArchive ar(stream);
    item.transfer(ar, version);
    return bytes;
}

template <class T> void readRecord(T& item, const Bytes& bytes, int version, std::size_t* left) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    item.transfer(ar, version);
    *left = buffer.remaining();
}

// A local time the test sets; `ok` false plays a C library that cannot tell the time.
struct FixedLocalTime final : LocalTimeSource {
    std::tm time{};
    bool ok = true;
    FixedLocalTime(int hour, int minute, int second) { Set(hour, minute, second); }
    void Set(int hour, int minute, int second) {
        time.tm_hour = hour;
        time.tm_min = minute;
        time.tm_sec = second;
    }
    bool Now(std::tm& local) const override {
        if (ok) local = time;
        return ok;
    }
};

// Writes `item` at its class's version, reads the bytes into `back` and expects the whole record
// read and the same bytes written again.
template <class T> void expectRoundTrip(T& item, T& back) {
    const Bytes first = writtenRecord(item, T::kVersion);
    std::size_t left = 1;
    readRecord(back, first, T::kVersion, &left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(writtenRecord(back, T::kVersion), first);
}

inline std::unique_ptr<DS_3DObjArray> runtimeOf(const DS_3D_Obj_Ctrl& description, const ObjectContext& context) {
    return std::unique_ptr<DS_3DObjArray>(
        static_cast<DS_3DObjArray*>(description.CreateRuntimeObject(context).release()));
}

// A layer showing `picture` stretched over a headless back buffer of its size: picture pixels are
// frame pixels.
struct Frames3D {
    explicit Frames3D(const gfx::Image& picture)
        : device(makeHeadlessDevice(picture.width, picture.height)), t(*device, picture) {
        t.layer.SetPicturePosition(kPictureStretched);
        t.layer.Update(0);
    }
    ObjectContext Context() const { return t.layer.ObjectContextForPicture(); }
    gfx::Image draw(const std::vector<DS_SafePtr<DS_ABObj>>& objects) {
        return renderFrame(*device, 0xFF000000, [&](gfx::Device&) {
            t.layer.DrawBackground(false);
            t.layer.DrawObjects(0, objects);
            t.layer.Finish(false);
        });
    }
    std::unique_ptr<gfx::Device> device;
    TestLayer t;
};

} // namespace corvanne::testing
