#pragma once
// Puts the desktop icon layer's picture over the scene. The picture is cut into tiles, each its
// own texture: a change uploads only the tiles it touches, and only tiles inside the icons' area
// are drawn, so the scene is never covered by a full-window pass.

#include <QImage>
#include <QRect>

#include <memory>
#include <vector>

namespace corvanne::gfx {
class Device;
class Texture;
} // namespace corvanne::gfx

namespace corvanne::app {

class IconOverlay {
public:
    static constexpr int kTileSize = 128;

    // Nearest (off) or linear (on) filtering where the frame is drawn at another scale.
    void SetSmoothing(bool on) { smoothing_ = on; }
    // Uploads the tiles that `changed` touches of `picture` (premultiplied RGBA, the window's size).
    void Upload(gfx::Device& device, const QImage& picture, const QRect& changed);
    // Draws the tiles inside `bounds`; the back buffer is `scaleX`, `scaleY` times the window.
    void Draw(gfx::Device& device, const QRect& bounds, float scaleX, float scaleY);
    // The textures belong to the device: dropped before the device goes.
    void Release() { tiles_.clear(); }
    // Tiles uploaded so far (tests see that a small change stays small).
    int Uploads() const { return uploads_; }

private:
    struct Tile {
        std::shared_ptr<gfx::Texture> texture;
        bool empty = true; // holds nothing drawn: skipped
    };
    QRect tileRect(int column, int row) const;

    std::vector<Tile> tiles_;
    int columns_ = 0, rows_ = 0;
    QSize size_;
    bool smoothing_ = false;
    int uploads_ = 0;
};

} // namespace corvanne::app
