// The game-state machine: twelve states, each with enter, update and exit,
// stepped once per simulation tick; and the transitions the rules, face-off,
// fight, pause and AI code request.
#pragma once

#include "cmn/ai/flowstate.h"

#include <cstdint>

// Calls to the presentation and other neighbours, by role, in the order the
// states make them. The argument is a side, an overlay event or a flag.
enum GameFlowCall : std::int32_t {
    GFC_DIRECTOR_NEWPLAY,
    GFC_ACTOR_SCENE_RESET,
    GFC_STORY_BEGINPLAY,
    GFC_STORY_ENDPLAY,
    GFC_STORY_FACEOFF_INTRO,
    GFC_STORY_PLAYSTART,
    GFC_STORY_STOP,
    GFC_STORY_PRESENT_STEP,
    GFC_STORY_FINISH_PRESENT,
    GFC_AUDIO_VOLUME100,
    GFC_AUDIO_SHOOTOUT_END,
    GFC_AUDIO_CUE,
    GFC_OVERLAY_EVENT,     // arg: overlay event
    GFC_OVERLAY_SHOW_ITEM, // arg: item
    GFC_OVERLAY_HIDE_ALL,
    GFC_WINDOW_EVENT,      // arg: side
    GFC_LINECHANGE_SCREEN, // arg: side
    GFC_REPLAY_DIRECTOR_RESET,
    GFC_CAMERA_GAMEPLAY,
    GFC_RULE_CHECKING, // arg: 1 on, 0 off
    GFC_DIRECTOR_CLEAR_GAMEPLAY,
    GFC_DIRECTOR_STOPPAGE,
    GFC_AUTOREPLAY_STOPPAGE,
    GFC_CAMERA_STOPPAGE,
    GFC_CLEAR_INDICATORS,
    GFC_CLOSE_DOORS,
    GFC_HIDE_PUCK,
    GFC_FIGHT_SHOT,
    GFC_FIGHT_STATE8,
    GFC_NETS_BACK,
    GFC_SCENE_PERIOD_START,
    GFC_SCENE_PERIOD_RESET,
    GFC_STOP_DIRECTOR_SCRIPT,
    GFC_STOP_AUTOREPLAY,
    GFC_ONLINE_NOTIFY,
    GFC_EXECUTOR_NETWORK,
    GFC_LESSON_HINT,
    GFC_AI_WHISTLE,
    GFC_AI_STOPPAGE_RESET, // AI and face-off stoppage resets
    GFC_COACH_CLEARBOTH,
    GFC_AI_NEWGAME_RESET, // AI, face-off and coach resets
    GFC_REPLAY_RESETS,
    GFC_SPEECH_SLICES,
};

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
