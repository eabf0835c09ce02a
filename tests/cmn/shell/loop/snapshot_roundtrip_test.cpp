// The whole match state saved and restored in live play, through the program's
// own tick in this process: after the restore the match plays the same ticks
// again, hash for hash and draw for draw, in open play, at a stoppage and at a
// face-off, for several seeds.
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/loop/headless.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/platform/core/namedfunctions.h"

#include "headless_tree.h"
#include "matchdriver.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kSpan = 90; // ticks played after the save, then again

// Where a save is made: the first tick at or after `from` in one of the
// states, when `also` holds (when given).
struct Moment {
    const char* name;
    std::uint32_t from;
    std::vector<std::int32_t> states;
    bool (*also)() = nullptr;
};

bool BodyCheckUnderWay() {
    for (int h = 0; h < AI_SKATER_HANDLES; ++h)
        if (const SAIControl* c = AI_GetControlRecord(h); c && (c->flags & AICTL_BODY_CHECK))
            return true;
    return false;
}

// A callback the whole-state walk cannot name comes back as none.
std::int32_t UnnamedCallbacks() {
    return CNamedFunctions<AIMoveCallback>::Unnamed() + CNamedFunctions<AnimCallback>::Unnamed();
}

// At each moment in turn: saves the whole state, records the next kSpan
// ticks' state hashes and gameplay draws, restores the save and records the
// replayed ticks. The restore is the one write, as a replay's rewind or a
// lockstep resync will make it.
class RoundTrip final : public HeadlessObserver {
public:
    explicit RoundTrip(std::vector<Moment> moments) : m_moments(std::move(moments)) {}

    void TickDone(std::uint32_t) override {
        ++m_ticks;
        CMilestone* milestone = CMilestone::Get();
        if (!milestone || m_next >= m_moments.size())
            return;
        const std::uint32_t draws = AIUTIL_GetRandomCalls();
        const std::uint32_t drawn = draws - m_lastDraws;
        m_lastDraws = draws;
        const Moment& at = m_moments[m_next];
        switch (m_phase) {
        case Phase::Waiting:
            if (m_ticks >= at.from && IsOneOf(GAMESTATE_Get(), at.states) &&
                (!at.also || at.also())) {
                m_saved = std::make_unique<CStateVisitor>(MILESTONE_WHOLESIZE, MILESTONE_WHOLE);
                milestone->SaveWhole(m_saved.get());
                m_first.clear();
                m_phase = Phase::Recording;
            }
            break;
        case Phase::Recording:
            m_first.push_back({HEADLESS_StateHash(), drawn});
            if (m_first.size() == kSpan) {
                milestone->RestoreInPlay(m_saved.get());
                m_replayed.clear();
                m_phase = Phase::Replaying;
            }
            break;
        case Phase::Replaying:
            m_replayed.push_back({HEADLESS_StateHash(), drawn});
            if (m_replayed.size() == kSpan) {
                Result r{at.name, m_first.size(), kSpan};
                for (std::size_t i = 0; i < kSpan; ++i)
                    if (m_first[i].hash != m_replayed[i].hash ||
                        m_first[i].draws != m_replayed[i].draws) {
                        r.firstDifference = i;
                        break;
                    }
                r.overflowed = m_saved->Overflowed();
                m_results.push_back(r);
                m_phase = Phase::Waiting;
                ++m_next;
                m_saved.reset();
                if (m_next == m_moments.size())
                    testsupport::EndHeadlessRun(); // every moment is checked
            }
            break;
        }
    }

    struct Result {
        const char* name;
        std::size_t recorded;
        std::size_t firstDifference; // kSpan when the streams agree
        bool overflowed = false;
    };
    const std::vector<Result>& Results() const { return m_results; }

private:
    enum class Phase { Waiting, Recording, Replaying };
    struct Tick {
        std::uint64_t hash;
        std::uint32_t draws;
    };
    static bool IsOneOf(std::int32_t state, const std::vector<std::int32_t>& states) {
        for (std::int32_t s : states)
            if (s == state)
                return true;
        return false;
    }

    std::vector<Moment> m_moments;
    std::size_t m_next = 0;
    Phase m_phase = Phase::Waiting;
    std::uint32_t m_ticks = 0;
    std::uint32_t m_lastDraws = 0;
    std::unique_ptr<CStateVisitor> m_saved;
    std::vector<Tick> m_first, m_replayed;
    std::vector<Result> m_results;
};

// A seed, and whether the run waits for a body check.
struct Case {
    std::uint32_t seed;
    bool bodyCheck;
};

