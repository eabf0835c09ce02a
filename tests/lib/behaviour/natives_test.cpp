/*
 * Checks the engine's native functions and behaviours by item number, from arithmetic and text to
 * timers, events, entities and rotations. The fixture declares the items, registers their images
 * and then installs the natives, in that order. Functions are evaluated directly on 64-byte
 * argument and result buffers. Behaviours run through `root` with a recording context: inputs and
 * extra counts are set first, an input event is sent, and the signals and outputs are read back.
 * Timed behaviours and entity control also need `root.Update`. Signals accumulate in the context,
 * so tests clear them between steps.
 */
#include "fixture.h"

#include "lib/behaviour/entity.h"
#include "lib/behaviour/event.h"
#include "lib/platform/math/random.h"

#include <array>
#include <cmath>

namespace {

// Declarations of exactly the items the natives implement.
std::string NativeDeclarations() {
    std::string text;
    // Both ends are inclusive. Numbers without a native are left out, because a declared item that
    // stays unregistered would be reported and fail the registration test.
    auto functions = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (i < 918 || i > 922) // 918..922, 966, 967 have no native
                if (i != 966 && i != 967)
                    text += " function " + std::to_string(i) + " args=4 result=64\n";
    };
    // All behaviours share one generous signature; how many extra events or values count in a call
    // comes from the context instead.
    auto behaviours = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            text += " behaviour " + std::to_string(i) + " in=4 out=8 inputs=4,4,4,4 outputs=4\n";
    };
    // A `library` line opens a new number range, and the declarations after it must lie inside
    // that range.
    text += "library 64 127\n";
    functions(64, 72);
    text += "library 128 191\n";
    behaviours(129, 134);
    functions(138, 145);
    text += "library 192 255\n";
    behaviours(192, 193);
    text += "library 256 319\n";
    behaviours(256, 257);
    text += "library 320 383\n";
    functions(320, 347);
    text += "library 384 447\n";
    functions(384, 392);
    text += "library 448 511\n";
    functions(448, 453);
    text += "library 512 575\n";
    behaviours(512, 512);
    functions(513, 514);
    text += "library 576 639\n";
    functions(576, 590);
    text += "library 704 767\n";
    functions(704, 707);
    text += "library 768 831\n";
    behaviours(768, 770);
    text += "library 896 1023\n";
    functions(896, 969);
    return text;
}

using Value = std::array<std::uint8_t, 64>;

// Packs up to 16 floats from the start of the buffer and leaves the rest zero, so Floats({1, 2})
// fills bytes 0 to 7.
Value Floats(std::initializer_list<float> fs) {
    Value v{};
    int i = 0;
    for (float f : fs)
        std::memcpy(v.data() + 4 * i++, &f, 4);
    return v;
}
Value Ints(std::initializer_list<std::int32_t> is) {
    Value v{};
    int i = 0;
    for (std::int32_t x : is)
        std::memcpy(v.data() + 4 * i++, &x, 4);
    return v;
}
// The zero fill supplies the terminator, so the text may be at most 63 characters long.
Value Text(const char* s) {
    Value v{};
    std::memcpy(v.data(), s, std::strlen(s));
    return v;
}
// Reads the 4-byte word at index i, so i = 2 starts at byte 8. memcpy avoids an aliased read of
// the byte array.
float F(const Value& v, int i = 0) {
    float f;
    std::memcpy(&f, v.data() + 4 * i, 4);
    return f;
}
std::int32_t I(const Value& v, int i = 0) {
    std::int32_t x;
    std::memcpy(&x, v.data() + 4 * i, 4);
    return x;
}

