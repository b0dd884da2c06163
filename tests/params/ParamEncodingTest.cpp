/*
 * Pins the exact bytes each parameter type writes and reads through an archive. Each Case pairs
 * one visit function with the bytes ByteBuilder lays out for it. The same visit runs once to
 * write, filling the value first, and once to read, checking the value afterwards, so a case needs
 * no separate reader and writer. Further tests pass the bytes through JSON and back with
 * TeeArchive, read a camera point that has no zoom, check that reading notifies only on a real
 * change, and refuse a path count larger than the data with LoadError.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "document/JsonArchive.h"
#include "document/LoadError.h"
#include "params/ParamIO.h"
#include "params/Rates.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends each value as its in-memory bytes, four per number, so the expected output follows the
// host's byte order. Every call returns the builder itself so calls can be chained.
class ByteBuilder {
public:
    ByteBuilder& i32(std::int32_t v) { return raw(&v, 4); }
    ByteBuilder& u32(std::uint32_t v) { return raw(&v, 4); }
    ByteBuilder& f32(float v) { return raw(&v, 4); }
    ByteBuilder& str(const std::u16string& s) {
        // A string is the three bytes FF FE FF, a one-byte length, and then two bytes per UTF-16
        // unit. Because the length is a single byte, only strings under 256 units can be built
        // here.
        bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(s.size())});
        return raw(s.data(), s.size() * 2);
    }
    ByteBuilder& raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    Bytes bytes;
};

// A parameter holder: builds the value, visits it, and checks what was read.
struct Case {
    const char* name;
    std::function<void(Archive&, bool fill)> visit; // fill: give the value before writing
    Bytes expected;
};

// Turns typed fill, visit and check functions into a Case whose visit builds a fresh default Param
// on each run. fill runs only when writing and check only when reading, so a read starts from the
// default and must take every value from the bytes.
template <class Param> Case paramCase(const char* name, std::function<void(Param&)> fill,
                                      std::function<void(Archive&, Param&)> visitParam,
                                      std::function<void(const Param&)> check, Bytes expected) {
    return {name,
            [=](Archive& ar, bool writing) {
                Param param;
                if (writing) fill(param);
                visitParam(ar, param);
                if (!writing) check(param);
            },
            std::move(expected)};
}

std::vector<Case> cases() {
    std::vector<Case> out;
    // A plain int parameter is just its four bytes.
    out.push_back(paramCase<MediaParamT<std::int32_t>>(
        "int", [](auto& p) { p.SetIfChanged(-5); }, [](Archive& ar, auto& p) { field(ar, "v", p); },
        [](const auto& p) { EXPECT_EQ(p.Get(), -5); }, ByteBuilder().i32(-5).bytes));
    // The bytes hold the raw 250, while Seconds reads it back as 250 hundredths, which is 2.5 s.
    out.push_back(paramCase<TimeParam>(
        "time stores the integer, not the seconds", [](auto& p) { p.SetIfChanged(250u); },
        [](Archive& ar, auto& p) { field(ar, "v", p); }, [](const auto& p) { EXPECT_FLOAT_EQ(p.Seconds(), 2.5f); },
        ByteBuilder().u32(250).bytes));
    // clang-format off
    out.push_back(paramCase<DX_SmartPnt>(
        "point xyz", [](auto& p) { p.SetIfChanged({1, 2, 3}); }, [](Archive& ar, auto& p) { field(ar, "v", p); },
        [](const auto& p) { EXPECT_EQ(p.Get(), (Vec3{1, 2, 3})); }, ByteBuilder().f32(1).f32(2).f32(3).bytes));
    // fieldXY writes only x and y. On reading, z keeps the default point's 0, so the 3 that was
    // set is lost.
    out.push_back(paramCase<DX_SmartPnt>(
        "point xy only", [](auto& p) { p.SetIfChanged({1, 2, 3}); }, [](Archive& ar, auto& p) { fieldXY(ar, "v", p); },
        [](const auto& p) { EXPECT_EQ(p.Get(), (Vec3{1, 2, 0})); }, ByteBuilder().f32(1).f32(2).bytes));
    // clang-format on
    out.push_back(paramCase<MediaParamT<ds_string>>(
        "string", [](auto& p) { p.SetIfChanged(u"Slide 0"); }, [](Archive& ar, auto& p) { field(ar, "v", p); },
        [](const auto& p) { EXPECT_EQ(p.Get(), u"Slide 0"); }, ByteBuilder().str(u"Slide 0").bytes));
    // clang-format off
    out.push_back(paramCase<MediaParamTB<Point>>(
        "point parameter", [](auto& p) { p.SetIfChanged({7, -7}); }, [](Archive& ar, auto& p) { field(ar, "v", p); },
        [](const auto& p) { EXPECT_EQ(p.Get(), (Point{7, -7})); }, ByteBuilder().i32(7).i32(-7).bytes));
    // A font is written as a signed int, an unsigned int, a signed int and then the name string.
    out.push_back(paramCase<FontMediaParam>(
        "font", [](auto& p) { p.SetIfChanged({-12, 400, 1, u"Serif"}); }, [](Archive& ar, auto& p) { field(ar, "v", p); },
        [](const auto& p) { EXPECT_EQ(p.Get(), (FontData{-12, 400, 1, u"Serif"})); },
        ByteBuilder().i32(-12).u32(400).i32(1).str(u"Serif").bytes));
    // A centre of (10,10,1) with width 4 and height 2 gives corners with x 8 or 12 and y 9 or 11.
    // They are written as (8,9), (8,11), (12,9), (12,11), each with z 1, so corner 3 is (12,11,1).
    out.push_back(paramCase<MediaQuad>(
        "quad is twelve floats", [](auto& q) { q.SetFromCentre({10, 10, 1}, 4, 2); },
        [](Archive& ar, auto& q) { field(ar, "v", q); },
        [](const auto& q) { EXPECT_EQ(q.corners[3].Get(), (Vec3{12, 11, 1})); },
        ByteBuilder().f32(8).f32(9).f32(1).f32(8).f32(11).f32(1).f32(12).f32(9).f32(1).f32(12).f32(11).f32(1).bytes));
    // clang-format on
    out.push_back(paramCase<MediaRectangle>(
        "rectangle is six ints",
        [](auto& r) {
            r.left.SetIfChanged(1), r.right.SetIfChanged(2), r.top.SetIfChanged(3), r.bottom.SetIfChanged(4);
            r.extra1.SetIfChanged(5), r.extra2.SetIfChanged(-6);
        },
        [](Archive& ar, auto& r) { field(ar, "v", r); },
        [](const auto& r) {
            EXPECT_EQ(r.bottom.Get(), 4);
            EXPECT_EQ(r.extra2.Get(), -6);
        },
        ByteBuilder().i32(1).i32(2).i32(3).i32(4).i32(5).i32(-6).bytes));
    // The three parameters are written as integers, followed by the colour floats exactly as they
    // were held and a trailing float of 1. Red comes back as 0.25, not as the 0 that hue 120 would
    // give.
    out.push_back(paramCase<SmartColorHSB>(
        "hsb keeps its stored floats",
        [](auto& c) {
            c.hue.Store(120), c.saturation.Store(100), c.brightness.Store(100);
            // Set directly after the parameters, so the written floats need not agree with the
            // hue.
            c.red = 0.25f, c.green = 0.5f, c.blue = 0.75f;
        },
        [](Archive& ar, auto& c) { field(ar, "v", c); },
        [](const auto& c) {
            EXPECT_EQ(c.hue.Get(), 120u);
            EXPECT_EQ(c.red, 0.25f);
        },
        ByteBuilder().u32(120).u32(100).u32(100).f32(0.25f).f32(0.5f).f32(0.75f).f32(1).bytes));
    // clang-format off
    out.push_back(paramCase<SmartPath<PolygonalChain>>(
        "path", [](auto& p) { p.Append(std::make_shared<DX_SmartPnt>(Vec3{1, 2, 3})); },
        [](Archive& ar, auto& p) { field(ar, "v", p); },
        [](const auto& p) {
            // The path bytes are a count of 1 followed by the point's three floats.
            ASSERT_EQ(p.Count(), 1u);
            EXPECT_EQ(p.At(0).Get(), (Vec3{1, 2, 3}));
        },
        ByteBuilder().u32(1).f32(1).f32(2).f32(3).bytes));
    // clang-format on
    out.push_back(paramCase<SmartPath<CameraChain>>(
        "camera path writes version 1 with zoom",
        [](auto& p) {
            // The layout is a count, then for each point an integer 1, the point's x, y and z, the
            // duration and the zoom. The version-zero test below reads the same layout with 0 in
            // that integer and no zoom.
            auto& point = p.AppendPlain(DX_SmartPnt(Vec3{1, 2, 0}));
            point.duration.SetIfChanged(2.5f);
            point.zoom.SetIfChanged(150u);
        },
        [](Archive& ar, auto& p) { field(ar, "v", p); },
        [](const auto& p) {
            ASSERT_EQ(p.Count(), 1u);
            EXPECT_EQ(p.At(0).duration.Get(), 2.5f);
            EXPECT_EQ(p.At(0).zoom.Get(), 150u);
        },
        ByteBuilder().u32(1).i32(1).f32(1).f32(2).f32(0).f32(2.5f).u32(150).bytes));
    return out;
}

// Writes into a vector and compares it with the expected bytes. It then reads those bytes with the
// same visit and requires the buffer to be fully consumed, so a reader that takes too few bytes
// also fails.
TEST(ParamEncoding, ByteExactBothWays) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        Bytes written;
        {
            // The writer lives in its own scope, so it is finished before written is compared.
            DS_IOF_W stream(written);
            BinaryArchive ar(stream);
            c.visit(ar, true);
        }
        EXPECT_EQ(written, c.expected);
        ResourceBuffer buffer(c.expected);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        c.visit(ar, false);
        EXPECT_EQ(buffer.remaining(), 0u);
    }
}

// The first pass reads the expected bytes and, through the tee, passes each field into the JSON.
// The second pass reads that JSON and, through the tee, writes binary. Equal bytes at the end show
// that the JSON carried every field unchanged.
TEST(ParamEncoding, JsonRoundTripGivesTheSameBytes) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        Json json;
        {
            ResourceBuffer buffer(c.expected);
            DS_IOF_R stream(buffer);
            BinaryArchive source(stream);
            JsonWriteArchive sink(json);
            TeeArchive tee(source, sink);
            // false means reading, so the values are taken from the binary source.
            c.visit(tee, false);
        }
        Bytes rebuilt;
        {
            JsonReadArchive source(json);
            DS_IOF_W stream(rebuilt);
            BinaryArchive sink(stream);
            TeeArchive tee(source, sink);
            c.visit(tee, false);
        }
        // On failure the JSON is printed, to show which field went astray.
        EXPECT_EQ(rebuilt, c.expected) << json.dump();
    }
}

// The bytes hold two points. The first has version 0, position 1,1,0, duration 3 and no zoom. The
// second has version 1, position 2,2,0, duration 4 and zoom 50. Version 0 leaves zoom at its
// default of 100. The buffer ends exactly after the second point, so the reader must not expect a
// zoom in a version 0 point.
TEST(ParamEncoding, CameraPointOfVersionZeroHasNoZoom) {
    // clang-format off
    const Bytes bytes = ByteBuilder().u32(2).i32(0).f32(1).f32(1).f32(0).f32(3).i32(1).f32(2).f32(2).f32(0).f32(4).u32(50).bytes;
    // clang-format on
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    SmartPath<CameraChain> path;
    field(ar, "path", path);
    ASSERT_EQ(path.Count(), 2u);
    EXPECT_EQ(path.At(0).zoom.Get(), 100u);
    EXPECT_EQ(path.At(0).duration.Get(), 3.0f);
    EXPECT_EQ(path.At(1).zoom.Get(), 50u);
    EXPECT_EQ(buffer.remaining(), 0u);
}

TEST(ParamEncoding, ReadingNotifiesOnlyRealChanges) {
    int changes = 0;
    struct Counter : MediaControl {
        int& n;
        explicit Counter(int& count) : n(count) {}
        void OnParamChanged(MediaControl*) override { ++n; }
    } counter(changes);
    // The parameter starts at 9, so reading 9 sends nothing and reading 10 sends one notification.
    MediaParamT<std::uint32_t> param(9u);
    param.Attach(&counter);
    for (std::uint32_t stored : {9u, 10u}) {
        const Bytes bytes = ByteBuilder().u32(stored).bytes;
        ResourceBuffer buffer(bytes);
        DS_IOF_R stream(buffer);
        BinaryArchive ar(stream);
        field(ar, "v", param);
    }
    EXPECT_EQ(changes, 1);
    // Detached so that param has no control of this test left attached when it is destroyed.
    param.Remove(&counter);
}

TEST(ParamEncoding, PathCountBeyondTheDocumentIsRefused) {
    // A count of 0x10000000 points would need far more than the four bytes that follow. The read
    // throws LoadError and leaves the path empty rather than partly filled.
    const Bytes bytes = ByteBuilder().u32(0x10000000).f32(1).bytes;
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    SmartPath<PolygonalChain> path;
    EXPECT_THROW(field(ar, "points", path), LoadError);
    EXPECT_EQ(path.Count(), 0u);
}

} // namespace
} // namespace corvanne
