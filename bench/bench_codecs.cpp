// Decode speed of the image and mesh readers on pictures of the sizes documents embed
// (backgrounds around 1024x768, 512x512 DXT textures).

#include "base/LittleEndian.h"
#include "gfx/codecs/ImageDecoder.h"
#include "gfx/codecs/MeshDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

using corvanne::AppendLe32;

// Encodes a width x height RGB picture with libjpeg at quality 85 and returns its bytes; it is
// built once per benchmark, before timing starts, so only the decode is measured.
Bytes makeJpeg(int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates and grows this buffer itself and sets size when compression
    // finishes; the bytes are copied into the vector and the buffer is then released with
    // std::free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    // next_scanline rises by one for each row written, so the loop writes exactly image_height
    // rows.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            // A diagonal gradient per channel, so the image is not flat and the compressor does
            // real work; values wrap at 256 through the mask.
            row[x] = static_cast<JSAMPLE>((x * 7 + cinfo.next_scanline * 3) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes makeBmp24(int width, int height) {
    // Rows are padded to a multiple of four bytes: width 1024 gives 3072, and width 5 gives 15
    // rounded up to 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    Bytes out = {'B', 'M'};
    // File size is the 54 bytes of headers (a 14-byte file header plus a 40-byte info header) plus
    // the padded rows, so 54 + 3072 x 768 for the 1024x768 case.
    AppendLe32(out, 54 + stride * static_cast<std::uint32_t>(height));
    AppendLe32(out, 0);
    AppendLe32(out, 54);
    AppendLe32(out, 40);
    AppendLe32(out, static_cast<std::uint32_t>(width));
    AppendLe32(out, static_cast<std::uint32_t>(height));
    // Planes (1) and bits per pixel (24) are two 16-bit fields, packed here into one little-endian
    // 32-bit word.
    AppendLe32(out, 1 | (24 << 16));
    // Six zero words finish the 40-byte info header.
    for (int i = 0; i < 6; ++i) {
        AppendLe32(out, 0);
    }
    for (std::uint32_t i = 0; i < stride * static_cast<std::uint32_t>(height); ++i) {
        out.push_back(static_cast<std::uint8_t>(i * 13));
    }
    return out;
}

Bytes makeDxt5(int width, int height) {
    Bytes out = {'D', 'D', 'S', ' '};
    AppendLe32(out, 124);
    AppendLe32(out, 0x1007);
    AppendLe32(out, static_cast<std::uint32_t>(height));
    AppendLe32(out, static_cast<std::uint32_t>(width));
    // Zero-fills up to offset 76, where the pixel-format fields written next begin.
    out.resize(76, 0);
    AppendLe32(out, 32);
    AppendLe32(out, 4);
    AppendLe32(out, 0x35545844); // "DXT5"
    // Pads to 128 bytes, the 4-byte magic plus the 124-byte header, before the block data.
    out.resize(128, 0);
    // One 16-byte block per 4x4 tile, with partial tiles rounded up: 512x512 gives 128 x 128 =
    // 16384 blocks, or 262144 bytes.
    const std::size_t blocks = static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4);
    for (std::size_t i = 0; i < blocks * 16; ++i) {
        out.push_back(static_cast<std::uint8_t>(i * 31 + 7));
    }
    return out;
}

// Builds a text X mesh of a cells x cells grid of quads over (cells + 1)^2 vertices on the z = 0
// plane; 16 cells give 289 vertices and 256 faces.
std::string makeGridMesh(int cells) {
    std::ostringstream x;
    const int side = cells + 1;
    x << "xof 0303txt 0032\nMesh Grid {\n" << side * side << ";\n";
    for (int i = 0; i < side * side; ++i) {
        // Vertex i sits at column i % side and row i / side; every entry but the last ends with a
        // comma, and the last ends with a semicolon, which closes the list.
        x << i % side << ".0;" << i / side << ".0;0.0;" << (i + 1 < side * side ? ",\n" : ";\n");
    }
    x << cells * cells << ";\n";
    for (int c = 0; c < cells * cells; ++c) {
        // a is the top-left vertex of face c: with 16 cells, face 17 is at row 1, column 1, so a =
        // 18 and the quad is 18, 35, 36, 19.
        const int a = (c / cells) * side + c % cells;
        x << "4;" << a << "," << a + side << "," << a + side + 1 << "," << a + 1 << ";"
          << (c + 1 < cells * cells ? ",\n" : ";\n");
    }
    x << "}\n";
    return x.str();
}

void decodeLoop(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        corvanne::gfx::DecodedImage result = corvanne::gfx::decodeImage(file);
        if (!result.ok()) {
            // Reports the decoder's message and stops the run, so a broken fixture shows up as an
            // error rather than as a fast time.
            state.SkipWithError(result.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.image.pixels.data());
    }
    // Throughput counts the encoded input bytes, not the decoded pixels.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_DecodeJpeg1024x768(benchmark::State& state) { decodeLoop(state, makeJpeg(1024, 768)); }
void BM_DecodeBmp24_1024x768(benchmark::State& state) { decodeLoop(state, makeBmp24(1024, 768)); }
void BM_DecodeDxt5_512x512(benchmark::State& state) { decodeLoop(state, makeDxt5(512, 512)); }

void BM_DecodeXMeshGrid(benchmark::State& state) {
    const std::string text = makeGridMesh(static_cast<int>(state.range(0)));
    // A view over text, which must stay alive until the loop ends.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : state) {
        corvanne::gfx::DecodedMesh result = corvanne::gfx::decodeXMesh(bytes);
        if (!result.ok()) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.mesh.vertices.data());
    }
}

BENCHMARK(BM_DecodeJpeg1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmp24_1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5_512x512)->Unit(benchmark::kMillisecond);
// Runs at 16 and 64 cells: 289 vertices and 256 quads, then 4225 vertices and 4096 quads.
BENCHMARK(BM_DecodeXMeshGrid)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