// Fixture that has the native items declared and installed before each test, with one shared slot
// through which a test starts a behaviour and sends it later events.
class NativesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Each library of the declarations as its own image.
        for (bytewrite::Bytes& image : behavecomp::CompileLibraries(NativeDeclarations())) {
            images.push_back(std::move(image));
            ASSERT_NE(
                BehaviourRegistry::Get().RegisterImage(images.back().data(), images.back().size()),
                nullptr);
        }
        // Must follow the loop above: a library accepts an implementation only for an item it has
        // declared.
        OXAENGINE_InitNatives();
    }
    // Calls the implementation directly, without a behaviour context. `extra` is the number of
    // variable arguments, and `resultSize` limits what the native may write; it must not exceed
    // the 64 bytes of a Value.
    Value Eval(std::uint32_t item, std::vector<Value> args, std::uint32_t extra = 0,
               std::uint32_t resultSize = 64) {
        const FunctionDecl* f = BehaviourRegistry::Get().FindFunction(IdOf(item));
        EXPECT_NE(f, nullptr) << item;
        // Positions without an argument point at the shared null value, so a native can read them
        // without a null pointer. At most 16 arguments fit.
        const void* addresses[16];
        for (int i = 0; i < 16; ++i)
            addresses[i] = BehaviourNullValue();
        for (std::size_t i = 0; i < args.size(); ++i)
            addresses[i] = args[i].data();
        Value result{};
        f->impl->Evaluate(addresses, result.data(), extra, resultSize);
        return result;
    }
    // Reuses the member slot, so a second call with another event reaches the activation already
    // running there. Null means that no activation remains after the call.
    BehaviourActivation* Activate(std::uint32_t item, std::uint32_t event) {
        return root.ActivateBehaviour(&slot, IdOf(item), event, &context, 0);
    }
    // 0 means that no activation is held; the behaviours set it back when they end.
    ActivationSlot slot = 0;
};

TEST_F(NativesTest, EveryDeclaredNativeIsRegistered) {
    // The messages checked here would have been logged during SetUp.
    EXPECT_FALSE(host.Logged("Unregistered"));
    EXPECT_FALSE(host.Logged("is not registered"));
}

