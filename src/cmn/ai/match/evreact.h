// The match's own reactions to its events: sounds, crowd, music, overlays,
// announcer lines, team emotions, game-log lines and a few statistics. The
// handlers are subscribed with the rest of the match's table at gameplay
// start; presentation draws come from the program-wide generator (RAND_Next),
// never from the match's own.
#pragma once

#include "cmn/ai/events/shotevent.h"

#include <cstddef>
#include <cstdint>

struct MatchEvent;

// The reactions tell presentation through cues (cmn/ai/events/cues.h), ask
// it through the match's presentation interface (cmn/ai/presentation.h) and
// call the AI's and the statistics' own operations.

// The counters the reactions keep (zone watch, chant timer, check throttle)
// back to their start; done when the match's subscriptions are made.
void EVREACT_Reset();

// One subscription of the match's table.
struct ReactionSubscription {
    std::int32_t id;
    void (*callback)(const MatchEvent* event);
};
// The reactions in the order the table subscribes them, per id.
const ReactionSubscription* EVREACT_Subscriptions(std::int32_t* count);

// The puck's speed in miles per hour, truncated.
std::int32_t EVREACT_PuckMph();
// Sound 77 at the puck; called by the puck code.
void EVREACT_PlayPuckSound77();
// The one-shot announcement task: speaks line 0x8008 once both stream
// channels 1 and 2 are idle, then removes itself.
std::int32_t EVREACT_RuleAnnounceTask(std::int32_t argument, std::int32_t lateness);

// bank << 24 | (index & 0xFF) << 16 | (sample & 0xFFFF)
constexpr std::uint32_t SPEECH_makeid(std::uint32_t bank, std::uint32_t index,
                                      std::uint32_t sample) {
    return bank << 24 | (index & 0xFFu) << 16 | (sample & 0xFFFFu);
}
// The rule-event announcer lines 0x8000..0x8008; the value is passed only to
// the lines that speak one.
void PBP_RuleSpeech(std::int32_t line, std::int32_t value);
void PBP_AnnounceRuleEvent(std::int32_t line, std::int32_t value);
