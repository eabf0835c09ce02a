/*
 * Runs the once-a-second AI events against a fake world and checks both the values computed and
 * the events recorded. The energy codes depend on the reading before, so the base fixture resets
 * that memory, puts five skaters of each team on the ice and sets their energy before a test takes
 * a reading. The derived fixture adds live play at a second's start, then lets a test place
 * skaters and puck, rebuild what the broadcast reads and inspect the recorder. Expected events are
 * plain id numbers, compared in sending order or looked up singly.
 */
#include "cmn/ai/match/secondevents.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/linechg.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <limits>

#include <vector>

namespace {

class SecondEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // The objects must exist before the on-ice table can point at skaters. Entry team * 6 + p
        // takes handle team * 20 + p - 1, so entry 7 holds skater 20; entries 0 and 6 are not set
        // here. The sync has to come before Group, which already reads the line's energy.
        ASSERT_TRUE(AI_InitObjects());
        SECONDEVENTS_Reset();
        for (int team = 0; team < 2; ++team)
            for (int p = 1; p <= 5; ++p)
                AI_SetOnIcePlayer(team * 6 + p, SKATER_Get(team * 20 + p - 1), p);
        AI_SyncOnIceTable();
        Group(0, 4096);
        Group(1, 4096);
    }
    // Every skater of the team's group on the ice at the energy.
    static void Group(int team, std::int32_t energy) {
        for (int p = 0; p < 5; ++p)
            SKATER_Get(team * 20 + p)->energy = energy;
        // Five equal energies must give that same figure for the line. A failure here points to
        // the on-ice setup rather than to the codes; the assertion leaves only Group, not the
        // calling test.
        ASSERT_EQ(LINECHG_GetLineEnergy(team, 5), energy);
    }
    // Each call stands for one second: it compares with the reading before and becomes the next
    // one's reference, so a second call at the same energy no longer reports the fall.
    static std::vector<std::int32_t> Codes() {
        // No expected code is -1, so an entry the call left unwritten would show up.
        std::int32_t c[2] = {-1, -1};
        SECONDEVENTS_EnergyCodes(c);
        return {c[0], c[1]};
    }
    FakeAIWorld world;
};

using V = std::vector<std::int32_t>;

// A fall counts only from above a threshold to below it. From 3100 to 3000 passes 3072 and gives
// 3072, but 3072 to 2100 gives 0 because the earlier reading was not above it. Energy above 3072
// gives 4096 whatever came before. The steps share one history, so their order matters.
TEST_F(SecondEvents, CodesMarkTheSecondAGroupFallsThroughAThreshold) {
    struct Step {
        std::int32_t energy;
        std::int32_t code;
    } steps[] = {
        {3100, 4096}, {3000, 3072}, {2990, 0}, {3072, 0},    {2100, 0}, {2047, 2048},
        {900, 0},     {818, 819},   {818, 0},  {4096, 4096}, {3072, 0}, // 3072 exactly: neither
                                                                        // fresh nor fallen through
    };
    for (const Step& s : steps) {
        Group(0, s.energy);
        EXPECT_EQ(Codes()[0], s.code) << s.energy;
    }
    // Team 1 stayed at 4096 through all the readings: the fresh code repeats, unlike a fall, which
    // is reported once.
    EXPECT_EQ(Codes()[1], 4096);
}

TEST_F(SecondEvents, ALineChangeStartsTheComparisonAfresh) {
    Group(1, 3100);
    EXPECT_EQ(Codes(), (V{4096, 4096}));
    Group(1, 3000);
    // Without the new line, 3100 to 3000 would report 3072. The reading of 3000 is still kept as
    // the reference, so the later 2000 reports 2048.
    COACH_Get(1)->lineOnIce = 2;
    EXPECT_EQ(Codes(), (V{4096, 0})); // the first second of the new line
    Group(1, 2000);
    EXPECT_EQ(Codes(), (V{4096, 2048}));
}

TEST_F(SecondEvents, StatusBlockCarriesTheClockTheSettingAndTheCodes) {
    MATCH().secondsleft = 754;
    // No reading precedes this one, yet 3000 gives 3072: after a reset the first reading is
    // treated as a fall from above.
    Group(0, 3000);
    const SecondStatusBlock b = SECONDEVENTS_Status(2);
    EXPECT_EQ(b.shootout, 0);
    EXPECT_EQ(b.zero, 0);
    EXPECT_EQ(b.secondsLeft, 754);
    EXPECT_EQ(b.colourCommentary, 2);
    EXPECT_EQ(b.energyCode[0], 3072);
    EXPECT_EQ(b.energyCode[1], 4096);
    for (std::uint8_t r : b.reserved)
        EXPECT_EQ(r, 0);
}

