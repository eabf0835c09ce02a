#include "arenawrite/arenagen.h"
#include "arenawrite/scorewrite.h"

#include "animwrite/animwrite.h"
#include "cmn/render_zqgl/arenaloader.h"
#include "rmwrite/modelwrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace arenawrite {

namespace {

using rmwrite::Mesh;
using rmwrite::MeshVertex;
namespace pal = texgen::palette;

constexpr float kPi = 3.14159265358979f;

struct P3 {
    float x, y, z;
};

void Tri(Mesh& m, P3 a, P3 b, P3 c, const float ua[2], const float ub[2], const float uc[2]) {
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z},
                e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& v : n)
        v = len > 0 ? v / len : 0;
    for (auto [p, uv] : {std::pair{a, ua}, std::pair{b, ub}, std::pair{c, uc}})
        m.vertices.push_back({{p.x, p.y, p.z}, {n[0], n[1], n[2]}, {uv[0], uv[1]}});
}

// A quad a, b, c, d in order; a takes (u0, v0), b (u1, v0), c (u1, v1), d (u0, v1).
void Quad(Mesh& m, P3 a, P3 b, P3 c, P3 d, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    const float ua[2] = {u0, v0}, ub[2] = {u1, v0}, uc[2] = {u1, v1}, ud[2] = {u0, v1};
    Tri(m, a, b, c, ua, ub, uc);
    Tri(m, a, c, d, ua, uc, ud);
}

// A wall standing on the ground-plane line from p to q, between heights y0
// and y1; the texture's top row at y1.
void Wall(Mesh& m, float px, float pz, float qx, float qz, float y0, float y1) {
    Quad(m, {px, y1, pz}, {qx, y1, qz}, {qx, y0, qz}, {px, y0, pz});
}

// The mesh half turned about the vertical (x -> -x, z -> -z): the arena's
// one-piece models are placed with that turn.
Mesh Turned(Mesh m) {
    for (MeshVertex& v : m.vertices) {
        v.position[0] = -v.position[0], v.position[2] = -v.position[2];
        v.normal[0] = -v.normal[0], v.normal[2] = -v.normal[2];
    }
    return m;
}

// Unlit parts draw their texture as it is: the material colour, which each
// part's light block holds, is written white before every draw.
void WhiteMaterial(rmwrite::ModelWriter& w, const std::string& part) {
    for (std::uint32_t offset = 96; offset < 112; offset += 4)
        w.AddPatch(part, "Light", offset, 0x3F800000u);
}
void AddFlat(rmwrite::ModelWriter& w, const std::string& part, const Mesh& mesh,
             const std::string& slot, const std::string& method = "Unlit") {
    if (w.AddPart(part, mesh, method, slot))
        WhiteMaterial(w, part);
}

// The ice layers take their tint from colour register 3 (the "Render/Light"
// ice colour, the wear's alpha), times their light: white from straight
// above and below, so a flat layer is lit fully whichever way it faces.
// Their material lifts the default tint and alpha (238 and the fresh
// sheet's 235) back to one, so that a sheet at the defaults shows its
// texture as it is.
void AddIce(rmwrite::ModelWriter& w, const std::string& part, const Mesh& mesh,
            const std::string& slot) {
    if (!w.AddPart(part, mesh, "Ice", slot))
        return;
    auto word = [](float f) {
        std::uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        return u;
    };
    w.AddPatch(part, "Light", 16, word(1.0f));  // light 0 from above
    w.AddPatch(part, "Light", 20, word(-1.0f)); // light 1 from below
    for (std::uint32_t offset : {48u, 52u, 56u, 64u, 68u, 72u})
        w.AddPatch(part, "Light", offset, word(1.0f));
    for (std::uint32_t offset = 96; offset < 112; offset += 4)
        w.AddPatch(part, "Light", offset, word(offset < 108 ? 255.0f / 238.0f : 255.0f / 235.0f));
}

rmwrite::ModelWriter Linked() {
    rmwrite::ModelWriter w;
    w.LinkSlotImages(true);
    return w;
}

// --- the rink's outline ------------------------------------------------------

// A piece of the boards' inner line, with the outward normal at its ends;
// door: 0..5 for a door's gap, -1 for plain boards.
struct Edge {
    float ax, az, bx, bz;
    float nax, naz, nbx, nbz;
    int door = -1;
};

// The door gaps' centres (the scene's door positions), 96 wide.
constexpr float kDoorZ[6] = {577.808f, -553.808f, -1276.0f, -120.376f, 120.376f, 1276.008f};
constexpr float kDoorHalf = 48;
// Where the breakable sections begin along each side (|z|), to the corners:
// the bench side's beyond the benches, the penalty side's beyond the boxes.
constexpr float kBenchSectionFrom = 1440, kPenaltySectionFrom = 960;

std::vector<Edge> Outline(const RinkSize& r) {
    std::vector<Edge> edges;
    const float W = r.halfWidth, L = r.halfLength, R = r.cornerRadius;
    const float cx = W - R, cz = L - R;
    auto straight = [&](float x0, float z0, float x1, float z1, float nx, float nz, int door) {
        edges.push_back({x0, z0, x1, z1, nx, nz, nx, nz, door});
    };
    // A side split at its doors (doors 2..5 on +x, 0 and 1 on -x), in pieces
    // of at most 240.
    auto side = [&](float x, float nx) {
        // Cut where the breakable sections begin, so that the glass pieces
        // in a section are its panes, which stand in for them once broken.
        const float section = x > 0 ? kBenchSectionFrom : kPenaltySectionFrom;
        std::vector<std::pair<float, int>> cuts = {
            {-cz, -1}, {-section, -1}, {section, -1}, {cz, -1}};
        for (int d = 0; d < 6; ++d)
            if ((d >= 2) == (x > 0)) {
                cuts.push_back({kDoorZ[d] - kDoorHalf, d});
                cuts.push_back({kDoorZ[d] + kDoorHalf, -1});
            }
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const float z0 = cuts[i].first, z1 = cuts[i + 1].first;
            const int door = cuts[i].second;
            const int pieces = door >= 0 ? 1 : std::max(1, int(std::ceil((z1 - z0) / 240)));
            for (int k = 0; k < pieces; ++k)
                straight(x, z0 + (z1 - z0) * k / pieces, x, z0 + (z1 - z0) * (k + 1) / pieces, nx,
                         0, door);
        }
    };
    auto end = [&](float z, float nz) {
        const int pieces = std::max(1, int(std::ceil(2 * cx / 240)));
        for (int k = 0; k < pieces; ++k)
            straight(-cx + 2 * cx * k / pieces, z, -cx + 2 * cx * (k + 1) / pieces, z, 0, nz, -1);
    };
    auto corner = [&](float sx, float sz) {
        constexpr int kSteps = 12;
        for (int k = 0; k < kSteps; ++k) {
            const float a0 = 0.5f * kPi * k / kSteps, a1 = 0.5f * kPi * (k + 1) / kSteps;
            const float n0x = sx * std::cos(a0), n0z = sz * std::sin(a0);
            const float n1x = sx * std::cos(a1), n1z = sz * std::sin(a1);
            edges.push_back({sx * cx + R * n0x, sz * cz + R * n0z, sx * cx + R * n1x,
                             sz * cz + R * n1z, n0x, n0z, n1x, n1z, -1});
        }
    };
    side(W, 1);
    end(L, 1);
    end(-L, -1);
    side(-W, -1);
    for (float sx : {1.0f, -1.0f})
        for (float sz : {1.0f, -1.0f})
            corner(sx, sz);
    return edges;
}

// --- models ------------------------------------------------------------------

rmwrite::ModelWriter IceModel(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    const float W = r.halfWidth, L = r.halfLength;
    Mesh sheet, red, creases, logo, ads[3];
    // +x to the image's right, +z down it.
    Quad(sheet, {-W, 0, -L}, {W, 0, -L}, {W, 0, L}, {-W, 0, L});
    Quad(red, {-W, 0, -24}, {W, 0, -24}, {W, 0, 24}, {-W, 0, 24});
    const texgen::RinkLayout layout = LayoutOf(r);
    for (float s : {1.0f, -1.0f}) {
        // The crease's flat side on the goal line, its curve towards centre ice.
        const float g = s * layout.goalLine, in = s * (layout.goalLine - 288);
        Quad(creases, {-192 * s, 0, g}, {192 * s, 0, g}, {192 * s, 0, in}, {-192 * s, 0, in});
    }
    Quad(logo, {-180, 0, -180}, {180, 0, -180}, {180, 0, 180}, {-180, 0, 180});
    // Three panels under the ice: both neutral zones and beside centre ice.
    const float at[3][4] = {
        {-300, 860, 300, 1000}, {-300, -1000, 300, -860}, {-W + 240, -140, -W + 840, 140}};
    // The text's top row towards the far end.
    for (int i = 0; i < 3; ++i)
        Quad(ads[i], {at[i][0], 0, at[i][3]}, {at[i][2], 0, at[i][3]}, {at[i][2], 0, at[i][1]},
             {at[i][0], 0, at[i][1]});
    AddIce(w, "sheet", sheet, "ICE0");
    AddIce(w, "ad00", ads[0], "AD00");
    AddIce(w, "ad01", ads[1], "AD01");
    AddIce(w, "ad02", ads[2], "AD02");
    AddIce(w, "redline", red, "REDL");
    AddIce(w, "creases", creases, "CRSE");
    AddIce(w, "logo", logo, "ILGO");
    return w;
}

