/*
 * Keeps the icon layer's picture as a grid of kTileSize-square textures and draws it over the
 * scene. Upload rebuilds the grid when the picture's size changes, copies each tile the changed
 * rectangle touches, and marks tiles without a visible pixel as empty. Draw sets its own render
 * state and draws one textured quad per non-empty tile inside the bounds. Both index tiles_ row by
 * row, so Draw finds nothing until Upload has run.
 */
#include "app/IconOverlay.h"

#include <algorithm>
#include <array>

#include "gfx/Device.h"

namespace corvanne::app {

// Edge tiles are cut to the picture: with a 300×200 picture, column 2 is 300 − 256 = 44 pixels
// wide and row 1 is 72 pixels high.
QRect IconOverlay::tileRect(int column, int row) const {
    return QRect(column * kTileSize, row * kTileSize, kTileSize, kTileSize) & QRect(QPoint(0, 0), size_);
}

void IconOverlay::Upload(gfx::Device& device, const QImage& picture, const QRect& changed) {
    if (picture.isNull()) return;
    QRect part = changed & picture.rect();
    // A new size makes every old tile stale. The grid is rounded up so that partial edge tiles
    // count (300×200 gives 3 columns and 2 rows), and the whole picture is uploaded.
    if (picture.size() != size_) {
        size_ = picture.size();
        columns_ = (size_.width() + kTileSize - 1) / kTileSize;
        rows_ = (size_.height() + kTileSize - 1) / kTileSize;
        tiles_.assign(std::size_t(columns_) * std::size_t(rows_), Tile{});
        part = picture.rect();
    }
    if (part.isEmpty()) return;
    // QRect's bottom() and right() are inclusive, so a change spanning x 100 to 130 touches
    // columns 0 and 1.
    for (int row = part.top() / kTileSize; row <= part.bottom() / kTileSize; ++row)
        for (int column = part.left() / kTileSize; column <= part.right() / kTileSize; ++column) {
            const QRect area = tileRect(column, row);
            Tile& tile = tiles_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)];
            gfx::Image image;
            image.width = area.width();
            image.height = area.height();
            image.pixels.resize(std::size_t(area.width()) * std::size_t(area.height()) * 4);
            bool anything = false;
            const std::size_t rowBytes = std::size_t(area.width()) * 4;
            for (int y = 0; y < area.height(); ++y) {
                const uchar* from = picture.constScanLine(area.y() + y) + std::size_t(area.x()) * 4;
                std::uint8_t* to = image.pixels.data() + std::size_t(y) * rowBytes;
                std::copy_n(from, rowBytes, to);
                // Only the fourth byte of each pixel, the alpha, is tested, and testing stops at
                // the first nonzero one; copying still runs to the tile's last row.
                for (std::size_t x = 3; x < rowBytes && !anything; x += 4) anything = to[x] != 0;
            }
            tile.empty = !anything;
            if (tile.empty) continue; // an empty tile is not drawn: its old pixels do not matter
            // A texture is made again when it is missing or differs in size from the tile. A
            // failed createTexture leaves it null, and both this upload and Draw then skip the
            // tile.
            if (!tile.texture || tile.texture->width() != area.width() || tile.texture->height() != area.height()) {
                gfx::TextureDesc desc;
                desc.width = area.width();
                desc.height = area.height();
                desc.usage = gfx::TextureUsage::Dynamic;
                tile.texture = device.createTexture(desc);
            }
            // uploads_ counts only updates that succeeded.
            if (tile.texture && tile.texture->update(image)) ++uploads_;
        }
}

void IconOverlay::Draw(gfx::Device& device, const QRect& bounds, float scaleX, float scaleY) {
    const QRect area = bounds & QRect(QPoint(0, 0), size_);
    if (area.isEmpty() || tiles_.empty()) return;
    gfx::SamplerState sampler;
    sampler.minFilter = sampler.magFilter = smoothing_ ? gfx::Filter::Linear : gfx::Filter::Point;
    // Clamp keeps linear filtering from pulling in texels from the tile's opposite edge.
    sampler.addressU = sampler.addressV = gfx::AddressMode::Clamp;
    device.setSamplerState(0, sampler);
    device.setTextureStage(0, gfx::defaultTextureStage(0));
    device.setTextureStage(1, gfx::defaultTextureStage(1));
    // The picture is premultiplied: its colour is already scaled by its alpha.
    device.setBlend({true, gfx::BlendFactor::One, gfx::BlendFactor::InvSrcAlpha});
    // Depth, culling and both clip planes are turned off so that no state left by earlier drawing
    // cuts the overlay.
    device.setDepthTest(false);
    device.setCullMode(gfx::CullMode::None);
    device.setClipPlaneEnabled(0, false);
    device.setClipPlaneEnabled(1, false);
    constexpr gfx::Color kWhite = 0xffffffffu;
    for (int row = area.top() / kTileSize; row <= area.bottom() / kTileSize; ++row)
        for (int column = area.left() / kTileSize; column <= area.right() / kTileSize; ++column) {
            const Tile& tile = tiles_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)];
            if (tile.empty || !tile.texture) continue;
            const QRect r = tileRect(column, row);
            // Window pixels become back-buffer pixels: at scale 2, the tile at column 1 spans x
            // 256 to 512.
            const float x0 = float(r.x()) * scaleX, y0 = float(r.y()) * scaleY;
            const float x1 = float(r.x() + r.width()) * scaleX, y1 = float(r.y() + r.height()) * scaleY;
            const std::array<gfx::VertexTransformedColorTex, 4> quad{{
                {x0, y1, 0, 1, kWhite, 0, 1},
                {x0, y0, 0, 1, kWhite, 0, 0},
                {x1, y1, 0, 1, kWhite, 1, 1},
                {x1, y0, 0, 1, kWhite, 1, 0},
            }};
            device.setTexture(0, tile.texture);
            device.drawPrimitiveUp(gfx::PrimitiveType::TriangleStrip, gfx::VertexFormat::TransformedColorTex, quad, 2);
        }
    device.setTexture(0, nullptr);
    device.setAlphaBlendEnabled(false);
}

} // namespace corvanne::app
