#include "charwrite/charwrite.h"

#include "animwrite/animwrite.h"
#include "arenawrite/arenawrite.h"

#include "cmn/render_zqgl/chrfileman.h"
#include "lib/platform/files/pack.h"
#include "shapewrite/shape_writer.h"
#include "vivwrite/archive_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace charwrite {

namespace {

using rmwrite::Mesh;

// Rink units: a foot is 48.
constexpr float kFoot = 48.0f;

void Append(Mesh& to, const Mesh& from) {
    to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
}

// A capsule along y from y0 to y1: a cylinder with rounded ends.
Mesh Capsule(float radius, float y0, float y1, int segments) {
    std::vector<std::pair<float, float>> profile;
    const int steps = std::max(2, segments / 2);
    const float kHalfPi = 1.5707964f;
    for (int i = 0; i <= steps; ++i) {
        const float a = -kHalfPi + kHalfPi * float(i) / float(steps);
        profile.push_back({radius * std::cos(a), y0 + radius + radius * std::sin(a)});
    }
    for (int i = 0; i <= steps; ++i) {
        const float a = kHalfPi * float(i) / float(steps);
        profile.push_back({radius * std::cos(a), y1 - radius + radius * std::sin(a)});
    }
    profile.front().first = profile.back().first = 0;
    return rmwrite::Lathe(profile, segments);
}

Mesh Limb(float radius, float y0, float y1, float x, float z, int segments) {
    return Capsule(radius, y0, y1, segments).Translate(x, 0, z);
}

// A standing figure about 6 feet tall; bulk widens it (goalies' pads).
Mesh Figure(float bulk, int segments) {
    Mesh m;
    const float leg = 0.35f * kFoot * bulk;
    Append(m, Limb(leg, 0, 3.0f * kFoot, 0.45f * kFoot * bulk, 0, segments));
    Append(m, Limb(leg, 0, 3.0f * kFoot, -0.45f * kFoot * bulk, 0, segments));
    Append(m, rmwrite::Box(1.6f * kFoot * bulk, 2.2f * kFoot, 0.9f * kFoot * bulk)
                  .Translate(0, 4.0f * kFoot, 0));
    const float arm = 0.25f * kFoot * bulk;
    Append(m, Limb(arm, 2.6f * kFoot, 5.0f * kFoot, 1.05f * kFoot * bulk, 0, segments));
    Append(m, Limb(arm, 2.6f * kFoot, 5.0f * kFoot, -1.05f * kFoot * bulk, 0, segments));
    Append(m, Capsule(0.4f * kFoot, 5.2f * kFoot, 6.0f * kFoot, segments));
    return m;
}

int Segments(int detail) {
    static const int kSegments[3] = {4, 6, 8};
    return kSegments[std::clamp(detail, 0, 2)];
}

int BoneOf(const std::vector<SkinBone>& bones, const char* name) {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name)
            return int(i);
    return -1;
}

const float* At(const std::vector<SkinBone>& bones, const char* name) {
    static const float origin[3] = {0, 0, 0};
    const int b = BoneOf(bones, name);
    return b >= 0 ? bones[std::size_t(b)].at : origin;
}

// A rigid mesh as a skin on one bone.
rmwrite::SkinMesh OnBone(const Mesh& mesh, int bone) {
    rmwrite::SkinMesh skin;
    for (const rmwrite::MeshVertex& v : mesh.vertices) {
        rmwrite::SkinVertex s{};
        std::copy(v.position, v.position + 3, s.position);
        std::copy(v.normal, v.normal + 3, s.normal);
        s.palette = 0;
        skin.vertices.push_back(s);
        skin.uvs.push_back({v.uv[0], v.uv[1]});
    }
    skin.palette = {bone};
    return skin;
}

