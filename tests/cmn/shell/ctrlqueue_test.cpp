#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/timer.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One message: length, flags, command, zero, payload.
Bytes message(std::uint8_t flags, std::uint8_t code, Bytes payload = {}) {
    Bytes m{std::uint8_t(payload.size() + 4), flags, code, 0};
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}
Bytes word(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Messages joined with the chain bit on all but the last.
Bytes chain(std::vector<Bytes> messages) {
    Bytes out;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i + 1 < messages.size())
            messages[i][1] |= CTRL_CHAIN;
        out.insert(out.end(), messages[i].begin(), messages[i].end());
    }
    return out;
}

class CtrlMemory : public ::testing::Test {
protected:
    void SetUp() override {
        MEM_reset();
        ASSERT_TRUE(MEM_init());
        MEM_setuppools(0);
        MEM_setuppools(2); // the ring lives in a match pool
    }
};

} // namespace

TEST(CtrlChain, MalformedChainsAreRecognised) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::int32_t length;
    } cases[] = {
        {"plain", message(1, 2), 4},
        {"payload", message(2, 20, word(7)), 8},
        {"chained", chain({message(1, 8), message(2, 14, word(1))}), 12},
        {"three bytes", {3, 1, 2}, 0},
        {"length below 4", {3, 1, 2, 0}, 0},
        {"length past the end", {9, 1, 2, 0, 0}, 0},
        {"chain bit but nothing after", {4, 0x81, 2, 0}, 0},
        {"pause without level", message(1, 14, {1, 0}), 0},
        {"set-up record short", message(1, 22, Bytes(64)), 0},
        {"set-up record", message(1, 22, Bytes(65)), 69},
        {"assignment short", message(1, 23, Bytes(27)), 0},
        {"tuning short", message(1, 27, Bytes(15)), 0},
        {"short payload later in the chain", chain({message(1, 20, word(1)), message(1, 24, {1})}),
         0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTRL_CheckChain(c.bytes.data(), std::int32_t(c.bytes.size())), c.length)
            << c.what;
    // Longer than a packet: three messages of 80 bytes.
    Bytes big =
        chain({message(1, 26, Bytes(76)), message(1, 26, Bytes(76)), message(1, 26, Bytes(76))});
    EXPECT_EQ(CTRL_CheckChain(big.data(), std::int32_t(big.size())), 0);
    Bytes fits = chain({message(1, 26, Bytes(100)), message(1, 26, Bytes(100))});
    EXPECT_EQ(CTRL_CheckChain(fits.data(), std::int32_t(fits.size())), 208);
    EXPECT_EQ(CTRL_MessageLength(fits.data()), 208);
}

TEST(CtrlChain, FindCommandNeedsASideBit) {
    Bytes c = chain({message(0, 20, word(1)), message(2, 20, word(2)), message(1, 9)});
    const std::uint8_t* found = CTRL_FindCommand(20, c.data());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found - c.data(), 8);
    EXPECT_EQ(CTRL_FindCommand(9, c.data()) - c.data(), 16);
    EXPECT_EQ(CTRL_FindCommand(11, c.data()), nullptr);
}

