// The WAV header writer against the reader: every format the mixer is handed reads back unchanged.
#include <gtest/gtest.h>

#include "base/LittleEndian.h"
#include "sound/WavReader.h"
#include "sound/WavWriter.h"

namespace corvanne::sound {
namespace {

// One format per row. `frames` is the number of sample frames appended as data after the header.
struct HeaderCase {
    const char* name;
    SampleEncoding encoding;
    std::uint16_t channels;
    std::uint32_t sampleRate;
    std::uint16_t bits;
    std::uint32_t frames;
};

// Each row writes only the header for its data size, appends that many filler bytes, and reads the
// whole file back.
TEST(WavWriter, HeaderReadsBackAsItsFormatAndData) {
    const HeaderCase cases[] = {
        {"8-bit mono", SampleEncoding::UnsignedInt, 1, 8000, 8, 11},
        {"16-bit stereo", SampleEncoding::SignedInt, 2, 44100, 16, 441},
        {"24-bit six channels", SampleEncoding::SignedInt, 6, 48000, 24, 7},
        {"float mono", SampleEncoding::Float, 1, 22050, 32, 100},
        {"no frames", SampleEncoding::SignedInt, 2, 44100, 16, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        WavFormat format;
        format.encoding = c.encoding;
        format.channels = c.channels;
        format.sampleRate = c.sampleRate;
        format.averageBytesPerSecond = 12345; // not written: the rate follows from the format
        format.blockAlign = static_cast<std::uint16_t>(c.channels * c.bits / 8);
        format.bitsPerSample = c.bits;
        // For example, 7 frames of six 24-bit channels take 7×18 = 126 bytes.
        const std::uint32_t dataBytes = c.frames * format.blockAlign;

        std::vector<std::uint8_t> file;
        AppendWavHeader(file, format, dataBytes);
        // The header has the same fixed size whatever the format, which is why the data can start
        // right after it.
        ASSERT_EQ(file.size(), kWavHeaderBytes);
        file.resize(file.size() + dataBytes, 0x5A);
        // The RIFF size field counts every byte after the 4-byte tag and the size field itself.
        EXPECT_EQ(ReadLe32(file.data() + 4), file.size() - 8) << "RIFF size";

        const WavReadResult read = ReadWav(file);
        // With no frames the header is well formed, but the reader rejects an empty data chunk.
        if (c.frames == 0) {
            EXPECT_EQ(read.error, "data chunk holds no complete sample frame");
            continue;
        }
        ASSERT_TRUE(read.ok()) << read.error;
        const WavInfo& info = *read.info;
        EXPECT_EQ(info.format.encoding, c.encoding);
        EXPECT_EQ(info.format.channels, c.channels);
        EXPECT_EQ(info.format.sampleRate, c.sampleRate);
        // The reader reports the byte rate the writer derived, not the 12345 passed in: for 16-bit
        // stereo at 44100 Hz that is 44100×4 = 176400.
        EXPECT_EQ(info.format.averageBytesPerSecond, c.sampleRate * format.blockAlign);
        EXPECT_EQ(info.format.blockAlign, format.blockAlign);
        EXPECT_EQ(info.format.bitsPerSample, c.bits);
        EXPECT_EQ(info.dataOffset, kWavHeaderBytes);
        EXPECT_EQ(info.dataSize, dataBytes);
        EXPECT_FALSE(info.truncated);
    }
}

} // namespace
} // namespace corvanne::sound
