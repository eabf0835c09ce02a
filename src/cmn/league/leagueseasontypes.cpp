// The full season (type 3), the playoffs-only league (type 2) and the
// European leagues (types 6, 7, 8): their brackets, calendar tasks and the
// values they add to a game's set-up and context.
#include "cmn/db_/dbjob.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "lib/platform/core/calendar.h"

namespace {

// ApplyCreateSettings writes this setting and AdjustGameContext reads it back, both only when the
// league is LEAGUE_SMLIIGA.
constexpr int kSmLiigaSetting = 31;

// The fallback is put back after a failed read, so the result never depends on what GetSetting
// leaves in value.
std::int32_t Setting(int key, std::int32_t fallback = 0) {
    std::int32_t value = fallback;
    if (!CLeagueSettingsReader().GetSetting(key, &value))
        value = fallback;
    return value;
}

// Adds up the four record codes the context holds for the side, so a record of 10, 5, 2 and 1
// gives 18 games. The count comes from the context alone and not from the standings, so the team
// records must be in the context first.
std::int32_t GamesPlayed(const CLeagueContext& context, int side) {
    std::int32_t games = 0;
    for (int code = 0; code < 4; ++code)
        games += context.GetTeamRecordContext(side, 0, code);
    return games;
}

} // namespace

// Regular season: the games a side has still to play.
void LEAGUESEASON_WriteGamesLeft(CGameExecutor* executor, std::int32_t gamesPerTeam) {
    CLeagueContext& context = executor->GetContext();
    for (int side = 0; side < 2; ++side)
        context.SetTeamContext(side, 10, gamesPerTeam - GamesPlayed(context, side));
}

// Playoffs: 1 for a team of the bracket's first conference, else 2.
void LEAGUESEASON_WriteBracketHalf(CGameExecutor* executor, const CLeagueTeamStructure* level1) {
    // Without a level 1, or without its first child, no team can match and both sides are written
    // as 2.
    const CLeagueTeamStructure* first = level1 ? level1->Child(0) : nullptr;
    for (int side = 0; side < 2; ++side) {
        const std::int32_t team = executor->GetTeamValue(side, 0);
        bool inFirst = false;
        for (int i = 0; first && i < first->CountTeams(); ++i)
            inFirst = inFirst || first->GetTeam(i) == team;
        executor->GetContext().SetTeamContext(side, 12, inFirst ? 1 : 2);
    }
}

void LEAGUESEASON_PostPlayoffsWin(std::int32_t result) {
    DB_postjob(LEVENT_PLAYOFFSWIN, &result, sizeof result, false);
}

// The trade deadline (11) and the computer general managers' moves (21) of
// the seasons that trade; false for any other task.
bool LEAGUESEASON_RunTradeTask(const CLeagueSeason& season, int type) {
    if (type == 11)
        DB_postjob(LEVENT_TRADEDEADLINE, nullptr, 0, true);
    else if (type == 21 && !season.IsOnlineClientLeague())
        LEAGUE_RunCpuGMMoves();
    // A task 21 skipped for an online client league still counts as handled, so the callers don't
    // pass it on to CLeagueSeason::RunCalendarTask.
    return type == 11 || type == 21;
}

// ---- the four-round bracket's seasons ----------------------------------

bool CLeagueFourRoundSeason::AfterLoad() {
    // Replaces the single overtime loss point set by the constructors with the league's own
    // setting, or with 0 if the setting can't be read. The point values are shared by all
    // standings, so this must run before points are worked out for a loaded league.
    LEAGUE_SetPointValues(2, Setting(LEAGUE_SETTING_OTLOSSPOINTS), 2, 1);
    m_bracket.Load(*GetStructureNode(0));
    return true;
}

bool CLeagueFourRoundSeason::BeforeSave() {
    m_bracket.Save();
    return true;
}

