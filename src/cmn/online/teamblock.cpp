/*
 * Collects one team's set-up values in a zeroed scratch record and turns them into a team block.
 * The overrides replace whatever side they are given with side 0, and Finish reads side 0 back
 * out. Usable must be true before Finish or Reset, as the record's allocation may have failed.
 */
#include "cmn/online/teamblock.h"

#include "cmn/gameinterface/gamedata.h"

#include <cstring>
#include <new>

namespace teamblock_detail {
Scratch::Scratch() : team(new (std::nothrow) GameData) {
    if (team)
        std::memset(static_cast<void*>(team.get()), 0, sizeof(GameData));
}
// Defined where the header gamedata.h is included, because deleting the record needs its complete
// type.
Scratch::~Scratch() = default;
} // namespace teamblock_detail

// Scratch is the first base, so the record exists before the executor receives its pointer and is
// freed after the executor is destroyed.
CTeamBlockSetup::CTeamBlockSetup() : CGameExecutor(team.get()) {}

void CTeamBlockSetup::Finish(int owner, OnlineTeamBlock* block) const {
    GAMESETUP_MakeTeamBlock(reinterpret_cast<const std::uint8_t*>(team.get()), 0, owner, block);
}

void CTeamBlockSetup::Reset() {
    std::memset(static_cast<void*>(team.get()), 0, sizeof(GameData));
}

// Every side is the block's one team (the home side of the scratch record).
bool CTeamBlockSetup::SetTeamValue(int, int code, std::int32_t value) {
    // The qualified call reaches the base version; an unqualified one would call this override
    // again without end.
    return CGameExecutor::SetTeamValue(0, code, value);
}
bool CTeamBlockSetup::SetTeamBits(int, int code, std::int32_t value) {
    return CGameExecutor::SetTeamBits(0, code, value);
}
bool CTeamBlockSetup::SetTeamText(int, int index, const char* text) {
    return CGameExecutor::SetTeamText(0, index, text);
}
bool CTeamBlockSetup::SetPlayerValue(int, int code, int player, std::int32_t value) {
    return CGameExecutor::SetPlayerValue(0, code, player, value);
}
bool CTeamBlockSetup::SetPlayerText(int, int index, int player, const char* text) {
    return CGameExecutor::SetPlayerText(0, index, player, text);
}
bool CTeamBlockSetup::SetPlayerRating(int layout, int, int code, int player, std::int32_t value) {
    return CGameExecutor::SetPlayerRating(layout, 0, code, player, value);
}
bool CTeamBlockSetup::SetLineup(int table, int, int unit, int position, std::int32_t value) {
    return CGameExecutor::SetLineup(table, 0, unit, position, value);
}
bool CTeamBlockSetup::SetLineupByte(int table, int, int index, std::int32_t value) {
    return CGameExecutor::SetLineupByte(table, 0, index, value);
}
void CTeamBlockSetup::MarkDuplicateNames(int) {
    CGameExecutor::MarkDuplicateNames(0);
}
