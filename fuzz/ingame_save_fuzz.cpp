// Mutated in-game saves and highlights: the bytes are written as a save slot
// and as a highlight slot. A save that loads is restored and played on for a
// few ticks through the program's tick; its next save must load again. The
// highlight goes through the header read and the slot scan.
#include "cmn/shell/savegame.h"
#include "ingame_match.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/ingamesavefuzz-XXXXXX";
        const char* root = mkdtemp(pattern);
        if (!root || !MEM_init() || !FILESYS_init(16, 0, 64))
            std::abort();
        FILELOC_setuserroot(root);
        FILELOC_makeuserfolders();
        std::string user;
        FILELOC_getfolder(user, 3, false);
        return user;
    }();
    return folder;
}

std::string Slot(int slot, std::uint32_t magic) {
    char name[32];
    SAVEGAME_MakeName(name, sizeof name, slot, magic);
    return Folder() + name;
}

void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2 * GAMEFILE_SIZE)
        return 0;
    const std::string save = Slot(100, SAVEGAME_MAGIC_GAME);
    const std::string again = Slot(101, SAVEGAME_MAGIC_GAME);
    const std::string highlight = Slot(1, SAVEGAME_MAGIC_HLIT);
    Put(save, data, size);
    Put(highlight, data, size);

    SaveGameHeader header;
    SAVEGAME_ReadHeader(highlight.c_str(), &header);
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_HLIT);
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_GAME);
    SHELL_ClearSavedGameLists();

    INGAME_StartMatch(7);
    INGAME_Ticks(4);
    CMilestone* milestone = CMilestone::Get();
    if (milestone->LoadGame(save.c_str())) {
        MILESTONE_RequestRestore();
        INGAME_Ticks(40);
        milestone->Take();
        if (!milestone->SaveGame(again.c_str()) || !milestone->LoadGame(again.c_str()))
            std::abort(); // a save of a loaded match must load again
        MILESTONE_RequestRestore();
        INGAME_Ticks(4);
    }
    INGAME_EndMatch();
    return 0;
}
