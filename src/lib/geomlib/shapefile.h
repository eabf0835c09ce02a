// Collision shape files (".gld"): a little-endian image with one tree of
// tagged chunks and a string table. The builder reads an image without
// changing it and refuses it whole when any field points outside it.
#pragma once

#include <cstdint>

namespace GEOMLIB {

// Chunk tags as the 32-bit words stored.
enum GldTag : std::uint32_t {
    GLD_CONE = 0x434F4E45,
    GLD_GGRP = 0x47475250,
    GLD_HULL = 0x48554C4C,
    GLD_MESH = 0x4D455348,
    GLD_OBB = 0x4F424220,
    GLD_SKEL = 0x534B454C,
    GLD_SPHG = 0x53504847,
    GLD_SPHM = 0x5350484D,
};

inline constexpr std::uint32_t kGldHeaderSize = 16;
inline constexpr std::uint32_t kGldChunkHeaderSize = 16;
inline constexpr std::uint32_t kGldMeshBlockSize = 40;
inline constexpr std::uint32_t kGldFaceSize = 40;
// Deepest chunk nesting a file may have.
inline constexpr int kGldMaxDepth = 32;
// Highest bone index a skeleton entry may carry.
inline constexpr int kGldMaxBone = 255;

} // namespace GEOMLIB
