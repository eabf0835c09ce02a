/*
 * Serialises a tree of collision chunks into one binary block and packs sample trees into an
 * archive. Helpers such as Cone(), Box() and Skeleton() fill a Chunk, Build() runs a Writer over
 * the root, and the Writer calls itself for the children. Offsets inside a chunk count from that
 * chunk's start, while the header holds positions from the start of the block. Names are gathered
 * during the walk and appended behind the last chunk, so chunks refer to them by offset into that
 * string block.
 */
#include "gldwrite/gldwrite.h"

#include "vivwrite/archive_writer.h"

#include <map>

namespace gldwrite {

using namespace bytewrite;

namespace {

// One Writer serves one Build(), because string offsets and chunk positions gather over the whole
// tree.
class Writer {
public:
    Layout layout;

    // Returns the offset of s in the string block, adding it on first use, so a material shared by
    // many chunks is stored once. The offset is relative because the block's place is unknown
    // until the last chunk is written.
    std::uint32_t Str(const std::string& s) {
        auto it = offsets_.find(s);
        if (it != offsets_.end())
            return it->second;
        const auto at = std::uint32_t(strings_.size());
        AppendText(strings_, s);
        offsets_[s] = at;
        return at;
    }

    // Writes the chunk at the end of out; returns its position.
    std::uint32_t Write(Bytes& out, const Chunk& c) {
        const auto at = std::uint32_t(out.size());
        // Recorded before the children are written, so layout.chunks lists a parent ahead of its
        // children.
        layout.chunks.push_back(at);
        // Each chunk opens with these 16 bytes: tag, name, material and a zero. A tag without a
        // case below ends there.
        Append32(out, c.tag);
        Append32(out, Str(c.name));
        Append32(out, Str(c.material));
        Append32(out, 0);
        switch (c.tag) {
        case CONE:
            for (float f : c.base)
                AppendFloat(out, f);
            for (float f : c.axis)
                AppendFloat(out, f);
            AppendFloat(out, c.length);
            AppendFloat(out, c.baseRadius);
            AppendFloat(out, c.endRadius);
            break;
        case GGRP: {
            Append32(out, std::uint32_t(c.children.size()));
            // The offset table is reserved first and filled as each child's position becomes
            // known. table is an index and not a pointer, since out may reallocate meanwhile. In a
            // group of four the first child lies at 16 + 4 + 16 = 36.
            const std::size_t table = out.size();
            out.resize(out.size() + 4 * c.children.size());
            for (std::size_t i = 0; i < c.children.size(); ++i)
                Put32(out, table + 4 * i, Write(out, c.children[i]) - at);
            break;
        }
        case HULL:
        case MESH:
            WriteMesh(out, at, c.mesh);
            break;
        case OBB: {
            for (float f : c.frame)
                AppendFloat(out, f);
            for (float f : c.half)
                AppendFloat(out, f);
            Append32(out, 0);
            // The first child is the inner shape and further ones are ignored. Without one, a mesh
            // of the half sizes is made around the origin; the box's placement stays in frame
            // alone. No offset is stored for it, so it must follow directly.
            Chunk inner = c.children.empty() ? Chunk{} : c.children[0];
            if (c.children.empty()) {
                inner.tag = MESH;
                inner.name = c.name;
                inner.material = c.material;
                inner.mesh = CubeMesh(c.half[0], c.half[1], c.half[2]);
            }
            Write(out, inner); // directly at +96
            break;
        }
        case SKEL: {
            Append32(out, std::uint32_t(c.children.size()));
            const std::size_t table = out.size();
            out.resize(out.size() + 8 * c.children.size());
            for (std::size_t i = 0; i < c.children.size(); ++i) {
                // Each entry is an offset followed by a bone name. Shapes without a matching bone
                // get an empty name, and surplus bones are dropped.
                Put32(out, table + 8 * i + 4, Str(i < c.bones.size() ? c.bones[i] : ""));
                Put32(out, table + 8 * i, Write(out, c.children[i]) - at);
            }
            break;
        }
        case SPHG:
            Append32(out, 0);
            Append32(out, std::uint32_t(c.spheres.size()));
            Append32(out, 0);
            for (const auto& s : c.spheres)
                for (float f : s)
                    AppendFloat(out, f);
            break;
        case SPHM: {
            Append32(out, 0);
            const std::size_t fields = out.size();
            Append32(out, 0);
            Append32(out, 0);
            // Two children at most are written; a missing one leaves its offset at the 0 appended
            // above.
            for (std::size_t i = 0; i < 2 && i < c.children.size(); ++i)
                Put32(out, fields + 4 * i, Write(out, c.children[i]) - at);
            break;
        }
        default:
            break;
        }
        return at;
    }

