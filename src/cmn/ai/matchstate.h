// The match state: one block of match globals followed by the rules block,
// saved whole by snapshots. Both are plain bytes: players, shooters and
// registrations are kept as handles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cmn/ai/fightrecord.h"

struct Skater;

// The face-off record.
struct FaceoffRecord {
    std::uint8_t waiting;   // 1 while waiting for the teams; cleared at the drop
    std::uint8_t violation; // set by the AI face-off code
    std::uint8_t pad[2];
    std::int32_t timer;    // ticks: counts up while lining up, down after the drop
    std::int32_t droptick; // frame counter when the face-off completed
    std::int32_t count;    // face-offs held in this game (1 at a new game)
    std::int32_t column;   // spot column 0..2
    std::int32_t row;      // spot row 0..4
    std::int32_t phase;    // 0 none, 1 lining up, 2 set, 3 referee ready, 4 dropping,
                           // 5 puck falling, 6 puck on the ice
};
static_assert(sizeof(FaceoffRecord) == 28);

// The face-off draw record, reset at every face-off.
struct DrawRecord {
    std::int16_t choice[2];    // per team: index into the draw table, -1 none
    std::uint8_t direction[2]; // per team: draw direction, octant 0..7
    std::uint8_t winner;       // handle of the centre who won, 0xFF undecided
    std::uint8_t pad;
};
static_assert(sizeof(DrawRecord) == 8);

struct MatchState {
    std::int32_t ruleplayer; // skater handle of the latest rule event, -1 none
    std::int32_t shooter;    // actor handle of the designated shooter, -1 none
    FaceoffRecord faceoff;
    std::uint8_t aibook[1568]; // AI bookkeeping: on-ice tables, per-team records
    DrawRecord draw;
    std::int32_t aiword[2];        // per side, the AI core's
    std::int32_t fightword[2];     // per side, the fight code's; not saved
    std::int16_t faceofftiming[2]; // per team: the computer taker may act while not below the timer
    std::int32_t framecounter;     // game frames
    std::uint32_t randomstate;     // the match's own generator
    std::int32_t shotcounter;
    std::int16_t secondsleft;   // clock seconds left in the period
    std::int16_t ticksleft;     // ticks left in the current clock second
    std::int16_t period;        // 0..2 regulation, 3 overtime, 255 shoot-out, -1 none
    std::int16_t periodsplayed; // -1 before the first period
    std::int16_t attempts;      // shoot-out attempts taken
    std::int16_t faceoffhold;   // the face-off's hold word
    std::uint8_t refereehold;   // set while the stoppage delay after a goal or whistle runs
    std::uint8_t refereeplaced; // set once the puck is placed for the coming face-off
    std::uint8_t startbytes[2]; // written at gameplay start
    std::uint8_t endsflag;      // toggles at the period starts that switch ends
    std::uint8_t ctrlassign;    // the controller-assignment switch
    std::uint8_t stoppage;      // 1 while play is stopped by a whistle
    std::uint8_t afterwhistle;  // set at a stoppage in certain league situations
    std::uint8_t shootoutstarted;
    std::uint8_t clockstopped; // 1 stops the period clock
    std::int8_t shootingside;  // side of the current attempt; -1 before the first
    std::uint8_t fightcount;
    std::uint8_t actorglob[136]; // ACTOR_GLOB; its last word is its registration
    std::uint32_t registration;  // this block's field-table registration
};
static_assert(sizeof(MatchState) == 1808);
static_assert(offsetof(MatchState, faceoff) == 8);
static_assert(offsetof(MatchState, draw) == 1604);
static_assert(offsetof(MatchState, randomstate) == 1636);
static_assert(offsetof(MatchState, secondsleft) == 1644);
static_assert(offsetof(MatchState, faceofftiming) == 1628);
static_assert(offsetof(MatchState, faceoffhold) == 1654);
static_assert(offsetof(MatchState, refereehold) == 1656);
static_assert(offsetof(MatchState, refereeplaced) == 1657);
static_assert(offsetof(MatchState, endsflag) == 1660);
static_assert(offsetof(MatchState, fightcount) == 1667);
static_assert(offsetof(MatchState, actorglob) == 1668);
static_assert(offsetof(MatchState, registration) == 1804);