TEST_F(CtrlMemory, PostingRingRefusesWhatDoesNotFitAndKeepsOrder) {
    CtrlRing* ring = CTRL_CreateRing(32);
    ASSERT_NE(ring, nullptr);
    Bytes a = message(1, 20, word(0xA)), b = message(1, 20, Bytes(12)), c = message(2, 19, word(3));
    EXPECT_EQ(CTRL_PostMessage(ring, a.data(), 8), 1);  // 0..8
    EXPECT_EQ(CTRL_PostMessage(ring, b.data(), 16), 1); // 8..24
    EXPECT_EQ(CTRL_PostMessage(ring, b.data(), 16), 0); // 8 left: refused
    EXPECT_EQ(ring->write.load(), 24);
    Bytes bad = {3, 1, 20, 0};
    EXPECT_EQ(CTRL_PostMessage(ring, bad.data(), 4), 0);
    EXPECT_EQ(CTRL_PostMessage(ring, a.data(), 7), 0); // cut short by its buffer
    Bytes big =
        chain({message(1, 26, Bytes(76)), message(1, 26, Bytes(76)), message(1, 26, Bytes(76))});
    CtrlRing* roomy = CTRL_CreateRing(1024);
    EXPECT_EQ(CTRL_PostMessage(roomy, big.data(), std::int32_t(big.size())), 0); // over 208
    EXPECT_EQ(roomy->write.load(), 0);
    CTRL_DestroyRing(roomy);
    EXPECT_EQ(ring->write.load(), 24);

    std::uint8_t out[208];
    EXPECT_EQ(CTRL_PopMessage(ring, out, 4, true), 0); // limit below the chain
    EXPECT_EQ(ring->read.load(), 0);
    EXPECT_EQ(CTRL_PopMessage(ring, out, 0, false), 8); // peek
    EXPECT_EQ(CTRL_PopMessage(ring, out, 0, true), 8);
    EXPECT_EQ(Bytes(out, out + 8), a);
    EXPECT_EQ(CTRL_PostMessage(ring, c.data(), 8), 1); // exactly fills the end
    EXPECT_EQ(ring->write.load(), 32);
    // Nothing left at the end and only 7 usable at the front.
    EXPECT_EQ(CTRL_PostMessage(ring, c.data(), 8), 0);
    EXPECT_EQ(CTRL_PopMessage(ring, out, 0, true), 16);
    EXPECT_EQ(Bytes(out, out + 16), b);
    EXPECT_EQ(CTRL_PostMessage(ring, a.data(), 8), 1); // wraps to the front
    EXPECT_EQ(ring->write.load(), 8);
    EXPECT_EQ(CTRL_PopMessage(ring, out, 0, true), 8);
    EXPECT_EQ(Bytes(out, out + 8), c);
    EXPECT_EQ(CTRL_PopMessage(ring, out, 0, true), 8); // across the wrap marker
    EXPECT_EQ(Bytes(out, out + 8), a);
    EXPECT_EQ(ring->read.load(), 8);
    EXPECT_EQ(CTRL_PopMessage(ring, out, 0, true), 0);
    CTRL_DestroyRing(ring);
}

namespace {

struct Recorder {
    std::vector<std::string> calls;
    std::uint32_t words[2] = {0, 0};
    std::int32_t counts[2] = {0, 0};
    bool blocked = false, replay = false;
} g_rec;

void add(const std::string& s) {
    g_rec.calls.push_back(s);
}
std::string num(std::int64_t v) {
    return std::to_string(v);
}

class RecordingMatch final : public CtrlMatch {
public:
    void SideChangedLines(int side) override { add("lines" + num(side)); }
    bool LineChangeBlocked() override { return g_rec.blocked; }
    void SetLine(int side, int line) override { add("setline" + num(side) + "," + num(line)); }
    void PulledGoalie(int side) override {
        add("goalie" + num(side));
        g_rec.words[side] ^= 0x800;
    }
    void CoachCall(int side, int call) override { add("coach" + num(side) + "," + num(call)); }
    bool ReplayPlaying() override { return g_rec.replay; }
    void PauseHook(std::int32_t level) override { add("pausehook" + num(level)); }
    void ResumeHook(std::int32_t level) override { add("resumehook" + num(level)); }
    void OnlinePauseReset() override { add("onlinereset"); }
    void MenuReply(const std::uint8_t* p) override { add("reply" + num(p[0])); }
    void StrategyWord(int side, std::uint32_t w) override {
        add("strategy" + num(side) + "," + num(w));
    }
    void OptionWord(std::uint32_t w) override { add("options" + num(w)); }
    std::uint32_t* ControlWord(int side) override { return &g_rec.words[side]; }
    void ReapplySliders(int side) override { add("sliders" + num(side)); }
    void CoachBit20(int side, bool on) override { add("bit20_" + num(side) + "," + num(on)); }
    void SetupRecord(int side, const std::uint8_t* d) override {
        add("setup" + num(side) + "," + num(d[64]));
    }
    void Assignment(const std::uint8_t* d) override { add("assign" + num(d[27])); }
    std::int32_t SideControllers(int side) override { return g_rec.counts[side]; }
    void SimTimeSet(std::int32_t t) override { add("simtime" + num(t)); }
    void Tutorial(const std::uint8_t*, std::int32_t n) override { add("tutorial" + num(n)); }
    void AITuning(const std::uint8_t* d) override { add("tuning" + num(d[15])); }
};
RecordingMatch s_match;

class RecordingMenus final : public CtrlMenus {
public:
    void PauseOpen(std::int32_t level) override { add("open" + num(level)); }
    void ResumeA() override { add("resumeA"); }
    void ResumeB() override { add("resumeB"); }
    void PauseAction(std::int32_t v) override { add("action" + num(v)); }
};
RecordingMenus s_menus;

class CtrlApply : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = Recorder{};
        CTRL_SetMatch(&s_match);
        CTRL_SetMenus(&s_menus);
        CTRL_ResetPause();
    }
    void TearDown() override {
        CTRL_SetMatch(nullptr);
        CTRL_SetMenus(nullptr);
        CTRL_ResetPause();
    }
    // Puts the chain into the current packet behind an empty state message
    // and applies it.
    void apply(const Bytes& c) {
        std::uint8_t* packet = CTRL_CurrentPacket();
        std::memset(packet, 0, CTRL_PACKETSIZE);
        Bytes state = message(CTRL_SIDE0, 1, Bytes(CTRL_STATESIZE - 4));
        state[1] |= CTRL_CHAIN;
        std::memcpy(packet, state.data(), state.size());
        std::memcpy(packet + CTRL_STATESIZE, c.data(), std::min<std::size_t>(c.size(), 104));
        CTRL_ApplyCommands();
    }
};

} // namespace

