// A set-up block as a peer sends it: GAMEDATA_ApplySetup, then what reads the
// applied block at a match's start (the executor's getters, the duplicate-name
// marks and text preparation, the game preferences, the controller slots).
// A refused block must change nothing; an accepted one must be read without
// a fault.
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/gameinterface/gameprefs.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

volatile std::uint32_t g_sink;
std::uint32_t g_acc = 0;
// Every value read is used, without arithmetic that could overflow.
void Use(std::int32_t v) {
    g_acc += std::uint32_t(v);
}

void ReadWithExecutor(CGameExecutor& e) {
    for (int side = 0; side < 2; ++side) {
        for (int code = 0; code < 20; ++code) {
            Use(e.GetTeamValue(side, code));
            Use(e.GetTeamBits(side, code));
            for (int player = 0; player < 20; ++player) {
                Use(e.GetPlayerValue(side, code, player));
                for (int layout = 0; layout < 2; ++layout) {
                    Use(e.GetPlayerRating(layout, side, code, player));
                    Use(e.GetPlayerRating(layout, side, code + 8, player));
                }
            }
        }
        for (int index = 0; index < 4; ++index) {
            if (const char* t = e.GetTeamText(side, index))
                Use(std::int32_t(std::strlen(t)));
            for (int player = 0; player < 20; ++player)
                if (const char* t = e.GetPlayerText(side, index & 1, player))
                    Use(std::int32_t(std::strlen(t)));
        }
        for (int table = 0; table < 6; ++table)
            for (int unit = 0; unit < 4; ++unit)
                for (int position = 0; position < 5; ++position)
                    Use(e.GetLineup(table, side, unit, position));
        for (int table = 0; table < 4; ++table)
            for (int index = 0; index < 9; ++index)
                Use(e.GetLineupByte(table, side, index));
    }
    for (int code = 0; code < 32; ++code) {
        Use(e.GetMatchValue(code));
        Use(e.GetOption(code));
        Use(e.GetSlider(code));
        Use(e.GetMatchByte(code));
    }
    for (int index = 0; index < 2; ++index) {
        if (const char* t = e.GetMatchText(index))
            Use(std::int32_t(std::strlen(t)));
        Use(e.GetMatchWord(index));
    }
    g_sink = g_acc;
}

} // namespace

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
    GAMEEXEC_ResetManager();
    CGameExecutor* e = GAMEEXEC_GetManager()->CreateExecutor(2);
    if (!e)
        return 0;
    ReadWithExecutor(*e);
    e->PrepareTexts();
    e->MarkDuplicateNames(0);
    e->MarkDuplicateNames(1);
    ReadWithExecutor(*e);
    ENGINE_GetGamePrefs();
    // A uniform number is the art code times ten plus a variant: never negative.
    if (ENGINE_GamePrefs().words[1] < 0 || ENGINE_GamePrefs().words[2] < 0)
        std::abort();
    CTRLASSIGN_Init();
    CTRLASSIGN_LoadFromSetup();
    CTRLASSIGN_Update();
    GAMEEXEC_ResetManager();
    return 0;
}
