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
    EV_GAME_START = 19,        // the match's start, and a snapshot restore
    EV_STOPPAGE_REACTION = 20, // raised inside the stoppage-state reaction
    EV_SHOT_SAVED = 21,        // a shot on goal; payload: ShotOnGoalEvent (8 bytes)
    EV_GOAL = 22,              // payload: the goal record (100 bytes)
    EV_CLOCK_COUNTDOWN = 23,   // period, seconds left: each second of the last two minutes
    EV_PLAY_AFTER_GOAL = 24,   // play resumes after a goal
    EV_STOPPAGE_SUMMARY = 25,  // payload: StoppageSummary (36 bytes)
    EV_LINE_CHANGE = 27,
    EV_QUICK_SHOT = 28,       // the shooter's handle: a shot soon after a team-mate's pass
    EV_PASS_RECEIVED = 29,    // payload: PassReceivedEvent (21 bytes)
    EV_PASS_LOST = 30,        // payload: PassLostEvent (5 bytes)
    EV_PASS_INTERCEPTED = 31, // taker, passer
    EV_PERIOD_FACEOFF = 32,   // period, periods played
    EV_PLAYER_SOUND =
        34, // the puck taken without a pass: taker, two possession bytes, previous carrier
    EV_ICING_TOUCH = 35, // the touching player, -1 none
    EV_EVENT36 = 36,
    EV_EVENT37 = 37,
    EV_CHANT = 39,
    EV_EVENT40 = 40,
    EV_PUCK_HIT = 41,
    EV_PUCK_IMPACT = 42,
    EV_GOALIE_ANNOUNCE = 44, // the goalie's identifier
    EV_INJURY = 45,          // payload: the injury record (68 bytes)
    EV_INFRACTION = 47,      // player, reason, flags
    EV_STOPPAGE_CALL = 48,   // player, rule
    EV_PENALTY = 49,         // payload: the penalty record (72 bytes)
    EV_PENALTY_CALLED = 50,  // reason
    EV_PERIOD_END = 53,      // payload: {period-end decision, period}
    EV_GAME_TIED = 54,
    EV_GAME_DECIDED = 55,
    EV_PASS = 56,         // payload: PassEvent (8 bytes)
    EV_PUCK_CONTACT = 57, // payload: 52 bytes
    EV_EVENT59 = 59,
    EV_EVENT60 = 60,
    EV_OFFSIDE_RAISED = 62,
    EV_OFFSIDE_CLEARED = 63,
    EV_ICING_PENDING = 64,
    EV_ICING_CLEARED = 65,
    EV_DEFENDER_BEATEN = 66, // deker, defender, 3 a person's deke or 1 the computer's, 0
    EV_FIGHT_STARTED = 67,
    EV_FIGHT_PAIR = 68,   // fighter, fighter, fights so far
    EV_FIGHT_RESULT = 69, // payload: the fight result (28 bytes)
    EV_EVENT71 = 71,
    EV_CLOCK_SECOND_END = 78, // the period clock's ticks reached 0
    EV_SECOND = 81,
    EV_ZONE_WATCH = 82,
    EV_EVENT83 = 83,
    EV_STOPPAGE_STATE = 86, // the stoppage reason
    EV_PLAY_LIVE = 87,
    EV_SAVE = 88,          // payload: SaveEvent (20 bytes)
    EV_GAME_END_HELD = 89, // the game ended without a league end
    EV_HIT = 90,           // payload: the hit record (40 bytes)
    EV_POKE_CHECK = 91,    // payload; argument 1 of 0 or 1 for a clean poke
    EV_EVENT93 = 93,
    EV_EVENT95 = 95,
    EV_MINUTE = 96, // the clock passed a full minute
    EV_EVENT97 = 97,
    EV_EVENT98 = 98,
    EV_EVENT99 = 99,
    EV_STORY_PERMITTED = 100,
    EV_LEAGUE_END = 102,
    EV_STORY_CUE = 103,        // team or player, cue, detail
    EV_PERIOD_SUMMARY = 104,   // payload: PeriodSummary (20 bytes)
    EV_GOALIE_CHANGE = 106,    // payload: GoalieChangeRecord (12 bytes)
    EV_SHOOTOUT_ATTEMPT = 107, // payload: ShootoutAttemptRecord (6 bytes)
    EV_PENALTY_AWARD = 108,    // payload: 2 bytes
    EV_STARS = 109,            // payload: StarsRecord (24 bytes)
    EV_PERIOD_RESUME = 110,    // period, periods played
};
