// Two machines in the direct arrangement on the simulated network: the host
// (terminal 0 of its server) and one joiner each send their own packets and
// merge both streams into the same agreed packets.
#include "cmn/online/directpeer.h"
#include "cmn/online/gamesetup.h"
#include "cmn/online/onlinestate.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/net/netlib.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "link_fixture.h"
#include "support/sim_network.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One machine; it applies only the ticks after the game began.
struct Side : LinkSim {
    LinkScript script;
    std::unique_ptr<CInputSyncRing> ring = std::make_unique<CInputSyncRing>();
    // Holds plain pointers to the script and the ring. Being declared last, it is destroyed before
    // them.
    std::unique_ptr<CRemoteInputPeer> peer;
};

// Runs both machines in one process on a shared simulated clock and network. Meet connects them,
// and each Step then moves time forward, serves the network and gives both a frame.
class DirectPeers : public LinkNetworkTest {
public:
    DirectPeers() : LinkNetworkTest(31) { LOCKSTEP_SetMatch(&match); }
    ~DirectPeers() override {
        // The peers go first because they hold plain pointers to the server and the joiner. The
        // match is unset last, before the member it points to is destroyed.
        host.peer.reset();
        guest.peer.reset();
        joiner.reset();
        server.reset();
        LOCKSTEP_SetMatch(nullptr);
    }
    void Meet() {
        server =
            std::make_unique<NILXTerminalManagerServer>("host", CZRVComm::kPort, 14, 9, nullptr, 0);
        // The joiner is created as the second machine; the first is selected again right after.
        net.setMachine(0x0A000002);
        joiner = std::make_unique<NILXTerminalManagerClient>("guest", "10.0.0.1", CZRVComm::kPort,
                                                             CZRVComm::kPort, 14, 9);
        net.setMachine(0x0A000001);
        ASSERT_TRUE(RunUntil([&] { return !joiner->IsConnecting(); }, 3000));
        // No longer connecting could also mean that the attempt failed, so the state is checked as
        // well.
        ASSERT_EQ(joiner->GetState(), NILXTerminalManagerClient::kConnected);
        // Slots 0 and 6 give the mask bits 1 and 0x40, together the 0x41 that the merge test looks
        // for.
        host.script.slot = 0;
        host.script.every = 40;
        guest.script.every = 40;
        guest.script.slot = 6;
        guest.script.seed = 99;
        host.peer = std::make_unique<CRemoteInputPeer>(server.get(), true, 1, &host.script,
                                                       host.ring.get());
        guest.peer = std::make_unique<CRemoteInputPeer>(joiner.get(), false, 0, &guest.script,
                                                        guest.ring.get());
        host.peer->Start();
        guest.peer->Start();
    }
    // The frame loop of one machine: the clock, then the ticks it allows.
    void Frame(Side& s) {
        // The guest's peer is gone in the lost-peer test while the host's frames go on.
        if (!s.peer)
            return;
        CNetTickClock* clock = s.peer->Clock();
        clock->Advance(NIL_Now());
        clock->RunNewTicks();
        for (int n = clock->TicksToRun(); n > 0; --n) {
            std::uint8_t p[CTRL_PACKETSIZE];
            if (!clock->PopAgreed(p))
                break;
            // These packets are taken off the queue but not recorded, so entry 0 of applied is the
            // first tick of the running game on both sides and the two lists can be compared by
            // index.
            if (s.peer->GetState() != CRemoteInputPeer::kRunning)
                continue; // local play before the start
            s.Apply(p, s.peer.get(), s.ring.get());
        }
        clock->RenderTime();
    }
    void Step() {
        // A tick lasts about 33 ms, so there are about three steps to each one.
        timer.clock().advance_ms(11);
        NETIDLE_call();
        NIL_ServiceOnce();
        Frame(host);
        Frame(guest);
    }
    bool RunUntil(const std::function<bool()>& done, int budget) {
        // The budget counts steps of 11 ms, not milliseconds: 20000 steps are 220 seconds of
        // simulated time.
        for (int i = 0; i < budget && !done(); ++i)
            Step();
        return done();
    }
    // The number of ticks both sides have applied, and so the range in which comparing them is
    // valid.
    std::size_t Shortest() const { return std::min(host.applied.size(), guest.applied.size()); }