TEST_F(NativesTest, FloatFunctions) {
    // Rows worth noting: 326 and 327 round -1.5 down and up, 328 takes 2.5 to 3, and 333 gives 2 +
    // 0.25 * (4 - 2) = 2.5. For angles, 7 becomes 7 - 6.2831855 = 0.7168145 in 342, and -4 becomes
    // -4 + 6.2831855 = 2.2831855 in 343.
    const struct {
        std::uint32_t item;
        std::vector<float> args;
        float expected;
    } cases[] = {
        {320, {1.5f, 2}, 3.5f},
        {321, {1.5f, 2}, -0.5f},
        {322, {1.5f, 2}, 3},
        {323, {3, 2}, 1.5f},
        {324, {2}, -2},
        {325, {-2}, 2},
        {326, {-1.5f}, -2},
        {327, {-1.5f}, -1},
        {328, {2.5f}, 3},
        {329, {1}, 0},
        {330, {0}, 1},
        {331, {1, 2}, 1},
        {332, {1, 2}, 2},
        {333, {2, 4, 0.25f}, 2.5f},
        {334, {}, 3.1415927f},
        {335, {}, 6.2831855f},
        {336, {0}, 0},
        {337, {0}, 1},
        {338, {0}, 0},
        {339, {1}, 1.5707964f},
        {340, {1}, 0},
        {341, {1, 0}, 1.5707964f},
        {342, {-7}, -0.7168145f},
        {342, {7}, 0.7168145f},
        {342, {3}, 3},
        {343, {-4}, 2.2831855f},
        {343, {4}, -2.2831855f},
        {344, {0.5f}, 0.5f},
        {345, {0.5f}, 0.625f},
        {346, {0.5f}, 0.375f},
        {347, {2, 4, 0.75f}, 3.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        std::vector<Value> args;
        for (float a : c.args)
            args.push_back(Floats({a}));
        EXPECT_NEAR(F(Eval(c.item, args)), c.expected, 1e-5f);
    }
}

TEST_F(NativesTest, IntegerLogicAndConversionFunctions) {
    // Division truncates toward zero and the remainder follows it: -7 / 2 = -3 leaves -1. A zero
    // divisor yields 0 in both. With no arguments at all, 449 yields 1 and 451 yields 0, the
    // neutral values of "and" and "or".
    const struct {
        std::uint32_t item;
        std::vector<std::int32_t> args;
        std::int32_t expected;
        // Number of arguments for the natives that take a variable count; the other rows leave it
        // at 0.
        std::uint32_t extra = 0;
    } cases[] = {
        {384, {2, 3}, 5},
        {384, {INT32_MAX, 1}, INT32_MIN}, // wraps
        {385, {2, 3}, -1},
        {386, {-4, 3}, -12},
        {387, {-7, 2}, -3},
        {387, {7, 0}, 0}, // no trap
        {387, {INT32_MIN, -1}, INT32_MIN},
        {388, {-7, 2}, -1},
        {388, {7, 0}, 0},
        {389, {5}, -5},
        {390, {-5}, 5},
        {391, {4, -4}, -4},
        {392, {4, -4}, 4},
        {448, {1, 0}, 0},
        {448, {2, 3}, 1},
        {449, {1, 7, 1}, 1, 3},
        {449, {1, 0, 1}, 0, 3},
        {449, {}, 1, 0},
        {450, {0, 9}, 1},
        {451, {0, 0, 5}, 1, 3},
        {451, {}, 0, 0},
        {452, {1, 1}, 0},
        {452, {1, 0}, 1},
        {453, {0}, 1},
        {578, {0x1FF}, 0xFF},
        {580, {3, 3}, 1},
        {581, {2, 3}, 1},
        {582, {3, 3}, 1},
        {583, {3, 3}, 0},
        {584, {3, 3}, 1},
        {590, {-1, -1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        std::vector<Value> args;
        for (std::int32_t a : c.args)
            args.push_back(Ints({a}));
        EXPECT_EQ(I(Eval(c.item, args, c.extra)), c.expected);
    }
    EXPECT_EQ(F(Eval(577, {Ints({-7})})), -7.0f);
    // Conversion to integer drops the fraction, so -2.5 gives -2 and not -3. NaN has the fixed
    // result INT32_MIN.
    EXPECT_EQ(I(Eval(579, {Floats({-2.5f})})), -2);
    EXPECT_EQ(I(Eval(579, {Floats({NAN})})), INT32_MIN);
    EXPECT_EQ(Eval(576, {Ints({0x1234})})[0], 0x34);
    EXPECT_EQ(I(Eval(585, {Floats({0.5f}), Floats({0.5f})})), 1);
    EXPECT_EQ(I(Eval(586, {Floats({0.5f}), Floats({0.25f})})), 0);
    EXPECT_EQ(I(Eval(589, {Floats({0.5f}), Floats({0.5f})})), 1);
}

TEST_F(NativesTest, SelectColourAndTextFunctions) {
    // Select: candidates are the arguments behind the index.
    const Value a = Ints({11}), b = Ints({22});
    // Index 1 of two candidates picks b. Indexes below 0 or at the count, here -1 and 2, leave a
    // zero result.
    EXPECT_EQ(I(Eval(138, {Ints({1}), a, b}, 2)), 22);
    EXPECT_EQ(I(Eval(138, {Ints({-1}), a, b}, 2)), 0);
    EXPECT_EQ(I(Eval(138, {Ints({2}), a, b}, 2)), 0);
    const Value v = Floats({1, 2, 3});
    EXPECT_EQ(F(Eval(143, {Ints({0}), v}, 1), 2), 3.0f);
    // With one candidate, index 1 is already out of range, although a null value stands in that
    // argument position.
    EXPECT_EQ(F(Eval(143, {Ints({1}), v}, 1), 2), 0.0f);
    EXPECT_EQ(F(Eval(145, {Floats({1}), Floats({2}), Floats({3}), Ints({4})}), 2), 3.0f);

    const Value colour = Ints({1, 2, 3, 4});
    EXPECT_EQ(I(Eval(66, {colour})), 3);
    const Value made = Eval(68, {Ints({5}), Ints({6}), Ints({7}), Ints({8})});
    EXPECT_EQ(I(made, 3), 8);
    // Only the third component changes; the fourth must survive the replacement.
    const Value replaced = Eval(71, {colour, Ints({9})});
    EXPECT_EQ(I(replaced, 2), 9);
    EXPECT_EQ(I(replaced, 3), 4);

    auto text = [](const Value& v) { return std::string(reinterpret_cast<const char*>(v.data())); };
    EXPECT_EQ(text(Eval(704, {Ints({-12})})), "-12");
    EXPECT_EQ(text(Eval(705, {Ints({'x'})})), "x");
    EXPECT_EQ(text(Eval(706, {Floats({1.5f})})), "1.500");
    EXPECT_EQ(text(Eval(707, {Text("ab"), Text("cd")})), "abcd");
    // The declared result size bounds what is written.
    const Value cut = Eval(707, {Text("abcdef"), Text("ghij")}, 0, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut.data()), 5), std::string("abcd\0", 5));
}

// Behaviour scripts run the cameras: their random natives are presentation's.
TEST_F(NativesTest, RandomIntegerDrawsFromThePresentationGenerator) {
    RAND_SeedPresentation(1);
    // The generator's first step, worked out by hand: the state becomes 2745024, and its bits from
    // 16 up give r = 41.
    const std::uint32_t state = 1u * 214013u + 2531011u;
    const std::int32_t r = std::int32_t((state >> 16) & 0x7FFF);
    // The bounds may come in either order and both are included: 4 to 10 has 7 values, and 4 + 41
    // % 7 = 10.
    EXPECT_EQ(I(Eval(513, {Ints({10}), Ints({4})})), 4 + r % 7);
    // Seeding again repeats the same draw of 41 for the next case.
    RAND_SeedPresentation(1);
    // The full range has 2^32 values, a count that wraps to 0 in 32 bits and cannot serve as a
    // divisor. The draw is then added to the lower bound as it is.
    EXPECT_EQ(I(Eval(513, {Ints({INT32_MIN}), Ints({INT32_MAX})})), INT32_MIN + r);
    const Value before = Ints({77});
    Value result = before;
    // 514 is called without Eval, which would start from a cleared result and hide a write of
    // zeros. The null argument pointers also require that it reads no argument.
    const void* args[8] = {};
    BehaviourRegistry::Get().FindFunction(IdOf(514))->impl->Evaluate(args, result.data(), 0, 4);
    EXPECT_EQ(result, before); // 514 leaves its result as it was
}

TEST_F(NativesTest, ControlFlowBehaviours) {
    // Fan-out raises every extra output event and ends.
    context.extra[1] = 3;
    EXPECT_EQ(Activate(129, 0), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0, 1, 2}));
    // Branch.
    for (int truth : {1, 0}) {
        context.signals.clear();
        context.Input(0, truth);
        EXPECT_EQ(Activate(131, 0), nullptr);
        // Event 0 or 1 tells the branch taken, and event 2 follows in both cases.
        EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{truth ? 0u : 1u, 2}));
    }
    // Switch: only indexes below the extra output count.
    for (std::int32_t k : {-1, 3, 1}) {
        // With three extra outputs, -1 and 3 are out of range and raise nothing; only 1 raises a
        // signal.
        context.signals.clear();
        context.Input(0, k);
        Activate(132, 0);
        EXPECT_EQ(context.signals.size(), k == 1 ? 1u : 0u) << k;
    }
    // Join without extra input events finishes at once; with two it waits.
    context.extra[0] = 0;
    context.signals.clear();
    EXPECT_EQ(Activate(130, 0), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
    context.extra[0] = 2;
    context.signals.clear();
    // Event 1 arriving twice counts once. The join stays active until event 0 has arrived as well.
    EXPECT_NE(Activate(130, 1), nullptr);
    EXPECT_NE(Activate(130, 1), nullptr);
    EXPECT_TRUE(context.signals.empty());
    EXPECT_EQ(Activate(130, 0), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
    // While.
    context.signals.clear();
    context.Input(0, 1);
    // A true condition raises 0 and keeps the loop alive. The next event makes it look at the
    // input again, and a false condition raises 1 and ends it.
    EXPECT_NE(Activate(134, 0), nullptr);
    context.Input(0, 0);
    EXPECT_EQ(Activate(134, 5), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(NativesTest, CountedLoop) {
    // A count of zero skips the body signal 0 and goes straight to the finishing signal 1.
    context.Input(0, 0);
    EXPECT_EQ(Activate(133, 0), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{1}));
    context.signals.clear();
    context.Input(0, 3);
    // Event 0 starts the first pass, and each event 1 reports a pass done. For a count of 3, the
    // start and two reports raise 0 three times, and the third report raises 1 and ends the loop.
    EXPECT_NE(Activate(133, 0), nullptr);
    EXPECT_NE(Activate(133, 1), nullptr);
    EXPECT_NE(Activate(133, 1), nullptr);
    EXPECT_EQ(Activate(133, 1), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(context.Output<std::int32_t>(0), 3);
}

TEST_F(NativesTest, TimeBehaviours) {
    // Stopwatch: pausing stops the count.
    BehaviourActivation* watch = Activate(768, 0);
    ASSERT_NE(watch, nullptr);
    // Time moves only in Update, so the output changes here and not on activation.
    root.Update(0.5f);
    EXPECT_FLOAT_EQ(context.Output<float>(0), 0.5f);
    Activate(768, 1);
    root.Update(0.5f);
    EXPECT_FLOAT_EQ(context.Output<float>(0), 0.5f);
    // Event 3 stops the watch even while it is paused, and frees the slot.
    Activate(768, 3);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0, 1, 3}));

    // Metronome: frequency 2, one update of 1.2 s ticks twice; frequency 0 never.
    for (float frequency : {2.0f, 0.0f}) {
        context.signals.clear();
        context.Input(0, frequency);
        ASSERT_NE(Activate(769, 0), nullptr);
        // 1.2 s at 2 ticks per second is 2.4, so two whole ticks fall into this one update. Signal
        // 4 is the tick.
        root.Update(1.2f);
        std::size_t ticks = 0;
        for (std::uint32_t s : context.signals)
            ticks += s == 4;
        EXPECT_EQ(ticks, frequency == 2.0f ? 2u : 0u);
        // The metronome does not end by itself; it must be stopped so that the next pass starts
        // afresh in the same slot.
        Activate(769, 3);
    }
    // A huge frequency ticks a bounded number of times per update.
    context.signals.clear();
    context.Input(0, 1e30f);
    ASSERT_NE(Activate(769, 0), nullptr);
    // One second at this frequency would mean 1e30 ticks, so without a limit the update would not
    // return in practice.
    root.Update(1.0f);
    EXPECT_LE(context.signals.size(), 100u);
    Activate(769, 3);

    // Delay: a negative duration ends at the first update.
    context.signals.clear();
    context.Input(0, -1.0f);
    ASSERT_NE(Activate(770, 0), nullptr);
    // The first output is 1 while the delay runs and 0 once it has ended.
    EXPECT_EQ(context.Output<std::int32_t>(0), 1);
    root.Update(0.01f);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(context.Output<std::int32_t>(0), 0);
    EXPECT_EQ(slot, 0u);
}