// The body as capsules over the skeleton's limbs (bulk widens a goalie).
rmwrite::SkinMesh BodySkin(const std::vector<SkinBone>& bones, float bulk, int segments) {
    struct Limb {
        const char *bone, *from, *to;
        float radius;
        float reach[3]; // end offset when `to` is null
    };
    static const Limb kLimbs[] = {{"hips", "hips", "midback", 30, {}},
                                  {"midback", "midback", "neck", 36, {}},
                                  {"neck", "neck", "head", 9, {}},
                                  {"head", "head", nullptr, 15, {0, 26, 2}},
                                  {"lClav", "lClav", "lUparm", 12, {}},
                                  {"lUparm", "lUparm", "lLoarm", 10, {}},
                                  {"lLoarm", "lLoarm", "lHand", 8, {}},
                                  {"rClav", "rClav", "rUparm", 12, {}},
                                  {"rUparm", "rUparm", "rLoarm", 10, {}},
                                  {"rLoarm", "rLoarm", "rHand", 8, {}},
                                  {"ltUpleg", "ltUpleg", "lLoleg", 14, {}},
                                  {"lLoleg", "lLoleg", "lFoot", 11, {}},
                                  {"lFoot", "lFoot", nullptr, 8, {0, -14, 22}},
                                  {"rtUpleg", "rtUpleg", "rLoleg", 14, {}},
                                  {"rLoleg", "rLoleg", "rFoot", 11, {}},
                                  {"rFoot", "rFoot", nullptr, 8, {0, -14, 22}}};
    std::vector<rmwrite::CapsuleBone> capsules;
    for (const Limb& l : kLimbs) {
        const int bone = BoneOf(bones, l.bone);
        if (bone < 0)
            continue;
        rmwrite::CapsuleBone c;
        c.bone = bone;
        const float* from = At(bones, l.from);
        for (int k = 0; k < 3; ++k) {
            c.start[k] = from[k];
            c.end[k] = l.to != nullptr ? At(bones, l.to)[k] : from[k] + l.reach[k];
        }
        c.radius = l.radius * (l.bone[0] == 'l' || l.bone[0] == 'r' ? bulk : 1.0f);
        capsules.push_back(c);
    }
    return rmwrite::CapsuleSkin(capsules, segments);
}

// A flat panel (a number or a sleeve badge) facing along z at `at`.
Mesh Panel(float width, float height, const float at[3], float dx, float dy, float dz) {
    return rmwrite::Box(width, height, 2).Translate(at[0] + dx, at[1] + dy, at[2] + dz);
}

void AddSkinnedBody(rmwrite::ModelWriter& w, const std::vector<SkinBone>& bones, bool goalie,
                    int segments, const std::string& method) {
    const int count = int(bones.size());
    // A panel's bone block holds the bones up to its own.
    auto upTo = [](int bone) { return bone + 1; };
    const float bulk = goalie ? 1.4f : 1.0f;
    w.AddSkin("Torso", BodySkin(bones, bulk, segments), count, method, "TORS");
    if (method != "SkinnedIrradiance")
        return;
    const int upback = BoneOf(bones, "upback");
    const float* back = At(bones, "upback");
    if (upback >= 0 && !goalie) {
        // The number on the back: one digit centred, or two side by side.
        w.AddSkin("NumbersDGT1", OnBone(Panel(22, 26, back, 0, -10, -38), upback), upTo(upback),
                  method, "NMA1");
        w.AddSkin("NumbersDGT2a", OnBone(Panel(18, 26, back, 10, -10, -38), upback), upTo(upback),
                  method, "NMA0");
        w.AddSkin("NumbersDGT2b", OnBone(Panel(18, 26, back, -10, -10, -38), upback), upTo(upback),
                  method, "NMA1");
    }
    const int lArm = BoneOf(bones, "lUparm"), rArm = BoneOf(bones, "rUparm");
    if (lArm >= 0 && rArm >= 0 && !goalie) {
        w.AddSkin("SleeveARM0", OnBone(Panel(10, 12, At(bones, "lUparm"), 10, -12, 0), lArm),
                  upTo(lArm), method, "ARM0");
        w.AddSkin("SleeveARM1", OnBone(Panel(10, 12, At(bones, "rUparm"), -10, -12, 0), rArm),
                  upTo(rArm), method, "ARM1");
    }
    const int head = BoneOf(bones, "head");
    if (head >= 0 && goalie) {
        // The mask style or the helmet style is hidden on the reflection.
        w.AddSkin("MASK", OnBone(Panel(26, 24, At(bones, "head"), 0, 12, 16), head), upTo(head),
                  method, "MASK");
        w.AddSkin("HELM", OnBone(Panel(30, 10, At(bones, "head"), 0, 28, 0), head), upTo(head),
                  method, "HELM");
    }
}

