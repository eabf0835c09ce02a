// The three stars page's cards: for a star of the match, the star's title,
// the player's club, his name and a one-line record of his game (goals and
// assists, or a goalie's saves). They read the set-up and statistics
// records only.
#pragma once

#include <cstdint>

struct GmenuControl;

// Deferred call of slot 0: the three stars page of a decided game.
void STARS_Open(std::int32_t* request);
// Star byte (below 20 the home team's player, 20 to 39 the visitors' player
// + 20) to team and player; false for any other byte.
bool STARS_StarOf(std::int32_t value, std::int32_t* team, std::int32_t* player);
// The card of star 0..2 for the team's player at (x, y): four texts in the
// menu font, left aligned, 18 pixels apart; the name and the record line
// are the card's own (freed with it).
void STARS_BuildCard(std::int32_t team, std::int32_t player, std::int32_t x, std::int32_t y,
                     std::int32_t star, GmenuControl* control);
