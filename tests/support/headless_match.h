// Headless matches played in a test: the run most tests make (unpaced, one
// seed, a tick cap, a generated set-up), and a way for a test's observer to
// end the run once it has seen what it came for, so that a scenario the
// match reaches at no fixed tick can be waited for under a generous cap.
#pragma once

#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/loop/headless.h"

#include <cstdint>
#include <memory>

namespace testsupport {

// The generated set-up for `seed` (optionally one period, at `level`);
// null when the executor refuses it.
std::shared_ptr<GameData> GeneratedSetup(std::uint32_t seed, bool onePeriod = false,
                                         std::int32_t level = 2, std::int32_t lineChanges = 1);

// An unpaced run of `setup` with the match seeded by `seed`, quit after
// `maxTicks` ticks.
HeadlessRun UnpacedRun(std::shared_ptr<const GameData> setup, std::uint32_t seed,
                       std::uint32_t maxTicks);

// From an observer's TickDone: the run ends after this tick through the
// in-game quit, as the runner leaves at game over. The tick just played is
// the last one hashed; the match is not changed.
void EndHeadlessRun();

} // namespace testsupport
