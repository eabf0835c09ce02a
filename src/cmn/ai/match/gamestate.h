// The gameplay AI's part of the game-state machine: the calls the match flow
// makes at its named points. Each reports its name (and argument, -1 when it
// has none) to the AI trace sink, off by default; those where the AI has work
// at that point (the face-off set-up, the penalty box, the new game's
// line-ups, the whistle, the referee) do it, the others have none.
#pragma once

#include "cmn/ai/aitrace.h"
#include "cmn/ai/match/restart.h"

#include <cstdint>

struct Skater;

void AI_FaceoffPrepare();
void AI_FaceoffSetup();
void AI_ResumeAfterWhistle();
void AI_ReleaseShooter();
void AI_ShooterClean();
void AI_FightClean();
void AI_OvertimePrepare(int side);
void AI_PenaltyBox();
void AI_NewGameSetup();  // line-up and actor set-ups
void AI_ShootoutSetup(); // the shoot-out line-ups
void AI_ResetShootoutLineups();
void AI_PenaltyShotSetup();
void AI_ResetStoppage();  // both coaches' stoppage state
void AI_HideCrowdActor(); // the crowd actor's render object (handle 41)

// Whether the coach still changes lines at the whistle: false. A change made
// while play is stopped trades its players at the face-off's restart (the
// leaving ones do not skate off while play is stopped), so waiting on the
// on-ice tables would hold the whistle for ever.
bool LINECHG_IsChangePending();

// The AI's parts of the stoppage summary of event 25: the puck, the net
// flag and the positions byte (skaters of both line-ups in zone 2 or 3 of
// the last-touch side). The tracked point keeps the match flow's value: no
// Part names the object the AI would track there.
struct StoppageSummary;
void AI_FillStoppageSummary(StoppageSummary* record);

// The game-state machine's own calls into the AI: the whistle, the
// stoppage and new-game resets, the nets back on their
// goal lines and the puck's visibility.
void AI_Whistle();
void AI_StoppageReset();
void AI_NewGameReset();
void AI_ResetNets();
// The rules' checking switched on or off at the game-state machine's points.
void RULES_SetChecking(bool on);

// The face-off's calls into the AI: the line-ups placed on the ice, the
// teams' face-off helpers reset (references cleared, the slot-4 player
// latched), the referee drops the puck, the actors' face-off flag bytes
// cleared and both coaches finish the face-off (references cleared).
void AI_ResetFaceoffHelpers();
void AI_RefereeDropPuck();
void ENGINE_SetFaceoffFlags();
void ENGINE_ClearFaceoffFlags();
void COACH_FinishFaceoff();
// Skaters held in a looping animation since the restart placement go idle.
void AI_ReleaseHeldGlides();
