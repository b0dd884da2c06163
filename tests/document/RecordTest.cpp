/*
 * Tests the versioned record framing, where a list holds polymorphic records and each record is
 * stored as a class name and a version, followed by its fields. A base class is stored after the
 * derived fields as its own named, versioned record. TestBase and TestDerived share one registry,
 * which the list reader uses to build objects from stored names. derivedListBytes builds the
 * binary layout by hand; readBinary must parse it and writeBinary must give it back byte for byte.
 * Other cases send the same records through JSON, alone or teed with the binary archive, and check
 * the exact LoadError text for bad input.
 */
#include <gtest/gtest.h>

#include "document/JsonArchive.h"
#include "document/LoadError.h"
#include "document/Record.h"
#include "params/ParamIO.h"

namespace corvanne {
namespace {

using Bytes = std::vector<std::uint8_t>;

class TestBase : public DS_IOF_Item {
public:
    // Version 3 is the current one. Transfer reads label only from version 2 on, so a version 1
    // record keeps the default label.
    CORVANNE_RECORD(TestBase, 3)
    void transfer(Archive& ar, int version) override {
        field(ar, "speed", speed);
        if (version >= 2) field(ar, "label", label);
        // Keeps the version the archive passed in, so a test can see which stored version each
        // level was read with.
        baseVersionSeen = version;
    }
    MediaParamT<std::uint32_t> speed{50u};
    MediaParamT<ds_string> label{u"default"};
    int baseVersionSeen = -1;
};

class TestDerived : public TestBase {
public:
    CORVANNE_RECORD(TestDerived, 1)
    void transfer(Archive& ar, int version) override {
        field(ar, "count", count);
        derivedVersionSeen = version;
        // The derived fields come first, then the base level as its own nested record with its own
        // name and version. derivedListBytes lays out the bytes in this same order.
        transferBase<TestBase>(ar, *this);
    }
    MediaParamT<std::int32_t> count;
    int derivedVersionSeen = -1;
};

const ClassRegistry<TestBase>& testRegistry() {
    // The lambda runs once, on the first call. A class missing from this registry cannot be read
    // back and fails with the unknown-class error.
    static const ClassRegistry<TestBase> registry = [] {
        ClassRegistry<TestBase> r;
        ClassRegistrar<TestBase, TestBase>{r};
        ClassRegistrar<TestBase, TestDerived>{r};
        return r;
    }();
    return registry;
}

// A list of records, as a slide container holds its objects.
struct TestList {
    std::vector<DS_SafePtr<TestBase>> items;
    // "test" is the registry name, which appears in error text such as Unknown test class.
    void transfer(Archive& ar) { transferRecordList(ar, "items", items, testRegistry(), "test"); }
};

class Writer {
public:
    Writer& str(const ds_string& s) { return put(s); }
    template <class T> Writer& put(const T& v) {
        stream.Write(v);
        return *this;
    }
    // bytes is declared before stream, so the vector already exists when stream is constructed
    // around it.
    Bytes bytes;
    DS_IOF_W stream{bytes};
};

// count 1, TestDerived v1 with count 7, base "anything" at `baseVersion`, speed 9, label if >= 2.
Bytes derivedListBytes(std::int32_t baseVersion, const ds_string& baseName = u"TestBase") {
    Writer w;
    w.put(std::uint32_t{1}).str(u"TestDerived").put(std::int32_t{1}).put(std::int32_t{7});
    // The base name is written as given. The reader does not check it: the first test passes
    // arbitrary text and still reads. The writer puts TestBase there, so only the default name
    // survives a round trip.
    w.str(baseName).put(baseVersion).put(std::uint32_t{9});
    if (baseVersion >= 2) w.str(u"tagged");
    return w.bytes;
}

TestList readBinary(const Bytes& bytes) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    TestList list;
    list.transfer(ar);
    // Every byte must be consumed, so a layout that leaves trailing data fails here.
    EXPECT_EQ(buffer.remaining(), 0u);
    return list;
}

Bytes writeBinary(TestList& list) {
    Bytes bytes;
    DS_IOF_W stream(bytes);
    BinaryArchive ar(stream);
    list.transfer(ar);
    return bytes;
}

std::string loadErrorOf(const Bytes& bytes) {
    try {
        readBinary(bytes);
    } catch (const LoadError& e) {
        return e.what();
    }
    // Returned when reading succeeds, so a case that should have failed shows up as a text
    // mismatch.
    return "no error";
}

TEST(Record, LevelsAreReadMostDerivedFirstEachWithItsOwnVersion) {
    for (std::int32_t baseVersion : {1, 2, 3}) {
        SCOPED_TRACE(baseVersion);
        // All three base versions are read under derived version 1, to show that each level sees
        // only its own stored version.
        auto list = readBinary(derivedListBytes(baseVersion, u"any text at all"));
        ASSERT_EQ(list.items.size(), 1u);
        auto* item = dynamic_cast<TestDerived*>(list.items[0].get());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->derivedVersionSeen, 1);
        EXPECT_EQ(item->baseVersionSeen, baseVersion);
        EXPECT_EQ(item->count.Get(), 7);
        EXPECT_EQ(item->speed.Get(), 9u);
        EXPECT_EQ(item->label.Get(), baseVersion >= 2 ? u"tagged" : u"default");
    }
}

