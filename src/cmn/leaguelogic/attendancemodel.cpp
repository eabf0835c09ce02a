/*
 * Estimates how full the arena is, as a percentage. The constructor gathers both teams' figures,
 * the round and the ticket price from the league data; GetAttendancePercent then adds tuning-table
 * entries to a base and subtracts the price, without reading the league again. Setters called in
 * between change only the price or the playoff flag, not the gathered entries.
 */
#include "cmn/leaguelogic/attendancemodel.h"

#include "cmn/league/holder.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/leaguelogic/gmbrain.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "lib/platform/core/calendar.h"

#include <algorithm>

namespace {

int LastSeasonIndex(std::int32_t prun) {
    switch (prun) {
    case 1:
        return 4;
    case 2:
        return 3;
    case 3:
        return 2;
    case 4:
        return 1;
    case 5:
        return 0;
    default:
        return 5;
    }
}

// Fewer than five games, or standings that cannot be read, count as an even 50, so one early
// result does not swing the crowd.
std::int32_t PointsPercent(std::int32_t team, std::int32_t year, bool playoffs) {
    CLeagueStandings s{};
    CLeagueStandingsReader reader;
    if (!reader.ReadStandings(team, year, playoffs ? 1 : 0, &s) || s.Games() < 5)
        return 50;
    return std::int32_t(s.GetPointsPercentage());
}

} // namespace

int ATTENDANCE_Band(std::int32_t p) {
    // 95 gives band 0, 85 band 1 and 25 band 7; 15 also stays in band 7.
    const int tenth = p / 10;
    if (tenth >= 9)
        return 0;
    if (tenth >= 2)
        return 9 - tenth;
    return 7;
}

CAttendanceModel::CAttendanceModel(std::int32_t homeTeam, std::int32_t visitorTeam) {
    m_year = CLeagueSettingsReader().GetSeasonYear();
    std::int32_t day = 0;
    CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_CURRENTDAY, &day);
    const int weekday = DATE_weekday(std::uint16_t(day));
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    const std::int32_t round = season ? std::max(0, season->PlayoffRound()) : 0;

    home.team = homeTeam;
    CLeagueGMRecord gm{};
    // Zero means the record was read. Otherwise the defaults stand, including the price of 70.
    if (CLeagueGMInfoReader().ReadGM(homeTeam, &gm) == 0) {
        home.lastSeason = LastSeasonIndex(gm.prun);
        // The playoff bonus is taken out because prun already counts through lastSeason; the floor
        // keeps prestige from going negative.
        home.prestige = std::max(0, gm.ppts - GMBRAIN_PlayoffBonus(gm.prun));
        home.marketing = gm.upgrades[3];
        m_price = round > 0 ? gm.tppl : gm.tpse;
    }
    home.weekend = weekday == 6 || weekday == 0;
    home.playoffRound = round;
    m_playoff = round > 0;
    home.pointsPercent = PointsPercent(homeTeam, m_year, m_playoff);

    away.team = visitorTeam;
    away.visitor = 1;
    away.playoffRound = round;
    away.weekend = home.weekend;
    away.pointsPercent = PointsPercent(visitorTeam, m_year, m_playoff);
}

std::int32_t CAttendanceModel::GetAttendancePercent() const {
    const TuneAttendance& t = TUNE_attendance;
    std::int64_t p = 77;
    // The clamps keep odd league values inside the tables: prestige 57 uses entry 5, and 60 or
    // more entry 6.
    p += t.lastSeason[std::clamp(home.lastSeason, 0, 5)];
    p += t.prestige[std::clamp(home.prestige / 10, 0, 6)];
    p += t.marketingLevel[std::clamp(home.marketing, 0, TUNE_UPGRADELEVELS - 1)];
    p += t.homeWin[ATTENDANCE_Band(home.pointsPercent)];
    p += t.visitWin[ATTENDANCE_Band(away.pointsPercent)];
    p += t.nightOfWeek[home.weekend ? 1 : 0];
    p += t.playoff[std::clamp(home.playoffRound, 0, 4)];
    p += std::int64_t(t.franchiseYear) * (m_year - LEAGUE_LEAGUEYEARBASE);
    // Each unit of price costs one point. If the table and year terms came to 0, a regular-season
    // price of 40 would give 77 - 40 - 7 = 30.
    p -= m_price;
    if (!m_playoff)
        p -= 7;
    return std::int32_t(std::clamp<std::int64_t>(p, 0, 100));
}
