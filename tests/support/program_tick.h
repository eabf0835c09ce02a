// Runs a match-flow test on the program's own simulation tick. Gameplay is
// started as the program starts it (the match's subscriptions, the match
// state reset, the fight, stream hold and lesson manager made, the
// controller assignment loaded from the set-up, the match seeded from the
// set-up, which takes the world's seed), and each tick is the loop's.
// Snapshots are the world's stand-in (a restore brings nothing back but the
// next period, then sets the match up again as the program's restore does:
// the actors re-set and the on-ice players dressed at their face-off spots)
// unless the world uses the program's (UseMilestones).
//
// The world gets the program's content (support/ai_content.h) unless it
// brought animations of its own, so the players and the referee play every
// face-off as in a match. Between ticks the fake does what the menus, the
// periods and the stoppages would: an intermission or menu pause ends at
// once; a period lasts the world's periodseconds when it sets them; the
// world's scripted stoppages are whistled, and a shoot-out attempt is over
// after the world's missticks unless a scripted goal ends it. The world's
// pertick runs last, as the tick's commands and animations.
#pragma once

#include "support/ai_world.h"

#include <cstdint>

class ProgramTick {
public:
    explicit ProgramTick(FakeAIWorld& world); // starts gameplay
    ~ProgramTick();                           // stops it
    ProgramTick(const ProgramTick&) = delete;
    ProgramTick& operator=(const ProgramTick&) = delete;

    void Tick();
    void RunTicks(int n);
    // Ticks until the game state is state (or limit ticks pass); true when reached.
    bool RunUntilState(int state, int limit = 200000);

private:
    void Whistle();
    FakeAIWorld& m_world;
    std::int32_t m_period = -2;
};