// The per-second broadcast: live play at the start of a clock second, with
// both fives on the ice (team 0 attacks positive z).
class SecondBroadcast : public SecondEvents {
protected:
    void SetUp() override {
        // The base setup comes first because the skaters moved below must already be on the ice.
        SecondEvents::SetUp();
        MATCH().stoppage = 0;
        MATCH().clockstopped = 0;
        MATCH().ticksleft = 0;
        for (int team = 0; team < 2; ++team)
            for (int p = 0; p < 5; ++p)
                Put(team * 20 + p, 0, team == 0 ? -3000.0f : 3000.0f);
        world.PlacePuck(0, 0);
    }
    void Put(int handle, float x, float z) {
        world.Place(handle, x, z);
        if (auto* a = AI_GetPlayer(handle))
            a->SetSide(a->team == 0 ? 1 : 0);
    }
    // Frames, lists and possession as the think step leaves them.
    std::vector<std::int32_t> Broadcast() {
        // The order matters: positions become frames first, then the team lists are rebuilt from
        // the placed skaters, and only then does the broadcast read them. A test that moves
        // someone must come through here again.
        for (int h = 0; h < 40; ++h)
            if (CPlayerRole* r = ROLE_Get(h))
                r->UpdateFramePosition();
        AI_UpdatePuckFrames();
        TEAMLIST_Rebuild(COACH_Get(0));
        TEAMLIST_Rebuild(COACH_Get(1));
        // Cleared last, so that the recorder holds this one broadcast and Bytes can insist on a
        // single record.
        world.recorder.Clear();
        AI_BroadcastSecondEvents();
        return world.recorder.Ids();
    }
    // The bytes of a situation record (recorded as its first four words).
    std::vector<int> Bytes(std::int32_t id, int n = 3) const {
        // Anything but exactly one record gives an empty vector, which fails the comparison
        // instead of reading a wrong event.
        const auto events = world.recorder.Of(id);
        if (events.size() != 1)
            return {};
        std::vector<int> out;
        // Low byte first: a word ending in 0x020001 gives {1, 0, 2}. Only the first word is read,
        // so n must not exceed 4.
        for (int i = 0; i < n; ++i)
            out.push_back((events[0]->args[0] >> (8 * i)) & 0xFF);
        return out;
    }
};

TEST_F(SecondBroadcast, OnlyAtASecondsStartInLivePlayAndInItsOrder) {
    MATCH().ticksleft = 5;
    EXPECT_TRUE(Broadcast().empty());
    MATCH().ticksleft = 0;
    MATCH().stoppage = 1;
    EXPECT_TRUE(Broadcast().empty());
    MATCH().stoppage = 0;
    MATCH().secondsleft = 75;
    EXPECT_EQ(Broadcast(), (V{82, 83, 81, 79, 3}));
    EXPECT_EQ(world.recorder.Of(81)[0]->args[1], 75);
    // Without a carrier or a pass the puck's depth is the reference.
    EXPECT_EQ(Bytes(3), (std::vector<int>{1, 255, 255}));
    world.PlacePuck(0, -3400);
    Broadcast();
    EXPECT_EQ(Bytes(3), (std::vector<int>{0, 255, 255}));
    // A stopped clock keeps the situation to itself.
    MATCH().clockstopped = 1;
    EXPECT_EQ(Broadcast(), (V{82, 83, 81, 79}));
}

