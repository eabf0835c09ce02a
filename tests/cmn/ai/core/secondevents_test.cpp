/*
 * Sets the energy of each team's five skaters in a fake world and checks the codes and status
 * block reported from it. Asking for the codes also stores the reading that the next ask is
 * compared with, so the number and order of calls matter.
 */
#include "cmn/ai/core/secondevents.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/linechg.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SecondEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        SECONDEVENTS_Reset();
        // Slots 0 and 6 stay unset here; team 1's skaters 20 to 24 take slots 7 to 11.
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
        // A failure here returns only from this helper; the calling test runs on.
        ASSERT_EQ(LINECHG_GetLineEnergy(team, 5), energy);
    }
    static std::vector<std::int32_t> Codes() {
        std::int32_t c[2] = {-1, -1};
        SECONDEVENTS_EnergyCodes(c);
        return {c[0], c[1]};
    }
    FakeAIWorld world;
};

using V = std::vector<std::int32_t>;

// A threshold's code needs the last reading above it and this one below: 2100 then 2047 gives
// 2048, but 3072 then 2100 gives 0.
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
    EXPECT_EQ(Codes()[1], 4096);
}

TEST_F(SecondEvents, ALineChangeStartsTheComparisonAfresh) {
    Group(1, 3100);
    EXPECT_EQ(Codes(), (V{4096, 4096}));
    Group(1, 3000);
    COACH_Get(1)->lineOnIce = 2;
    EXPECT_EQ(Codes(), (V{4096, 0})); // the first second of the new line
    Group(1, 2000);
    EXPECT_EQ(Codes(), (V{4096, 2048}));
}

TEST_F(SecondEvents, StatusBlockCarriesTheClockTheSettingAndTheCodes) {
    MATCH().secondsleft = 754;
    Group(0, 3000);
    const SecondStatusBlock b = SECONDEVENTS_Status(2);
    EXPECT_EQ(b.shootout, 0);
    EXPECT_EQ(b.zero, 0);
    EXPECT_EQ(b.secondsLeft, 754);
    EXPECT_EQ(b.colourCommentary, 2);
    // The first reading after a reset can already report a fall, unlike the first after a line
    // change.
    EXPECT_EQ(b.energyCode[0], 3072);
    EXPECT_EQ(b.energyCode[1], 4096);
    for (std::uint8_t r : b.reserved)
        EXPECT_EQ(r, 0);
}

} // namespace
