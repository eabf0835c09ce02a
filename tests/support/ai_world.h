// A scriptable fake of the AI world for match-flow tests: resets the match
// state, the AI records and the settings, seeds the match's generator, starts
// the broadcaster and records every event it delivers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MatchEvent;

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

class FakeAIWorld {
public:
    explicit FakeAIWorld(std::uint32_t seed = 12345);
    ~FakeAIWorld();

    // One simulation tick as the frame runs it: the period clock in live play,
    // the game state, the game timer.
    void Tick();
    void RunTicks(int n);
    // Ticks until the game state is state (or limit ticks pass); true when reached.
    bool RunUntilState(int state, int limit = 100000);

    EventRecorder recorder;
};