TEST_F(SecondBroadcast, TheCarrierOnOpenIce) {
    struct Case {
        const char* what;
        float carrierZ, nearestX, nearestZ, othersZ;
        std::int32_t event; // 5, 7 or 0 for neither
    } cases[] = {
        // Skater 20 is the other team's deepest in the first two cases.
        {"own half, the deepest opponent far behind", -2000, 0, 2000, 3000, 5},
        {"own half, the deepest opponent close behind", -2000, 700, -1600, -1800, 0},
        {"beyond the line, short of the end", 2500, 0, 4000, 4200, 7},
        {"an opponent on the puck", 2500, 0, 2600, 4200, 0},
    };
    // The cases share one world, so each pass places the carrier, the puck and all five opponents
    // again. The puck lies 50 ahead of the carrier.
    for (const Case& c : cases) {
        Put(2, 0, c.carrierZ);
        world.PlacePuck(0, c.carrierZ + 50);
        Put(20, c.nearestX, c.nearestZ);
        for (int h = 21; h < 25; ++h)
            Put(h, 1500, c.othersZ);
        AI_SetPuckCarrier(SKATER_Get(2));
        const std::vector<std::int32_t> ids = Broadcast();
        // Stops before front() would read an empty vector.
        ASSERT_FALSE(ids.empty()) << c.what;
        EXPECT_EQ(ids.front(), 18) << c.what;
        EXPECT_EQ(world.recorder.Of(18)[0]->args[0], 2) << c.what;
        // With a carrier the two 255 bytes give way to 0 and 2, matching his team and handle.
        EXPECT_EQ(Bytes(3), (std::vector<int>{1, 0, 2})) << c.what;
        const bool five = !world.recorder.Of(5).empty(), seven = !world.recorder.Of(7).empty();
        EXPECT_EQ(five, c.event == 5) << c.what;
        EXPECT_EQ(seven, c.event == 7) << c.what;
        if (c.event) {
            EXPECT_EQ(Bytes(c.event, 1), (std::vector<int>{2})) << c.what;
        }
    }
}

TEST_F(SecondBroadcast, ThePersonControlledDefender) {
    Put(2, 0, 0);
    world.PlacePuck(0, 0);
    AI_SetPuckCarrier(SKATER_Get(2));
    // Skater 20 is nearer the puck than 21 in every case. Facing 3.1416 looks down negative z,
    // toward the puck at 0. The distances bracket the limits: the nearest defender counts at 600
    // but not at 1000, the second nearest at 800 but not at 1200.
    struct Case {
        const char* what;
        int controlled; // handle with a controller, -1 none
        float x, z;     // where skater 20 stands (the nearest when not farther than 22)
        float farX, farZ;
        float facing;
        std::int32_t event;
    } cases[] = {
        {"nobody controlled", -1, 0, 400, 0, 900, 3.1416f, 0},
        {"nearest, goal side and facing the puck", 20, 0, 600, 0, 900, 3.1416f, 8},
        {"nearest, looking away", 20, 0, 600, 0, 900, 0.0f, 6},
        {"nearest too far from the puck", 20, 0, 1000, 0, 1200, 3.1416f, 0},
        {"second nearest, close behind", 21, 0, 300, 0, 800, 0.0f, 4},
        {"second nearest, far behind", 21, 0, 300, 0, 1200, 0.0f, 0},
    };
    for (const Case& c : cases) {
        // Clears the controller left by the previous case and parks all five about 3500 from the
        // puck before 20 and 21 are placed.
        for (int h = 20; h < 25; ++h) {
            Put(h, 1800, 3000);
            AI_GetPlayer(h)->controller = -1;
        }
        AI_GetPlayer(20)->facing = c.facing;
        Put(20, c.x, c.z);
        Put(21, c.farX, c.farZ);
        if (c.controlled >= 0)
            AI_GetPlayer(c.controlled)->controller = 0;
        Broadcast();
        // All three ids are checked each time, so a wrong event fails as well as a missing one;
        // event 0 expects none.
        for (std::int32_t id : {4, 6, 8}) {
            const bool sent = !world.recorder.Of(id).empty();
            EXPECT_EQ(sent, id == c.event) << c.what << " " << id;
        }
        if (c.event) {
            EXPECT_EQ(Bytes(c.event, 1), (std::vector<int>{c.controlled})) << c.what;
        }
    }
}

} // namespace

// A restored carrier whose team byte is damaged still gets the situation
// record but no carrier or defender reading (each reads the other team).
TEST_F(SecondBroadcast, ACarrierWithADamagedTeamIsSkipped) {
    // Carrier and puck stand as in the first open-ice case, where an intact team brings event 5,
    // so its absence here comes from the team value.
    Put(2, 0, -2000);
    world.PlacePuck(0, -1950);
    AI_SetPuckCarrier(SKATER_Get(2));
    SKATER_Get(2)->team = std::numeric_limits<decltype(SKATER_Get(2)->team)>::min();
    const std::vector<std::int32_t> ids = Broadcast();
    // Put back straight after the broadcast, so nothing later runs with the invalid team.
    SKATER_Get(2)->team = 0;
    EXPECT_FALSE(world.recorder.Of(3).empty());
    EXPECT_TRUE(world.recorder.Of(5).empty());
    EXPECT_TRUE(world.recorder.Of(7).empty());
}