// True only when round 4 has just been closed, so the callers can hang their end-of-season steps
// on it. If the bracket can't advance, the round stays as it is; if round 2 is closed, the round
// becomes 3 and the result is still false.
bool CLeagueFourRoundSeason::FinishPlayoffRound() {
    if (!m_bracket.AdvanceRound(m_currentDay, PlayoffRound()))
        return false;
    if (PlayoffRound() != 4) {
        SetPlayoffRound(PlayoffRound() + 1);
        return false;
    }
    LEAGUESEASON_PostPlayoffsWin(m_bracket.Result());
    return true;
}

// ---- type 3 -------------------------------------------------------------

LeagueZRVSeason::LeagueZRVSeason(int type, int imageNumber)
    : CLeagueFourRoundSeason(type, imageNumber) {
    LEAGUE_SetPointValues(2, 1, 2, 1);
}

// A level above 0 goes to the bracket unchanged, whereas CLeagueEuroSeason takes one off first.
CLeagueTeamStructure* LeagueZRVSeason::GetStructureNode(int level) {
    return level == 0 ? m_common.Structure() : m_bracket.GetLevel(level);
}

bool LeagueZRVSeason::ApplyCreateSettings(const CLeagueCreateSettings* settings) {
    // A creation record without a grouping keeps the type's own.
    if (settings->structure.CountTeams() > 0)
        m_common.SetStructure(settings->structure);
    if (settings->options[LOPT_ROSTERS] == 2)
        LEAGUE_BuildFreeAgentPool(false);
    else
        LEAGUE_FillFreeAgentsFromStockList(false, false);
    CLeagueSettingsWriter writer;
    // The two writes are chained, so a failed playoff format also leaves the games per team
    // unwritten. The bracket is saved either way and the caller learns of the failure from the
    // result.
    const bool ok =
        writer.SetSetting(LEAGUE_SETTING_PLAYOFFFORMAT, settings->options[LOPT_PLAYOFFFORMAT]) &&
        writer.SetSetting(LEAGUE_SETTING_GAMESPERTEAM,
                          LEAGUE_GamesPerTeam(settings->options[LOPT_SEASONLENGTH]));
    m_bracket.Save();
    return ok;
}

namespace {
// Writes the full season's calendar when it runs: after the date change, so
// that a new season's calendar lies in its own year (the date, the year and
// the reloaded schedule are the new season's by then).
class CSeasonCalendarJob : public CLeagueJob {
public:
    // The job borrows the season's dates and reads them only in Step, so the season must stay
    // alive until the job has run.
    explicit CSeasonCalendarJob(const CLeagueDateInterface* dates) : m_dates(dates) {}
    void Step(float) override {
        LEAGUESEASON_BuildCalendar(m_dates->CurrentDay(), m_dates->EndDay(), m_dates->Year());
    }
    // One Step writes the whole calendar, so there is no partial progress to report.
    float GetProgress() override { return 1.0f; }

private:
    const CLeagueDateInterface* m_dates;
};
} // namespace

void LeagueZRVSeason::OnNewYear(std::int32_t, CJobList* list) {
    SetPhase(1);
    SetPlayoffRound(0);
    // Without a list the calendar is built at once from the dates held now, so these must already
    // be the new season's.
    if (list)
        LEAGUE_PushJob(list, new CSeasonCalendarJob(this));
    else
        LEAGUESEASON_BuildCalendar(m_currentDay, m_endDay, m_year);
}

bool LeagueZRVSeason::RunCalendarTask(int type) {
    switch (type) {
    case 8:
        StartPlayoffs();
        return true;
    case 9:
        AdvancePeriod();
        return true;
    case 10:
        OnPlayoffRoundFinished();
        return true;
    default:
        return LEAGUESEASON_RunTradeTask(*this, type) || CLeagueSeason::RunCalendarTask(type);
    }
}

// Seeds a temporary structure from the standings and hands it to the bracket. The round is set
// last: while it is 0, AdjustGameContext still writes games left and OnPlayoffGameRecorded ignores
// results, so a failed start leaves the season working as a regular one.
void LeagueZRVSeason::StartPlayoffs() {
    CLeagueTeamStructure seeded;
    if (!LEAGUE_Logic().SeedFromStandings(m_year, 0, *m_common.Structure(), &seeded, 8) ||
        !m_bracket.StartPlayoffs(m_currentDay, seeded))
        return; // the league error says why; the season stays before its playoffs
    SetPlayoffRound(1);
}

