#include "charwrite/charwrite.h"

#include "arenawrite/arenawrite.h"

#include "cmn/render_zqgl/chrfileman.h"
#include "lib/platform/files/pack.h"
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
    static const int kSegments[3] = {12, 8, 5};
    return kSegments[std::clamp(detail, 0, 2)];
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

// A small skin-coloured head with a nose, for the face skeleton's head bone.
rmwrite::ModelWriter FaceModel() {
    rmwrite::ModelWriter writer;
    Mesh head = Capsule(0.38f * kFoot, 0, 0.9f * kFoot, 10);
    Append(head, rmwrite::Box(0.1f * kFoot, 0.15f * kFoot, 0.15f * kFoot)
                     .Translate(0, 0.45f * kFoot, 0.42f * kFoot));
    writer.AddPart("Face", head, "LitStatic", "FACE");
    return writer;
}

} // namespace

rmwrite::ModelWriter PlayerModel(int index) {
    const std::string name =
        index >= 0 && index < kPlayerModels ? kPlayerModelTable[index].name : "";
    const int detail = DetailOf(name);
    const int segments = Segments(detail);
    rmwrite::ModelWriter w;
    if (StartsWith(name, "player") || StartsWith(name, "goalie")) {
        const bool goalie = StartsWith(name, "goalie");
        // The shadow and reflection bodies reuse the most detailed mesh.
        const char last = name.back();
        const int bodyDetail = last == 'S' || last == 'R' ? 2 : detail;
        const int bodySegments =
            StartsWith(name, "playerBench") ? Segments(1) : Segments(bodyDetail);
        w.AddPart("Torso", Figure(goalie ? 1.3f : 1.0f, bodySegments), "LitStatic", "TORS");
        w.AddPart(goalie ? "Mask" : "Numbers",
                  rmwrite::Box(0.8f * kFoot, 0.6f * kFoot, 0.05f * kFoot)
                      .Translate(0, 4.2f * kFoot, -0.5f * kFoot * (goalie ? 1.3f : 1.0f)),
                  "LitStatic", goalie ? "MASK" : "DGT1");
    } else if (StartsWith(name, "phelm") || StartsWith(name, "ghelm")) {
        w.AddPart("Helmet", Capsule(0.45f * kFoot, 5.3f * kFoot, 6.15f * kFoot, segments),
                  "LitStatic", StartsWith(name, "g") ? "HELM" : "HEL1");
    } else if (StartsWith(name, "visor") || StartsWith(name, "gvisor")) {
        w.AddPart("Visor",
                  rmwrite::Box(0.8f * kFoot, 0.25f * kFoot, 0.05f * kFoot)
                      .Translate(0, 5.7f * kFoot, 0.45f * kFoot),
                  "Glass", "EMAP");
    } else if (StartsWith(name, "pglove") || StartsWith(name, "gblock") ||
               StartsWith(name, "gtrap")) {
        const float size = StartsWith(name, "pglove") ? 0.4f : 0.8f;
        w.AddPart("Glove", rmwrite::Box(size * kFoot, size * kFoot, size * kFoot), "LitStatic",
                  "HND1");
    } else if (StartsWith(name, "stick") || StartsWith(name, "gstick")) {
        Mesh stick =
            rmwrite::Box(0.1f * kFoot, 5.0f * kFoot, 0.1f * kFoot).Translate(0, 2.5f * kFoot, 0);
        Append(stick, rmwrite::Box(0.1f * kFoot, 0.3f * kFoot, 1.0f * kFoot)
                          .Translate(0, 0.15f * kFoot, 0.5f * kFoot));
        w.AddPart("Stick", stick, "LitStatic", "STCK");
    } else if (name == "lefthand" || name == "righthand") {
        w.AddPart("Hand", Capsule(0.15f * kFoot, 0, 0.5f * kFoot, segments), "LitStatic", "HND1");
    }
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

std::vector<std::uint8_t> BuildPlayersArchive(const std::vector<std::string>& leaveOut) {
    vivwrite::ArchiveWriter archive;
    for (int i = 0; i < kPlayerModels; ++i) {
        const std::string name = kPlayerModelTable[i].name;
        if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end())
            continue;
        const rmwrite::ModelWriter::Split split =
            PlayerModel(i).WriteSplit("Model", PlayerModelVariations(i));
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