// The skate-mark layer: one sheet over the area the scratch texture covers
// (the rink's width, 4800 either way of centre), drawn in the texture the
// ice binds by name.
rmwrite::ModelWriter ScratchModel(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    const float W = r.halfWidth, L = 4800;
    Mesh sheet;
    Quad(sheet, {-W, 0.5f, -L}, {W, 0.5f, -L}, {W, 0.5f, L}, {-W, 0.5f, L});
    AddIce(w, "scratch", sheet, "SCRT");
    return w;
}

rmwrite::ModelWriter BoardsFront(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    Mesh face, cap, ads, doors[6];
    const float h = r.boardHeight, t = r.boardThickness;
    for (const Edge& e : Outline(r)) {
        Wall(e.door >= 0 ? doors[e.door] : face, e.ax, e.az, e.bx, e.bz, 0, h);
        Quad(cap, {e.ax, h, e.az}, {e.bx, h, e.bz}, {e.bx + t * e.nbx, h, e.bz + t * e.nbz},
             {e.ax + t * e.nax, h, e.az + t * e.naz});
    }
    // Advertising panels along both sides, clear of the doors; each reads
    // left to right from the ice (seen from x < 0 towards +x, +z is on the
    // left, and the other way round from the other side).
    for (float x : {r.halfWidth - 1, -r.halfWidth + 1})
        for (float s : {1.0f, -1.0f})
            for (float z0 : {1650.0f, 2350.0f, 3050.0f}) {
                const float lo = std::min(s * z0, s * (z0 + 600)),
                            hi = std::max(s * z0, s * (z0 + 600));
                if (x > 0)
                    Wall(ads, x, hi, x, lo, 40, 150);
                else
                    Wall(ads, x, lo, x, hi, 40, 150);
            }
    AddFlat(w, "boards", Turned(face), "BRDS");
    AddFlat(w, "cap", Turned(cap), "TRIM");
    AddFlat(w, "ads", Turned(ads), "BADS");
    for (int d = 0; d < 6; ++d)
        AddFlat(w, "doorShape" + std::to_string(d + 2), Turned(doors[d]), "BRDS");
    return w;
}

rmwrite::ModelWriter BoardsBack(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    // Quadrants by the side the camera must be on to see them.
    Mesh penLeft, penRight, benchLeft, benchRight;
    const float t = r.boardThickness;
    for (const Edge& e : Outline(r)) {
        const float mx = (e.ax + e.bx) / 2, mz = (e.az + e.bz) / 2;
        Mesh& m = mx < 0 ? (mz < 0 ? penLeft : penRight) : (mz > 0 ? benchLeft : benchRight);
        Wall(m, e.ax + t * e.nax, e.az + t * e.naz, e.bx + t * e.nbx, e.bz + t * e.nbz, 0,
             r.boardHeight);
    }
    AddFlat(w, "backPenLeftShape", Turned(penLeft), "BRDB");
    AddFlat(w, "backPenRightShape", Turned(penRight), "BRDB");
    AddFlat(w, "backBenchLeftShape", Turned(benchLeft), "BRDB");
    AddFlat(w, "backBenchRightShape", Turned(benchRight), "BRDB");
    return w;
}

rmwrite::ModelWriter BoardShadow(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    Mesh m;
    constexpr float kWidth = 40;
    for (const Edge& e : Outline(r))
        Quad(m, {e.ax, 0.5f, e.az}, {e.bx, 0.5f, e.bz},
             {e.bx - kWidth * e.nbx, 0.5f, e.bz - kWidth * e.nbz},
             {e.ax - kWidth * e.nax, 0.5f, e.az - kWidth * e.naz});
    AddFlat(w, "shadow", Turned(m), "BSHD");
    return w;
}

// Door d's leaf (or the glass above it) in the door's own frame: placed with
// the half turn and the door's position, so the frame is turned as well.
rmwrite::ModelWriter DoorModel(const RinkSize& r, int door, bool glass) {
    rmwrite::ModelWriter w = Linked();
    const float doorX = (door >= 2 ? 1 : -1) * (r.halfWidth + 30.5f);
    const float side = door >= 2 ? 1.0f : -1.0f;
    Mesh m;
    // Inner and outer faces of the leaf, relative to the door's position.
    const float inner = side * r.halfWidth - doorX, outer = inner + side * r.boardThickness;
    const float y0 = glass ? r.boardHeight : 0, y1 = glass ? r.glassTop : r.boardHeight;
    for (float x : {inner, outer})
        Wall(m, x, -kDoorHalf, x, kDoorHalf, y0, y1);
    if (!glass)
        Quad(m, {inner, y1, -kDoorHalf}, {inner, y1, kDoorHalf}, {outer, y1, kDoorHalf},
             {outer, y1, -kDoorHalf});
    AddFlat(w, glass ? "pane" : "leaf", Turned(m), glass ? "GLAS" : "BRDS",
            glass ? "Glass" : "Unlit");
    return w;
}

// The glass on the boards, all round but in front of the benches.
Mesh GlassPanes(const RinkSize& r) {
    Mesh m;
    for (const Edge& e : Outline(r)) {
        const float mz = std::fabs((e.az + e.bz) / 2);
        if (e.ax > 0 && e.bx > 0 && e.nax > 0.99f && mz >= 120 && mz <= 1440)
            continue;
        Wall(m, e.ax, e.az, e.bx, e.bz, r.boardHeight, r.glassTop);
    }
    return m;
}

// The glass's pieces (as GlassPanes draws them) in the nine stencil zones:
// 0 north (the +z end), 1 north-west, 2 west (-x side), 3 south-west, 4
// south, 5 south-east, 6 east (+x side), 7 north-east; zone 8 (the bench
// pane) is a row of panes behind the benches.
int GlassZone(const Edge& e) {
    const bool corner = (std::fabs(e.nax) > 0.01f && std::fabs(e.naz) > 0.01f) ||
                        std::fabs(e.nax - e.nbx) + std::fabs(e.naz - e.nbz) > 1e-4f;
    const float mx = (e.ax + e.bx) / 2, mz = (e.az + e.bz) / 2;
    if (!corner) {
        if (std::fabs(e.naz) > 0.5f)
            return e.naz > 0 ? 0 : 4;
        return e.nax > 0 ? 6 : 2;
    }
    if (mz > 0)
        return mx < 0 ? 1 : 7;
    return mx < 0 ? 3 : 5;
}

std::vector<std::array<float, 6>> Pieces(const RinkSize& r, int zone) {
    std::vector<std::array<float, 6>> out;
    if (zone == 8) {
        const float x = r.halfWidth + 240;
        for (float z = -1440; z < 1440; z += 240)
            out.push_back({x, 0, z, x, r.glassTop, z + 240});
        return out;
    }
    for (const Edge& e : Outline(r)) {
        const float mz = std::fabs((e.az + e.bz) / 2);
        if (e.ax > 0 && e.bx > 0 && e.nax > 0.99f && mz >= 120 && mz <= 1440)
            continue;
        if (GlassZone(e) == zone)
            out.push_back({e.ax, r.boardHeight, e.az, e.bx, r.glassTop, e.bz});
    }
    return out;
}

const char* const kStencilZones[9] = {"north",     "northwest", "west",      "southwest", "south",
                                      "southeast", "east",      "northeast", "bench"};