// The phase moves 1, 2, 3, 7. The first task 9 takes it to 2 and books a second one, which takes
// it to 3; the end of round 4 calls this directly for the step to 7. In phase 7 a further call
// does nothing.
void LeagueZRVSeason::AdvancePeriod() {
    switch (Phase()) {
    case 1: {
        SetPhase(2);
        // On the seeding day task 8 runs first and task 9 then moves the phase on.
        std::uint16_t first = 0, last = 0;
        // The second task 9 is booked for the first day of task 8. If the calendar holds no task
        // 8, nothing is booked here.
        if (CLeagueTaskCalendarReader().GetTask(8, &first, &last))
            LEAGUE_ScheduleTask(first, first, 9);
        break;
    }
    case 2:
        SetPhase(3);
        break;
    case 3:
        SetPhase(7);
        break;
    default:
        break;
    }
}

void LeagueZRVSeason::OnPlayoffRoundFinished() {
    if (!FinishPlayoffRound())
        return;
    LEAGUE_Logic().GiveSeasonAwards(m_year);
    LEAGUE_Logic().GivePlayoffAwards(m_year);
    // Task 21 comes back through RunCalendarTask as the computer managers' moves, here given the
    // days from the end of the playoffs to the end of the season.
    LEAGUE_ScheduleTask(m_currentDay, m_endDay, 21);
    AdvancePeriod();
}

// Round 0 means the playoffs haven't started, so there is no series to update.
void LeagueZRVSeason::OnPlayoffGameRecorded(CGameExecutor* executor) {
    if (PlayoffRound() != 0)
        m_bracket.UpdateSeries(PlayoffRound(), executor->GetTeamValue(0, 0),
                               executor->GetTeamValue(1, 0));
}

void LeagueZRVSeason::AdjustGameContext(CGameExecutor* executor) {
    if (PlayoffRound() == 0)
        LEAGUESEASON_WriteGamesLeft(executor, Setting(LEAGUE_SETTING_GAMESPERTEAM));
    else
        LEAGUESEASON_WriteBracketHalf(executor, m_bracket.GetLevel(1));
}

// ---- type 2 -------------------------------------------------------------

LeagueZRVPlayoffs::LeagueZRVPlayoffs(int type, int imageNumber)
    : CLeagueFourRoundSeason(type, imageNumber) {
    LEAGUE_SetPointValues(2, 1, 2, 1);
    // Gives the league a default grouping, which stands until ApplyCreateSettings brings one with
    // teams in it.
    LEAGUE_BuildTeamStructure(LEAGUE_PLAYOFFS, 0, &m_league, nullptr);
}

// Any level the bracket doesn't have is answered with the league's own grouping, so the result is
// never null.
CLeagueTeamStructure* LeagueZRVPlayoffs::GetStructureNode(int level) {
    CLeagueTeamStructure* node = m_bracket.GetLevel(level);
    return node ? node : &m_league;
}

bool LeagueZRVPlayoffs::ApplyCreateSettings(const CLeagueCreateSettings* settings) {
    if (settings->structure.CountTeams() > 0)
        m_league = settings->structure;
    CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_PLAYOFFFORMAT,
                                       settings->options[LOPT_PLAYOFFFORMAT]);
    // The round is 0 while the bracket is being set up and becomes 1 only once that works. On
    // failure the method returns before saving, so no half-made bracket is stored.
    SetPlayoffRound(0);
    std::uint16_t start = 0;
    // The bracket starts on 12 March 2004, whatever the season's current day is.
    DATE_fromymd(&start, 2004, 3, 12);
    if (!m_bracket.StartPlayoffs(start, m_league))
        return false;
    SetPlayoffRound(1);
    m_bracket.Save();
    return true;
}

