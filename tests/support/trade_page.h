// A trade proposal page object for automation tests: two sides of a team
// and up to three items each, a player or a draft pick.
#pragma once

#include "support/page_object.h"

#include <string>

namespace testsupport {

struct TradePage {
    PageObject root, sides, side[2], players[2], item[2][3];
    TradePage() {
        root.SetObject("TradeSide", &sides);
        for (int s = 0; s < 2; ++s) {
            sides.SetObject(std::to_string(s), &side[s]);
            side[s].SetObject("Player", &players[s]);
            for (int k = 0; k < 3; ++k) {
                players[s].SetObject(std::to_string(k), &item[s][k]);
                item[s][k].SetInt("Valid", 0);
            }
        }
    }
    void Team(int s, int team) { side[s].SetInt("TeamID", team); }
    void Player(int s, int k, int id) {
        item[s][k].SetInt("Valid", 1);
        item[s][k].SetInt("IsDraftPick", 0);
        item[s][k].SetInt("PlayerID", id);
    }
    void Pick(int s, int k, int team, int round) {
        item[s][k].SetInt("Valid", 1);
        item[s][k].SetInt("IsDraftPick", 1);
        item[s][k].SetInt("DraftTeamID", team);
        item[s][k].SetInt("DraftRound", round);
    }
};

} // namespace testsupport
