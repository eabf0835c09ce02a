// Face-offs: every restart of play at one of nine spots. The teams line up in
// a formation chosen by zone and strategy, the referee drops the puck and the
// centre who reaches his animation's puck-take mark first wins the draw.
#pragma once

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/faceoffstate.h"

#include <cstdint>

struct Coach;
struct Skater;

constexpr std::uint8_t DRAW_UNDECIDED = 0xFF;

// At a stoppage and after a restore: unless keepspot, the centre spot; the
// teams line up again and the draw record is reset.
void FACEOFF_Setup(bool keepspot);
// At a new game: the centre spot and the first face-off.
void FACEOFF_NewGame();
void FACEOFF_Update();
void FACEOFF_PlacePuck();
void FACEOFF_RefereeDrop();
void FACEOFF_Complete();
void FACEOFF_ChooseFormation(Coach* c);
int FACEOFF_GetZoneForTeam(const Coach* c); // 0 attacking, 1 centre, 2 neutral, 3 defending
bool FACEOFF_IsStrongSide(const Coach* c);

// The referee stands at the spot: a set line-up (phase 2) moves on to the
// drop (phase 3).
void FACEOFF_SetRefereeReady();

// Players a line record asks for at the face-off: the skaters in line-up
// slots 0..6 (the goalie is not counted).
int FACEOFF_RequiredInPosition(const Coach* c);

// The centres' stances and draws.
void TFACE_StartStance(Skater* s);
void TFACE_ChooseDraw(Skater* s, int octant);
void TFACE_StartDraw(int octant, Skater* s);
void TFACE_OnDrawFrame(Skater* s, const AnimFrame& f);
void TFACE_OnStanceFrame(Skater* s, const AnimFrame& f);
// The same as the move callbacks of the played animations: each tick the
// animation drives the actor, then his current frame is judged.
void TFACE_OnDrawFrame(CAIObject* actor);
void TFACE_OnStanceFrame(CAIObject* actor);
void TFACE_DecideWinner(Skater* s);
// A draw that never reaches its marks (its animation cannot play): a centre
// wins, takes the puck and plays it as at his draw's end.
void TFACE_EndUnplayedDraw();
int TFACE_GetSideControllerCount(int side);
// While set, no draw input is taken.
void TFACE_SetDrawBlock(bool block);

// Event records.
struct FaceoffLinedUpEvent { // event 0
    std::int32_t handle[2];  // per team: line record word 13, else word 12
};
struct FaceoffOutcomeEvent { // event 1
    float x, z;              // the puck
};
struct FaceoffWonEvent { // event 2
    std::int32_t handle;
};
static_assert(sizeof(FaceoffLinedUpEvent) == 8);
static_assert(sizeof(FaceoffOutcomeEvent) == 8);
static_assert(sizeof(FaceoffWonEvent) == 4);

// The file's state carried from tick to tick (the judged draws), one block for the
// whole-state walk.
struct StateBlock;
StateBlock FACEOFFDRAW_State(int index);
// At the match's end: no draw judged, so the next match starts as the first.
void FACEOFFDRAW_Reset();