    Bytes strings_;

private:
    std::map<std::string, std::uint32_t> offsets_;

    // Writes a 40-byte block of counts and offsets, then the arrays, patching each offset when its
    // array begins. For CubeMesh() the vertices start at 16 + 40 = 56, faces at 56 + 96 = 152,
    // vertex indexes at 152 + 240 = 392, edge indexes at 440 and planes at 488, all from the
    // chunk's start.
    void WriteMesh(Bytes& out, std::uint32_t at, const Mesh& m) {
        const std::size_t block = out.size();
        out.resize(out.size() + 40);
        Put32(out, block + 4, std::uint32_t(m.vertices.size()));
        Put32(out, block + 12, std::uint32_t(m.faces.size()));
        Put32(out, block + 28, std::uint32_t(m.planes.size()));
        Put32(out, block + 8, std::uint32_t(out.size()) - at);
        for (const auto& v : m.vertices)
            for (float f : v)
                AppendFloat(out, f);
        // Index arrays first, so the faces can name their positions.
        std::vector<std::uint32_t> first, efirst;
        Bytes vidx, eidx;
        for (const Face& f : m.faces) {
            // Positions count 16-bit entries, not bytes: the third face of a cube starts at 8.
            first.push_back(std::uint32_t(vidx.size() / 2));
            efirst.push_back(std::uint32_t(eidx.size() / 2));
            for (auto v : f.vertices)
                Append16(vidx, std::uint16_t(v));
            for (auto e : f.edgePlanes)
                Append16(eidx, std::uint16_t(e));
        }
        Put32(out, block + 16, std::uint32_t(out.size()) - at);
        for (std::size_t i = 0; i < m.faces.size(); ++i) {
            const Face& f = m.faces[i];
            std::array<float, 6> b = f.bounds;
            if (f.autoBounds) {
                // The box starts inside out, so the first vertex sets both ends. A face without a
                // valid vertex keeps its minimum above its maximum.
                b = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
                for (auto v : f.vertices)
                    for (int k = 0; k < 3 && v >= 0 && std::size_t(v) < m.vertices.size(); ++k) {
                        // Damaged indices (for malformed files) add nothing.
                        const float x = m.vertices[std::size_t(v)][std::size_t(k)];
                        b[std::size_t(k)] = std::min(b[std::size_t(k)], x);
                        b[std::size_t(k) + 3] = std::max(b[std::size_t(k) + 3], x);
                    }
            }
            for (float x : b)
                AppendFloat(out, x);
            Append32(out, Str(f.material));
            Append32(out, first[i]);
            Append32(out, efirst[i]);
            Append16(out, std::uint16_t(f.plane));
            Append16(out, std::uint16_t(f.vertices.size()));
        }
        Put32(out, block + 20, std::uint32_t(out.size()) - at);
        AppendBytes(out, std::string_view(reinterpret_cast<const char*>(vidx.data()), vidx.size()));
        Put32(out, block + 24, std::uint32_t(out.size()) - at);
        AppendBytes(out, std::string_view(reinterpret_cast<const char*>(eidx.data()), eidx.size()));
        // An odd number of index entries would leave the plane floats off a 4-byte boundary, so
        // the offset is taken after the padding.
        Align(out, 4);
        Put32(out, block + 32, std::uint32_t(out.size()) - at);
        for (const auto& p : m.planes)
            for (float f : p)
                AppendFloat(out, f);
    }
};

} // namespace

// Reserves a 16-byte header, so the root chunk lands at 16, and later stores the string block's
// position at 8 and the root's at 12. The strings can be copied only after Write() returns, as the
// walk still adds to them. layout may be null.
Bytes Build(const Chunk& root, Layout* layout) {
    Writer w;
    Bytes out(16, 0);
    Put32(out, 0, 0x444C4721); // not read
    const std::uint32_t at = w.Write(out, root);
    Align(out, 4);
    w.layout.strings = std::uint32_t(out.size());
    out.insert(out.end(), w.strings_.begin(), w.strings_.end());
    Put32(out, 8, w.layout.strings);
    Put32(out, 12, at);
    if (layout)
        *layout = w.layout;
    return out;
}

Chunk Cone(std::string name, std::string material, std::array<float, 3> base,
           std::array<float, 3> axis, float length, float baseRadius, float endRadius) {
    Chunk c;
    c.tag = CONE;
    c.name = std::move(name);
    c.material = std::move(material);
    c.base = base;
    c.axis = axis;
    c.length = length;
    c.baseRadius = baseRadius;
    c.endRadius = endRadius;
    return c;
}

Mesh CubeMesh(float hx, float hy, float hz, const std::vector<std::string>& faceMaterials) {
    Mesh m;
    const float h[3] = {hx, hy, hz};
    // Bits 0, 1 and 2 of the corner number choose the positive side in x, y and z: corner 5 is
    // (hx, -hy, hz).
    for (int i = 0; i < 8; ++i)
        m.vertices.push_back({i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz});
    // Plane 2 * axis + (negative side): +x, -x, +y, -y, +z, -z.
    for (int a = 0; a < 3; ++a)
        for (int s = 0; s < 2; ++s) {
            // A plane is a unit normal and a distance term. For +x it is (1, 0, 0, -hx), which
            // gives 0 on the face and -hx at the centre.
            std::array<float, 4> p{0, 0, 0, -h[a]};
            p[std::size_t(a)] = s ? -1.0f : 1.0f;
            m.planes.push_back(p);
        }
    auto vertexAt = [](int a, int sa, int b, int sb, int c, int sc) {
        int bits[3];
        bits[a] = sa;
        bits[b] = sb;
        bits[c] = sc;
        return std::int16_t(bits[0] | bits[1] << 1 | bits[2] << 2);
    };
    for (int a = 0; a < 3; ++a)
        for (int s = 0; s < 2; ++s) {
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            const int sa = s ? 0 : 1;
            Face f;
            f.plane = std::int16_t(2 * a + s);
            // Around the face: (b-, c-), (b+, c-), (b+, c+), (b-, c+).
            f.vertices = {vertexAt(a, sa, b, 0, c, 0), vertexAt(a, sa, b, 1, c, 0),
                          vertexAt(a, sa, b, 1, c, 1), vertexAt(a, sa, b, 0, c, 1)};
            // Entry i is the plane that meets the face along the edge from vertex i to the next.
            // The +x face has vertices 1, 3, 7, 5 and edge planes 5, 2, 4, 3, which are -z, +y,
            // +z, -y.
            f.edgePlanes = {std::int16_t(2 * c + 1), std::int16_t(2 * b), std::int16_t(2 * c),
                            std::int16_t(2 * b + 1)};
            const std::size_t idx = m.faces.size();
            // Materials go by face order, which equals plane order; faces beyond the list keep the
            // default.
            if (idx < faceMaterials.size())
                f.material = faceMaterials[idx];
            m.faces.push_back(f);
        }
    return m;
}

Chunk MeshChunk(std::string name, std::string material, Mesh mesh, bool hull) {
    Chunk c;
    c.tag = hull ? HULL : MESH;
    c.name = std::move(name);
    c.material = std::move(material);
    c.mesh = std::move(mesh);
    return c;
}

Chunk Box(std::string name, std::string material, std::array<float, 3> centre,
          std::array<float, 3> half) {
    Chunk c;
    c.tag = OBB;
    c.name = std::move(name);
    c.material = std::move(material);
    // Elements 12 to 14 hold the centre, and the rest of frame keeps the default of Chunk.
    c.frame[12] = centre[0];
    c.frame[13] = centre[1];
    c.frame[14] = centre[2];
    c.half = half;
    return c;
}

Chunk Spheres(std::string name, std::string material, std::vector<std::array<float, 4>> spheres) {
    Chunk c;
    c.tag = SPHG;
    c.name = std::move(name);
    c.material = std::move(material);
    c.spheres = std::move(spheres);
    return c;
}

Chunk SphereMesh(std::string name, std::string material, Chunk spheres, Chunk mesh) {
    Chunk c;
    c.tag = SPHM;
    c.name = std::move(name);
    c.material = std::move(material);
    // The order matters: Write() stores the spheres' offset first and the mesh's second.
    c.children = {std::move(spheres), std::move(mesh)};
    return c;
}

Chunk Group(std::string name, std::vector<Chunk> children) {
    Chunk c;
    c.tag = GGRP;
    c.name = std::move(name);
    c.children = std::move(children);
    return c;
}

// bones[i] belongs to shapes[i]. A bone may be named twice to carry two shapes, as the player's
// stick does.
Chunk Skeleton(std::string name, std::vector<std::string> bones, std::vector<Chunk> shapes) {
    Chunk c;
    c.tag = SKEL;
    c.name = std::move(name);
    c.bones = std::move(bones);
    c.children = std::move(shapes);
    return c;
}

const std::vector<std::string>& SampleBones() {
    static const std::vector<std::string> bones = {"root",   "pelvis", "spine", "head",
                                                   "l_hand", "r_hand", "stick"};
    return bones;
}

std::vector<std::pair<std::string, Bytes>> SampleTemplates() {
    auto limb = [](const char* part, const char* mat) {
        return Cone(part, mat, {0, 0, 0}, {0, 1, 0}, 20, 4, 3);
    };
    std::vector<std::pair<std::string, Bytes>> out;
    out.emplace_back("player-body.gld",
                     Build(Skeleton("player", {"pelvis", "spine", "head"},
                                    {limb("_hips", "MediumPadding"), limb("_chest", "HardPadding"),
                                     Box("_helmet", "Helmet", {0, 5, 0}, {5, 5, 5})})));
    // The shaft runs 50 down from the origin and the blade reaches from -54 to -50, so the two
    // meet at -50.
    out.emplace_back(
        "player-stick.gld",
        Build(Skeleton("stick", {"stick", "stick"},
                       {Cone("_stickShaft", "PStickShaft", {0, 0, 0}, {0, -1, 0}, 50, 1, 1),
                        Box("_stickBlade", "PStickBlade", {0, -52, 5}, {1, 2, 6})})));
    out.emplace_back(
        "goalie-body.gld",
        Build(Skeleton("goalie", {"pelvis", "head"},
                       {limb("_stomach", "GPants"), Box("_mask", "Cage", {0, 5, 0}, {5, 5, 5})})));
    out.emplace_back(
        "goalie-stick.gld",
        Build(Skeleton("gstick", {"stick"},
                       {Box("_stickPaddle", "GStickPaddle", {0, -30, 0}, {1, 10, 3})})));
    out.emplace_back("goalie-lblocker.gld",
                     Build(Skeleton("lblocker", {"l_hand"},
                                    {Box("_Blocker", "Blocker", {0, 0, 0}, {1, 8, 5})})));
    out.emplace_back("goalie-rblocker.gld",
                     Build(Skeleton("rblocker", {"r_hand"},
                                    {Box("_Blocker", "Blocker", {0, 0, 0}, {1, 8, 5})})));
    out.emplace_back(
        "goalie-ltrapper.gld",
        Build(Skeleton("ltrapper", {"l_hand"},
                       {SphereMesh("_trapPalm", "Trapper",
                                   Spheres("_trapPalm", "Trapper", {{0, 0, 0, 4}, {0, 4, 0, 3}}),
                                   MeshChunk("_trapMesh", "Trapper", CubeMesh(4, 6, 2)))})));
    out.emplace_back(
        "goalie-rtrapper.gld",
        Build(Skeleton("rtrapper", {"r_hand"}, {Spheres("_trapBack", "Trapper", {{0, 0, 0, 4}})})));
    // The net is a plain group, without bones. The crossbar starts at -36 and is 72 long, so it
    // ends at the right post's 36, at the height of 48 where the posts end.
    out.emplace_back(
        "net.gld",
        Build(Group("net", {Cone("_leftpost", "NetBar", {-36, 0, 0}, {0, 1, 0}, 48, 1.5f, 1.5f),
                            Cone("_rightpost", "NetBar", {36, 0, 0}, {0, 1, 0}, 48, 1.5f, 1.5f),
                            Cone("_crossbar", "NetBar", {-36, 48, 0}, {1, 0, 0}, 72, 1.5f, 1.5f),
                            MeshChunk("_insidenet", "NetMesh", CubeMesh(36, 24, 20))})));
    return out;
}

Bytes SampleArchive() {
    vivwrite::ArchiveWriter viv;
    for (auto& [name, bytes] : SampleTemplates())
        viv.add(name, bytes);
    return viv.build();
}

} // namespace gldwrite