TEST_F(CtrlApply, CommandsReachTheirHooks) {
    struct Case {
        Bytes chain;
        std::vector<std::string> calls;
    } cases[] = {
        {message(2, 4), {"lines1", "setline1,2"}},
        {message(1, 7), {"goalie0"}},
        {chain({message(1, 8), message(2, 9), message(1, 10), message(2, 11)}),
         {"coach0,0", "coach1,2", "coach0,1", "coach1,3"}},
        {chain({message(1, 12), message(1, 13), message(1, 25), message(0, 8)}), {}},
        {message(1, 18, word(5)), {"reply5"}},
        {message(2, 19, word(77)), {"strategy1,77"}},
        {message(1, 20, word(0x1234)), {"options4660"}},
        {message(2, 22, cat(Bytes(64, 0), {9})), {"setup1,9"}},
        {message(1, 24, word(3300)), {"simtime3300"}},
        {message(1, 26, {1, 2, 3}), {"tutorial3"}},
        {message(1, 27, cat(Bytes(15, 0), {4})), {"tuning4"}},
    };
    for (const Case& c : cases) {
        g_rec.calls.clear();
        apply(c.chain);
        EXPECT_EQ(g_rec.calls, c.calls) << int(c.chain[2]);
    }
    EXPECT_EQ(g_ZRVTimer.m_sim.GetRaw(), 3300);
    g_rec.calls.clear();
    g_rec.blocked = true; // clock stopped: the menus hear of it, no line goes on
    apply(message(1, 2));
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"lines0"}));
}

TEST_F(CtrlApply, AMalformedPacketAppliesNothing) {
    apply(chain({message(1, 20, word(1)), message(1, 22, Bytes(10))}));
    EXPECT_TRUE(g_rec.calls.empty());
    std::memset(CTRL_CurrentPacket(), 0, CTRL_PACKETSIZE); // an empty packet
    CTRL_ApplyCommands();
    EXPECT_TRUE(g_rec.calls.empty());
}

