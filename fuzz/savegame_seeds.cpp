// Writes seed files for the saved-game fuzz target: a save and a highlight
// header before a body, a match set-up block as the game writes it, and the
// set-up part a peer sends.
#include "bytewrite/bytewrite.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/savegame.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bytewrite::Bytes header(std::uint32_t magic, const char* title, std::size_t body) {
    bytewrite::Bytes out;
    bytewrite::Append32(out, magic);
    bytewrite::Append16(out, SAVEGAME_VERSION);
    out.resize(12);
    char text[12] = {};
    std::strncpy(text, title, sizeof text);
    bytewrite::AppendBytes(out, std::string_view(text, sizeof text));
    out.resize(48 + body, 0x5A);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bytewrite::WriteFile(dir + "/seed_game", header(SAVEGAME_MAGIC_GAME, "Period two", 200));
    bytewrite::WriteFile(dir + "/seed_highlight", header(SAVEGAME_MAGIC_HLIT, "Great save!!", 64));
    static GameData block;
    GAMEDATA_Reset(&block);
    std::strcpy(block.team[0].text0, "Home");
    std::strcpy(block.saveText, "Saved");
    const std::string path = dir + "/seed_setup_block";
    GAMEDATA_Write(block, path.c_str());
    std::ifstream in(path, std::ios::binary);
    bytewrite::Bytes whole{std::istreambuf_iterator<char>(in), {}};
    whole.resize(kGameSetupBytes);
    bytewrite::WriteFile(dir + "/seed_setup_part", whole);
    return 0;
}
