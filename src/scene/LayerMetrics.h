#pragma once
// What the layer resized last publishes for its objects: the picture's size and where the picture
// lies on the back buffer. One for the program. Header-only, so that object libraries can read it
// without linking the scene library.

namespace corvanne {

struct LayerMetrics {
    // Back-buffer width / layer width and back-buffer height / layer height.
    float ratioX = 1.0f;
    float ratioY = 1.0f;
    // The picture's fit rectangle, in back-buffer pixels.
    float fitLeft = 0.0f;
    float fitTop = 0.0f;
    float fitRight = 1.0f;
    float fitBottom = 1.0f;
    // The picture's size in pixels; objects place themselves in this space.
    int pictureWidth = 0;
    int pictureHeight = 0;
};

inline LayerMetrics& CurrentLayerMetrics() {
    static LayerMetrics metrics;
    return metrics;
}

} // namespace corvanne