TEST_F(CtrlApply, PauseAndResumeTwoPacketsLater) {
    apply(message(1, 15)); // resume while not paused: nothing
    apply(message(1, 16, word(3)));
    EXPECT_TRUE(g_rec.calls.empty());
    EXPECT_FALSE(CTRL_IsPauseRequested());

    apply(message(1, 14, word(2)));
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"pausehook0", "onlinereset", "open2"}));
    EXPECT_TRUE(CTRL_IsPauseRequested());
    apply(message(1, 14, word(1))); // not above the current level
    apply(message(1, 16, word(3)));
    EXPECT_EQ(g_rec.calls.back(), "action3");
    g_rec.calls.clear();
    apply(message(1, 17));
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"resumeB"}));
    EXPECT_EQ(CTRL_GetPauseLevel(), 0);
    EXPECT_TRUE(CTRL_IsPauseRequested());
    CTRL_CountdownUnpause();
    EXPECT_TRUE(CTRL_IsPauseRequested());
    CTRL_CountdownUnpause();
    EXPECT_FALSE(CTRL_IsPauseRequested());
    EXPECT_EQ(g_rec.calls.back(), "resumehook2");
    CTRL_CountdownUnpause();
    EXPECT_EQ(g_rec.calls.size(), 2u);

    g_rec.calls.clear();
    g_rec.replay = true; // a replay takes the pause itself
    apply(message(1, 14, word(3)));
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"pausehook3"}));
    EXPECT_FALSE(CTRL_IsPauseRequested());
}

TEST_F(CtrlApply, ControlWordMerge) {
    g_rec.words[1] = 0x300 | 0x800 | 0xF0000000;
    std::uint32_t payload = 0x400 | 0x10000 | 0x5A | 0x100 | 0x100000;
    apply(message(2, 21, word(payload)));
    // Bits 0..7, 10 and 16 taken; 8..9 taken over; bit 11 differed: the
    // toggle ran (and cleared it); bit 20 taken and the coach told; others kept.
    EXPECT_EQ(g_rec.words[1], 0x400u | 0x10000 | 0x5A | 0x100 | 0x100000 | 0xF0000000);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"sliders1", "goalie1", "bit20_1,1"}));
}

TEST_F(CtrlApply, ControllerRecountSetsTheSidesWithoutHumans) {
    struct Case {
        std::int32_t c0, c1;
        std::uint32_t w0, w1, want0, want1;
    } cases[] = {
        {0, 0, 0x100, 0x300, 0x200, 0x200},   // nobody: both computer-run
        {2, 0, 0x100, 0x100, 0x100, 0x200},   // home human with a bit set
        {2, 0, 0x000, 0x300, 0x000, 0x000},   // home human without the bits
        {1, 3, 0x100, 0x000, 0x100, 0x000},   // both human: nothing changes
        {0, 1, 0x1300, 0x200, 0x1200, 0x200}, // other bits kept
    };
    for (const Case& c : cases) {
        g_rec.counts[0] = c.c0;
        g_rec.counts[1] = c.c1;
        g_rec.words[0] = c.w0;
        g_rec.words[1] = c.w1;
        g_rec.calls.clear();
        apply(message(1, 23, cat(Bytes(27, 0), {6})));
        EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"assign6"}));
        EXPECT_EQ(g_rec.words[0], c.want0) << c.c0 << c.c1;
        EXPECT_EQ(g_rec.words[1], c.want1) << c.c0 << c.c1;
        EXPECT_EQ(CTRL_GetSideControllerCount(0), c.c0);
        EXPECT_EQ(CTRL_SideHasController(1), c.c1 > 0);
    }
}

