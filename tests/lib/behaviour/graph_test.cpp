/*
 * Compiles small behaviour graphs from text, loads them into the engine and checks how they run.
 * Activating a graph only queues its start event; root.Update then works through the queue,
 * running nodes, evaluating functions and passing on outputs. The native Probe logs its
 * activations in g_seen and Twice counts its calls in g_evaluations, so tests can compare exact
 * order and values. Both are shared by the file and cleared in GraphTest::SetUp. The tests on the
 * plain EngineTest fixture load malformed graphs, oversized outputs and damaged images.
 */
#include "fixture.h"

#include "lib/behaviour/entity.h"
#include "lib/behaviour/pools.h"

#include <cstring>

namespace {

// One activation of a Probe: the node's index within its own graph, the input event that reached
// it and the value it read from input 0.
struct Seen {
    std::uint32_t node, event;
    std::int32_t input;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
int g_evaluations = 0;

// Records each activation, writes input 0 + 1 to output 0 (when it has one)
// and raises output events 0 and 1 during Activate; stays active on event 1.
class Probe final : public BehaviourImpl {
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        std::int32_t v;
        std::memcpy(&v, a->GetInput(0), 4);
        g_seen.push_back({a->nodeIndex, event, v});
        const std::int32_t out = v + 1;
        // The output is written before the events are raised, so it is in place when the node they
        // activate reads it. In graph 2050 node b reads a.0 this way.
        a->SetOutput(0, &out);
        a->Signal(0);
        a->Signal(1);
        // Event 0 leaves the activation inactive, so it goes back to the pool. Event 1 keeps it
        // held, which the slot and exhaustion tests depend on.
        a->active = event == 1;
    }
};

class Twice final : public FunctionImpl {
    void Evaluate(const void* const* args, void* result, std::uint32_t, std::uint32_t) override {
        ++g_evaluations;
        std::int32_t v;
        std::memcpy(&v, args[0], 4);
        v *= 2;
        std::memcpy(result, &v, 4);
    }
};

// Used twice: registered as a library, and passed to the graph compiler as declarations.
// Behaviours 2000 and 2002 share one Probe and differ only in that 2002 has no output, which is
// what the cache test needs.
const char* kNatives = R"(
library 2000 2010
  behaviour 2000 in=2 out=2 inputs=4 outputs=4
  behaviour 2002 in=2 out=2 inputs=4
  function 2001 args=1 result=4
)";

// In these texts $0 is a graph input, @ the result of a call and % a constant. Graph 2050 gives
// twice($0) to a, a's output to b and b's output to the graph. Probe raises event 0 before event
// 1, so b.0 copies the output before b.1 signals the end. For input 5 the values are 10, 11 and
// 12. The bodies of 2051 and 2053 are appended in kGraphs.
const char* kGraphsBody = R"(
library 2050 2060
  behaviour 2050 in=1 out=1 inputs=4 outputs=4
  behaviour 2051 in=1
  behaviour 2052 in=1 out=1
  behaviour 2053 in=1
  behaviour 2054 in=1 out=1 inputs=4 outputs=4
  behaviour 2055 in=1
  graph 2050
    node a 2000
    node b 2000
    call twice 2001 $0
    start 0 activate a.0
    input a.0 @twice
    on a.0 activate b.0
    input b.0 a.0
    on b.0 output 0
    on b.1 signal 0
    output 0 b.0
  end
  graph 2052
    start 0 signal 0
  end
  graph 2054   # 2050 nested
    node inner 2050
    start 0 activate inner.0
    input inner.0 $0
    on inner.0 signal 0
  end
  graph 2055   # loops without yielding
    node a 2002
    start 0 activate a.0
    on a.0 activate a.0
  end
)";

// Two calls of one function by nodes p and q; p of `first` (2000 writes an
// output, 2002 does not).
std::string CacheGraph(int number, int first) {
    // Nodes p and q both read twice(7), which is 14, and p runs before q. Only p's behaviour
    // varies, so a difference in the number of evaluations comes from p's output.
    return "  graph " + std::to_string(number) + "\n    node p " + std::to_string(first) +
           "\n    node q 2002\n    call twice 2001 %seven\n    const seven int 7\n"
           "    start 0 activate p.0\n    on p.0 activate q.0\n    input p.0 @twice\n"
           "    input q.0 @twice\n  end\n";
}

