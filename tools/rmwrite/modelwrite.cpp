/*
 * Builds triangle meshes and bone skins, gathers them as parts in a ModelWriter and turns the
 * parts into one object image. The shape builders all end in flat triangles, and CapsuleSkin turns
 * a Lathe surface onto each bone. The Add calls check and weld their input, and Write relies on
 * those checks. Write first stores what the variations share (vertices, indexes, methods), then
 * gives each variation its own items, records and variables. It reads only what has been gathered
 * so far, so parts, patches and flags have to be set before it. WriteSplit cuts the finished bytes
 * in two.
 */
#include "rmwrite/modelwrite.h"

#include "elfwrite/elfwrite.h"
#include "lib/zqgl/geo_prim_state.h"
#include "rmwrite/rmset.h"
#include "rmwrite/rmwrite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace rmwrite {

namespace {

constexpr float kPi = 3.14159265358979f;

// A zero vector stays zero instead of becoming NaN. Lathe depends on this: where the profile
// touches the axis, one triangle of each quad has no area and so no direction for its normal.
void Normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// A flat triangle (normal from its winding) with its coordinates.
void Triangle(Mesh& m, const float a[3], const float b[3], const float c[3], const float ua[2],
              const float ub[2], const float uc[2]) {
    // The normal is the cross product of the edges a-b and a-c, so the order of the corners
    // decides its side. For (0,0,0), (1,0,0), (0,1,0) it is (0,0,1); with the last two swapped it
    // is (0,0,-1).
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    Normalise(n);
    for (auto [p, uv] : {std::pair{a, ua}, std::pair{b, ub}, std::pair{c, uc}})
        m.vertices.push_back({{p[0], p[1], p[2]}, {n[0], n[1], n[2]}, {uv[0], uv[1]}});
}

// A quad a, b, c, d (in winding order) as two triangles over the whole texture.
void Quad(Mesh& m, const float a[3], const float b[3], const float c[3], const float d[3]) {
    // Both triangles start at a and share the diagonal a-c. When the four corners lie in one plane
    // they also share a normal, which is what lets the welding further down fold the repeated a
    // and c together.
    const float u00[2] = {0, 0}, u10[2] = {1, 0}, u11[2] = {1, 1}, u01[2] = {0, 1};
    Triangle(m, a, b, c, u00, u10, u11);
    Triangle(m, a, c, d, u00, u11, u01);
}

// The model variable an entry of the method set feeds: the name its
// description begins with ("Coordinate4::UVOffset (4 floats)"), or empty.
std::string VariableOf(const std::string& what) {
    // Searching backwards from position 0 tests the prefix alone. A description without a space is
    // returned whole, as substr then takes everything up to the end.
    return what.rfind("Coordinate4::", 0) == 0 ? what.substr(0, what.find(' ')) : std::string();
}

// Entries 7 on of a static method: a block of four 1.0 floats each (a texture
// offset's four zeros), and the slot's record where the method reads a
// second texture.
std::vector<std::pair<std::uint32_t, std::int64_t>>
Extras(MethodObject& object, const SetMethod& method, std::uint32_t record) {
    // One pair goes out for each description, in the same order, so pair e belongs to extras[e];
    // Write counts on this when it names the per-instance variables. The float blocks are added
    // anew on each call, which gives every part of every variation its own to change.
    std::vector<std::pair<std::uint32_t, std::int64_t>> out;
    const float ones[4] = {1, 1, 1, 1}, zeros[4] = {0, 0, 0, 0};
    for (const std::string& what : method.extras) {
        if (what.find("TAR") != std::string::npos)
            out.push_back({1, record});
        else if (VariableOf(what) == "Coordinate4::UVOffset")
            out.push_back({1, object.AddData(zeros, sizeof zeros)});
        else
            out.push_back({1, object.AddData(ones, sizeof ones)});
    }
    return out;
}

} // namespace

// Skins and static meshes keep their vertices in different members, and bones above 0 tells which
// one is filled. For a framed part this is the size of one copy, not of all frames together.
std::uint32_t ModelWriter::VertexCount(const Part& part) {
    return std::uint32_t(part.bones > 0 ? part.skin.vertices.size() : part.mesh.vertices.size());
}

// Normals are left alone, since a shift does not turn them. The mesh itself is changed and
// returned, so calls can be chained.
Mesh& Mesh::Translate(float x, float y, float z) {
    for (MeshVertex& v : vertices) {
        v.position[0] += x;
        v.position[1] += y;
        v.position[2] += z;
    }
    return *this;
}

