// The OpenGL backend's stand-in for fixed-function processing: GLSL made from
// the device states that change the program's shape (the state keys below).
// Values that only change numbers (matrices, colours, fog distances, the alpha
// reference) are uniforms and never make a new program.
#pragma once

#include <cstdint>
#include <string>

namespace sys::glfixed {

// Everything a generated vertex program depends on. Only 32-bit fields, so the
// key's bytes compare as they are.
struct VertexKey {
    uint32_t format = 0;   // the vertex format
    uint32_t lighting = 0; // lit: positions are not pre-transformed
    uint32_t specular = 0; // specular highlights from the lights
    uint32_t localViewer = 0;
    uint32_t normalize = 0;
    // Material colour sources after colour-vertex and the format are weighed:
    // 0 material, 1 the vertex's diffuse, 2 its specular colour.
    uint32_t diffuseSource = 0, ambientSource = 0, specularSource = 0, emissiveSource = 0;
    uint32_t texIndex[8] = {};     // coordinate set and generation mode per stage
    uint32_t texTransform[8] = {}; // texture-transform flags per stage
};

struct PixelStage {
    uint32_t colorOp = 0, colorArg[3] = {}, alphaOp = 0, alphaArg[3] = {};
    uint32_t resultArg = 0;
    uint32_t textured = 0;  // a texture is bound: sampled, else white
    uint32_t projected = 0; // coordinate count when divided by its last, else 0
};

struct PixelKey {
    uint32_t stages = 0; // stages before the first disabled one
    PixelStage stage[8];
    uint32_t specularAdd = 0;
};

// The bytes of a key, for a map.
template <class Key> std::string KeyBytes(const Key& key) {
    return std::string(reinterpret_cast<const char*>(&key), sizeof key);
}

// Whether the generator takes this vertex format.
bool TakesFormat(uint32_t format);
// Byte layout of a taken format: offsets of its parts (~0u when absent).
struct FormatLayout {
    uint32_t position, positionFloats, normal, diffuse, specular, textures, texture0, stride;
};
FormatLayout LayoutOf(uint32_t format);

// The vertex program's body (between the backend's prelude and epilogue).
std::string VertexSource(const VertexKey& key);
// The pixel program's body: defines the main the pixel epilogue calls.
std::string PixelSource(const PixelKey& key);
// The texture operations the generator carries out, as capability bits.
uint32_t TextureOpCaps();

} // namespace sys::glfixed
