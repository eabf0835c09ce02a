// Mutated in-game saves and highlights: the bytes are written as a save slot
// and as a highlight slot. A save that loads is restored and played on for a
// few ticks through the program's tick; its next save must load again. The
// highlight goes through the header read, the slot scan and a whole load,
// and the bytes once more as a highlight's unpacked body; a highlight that
// loads is played from its first frame to its last. Inputs are at most two
// saves long: a save's whole-state block is hashed, so the fuzzer's changes
// reach the checks before it, and the seeds are saves without it.
#include "cmn/replay/replay.h"
#include "cmn/shell/savegame.h"
#include "fuzz_folder.h"
#include "ingame_match.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Folder() {
    static const std::string folder = [] {
        // On the memory file system: the saves' durable writes cost nothing.
        const std::string root = fuzzfolder::Make("ingamesavefuzz");
        if (root.empty() || !MEM_init() || !FILESYS_init(16, 0, 64))
            std::abort();
        FILELOC_setuserroot(root.c_str());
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

// The bytes as a highlight's unpacked body behind a good head: 12 bytes of
// body offsets, then the body, packed here as literal runs of the codec's
// stream (nothing to search, so it costs an input nothing) so that the checks
// behind the codec see the fuzzer's bytes.
void PutBody(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (size < 12) {
        std::remove(path.c_str()); // the last input's body goes with it
        return;
    }
    const std::uint8_t* body = data + 12;
    std::size_t left = size - 12;
    std::vector<std::uint8_t> file(76);
    file.reserve(file.size() + 5 + left + left / 112 + 2); // one block, no regrowth per run
    SaveGameHeader head{};
    head.magic = SAVEGAME_MAGIC_HLIT;
    head.version = SAVEGAME_VERSION;
    std::memcpy(file.data(), &head, sizeof head);
    std::memcpy(file.data() + 48, data, 12);
    file.insert(file.end(), {0x10, 0xFB, std::uint8_t(left >> 16), std::uint8_t(left >> 8),
                             std::uint8_t(left)});
    while (left > 3) {
        const std::size_t run = std::min<std::size_t>(left & ~std::size_t{3}, 112);
        file.push_back(std::uint8_t(0xE0 + (run / 4 - 1)));
        file.insert(file.end(), body, body + run);
        body += run;
        left -= run;
    }
    file.push_back(std::uint8_t(0xFC + left)); // the end, with the last 0-3 bytes
    file.insert(file.end(), body, body + left);
    Put(path, file.data(), file.size());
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

// The match the saves are checked against: started once and played to its
// fourth tick; a save that loads is restored and played on, and the match is
// then started afresh, so that the next input meets the same match. Most
// inputs fail the load's checks, which leave the match as it was: they cost
// no match start.
// The fresh match's replay goes as the highlights of the next input would
// end it anyway: each input then frees what it allocates, and the fuzzer's
// leak check does not run every loaded save a second time.
void FreshMatch() {
    INGAME_EndMatch();
    INGAME_StartMatch(7);
    INGAME_Ticks(4);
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
    PutBody(Slot(2, SAVEGAME_MAGIC_HLIT), data, size);

    SaveGameHeader header;
    SAVEGAME_ReadHeader(highlight.c_str(), &header);
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_HLIT);
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_GAME);
    SHELL_ClearSavedGameLists();
    PlayHighlight(1);
    PlayHighlight(2);

    static const bool started = [] {
        INGAME_StartMatch(7);
        INGAME_Ticks(4);
        return true;
    }();
    (void)started;
    CMilestone* milestone = CMilestone::Get();
    if (!milestone->LoadGame(save.c_str()))
        return 0;
    // The highlights above ended the match's replay: it starts again as a
    // match's start starts it.
    REPLAY_InitForMatch();
    REPLAY_Ready();
    MILESTONE_RequestRestore();
    INGAME_Ticks(16);
    milestone->Take();
    if (!milestone->SaveGame(again.c_str()) || !milestone->LoadGame(again.c_str()))
        std::abort(); // a save of a loaded match must load again
    MILESTONE_RequestRestore();
    INGAME_Ticks(4);
    FreshMatch();
    // The next input's scans meet only the slots it writes itself.
    std::remove(again.c_str());
    return 0;
}
