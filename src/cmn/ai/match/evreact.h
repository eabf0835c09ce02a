// The match's own reactions to its events: sounds, crowd, music, overlays,
// announcer lines, team emotions, game-log lines and a few statistics. The
// handlers are subscribed with the rest of the match's table at gameplay
// start. Their draws (chants, crowd, announcements) come from a classic
// generator of their own, seeded from the match's set-up and held in the
// snapshot with their counters: never the program-wide one, which the
// cameras and scripts of one peer's display may draw from, and never the
// gameplay generator, whose sequence would then depend on what the
// reactions decide.
#pragma once

#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/events/soundcue.h"
#include "lib/sound/speech.h" // SPEECH_makeid

#include <cstddef>
#include <cstdint>

struct MatchEvent;

// The reactions tell presentation through cues (cmn/ai/events/cues.h), ask
// it through the match's presentation interface (cmn/ai/presentation.h) and
// call the AI's and the statistics' own operations.

// The counters of the reactions, a record of every snapshot and so of the
// in-game save: fixed-width fields, no padding left to chance.
struct ReactionState {
    std::int32_t zone = 0;        // the puck's last zone: 1, -1 or 0
    std::int32_t zonecalls = 0;   // zone-watch calls since it changed
    std::int32_t chantstart = 0;  // game-timer time the chant timer last restarted
    std::int32_t chantlength = 0; // seconds
    // 1 while a chant this code started has not stopped since. The match
    // keeps it itself: asking audio whether a chant plays would make the
    // draws below differ between peers with different audio.
    std::uint8_t chanting = 0;
    std::uint8_t checked = 0; // 1 once a check sound was played
    std::uint8_t spare[2] = {};
    std::int32_t lastcheck = 0;     // the check sound's game-timer time
    std::int32_t announcevalue = 0; // of the one-shot announcement
    std::uint32_t random = 1;       // the reactions' generator (RAND_NextFrom)
};
static_assert(sizeof(ReactionState) == 32);
// The reactions' counters: the chant timer and the generator decide draws
// that the match's future depends on.
ReactionState* EVREACT_State();
// Why counters read from a file cannot be played on (a flag that is neither
// 0 nor 1, a zone or a chant length out of range, a negative count or time),
// or null when they can.
const char* EVREACT_StateFault(const ReactionState& state);

// The counters the reactions keep (zone watch, chant timer, check throttle)
// back to their start and their generator seeded from the set-up's seed;
// done when the match's subscriptions are made.
void EVREACT_Reset();

// One subscription of the match's table.
struct ReactionSubscription {
    std::int32_t id;
    void (*callback)(const MatchEvent* event);
};
// The reactions in the order the table subscribes them, per id.
const ReactionSubscription* EVREACT_Subscriptions(std::int32_t* count);

// EVREACT_PuckMph and EVREACT_PlayPuckSound77 sit with the sound cues
// (events/soundcue.h): the goalie's save posts one too.
// The one-shot announcement task: speaks line 0x8008 once both stream
// channels 1 and 2 are idle, then removes itself.
std::int32_t EVREACT_RuleAnnounceTask(std::int32_t argument, std::int32_t lateness);

// The rule-event announcer lines 0x8000..0x8008; the value is passed only to
// the lines that speak one.
void PBP_RuleSpeech(std::int32_t line, std::int32_t value);
void PBP_AnnounceRuleEvent(std::int32_t line, std::int32_t value);