class SnapshotRoundTrip : public HeadlessTreeTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SnapshotRoundTrip, ARestoredMatchPlaysTheSameTicksAgain) {
    const auto setup = OnePeriodSetup(11);
    ASSERT_TRUE(setup);
    std::vector<Moment> moments = {
        {"open play", 400, {GAME_STATE_LIVE}},
        {"a stoppage", 0, {GAME_STATE_WHISTLE, GAME_STATE_STOPPAGE}},
        {"a face-off", 0, {GAME_STATE_FACEOFF_SETUP, GAME_STATE_FACEOFF_WAIT, GAME_STATE_FACEOFF}},
        {"open play again", 0, {GAME_STATE_LIVE}},
    };
    if (GetParam().bodyCheck)
        moments.push_back({"a body check", 0, {GAME_STATE_LIVE}, BodyCheckUnderWay});
    // Stoppages and body checks come at no fixed tick: each run ends once
    // every moment is checked, and a match whose period passes without one
    // of them hands over to the next seed of a few.
    const std::int32_t unnamed = UnnamedCallbacks();
    std::size_t reached = 0;
    for (std::uint32_t seed = GetParam().seed;
         seed < GetParam().seed + 300 && reached < moments.size(); seed += 100) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RoundTrip check(moments);
        PlayInTree(testsupport::UnpacedRun(setup, seed, 20000), &check);
        EXPECT_EQ(UnnamedCallbacks(), unnamed)
            << "the match played a callback the walk cannot name";
        for (const RoundTrip::Result& r : check.Results()) {
            EXPECT_FALSE(r.overflowed) << r.name;
            EXPECT_EQ(r.firstDifference, kSpan)
                << r.name << ": the replay parts from the first run " << r.firstDifference + 1
                << " ticks after the save";
        }
        reached = check.Results().size();
    }
    EXPECT_EQ(reached, moments.size()) << "no match reached every moment";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SnapshotRoundTrip,
                         ::testing::Values(Case{1, true}, Case{4, false}, Case{2, true},
                                           Case{13, true}, Case{3, true}));

} // namespace

namespace {

// Listens to every match event of a headless run; with `extra` it restores
// each face-off's snapshot once more just before the face-off's own restore,
// as a lockstep resync or a second load would.
class FaceoffRestores final : public HeadlessObserver {
public:
    explicit FaceoffRestores(bool extra) : m_extra(extra) {}
    void MatchStarted() override { recorder.Attach(); }
    void TickDone(std::uint32_t) override {
        const MatchState& m = MATCH();
        CMilestone* milestone = CMilestone::Get();
        // A restore at a period's end would start the period again.
        if (m_extra && milestone && GAMESTATE_Get() == GAME_STATE_FACEOFF &&
            MILESTONE_IsRestoreRequested() && !MILESTONE_IsTakeRequested() &&
            !(m.secondsleft == 0 && m.ticksleft == 0)) {
            milestone->RestoreLatest();
            ++restores;
        }
    }
    void MatchEnded() override { recorder.Detach(); }

    EventRecorder recorder;
    int restores = 0;

private:
    bool m_extra;
};

class FaceoffRestoreEvents : public HeadlessTreeTest,
                             public ::testing::WithParamInterface<std::uint32_t> {
protected:
    std::string Play(FaceoffRestores* observer, std::uint32_t seed) {
        const auto setup = testsupport::GeneratedSetup(5, true);
        EXPECT_TRUE(setup);
        if (!setup)
            return "";
        SHELL_SetHeadlessObserver(observer);
        std::filesystem::current_path(Tree());
        HeadlessRun run = testsupport::UnpacedRun(setup, seed, 7000);
        SHELL_PlayHeadless(run);
        std::filesystem::current_path(home);
        SHELL_SetHeadlessObserver(nullptr);
        return Untimed(observer->recorder.events);
    }
};

// The program's start dresses the line-ups; a second restore of every
// face-off's snapshot brings back all that the dressing set (the goalies
// that shot events name among it): the listeners hear the same match. The
// program's main routine starts once a process, so the plain run plays in a
// child process and hands its events back through a file.
TEST_P(FaceoffRestoreEvents, ASecondRestoreAtEachFaceoffTellsTheSame) {
    // Face-offs after the opening one come at no fixed tick: a run without a
    // second one hands over to the next seed of a few.
    int restores = 0;
    for (std::uint32_t seed = GetParam(); seed < GetParam() + 4 && restores < 2; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string plainfile = user / "plain.txt";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaceoffRestores plain(false);
            const std::string events = Play(&plain, seed);
            std::ofstream(plainfile, std::ios::binary) << events;
            _exit(events.empty() ? 3 : 0);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream in(plainfile, std::ios::binary);
        const std::string once((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());

        FaceoffRestores restored(true);
        const std::string twice = Play(&restored, seed);
        restores = restored.restores;
        EXPECT_NE(once.find("\n"), std::string::npos);
        EXPECT_EQ("", FirstDifference(once, twice));
    }
    EXPECT_GE(restores, 2) << "no run restored a face-off after the opening one";
}

INSTANTIATE_TEST_SUITE_P(Seeds, FaceoffRestoreEvents, ::testing::Values(2u));

} // namespace
