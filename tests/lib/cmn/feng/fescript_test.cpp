/*
 * Checks how scripts and tracks change over time, on objects, scripts and tracks built by hand.
 * Stage holds a package with one object; package.Update advances the current script by a time
 * step, writes its tracks' values into the object's data and sends the events that fall due, which
 * the fixture's game collects. The interpolation tests leave the package out and call
 * FETrack::Evaluate at a chosen time. Keys hold raw 32-bit words, so W and F carry floats into and
 * out of them.
 */
#include "feng_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using FEScriptTest = FengTest;

std::uint32_t W(float f) {
    return fngwrite::Word(f);
}

// The way back from W. memcpy keeps the bits: 0x3F800000 becomes 1.0, where a numeric cast would
// give about 1.07e9 and a pointer cast would break the aliasing rules.
float F(std::uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Fills the value words in the order given. Nothing checks the count, so a list must not be longer
// than FEKey::value; four words, for a colour or a quaternion, is the most used here.
FEKey* key(std::int32_t time, std::initializer_list<std::uint32_t> value) {
    FEKey* k = FENG_NewKey();
    k->time = time;
    int i = 0;
    for (std::uint32_t v : value)
        k->value[i++] = v;
    return k;
}

// An active package holding one object whose scripts the test builds.
class Stage {
public:
    explicit Stage(FEngine* engine) {
        package.flags = FEPK_Active;
        package.engine = engine;
        object = new FEObject;
        object->AllocData(FE_CommonBlockSize);
        // The object has to start opaque: at alpha 0 an update runs only the colour track, and the
        // tests that move an object would see nothing happen.
        const std::int32_t white[4] = {255, 255, 255, 255};
        std::memcpy(object->data, white, 16);
        package.objects.AddTail(object);
    }
    // Links a script to the object without starting it; a test still has to call SetCurrentScript
    // or SetScript. Flags of 1 make the script loop, 0 lets it stop at its length.
    FEScript* AddScript(const char* name, std::int32_t length, std::uint32_t flags,
                        std::vector<FEEvent> events = {}) {
        FEScript* s = FENG_NewScript();
        s->SetName(name);
        s->length = length;
        s->flags = flags;
        // The vector dies with this call and its events fire in later updates, so this relies on
        // SetEvents keeping a copy.
        s->SetEvents(events.data(), std::uint32_t(events.size()));
        object->scripts.AddTail(s);
        return s;
    }
    FEPackage package;
    FEObject* object;
};

// An update from t by dt fires the events in [t, t + dt): one that lies exactly at the new time
// waits for the next update.
TEST_F(FEScriptTest, ParkLoopAndChainTiming) {
    // Events go to the game at once (target -1); their message is their time.
    auto at = [](std::int32_t t) { return FEEvent{std::uint32_t(t), -1, t}; };
    {
        Stage s(engine);
        FEScript* once = s.AddScript("Once", 100, 0, {at(0), at(59), at(60), at(100)});
        s.object->SetCurrentScript(once);
        s.package.Update(engine, 60);
        EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{0, 59}));
        // 60 + 60 = 120 passes the length of 100, so the script parks at length + 1. The window
        // then ends at 101, which is why the event at exactly 100 still fires.
        s.package.Update(engine, 60);
        EXPECT_EQ(once->time, 101); // parked
        EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{0, 59, 60, 100}));
        s.package.Update(engine, 60);
        EXPECT_EQ(once->time, 101);
        EXPECT_EQ(game.toGame.size(), 4u);
    }
    // The fixture's list outlives the Stage, so without this the next case would see the earlier
    // events too.
    game.toGame.clear();
    {
        Stage s(engine);
        FEScript* loop = s.AddScript("Loop", 100, 1, {at(5), at(10), at(90), at(100)});
        s.object->SetCurrentScript(loop);
        loop->time = 90;
        // 90 + 20 = 110 wraps to 10: the old pass fires 90 and 100, the new one fires 5, and the
        // event at 10 waits.
        s.package.Update(engine, 20);
        EXPECT_EQ(loop->time, 10);
        EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{90, 100, 5}));
    }
    game.toGame.clear();
    {
        Stage s(engine);
        FEScript* first = s.AddScript("First", 100, 0, {at(95)});
        FEScript* second = s.AddScript("Second", 100, 0, {at(0), at(15)});
        first->chained = second;
        s.object->SetCurrentScript(first);
        first->time = 90;
        // 90 + 25 = 115 leaves 15 over. The chained script becomes current and takes that rest,
        // firing its event at 0 but not yet the one at 15, while the finished script goes back to
        // 0.
        s.package.Update(engine, 25);
        EXPECT_EQ(s.object->currentScript, second);
        EXPECT_EQ(second->time, 15);
        EXPECT_EQ(first->time, 0);
        EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{95, 0}));
    }
    game.toGame.clear();
    {
        // Inactive packages let the time grow and fire nothing.
        Stage s(engine);
        FEScript* once = s.AddScript("Once", 10, 0, {at(5)});
        s.object->SetCurrentScript(once);
        s.package.flags = 0;
        s.package.Update(engine, 30);
        EXPECT_EQ(once->time, 30);
        EXPECT_TRUE(game.toGame.empty());
    }
}

