#include "cmn/replay/tasmornatives.h"

#include "../../lib/behaviour/fixture.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/replay/presentcam.h"
#include "lib/behaviour/library.h"

#include <cmath>

namespace {

// The camera library as the camera archive declares it.
const char* kCameraLibrary = R"(
library 40000 40063
  entity 40001:7168 4 4 4 4 4 4 4
  behaviour 40002 in=3 out=3 inputs=4,4,4,4,4 outputs=4
  behaviour 40003 in=3 out=3 inputs=4,4,4,4,4 outputs=4
  behaviour 40004 in=3 out=3 inputs=4,4 outputs=4
  behaviour 40005 in=3 out=3 inputs=12,4,4,4,4 outputs=12
  behaviour 40006 in=3 out=3 inputs=12,12,12,12,12 outputs=12
  behaviour 40007 in=3 out=3 inputs=4,4,4,4,4,12,12 outputs=12,4
  behaviour 40008 in=3 out=3 inputs=12,4 outputs=12
  behaviour 40009 in=3 out=3 inputs=4,4,4,4,4,4,4,4,4 outputs=12,12,4
  behaviour 40010 in=3 out=3 inputs=4,4,4,4,4,4 outputs=4
  function 40012 args=0 result=4
  function 40013 args=3 result=12
  function 40014 args=1 result=4
  function 40015 args=1 result=4
  function 40016 args=1 result=12
  function 40017 args=2 result=12
  function 40018 args=3 result=4
  function 40020 args=3 result=12
  function 40021 args=5 result=12
  function 40022 args=0 result=4
  function 40023 args=5 result=4
  function 40024 args=7 result=4
  function 40025 args=5 result=12
  function 40026 args=7 result=12
  function 40027 args=0 result=4
  function 40028 args=2 result=4
  function 40029 args=7 result=4
)";

using Value = std::array<std::uint8_t, 64>;
Value Fs(std::initializer_list<float> fs) {
    Value v{};
    int i = 0;
    for (float f : fs)
        std::memcpy(v.data() + 4 * i++, &f, 4);
    return v;
}

// A world whose target points are scripted: type -> point.
class ScriptedWorld : public ITasmorWorld {
public:
    bool TargetPoint(int type, int, float puckHeight, float out[3]) override {
        auto it = points.find(type);
        if (it == points.end())
            return false;
        out[0] = it->second[0];
        out[1] = it->second[1] + (type == 0 ? puckHeight : 0);
        out[2] = it->second[2];
        return true;
    }
    int ArenaFlag() override { return arena; }
    std::map<int, std::array<float, 3>> points;
    int arena = 0;
};

// Records outputs whole (vectors are 12 bytes).
class WideContext : public RecordingContext {
public:
    std::uint32_t SetOutput(BehaviourActivation*, std::uint32_t k, const void* source) override {
        auto* p = static_cast<const std::uint8_t*>(source);
        outputs[k].assign(p, p + 16);
        return 16;
    }
};

class CameraNatives : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        TASMOR_Reset();
        Register(kCameraLibrary);
        TASMOR_RegisterNatives();
        TASMOR_SetWorld(&world);
    }
    void TearDown() override {
        TASMOR_SetWorld(nullptr);
        TASMOR_FreeNativeBuffers();
        TASMOR_Reset();
        EngineTest::TearDown();
    }
    Value Eval(std::uint32_t item, std::vector<Value> args, std::uint32_t extra = 0) {
        const FunctionDecl* f = BehaviourRegistry::Get().FindFunction(IdOf(item));
        EXPECT_NE(f, nullptr) << item;
        const void* addresses[16];
        for (auto& a : addresses)
            a = BehaviourNullValue();
        for (std::size_t i = 0; i < args.size(); ++i)
            addresses[i] = args[i].data();
        Value result{};
        f->impl->Evaluate(addresses, result.data(), extra, 12);
        return result;
    }
    float EvalF(std::uint32_t item, std::vector<float> args, std::uint32_t extra = 0) {
        std::vector<Value> values;
        for (float a : args)
            values.push_back(Fs({a}));
        const Value r = Eval(item, values, extra);
        float f;
        std::memcpy(&f, r.data(), 4);
        return f;
    }
    // Activates behaviour `item` with input event `event` after t update units.
    void Step(std::uint32_t item, std::uint32_t event, float t = 0) {
        TASMOR_Writable().t = t;
        ctx.signals.clear();
        root.ActivateBehaviour(&slot, IdOf(item), event, &ctx, 0);
    }
    float Out(std::uint32_t k = 0, int i = 0) const {
        float f;
        std::memcpy(&f, ctx.outputs.at(k).data() + 4 * i, 4);
        return f;
    }
    ScriptedWorld world;
    WideContext ctx;
    ActivationSlot slot = 0;
};

