/*
 * Decodes a BMP file held in memory into an RGBA8 image through a one-shot reader. decode reads
 * and checks the file and DIB headers, validates the size, loads the palette for 8 bits or fewer,
 * then picks one of three pixel paths: RLE expansion, packed palette indices, or direct and
 * bit-field pixels. Every path writes output rows top-down through rowOf, since bottom-up files
 * store the last image row first. Each step returns an error string, empty on success, which
 * decode turns into a failed DecodedImage. The steps share the span, the parsed header, the
 * palette and the output image, so readHeader must run before the others.
 */
#include "gfx/codecs/DecoderSupport.h"
#include "gfx/codecs/ImageDecoder.h"

#include <array>
#include <cstring>

namespace corvanne::gfx {

namespace {

using detail::decodeError;

// The DIB header starts right after the 14-byte file header; readHeader demands 4 more bytes so
// the DIB header's size field can be read.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12; // OS/2 1.x BITMAPCOREHEADER
constexpr std::size_t kInfoHeaderSize = 40; // BITMAPINFOHEADER; V2..V5 extend it

// Compression codes read from the info header; readHeader rejects any other value. Core headers
// have no field and keep kRgb.
enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kAlphaBitfields = 6,
};

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Width and height are 64-bit so a top-down height can be negated without overflow: -2147483648
// becomes 2147483648. paletteEntrySize is 3 for core headers and 4 otherwise, and paletteOffset
// also marks where bit-field masks end.
struct BmpHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    std::size_t paletteOffset = 0;
    std::size_t paletteEntrySize = 4;
    std::size_t pixelOffset = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha
    bool hasMasks = false;
};