const std::string kGraphs = kGraphsBody + CacheGraph(2051, 2002) + CacheGraph(2053, 2000);

class GraphTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_seen.clear();
        g_evaluations = 0;
        // The natives are registered before the graphs are loaded, because loading refuses a graph
        // with a node of an undeclared behaviour.
        BehaviourLibrary* natives = Register(kNatives);
        natives->RegisterBehaviour(IdOf(2000), &probe);
        natives->RegisterBehaviour(IdOf(2002), &probe);
        natives->RegisterFunction(IdOf(2001), &twice);
        ASSERT_TRUE(LoadGraphs(kGraphs, {kNatives}));
    }
    BehaviourActivation* Start(std::uint32_t number, std::int32_t input = 0) {
        // The input is stored in the context before the activation, since the graph reads it from
        // there during a later update.
        context.Input(0, input);
        return root.ActivateBehaviour(&slot, IdOf(number), 0, &context, 0);
    }
    std::uint32_t FreeActivations() const {
        return BehaviourRegistry::Get().activationPool->FreeCount();
    }
    Probe probe;
    Twice twice;
    ActivationSlot slot = 0;
};

TEST_F(GraphTest, ActivationQueuesAndTheNextUpdateRunsTheGraph) {
    BehaviourActivation* a = Start(2050, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->active);
    EXPECT_TRUE(g_seen.empty()); // nothing runs before the update
    root.Update(0.1f);
    // a gets twice(5); its event raised during Activate runs b in the same pass.
    EXPECT_EQ(g_seen, (std::vector<Seen>{{0, 0, 10}, {1, 0, 11}}));
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(context.Output<std::int32_t>(0), 12);
    // No node stayed active: the graph ended and everything went back.
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(FreeActivations(), 15u);
    // The three pools are added up so that the test does not depend on which of them served an
    // instance.
    EXPECT_EQ(BehaviourRegistry::Get().largePool->FreeCount() +
                  BehaviourRegistry::Get().mediumPool->FreeCount() +
                  BehaviourRegistry::Get().smallPool->FreeCount(),
              15u + 8u + 3u);
    EXPECT_EQ(OXAENGINE_GetEngine()->queuePool->FreeCount(), 40u);
}

TEST_F(GraphTest, GraphWithoutNodesEndsAtItsFirstProcessing) {
    ASSERT_NE(Start(2052), nullptr);
    root.Update(0.1f);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(FreeActivations(), 15u);
}

TEST_F(GraphTest, FunctionResultIsCachedUntilAnOutputIsWritten) {
    Start(2051);
    root.Update(0.1f);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{0, 0, 14}, {1, 0, 14}}));
    // Node p is a 2002 and writes no output, so the result computed for p still holds when q asks
    // for it.
    EXPECT_EQ(g_evaluations, 1);
    g_evaluations = 0;
    Start(2053);
    root.Update(0.1f);
    // Here p is a 2000: its output drops the cached result and q has the function evaluated again.
    EXPECT_EQ(g_evaluations, 2);
}

TEST_F(GraphTest, NestedGraphRunsInsideTheEnclosingQueue) {
    // The inner graph gets 3 and passes twice(3) = 6 to its first node, which hands 7 to the
    // second. The recorded node indices are those of the inner graph.
    Start(2054, 3);
    root.Update(0.1f);
    // The nested instance asked its parent node for its input ($0 of 2054).
    EXPECT_EQ(g_seen, (std::vector<Seen>{{0, 0, 6}, {1, 0, 7}}));
    EXPECT_EQ(FreeActivations(), 15u);
}

TEST_F(GraphTest, LoopingGraphIsStoppedNotHung) {
    // Node a raises event 0 at each activation, and that event activates a again, so the queue
    // would never run empty. The engine must break this off, log it and give back all 40 queue
    // entries.
    Start(2055);
    root.Update(0.1f);
    EXPECT_TRUE(host.Logged("without yielding"));
    EXPECT_EQ(OXAENGINE_GetEngine()->queuePool->FreeCount(), 40u);
}

