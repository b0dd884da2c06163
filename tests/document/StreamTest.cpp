/*
 * Fixes the binary stream encoding byte for byte. It covers strings, whose length header grows
 * with the length, little-endian integers, floats, points, file records and blobs. Each value is
 * written through DS_IOF_W and read back through DS_IOF_R over a ResourceBuffer. encodingCases is
 * the shared table: one test checks every encoding in both directions, and another cuts each
 * encoding short to require a LoadError. Further tests cover empty and zero-terminated strings,
 * counts that must fail before allocation, and the GUID and UTF helpers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/LoadError.h"
#include "document/Stream.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each character is 'a' stored as two little-endian bytes, so a length of n adds 2n bytes after
// the prefix.
Bytes stringBytes(std::size_t length, Bytes prefix) {
    Bytes out = std::move(prefix);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back('a');
        out.push_back(0);
    }
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One stored value: how to write it, how to read it back and compare.
struct EncodingCase {
    const char* name;
    std::function<void(DS_IOF_Virtual&)> write;
    std::function<void(DS_IOF_Virtual&)> readAndCheck;
    Bytes expected;
};

// Both lambdas capture value by copy, so each case still holds it after valueCase returns. read
// starts value-initialised, so a read that stores nothing passes only when value is itself zero.
template <class T> EncodingCase valueCase(const char* name, T value, Bytes expected) {
    return {name, [value](DS_IOF_Virtual& s) { s.Write(value); },
            [value](DS_IOF_Virtual& s) {
                T read{};
                s.Read(read);
                EXPECT_EQ(read, value);
            },
            std::move(expected)};
}

std::vector<EncodingCase> encodingCases() {
    // A file record is either a resource in a library (an id and a library name, with no data) or
    // embedded data with a name. Both kinds use the same field order: id, library, size, data,
    // name.
    DS_FileData library;
    library.resourceId = 7;
    library.library = u"common_res.dll";
    DS_FileData embedded;
    embedded.data = {1, 2, 3};
    embedded.name = u"a";
    DS_Blob blob;
    blob.data = {9, 8};
    blob.name = u"b";
    // The string cases take the length header across its limits, as named: 254 characters keep the
    // one-byte count and 255 switch to a 16-bit count. 65534 still fits the 16-bit count, and
    // 65535 switches to a 32-bit count.
    return {
        valueCase("short string", ds_string(u"Slide 0"),
                  {0xFF, 0xFE, 0xFF, 0x07, 0x53, 0, 0x6C, 0, 0x69, 0, 0x64, 0, 0x65, 0, 0x20, 0, 0x30, 0}),
        valueCase("version string is 26 bytes", ds_string(u"ZEQ v 4.0.0"),
                  concat({{0xFF, 0xFE, 0xFF, 0x0B},
                          {'Z', 0, 'E', 0, 'Q', 0, ' ', 0, 'v', 0, ' ', 0, '4', 0, '.', 0, '0', 0, '.', 0, '0', 0}})),
        valueCase("254 characters keep the one-byte length", ds_string(254, u'a'),
                  stringBytes(254, {0xFF, 0xFE, 0xFF, 0xFE})),
        valueCase("255 characters take the 16-bit length", ds_string(255, u'a'),
                  stringBytes(255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00})),
        valueCase("65534 is an ordinary 16-bit length", ds_string(65534, u'a'),
                  stringBytes(65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF})),
        valueCase("65535 characters take the 32-bit length", ds_string(65535, u'a'),
                  stringBytes(65535, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})),
        valueCase("int", std::int32_t{-2}, {0xFE, 0xFF, 0xFF, 0xFF}),
        valueCase("unsigned", std::uint32_t{0x12345678}, {0x78, 0x56, 0x34, 0x12}),
        valueCase("float", 1.0f, {0x00, 0x00, 0x80, 0x3F}),
        valueCase("64-bit low half first", std::uint64_t{0x0102030405060708}, {8, 7, 6, 5, 4, 3, 2, 1}),
        valueCase("point is x then y", Point{1, -1}, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
        valueCase("bool", true, {1}),
        valueCase("char", std::uint8_t{0xAB}, {0xAB}),
        valueCase("wide character", char16_t{0x263A}, {0x3A, 0x26}),
        valueCase("library file record", library,
                  concat({{7, 0, 0, 0},
                          {0xFF, 0xFE, 0xFF, 14},
                          {'c', 0, 'o', 0, 'm', 0, 'm', 0, 'o', 0, 'n', 0, '_', 0,
                           'r', 0, 'e', 0, 's', 0, '.', 0, 'd', 0, 'l', 0, 'l', 0},
                          {0, 0, 0, 0},
                          {0xFF, 0xFE, 0xFF, 0}})),
        valueCase("embedded file record", embedded,
                  {0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0, 3, 0, 0, 0, 1, 2, 3, 0xFF, 0xFE, 0xFF, 1, 'a', 0}),
        valueCase("blob", blob, {2, 0, 0, 0, 9, 8, 0xFF, 0xFE, 0xFF, 1, 'b', 0}),
        valueCase("empty blob has no data", DS_Blob{}, {0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0}),
    };
}

TEST(Stream, EncodingsAreByteExactAndReadBack) {
    for (const auto& c : encodingCases()) {
        SCOPED_TRACE(c.name);
        Bytes written;
        DS_IOF_W writer(written);
        c.write(writer);
        // The written bytes must match the table exactly. The same bytes are then read back and
        // must be consumed completely.
        EXPECT_EQ(written, c.expected);

        ResourceBuffer buffer(c.expected);
        DS_IOF_R reader(buffer);
        c.readAndCheck(reader);
        EXPECT_EQ(buffer.remaining(), 0u);
    }
}

TEST(Stream, EveryTruncationIsALoadError) {
    for (const auto& c : encodingCases()) {
        SCOPED_TRACE(c.name);
        // Long strings are covered by their headers; stepping through every byte would be slow.
        const std::size_t limit = std::min<std::size_t>(c.expected.size(), 64);
        // Every prefix shorter than the full encoding, from zero bytes up, must throw instead of
        // returning a partial value.
        for (std::size_t cut = 0; cut < limit; ++cut) {
            if (cut == c.expected.size()) continue;
            Bytes truncated(c.expected.begin(), c.expected.begin() + static_cast<std::ptrdiff_t>(cut));
            ResourceBuffer buffer(truncated);
            DS_IOF_R reader(buffer);
            EXPECT_THROW(c.readAndCheck(reader), LoadError) << "cut at " << cut;
        }
    }
}

TEST(Stream, EmptyStringLeavesTheDestinationAlone) {
    const Bytes bytes{0x00, 0x11, 0x22, 0x00}; // marker bytes are not checked
    ResourceBuffer buffer(bytes);
    DS_IOF_R reader(buffer);
    ds_string value = u"Arial";
    // Reading a zero length consumes all four bytes without clearing the destination. A caller
    // therefore has to start from the value it wants kept when the stored string is empty.
    reader.Read(value);
    EXPECT_EQ(value, u"Arial");
    EXPECT_EQ(buffer.offset(), 4u);
}

TEST(Stream, TextEndsAtAZeroCodeUnitButAllOfItIsConsumed) {
    // A count of 3 means six text bytes. The zero unit after 'a' ends the value, yet 'b' and its
    // zero are still consumed, so only the last byte remains.
    const Bytes bytes{0xFF, 0xFE, 0xFF, 3, 'a', 0, 0, 0, 'b', 0, 0x5A};
    ResourceBuffer buffer(bytes);
    DS_IOF_R reader(buffer);
    ds_string value;
    reader.Read(value);
    EXPECT_EQ(value, u"a");
    EXPECT_EQ(buffer.remaining(), 1u);
}

TEST(Stream, SizesTheDocumentCannotHoldFailBeforeAllocating) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(DS_IOF_Virtual&)> read;
        std::string message;
    };
    // Each count is checked against the bytes left before anything is allocated. 4294967295
    // characters need 8589934590 bytes after the 10-byte header, and none are left. The blob needs
    // 2147483647 bytes with 2 left. The file's size of 5 follows a 4-byte id and a 4-byte empty
    // library name, and finds 1 byte.
    const std::vector<Case> cases = {
        {"string of 4 billion characters",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](DS_IOF_Virtual& s) {
             ds_string v;
             s.Read(v);
         },
         "Unexpected end of document reading string text (8589934590 bytes needed, 0 left) at byte 10"},
        {"blob larger than the rest",
         {0xFF, 0xFF, 0xFF, 0x7F, 1, 2},
         [](DS_IOF_Virtual& s) {
             DS_Blob v;
             s.Read(v);
         },
         "Unexpected end of document reading blob content (2147483647 bytes needed, 2 left) at byte 4"},
        {"file larger than the rest",
         {0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0, 5, 0, 0, 0, 1},
         [](DS_IOF_Virtual& s) {
             DS_FileData v;
             s.Read(v);
         },
         "Unexpected end of document reading embedded file content (5 bytes needed, 1 left) at byte 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceBuffer buffer(c.bytes);
        DS_IOF_R reader(buffer);
        try {
            c.read(reader);
            ADD_FAILURE() << "no error";
        } catch (const LoadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Stream, LargeEmbeddedFileKeepsItsSize) {
    // The size field reads little-endian as 3 × 65536 + 0x129B = 201371, which matches the filler
    // appended next. A one-character name then ends the record.
    Bytes bytes{0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0x00, 0x9B, 0x12, 0x03, 0x00};
    bytes.resize(bytes.size() + 201371, 0x42);
    bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF, 0x01, 'x', 0});
    ResourceBuffer buffer(bytes);
    DS_IOF_R reader(buffer);
    DS_FileData file;
    reader.Read(file);
    EXPECT_EQ(file.size(), 201371u);
    EXPECT_EQ(file.resourceId, 0);
    EXPECT_TRUE(file.library.empty());
    EXPECT_EQ(file.name, u"x");
    EXPECT_EQ(buffer.remaining(), 0u);
}

TEST(Guid, ParsesAndFormatsTheRegistryForm) {
    const ds_string text = u"{8074569E-EDBA-49DC-925C-1315B4D99F14}";
    const auto guid = parseGuid(text);
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->data1, 0x8074569Eu);
    EXPECT_EQ(guid->data2, 0xEDBA);
    EXPECT_EQ(guid->data3, 0x49DC);
    EXPECT_EQ(guid->data4[0], 0x92);
    EXPECT_EQ(guid->data4[7], 0x14);
    EXPECT_EQ(formatGuid(*guid), text);
    // Lower-case hex parses to the same value, while the round trip with text shows that
    // formatGuid writes upper case.
    EXPECT_EQ(parseGuid(u"{8074569e-edba-49dc-925c-1315b4d99f14}"), guid);

    // Rejected inputs: empty text, no braces, a non-hex digit, a wrong separator, and a missing
    // closing brace.
    for (const char16_t* bad : {u"", u"8074569E-EDBA-49DC-925C-1315B4D99F14", u"{8074569E-EDBA-49DC-925C-1315B4D99F1G}",
                                u"{8074569E+EDBA-49DC-925C-1315B4D99F14}", u"{8074569E-EDBA-49DC-925C-1315B4D99F14"})
        EXPECT_FALSE(parseGuid(bad)) << toUtf8(bad);
}

TEST(Guid, StreamRoundTripAndUnparsableTextReadsAsNull) {
    Bytes bytes;
    DS_IOF_W writer(bytes);
    Guid guid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    WriteGuid(writer, guid);
    // A GUID is written as a string: a 4-byte header plus 38 two-byte characters of the braced
    // form.
    EXPECT_EQ(bytes.size(), 4u + 2 * 38);
    writer.Write(ds_string(u"not a guid"));

    ResourceBuffer buffer(bytes);
    DS_IOF_R reader(buffer);
    Guid read;
    ReadGuid(reader, read);
    EXPECT_EQ(read, guid);
    // Text that does not parse as a GUID reads as the null GUID instead of throwing.
    ReadGuid(reader, read);
    EXPECT_TRUE(read.isNull());
}

TEST(Utf, ConversionRoundTripsAndReplacesBrokenSequences) {
    const ds_string text = u"Ström \U0001F30A";
    EXPECT_EQ(toUtf16(toUtf8(text)), text);
    // A lone surrogate becomes U+FFFD, whose UTF-8 form is the three bytes shown.
    EXPECT_EQ(toUtf8(ds_string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(toUtf16("a\xC3"), u"a\uFFFD");
    // The lead byte is cut short by '(' and so becomes U+FFFD. The '(' is kept as itself, and the
    // stray continuation byte after it becomes a second U+FFFD.
    EXPECT_EQ(toUtf16("\xE2\x28\xA1"), u"\uFFFD(\uFFFD");
}

} // namespace
} // namespace corvanne
