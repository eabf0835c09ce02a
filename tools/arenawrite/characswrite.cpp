#include "arenawrite/characswrite.h"

#include "arenawrite/arenawrite.h"
#include "lib/platform/images/fontbuiltin.h"
#include "vivwrite/archive_writer.h"

namespace arenawrite {

const std::vector<std::string>& IndicatorTextureNames() {
    static const std::vector<std::string> names = {"TINT", "RNG1", "SPOT", "bigh", "bigs", "arrw",
                                                   "hero", "acur", "SPED", "ind0", "pass"};
    return names;
}

const std::vector<std::string>& SceneModelNames() {
    static const std::vector<std::string> names = {"medal", "towel",     "waterbottle", "hat",
                                                   "table", "clipboard", "rep_ind",     "ELIT",
                                                   "SMLG",  "DELL",      "VCUP"};
    return names;
}

const std::vector<std::string>& TrophyFileNames() {
    static const std::vector<std::string> names = {"ELIT", "SMLG", "DEL0", "VCUP"};
    return names;
}

std::vector<std::uint8_t> CharacsArchive() {
    vivwrite::ArchiveWriter viv;
    viv.add("plyrind.ffn",
            std::vector<std::uint8_t>(FONT_builtindata, FONT_builtindata + FONT_BUILTINSIZE));
    viv.add("plyrind.fsh", SolidTextures(IndicatorTextureNames(), 0xFF204060));
    viv.add("misc.fsh", SolidTextures({"MISC"}, 0xFF808080));
    std::uint32_t colour = 0xFFC0A040;
    for (const std::string& trophy : TrophyFileNames()) {
        viv.add(trophy + ".fsh", SolidTextures({trophy}, colour));
        colour += 0x00000010;
    }
    for (const std::string& model : SceneModelNames()) {
        const rmwrite::ModelWriter::Split split = StubModel().WriteSplit("Model", 1);
        viv.add(model + ".ord", split.ord);
        viv.add(model + ".orl", split.orl);
    }
    return viv.build();
}

} // namespace arenawrite