// The rule-event block: what the rules watch between touches of the puck.
// The face-off and game-flow code read it by these offsets.
struct RuleEventBlock {
    std::uint8_t lasttouchteam;  // team (0/1) whose player last touched the puck
    std::uint8_t offside;        // 1 while an attacking player is flagged offside
    std::uint8_t touchzone[2];   // per team: 0 none, 1 own half, 2 behind its own blue line
    std::uint8_t icing;          // 0 none, 1 potential, 2 pending (past the far goal line)
    std::uint8_t twoline;        // 0 none, 1 watch armed, 2 players flagged
    std::uint8_t twolineflags;   // bit n: line position n of the passing team beyond the red line
    std::uint8_t playstate;      // 0 play on, 1 stop at once, team + 2 a delayed call against team
    std::uint8_t reason;         // of the pending call
    std::uint8_t pendingevents;  // bit 0 icing-pending event sent, bit 1 offside-pending event sent
    std::uint8_t attempttouches; // the shooter's touches in a penalty shot or shoot-out attempt
    std::uint8_t attemptloose;   // ticks loose after the shooter's first touch
    std::int32_t puckframe;      // the puck's pair in the possession frames of the last-touch
                                 // team: 0 (-x, z), 1 (x, -z), -1 none
    std::int32_t pendingteam;    // team the pending call is against, -1 none
    std::int32_t team;           // last-touch team as a word
    std::int32_t offsideplayer;  // handle, -1 none
};
static_assert(sizeof(RuleEventBlock) == 28);
static_assert(offsetof(RuleEventBlock, playstate) == 7);
static_assert(offsetof(RuleEventBlock, puckframe) == 12);
static_assert(offsetof(RuleEventBlock, offsideplayer) == 24);

// The rules block; its areas beyond the named fields belong to the rules,
// fight and AI code.
struct RulesBlock {
    std::int32_t carrier;         // possession: skater handle, -1 none
    std::int32_t previouscarrier; // skater handle, -1 none
    RuleEventBlock ruleevent;
    std::uint8_t ruleeventrest[36];
    // The rest of the possession record: the team of the last carrier, the
    // team in possession and the defending team (-1 none), the attack and
    // defend frames (0 frame A, 1 frame B) and the two frames: with the puck
    // at (x, z), A = (-x, z) and B = (x, -z).
    std::int8_t possessionTeam;
    std::int8_t possessionCoach;
    std::int8_t defendingCoach;
    std::uint8_t attackFrame;
    std::uint8_t defendFrame;
    std::uint8_t possessionpad[3];
    float frameA[2];
    float frameB[2];
    std::uint8_t rest[800];
    FightRecord fight;
    std::int32_t fighthandle[2]; // per side, -1 unset
    std::uint32_t registration;  // survives the reset
};
static_assert(sizeof(RulesBlock) == 1068);
static_assert(offsetof(RulesBlock, ruleevent) == 8);
static_assert(offsetof(RulesBlock, possessionTeam) == 72);
static_assert(offsetof(RulesBlock, possessionCoach) == 73);
static_assert(offsetof(RulesBlock, defendingCoach) == 74);
static_assert(offsetof(RulesBlock, attackFrame) == 75);
static_assert(offsetof(RulesBlock, defendFrame) == 76);
static_assert(offsetof(RulesBlock, frameA) == 80);
static_assert(offsetof(RulesBlock, frameB) == 88);
static_assert(offsetof(RulesBlock, rest) == 96);
static_assert(offsetof(RulesBlock, fight) == 896);
static_assert(offsetof(RulesBlock, fighthandle) == 1056);