class BmpReader {
public:
    explicit BmpReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Runs the steps in order and stops at the first error. checkImageSize runs before the size
    // casts, and the palette is loaded for every format of 8 bits or fewer, which includes both
    // RLE kinds.
    DecodedImage decode() {
        if (std::string error = readHeader(); !error.empty()) {
            return decodeError(error);
        }
        if (std::string error = detail::checkImageSize("BMP", h_.width, h_.height); !error.empty()) {
            return decodeError(error);
        }
        width_ = static_cast<std::size_t>(h_.width);
        height_ = static_cast<std::size_t>(h_.height);

        if (h_.bitCount <= 8) {
            if (std::string error = readPalette(); !error.empty()) {
                return decodeError(error);
            }
        }

        image_.width = static_cast<int>(width_);
        image_.height = static_cast<int>(height_);
        image_.format = PixelFormat::RGBA8;

        std::string error;
        // RLE is tested first because RLE images also have 8 or fewer bits. Everything above 8
        // bits, with masks or without, goes to decodeDirect.
        if (h_.compression == kRle8 || h_.compression == kRle4) {
            error = decodeRle();
        } else if (h_.bitCount <= 8) {
            error = decodeIndexed();
        } else {
            error = decodeDirect();
        }
        if (!error.empty()) {
            return decodeError(error);
        }
        return DecodedImage{std::move(image_), {}};
    }

private:
    // A size of 12 selects the core header with 16-bit unsigned dimensions and no compression
    // field. Any size of 40 or more is read as an info header, and only its first 40 bytes are
    // used.
    std::string readHeader() {
        if (bytes_.size() < kFileHeaderSize + 4) {
            return "BMP: truncated header";
        }
        if (bytes_[0] != 'B' || bytes_[1] != 'M') {
            return "BMP: not a BMP file";
        }
        const std::uint32_t pixelOffset = ReadLe32(bytes_, 10);
        const std::uint32_t dibSize = ReadLe32(bytes_, kFileHeaderSize);
        if (dibSize != kCoreHeaderSize && dibSize < kInfoHeaderSize) {
            return "BMP: unsupported header size " + std::to_string(dibSize);
        }
        // The size is at least 18 here, so this subtraction cannot wrap.
        if (bytes_.size() - kFileHeaderSize < dibSize) {
            return "BMP: truncated header";
        }
        const std::size_t info = kFileHeaderSize;
        if (dibSize == kCoreHeaderSize) {
            h_.width = ReadLe16(bytes_, info + 4);
            h_.height = ReadLe16(bytes_, info + 6);
            h_.bitCount = ReadLe16(bytes_, info + 10);
            h_.paletteEntrySize = 3;
        } else {
            // Both dimensions are read as signed 32-bit values. A negative height marks top-down
            // rows, and its absolute value is kept.
            h_.width = static_cast<std::int32_t>(ReadLe32(bytes_, info + 4));
            const std::int64_t height = static_cast<std::int32_t>(ReadLe32(bytes_, info + 8));
            h_.topDown = height < 0;
            h_.height = height < 0 ? -height : height;
            h_.bitCount = ReadLe16(bytes_, info + 14);
            h_.compression = ReadLe32(bytes_, info + 16);
            h_.colorsUsed = ReadLe32(bytes_, info + 32);
        }
        // The palette, or a plain info header's masks, starts right after the DIB header.
        h_.paletteOffset = info + dibSize;

        switch (h_.bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: break;
        default: return "BMP: unsupported bit count " + std::to_string(h_.bitCount);
        }

        switch (h_.compression) {
        case kRgb:
            // Uncompressed 16-bit pixels default to 5-5-5 masks. For example, red is bits 10 to 14
            // (0x7C00), and the top bit is unused.
            if (h_.bitCount == 16) {
                h_.masks = {0x7C00, 0x03E0, 0x001F, 0};
                h_.hasMasks = true;
            }
            break;
        case kRle8:
        case kRle4:
            if ((h_.compression == kRle8 && h_.bitCount != 8) || (h_.compression == kRle4 && h_.bitCount != 4)) {
                return "BMP: RLE compression does not match bit count " + std::to_string(h_.bitCount);
            }
            break;
        case kBitfields:
        case kAlphaBitfields: {
            if (h_.bitCount != 16 && h_.bitCount != 32) {
                return "BMP: bit fields need 16 or 32 bits per pixel";
            }
            // Masks sit in the V2+ header, or right after a plain info header.
            const std::size_t maskCount = h_.compression == kAlphaBitfields || dibSize >= 56 ? 4 : 3;
            // For both header kinds the masks start 40 bytes into the DIB header. With a bare
            // 40-byte header they lie outside it, so the palette start moves past 12 or 16 mask
            // bytes.
            const std::size_t maskAt = info + kInfoHeaderSize;
            if (bytes_.size() < maskAt + 4 * maskCount) {
                return "BMP: truncated header";
            }
            for (std::size_t i = 0; i < maskCount; ++i) {
                h_.masks[i] = ReadLe32(bytes_, maskAt + 4 * i);
            }
            if (dibSize == kInfoHeaderSize) {
                h_.paletteOffset += 4 * (h_.compression == kAlphaBitfields ? 4 : 3);
            }
            h_.hasMasks = true;
            break;
        }
        default: return "BMP: unsupported compression " + std::to_string(h_.compression);
        }

        // Keeping pixelOffset at or after paletteOffset stops the palette arithmetic below from
        // wrapping. Keeping it inside the file leaves at least one pixel byte.
        if (pixelOffset < h_.paletteOffset || pixelOffset >= bytes_.size()) {
            return "BMP: pixel data offset out of range";
        }
        h_.pixelOffset = pixelOffset;
        return {};
    }

    // Example: a 4-bit file with colorsUsed 0 wants 16 entries. If only 10 fit before the pixels,
    // the palette is cut to 10, while a declared count that does not fit is an error. Entries are
    // stored blue, green, red, and alpha is forced to 255.
    std::string readPalette() {
        const std::size_t maxEntries = std::size_t{1} << h_.bitCount;
        const std::size_t declared = h_.colorsUsed == 0 ? maxEntries : h_.colorsUsed;
        // Only entries an index can reach matter; the palette must lie before the pixels.
        const std::size_t wanted = declared < maxEntries ? declared : maxEntries;
        const std::size_t available = (h_.pixelOffset - h_.paletteOffset) / h_.paletteEntrySize;
        if (available < wanted && h_.colorsUsed != 0) {
            return "BMP: truncated palette";
        }
        // Old writers omit the unused tail of a full-size palette; indices past it are caught later.
        paletteSize_ = wanted < available ? wanted : available;
        if (paletteSize_ == 0) {
            return "BMP: missing palette";
        }
        for (std::size_t i = 0; i < paletteSize_; ++i) {
            const std::size_t at = h_.paletteOffset + i * h_.paletteEntrySize;
            palette_[i] = Rgba{bytes_[at + 2], bytes_[at + 1], bytes_[at], 255};
        }
        return {};
    }