// The glass skeleton's bones: its root, then one bone a glass piece at the
// piece's middle on the ground, zone by zone in outline order; and the bone
// file that names them, with the inward normal and the bone's group: the
// glass part it belongs to. A zone's pieces are cut into groups of at most
// kGlassGroupBones, the palette a skinned part holds.
constexpr int kGlassGroupBones = 16;
struct GlassBone {
    std::string name;
    float x, z, nx, nz;
    int group;
    float ax = 0, az = 0, bx = 0, bz = 0; // the piece's ends on the ground
};
// The breakable section whose panes hold a point of the boards; -1 none.
int BreakSectionAt(const RinkSize& r, float x, float z) {
    for (int s = 0; s < 4; ++s) {
        const std::vector<std::array<float, 6>> panes = BreakablePanes(r, s);
        if (panes.empty() || (x > 0) != (panes.front()[0] > 0))
            continue;
        const float z0 = std::min(panes.front()[2], panes.back()[5]);
        const float z1 = std::max(panes.front()[2], panes.back()[5]);
        if (z >= z0 && z <= z1)
            return s;
    }
    return -1;
}
std::vector<GlassBone> GlassBones(const RinkSize& r) {
    std::vector<GlassBone> bones = {{"glass_root", 0, 0, 0, 1, 0}};
    int group = -1, inGroup = kGlassGroupBones;
    for (int zone = 0; zone < 8; ++zone) {
        inGroup = kGlassGroupBones;
        int section = -2;
        for (const Edge& e : Outline(r)) {
            const float mz = std::fabs((e.az + e.bz) / 2);
            if ((e.ax > 0 && e.bx > 0 && e.nax > 0.99f && mz >= 120 && mz <= 1440) ||
                GlassZone(e) != zone)
                continue;
            // A breakable section's glass is a group of its own: the break
            // hides that group while the section's panes stand in for it.
            const float x = (e.ax + e.bx) / 2, z = (e.az + e.bz) / 2;
            const int at = BreakSectionAt(r, x, z);
            if (inGroup == kGlassGroupBones || at != section)
                ++group, inGroup = 0;
            section = at;
            ++inGroup;
            char name[32];
            std::snprintf(name, sizeof name, "glass_%03d", int(bones.size()));
            const float nx = -(e.nax + e.nbx) / 2, nz = -(e.naz + e.nbz) / 2;
            GlassBone b{name, x, z, nx, nz, group};
            b.ax = e.ax, b.az = e.az, b.bx = e.bx, b.bz = e.bz;
            bones.push_back(b);
        }
    }
    return bones;
}

// The glass on the boards as the ripples move it: a skinned part "glass_NN"
// a bone group, each piece on its bone's entry (the group's bones in file
// order), at rest where the pieces stand.
rmwrite::ModelWriter AnimGlass(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    const std::vector<GlassBone> bones = GlassBones(r);
    for (int group = 0;; ++group) {
        rmwrite::SkinMesh skin;
        for (const GlassBone& b : bones) {
            if (b.group != group || b.name.find("root") != std::string::npos)
                continue;
            Mesh piece;
            Wall(piece, b.ax, b.az, b.bx, b.bz, r.boardHeight, r.glassTop);
            const std::uint32_t entry = std::uint32_t(skin.palette.size());
            skin.palette.push_back(int(entry));
            for (const MeshVertex& v : piece.vertices) {
                rmwrite::SkinVertex s{};
                std::copy(v.position, v.position + 3, s.position);
                std::copy(v.normal, v.normal + 3, s.normal);
                s.palette = entry;
                skin.vertices.push_back(s);
                skin.uvs.push_back({v.uv[0], v.uv[1]});
            }
        }
        if (skin.palette.empty())
            break;
        char name[32];
        std::snprintf(name, sizeof name, "glass_%02d", group);
        if (!w.AddSkin(name, skin, int(skin.palette.size()), "SkinnedGlass", "GLAS"))
            throw std::runtime_error(std::string(name) + ": the glass skin is refused");
        WhiteMaterial(w, name);
    }
    return w;
}

std::vector<std::uint8_t> GlassSkeleton(const RinkSize& r) {
    animwrite::SkeletonSpec spec;
    spec.name = "glaskel";
    for (const GlassBone& b : GlassBones(r)) {
        animwrite::BoneSpec bone;
        bone.name = b.name;
        bone.parent = spec.bones.empty() ? -1 : 0;
        bone.translation[0] = b.x;
        bone.translation[2] = b.z;
        spec.bones.push_back(bone);
    }
    return animwrite::WriteSkeleton(spec);
}

// A pane quarter's skeleton: a root where the pane stands on the ground (the
// broken pane's placement moves it) and two shards side by side at the
// quarter's middle; a pane is 240 wide and stands from the boards' top to
// the glass top.
constexpr const char* kQuarterNames[4] = {"pane_upperleft", "pane_upperright", "pane_lowerleft",
                                          "pane_lowerright"};
constexpr const char* kShardBones[3] = {"root", "shard_a", "shard_b"};
constexpr float kPaneHalfWidth = 120;
struct QuarterBox {
    float x0, x1, y0, y1;
};
QuarterBox Quarter(int quarter) {
    const RinkSize r = StandardRink();
    const float mid = (r.boardHeight + r.glassTop) / 2;
    const float x0 = quarter % 2 == 0 ? -kPaneHalfWidth : 0;
    return quarter < 2 ? QuarterBox{x0, x0 + kPaneHalfWidth, mid, r.glassTop}
                       : QuarterBox{x0, x0 + kPaneHalfWidth, r.boardHeight, mid};
}
// Shard b's rest position in the quarter (shard a's is the mirror in x).
void ShardRest(int quarter, int bone, float* x, float* y) {
    const QuarterBox q = Quarter(quarter);
    *x = (q.x0 + q.x1) / 2 + (bone == 1 ? -30.0f : 30.0f);
    *y = (q.y0 + q.y1) / 2;
}

std::vector<std::uint8_t> QuarterSkeleton(int quarter) {
    animwrite::SkeletonSpec spec;
    spec.name = std::string(kQuarterNames[quarter]) + "_sk";
    for (int b = 0; b < 3; ++b) {
        animwrite::BoneSpec bone;
        bone.name = kShardBones[b];
        bone.parent = b == 0 ? -1 : 0;
        if (b > 0) {
            ShardRest(quarter, b, &bone.translation[0], &bone.translation[1]);
            bone.bind[12] = -bone.translation[0]; // the inverse of the rest matrix
            bone.bind[13] = -bone.translation[1];
        }
        spec.bones.push_back(bone);
    }
    return animwrite::WriteSkeleton(spec);
}

// The shatter (the bank's one animation, "shatter", 20 frames): the root
// stays, each shard falls out of the pane (towards +z, the side the pane's
// normal gives) and tumbles, the upper quarters from higher up.
constexpr int kShatterFrames = 20;
std::vector<std::uint8_t> QuarterShatter(int quarter) {
    std::vector<std::vector<float>> frames;
    const float side = quarter % 2 == 0 ? -1.0f : 1.0f;
    for (int f = 0; f < kShatterFrames; ++f) {
        const float t = float(f) / 30.0f;
        std::vector<float> row = {0, 0, 0, 1, 0, 0, 0};
        for (int b = 1; b < 3; ++b) {
            const float angle = (b == 1 ? 7.0f : -5.0f) * t;
            float x, y;
            ShardRest(quarter, b, &x, &y);
            const float drop = 0.5f * 9.8f * 48 * t * t * (quarter < 2 ? 1.0f : 0.6f);
            row.insert(row.end(), {std::sin(angle / 2), 0, 0, std::cos(angle / 2),
                                   x + side * 40 * t, y - drop, 90 * t});
        }
        frames.push_back(row);
    }
    animwrite::BankSpec bank;
    bank.name = std::string(kQuarterNames[quarter]) + "_an";
    bank.records.push_back(animwrite::SignatureRecord({{0, 2}, {0, 2}, {0, 2}}, frames));
    bank.animations = {{"shatter", 0}};
    return animwrite::WriteBank(bank);
}

// A section's panes, each a part of its own ("pane_NN"), so that a broken
// one can be hidden; or all in one part.
rmwrite::ModelWriter PaneModel(const std::vector<std::array<float, 6>>& panes, bool partEach) {
    rmwrite::ModelWriter w = Linked();
    Mesh all;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        const auto& p = panes[i];
        Mesh m;
        Wall(partEach ? m : all, p[0], p[2], p[3], p[5], p[1], p[4]);
        if (!partEach)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "pane_%02d", int(i));
        AddFlat(w, name, m, "GLAS", "Glass");
    }
    if (!partEach)
        AddFlat(w, "panes", all, "GLAS", "Glass");
    return w;
}

// A quarter of a pane (the shatter animation's piece), 120 x 192, skinned:
// its left half on shard a, its right half on shard b.
rmwrite::ModelWriter PaneQuarter(int quarter) {
    rmwrite::ModelWriter w = Linked();
    const QuarterBox q = Quarter(quarter);
    rmwrite::SkinMesh skin;
    skin.palette = {1, 2};
    for (int half = 0; half < 2; ++half) {
        Mesh m;
        const float x0 = q.x0 + half * kPaneHalfWidth / 2;
        Wall(m, x0, 0, x0 + kPaneHalfWidth / 2, 0, q.y0, q.y1);
        for (const MeshVertex& v : m.vertices) {
            rmwrite::SkinVertex s{};
            std::copy(v.position, v.position + 3, s.position);
            std::copy(v.normal, v.normal + 3, s.normal);
            s.palette = std::uint32_t(half);
            skin.vertices.push_back(s);
            skin.uvs.push_back({v.uv[0], v.uv[1]});
        }
    }
    if (!w.AddSkin("quarter", skin, 3, "SkinnedGlass", "GLAS"))
        throw std::runtime_error("a pane quarter's skin is refused");
    WhiteMaterial(w, "quarter");
    return w;
}

