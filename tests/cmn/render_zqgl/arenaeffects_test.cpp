// The arena's effect state: door swings, lamps, glass ripples and break,
// net impacts and ice wear, recorded through the replay providers and
// played back from what was recorded.
#include "cmn/ai/team/bench.h"
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/timesource.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// One provider's payload, copied out of a stored frame. An empty payload has a meaning of its own,
// such as every door being closed, so found tells a record of zero bytes from no record at all.
struct Record {
    bool found = false;
    std::int32_t tag = 0;
    std::vector<std::uint8_t> bytes;
};

// The tests change the live state, have it recorded with Tick, then hand the copy to Play and
// compare. Notify(4) or Notify(5) sets the live state aside as a replay starts and Notify(1)
// brings it back, which lets a test tell played-back values from live ones.
class ArenaEffects : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0);
        CHRInterface::Create();
        ASSERT_NE(CHRSystemState::Create(), nullptr);
        // Render time comes from the fixture's own clock, so SetTime puts it at an exact value.
        // One tick is 330 units.
        CHRSystemState::Get()->clock = &clock;
        clock.SetRate(9900, 330);
        clock.SetTime(0);
        CReplay::Shutdown();
        g_ZRVTimer.ResetSimTimers();
        CReplay::Init(7680, 0, 0.75f);
        // The effects are set up between Init and Ready; the replay then holds the six providers
        // that Tick and Play look up by name.
        RENDER_InitArenaEffects(0, 0, 0);
        CReplay::Ready();
    }
    void TearDown() override {
        // The effects go first, while the replay and the heap they were set up on still exist, and
        // the heap goes last.
        RENDER_ShutdownArenaEffects();
        CReplay::Shutdown();
        g_ZRVTimer.ResetSimTimers();
        ArenaComponents::Destroy();
        // ICE_SetWear writes into this global surface, so it goes back to its defaults here;
        // otherwise one test's wear would carry over into the next.
        ARENA_IceSurface() = ArenaIceSurface();
        CHRSystemState::Destroy();
        CHRInterface::Destroy();
        FreshHeap::TearDown();
    }
    // Finds a provider by the first seven characters of its name, the longest the names get.
    // "Glass" and "GlassBr" stay apart because the comparison meets the end of "Glass" at the
    // sixth character. An unknown name gives null.
    static const DataProvider* Provider(const char* name) {
        const DataProviderManager& m = CReplay::Providers();
        for (int i = 0; i < m.Registered(); ++i)
            if (std::strncmp(m.Provider(i).name, name, 7) == 0)
                return &m.Provider(i);
        return nullptr;
    }
    // One live tick; what the named provider recorded in its frame.
    Record Tick(const char* name) {
        // The tick is closed before the timer advances, so the frame holds the state as the test
        // left it.
        CReplay::EndTick();
        g_ZRVTimer.Advance();
        Record r;
        const DataProvider* p = Provider(name);
        if (!p || CReplay::Store().FramesStored() == 0)
            return r;
        const std::uint32_t f = CReplay::Store().Last();
        const std::uint8_t* data = CReplay::Store().FrameData(f);
        std::uint32_t at = 0;
        for (std::uint32_t k = 0; k < CReplay::Store().Frame(f).Records(); ++k) {
            // Records lie back to back, a 4-byte header and then the payload. The low 16 bits are
            // the payload size, bits 16 to 20 the provider's index and bits 22 to 27 the tag: 60
            // bytes with tag 1 from index 4 give 0x0044003C. The header is copied out because
            // payload sizes may leave it unaligned.
            std::uint32_t header;
            std::memcpy(&header, data + at, 4);
            const std::uint32_t size = header & 0xFFFF;
            if (std::int32_t((header >> 16) & 0x1F) == p->index) {
                r.found = true;
                r.tag = std::int32_t(header >> 22 & 0x3F);
                r.bytes.assign(data + at + 4, data + at + 4 + size);
            }
            // The step has to cover header and payload, for skipped records too, or the next
            // header would be read from the middle of a payload.
            at += 4 + size;
        }
        return r;
    }
    // Calls the provider's playback directly, as for a new frame, without going through the store.
    // The name must be a registered one, since the lookup is not checked for null.
    static void Play(const char* name, const Record& r) {
        ReplayPlaybackInfo info{};
        // An empty record is passed as null with size 0, the form that stands for no data; data()
        // on an empty vector need not be null.
        info.aData = r.bytes.empty() ? nullptr : r.bytes.data();
        info.aSize = std::int32_t(r.bytes.size());
        info.aTag = r.tag;
        info.flags = REPLAY_NEWFRAME;
        Provider(name)->playback(&info);
    }
    // Reads the float at a byte offset, not an element index; at + 4 must lie within the record.
    static float Float(const Record& r, int at) {
        float f;
        std::memcpy(&f, r.bytes.data() + at, 4);
        return f;
    }
    CTimeSource clock;
};

