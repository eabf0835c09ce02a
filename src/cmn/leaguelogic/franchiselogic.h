// What the general managers of a franchise do when its season asks: their
// brains' daily books, moves, contracts and draft picks, the accomplishments
// of the season and the playoffs, retirements and the draft class.
#pragma once

#include <cstdint>

// The playoff result of a team's playoff status for the accomplishments:
// won round 1, 2, 3 (7, 8, 9) 0, 1, 2; champion (10) 4; lost in round
// 1..4 (11..14) 0..3; otherwise 0.
int FRANCHISE_PlayoffResult(std::int32_t status);
// PRUN of a playoff status: 1, 2, 3 for 7..9, 5 for the champion, 1..4 for
// 11..14, otherwise 0.
std::int32_t FRANCHISE_PlayoffRun(std::int32_t status);
// Installs the franchise logic the franchise season asks for.
void FRANCHISE_InstallLogic();
