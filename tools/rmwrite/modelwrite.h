// The model writer: meshes built in code (boxes, cylinders, lathes, extruded
// outlines) written as model objects whose parts draw with the methods of
// the render-method set, each part textured from a named slot, with its state
// and light variables, and N variations over shared vertex data; whole, or
// split into the .ord and .orl regions (section 11 of docs/content-format.md).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rmwrite {

struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(MeshVertex) == 32);

// A triangle list, three vertices a triangle.
struct Mesh {
    std::vector<MeshVertex> vertices;
    // Moves every vertex by (x, y, z).
    Mesh& Translate(float x, float y, float z);
};

// A box of the given sizes centred on the origin.
Mesh Box(float width, float height, float depth);
// A surface of revolution about y: the profile is (radius, y) points from
// bottom to top, turned in `segments` steps (at least 3).
Mesh Lathe(const std::vector<std::pair<float, float>>& profile, int segments);
// A closed cylinder standing on y = 0.
Mesh Cylinder(float radius, float height, int segments);
// A convex outline in x and y (anticlockwise) extruded along z from 0 to depth.
Mesh Extrude(const std::vector<std::pair<float, float>>& outline, float depth);

class ModelWriter {
public:
    // A part drawn with a static method of the set ("LitStatic", "Unlit",
    // "Ice", "Glass", "Instanced") from the texture slot of that name; false
    // for another method or an empty mesh.
    bool AddPart(const std::string& name, const Mesh& mesh, const std::string& method,
                 const std::string& textureSlot);

    // The model object: "<name>" and "<name>.variation<k>" for k below
    // `variations`; every variation has its own items and slot records over
    // the parts' shared vertices.
    std::vector<std::uint8_t> Write(const std::string& name, int variations = 1) const;
    // The same object cut where its tables begin: the bytes that stay loaded
    // (.ord) and the tables read while linking (.orl).
    struct Split {
        std::vector<std::uint8_t> ord, orl;
    };
    Split WriteSplit(const std::string& name, int variations = 1) const;

private:
    struct Part {
        std::string name, method, slot;
        Mesh mesh;
    };
    std::vector<Part> parts_;
};

} // namespace rmwrite
