// Roles and tactical assignments: every player's stack of numbered roles,
// the table of the 109 roles, the base roles that pick the others, and the
// role questions the controller indicators ask.
#pragma once

#include "cmn/ai/core/aiactor.h"

#include <cstdint>

class CPlayerRole;
struct RoleSlot;

using RoleRoutine = void (*)(RoleSlot* slot);

// One role of the table. A role without an enter routine has ROLES_NoEnter.
struct RoleDefinition {
    std::int32_t key = -1; // 0..108
    std::uint32_t exitFlags = 0;
    RoleRoutine update = nullptr;
    RoleRoutine enter = nullptr;
    std::int32_t alwaysRun = 0; // 1: runs even when it is not the top
    std::int32_t inUse = 0;
};

struct RoleInstance {
    RoleSlot* slot = nullptr;
    std::int32_t key = -1;
    const RoleDefinition* definition = nullptr;
    std::int32_t inUse = 0;
    std::int32_t finished = 0;
    std::int32_t ticks = 0;
    RoleInstance* below = nullptr;
    RoleInstance* above = nullptr;
};

// A player's (or the referee's) stack of roles.
struct RoleSlot {
    CPlayerRole* owner = nullptr;
    RoleInstance* bottom = nullptr;
    RoleInstance* current = nullptr; // the running instance; the top between runs
    RoleInstance* top = nullptr;
    std::int32_t inUse = 0;
};

// Exit flags. The global ones are met by the situation word of the tick.
enum : std::uint32_t {
    ROLEX_NOT_POSSESSION = 0x1,
    ROLEX_STOPPED = 0x2,
    ROLEX_PUCK_SHORT_OF_BLUE = 0x8,
    ROLEX_PUCK_PAST_OWN_BLUE = 0x10,
    ROLEX_NOT_DEFENDING = 0x200,
    ROLEX_NOT_DEFENCEMAN = 0x400,
    ROLEX_NOT_FORWARD = 0x800,
    ROLEX_OTHER_HAS_PUCK = 0x1000,
    ROLEX_SOMEONE_HAS_PUCK = 0x2000,
    ROLEX_HAS_PUCK = 0x4000,
    ROLEX_PUCK_OUT_OF_NEUTRAL = 0x8000,
    ROLEX_LIVE = 0x10000,
    ROLEX_STRATEGY_KEY_GONE = 0x20000,
};
constexpr std::uint32_t ROLEX_GLOBAL = ROLEX_STOPPED | ROLEX_PUCK_SHORT_OF_BLUE |
                                       ROLEX_PUCK_PAST_OWN_BLUE | ROLEX_SOMEONE_HAS_PUCK |
                                       ROLEX_PUCK_OUT_OF_NEUTRAL | ROLEX_LIVE;

constexpr int ROLES_DEFINITIONS = 109;
constexpr int ROLES_INSTANCES = 360;
constexpr int ROLES_SLOTS = 41;

using RoleSituationFn = std::uint32_t (*)();
using RoleExitTestFn = bool (*)(RoleSlot* slot, std::uint32_t exitFlags, std::int32_t key);

// The fixed pools (at most the sizes above; larger counts are cut to them)
// and the two callbacks (null takes ROLES_GetSituation / ROLES_TestExit).
// Everything registered or pushed before is dropped.
void ROLES_Init(int definitions, int instances, int slots, RoleSituationFn situation,
                RoleExitTestFn test);
// Copies the definition into the first free entry and indexes it; false
// when the pool is full or the definition has no update routine.
bool ROLES_Register(const RoleDefinition& definition);
// The 109 roles in table order.
void ROLES_RegisterAll();
const RoleDefinition* ROLES_Find(std::int32_t key); // null when unknown
// A free slot with key pushed; null when every slot is taken or the key
// cannot be pushed.
RoleSlot* ROLES_CreateSlot(CPlayerRole* owner, std::int32_t key);
void ROLES_ReleaseSlot(RoleSlot* slot);
// The instance of key on the slot's stack (see roles.cpp); null when the
// key is unknown or the instance pool is exhausted (the caller skips it).
RoleInstance* ROLES_Push(RoleSlot* slot, std::int32_t key);
void ROLES_Finish(RoleSlot* slot);
void ROLES_PopAbove(RoleSlot* slot);
bool ROLES_Contains(const RoleSlot* slot, std::int32_t key);
// Per tick: the stacks' exits, then the runs of one slot.
void ROLES_Update();
void ROLES_Run(RoleSlot* slot);
void ROLES_Shutdown();
int ROLES_LiveSlots();
int ROLES_FreeInstances();

std::uint32_t ROLES_GetSituation();
bool ROLES_TestExit(RoleSlot* slot, std::uint32_t exitFlags, std::int32_t key);
void ROLES_NoEnter(RoleSlot* slot);

// The slot's owner's records; null when absent.
struct Skater;
class tCanSkate;
Skater* ROLES_SkaterOf(const RoleSlot* slot);
tCanSkate* ROLES_ActorOf(const RoleSlot* slot);
RoleSlot* ROLES_SlotOf(int handle); // the role record's slot, null none

// The indicator's role questions: a special role (none is given yet) and
// the rating tests 0..2: a high rating 11, a high rating 0 (each 0 or 1),
// and the better of ratings 4 and 5 (0 neither, 1 or 2); 0 for a goalie.
bool AI_IsSpecialRole(std::int32_t handle);
std::int32_t AI_IndicatorRatingTest(std::int32_t handle, std::int32_t test);

// The file's state carried from tick to tick (the free points and whether reached), 2 blocks for
// the whole-state walk.
struct StateBlock;
StateBlock ROLES_FreeState(int index);

// The role pools and the players' role records, pointers as indices and
// handles, through the whole-state walk: saved into the visitor, or loaded
// from it and put back in place.
class CStateVisitor;
void ROLES_DescribeState(CStateVisitor* visitor);
