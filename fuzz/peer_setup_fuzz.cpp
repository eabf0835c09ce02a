// A set-up block as a peer sends it: GAMEDATA_ApplySetup, then what reads the
// applied block at a match's start (the executor's getters, the duplicate-name
// marks and text preparation, the game preferences, the controller slots).
// A refused block must change nothing; an accepted one must be read without
// a fault.
#include "setup_readers.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size != kGameSetupBytes)
        return 0;
    GAMEDATA_Reset(&g_GameData);
    auto before = std::make_unique<GameData>(g_GameData);
    if (!GAMEDATA_ApplySetup(&g_GameData, data, size)) {
        if (std::memcmp(before.get(), &g_GameData, sizeof g_GameData) != 0)
            std::abort(); // a refused block changed the set-up
        return 0;
    }
    setupreaders::ReadAccepted();
    return 0;
}
