// The game-state record: the state of the game-state machine and its flow
// fields, which every floor of the AI reads; the machine that steps it is the
// match flow's (cmn/ai/match/gameflow.h).
#pragma once

#include <cstdint>

enum GameStateId : std::int32_t {
    GAME_STATE_NONE = -1,
    GAME_STATE_NEW_GAME = 0,
    GAME_STATE_FACEOFF_SETUP = 1,
    GAME_STATE_FACEOFF_WAIT = 2,
    GAME_STATE_FACEOFF = 3,
    GAME_STATE_LIVE = 4,
    GAME_STATE_STOPPAGE = 5,
    GAME_STATE_FIGHT_START = 6,
    GAME_STATE_FIGHT = 7,
    GAME_STATE_FIGHT_OVER = 8,
    GAME_STATE_GAME_OVER = 9,
    GAME_STATE_WHISTLE = 10,
    GAME_STATE_RESERVED = 11,
};

// Flow flags.
constexpr std::uint32_t GF_PLAYHELD = 0x01;
constexpr std::uint32_t GF_PERIODENDWHISTLE = 0x02;
constexpr std::uint32_t GF_GOALIEWHISTLE = 0x04;
constexpr std::uint32_t GF_AUDIOCUE = 0x08;
constexpr std::uint32_t GF_GAMEEND = 0x10;
constexpr std::uint32_t GF_PENALTYSHOTCUES = 0x20;
constexpr std::uint32_t GF_REOPENLINES = 0x40;
constexpr std::uint32_t GF_STORYDEFERRED = 0x80;

struct GameFlowState {
    std::int32_t state = -1;
    std::int32_t replayrequest = 0;          // 0 none, 1 requested, 2 acknowledged
    std::uint8_t window[2] = {0, 0};         // line-change window open, per side
    std::int32_t windowstamp = 0;            // game-timer time the windows opened
    std::int32_t reason = 0;                 // last stoppage reason; 2 after a new game
    std::int32_t frames = 0;                 // ticks since the state was entered
    std::int32_t overlaystep = -1;           // last whistle overlay item shown, -1 none
    std::uint32_t flags = 0;                 // GF_*
    std::int32_t goalieann[3] = {-1, -1, 0}; // handle, side, armed
    std::int32_t shootoutoverlays = 0;
    std::int32_t intermissionwait = 0;
    std::int32_t intermission = 0; // 0 not started, 1 waiting, 2 resumed
    std::int32_t faceoffcount = 0;
    std::int32_t playcount = 0;
    std::int32_t stoppagedetail = 0;
    std::int32_t goaliechoice[3] = {0, 0, 0}; // pending marker, side 0, side 1
    std::int32_t pendingpause = 0;
    std::uint8_t pendingarmed = 0;
    float stoppageposition[3] = {0, 0, 0};
    std::int32_t restartserial = 0;
    std::int32_t hitcounter = 0; // raised by heavy hits while play is stopped, 0..30
};
extern GameFlowState g_GameFlow;
// At the match's end: the flow record as the process started with it. A new
// game resets only what a restart in the same match must; the rest (the
// line-change stamp, the stoppage detail, the overlay step) would otherwise
// reach the next match's first ticks. The game state is kept: callers read
// the match's end after it.
void GAMEFLOW_Release();

std::int32_t GAMESTATE_Get();
bool GAMESTATE_IsFaceoff();
bool GAMESTATE_IsStoppage();
bool GAMESTATE_IsOutsidePlay();
bool GAMESTATE_IsFightOrStoppage();
std::int32_t GAMESTATE_GetStoppageReason();
// Adds 10 to the match's hit counter, capped at 30, while the game is in
// a face-off, live play or a stoppage (states 3, 4, 5).
void MATCH_BumpCounter();
std::int32_t MATCH_GetCounter();

// A goalie pulled while the pause command held the match (the pause menu
// open on every peer): his announcement (event 44) waits for the menu's
// resume, which broadcasts it and clears the record. Restoring the goalie
// clears it too. Handle and team -1: none.
struct GoalieMenuRecord {
    std::int32_t handle = -1;
    std::int32_t team = -1;
};
GoalieMenuRecord& GAMEFLOW_GoalieMenuRecord();
// The record as one block of the whole-state walk.
struct StateBlock;
StateBlock GAMEFLOW_GoalieMenuState(int index);
void GAMEFLOW_ClearGoalieMenuRecord();

// The side's lead in goals, negative when behind.
std::int32_t GAMEFLOW_Lead(int side);
// The last ten minutes of the third period, or overtime.
bool GAMEFLOW_IsLateInGame();
// The side's coach may pull his goalie now: an extra attacker is allowed, the
// side does not lead and the game is late.
bool GAMEFLOW_IsPullGoalieTime(int side);