    // Maps a stored row to an output row. In a bottom-up file of height 4, file row 0 becomes
    // output row 3.
    std::size_t rowOf(std::size_t fileRow) const { return h_.topDown ? fileRow : height_ - 1 - fileRow; }

    // Zero-fills width*height RGBA bytes. The callers use it only after their own checks pass.
    bool allocate() {
        image_.pixels.assign(width_ * height_ * 4, 0);
        return true;
    }

    // Rows are padded to 4 bytes. A 3-pixel 24-bit row holds 72 bits, so the stride is
    // ((72+31)/32)*4 = 12 bytes, but the last row only needs 9. Dividing first means
    // stride*(height_-1) is compared only when it is no larger than the data.
    std::string checkRowData(std::size_t& stride) const {
        stride = ((width_ * static_cast<std::size_t>(h_.bitCount) + 31) / 32) * 4;
        const std::size_t available = bytes_.size() - h_.pixelOffset;
        // The last row's padding is often missing; require only the bytes that hold pixels.
        const std::size_t lastRowBytes = (width_ * static_cast<std::size_t>(h_.bitCount) + 7) / 8;
        if (available / stride < height_ - 1 || available - stride * (height_ - 1) < lastRowBytes) {
            return "BMP: truncated pixel data";
        }
        return {};
    }

