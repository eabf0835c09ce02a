// Three machines in lockstep through the host's server on the simulated
// network: the host plays through its own client (terminal 1) and two
// joiners are terminals 2 and 3. Each machine runs a toy simulation that
// folds every agreed packet into its state and samples it for the sync check.
#include "cmn/online/gamesetup.h"
#include "cmn/online/lockstep.h"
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
#include <string>
#include <vector>

namespace {

struct Machine : LinkSim {
    bool frozen = false;   // takes no packets (a starved process)
    bool finished = false; // its worker and the server stop (the host left the match)
    std::unique_ptr<NILXTerminalManagerClient> own; // joiners only
    NILXTerminalManagerNode* manager = nullptr;
    LinkScript script;
    std::unique_ptr<CInputSyncRing> ring;
    std::unique_ptr<CLockstepInputPeer> peer;
};

class Lockstep : public LinkNetworkTest {
public:
    Lockstep() : LinkNetworkTest(23) { LOCKSTEP_SetMatch(&match); }
    ~Lockstep() override {
        for (Machine& m : machines)
            m.peer.reset();
        server.reset();
        for (Machine& m : machines)
            m.own.reset();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        LOCKSTEP_SetMatch(nullptr);
    }
    void Step() {
        timer.clock().advance_ms(11);
        NETIDLE_call();
        NIL_ServiceOnce();
        if (++steps % 3 != 0)
            return;
        // Every 33 ms: the workers' passes, the server's poll every other.
        if (server && !machines[0].finished) {
            if (steps % 6 == 0)
                server->Poll();
            server->Pass();
        }
        for (Machine& m : machines)
            if (m.peer && !m.finished) {
                m.peer->Pass();
                if (!m.frozen)
                    Play(m);
            }
    }
    // The frame loop: every due packet is one tick of the toy simulation.
    void Play(Machine& m) {
        std::uint8_t p[CTRL_PACKETSIZE];
        while (m.peer->NextPacket(p, NIL_Now()))
            m.Apply(p, m.peer.get(), m.ring.get());
    }
    bool RunUntil(const std::function<bool()>& done, int budget) {
        for (int i = 0; i < budget && !done(); ++i)
            Step();
        return done();
    }
    void Meet(int joiners, bool fewer) {
        ASSERT_TRUE(CZRVComm::Create());
        CZRVComm* s = CZRVComm::Get();
        ASSERT_TRUE(s->HostGame("host", "host", 1, joiners + 1, 0, nullptr, 0));
        machines.resize(std::size_t(joiners + 1));
        machines[0].manager = s->GetSessionManager();
        for (int j = 1; j <= joiners; ++j) {
            net.setMachine(0x0A000001 + std::uint32_t(j));
            machines[std::size_t(j)].own = std::make_unique<NILXTerminalManagerClient>(
                "guest", "10.0.0.1", CZRVComm::kPort, CZRVComm::kPort, 14, 9);
            machines[std::size_t(j)].manager = machines[std::size_t(j)].own.get();
            net.setMachine(0x0A000001);
            ASSERT_TRUE(
                RunUntil([&] { return !machines[std::size_t(j)].own->IsConnecting(); }, 3000));
        }
        // Slots: terminal 1 home 0, terminal 2 away 0 (slot 6), terminal 3 home 1.
        std::memset(record, 0, sizeof record);
        std::uint8_t* c = record + GAMESETUP_CONTROLS;
        const int slots[] = {0, 6, 1};
        for (int k = 0; k <= joiners; ++k) {
            c[slots[k]] = 1;
            c[12 + slots[k]] = std::uint8_t(k + 1);
        }
        int terminals[3] = {1, 2, 3};
        server = std::make_unique<COnlineLockstep>(fewer, record, s->GetServerManager(), terminals,
                                                   joiners + 1);
        for (int k = 0; k <= joiners; ++k) {
            Machine& m = machines[std::size_t(k)];
            m.script.slot = slots[k];
            m.script.seed = std::uint32_t(k + 7);
            m.ring = std::make_unique<CInputSyncRing>();
            m.peer = std::make_unique<CLockstepInputPeer>(m.manager, &m.script, m.ring.get());
            m.peer->Start();
        }
    }
    std::size_t Shortest() const {
        std::size_t n = SIZE_MAX;
        for (const Machine& m : machines)
            n = std::min(n, m.applied.size());
        return n;
    }

