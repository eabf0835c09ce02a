#include "cmn/leaguelogic/gmbrain.h"

#include "cmn/league/holder.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/leaguelogic/gmupgrades.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/namegen.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/tvcontract.h"
#include "lib/platform/core/calendar.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kPracticeBytes = 368; // one code per day of the year

std::vector<CLeagueGameRecord> g_todaysGames;
char g_practice[kPracticeBytes + 1] = {};

std::int32_t Clamp32(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return std::int32_t(std::clamp(v, lo, hi));
}

std::int32_t SeasonYear() {
    return CLeagueSettingsReader().GetSeasonYear();
}

CLeagueSeason* Season() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetSeason() : nullptr;
}

std::uint16_t CurrentDay() {
    std::int32_t day = 0;
    CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_CURRENTDAY, &day);
    return std::uint16_t(day);
}

bool IsComputerTeam(CLeagueSeason* season, std::int32_t team) {
    return !season || season->IsCpuTeam(team);
}

} // namespace

std::int32_t GMBRAIN_PlayoffBonus(std::int32_t prun) {
    if (prun < 1)
        return 15;
    if (prun <= 2)
        return 35;
    if (prun <= 4)
        return 50;
    return 60;
}

int GMBRAIN_TodaysGameCount() {
    return int(g_todaysGames.size());
}

CGMBrain::~CGMBrain() {
    Release();
}

bool CGMBrain::Init(std::int32_t teamIndex) {
    Release();
    team = teamIndex;
    gm = {};
    CLeagueGMInfoReader reader;
    return reader.ReadGM(teamIndex, &gm) == 0;
}

bool CGMBrain::Save() {
    CLeagueGMInfoWriter writer;
    return writer.WriteGM(gm);
}

void CGMBrain::Release() {
    delete m_roster;
    m_roster = nullptr;
}

CRoster* CGMBrain::Roster() {
    if (!m_roster && team >= 0)
        m_roster = new (std::nothrow) CRoster(team);
    return m_roster;
}

std::int32_t CGMBrain::GetUpgradeExpenses() const {
    std::int32_t sum = 0;
    for (int u = 0; u < UPGRADE_COUNT; ++u)
        sum += UPGRADE_GetCost(std::clamp(gm.upgrades[u], 0, UPGRADE_MAXLEVEL));
    return sum;
}

std::int64_t CGMBrain::GetTotalSalary() {
    CRoster* r = Roster();
    std::int64_t sum = 0;
    for (int i = 0; r && i < r->GetPlayerCount(); ++i)
        sum += r->GetSalary(i);
    return sum;
}

void CGMBrain::UpdateProfit() {
    gm.prof = Clamp32(std::int64_t(gm.reve) - gm.expe - GetUpgradeExpenses(), 0, INT32_MAX);
}

void CGMBrain::UpdatePrestigePoints() {
    std::int32_t p = 0;
    if (CRoster* r = Roster())
        for (int i = 0; i < r->GetPlayerCount(); ++i) {
            const int rating = r->GetRating(i, 0, 1, 1) + 50;
            p += rating > 95 ? 20 : rating > 89 ? 10 : 0;
        }
    gm.ppts = p + GMBRAIN_PlayoffBonus(gm.prun);
    Save();
}

void CGMBrain::UpdatePlayerMorale() {
    if (CRoster* r = Roster())
        r->UpdateMorale();
}

void CGMBrain::CreateGMs() {
    UPGRADE_ResetTraitDeck();
    CNameGenerator names;
    for (int t = 0; t < GMBRAIN_TEAMS; ++t) {
        CGMBrain brain;
        if (!brain.Init(t))
            continue;
        char first[NAMEGEN_NAMELENGTH + 1] = {}, last[NAMEGEN_NAMELENGTH + 1] = {};
        names.DrawGMFirstName(first);
        names.DrawGMLastName(last, false);
        std::strncpy(brain.gm.firstName, first, sizeof brain.gm.firstName - 1);
        std::strncpy(brain.gm.lastName, last, sizeof brain.gm.lastName - 1);
        brain.gm.sala = std::uint32_t(
            std::clamp<std::int64_t>(brain.GetTotalSalary(), 0, std::int64_t(UINT32_MAX)));
        brain.gm.reve = Clamp32(std::int64_t(brain.gm.tvam) * 1000000, INT32_MIN, INT32_MAX);
        brain.gm.expe = 0;
        brain.UpdateProfit();
        brain.gm.atte = 0;
        brain.UpdatePrestigePoints();
        brain.Release();
    }
}

