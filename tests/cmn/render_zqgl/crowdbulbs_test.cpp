// The crowd camera flashes: how many a rate lights, how long they and the
// burst last, and where the seats are.
#include "cmn/render_zqgl/crowdbulbs.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/timesource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CrowdFlashes : public ::testing::Test {
protected:
    void SetUp() override {
        clock.SetRate(120, 120);
        clock.SetTime(1000);
        CHRCrowdBulbs::SetFlashRate(0);
        CHRCrowdBulbs::SeedSeats(1);
    }
    void TearDown() override { CHRCrowdBulbs::SetFlashRate(0); }
    CTimeSource clock;
};

TEST_F(CrowdFlashes, TheRateLightsATenthAsManyAndABurstEndsAfterTwentySeconds) {
    CHRCrowdBulbs bulbs(&clock);
    bulbs.Update();
    EXPECT_FALSE(bulbs.visible);
    CHRCrowdBulbs::SetFlashRate(0.09f); // the game's own rates light nothing
    bulbs.Update();
    EXPECT_TRUE(bulbs.visible);
    EXPECT_EQ(bulbs.Count(), 0);

    CHRCrowdBulbs::SetFlashRate(0.5f);
    bulbs.Update();
    EXPECT_EQ(bulbs.Count(), 5);
    const float firstX = bulbs.Get(0).x;
    clock.AddTime(12); // a tenth of a second: still lit
    bulbs.Update();
    EXPECT_EQ(bulbs.Count(), 5);
    EXPECT_EQ(bulbs.Get(0).start, 1000);
    clock.AddTime(1); // all out together
    bulbs.Update();
    EXPECT_EQ(bulbs.Count(), 0);
    bulbs.Update(); // the records are lit again at once
    EXPECT_EQ(bulbs.Count(), 5);
    EXPECT_EQ(bulbs.Get(0).start, 1013);
    EXPECT_NE(bulbs.Get(0).x, firstX);
    int lit = 0;
    for (int i = 0; i < CHRCrowdBulbs::kFlashes; ++i)
        lit += bulbs.Get(i).active;
    EXPECT_EQ(lit, 5);

    clock.SetTime(1000 + 2400); // twenty seconds after the first flash
    bulbs.Update();
    EXPECT_TRUE(bulbs.visible);
    EXPECT_EQ(CHRCrowdBulbs::GetFlashRate(), 0.5f);
    clock.AddTime(1);
    bulbs.Update();
    EXPECT_EQ(bulbs.Count(), 0);
    EXPECT_EQ(CHRCrowdBulbs::GetFlashRate(), 0.0f);
    bulbs.Update();
    EXPECT_FALSE(bulbs.visible);
}

TEST_F(CrowdFlashes, SeatsLieInTheBowlOrTheDeckAndLeaveTheProgramsGenerator) {
    RAND_Seed(77);
    const int expected = RAND_Next();
    RAND_Seed(77);
    CHRCrowdBulbs::Flash f;
    for (int i = 0; i < 400; ++i) {
        CHRCrowdBulbs::PlaceFlash(f);
        const float x = std::fabs(f.x), z = std::fabs(f.z);
        const bool side = x >= 2564 && x < 4300 && z < 6900 && f.y == (x - 2064) * 0.6f;
        const bool end = x < 2564 && z >= 5300 && z < 7400 && f.y == (z - 4800) * 0.6f;
        const bool deckSide = x >= 4600 && x < 5500 && z < 8250 && f.y >= 2000;
        const bool deckEnd = x < 4600 && z >= 6900 && z < 8250 && f.y >= 2000;
        EXPECT_TRUE(side || end || deckSide || deckEnd) << f.x << "," << f.y << "," << f.z;
    }
    EXPECT_EQ(RAND_Next(), expected);
}

} // namespace