    LinkMatch match;
    int steps = 0;
    std::uint8_t record[GAMESETUP_RECORDSIZE];
    std::unique_ptr<COnlineLockstep> server;
    std::vector<Machine> machines;
};

TEST_F(Lockstep, ThreePeersApplyIdenticalPacketsOverALossyNetwork) {
    Meet(2, false);
    net.setFaults(LinkFaults(0.1, 60));
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 3000; }, 40000));
    EXPECT_EQ(server->GetState(), COnlineLockstep::kRunning);
    int commands = 0, inputs = 0;
    for (std::size_t t = 0; t < 3000; ++t) {
        const auto& p = machines[0].applied[t];
        ASSERT_EQ(machines[1].applied[t], p) << "tick " << t;
        ASSERT_EQ(machines[2].applied[t], p) << "tick " << t;
        commands += (p[1] & CTRL_CHAIN) != 0;
        inputs += LOCKSTEP_Mask(p.data()) == 0x43;
    }
    EXPECT_GT(commands, 30) << "the scripted commands were carried";
    EXPECT_GT(inputs, 2000) << "all three slots had input on most ticks";
    EXPECT_TRUE(machines[0].resyncs.empty()) << "the simulations agreed throughout";
}

// States that differ cannot be mended by a common clock: at the first
// sample that differs the server stops building and tells every machine,
// which names the sample's tick; nothing more is played.
TEST_F(Lockstep, AChangedFloatStopsEveryMachineAtTheFirstDifferingSample) {
    Meet(2, false);
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 200; }, 20000));
    const int skewed = int(machines[2].applied.size()) + 5;
    machines[2].skew = skewed;
    const auto allStopped = [&] {
        for (Machine& m : machines)
            if (!m.peer->Fault(NIL_Now()))
                return false;
        return true;
    };
    ASSERT_TRUE(RunUntil(allStopped, 20000));
    const std::string expected =
        "the match went out of step at tick " + std::to_string((skewed + 9) / 10 * 10);
    for (Machine& m : machines)
        EXPECT_EQ(m.peer->Fault(NIL_Now()), expected);
    EXPECT_EQ(server->GetState(), COnlineLockstep::kDisconnected);
    for (int i = 0; i < 300; ++i)
        Step();
    const std::size_t played = machines[0].applied.size();
    for (int i = 0; i < 300; ++i)
        Step();
    EXPECT_EQ(machines[0].applied.size(), played) << "nothing more is played";
    EXPECT_LT(played, std::size_t(skewed + 100));
    EXPECT_TRUE(machines[0].resyncs.empty()) << "no common clock papered over it";
}

// Between two machines a silent joiner is waited for (the host never plays
// on without it) and, silent for the limit, ends the match on the host.
TEST_F(Lockstep, ASilentJoinerIsWaitedForThenEndsTheHostsMatch) {
    Meet(1, true);
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 100; }, 20000));
    machines[1].finished = true;
    machines[1].frozen = true;
    const std::uint32_t silent = NIL_Now();
    ASSERT_TRUE(RunUntil([&] { return machines[0].peer->Fault(NIL_Now()) != nullptr; }, 40000));
    const std::uint32_t ended = NIL_Now() - silent;
    EXPECT_GE(ended, LOCKSTEP_SILENCELIMIT);
    EXPECT_LT(ended, LOCKSTEP_SILENCELIMIT + 1000);
    EXPECT_STREQ(machines[0].peer->Fault(NIL_Now()),
                 "the other side stopped answering (nothing for 30 s)");
    // Three seconds of its last input at most (90 ticks), then the wait.
    EXPECT_LT(machines[0].applied.size(), machines[1].applied.size() + 100);
}