// The goal, its mouth on local z = 88 facing +z (the near net's transform
// puts it on the goal line at z = -4176, the far one's turns it).
constexpr float kMouth = 88, kBack = -72, kPostX = 144, kBar = 192;

Mesh NetFrame() {
    Mesh m;
    for (float x : {-kPostX, kPostX}) {
        Mesh post = rmwrite::Cylinder(5, kBar, 8);
        m.vertices.insert(m.vertices.end(), post.vertices.begin(), post.vertices.end());
        for (MeshVertex* v = &m.vertices[m.vertices.size() - post.vertices.size()];
             v != m.vertices.data() + m.vertices.size(); ++v)
            v->position[0] += x, v->position[2] += kMouth;
        Mesh base = rmwrite::Box(6, 6, kMouth - kBack).Translate(x, 3, (kMouth + kBack) / 2);
        m.vertices.insert(m.vertices.end(), base.vertices.begin(), base.vertices.end());
    }
    Mesh bar = rmwrite::Box(2 * kPostX + 10, 10, 10).Translate(0, kBar, kMouth);
    Mesh back = rmwrite::Box(2 * kPostX, 6, 6).Translate(0, 3, kBack);
    for (const Mesh* p : {&bar, &back})
        m.vertices.insert(m.vertices.end(), p->vertices.begin(), p->vertices.end());
    return m;
}

rmwrite::ModelWriter NetPost(bool reflected) {
    rmwrite::ModelWriter w = Linked();
    Mesh m = NetFrame();
    if (reflected)
        for (MeshVertex& v : m.vertices)
            v.position[1] = -v.position[1], v.normal[1] = -v.normal[1];
    AddFlat(w, "frame", m, "NETP");
    return w;
}

rmwrite::ModelWriter NetMesh() {
    rmwrite::ModelWriter w = Linked();
    Mesh m;
    constexpr float kBackTop = 120;
    Quad(m, {-kPostX, kBar, kMouth}, {kPostX, kBar, kMouth}, {kPostX, kBackTop, kBack},
         {-kPostX, kBackTop, kBack});
    Wall(m, -kPostX, kBack, kPostX, kBack, 0, kBackTop);
    for (float x : {-kPostX, kPostX}) {
        Quad(m, {x, kBar, kMouth}, {x, kBackTop, kBack}, {x, 0, kBack}, {x, 0, kMouth});
    }
    AddFlat(w, "mesh", m, "NETM");
    return w;
}

rmwrite::ModelWriter Puck(int segments) {
    rmwrite::ModelWriter w = Linked();
    AddFlat(w, "puck", rmwrite::Cylinder(12, 8, segments).Translate(0, -4, 0), "PUCK");
    return w;
}

// Rows of seats rising away from a line: `rows` steps of 144 deep and
// `rise` high, starting `start` from the rink's centre line across (side
// stands, along z from z0 to z1 at x = sign * distance) or along (end stands).
void Stand(Mesh& treads, Mesh& risers, bool side, float sign, float start, float from, float to,
           int rows, float rise, float base = 0) {
    for (int i = 0; i < rows; ++i) {
        const float d0 = start + 144 * float(i), d1 = d0 + 144;
        const float y0 = base + rise * float(i), y1 = y0 + rise;
        auto at = [&](float d, float along, float y) {
            return side ? P3{sign * d, y, along} : P3{along, y, sign * d};
        };
        Quad(risers, at(d0, from, y1), at(d0, to, y1), at(d0, to, y0), at(d0, from, y0));
        Quad(treads, at(d0, from, y1), at(d0, to, y1), at(d1, to, y1), at(d1, from, y1));
    }
}

rmwrite::ModelWriter Seats(const RinkSize& r, int which) {
    rmwrite::ModelWriter w = Linked();
    Mesh treads, risers;
    const float sideStart = r.halfWidth + 300, endStart = r.halfLength + 240;
    constexpr int kRows = 12;
    const float outer = sideStart + 144 * kRows;
    switch (which) {
    case 0: // penalty side, one half (placed turned and mirrored to x < 0)
        Stand(treads, risers, true, 1, sideStart, 0, endStart, kRows, 64);
        break;
    case 1: // bench side
        Stand(treads, risers, true, -1, sideStart, 0, endStart, kRows, 64);
        break;
    case 2: // one end (turned to z < 0), the corners with it
        Stand(treads, risers, false, 1, endStart, -outer, outer, kRows, 64);
        break;
    default: // the other end
        Stand(treads, risers, false, -1, endStart, -outer, outer, kRows, 64);
        break;
    }
    AddFlat(w, "seats", treads, "SEAT");
    AddFlat(w, "steps", risers, "STEP");
    return w;
}

// The bowl's measures: the lower stands (12 rows 144 deep rising 64 from
// 300 beyond the side boards and 240 beyond the ends), the upper stands (10
// rows rising 96 from a gap above them), the wall that closes the bowl and
// the roof over it.
struct Bowl {
    float sideStart, endStart, lowerTop, lowerOuterX, lowerOuterZ;
    float upperSide, upperEnd, upperBase, upperOuterX, upperOuterZ, upperTop;
    float roof;
};
constexpr int kLowerRows = 12, kUpperRows = 10;
constexpr float kLowerRise = 64, kUpperRise = 96;
Bowl BowlOf(const RinkSize& r) {
    Bowl b;
    b.sideStart = r.halfWidth + 300;
    b.endStart = r.halfLength + 240;
    b.lowerTop = kLowerRise * kLowerRows;
    b.lowerOuterX = b.sideStart + 144 * kLowerRows;
    b.lowerOuterZ = b.endStart + 144 * kLowerRows;
    b.upperSide = b.lowerOuterX + 120;
    b.upperEnd = b.lowerOuterZ + 120;
    b.upperBase = b.lowerTop + 160;
    b.upperOuterX = b.upperSide + 144 * kUpperRows;
    b.upperOuterZ = b.upperEnd + 144 * kUpperRows;
    b.upperTop = b.upperBase + kUpperRise * kUpperRows;
    b.roof = 2900;
    return b;
}

// The upper stands of one half (z > 0, both sides and the end): placed
// turned and mirrored, they ring the bowl above the lower stands, with the
// fascia that closes the gap between the two.
rmwrite::ModelWriter UpperSeats(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    const Bowl b = BowlOf(r);
    Mesh treads, risers;
    for (float sign : {1.0f, -1.0f}) {
        Stand(treads, risers, true, sign, b.upperSide, 0, b.upperEnd, kUpperRows, kUpperRise,
              b.upperBase);
        Wall(risers, sign * b.upperSide, b.upperEnd, sign * b.upperSide, 0, b.lowerTop,
             b.upperBase);
    }
    Stand(treads, risers, false, 1, b.upperEnd, -b.upperOuterX, b.upperOuterX, kUpperRows,
          kUpperRise, b.upperBase);
    Wall(risers, b.upperOuterX, b.upperEnd, -b.upperOuterX, b.upperEnd, b.lowerTop, b.upperBase);
    AddFlat(w, "seats", treads, "SEAT");
    AddFlat(w, "steps", risers, "STEP");
    return w;
}

// The wall round the top of the upper stands up to the roof, facing in.
rmwrite::ModelWriter BowlWall(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    const Bowl b = BowlOf(r);
    const float X = b.upperOuterX, Z = b.upperOuterZ;
    Mesh m;
    Wall(m, X, -Z, X, Z, b.upperTop - 40, b.roof);
    Wall(m, X, Z, -X, Z, b.upperTop - 40, b.roof);
    Wall(m, -X, Z, -X, -Z, b.upperTop - 40, b.roof);
    Wall(m, -X, -Z, X, -Z, b.upperTop - 40, b.roof);
    AddFlat(w, "wall", m, "WALL");
    return w;
}

// The roof over the whole bowl, seen from below and from above.
rmwrite::ModelWriter Roof(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    const Bowl b = BowlOf(r);
    const float X = b.upperOuterX, Z = b.upperOuterZ, y = b.roof;
    Mesh m;
    Quad(m, {-X, y, -Z}, {X, y, -Z}, {X, y, Z}, {-X, y, Z});
    Quad(m, {-X, y, Z}, {X, y, Z}, {X, y, -Z}, {-X, y, -Z});
    AddFlat(w, "roof", m, "ROOF");
    return w;
}

// The eleven clips the excitement model plays, in state order, each
// kClipFrames frames long; frame 0 (before any clip) is the seated pose.
constexpr const char* kCrowdClips[11] = {
    "CDM04_SITIDL", "CDM04_WAVE1",  "CDM04_CLAP1",  "CDM04_STCLP2", "CDM04_STCHR1", "CDM04_CLPSIT",
    "CDM04_CLPSI2", "CDM04_SITST3", "CDM04_STSIT1", "CDM04_STCLP1", "CDM04_STCLP3"};
constexpr int kClipFrames = 30;