TEST_F(CameraNatives, EveryItemOfTheCameraLibraryHasANative) {
    EXPECT_FALSE(host.Logged("Unregistered"));
    EXPECT_FALSE(host.Logged("is not registered"));
}

TEST_F(CameraNatives, SpringStepsByTheUpdateTime) {
    // t = 0 never moves; t = 20 makes as many steps as t = 12 (120).
    float v0 = 0, w0 = 0;
    TASMOR_SpringStep(v0, w0, 100, 0.5f, 0.2f, 0, 1000, 0);
    EXPECT_EQ(v0, 0);
    float v20 = 0, w20 = 0, v12 = 0, w12 = 0;
    TASMOR_SpringStep(v20, w20, 100, 0.5f, 0.2f, 0, 1000, 20);
    TASMOR_SpringStep(v12, w12, 100, 0.5f, 0.2f, 0, 1000, 12);
    EXPECT_EQ(v20, v12);
    EXPECT_NEAR(v20, 100, 5);
    float v1 = 0, w1 = 0;
    TASMOR_SpringStep(v1, w1, 100, 0.5f, 0.2f, 0, 1000, 1); // 10 steps
    EXPECT_GT(v1, 0);
    EXPECT_LT(v1, v12);
    // Within 5% of the near distance the target becomes the value itself.
    float v = 96, w = 0;
    TASMOR_SpringStep(v, w, 100, 0.5f, 0.2f, 100, 1000, 5);
    EXPECT_EQ(v, 96);
    // Farther inside it the target is pulled in by the ratio.
    float u = 50, x = 0;
    TASMOR_SpringStep(u, x, 100, 0.5f, 0.2f, 100, 1000, 12);
    EXPECT_NEAR(u, 75, 4);
}

TEST_F(CameraNatives, FloatSpringThroughItsEvents) {
    ctx.Input(0, 10.0f);
    ctx.Input(1, 0.5f);
    ctx.Input(2, 0.2f);
    ctx.Input(4, 1000.0f);
    Step(40002, 0);
    EXPECT_EQ(Out(), 10.0f); // the first start takes the target
    EXPECT_EQ(ctx.signals, std::vector<std::uint32_t>{0});
    ctx.Input(0, 20.0f);
    Step(40002, 2, 12);
    EXPECT_GT(Out(), 15.0f);
    Step(40002, 1);
    EXPECT_EQ(ctx.signals, std::vector<std::uint32_t>{1});
    EXPECT_EQ(slot, 0u); // ended
}

TEST_F(CameraNatives, AngleSpringGoesThroughPi) {
    ctx.Input(0, 3.0f);
    ctx.Input(1, 0.5f);
    ctx.Input(2, 0.2f);
    ctx.Input(4, 1000.0f);
    Step(40003, 0);
    ctx.Input(0, -3.0f);
    Step(40003, 2, 1);
    // 3.0 to -3.0 the short way: through pi (3.0 is -3.28 near -3.0), never
    // back through 0.
    const float a = Out();
    EXPECT_LT(a, -3.0f);
    EXPECT_GT(a, -3.29f);
    EXPECT_EQ(TASMOR_WrapNear(3.0f, -3.0f), 3.0f - 6.28318531f);
    EXPECT_EQ(TASMOR_WrapNear(-3.0f, 3.0f), -3.0f + 6.28318531f);
    EXPECT_EQ(TASMOR_WrapNear(1.0f, -1.0f), 1.0f);
}

