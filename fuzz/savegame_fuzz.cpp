// Feeds arbitrary bytes to the saved-game and highlight readers: as a file of
// each kind in the user folder (header read, list scan), and as a match
// set-up block read from a file and received from a peer. Lists stay in their
// bounds with terminated titles, and set-up texts come out terminated.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/savegame.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Each input is written under two file names, read back as a header, through the list scans and as
// a set-up block, and then handed to GAMEDATA_ApplySetup straight from memory. The first call of
// folder() also initialises memory and the file system, so it has to come before the readers. The
// check functions abort when a rule is broken, which the fuzzer reports as a crash.
void quiet(const char*, ...) {}

const std::string& folder() {
    // The static initialiser runs once per process, so later inputs reuse the same folder.
    static const std::string path = [] {
        // Static because mkdtemp writes the final name into it and the exit handler still needs
        // that name after this lambda has returned.
        static char pattern[] = "/tmp/savegamefuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(pattern, ignored);
        });
        if (!made || !MEM_init() || !FILESYS_init(16, 0, 64))
            std::abort();
        REPORT_setroutine(quiet);
        FILELOC_setuserroot(made);
        FILELOC_makeuserfolders();
        std::string f;
        FILELOC_getfolder(f, 3, false);
        return f;
    }();
    return path;
}

// Mode "wb" truncates, so a short input leaves no tail of a longer one before it.
void put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void checkList(std::uint32_t magic, int most) {
    const SavedGameList& list = SHELL_GetSavedGames(magic);
    if (list.count < 0 || list.count > most)
        std::abort();
    // All titles are checked, not just the first count of them. Index 12 is the byte after twelve
    // characters of text.
    for (const auto& title : list.titles)
        if (title[12] != 0)
            std::abort();
}

// Taking the array by reference keeps its size N, so the search for the zero stays inside the
// field.
template <std::size_t N> void terminated(const char (&text)[N]) {
    if (std::memchr(text, 0, N) == nullptr)
        std::abort();
}

void checkTexts(const GameData& d) {
    for (const auto& team : d.team) {
        terminated(team.text0);
        terminated(team.text1);
        terminated(team.text2);
        terminated(team.text3);
        for (const auto& p : team.players) {
            terminated(p.text0);
            terminated(p.text1);
        }
    }
    terminated(d.saveText);
    terminated(d.matchText0);
    terminated(d.matchText1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 15))
        return 0;
    // The name is appended without a separator, so the folder's path has to end in one.
    const std::string game = folder() + "ZRV2K101.GAM";
    const std::string highlight = folder() + "ZRV2K001.HLT";
    put(game, data, size);
    put(highlight, data, size);

    SaveGameHeader header;
    const std::uint32_t magic = SAVEGAME_ReadHeader(game.c_str(), &header);
    // A non-zero result promises a complete header and a magic equal to the first four input bytes
    // as they lie in memory.
    if (magic != 0 && (size < sizeof header || std::memcmp(&magic, data, 4) != 0))
        std::abort();
    // Cleared first, so that the counts checked below come from this input's files.
    SHELL_ClearSavedGameLists();
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_GAME);
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_HLIT);
    checkList(SAVEGAME_MAGIC_GAME, SAVEGAME_SAVESLOTS);
    checkList(SAVEGAME_MAGIC_HLIT, SAVEGAME_HIGHLIGHTSLOTS);

    static GameData block;
    if (GAMEDATA_Read(&block, game.c_str()))
        checkTexts(block);
    // The block is static, so the set-up is applied over whatever the read above, or an earlier
    // input, left in it.
    if (GAMEDATA_ApplySetup(&block, data, size))
        checkTexts(block);
    return 0;
}
