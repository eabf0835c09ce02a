// Mutated in-game saves and highlights: the bytes are written as a save slot
// and as a highlight slot. A save that loads is restored and played on for a
// few ticks through the program's tick; its next save must load again. The
// highlight goes through the header read, the slot scan and a whole load; a
// highlight that loads is played from its first frame to its last.
#include "cmn/replay/replay.h"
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

// A loaded highlight at a match's start: its providers found by name, then
// played at full speed to its end and back to live.
void PlayHighlight(int slot) {
    char name[32];
    SAVEGAME_MakeName(name, sizeof name, slot, SAVEGAME_MAGIC_HLIT);
    if (CReplay::LoadHighlight(name)) {
        static CStoredTimeSource clock;
        clock.SetRate(1000, 1);
        CReplay::SetClock(&clock);
        REPLAY_InitForMatch();
        REPLAY_Ready();
        const DataManager& store = CReplay::Store();
        if (!store.Empty())
            CReplay::PlayRange(store.Frame(store.Oldest()).Time(), store.Frame(store.Last()).Time(),
                               100);
        for (int i = 0; i < 300 && CReplay::GetMode() == 5; ++i) {
            clock.AddTime(100);
            CReplay::FrameTick();
        }
        CReplay::Main().StepBack(3);
        CReplay::SetMode(1);
        CReplay::SetClock(nullptr);
    }
    CReplay::Shutdown();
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
    PlayHighlight(1);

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
