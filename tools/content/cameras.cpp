#include "content/cameras.h"

#include "animwrite/animwrite.h"
#include "behavecomp/behavecomp.h"
#include "rmwrite/modelwrite.h"
#include "vivwrite/archive_writer.h"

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

std::vector<std::uint8_t> BuildTransitionArchive() {
    static const char* const kModels[] = {"wiped", "wipeu", "wipel", "wiper", "star",  "zip",
                                          "w_dul", "w_dur", "w_ddl", "w_ddr", "circl", "fly_l",
                                          "fly_r", "lslir", "lflyr", "lflyl", "slhor", "slver",
                                          "puck",  "clash", "pasby", "glass"};
    // A quad over the orthographic screen, facing the eye.
    rmwrite::Mesh quad;
    const float w = 400, h = 300;
    const rmwrite::MeshVertex corners[4] = {{{-w, -h, 0}, {0, 0, -1}, {0, 1}},
                                            {{w, -h, 0}, {0, 0, -1}, {1, 1}},
                                            {{w, h, 0}, {0, 0, -1}, {1, 0}},
                                            {{-w, h, 0}, {0, 0, -1}, {0, 0}}};
    for (int i : {0, 2, 1, 0, 3, 2})
        quad.vertices.push_back(corners[i]);
    rmwrite::ModelWriter model;
    model.AddPart("Wipe", quad, "Unlit", "TRAN");
    const std::vector<std::uint8_t> modelBytes = model.Write("Model");

    animwrite::SkeletonSpec skeleton;
    skeleton.bones.push_back(animwrite::BoneSpec{"root"});
    const std::vector<std::uint8_t> skeletonBytes = animwrite::WriteSkeleton(skeleton);

    animwrite::BankSpec bank;
    bank.records.push_back(animwrite::GroupRecord({}, 12));
    bank.animations.push_back({"wipe", 0});
    const std::vector<std::uint8_t> bankBytes = animwrite::WriteBank(bank);

    vivwrite::ArchiveWriter archive;
    for (const char* name : kModels) {
        vivwrite::ArchiveWriter member;
        member.add(std::string(name) + ".o", modelBytes);
        member.add(std::string(name) + "_an.o", bankBytes);
        member.add(std::string(name) + "_sk.o", skeletonBytes);
        archive.add(std::string(name) + ".viv", member.build());
    }
    return archive.build();
}

} // namespace content
