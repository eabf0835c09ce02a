// A scriptable fake of the AI world for match-flow tests: resets the match
// state, the AI records and the settings, seeds the match's generator, starts
// the broadcaster and records every event it delivers. Its script is played
// by the program's own tick (support/program_tick.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MatchEvent;
class AIContent;

struct RecordedEvent {
    std::int32_t id;
    std::int32_t time;
    bool hasargs;
    std::vector<std::int32_t> args;    // broadcast form: the four arguments
    std::vector<std::uint8_t> payload; // payload form: the record's bytes
};

// Records every event 0..110 (subscribed last, so it sees each event after the
// match's own subscribers).
class EventRecorder {
public:
    void Attach();
    void Detach();
    void Clear() { events.clear(); }
    std::vector<std::int32_t> Ids() const;
    std::vector<const RecordedEvent*> Of(std::int32_t id) const;
    // One line per event: "id time a,b,c,d" or "id time #hexbytes" or "id time -".
    std::string Trace() const;

    std::vector<RecordedEvent> events;
    static std::int32_t PayloadSize(std::int32_t id); // 0: broadcast form
};

// One scripted stoppage of live play: after ticks of live play in the given
// period and count of periods played (-2 any), a whistle for reason; a goal
// (reason 9) counts for side first (-1 in a shoot-out: the shooting side).
struct ScriptedPlay {
    std::int32_t ticks;
    std::int32_t reason;
    std::int32_t side = -1;
    std::int32_t period = -2;
    std::int32_t periodsplayed = -2;
};

class FakeAIWorld {
public:
    explicit FakeAIWorld(std::uint32_t seed = 12345);
    ~FakeAIWorld();

    // From now on the match takes and restores real snapshots: a snapshot
    // manager is created, whose requests the program's tick serves.
    void UseMilestones();
    // From now on the players and the referee animate from the program's
    // content (support/ai_content.h): the program's tick runs every face-off
    // as in a match, with nothing scripted.
    void LoadContent();

    // The rules' view of the ice. Dresses both teams: goalie 18 / 38 in line
    // position 0, skaters team x 20 + 0..4 in positions 1..5 (the centre,
    // position 4, is skater 3) in the line records and the on-ice groups, five
    // skaters allowed each; the rink from the option word.
    void DressLineups();
    // Puts a skater at (x, z) with both skates there.
    void Place(int handle, float x, float z);
    void PlacePuck(float x, float z, float y = 0);
    // The puck code's touch of a loose puck: the rules see it first, then the
    // match's and the team's last-touch records are updated.
    void TouchPuck(int handle);

    EventRecorder recorder;
    std::deque<ScriptedPlay> plays; // taken in order in live play
    std::int32_t missticks = 20;    // an unscripted shoot-out attempt misses after these
    std::int32_t periodseconds = 0; // non-zero: every period starts with this many seconds
    bool autoresume = true;         // the intermission pause ends at the next tick
    std::vector<std::int32_t> pauserequests;
    std::int32_t snapshots = 0; // snapshot requests
    bool restorepending = false;
    std::int32_t resumelevel = 0;
    void (*pertick)() = nullptr; // run each tick before the simulation, as its commands
    bool milestones = false;
    std::unique_ptr<AIContent> content;
};

// The n-range draw of the match generator `ahead` draws from now, without
// taking any.
std::int32_t PeekMatchRandom(std::int32_t n, int ahead = 0);
// Seeds the match generator with the first seed for which test holds (a test
// failure when none below 200000 does).
void SeedMatchWhere(const std::function<bool()>& test);