    LinkMatch match;
    std::unique_ptr<NILXTerminalManagerServer> server;
    std::unique_ptr<NILXTerminalManagerClient> joiner;
    Side host, guest;
};

TEST_F(DirectPeers, BothMergeIdenticalPacketsOverALossyNetwork) {
    Meet();
    // Faults start after the machines have met, so loss and delay affect the game's packets and
    // not the joining.
    net.setFaults(LinkFaults(0.1, 60));
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 3000; }, 60000));
    int both = 0, commands = 0;
    for (std::size_t t = 0; t < 3000; ++t) {
        ASSERT_EQ(guest.applied[t], host.applied[t]) << "tick " << t;
        both += LOCKSTEP_Mask(host.applied[t].data()) == 0x41;
        commands += (host.applied[t][1] & CTRL_CHAIN) != 0;
    }
    EXPECT_GT(both, 2500) << "both slots' input on almost every tick";
    EXPECT_GT(commands, 20);
    EXPECT_TRUE(host.resyncs.empty());
}

TEST_F(DirectPeers, AChangedFloatIsFoundAsCommand24OnTheSameTickOnBoth) {
    Meet();
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 200; }, 20000));
    // A few ticks ahead of what the guest has applied, so the change falls on a tick it has yet to
    // run.
    const int skewed = int(guest.applied.size()) + 5;
    guest.skew = skewed;
    ASSERT_TRUE(RunUntil([&] { return !host.resyncs.empty() && Shortest() >= 500; }, 20000));
    // Both sides must record the same ticks, although only the guest's state was changed.
    EXPECT_EQ(guest.resyncs, host.resyncs);
    EXPECT_GT(host.resyncs[0], skewed);
    // 60 ticks is two seconds of play, the longest the difference may go unnoticed.
    EXPECT_LT(host.resyncs[0], skewed + 60);
}

TEST_F(DirectPeers, ALostPeerDisconnectsTheSession) {
    // The session must exist before the peers do, since the loss is read from it below.
    ASSERT_TRUE(CZRVComm::Create());
    Meet();
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 50; }, 20000));
    // The guest vanishes without a word from the test to the host, which has to notice by itself
    // while its frames continue.
    guest.peer.reset();
    joiner.reset();
    ASSERT_TRUE(RunUntil([&] { return CZRVComm::Get()->IsDisconnected() != 0; }, 20000));
    // The host's peer is released before the session it reported to.
    host.peer.reset();
    CZRVComm::Destroy();
}

TEST(NetTickClock, RunsThirtyTicksASecondAndAtMostFourPerFrame) {
    struct Count final : CNetTickClock::Callback {
        int ticks = 0;
        void OnTicks(int n) override { ticks += n; }
    } count;
    CNetTickClock clock(&count, 1000);
    // One second after the start time of 1000, which at thirty ticks a second makes 30.
    clock.Advance(1000 + 1000);
    clock.RunNewTicks();
    EXPECT_EQ(count.ticks, 30);
    std::uint8_t p[CTRL_PACKETSIZE] = {LOCKSTEP_FULL};
    // Half the queue, rounded up and capped at four: 3 waiting packets allow 2 ticks, 7 allow 4,
    // and 9 would allow 5 but still get 4. A backlog is thus worked off over several frames.
    const int expected[] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    for (int q = 0; q < 10; ++q) {
        clock.ResetQueues();
        for (int i = 0; i < q; ++i)
            clock.PushAgreed(p);
        EXPECT_EQ(clock.TicksToRun(), expected[q]) << q;
    }
}

} // namespace