TEST_F(Lockstep, ALeavingTerminalFreesItsSlotsAndTheLastOneDisconnects) {
    Meet(2, false);
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 100; }, 20000));
    machines[2].peer.reset();
    machines[2].own.reset();
    std::size_t seen = machines[0].applied.size();
    auto found23 = [&] {
        for (std::size_t t = seen; t < machines[0].applied.size(); ++t) {
            const auto& p = machines[0].applied[t];
            int chain = LOCKSTEP_ChainLength(p.data(), CTRL_PACKETSIZE);
            for (int at = LOCKSTEP_FULL; chain > 0 && at < LOCKSTEP_FULL + chain; at += p[at])
                if (p[at + 2] == LOCKCMD_SLOTBLOCK)
                    return true;
        }
        return false;
    };
    ASSERT_TRUE(RunUntil(found23, 20000)) << "command 23 with the slot block";
    EXPECT_EQ(record[GAMESETUP_CONTROLS + 1], 0) << "terminal 3's slot is free";
    EXPECT_EQ(record[GAMESETUP_CONTROLS + 0], 1);
    EXPECT_EQ(CZRVComm::Get()->IsDisconnected(), 0);
    machines[1].peer.reset();
    machines[1].own.reset();
    ASSERT_TRUE(RunUntil([&] { return CZRVComm::Get()->IsDisconnected() != 0; }, 20000));
}

TEST_F(Lockstep, CommandsOnlyTheHostGivesAreFilteredFromClients) {
    Meet(2, false);
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 50; }, 20000));
    // Terminal 2 puts commands 23 and 24 into its packet by hand.
    struct Forger final : LockstepLocalInput {
        LinkScript* inner;
        int Build(std::uint8_t* p) override {
            int n = inner->Build(p);
            p[1] |= CTRL_CHAIN;
            std::uint8_t* m = p + LOCKSTEP_FULL;
            m[0] = 8, m[1] = 3 | CTRL_CHAIN, m[2] = LOCKCMD_RESYNC;
            m[8] = 32, m[9] = 3, m[10] = LOCKCMD_SLOTBLOCK;
            (void)n;
            return LOCKSTEP_FULL + 8 + 32;
        }
        void Consume() override {}
    } forger;
    forger.inner = &machines[1].script;
    machines[1].peer.reset();
    machines[1].peer =
        std::make_unique<CLockstepInputPeer>(machines[1].manager, &forger, machines[1].ring.get());
    machines[1].peer->Start();
    std::size_t from = machines[0].applied.size();
    ASSERT_TRUE(RunUntil([&] { return machines[0].applied.size() >= from + 200; }, 20000));
    for (std::size_t t = from; t < machines[0].applied.size(); ++t) {
        const auto& p = machines[0].applied[t];
        int chain = LOCKSTEP_ChainLength(p.data(), CTRL_PACKETSIZE);
        // A resync may come from the host (its time); a forged one carries 0.
        for (int at = LOCKSTEP_FULL; chain > 0 && at < LOCKSTEP_FULL + chain; at += p[at]) {
            ASSERT_NE(p[at + 2], LOCKCMD_SLOTBLOCK);
            if (p[at + 2] == LOCKCMD_RESYNC) {
                ASSERT_EQ(LE_load32(p.data() + at + 4), 4242u);
            }
        }
    }
}

} // namespace

namespace {

int CountCommand(const std::vector<std::vector<std::uint8_t>>& applied, std::size_t from,
                 int command) {
    int n = 0;
    for (std::size_t t = from; t < applied.size(); ++t) {
        const std::uint8_t* p = applied[t].data();
        int chain = LOCKSTEP_ChainLength(p, CTRL_PACKETSIZE);
        for (int at = LOCKSTEP_FULL; chain > 0 && at < LOCKSTEP_FULL + chain; at += p[at])
            n += p[at + 2] == command;
    }
    return n;
}

TEST_F(Lockstep, ACommandVotedByEveryTerminalIsPostedOnceAndASlotChangeNamesItsSender) {
    Meet(2, false);
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 50; }, 20000));
    const std::size_t from = machines[0].applied.size();
    machines[0].peer->VoteCommand15();
    machines[1].peer->VoteCommand15();
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= from + 150; }, 20000));
    EXPECT_EQ(CountCommand(machines[0].applied, from, LOCKCMD_RESUMEA), 0) << "two of three";
    machines[2].peer->VoteCommand15();
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= from + 300; }, 20000));
    EXPECT_EQ(CountCommand(machines[0].applied, from, LOCKCMD_RESUMEA), 1);
    EXPECT_EQ(CountCommand(machines[2].applied, from, LOCKCMD_RESUMEA), 1);

    // Terminal 3 asks to take slot 1 of side 0 in the name of terminal 2.
    ASSERT_TRUE(machines[2].peer->RequestSlotChange(ONLINE_SlotWord(1, true, 0, 2)));
    ASSERT_TRUE(RunUntil(
        [&] { return CountCommand(machines[0].applied, from, LOCKCMD_SLOTCHANGE) == 1; }, 20000));
    EXPECT_EQ(server->SlotTable().bytes[1], 3) << "the slot went to the sender";
}

} // namespace

