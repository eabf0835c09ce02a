#include "content/cameras.h"

#include "animwrite/animwrite.h"
#include "behavecomp/behavecomp.h"
#include "rmwrite/modelwrite.h"
#include "texgen/texgen.h"
#include "vivwrite/archive_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace content {

namespace {

// The general libraries' images in the order of the declarations text.
constexpr const char* kLibraries[] = {
    "OxaColou.blb", "OxaContr.blb", "OxaEntit.blb", "OxaEvent.blb", "OxaFloat.blb",
    "OxaIntMa.blb", "OxaLogic.blb", "OxaMisc.blb",  "OxaNativ.blb", "OxaStrin.blb",
    "OxaTime.blb",  "OxaTypes.blb", "OxaVecto.blb",
};

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool BuildCameraArchive(const std::filesystem::path& folder, std::vector<std::uint8_t>* archive,
                        std::string* error) {
    std::string step;
    try {
        step = "natives.txt";
        const std::string natives = Read(folder / "natives.txt");
        const std::string camera = Read(folder / "tasmor.txt");
        const std::string presets = Read(folder / "presets.txt");
        const std::vector<bytewrite::Bytes> libraries = behavecomp::CompileLibraries(natives);
        if (libraries.size() != std::size(kLibraries))
            throw std::runtime_error("the thirteen general libraries expected");
        vivwrite::ArchiveWriter viv;
        for (std::size_t i = 0; i < libraries.size(); ++i)
            viv.add(kLibraries[i], libraries[i]);
        step = "tasmor.txt";
        viv.add("Tasmor.blb", behavecomp::CompileLibrary(camera));
        step = "presets.txt";
        viv.add("Tasmlib.mgd", behavecomp::CompileGraphImage(presets, {natives, camera}));
        *archive = viv.build();
        return true;
    } catch (const std::exception& e) {
        *error = "cameras/" + step + ": " + e.what();
        return false;
    }
}

namespace {

// The wipe models' screen: 800 x 600 about the origin, y up.
constexpr float kScreenW = 800, kScreenH = 600;
constexpr int kWipeFrames = 12;
constexpr float kPi = 3.14159265f;

// Where one piece of the snapshot stands at e (0 whole, 1 the wipe's end):
// its move from its place and its turn about z through its centre.
struct PieceMove {
    float dx = 0, dy = 0, turn = 0;
};
// A wipe cuts the snapshot into cols x rows pieces and moves each: piece
// (column, row) from the top left, its centre (cx, cy).
struct Wipe {
    const char* model;
    int cols, rows;
    PieceMove (*move)(int col, int row, float cx, float cy, float e);
};

float Ease(float t) {
    return t * t;
}
float Sign(float v) {
    return v < 0 ? -1.0f : 1.0f;
}

PieceMove Slide(float x, float y, float e) {
    return {x * Ease(e), y * Ease(e), 0};
}

const Wipe kWipes[] = {
    {"wiped", 1, 1, [](int, int, float, float, float e) { return Slide(0, -kScreenH, e); }},
    {"wipeu", 1, 1, [](int, int, float, float, float e) { return Slide(0, kScreenH, e); }},
    {"wipel", 1, 1, [](int, int, float, float, float e) { return Slide(-kScreenW, 0, e); }},
    {"wiper", 1, 1, [](int, int, float, float, float e) { return Slide(kScreenW, 0, e); }},
    // Four quarters, each turning out through its own corner.
    {"star", 2, 2,
     [](int, int, float cx, float cy, float e) {
         PieceMove m = Slide(Sign(cx) * kScreenW, Sign(cy) * kScreenH, e);
         m.turn = Sign(cx) * Sign(cy) * kPi / 2 * e;
         return m;
     }},
    // The halves part, the left one up, the right one down.
    {"zip", 2, 1,
     [](int col, int, float, float, float e) { return Slide(0, col ? -kScreenH : kScreenH, e); }},
    {"w_dul", 1, 1, [](int, int, float, float, float e) { return Slide(-kScreenW, kScreenH, e); }},
    {"w_dur", 1, 1, [](int, int, float, float, float e) { return Slide(kScreenW, kScreenH, e); }},
    {"w_ddl", 1, 1, [](int, int, float, float, float e) { return Slide(-kScreenW, -kScreenH, e); }},
    {"w_ddr", 1, 1, [](int, int, float, float, float e) { return Slide(kScreenW, -kScreenH, e); }},
    // Four quarters spiral out about the centre.
    {"circl", 2, 2,
     [](int, int, float cx, float cy, float e) {
         const float a = kPi * e, grow = 1 + 3 * Ease(e);
         const float c = std::cos(a), s = std::sin(a);
         return PieceMove{(cx * c - cy * s) * grow - cx, (cx * s + cy * c) * grow - cy, a};
     }},
    {"fly_l", 1, 1,
     [](int, int, float, float, float e) {
         PieceMove m = Slide(-1.2f * kScreenW, 0.2f * kScreenH, e);
         m.turn = 0.4f * e;
         return m;
     }},
    {"fly_r", 1, 1,
     [](int, int, float, float, float e) {
         PieceMove m = Slide(1.2f * kScreenW, 0.2f * kScreenH, e);
         m.turn = -0.4f * e;
         return m;
     }},
    {"lslir", 1, 1,
     [](int, int, float, float, float e) {
         return PieceMove{kScreenW * e, 0, 0};
     }},
    {"lflyr", 1, 1,
     [](int, int, float, float, float e) {
         PieceMove m = Slide(1.2f * kScreenW, 0.3f * kScreenH, e);
         m.turn = -0.5f * e;
         return m;
     }},
    {"lflyl", 1, 1,
     [](int, int, float, float, float e) {
         PieceMove m = Slide(-1.2f * kScreenW, 0.3f * kScreenH, e);
         m.turn = 0.5f * e;
         return m;
     }},
    // Slats going out to either side in turn.
    {"slhor", 1, 6,
     [](int, int row, float, float, float e) {
         return Slide(row % 2 ? kScreenW : -kScreenW, 0, e);
     }},
    {"slver", 6, 1,
     [](int col, int, float, float, float e) {
         return Slide(0, col % 2 ? -kScreenH : kScreenH, e);
     }},
    {"puck", 1, 1,
     [](int, int, float, float, float e) {
         PieceMove m = Slide(0, -kScreenH, e);
         m.turn = 2 * kPi * e;
         return m;
     }},
    // The halves clash apart, the top up and the bottom down.
    {"clash", 1, 2,
     [](int, int row, float, float, float e) {
         return Slide(0, row ? -kScreenH / 2 : kScreenH / 2, e);
     }},
    {"pasby", 1, 1,
     [](int, int, float, float, float e) {
         return PieceMove{-kScreenW * e, 0, 0};
     }},
    // Shards of a pane fall, each a little later than its upper neighbour.
    {"glass", 4, 3,
     [](int col, int row, float cx, float, float e) {
         const float delay = 0.1f * float((col * 7 + row * 3) % 4) + 0.05f * float(2 - row);
         const float t = std::clamp((e - delay) / (1 - delay), 0.0f, 1.0f);
         return PieceMove{cx * 0.4f * t, -(kScreenH + 200) * Ease(t),
                          (float((col + row) % 3) - 1) * 0.9f * t};
     }},
};

// The transitions that show the sides' logos and the plate.
bool HasLogos(const char* model) {
    for (const char* name : {"lslir", "lflyr", "lflyl", "puck", "clash", "pasby"})
        if (std::strcmp(model, name) == 0)
            return true;
    return false;
}

// The plate the logo wipes carry: a dark bar edged in gold with "REPLAY".
std::vector<std::uint8_t> PlateTexture() {
    texgen::Canvas plate(256, 64, 0xFF101828);
    plate.Fill(0, 0, 256, 4, 0xFFE0B030);
    plate.Fill(0, 60, 256, 64, 0xFFE0B030);
    const int scale = 5;
    const std::string text = "REPLAY";
    texgen::DrawText(plate, (256 - texgen::TextWidth(text, scale)) / 2, (64 - 7 * scale) / 2, text,
                     scale, 0xFFF0F0F0);
    return texgen::TextureFile({{"PLGO", plate}});
}

// The model (one skinned part "Wipe" of a quad a piece, each on its own
// bone, drawn from the slot "TRAN"), its skeleton (bone 0 "root", then
// "piece<k>" at each piece's centre) and its bank (the animation "wipe").
struct WipeFiles {
    std::vector<std::uint8_t> model, skeleton, bank;
};

WipeFiles BuildWipe(const Wipe& w) {
    const int pieces = w.cols * w.rows;
    const float pw = kScreenW / float(w.cols), ph = kScreenH / float(w.rows);
    std::vector<std::pair<float, float>> centres;
    rmwrite::SkinMesh skin;
    animwrite::SkeletonSpec skeleton;
    skeleton.bones.push_back(animwrite::BoneSpec{"root"});
    for (int row = 0; row < w.rows; ++row)
        for (int col = 0; col < w.cols; ++col) {
            const float x0 = -kScreenW / 2 + pw * float(col), y1 = kScreenH / 2 - ph * float(row);
            const float x1 = x0 + pw, y0 = y1 - ph;
            const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            const int entry = int(skin.palette.size());
            skin.palette.push_back(int(skeleton.bones.size()));
            centres.push_back({cx, cy});
            animwrite::BoneSpec bone{"piece" + std::to_string(entry)};
            bone.parent = 0;
            bone.translation[0] = cx;
            bone.translation[1] = cy;
            bone.bind[12] = -cx; // the inverse of the rest matrix
            bone.bind[13] = -cy;
            skeleton.bones.push_back(bone);
            // u across, v down the snapshot; the normal faces light 2.
            const float u0 = float(col) / float(w.cols), u1 = float(col + 1) / float(w.cols);
            const float v0 = float(row) / float(w.rows), v1 = float(row + 1) / float(w.rows);
            const float corners[4][4] = {
                {x0, y0, u0, v1}, {x1, y0, u1, v1}, {x1, y1, u1, v0}, {x0, y1, u0, v0}};
            for (int i : {0, 2, 1, 0, 3, 2}) {
                rmwrite::SkinVertex v{};
                v.position[0] = corners[i][0];
                v.position[1] = corners[i][1];
                v.palette = std::uint32_t(entry);
                v.normal[2] = 1;
                skin.vertices.push_back(v);
                skin.uvs.push_back({corners[i][2], corners[i][3]});
            }
        }
    WipeFiles files;
    rmwrite::ModelWriter model;
    if (!model.AddSkin("Wipe", skin, int(skeleton.bones.size()), "Skinned", "TRAN"))
        throw std::runtime_error(std::string(w.model) + ": the wipe's skin is refused");
    // The logo wipes carry the home side's logo left, the away side's right
    // and the plate between them on their first piece, drawn over it.
    if (HasLogos(w.model)) {
        const auto [cx, cy] = centres[0];
        const struct {
            const char* part;
            const char* slot;
            float x, y, w, h;
        } logos[] = {{"Home", "HOME", cx - 230, cy, 128, 128},
                     {"Away", "AWAY", cx + 230, cy, 128, 128},
                     {"Plate", "PLGO", cx, cy, 256, 64}};
        for (const auto& l : logos) {
            rmwrite::SkinMesh quad;
            quad.palette.push_back(1);
            const float x0 = l.x - l.w / 2, x1 = l.x + l.w / 2;
            const float y0 = l.y - l.h / 2, y1 = l.y + l.h / 2;
            const float corners[4][4] = {
                {x0, y0, 0, 1}, {x1, y0, 1, 1}, {x1, y1, 1, 0}, {x0, y1, 0, 0}};
            for (int i : {0, 2, 1, 0, 3, 2}) {
                rmwrite::SkinVertex v{};
                v.position[0] = corners[i][0];
                v.position[1] = corners[i][1];
                v.normal[2] = 1;
                quad.vertices.push_back(v);
                quad.uvs.push_back({corners[i][2], corners[i][3]});
            }
            if (!model.AddSkin(l.part, quad, int(skeleton.bones.size()), "Skinned", l.slot))
                throw std::runtime_error(std::string(w.model) + ": a logo skin is refused");
        }
    }
    files.model = model.Write("Model");
    files.skeleton = animwrite::WriteSkeleton(skeleton);

    // Every piece's rotation and translation against the root, per frame.
    std::vector<std::vector<std::uint32_t>> codes(skeleton.bones.size());
    for (int k = 1; k <= pieces; ++k)
        codes[std::size_t(k)] = {0, 2};
    std::vector<std::vector<float>> frames;
    for (int f = 0; f < kWipeFrames; ++f) {
        const float e = float(f) / float(kWipeFrames - 1);
        std::vector<float> values;
        for (int k = 0; k < pieces; ++k) {
            const auto [cx, cy] = centres[std::size_t(k)];
            const PieceMove m = w.move(k % w.cols, k / w.cols, cx, cy, e);
            values.insert(values.end(), {0, 0, std::sin(m.turn / 2), std::cos(m.turn / 2),
                                         cx + m.dx, cy + m.dy, 0});
        }
        frames.push_back(values);
    }
    animwrite::BankSpec bank;
    bank.records.push_back(animwrite::SignatureRecord(codes, frames));
    bank.records.push_back(animwrite::GroupRecord({0}, kWipeFrames));
    bank.animations.push_back({"wipe", 1});
    files.bank = animwrite::WriteBank(bank);
    return files;
}

} // namespace

std::vector<std::uint8_t> BuildTransitionArchive() {
    vivwrite::ArchiveWriter archive;
    for (const Wipe& w : kWipes) {
        const WipeFiles files = BuildWipe(w);
        vivwrite::ArchiveWriter member;
        member.add(std::string(w.model) + ".o", files.model);
        member.add(std::string(w.model) + "_an.o", files.bank);
        member.add(std::string(w.model) + "_sk.o", files.skeleton);
        if (HasLogos(w.model))
            member.add(kTransitionPlate, PlateTexture());
        archive.add(std::string(w.model) + ".viv", member.build());
    }
    return archive.build();
}

std::string TeamLogoName(int team) {
    char name[32];
    std::snprintf(name, sizeof name, "trspot_%03d.fsh", team);
    return name;
}

std::vector<std::uint8_t> BuildTeamLogo(int team) {
    const auto [fill, edge] = texgen::TeamColours(team);
    texgen::Canvas logo = texgen::Disc(128, fill, edge);
    const std::string number = std::to_string(team);
    const int scale = 6;
    texgen::DrawText(logo, (128 - texgen::TextWidth(number, scale)) / 2, (128 - 7 * scale) / 2,
                     number, scale, 0xFFFFFFFF);
    return texgen::TextureFile({{"LOGO", logo}});
}

} // namespace content
