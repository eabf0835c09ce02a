// The franchise's yearly rookie draft. Until the draft pages are built the
// draft runs whole by the computer rule for every team: the teams with the
// fewest points pick first, each uses its open picks round by round and
// takes one of the best remaining rookies of the class.
#pragma once

#include "cmn/league/leaguerecords.h"

#include <cstdint>
#include <vector>

class CRookieDraftBrain {
public:
    // The pick order from the standings and every pick of the league; false
    // when no pick is open (the year's draft is done) or the class is empty.
    bool Reset();
    // The team on the clock uses its first open pick; false when the draft
    // is over.
    bool AutoDraft();
    // Writes the picks back and lets every roster see its open picks.
    void ExitDraft();
    bool IsOver() const;

    std::int32_t picksMade = 0;

private:
    std::vector<std::int32_t> m_order;
    std::vector<CLeagueDraftPick> m_picks;
    std::vector<CLeaguePlayerRecord> m_lists[2]; // 0 skaters, 1 goalies
};

// Runs a draft nobody ran (nothing when no pick is open); the picks made.
int ROOKIEDRAFT_AutoComplete();
