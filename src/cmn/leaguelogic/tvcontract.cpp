/*
 * Turns a team's prestige into a contract offer and keeps the outcome in the team's GM row. The
 * constructor reads the prestige, which stays 0 when the read fails, and GetOffer picks the
 * amount. Sign must follow GetOffer, because it records the last offer.
 */
#include "cmn/leaguelogic/tvcontract.h"

#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerules.h"
#include "cmn/leaguelogic/leaguetuning.h"

CTVContract::CTVContract(std::int32_t teamIndex) : team(teamIndex) {
    CLeagueGMRecord gm{};
    if (CLeagueGMInfoReader().ReadGM(team, &gm) == 0)
        prestige = gm.ppts;
    TUNE_LoadTVContract();
    const std::int32_t year = CLeagueSettingsReader().GetSeasonYear();
    for (int i = 0; i < 6; ++i)
        m_dollars[i] = TUNE_tvContract.contractDollars[i] +
                       TUNE_tvContract.franchiseYear * (year - LEAGUE_LEAGUEYEARBASE);
}

std::int32_t CTVContract::GetOffer() {
    int tier = 5; // below every threshold: the lowest tier's amount
    // The first match wins, so the thresholds must run from highest to lowest.
    for (int i = 0; i < 6; ++i)
        if (prestige >= TUNE_tvContract.prestige[i]) {
            tier = i;
            break;
        }
    offer = m_dollars[tier];
    WriteRow();
    return offer;
}

bool CTVContract::Sign() {
    signedAmount = offer;
    signedFlag = 1;
    return WriteRow();
}

bool CTVContract::WriteRow() {
    CLeagueGMRecord gm{};
    {
        // The row is read first so that its other fields are written back unchanged.
        CLeagueGMInfoReader reader;
        if (reader.ReadGM(team, &gm) != 0)
            return false;
    }
    gm.tvam = signedAmount;
    gm.tvsi = signedFlag;
    CLeagueGMInfoWriter writer;
    return writer.WriteGM(gm);
}
