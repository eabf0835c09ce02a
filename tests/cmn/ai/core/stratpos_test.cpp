#include "cmn/ai/core/stratpos.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/matchstate.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using V = std::vector<std::int32_t>;

class StrategyPositions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        MATCH().stoppage = 0;
        MATCH().clockstopped = 0;
        coach = COACH_Get(0);
        lineup = TEAMLINEUP_Get(0);
        for (Skater*& s : lineup->strategyPositions)
            s = nullptr;
        ASSERT_NE(PUCK_Get(), nullptr);
        PUCK_Get()->owner = -1;
    }
    // A team order list from its first entry.
    void List(int k, std::initializer_list<int> handles) {
        TeamListHead& head = lineup->lists[k];
        head.first = -1;
        head.count = 0;
        Skater* prev = nullptr;
        for (int h : handles) {
            Skater* s = SKATER_Get(h);
            s->nodes[k].next = -1;
            if (prev)
                prev->nodes[k].next = h;
            else
                head.first = h;
            prev = s;
            ++head.count;
        }
    }
    // The slots 1.. in order, slot 0 the goalie.
    void Slots(std::initializer_list<int> skaters) {
        lineup->ClearSlots();
        lineup->SetSlot(0, SKATER_Get(18));
        int i = 1;
        for (int h : skaters)
            lineup->SetSlot(i++, SKATER_Get(h));
    }
    V Positions() const {
        V out;
        for (const Skater* s : lineup->strategyPositions)
            out.push_back(s ? s->handle : -1);
        return out;
    }
    FakeAIWorld world;
    Coach* coach = nullptr;
    TeamLineup* lineup = nullptr;
};

TEST_F(StrategyPositions, TheCarrierLeadsAndTheOthersFollowMostAdvancedFirst) {
    Slots({1, 2, 3, 4, 5});
    List(0, {18, 1, 2, 3, 4, 5}); // deepest first
    List(1, {5, 4, 3, 2, 1});
    PUCK_Get()->owner = 2;
    STRAT_OrderPositionsA(coach);
    EXPECT_EQ(STRAT_GetRushLeader(), SKATER_Get(2));
    EXPECT_EQ(Positions(), (V{-1, 2, 5, 4, 3, 1, -1}));
    EXPECT_EQ(SKATER_Get(4)->role->strategyPosition, 3);

    // Three skaters: the others take 4 and 5, 2 and 3 stay empty.
    Slots({1, 2, 3});
    List(0, {18, 1, 2, 3});
    PUCK_Get()->owner = 1;
    STRAT_OrderPositionsA(coach);
    EXPECT_EQ(Positions(), (V{-1, 1, -1, -1, 3, 2, -1}));
}

TEST_F(StrategyPositions, AGoalieCarryingIsNotTheLeaderTheNearestSkaterIs) {
    List(0, {18, 1, 2, 3});
    List(1, {18, 3, 1, 2});
    PUCK_Get()->owner = 18;
    STRAT_OrderPositionsA(coach);
    EXPECT_EQ(STRAT_GetRushLeader(), SKATER_Get(3));
    EXPECT_EQ(lineup->strategyPositions[1], SKATER_Get(3));
}

TEST_F(StrategyPositions, ThePenaltyShotOnlyPlacesTheLeader) {
    List(0, {1, 2, 3, 4});
    STRAT_MoveInto(coach, SKATER_Get(4), 2);
    MATCH().clockstopped = 1;
    PUCK_Get()->owner = 1;
    STRAT_OrderPositionsA(coach);
    EXPECT_EQ(Positions(), (V{-1, 1, -1, -1, -1, -1, -1}));
}

TEST_F(StrategyPositions, MovesExchangeKeepOrRefuse) {
    Skater* a = SKATER_Get(1);
    Skater* b = SKATER_Get(2);
    Skater* c = SKATER_Get(3);
    STRAT_MoveInto(coach, a, 2);
    STRAT_MoveInto(coach, b, 4);
    STRAT_MoveInto(coach, a, 4); // exchange
    EXPECT_EQ(Positions(), (V{-1, -1, 2, -1, 1, -1, -1}));
    EXPECT_EQ(b->role->strategyPosition, 2);
    STRAT_MoveInto(coach, a, 4); // already there
    EXPECT_EQ(Positions(), (V{-1, -1, 2, -1, 1, -1, -1}));
    STRAT_MoveInto(coach, a, 5); // to an empty one: the old is left
    EXPECT_EQ(Positions(), (V{-1, -1, 2, -1, -1, 1, -1}));
    c->role->strategyPosition = 255; // holds none: no exchange
    STRAT_MoveInto(coach, c, 5);
    EXPECT_EQ(Positions(), (V{-1, -1, 2, -1, -1, 1, -1}));
    EXPECT_EQ(c->role->strategyPosition, 255);

    // A goalie in 6 keeps it when the positions are cleared; a skater does not.
    Skater* g = SKATER_Get(18);
    g->role->position = 0;
    STRAT_MoveInto(coach, g, 6);
    STRAT_ClearPositions(coach);
    EXPECT_EQ(Positions(), (V{-1, -1, -1, -1, -1, -1, 18}));
    lineup->strategyPositions[6] = c;
    c->role->position = 6;
    STRAT_ClearPositions(coach);
    EXPECT_EQ(lineup->strategyPositions[6], nullptr);
}

