// The referee: skates with the play along the side boards, goes to the
// face-off spot at every stoppage and stands beside it until the puck is
// dropped, and goes to centre ice for a penalty shot or the shoot-out. His
// state is the refState byte of his role record (handle 40).
#pragma once

#include <cstdint>

class CAIObject;
class CAnimCtrl;
class CPlayerRole;
class tCanSkate;
struct RoleSlot;
struct Skater;

enum : std::uint8_t {
    REF_TO_SIDE = 1,
    REF_LIVE = 2,
    REF_TO_SPOT = 3,
    REF_AT_SPOT = 4,
    REF_TO_CENTRE = 5,
    REF_AT_CENTRE = 6,
};

constexpr float REFEREE_DROP_OFFSET = 192.0f; // beside the spot
constexpr int REFEREE_HOLD_TICKS = 90;        // the post-drop point is held this long
constexpr int REFEREE_DROP_EVENT = 7;         // the drop animation's AI event value

// At a new game: his record bound to actor 40, state 2, a role slot with the
// referee's role and his fixed ratings.
void REFEREE_Init();
// Per tick (the last of the post step): his role runs while he is shown and
// not script-driven.
void REFEREE_Think();
void REFEREE_RoleUpdate(RoleSlot* slot);
void REFEREE_Update(CPlayerRole* role, Skater* skater, tCanSkate* actor);
// A stoppage (or a new game): 3, or 5 for a penalty shot or the shoot-out;
// kind 10 (the goalie froze the puck) also starts his take-the-puck action.
void REFEREE_OnStoppage(std::int32_t kind);
void REFEREE_RaiseWhistleFlag(tCanSkate* referee);
void REFEREE_ClearWhistleFlag(tCanSkate* referee);
bool REFEREE_IsWhistleRaised();
void REFEREE_SetLivePlay();
void REFEREE_CheckPuckPlacement();
std::uint8_t REFEREE_GetState();
// Where he stands for the drop: beside the spot on the side away from the
// rink's middle, facing across.
void REFEREE_GetDropPosition(float* x, float* z, float* facing);

// The puck drop of the face-off: animation 403; its AI event 7 (heard on the
// animations' "event.AI" channel from REFEREE_Init on) drops the puck and
// sends him live.
void REFEREE_StartPuckDrop(CAIObject* referee);
void REFEREE_DropForFaceoff(CAIObject* referee);
void REFEREE_DropHandler(CAnimCtrl* ctrl);
void REFEREE_OnPuckDrop();