// A bare hand over the hand skeleton (root, thumb, thumb tip, fingers,
// finger tip, as tools/content/data/skeletons.json places them, the right
// hand the left mirrored): the palm on the root, the thumb and the fingers
// on their bones, so a grip bends them. Its figure rides on the body's hand
// bone, so the mesh sits round the hand skeleton's own origin.
void AddHandSkin(rmwrite::ModelWriter& w, bool left) {
    const float side = left ? 1.0f : -1.0f;
    const float thumb[3] = {-2 * side, 2, 3}, fingers[3] = {0, -1, 6};
    w.AddSkin("Palm", OnBone(rmwrite::Box(8, 4, 8).Translate(0, 0, 2), 0), 1, "SkinnedIrradiance",
              "HND1");
    w.AddSkin(
        "Thumb",
        OnBone(rmwrite::Box(3, 3, 7).Translate(thumb[0] - 1.5f * side, thumb[1] + 1, thumb[2] + 3),
               1),
        2, "SkinnedIrradiance", "HND1");
    w.AddSkin(
        "Fingers",
        OnBone(rmwrite::Box(8, 3, 10).Translate(fingers[0], fingers[1] - 2, fingers[2] + 4), 3), 4,
        "SkinnedIrradiance", "HND1");
}

// The detail level a model name ends with ("_2" or a digit), 0 without.
int DetailOf(const std::string& name) {
    const char last = name.empty() ? '0' : name.back();
    return last >= '0' && last <= '2' ? last - '0' : 0;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::vector<std::uint8_t> Packed(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out(PACK_maxpackedsize(bytes.size()));
    const std::uint32_t n = PACK_packbuffer(bytes.data(), std::uint32_t(bytes.size()), out.data());
    out.resize(n);
    return out;
}

// A small skin-coloured head with a nose and a chin, skinned over the face
// figure: its bone block holds the body's "upback", "neck" and "head" first
// (the figure's parent bones), then the face skeleton's own, so the head
// rides on the face root, which sits on the body's head bone, and the chin on
// the jaw. The mesh is modelled round the head bone (the face root's origin):
// inside the helmet but for the nose and the chin.
rmwrite::ModelWriter FaceModel() {
    rmwrite::ModelWriter writer;
    writer.CullBackFaces(false);
    Mesh head = Capsule(16, -4, 34, 10);
    Append(head, rmwrite::Box(5, 7, 7).Translate(0, 16, 18));
    writer.AddSkin("Face", OnBone(head, kFaceParentBones), kFaceBones, "SkinnedIrradiance", "FACE");
    writer.AddSkin("Chin",
                   OnBone(rmwrite::Box(14, 6, 10).Translate(0, -6, 8), kFaceParentBones + 1),
                   kFaceBones, "SkinnedIrradiance", "FACE");
    return writer;
}

} // namespace

const std::vector<SkinBone>& DefaultPlayerBones() {
    // As tools/content/data/skeletons.json places them; the content passes
    // its own table, this serves fixtures.
    static const std::vector<SkinBone> bones = {
        {"root", {0, 0, 0}},        {"origin", {0, 0, 0}},        {"hips", {0, 152, 0}},
        {"loback", {0, 168, -2}},   {"midback", {0, 190, -2}},    {"upback", {0, 214, -1}},
        {"neck", {0, 242, 2}},      {"head", {0, 258, 4}},        {"lClav", {8, 232, 0}},
        {"lUparm", {30, 232, -2}},  {"lLoarm", {36, 190, 2}},     {"lHand", {34, 152, 14}},
        {"rClav", {-8, 232, 0}},    {"rUparm", {-30, 232, -2}},   {"rLoarm", {-36, 190, 2}},
        {"rHand", {-34, 152, 14}},  {"stick_rot", {34, 152, 14}}, {"stickHeel", {-18, 4, 72}},
        {"puck", {-35, 4, 74}},     {"lUpleg", {14, 146, 0}},     {"ltUpleg", {14, 146, 0}},
        {"lLoleg", {15, 86, 4}},    {"lFoot", {16, 26, 0}},       {"rUpleg", {-14, 146, 0}},
        {"rtUpleg", {-14, 146, 0}}, {"rLoleg", {-15, 86, 4}},     {"rFoot", {-16, 26, 0}}};
    return bones;
}