// A spectator's pose: how far up from the seat (0 seated, 1 standing), the
// arms (0 down, 1 forward, 2 up) and how far the hands have come together.
struct CrowdPose {
    float rise, arms, clap;
};

// Clip `state` at t (0 first frame, 1 last): the transitions move between
// the poses of the states either side of them.
CrowdPose PoseOf(int state, float t) {
    const float clap = std::fabs(std::sin(3 * kPi * t)); // three claps a clip
    const float pump = 0.12f * std::sin(4 * kPi * t);
    switch (state) {
    case 1: // the wave: up with the arms high and back down
        return {std::sin(kPi * t), 2 * std::sin(kPi * t), 0};
    case 2: // seated clapping
        return {0, 1, clap};
    case 3: // standing clapping
        return {1, 1, clap};
    case 4: // standing cheering, the arms pumping
        return {1, 1.88f + pump, 0};
    case 5: // from sitting to clapping
        return {0, t, 0};
    case 6: // from clapping back to sitting
        return {0, 1 - t, 0};
    case 7: // from the seat to the feet, arms going up
        return {t, 1 + t, 0};
    case 8: // from the feet back to the seat
        return {1 - t, 1 - t, 0};
    case 9: // from cheering to clapping
        return {1, 2 - t, 0};
    case 10: // from clapping to cheering
        return {1, 1 + t, 0};
    default: // sitting idle
        return {0, 0.08f * std::sin(2 * kPi * t), 0};
    }
}