// Evaluate gives from + trunc((to - from) * f + 0.5), with f = 0.5 at time 5. For 0 to 3 that is
// trunc(2.0) = 2, and for 0 to -3 it is trunc(-1.0) = -1, so rising and falling values do not
// round alike.
TEST_F(FEScriptTest, IntegerAndColourRoundingTruncateTowardZero) {
    const struct {
        std::int32_t from, to;
        std::int32_t expected;
    } cases[] = {{0, 3, 2}, {0, -3, -1}, {10, 11, 11}, {-4, 4, 0}};
    for (const auto& c : cases) {
        FETrack t;
        t.dataType = FE_Int;
        t.valueSize = 4;
        t.interpolation = FEI_Linear;
        t.trackLength = 100;
        t.keys.Append(key(0, {std::uint32_t(c.from)}));
        t.keys.Append(key(10, {std::uint32_t(c.to)}));
        std::int32_t out = 0;
        t.Evaluate(5, &out);
        EXPECT_EQ(out, c.expected) << c.from << " to " << c.to;
    }
    FETrack colour;
    colour.dataType = FE_Color;
    colour.valueSize = 16;
    colour.interpolation = FEI_Linear;
    colour.trackLength = 10;
    colour.baseKey.value[3] = 1; // added after the interpolation
    colour.keys.Append(key(0, {0, 0, 255, 0}));
    colour.keys.Append(key(10, {3, std::uint32_t(-3), 0, 100}));
    std::int32_t c[4];
    colour.Evaluate(5, c);
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(c[1], -1);
    EXPECT_EQ(c[2], 128); // 255 + trunc(-127.5 + 0.5)
    EXPECT_EQ(c[3], 51);
}

// trackFlags picks what happens past the last key: 0 holds it, 1 blends on toward the first key
// across the end of the track, 2 mirrors the time, and an unknown mode gives the base value. Step
// tracks take the last key at or before the time and do not blend.
TEST_F(FEScriptTest, LoopModesAndStepTracks) {
    FETrack t;
    t.dataType = FE_Float;
    t.valueSize = 4;
    t.interpolation = FEI_Linear;
    t.trackLength = 100;
    t.keys.Append(key(0, {W(0)}));
    t.keys.Append(key(50, {W(100)}));
    float out = -1;
    const struct {
        std::uint8_t mode;
        std::int32_t time;
        float expected;
    } cases[] = {
        {0, 25, 50},   // between the keys
        {0, 75, 100},  // clamp after the last key
        {1, 75, 50},   // wrap: from the key at 50 toward the key at 0, f = 25 / 50
        {1, 50, 100},  // on a key
        {2, 150, 100}, // mirror: 2 x 100 - 150 = 50
        {2, 175, 50},  // mirror at 25
        {3, 25, 0},    // no such mode: the base value
    };
    for (const auto& c : cases) {
        t.trackFlags = c.mode;
        t.Evaluate(c.time, &out);
        EXPECT_FLOAT_EQ(out, c.expected) << int(c.mode) << " at " << c.time;
    }

    FETrack step;
    step.dataType = FE_Int;
    step.valueSize = 4;
    step.interpolation = FEI_Step;
    step.trackLength = 100;
    step.baseKey.value[0] = 1000; // never added to a step value
    step.keys.Append(key(0, {1}));
    step.keys.Append(key(50, {2}));
    step.keys.Append(key(80, {3}));
    const std::pair<std::int32_t, std::int32_t> steps[] = {{0, 1},  {49, 1},  {50, 2},
                                                           {79, 2}, {100, 3}, {500, 3}};
    for (auto [time, value] : steps) {
        std::int32_t v = 0;
        step.Evaluate(time, &v);
        EXPECT_EQ(v, value) << time;
    }
}