void CGMBrain::ResetGMsForNewSeason() {
    CLeagueSeason* season = Season();
    for (int t = 0; t < GMBRAIN_TEAMS; ++t) {
        CGMBrain brain;
        if (!brain.Init(t))
            continue;
        CLeagueGMRecord& g = brain.gm;
        g.conr = g.reve = g.expe = g.prof = g.atte = g.tpts = g.ypts = 0;
        g.win = g.mora = g.endu = g.attr = 0;
        g.tppl = std::min(g.tppl + 2, GMBRAIN_MAXTICKETPRICE);
        g.tpse = std::min(g.tpse + 2, GMBRAIN_MAXTICKETPRICE);
        if (IsComputerTeam(season, t)) {
            CTVContract tv(t);
            const std::int32_t offer = tv.GetOffer();
            // The contract object wrote its row; the brain's copy holds the rest.
            g.tvam = offer;
        }
        g.reve = Clamp32(std::int64_t(g.tvam) * 1000000, INT32_MIN, INT32_MAX);
        g.expe = 0;
        brain.UpdateProfit();
        g.atte = 0;
        brain.UpdatePrestigePoints();
        brain.Release();
    }
}

void CGMBrain::LoadTodaysGames() {
    FreeTodaysGames();
    int month = 0, dom = 0;
    DATE_toymd(CurrentDay(), nullptr, &month, &dom, nullptr);
    CLeagueGameReader reader;
    reader.ReadGamesOfDay(dom, month);
    for (int g = 0; g < reader.Count(); ++g) {
        CLeagueGameRecord game{};
        if (reader.GetGame(g, &game))
            g_todaysGames.push_back(game);
    }
    std::memset(g_practice, 0, sizeof g_practice);
    reader.ReadPractice(g_practice, sizeof g_practice);
}

void CGMBrain::FreeTodaysGames() {
    g_todaysGames.clear();
    g_todaysGames.shrink_to_fit();
}

void CGMBrain::RunSeasonTeamUpdate(bool userTeam) {
    CLeagueSeason* season = Season();
    const std::int32_t phase = season ? season->Phase() : 0;
    if (phase < 1 || phase > 3) {
        gm.mora = gm.endu = gm.attr = 0;
    } else {
        int dayType = 4;
        for (const CLeagueGameRecord& g : g_todaysGames)
            if (g.home == team || g.away == team)
                dayType = 0;
        if (userTeam) {
            const int doy = DATE_dayofyear(CurrentDay());
            const char code = doy >= 0 && doy < kPracticeBytes ? g_practice[doy] : 0;
            if (code >= 1 && code <= 3)
                dayType = code;
            const std::int32_t* change = TUNE_dayEffect.change[dayType];
            gm.mora = std::clamp(gm.mora + change[2], -60, 60);
            gm.endu = std::clamp(gm.endu + change[0], -10, 0);
            gm.attr = std::clamp(gm.attr + change[1], -10, 0);
        } else {
            gm.mora = gm.endu = gm.attr = 0;
        }
        if (season && season->PlayoffRound() == 0) {
            if (dayType == 0)
                gm.expe =
                    Clamp32(std::int64_t(gm.expe) + gm.sala / 82, INT32_MIN, GMBRAIN_MAXEXPENSES);
            CLeagueStandings s{};
            CLeagueStandingsReader reader;
            reader.ReadStandings(team, SeasonYear(), 0, &s);
            gm.win = std::int32_t(s.GetPointsPercentage());
        }
    }
    UpdateProfit();
    Save();
}

void CGMBrain::AddGameRevenue(float fraction) {
    CLeagueArenaRecord arena{};
    {
        CLeagueArenaReader reader;
        reader.ReadArena(team, &arena);
    }
    const std::int64_t attendance = std::int64_t(float(arena.capacity) * fraction);
    CLeagueSeason* season = Season();
    std::int64_t reve = gm.reve;
    if (season && season->Phase() == 1) {
        CLeagueStandings s{};
        CLeagueStandingsReader reader;
        reader.ReadStandings(team, SeasonYear(), 0, &s);
        const std::int64_t games = std::max(1, s.HWIN + s.HLOS + s.HTIE);
        gm.atte = Clamp32((attendance + (games - 1) * gm.atte) / games, 0, INT32_MAX);
        reve += attendance * gm.tpse;
    } else {
        reve += attendance * gm.tppl;
    }
    const std::int64_t concessions = attendance * gm.conp;
    gm.reve = Clamp32(reve + concessions, INT32_MIN, INT32_MAX);
    gm.conr = Clamp32(std::int64_t(gm.conr) + concessions, INT32_MIN, INT32_MAX);
    Save();
}
