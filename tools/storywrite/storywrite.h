// Writer of the stories file ("stories.st2"): the stories as the engine reads
// them, every field a little-endian 32-bit word and every name padded to 64
// bytes. A state's number is its position among all states of the file,
// counted by the writer; a trigger names its target by that number.
#pragma once

#include "bytewrite/bytewrite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace storywrite {

struct CueSpec {
    std::int32_t priority = 0, kind = 0, value = 0, replaytype = -1;
};

struct TriggerSpec {
    std::int32_t event = 0;     // 0: taken at once when the state is entered
    std::int32_t target = -1;   // global state number, negative stays
    std::int32_t threshold = 0; // visits the state must exceed
    CueSpec cueA, cueB;
    std::int32_t storycue = 0;
};

struct StateSpec {
    std::string name = "state";
    std::int32_t word = 0;
    std::vector<TriggerSpec> triggers;
};

struct StorySpec {
    std::int32_t id = 0;
    std::string name = "story";
    std::vector<StateSpec> states;
};

bytewrite::Bytes WriteStories(const std::vector<StorySpec>& stories);

// The stories a match tells (of our own invention), indexed as the
// storyteller starts them: story n is at position n with id n.
std::vector<StorySpec> GameStories();

} // namespace storywrite