P3 Lerp(P3 a, P3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// A box `width` square in section from a to b.
Mesh Beam(P3 a, P3 b, float width) {
    float axis[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (float& v : axis)
        v /= length;
    // x and z square to the axis and to each other; (x, axis, z) keeps the
    // box's winding.
    float x[3] = {1, 0, 0};
    if (std::fabs(axis[0]) > 0.9f)
        x[0] = 0, x[1] = 1;
    const float dot = x[0] * axis[0] + x[1] * axis[1] + x[2] * axis[2];
    for (int k = 0; k < 3; ++k)
        x[k] -= dot * axis[k];
    const float xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (float& v : x)
        v /= xl;
    const float z[3] = {x[1] * axis[2] - x[2] * axis[1], x[2] * axis[0] - x[0] * axis[2],
                        x[0] * axis[1] - x[1] * axis[0]};
    Mesh m = rmwrite::Box(width, length, width).Translate(0, length / 2, 0);
    for (MeshVertex& v : m.vertices) {
        const float p[3] = {v.position[0], v.position[1], v.position[2]};
        const float n[3] = {v.normal[0], v.normal[1], v.normal[2]};
        const float from[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k) {
            v.position[k] = from[k] + p[0] * x[k] + p[1] * axis[k] + p[2] * z[k];
            v.normal[k] = n[0] * x[k] + n[1] * axis[k] + n[2] * z[k];
        }
    }
    return m;
}

void Append(Mesh& to, const Mesh& m) {
    to.vertices.insert(to.vertices.end(), m.vertices.begin(), m.vertices.end());
}

// How much of a figure a level of detail draws: the legs as a thigh and a
// shin each, one beam each, or one beam for both.
enum class Legs { kJointed, kStraight, kOne };

// The figure in a pose, facing +z on a seat at y = 0 (feet on the tread 40
// below the hips): 40 wide, 122 high seated, 162 standing, in boxes.
Mesh PosedFigure(const CrowdPose& pose, Legs legs) {
    const float r = std::clamp(pose.rise, 0.0f, 1.0f);
    const float hip = 40 + 40 * r;
    Mesh m = rmwrite::Box(40, 60, 24).Translate(0, hip + 26, 0);
    Append(m, rmwrite::Box(20, 24, 20).Translate(0, hip + 70, 0));
    const P3 knee = Lerp({0, 40, 40}, {0, 42, 6}, r), foot = Lerp({0, 0, 44}, {0, 0, 4}, r);
    for (int leg = 0; leg < (legs == Legs::kOne ? 1 : 2); ++leg) {
        const float x = legs == Legs::kOne ? 0 : 20.0f * float(leg) - 10;
        const float w = legs == Legs::kOne ? 34 : 16;
        if (legs == Legs::kJointed) {
            Append(m, Beam({x, hip, 0}, {x, knee.y, knee.z}, w));
            Append(m, Beam({x, knee.y, knee.z}, {x, foot.y, foot.z}, w));
        } else {
            Append(m, Beam({x, hip, 0}, {x, foot.y, foot.z}, w));
        }
    }
    // Each arm from its shoulder towards its hand: down at the side, forward
    // to the middle (the hands meet as they clap) or up and apart.
    const float arms = std::clamp(pose.arms, 0.0f, 2.0f);
    for (float side : {-1.0f, 1.0f}) {
        const P3 shoulder{24 * side, hip + 50, 0};
        const P3 down{0.1f * side, -1, 0.15f};
        const P3 forward{-side * (0.3f + 0.18f * pose.clap), -0.1f, 0.9f};
        const P3 up{0.35f * side, 1, 0.1f};
        P3 d = arms < 1 ? Lerp(down, forward, arms) : Lerp(forward, up, arms - 1);
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const P3 hand{shoulder.x + 50 * d.x / l, shoulder.y + 50 * d.y / l,
                      shoulder.z + 50 * d.z / l};
        Append(m, Beam(shoulder, hand, 12));
    }
    // The instanced method is unlit and each look's cell one colour: every
    // corner has one normal and the middle of cell (0, 0), so that a box
    // keeps eight vertices a frame.
    for (MeshVertex& v : m.vertices) {
        v.normal[0] = v.normal[1] = 0, v.normal[2] = 1;
        v.uv[0] = 1.0f / 6, v.uv[1] = 1.0f / 12;
    }
    return m;
}

// A spectator with a pose per clip frame (frame 0 seated, then each clip's
// frames in the clip file's order); its texture is cell (0, 0) of the 3 x 6
// look sheet, and its instanced method adds each figure's cell offset and
// colour scale.
rmwrite::ModelWriter CrowdFigure(Legs legs) {
    rmwrite::ModelWriter w = Linked();
    std::vector<Mesh> frames{PosedFigure(PoseOf(0, 0), legs)};
    for (int state = 0; state < 11; ++state)
        for (int k = 0; k < kClipFrames; ++k)
            frames.push_back(PosedFigure(PoseOf(state, float(k) / (kClipFrames - 1)), legs));
    if (w.AddFramedPart("figure", frames, "Instanced", "CRWD"))
        WhiteMaterial(w, "figure");
    return w;
}

std::vector<std::uint8_t> U32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::vector<std::uint8_t> b = U32(v);
    out.insert(out.end(), b.begin(), b.end());
}
void PutFloat(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// The spectator file: a root box over four stands (the two sides and the two
// ends of the lower bowl), each split along its length into four leaves;
// one spectator every 96 along each row, on the row's tread, facing the ice.
std::vector<std::uint8_t> CrowdFile(const RinkSize& r) {
    const Bowl b = BowlOf(r);
    struct Person {
        float x, y, z, heading;
    };
    struct Block {
        bool side;
        float sign, start, from, to;
    };
    const Block stands[4] = {{true, 1, b.sideStart, -b.endStart, b.endStart},
                             {true, -1, b.sideStart, -b.endStart, b.endStart},
                             {false, 1, b.endStart, -b.lowerOuterX, b.lowerOuterX},
                             {false, -1, b.endStart, -b.lowerOuterX, b.lowerOuterX}};
    std::vector<std::uint8_t> out;
    auto box = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
        for (float v : {x0, y0, z0, x1, y1, z1})
            PutFloat(out, v);
    };
    Put32(out, 0x54524545); // TREE
    box(-b.lowerOuterX, 0, -b.lowerOuterZ, b.lowerOuterX, b.lowerTop + 110, b.lowerOuterZ);
    for (const Block& st : stands) {
        const float d0 = st.start, d1 = st.start + 144 * kLowerRows;
        auto corner = [&](float d, float along, float y, float* out3) {
            out3[0] = st.side ? st.sign * d : along;
            out3[1] = y;
            out3[2] = st.side ? along : st.sign * d;
        };
        float a[3], c[3];
        corner(d0, st.from, 0, a);
        corner(d1, st.to, b.lowerTop + 110, c);
        Put32(out, 0x54524545);
        box(std::min(a[0], c[0]), 0, std::min(a[2], c[2]), std::max(a[0], c[0]), c[1],
            std::max(a[2], c[2]));
        const float heading =
            st.side ? (st.sign > 0 ? -kPi / 2 : kPi / 2) : (st.sign > 0 ? kPi : 0);
        for (int q = 0; q < 4; ++q) {
            const float q0 = st.from + (st.to - st.from) * float(q) / 4;
            const float q1 = st.from + (st.to - st.from) * float(q + 1) / 4;
            std::vector<Person> people;
            for (int row = 0; row < kLowerRows; ++row)
                for (float along = q0 + 48; along < q1; along += 96) {
                    float p[3];
                    corner(d0 + 144 * float(row) + 72, along, kLowerRise * float(row + 1), p);
                    people.push_back({p[0], p[1], p[2], heading});
                }
            corner(d0, q0, 0, a);
            corner(d1, q1, b.lowerTop + 110, c);
            Put32(out, 0x4C454146); // LEAF
            box(std::min(a[0], c[0]), 0, std::min(a[2], c[2]), std::max(a[0], c[0]), c[1],
                std::max(a[2], c[2]));
            Put32(out, std::uint32_t(people.size()));
            for (const Person& p : people) {
                Put32(out, 0x50455253); // PERS
                for (float v : {p.x, p.y, p.z, p.heading})
                    PutFloat(out, v);
                Put32(out, 0);
                Put32(out, 0xFFFFFFFF);
            }
        }
    }
    return out;
}

// The clip file: the eleven clips the excitement model plays, kClipFrames
// frames each, stored one before the frames they play (the reader adds 1).
std::vector<std::uint8_t> CrowdClips() {
    std::vector<std::uint8_t> out;
    Put32(out, 0);
    Put32(out, 11);
    for (int i = 0; i < 11; ++i) {
        char name[16] = {};
        std::memcpy(name, kCrowdClips[i], std::strlen(kCrowdClips[i]));
        out.insert(out.end(), name, name + 16);
        Put32(out, std::uint32_t(kClipFrames * i));
        Put32(out, std::uint32_t(kClipFrames * i + kClipFrames - 1));
    }
    return out;
}

// The floor round the rink (outside the boards): drawn without depth
// before the boards, so it never covers the ice.
rmwrite::ModelWriter Ground(const RinkSize& r) {
    rmwrite::ModelWriter w = Linked();
    Mesh m;
    const float W = r.halfWidth + r.boardThickness, L = r.halfLength + r.boardThickness;
    constexpr float kFar = 12000, y = -1;
    Quad(m, {W, y, -kFar}, {kFar, y, -kFar}, {kFar, y, kFar}, {W, y, kFar});
    Quad(m, {-kFar, y, -kFar}, {-W, y, -kFar}, {-W, y, kFar}, {-kFar, y, kFar});
    Quad(m, {-W, y, L}, {W, y, L}, {W, y, kFar}, {-W, y, kFar});
    Quad(m, {-W, y, -kFar}, {W, y, -kFar}, {W, y, -L}, {-W, y, -L});
    // The corners between the rounded boards and the square.
    const float R = r.cornerRadius + r.boardThickness;
    const float cx = r.halfWidth - r.cornerRadius, cz = r.halfLength - r.cornerRadius;
    const float uv[2] = {0.5f, 0.5f};
    for (float sx : {1.0f, -1.0f})
        for (float sz : {1.0f, -1.0f}) {
            const P3 c{sx * W, y, sz * L};
            constexpr int kSteps = 12;
            for (int k = 0; k < kSteps; ++k) {
                const float a0 = 0.5f * kPi * k / kSteps, a1 = 0.5f * kPi * (k + 1) / kSteps;
                Tri(m, c, {sx * (cx + R * std::cos(a0)), y, sz * (cz + R * std::sin(a0))},
                    {sx * (cx + R * std::cos(a1)), y, sz * (cz + R * std::sin(a1))}, uv, uv, uv);
            }
        }
    AddFlat(w, "floor", Turned(m), "FLOR");
    // A painted backdrop of stands full of spectators round the bowl's
    // outer line, up to the roof's height, and above it the roof's colour
    // far up: drawn first and without depth like the floor, it fills
    // whatever the stands, the wall and the roof leave open (in play they
    // are not drawn, and the gameplay camera looks over the lower stands).
    // Walls only: from a camera inside them, a wall never lies in front of
    // the ice, which is drawn before it.
    const Bowl b = BowlOf(r);
    const float X = b.upperOuterX, Z = b.upperOuterZ, top = b.roof;
    constexpr float kTile = 384; // four rows of the painted stands
    constexpr float kSky = 20000;
    Mesh backdrop, above;
    const struct {
        float px, pz, qx, qz;
    } sides[4] = {{X, -Z, X, Z}, {X, Z, -X, Z}, {-X, Z, -X, -Z}, {-X, -Z, X, -Z}};
    for (const auto& side : sides) {
        const float length = std::hypot(side.qx - side.px, side.qz - side.pz);
        const int across = int(std::ceil(length / kTile));
        for (int i = 0; i < across; ++i) {
            const float t0 = float(i) / float(across), t1 = float(i + 1) / float(across);
            const float ax = side.px + (side.qx - side.px) * t0,
                        az = side.pz + (side.qz - side.pz) * t0;
            const float bx = side.px + (side.qx - side.px) * t1,
                        bz = side.pz + (side.qz - side.pz) * t1;
            for (float y = 0; y < top; y += kTile)
                Wall(backdrop, ax, az, bx, bz, y, std::min(top, y + kTile));
        }
        Wall(above, side.px, side.pz, side.qx, side.qz, top, kSky);
    }
    AddFlat(w, "backdrop", backdrop, "BKDP");
    AddFlat(w, "above", above, "CEIL");
    return w;
}

// A centre-hung board 18 feet wide whose faces keep the 2:1 shape of their
// texture, its lower edge 32 feet above the ice: under the roof lights and
// in sight of the low cameras behind the nets, which look up at it.
rmwrite::ModelWriter Scoreboard() {
    rmwrite::ModelWriter w = Linked();
    constexpr float kHalf = 440, kBottom = 1540, kTop = 1980;
    Mesh sides, ends;
    Wall(sides, -kHalf, -kHalf, kHalf, -kHalf, kBottom, kTop);
    Wall(sides, kHalf, kHalf, -kHalf, kHalf, kBottom, kTop);
    Wall(sides, kHalf, -kHalf, kHalf, kHalf, kBottom, kTop);
    Wall(sides, -kHalf, kHalf, -kHalf, -kHalf, kBottom, kTop);
    Quad(ends, {-kHalf, kTop, -kHalf}, {kHalf, kTop, -kHalf}, {kHalf, kTop, kHalf},
         {-kHalf, kTop, kHalf});
    // The video board: a screen under the box, facing down to the ice.
    Mesh screen;
    Quad(screen, {-kHalf, kBottom, kHalf}, {kHalf, kBottom, kHalf}, {kHalf, kBottom, -kHalf},
         {-kHalf, kBottom, -kHalf});
    AddFlat(w, "faces", sides, "SCRA");
    AddFlat(w, "box", ends, "SCRB");
    AddFlat(w, "screen", screen, "MOVA");
    return w;
}

// --- textures ------------------------------------------------------------------

using Images = std::vector<std::pair<std::string, texgen::Canvas>>;

std::uint32_t Darker(std::uint32_t c) {
    return (c & 0xFF000000u) | ((c >> 1) & 0x007F7F7Fu);
}

texgen::Canvas Banner(int width, int height, const std::string& text, std::uint32_t ink,
                      std::uint32_t paper) {
    texgen::Canvas c = texgen::Solid(width, height, paper);
    const int scale = std::max(
        1, std::min((width - 4) / std::max(1, texgen::TextWidth(text, 1)), (height - 4) / 7));
    texgen::DrawText(c, (width - texgen::TextWidth(text, scale)) / 2, (height - 7 * scale) / 2,
                     text, scale, ink);
    return c;
}

// The images of a texture file, by its member name (without ".fsh").
Images TextureImages(const std::string& file, const RinkSize& rink) {
    auto starts = [&](const char* prefix) { return file.rfind(prefix, 0) == 0; };
    auto number = [&](std::size_t from) { return std::atoi(file.c_str() + from); };
    if (file == "icecomn")
        return {{"ICE0", texgen::RinkMarkings(LayoutOf(rink), 512, 1024)}};
    if (starts("REDL_"))
        return {{"REDL", texgen::Solid(8, 8, pal::kRedLine)}};
    if (starts("crease_"))
        return {{"CRSE", texgen::Crease(128, 96)}};
    if (starts("AD")) {
        static const char* const kWords[4] = {"HOCKEY", "ARENA", "GOAL", "SKATE"};
        const int n = number(2);
        return {{"AD00", Banner(128, 32, kWords[n % 4], texgen::TeamColours(n).first, 0xFFF0F0F0)}};
    }
    if (starts("ilogo_")) {
        const auto [fill, edge] = texgen::TeamColours(number(6));
        texgen::Canvas c = texgen::Disc(64, fill, edge);
        const std::string digits = std::to_string(number(6) % 100);
        texgen::DrawText(c, 32 - texgen::TextWidth(digits, 3) / 2, 22, digits, 3, 0xFFFFFFFF);
        return {{"ILGO", c}};
    }
    if (starts("spot_"))
        return {{"ISPT", texgen::Disc(32, 0xFFFFFFE0, 0x00FFFFE0)}};
    if (starts("TRIM_"))
        return {{"TRIM", texgen::Solid(8, 8, texgen::TeamColours(number(5) + 1).first)}};
    if (file == "brdsbase") {
        // Rows top first: the face, then the kick plate along the ice.
        texgen::Canvas c = texgen::Solid(8, 42, pal::kBoard);
        c.Fill(0, 34, 8, 42, pal::kKickPlate);
        return {{"BRDS", c}};
    }
    if (file == "boardcmn") {
        texgen::Canvas shadow(8, 16, 0);
        for (int y = 0; y < 16; ++y)
            shadow.Fill(0, y, 8, y + 1, std::uint32_t(0x60 * (16 - y) / 16) << 24);
        return {{"BSHD", shadow}, {"BRDB", texgen::Solid(8, 8, 0xFFB0B0B0)}};
    }
    if (starts("ads_")) {
        // A red puck mark before the words: where it shows, the panel is
        // read from its left.
        texgen::Canvas c = Banner(128, 24, "HOCKEY ARENA", kAdInk, kAdPaper);
        c.Fill(0, 0, 16, 24, kAdMark);
        return {{"BADS", c}};
    }
    if (file == "nets") {
        texgen::Canvas mesh(64, 64, 0);
        for (int i = 0; i < 64; ++i)
            if (i % 8 < 1)
                for (int k = 0; k < 64; ++k)
                    mesh.pixels[std::size_t(i) * 64 + k] = mesh.pixels[std::size_t(k) * 64 + i] =
                        pal::kNetMesh;
        return {{"NETP", texgen::Solid(8, 8, pal::kNetFrame)}, {"NETM", mesh}};
    }
    if (file == "glass")
        return {{"GLAS", texgen::Solid(8, 8, pal::kGlass)},
                {"EMAP", texgen::Stripes(16, 16, 0xFF404850, 0xFF808890, 4, false)}};
    if (starts("PUCK_"))
        return {{"PUCK", texgen::Solid(8, 8, pal::kPuck)}};
    if (file == "arena_cmn") {
        // The backdrop: four rows of seats, each with a row of spectators in
        // the crowd's looks over it.
        texgen::Canvas stands = texgen::Solid(64, 64, pal::kStep);
        for (int row = 0; row < 4; ++row) {
            const int y = row * 16;
            stands.Fill(0, y + 11, 64, y + 16, pal::kSeat);
            for (int k = 0; k < 8; ++k)
                stands.Fill(k * 8 + 1, y + 2, k * 8 + 7, y + 11,
                            CrowdLookColours()[std::size_t((row * 5 + k * 7) % 18)]);
        }
        return {{"FLOR", texgen::Solid(8, 8, 0xFF303438)},
                {"BKDP", stands},
                {"CEIL", texgen::Solid(8, 8, kRoofColour)}};
    }
    if (starts("SEAT_"))
        return {{"SEAT", texgen::Stripes(64, 8, pal::kSeat, Darker(pal::kSeat), 1, true)}};
    if (starts("STEP_"))
        return {{"STEP", texgen::Solid(8, 8, pal::kStep)}};
    if (starts("crowd")) {
        texgen::Canvas c(48, 96, 0xFFFFFFFF);
        for (int look = 0; look < 18; ++look) {
            const int u = look / 6, v = look % 6;
            c.Fill(u * 16, v * 16, u * 16 + 16, v * 16 + 16, CrowdLookColours()[std::size_t(look)]);
        }
        return {{"CRWD", c}};
    }
    if (starts("roof_"))
        return {{"ROOF", texgen::Solid(8, 8, kRoofColour)}};
    if (starts("WAL1_"))
        return {{"WALL", texgen::Solid(8, 8, 0xFF5A4A40)}};
    if (file == "billboards")
        return {{"FLSH", texgen::Disc(16, 0xFFFFFFFF, 0x80FFFFFF)},
                {"FLA2", texgen::Disc(16, 0xFFFFF0C0, 0x40FFF0C0)}};
    return {};
}

// --- members -------------------------------------------------------------------

// The scoreboard's texture files by their last letter.
std::vector<std::uint8_t> ScoreFile(const std::string& file) {
    switch (file.back()) {
    case 'a':
        return ScoreBoardFile();
    case 'c':
        return ScoreGlyphFile();
    case 'd':
        return ScoreLogoFile(0, 1);
    default:
        return texgen::TextureFile({{"SCRB", texgen::Solid(8, 8, pal::kScoreBox)}});
    }
}

// The models with geometry; every other is a stub.
bool BuildModel(const std::string& name, const RinkSize& r, rmwrite::ModelWriter* out) {
    static const std::map<std::string, int> kSections = {
        {"glass_bench_L", 0}, {"glass_bench_R", 1}, {"glass_penalty_L", 2}, {"glass_penalty_R", 3}};
    if (name == "icex")
        *out = IceModel(r);
    else if (name == "ices")
        *out = ScratchModel(r);
    else if (name == "mbrds_boards_front")
        *out = BoardsFront(r);
    else if (name == "mbrds_boards_back")
        *out = BoardsBack(r);
    else if (name == "mbrds_shadow")
        *out = BoardShadow(r);
    else if (name.rfind("mbrds_door", 0) == 0 && name.size() == 12)
        *out = DoorModel(r, name[10] - '2', false);
    else if (name.rfind("mbrds_glass_door", 0) == 0)
        *out = DoorModel(r, name[16] - '2', true);
    else if (name == "mbrds_anim_glass")
        *out = AnimGlass(r);
    else if (name == "pcglass") {
        rmwrite::ModelWriter w = Linked();
        AddFlat(w, "glass", Turned(GlassPanes(r)), "GLAS", "Glass");
        *out = w;
    } else if (kSections.count(name))
        *out = PaneModel(BreakablePanes(r, kSections.at(name)), true);
    else if (name.rfind("glass_stencil_", 0) == 0) {
        for (int zone = 0; zone < 9; ++zone)
            if (name.compare(14, std::string::npos, kStencilZones[zone]) == 0)
                *out = PaneModel(Pieces(r, zone), false);
    } else if (name.rfind("pane_", 0) == 0) {
        static const char* const kQuarters[4] = {"pane_upperleft", "pane_upperright",
                                                 "pane_lowerleft", "pane_lowerright"};
        for (int q = 0; q < 4; ++q)
            if (name == kQuarters[q])
                *out = PaneQuarter(q);
    } else if (name == "hinet_post")
        *out = NetPost(false);
    else if (name == "netrefl")
        *out = NetPost(true);
    else if (name == "hinet_mesh")
        *out = NetMesh();
    else if (name == "puck0" || name == "puck1" || name == "puck2")
        *out = Puck(name == "puck0" ? 24 : name == "puck1" ? 12 : 6);
    else if (name == "low_seats_pblow")
        *out = Seats(r, 0);
    else if (name == "low_seats_benlow")
        *out = Seats(r, 1);
    else if (name == "low_seats_end1")
        *out = Seats(r, 2);
    else if (name == "low_seats_end2")
        *out = Seats(r, 3);
    else if (name == "low_ground_low")
        *out = Ground(r);
    else if (name == "up_seats")
        *out = UpperSeats(r);
    else if (name == "luxury_boxes")
        *out = BowlWall(r);
    else if (name.rfind("roof_", 0) == 0)
        *out = Roof(WideRink()); // in a team archive, whatever the rink: over the wider bowl
    else if (name == "crowdlod1" || name == "crowdlod2" || name == "crowdlod3")
        *out = CrowdFigure(name == "crowdlod1"   ? Legs::kJointed
                           : name == "crowdlod2" ? Legs::kStraight
                                                 : Legs::kOne);
    else if (name.rfind("score_", 0) == 0)
        *out = Scoreboard();
    else
        return false;
    return true;
}

// A stub model: one model object with the parts hooks look up, drawing nothing.
rmwrite::ModelWriter Stub(const std::string& name) {
    rmwrite::ModelWriter w;
    const auto parts = HookParts().find(name);
    if (parts == HookParts().end())
        w.AddEmptyPart("Shape");
    else
        for (const std::string& part : parts->second)
            w.AddEmptyPart(part);
    return w;
}

std::vector<std::uint8_t> GlassBoneFile(const RinkSize& r) {
    const std::vector<GlassBone> bones = GlassBones(r);
    std::vector<std::uint8_t> out;
    Put32(out, std::uint32_t(std::min<std::size_t>(bones.size(), 255)));
    for (std::size_t i = 0; i < bones.size() && i < 255; ++i) {
        const GlassBone& b = bones[i];
        char name[32] = {};
        std::memcpy(name, b.name.data(), std::min<std::size_t>(b.name.size(), 31));
        out.insert(out.end(), name, name + 32);
        for (float v : {b.x, 0.0f, b.z, b.nx, 0.0f, b.nz})
            PutFloat(out, v);
        Put32(out, std::uint32_t(b.group));
    }
    return out;
}

// A data file: the panes of a breakable section, an empty skeleton, or a
// valid file of zero count.
std::vector<std::uint8_t> DataMember(const std::string& name, const RinkSize& r) {
    static const char* const kSections[4] = {"glass_bench_L.pbb", "glass_bench_R.pbb",
                                             "glass_penalty_L.pbb", "glass_penalty_R.pbb"};
    for (int s = 0; s < 4; ++s)
        if (name == kSections[s])
            return PaneData(BreakablePanes(r, s));
    if (name == "crwdn_low.cwd")
        return CrowdFile(r);
    if (name == "anims.cam")
        return CrowdClips();
    if (name.rfind("logo_", 0) == 0)
        return ArenaReel();
    if (name.rfind("glass_stencil_", 0) == 0)
        for (int zone = 0; zone < 9; ++zone)
            if (name == "glass_stencil_" + std::string(kStencilZones[zone]) + ".pbb")
                return PaneData(Pieces(r, zone));
    if (name == "glaskel.o")
        return GlassSkeleton(r);
    if (name == "zrv.gls")
        return GlassBoneFile(r);
    for (int q = 0; q < 4; ++q)
        if (name == std::string(kQuarterNames[q]) + "_sk.o")
            return QuarterSkeleton(q);
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".o") == 0) {
        animwrite::SkeletonSpec spec;
        spec.name = name.substr(0, name.size() - 2);
        return animwrite::WriteSkeleton(spec);
    }
    return U32(0);
}

