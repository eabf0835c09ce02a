#include "matchdriver.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/match/choreoplay.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/goal.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/engine_start.h"
#include "cmn/shell/loop/gameplay.h"
#include "lib/platform/math/random.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint32_t Mix(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

struct Goal {
    std::int32_t period;
    std::int32_t second; // scored once the clock shows this many seconds or fewer
    std::int32_t side;
    bool done;
};

// The net that a goal for side goes into.
std::int32_t NetFor(int side) {
    for (int h = 44; h <= 45; ++h) {
        const bool positiveend = NET_Get(h)->position[2] > 0;
        const int team = (Coach::AttackDirection(COACH_Get(0)) == 1) == positiveend ? 0 : 1;
        if (team == side)
            return h;
    }
    return 44;
}

void Score(int side) {
    // The scoring player has the puck, as the puck code leaves it.
    const Coach* c = COACH_Get(side);
    PUCK_SetOwnerHandle(c->line[3]);
    GOAL_OnPuckInNet(NetFor(side));
    PUCK_SetOwnerHandle(-1);
}

// The program's start of a match on the loaded content: the set-up and the
// seeds as the front end and game start leave them, the match's own loading
// steps, then the director's gameplay start.
bool StartMatch(const MatchPlan& plan) {
    GAMEDATA_Reset(&g_GameData);
    GAMEEXEC_ResetManager();
    RAND_Seed(plan.seed);
    g_GameData.seed = plan.seed;
    g_GameData.optionWord = (g_GameData.optionWord & ~(7u << 19)) |
                            (static_cast<std::uint32_t>(plan.overtimemode) & 7u) << 19;
    SHELL_ConnectMatch();
    ENGINE_ResetFrameState();
    AIUTIL_SeedRandom();
    for (const char* step :
         {"Milestone", "g_ZRVTimer.ResetSimTimers", "AIARENA_SetRinkSize", "AI_InitObjects",
          "_InitLoop_Replay", "CLOCK_Init", "CHOREO_initialize"})
        if (!AIContent::RunStep(step)) {
            ADD_FAILURE() << "StartMatch - the step " << step << " failed";
            return false;
        }
    AITUNE_Init(g_GameData.sliders);
    ENGINE_InitGameplay();
    AIContent::RunStep("gReplay.Ready");
    // Full line-ups: the goalie, then skaters 0..5.
    for (int side = 0; side < 2; ++side) {
        Coach* c = COACH_Get(side);
        c->line[2] = side * 20 + 18;
        for (int slot = 1; slot < 7; ++slot)
            c->line[2 + slot] = side * 20 + slot - 1;
    }
    return true;
}

// The program's game end for what the match made: the actors and their
// machines go, and the records are back as the process started.
void EndMatch() {
    AI_DestroyStateMachines();
    ENGINE_StopGameplay();
    AI_ResetControlRecords();
    CHOREO_Release();
    CUE_Clear();
    SHELL_DisconnectMatch();
    GAMEFLOW_SetQuit(0);
}

} // namespace

