/*
 * Tests the WAV reader on files built byte by byte from the support builders, including
 * deliberately bad chunk sizes. One table lists each file with either the exact error text it must
 * produce or the data size, truncation flag, channel count and encoding it must read as. The
 * reader is also fed every prefix of one valid file, and each prefix must either read or fail with
 * a message. The length calculation is checked on its own from hand-set fields, with rounding to
 * the nearest hundredth of a second.
 */
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "sound/WavReader.h"

namespace corvanne::sound {
namespace {

using test::Bytes;

// The 0x11 filler makes the data bytes non-zero, and the byte count can be any size, including
// ones that are not whole frames.
Bytes Frames(std::size_t bytes) { return Bytes(bytes, 0x11); }

// Joins chunks that already have headers, then adds a RIFF header whose size counts all of them.
Bytes WithChunks(std::initializer_list<Bytes> framedChunks) {
    Bytes chunks;
    for (const Bytes& c : framedChunks)
        for (std::uint8_t b : c) chunks.push_back(b);
    return test::Riff(chunks);
}

// Uses the two-argument PutChunk, so an odd-length body gets its pad byte.
Bytes Chunk(const char (&tag)[5], const Bytes& body) {
    Bytes out;
    test::PutChunk(out, tag, body);
    return out;
}

// Writes `declared` as the chunk size with no pad byte, so a test can make the header disagree
// with the bytes that follow.
Bytes ChunkClaiming(const char (&tag)[5], const Bytes& body, std::uint32_t declared) {
    Bytes out;
    test::PutChunk(out, tag, body, declared);
    return out;
}

// An empty `error` means the file must read. The remaining fields are only checked in that case.
struct ReaderCase {
    const char* name;
    Bytes file;
    std::string error;          // empty: must read
    std::uint64_t dataSize = 0; // when read
    bool truncated = false;
    std::uint16_t channels = 0;
    SampleEncoding encoding = SampleEncoding::SignedInt;
};

std::vector<ReaderCase> ReaderCases() {
    const Bytes mono16 = test::PcmFmt(1, 22050, 16);
    const Bytes stereo16 = test::PcmFmt(2, 44100, 16);
    // 16-byte PCM body plus a zero cbSize field, making an 18-byte fmt chunk.
    Bytes fmt18 = mono16;
    AppendLe16(fmt18, 0); // WAVEFORMATEX with cbSize

    std::vector<ReaderCase> cases;
    cases.push_back({"valid 16-byte fmt", test::MakeWav(mono16, Frames(100)), "", 100, false, 1});
    cases.push_back({"valid 18-byte fmt", test::MakeWav(fmt18, Frames(100)), "", 100, false, 1});
    cases.push_back(
        {"extensible PCM", test::MakeWav(test::ExtensibleFmt(2, 48000, 24, 1), Frames(600)), "", 600, false, 2});
    cases.push_back({"extensible float", test::MakeWav(test::ExtensibleFmt(2, 48000, 32, 3), Frames(800)), "", 800,
                     false, 2, SampleEncoding::Float});
    cases.push_back({"8-bit is unsigned", test::MakeWav(test::PcmFmt(1, 8000, 8), Frames(7)), "", 7, false, 1,
                     SampleEncoding::UnsignedInt});
    // A zero byte-rate field is accepted and does not cause a rejection.
    cases.push_back(
        {"zero byte rate", test::MakeWav(test::FmtBody(1, 2, 44100, 0, 4, 16), Frames(400)), "", 400, false, 2});
    // The 3-byte LIST body is followed by a pad byte, so the reader has to skip 4 bytes to find
    // fmt.
    cases.push_back({"odd chunk before fmt is skipped with its pad byte",
                     WithChunks({Chunk("LIST", Frames(3)), Chunk("fmt ", stereo16), Chunk("data", Frames(8))}), "", 8,
                     false, 2});
    cases.push_back(
        {"data before fmt", WithChunks({Chunk("data", Frames(8)), Chunk("fmt ", stereo16)}), "", 8, false, 2});
    // Only 40 bytes follow the header, which claims 0xFFFFFFFF. The data is clipped to those 40
    // bytes, 10 stereo 16-bit frames, and flagged truncated.
    cases.push_back({"data chunk claims more than the file holds",
                     WithChunks({Chunk("fmt ", stereo16), ChunkClaiming("data", Frames(40), 0xFFFFFFFF)}), "", 40, true,
                     2});
    // All 42 declared bytes are present, but 42 is not a multiple of the 4-byte frame. The data is
    // cut back to 40 and still flagged truncated.
    cases.push_back({"data chunk ends inside a frame",
                     WithChunks({Chunk("fmt ", stereo16), ChunkClaiming("data", Frames(42), 42)}), "", 40, true, 2});
    // A broken chunk after the data is ignored once the data is found. The same fault before the
    // data is an error (see 'other chunk past the end').
    cases.push_back({"trailing chunk cut short after data",
                     WithChunks({Chunk("fmt ", stereo16), Chunk("data", Frames(8)), ChunkClaiming("LIST", {}, 500)}),
                     "", 8, false, 2});

    cases.push_back({"empty file", {}, "file too short for a RIFF header"});
    cases.push_back({"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF file"});
    cases.push_back({"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "RIFF form is not WAVE"});
    cases.push_back({"missing fmt", WithChunks({Chunk("data", Frames(8))}), "missing fmt chunk"});
    cases.push_back({"missing data", WithChunks({Chunk("fmt ", stereo16)}), "missing data chunk"});
    cases.push_back({"empty data", test::MakeWav(stereo16, {}), "data chunk holds no complete sample frame"});
    // Three bytes are less than one 4-byte frame, so the file fails the same way as an empty data
    // chunk.
    cases.push_back({"truncated data below one frame",
                     WithChunks({Chunk("fmt ", stereo16), ChunkClaiming("data", Frames(3), 4000)}),
                     "data chunk holds no complete sample frame"});
    cases.push_back(
        {"fmt too short", test::MakeWav(Frames(14), Frames(8)), "fmt chunk is 14 bytes, needs at least 16"});
    cases.push_back({"fmt past the end", WithChunks({ChunkClaiming("fmt ", stereo16, 1000)}),
                     "fmt chunk runs past the end of the file"});
    cases.push_back({"other chunk past the end before data",
                     WithChunks({Chunk("fmt ", stereo16), ChunkClaiming("LIST", Frames(4), 0x7FFFFFF0)}),
                     "chunk 'LIST' runs past the end of the file"});
    cases.push_back(
        {"two fmt chunks", WithChunks({Chunk("fmt ", stereo16), Chunk("fmt ", stereo16)}), "more than one fmt chunk"});
    cases.push_back({"zero channels", test::MakeWav(test::FmtBody(1, 0, 44100, 0, 0, 16), Frames(8)),
                     "unsupported channel count 0"});
    cases.push_back({"absurd channels", test::MakeWav(test::FmtBody(1, 65535, 44100, 0, 2, 16), Frames(8)),
                     "unsupported channel count 65535"});
    cases.push_back({"absurd bits", test::MakeWav(test::FmtBody(1, 2, 44100, 0, 4, 1000), Frames(8)),
                     "unsupported PCM sample size of 1000 bits"});
    cases.push_back({"zero bits", test::MakeWav(test::FmtBody(1, 2, 44100, 0, 4, 0), Frames(8)),
                     "unsupported PCM sample size of 0 bits"});
    cases.push_back({"64-bit float", test::MakeWav(test::FmtBody(3, 1, 44100, 0, 8, 64), Frames(8)),
                     "unsupported float sample size of 64 bits"});
    cases.push_back({"compressed format", test::MakeWav(test::FmtBody(2, 1, 44100, 0, 256, 4), Frames(8)),
                     "unsupported format tag 2"});
    cases.push_back(
        {"zero sample rate", test::MakeWav(test::PcmFmt(2, 0, 16), Frames(8)), "unsupported sample rate 0"});
    // Two channels of 16 bits need a block align of 4, and this file declares 1.
    cases.push_back({"block align too small", test::MakeWav(test::FmtBody(1, 2, 44100, 0, 1, 16), Frames(8)),
                     "block align 1 does not match 2 channels of 16 bits"});
    // A full extensible body is 40 bytes: 16 base bytes, cbSize, valid bits, channel mask,
    // sub-format tag and a 14-byte tail. Cutting it to 24 bytes leaves the tag but no tail.
    Bytes shortExtensible = test::ExtensibleFmt(2, 44100, 16, 1);
    shortExtensible.resize(24);
    cases.push_back({"extensible fmt cut to 24 bytes", test::MakeWav(shortExtensible, Frames(8)),
                     "extensible fmt chunk is 24 bytes, needs 40"});
    // Byte 30 lies inside the 14-byte tail after the sub-format tag. Flipping it leaves the tag
    // intact but makes the sub-format unknown.
    Bytes unknownSub = test::ExtensibleFmt(2, 44100, 16, 1);
    unknownSub[30] ^= 0xFF;
    cases.push_back({"extensible with foreign sub-format GUID", test::MakeWav(unknownSub, Frames(8)),
                     "extensible fmt chunk has an unknown sub-format"});
    return cases;
}

// Besides the table's fields, every accepted file must report a data range that lies inside the
// file.
TEST(WavReader, ReadsOrRejectsEachFileAsExpected) {
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        const WavReadResult result = ReadWav(c.file);
        if (!c.error.empty()) {
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(result.error, c.error);
            continue;
        }
        // ASSERT inside the loop stops the whole test at the first case that fails to read, so
        // later cases are not run.
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.info->dataSize, c.dataSize);
        EXPECT_EQ(result.info->truncated, c.truncated);
        EXPECT_EQ(result.info->format.channels, c.channels);
        EXPECT_EQ(result.info->format.encoding, c.encoding);
        EXPECT_LE(result.info->dataOffset + result.info->dataSize, c.file.size());
    }
}

// Covers every length from 0 bytes to the whole file, so each header and chunk boundary gets cut
// somewhere. The only requirement is that nothing reads past the prefix.
TEST(WavReader, EveryPrefixOfAValidFileIsReadSafely) {
    const Bytes file =
        WithChunks({Chunk("LIST", Frames(5)), Chunk("fmt ", test::PcmFmt(2, 44100, 16)), Chunk("data", Frames(64))});
    for (std::size_t size = 0; size <= file.size(); ++size) {
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        const WavReadResult result = ReadWav(prefix);
        if (result.ok())
            EXPECT_LE(result.info->dataOffset + result.info->dataSize, size);
        else
            EXPECT_FALSE(result.error.empty());
    }
}

struct LengthCase {
    const char* name;
    std::uint64_t dataSize;
    std::uint32_t byteRate;
    std::uint32_t sampleRate;
    std::uint16_t blockAlign;
    std::uint32_t hundredths;
};

// The expected values are size×100/byteRate rounded: 441000/88200 = 5.00 s, giving 500. 88199
// bytes is 99.9989, giving 100; 440 is 0.499, giving 0; 441 is exactly 0.5, which rounds up to 1.
// A zero byte rate falls back to 22050×4 = 88200. The last row needs 0xFFFFFFFF×100, which
// overflows 32 bits; divided by 1000 it is 429496729.5, so 429496730.
TEST(WavReader, LengthInHundredthsRoundsToNearest) {
    const LengthCase cases[] = {
        {"5 s", 441000, 88200, 22050, 4, 500},
        {"0.99999 s rounds up", 88199, 88200, 22050, 4, 100},
        {"0.0049 s rounds down", 440, 88200, 22050, 4, 0},
        {"exactly 0.005 s rounds half up", 441, 88200, 22050, 4, 1},
        {"byte rate 0: sample rate x block align", 441000, 0, 22050, 4, 500},
        {"no 32-bit overflow in size x 100", 0xFFFFFFFFull, 1000, 1000, 1, 429496730},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        WavInfo info;
        info.dataSize = c.dataSize;
        info.format.averageBytesPerSecond = c.byteRate;
        info.format.sampleRate = c.sampleRate;
        info.format.blockAlign = c.blockAlign;
        EXPECT_EQ(WavLengthHundredths(info), c.hundredths);
    }
}

// The header's byte rate comes from the writer: 22050 Hz × 4-byte stereo frames = 88200.
TEST(WavReader, FileOf441000BytesAt88200BytesPerSecondLastsFiveSeconds) {
    const WavReadResult result = ReadWav(test::MakeWav(test::PcmFmt(2, 22050, 16), Frames(441000)));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.info->format.averageBytesPerSecond, 88200u);
    EXPECT_EQ(WavLengthHundredths(*result.info), 500u);
}

} // namespace
} // namespace corvanne::sound