TEST_F(CameraNatives, RemapParabolaAndCurveEnds) {
    const struct {
        std::uint32_t item;
        std::vector<float> args;
        float expected;
    } cases[] = {
        {40023, {5, 0, 10, 100, 200}, 150},     // inside
        {40023, {-5, 0, 10, 100, 200}, 100},    // clamped low
        {40023, {50, 0, 10, 100, 200}, 200},    // clamped high
        {40023, {5, 10, 0, 100, 200}, 150},     // a reversed range
        {40023, {2, 10, 0, 100, 200}, 180},     // value of the low end is 200
        {40023, {7, 3, 3, 100, 200}, 100},      // a = b
        {40024, {-10, -10, 0, 10, 1, 2, 3}, 1}, // d at the low end
        {40024, {0, -10, 0, 10, 1, 2, 3}, 2},   // e in the middle
        {40024, {10, -10, 0, 10, 1, 2, 3}, 3},  // f at the high end
        {40024, {-40, -10, 0, 10, 1, 2, 3}, 1}, // clamped
        {40024, {0, 0, 5, 10, 1, 2, 3}, 1},     // the lower half is scaled by its width
        {40024, {10, 0, 5, 10, 1, 2, 3}, 2.5f}, // the upper half by its end, not its width
        {40014, {-0.0f}, 1},                    // sign of -0 is +1
        {40014, {-2}, -1},
        {40015, {180}, 3.1415927f},
        {40018, {5, 0, 3}, 3},
        {40018, {-5, 0, 3}, 0},
        {40029, {5, 0, 10, 10, 20, 20, 40}, 15},   // inside the first segment
        {40029, {-1, 0, 10, 10, 20, 20, 40}, 10},  // before the first point
        {40029, {25, 0, 10, 10, 20, 20, 40}, 40},  // after the last
        {40029, {15, 0, 10, 10, 20, 20, 40}, 30},  // the second segment
        {40029, {2.5f, 10, 40, 5, 20, 0, 10}, 15}, // x points 10, 5, 0 reversed
        {40029, {12, 10, 40, 5, 20, 0, 10}, 40},   // beyond the reversed end
    };
    for (const auto& c : cases)
        EXPECT_NEAR(EvalF(c.item, c.args), c.expected, 1e-4f) << c.item << " " << c.args[0];
    // Extra argument pairs add points.
    EXPECT_NEAR(EvalF(40029, {30, 0, 10, 10, 20, 20, 40, 40, 0}, 2), 20, 1e-4f);
}

TEST_F(CameraNatives, TargetPointsAndTheEvent22Point) {
    world.points[0] = {100, 0, 200};
    world.points[1] = {0, 0, -4000};
    world.points[9 + 7] = {10, 230, 20};
    PresentationCamera& cam = TASMOR_Writable();
    cam.focusActor = 7;
    cam.event22Point[0] = 0, cam.event22Point[2] = -4000;
    const struct {
        int code, bone;
        std::array<float, 3> offset, expected;
    } cases[] = {
        {0, 30, {1, 2, 3}, {101, 32, 203}},  // the puck lifted by the selector
        {1, 0, {0, 50, 0}, {0, 50, -4000}},  // a net
        {98, 0, {0, 0, 5}, {10, 230, 25}},   // the focus actor
        {99, 0, {0, 0, 300}, {0, 0, -4300}}, // toward the end of a negative net
        {100, 0, {50, 0, 2}, {100, 0, 200}}, // no carrier: the loose puck, no lead
    };
    for (const auto& c : cases) {
        float out[3];
        TASMOR_ScriptTargetPoint(c.code, c.bone, c.offset.data(), out);
        EXPECT_EQ(out[0], c.expected[0]) << c.code;
        EXPECT_EQ(out[1], c.expected[1]) << c.code;
        EXPECT_EQ(out[2], c.expected[2]) << c.code;
    }
    // Code 99 is not stored as the last target point; the others are.
    EXPECT_EQ(cam.scriptTarget[0], 100);
    // The arena flag picks between two values.
    EXPECT_EQ(EvalF(40028, {1, 2}), 1);
    world.arena = 1;
    EXPECT_EQ(EvalF(40028, {1, 2}), 2);
}

