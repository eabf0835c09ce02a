// Writes seed saves for the in-game save fuzz target with the program's own
// writer: matches played through the tick for a while, saved at a stoppage
// and in play, and one save's bytes under a highlight header.
#include "ingame_match.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 || !MEM_init() || !FILESYS_init(16, 0, 64))
        return 2;
    const std::string dir = argv[1];
    const int ticks[] = {10, 400, 1500};
    for (int n = 0; n < 3; ++n) {
        INGAME_StartMatch(std::uint32_t(11 + n));
        INGAME_Ticks(ticks[n]);
        CMilestone::Get()->Take();
        const std::string path = dir + "/seed_save" + std::to_string(n);
        if (!CMilestone::Get()->SaveGame(path.c_str()))
            return 1;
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
    FILESYS_shutdown();
    return 0;
}
