// What the in-game link tests share: the network's cooperative task, a match
// that answers the link's questions, a scripted controller, and a toy
// simulation that folds every agreed packet into its state and samples it.
#pragma once

#include "cmn/online/inputpeer.h"
#include "cmn/online/lockstep.h"
#include "cmn/online/syncring.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/net/netlib.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "support/sim_network.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

inline std::int32_t LinkNetIdle(std::int32_t, std::int32_t) {
    NETIDLE_call();
    return 0;
}

// The network layer up on the simulated network (10.0.0.1 the current
// machine) with the clock virtual. A test frees its network objects in its
// own destructor, before this one takes the layer down.
class LinkNetworkTest : public ::testing::Test {
protected:
    explicit LinkNetworkTest(std::uint64_t seed) : net(seed) {
        MEM_reset();
        EXPECT_TRUE(MEM_init());
        MEM_setuppools(0);
        NETLIB_setidlethread(false);
        net.setMachine(0x0A000001);
        NIL_Startup();
        SYNCTASK_add(&LinkNetIdle, -1, 0);
    }
    ~LinkNetworkTest() override {
        SYNCTASK_remove(&LinkNetIdle);
        NIL_Shutdown();
        NETLIB_setidlethread(true);
    }

    VirtualTimer timer; // paces the cooperative tasks the network waits on
    SimNetwork net;
};

// Loss, duplicates and delays that reorder datagrams.
inline SimNetwork::Faults LinkFaults(double loss, std::uint32_t maxdelay) {
    SimNetwork::Faults f;
    f.loss = loss;
    f.duplicate = 0.02;
    f.mindelay = 5;
    f.maxdelay = maxdelay;
    return f;
}

struct LinkMatch final : LockstepMatch {
    std::int32_t time = 4242;
    std::int32_t SimTime() override { return time; }
    bool PauseRequested() override { return false; }
    bool PendingPause() override { return false; }
    void RequestPause() override {}
};

// A controller on one slot whose input changes every few packets, with a
// line-change command every `every` packets.
struct LinkScript final : LockstepLocalInput {
    int slot = 0, built = 0, every = 50;
    std::uint32_t seed = 1;
    bool waiting = false; // a command waits until it went out
    std::uint8_t last[8] = {};
    int Build(std::uint8_t* p) override {
        std::memset(p, 0, CTRL_PACKETSIZE);
        p[0] = LOCKSTEP_FULL;
        LE_store16(p + 4, std::uint16_t(1u << slot));
        seed = seed * 1103515245u + 12345u;
        if (built++ % 4 == 0)
            LE_store32(last, seed >> 8);
        std::memcpy(p + 8 + 8 * slot, last, 8);
        if (built % every == 0)
            waiting = true;
        if (!waiting)
            return LOCKSTEP_FULL;
        p[1] |= CTRL_CHAIN;
        std::uint8_t* m = p + LOCKSTEP_FULL;
        m[0] = 4, m[1] = std::uint8_t(slot < 6 ? 1 : 2), m[2] = 8;
        return LOCKSTEP_FULL + 4;
    }
    void Consume() override { waiting = false; }
};

// One machine's simulation as far as the link can tell.
struct LinkSim {
    std::vector<std::vector<std::uint8_t>> applied;
    std::uint32_t state = 2166136261u;
    std::vector<int> resyncs; // ticks that applied command 24
    int skew = 0;             // a float differs from this tick on
    // One tick: the packet's bytes, command 24 taking the host's time (the
    // machines agree again), then the sample.
    void Apply(const std::uint8_t* p, CInputPeer* peer, CInputSyncRing* ring) {
        applied.emplace_back(p, p + CTRL_PACKETSIZE);
        const int tick = int(applied.size());
        for (int i = 0; i < CTRL_PACKETSIZE; ++i)
            state = (state ^ p[i]) * 16777619u;
        if (skew && tick >= skew)
            state ^= 0x40490FDB;
        int chain = LOCKSTEP_ChainLength(p, CTRL_PACKETSIZE);
        for (int at = LOCKSTEP_FULL; chain > 0 && at < LOCKSTEP_FULL + chain; at += p[at])
            if (p[at + 2] == LOCKCMD_RESYNC) {
                state = LE_load32(p + at + 4);
                resyncs.push_back(tick);
                peer->ResetLocalSync();
                skew = 0;
            }
        ring->Sample(state, std::uint32_t(tick), false);
    }
};