Mesh Box(float width, float height, float depth) {
    const float x = width / 2, y = height / 2, z = depth / 2;
    float p[8][3];
    // The bits of the corner number choose the signs: bit 0 for x, bit 1 for y, bit 2 for z.
    // Corner 5 (binary 101) is therefore (x, -y, z). The face table below is written in these
    // numbers, so the two must change together.
    for (int i = 0; i < 8; ++i) {
        p[i][0] = i & 1 ? x : -x;
        p[i][1] = i & 2 ? y : -y;
        p[i][2] = i & 4 ? z : -z;
    }
    Mesh m;
    // Each face wound clockwise seen from outside (the device's front faces).
    const int faces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0},
                             {1, 3, 7, 5}, {2, 6, 7, 3}, {4, 0, 1, 5}};
    // Six quads of two triangles give 36 vertices. Corners are repeated per face because each face
    // has its own normal and texture coordinates.
    for (const auto& f : faces)
        Quad(m, p[f[0]], p[f[1]], p[f[2]], p[f[3]]);
    return m;
}

Mesh Lathe(const std::vector<std::pair<float, float>>& profile, int segments) {
    Mesh m;
    // Fewer than three steps would enclose no volume, so smaller values are raised to 3.
    segments = std::max(segments, 3);
    // Writing the bound as i + 1 < size keeps an empty profile from wrapping the unsigned count; a
    // profile of no points or one point gives an empty mesh.
    for (std::size_t i = 0; i + 1 < profile.size(); ++i)
        for (int s = 0; s < segments; ++s) {
            const float a0 = 2 * kPi * float(s) / float(segments);
            const float a1 = 2 * kPi * float(s + 1) / float(segments);
            auto at = [&](const std::pair<float, float>& r, float angle, float out[3]) {
                out[0] = r.first * std::cos(angle);
                out[1] = r.second;
                out[2] = r.first * std::sin(angle);
            };
            float p00[3], p01[3], p10[3], p11[3];
            at(profile[i], a0, p00);
            at(profile[i], a1, p01);
            at(profile[i + 1], a0, p10);
            at(profile[i + 1], a1, p11);
            // With the profile running from bottom to top, this order makes the normals point away
            // from the axis; a profile given from top to bottom would turn them inwards. Each band
            // between two profile points adds six vertices a segment.
            Quad(m, p00, p10, p11, p01);
        }
    return m;
}

Mesh Cylinder(float radius, float height, int segments) {
    // The three bands are the bottom disc, the wall and the top disc. With 8 segments that is 3 *
    // 8 * 6 = 144 vertices, or 48 triangles, of which the 16 at the disc centres have no area.
    return Lathe({{0, 0}, {radius, 0}, {radius, height}, {0, height}}, segments);
}

Mesh Extrude(const std::vector<std::pair<float, float>>& outline, float depth) {
    Mesh m;
    const std::size_t n = outline.size();
    if (n < 3)
        return m;
    const float uv[2] = {0, 0};
    // Each cap is a fan from point 0, which covers the outline correctly only when it is convex. A
    // square gives two triangles a cap and two a side, 12 in all or 36 vertices.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const float a[3] = {outline[0].first, outline[0].second, 0};
        const float b[3] = {outline[i].first, outline[i].second, 0};
        const float c[3] = {outline[i + 1].first, outline[i + 1].second, 0};
        const float a2[3] = {a[0], a[1], depth}, b2[3] = {b[0], b[1], depth},
                    c2[3] = {c[0], c[1], depth};
        Triangle(m, a, c, b, uv, uv, uv); // the near cap faces -z
        Triangle(m, a2, b2, c2, uv, uv, uv);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = outline[i];
        // The remainder joins the last point back to the first, which closes the side wall.
        const auto& q = outline[(i + 1) % n];
        const float a[3] = {p.first, p.second, 0}, b[3] = {q.first, q.second, 0};
        const float c[3] = {q.first, q.second, depth}, d[3] = {p.first, p.second, depth};
        Quad(m, a, b, c, d);
    }
    return m;
}

