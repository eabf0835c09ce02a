// Team order lists: each team's players on the ice ordered three ways, kept
// as the heads in its TeamLineup and the nodes in each Skater record.
#pragma once

struct Coach;
struct Skater;
struct TeamListNode;

enum {
    TEAMLIST_DEPTH = 0, // by posZ in the team's own attack frame
    TEAMLIST_PUCK = 1,  // by distance to the puck
    TEAMLIST_NET = 2,   // by distance to the attacked net
};

constexpr float TEAMLIST_FAR = 100000000.0f; // a player without a node

// All three lists of the coach's team: distances reset, then lists 0, 1, 2.
void TEAMLIST_Rebuild(Coach* coach);
// One list (0..2) from the members of the team's seven line-up slots.
void TEAMLIST_Build(Coach* coach, int k);
void TEAMLIST_ClearNode(TeamListNode* node);
// Both teams' lists empty and every node cleared.
void TEAMLIST_Clear();

// Walking a list: its head, then each player's follower; null at the end.
Skater* TEAMLIST_First(int team, int k);
Skater* TEAMLIST_Next(const Skater* s, int k);
// The player's key distance in list 1 or 2, measured now when not cached.
float TEAMLIST_Distance(Skater* s, int k);
