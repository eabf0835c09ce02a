// The match events' ids, shared by the senders and the subscribers. The
// values are the broadcaster's slots: they are behaviour (order of lists,
// recorded traces) and never change.
#pragma once

#include <cstdint>

enum MatchEventId : std::int32_t {
    EV_FACEOFF_LINEDUP = 0,  // payload: the face-off record (8 bytes)
    EV_FACEOFF_COMPLETE = 1, // payload: the face-off record (8 bytes)
    EV_DRAW_WON = 2,         // payload: the draw record (4 bytes)
    // The gameplay AI's player events (payload records); named by the
    // tutorial lesson that reads them, their only subscriber so far.
    EV_ACTOR_MOVE = 3,   // argument 1 is 1 for a skating move
    EV_ACTOR_SWITCH = 4, // the player switched to
    EV_ACTOR_PASS = 5,
    EV_ACTOR_CHECK = 6,
    EV_ACTOR_SHOT = 7,
    EV_ACTOR_POKE = 8,
    EV_STOPPING = 9,           // no raiser yet
    EV_PLAYER_SPIN = 10,       // argument 1: 1 left, 0 right
    EV_LESSON_TIP = 11,        // payload: the lesson step record (20 bytes)
    EV_LESSON_COMPLETION = 12, // payload: the completion record (16 bytes)
    EV_LESSON_HINT = 13,       // payload: the lesson step record (20 bytes)
    EV_PERIOD_START = 14,      // period, periods played
    EV_STORY_EVENT = 15,
    EV_PLAYER_DEKE = 16,
    EV_LIVE_SECOND_RULES = 18, // a live second with a rules record: its actor's handle, shoot-out
    EV_GAME_START = 19,        // the match's start, and a snapshot restore
    EV_STOPPAGE_REACTION = 20, // raised inside the stoppage-state reaction
    EV_SHOT_SAVED = 21,        // a shot on goal; payload: ShotOnGoalEvent (8 bytes)
    EV_GOAL = 22,              // payload: the goal record (100 bytes)
    EV_CLOCK_COUNTDOWN = 23,   // period, seconds left: each second of the last two minutes
    EV_PLAY_AFTER_GOAL = 24,   // play resumes after a goal
    EV_STOPPAGE_SUMMARY = 25,  // payload: StoppageSummary (36 bytes)
    EV_LINE_SET = 26,          // team, line, 1 in a shoot-out, 1 while play is live
    EV_LINE_CHANGE = 27,       // team, line, period, seconds left
    EV_QUICK_SHOT = 28,        // the shooter's handle: a shot soon after a team-mate's pass
    EV_PASS_RECEIVED = 29,     // payload: PassReceivedEvent (21 bytes)
    EV_PASS_LOST = 30,         // payload: PassLostEvent (5 bytes)
    EV_PASS_INTERCEPTED = 31,  // taker, passer
    EV_PERIOD_FACEOFF = 32,    // period, periods played
    EV_PLAYER_SOUND =
        34, // the puck taken without a pass: taker, two possession bytes, previous carrier
    EV_ICING_TOUCH = 35, // the touching player, -1 none
    EV_EVENT36 = 36,
    EV_EVENT37 = 37,
    EV_LONG_LOOSE_PUCK = 38, // the last toucher's team: the puck loose for long
    EV_CHANT = 39,
    EV_EVENT40 = 40,
    EV_PUCK_HIT = 41,
    EV_PUCK_IMPACT = 42,
    EV_GOALIE_PULLED = 43,   // team: a computer side pulls its goalie
    EV_GOALIE_ANNOUNCE = 44, // the goalie's identifier
    EV_INJURY = 45,          // payload: the injury record (68 bytes)
    EV_INFRACTION = 47,      // player, reason, flags
    EV_STOPPAGE_CALL = 48,   // player, rule
    EV_PENALTY = 49,         // payload: the penalty record (72 bytes)
    EV_PENALTY_CALLED = 50,  // reason
    EV_PENALTY_SECOND = 51,  // penalised player's handle, seconds left
    EV_SHOOTER_INTRO = 52,   // a penalty shot's shooter, the goalie he faces
    EV_PERIOD_END = 53,      // payload: {period-end decision, period}
    EV_GAME_TIED = 54,
    EV_GAME_DECIDED = 55,
    EV_PASS = 56,         // payload: PassEvent (8 bytes)
    EV_PUCK_CONTACT = 57, // payload: 52 bytes
    EV_SHOT_FLAGGED = 58, // the shooter's player id: a shot on goal with the shot's flag 4
    EV_EVENT59 = 59,
    EV_BOX_DOOR_OPEN = 60, // team: its penalty-box door opens, 3 s before release
    EV_OFFSIDE_RAISED = 62,
    EV_OFFSIDE_CLEARED = 63,
    EV_ICING_PENDING = 64,
    EV_ICING_CLEARED = 65,
    EV_DEFENDER_BEATEN = 66, // deker, defender, 3 a person's deke or 1 the computer's, 0
    EV_FIGHT_STARTED = 67,
    EV_FIGHT_PAIR = 68,   // fighter, fighter, fights so far
    EV_FIGHT_RESULT = 69, // payload: the fight result (28 bytes)
    EV_TEAM_RESTART = 70, // team: play restarted for it, energies restored
    EV_EVENT71 = 71,
    EV_PENALTY_LOG = 72,      // payload: the penalty log record
    EV_MAJOR_CONTINUES = 73,  // a running major's handle (team * 20 + slot) after a goal
    EV_NEXT_PENALTY = 74,     // handle: his waiting penalty starts after a goal
    EV_PENALTY_RETURN = 75,   // handle: back on the ice from the box
    EV_ADVANTAGE_CHANGE = 77, // team: the skaters allowed changed
    EV_CLOCK_SECOND_END = 78, // the period clock's ticks reached 0
    EV_LIVE_SECOND = 79,      // a second boundary in live play
    EV_DECISION_STEP = 80,    // the AI's decision step in live play
    EV_SECOND = 81,
    EV_ZONE_WATCH = 82,
    EV_EVENT83 = 83,
    EV_SHOOTOUT_GOAL = 84,  // payload: ShootoutGoalEvent (8 bytes)
    EV_SHOOTOUT_MISS = 85,  // no raiser yet
    EV_STOPPAGE_STATE = 86, // the stoppage reason
    EV_PLAY_LIVE = 87,
    EV_SAVE = 88,          // payload: SaveEvent (20 bytes)
    EV_GAME_END_HELD = 89, // the game ended without a league end
    EV_HIT = 90,           // payload: the hit record (40 bytes)
    EV_POKE_CHECK = 91,    // payload; argument 1 of 0 or 1 for a clean poke
    EV_EVENT93 = 93,
    EV_ZONE_ENTRY = 94, // the carrier team's code, a match byte
    EV_EVENT95 = 95,
    EV_MINUTE = 96, // the clock passed a full minute
    EV_EVENT97 = 97,
    EV_EVENT98 = 98,
    EV_BENCH_DOOR = 99, // 1 a bench door opens, 0 it closes
    EV_STORY_PERMITTED = 100,
    EV_LEAGUE_END = 102,
    EV_STORY_CUE = 103,        // team or player, cue, detail
    EV_PERIOD_SUMMARY = 104,   // payload: PeriodSummary (20 bytes)
    EV_LATE_GAME = 105,        // 0: seven minutes left in the third period
    EV_GOALIE_CHANGE = 106,    // payload: GoalieChangeRecord (12 bytes)
    EV_SHOOTOUT_ATTEMPT = 107, // payload: ShootoutAttemptRecord (6 bytes)
    EV_PENALTY_AWARD = 108,    // payload: 2 bytes
    EV_STARS = 109,            // payload: StarsRecord (24 bytes)
    EV_PERIOD_RESUME = 110,    // period, periods played
};
