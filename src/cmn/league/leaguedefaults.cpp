/*
 * Gives a new league its teams, structure, rules and options from its type number. The type is
 * first reduced to a family, which then selects the tables; a type without one leaves the caller's
 * data as it was. Team ids go into the LeagueTeamList, while the structure's nodes hold positions
 * in that list, so the order of the ids and the position tables must change together. The
 * positions count from 0, so they fit only a list that was empty before the call.
 */
#include "cmn/league/leaguedefaults.h"

#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteamstructure.h"

#include <cstddef>
#include <vector>

namespace {

// Families that share defaults: the joined online types (9, 11, .., 19)
// receive their league from the commissioner and have none.
enum Family { NONE, DEL, SMLIIGA, ELITE, TOURNAMENT, PLAYOFFS, SEASON, FRANCHISE };

// Type 1 and numbers outside 2..20 have no family either.
Family family(int type) {
    switch (type) {
    case 8:
    case 20:
        return DEL;
    case 7:
    case 18:
        return SMLIIGA;
    case 6:
    case 16:
        return ELITE;
    case 5:
    case 14:
        return TOURNAMENT;
    case 2:
    case 12:
        return PLAYOFFS;
    case 3:
    case 10:
        return SEASON;
    case 4:
        return FRANCHISE;
    default:
        return NONE;
    }
}

// One child node: its name and its teams as positions in the team list, not as team ids.
struct Group {
    const char* name;
    std::vector<std::int32_t> positions;
};

void append(LeagueTeamList* list, const std::vector<std::int32_t>& ids) {
    if (!list)
        return;
    for (std::int32_t id : ids) {
        // Checked for each id, so a list that fills up takes what fits and drops the rest: with 28
        // teams in it, five more ids add two. A negative count adds nothing.
        if (list->count < 0 || list->count >= 30)
            return;
        list->teams[list->count] = id;
        list->cpu[list->count] = 1;
        ++list->count;
    }
}

std::vector<std::int32_t> range(std::int32_t first, std::int32_t n) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < n; ++i)
        out.push_back(first + i);
    return out;
}

void leaf(CLeagueTeamStructure* node, const char* name, const std::vector<std::int32_t>& p) {
    node->SetName(name);
    node->SetTeams(int(p.size()), p.data());
}

// A root with one level of children.
void twolevel(CLeagueTeamStructure* node, const char* root, const std::vector<Group>& groups) {
    node->Free();
    node->SetName(root);
    std::vector<CLeagueTeamStructure> children(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        leaf(&children[i], groups[i].name, groups[i].positions);
    node->SetChildren(int(children.size()), children.data());
}

// The season list holds ids 0..29 in order, so here a position equals its team id. Each of the 30
// must stand in exactly one division.
void conferences(CLeagueTeamStructure* node) {
    node->Free();
    node->SetName("ZRV");
    CLeagueTeamStructure conf[2];
    const char* const confNames[2] = {"WESTERN_CONFERENCE", "EASTERN_CONFERENCE"};
    const Group divisions[2][3] = {{{"NORTHWEST_DIVISION", {4, 7, 11, 14, 28}},
                                    {"PACIFIC_DIVISION", {0, 9, 13, 22, 24}},
                                    {"CENTRAL_DIVISION", {6, 8, 10, 16, 25}}},
                                   {{"SOUTHEAST_DIVISION", {1, 5, 12, 26, 29}},
                                    {"ATLANTIC_DIVISION", {17, 18, 19, 21, 23}},
                                    {"NORTHEAST_DIVISION", {2, 3, 15, 20, 27}}}};
    for (int c = 0; c < 2; ++c) {
        conf[c].SetName(confNames[c]);
        // Built from the bottom up: the divisions get their teams before they are handed to their
        // conference, and the conferences before they go to the root.
        CLeagueTeamStructure div[3];
        for (int d = 0; d < 3; ++d)
            leaf(&div[d], divisions[c][d].name, divisions[c][d].positions);
        conf[c].SetChildren(3, div);
    }
    node->SetChildren(2, conf);
}

void tournament(int count, CLeagueTeamStructure* node, LeagueTeamList* teams) {
    // A count outside 1..16 becomes the full field of 16.
    if (count <= 0 || count > 16)
        count = 16;
    std::vector<std::int32_t> ids, a, b;
    if (count == 16) {
        ids = {34, 35, 36, 37, 39, 40, 41, 42, 44, 45, 48, 49, 50, 51, 52, 53};
        a = {2, 12, 10, 6, 1, 14, 5, 0};
        b = {15, 4, 3, 11, 8, 9, 13, 7};
    } else if (count == 8) {
        // The pools index this list: position 6 in pool A is id 50.
        ids = {36, 37, 39, 41, 48, 49, 50, 53};
        a = {0, 6, 4, 3};
        b = {7, 2, 1, 5};
    } else {
        // Other sizes take consecutive ids from 34 and deal them out in turn: 6 teams are 34..39,
        // with positions 0, 2, 4 in pool A and 1, 3, 5 in pool B.
        ids = range(34, count);
        for (std::int32_t i = 0; i < count; ++i)
            (i % 2 ? b : a).push_back(i);
    }
    append(teams, ids);
    if (node)
        twolevel(node, "TOURNAMENT", {{"POOL_A", a}, {"POOL_B", b}});
}

} // namespace

