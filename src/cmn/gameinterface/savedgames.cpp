/*
 * Works out, from the set-up's mode and slot, the path of the file a resumed match comes from.
 * Mode 0 leaves it empty; mode 2 names a highlight file and skips the rescans.
 */
#include "cmn/gameinterface/savedgames.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/savegame.h"
#include "lib/platform/files/fileloc.h"

namespace {
std::string g_path;
}

const std::string& ENGINE_ResumedFilePath() {
    return g_path;
}

void ENGINE_InitSavedGames() {
    // Cleared first, so mode 0 never reports the previous match's path.
    g_path.clear();
    const std::uint16_t kind = g_GameData.savedGameMode;
    if (kind == 0)
        return;
    char name[32];
    SAVEGAME_MakeName(name, sizeof name, static_cast<std::int32_t>(g_GameData.saveSlot),
                      kind == 2 ? SAVEGAME_MAGIC_HLIT : SAVEGAME_MAGIC_GAME);
    FILELOC_getfolder(g_path, 3, false);
    g_path += name;
    if (kind == 2)
        return;
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_GAME);
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_HLIT);
}