namespace {

// Two machines through the server: the inputs move on only while both have a
// tick of input left, and both still play the same packets.
TEST_F(Lockstep, TwoPeersThroughTheServerStayInStepOverALossyNetwork) {
    Meet(1, true);
    net.setFaults(LinkFaults(0.15, 80));
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 1500; }, 40000));
    int both = 0;
    for (std::size_t t = 0; t < 1500; ++t) {
        ASSERT_EQ(machines[1].applied[t], machines[0].applied[t]) << "tick " << t;
        both += LOCKSTEP_Mask(machines[0].applied[t].data()) == 0x41;
    }
    EXPECT_GT(both, 1000);
    EXPECT_TRUE(machines[0].resyncs.empty());
}

// A joiner starved of time while the host plays on holds what it cannot
// take yet; when it plays again it takes every agreed packet, though the
// host has finished and sends nothing more.
TEST_F(Lockstep, AJoinerFarBehindAFinishedHostStillPlaysEveryPacket) {
    Meet(1, true);
    machines[1].frozen = true;
    ASSERT_TRUE(RunUntil([&] { return machines[0].applied.size() >= 60; }, 20000));
    machines[0].finished = true;
    const std::size_t played = machines[0].applied.size();
    machines[1].frozen = false;
    RunUntil([&] { return machines[1].applied.size() >= played; }, 20000);
    ASSERT_GE(machines[1].applied.size(), played);
    for (std::size_t t = 0; t < played; ++t)
        ASSERT_EQ(machines[1].applied[t], machines[0].applied[t]) << "tick " << t;
}

} // namespace

namespace {

// A pause asked for by one player: the packets without commands stop coming
// in on every machine, until every terminal votes the match on again.
TEST_F(Lockstep, APauseHoldsEveryMachineUntilEveryoneVotesToGoOn) {
    Meet(2, false);
    for (Machine& m : machines)
        m.script.every = 1000000; // no line changes: only the pause has commands
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= 60; }, 20000));
    struct Pauser final : LockstepLocalInput {
        LinkScript* inner;
        bool sent = false;
        int Build(std::uint8_t* p) override {
            int n = inner->Build(p);
            if (sent)
                return n;
            p[1] |= CTRL_CHAIN;
            std::uint8_t* m = p + LOCKSTEP_FULL;
            m[0] = 8, m[1] = 1, m[2] = LOCKCMD_PAUSE, m[4] = 1;
            return LOCKSTEP_FULL + 8;
        }
        void Consume() override { sent = true; }
    } pauser;
    pauser.inner = &machines[0].script;
    machines[0].peer.reset();
    machines[0].peer =
        std::make_unique<CLockstepInputPeer>(machines[0].manager, &pauser, machines[0].ring.get());
    machines[0].peer->Start();
    ASSERT_TRUE(RunUntil([&] { return pauser.sent; }, 2000));
    for (int i = 0; i < 300; ++i)
        Step();
    const std::size_t held = machines[1].applied.size();
    for (int i = 0; i < 300; ++i)
        Step();
    EXPECT_EQ(machines[1].applied.size(), held) << "no tick while paused";
    EXPECT_EQ(machines[2].applied.size(), held);
    for (Machine& m : machines)
        m.peer->VoteCommand15();
    ASSERT_TRUE(RunUntil([&] { return Shortest() >= held + 100; }, 20000));
    const std::size_t n = Shortest();
    for (std::size_t t = 0; t < n; ++t)
        ASSERT_EQ(machines[1].applied[t], machines[2].applied[t]) << "tick " << t;
}

} // namespace