SkinMesh CapsuleSkin(const std::vector<CapsuleBone>& bones, int segments) {
    SkinMesh skin;
    segments = std::max(segments, 3);
    for (const CapsuleBone& b : bones) {
        float axis[3] = {b.end[0] - b.start[0], b.end[1] - b.start[1], b.end[2] - b.start[2]};
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        // One bad capsule discards the whole skin, not just itself, and AddSkin then refuses the
        // empty result. The negated comparisons also catch NaN, which a plain <= 0 would let
        // through.
        if (b.bone < 0 || !(length > 0) || !(b.radius > 0))
            return {};
        Normalise(axis);
        const auto found = std::find(skin.palette.begin(), skin.palette.end(), b.bone);
        // When the bone is new, the distance to the end equals the palette's size, which is
        // exactly the index the push below gives it. Bones 7, 3, 7 thus get entries 0, 1, 0 and
        // the palette {7, 3}.
        const std::uint32_t entry = std::uint32_t(found - skin.palette.begin());
        if (found == skin.palette.end()) {
            if (skin.palette.size() >= std::size_t(kSkinPaletteEntries))
                return {};
            skin.palette.push_back(b.bone);
        }
        // The capsule about y from -radius to length + radius, then y turned onto the axis.
        std::vector<std::pair<float, float>> profile;
        // Each half sphere is made of rings + 1 profile points, and the band between the last
        // point of the lower half and the first of the upper half is the cylinder. With 8 segments
        // there are 4 rings, 10 points and 9 bands, so 9 * 8 * 6 = 432 vertices.
        const int rings = std::max(segments / 2, 2);
        for (int i = 0; i <= rings; ++i) {
            const float a = 0.5f * kPi * float(i) / float(rings);
            profile.push_back({b.radius * std::sin(a), -b.radius * std::cos(a)});
        }
        for (int i = 0; i <= rings; ++i) {
            const float a = 0.5f * kPi * float(i) / float(rings);
            profile.push_back({b.radius * std::cos(a), length + b.radius * std::sin(a)});
        }
        // x and z: any two unit vectors square to the axis and to each other.
        float x[3] = {1, 0, 0};
        // Starting from (1, 0, 0) fails when the axis runs nearly along x: taking away the part
        // along the axis would leave almost nothing to normalise. Such axes start from (0, 1, 0)
        // instead.
        if (std::fabs(axis[0]) > 0.9f)
            x[0] = 0, x[1] = 1;
        const float dot = x[0] * axis[0] + x[1] * axis[1] + x[2] * axis[2];
        for (int k = 0; k < 3; ++k)
            x[k] -= dot * axis[k];
        Normalise(x);
        // This is x cross axis, so x, axis and z form a rotation without mirroring, and the
        // winding and outward normals of the lathe survive the turn. An axis of (0, 1, 0) gives z
        // = (0, 0, 1), which leaves the capsule unturned.
        const float z[3] = {x[1] * axis[2] - x[2] * axis[1], x[2] * axis[0] - x[0] * axis[2],
                            x[0] * axis[1] - x[1] * axis[0]};
        const Mesh capsule = Lathe(profile, segments);
        for (const MeshVertex& v : capsule.vertices) {
            // The spare word has to start at zero: AddSkin compares all 32 bytes, so stray
            // contents would keep equal vertices apart. Below, only positions get the bone's start
            // added, as normals are directions.
            SkinVertex out{};
            for (int k = 0; k < 3; ++k) {
                out.position[k] = b.start[k] + v.position[0] * x[k] + v.position[1] * axis[k] +
                                  v.position[2] * z[k];
                out.normal[k] = v.normal[0] * x[k] + v.normal[1] * axis[k] + v.normal[2] * z[k];
            }
            out.palette = entry;
            skin.vertices.push_back(out);
            skin.uvs.push_back({v.uv[0], v.uv[1]});
        }
    }
    return skin;
}

bool ModelWriter::AddPart(const std::string& name, const Mesh& mesh, const std::string& method,
                          const std::string& textureSlot) {
    // Write looks the method up again and uses the result without a test, so an unknown name has
    // to be stopped here. Skinned methods are turned away because their items need the bone and
    // palette data that only AddSkin gathers.
    const SetMethod* m = FindSetMethod(method);
    if (!m || mesh.vertices.empty() || method.rfind("Skinned", 0) == 0)
        return false;
    parts_.push_back({name, method, textureSlot, mesh, {}, {}, 0, {}, {}, {}});
    return true;
}