TEST_F(NativesTest, LogPassesItsTextToTheHost) {
    // The text is longer than the log native reads: the host gets the first 255 characters, not
    // all 300.
    context.inputs[0].assign(300, 'a'); // no terminator within reach
    context.inputs[0].push_back(0);
    EXPECT_EQ(Activate(512, 0), nullptr);
    EXPECT_EQ(host.logs.back(), std::string(255, 'a'));
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
}

// Event channel that hands a record to its listeners at once, inside Dispatch, so a test can check
// the receiver straight after the send. It owns its listener nodes.
class RecordingChannel : public EventChannel {
public:
    // The base class takes nodes from a free list, which starts out filled with the two members
    // below. Their addresses stay in the list, so the channel must not be moved or copied.
    RecordingChannel() {
        for (auto& node : nodes)
            AddFreeNode(&node);
    }
    void Dispatch(const std::uint8_t* record) override {
        for (EventListenerNode* n = listeners; n; n = n->next)
            n->receiver->Deliver(record);
    }
    // Limits the channel to two listeners at a time.
    EventListenerNode nodes[2];
};

TEST_F(NativesTest, EventsTravelFromSenderToReceiver) {
    Register("library 4000 4000\n event 4000 4 4\n");
    RecordingChannel channel;
    RecordingContext receiverContext;
    // Both sides name the channel by handle and the event type by whole id; only a matching pair
    // lets the event through.
    receiverContext.Input(0, channel.Handle());
    receiverContext.Input(1, IdOf(4000));
    // Two output values, one for each 4-byte field of the event.
    receiverContext.extra[3] = 2;
    ActivationSlot receiverSlot = 0;
    // The receiver must listen before the send, because Dispatch reaches only the listeners
    // present at that moment.
    ASSERT_NE(root.ActivateBehaviour(&receiverSlot, IdOf(257), 0, &receiverContext, 0), nullptr);
    EXPECT_EQ(receiverContext.signals, (std::vector<std::uint32_t>{0}));

    context.Input(0, channel.Handle());
    context.Input(1, IdOf(4000));
    context.Input(2, 31);
    context.Input(3, 32);
    context.extra[2] = 1; // one field short: nothing is sent
    EXPECT_EQ(Activate(256, 0), nullptr);
    EXPECT_TRUE(context.signals.empty());
    context.extra[2] = 2;
    EXPECT_EQ(Activate(256, 0), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(receiverContext.Output<std::int32_t>(0), 31);
    EXPECT_EQ(receiverContext.Output<std::int32_t>(1), 32);
    // Signal 0 came from starting to listen; 2 reports the event received.
    EXPECT_EQ(receiverContext.signals, (std::vector<std::uint32_t>{0, 2}));

    // Stopping gives the listener node back.
    root.ActivateBehaviour(&receiverSlot, IdOf(257), 1, &receiverContext, 0);
    EXPECT_EQ(receiverSlot, 0u);
    // An empty list matters here because the channel is a local and its nodes go away with it.
    EXPECT_EQ(channel.listeners, nullptr);
}

TEST_F(NativesTest, EntityControlAndRead) {
    Register("library 4100 4100\n entity 4100 4 4\n");
    CEntityInstance* e = root.CreateEntity(IdOf(4100), false);
    // The inputs are the entity handle, the priority, and then one value per attribute, counted by
    // extra[2].
    context.Input(0, e->Handle());
    context.Input(1, 7); // priority
    context.Input(2, 111);
    context.Input(3, 222);
    context.extra[2] = 1; // attribute count mismatch: no control
    EXPECT_EQ(Activate(193, 0), nullptr);
    EXPECT_EQ(e->controllers, nullptr);
    context.extra[2] = 2;
    ASSERT_NE(Activate(193, 0), nullptr);
    ASSERT_NE(e->controllers, nullptr);
    EXPECT_EQ(e->controllers->priority, 7);
    // The controller's values are checked after an update, once the entity has been given the
    // chance to apply them.
    root.Update(0.1f);
    std::int32_t first, second;
    std::memcpy(&first, e->Attribute(0), 4);
    std::memcpy(&second, e->Attribute(1), 4);
    EXPECT_EQ(first, 111);
    EXPECT_EQ(second, 222);

    // Read: the controller flag, then the attributes.
    RecordingContext reader;
    reader.Input(0, e->Handle());
    reader.extra[3] = 2;
    ActivationSlot readerSlot = 0;
    EXPECT_EQ(root.ActivateBehaviour(&readerSlot, IdOf(192), 0, &reader, 0), nullptr);
    EXPECT_EQ(reader.Output<std::int32_t>(0), 1);
    // Output 0 is the controller flag, so attribute n is in output n + 1 and index 2 holds the
    // second attribute, 222.
    EXPECT_EQ(reader.Output<std::int32_t>(2), 222);
    EXPECT_EQ(reader.signals, (std::vector<std::uint32_t>{0}));

    // Stopping detaches.
    context.signals.clear();
    Activate(193, 1);
    EXPECT_EQ(e->controllers, nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{1}));
}

