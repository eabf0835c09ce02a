// An automatic replay in the real program, headless: the recorded stretch is
// pinned and played back through the actors' replay controllers by the
// program's own frames, and the match goes on exactly where it stopped.
#include "cmn/ai/core/onice.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/choreoplay.h"
#include "cmn/render_zqgl/modelman.h"
#include "cmn/replay/actorctrl.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/replay.h"
#include "cmn/replay/transition.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/headless.h"
#include "lib/anim/player_part.h"
#include "setupgen/setupgen.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// What a provider of the test's own, registered after the match's, sees of
// each replay: it records a mark every tick and is handed it back after the
// choreography has played the same frame.
struct ReplayProbe {
    std::int32_t starts = 0, ends = 0, plays = 0;
    std::int32_t playsReplaying = 0; // the choreography drives the figures
    std::int32_t playsAttached = 0;  // the skater's controller holds its trajectory
    std::int32_t moved = 0;          // the skater stood away from his live place
    CFVector4 live{};                // the skater's place when the replay began
    bool restored = true;            // every replay's end put the skater back
    // The skater watched: the first of the home side's on the ice when the
    // replay began (one who sat on the bench through the stretch would not move).
    std::int32_t handle = 0;
};
ReplayProbe gProbe;
DataProvider* gProbeProvider = nullptr;

void ProbeRecord() {
    const std::int32_t mark = 1;
    gProbeProvider->Submit(&mark, sizeof mark, 0);
}

void ProbePlay(const ReplayPlaybackInfo*) {
    ++gProbe.plays;
    gProbe.playsReplaying += CHOREO_IsReplaying();
    const CReplayActorController* c = REPLAY_ActorController(gProbe.handle);
    const CTrajectory* t = PLAYERANIM_GetTrajectory(gProbe.handle);
    gProbe.playsAttached += t && c && c->Attached() && c->trajectory == t;
    if (t)
        gProbe.moved += t->p.x != gProbe.live.x || t->p.z != gProbe.live.z;
}

// The providers are told in registration order: the probe hears of a replay
// after the choreography and the controllers took the figures, and of its
// end after they gave them back.
void ProbeNotify(std::int32_t mode) {
    if (mode == 5)
        for (int entry = 1; entry < 6; ++entry)
            if (const std::int32_t h = AI_OnIce().current[entry]; h >= 0 && h < 18) {
                gProbe.handle = h;
                break;
            }
    const CTrajectory* t = PLAYERANIM_GetTrajectory(gProbe.handle);
    if (mode == 5) {
        ++gProbe.starts;
        if (t)
            gProbe.live = t->p;
    } else if (mode == 1) {
        ++gProbe.ends;
        if (t && (t->p.x != gProbe.live.x || t->p.z != gProbe.live.z))
            gProbe.restored = false;
    }
}

class ReplayWatch final : public HeadlessObserver {
public:
    void MatchStarted() override {
        gProbe = ReplayProbe();
        gProbeProvider =
            CReplay::Providers().AddProvider(ProbeRecord, ProbePlay, ProbeNotify, "Probe");
    }
    void TickDone(std::uint32_t) override {
        ++ticks;
        live = live && CReplay::GetMode() == 1 && !CHOREO_IsReplaying();
        livePlay = GAMESTATE_Get() == GAME_STATE_LIVE ? livePlay + 1 : 0;
        CAutoReplayDirector& director = CAutoReplayDirector::Get();
        // Once, from kReplayFrom, in open play that has gone on for the
        // whole pinned stretch and more, so that the figures move in it.
        if (replayAt == 0 && ticks >= kReplayFrom && livePlay >= kLiveBefore && !director.waiting &&
            !director.request) {
            replayAt = ticks;
            // The director's part at a goal and its stoppage, asked of it
            // here in open play (goals are rare in a short match): the last
            // seconds pinned, then replayed from the scorer's view.
            const std::int32_t now = g_ZRVTimer.m_sim.GetRaw();
            director.clip = CReplay::PinClip(now - CAutoReplayDirector::kBefore,
                                             now + CAutoReplayDirector::kAfter, nullptr, 1,
                                             CAutoReplayDirector::kGrowth);
            director.goalTime = now;
            director.scorer = 3;
            director.goalie = 38;
            director.waiting = director.clip != nullptr;
            before = director.started;
            director.Stoppage();
        }
        // The replay starts a frame after the one that drew its snapshot.
        if (replayAt != 0 && started == 0)
            started = director.started - before;
    }
    // Replays play between ticks: their frames count.
    void FrameDone(std::uint32_t) override {
        if (!TRANS_IsRunning())
            return;
        ++transitionFrames;
        wipeFrame = std::max(wipeFrame, MODELMAN_PartFrame(0, 0));
    }
    // A goal's own replay counts as well.
    void MatchEnded() override {
        allStarted = CAutoReplayDirector::Get().started;
        transitions = TRANS_State().started;
    }
    static constexpr std::uint32_t kReplayFrom = 700, kLiveBefore = 150;
    std::uint32_t ticks = 0, livePlay = 0, replayAt = 0;
    std::int32_t before = 0;
    std::int32_t started = 0;           // the replay asked here
    std::int32_t transitions = 0;       // started on channel 14, snapshots (1) included
    std::uint32_t transitionFrames = 0; // frames that ended with one running
    float wipeFrame = -1;               // the furthest the wipe's model row played
    std::int32_t allStarted = 0;        // every replay the director started
    bool live = true;                   // every tick the runner counted ran in live play
};