namespace {

// The input layer's fill: a state message with a sequence number, optionally
// empty (no side bit).
std::uint32_t g_sequence = 0;
bool g_fillempty = false;
void fill(std::uint8_t* packet, std::int32_t) {
    ++g_sequence;
    packet[0] = CTRL_STATESIZE;
    packet[1] = g_fillempty ? 0 : CTRL_SIDE0;
    packet[2] = 1;
    std::memcpy(packet + 4, &g_sequence, 4);
}
class SequenceFill final : public CtrlFill {
public:
    void FillPacket(std::uint8_t* packet, std::int32_t flag) override { fill(packet, flag); }
};
SequenceFill g_sequencefill;
std::uint32_t sequenceof(const std::uint8_t* packet) {
    std::uint32_t s;
    std::memcpy(&s, packet + 4, 4);
    return s;
}

class CtrlPackets : public ::testing::Test {
protected:
    void SetUp() override {
        g_sequence = 0;
        g_fillempty = false;
        CTRL_SetFill(&g_sequencefill);
    }
    void TearDown() override {
        CTRL_StopGame();
        CTRL_Reset();
        CTRL_SetFill(nullptr);
        CTRL_SetProducerSpeed(1.0f);
    }
    // Frames of 1 ms until `ms` have passed: every due packet is taken, with
    // the tick it was taken at.
    void frames(std::int32_t ms) {
        for (std::int32_t i = 0; i < ms; ++i) {
            timer.clock().advance_ms(1);
            while (CTRL_NextPacketDue(CTRL_CurrentPacket())) {
                seen.push_back(sequenceof(CTRL_CurrentPacket()));
                at.push_back(TIMER_getcount());
            }
        }
    }
    VirtualTimer timer;
    std::vector<std::uint32_t> seen;
    std::vector<std::int32_t> at;
};

} // namespace

TEST_F(CtrlPackets, PacingStartupSteadyStateAndCatchUp) {
    CTRL_StartGame();
    EXPECT_EQ(CTRL_IsIdle(), 0);
    EXPECT_EQ(CTRL_GetProducerSleep(), 33);
    g_ZRVTimer.m_speedcallback(0.5f);
    EXPECT_EQ(CTRL_GetProducerSleep(), 67);
    g_ZRVTimer.m_speedcallback(1.0f);
    frames(2000);
    ASSERT_GT(seen.size(), 40u);
    // Nothing lost or repeated.
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], seen[i - 1] + 1);
    // At most one packet per three ticks once ten were delivered.
    for (std::size_t i = 10; i < at.size(); ++i)
        ASSERT_GE(at[i] - at[i - 1], 3) << i;
    // About 30 per second are produced and delivered.
    EXPECT_NEAR(double(seen.size()), 60.0, 3.0);

    // The consumer stalls for half a second: the ring fills (7 waiting) and
    // production stops without overwriting. The schedule is behind by the
    // stall, so the first frame takes the whole backlog.
    std::uint32_t last = seen.back();
    timer.clock().advance_ms(500);
    seen.clear();
    at.clear();
    frames(1);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen.front(), last + 1);
    frames(400);
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], seen[i - 1] + 1);

    // A stall of more than a second restarts the schedule from now.
    timer.clock().advance_ms(1500);
    seen.clear();
    at.clear();
    frames(1);
    ASSERT_EQ(at.size(), 1u);
    frames(40);
    EXPECT_EQ(at[1] - at[0], 2);

    CTRL_StopGame();
    EXPECT_EQ(CTRL_IsIdle(), 1);
    EXPECT_EQ(CTRL_NextPacketDue(CTRL_CurrentPacket()), 0);
}

TEST_F(CtrlPackets, EarlyEmptyPacketsThatAreNotDueAreSkipped) {
    CTRL_SetProducerSpeed(1.0f / 1000); // the thread produces no more: the test does
    CTRL_StartGame();
    CTRL_ProducePacket();
    frames(1);
    ASSERT_EQ(seen.size(), 1u); // first delivery: the next is due 2 ticks later
    g_fillempty = true;
    CTRL_ProducePacket();
    CTRL_ProducePacket();
    g_fillempty = false;
    CTRL_ProducePacket();
    EXPECT_EQ(CTRL_NextPacketDue(CTRL_CurrentPacket()), 0); // not due: empties dropped
    timer.ticks(2);
    ASSERT_EQ(CTRL_NextPacketDue(CTRL_CurrentPacket()), 1);
    EXPECT_EQ(sequenceof(CTRL_CurrentPacket()), seen[0] + 3);
}