bool ModelWriter::AddFramedPart(const std::string& name, const std::vector<Mesh>& frames,
                                const std::string& method, const std::string& textureSlot) {
    if (frames.empty() || frames.size() > kMaxFrames)
        return false;
    for (const Mesh& frame : frames)
        if (frame.vertices.size() != frames[0].vertices.size())
            return false;
    if (!AddPart(name, frames[0], method, textureSlot))
        return false;
    // A vertex equal to an earlier one in every frame is that one: the
    // copies hold the distinct vertices only, drawn through 16-bit indexes.
    Part& part = parts_.back();
    // AddPart has just stored the first frame unwelded. Its vertices are dropped and refilled
    // below in step with the other frames, so that one index means the same vertex in each copy.
    part.mesh.vertices.clear();
    part.frames.assign(frames.size() - 1, Mesh{});
    std::map<std::string, std::uint16_t> seen;
    // The key is the vertex's bytes from each frame in turn, 64 bytes for two frames. Vertices
    // that coincide in one pose but part in another therefore stay separate. Bytes are compared,
    // not values, so 0.0 and -0.0 differ.
    std::string key(frames.size() * sizeof(MeshVertex), '\0');
    for (std::size_t i = 0; i < frames[0].vertices.size(); ++i) {
        for (std::size_t f = 0; f < frames.size(); ++f)
            std::memcpy(&key[f * sizeof(MeshVertex)], &frames[f].vertices[i], sizeof(MeshVertex));
        // The size before the push is the index a new vertex will get; for a known key emplace
        // keeps the earlier index. Corners A B C A C D become four vertices and the indexes 0, 1,
        // 2, 0, 2, 3.
        auto [at, added] = seen.emplace(key, std::uint16_t(part.mesh.vertices.size()));
        if (added) {
            // At 65,536 held vertices the cast above has wrapped to 0, so one more distinct vertex
            // must end the call before that index is used. The part AddPart stored is taken off
            // again, leaving the writer as it was.
            if (part.mesh.vertices.size() > 0xFFFF) {
                parts_.pop_back();
                return false;
            }
            part.mesh.vertices.push_back(frames[0].vertices[i]);
            for (std::size_t f = 1; f < frames.size(); ++f)
                part.frames[f - 1].vertices.push_back(frames[f].vertices[i]);
        }
        part.indices.push_back(at->second);
    }
    return true;
}

void ModelWriter::AddEmptyPart(const std::string& name) {
    parts_.push_back({name, "", "", {}, {}, {}, 0, {}, {}, {}});
}

bool ModelWriter::AddSkin(const std::string& name, const SkinMesh& skin, int bones,
                          const std::string& method, const std::string& textureSlot) {
    const std::size_t paletteEntries = std::size_t(
        method == "SkinnedIrradiance" ? kIrradiancePaletteEntries : kSkinPaletteEntries);
    if ((method != "Skinned" && method != "SkinnedShadow" && method != "SkinnedIrradiance" &&
         method != "SkinnedGlass") ||
        skin.vertices.empty() || skin.uvs.size() != skin.vertices.size() || skin.palette.empty() ||
        skin.palette.size() > paletteEntries || bones < 1 || bones > kSkinMaxBones)
        return false;
    for (int bone : skin.palette)
        if (bone < 0 || bone >= bones)
            return false;
    // Only the low byte of the palette word is the entry; the upper bits are not checked here but
    // do take part in the welding.
    for (const SkinVertex& v : skin.vertices)
        if ((v.palette & 0xFF) >= skin.palette.size())
            return false;
    // The capsules repeat each corner in up to six triangles.
    Part part{name, method, textureSlot, {}, {}, {}, bones, {}, {}, {}};
    part.skin.palette = skin.palette;
    std::map<std::array<std::uint8_t, 40>, std::uint16_t> seen;
    for (std::size_t i = 0; i < skin.vertices.size(); ++i) {
        std::array<std::uint8_t, 40> key;
        std::memcpy(key.data(), &skin.vertices[i], 32);
        std::memcpy(key.data() + 32, &skin.uvs[i].first, 4);
        std::memcpy(key.data() + 36, &skin.uvs[i].second, 4);
        auto [at, added] = seen.emplace(key, std::uint16_t(part.skin.vertices.size()));
        if (added) {
            if (part.skin.vertices.size() > 0xFFFF)
                return false;
            part.skin.vertices.push_back(skin.vertices[i]);
            part.skin.uvs.push_back(skin.uvs[i]);
        }
        part.indices.push_back(at->second);
    }
    parts_.push_back(std::move(part));
    return true;
}