TEST_F(GraphTest, SlotHeldByAnActiveActivationIsReused) {
    // Input event 1 keeps the probe active; a second activation reaches the
    // same activation through the slot.
    root.ActivateBehaviour(&slot, IdOf(2000), 1, &context, 0);
    const ActivationSlot first = slot;
    ASSERT_NE(first, 0u);
    root.ActivateBehaviour(&slot, IdOf(2000), 1, &context, 0);
    EXPECT_EQ(slot, first);
    // Two calls through one slot took a single activation: 15 - 1 = 14.
    EXPECT_EQ(FreeActivations(), 14u);
    root.ReleaseActivation(BehaviourActivation::FromHandle(slot));
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(FreeActivations(), 15u);
}

TEST_F(GraphTest, ExhaustedActivationPoolRefusesTheActivation) {
    // Sized at once for the 15 activations and the refused one, so the slots do not move while
    // activations refer to them. Input event 1 keeps each probe active, so none returns to the
    // pool during the loop.
    std::vector<ActivationSlot> slots(16, 0);
    for (int i = 0; i < 15; ++i)
        ASSERT_NE(root.ActivateBehaviour(&slots[i], IdOf(2000), 1, &context, 0), nullptr);
    EXPECT_EQ(root.ActivateBehaviour(&slots[15], IdOf(2000), 1, &context, 0), nullptr);
    EXPECT_TRUE(host.Logged("no activation is left"));
    root.Clear(); // the slots go before the fixture's container
}