// Members whose content depends on the rink's width.
bool RinkDependent(const std::string& name) {
    static const std::set<std::string> kNames = {"icex",
                                                 "icecomn",
                                                 "mbrds_boards_front",
                                                 "mbrds_boards_back",
                                                 "mbrds_shadow",
                                                 "pcglass",
                                                 "mbrds_anim_glass",
                                                 "glass_bench_L",
                                                 "glass_bench_R",
                                                 "glass_penalty_L",
                                                 "glass_penalty_R",
                                                 "low_seats_pblow",
                                                 "low_seats_benlow",
                                                 "low_seats_end1",
                                                 "low_seats_end2",
                                                 "low_ground_low",
                                                 "up_seats",
                                                 "luxury_boxes",
                                                 "crwdn_low.cwd",
                                                 "glaskel.o",
                                                 "zrv.gls"};
    return kNames.count(name) || name.rfind("mbrds_door", 0) == 0 ||
           name.rfind("glass_stencil_", 0) == 0 || name.rfind("mbrds_glass_door", 0) == 0 ||
           (name.find(".pbb") != std::string::npos && name.rfind("blb_", 0) != 0);
}

constexpr int kTeamShorts[6] = {0, 2, 6, 7, 16, 19};

} // namespace

const std::array<std::uint32_t, 18>& CrowdLookColours() {
    // Shirts bright enough to stand out of the dark-red seats and grey steps.
    static const std::array<std::uint32_t, 18> kLooks = {
        0xFF20C040, 0xFFF0D020, 0xFF2080F0, 0xFFF08020, 0xFFF0F0F0, 0xFF40E0E0,
        0xFFE040E0, 0xFF80F040, 0xFFF0A0A0, 0xFF3060C0, 0xFFE0E060, 0xFF60C0A0,
        0xFFC0C0FF, 0xFFFFB040, 0xFF90E0FF, 0xFFB0FF90, 0xFFFF80C0, 0xFFD0D0D0};
    return kLooks;
}

