// The play-by-play handlers' memory shared between the live-play, game-flow
// and announcer handlers (module globals of the commentary, never match
// state). Times are platform ticks unless named match time.
#pragma once

#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"

#include <cstdint>
#include <initializer_list>

struct PbpMemory {
    // Passes.
    std::int32_t lastPasser = -1;
    std::int32_t lastPassTime = 0; // the pass line's time + 150
    bool returnFlag = false;
    std::int32_t classStyle = 0;
    std::int32_t passStyle = 1;
    std::int32_t line0Time = -100000;
    std::int32_t lastLostArg3 = -1;
    // Line 247.
    std::int32_t carrier = -1;
    std::int32_t carrierSince = 0; // match time
    std::int32_t line247Time = -100000;
    std::int32_t line247Code = 0;
    // Saves and loose pucks.
    std::int32_t saveTime = -100000;
    std::int32_t looseTime = -100000;
    std::int32_t event59Time = -100000;
    std::int32_t event90Time = -100000;
    std::int32_t event66Time = -100000; // match time
    std::int32_t event31Time = -100000;
    std::int32_t clockMarkTime = -100000;
    // Line-change codes by team; -1 none said.
    std::int32_t lineCode[2] = {-1, -1};
    // Game flow.
    bool recap = false;
    GoalRecord goal{}; // the last goal's record
    bool goalSaved = false;
    std::int32_t lastGoalTime = 0;         // 0: cleared
    std::int32_t storyLineTime = 0;        // 0: cleared
    std::int32_t stoppage62Time = -100000; // match time
    std::int32_t stoppage1213Time = 0;     // 0: cleared
    std::int32_t faceoffTime = -100000;
    bool faceoffFlag = false; // the next event 34 is skipped
    bool fightFlag = false;
    std::int32_t skaters[2] = {5, 5}; // remembered at a stoppage with penalties
    bool strengthPending = false;     // a penalty summary was said: the next draw tells strength
    std::int32_t recapKind = 0;
    std::int32_t event52Time = -100000; // match time
    // The shot lines said later (events 41 and 42): the player, his speech
    // id, his team's, the value and the play context of the event; player
    // -1 none.
    struct LaterShot {
        std::int32_t player = -1;
        std::int32_t id = -1;
        std::int32_t team = -1;
        std::int32_t value = 0;
        std::int32_t ctx = 0;
    } later[2];
};
PbpMemory& PBP_Memory();

namespace pbp {
std::int32_t Now(); // platform ticks
bool Colour();      // colour commentary on
bool HoldActive();  // the stream hold holds the commentary back
bool Stopped();     // play stopped
void Say(std::int32_t line, std::initializer_list<std::int32_t> args);
void SpeakNow();
void Flush();
// The event's four argument words, or null.
const std::int32_t* Args(const MatchEvent* e);
// The event's payload as a record, or null.
template <class T> const T* Payload(const MatchEvent* e) {
    return e ? static_cast<const T*>(e->args) : nullptr;
}
std::int32_t TeamOf(std::int32_t handle); // 0 or 1, -1 for no player handle
std::int32_t Goals(int team);             // 0 for no team
std::int32_t SkatersOnIce(int team);      // 0 for no team
} // namespace pbp
