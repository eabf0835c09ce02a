/*
 * Exercises the network layer's start-up, idle work, slot tables and small helpers on a virtual
 * clock. The fixture brings the layer up and turns the SDK's idle thread off, so timed work
 * happens when a test advances the clock and runs a pass. Items and services record their runs,
 * and the tests compare those with the passes made. The last tests need no running layer and use
 * the timer, address text and allocation counters directly.
 */
#include "lib/net/nil.h"

#include "lib/net/nilconnection.h"

#include "lib/net/netlib.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "support/sim_network.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The layer up on a simulated network whose machine is 10.0.0.7.
class NilTest : public ::testing::Test {
public:
    NilTest() {
        // The network's memory pool, as the program's start-up makes it.
        MEM_reset();
        EXPECT_TRUE(MEM_init());
        MEM_setuppools(0);
        NETLIB_setidlethread(false);
        // The machine has to be set before start-up, as the layer reports this address as its
        // local one.
        net.setMachine(0x0A000007);
        NIL_Startup();
    }
    ~NilTest() override {
        NIL_Shutdown();
        NETLIB_setidlethread(true);
    }
    // One idle pass of the layer after ms of virtual time.
    void Step(std::uint32_t ms) {
        clock.advance_ms(ms);
        NIL_ServiceOnce();
    }
    VirtualClock clock{5000};
    SimNetwork net;
};

struct Item : NILIdleTaskItem {
    std::function<void(Item*)> body;
    int runs = 0;
    void Run() override {
        // The run is counted before the body, so an item that removes itself still shows it.
        ++runs;
        if (body)
            body(this);
    }
};

// Which service ran, with the tick it was given.
struct ServiceLog {
    std::vector<std::pair<int, std::uint32_t>> calls;
};
void Serve(void* context, std::uint32_t tick) {
    // The same function fills all the slots, so the context tells which registration was called.
    auto* slot = static_cast<std::pair<ServiceLog*, int>*>(context);
    slot->first->calls.emplace_back(slot->second, tick);
}