void LEAGUE_BuildTeamStructure(int type, int count, CLeagueTeamStructure* node,
                               LeagueTeamList* teams) {
    // A league without subdivisions: one node holds every position. For DEL, position 3 stands for
    // team 57.
    auto single = [&](const char* name, std::int32_t first, std::int32_t n) {
        append(teams, range(first, n));
        if (node) {
            node->Free();
            leaf(node, name, range(0, n));
        }
    };
    switch (family(type)) {
    case DEL:
        single("DEL", 54, 14);
        break;
    case SMLIIGA:
        single("SM_LIIGA", 80, 13);
        break;
    case ELITE:
        single("ELITE", 68, 12);
        break;
    case TOURNAMENT:
        tournament(count, node, teams);
        break;
    case PLAYOFFS:
        // Here position and id differ: the western 3, 4, 2 below are teams 9, 10 and 7.
        append(teams, {0, 2, 7, 9, 10, 11, 14, 17, 18, 20, 21, 25, 26, 27, 28, 29});
        if (node)
            twolevel(node, "ZRV",
                     {{"WESTERN_CONFERENCE", {3, 4, 2, 14, 11, 6, 0, 5}},
                      {"EASTERN_CONFERENCE", {9, 7, 12, 10, 13, 15, 1, 8}}});
        break;
    case SEASON:
    case FRANCHISE:
        append(teams, range(0, 30));
        if (node)
            conferences(node);
        break;
    case NONE:
        break;
    }
}

void LEAGUE_GetDefaultRules(int type, std::int32_t* rules) {
    const Family f = family(type);
    if (!rules || f == NONE)
        return;
    {
        // Must run first: the twelve words below then replace its values, and the other rules keep
        // what it read.
        CLeagueRulesReader reader;
        reader.ReadDefaultRules(rules);
    }
    // Level Penalties Fighting Offsides Icing TwoLinePass Injuries RefType
    // RinkType TieBreak MinorPenalty UseHero
    static const std::int32_t kEuropean[12] = {2, 2, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0};
    static const std::int32_t kZrv[12] = {2, 2, 2, 1, 1, 1, 1, 0, 0, 3, 0, 0};
    std::int32_t words[12];
    for (int i = 0; i < 12; ++i)
        words[i] =
            (f == DEL || f == SMLIIGA || f == ELITE || f == TOURNAMENT) ? kEuropean[i] : kZrv[i];
    // Word 9 is TieBreak and word 11 UseHero. PLAYOFFS and SEASON keep the table's values, 3 and
    // 0.
    switch (f) {
    case DEL:
        words[9] = 1;
        break;
    case SMLIIGA:
        words[9] = 5;
        break;
    case ELITE:
    case TOURNAMENT:
        words[9] = 2;
        break;
    case FRANCHISE:
        words[11] = 1;
        break;
    default:
        break;
    }
    // Level has its own index; the other eleven go to consecutive ones, so word 9 lands at
    // LRULE_PENALTIES + 8. The rule constants must keep the order of the words.
    rules[LRULE_LEVEL] = words[0];
    for (int i = 1; i < 12; ++i)
        rules[LRULE_PENALTIES + i - 1] = words[i];
}

void LEAGUE_GetDefaultOptions(int type, std::int32_t* options) {
    const Family f = family(type);
    if (!options || f == NONE)
        return;
    // SeasonLength .. RoundRobinLength
    static const std::int32_t kTable[7][12] = {
        {2, 1, 0, 0, 1, 2, 0, 0, 1, 0, 14, 1}, // DEL
        {2, 1, 0, 0, 0, 2, 0, 0, 1, 1, 13, 1}, // SM_LIIGA
        {2, 1, 0, 0, 1, 2, 0, 0, 1, 0, 12, 1}, // ELITE
        {2, 0, 0, 0, 0, 2, 0, 0, 1, 0, 12, 1}, // tournament
        {2, 3, 0, 0, 1, 0, 1, 0, 1, 0, 16, 4}, // playoffs only
        {2, 3, 0, 0, 1, 0, 1, 0, 1, 0, 30, 4}, // full season
        {2, 3, 0, 0, 1, 0, 1, 0, 2, 0, 30, 4}, // franchise
    };
    // Rows follow the Family order from DEL on: SEASON is 6 - 1 = 5, the sixth row. A family added
    // or moved needs its row in the same place; NONE would give -1 but has already returned.
    const std::int32_t* row = kTable[f - DEL];
    // Writes twelve consecutive entries, so the option constants must follow the column order.
    for (int i = 0; i < 12; ++i)
        options[LOPT_SEASONLENGTH + i] = row[i];
}
