// The crowd's excitement and clips over the generated arena's spectators,
// driven as a match drives them: its start step, the end-of-tick update and
// match events through the broadcaster.
#include "arena_fixture.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/crowdtree.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/matchview.h"
#include "cmn/replay/replay.h"
#include "lib/platform/math/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Drives the crowd of a generated arena by hand and checks its excitement and the clip each
// spectator plays. SetUp loads the arena into a scene, creates the event broadcaster and only then
// initialises the crowd; TearDown shuts the crowd down before the broadcaster, the arena
// components and the scene go. The tests advance the crowd through Ticks and send events through
// ZRVBC_DispatchPayload, so excitement stays put between those calls and a test can set it
// directly. The last test needs no arena and checks the byte layout of a replay record.
class CrowdOverTheArena : public ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        scene = std::make_unique<CHRScene>();
        LoadGeneratedArena(scene.get(), loader);
        ASSERT_TRUE(ZRVBC_Create());
        CrowdControl::Init();
        crowd = CrowdControl::Get();
        ASSERT_NE(crowd, nullptr);
    }
    void TearDown() override {
        CROWD_Shutdown();
        CROWD_ResetMood();
        ZRVBC_Destroy();
        ArenaComponents::Destroy();
        scene.reset();
        ArenaFixture::TearDown();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            RENDER_CrowdTick();
    }
    // Standing: clapping or cheering on their feet, or getting up.
    int Standing() const {
        int n = 0;
        for (int i = 0; i < crowd->count; ++i) {
            const int s = crowd->members[i].clipState;
            n += s == 3 || s == 4 || s == 7 || s == 9 || s == 10;
        }
        return n;
    }

    std::unique_ptr<CHRScene> scene;
    std::unique_ptr<ArenaFileLoader> loader;
    CrowdControl* crowd = nullptr;
};

TEST_F(CrowdOverTheArena, ItCoolsToItsFloorAndAGoalBringsItToItsFeet) {
    EXPECT_FLOAT_EQ(crowd->excitement, 0.9f);
    // From 0.9 to 0.3 in 360 ticks averages 1/600 a tick; at an even pace tick 359 leaves about
    // 0.3017, still above the margin.
    Ticks(359);
    EXPECT_GT(crowd->excitement, 0.3f + 1e-4f);
    Ticks(1);
    EXPECT_NEAR(crowd->excitement, 0.3f, 1e-4f);
    Ticks(200);
    EXPECT_FLOAT_EQ(crowd->excitement, 0.3f);
    EXPECT_EQ(RENDER_MatchView().crowdticks, 560);
    // Every frame stays inside the clip it plays.
    const CrowdClipTable* clips =
        dynamic_cast<CrowdComponent*>(ArenaComponents::Get()->component[6])->Clips();
    for (int i = 0; i < crowd->count; ++i) {
        const CrowdMember& m = crowd->members[i];
        const CrowdClip* clip = clips->Clip(m.clipState);
        ASSERT_TRUE(m.state->copyIndex >= clip->first && m.state->copyIndex <= clip->last + 1) << i;
    }
    // Despite its name this holds how many are already standing while the crowd is calm, the
    // baseline for the check after the goal.
    const int seated = Standing();

    std::uint8_t goal[100] = {};
    ZRVBC_DispatchPayload(EV_GOAL, goal);
    EXPECT_FLOAT_EQ(crowd->excitement, 1.0f);
    std::uint8_t before[8192];
    ASSERT_LE(crowd->count, 8192);
    for (int i = 0; i < crowd->count; ++i)
        before[i] = crowd->members[i].clipState;
    Ticks(180); // three clips: from the seat through clapping to the feet
    int changed = 0;
    for (int i = 0; i < crowd->count; ++i)
        changed += crowd->members[i].clipState != before[i];
    EXPECT_GT(changed, crowd->count / 2);
    EXPECT_GT(Standing(), seated + crowd->count / 2) << "the goal brings them to their feet";
}

TEST_F(CrowdOverTheArena, EventsRaiseTheExcitementByTheirRules) {
    // An unflagged goal adds 0.9 and stops at 1.0, so 0.5 ends at 1.0; with byte 19 set it adds
    // only 0.05. Puck contact adds 0.1 at 0.7 but nothing at 0.75.
    const struct {
        std::int32_t id;
        int flagByte; // set to 1 when >= 0
        float from, to;
    } cases[] = {
        {EV_GOAL, -1, 0.05f, 0.95f},
        {EV_GOAL, 19, 0.3f, 0.35f},
        {EV_GOAL, -1, 0.5f, 1.0f},
        {EV_PUCK_CONTACT, -1, 0.7f, 0.8f},
        {EV_PUCK_CONTACT, -1, 0.75f, 0.75f},
        {EV_EVENT36, -1, 0.3f, 0.6f},
        {EV_EVENT36, 0, 0.3f, 0.4f},
        {EV_STOPPAGE_SUMMARY, -1, 0.3f, 0.55f},
        {EV_STOPPAGE_SUMMARY, 8, 0.3f, 0.3f}, // the third word 9: no change
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::uint8_t record[100] = {};
        // This case writes 9 and not 1: byte 8 is the low byte of the third 32-bit word in
        // little-endian order.
        if (c.flagByte == 8)
            record[8] = 9;
        else if (c.flagByte >= 0)
            record[c.flagByte] = 1;
        crowd->excitement = c.from;
        ZRVBC_DispatchPayload(c.id, record);
        EXPECT_NEAR(crowd->excitement, c.to, 1e-6f);
    }
}

