// The match-event trace of a scripted match run through the program's own
// tick, compared with a stored trace: the wiring between the match flow, the
// AI and the loop must not change what the match tells its listeners.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/engine_start.h"
#include "cmn/shell/loop/gameplay.h"
#include "lib/platform/math/random.h"
#include "support/ai_content.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kExpected =
#include "cmn/shell/loop/matchtrace_expected.inc"
    ;

// What the script sets through the match's records between ticks (the
// face-offs are the players' and the referee's own): periods last sixty
// clock seconds, and goals in the first and second periods and in overtime
// and an icing are whistled, each at the first tick of live play from its
// own tick on.
void Script(int tick, std::int32_t* period, int* played) {
    MatchState& m = MATCH();
    if (m.period != *period && m.period >= 0 && m.period != 255) {
        *period = m.period;
        if (m.secondsleft > 60)
            m.secondsleft = 60;
    }
    const std::int32_t state = GAMESTATE_Get();
    // The intermission pause ends at once, as a player's resume would.
    if (g_GameFlow.intermission == 1 && g_GameFlow.intermissionwait)
        GAMEFLOW_Resume(2);
    if (state != GAME_STATE_LIVE)
        return;
    auto goal = [](int side) {
        ++COACH_Get(side)->score;
        GAMEFLOW_OnStoppage(9);
    };
    // From: the tick; side: the goal's (-1 the icing).
    constexpr struct { int from, side; } kPlays[] = {{120, 1}, {800, -1}, {1300, 0}, {3000, 1}};
    if (*played >= 4 || tick < kPlays[*played].from)
        return;
    const int side = kPlays[(*played)++].side;
    if (side < 0)
        GAMEFLOW_OnStoppage(2);
    else
        goal(side);
}

std::string RunScriptedMatch() {
    // The program's content: the players line up and the referee drops the puck.
    AIContent content;
    ZRVBC_Destroy();
    std::memset(&g_MatchBlocks, 0, sizeof g_MatchBlocks);
    AI_ResetWorld();
    GAMEDATA_Reset(&g_GameData);
    GAMEEXEC_ResetManager();
    g_GameFlow = GameFlowState();
    g_ZRVTimer.m_sim.SetTime(0);
    RAND_Seed(4242);
    g_GameData.seed = 4242;
    SHELL_ConnectMatch();
    CMilestone::Create();
    MILESTONE_ClearRequests();
    AIARENA_SetRinkSize();
    CTRLASSIGN_Init();
    CLOCK_Init();
    ENGINE_ResetFrameState();
    REPLAY_InitForMatch();
    REPLAY_Ready();
    AIUTIL_SeedRandom();
    // The director's step fills the tuning record before gameplay starts;
    // the flying puck takes its physics from it.
    AITUNE_Init(g_GameData.sliders);
    ENGINE_InitGameplay();
    EventRecorder recorder;
    recorder.Attach();
    std::int32_t period = -2;
    int played = 0;
    std::string trace;
    for (int tick = 0; tick < 12000 && GAMESTATE_Get() != GAME_STATE_GAME_OVER; ++tick) {
        Script(tick, &period, &played);
        const std::size_t before = recorder.events.size();
        ENGINE_SimTick();
        // One line per event: the tick, then the recorder's id, time and arguments.
        EventRecorder raised;
        raised.events.assign(recorder.events.begin() + std::ptrdiff_t(before),
                             recorder.events.end());
        const std::string lines = raised.Trace();
        std::size_t start = 0;
        while (start < lines.size()) {
            const std::size_t end = lines.find('\n', start);
            trace += std::to_string(tick) + ": " + lines.substr(start, end + 1 - start);
            start = end + 1;
        }
    }
    recorder.Detach();
    ENGINE_StopGameplay();
    SHELL_DisconnectMatch();
    GAMEFLOW_SetQuit(0);
    return trace;
}

TEST(MatchTrace, TheScriptedMatchTellsItsListenersWhatItAlwaysTold) {
    const std::string trace = RunScriptedMatch();
    // A change that is meant to change the match re-records the trace:
    // HOCKEY_MATCHTRACE_RECORD=<path of matchtrace_expected.inc>.
    if (const char* out = std::getenv("HOCKEY_MATCHTRACE_RECORD")) {
        if (FILE* f = std::fopen(out, "wb")) {
            std::fprintf(f, "R\"(%s)\"\n", trace.c_str());
            std::fclose(f);
        } else {
            ADD_FAILURE() << "cannot write " << out;
        }
    }
    // The match reached its end through the program's tick.
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_GAME_OVER);
    EXPECT_EQ(trace, kExpected);
}

} // namespace
