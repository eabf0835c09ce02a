// The stories file ("stories.st2", little-endian 32-bit words): a count of
// stories, each a header {id, 64-byte name, state count} followed by its
// states {global state number, 64-byte name, state word, trigger count},
// each followed by its triggers {event, target, visit threshold, cue A (4
// words), cue B (4 words), story cue}. The file comes from disk: every count
// is checked against the capacities and the bytes actually there, and a
// trigger may only lead to a state of its own story (the visit counters are
// per story), so a refused file leaves no story running.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::int32_t STORY_MAXSTORIES = 23;
constexpr std::int32_t STORY_MAXSTATES = 172;
constexpr std::int32_t STORY_MAXTRIGGERS = 390;

constexpr std::size_t STORY_STORYHEAD = 72;
constexpr std::size_t STORY_STATEHEAD = 76;
constexpr std::size_t STORY_TRIGGERSIZE = 48;

// A pending presentation cue's parameters; priority 0 or less queues nothing,
// replay type -1 pins no clip.
struct StoryCueParams {
    std::int16_t priority = 0;
    std::int16_t kind = 0;
    std::int16_t value = 0;
    std::int16_t replaytype = -1;
};

struct StoryTrigger {
    std::int32_t event = 0;     // story event; 0 taken at once on entering the state
    std::int16_t target = -1;   // global state number; negative: stay, only the cue fires
    std::int16_t threshold = 0; // fires when the state was entered more often than this
    std::int16_t storycue = 0;  // fired after the transition; 0 or less none
    StoryCueParams cueA, cueB;  // for the play list and the carried list
};

struct StoryState {
    std::int16_t id = 0; // its position among all states of the file
    std::int16_t story = 0;
    std::int16_t firsttrigger = 0;
    std::int16_t triggercount = 0;
    std::int32_t word = 0; // kept, unused
};

struct Story {
    std::int32_t id = 0;
    std::int16_t statecount = 0;
    std::int16_t firststate = 0;
};

struct StoryData {
    std::vector<Story> stories;
    std::vector<StoryState> states;
    std::vector<StoryTrigger> triggers;

    bool Empty() const { return stories.empty(); }
    void Clear();
};

// Parses a whole file image; false (and `out` empty) for anything that does
// not fit the format or the capacities.
bool STORY_ParseFile(const std::uint8_t* data, std::size_t size, StoryData* out);