TEST_F(NilTest, EveryIdlePassPumpsTheSixteenServiceSlotsUnlessRateLimited) {
    ServiceLog log;
    std::pair<ServiceLog*, int> contexts[17];
    for (int i = 0; i < 17; ++i)
        contexts[i] = {&log, i};
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(NETSERVICE_add(Serve, &contexts[i]), 0);
    EXPECT_EQ(NETSERVICE_add(Serve, &contexts[16]), -1) << "all 16 in use";
    // Freeing the slot of context 3 lets context 16 in at that place, so the log shows 16 fourth
    // in order rather than last.
    NETSERVICE_del(Serve, &contexts[3]);
    ASSERT_EQ(NETSERVICE_add(Serve, &contexts[16]), 0) << "a freed slot is taken again";

    Step(10);
    ASSERT_EQ(log.calls.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(log.calls[std::size_t(i)].first, i == 3 ? 16 : i) << "slot order";
        EXPECT_EQ(log.calls[std::size_t(i)].second, NET_tick());
    }
    // Without the limit every pass pumps; with it, at most one pump in 5 ms.
    struct Case {
        bool limit;
        std::uint32_t step;
        int passes, pumps;
    };
    // With the limit and 1 ms steps, ten passes pump at 5 and 10 ms, which makes 2 pumps and 32
    // calls. Steps of 5 ms just reach the limit, so each of the four passes pumps.
    for (Case c : {Case{false, 1, 6, 6}, Case{true, 1, 10, 2}, Case{true, 5, 4, 4}}) {
        NETSERVICE_ratelimit(c.limit);
        Step(10); // a pump well past the last one
        log.calls.clear();
        for (int i = 0; i < c.passes; ++i)
            Step(c.step);
        EXPECT_EQ(int(log.calls.size()), 16 * c.pumps) << c.limit << " every " << c.step << " ms";
    }
    NETSERVICE_ratelimit(false);
    // The contexts are locals, so their registrations must be gone before the test returns.
    // Context 3 was removed earlier, and removing it again does no harm.
    for (int i = 0; i < 17; ++i)
        NETSERVICE_del(Serve, &contexts[i]);
    log.calls.clear();
    Step(10);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(NilTest, StartupTwiceChangesNothingAndShutdownTwiceIsHarmless) {
    ASSERT_TRUE(NIL_IsStarted());
    NILNetConfig* config = NIL_Config();
    NILTimer* timer = NIL_Timer();
    NIL_Startup();
    EXPECT_EQ(NIL_Config(), config);
    EXPECT_EQ(NIL_Timer(), timer);
    EXPECT_EQ(config->GetLocalAddress(), 0x0A000007u);
    char text[20];
    // The result points past the terminator: eight characters and the NUL make 9.
    EXPECT_EQ(config->CopyLocalAddressText(text), text + 9);
    EXPECT_STREQ(text, "10.0.0.7");
    NIL_Shutdown();
    EXPECT_FALSE(NIL_IsStarted());
    EXPECT_EQ(NIL_Timer(), nullptr);
    NIL_Shutdown();
    // Starting again after a shutdown works, and it leaves the layer up for the fixture to close.
    NIL_Startup();
    EXPECT_TRUE(NIL_IsStarted());
}

TEST_F(NilTest, ItemThatFellBehindRunsOncePerMissedPeriod) {
    Item item;
    item.m_period = 500;
    NIL_IdleTask()->AddTask(&item);
    std::uint32_t added = NIL_Timer()->GetTick();
    clock.advance_ms(500);
    NIL_ServiceOnce();
    EXPECT_EQ(item.runs, 1);
    // The clock now stands 2100 ms after adding, so the periods due at 1000, 1500 and 2000 are
    // made up in this pass. The next one is due at 2500, which the steps of 399 and 1 ms approach
    // and then meet.
    clock.advance_ms(1600); // the service was blocked
    NIL_ServiceOnce();
    EXPECT_EQ(item.runs, 4) << "three times in one pass";
    EXPECT_EQ(item.m_due - added, 2500u);
    clock.advance_ms(399);
    NIL_ServiceOnce();
    EXPECT_EQ(item.runs, 4);
    clock.advance_ms(1);
    NIL_ServiceOnce();
    EXPECT_EQ(item.runs, 5);
    NIL_IdleTask()->RemoveTask(&item);
}

TEST_F(NilTest, ItemsMayUnregisterThemselvesAndNeighboursFromTheirRun) {
    Item first, second, third;
    second.m_period = 100;
    NILIdleTask* task = NIL_IdleTask();
    // Removal happens while the pass is walking the items. The second must not run although it is
    // overdue, and the third must still get its turn.
    first.body = [&](Item* self) {
        task->RemoveTask(self);
        task->RemoveTask(&second);
    };
    task->AddTask(&first);
    task->AddTask(&second);
    task->AddTask(&third);
    clock.advance_ms(1000); // second is ten periods behind
    NIL_ServiceOnce();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 0);
    EXPECT_EQ(third.runs, 1);
    EXPECT_EQ(task->Count(), 1);
    NIL_ServiceOnce();
    EXPECT_EQ(third.runs, 2) << "period 0 runs on every pass";
    task->RemoveTask(&third);
}

TEST_F(NilTest, IdleTaskRunsFromTheCooperativeTasks) {
    Item item;
    NIL_IdleTask()->AddTask(&item);
    // No NIL_ServiceOnce here: the layer's idle task is reached through the cooperative task
    // service.
    SYNCTASK_service(0);
    EXPECT_EQ(item.runs, 1);
    NIL_IdleTask()->RemoveTask(&item);
}

