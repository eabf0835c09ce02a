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
    auto functions = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (i < 918 || i > 922) // 918..922, 966, 967 have no native
                if (i != 966 && i != 967)
                    text += " function " + std::to_string(i) + " args=4 result=64\n";
    };
    auto behaviours = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            text += " behaviour " + std::to_string(i) + " in=4 out=8 inputs=4,4,4,4 outputs=4\n";
    };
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
Value Text(const char* s) {
    Value v{};
    std::memcpy(v.data(), s, std::strlen(s));
    return v;
}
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

class NativesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Each library of the declarations as its own image.
        const std::string text = NativeDeclarations();
        for (std::size_t at = 0; at < text.size();) {
            std::size_t next = text.find("library", at + 1);
            if (next == std::string::npos)
                next = text.size();
            ASSERT_NE(Register(text.substr(at, next - at)), nullptr);
            at = next;
        }
        OXAENGINE_InitNatives();
    }
    Value Eval(std::uint32_t item, std::vector<Value> args, std::uint32_t extra = 0,
               std::uint32_t resultSize = 64) {
        const FunctionDecl* f = BehaviourRegistry::Get().FindFunction(IdOf(item));
        EXPECT_NE(f, nullptr) << item;
        const void* addresses[16];
        for (int i = 0; i < 16; ++i)
            addresses[i] = BehaviourNullValue();
        for (std::size_t i = 0; i < args.size(); ++i)
            addresses[i] = args[i].data();
        Value result{};
        f->impl->Evaluate(addresses, result.data(), extra, resultSize);
        return result;
    }
    BehaviourActivation* Activate(std::uint32_t item, std::uint32_t event) {
        return root.ActivateBehaviour(&slot, IdOf(item), event, &context, 0);
    }
    ActivationSlot slot = 0;
};

TEST_F(NativesTest, EveryDeclaredNativeIsRegistered) {
    EXPECT_FALSE(host.Logged("Unregistered"));
    EXPECT_FALSE(host.Logged("is not registered"));
}

TEST_F(NativesTest, FloatFunctions) {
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
    const struct {
        std::uint32_t item;
        std::vector<std::int32_t> args;
        std::int32_t expected;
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
    EXPECT_EQ(I(Eval(138, {Ints({1}), a, b}, 2)), 22);
    EXPECT_EQ(I(Eval(138, {Ints({-1}), a, b}, 2)), 0);
    EXPECT_EQ(I(Eval(138, {Ints({2}), a, b}, 2)), 0);
    const Value v = Floats({1, 2, 3});
    EXPECT_EQ(F(Eval(143, {Ints({0}), v}, 1), 2), 3.0f);
    EXPECT_EQ(F(Eval(143, {Ints({1}), v}, 1), 2), 0.0f);
    EXPECT_EQ(F(Eval(145, {Floats({1}), Floats({2}), Floats({3}), Ints({4})}), 2), 3.0f);

    const Value colour = Ints({1, 2, 3, 4});
    EXPECT_EQ(I(Eval(66, {colour})), 3);
    const Value made = Eval(68, {Ints({5}), Ints({6}), Ints({7}), Ints({8})});
    EXPECT_EQ(I(made, 3), 8);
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

TEST_F(NativesTest, RandomIntegerDrawsFromTheSharedGenerator) {
    RAND_Seed(1);
    const std::uint32_t state = 1u * 214013u + 2531011u;
    const std::int32_t r = std::int32_t((state >> 16) & 0x7FFF);
    EXPECT_EQ(I(Eval(513, {Ints({10}), Ints({4})})), 4 + r % 7);
    RAND_Seed(1);
    EXPECT_EQ(I(Eval(513, {Ints({INT32_MIN}), Ints({INT32_MAX})})), INT32_MIN + r);
    const Value before = Ints({77});
    Value result = before;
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
        EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{truth ? 0u : 1u, 2}));
    }
    // Switch: only indexes below the extra output count.
    for (std::int32_t k : {-1, 3, 1}) {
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
    EXPECT_NE(Activate(130, 1), nullptr);
    EXPECT_NE(Activate(130, 1), nullptr);
    EXPECT_TRUE(context.signals.empty());
    EXPECT_EQ(Activate(130, 0), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
    // While.
    context.signals.clear();
    context.Input(0, 1);
    EXPECT_NE(Activate(134, 0), nullptr);
    context.Input(0, 0);
    EXPECT_EQ(Activate(134, 5), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(NativesTest, CountedLoop) {
    context.Input(0, 0);
    EXPECT_EQ(Activate(133, 0), nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{1}));
    context.signals.clear();
    context.Input(0, 3);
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
    root.Update(0.5f);
    EXPECT_FLOAT_EQ(context.Output<float>(0), 0.5f);
    Activate(768, 1);
    root.Update(0.5f);
    EXPECT_FLOAT_EQ(context.Output<float>(0), 0.5f);
    Activate(768, 3);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0, 1, 3}));

    // Metronome: frequency 2, one update of 1.2 s ticks twice; frequency 0 never.
    for (float frequency : {2.0f, 0.0f}) {
        context.signals.clear();
        context.Input(0, frequency);
        ASSERT_NE(Activate(769, 0), nullptr);
        root.Update(1.2f);
        std::size_t ticks = 0;
        for (std::uint32_t s : context.signals)
            ticks += s == 4;
        EXPECT_EQ(ticks, frequency == 2.0f ? 2u : 0u);
        Activate(769, 3);
    }
    // A huge frequency ticks a bounded number of times per update.
    context.signals.clear();
    context.Input(0, 1e30f);
    ASSERT_NE(Activate(769, 0), nullptr);
    root.Update(1.0f);
    EXPECT_LE(context.signals.size(), 100u);
    Activate(769, 3);

    // Delay: a negative duration ends at the first update.
    context.signals.clear();
    context.Input(0, -1.0f);
    ASSERT_NE(Activate(770, 0), nullptr);
    EXPECT_EQ(context.Output<std::int32_t>(0), 1);
    root.Update(0.01f);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(context.Output<std::int32_t>(0), 0);
    EXPECT_EQ(slot, 0u);
}