bool ModelWriter::AddPatch(const std::string& part, const std::string& variable,
                           std::uint32_t offset, std::uint32_t value) {
    const bool state = variable == "GeoPrimState";
    if ((!state && variable != "Light") || offset % 4 != 0 ||
        offset + 4 > (state ? sizeof(ZQGL::GeoPrimState) : 112u))
        return false;
    // The first part of that name takes the patch, so the part has to be added before its patches
    // and a later part with the same name is never reached. Patches to one word are kept in call
    // order, and the last one wins. An empty part accepts patches, but Write passes over them.
    for (Part& p : parts_)
        if (p.name == part) {
            (state ? p.statePatches : p.lightPatches).push_back({offset, value});
            return true;
        }
    return false;
}

std::vector<std::uint8_t> ModelWriter::Write(const std::string& name, int variations) const {
    MethodObject object;
    // One method per part: its static vertices are shared by every variation.
    std::vector<std::uint32_t> methods;
    // A skin's texture coordinates and palette, shared like its vertices.
    std::vector<std::uint32_t> uvData(parts_.size()), paletteData(parts_.size());
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const Part& part = parts_[i];
        const std::uint32_t count = VertexCount(part);
        if (part.method.empty()) { // an empty part has no method
            // The 0 is a placeholder that keeps methods[i] in step with parts_[i]; the second pass
            // skips empty parts before reading it.
            methods.push_back(0);
            continue;
        }
        // The copies lie one after another, so vertex i of frame k is at byte (k * count + i) *
        // 32. With 100 vertices and 3 frames the block is 9,600 bytes and frame 2 starts at 6,400.
        std::vector<MeshVertex> copies = part.mesh.vertices;
        for (const Mesh& frame : part.frames)
            copies.insert(copies.end(), frame.vertices.begin(), frame.vertices.end());
        const std::uint32_t vertices = part.bones > 0
                                           ? object.AddData(part.skin.vertices.data(), count * 32)
                                           : object.AddData(copies.data(), copies.size() * 32);
        if (part.bones > 0) {
            std::vector<float> uvs;
            for (const auto& [u, v] : part.skin.uvs)
                uvs.insert(uvs.end(), {u, v});
            uvData[i] = object.AddData(uvs.data(), uvs.size() * sizeof(float));
            std::vector<std::uint32_t> palette;
            // Each palette entry takes four words, the bone index first and three zeros after it.
            for (int bone : part.skin.palette)
                palette.insert(palette.end(), {std::uint32_t(bone), 0, 0, 0});
            paletteData[i] = object.AddWords(palette);
        }
        // -1 stands for no index block, as for parts from AddPart, which are drawn straight
        // through their vertex list.
        std::int64_t indices = -1;
        if (!part.indices.empty())
            indices = object.AddData(part.indices.data(), part.indices.size() * 2);
        Program p;
        std::vector<std::uint32_t> effect;
        SetMethodParts(part.method, vertices, count, &p, &effect, indices,
                       std::uint32_t(part.indices.size()), std::uint32_t(part.frames.size() + 1));
        MethodOptions options;
        options.streams = true;
        methods.push_back(
            object.AddMethod(name + "." + part.name + ".method", &p, effect, options));
    }
    ZQGL::GeoPrimState state;
    if (cull_ >= 0) {
        state.cullEnable = 1;
        state.cullDirection = std::uint32_t(cull_);
    }
    const std::vector<std::uint8_t> light(112, 0);
    // One buffer serves every record in turn. Bytes 4 to 7 hold the image name: "fail" throughout,
    // or the part's slot when linkImages_ is set.
    std::vector<std::uint8_t> tar(48, 0);
    std::memcpy(&tar[4], "fail", 4);
    // The number runs on across parts and variations, so no two items of the object share one.
    std::uint32_t version = 1;
    for (int v = 0; v < std::max(variations, 1); ++v) {
        ModelSpec spec;
        spec.radius = 0;
        for (const Part& part : parts_)
            spec.copyCount = std::max(spec.copyCount, std::int32_t(part.frames.size() + 1));
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            const Part& part = parts_[i];
            if (part.method.empty()) {
                spec.parts.push_back({part.name, true, {}});
                continue;
            }
            const SetMethod& method = *FindSetMethod(part.method);
            // The radius is measured from the model's origin, not from the middle of the mesh, so
            // a translated part widens it. Every frame is included, as any of them may be drawn.
            auto grow = [&](const float* p) {
                spec.radius =
                    std::max(spec.radius, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
            };
            for (const MeshVertex& vertex : part.mesh.vertices)
                grow(vertex.position);
            for (const Mesh& frame : part.frames)
                for (const MeshVertex& vertex : frame.vertices)
                    grow(vertex.position);
            // A posed skin reaches further than its bind pose: twice as far
            // keeps limbs turned outward inside the culling sphere.
            for (const SkinVertex& vertex : part.skin.vertices)
                grow(vertex.position);
            if (part.bones > 0)
                spec.radius *= 2;
            if (linkImages_) {
                // Clearing first matters for slots shorter than four characters, which would
                // otherwise keep letters of the name written before. A longer slot is cut to its
                // first four.
                std::memset(&tar[4], 0, 4);
                std::memcpy(&tar[4], part.slot.data(), std::min<std::size_t>(part.slot.size(), 4));
            }
            const std::uint32_t record = object.AddData(tar.data(), tar.size());
            object.AddTyped("ZQGL::TAR", name + "." + part.slot + "." + std::to_string(v), record,
                            48);
            spec.textureSlots.push_back({part.slot, {record}});
            const std::uint32_t count = VertexCount(part);
            const bool indexed = !part.indices.empty();
            // Despite its name this counts corners, three a triangle. The header below holds the
            // index count (0 without indexes), the vertex count and the real triangle count: 0,
            // 36, 12 for a box from AddPart, and 6, 4, 2 for one welded quad.
            const std::uint32_t triangles = indexed ? std::uint32_t(part.indices.size()) : count;
            const std::uint32_t header =
                object.AddWords({indexed ? triangles : 0, count, triangles / 3, 0});
            // The part's own state and light start as its patches leave them,
            // so that a draw which runs the items alone (an instanced draw)
            // reads the same words.
            std::vector<std::uint8_t> ownState(sizeof state), ownLight = light;
            std::memcpy(ownState.data(), &state, sizeof state);
            for (const auto& [offset, value] : part.statePatches)
                std::memcpy(&ownState[offset], &value, 4);
            for (const auto& [offset, value] : part.lightPatches)
                std::memcpy(&ownLight[offset], &value, 4);
            const std::uint32_t stateData = object.AddData(ownState.data(), ownState.size());
            const std::uint32_t lightData = object.AddData(ownLight.data(), ownLight.size());
            // Each pair is a count and the offset of its data, with -1 where there is none to give
            // yet; the matrix entry, for one, is filled by a relocation below. Whatever is pushed
            // after these seven lands from kEntryFirstOwn on, so the order of the pushes is fixed
            // by the entry numbers used further down.
            std::vector<std::pair<std::uint32_t, std::int64_t>> entries = {
                {1, header},    {0, -1}, {0, -1},       {1, record},
                {1, stateData}, {1, -1}, {1, lightData}};
            std::uint32_t bones = 0;
            if (part.bones > 0) {
                std::vector<float> identity(16 * std::size_t(part.bones), 0.0f);
                for (int b = 0; b < part.bones; ++b)
                    for (int k = 0; k < 4; ++k)
                        identity[16 * std::size_t(b) + 5 * std::size_t(k)] = 1.0f;
                bones = object.AddData(identity.data(), identity.size() * sizeof(float));
                // Texture coordinates, bones and palette take the first three own entries, so the
                // methods' further entries begin at kEntryFirstOwn + 3, where the relocations
                // below expect them.
                entries.push_back({count, uvData[i]});
                entries.push_back({std::uint32_t(part.bones), bones});
                entries.push_back({std::uint32_t(part.skin.palette.size()), paletteData[i]});
                if (part.method == "SkinnedShadow")
                    entries.insert(entries.end(), {{1, -1}, {1, -1}});
                if (part.method == "SkinnedIrradiance")
                    entries.push_back({1, -1});
                if (part.method == "SkinnedGlass")
                    entries.insert(entries.end(), {{1, -1}, {1, record}});
            } else if (part.method == "LitIrradiance") {
                entries.push_back({1, -1});
            } else {
                for (const auto& e : Extras(object, method, record))
                    entries.push_back(e);
                // A tint read from a colour register: its address is linked in.
                if (part.method == "Ice" || part.method == "Glass")
                    entries[kEntryFirstOwn].second = -1;
            }
            const std::uint32_t item = object.AddItem(methods[i], entries, version++);
            // Entry 5 reads the published matrix itself, a shadow's two
            // further entries the method constant and the layer's register.
            auto entryData = [&](std::uint32_t entry) { return item + 8 + 8 * entry; };
            object.RelocateTo(entryData(kEntryMatrix),
                              "ZQGL::ViewPort::gpModelViewProjectionMatrix");
            if (part.bones > 0 && part.method == "SkinnedShadow") {
                object.RelocateTo(entryData(kEntryFirstOwn + 3),
                                  "&ZQGL::RenderMethodConstants::gShadowProjectionMatrix");
                object.RelocateTo(entryData(kEntryFirstOwn + 4), "gShadowColour");
            }
            // The irradiance slot on top of the layer's stack when the model links.
            if (part.method == "SkinnedIrradiance")
                object.RelocateTo(entryData(kEntryFirstOwn + 3), "gpIrradiance");
            if (part.method == "LitIrradiance")
                object.RelocateTo(entryData(kEntryFirstOwn), "gpIrradiance");
            // The tints read the colour registers their draws push: the
            // ice's register 3, the glass's register 1.
            if (part.method == "Ice")
                object.RelocateTo(entryData(kEntryFirstOwn), "ColourScaleFactor");
            if (part.method == "Glass")
                object.RelocateTo(entryData(kEntryFirstOwn), "EnvmapColour");
            if (part.method == "SkinnedGlass")
                object.RelocateTo(entryData(kEntryFirstOwn + 3), "EnvmapColour");
            spec.parts.push_back({part.name, true, {{item, std::uint32_t(entries.size())}}});
            // The names point at this variation's own blocks, so a change through one variation's
            // variable does not reach the others.
            spec.variables.push_back({"GeoPrimState." + part.name, 68, stateData});
            spec.variables.push_back({"Light." + part.name, 112, lightData});
            if (part.bones > 0)
                spec.variables.push_back(
                    {"BoneMatrices." + part.name, std::uint16_t(64 * part.bones), bones});
            // The method's per-instance inputs, under the names instance
            // arrays bind.
            for (std::size_t e = 0;
                 part.bones == 0 && e < method.extras.size() && kEntryFirstOwn + e < entries.size();
                 ++e) {
                // Entry kEntryFirstOwn + e belongs to description e. Entries whose address is
                // linked in hold -1 and are passed over below, since the object has no block of
                // its own to name for them.
                const std::string variable = VariableOf(method.extras[e]);
                const std::int64_t data = entries[kEntryFirstOwn + e].second;
                if (!variable.empty() && data >= 0)
                    spec.variables.push_back({variable, 16, std::uint32_t(data)});
            }
            // The patches were already written into the starting bytes; here they are also listed
            // for the model, with offsets counted from the object's data rather than from the
            // variable. A patch at byte 8 of a block at 1,024 becomes 1,032.
            for (const auto& [offset, value] : part.statePatches)
                spec.patches.push_back({stateData + offset, value});
            for (const auto& [offset, value] : part.lightPatches)
                spec.patches.push_back({lightData + offset, value});
        }
        object.AddModel(v == 0 ? name : name + ".variation" + std::to_string(v), spec);
    }
    return object.Write();
}

ModelWriter::Split ModelWriter::WriteSplit(const std::string& name, int variations) const {
    const std::vector<std::uint8_t> whole = Write(name, variations);
    // The tables (relocations, symbols, names) follow every section's data.
    std::uint32_t split = std::uint32_t(whole.size());
    // Section 0 is ELF's reserved null entry, so the search starts at 1. The lowest table offset
    // wins whatever the order of the headers: tables at 700, 600 and 800 in 1,000 bytes give parts
    // of 600 and 400 bytes. Without a table the second part would be empty, as the split starts at
    // the full size.
    for (std::uint16_t i = 1; i < elfwrite::SectionCount(whole); ++i) {
        const elfwrite::SectionHeader h = elfwrite::ReadSectionHeader(whole, i);
        if (h.type == elfwrite::SHT_REL || h.type == elfwrite::SHT_SYMTAB ||
            h.type == elfwrite::SHT_STRTAB)
            split = std::min(split, h.offset);
    }
    return {std::vector<std::uint8_t>(whole.begin(), whole.begin() + split),
            std::vector<std::uint8_t>(whole.begin() + split, whole.end())};
}

} // namespace rmwrite
