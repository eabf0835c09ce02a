/*
 * Checks the defaults that each league type brings: its team list, its tree of conferences,
 * divisions or pools, and its rule and option words. The builder appends team ids to a list and
 * fills the tree with positions in that list, so a tree entry of 4 means the fifth team and not
 * the team with id 4. Most tests run on the league test database; the copy test calls the builder
 * without starting one. Types without defaults are expected to leave the tree, the list and the
 * words as they were.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteamstructure.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Defaults = LeagueTestDb;

// Walks the nodes in GetNode order, where a parent comes before its children: conference, its
// divisions, then the next conference. An unnamed node becomes an empty string, as a std::string
// cannot be built from null.
std::vector<std::string> names(CLeagueTeamStructure& root) {
    std::vector<std::string> out;
    for (int i = 0; i < root.CountNodes(); ++i)
        out.emplace_back(root.GetNode(i)->Name() ? root.GetNode(i)->Name() : "");
    return out;
}

// CountTeams and GetTeam cover the teams of the node and of the nodes below it, so this works for
// a conference as well as for a division.
std::vector<int> flat(const CLeagueTeamStructure& node) {
    std::vector<int> out;
    for (int i = 0; i < node.CountTeams(); ++i)
        out.push_back(node.GetTeam(i));
    return out;
}

} // namespace

TEST_F(Defaults, EveryTypeBuildsItsTeamsAndGroups) {
    Start();
    // The id range need not be full: type 2 has 16 teams between ids 0 and 29, while type 7 has 13
    // teams filling 80 to 92.
    struct Case {
        int type;
        int teams;
        int firstId, lastId;
        std::vector<std::string> nodes;
    };
    const std::vector<std::string> zrv = {"ZRV",
                                          "WESTERN_CONFERENCE",
                                          "NORTHWEST_DIVISION",
                                          "PACIFIC_DIVISION",
                                          "CENTRAL_DIVISION",
                                          "EASTERN_CONFERENCE",
                                          "SOUTHEAST_DIVISION",
                                          "ATLANTIC_DIVISION",
                                          "NORTHEAST_DIVISION"};
    const std::vector<std::string> playoffs = {"ZRV", "WESTERN_CONFERENCE", "EASTERN_CONFERENCE"};
    const std::vector<std::string> tournament = {"TOURNAMENT", "POOL_A", "POOL_B"};
    const Case cases[] = {
        {2, 16, 0, 29, playoffs},     {3, 30, 0, 29, zrv},         {4, 30, 0, 29, zrv},
        {5, 16, 34, 53, tournament},  {6, 12, 68, 79, {"ELITE"}},  {7, 13, 80, 92, {"SM_LIIGA"}},
        {8, 14, 54, 67, {"DEL"}},     {10, 30, 0, 29, zrv},        {12, 16, 0, 29, playoffs},
        {14, 16, 34, 53, tournament}, {16, 12, 68, 79, {"ELITE"}}, {18, 13, 80, 92, {"SM_LIIGA"}},
        {20, 14, 54, 67, {"DEL"}},
    };
    CLeagueHolder* holder = LEAGUE_GetHolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Tree and list are new for each case, since building appends to a list that already has
        // teams.
        CLeagueTeamStructure root;
        LeagueTeamList list;
        holder->BuildTeamStructure(0, c.type, &root, &list);
        // Must be an ASSERT: the lines below index the list with c.teams.
        ASSERT_EQ(list.count, c.teams);
        EXPECT_EQ(list.teams[0], c.firstId);
        EXPECT_EQ(list.teams[c.teams - 1], c.lastId);
        EXPECT_TRUE(std::all_of(list.cpu, list.cpu + c.teams, [](int f) { return f == 1; }));
        EXPECT_EQ(names(root), c.nodes);
        EXPECT_EQ(root.CountTeams(), c.teams);
        std::vector<int> sorted;
        // Sorted, the tree must read 0, 1, 2 and so on. A position that is missing or used twice
        // shifts the values after it.
        for (int i = 0; i < c.teams; ++i)
            sorted.push_back(root.GetSortedTeam(i));
        for (int i = 0; i < c.teams; ++i)
            EXPECT_EQ(sorted[std::size_t(i)], i) << "every position once";
    }
    // These types have no default teams. The one node left is the root itself, without a name.
    for (int type : {1, 9, 11, 13, 15, 17, 19, 0, 21}) {
        CLeagueTeamStructure root;
        LeagueTeamList list;
        holder->BuildTeamStructure(0, type, &root, &list);
        EXPECT_EQ(list.count, 0) << type;
        EXPECT_EQ(root.CountNodes(), 1);
        EXPECT_EQ(root.Name(), nullptr);
    }
}

TEST_F(Defaults, GroupAnchors) {
    Start();
    CLeagueTeamStructure season;
    // The type is the first argument here, but the second in the holder's BuildTeamStructure.
    LEAGUE_BuildTeamStructure(3, 0, &season, nullptr);
    EXPECT_EQ(season.CountNodes(), 9);
    EXPECT_EQ(season.GetTeam(0), 4) << "the first team of NORTHWEST_DIVISION";
    // 0 is also a valid position, so a caller can tell the end only by checking CountTeams.
    EXPECT_EQ(season.GetTeam(30), 0) << "past the end";
    // Node 7 is ATLANTIC_DIVISION: the root is 0, the western conference with its three divisions
    // takes 1 to 4, the eastern conference is 5 and its first division 6.
    EXPECT_EQ(flat(*season.GetNode(7)), (std::vector<int>{17, 18, 19, 21, 23}));
    EXPECT_EQ(season.GetNode(9), nullptr);

    CLeagueTeamStructure playoffs;
    LEAGUE_BuildTeamStructure(2, 0, &playoffs, nullptr);
    // The two conferences together hold each position from 0 to 15 once.
    EXPECT_EQ(flat(*playoffs.GetNode(1)), (std::vector<int>{3, 4, 2, 14, 11, 6, 0, 5}));
    EXPECT_EQ(flat(*playoffs.GetNode(2)), (std::vector<int>{9, 7, 12, 10, 13, 15, 1, 8}));

    CLeagueTeamStructure del;
    LEAGUE_BuildTeamStructure(8, 0, &del, nullptr);
    EXPECT_EQ(del.CountNodes(), 1);
    EXPECT_EQ(del.GetTeam(13), 13);
}

TEST_F(Defaults, TournamentBySize) {
    Start();
    struct Case {
        int count;
        std::vector<int> ids, a, b;
    };
    // The ids have gaps (38, 43, 46 and 47 are left out), so position 4 is id 39.
    const std::vector<int> ids16 = {34, 35, 36, 37, 39, 40, 41, 42, 44, 45, 48, 49, 50, 51, 52, 53};
    // Counts 0 and 20 give the same result as 16. With 8 teams the positions change but the pools
    // keep the leading teams of the large ones: pool A is 0, 6, 4, 3, which are ids 36, 50, 48,
    // 41, the same as positions 2, 12, 10, 6 of the sixteen. With 6 teams the ids run on from 34
    // and the positions alternate between the pools. A single team leaves pool B empty, but its
    // node is still there.
    const Case cases[] = {
        {0, ids16, {2, 12, 10, 6, 1, 14, 5, 0}, {15, 4, 3, 11, 8, 9, 13, 7}},
        {20, ids16, {2, 12, 10, 6, 1, 14, 5, 0}, {15, 4, 3, 11, 8, 9, 13, 7}},
        {16, ids16, {2, 12, 10, 6, 1, 14, 5, 0}, {15, 4, 3, 11, 8, 9, 13, 7}},
        {8, {36, 37, 39, 41, 48, 49, 50, 53}, {0, 6, 4, 3}, {7, 2, 1, 5}},
        {6, {34, 35, 36, 37, 38, 39}, {0, 2, 4}, {1, 3, 5}},
        {1, {34}, {0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        CLeagueTeamStructure root;
        LeagueTeamList list;
        LEAGUE_BuildTeamStructure(14, c.count, &root, &list);
        EXPECT_EQ(std::vector<int>(list.teams, list.teams + list.count), c.ids);
        EXPECT_EQ(root.TeamCount(), 0) << "the root has no teams of its own";
        EXPECT_EQ(flat(*root.GetNode(1)), c.a);
        EXPECT_EQ(flat(*root.GetNode(2)), c.b);
    }
}

TEST_F(Defaults, AppendingStopsAtThirtyTeams) {
    Start();
    LeagueTeamList list;
    list.count = 5;
    for (int i = 0; i < 5; ++i)
        list.teams[i] = 100 + i;
    // A null tree asks for the list only. Five places are taken, so 25 of the 30 teams fit: id 0
    // lands at index 5 and id 24 at index 29.
    LEAGUE_BuildTeamStructure(3, 0, nullptr, &list);
    EXPECT_EQ(list.count, 30);
    EXPECT_EQ(list.teams[4], 104);
    EXPECT_EQ(list.teams[5], 0);
    EXPECT_EQ(list.teams[29], 24);
    LEAGUE_BuildTeamStructure(8, 0, nullptr, &list);
    EXPECT_EQ(list.count, 30) << "a full list is left alone";
}

TEST_F(Defaults, RulesAndOptionsByType) {
    // Has to be set before Start for the database to pick it up. The period length of 11 is
    // expected in LRULE_CLOCKSPEED, while the type decides the last rule word, which is 0 or 1
    // despite "hero: 2".
    data.tuning["rulesDefaults.txt"] = "skill: 1\nperiodlength: 11\ntiebreaker: 4\nhero: 2\n";
    Start();
    CLeagueHolder* holder = LEAGUE_GetHolder();
    struct Case {
        int type;
        std::int32_t rules[12];   // Level, Penalties .. UseHero
        std::int32_t options[12]; // SeasonLength .. RoundRobinLength
    };
    // Types that share teams share their words, such as 8 and 20. Type 4 differs from 3 in the
    // last rule word and the ninth option, type 2 from 3 only in the eleventh option, 16 against
    // 30.
    const Case cases[] = {
        {8, {2, 2, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0}, {2, 1, 0, 0, 1, 2, 0, 0, 1, 0, 14, 1}},
        {20, {2, 2, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0}, {2, 1, 0, 0, 1, 2, 0, 0, 1, 0, 14, 1}},
        {7, {2, 2, 0, 1, 1, 0, 1, 1, 1, 5, 0, 0}, {2, 1, 0, 0, 0, 2, 0, 0, 1, 1, 13, 1}},
        {18, {2, 2, 0, 1, 1, 0, 1, 1, 1, 5, 0, 0}, {2, 1, 0, 0, 0, 2, 0, 0, 1, 1, 13, 1}},
        {6, {2, 2, 0, 1, 1, 0, 1, 1, 1, 2, 0, 0}, {2, 1, 0, 0, 1, 2, 0, 0, 1, 0, 12, 1}},
        {16, {2, 2, 0, 1, 1, 0, 1, 1, 1, 2, 0, 0}, {2, 1, 0, 0, 1, 2, 0, 0, 1, 0, 12, 1}},
        {5, {2, 2, 0, 1, 1, 0, 1, 1, 1, 2, 0, 0}, {2, 0, 0, 0, 0, 2, 0, 0, 1, 0, 12, 1}},
        {14, {2, 2, 0, 1, 1, 0, 1, 1, 1, 2, 0, 0}, {2, 0, 0, 0, 0, 2, 0, 0, 1, 0, 12, 1}},
        {2, {2, 2, 2, 1, 1, 1, 1, 0, 0, 3, 0, 0}, {2, 3, 0, 0, 1, 0, 1, 0, 1, 0, 16, 4}},
        {12, {2, 2, 2, 1, 1, 1, 1, 0, 0, 3, 0, 0}, {2, 3, 0, 0, 1, 0, 1, 0, 1, 0, 16, 4}},
        {3, {2, 2, 2, 1, 1, 1, 1, 0, 0, 3, 0, 0}, {2, 3, 0, 0, 1, 0, 1, 0, 1, 0, 30, 4}},
        {10, {2, 2, 2, 1, 1, 1, 1, 0, 0, 3, 0, 0}, {2, 3, 0, 0, 1, 0, 1, 0, 1, 0, 30, 4}},
        {4, {2, 2, 2, 1, 1, 1, 1, 0, 0, 3, 0, 1}, {2, 3, 0, 0, 1, 0, 1, 0, 2, 0, 30, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::int32_t rules[LEAGUE_RULEWORDS];
        // -9 appears in no expected row, so a word that still holds it was not written.
        std::fill(std::begin(rules), std::end(rules), -9);
        holder->GetDefaultRules(c.type, rules);
        EXPECT_EQ(rules[LRULE_LEAD], -9);
        EXPECT_EQ(rules[LRULE_CLOCKSPEED], 11) << "from the database's defaults";
        EXPECT_EQ(rules[LRULE_LEVEL], c.rules[0]);
        // The level has a place of its own; the other eleven words lie in a row from
        // LRULE_PENALTIES, so i = 1 is the first of them.
        for (int i = 1; i < 12; ++i)
            EXPECT_EQ(rules[LRULE_PENALTIES + i - 1], c.rules[i]) << "rule word " << i;
        std::int32_t options[LEAGUE_OPTIONWORDS];
        std::fill(std::begin(options), std::end(options), -9);
        holder->GetDefaultOptions(c.type, options);
        EXPECT_EQ(options[LOPT_LEAD], -9);
        EXPECT_EQ(options[LOPT_FRANCHISE], -9);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(options[LOPT_SEASONLENGTH + i], c.options[i]) << "option word " << i;
    }
    // Without a type's defaults nothing is written, not even the clock speed from the database.
    for (int type : {1, 9, 11, 13, 15, 17, 19, 0, 21}) {
        std::int32_t rules[LEAGUE_RULEWORDS];
        std::int32_t options[LEAGUE_OPTIONWORDS];
        std::fill(std::begin(rules), std::end(rules), -9);
        std::fill(std::begin(options), std::end(options), -9);
        holder->GetDefaultRules(type, rules);
        holder->GetDefaultOptions(type, options);
        EXPECT_TRUE(std::all_of(std::begin(rules), std::end(rules), [](int v) { return v == -9; }))
            << type;
        EXPECT_TRUE(std::all_of(std::begin(options), std::end(options), [](int v) {
            return v == -9;
        })) << type;
    }
}

TEST(TeamStructure, CopiesAreDeepAndEditsStayInTheirTree) {
    CLeagueTeamStructure root;
    LEAGUE_BuildTeamStructure(3, 0, &root, nullptr);
    CLeagueTeamStructure copy = root;
    CLeagueTeamStructure* clone = root.Clone();
    ASSERT_NE(clone, nullptr);
    // The first team was 4. The copy and the clone must still show it, which fails if the trees
    // share their arrays.
    root.SetTeam(0, 29);
    root.GetNode(1)->SetName("WEST");
    EXPECT_EQ(copy.GetTeam(0), 4);
    EXPECT_EQ(clone->GetTeam(0), 4);
    EXPECT_STREQ(copy.GetNode(1)->Name(), "WESTERN_CONFERENCE");
    EXPECT_EQ(root.GetTeam(0), 29);
    EXPECT_EQ(root.GetSortedTeam(29), 29);
    // With 4 gone, the values 0 to 28 fill only the sorted places 0 to 27, so both 29s sit at 28
    // and 29.
    EXPECT_EQ(root.GetSortedTeam(28), 29) << "two 29s now";
    root.SetTeam(30, 1); // past the end: nothing
    EXPECT_EQ(root.CountTeams(), 30);
    // The clone belongs to the caller, who deletes it. Counting the copy's nodes afterwards shows
    // that assignment did not borrow the clone's nodes.
    copy = *clone;
    delete clone;
    EXPECT_EQ(copy.CountNodes(), 9);
    // Free leaves a usable tree of one unnamed, empty node, which is then filled again.
    copy.Free();
    EXPECT_EQ(copy.CountNodes(), 1);
    EXPECT_EQ(copy.CountTeams(), 0);
    EXPECT_EQ(copy.Name(), nullptr);
    const std::int32_t three[] = {5, 1, 3};
    copy.SetTeams(3, three);
    // Two children are added to the root, making three nodes; null is accepted as the second
    // argument.
    copy.SetChildren(2, nullptr);
    EXPECT_EQ(copy.CountNodes(), 3);
    EXPECT_EQ(copy.GetSortedTeam(0), 1);
    EXPECT_EQ(copy.GetSortedTeam(3), 0);
}
