/*
 * Keeps match statistics in two places: 32-bit counters in the twelve controller profile records,
 * and 16-bit words in the two team records. An event on a slot passes through CountSlot, which
 * adds to the player's own record and then, through SideOfSlot and AddSide, to the six records of
 * his side. Slots, sides, counters and places are range-checked before memory is touched, so bad
 * input adds nothing and reads as 0.
 */
#include "cmn/ai/stats.h"

#include "cmn/ai/airecords.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/core/lebytes.h"

#include <cstring>

namespace {
constexpr int kSlots = 12;
constexpr int kRecordBytes = 284;

bool ValidCounter(int counter) {
    // The word must fit whole in the record: index 70 ends at byte 284 and is the last one
    // accepted.
    return counter >= 0 && counter * 4 + 4 <= kRecordBytes;
}

void Add(int slot, int counter, std::int32_t amount) {
    if (slot < 0 || slot >= kSlots || !ValidCounter(counter))
        return;
    // The record is raw bytes, so the counter is copied out and back with memcpy instead of
    // through an int pointer.
    std::uint8_t* word = g_GameData.controllerProfiles[slot] + counter * 4;
    std::int32_t value;
    std::memcpy(&value, word, 4);
    // Wraps like the 32-bit counter it is, without signed overflow.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                      static_cast<std::uint32_t>(amount));
    std::memcpy(word, &value, 4);
}

void AddSide(int side, int counter, std::int32_t amount) {
    if (side != 0 && side != 1)
        return;
    for (int position = 0; position < 6; ++position)
        Add(side * 6 + position, counter, amount);
}

// Slot 7 gives 7 / 6 = side 1; an unknown slot gives -1, which AddSide drops.
int SideOfSlot(std::int32_t slot) {
    if (slot == -1)
        return 0;
    if (slot == -2)
        return 1;
    return slot >= 0 && slot < kSlots ? slot / 6 : -1;
}

void CountSlot(std::int32_t slot, int own, int side) {
    // For slot -1 or -2 Add rejects the negative index, so only the side's six records change.
    Add(slot, own, 1);
    AddSide(SideOfSlot(slot), side, 1);
}
} // namespace

std::int32_t STATS_SlotOf(const Skater* player) {
    if (!player)
        return -1;
    if (player->controllerslot >= 0)
        return player->controllerslot;
    // A player without a controller slot still names his side, so his events reach the side
    // totals.
    return player->handle < AI_SKATERS_PER_TEAM ? -1 : -2;
}

std::int32_t STATS_Get(int slot, int counter) {
    if (slot < 0 || slot >= kSlots || !ValidCounter(counter))
        return 0;
    std::int32_t value;
    std::memcpy(&value, g_GameData.controllerProfiles[slot] + counter * 4, 4);
    return value;
}

void STATS_CountGoal(std::int32_t slot) {
    CountSlot(slot, STATS_GOAL, STATS_SIDE_GOALS);
}
void STATS_CountSideAssist(int side) {
    AddSide(side, STATS_SIDE_ASSISTS, 1);
}
void STATS_CountShot(std::int32_t slot) {
    CountSlot(slot, STATS_SHOT, STATS_SIDE_SHOTS);
}
void STATS_CountGoalKind(std::int32_t slot) {
    CountSlot(slot, STATS_GOALKIND, STATS_SIDE_GOALKIND);
}
void STATS_CountSideA(std::int32_t slot) {
    AddSide(SideOfSlot(slot), STATS_SIDE_FACEOFFS, 1);
}
void STATS_CountSideB(std::int32_t slot) {
    AddSide(SideOfSlot(slot), STATS_SIDE_FACEOFFS_WON, 1);
}
void STATS_AddSideValue(int side, std::int32_t value) {
    AddSide(side, STATS_SIDE_VALUE, value);
}
void STATS_CountPowerPlayGoal(std::int32_t slot) {
    CountSlot(slot, STATS_PPGOAL, STATS_SIDE_PPGOALS);
}
void STATS_CountPowerPlayGoalAgainst(int side) {
    AddSide(side, STATS_SIDE_PPGOALS_AGAINST, 1);
}
void STATS_CountShortHandedGoal(std::int32_t slot) {
    CountSlot(slot, STATS_SHGOAL, STATS_SIDE_SHGOALS);
}
void STATS_CountShortHandedGoalAgainst(int side) {
    AddSide(side, STATS_SIDE_SHGOALS_AGAINST, 1);
}
void STATS_CountSideC(int side) {
    AddSide(side, STATS_SIDE_POWERPLAYS, 1);
}
void STATS_CountSideD(int side) {
    AddSide(side, STATS_SIDE_SHORTHANDED, 1);
}
void STATS_CountShotFaced(std::int32_t slot) {
    CountSlot(slot, STATS_SHOT_FACED, STATS_SIDE_SHOTS_FACED);
}
void STATS_CountSave(std::int32_t slot) {
    CountSlot(slot, STATS_SAVE, STATS_SIDE_SAVES);
}

std::int32_t STATS_GetTeamWord(int team, int place) {
    // Places are byte offsets, and the word needs two bytes, so 90 is the last one accepted.
    if ((team != 0 && team != 1) || place < 0 || place + 2 > 92)
        return 0;
    return LE_load16(g_GameData.teamStats[team] + place);
}

void STATS_AddTeamWord(int team, int place, std::int32_t n) {
    if ((team != 0 && team != 1) || place < 0 || place + 2 > 92)
        return;
    // Only the low 16 bits are kept: a word of 0xFFFF plus 1 is stored as 0.
    LE_store16(g_GameData.teamStats[team] + place,
               static_cast<std::uint32_t>(STATS_GetTeamWord(team, place) + n) & 0xFFFF);
}

void STATS_GetTeamWords(int team, std::int16_t* word1, std::int16_t* word2) {
    *word1 = static_cast<std::int16_t>(STATS_GetTeamWord(team, TEAMSTAT_GOALS_FOR));
    *word2 = static_cast<std::int16_t>(STATS_GetTeamWord(team, TEAMSTAT_GOALS_AGAINST));
}

void STATS_CountPenaltyShot(int team) {
    STATS_AddTeamWord(team, TEAMSTAT_PENALTY_SHOTS, 1);
}