TEST_F(CtrlPackets, ProductionStopsWhenTheRingIsFull) {
    CTRL_SetProducerSpeed(1.0f / 1000);
    CTRL_StartGame();
    std::uint32_t first = g_sequence + 1;
    for (int i = 0; i < 12; ++i)
        CTRL_ProducePacket();
    EXPECT_EQ(g_sequence, first + 6); // seven packets, then no more room
    timer.ticks(1);
    ASSERT_EQ(CTRL_NextPacketDue(CTRL_CurrentPacket()), 1);
    EXPECT_EQ(sequenceof(CTRL_CurrentPacket()), first);
    CTRL_ProducePacket(); // room again
    EXPECT_EQ(g_sequence, first + 7);
}

namespace {
std::atomic<bool> g_infill{false};
std::atomic<bool> g_intact{false};
// A fill that holds its packet for a while and then looks whether anyone
// else wrote to it meanwhile.
void holdingfill(std::uint8_t* packet, std::int32_t) {
    std::memset(packet, 0x5A, CTRL_PACKETSIZE);
    g_infill.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool intact = true;
    for (std::int32_t i = 0; i < CTRL_PACKETSIZE; ++i)
        intact = intact && packet[i] == 0x5A;
    g_intact.store(intact);
}
class HoldingFill final : public CtrlFill {
public:
    void FillPacket(std::uint8_t* packet, std::int32_t flag) override { holdingfill(packet, flag); }
};
HoldingFill g_holdingfill;
} // namespace

// The fill runs under the queue's lock while the queue is stopped too; a
// start that zeroes the ring must not do it under a fill in progress.
TEST_F(CtrlPackets, StartingZeroesTheRingOnlyBetweenFills) {
    CTRL_SetProducerSpeed(1.0f / 1000); // the thread produces no more: the test does
    CTRL_StartGame();
    CTRL_StopGame();
    g_infill.store(false);
    g_intact.store(false);
    CTRL_SetFill(&g_holdingfill);
    std::thread producer([] { CTRL_ProducePacket(); });
    for (int i = 0; i < 5000 && !g_infill.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(g_infill.load());
    std::thread starter([] { CTRL_StartGame(); });
    producer.join();
    starter.join();
    EXPECT_TRUE(g_intact.load());
    EXPECT_EQ(CTRL_IsIdle(), 0);
}

// Unpaced: no thread and no clock; every frame's asking takes exactly one
// packet, filled in the caller's thread by the installed fill routine.
TEST_F(CtrlPackets, FreeRunningSourceGivesOnePacketPerFrame) {
    CTRL_SetPacketSource(&CTRL_FreeRunningSource());
    EXPECT_EQ(CTRL_NextPacketDue(CTRL_CurrentPacket()), 0); // not started
    CTRL_StartGame();
    EXPECT_EQ(CTRL_IsIdle(), 0);
    for (int frame = 0; frame < 50; ++frame) {
        std::size_t before = seen.size();
        while (CTRL_NextPacketDue(CTRL_CurrentPacket()))
            seen.push_back(sequenceof(CTRL_CurrentPacket()));
        ASSERT_EQ(seen.size(), before + 1) << frame;
    }
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], seen[i - 1] + 1);
    // The packet is whole: the fill's state message and nothing stale.
    EXPECT_EQ(CTRL_CurrentPacket()[0], CTRL_STATESIZE);
    EXPECT_EQ(CTRL_CurrentPacket()[CTRL_STATESIZE], 0);
    // Back on the default fill the packets come empty, with nothing stale.
    CTRL_SetFill(nullptr);
    const std::uint32_t filled = g_sequence;
    ASSERT_NE(CTRL_NextPacketDue(CTRL_CurrentPacket()), 0);
    EXPECT_EQ(g_sequence, filled);
    for (std::int32_t i = 0; i < CTRL_PACKETSIZE; ++i)
        ASSERT_EQ(CTRL_CurrentPacket()[i], 0) << i;
    CTRL_StopGame();
    EXPECT_EQ(CTRL_IsIdle(), 1);
    EXPECT_EQ(CTRL_NextPacketDue(CTRL_CurrentPacket()), 0);
    EXPECT_EQ(CTRL_NextPacketDue(CTRL_CurrentPacket()), 0);
    CTRL_SetPacketSource(nullptr);
}