std::vector<std::uint8_t> FlatPlayerSkeletonFile() {
    animwrite::SkeletonSpec spec;
    spec.name = "player";
    for (const SkinBone& b : DefaultPlayerBones()) {
        animwrite::BoneSpec bone;
        bone.name = b.name;
        bone.parent = spec.bones.empty() ? -1 : 0;
        spec.bones.push_back(bone);
    }
    return animwrite::WriteSkeleton(spec);
}

rmwrite::ModelWriter PlayerModel(int index, const std::vector<SkinBone>& bones) {
    const std::string name =
        index >= 0 && index < kPlayerModels ? kPlayerModelTable[index].name : "";
    const int detail = DetailOf(name);
    const int segments = Segments(detail);
    rmwrite::ModelWriter w;
    const float* head = At(bones, "head");
    const float* lHand = At(bones, "lHand");
    const float* rHand = At(bones, "rHand");
    const float* stick = At(bones, "stick_rot");
    if (StartsWith(name, "playerBench")) {
        w.AddPart("Torso", Figure(1.0f, Segments(1)), "LitIrradiance", "TORS");
    } else if (StartsWith(name, "player") || StartsWith(name, "goalie")) {
        const bool goalie = StartsWith(name, "goalie");
        // Shadows and ice reflections take the coarsest mesh: flattened on
        // the ice or seen faintly through it, their facets do not show, and
        // every figure on the ice draws both each frame.
        const char last = name.back();
        const int bodyDetail = last == 'S' || last == 'R' ? 0 : detail;
        AddSkinnedBody(w, bones, goalie, Segments(bodyDetail),
                       last == 'S' ? "SkinnedShadow" : "SkinnedIrradiance");
    } else if (StartsWith(name, "phelm") || StartsWith(name, "ghelm")) {
        w.AddPart("Helmet",
                  Capsule(18, head[1] + 2, head[1] + 36, segments).Translate(head[0], 0, head[2]),
                  "LitIrradiance", "HELM");
    } else if (StartsWith(name, "visor") || StartsWith(name, "gvisor")) {
        // Glass: its far side shows through, so it culls nothing.
        w.AddPart("Visor", rmwrite::Box(30, 8, 2).Translate(head[0], head[1] + 18, head[2] + 18),
                  "Glass", "EMAP");
        return w;
    } else if (StartsWith(name, "pglove") || StartsWith(name, "gblock") ||
               StartsWith(name, "gtrap")) {
        const std::string base = name.substr(0, name.find('_'));
        const bool left = base.back() == 'l';
        const float* hand = left ? lHand : rHand;
        const float size = StartsWith(name, "pglove") ? 10.0f : 22.0f;
        w.AddPart("Glove", rmwrite::Box(size, size, size).Translate(hand[0], hand[1], hand[2]),
                  "LitIrradiance", StartsWith(name, "pglove") ? "GLOV" : "HND1");
    } else if (StartsWith(name, "stick") || StartsWith(name, "gstick")) {
        // From the hands down to the blade on the ice, ahead of the player.
        const float top[3] = {stick[0], stick[1], stick[2]};
        Mesh s = rmwrite::Box(4, top[1], 4).Translate(top[0], top[1] / 2, top[2] + 20);
        Append(s, rmwrite::Box(4, 10, 40).Translate(top[0], 5, top[2] + 40));
        w.AddPart("Stick", s, "LitIrradiance", "STCK");
    } else if (name == "lefthand" || name == "righthand") {
        AddHandSkin(w, name == "lefthand");
    }
    // Every part but glass is a closed mesh; the ice reflection ("...R") is
    // drawn only mirrored. Hidden faces cost the software rasteriser as much
    // as seen ones.
    w.CullBackFaces(!name.empty() && name.back() == 'R');
    return w;
}