TEST_F(NativesTest, LogPassesItsTextToTheHost) {
    context.inputs[0].assign(300, 'a'); // no terminator within reach
    context.inputs[0].push_back(0);
    EXPECT_EQ(Activate(512, 0), nullptr);
    EXPECT_EQ(host.logs.back(), std::string(255, 'a'));
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{0}));
}

class RecordingChannel : public EventChannel {
public:
    RecordingChannel() {
        for (auto& node : nodes)
            AddFreeNode(&node);
    }
    void Dispatch(const std::uint8_t* record) override {
        for (EventListenerNode* n = listeners; n; n = n->next)
            n->receiver->Deliver(record);
    }
    EventListenerNode nodes[2];
};

TEST_F(NativesTest, EventsTravelFromSenderToReceiver) {
    Register("library 4000 4000\n event 4000 4 4\n");
    RecordingChannel channel;
    RecordingContext receiverContext;
    receiverContext.Input(0, channel.Handle());
    receiverContext.Input(1, IdOf(4000));
    receiverContext.extra[3] = 2;
    ActivationSlot receiverSlot = 0;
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
    EXPECT_EQ(receiverContext.signals, (std::vector<std::uint32_t>{0, 2}));

    // Stopping gives the listener node back.
    root.ActivateBehaviour(&receiverSlot, IdOf(257), 1, &receiverContext, 0);
    EXPECT_EQ(receiverSlot, 0u);
    EXPECT_EQ(channel.listeners, nullptr);
}

TEST_F(NativesTest, EntityControlAndRead) {
    Register("library 4100 4100\n entity 4100 4 4\n");
    CEntityInstance* e = root.CreateEntity(IdOf(4100), false);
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
    EXPECT_EQ(reader.Output<std::int32_t>(2), 222);
    EXPECT_EQ(reader.signals, (std::vector<std::uint32_t>{0}));

    // Stopping detaches.
    context.signals.clear();
    Activate(193, 1);
    EXPECT_EQ(e->controllers, nullptr);
    EXPECT_EQ(context.signals, (std::vector<std::uint32_t>{1}));
}

} // namespace
