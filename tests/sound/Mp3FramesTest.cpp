/*
 * Runs ScanMp3 over byte strings built in place and checks what it reports: the offset of the
 * first confirmed MPEG layer III frame, the frame count, samples per channel and the sample rate,
 * for streams that start with a tag, junk or a damaged stretch. Inputs that hold no confirmed
 * frame must all fail with the same fixed message. Frames come from test::SilentMp3 or from the
 * hand-made MPEG-2 frame below, so each expected count can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "sound/Mp3Frames.h"

namespace corvanne::sound {
namespace {

using test::Bytes;

// Appends the parts in the order given; an empty list gives an empty buffer.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        for (std::uint8_t b : p) out.push_back(b);
    return out;
}

// An MPEG-2 layer III frame: 64 kbit/s at 22.05 kHz, 72 x 64000 / 22050 = 208 bytes, 576 samples.
Bytes Mpeg2Frame() {
    Bytes frame = {0xFF, 0xF3, 0x80, 0xC4};
    frame.resize(208, 0);
    return frame;
}

TEST(Mp3Frames, FindsTheFrameChainWhereverItStarts) {
    // A 10-byte ID3v2 header whose size field says 5, followed by those 5 body bytes, so the first
    // frame starts at 10 + 5 = 15, the firstFrame expected below.
    const Bytes id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 5, 'x', 'x', 'x', 'x', 'x'};
    // Bytes 4 and 5 look like a frame sync, but no chain of frames follows them, so the scan must
    // go past them to the real frames at offset 12.
    const Bytes riffJunk = {'R', 'I', 'F', 'F', 0xFF, 0xFB, 0x90, 0x00, 'W', 'A', 'V', 'E'};
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint64_t firstFrame;
        std::uint64_t frames;
        std::uint64_t samples;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {"plain frames", test::SilentMp3(5), 0, 5, 5 * 1152, 44100},
        {"single frame ending the data", test::SilentMp3(1), 0, 1, 1152, 44100},
        {"after an ID3v2 tag", Concat({id3, test::SilentMp3(3)}), 15, 3, 3 * 1152, 44100},
        {"after junk with a false sync", Concat({riffJunk, test::SilentMp3(2)}), 12, 2, 2304, 44100},
        {"MPEG-2", Concat({Mpeg2Frame(), Mpeg2Frame(), Mpeg2Frame()}), 0, 3, 3 * 576, 22050},
        {"resynchronises over a damaged stretch", Concat({test::SilentMp3(2), Bytes(50, 0x55), test::SilentMp3(2)}), 0,
         4, 4 * 1152, 44100},
    };
    // SCOPED_TRACE adds the case name to every failure inside the loop, because all cases share
    // the same assertions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mp3Scan scan = ScanMp3(c.bytes);
        ASSERT_TRUE(scan.ok()) << scan.error;
        EXPECT_EQ(scan.firstFrame, c.firstFrame);
        EXPECT_EQ(scan.frames, c.frames);
        EXPECT_EQ(scan.samplesPerChannel, c.samples);
        EXPECT_EQ(scan.sampleRate, c.rate);
    }
}

TEST(Mp3Frames, RejectsBytesWithoutAConfirmedFrame) {
    Bytes layer2 = test::SilentMp3(3);
    // Steps of 417 bytes land on each frame header of SilentMp3, so every frame's second header
    // byte is replaced.
    for (std::size_t i = 0; i < layer2.size(); i += 417) layer2[i + 1] = 0xFD; // layer II
    Bytes cut = test::SilentMp3(2);
    // Keeps the first frame whole and only two bytes of the second, so the first frame has no
    // complete follower.
    cut.resize(417 + 2);
    // The four size bytes claim a tag far longer than the 14 bytes present, so the sync bytes at
    // offset 10 lie inside the claimed tag.
    const Bytes hugeId3 = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFB, 0x90, 0xC4};
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {{"nothing", {}},
                          {"a header cut short", {0xFF, 0xFB, 0x90}},
                          {"layer II frames", layer2},
                          {"the second frame cut", cut},
                          {"a tag longer than the file", hugeId3},
                          {"sync bytes only", Bytes(1000, 0xFF)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mp3Scan scan = ScanMp3(c.bytes);
        EXPECT_FALSE(scan.ok());
        // Every way of failing yields this one message, so callers can test for it directly.
        EXPECT_EQ(scan.error, "no MPEG layer III frame found");
    }
}

} // namespace
} // namespace corvanne::sound
