// The game-state machine: twelve states, each with enter, update and exit,
// stepped once per simulation tick; and the transitions the rules, face-off,
// fight, pause and AI code request.
#pragma once

#include "cmn/ai/flowstate.h"

#include <cstdint>

struct StoppageSummary; // event 25

// How the game-state machine takes and restores snapshots: by default the
// AI's milestone requests, which the next tick's pre-step serves. A test of
// the match flow alone may replace the whole phase.
class GameFlowSnapshots {
public:
    virtual ~GameFlowSnapshots() = default;
    virtual void RequestSnapshot();
    virtual void RequestRestore();
    virtual bool RestorePending();
};
void GAMEFLOW_SetSnapshots(GameFlowSnapshots* snapshots); // nullptr restores the default

// Payload records raised by the match flow.
struct StoppageSummary {
    std::uint8_t netflag;
    std::uint8_t pad0;
    std::int16_t period;
    std::uint8_t positions;
    std::uint8_t pad1[3];
    std::int32_t reason;
    float tracked[3];
    float puck[3];
};
static_assert(sizeof(StoppageSummary) == 36);

struct PeriodSummary {
    std::uint8_t leader; // 0 home, 1 away, 255 tied
    std::uint8_t logvalue;
    std::int16_t period;
    std::int16_t homescore;
    std::int16_t awayscore;
    std::int32_t overtimemode;
    std::int32_t context[2];
};
static_assert(sizeof(PeriodSummary) == 20);

struct GoalieChangeRecord {
    std::int32_t side;
    std::int32_t handle;
    std::int32_t value;
};
static_assert(sizeof(GoalieChangeRecord) == 12);

struct ShootoutAttemptRecord {
    std::uint8_t side;
    std::uint8_t attempts;
    std::uint8_t shooter;
    std::uint8_t goalie;
    std::uint8_t goals[2];
};
static_assert(sizeof(ShootoutAttemptRecord) == 6);

struct StarsRecord {
    std::int32_t side[3];
    std::int32_t goalie[3];
};
static_assert(sizeof(StarsRecord) == 24);

void GAMESTATE_Set(std::int32_t state);
void GAMESTATE_Update();

void GAMEFLOW_NewGame();
void GAMEFLOW_OnStoppage(std::int32_t reason);
void GAMEFLOW_ToFaceoff();
void GAMEFLOW_ToLivePlay();
void GAMEFLOW_EndFight();
void GAMEFLOW_Resume(std::int32_t reason);
void GAMEFLOW_ForceWhistle();
void GAMEFLOW_RequestGoalieWhistle();
void GAMEFLOW_GoalieChangeWhistle(std::int32_t handle, std::int32_t value);
void GAMEFLOW_QuickWhistle(std::int32_t cue);
void GAMEFLOW_ForceFaceoffState();
void GAMEFLOW_ResetForRestart();
bool GAMEFLOW_TryStartStory();
void GAMEFLOW_OpenLineChanges();
void GAMEFLOW_UpdateLineChanges();
void GAMEFLOW_WhistleOverlays();

void GAMEFLOW_RequestReplay();
void GAMEFLOW_ClearReplayRequest();
void GAMEFLOW_SetGoalieAnnouncement(std::int32_t handle, std::int32_t side);
void GAMEFLOW_ClearGoalieAnnouncement();
void GAMEFLOW_SetAudioCuePending();
std::int32_t GAMEFLOW_GetFaceoffCount();
std::int32_t GAMEFLOW_GetPlayCount();
std::int32_t GAMEFLOW_GetStoppageDetail();
void GAMEFLOW_SetStoppageDetail(std::int32_t value);
void GAMEFLOW_SetGoalieChoice(int side, std::int32_t value);
std::int32_t GAMEFLOW_GetGoalieChoice(int side);
void GAMEFLOW_SetPendingPause(std::int32_t level);
std::int32_t GAMEFLOW_GetPendingPause();
void GAMEFLOW_ApplyPendingPause();
void GAMEFLOW_DisarmPendingPause();
void GAMEFLOW_ArmPendingPause();