int PlayerModelVariations(int index) {
    if (index < 0 || index >= kPlayerModels)
        return 0;
    const std::string name = kPlayerModelTable[index].name;
    if (StartsWith(name, "playerBench"))
        return 10; // the benches' sitting figures
    if (StartsWith(name, "goalie") || StartsWith(name, "g"))
        return 4; // two goalies a side
    return 40;
}

std::vector<std::uint8_t> BuildPlayersArchive(const std::vector<std::string>& leaveOut,
                                              const std::vector<SkinBone>& bones) {
    vivwrite::ArchiveWriter archive;
    for (int i = 0; i < kPlayerModels; ++i) {
        const std::string name = kPlayerModelTable[i].name;
        if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end())
            continue;
        const rmwrite::ModelWriter::Split split =
            PlayerModel(i, bones).WriteSplit("Model", PlayerModelVariations(i));
        archive.add(name + ".ord", split.ord);
        archive.add(name + ".orl", split.orl);
    }
    return archive.build();
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> FaceParts(int number) {
    char base[16];
    std::snprintf(base, sizeof base, "FACE%04d", number);
    const rmwrite::ModelWriter::Split split = FaceModel().WriteSplit("Model", 1);
    // Each face its own skin tone, so that a test can tell them apart.
    const std::uint32_t tone = 0xFF000000u | std::uint32_t(0x60 + number % 0x60) << 16 |
                               std::uint32_t(0x40 + number % 0x40) << 8 | 0x30;
    return {{std::string(base) + ".ord", Packed(split.ord)},
            {std::string(base) + ".orl", Packed(split.orl)},
            {std::string(base) + ".fsh", Packed(arenawrite::SolidTexture("FACE", tone))}};
}

std::vector<std::uint8_t>
FaceMember(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& parts) {
    vivwrite::ArchiveWriter member;
    for (const auto& [name, bytes] : parts)
        member.add(name, bytes);
    return member.build();
}

FaceArchiveWriter& FaceArchiveWriter::AddFace(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "FACE%04d.viv", number);
    return AddMember(name, FaceMember(FaceParts(number)));
}

FaceArchiveWriter& FaceArchiveWriter::AddMember(const std::string& name,
                                                const std::vector<std::uint8_t>& bytes) {
    members_.emplace_back(name, bytes);
    return *this;
}

std::vector<std::uint8_t> FaceArchiveWriter::Build() const {
    vivwrite::ArchiveWriter archive;
    for (const auto& [name, bytes] : members_)
        archive.add(name, bytes);
    archive.add("FACECMN.fsh", arenawrite::SolidTexture("EYES", 0xFFF0F0F0u));
    return archive.build();
}

const std::vector<int>& StockFaces() {
    // The default, then one or two of each range of the stock table.
    static const std::vector<int> faces = {5004, 5000, 5005, 5007, 5010, 5014, 5038, 5041, 5051};
    return faces;
}

std::vector<std::uint8_t> BuildFaceArchive() {
    FaceArchiveWriter writer;
    for (int number : StockFaces())
        writer.AddFace(number);
    return writer.Build();
}

} // namespace charwrite