// The two blocks lie back to back.
struct MatchBlocks {
    MatchState state;
    RulesBlock rules;
};
static_assert(sizeof(MatchBlocks) == 1808 + 1068);
static_assert(offsetof(MatchBlocks, rules) == 1808);

extern MatchBlocks g_MatchBlocks;
inline MatchState& MATCH() {
    return g_MatchBlocks.state;
}
inline RulesBlock& RULES() {
    return g_MatchBlocks.rules;
}

// The replay clock copy (8 bytes, submitted as recorded).
struct ClockReplayRecord {
    std::int16_t secondsleft;
    std::int16_t ticksleft;
    std::int16_t periodlength;
    std::int16_t pad;
};
static_assert(sizeof(ClockReplayRecord) == 8);

// Next to the blocks.
struct MatchSideState {
    std::int16_t lasttouch = -1; // actor handle 0..46, -1 none
    std::int16_t lasttouchx = 0; // quarter inches
    std::int16_t lasttouchz = 0;
    // The possession code pair: 4 taken, 3 saved, 5 passed, 6 or 0 released
    // by a shot; the carrier's handle is the puck's.
    std::int16_t puckowner = 0;
    std::int16_t previousowner = 0;
    std::int32_t injurystoppage = 0; // 0 none, 1..3
    std::uint8_t injuries = 0;       // 1 once a player was injured; read by the league
    ClockReplayRecord replay = {};
    std::int32_t replayprovider = 0; // handle of the "Clock" provider
};
extern MatchSideState g_MatchSide;

// The puck possession tracker.
class CPuckPossession {
public:
    void Reset();
    // A skater (handle 0..40) takes the puck.
    void OnReceived(Skater* skater);
    // The carrier's puck-control meter; 0 without a carrier.
    float GetControl() const;
    // Per tick while carried: counters, refill and the opponents' pressure.
    void Update();
    // Takes amount off the meter; below 0 the carrier loses the puck.
    void ReduceControl(float amount);
    // A hit of the given kind (0..11) on the carrier's control.
    void ApplyHit(int kind);

    std::int32_t carrier = -1; // skater handle, -1 none
    std::int32_t frameswithpuck = 0;
    std::int32_t runframes = 0;
    std::int32_t team = -1; // the team in possession, -1 none
};
extern CPuckPossession g_PuckPossession;

void MATCHSTATE_Reset();
// At the match's end: last touch, possession codes and the possession
// tracker as the process started with them, so a next match starts as the
// first did.
void MATCHSTATE_Release();

bool GAME_IsPlayStopped();
bool GAME_IsPlayLive();
void GAME_SetStoppage();
void GAME_ClearStoppage();
bool GAME_IsStoppageFlagSet();
bool GAME_IsShootout();
int GAME_GetEndsFlag();
void GAME_SetRulePlayer(std::int32_t handle);
std::int32_t GAME_GetRulePlayer();
void GAME_SetShooter(std::int32_t handle);
std::int32_t GAME_GetShooter();
void GAME_SetInjuryStoppage(std::int32_t kind);
std::int32_t GAME_GetInjuryStoppage();
std::int32_t SHOOTOUT_GetAttemptCount();
void SHOOTOUT_SetAttemptCount(std::int32_t n);
void SHOOTOUT_NextAttempt();
void SHOOTOUT_SetSide(std::int32_t side);
std::int32_t SHOOTOUT_GetSide();
std::int32_t FIGHT_GetCount();
void FIGHT_IncCount();
void FIGHT_ResetCount();
std::int32_t GAME_GetFightHandle(int side);
void GAME_SetFightHandle(int side, std::int32_t value);
void GAME_IncShotCounter();
std::int32_t GAME_GetShotCounter();
void GAME_RecordLastTouch(const Skater* actor);
void GAME_ClearLastTouch(); // nobody has touched the puck
std::int32_t GAME_GetLastTouchHandle();
// The possession code, kept with the previous one in the match and the puck;
// -2 without a puck.
void GAME_SetPuckOwner(std::int32_t code);
std::int32_t GAME_GetPuckOwner();
