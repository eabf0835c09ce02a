// What reads an accepted set-up block at a match's start: the executor's
// getters, the duplicate-name marks and text preparation, the game
// preferences and the controller slots. Shared by the targets that feed
// set-up blocks from a peer and from a file.
#pragma once

#include "cmn/ai/match/ctrlassign.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/gameinterface/gameprefs.h"

#include <cstdlib>
#include <cstring>

namespace setupreaders {

inline volatile std::uint32_t g_sink;
inline std::uint32_t g_acc = 0;
// Every value read is used, without arithmetic that could overflow.
inline void Use(std::int32_t v) {
    g_acc += std::uint32_t(v);
}

inline void ReadWithExecutor(CGameExecutor& e) {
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

// Reads g_GameData as a match's start does, then leaves no executor behind.
inline void ReadAccepted() {
    GAMEEXEC_ResetManager();
    CGameExecutor* e = GAMEEXEC_GetManager()->CreateExecutor(2);
    if (!e)
        return;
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
}

} // namespace setupreaders