// There is no regular season to play, so the league begins in phase 3, which the full season
// reaches only through its second task 9.
void LeagueZRVPlayoffs::OnNewYear(std::int32_t, CJobList*) {
    SetPhase(3);
    SetPlayoffRound(1);
}

// Only the end of a round is handled here. Tasks 8, 9, 11 and 21, which the full season takes
// itself, go to the base.
bool LeagueZRVPlayoffs::RunCalendarTask(int type) {
    if (type == 10) {
        OnPlayoffRoundFinished();
        return true;
    }
    return CLeagueSeason::RunCalendarTask(type);
}

// The arena is that of side 0's team. With either pointer null, out is left untouched.
void LeagueZRVPlayoffs::GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) {
    if (!executor || !out)
        return;
    out->arenaTeam = executor->GetTeamValue(0, 0);
    out->kind = out->kind2 = 0;
    out->tieBreak = Setting(LEAGUE_SETTING_PLAYOFFTIEBREAK);
    out->value = 1.0f;
}

void LeagueZRVPlayoffs::OnPlayoffRoundFinished() {
    if (!FinishPlayoffRound())
        return;
    LEAGUE_Logic().GivePlayoffAwards(m_year);
    // This type has no AdvancePeriod, so the closing phase is set directly.
    SetPhase(7);
}

void LeagueZRVPlayoffs::OnPlayoffGameRecorded(CGameExecutor* executor) {
    m_bracket.UpdateSeries(PlayoffRound(), executor->GetTeamValue(0, 0),
                           executor->GetTeamValue(1, 0));
}

void LeagueZRVPlayoffs::AdjustGameContext(CGameExecutor* executor) {
    LEAGUESEASON_WriteBracketHalf(executor, m_bracket.GetLevel(1));
}

// ---- types 6, 7, 8 ------------------------------------------------------

CLeagueEuroSeason::CLeagueEuroSeason(int type, int imageNumber, const Constants& constants)
    : CLeagueSeason(type, imageNumber), m_constants(constants), m_bracket(constants.name) {
    // SM-liiga passes false here, so the shared point values stay as they were until its AfterLoad
    // sets them.
    if (constants.pointsAtConstruction)
        LEAGUE_SetPointValues(constants.winPoints, 1, 2, 1);
    CLeagueTeamStructure node;
    LEAGUE_BuildTeamStructure(type, 0, &node, nullptr);
    m_common.SetStructure(node);
    for (int i = 0; i < 3; ++i)
        m_bracket.SetSeriesLength(i, constants.lengths[i]);
}

// The braces give the bracket's name, the games per team, the three series lengths, the points for
// a win and whether the constructor sets the point values.
LeagueEliteSeason::LeagueEliteSeason(int type, int imageNumber)
    : CLeagueEuroSeason(type, imageNumber, {"ELITE", 50, {7, 7, 7}, 3, true}) {}

LeagueSMLiigaSeason::LeagueSMLiigaSeason(int type, int imageNumber)
    : CLeagueEuroSeason(type, imageNumber, {"SM_LIIGA", 56, {7, 5, 5}, 2, false}) {}

LeagueSingleGroupSeason::LeagueSingleGroupSeason(int type, int imageNumber)
    : CLeagueEuroSeason(type, imageNumber, {"DEL", 52, {7, 5, 5}, 3, true}) {}

// The lengths come from the bracket and not from the playoff format setting the base reads. Round
// 1 gives 0, since these playoffs run from round 2 to round 4.
std::int32_t CLeagueEuroSeason::GetGamesInSeries(int round) {
    return round >= 2 && round <= 4 ? m_bracket.SeriesLength(round) : 0;
}

CLeagueTeamStructure* CLeagueEuroSeason::GetStructureNode(int level) {
    // Callers ask by playoff round (the ticker, the playoff standings): round
    // r is played on the bracket's level r - 1, and there is no round 1.
    return level == 0 ? m_common.Structure() : m_bracket.GetLevel(level - 1);
}

bool CLeagueEuroSeason::AfterLoad() {
    LEAGUE_SetPointValues(m_constants.winPoints, Setting(LEAGUE_SETTING_OTLOSSPOINTS), 2, 1);
    m_bracket.Load();
    return true;
}