TEST_F(CameraNatives, ZoomLeavesItsBandOnlyAfterAWhile) {
    // Kind 2: a ratio of 1.1 stays still; 1.3 starts after more than 50 units.
    TASMOR_ZoomSmoother s;
    EXPECT_EQ(TASMOR_ZoomStep(s, 100, 5, false), 100);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(TASMOR_ZoomStep(s, 110, 10, false), 100);
    int still = 0;
    float z = 100;
    while ((z = TASMOR_ZoomStep(s, 130, 10, false)) == 100 && still < 100)
        ++still;
    EXPECT_EQ(still, 5); // 10, 20 .. 50 are not above 50; 60 is
    for (int i = 0; i < 10000 && s.moving; ++i)
        z = TASMOR_ZoomStep(s, 130, 10, false);
    EXPECT_EQ(z, 130); // it settles exactly on the target
    // Far to a side the band narrows to 5%.
    TASMOR_ZoomSmoother far;
    TASMOR_ZoomStep(far, 100, 1, true);
    for (int i = 0; i < 7; ++i)
        TASMOR_ZoomStep(far, 110, 10, true);
    EXPECT_TRUE(far.moving);

    // Through the native: kind 0 keeps the reference size; the accumulators
    // start at 0.
    ctx.Input(0, 0);
    ctx.Input(1, 2.0f);
    ctx.Input(3, 1.0f);
    ctx.Input(4, 1.0f);
    ctx.Input(5, std::array<float, 3>{0, 0, 1000});
    ctx.Input(6, std::array<float, 3>{0, 0, 0});
    Step(40007, 0);
    EXPECT_EQ(ctx.signals, std::vector<std::uint32_t>{0});
    Step(40007, 2, 1);
    EXPECT_EQ(Out(1), 2.0f);
    EXPECT_EQ(Out(0, 0), 2.0f * 0.75f);
    EXPECT_EQ(Out(0, 1), -2.0f);
    EXPECT_EQ(ctx.signals, std::vector<std::uint32_t>{2});
}

TEST_F(CameraNatives, NearestAndFarthestOfTheExtraPoints) {
    ctx.extra[2] = 3;
    ctx.Input(0, std::array<float, 3>{0, 0, 0});
    ctx.Input(2, std::array<float, 3>{500, 0, 0});
    ctx.Input(3, std::array<float, 3>{0, 0, 100});
    ctx.Input(4, std::array<float, 3>{0, 900, 0});
    ctx.Input(1, 0);
    Step(40008, 0);
    EXPECT_EQ(Out(0, 2), 100);
    Step(40008, 1);
    ctx.Input(1, 1);
    Step(40008, 0);
    EXPECT_EQ(Out(0, 1), 900);
}

class CarrierNative : public CameraNatives {
protected:
    void SetUp() override {
        CameraNatives::SetUp();
        ASSERT_TRUE(AI_InitObjects());
        world.points[0] = {0, 0, 0};
        for (int h = 0; h < 40; ++h)
            world.points[9 + h] = {float(h), 230, 0};
        ctx.Input(1, -300.0f); // offset of side -1
        ctx.Input(2, 300.0f);  // of side +1
        ctx.Input(3, 100.0f);  // speed
        ctx.Input(6, 30.0f);   // side delay
        ctx.Input(7, 50.0f);
        ctx.Input(8, 50.0f);
        TASMOR_Writable().hold = 0;
    }
    void TearDown() override {
        PUCK_Get()->owner = -1;
        AI_GetObject(25)->team = 0;
        CameraNatives::TearDown();
    }
};

TEST_F(CarrierNative, KeepsTheLastCarriersSideForTheDelay) {
    const CAIObject* home = AI_GetObject(3);
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->team, 0);
    PUCK_Get()->owner = 3;
    EXPECT_EQ(TASMOR_CarrierSide(), 1);
    Step(40009, 0);
    EXPECT_EQ(Out(0, 2), 300); // the lateral offset of side +1 at once
    PUCK_Get()->owner = -1;
    // Loose: the side is kept for the side delay (30 units), so the lateral
    // value stays, then moves toward the centre at the alternative speed.
    for (int i = 0; i < 3; ++i) {
        Step(40009, 2, 10);
        EXPECT_EQ(Out(0, 2), 300) << i;
    }
    Step(40009, 2, 1); // 31 units: the side settles to 0
    EXPECT_EQ(Out(0, 2), 250);
    Step(40009, 2, 2);
    EXPECT_EQ(Out(0, 2), 150);
    // A carrier of the other side takes over without delay.
    PUCK_Get()->owner = 25;
    AI_GetObject(25)->team = 1;
    Step(40009, 2, 1);
    EXPECT_EQ(Out(0, 2), 50);
}

} // namespace
