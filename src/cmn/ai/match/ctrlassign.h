// Human controller assignment: which player each of up to twelve human
// controllers drives, decided every tick (the centre at a face-off, the
// fighter in a fight, the shooter or goalie at a penalty shot or shoot-out,
// else a fixed position or the next free player), and the on-ice controller
// indicators, recorded for replays as "Userass".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CTRLASSIGN_SLOTS = 12;
constexpr std::int32_t CTRLASSIGN_TAKESRECEIVER = 0x200;

// One controller slot (52 bytes).
struct CtrlSlot {
    std::int8_t team;     // 0 or 1, -1 not in the match
    std::int8_t index;    // 0..11
    std::int8_t player;   // handle of the controlled player, -1 none
    std::int8_t position; // preferred line position 0..5, -1 none
    std::uint8_t reserved[24];
    std::int32_t flags; // CTRLASSIGN_TAKESRECEIVER
    std::uint8_t unused[20];
};
static_assert(sizeof(CtrlSlot) == 52);
static_assert(offsetof(CtrlSlot, flags) == 28);

// The assignment's part of the match state (the switch itself is the match
// state's controller-assignment byte).
struct CtrlAssignState {
    CtrlSlot slot[CTRLASSIGN_SLOTS];
    std::uint8_t designated[2];     // per team, slot for a fight or a penalty shot; 0xFF none
    std::int8_t lastswitched[2][2]; // per team, the last two players the switch gave
    std::int32_t switchtick[2];     // per team, simulation tick of the last switch
};
extern CtrlAssignState g_CtrlAssign;

// One listed player of the controller indicators (4 bytes).
struct CtrlIndicator {
    std::int8_t slot; // -1 none
    std::uint8_t handle;
    std::uint8_t possession; // 1 carries the puck
    std::uint8_t gauge;      // gauge x 127
};
static_assert(sizeof(CtrlIndicator) == 4);

// Whose name an indicator shows, by the "Names" setting (1 or 2 the player's,
// 3 the controller profile's when the player has a slot); presentation looks
// the text up.
enum CtrlIndicatorName : std::int32_t { CTRL_NAME_NONE, CTRL_NAME_PLAYER, CTRL_NAME_PROFILE };
CtrlIndicatorName CTRLASSIGN_IndicatorName(std::int32_t slot);

void CTRLASSIGN_Init();
void CTRLASSIGN_LoadFromSetup();
void CTRLASSIGN_SetActive(bool on);
void CTRLASSIGN_Update();
bool CTRLASSIGN_SetPlayer(std::int32_t player, std::int32_t slot);
void CTRLASSIGN_ReleaseSlot(std::int32_t slot);
void CTRLASSIGN_ReleasePlayer(std::int32_t player);
void CTRLASSIGN_ReleaseAll();
void CTRLASSIGN_SwitchPlayer(std::int32_t slot);
void CTRLASSIGN_OnReceiver(std::int32_t player);
// A computer-driven player is about to carry or receive the puck: while the
// assignment runs, a human controller of his side moves to him.
void GAME_SwitchControlToCarrier(std::int32_t player);
void CTRLASSIGN_SetDesignated(std::int32_t slot, std::int32_t team);
// A penalty shot is awarded: the slots that control the two players become
// their teams' designated slots for the attempt.
void CTRLASSIGN_SetAttemptControllers(std::int32_t shooter, std::int32_t checker);
void CTRLASSIGN_HumanCentre(float& x, float& z);
// Builds the list (count byte, then the records) into out; returns its size.
// The replay recorder's provider "Userass" reads it after each recorded tick.
std::int32_t CTRLASSIGN_RecordIndicators(std::uint8_t* out, std::int32_t capacity);
void CTRLASSIGN_ApplyIndicators(const std::uint8_t* list, std::int32_t size);
