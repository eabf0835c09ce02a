// The model writer: meshes built in code (boxes, cylinders, lathes, extruded
// outlines, capsule-per-bone skins) written as model objects whose parts draw
// with the methods of the render-method set, each part textured from a named
// slot, with its state, light (and bone) variables and its patches, and N
// variations over shared vertex data; whole, or split into the .ord and .orl
// regions (section 11 of docs/content-format.md).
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

// A skin: 32-byte vertices (position, palette entry in the low byte, normal,
// a spare word), their texture coordinates, and the bone of each palette
// entry (one bone an entry, at most 20 entries).
struct SkinVertex {
    float position[3];
    std::uint32_t palette;
    float normal[3];
    std::uint32_t spare;
};
static_assert(sizeof(SkinVertex) == 32);
struct SkinMesh {
    std::vector<SkinVertex> vertices;
    std::vector<std::pair<float, float>> uvs; // one pair a vertex
    std::vector<int> palette;                 // bone index of each entry
};
constexpr int kSkinPaletteEntries = 20;
// "SkinnedIrradiance" keeps c80-c89 for its irradiance set.
constexpr int kIrradiancePaletteEntries = 16;
// Bones a skin's bone block holds at most (a model variable is 4096 bytes).
constexpr int kSkinMaxBones = 64;

// One capsule of a skin: a cylinder of `radius` between the bone's two ends
// (bind pose, model space) closed by half spheres.
struct CapsuleBone {
    int bone = 0;
    float start[3] = {0, 0, 0};
    float end[3] = {0, 1, 0};
    float radius = 0.1f;
};
// A capsule per bone, each on a palette entry of its own (bones sharing an
// index share the entry); empty with more than 20 distinct bones, a negative
// bone or a capsule without length.
SkinMesh CapsuleSkin(const std::vector<CapsuleBone>& bones, int segments);

class ModelWriter {
public:
    // A part drawn with a static method of the set ("LitStatic", "Unlit",
    // "Ice", "Glass", "Instanced", "LitIrradiance") from the texture slot of that name; false
    // for another method or an empty mesh.
    bool AddPart(const std::string& name, const Mesh& mesh, const std::string& method,
                 const std::string& textureSlot);
    // The same with a pose per frame: frame k is the vertex stream's copy k,
    // which a draw's stream copy index (an instance's animation frame)
    // picks. Vertices equal in every frame are welded and drawn through
    // 16-bit indexes. False as above, or for no frames, more than
    // kMaxFrames, frames of different vertex counts or more than 65,536
    // distinct vertices.
    static constexpr std::size_t kMaxFrames = 1024;
    bool AddFramedPart(const std::string& name, const std::vector<Mesh>& frames,
                       const std::string& method, const std::string& textureSlot);
    // A named part that draws nothing (no method, texture or variables): the
    // part a stub model keeps for the names hooks look up.
    void AddEmptyPart(const std::string& name);
    // Each part's texture record names its slot as the image it links to (a
    // texture of that name published when the model loads); otherwise the
    // records link to the built-in "fail" image and are bound after loading.
    void LinkSlotImages(bool link) { linkImages_ = link; }
    // A skinned part ("Skinned", "SkinnedShadow", "SkinnedGlass" or "SkinnedIrradiance",
    // whose palette holds at most 16 entries): its bone block, the
    // variable "BoneMatrices.<name>" of `bones` identity matrices (every
    // variation its own), is what a posed skin writes before it draws. False
    // for another method, an empty skin, bones outside 1 to 64, or a palette
    // entry naming a bone outside them, or more than 65,536 distinct
    // vertices. Equal vertices (with their texture coordinates) are welded
    // and drawn through 16-bit indexes, so that each is transformed once.
    bool AddSkin(const std::string& name, const SkinMesh& skin, int bones,
                 const std::string& method, const std::string& textureSlot);
    // A word the part's model writes before every draw: `value` at byte
    // `offset` (word-aligned) of the part's variable "GeoPrimState" or
    // "Light" (`variable`). False for another variable, an offset outside it
    // or an unknown part.
    bool AddPatch(const std::string& part, const std::string& variable, std::uint32_t offset,
                  std::uint32_t value);
    // Every part's triangles turned away from the eye are culled: for the
    // closed meshes Box, Lathe and CapsuleSkin make (front faces clockwise
    // seen from outside) those are hidden anyway. A model drawn only through
    // a mirror culls the other face, as the mirror turns the winding.
    void CullBackFaces(bool mirrored) { cull_ = mirrored ? 0 : 1; }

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
        std::vector<Mesh> frames; // every copy after the first (mesh)
        SkinMesh skin;
        int bones = 0;                      // 0: a static part
        std::vector<std::uint16_t> indices; // triangles over welded vertices (skins, framed parts)
        std::vector<std::pair<std::uint32_t, std::uint32_t>> statePatches, lightPatches;
    };
    static std::uint32_t VertexCount(const Part& part);

    std::vector<Part> parts_;
    bool linkImages_ = false;
    int cull_ = -1; // the parts' cull direction; -1: no culling
};

} // namespace rmwrite