TEST_F(NilTest, TransportSlotsAreRefusedWhenFull) {
    NILNetConfigLarkwirePC* config = static_cast<NILNetConfigLarkwirePC*>(NIL_Config());
    struct Counted : NILTransport {
        // The counter lives outside the object because it is read after the object is gone.
        int* deleted;
        explicit Counted(int* d) : deleted(d) {}
        ~Counted() override { ++*deleted; }
    };
    int deleted = 0;
    NILTransport* held[30];
    for (int i = 0; i < 30; ++i) {
        held[i] = new Counted(&deleted);
        EXPECT_EQ(config->AddTransport(held[i]), i);
    }
    Counted extra(&deleted);
    EXPECT_EQ(config->AddTransport(&extra), -1);
    // Removing a transport that holds no slot returns 30, one past the last index.
    EXPECT_EQ(config->RemoveTransport(&extra), 30);
    EXPECT_EQ(config->RemoveTransport(held[4]), 4);
    EXPECT_EQ(config->AddTransport(held[4]), 4);
    // CloseAll deletes the transports it holds, so these must come from new; the refused one on
    // the stack is not among them.
    config->CloseAll();
    EXPECT_EQ(deleted, 30);
    EXPECT_EQ(config->Slot(0), nullptr);
    NILConnection* made = config->MakeConnection();
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(config->Slot(0), made) << "a connection takes a transport slot";
    delete made;
    EXPECT_EQ(config->Slot(0), nullptr);
}

TEST_F(NilTest, EventTypesAboveTwelveAreRefused) {
    NILEventManager* events = NIL_EventManager();
    EXPECT_NE(events->PostEvent(12, false), nullptr);
    // Type 12 is the last one accepted. The refused 13 leaves nothing pending, so the count stays
    // at 1.
    EXPECT_EQ(events->PostEvent(13, false), nullptr);
    EXPECT_EQ(events->PendingCount(), 1);
}

TEST(NilTimer, CountsFromCreationAcrossTheClockWrap) {
    // 0x200 ms later the low 32 bits of the clock read 0x100. Unsigned subtraction of the start,
    // 0x100 - 0xFFFFFF00, still gives 0x200.
    VirtualClock clock(0xFFFFFF00ll);
    NILTimer timer;
    clock.advance_ms(0x200);
    EXPECT_EQ(timer.GetTick(), 0x200u);
    EXPECT_EQ(timer.GetTicksPerSecond(), 1000u);
}

TEST(NilDottedQuad, ParseAndFormat) {
    EXPECT_EQ(NIL_ParseDottedQuad("1.2.3.4"), 0x01020304u);
    EXPECT_EQ(NIL_ParseDottedQuad("192.168.0.200"), 0xC0A800C8u);
    // Missing parts count as zero at the low end, so 10 stays in the top byte.
    EXPECT_EQ(NIL_ParseDottedQuad("10.0"), 0x0A000000u);
    EXPECT_EQ(NIL_ParseDottedQuad(""), 0u);
    // A text longer than the copy buffer is cut, not overrun.
    std::string longtext = "1.2.3." + std::string(100, '4');
    NIL_ParseDottedQuad(longtext.c_str());
    // The longest address has 15 characters, which with the NUL fills the 16 bytes.
    char text[16];
    NIL_FormatDottedQuad(0xC0A800C8u, text);
    EXPECT_STREQ(text, "192.168.0.200");
}

TEST(NetAlloc, CountersFollowLiveBlocks) {
    // Blocks from elsewhere may be live already, so the checks use differences from this snapshot.
    NetAllocCounters before = NET_Counters();
    void* a = NET_AllocCounted("Test", 100);
    void* b = NET_AllocCounted("Test", 50);
    NetAllocCounters during = NET_Counters();
    EXPECT_EQ(during.count, before.count + 2);
    // Bytes are counted as requested, 100 + 50, without any overhead.
    EXPECT_EQ(during.bytes, before.bytes + 150);
    EXPECT_GE(during.peakbytes, during.bytes);
    NET_FreeCounted(a);
    NetAllocCounters::Free(nullptr, b);
    // Freeing null must leave the counters alone, as the totals below would show.
    NET_FreeCounted(nullptr);
    NetAllocCounters after = NET_Counters();
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.bytes, before.bytes);
    // The peak does not fall when blocks are freed.
    EXPECT_GE(after.peakbytes, before.bytes + 150);
}

} // namespace