bool CLeagueEuroSeason::BeforeSave() {
    m_bracket.Save();
    return true;
}

// The games per team are fixed by the type, so the season length option isn't used. The result
// reports that write alone.
bool CLeagueEuroSeason::ApplyCreateSettings(const CLeagueCreateSettings* settings) {
    CLeagueSettingsWriter writer;
    if (Kind() == LEAGUE_SMLIIGA)
        writer.SetSetting(kSmLiigaSetting, settings->options[LOPT_UNNAMED]);
    const bool ok = writer.SetSetting(LEAGUE_SETTING_GAMESPERTEAM, m_constants.gamesPerTeam);
    if (settings->structure.CountTeams() > 0)
        m_common.SetStructure(settings->structure);
    LEAGUE_FillFreeAgentsFromStockList(true, false);
    m_bracket.Save();
    return ok;
}

void CLeagueEuroSeason::OnNewYear(std::int32_t, CJobList*) {
    SetPhase(1);
    SetPlayoffRound(0);
    LEAGUESEASON_BuildShortCalendar(m_currentDay);
}

// Unlike the full season, task 9 always means phase 2 here and starting the playoffs sets phase 3
// itself, so no second task 9 is needed.
bool CLeagueEuroSeason::RunCalendarTask(int type) {
    switch (type) {
    case 8:
        StartEuropeanPlayoffs();
        return true;
    case 9:
        SetPhase(2);
        return true;
    case 10:
        OnEuropeanRoundFinished();
        return true;
    default:
        return LEAGUESEASON_RunTradeTask(*this, type) || CLeagueSeason::RunCalendarTask(type);
    }
}

void CLeagueEuroSeason::StartEuropeanPlayoffs() {
    if (!m_bracket.StartPlayoffs(m_currentDay, m_year, *m_common.Structure()))
        return; // the league error says why
    // Starting at 2 makes round 4 the last one here too, after three rounds. If the bracket can't
    // start, both round and phase keep their regular season values.
    SetPlayoffRound(2);
    SetPhase(3);
}

// A closed round takes 2 to 3 and 3 to 4. Closing round 4 posts the result and ends in phase 7,
// with the round left at 4.
void CLeagueEuroSeason::OnEuropeanRoundFinished() {
    if (!m_bracket.AdvanceRound(m_currentDay, PlayoffRound()))
        return;
    if (PlayoffRound() == 4) {
        LEAGUESEASON_PostPlayoffsWin(m_bracket.Result());
        SetPhase(7);
        return;
    }
    SetPlayoffRound(PlayoffRound() + 1);
}

void CLeagueEuroSeason::OnPlayoffGameRecorded(CGameExecutor* executor) {
    if (PlayoffRound() > 0)
        m_bracket.UpdateSeries(PlayoffRound(), executor->GetTeamValue(0, 0),
                               executor->GetTeamValue(1, 0));
}

void CLeagueEuroSeason::AdjustGameContext(CGameExecutor* executor) {
    CLeagueContext& context = executor->GetContext();
    if (Kind() == LEAGUE_SMLIIGA && Setting(kSmLiigaSetting) != 0)
        for (int side = 0; side < 2; ++side) {
            // In the regular season a side with 0, 1 or 2 games is passed over; in the playoffs
            // the games aren't counted.
            if (PlayoffRound() == 0 && GamesPlayed(context, side) < 3)
                continue;
            // At most one skater a side is marked: the first of the 18 slots whose context value
            // is 1.
            for (int slot = 0; slot < 18; ++slot)
                if (context.GetSkaterContext(side, slot, 3, 3) == 1) {
                    executor->SetPlayerValue(side, 17, slot, 1);
                    break;
                }
        }
    // In the playoffs neither games left nor a bracket half is written, unlike in the four-round
    // seasons.
    if (PlayoffRound() == 0)
        LEAGUESEASON_WriteGamesLeft(executor, m_constants.gamesPerTeam);
}
