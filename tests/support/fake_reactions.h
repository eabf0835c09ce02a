// Records what the match-event reactions tell audio, the crowd, overlays and
// the scene (their cues) and the per-minute statistics call (a least form),
// one line each in order; answers presentation's questions
// as the match's presentation interface. A positional sound's pan and
// distance volume are the position's x and z; an impact volume is value x
// 1000 + letter.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class FakeReactions {
public:
    FakeReactions();  // installs itself
    ~FakeReactions(); // and removes itself
    FakeReactions(const FakeReactions&) = delete;
    FakeReactions& operator=(const FakeReactions&) = delete;

    std::vector<std::string> calls;
    std::int32_t excitement = 0;
    bool chanting = false; // a chant cue sets it, a stop cue clears it
    std::set<std::int32_t> streamsplaying;
    bool presenting = false;
};
