// Writes seed set-up blocks for the peer set-up fuzz target: the reset block,
// one made through the executor's setters, and one with every line-up place
// and controller slot used.
#include "bytewrite/bytewrite.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"

#include <string>

namespace {
void Write(const std::string& path) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&g_GameData);
    bytewrite::WriteFile(path, bytewrite::Bytes(b, b + kGameSetupBytes));
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    GAMEDATA_Reset(&g_GameData);
    Write(dir + "/seed_reset");
    CGameExecutor e(&g_GameData);
    for (int side = 0; side < 2; ++side) {
        e.SetTeamText(side, 0, side ? "Visitors" : "Home");
        e.SetTeamValue(side, 2, 100 + side);
        for (int player = 0; player < 20; ++player) {
            e.SetPlayerText(side, 0, player, "Player");
            e.SetPlayerValue(side, 0, player, player + 1);
        }
        for (int unit = 0; unit < 4; ++unit)
            for (int position = 0; position < 3; ++position)
                e.SetLineup(0, side, unit, position, unit * 3 + position);
    }
    e.SetMatchByte(0, 1);
    Write(dir + "/seed_executor");
    for (GameTeamRecord& t : g_GameData.team)
        t.goalies[1] = 19;
    g_GameData.connectionMode = 0;
    std::uint8_t* slots = reinterpret_cast<std::uint8_t*>(g_GameData.slotControllers);
    for (std::size_t i = 0; i < sizeof g_GameData.slotControllers; ++i)
        slots[i] = std::uint8_t(i % 3);
    Write(dir + "/seed_slots");
    return 0;
}
