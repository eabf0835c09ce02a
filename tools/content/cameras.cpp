#include "content/cameras.h"

#include "behavecomp/behavecomp.h"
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

} // namespace content