    std::string decodeIndexed() {
        std::size_t stride = 0;
        if (std::string error = checkRowData(stride); !error.empty()) {
            return error;
        }
        allocate();
        const int bits = h_.bitCount;
        const unsigned mask = (1u << bits) - 1;
        for (std::size_t fileRow = 0; fileRow < height_; ++fileRow) {
            const std::uint8_t* src = bytes_.data() + h_.pixelOffset + fileRow * stride;
            std::uint8_t* dst = image_.pixels.data() + rowOf(fileRow) * width_ * 4;
            for (std::size_t x = 0; x < width_; ++x) {
                const std::size_t bit = x * static_cast<std::size_t>(bits);
                // Indices are packed from the most significant bit. For 4 bits, x=0 shifts by 4
                // (high nibble) and x=1 shifts by 0. For 1 bit, x=3 shifts by 8-1-3 = 4.
                const unsigned index = (src[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & mask;
                // An index past a trimmed palette fails the whole decode instead of being clamped.
                if (index >= paletteSize_) {
                    return "BMP: palette index out of range";
                }
                std::memcpy(dst + x * 4, &palette_[index], 4);
            }
        }
        return {};
    }

    std::string decodeDirect() {
        std::size_t stride = 0;
        if (std::string error = checkRowData(stride); !error.empty()) {
            return error;
        }
        std::array<detail::MaskChannel, 4> channels;
        if (h_.hasMasks) {
            // Every mask must fit in the pixel width and be accepted by MaskChannel::set.
            const std::uint32_t limit = h_.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
            for (std::size_t i = 0; i < 4; ++i) {
                if ((h_.masks[i] & ~limit) != 0 || !channels[i].set(h_.masks[i])) {
                    return "BMP: unsupported bit field masks";
                }
            }
        }
        allocate();
        const std::size_t bytesPerPixel = static_cast<std::size_t>(h_.bitCount) / 8;
        for (std::size_t fileRow = 0; fileRow < height_; ++fileRow) {
            const std::uint8_t* src = bytes_.data() + h_.pixelOffset + fileRow * stride;
            std::uint8_t* dst = image_.pixels.data() + rowOf(fileRow) * width_ * 4;
            for (std::size_t x = 0; x < width_; ++x, src += bytesPerPixel, dst += 4) {
                if (h_.hasMasks) {
                    // hasMasks is set only for 16 or 32 bits, so 24-bit pixels always take the
                    // else branch. Pixels are read as little-endian words.
                    const std::uint32_t pixel = bytesPerPixel == 4 ? ReadLe32(src) : ReadLe16(src);
                    dst[0] = channels[0].expand(pixel, 0);
                    dst[1] = channels[1].expand(pixel, 0);
                    dst[2] = channels[2].expand(pixel, 0);
                    dst[3] = channels[3].expand(pixel, 255);
                } else {
                    // 24-bit BGR, or 32-bit BGRX whose fourth byte is unused without bit fields.
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                    dst[3] = 255;
                }
            }
        }
        return {};
    }

    // RLE8/RLE4 expand into palette indices first; pixels the stream skips keep index 0, as in a
    // zero-filled indexed bitmap.
    std::string decodeRle() {
        // The stream has no fixed length, so checkRowData is not used. Indices are written
        // straight into output row order, and any pixel the stream never writes stays 0.
        std::vector<std::uint8_t> indices(width_ * height_, 0);
        const bool rle4 = h_.compression == kRle4;
        std::size_t pos = h_.pixelOffset;
        std::size_t x = 0;
        std::size_t y = 0; // file row: counts from the first stored row
        const std::string pastImage = "BMP: RLE data runs past the image";
        // Refuses a write past the end of a row or below the last row, rather than wrapping onto
        // the next row.
        auto put = [&](std::uint8_t index) -> bool {
            if (x >= width_ || y >= height_) {
                return false;
            }
            indices[rowOf(y) * width_ + x] = index;
            ++x;
            return true;
        };
        for (;;) {
            if (bytes_.size() - pos < 2) {
                return "BMP: truncated pixel data";
            }
            const std::uint8_t count = bytes_[pos];
            const std::uint8_t value = bytes_[pos + 1];
            pos += 2;
            if (count > 0) {
                for (unsigned i = 0; i < count; ++i) {
                    // In RLE4 an encoded run alternates high and low nibbles. Count 5 with value
                    // 0x12 gives 1, 2, 1, 2, 1.
                    const std::uint8_t index = rle4 ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value;
                    if (!put(index)) {
                        return pastImage;
                    }
                }
                continue;
            }
            if (value == 0) { // end of line
                x = 0;
                ++y;
                continue;
            }
            if (value == 1) { // end of bitmap
                break;
            }
            // The delta moves right and down in file rows. Landing exactly on the row end or on
            // the row after the last one (at x 0) is allowed, because a following put or
            // end-of-bitmap decides.
            if (value == 2) { // delta
                if (bytes_.size() - pos < 2) {
                    return "BMP: truncated pixel data";
                }
                x += bytes_[pos];
                y += bytes_[pos + 1];
                pos += 2;
                if (x > width_ || y > height_ || (y == height_ && x > 0)) {
                    return pastImage;
                }
                continue;
            }
            // Absolute run of `value` pixels, padded to a 16-bit boundary.
            const std::size_t dataBytes = rle4 ? (value + 1u) / 2 : value;
            const std::size_t padded = (dataBytes + 1) & ~std::size_t{1};
            if (bytes_.size() - pos < dataBytes) {
                return "BMP: truncated pixel data";
            }
            for (unsigned i = 0; i < value; ++i) {
                const std::uint8_t byte = bytes_[pos + (rle4 ? i / 2 : i)];
                const std::uint8_t index = rle4 ? ((i & 1) ? (byte & 0x0F) : (byte >> 4)) : byte;
                if (!put(index)) {
                    return pastImage;
                }
            }
            // When the final pad byte is missing, pos moves only past the data, so it never passes
            // the end and the next size check reports truncation.
            pos += bytes_.size() - pos < padded ? dataBytes : padded;
        }
        // The loop only ends at an end-of-bitmap code, so a stream without one fails as truncated.
        // readPalette guarantees at least one entry, so index 0 for skipped pixels resolves unless
        // the stream uses larger indices.
        allocate();
        for (std::size_t i = 0; i < indices.size(); ++i) {
            if (indices[i] >= paletteSize_) {
                return "BMP: palette index out of range";
            }
            std::memcpy(image_.pixels.data() + i * 4, &palette_[indices[i]], 4);
        }
        return {};
    }

    // Only a view is held: the caller's buffer must outlive the reader.
    std::span<const std::uint8_t> bytes_;
    BmpHeader h_;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::array<Rgba, 256> palette_{};
    std::size_t paletteSize_ = 0;
    Image image_;
};

} // namespace

// Each call builds a fresh reader, so no state carries over between files.
DecodedImage decodeBmp(std::span<const std::uint8_t> bytes) { return BmpReader(bytes).decode(); }

} // namespace corvanne::gfx