// 4 x 4 matrix filling a Value exactly, stored row by row with the translation in elements 12 to
// 14. Vectors are rows multiplied from the left, so row 0 is where x goes.
struct Mat {
    float m[16];
};
Value M(const Mat& m) {
    Value v{};
    std::memcpy(v.data(), m.m, 64);
    return v;
}
Mat MatOf(const Value& v) {
    Mat m;
    std::memcpy(m.m, v.data(), 64);
    return m;
}
// Compares only as many leading components as are listed; those behind them are not checked. A
// short list therefore tests just the start of a matrix.
void ExpectFloats(const Value& v, std::initializer_list<float> expected, float tolerance = 1e-5f) {
    int i = 0;
    for (float e : expected) {
        EXPECT_NEAR(F(v, i), e, tolerance) << "component " << i;
        ++i;
    }
}
constexpr float kHalfPi = 1.5707964f;
const Mat kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

TEST_F(NativesTest, Vectors) {
    const Value a = Floats({1, 2, 3}), b = Floats({4, 5, 6});
    ExpectFloats(Eval(897, {a}), {2});
    ExpectFloats(Eval(899, {Floats({7}), Floats({8}), Floats({9})}), {7, 8, 9});
    ExpectFloats(Eval(901, {a, Floats({0})}), {1, 0, 3});
    EXPECT_EQ(I(Eval(903, {a, a})), 1);
    EXPECT_EQ(I(Eval(903, {a, b})), 0);
    ExpectFloats(Eval(904, {a, b}), {5, 7, 9});
    ExpectFloats(Eval(905, {a, b}), {-3, -3, -3});
    ExpectFloats(Eval(906, {a, Floats({2})}), {2, 4, 6});
    ExpectFloats(Eval(907, {a}), {-1, -2, -3});
    ExpectFloats(Eval(908, {Floats({3, 0, 4})}), {0.6f, 0, 0.8f});
    ExpectFloats(Eval(909, {a, b}), {32});
    ExpectFloats(Eval(910, {Floats({1, 0, 0}), Floats({0, 1, 0})}), {0, 0, 1});
    // The second vector has length 2, yet the angle is still a quarter turn: lengths must not
    // affect it.
    ExpectFloats(Eval(911, {Floats({1, 0, 0}), Floats({0, 2, 0})}), {kHalfPi});
    ExpectFloats(Eval(912, {Floats({3, 4, 0})}), {5});
    ExpectFloats(Eval(913, {a, b, Floats({0.5f})}), {2.5f, 3.5f, 4.5f});
    ExpectFloats(Eval(917, {a, b, Floats({0.5f})}), {2.5f, 3.5f, 4.5f});
    ExpectFloats(Eval(916, {a}), {1, 2});
    Mat moved = kIdentity;
    // Element 12 is the x translation, so the point moves from 1 to 11.
    moved.m[12] = 10;
    ExpectFloats(Eval(914, {a, M(moved)}), {11, 2, 3});
    // A quarter turn about z takes x to y.
    const float s = std::sqrt(0.5f);
    // Quaternions are stored x, y, z, w and hold the half angle: sin and cos of 45 degrees
    // describe a turn of 90.
    const Value quarter = Floats({0, 0, s, s});
    ExpectFloats(Eval(915, {quarter, Floats({1, 0, 0})}), {0, 1, 0});
}

