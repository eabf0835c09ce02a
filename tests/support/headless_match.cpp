/*
 * Prepares the input of a headless match and lets a test stop one early. GeneratedSetup makes the
 * set-up that UnpacedRun puts into a run description; EndHeadlessRun acts later, while that run is
 * being played.
 */
#include "support/headless_match.h"

#include "cmn/ai/match/quit.h"
#include "setupgen/setupgen.h"

#include <utility>

namespace testsupport {

std::shared_ptr<GameData> GeneratedSetup(std::uint32_t seed, bool onePeriod, std::int32_t level,
                                         std::int32_t lineChanges) {
    SetupGenOptions options;
    options.seed = seed;
    options.onePeriod = onePeriod;
    options.level = level;
    options.lineChanges = lineChanges;
    auto setup = std::make_shared<GameData>();
    if (!SETUPGEN_Fill(setup.get(), options))
        return nullptr;
    return setup;
}

HeadlessRun UnpacedRun(std::shared_ptr<const GameData> setup, std::uint32_t seed,
                       std::uint32_t maxTicks) {
    HeadlessRun run;
    run.unpaced = true;
    run.seed = seed;
    run.maxTicks = maxTicks;
    run.setup = std::move(setup);
    return run;
}

void EndHeadlessRun() {
    // A quit already requested keeps its own code; 2 is set only when there is none.
    if (GAMEFLOW_GetQuit() == 0)
        GAMEFLOW_SetQuit(2);
}

} // namespace testsupport
