// How much a player's four attribute modifier levels (MOD1..MOD4) add to a
// rating of a given purpose. Plain arithmetic on built-in tables: the league
// data layer needs it for a player's adjusted rating, and the league brains
// for effective ratings and development, so it lives with the data layer.
#pragma once

constexpr int PLAYER_GOALIE = 4;    // position code of a goalie; 0..3 are skaters
constexpr int PLAYER_MODLEVELS = 8; // modifier levels 0..7

// The change that the four modifier levels make to a rating of the purpose:
// the goalie formula for position 4, else the skater formula. Levels outside
// 0..7 count as the nearest level.
int PLAYER_GetModifierEffect(int position, int purpose, int mod1, int mod2, int mod3, int mod4);
// The purposes modifier k (0..3) drives for a goalie or a skater; their count
// through size.
const int* PLAYER_GetModifierGroup(bool goalie, int k, int* size);