TEST_F(CrowdOverTheArena, APauseFreezesItAndTheWaveSweepsFiveTimes) {
    CROWD_SetPause(-5);
    EXPECT_EQ(crowd->pause, 0);
    CROWD_SetPause(100);
    EXPECT_EQ(crowd->pause, 60);
    const std::uint16_t frame = crowd->members[0].state->copyIndex;
    // The pause was clamped to 60, so these ticks use it up exactly: mood, phase and frame hold
    // through the 60th and cooling resumes on the 61st.
    Ticks(60);
    EXPECT_FLOAT_EQ(crowd->excitement, 0.9f);
    EXPECT_EQ(crowd->phase, 0);
    EXPECT_EQ(crowd->members[0].state->copyIndex, frame);
    Ticks(1);
    EXPECT_LT(crowd->excitement, 0.9f);

    CROWD_SetWave(1);
    EXPECT_EQ(crowd->excitement, 0.0f);
    Ticks(1);
    EXPECT_FLOAT_EQ(crowd->excitement, 0.3f);
    // ticks starts at 1 for the tick already run since the wave began, so it ends as the wave's
    // full length; the limit of 800 ends the loop if the wave does not.
    int waved = 0, ticks = 1;
    std::vector<std::uint8_t> joined(std::size_t(crowd->count), 0);
    for (; ticks < 800 && crowd->waveActive; ++ticks) {
        Ticks(1);
        for (int i = 0; i < crowd->count; ++i)
            if (crowd->members[i].clipState == 1 && !joined[std::size_t(i)]) {
                // Marked once, so a spectator found in clip 1 on many ticks or in several sweeps
                // is counted a single time.
                joined[std::size_t(i)] = 1;
                ++waved;
                ASSERT_NE(crowd->members[i].sensitivity % 64, 0) << "one in 64 never joins";
            }
    }
    EXPECT_GT(waved, crowd->count / 2);
    EXPECT_NEAR(ticks, 750, 2) << "five sweeps of 150 ticks";
    EXPECT_EQ(crowd->waveActive, 0);
}

// Recorded every tick as phase and excitement; a replay's return gives both
// back and puts every spectator straight into his level's clip.
TEST_F(CrowdOverTheArena, TheReplayRecordsItAndItsReturnRestoresTheLevels) {
    CReplay::Shutdown();
    CReplay::Init(7680, 0, 0.75f);
    CROWD_RegisterReplay();
    CReplay::Ready();
    Ticks(30);
    CReplay::EndTick();
    const DataProviderManager& providers = CReplay::Providers();
    ASSERT_EQ(providers.Registered(), 1);
    ASSERT_STREQ(providers.Provider(0).name, "Crowd");
    ASSERT_GT(CReplay::Store().FramesStored(), 0u);
    const std::uint8_t* frame = CReplay::Store().FrameData(CReplay::Store().Last());
    std::uint32_t header;
    std::memcpy(&header, frame, 4);
    // The low half of the header must be 8, matching the record that follows it: four bytes of
    // phase and four of excitement.
    ASSERT_EQ(header & 0xFFFF, 8u);
    CrowdReplayRecord r;
    std::memcpy(r.bytes, frame + 4, 8);
    EXPECT_EQ(r.Phase(), 30);
    EXPECT_FLOAT_EQ(r.Excitement(), crowd->excitement);

    const float before = crowd->excitement;
    CReplay::Providers().Notify(4); // a replay starts: the live values put aside
    // Values unlike the live ones, written after those were put aside, show that the return really
    // restores phase 30 and the old excitement.
    crowd->excitement = 0.31f;
    crowd->phase = 999;
    CReplay::Providers().Notify(1); // and back to live play
    EXPECT_EQ(crowd->phase, 30);
    EXPECT_FLOAT_EQ(crowd->excitement, before);
    int byState[CrowdControl::kStates] = {};
    for (int i = 0; i < crowd->count; ++i) {
        const float v = crowd->Value(crowd->members[i]);
        // The highest threshold is tried first: 0.6 fails 0.75, passes 0.55 and gives 3. Clip 1 is
        // not among the results; the wave uses it.
        const int want = v >= 0.75f ? 4 : v >= 0.55f ? 3 : v >= 0.38f ? 2 : 0;
        ASSERT_EQ(crowd->members[i].clipState, want) << i;
        ++byState[want];
    }
    for (int level : {0, 2, 3, 4}) // a spread of the four, not one
        EXPECT_GT(byState[level], 0) << level;
    CReplay::Shutdown();
}

// The record travels as 8 little-endian bytes.
TEST(CrowdRecord, PhaseAndExcitementRoundTrip) {
    // Bytes 0 to 3 hold the phase, lowest first, so 0x04 leads and 0x01 ends; bytes 4 to 7 hold
    // the float.
    const CrowdReplayRecord r = CrowdReplayRecord::Make(0x01020304, 0.5f);
    EXPECT_EQ(r.bytes[0], 0x04);
    EXPECT_EQ(r.bytes[3], 0x01);
    EXPECT_EQ(r.bytes[7], 0x3F); // 0.5f = 0x3F000000
    EXPECT_EQ(r.Phase(), 0x01020304);
    EXPECT_EQ(r.Excitement(), 0.5f);
}

} // namespace