// Each graph is refused at preparation, so its behaviour has no graph.
TEST_F(EngineTest, MalformedGraphsAreRefused) {
    const std::string natives = kNatives;
    Register(natives);
    // Behaviour 2050 has one input, one output and one event each way, so only index 0 is valid
    // and $3, signal 4 and output 2 miss. Calls f and g each need the other's result first, which
    // leaves no order to evaluate them in. The extra outputs of the large node take 3 * 256 = 768
    // bytes by themselves, and its own values push it over the limit.
    const struct {
        const char* what;
        const char* body;
    } cases[] = {
        {"activates a missing node", "node a 2000\n start 0 raw 1 5 0\n"},
        {"reads a missing block", "node a 2000\n input a.0 raw 1 0 9\n"},
        {"reads a missing call", "node a 2000\n input a.0 raw 2 3 0\n"},
        {"reads a missing graph input", "node a 2000\n input a.0 $3\n"},
        {"reads a missing constant", "node a 2000\n input a.0 raw 4 2 0\n"},
        {"raises a missing output event", "start 0 signal 4\n"},
        {"writes a missing output value", "start 0 output 2\n"},
        {"calls that depend on each other",
         "node a 2000\n input a.0 @f\n call f 2001 @g\n call g 2001 @f\n"},
        {"an instance over 768 bytes", "node a 2000 xoutputs=256,256,256\n"},
        {"a node of an undeclared behaviour", "node a 2009\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The compiler needs the undeclared node's counts: give it a declaration
        // that the engine never sees.
        const std::string text =
            std::string("library 2050 2060\n behaviour 2050 in=1 out=1 inputs=4 outputs=4\n"
                        " graph 2050\n") +
            c.body + "end\n";
        // Cleared for each case, so that a message from an earlier one cannot satisfy the checks
        // below.
        host.logs.clear();
        EXPECT_FALSE(LoadGraphs(text, {natives, "library 2009 2009\n behaviour 2009\n"}));
        EXPECT_TRUE(host.Logged("OXAENGINE: BehaviourGraph::Prepare - graph "));
        ActivationSlot slot = 0;
        EXPECT_EQ(root.ActivateBehaviour(&slot, IdOf(2050), 0, &context, 0), nullptr);
        EXPECT_TRUE(host.Logged("has no graph"));
    }
}

// Content may declare a native's outputs larger than the values it writes:
// the copies read zero padding, never past the native's memory.
TEST_F(EngineTest, OutputsDeclaredLargerThanTheirValuesStayInBounds) {
    // These are two libraries in one text, so the compiler returns an image for each. The entity
    // class has a single attribute of one byte, far less than the 64 bytes declared for the
    // outputs.
    const std::string natives = "library 128 191\n behaviour 133 in=2 out=2 inputs=4 outputs=64\n"
                                "library 192 255\n behaviour 192 in=1 out=1 inputs=4 "
                                "outputs=64,64\n entity 200 1\n";
    for (bytewrite::Bytes& image : behavecomp::CompileLibraries(natives)) {
        images.push_back(std::move(image));
        BehaviourRegistry::Get().RegisterImage(images.back().data(), images.back().size());
    }
    OXAENGINE_InitNatives();
    ASSERT_TRUE(LoadGraphs("library 2050 2060\n behaviour 2050 in=1 out=1 inputs=4 outputs=64,64\n"
                           " graph 2050\n  node loop 133\n  node read 192 xoutputs=4\n"
                           "  const limit int 0\n  start 0 activate loop.0\n"
                           "  input loop.0 %limit\n  on loop.1 activate read.0\n"
                           "  input read.0 $0\n  on read.0 output 1\n  output 1 read.1\n end\n",
                           {natives}));
    CEntityInstance* e = root.CreateEntity(IdOf(200), false);
    e->Attribute(0)[0] = 0x5A;
    context.Input(0, e->Handle());
    ActivationSlot slot = 0;
    ASSERT_NE(root.ActivateBehaviour(&slot, IdOf(2050), 0, &context, 0), nullptr);
    // One update has to carry the whole chain: loop starts with limit 0 and raises its event 1,
    // which activates read, whose output 1 is copied to the graph's output 1.
    root.Update(0.1f);
    // Only the lowest byte comes from the attribute; the comparison of four bytes also requires
    // the three above it to be zero.
    EXPECT_EQ(context.Output<std::uint32_t>(1), 0x5Au);
}

TEST_F(EngineTest, MalformedGraphImageRegistersNothing) {
    bytewrite::Bytes image =
        behavecomp::CompileGraphImage("library 2050 2060\n behaviour 2050 in=1\n graph 2050\n"
                                      " start 0 signal 0\n end\n");
    // A zero means that the part is left alone: size 0 keeps the full length, and entrySize 0 does
    // not force a value into the size field.
    const struct {
        const char* what;
        std::size_t size;
        std::uint32_t entrySize;
    } cases[] = {
        {"truncated header", 6, 0},
        {"entry size past the end", 0, 0x7FFFFFFF},
        {"entry too small", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytewrite::Bytes bad = image;
        if (c.size)
            bad.resize(c.size);
        // The entry size is stored at byte 8 and counts from its own position, hence the image
        // size minus 8. An image cut to 6 bytes has no such field, so nothing is written there.
        if (c.entrySize)
            bytewrite::Put32(bad, 8, c.entrySize);
        else if (c.size > 12)
            bytewrite::Put32(bad, 8, std::uint32_t(c.size - 8));
        EXPECT_FALSE(OXAENGINE_LoadGraphImage(OXAENGINE_GetEngine(), bad.data(), bad.size()));
        EXPECT_EQ(BehaviourRegistry::Get().FindLibrary(2050), nullptr);
    }
    // A graph record cut short: the library registers, its graph is refused.
    image.resize(image.size() - 20);
    // The size is corrected after the cut so that the entry as a whole still fits and only the
    // graph record inside it is short. This part follows the loop because it registers library
    // 2050, which the loop expects to be absent.
    bytewrite::Put32(image, 8, std::uint32_t(image.size() - 8));
    EXPECT_FALSE(OXAENGINE_LoadGraphImage(OXAENGINE_GetEngine(), image.data(), image.size()));
    ActivationSlot slot = 0;
    EXPECT_EQ(root.ActivateBehaviour(&slot, IdOf(2050), 0, &context, 0), nullptr);
    EXPECT_TRUE(host.Logged("has no graph"));
}

} // namespace