TEST(Record, WriterIsTheReadersInverse) {
    // Built at the current base version, so the label is present and the writer's output can match
    // byte for byte.
    const Bytes stored = derivedListBytes(TestBase::kVersion);
    auto list = readBinary(stored);
    EXPECT_EQ(writeBinary(list), stored);
}

TEST(Record, FramingErrors) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    Writer unknown;
    // The class name begins right after the 4-byte count, which is why the unknown-class errors
    // report byte 4.
    unknown.put(std::uint32_t{1}).str(u"Nope").put(std::int32_t{1});
    Writer wrongCase;
    wrongCase.put(std::uint32_t{1}).str(u"testderived").put(std::int32_t{1});
    Writer tooMany;
    // After the count come 24 bytes: a 20-byte name (a 4-byte header plus 8 two-byte characters)
    // and a 4-byte version. Since 1000 elements cannot fit in that, the check fires at the start
    // of the list, byte 0.
    tooMany.put(std::uint32_t{1000}).str(u"TestBase").put(std::int32_t{1});
    Bytes truncated = derivedListBytes(3);
    // The full list is 82 bytes, and the label text runs from byte 70 to 81. Cutting 3 bytes
    // leaves 79, so 9 of the 12 needed bytes remain.
    truncated.resize(truncated.size() - 3);
    const std::vector<Case> cases = {
        {"unknown class", unknown.bytes, "Unknown test class \"Nope\" at byte 4"},
        {"names are case-sensitive", wrongCase.bytes, "Unknown test class \"testderived\" at byte 4"},
        {"count the rest cannot hold", tooMany.bytes,
         "List \"items\" claims 1000 elements but only 24 bytes remain at byte 0"},
        {"truncated record", truncated,
         "Unexpected end of document reading string text (12 bytes needed, 9 left) at byte 70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadErrorOf(c.bytes), c.message);
    }
}

TEST(Record, EmptyListIsFourBytes) {
    // A zero 32-bit count with nothing after it is a complete, empty list.
    const Bytes bytes{0, 0, 0, 0};
    EXPECT_TRUE(readBinary(bytes).items.empty());
}

TEST(Record, JsonDumpAndBuildGiveTheSameBytesForEveryStoredVersion) {
    // Versions 1 and 3 cover a base record without the label field and one with it.
    for (std::int32_t baseVersion : {1, 3}) {
        SCOPED_TRACE(baseVersion);
        const Bytes stored = derivedListBytes(baseVersion);

        // Binary to JSON through the records' own fields, keeping the stored versions.
        Json json;
        {
            ResourceBuffer buffer(stored);
            DS_IOF_R stream(buffer);
            BinaryArchive source(stream);
            JsonWriteArchive sink(json);
            // The tee reads each field from the binary source and writes the same value to the
            // JSON sink, so the JSON carries the stored versions rather than the current ones.
            TeeArchive tee(source, sink);
            TestList list;
            list.transfer(tee);
        }
        const auto& record = json["items"][0];
        EXPECT_EQ(record["class"], "TestDerived");
        EXPECT_EQ(record["fields"]["count"], 7);
        EXPECT_EQ(record["fields"]["base"]["version"], baseVersion);
        EXPECT_EQ(record["fields"]["base"]["fields"]["speed"], 9);
        EXPECT_EQ(record["fields"]["base"]["fields"].contains("label"), baseVersion >= 2);

        // And back.
        Bytes rebuilt;
        {
            JsonReadArchive source(json);
            DS_IOF_W stream(rebuilt);
            BinaryArchive sink(stream);
            // This is the reverse direction: values come from JSON and are written as binary. The
            // result must equal the original bytes, versions included.
            TeeArchive tee(source, sink);
            TestList list;
            list.transfer(tee);
        }
        EXPECT_EQ(rebuilt, stored);
    }
}

