// Builds collision shape files (".gld") in memory: a 16-byte header (string
// table offset at 8, root chunk offset at 12), a tree of tagged chunks and a
// string table, all little-endian. The layout of what was written is kept so
// that a test can damage a chosen field.
#pragma once

#include "bytewrite/bytewrite.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gldwrite {

using bytewrite::Bytes;

enum Tag : std::uint32_t {
    CONE = 0x434F4E45,
    GGRP = 0x47475250,
    HULL = 0x48554C4C,
    MESH = 0x4D455348,
    OBB = 0x4F424220,
    SKEL = 0x534B454C,
    SPHG = 0x53504847,
    SPHM = 0x5350484D,
};

struct Face {
    std::vector<std::int16_t> vertices;   // one per edge, in order around the face
    std::vector<std::int16_t> edgePlanes; // plane bounding the edge from vertex i to i + 1
    std::int16_t plane = 0;
    std::string material; // read for "HULL" chunks only
    bool autoBounds = true;
    std::array<float, 6> bounds{}; // used when autoBounds is false
};

struct Mesh {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<float, 4>> planes; // unit normal, distance
    std::vector<Face> faces;
};

struct Chunk {
    std::uint32_t tag = GGRP;
    std::string name;
    std::string material;
    // "CONE"
    std::array<float, 3> base{};
    std::array<float, 3> axis{0, 1, 0};
    float length = 0, baseRadius = 0, endRadius = 0;
    // "OBB "
    std::array<float, 16> frame{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 3> half{};
    // "HULL", "MESH", and the inner mesh of "OBB "
    Mesh mesh;
    // "SPHG": centre x, y, z, radius
    std::vector<std::array<float, 4>> spheres;
    // "GGRP" children; "SKEL" bone shapes; "SPHM" sphere group then mesh
    std::vector<Chunk> children;
    std::vector<std::string> bones; // "SKEL": bone name of each child
};

struct Layout {
    std::vector<std::uint32_t> chunks; // position of every chunk, in writing order
    std::uint32_t strings = 0;         // position of the string table
};

Bytes Build(const Chunk& root, Layout* layout = nullptr);

// Shapes for fixtures.
Chunk Cone(std::string name, std::string material, std::array<float, 3> base,
           std::array<float, 3> axis, float length, float baseRadius, float endRadius);
Mesh CubeMesh(float hx, float hy, float hz, const std::vector<std::string>& faceMaterials = {});
Chunk MeshChunk(std::string name, std::string material, Mesh mesh, bool hull = false);
Chunk Box(std::string name, std::string material, std::array<float, 3> centre,
          std::array<float, 3> half);
Chunk Spheres(std::string name, std::string material, std::vector<std::array<float, 4>> spheres);
Chunk SphereMesh(std::string name, std::string material, Chunk spheres, Chunk mesh);
Chunk Group(std::string name, std::vector<Chunk> children);
Chunk Skeleton(std::string name, std::vector<std::string> bones, std::vector<Chunk> shapes);

// The nine templates of "geomlib/geomlib.viv", built on these bone names.
std::vector<std::pair<std::string, Bytes>> SampleTemplates();
const std::vector<std::string>& SampleBones();
Bytes SampleArchive();

} // namespace gldwrite