TEST_F(StrategyPositions, SetPlaysSendTheFifthManToThreeWhenShortOfFive) {
    Slots({1, 2, 3, 4});
    lineup = TEAMLINEUP_Get(1);
    Slots({21, 22, 23, 24});
    lineup = TEAMLINEUP_Get(0);
    List(0, {18, 1, 2, 3, 4});
    PUCK_Get()->owner = 1; // the deepest skater leads
    for (int h = 1; h <= 4; ++h)
        SKATER_Get(h)->role->posX = 0;
    STRAT_OrderPositionsB(coach);
    // Row 1, 2, 4, 5: the one meant for 5 goes to 3 instead.
    EXPECT_EQ(Positions(), (V{-1, 1, 4, 2, 3, -1, -1}));
}

TEST_F(StrategyPositions, SetPlaysSwapADeepDefencemanInThreeWithAForwardInFive) {
    Slots({1, 2, 3, 4, 5});
    lineup = TEAMLINEUP_Get(1);
    Slots({21, 22, 23, 24, 25});
    lineup = TEAMLINEUP_Get(0);
    List(0, {18, 1, 2, 3, 4, 5});
    PUCK_Get()->owner = 5;
    const int codes[] = {0, 1, 2, 3, 4, 5};
    for (int h = 1; h <= 5; ++h) {
        SKATER_Get(h)->role->position = static_cast<std::uint8_t>(codes[h]);
        SKATER_Get(h)->role->posX = static_cast<float>(h * 100);
        SKATER_Get(h)->role->posZ = static_cast<float>(h * 1000);
    }
    // Leader 5 is the most advanced (place 5): candidates 4, 3, 2, 1; 3 is
    // not nearer in x to the leader than 4, so no swap.
    STRAT_OrderPositionsB(coach);
    // 4 in 2, 3 in 3, 2 in 4, 1 in 5: 3 is a forward, no exchange.
    EXPECT_EQ(Positions(), (V{-1, 5, 4, 3, 2, 1, -1}));
    SKATER_Get(3)->role->position = 2; // a defenceman in 3, deeper than the forward in 5 + 1440
    SKATER_Get(1)->role->position = 4;
    SKATER_Get(3)->role->posZ = 0;
    STRAT_OrderPositionsB(coach);
    EXPECT_EQ(Positions(), (V{-1, 5, 4, 1, 2, 3, -1}));
}

TEST_F(StrategyPositions, DressingTakesAFreeOrTheReplacedPlayersPosition) {
    auto role = [](int h, int position) {
        SKATER_Get(h)->role->position = std::uint8_t(position);
        SKATER_Get(h)->role->strategyPosition = 255;
        return SKATER_Get(h);
    };
    // Codes 0 and 6 take their own number, others the first free of 1..5.
    EXPECT_EQ(STRAT_PlaceInFreePosition(role(18, 0), coach, 0), 0);
    EXPECT_EQ(STRAT_PlaceInFreePosition(role(7, 6), coach, 6), 6);
    EXPECT_EQ(STRAT_PlaceInFreePosition(role(1, 3), coach, 3), 1);
    EXPECT_EQ(STRAT_PlaceInFreePosition(role(2, 1), coach, 1), 2);
    // One already placed moves to the free one and leaves his old empty.
    EXPECT_EQ(STRAT_PlaceInFreePosition(SKATER_Get(1), coach, 4), 3);
    EXPECT_EQ(Positions(), (V{18, -1, 2, 1, -1, -1, 7}));
    EXPECT_EQ(SKATER_Get(1)->role->strategyPosition, 3);
    for (int h : {3, 4, 5})
        STRAT_PlaceInFreePosition(role(h, 2), coach, 2);
    EXPECT_EQ(STRAT_PlaceInFreePosition(role(8, 5), coach, 5), -1); // all five taken
    EXPECT_EQ(SKATER_Get(8)->role->strategyPosition, 255);
    EXPECT_EQ(Positions(), (V{18, 3, 2, 1, 4, 5, 7}));

    // A newcomer replacing player 1 takes position 3; 1 holds none after.
    STRAT_SetPosition(SKATER_Get(8), coach, 3);
    EXPECT_EQ(Positions(), (V{18, 3, 2, 8, 4, 5, 7}));
    EXPECT_EQ(SKATER_Get(1)->role->strategyPosition, 255);
    // A placed player exchanges with the occupant.
    STRAT_SetPosition(SKATER_Get(2), coach, 5);
    EXPECT_EQ(Positions(), (V{18, 3, 5, 8, 4, 2, 7}));
    EXPECT_EQ(SKATER_Get(5)->role->strategyPosition, 2);
    // A goalie goes into 0 whatever he is given, and the given one empties.
    STRAT_SetPosition(role(19, 0), coach, 4);
    EXPECT_EQ(Positions(), (V{19, 3, 5, 8, -1, 2, 7}));
    EXPECT_EQ(SKATER_Get(19)->role->strategyPosition, 0);
}

} // namespace