namespace charwrite {

std::vector<std::uint8_t>
ColourTextures(const std::vector<std::pair<std::string, std::uint32_t>>& textures, int size) {
    shapewrite::ShapeArchiveWriter writer;
    for (const auto& [name, colour] : textures) {
        shapewrite::ShapeImage image;
        image.width = image.height = size;
        for (int p = 0; p < size * size; ++p)
            for (int b = 0; b < 4; ++b)
                image.pixels.push_back(std::uint8_t(colour >> (8 * b)));
        writer.add(name, image);
    }
    return writer.build();
}

const std::vector<std::string>& LetterGlyphs() {
    static const std::vector<std::string> glyphs = [] {
        std::vector<std::string> g;
        for (char c = 'A'; c <= 'Z'; ++c)
            g.push_back(std::string("PNM") + c);
        for (char c = '1'; c <= '4'; ++c)
            g.push_back(std::string("PNM") + c);
        return g;
    }();
    return glyphs;
}

std::uint32_t JerseyColour(int uniform) {
    // A hue a team from its number, stepped round the colour wheel so that
    // neighbouring numbers differ and none (team 0 included, the set-up
    // generator's) comes out grey; the away variant (odd) is the light one.
    const std::uint32_t team = std::uint32_t(uniform / 10);
    const std::uint32_t hue = (team * 137u + 20u) % 360u;
    const std::uint32_t low = 40, high = 200, rise = (hue % 60u) * (high - low) / 60u;
    std::uint32_t r = 0, g = 0, b = 0;
    switch (hue / 60u) {
    case 0:
        r = high, g = low + rise, b = low;
        break;
    case 1:
        r = high - rise, g = high, b = low;
        break;
    case 2:
        r = low, g = high, b = low + rise;
        break;
    case 3:
        r = low, g = high - rise, b = high;
        break;
    case 4:
        r = low + rise, g = low, b = high;
        break;
    default:
        r = high, g = low, b = high - rise;
        break;
    }
    if (uniform % 2 == 0)
        return 0xFF000000u | r << 16 | g << 8 | b;
    // Lighter but still of the team's hue, so that a lit away jersey reads
    // as a colour, not a grey.
    return 0xFF000000u | (r / 2 + 110) << 16 | (g / 2 + 110) << 8 | (b / 2 + 110);
}

std::vector<std::uint8_t> UniformArchive(int uniform) {
    char name[32];
    const std::uint32_t jersey = JerseyColour(uniform);
    const std::uint32_t trim = JerseyColour(uniform ^ 1);
    std::vector<std::pair<std::string, std::uint32_t>> kit = {
        {"TORS", jersey}, {"HEL1", trim}, {"HEL2", trim}, {"HEL3", trim},
        {"HELM", trim},   {"CAPN", trim}, {"ASSN", trim}};
    for (int d = 0; d < 10; ++d) {
        // Each digit its own shade, so that a test can tell them apart.
        const std::uint32_t shade = (trim & 0xFFFFFF00u) | std::uint32_t(d * 20);
        kit.push_back({"NMA" + std::to_string(d), shade});
        kit.push_back({"ARM" + std::to_string(d), shade});
    }
    std::vector<std::pair<std::string, std::uint32_t>> letters;
    std::uint32_t glyph = 0xFF102030u;
    for (const std::string& g : LetterGlyphs())
        letters.push_back({g, glyph += 0x00030507u});
    vivwrite::ArchiveWriter archive;
    std::snprintf(name, sizeof name, "uni%04d.fsh", uniform);
    archive.add(name, ColourTextures(kit, 8));
    std::snprintf(name, sizeof name, "glov%04d.fsh", uniform);
    archive.add(name, ColourTextures({{"GLOV", trim}}, 8));
    std::snprintf(name, sizeof name, "letrs%04d.fsh", uniform);
    archive.add(name, ColourTextures(letters, 16));
    return archive.build();
}

std::vector<std::uint8_t> CommonArchive(const std::vector<int>& logos) {
    std::vector<std::pair<std::string, std::uint32_t>> skates, sticks;
    for (int i = 0; i < 6; ++i) {
        // One name a file: the player's pick is by index, the bind by name.
        skates.push_back({"SKAT", 0xFF202020u + std::uint32_t(i) * 0x101010u});
        sticks.push_back({"STCK", 0xFF806040u + std::uint32_t(i) * 0x080808u});
    }
    vivwrite::ArchiveWriter archive;
    archive.add("skate.fsh", ColourTextures(skates, 8));
    archive.add("sticks.fsh", ColourTextures(sticks, 8));
    archive.add("plyrcomn.fsh", ColourTextures({{"EMAP", 0xFF8090A0u},
                                                {"GPHM", 0xFF303030u},
                                                {"HND0", 0xFFE0B090u},
                                                {"HND1", 0xFFC09070u},
                                                {"HND2", 0xFFA07050u},
                                                {"HND3", 0xFF604030u}},
                                               8));
    char name[32];
    for (int logo : logos) {
        std::snprintf(name, sizeof name, "LOGO_%03d.fsh", logo);
        archive.add(name, ColourTextures({{"LOGO", 0xFFF0D020u}}, 16));
    }
    return archive.build();
}

std::vector<std::uint8_t> BuildJerseysArchive(const std::vector<int>& uniforms,
                                              const std::vector<int>& logos) {
    vivwrite::ArchiveWriter archive;
    archive.add("common.viv", CommonArchive(logos));
    char name[32];
    for (int u : uniforms) {
        std::snprintf(name, sizeof name, "uni%04d.viv", u);
        archive.add(name, UniformArchive(u));
    }
    return archive.build();
}

std::vector<std::uint8_t> BuildMasksArchive(const std::vector<int>& arts,
                                            const std::vector<int>& playerMasks) {
    std::vector<int> all = arts;
    all.push_back(0);
    all.push_back(9999);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    vivwrite::ArchiveWriter archive;
    char name[32];
    for (int p : playerMasks) {
        std::snprintf(name, sizeof name, "PMSK%04d.fsh", p);
        archive.add(name, ColourTextures({{"HELM", 0xFFD0D0D0u}}, 8));
    }
    for (int a : all) {
        std::snprintf(name, sizeof name, "TMSK%04d.fsh", a);
        archive.add(name, ColourTextures({{"HELM", JerseyColour(a * 10)}}, 8));
    }
    return archive.build();
}

std::vector<std::uint8_t> BuildActorArchive(const std::vector<SkinBone>& bones) {
    static const char* const kModels[8] = {"coach0",   "coach1",   "referee0", "referee1",
                                           "refereeR", "refereeS", "trainer1", "coachBench"};
    // Each model takes a variation for every object the slots make.
    vivwrite::ArchiveWriter archive;
    for (const char* model : kModels) {
        rmwrite::ModelWriter w;
        w.CullBackFaces(std::string(model) == "refereeR");
        const std::string slot = std::string(model).rfind("coach", 0) == 0 ? "COAC"
                                 : std::string(model) == "trainer1"        ? "TRNR"
                                                                           : "REFS";
        // "refereeS" is also every player's stickless shadow: 40 and his own.
        // It is drawn as a shadow, in the shadow colour, so like the players'
        // it is skinned over their skeleton and samples no texture (its
        // objects are given none).
        const bool shadow = std::string(model) == "refereeS";
        // Every one rides on his figure, as the players do: a skin over
        // the player skeleton, posed where the figure stands.
        if (shadow)
            AddSkinnedBody(w, bones, false, Segments(0), "SkinnedShadow");
        else
            w.AddSkin("Body", BodySkin(bones, 1.0f, Segments(1)), int(bones.size()),
                      "SkinnedIrradiance", slot);
        const int variations = shadow ? 41 : 4;
        const rmwrite::ModelWriter::Split split = w.WriteSplit("Model", variations);
        archive.add(std::string(model) + ".ord", split.ord);
        archive.add(std::string(model) + ".orl", split.orl);
    }
    char name[32];
    for (int c = 0; c < 7; ++c) {
        std::snprintf(name, sizeof name, "coach%02d.fsh", c);
        archive.add(name,
                    ColourTextures({{"COAC", 0xFF202020u + std::uint32_t(c) * 0x181008u}}, 8));
    }
    // The referee in light grey (his stripes are a texture matter).
    archive.add("referee.fsh", ColourTextures({{"REFS", 0xFFE8E8E8u}}, 8));
    archive.add("trainer.fsh", ColourTextures({{"TRNR", 0xFF304080u}}, 8));
    return archive.build();
}

std::vector<std::uint8_t> BuildCrowdFigure() {
    rmwrite::ModelWriter w;
    w.CullBackFaces(false);
    w.AddPart("Body", Figure(1.0f, Segments(2)), "LitStatic", "CRWD");
    return Packed(w.Write("Model", 18));
}

} // namespace charwrite