class AutoReplayRun : public HeadlessTreeTest {
protected:
    void SetUp() override {
        HeadlessTreeTest::SetUp();
        setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
    }
    static SetupGenOptions Options() {
        SetupGenOptions options;
        options.seed = 5;
        options.onePeriod = true;
        return options;
    }
    // The match with replays, in this process.
    HeadlessResult Play(ReplayWatch* watch, const std::string& hashes) {
        auto setup = std::make_shared<GameData>();
        EXPECT_TRUE(SETUPGEN_Fill(setup.get(), Options()));
        SHELL_SetHeadlessObserver(watch);
        std::filesystem::current_path(Tree());
        HeadlessRun run = testsupport::UnpacedRun(setup, kSeed, kTicks);
        run.hashPath = hashes;
        const HeadlessResult result = SHELL_PlayHeadless(run);
        std::filesystem::current_path(home);
        SHELL_SetHeadlessObserver(nullptr);
        return result;
    }
    // The same match from the program with the recorder off: no replay.
    int PlayWithoutReplays(const std::string& hashes) {
        const std::string setup = user / "match-setup.gd";
        if (!SETUPGEN_Write(setup.c_str(), Options()))
            return -1;
        std::ostringstream c;
        c << "cd " << Tree() << " && env XDG_CONFIG_HOME=" << (user / "config")
          << " XDG_DATA_HOME=" << (user / "data") << " XDG_RUNTIME_DIR=" << user.path()
          << " SDL_VIDEODRIVER=dummy HOCKEY_GFX=null HOCKEY_AUDIO=null " << HOCKEY_BINARY
          << " --headless --unpaced --no-replay --setup " << setup << " --seed " << kSeed
          << " --max-ticks " << kTicks << " --hashes " << hashes << " >" << (user / "program.log")
          << " 2>&1";
        const int status = std::system(c.str().c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static constexpr std::uint32_t kSeed = 7;
    static constexpr std::uint32_t kTicks = 1500; // room to find open play from tick 700
};

TEST_F(AutoReplayRun, AReplayPlaysThroughTheActorsAndTheMatchGoesOnAsItWas) {
    const std::string without = user / "without.bin", with = user / "with.bin";
    const int code = PlayWithoutReplays(without);
    ASSERT_TRUE(code == 0 || code == 3) << Read(user / "program.log"); // 3: the tick cap
    ReplayWatch watch;
    const HeadlessResult result = Play(&watch, with);
    const ReplayProbe probe = gProbe;

    EXPECT_EQ(result.ticks, kTicks);
    EXPECT_EQ(watch.ticks, kTicks);
    EXPECT_TRUE(watch.live);
    ASSERT_NE(watch.replayAt, 0u) << "no open play to replay";
    ASSERT_EQ(watch.started, 1);
    EXPECT_EQ(probe.starts, watch.allStarted);
    EXPECT_EQ(probe.ends, probe.starts);
    EXPECT_TRUE(probe.restored);
    EXPECT_GT(probe.plays, 100); // five seconds of playback at about half speed
    EXPECT_EQ(probe.playsReplaying, probe.plays);
    EXPECT_EQ(probe.playsAttached, probe.plays);
    EXPECT_GT(probe.moved, 0);
    // Each replay starts and ends under a transition, each after a snapshot;
    // without a picture the wipe's model still plays its twelve frames, at
    // most one a frame (the replay's own clock is slower).
    EXPECT_EQ(watch.transitions, 4 * watch.allStarted);
    EXPECT_GE(watch.transitionFrames, 2u * 11u * std::uint32_t(watch.allStarted));
    EXPECT_LE(watch.transitionFrames, 2u * 30u * std::uint32_t(watch.allStarted));
    EXPECT_GT(watch.wipeFrame, 9.0f);
    const std::string a = Read(without), b = Read(with);
    EXPECT_EQ(a.size(), std::size_t(kTicks) * HEADLESS_RECORDSIZE);
    EXPECT_TRUE(a == b) << "the replays changed the match";
}

} // namespace
