// The deke tree: chains of stick-handling animations played by the puck
// carrier, which animation follows which read from gamedata/dekes.atr, with
// the shots and passes the tree triggers on its frames.
#pragma once

#include "cmn/ai/core/aianimtree.h"
#include "lib/platform/math/angle.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CAIObject;
class CAnimCtrl;

constexpr std::int32_t DEKE_MAX_IDS = 10;
constexpr std::int32_t DEKE_END_ANIM = 309;
constexpr std::int32_t DEKE_MOVE_LOST = 110;

// The deke state, kept in the match state so snapshots carry it.
struct DekeState {
    CAngle startFacing{0.0f};
    std::int32_t currentMove = 0;
    std::uint8_t puckLost = 0;
    std::uint8_t pad9[3] = {0, 0, 0};
    std::int32_t reserved = -1;
    std::int32_t passReceiver = -1; // handle
    CAngle passDirection{0.0f};
    std::int32_t passOctant = 0;
    float startSpeed = 0;
    std::int32_t history[4] = {-1, -1, -1, -1}; // ring of move ids
    std::int32_t historyHead = 0;               // the oldest entry's slot
    std::int32_t historyCount = 0;
    std::uint8_t computer = 0;
    std::uint8_t special90Used = 0;
    std::uint8_t special30Used = 0;
    std::uint8_t committed = 0;
    std::int32_t beatenDefender = -1; // handle
    std::int32_t pending90 = -1;      // move ids 90..97
    std::int32_t pending30 = -1;      // move ids 30..80
};
static_assert(sizeof(DekeState) == 72);
DekeState& DEKE_State();

// The deke event's record (event 16).
#pragma pack(push, 1)
struct DekeEventRecord {
    std::uint8_t deker;
    std::uint8_t beaten; // 255 none
    std::uint8_t person;
    std::uint8_t pad = 0;
    std::int32_t team;
    std::int32_t value;
    std::int32_t animation;
    float minusOne = -1.0f;
};
#pragma pack(pop)
static_assert(sizeof(DekeEventRecord) == 20);

// The tree and its id table, from gameplay start to its end.
bool DEKETREE_Load();
// From the file's bytes: at most 10 ids, then the tree; a tree refused by
// the loader, or ids the bytes cannot hold, leave the tree empty. False then.
bool DEKETREE_Read(const std::uint8_t* data, std::size_t size);
// Reads as above and checks the file whole: at most 10 ids, nothing after
// the tree, every animation a player bank id. Empty when sound; otherwise
// what is wrong, and the tree is left empty.
std::string DEKETREE_Fault(const std::uint8_t* data, std::size_t size);
void DEKETREE_Free();
const AnimTree& DEKETREE_Get();
std::int32_t DEKETREE_IdCount();
std::int32_t DEKETREE_Id(std::int32_t i); // -1 outside the count

bool DEKE_StartComputer(CAIObject* actor, std::int32_t side);
bool DEKE_StartPerson(CAIObject* actor);
bool DEKE_Play(CAIObject* actor, std::int32_t animation, bool chained);
void DEKE_OnAnimEvent(CAnimCtrl* node);
void DEKE_Motion(CAIObject* actor);
bool DEKE_NoteInput(CAIObject* actor, std::int32_t move);
bool DEKE_MarkInput(CAIObject* actor);
bool DEKE_IsInDekeAnim(const CAIObject* actor);

// The move history: newest (-1 when empty), push (the oldest goes when
// full), drop the k oldest (only 0 <= k < count).
std::int32_t DEKE_HistoryNewest();
void DEKE_HistoryPush(std::int32_t move);
void DEKE_HistoryDrop(std::int32_t k);
std::int32_t DEKE_HistoryAt(std::int32_t i); // i-th oldest, -1 outside