TEST_F(FEScriptTest, QuaternionsSlerpAndTakeTheBaseOnTheRight) {
    FETrack t;
    t.dataType = FE_Quaternion;
    t.valueSize = 16;
    t.interpolation = FEI_Linear;
    t.trackLength = 10;
    const float s = std::sqrt(0.5f);
    // The base is multiplied in, not added, so a track without any extra turn needs the identity
    // here, with w = 1.
    t.baseKey.value[3] = W(1);
    t.keys.Append(key(0, {W(0), W(0), W(0), W(1)}));
    t.keys.Append(key(10, {W(0), W(0), W(s), W(s)})); // 90 degrees about z
    std::uint32_t q[4];
    t.Evaluate(5, q);
    // Words are x, y, z, w and hold half angles: half way to 90 degrees is 45, whose half is 22.5
    // degrees or 0.3926991 radians.
    EXPECT_NEAR(F(q[2]), std::sin(0.3926991f), 1e-5);
    EXPECT_NEAR(F(q[3]), std::cos(0.3926991f), 1e-5);
    // A base of 90 degrees about z turns the result further.
    t.baseKey.value[2] = W(s);
    t.baseKey.value[3] = W(s);
    t.Evaluate(10, q);
    EXPECT_NEAR(F(q[2]), 1.0f, 1e-5); // 180 degrees
    EXPECT_NEAR(F(q[3]), 0.0f, 1e-5);
}

// Starting the script puts the object's current value in place of the first key, while the last
// key stays an absolute target: x runs from 10 to 5, not to 15. Half way that is 10 + 0.5 * (5 -
// 10) = 7.5. The position must therefore be written before SetScript.
TEST_F(FEScriptTest, RelativeTrackStartsAtTheCurrentValue) {
    Stage s(engine);
    FEScript* move = s.AddScript("Move", 100, 0);
    move->SetTrackCount(1);
    FETrack& t = move->tracks[0];
    t.dataType = FE_Vector3;
    t.valueSize = 12;
    t.interpolation = FEI_Relative;
    t.trackLength = 100;
    // Offsets count 32-bit words, so 7 is byte 28 of the object's data.
    t.wordOffset = 7;
    t.keys.Append(key(0, {W(0), W(0), W(0)}));
    t.keys.Append(key(100, {W(5), W(0), W(0)}));
    const float ten = 10;
    std::memcpy(s.object->data + 28, &ten, 4); // the position as it stands
    s.object->SetScript(FEHashUpper("Move"), false);
    auto x = [&] {
        float v;
        std::memcpy(&v, s.object->data + 28, 4);
        return v;
    };
    s.package.Update(engine, 0);
    EXPECT_FLOAT_EQ(x(), 10.0f);
    s.package.Update(engine, 50);
    EXPECT_FLOAT_EQ(x(), 7.5f);
    s.package.Update(engine, 50);
    EXPECT_FLOAT_EQ(x(), 5.0f);
    // A keyless relative track is left alone at start.
    t.keys.Borrow(nullptr);
    // With no first key there is nowhere to store the start value, and SetScript must not write
    // through the null pointer.
    s.object->SetScript(FEHashUpper("Move"), true);
    EXPECT_EQ(t.keys.First(), nullptr);
}

// The colour track is applied first and its new alpha decides the rest of the same update. At time
// 0 alpha turns from 255 to 0 and the position is not written; at time 50 alpha is 50 and the
// single-key position track writes 1.
TEST_F(FEScriptTest, TransparentObjectsRunOnlyTheirColourTrack) {
    Stage s(engine);
    FEScript* init = s.AddScript("Init", 100, 0);
    init->SetTrackCount(2);
    FETrack& colour = init->tracks[0];
    colour.dataType = FE_Color;
    colour.valueSize = 16;
    colour.interpolation = FEI_Linear;
    colour.trackLength = 100;
    colour.keys.Append(key(0, {0, 0, 0, 0}));
    colour.keys.Append(key(100, {0, 0, 0, 100}));
    FETrack& pos = init->tracks[1];
    pos.dataType = FE_Vector3;
    pos.valueSize = 12;
    pos.interpolation = FEI_Linear;
    pos.trackLength = 100;
    pos.wordOffset = 7;
    pos.keys.Append(key(0, {W(1), W(1), W(1)}));
    s.object->SetCurrentScript(init);
    s.package.Update(engine, 0); // alpha 0 at time 0: the position stays put
    EXPECT_EQ(s.object->Color().a, 0);
    float x;
    std::memcpy(&x, s.object->data + 28, 4);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_TRUE(s.object->flags & FEO_ColorRunning);
    s.package.Update(engine, 50);
    EXPECT_EQ(s.object->Color().a, 50);
    std::memcpy(&x, s.object->data + 28, 4);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_TRUE(s.object->flags & FEO_Changed);
}

