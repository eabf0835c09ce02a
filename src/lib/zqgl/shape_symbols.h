// Texture files publish their images in the symbol pool as "shape_" and the
// image's name, so that loaded objects can link to them.
#pragma once

#include <cstdint>

namespace ZQGL {

// For each entry of the image archive (of `size` bytes, inside the arena) in
// order, adds "shape_" + the image's own name when it has one of at most 4
// characters, else + the directory name without trailing blanks; a name the
// pool already holds keeps its earlier binding. An archive that is not sound
// publishes nothing.
void RegisterShapeSymbols(const void* archive, std::uint32_t size);
// Removes those names where the pool binds them to this archive's images.
void UnregisterShapeSymbols(const void* archive, std::uint32_t size);

} // namespace ZQGL