namespace charwrite {

std::vector<std::string> PreviewAnimationNames() {
    return {"PSKP04_ASTAND", "PSKP04_F2180RFP2", "PSKP04_TRANSP_T3", "PSKP04_TRANSP_T4"};
}

std::vector<std::uint8_t> BuildPreviewBank(int bones) {
    // Degrees at the first and last frame, and the frame count.
    const struct {
        float from, to;
        int frames;
    } kTurns[] = {{-20, -20, 60}, {0, 180, 100}, {180, 360, 100}, {-40, 40, 120}};
    animwrite::BankSpec bank;
    bank.name = "play_an";
    const std::vector<std::string> names = PreviewAnimationNames();
    for (std::size_t a = 0; a < names.size(); ++a) {
        std::vector<std::vector<std::uint32_t>> codes(std::size_t(std::max(bones, 1)));
        codes[0] = {0}; // the first bone's rotation, a quaternion a frame
        std::vector<std::vector<float>> frames;
        for (int f = 0; f < kTurns[a].frames; ++f) {
            const float t = float(f) / float(kTurns[a].frames - 1);
            const float half =
                (kTurns[a].from + (kTurns[a].to - kTurns[a].from) * t) * 3.14159265f / 360.0f;
            frames.push_back({0, std::sin(half), 0, std::cos(half)});
        }
        bank.records.push_back(animwrite::SignatureRecord(codes, frames));
        const int pose = int(bank.records.size()) - 1;
        bank.records.push_back(animwrite::GroupRecord({pose}, std::uint16_t(kTurns[a].frames)));
        bank.animations.push_back({names[a], int(bank.records.size()) - 1});
    }
    return animwrite::WriteBank(bank);
}

std::uint32_t CreatePlayerBackdropRow(int y) {
    y = std::clamp(y, 0, kCreatePlayerBackdropHeight - 1);
    const auto mix = [](std::uint32_t a, std::uint32_t b, int at, int of) {
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const int from = int(a >> shift & 0xFF), to = int(b >> shift & 0xFF);
            out |= std::uint32_t(from + (to - from) * at / of) << shift;
        }
        return out;
    };
    if (y < 80) // the stands, dark at the roof
        return mix(0x101830, 0x3C5082, y, 79);
    if (y < 84) // the glass's top rail
        return 0xFF282828u;
    if (y < 96) // the boards
        return 0xFFE6E6E6u;
    if (y < 98) // the kick plate
        return 0xFFC8A828u;
    return mix(0xC8D7EB, 0xF0F5FA, y - 98, kCreatePlayerBackdropHeight - 99); // the ice
}