TEST_F(FEScriptTest, ParkedScriptsStayPutAndChangeBitsWaitForARender) {
    Stage s(engine);
    FEScript* init = s.AddScript("Init", 10, 0);
    init->SetTrackCount(1);
    FETrack& pos = init->tracks[0];
    pos.dataType = FE_Vector3;
    pos.valueSize = 12;
    pos.interpolation = FEI_Linear;
    pos.trackLength = 10;
    pos.wordOffset = 7;
    pos.keys.Append(key(0, {W(0), W(0), W(0)}));
    pos.keys.Append(key(10, {W(4), W(0), W(0)}));
    s.object->SetCurrentScript(init);
    auto x = [&] {
        float v;
        std::memcpy(&v, s.object->data + 28, 4);
        return v;
    };
    auto set_x = [&](float v) { std::memcpy(s.object->data + 28, &v, 4); };
    s.package.Update(engine, 5);
    EXPECT_TRUE(s.object->flags & FEO_CommonRunning);
    s.package.Update(engine, 10); // parks at 11
    EXPECT_EQ(init->time, 11);
    EXPECT_FLOAT_EQ(x(), 4.0f);
    // No render yet: the change bits stay although nothing runs any more.
    s.package.Update(engine, 5);
    EXPECT_TRUE(s.object->flags & FEO_Changed);
    EXPECT_TRUE(s.object->flags & FEO_CommonRunning);
    // A parked script is not applied again...
    set_x(9);
    // No key holds 9, so a 9 that survives shows the update wrote nothing.
    s.package.Update(engine, 5);
    EXPECT_FLOAT_EQ(x(), 9.0f);
    // ...unless code changed the object.
    s.object->flags |= FEO_CodeChanged;
    s.package.Update(engine, 5);
    EXPECT_FLOAT_EQ(x(), 4.0f);
    // After a render the bits clear on the next update.
    s.object->flags &= ~FEO_CodeChanged;
    engine->renderedSinceUpdate = 1;
    s.package.Update(engine, 5);
    s.package.Update(engine, 5);
    EXPECT_EQ(s.object->flags & FEO_StickyBits, 0u);
}

// Copy's second argument decides who owns the keys: true borrows the source's, so both scripts
// show the same pointer, and false makes separate ones with equal contents. The borrowers are
// released before a, whose keys they point to.
TEST_F(FEScriptTest, CopiesShareOrOwnTheirKeys) {
    FEScript* a = FENG_NewScript();
    a->SetName("A");
    a->SetTrackCount(1);
    a->tracks[0].dataType = FE_Int;
    a->tracks[0].valueSize = 4;
    a->tracks[0].keys.Append(key(3, {7}));
    FEScript* shared = FENG_NewScript();
    shared->Copy(*a, true);
    FEScript* owned = FENG_NewScript();
    owned->Copy(*a, false);
    EXPECT_EQ(shared->nameHash, FEHashUpper("A"));
    EXPECT_EQ(shared->tracks[0].keys.First(), a->tracks[0].keys.First());
    ASSERT_NE(owned->tracks[0].keys.First(), nullptr);
    EXPECT_NE(owned->tracks[0].keys.First(), a->tracks[0].keys.First());
    EXPECT_EQ(owned->tracks[0].keys.First()->value[0], 7u);
    // A copy of a borrowing script borrows from the same keys.
    FEScript* again = FENG_NewScript();
    again->Copy(*shared, true);
    EXPECT_EQ(again->tracks[0].keys.First(), a->tracks[0].keys.First());
    again->Release();
    shared->Release();
    owned->Release();
    a->Release();
    EXPECT_TRUE(NothingLeaked());
}

} // namespace
