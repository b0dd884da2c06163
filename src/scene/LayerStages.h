#pragma once
// Texture stages the layer and its drawing services share. Private to the scene library.

#include <cstddef>

#include "gfx/Device.h"
#include "objects/DS_ABRender.h"

namespace corvanne::layer_stages {

// The texture as it is: the stage the layer leaves behind after every draw.
inline gfx::TextureStage layerStage() {
    gfx::TextureStage s = gfx::defaultTextureStage(0);
    s.colorOp = gfx::StageOp::SelectArg1;
    s.colorArg1 = gfx::StageArg::Texture;
    s.colorArg2 = gfx::StageArg::Diffuse;
    s.alphaOp = gfx::StageOp::SelectArg1;
    s.alphaArg1 = gfx::StageArg::Texture;
    s.alphaArg2 = gfx::StageArg::Diffuse;
    return s;
}

// Texture times vertex colour.
inline gfx::TextureStage modulateStage() {
    gfx::TextureStage s = layerStage();
    s.colorOp = gfx::StageOp::Modulate;
    s.alphaOp = gfx::StageOp::Modulate;
    return s;
}

// The vertex colour alone.
inline gfx::TextureStage diffuseStage() {
    gfx::TextureStage s = layerStage();
    s.colorArg1 = gfx::StageArg::Diffuse;
    s.alphaArg1 = gfx::StageArg::Diffuse;
    return s;
}

// Triangles the index buffer of `g` can address.
inline std::size_t indexedCapacity(const GeometryView& g) { return g.indices ? g.indices->indexCount() / 3 : 0; }

} // namespace corvanne::layer_stages