std::vector<std::array<float, 6>> GlassPieces(const RinkSize& rink, int zone) {
    return zone >= 0 && zone < 9 ? Pieces(rink, zone) : std::vector<std::array<float, 6>>{};
}

RinkSize StandardRink() {
    return RinkSize();
}

RinkSize WideRink() {
    RinkSize r;
    r.halfWidth = 2400;
    return r;
}

texgen::RinkLayout LayoutOf(const RinkSize& r) {
    texgen::RinkLayout l;
    l.halfWidth = r.halfWidth;
    l.halfLength = r.halfLength;
    l.cornerRadius = r.cornerRadius;
    return l;
}

std::vector<std::array<float, 6>> BreakablePanes(const RinkSize& r, int section) {
    // Bench side (+x) beyond the benches, penalty side (-x) beyond the
    // penalty boxes, each to the corner; "L" the half with z > 0.
    const bool bench = section < 2;
    const float x = bench ? r.halfWidth : -r.halfWidth;
    const float from = bench ? kBenchSectionFrom : kPenaltySectionFrom,
                to = r.halfLength - r.cornerRadius;
    const float s = section % 2 == 0 ? 1.0f : -1.0f;
    const int panes = int(std::lround((to - from) / 240));
    std::vector<std::array<float, 6>> out;
    for (int i = 0; i < panes; ++i) {
        const float z0 = from + (to - from) * float(i) / float(panes);
        const float z1 = from + (to - from) * float(i + 1) / float(panes);
        out.push_back({x, r.boardHeight, s * z0, x, r.glassTop, s * z1});
    }
    return out;
}

void AddGeneratedArena(ArenaWriter& a, const std::vector<int>& teams) {
    a.AddArchive("common.viv");
    // The shatter animations, loaded by name beside the quarter skeletons.
    for (int q = 0; q < 4; ++q)
        a.Add("common.viv", std::string(kQuarterNames[q]) + "_an.o", QuarterShatter(q));
    a.AddArchive("zrvarena.viv");
    a.AddArchive("intarena.viv");
    std::vector<ArenaSettings> all;
    for (std::int16_t kind = 0; kind < 4; ++kind)
        for (int team : teams.empty() ? std::vector<int>{0} : teams) {
            ArenaSettings s{};
            s.s[1] = s.s[11] = kind;
            for (int k : kTeamShorts)
                s.s[k] = std::int16_t(team);
            all.push_back(s);
        }
    std::set<std::pair<std::string, std::string>> written; // (archive, member)
    auto add = [&](const std::string& archive, const std::string& member,
                   const std::function<std::vector<std::uint8_t>()>& bytes) {
        if (written.insert({archive, member}).second)
            a.Add(archive, member, bytes());
    };
    char name[64];
    for (const ArenaSettings& s : all) {
        // The wide kinds take "intarena.viv", every other kind "zrvarena.viv".
        const bool wide = ARENA_IsWideRinkKind(s.s[1]);
        const RinkSize rink = wide ? WideRink() : StandardRink();
        const std::string rinkArchive = wide ? "intarena.viv" : "zrvarena.viv";
        auto archiveOf = [&](const std::string& base, int settings) {
            for (int k : kTeamShorts)
                if (settings == k) {
                    char team[16];
                    std::snprintf(team, sizeof team, "team_%02d.viv", s.s[k]);
                    return std::string(team);
                }
            return RinkDependent(base) ? rinkArchive : std::string("common.viv");
        };
        for (int slot = 0; slot < ArenaComponents::kCount; ++slot) {
            std::unique_ptr<ArenaComponent> c(ARENA_CreateComponent(slot));
            for (int i = 0; i < c->ModelCount(); ++i) {
                const ArenaModelEntry* e = c->GetModelEntry(i);
                ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, "", s);
                const std::string base = name, archive = archiveOf(base, e->settings);
                int uses = 0;
                for (int k = 0; k < c->InstanceCount(); ++k)
                    uses += c->GetInstanceEntry(k)->model == i;
                if (!written.insert({archive, base + ".ord"}).second)
                    continue;
                rmwrite::ModelWriter model;
                if (!BuildModel(base, rink, &model))
                    model = Stub(base);
                a.AddModel(archive, base, model, std::max(uses, 1));
            }
            for (int i = 0; i < c->TextureCount(); ++i) {
                const ArenaTextureEntry* e = c->GetTextureEntry(i);
                ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, "", s);
                const std::string base = name;
                add(archiveOf(base, e->settings), base + ".fsh", [&] {
                    if (base.rfind("score_", 0) == 0)
                        return ScoreFile(base);
                    const Images images = TextureImages(base, rink);
                    if (!images.empty())
                        return texgen::TextureFile(images);
                    // Stubs: one small solid image, named for the file's slot.
                    char stub[8];
                    std::snprintf(stub, sizeof stub, "S%d%d", slot, i);
                    return SolidTexture(stub, 0xFF808080);
                });
            }
            for (int i = 0; i < c->DataCount(); ++i) {
                const ArenaDataEntry* e = c->GetDataEntry(i);
                ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, "", s);
                const std::string member = name;
                add(archiveOf(member, e->settings), member,
                    [&] { return DataMember(member, rink); });
            }
        }
        char archives[8][32];
        const int n = ArenaFileLoader::ArchiveNames(s, archives, 8);
        for (int i = 1; i < n; ++i)
            a.AddArchive(archives[i][0] == '|' ? archives[i] + 1 : archives[i]);
    }
}

} // namespace arenawrite
