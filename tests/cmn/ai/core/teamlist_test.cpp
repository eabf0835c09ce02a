/*
 * Tests the three sorted lists kept for a team: by depth, by distance to the puck and by distance
 * to the attacked net. Each test places players or edits the slots, rebuilds, and reads the order
 * back by walking the links, which are stored in the skaters as handles. Rebuilding measures the
 * distances and sorts; building a single list sorts by the distances already stored.
 */
#include "cmn/ai/core/teamlist.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Stops only at a null next skater, so it relies on the links not forming a loop.
std::vector<int> Walk(int team, int k) {
    std::vector<int> out;
    for (Skater* s = TEAMLIST_First(team, k); s; s = TEAMLIST_Next(s, k))
        out.push_back(s->handle);
    return out;
}

class TeamLists : public ::testing::Test {
protected:
    void SetUp() override { world.DressLineups(); }
    FakeAIWorld world;
    // Declared after world, so the world is constructed before these lookups run.
    Coach* coach = COACH_Get(0);
    TeamLineup* lineup = TEAMLINEUP_Get(0);
};

TEST_F(TeamLists, DepthOrderPutsTheHigherSlotFirstAmongEqualKeys) {
    // slots: 0 goalie 18, 1..5 players 0..4
    const float z[] = {300, -50, 300, 100, 900};
    for (int i = 0; i < 5; ++i)
        ROLE_Get(i)->posZ = z[i];
    ROLE_Get(18)->posZ = -4000;
    TEAMLIST_Rebuild(coach);
    // Players 2 and 0 tie at 300; 2 sits in slot 3 and 0 in slot 1, so 2 comes first.
    EXPECT_EQ(Walk(0, TEAMLIST_DEPTH), (std::vector<int>{18, 1, 3, 2, 0, 4}));
    // previous pointers and indices follow the walk; the head counts the members
    const TeamListHead& head = lineup->lists[TEAMLIST_DEPTH];
    EXPECT_EQ(head.first, 18);
    EXPECT_EQ(head.count, 6);
    EXPECT_EQ(SKATER_Get(2)->nodes[TEAMLIST_DEPTH].previous, 3);
    // Indices start at 0: 18, 1 and 3 stand ahead of him.
    EXPECT_EQ(SKATER_Get(2)->nodes[TEAMLIST_DEPTH].index, 3);
    EXPECT_EQ(SKATER_Get(18)->nodes[TEAMLIST_DEPTH].previous, -1);
}

TEST_F(TeamLists, PuckDistancesAreMeasuredOncePerRebuild) {
    PUCK_Get()->position[0] = 0;
    PUCK_Get()->position[2] = 0;
    world.Place(18, 0, -4000);
    const float z[] = {500, 100, -300, 1200, 40};
    for (int i = 0; i < 5; ++i)
        world.Place(i, 0, z[i]);
    TEAMLIST_Rebuild(coach);
    // With the puck at the origin and x at 0, the distance is z without its sign, so -300 ranks
    // between 100 and 500.
    EXPECT_EQ(Walk(0, TEAMLIST_PUCK), (std::vector<int>{4, 1, 2, 0, 3, 18}));
    EXPECT_FLOAT_EQ(SKATER_Get(2)->nodes[TEAMLIST_PUCK].distance, 300.0f);

    // Built again without a rebuild: the cached distances keep the order.
    world.Place(3, 0, 0);
    TEAMLIST_Build(coach, TEAMLIST_PUCK);
    // He now stands on the puck, but his stored 1200 keeps him fifth until the rebuild.
    EXPECT_EQ(Walk(0, TEAMLIST_PUCK).at(4), 3);
    TEAMLIST_Rebuild(coach);
    EXPECT_EQ(Walk(0, TEAMLIST_PUCK).front(), 3);
}

TEST_F(TeamLists, NetListMeasuresToTheAttackedNet) {
    NET_Get(44)->position[2] = -4176;
    NET_Get(45)->position[2] = 4176;
    for (int i = 0; i < 5; ++i)
        world.Place(i, 0, -2000.0f + 1000.0f * static_cast<float>(i));
    world.Place(18, 0, -4000);
    TEAMLIST_Rebuild(coach);
    const std::vector<int> order = Walk(0, TEAMLIST_NET);
    // The end attacked is not set by the test, so both are accepted. Towards +4176 player 4 is
    // nearest at 2176; the other way the order is reversed.
    if (Coach::AttackDirection(coach))
        EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0, 18}));
    else
        EXPECT_EQ(order, (std::vector<int>{18, 0, 1, 2, 3, 4}));
}

TEST_F(TeamLists, EmptyLineupGivesEmptyLists) {
    for (Skater*& s : lineup->slot)
        s = nullptr;
    TEAMLIST_Rebuild(coach);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(TEAMLIST_First(0, k), nullptr);
        EXPECT_EQ(lineup->lists[k].count, 0);
    }
    // A null skater counts as far away, so the first entry of an empty list can be passed straight
    // in.
    EXPECT_FLOAT_EQ(TEAMLIST_Distance(nullptr, TEAMLIST_PUCK), TEAMLIST_FAR);
}

TEST_F(TeamLists, PlayerHeldInTwoSlotsIsListedOnce) {
    // A damaged snapshot can name one player twice; the lists must stay finite.
    lineup->slot[3] = lineup->slot[1];
    // Player 0 now fills slots 1, 3 and 6 and player 2 has lost his, which leaves 18, 0, 1, 3 and
    // 4. A skater has one node per list, so linking him twice could close a loop.
    lineup->slot[6] = lineup->slot[1];
    TEAMLIST_Rebuild(coach);
    for (int k = 0; k < 3; ++k) {
        const std::vector<int> order = Walk(0, k);
        ASSERT_EQ(order.size(), 5u) << "list " << k;
        EXPECT_EQ(lineup->lists[k].count, 5);
        EXPECT_EQ(std::count(order.begin(), order.end(), lineup->slot[1]->handle), 1);
    }
}

} // namespace
