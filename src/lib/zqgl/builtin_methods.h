// The render methods built into the library, made from static data at
// start-up and constructed with the first device.
//
// "SingleDrawTexture" draws one textured strip. Its argument block holds seven
// entries, in this order:
//   0 (1, draw header: index count, vertex count, primitive count, preloaded)
//   1 (1, the model-view-projection matrix)
//   2 (1, the primitive state)
//   3 (1, the TAR of texture slot 0)
//   4 (vertices, positions: 4 floats each, stream 0)
//   5 (vertices, colours: 0xAARRGGBB each, stream 1)
//   6 (vertices, texture coordinates: 2 floats each, stream 2)
// A shader technique reads the matrix as constants; a fixed-function one, for
// devices without vertex shaders, as its world transform.
#pragma once

namespace ZQGL {

struct RenderMethod;

inline constexpr const char* kSingleDrawTexture = "SingleDrawTexture";
inline constexpr unsigned kSingleDrawTextureEntries = 7;

// Creates the built-in methods not made yet (the library's start-up).
void CreateBuiltInMethods();

} // namespace ZQGL