MatchRun MatchDriver::Play(const MatchPlan& plan) {
    MatchRun run;
    if (!Loaded() || !StartMatch(plan)) {
        ADD_FAILURE() << "MatchDriver - no match without the program's content";
        EndMatch();
        return run;
    }
    std::vector<Goal> goals;
    for (int n = 0; n < plan.goals; ++n) {
        const std::uint32_t h = Mix(plan.seed, std::uint32_t(n));
        goals.push_back(Goal{std::int32_t(h % 3),
                             1 + std::int32_t((h >> 8) % std::uint32_t(plan.periodseconds - 2)),
                             std::int32_t((h >> 16) & 1), false});
    }
    EventRecorder recorder;
    recorder.Attach();
    std::int32_t liveticks = 0;
    std::int32_t faceoffs = 0;
    std::int32_t acted = -1; // the shoot-out attempt already played
    std::int32_t clockperiod = -2, clocksec = 0, clocktick = 0;
    for (; run.ticks < plan.maxticks && GAMESTATE_Get() != GAME_STATE_GAME_OVER; ++run.ticks) {
        MatchState& m = MATCH();
        if (m.period >= 0 && m.period != 255 && m.secondsleft > plan.periodseconds)
            m.secondsleft = plan.periodseconds;
        if (g_GameFlow.intermission == 1 && g_GameFlow.intermissionwait)
            GAMEFLOW_Resume(2);
        const std::int32_t state = GAMESTATE_Get();
        if (state == GAME_STATE_FACEOFF && MILESTONE_IsRestoreRequested() &&
            !MILESTONE_IsTakeRequested()) {
            // The face-off's own restore is due at the next tick (after the
            // snapshot of the stoppage, when that is still to be taken).
            CMilestone* milestone = CMilestone::Get();
            // Every third face-off from the first: each save syncs the disc.
            if (plan.saveandload && faceoffs++ % 3 == 0) {
                if (milestone->SaveGame(plan.savepath.c_str()))
                    ++run.saves;
                else
                    run.savefailed = true;
                if (milestone->LoadGame(plan.savepath.c_str())) {
                    ++run.loads;
                    // Loaded as into a new match: its clock and its
                    // reactions start again; the restore must set them.
                    g_ZRVTimer.ResetSimTimers();
                    EVREACT_Reset();
                } else {
                    run.loadfailed = true;
                }
            }
            if (plan.extrarestores && !(m.secondsleft == 0 && m.ticksleft == 0)) {
                milestone->RestoreLatest();
                ++run.restores;
            }
        }
        liveticks = state == GAME_STATE_LIVE ? liveticks + 1 : 0;
        if (state == GAME_STATE_LIVE && GAME_IsShootout()) {
            if (liveticks == 3 && acted != m.attempts) {
                acted = m.attempts;
                const bool scores =
                    plan.onlyhomescores
                        ? m.shootingside == 0
                        : (Mix(plan.seed ^ 0xA5u, std::uint32_t(m.attempts)) & 1) != 0;
                if (scores)
                    Score(m.shootingside);
                else
                    RULES_SignalInfraction(SKATER_Get(GAME_GetShooter()), RULE_ATTEMPT_OVER, 0);
            }
        } else if (state == GAME_STATE_LIVE && liveticks >= 3) {
            for (Goal& g : goals)
                if (!g.done && g.period == m.period && m.secondsleft <= g.second) {
                    g.done = true;
                    Score(g.side);
                    break;
                }
        }
        ENGINE_SimTick();
        const MatchState& after = MATCH();
        if (after.period == clockperiod && after.period != 255 &&
            (after.secondsleft > clocksec ||
             (after.secondsleft == clocksec && after.ticksleft > clocktick))) {
            run.clockranback = true;
            run.clockreport =
                "tick " + std::to_string(run.ticks) + " period " + std::to_string(after.period) +
                ": " + std::to_string(clocksec) + "." + std::to_string(clocktick) + " -> " +
                std::to_string(after.secondsleft) + "." + std::to_string(after.ticksleft);
        }
        clockperiod = after.period;
        clocksec = after.secondsleft;
        clocktick = after.ticksleft;
    }
    recorder.Detach();
    run.over = GAMESTATE_Get() == GAME_STATE_GAME_OVER;
    for (int side = 0; side < 2; ++side) {
        run.score[side] = COACH_Get(side)->score;
        run.shootoutgoals[side] = COACH_Get(side)->shootoutgoals;
    }
    run.events = std::move(recorder.events);
    for (const RecordedEvent& e : run.events)
        if (e.id == EV_GAME_TIED || e.id == EV_GAME_DECIDED)
            ++run.endings;
    EndMatch();
    return run;
}

// The events as the listeners see them, without the game timer's time: a
// restore sets the timer back to the snapshot's moment.
std::string Untimed(const std::vector<RecordedEvent>& events) {
    std::string out;
    for (const RecordedEvent& e : events) {
        // A restore dresses its line-ups again, each player with his story cue.
        if (e.id == 103 && e.args.size() > 1 && e.args[1] == 54)
            continue;
        out += std::to_string(e.id);
        for (std::int32_t a : e.args)
            out += "," + std::to_string(a);
        std::vector<std::uint8_t> bytes = e.payload;
        if (e.id == EV_GOAL && bytes.size() >= offsetof(GoalRecord, time) + 4)
            std::memset(bytes.data() + offsetof(GoalRecord, time), 0, 4);
        if (e.id == 84 && bytes.size() >= offsetof(ShootoutGoalEvent, time) + 4)
            std::memset(bytes.data() + offsetof(ShootoutGoalEvent, time), 0, 4);
        if ((e.id == EV_PUCK_HIT || e.id == EV_PUCK_IMPACT || e.id == EV_PUCK_CONTACT) &&
            bytes.size() >= offsetof(ShotEventRecord, time) + 4)
            std::memset(bytes.data() + offsetof(ShotEventRecord, time), 0, 4);
        // A save's style is drawn from the platform generator, which the
        // crowd and sound effects draw from too: what presentation did about
        // a restore moves it, and nothing in the match reads it.
        if (e.id == EV_SAVE && bytes.size() >= offsetof(SaveEvent, style) + 1)
            bytes[offsetof(SaveEvent, style)] = 0;
        out += " #";
        for (std::uint8_t b : bytes)
            out += std::to_string(b) + ".";
        out += "\n";
    }
    return out;
}

// The first line where two traces part, with its number; empty when equal.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::size_t at = 0, line = 1;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        line += a[at] == '\n';
        ++at;
    }
    if (at == a.size() && at == b.size())
        return "";
    const auto lineof = [](const std::string& s, std::size_t i) {
        const std::size_t from = s.rfind('\n', i == 0 ? 0 : i - 1);
        const std::size_t begin = from == std::string::npos || i == 0 ? 0 : from + 1;
        return s.substr(begin, s.find('\n', begin) - begin);
    };
    return "line " + std::to_string(line) + ": '" + lineof(a, at) + "' vs '" + lineof(b, at) + "'";
}
