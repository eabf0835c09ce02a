// The nets in the real program, headless and in this process: a loose puck
// meets the netting and never passes through a net's frame into or out of
// it; only the goal mouth lets it in.
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/flowstate.h"
#include "cmn/shell/loop/headless.h"
#include "setupgen/setupgen.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

int g_nettingHits = 0;
void CountNetting(const MatchEvent*) {
    ++g_nettingHits;
}

class NetWatch final : public HeadlessObserver {
public:
    void MatchStarted() override { ZRVBC_Subscribe(EV_EVENT98, CountNetting); }
    void MatchEnded() override { ZRVBC_Unsubscribe(EV_EVENT98, CountNetting); }
    void TickDone(std::uint32_t tick) override {
        tPuckActor* puck = AI_GetPuck();
        const auto* t = puck ? CLASS_cast<const CPuckTrajectory*>(puck->trajectory) : nullptr;
        const bool loose = puck && puck->ownerHandle < 0;
        // Live play, loose before and after, below the net's top on both ends.
        if (t && loose && wasLoose && GAMESTATE_Get() == GAME_STATE_LIVE &&
            t->previousPosition.y < kBelowTop && t->position.y < kBelowTop)
            for (const std::int32_t h : {AI_HANDLE_NET_NEG, AI_HANDLE_NET_POS}) {
                const tNetActor* net = AI_GetNet(h);
                const auto* n = net ? CLASS_cast<const CNetTrajectory*>(net->trajectory) : nullptr;
                if (!n || n->speed != 0)
                    continue; // a sliding net sweeps over the ice on its own
                NetOutline outline;
                outline.Build(*n);
                const int edge = outline.CrossOutline(t->previousPosition, t->position, true);
                if (edge >= 0 && through.size() < 400) {
                    std::ostringstream s;
                    s << "tick " << tick << " net " << h << " edge " << edge << " from ("
                      << t->previousPosition.x << ", " << t->previousPosition.y << ", "
                      << t->previousPosition.z << ") to (" << t->position.x << ", " << t->position.y
                      << ", " << t->position.z << ")\n";
                    through += s.str();
                }
            }
        wasLoose = loose;
    }
    static constexpr float kBelowTop = 180.0f; // the netting's top less the puck
    bool wasLoose = false;
    std::string through;
};

class NetRun : public HeadlessTreeTest {};

// The default set-up: a loose puck from the end boards behind the net, 60-70
// high, once went through the back of the net and in, counted as a goal (seed
// 1 before pucks loose in open ice were taken). The first 3,300 ticks of a
// match hold many net contacts; net contacts come at no fixed tick, so runs
// of a few seeds play until the netting has been met.
TEST_F(NetRun, ALoosePuckNeverPassesThroughTheNetsFrame) {
    auto setup = std::make_shared<GameData>();
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), SetupGenOptions{}));
    g_nettingHits = 0;
    for (std::uint32_t seed = 2; seed < 6 && g_nettingHits == 0; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        HeadlessRun run = testsupport::UnpacedRun(setup, seed, 3300);
        NetWatch watch;
        const HeadlessResult result = PlayInTree(run, &watch);
        EXPECT_EQ(result.ticks, 3300u);
        EXPECT_EQ(watch.through, "");
    }
    EXPECT_GT(g_nettingHits, 0); // the puck met the netting
}

} // namespace
