// Plays whole matches through the program's own start, tick and content (the
// players and the referee play every face-off), with the rest scripted from a
// seed: periods last a few clock seconds, goals go in through the net and
// shoot-out attempts score or miss as the seed says.
#pragma once

#include "support/ai_content.h"
#include "support/ai_world.h"

#include <cstdint>
#include <string>
#include <vector>

struct MatchPlan {
    std::uint32_t seed = 1;
    std::int32_t overtimemode = 2;
    std::int32_t periodseconds = 20;
    std::int32_t goals = 3; // goals to spread over the three periods
    // Shoot-out: the home side scores, the other misses; else the seed decides.
    bool onlyhomescores = false;
    // Restore the snapshot once more before a face-off's own restore, where
    // that restore does not start a period (each restore would start it).
    bool extrarestores = false;
    // Save to one slot and load it again before some face-offs' restores.
    bool saveandload = false;
    std::string savepath; // the slot's file
    std::int32_t maxticks = 20000;
};

struct MatchRun {
    std::vector<RecordedEvent> events;
    std::int32_t ticks = 0;
    bool over = false;
    std::int32_t score[2] = {0, 0};
    std::int32_t shootoutgoals[2] = {0, 0};
    std::int32_t endings = 0;  // events 54 and 55
    bool clockranback = false; // within one period
    std::string clockreport;   // where it did
    std::int32_t saves = 0, loads = 0, restores = 0;
    bool savefailed = false, loadfailed = false;
};

// Loads the program's content once (the figures' skeletons and banks, read
// only from then on) and plays each match on it from the program's own match
// start to its game end, which make and release everything a match changes.
// Made after anything that resets memory or the file system (a user folder).
class MatchDriver {
public:
    MatchDriver() = default;
    MatchDriver(const MatchDriver&) = delete;
    MatchDriver& operator=(const MatchDriver&) = delete;

    bool Loaded() const { return m_content.Loaded(); }
    MatchRun Play(const MatchPlan& plan);

private:
    AIContent m_content;
};

// The events as the listeners see them, one line each, without the game
// timer's time (a restore sets the timer back) and the story cues of a
// restore's dressing.
std::string Untimed(const std::vector<RecordedEvent>& events);
// The first line where two traces part, with its number; empty when equal.
std::string FirstDifference(const std::string& a, const std::string& b);
