#pragma once
// What a layer tells the objects it draws about its picture: the picture's size and where the
// picture lies on the back buffer. Each layer keeps its own.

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

} // namespace corvanne