// A stored record names its provider by index alone, so the order matters as well as the names.
// The comparison here is on whole names, unlike the seven characters Provider looks at.
TEST_F(ArenaEffects, ProvidersRegisterInTheirOrder) {
    const char* names[] = {"Goal La", "Ice", "Doors", "Soft Ne", "Glass", "GlassBr"};
    ASSERT_EQ(CReplay::Providers().Registered(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(CReplay::Providers().Provider(i).name, names[i]);
}

TEST_F(ArenaEffects, DoorsSwingOnTheRenderClock) {
    DoorState& even = *RENDER_GetDoor(0);
    DoorState& odd = *RENDER_GetDoor(1);
    // A closed door stands at pi. Even doors open a quarter turn up to 1.5 pi and odd ones a
    // quarter turn down to 0.5 pi, hence the opposite signs of their speeds below.
    EXPECT_FLOAT_EQ(even.closed, kPi);
    EXPECT_FLOAT_EQ(even.open, 1.5f * kPi);
    EXPECT_FLOAT_EQ(odd.open, 0.5f * kPi);
    EXPECT_EQ(RENDER_GetDoor(6), nullptr);
    EXPECT_EQ(RENDER_GetDoor(-1), nullptr);

    // Duration 0 opens at the speed of duration 1.
    clock.SetTime(1000);
    RENDER_SetDoor(0, 1, 0);
    RENDER_SetDoor(1, 1, 1);
    // One unit of duration is 100 clock units, so duration 1 covers the quarter turn in 100.
    EXPECT_FLOAT_EQ(even.speed, 0.5f * kPi / 100);
    EXPECT_FLOAT_EQ(odd.speed, -0.5f * kPi / 100);
    // 50 units after the start at 1000 the door is half open: pi + 50 * 0.5 pi / 100 = 1.25 pi.
    EXPECT_TRUE(DOOR_Update(even, 1050));
    EXPECT_NEAR(even.current, 1.25f * kPi, 1e-5);
    EXPECT_EQ(even.moving, 1);
    EXPECT_TRUE(DOOR_Update(even, 5000)); // past the target: stops there
    EXPECT_FLOAT_EQ(even.current, even.open);
    EXPECT_EQ(even.moving, 0);
    const DoorSlot* slot = CHRInterface::Get()->GetDoorSlot(0);
    EXPECT_EQ(slot->open, 1);
    EXPECT_NEAR(std::fabs(slot->matrix.m[0][0]), 0.0f, 1e-5); // a quarter turn from closed

    // Closing with 0 shuts at once, leaving no motion.
    RENDER_SetDoor(0, 0, 0);
    EXPECT_FLOAT_EQ(even.current, kPi);
    EXPECT_EQ(even.moving, 0);
    EXPECT_EQ(slot->open, 0);
    EXPECT_FLOAT_EQ(even.speed, 0);

    // The angle is wrapped into [0, 2pi] before it advances.
    DoorState& d = *RENDER_GetDoor(2);
    // Wrapped, the angle is 0.5, and 100 units at 0.001 bring it to 0.6, still short of the
    // target. Unwrapped it would already lie beyond 0.75.
    d.current = 2 * kPi + 0.5f;
    d.target = 0.75f;
    d.speed = 0.001f;
    d.last = 0;
    DOOR_Update(d, 100);
    EXPECT_NEAR(d.current, 0.6f, 1e-4);
    d.speed = 0;
    // At this size neighbouring floats lie much further apart than 2 pi, so taking off one turn at
    // a time would leave the value unchanged and never finish.
    d.current = 1e30f; // a far angle still ends
    DOOR_Update(d, 100);
    EXPECT_TRUE(d.current >= 0 && d.current <= 2 * kPi);

    RENDER_SetDoor(6, 1, 30); // outside 0..5: nothing
    RENDER_SetDoor(-1, 1, 30);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(RENDER_GetDoor(i)->moving, 0);
}

TEST_F(ArenaEffects, DoorsRecordTheirAnglesAndAReplayRestoresTheLiveDoors) {
    // With all six doors closed the provider still writes a record, but one with tag 0 and no
    // bytes.
    Record all = Tick("Doors");
    ASSERT_TRUE(all.found);
    EXPECT_EQ(all.tag, 0);
    EXPECT_TRUE(all.bytes.empty());

    clock.SetTime(330);
    RENDER_SetDoor(3, 1, 30);
    // Duration 30 takes 3000 units, so a door started at 330 is halfway at 330 + 1500.
    DOOR_Update(*RENDER_GetDoor(3), 1830); // halfway
    const DoorState live = *RENDER_GetDoor(3);
    Record open = Tick("Doors");
    // One float per door, six in all, which puts door 3 at byte 12.
    ASSERT_EQ(open.bytes.size(), 24u);
    EXPECT_EQ(open.tag, 1);
    EXPECT_FLOAT_EQ(Float(open, 12), live.current);
    EXPECT_FLOAT_EQ(Float(open, 0), kPi);

    CReplay::Providers().Notify(4); // a replay starts: every door closed
    EXPECT_FLOAT_EQ(RENDER_GetDoor(3)->current, kPi);
    clock.SetTime(9000);
    Play("Doors", open);
    // The angle is taken from the record. The clock has moved on to 9000 by now, and advancing the
    // door by time would have opened it fully.
    EXPECT_FLOAT_EQ(RENDER_GetDoor(3)->current, live.current);
    EXPECT_EQ(CHRInterface::Get()->GetDoorSlot(3)->open, 1);
    Play("Doors", all); // the empty record closes all
    EXPECT_FLOAT_EQ(RENDER_GetDoor(3)->current, kPi);
    EXPECT_EQ(CHRInterface::Get()->GetDoorSlot(3)->open, 0);

    CReplay::Providers().Notify(1);
    const DoorState& back = *RENDER_GetDoor(3);
    // Compared exactly: the record carries angles alone, so speed, last and target can only come
    // back from the copy set aside when the replay began.
    EXPECT_EQ(back.current, live.current);
    EXPECT_EQ(back.speed, live.speed);
    EXPECT_EQ(back.moving, live.moving);
    EXPECT_EQ(back.last, live.last);
    EXPECT_EQ(back.target, live.target);
}

TEST_F(ArenaEffects, LampsPlayBackAtTheReplaysTime) {
    clock.SetTime(660);
    RENDER_LampOn(1);
    const Record r = Tick("Goal La");
    ASSERT_EQ(r.bytes.size(), 12u);
    EXPECT_EQ(r.tag, 1);
    CReplay::Providers().Notify(5);
    EXPECT_EQ(RENDER_ArenaEffects().lampState, 0);
    EXPECT_EQ(RENDER_ArenaEffects().lampOn[1], 0);
    clock.SetTime(50000);
    Play("Goal La", r);
    EXPECT_EQ(RENDER_ArenaEffects().lampState, 1);
    EXPECT_EQ(RENDER_ArenaEffects().lampOn[1], 1);
    // The lamp was recorded at the moment it was lit, so on playback it counts as lit now, at
    // 50000. Keeping 660 would make it look 49340 units old.
    EXPECT_EQ(RENDER_ArenaEffects().lampSwitchOn, 50000);
    CReplay::Providers().Notify(1);
    EXPECT_EQ(RENDER_ArenaEffects().lampSwitchOn, 660);
}

TEST_F(ArenaEffects, RipplesStartCappedDropTheFourthAndWaitForTheirStart) {
    GLASS_AddRipple(CFVector3(10, 300, 20), 1000, 0);
    const GlassRipple* g = CHRInterface::Get()->ripples;
    // Force times 0.35 would give 350, which is held at 240. The height of the point is dropped: y
    // goes from 300 to 0.
    EXPECT_FLOAT_EQ(g[0].amplitude, 240);
    EXPECT_FLOAT_EQ(g[0].y, 0);
    EXPECT_FLOAT_EQ(g[0].radius, 500);
    GLASS_AddRipple(CFVector3(0, 0, 0), 100, 0);
    GLASS_AddRipple(CFVector3(0, 0, 0), 200, 0);
    GLASS_AddRipple(CFVector3(99, 0, 0), 300, 0); // all three moving: dropped
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(g[i].x, 99);
    // The middle slot is freed, not the first, so the new ripple has to find the one at rest, and
    // slot 0 keeps the capped ripple for the record below.
    CHRInterface::Get()->ripples[1].offset = 10; // nearly at rest: taken
    GLASS_AddRipple(CFVector3(99, 0, 0), 300, 0);
    EXPECT_EQ(g[1].x, 99);

    // Recorded as force (amplitude / 0.35) and played back the same.
    const Record r = Tick("Glass");
    // Three ripples of 20 bytes, with the force as the fourth float of each.
    ASSERT_EQ(r.bytes.size(), 60u);
    EXPECT_EQ(r.tag, 1);
    // The stored force is worked back from the capped amplitude, 240 / 0.35 = 685.7, so playback
    // scales it to 240 again and not to the original 1000.
    EXPECT_NEAR(Float(r, 12), 240 / 0.35f, 0.01f);
    CHRInterface::Get()->ripples[0] = GlassRipple();
    Play("Glass", r);
    EXPECT_NEAR(g[0].amplitude, 240, 1e-3);

    // A start still ahead keeps a ripple inactive.
    for (int i = 0; i < 3; ++i)
        CHRInterface::Get()->ripples[i] = GlassRipple();
    GLASS_AddRipple(CFVector3(0, 0, 0), 100, 5000);
    GLASS_UpdateRipples(1000);
    EXPECT_EQ(g[0].active, 0);
    EXPECT_TRUE(Tick("Glass").bytes.empty());
}

TEST_F(ArenaEffects, AHardRippleComesToRestWithinFiveTicks) {
    GLASS_AddRipple(CFVector3(0, 0, 0), 1000, 0);
    const GlassRipple& g = CHRInterface::Get()->ripples[0];
    for (int tick = 1; tick <= 3; ++tick) {
        // A tick is four half swings, each leaving 70 percent. After three ticks 240 has shrunk to
        // about 3.3, still active; after five it is below 0.2 and the ripple ends.
        GLASS_UpdateRipples(330 * tick);
        EXPECT_EQ(g.active, 1) << tick;
        EXPECT_LT(std::fabs(g.offset), 24.0f) << tick; // its slot may be taken again
    }
    GLASS_UpdateRipples(330 * 5);
    EXPECT_EQ(g.active, 0);
}

// The render clock stands on ticks, where a ripple (two swings a tick) is
// always at rest: a frame shows it where the display clock stands between
// the last two ticks, and leaves the slot active whatever it shows.
TEST_F(ArenaEffects, AFrameBetweenTicksShowsTheRippleSwinging) {
    // This test needs the render clock and the display clock to move together, so the state is
    // pointed at the global timer in place of the fixture's clock.
    CHRSystemState::Get()->clock = &g_ZRVTimer.m_sim;
    g_ZRVTimer.m_sim.SetRate(9900, 330);
    g_ZRVTimer.SetSimTime(3300);
    GLASS_AddRipple(CFVector3(0, 0, 4800), 400, RENDER_Now()); // amplitude 140
    const GlassRipple& g = CHRInterface::Get()->ripples[0];
    // Sets the display clock a given distance from the render clock, then shows the ripples at the
    // time RENDER_DisplayNow makes of it.
    auto frame = [](std::int32_t lead) {
        g_ZRVTimer.m_display.SetTime(RENDER_Now() + lead);
        GLASS_ShowRipples(RENDER_DisplayNow());
    };
    frame(-220); // before the ripple's start: at rest
    EXPECT_EQ(g.offset, 0);
    EXPECT_EQ(g.active, 1);
    g_ZRVTimer.Advance();
    GLASS_UpdateRipples(RENDER_Now()); // the tick's end, on the render clock
    EXPECT_NEAR(g.offset, 0, 1e-3f);
    // The render clock is one tick past the ripple's start. A lead of -220 therefore shows it 110
    // units in, at 4 pi / 3 and past one half swing, so damped once; -110 shows it 220 units in
    // and damped twice.
    const struct {
        std::int32_t lead; // display clock - render clock
        float offset;
    } frames[] = {
        {-330, 0}, // the tick it started on
        {0, 0},    // this tick
        {-220, 140 * 0.7f * std::sin(4 * kPi / 3)},
        {-110, 140 * 0.7f * 0.7f * std::sin(8 * kPi / 3)},
        {-1000, 0}, // a lag beyond a tick reads as one tick
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.lead);
        frame(f.lead);
        EXPECT_NEAR(g.offset, f.offset, 0.05f);
        EXPECT_EQ(g.active, 1);
    }
    // Relies on the -1000 row being the last one shown: the display clock still stands there and
    // is read as one tick behind.
    EXPECT_EQ(RENDER_DisplayNow(), RENDER_Now() - 330);
    g_ZRVTimer.m_display.SetTime(RENDER_Now() + 5000);
    EXPECT_EQ(RENDER_DisplayNow(), RENDER_Now() + 4 * 330) << "at most four ticks ahead";
}

TEST_F(ArenaEffects, AnOscillationLosesThirtyPercentEachHalfAndEnds) {
    // A marker value, to show that a call before the start leaves the output alone. After the end
    // the output is set to 0 instead.
    float out = 123;
    EXPECT_FALSE(GLASS_Oscillate(100, 2.0f / 330, 0.7f, -1, &out));
    EXPECT_EQ(out, 123); // untouched before the start
    // A quarter of the first oscillation: full amplitude.
    EXPECT_TRUE(GLASS_Oscillate(100, 2.0f / 330, 0.7f, 41, &out));
    // One oscillation lasts 330 / 2 = 165 units, so 41 is close to its first peak.
    EXPECT_NEAR(out, 100 * std::sin(2 * kPi * 2.0f / 330 * 41), 1e-3);
    // One and a quarter halves on: damped once.
    EXPECT_TRUE(GLASS_Oscillate(100, 2.0f / 330, 0.7f, 41 + 83, &out));
    // Half an oscillation is 82.5 units, so 124 falls in the second half, where the sine is
    // negative; the sizes alone are compared.
    EXPECT_NEAR(std::fabs(out), 70 * std::fabs(std::sin(2 * kPi * 2.0f / 330 * 124)), 1e-2);
    EXPECT_FALSE(GLASS_Oscillate(100, 2.0f / 330, 0.7f, 330 * 10, &out));
    EXPECT_EQ(out, 0);
}

TEST_F(ArenaEffects, AGlassBreakSurvivesAReplayWithinAFifth) {
    EXPECT_TRUE(Tick("GlassBr").bytes.empty());
    GlassBreakRequest& g = CHRInterface::Get()->glassBreak;
    g.point = CFVector4{1234.37f, 288.91f, -4100.13f, 7};
    g.state = 3;
    const Record r = Tick("GlassBr");
    // The point's x, y and z and the state would take 16 bytes as floats. They are packed into 12,
    // so the coordinates come back rounded.
    ASSERT_EQ(r.bytes.size(), 12u);
    CReplay::Providers().Notify(4);
    // Cleared by hand so that the values checked next can only have come from the record.
    g = GlassBreakRequest();
    Play("GlassBr", r);
    EXPECT_FLOAT_EQ(g.state, 3);
    EXPECT_NEAR(g.point.x, 1234.37f, 0.2f);
    EXPECT_NEAR(g.point.y, 288.91f, 0.2f);
    EXPECT_NEAR(g.point.z, -4100.13f, 0.2f);
    Play("GlassBr", Record{true, 0, {}});
    EXPECT_FLOAT_EQ(g.state, -1);
    CReplay::Providers().Notify(1);
    // The whole live request returns, including the w that was wiped above.
    EXPECT_FLOAT_EQ(g.point.w, 7);
    RENDER_ClearGlassBreak();
    EXPECT_FLOAT_EQ(RENDER_GetGlassBreak().state, -1);
}

TEST_F(ArenaEffects, TwoNetImpactsRecordSixtyFourBytesAndBothPlayBack) {
    NET_AddImpact(0, CFVector3(1, 2, 3), CFVector3(4, 5, 6), 7);
    EXPECT_EQ(RENDER_GetNetImpact(0), nullptr); // no arena: no nets
    EXPECT_TRUE(Tick("Soft Ne").bytes.empty());

    ArenaComponents::Create(ArenaComponents::kNet);
    RENDER_ResetNets();
    NET_AddImpact(0, CFVector3(1, 2, 3), CFVector3(4, 5, 6), 7);
    // A net holds one impact at a time and the first stays, as the hit.x of 1 after playback
    // confirms.
    NET_AddImpact(0, CFVector3(9, 9, 9), CFVector3(9, 9, 9), 9); // the net has one
    NET_AddImpact(1, CFVector3(-1, 0, -4100), CFVector3(0, 0, -50), 30);
    NET_AddImpact(2, CFVector3(0, 0, 0), CFVector3(0, 0, 0), 1); // no such net
    const Record r = Tick("Soft Ne");
    // 32 bytes for each impact, with the number of impacts as the tag. Byte 32 opens the second
    // one.
    ASSERT_EQ(r.bytes.size(), 64u);
    EXPECT_EQ(r.tag, 2);
    EXPECT_EQ(r.bytes[32], 1);

    RENDER_ResetNets();
    Play("Soft Ne", r);
    const NetImpact* a = RENDER_GetNetImpact(0);
    const NetImpact* b = RENDER_GetNetImpact(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->active, 1);
    EXPECT_FLOAT_EQ(a->hit.x, 1);
    EXPECT_EQ(a->strength, 7);
    EXPECT_EQ(b->active, 1);
    EXPECT_FLOAT_EQ(b->hit.z, -4100);
    EXPECT_FLOAT_EQ(b->velocity.z, -50);
    Play("Soft Ne", Record{true, 0, {}});
    EXPECT_EQ(a->active, 0);
    EXPECT_EQ(b->active, 0);
}

TEST_F(ArenaEffects, IceWearSetsTheSurfaceBytes) {
    ICE_SetWear(0.25f);
    const ArenaIceSurface& ice = ARENA_IceSurface();
    EXPECT_EQ(ice.bytes[2], 218);
    EXPECT_EQ(ice.bytes[3], 162);
    EXPECT_EQ(ice.bytes[4], 42);
    EXPECT_EQ(ice.snow, 127);
    const Record r = Tick("Ice");
    ASSERT_EQ(r.bytes.size(), 4u);
    CReplay::Providers().Notify(4);
    // Sets another wear first, so that 218 can only return through playback.
    ICE_SetWear(0);
    EXPECT_EQ(ice.bytes[2], 235);
    Play("Ice", r);
    EXPECT_EQ(ice.bytes[2], 218);
    ICE_SetWear(1);
    CReplay::Providers().Notify(1);
    EXPECT_FLOAT_EQ(RENDER_ArenaEffects().iceWear, 0.25f);
}

TEST_F(ArenaEffects, RecordsOfTheWrongSizePlayBackAsNoData) {
    ArenaComponents::Create(ArenaComponents::kNet);
    // Every effect is given live state first, so that falling back to no data shows up as a
    // change.
    NET_AddImpact(0, CFVector3(1, 2, 3), CFVector3(4, 5, 6), 7);
    ICE_SetWear(0.25f);
    RENDER_LampOn(2);
    clock.SetTime(330);
    RENDER_SetDoor(0, 1, 1);
    DOOR_Update(*RENDER_GetDoor(0), 400);
    CHRInterface::Get()->glassBreak.state = 2;
    GLASS_AddRipple(CFVector3(0, 0, 0), 100, 0);
    // 13 bytes match none of the record sizes. The 96 and 80 byte cases are whole multiples of an
    // entry but hold one too many: three impacts for two nets, four ripples for three slots.
    const std::vector<std::uint8_t> odd(13, 0xFF);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t tag;
    } cases[] = {{"Doors", odd, 1},
                 {"Soft Ne", odd, 1},
                 {"Soft Ne", std::vector<std::uint8_t>(96, 0), 3},
                 {"Glass", odd, 1},
                 {"Glass", std::vector<std::uint8_t>(80, 0), 1},
                 {"GlassBr", odd, 0},
                 {"Goal La", odd, 1},
                 {"Ice", odd, 1}};
    for (const auto& c : cases)
        Play(c.name, Record{true, c.tag, c.bytes});
    EXPECT_FLOAT_EQ(RENDER_GetDoor(0)->current, kPi); // closed as for no data
    EXPECT_EQ(RENDER_GetNetImpact(0)->active, 0);
    EXPECT_EQ(CHRInterface::Get()->ripples[0].active, 0);
    EXPECT_FLOAT_EQ(RENDER_GetGlassBreak().state, -1);
    EXPECT_EQ(RENDER_ArenaEffects().lampState, 0);
    // Ice has no empty state to fall back to, so a bad record leaves the wear as it was.
    EXPECT_FLOAT_EQ(RENDER_ArenaEffects().iceWear, 0.25f);
}

} // namespace
