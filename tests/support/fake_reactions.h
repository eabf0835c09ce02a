// A recording fake of the audio, crowd, overlay, scene, AI and statistics
// calls that the match-event reactions make: one line per call. A positional
// sound's pan and distance volume are the position's x and z; an impact
// volume is value x 1000 + letter.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class FakeReactions {
public:
    FakeReactions();  // installs itself
    ~FakeReactions(); // and removes itself

    std::vector<std::string> calls;
    std::int32_t excitement = 0;
    bool chanting = false; // startchant sets it, stopchant clears it
    std::set<std::int32_t> streamsplaying;
    bool presenting = false;
    std::set<std::int32_t> elite;
};