TEST(Record, HandWrittenJsonNamesOnlyWhatItChanges) {
    const Json json = Json::parse(R"({"items": [{"class": "TestDerived", "fields": {"count": 3}}]})");
    JsonReadArchive ar(json);
    TestList list;
    // Anything the JSON leaves out keeps its default: each level is read at its current kVersion,
    // speed stays 50 and label stays "default".
    list.transfer(ar);
    ASSERT_EQ(list.items.size(), 1u);
    auto& item = dynamic_cast<TestDerived&>(*list.items[0]);
    EXPECT_EQ(item.derivedVersionSeen, TestDerived::kVersion);
    EXPECT_EQ(item.baseVersionSeen, TestBase::kVersion);
    EXPECT_EQ(item.count.Get(), 3);
    EXPECT_EQ(item.speed.Get(), 50u);
    EXPECT_EQ(item.label.Get(), u"default");
}

TEST(Record, JsonErrorsSayWhere) {
    struct Case {
        const char* json;
        std::string message;
    };
    // Each message gives the path of the bad value, from the list name through the element index
    // to the field. Misspelled field names and unexpected record keys are errors, not ignored.
    const std::vector<Case> cases = {
        {R"({"items": [{"class": "TestDerived", "fields": {"count": "three"}}]})",
         "Field /items/0/fields/count must be an integer from -2147483648 to 2147483647"},
        {R"({"items": [{"class": "TestBase", "fields": {"speed": -1}}]})",
         "Field /items/0/fields/speed must be an integer from 0 to 4294967295"},
        {R"({"items": [{"class": "Nope"}]})", "Unknown test class \"Nope\" at /items/0"},
        {R"({"items": [{"fields": {}}]})", "Field /items/0/class must be present"},
        {R"({"items": {"class": "TestBase"}})", "Field /items must be an array"},
        {R"({"items": [{"class": "TestBase", "fields": {"sped": 3}}]})", "Unknown field /items/0/fields/sped"},
        {R"({"items": [{"class": "TestBase", "field": {}}]})",
         "Field /items/0/field must be one of class, version, fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Json json = Json::parse(c.json);
        JsonReadArchive ar(json);
        TestList list;
        try {
            list.transfer(ar);
            ADD_FAILURE() << "no error";
        } catch (const LoadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Json, EmbeddedFilesCarrySizeTypeAndBytes) {
    DS_FileData file;
    file.name = u"C:\\pictures\\lake.png";
    file.data = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 1};
    Json json;
    {
        JsonWriteArchive ar(json);
        ar.io("file", file);
    }
    // The size counts the ten data bytes. The JSON also carries a type and the original name
    // beside the bytes.
    EXPECT_EQ(json["file"]["size"], 10);
    EXPECT_EQ(json["file"]["type"], "png");
    EXPECT_EQ(json["file"]["name"], "C:\\pictures\\lake.png");

    DS_FileData back;
    JsonReadArchive ar(json);
    ar.io("file", back);
    EXPECT_EQ(back, file);
}

TEST(Json, Base64RoundTripsAndRejectsGarbage) {
    // Lengths 0 to 6 give every remainder modulo 3, so each padding form is round-tripped.
    for (std::size_t n = 0; n < 7; ++n) {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 + i * 7);
        EXPECT_EQ(decodeBase64(encodeBase64(bytes)), bytes);
    }
    EXPECT_EQ(encodeBase64(Bytes{'M', 'a'}), "TWE=");
    // Rejected inputs: missing padding, padding before data, a character outside the alphabet,
    // padding only, and text after padding.
    for (const char* bad : {"TWE", "T=E=", "TW!=", "====", "TWE=TWE="})
        EXPECT_THROW(decodeBase64(bad), LoadError) << bad;
}

} // namespace
} // namespace corvanne
