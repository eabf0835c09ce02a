// The online frame on two machines in the direct arrangement over the
// simulated network: this machine's frame loop takes its ticks and its render
// time from the tick clock of the host's peer, the other machine's peer
// runs beside it. Its display clock must stand between the last two ticks,
// as the local frame's does, though the network timer counts from another
// start than the game timer's millisecond clock.
#include "cmn/ai/match/quit.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/online/directpeer.h"
#include "cmn/online/lockstep.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/onlinematch.h"
#include "lib/net/netlib.h"
#include "lib/net/nil.h"
#include "lib/platform/threads/synctask.h"
#include "support/ai_world.h"
#include "support/fresh_heap.h"
#include "support/sim_network.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr std::uint32_t kHost = 0x0A000001, kJoiner = 0x0A000002;
constexpr int kPeerPort = CZRVComm::kPort + 1; // the session's server has its own

std::int32_t NetIdle(std::int32_t, std::int32_t) {
    NETIDLE_call();
    return 0;
}

// The match as the link asks it; nothing pauses.
struct QuietMatch final : LockstepMatch {
    std::int32_t SimTime() override { return g_ZRVTimer.m_sim.GetRaw(); }
    bool PauseRequested() override { return false; }
    bool PendingPause() override { return false; }
    void RequestPause() override {}
};

// A controller that never presses anything.
struct Idle final : LockstepLocalInput {
    int Build(std::uint8_t* p) override {
        std::memset(p, 0, CTRL_PACKETSIZE);
        p[0] = LOCKSTEP_FULL;
        return LOCKSTEP_FULL;
    }
    void Consume() override {}
};

class OnlineFrame : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        NETLIB_setidlethread(false);
        // The game timer's millisecond clock starts five seconds before the
        // network timer does.
        g_ZRVTimer.Init();
        timer.clock().advance_ms(5000);
        net.setMachine(kHost);
        NIL_Startup();
        SYNCTASK_add(&NetIdle, -1, 0);
        LOCKSTEP_SetMatch(&match);
        ENGINE_ResetFrameState();
        GAMEFLOW_SetQuit(0);
        CTRL_ResetPause();
        CReplay::SetMode(1);
        g_GameData.connectionMode = 1;
    }
    void TearDown() override {
        g_GameData.connectionMode = 0;
        ONLINE_SetInputPeer(nullptr);
        ENGINE_SetTickSource(nullptr);
        hostPeer.reset();
        guestPeer.reset();
        joiner.reset();
        server.reset();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        LOCKSTEP_SetMatch(nullptr);
        SYNCTASK_remove(&NetIdle);
        NIL_Shutdown();
        NETLIB_setidlethread(true);
        ENGINE_ResetFrameState();
        FreshHeap::TearDown();
    }
    // A hosted session, and the two machines' peers on a server of their own.
    void Meet() {
        ASSERT_TRUE(CZRVComm::Create());
        ASSERT_TRUE(CZRVComm::Get()->HostGame("host", "hostplayer", 1, 2, 0, nullptr, 0));
        server = std::make_unique<NILXTerminalManagerServer>("host", kPeerPort, 14, 9, nullptr, 0);
        net.setMachine(kJoiner);
        joiner = std::make_unique<NILXTerminalManagerClient>("guest", "10.0.0.1", kPeerPort,
                                                             kPeerPort, 14, 9);
        net.setMachine(kHost);
        for (int i = 0; i < 3000 && joiner->IsConnecting(); ++i)
            Network();
        ASSERT_EQ(joiner->GetState(), NILXTerminalManagerClient::kConnected);
        hostPeer = std::make_unique<CRemoteInputPeer>(server.get(), true, 1, &hostInput, &hostRing);
        guestPeer =
            std::make_unique<CRemoteInputPeer>(joiner.get(), false, 0, &guestInput, &guestRing);
        ONLINE_SetInputPeer(hostPeer.get());
        ENGINE_InitComms(); // starts the host's peer and takes its ticks
        guestPeer->Start();
    }
    void Network() {
        timer.clock().advance_ms(11);
        NETIDLE_call();
        NIL_ServiceOnce();
    }
    // The other machine's frame: its clock, and the packets it takes.
    void GuestFrame() {
        CNetTickClock* clock = guestPeer->Clock();
        clock->Advance(NIL_Now());
        clock->RunNewTicks();
        std::uint8_t p[CTRL_PACKETSIZE];
        for (int n = clock->TicksToRun(); n > 0 && clock->PopAgreed(p); --n) {
        }
        clock->RenderTime();
    }

    FakeAIWorld world;
    VirtualTimer timer;
    SimNetwork net{5};
    QuietMatch match;
    Idle hostInput, guestInput;
    CInputSyncRing hostRing, guestRing;
    std::unique_ptr<NILXTerminalManagerServer> server;
    std::unique_ptr<NILXTerminalManagerClient> joiner;
    std::unique_ptr<CRemoteInputPeer> hostPeer, guestPeer;
};

TEST_F(OnlineFrame, DrawsBetweenTheLastTwoTicks) {
    Meet();
    int frames = 0, ahead = 0, behind = 0;
    std::int32_t lead = 0, lag = 0;
    for (int i = 0; i < 3000 && frames < 600; ++i) {
        Network();
        GuestFrame();
        ENGINE_Frame();
        if (g_ZRVTimer.m_sim.GetRaw() < 30 * CGameTimer::kUnitsPerTick)
            continue; // a second of play first
        ++frames;
        const std::int32_t d = g_ZRVTimer.m_display.GetRaw() - g_ZRVTimer.m_sim.GetRaw();
        lead = std::max(lead, d);
        lag = std::min(lag, d);
        ahead += d > 0;
        behind += d < 0;
    }
    ASSERT_EQ(frames, 600) << "the online frame played too few ticks";
    // Between the last two ticks, never the catch-up cap ahead: a tick at
    // most either way of them (the render time's lag averaging), and most
    // frames behind the last tick.
    EXPECT_LE(lead, CGameTimer::kUnitsPerTick);
    EXPECT_GE(lag, -2 * CGameTimer::kUnitsPerTick);
    EXPECT_GT(behind, ahead);
}

} // namespace
