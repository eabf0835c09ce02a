// Writes seed saves for the in-game save fuzz target with the program's own
// writer: matches played through the tick for a while, saved at a stoppage
// and in play (without the whole-state block), one save's bytes under a highlight header, and
// highlights of a match's replay ring.
#include "cmn/replay/replay.h"
#include "cmn/shell/savegame.h"
#include "ingame_match.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 || !MEM_init() || !FILESYS_init(16, 0, 64))
        return 2;
    const std::string dir = argv[1];
    const int ticks[] = {10, 400, 1500};
    char user[] = "/tmp/ingamesaveseeds-XXXXXX"; // the highlights folder, left empty
    if (!mkdtemp(user))
        return 2;
    FILELOC_setuserroot(user);
    FILELOC_makeuserfolders();
    std::string highlights;
    FILELOC_getfolder(highlights, 3, false);
    for (int n = 0; n < 3; ++n) {
        INGAME_StartMatch(std::uint32_t(11 + n));
        INGAME_Ticks(ticks[n]);
        // The replay ring as a highlight: the match's own, small enough to fuzz.
        char name[32];
        SAVEGAME_MakeName(name, sizeof name, n + 1, SAVEGAME_MAGIC_HLIT);
        if (n < 2 && (!CReplay::SaveHighlight(name, "Seed") ||
                      std::rename((highlights + name).c_str(),
                                  (dir + "/seed_hlt" + std::to_string(n)).c_str()) != 0))
            return 1;
        CMilestone::Get()->Take();
        const std::string path = dir + "/seed_save" + std::to_string(n);
        if (!CMilestone::Get()->SaveGame(path.c_str()))
            return 1;
        // Without the whole-state block, which loading does without: the
        // target takes inputs of two saves' length at most.
        std::filesystem::resize_file(path, GAMEFILE_SIZE);
        INGAME_EndMatch();
    }
    // The same bytes as a highlight would carry its kind.
    std::vector<std::uint8_t> bytes(GAMEFILE_SIZE);
    if (FILE* f = std::fopen((dir + "/seed_save1").c_str(), "rb")) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    if (bytes.size() >= 4) {
        std::memcpy(bytes.data(), "TILH", 4);
        if (FILE* f = std::fopen((dir + "/seed_highlight").c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    // A small ring's highlight as the target's body form: offsets and body.
    INGAME_StartMatch(21);
    CReplay::Init(480 * 64, 0, 0.75f);
    REPLAY_RegisterMatchProviders();
    CReplay::Ready();
    INGAME_Ticks(120);
    char small[32];
    SAVEGAME_MakeName(small, sizeof small, 9, SAVEGAME_MAGIC_HLIT);
    if (!CReplay::SaveHighlight(small, "Body"))
        return 1;
    INGAME_EndMatch();
    std::vector<std::uint8_t> file;
    if (FILE* f = std::fopen((highlights + small).c_str(), "rb")) {
        std::uint8_t chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            file.insert(file.end(), chunk, chunk + got);
        std::fclose(f);
    }
    const std::uint32_t unpacked =
        file.size() > 76 ? PACK_unpackedsize(file.data() + 76, file.size() - 76) : 0;
    std::vector<std::uint8_t> body(12 + unpacked);
    if (unpacked == 0 ||
        PACK_unpack(file.data() + 76, file.size() - 76, body.data() + 12, unpacked) != unpacked)
        return 1;
    std::memcpy(body.data(), file.data() + 48, 12);
    if (FILE* f = std::fopen((dir + "/seed_hlt_body").c_str(), "wb")) {
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
    }
    FILESYS_shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(user, ignored);
    return 0;
}