TEST_F(NativesTest, Matrices) {
    const float s = std::sqrt(0.5f);
    const Mat q = MatOf(Eval(923, {Floats({0, 0, s, s})}));
    const Mat z = MatOf(Eval(933, {Floats({kHalfPi})}));
    // The axis has length 5 on purpose, since the native must normalise it to match the plain z
    // rotation.
    const Mat axis = MatOf(Eval(934, {Floats({0, 0, 5}), Floats({kHalfPi})}));
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(q.m[i], z.m[i], 1e-6f) << i;
        EXPECT_NEAR(axis.m[i], z.m[i], 1e-6f) << i;
    }
    ExpectFloats(M(q), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(I(Eval(924, {M(q), M(q)})), 1);
    EXPECT_EQ(I(Eval(924, {M(q), M(kIdentity)})), 0);
    // Angle 0 gives the identity whatever the axis (even a zero one).
    ExpectFloats(Eval(934, {Floats({0, 0, 0}), Floats({0})}),
                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const Mat placed = MatOf(Eval(925, {M(q), Floats({7, 8, 9})}));
    ExpectFloats(Eval(926, {M(placed)}), {7, 8, 9});
    // Row 1 is the image of y, which a quarter turn about z takes to -x.
    ExpectFloats(Eval(928, {M(placed)}), {-1, 0, 0});
    // Inverse of a rigid matrix: the 3 x 3 part transposed, the translation only negated.
    const Mat inverse = MatOf(Eval(937, {M(placed)}));
    ExpectFloats(M(inverse), {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -7, -8, -9, 1});
    Mat translation = kIdentity;
    translation.m[12] = 3;
    ExpectFloats(Eval(937, {M(translation)}), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, 0, 0, 1});
    // Transposing moves the translation from the last row to the last column, elements 3, 7 and
    // 11.
    ExpectFloats(Eval(936, {M(placed)}), {0, -1, 0, 7, 1, 0, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1});
    const Mat product = MatOf(Eval(938, {M(z), M(z)}));
    // Two quarter turns make a half turn, so x ends up at -x.
    ExpectFloats(Eval(927, {M(product)}), {-1, 0, 0});
    ExpectFloats(Eval(939, {M(kIdentity), Floats({2})}), {2, 0, 0, 0, 0, 2});
    ExpectFloats(Eval(940, {M(kIdentity), M(kIdentity)}), {2});
    ExpectFloats(Eval(941, {M(kIdentity), M(kIdentity)}), {0, 0, 0, 0, 0, 0});
    // Looking down -z with no roll is the identity.
    ExpectFloats(Eval(930, {Floats({0, 0, -5}), Floats({0})}),
                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // x onto y is a quarter turn about z.
    const Mat turn = MatOf(Eval(935, {Floats({1, 0, 0}), Floats({0, 3, 0})}));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(turn.m[i], z.m[i], 1e-6f) << i;
    // Three rows are enough: about x, y goes to z and z to -y. About y, in the next line, x goes
    // to -z and z to x.
    ExpectFloats(Eval(931, {Floats({kHalfPi})}), {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0});
    ExpectFloats(Eval(932, {Floats({kHalfPi})}), {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0});
}

TEST_F(NativesTest, Quaternions) {
    const float s = std::sqrt(0.5f);
    const Value quarter = Floats({0, 0, s, s});
    ExpectFloats(Eval(949, {Floats({0, 0, 2}), Floats({kHalfPi})}), {0, 0, s, s});
    ExpectFloats(Eval(950, {Floats({1, 0, 0}), Floats({0, 1, 0})}), {0, 0, s, s});
    ExpectFloats(Eval(943, {quarter}), {0, 1, 0});
    ExpectFloats(Eval(945, {quarter}), {0, 0, 1});
    ExpectFloats(Eval(946, {Floats({1, 2, 2, 4})}), {5});
    // Multiplying adds the angles: 90 and 90 degrees give 180, whose half angle has sine 1 and
    // cosine 0.
    ExpectFloats(Eval(947, {quarter, quarter}), {0, 0, 1, 0});
    ExpectFloats(Eval(948, {quarter, Floats({2})}), {0, 0, 2 * s, 2 * s});
    ExpectFloats(Eval(951, {quarter}), {0, 0, 1});
    ExpectFloats(Eval(952, {quarter}), {kHalfPi});
    ExpectFloats(Eval(953, {Floats({0, 0, 3, 4})}), {0, 0, 0.6f, 0.8f});
    // The inverse divides the conjugate by the squared length: -2 / 4 = -0.5. A plain conjugate
    // would leave -2.
    ExpectFloats(Eval(954, {Floats({0, 0, 2, 0})}), {0, 0, -0.5f, 0});
    ExpectFloats(Eval(955, {Floats({1, 2, 3, 4}), Floats({1, 1, 1, 1})}), {10});
    EXPECT_EQ(I(Eval(942, {quarter, quarter})), 1);
    // 3 degrees apart: the spherical interpolation falls back to the linear one.
    const float h = 0.0261799f / 2; // half of 3 degrees
    const Value near = Floats({0, 0, std::sin(h), std::cos(h)});
    const Value identity = Floats({0, 0, 0, 1});
    const Value slerp = Eval(957, {identity, near, Floats({0.3f})});
    const Value nlerp = Eval(956, {identity, near, Floats({0.3f})});
    // Exact equality of the whole buffers is intended, since both natives must take the same
    // linear path here.
    EXPECT_EQ(slerp, nlerp);
    // a1 = -a0: a0 is negated for the shorter arc, so the result is -a0 throughout.
    for (float t : {0.0f, 0.5f, 1.0f})
        ExpectFloats(Eval(957, {quarter, Floats({0, 0, -s, -s}), Floats({t})}), {0, 0, -s, -s});
    // A real spherical interpolation: halfway through a quarter turn.
    const float e = std::sin(kHalfPi / 4), c = std::cos(kHalfPi / 4);
    // The quarter turn has a half angle of 45 degrees, so its midpoint has 22.5, which is kHalfPi
    // / 4.
    ExpectFloats(Eval(957, {identity, quarter, Floats({0.5f})}), {0, 0, e, c});
}

TEST_F(NativesTest, AngleTriples) {
    const Value a = Floats({1, 2, 3});
    ExpectFloats(Eval(959, {Floats({4}), Floats({5}), Floats({6})}), {4, 5, 6});
    ExpectFloats(Eval(962, {a, Floats({9})}), {1, 2, 9});
    ExpectFloats(Eval(964, {a}), {2});
    EXPECT_EQ(I(Eval(958, {a, a})), 1);
    ExpectFloats(Eval(969, {a, Floats({3, 4, 5}), Floats({0.5f})}), {2, 3, 4});
    // From 3 to -3 the short way passes through pi, not through 0.
    const Value mid = Eval(968, {Floats({3, 0, 0}), Floats({-3, 0, 0}), Floats({0.5f})});
    // Pi and -pi are the same angle, so either sign is accepted.
    EXPECT_NEAR(std::fabs(F(mid)), 3.1415927f, 1e-5f);
}

} // namespace
