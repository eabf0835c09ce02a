// The contract grid of a general manager's team: its roster players with
// their contracts, statistics of the season year and a status (0 dressed and
// fit, 1 injured, 2 not dressed), and in the draft-pick signing period (phase
// 6) the rookies of its picks, status 3, not yet signed.
#pragma once

#include "cmn/leaguelogic/statsbrain.h"

#include <cstdint>

class CNegotiationStatsBrain : public CStatsBrain {
public:
    // Builds the rows; the skaters are visible.
    explicit CNegotiationStatsBrain(std::int32_t team);
    // A position filter of the statistics table (-1 every row).
    void SetPositionFilter(std::int32_t filter) { SetFilter(STATSFILTER_POSITION, filter); }
    void ShowAll() { SetPositionFilter(-1); }
};