std::vector<std::uint8_t> BuildCreatePlayerBackdrop() {
    shapewrite::ShapeImage image;
    image.width = kCreatePlayerBackdropWidth;
    image.height = kCreatePlayerBackdropHeight;
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t colour = CreatePlayerBackdropRow(y);
        for (int x = 0; x < image.width; ++x)
            for (int b = 0; b < 4; ++b)
                image.pixels.push_back(std::uint8_t(colour >> (8 * b)));
    }
    shapewrite::ShapeArchiveWriter writer;
    writer.add("BACK", image);
    return writer.build();
}

std::vector<std::uint8_t> BuildCreatePlayerArt() {
    vivwrite::ArchiveWriter archive;
    char name[32];
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t step = std::uint32_t(i) * 0x101010u;
        std::snprintf(name, sizeof name, "visr%04d.fsh", i);
        archive.add(name, ColourTextures({{"EMAP", 0xFF607080u + step}}, 8));
        std::snprintf(name, sizeof name, "stickply%04d.fsh", i);
        archive.add(name, ColourTextures({{"STCK", 0xFF704830u + step}}, 8));
        std::snprintf(name, sizeof name, "stickgol%04d.fsh", i);
        archive.add(name, ColourTextures({{"STCK", 0xFF505050u + step}}, 8));
        std::snprintf(name, sizeof name, "skate%04d.fsh", i);
        archive.add(name, ColourTextures({{"SKAT", 0xFF181818u + step}}, 8));
    }
    return archive.build();
}

std::string PreviewAnimationScript() {
    // The fades frame each change of animation on the page.
    return "Animation: PSKP04_F2180RFP2\n"
           "Event: FADEIN 5\n"
           "Event: FADEOUT 65\n"
           "Chain: PSKP04_TRANSP_T3\n"
           "Animation: PSKP04_TRANSP_T3\n"
           "Event: FADEIN 5\n"
           "Event: FADEOUT 65\n"
           "Chain: PSKP04_TRANSP_T4\n"
           "Animation: PSKP04_TRANSP_T4\n"
           "Event: FADEIN 5\n"
           "Event: FADEOUT 85\n"
           "Chain: PSKP04_F2180RFP2\n";
}

} // namespace charwrite
