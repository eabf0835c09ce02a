// The franchise (type 4): its creation, calendar tasks, new seasons, the
// work after every recorded game and the general-manager review of its
// last year. What the general managers decide is the league logic's
// (ILeagueFranchiseLogic).
#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbsession.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leaguefranchiselogic.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leagueteaminforeader.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/math/random.h"
#include "lib/tdb/kvlist.h"
#include "lib/tdb/query_language.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::int32_t kMaxSalary = 12000000;
constexpr std::int32_t kMinSalary = 300000;
constexpr std::int32_t kGamesPerTeam = 82;
// League setting that keeps the last option word from creation until GMReview copies it into the
// hall of fame entry's art.
constexpr int kFaceSetting = 29;
// Months count from 0 to 11.
constexpr int kJuly = 6;
// Random team draws of one day's computer moves before giving up.
constexpr int kMaxDraws = 1000;

std::uint16_t Day(int year, int month, int day) {
    std::uint16_t d = 0;
    return DATE_fromymd(&d, year, month, day);
}

int CalendarYear(std::uint16_t day) {
    int year = 0;
    DATE_toymd(day, &year, nullptr, nullptr, nullptr);
    return year;
}

void Post(std::uint32_t event, bool immediate = false) {
    DB_postjob(event, nullptr, 0, immediate);
}

void PostInt(std::uint32_t event, std::int32_t value) {
    DB_postjob(event, &value, sizeof value, false);
}

// The next season's draft class, written after the date change.
class CRookieClassJob : public CLeagueJob {
public:
    explicit CRookieClassJob(int count) : m_count(count) {}
    void Step(float) override { LEAGUE_FranchiseLogic().GenerateRookieClass(m_count); }
    float GetProgress() override { return 1.0f; }

private:
    int m_count;
};

// The general managers read the day from league setting 0: it follows the
// date as each day ends, not only when the league is saved.
class CFranchiseDayJob : public CLeagueJob {
public:
    // The day is copied when the job is made, so the job writes that day even if the season's date
    // has moved on before it runs.
    explicit CFranchiseDayJob(std::uint16_t day) : m_day(day) {}
    void Step(float) override {
        CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_CURRENTDAY, m_day);
    }
    float GetProgress() override { return 1.0f; }

private:
    std::uint16_t m_day;
};

// Holds a plain pointer to the season, so the season must outlive the job list. OnNewYear queues
// it behind the rookie class job.
class CFranchiseNewSeasonJob : public CLeagueJob {
public:
    explicit CFranchiseNewSeasonJob(LeagueZRVFranchiseSeason* season) : m_season(season) {}
    void Step(float) override { m_season->BeginNewSeason(); }
    float GetProgress() override { return 1.0f; }

private:
    LeagueZRVFranchiseSeason* m_season;
};

// A saved franchise is outside input: the values later used as indexes or
// multiplied are brought into their ranges when it is loaded.
void ClampLoadedTables() {
    // One field with its lowest and highest allowed value, both included.
    struct Range {
        const char* table;
        const char* field;
        std::int32_t low, high;
    };
    static constexpr Range kRanges[] = {
        {"ADMG", "GPUS", 0, 9},
        {"ADMG", "GPUM", 0, 9},
        {"ADMG", "GPUC", 0, 9},
        {"ADMG", "GPUK", 0, 9},
        {"ADMG", "GPUL", 0, 9},
        {"ADMG", "GPUE", 0, 9},
        {"ADMG", "GPUT", 0, 9},
        {"ADMG", "GPUW", 0, 9},
        {"ADMG", "GPUP", 0, 9},
        {"ADMG", "GPUR", 0, 9},
        {"ADMG", "ESPT", 0, 150},
        {"ADMG", "LPPT", 0, 150},
        // Contract years 0 (expired) to 6; salaries, stored in tens, up to 50000000.
        {"ALPL", "RAEY", 0, 6},
        {"ALPL", "ENOM", 0, 5000000},
        {"_PDL", "NUOR", 0, 4},
        {"_PDL", "MAET", 0, LEAGUE_MAXTEAMS - 1},
        {"_PDL", "_NWO", 0, LEAGUE_MAXTEAMS - 1},
    };
    dbQueryGuard session;
    char text[160];
    for (const Range& r : kRanges) {
        VRDB_QueryResult result{};
        // snprintf turns %%d4 into %d4, which VRDB_query then fills itself. The first row gives:
        // update 'ADMG' set 'ADMG'.'GPUS' = %d4 where 'ADMG'.'GPUS' < %d4.
        std::snprintf(text, sizeof text,
                      "update '%s' set '%s'.'%s' = %%d4 where '%s'.'%s' < %%d4\n", r.table, r.table,
                      r.field, r.table, r.field);
        // The bound goes in twice, as the new value and as the limit compared with: with low 0, a
        // stored -3 becomes 0. The second query does the same from above, so an 'ENOM' of 6000000
        // becomes 5000000.
        VRDB_query(&result, text, r.low, r.low, VRDB_ENDMARK);
        std::snprintf(text, sizeof text,
                      "update '%s' set '%s'.'%s' = %%d4 where '%s'.'%s' > %%d4\n", r.table, r.table,
                      r.field, r.table, r.field);
        VRDB_query(&result, text, r.high, r.high, VRDB_ENDMARK);
    }
}

} // namespace

// Starts with the default franchise structure, so the season has one before any settings arrive;
// ApplyCreateSettings may replace it. No team list is asked for, hence the null.
LeagueZRVFranchiseSeason::LeagueZRVFranchiseSeason() : CLeagueFourRoundSeason(LEAGUE_FRANCHISE, 3) {
    LEAGUE_SetPointValues(2, 1, 2, 1);
    CLeagueTeamStructure node;
    LEAGUE_BuildTeamStructure(LEAGUE_FRANCHISE, 0, &node, nullptr);
    m_common.SetStructure(node);
}

// The user team is the first one not run by the computer: cpu flags 1, 1, 0, 0 give team 2. When
// the computer runs them all, the key is not set.
void LeagueZRVFranchiseSeason::FillDatabaseKeys(const CLeagueCreateSettings* settings,
                                                CKeyValueList* keys) {
    keys->SetInt("MODE", 2);
    keys->SetInt("SCHEDULE LENGTH", kGamesPerTeam);
    const LeagueTeamList& list = settings->teams;
    for (int i = 0; i < std::clamp(list.count, 0, LEAGUE_MAXTEAMS); ++i)
        if (list.cpu[i] == 0) {
            keys->SetInt("USER TEAM", i);
            break;
        }
}

// Level 0 is the league's own grouping of teams; other levels come from the playoff bracket.
CLeagueTeamStructure* LeagueZRVFranchiseSeason::GetStructureNode(int level) {
    return level == 0 ? m_common.Structure() : m_bracket.GetLevel(level);
}

// Fills one flag per team, true for a person's team, and returns how many were filled. The array
// needs room for LEAGUE_MAXTEAMS flags; those past the returned count are not written, so callers
// zero the array first. The const_cast is there because Teams() is not a const method.
int LeagueZRVFranchiseSeason::PersonFlags(bool* out) const {
    const int n =
        std::clamp(const_cast<LeagueZRVFranchiseSeason*>(this)->Teams().count, 0, LEAGUE_MAXTEAMS);
    for (int i = 0; i < n; ++i)
        out[i] = IsHumanTeam(i);
    return n;
}

bool LeagueZRVFranchiseSeason::ApplyCreateSettings(const CLeagueCreateSettings* settings) {
    LEAGUE_FranchiseLogic().CreateGMs();
    // An empty structure in the settings keeps the default one set by the constructor.
    if (settings->structure.CountTeams() > 0)
        m_common.SetStructure(settings->structure);
    if (settings->options[LOPT_ROSTERS] == 2)
        LEAGUE_BuildFreeAgentPool(true);
    else
        LEAGUE_FillFreeAgentsFromStockList(false, true);
    CLeagueSettingsWriter writer;
    // The chain stops at the first setting that cannot be written, and that failure is the
    // method's result. The bracket is saved in either case.
    const bool ok =
        writer.SetSetting(LEAGUE_SETTING_PLAYOFFFORMAT, settings->options[LOPT_PLAYOFFFORMAT]) &&
        writer.SetSetting(kFaceSetting, settings->options[LEAGUE_OPTIONWORDS - 1]) &&
        writer.SetSetting(LEAGUE_SETTING_MAXSALARY, kMaxSalary) &&
        writer.SetSetting(LEAGUE_SETTING_MINSALARY, kMinSalary) &&
        writer.SetSetting(LEAGUE_SETTING_GAMESPERTEAM, kGamesPerTeam);
    m_bracket.Save();
    return ok;
}

bool LeagueZRVFranchiseSeason::AfterLoad() {
    // Clamping comes first, so that the tuning reload and the base class work on tables already in
    // range.
    ClampLoadedTables();
    LEAGUE_FranchiseLogic().ReloadTuning();
    return CLeagueFourRoundSeason::AfterLoad();
}

bool LeagueZRVFranchiseSeason::BeforeSave() {
    CLeagueFourRoundSeason::BeforeSave();
    const int user = GetHumanTeam(0);
    // GMReview and OnPlayoffGameRecorded read this setting back to find the user's team. Without a
    // human team the stored value stays as it is.
    if (user >= 0)
        CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_USERTEAM, user);
    return true;
}

void LeagueZRVFranchiseSeason::GetGameSetup(int game, LeagueGameSetup* out) {
    CLeagueSeason::GetGameSetup(game, out);
    // Phase 3 keeps the value the base class set. SeedPlayoffs enters that phase from phase 2, and
    // EndSeason leaves it.
    if (out && Phase() != 3)
        out->gameValue3 = 5;
}

void LeagueZRVFranchiseSeason::GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) {
    CLeagueSeason::GetArenaSetup(executor, out);
    // Replaces the base class's value with the filled share of the arena for this home and away
    // team; the default logic gives 1.0, a full house.
    if (executor && out)
        out->value = LEAGUE_FranchiseLogic().AttendanceFraction(executor->GetTeamValue(0, 0),
                                                                executor->GetTeamValue(1, 0));
}

// Maps the task numbers given to LEAGUE_ScheduleTask to their work. True means that the type is
// handled here, not that the work changed something: SeedPlayoffs may return early and the result
// is still true.
bool LeagueZRVFranchiseSeason::RunCalendarTask(int type) {
    switch (type) {
    case 1:
        RandomCpuGMMoves();
        return true;
    case 2:
        RunCpuGMsDaily();
        return true;
    case 3:
        LEAGUE_FranchiseLogic().RunRetirements();
        return true;
    case 4:
        Post(LEVENT_ROOKIEDRAFT);
        ScheduleNextTasks();
        return true;
    case 5: {
        bool person[LEAGUE_MAXTEAMS] = {};
        const int n = PersonFlags(person);
        LEAGUE_FranchiseLogic().RunSeasonTeamUpdates(person, n);
        return true;
    }
    case 8:
        SeedPlayoffs();
        return true;
    case 9:
        ScheduleNextTasks();
        return true;
    case 10:
        EndSeason();
        return true;
    case 12:
        Post(LEVENT_BEGINFREEAGENTS);
        return true;
    case 13:
        Post(LEVENT_ENDFREEAGENTS);
        return true;
    case 15:
        Post(LEVENT_TVCONTRACT);
        return true;
    case 16:
        Post(LEVENT_TASK16);
        return true;
    case 17:
        GMReview();
        return true;
    // Task 18 signs for all teams at once, while task 22 below signs for one computer team per
    // run.
    case 18:
        SignDraftPicks(true);
        return true;
    case 19:
        Post(LEVENT_UNSIGNEDPICKS);
        return true;
    case 20:
        Post(LEVENT_CONTRACTS);
        return true;
    case 22:
        SignDraftPicks(false);
        return true;
    case 11:
    case 21:
        return LEAGUESEASON_RunTradeTask(*this, type);
    default:
        // 14, the injuries, is every season's; 6, 7 and the rest mean nothing here.
        return CLeagueSeason::RunCalendarTask(type);
    }
}

// Makes two moves a run in phase 1, five in July during phases 3 to 7, and none at other times.
// Teams are drawn at random and a person's team is drawn again, so one computer team may get
// several of the moves.
void LeagueZRVFranchiseSeason::RandomCpuGMMoves() {
    int n = 0;
    int month = 0;
    DATE_toymd(CurrentDay(), nullptr, &month, nullptr, nullptr);
    if (Phase() == 1)
        n = 2;
    else if (Phase() >= 3 && Phase() <= 7 && month == kJuly)
        n = 5;
    bool person[LEAGUE_MAXTEAMS] = {};
    const int m = PersonFlags(person);
    // Without a computer team the draws would never end: bounded, then nothing.
    for (int moved = 0, draws = 0; moved < n && m > 0 && draws < kMaxDraws; ++draws) {
        const int t = RAND_Next() % m;
        if (person[t])
            continue;
        LEAGUE_FranchiseLogic().MakeCpuMove(t);
        ++moved;
    }
}

// Covers people's teams too, despite the name: the flag tells the logic which kind each one is.
void LeagueZRVFranchiseSeason::RunCpuGMsDaily() {
    bool person[LEAGUE_MAXTEAMS] = {};
    const int n = PersonFlags(person);
    for (int i = 0; i < n; ++i)
        LEAGUE_FranchiseLogic().RunContracts(i, person[i]);
}

void LeagueZRVFranchiseSeason::SignDraftPicks(bool allTeams) {
    ILeagueFranchiseLogic& logic = LEAGUE_FranchiseLogic();
    // A draft no page ran (headless, or the person never opened it) completes here.
    logic.AutoDraft();
    bool person[LEAGUE_MAXTEAMS] = {};
    const int n = PersonFlags(person);
    if (allTeams) {
        for (int i = 0; i < n; ++i)
            logic.SignDraftPicks(i, person[i]);
        return;
    }
    // Picks one computer team that still owns a pick, or -1 when there is none. People's teams are
    // left out here; only the run for all teams reaches them.
    const std::int32_t team = logic.FirstComputerTeamWithPicks(person, n);
    if (team >= 0)
        logic.SignDraftPicks(team, false);
}

// Moves the season on by one phase: 1 to 2, 2 to 3, 3 to 4, 4 to 6; any other phase stays.
// BeginNewSeason sets phase 1 and GMReview phase 7. Each call takes a step, so a caller that runs
// twice in one phase pushes the season too far ahead.
void LeagueZRVFranchiseSeason::ScheduleNextTasks() {
    switch (Phase()) {
    case 1:
        SetPhase(2);
        break;
    case 2:
        SetPhase(3);
        break;
    case 3: {
        SetPhase(4);
        LEAGUE_FranchiseLogic().AddPlayoffAccomplishments();
        LEAGUE_FranchiseLogic().AddRankAccomplishments();
        // The review, task 17, is set for the following day only, after the accomplishments above
        // have been added.
        const std::uint16_t next = std::uint16_t(CurrentDay() + 1);
        LEAGUE_ScheduleTask(next, next, 17);
        break;
    }
    case 4:
        SetPhase(6);
        break;
    default:
        break;
    }
}

void LeagueZRVFranchiseSeason::SeedPlayoffs() {
    CLeagueTeamStructure seeded;
    if (!LEAGUE_Logic().SeedFromStandings(m_year, 0, *m_common.Structure(), &seeded, 8))
        return; // the league error says why; the season stays before its playoffs
    LEAGUE_FranchiseLogic().AddSeasonAccomplishments(m_year);
    if (!m_bracket.StartPlayoffs(m_currentDay, seeded))
        return;
    // Set only once the bracket has started, because a round other than 0 makes recorded games
    // count for a series and switches the game context to the bracket.
    SetPlayoffRound(1);
    ScheduleNextTasks();
}

void LeagueZRVFranchiseSeason::EndSeason() {
    // Until the playoff round reports that it is finished there are no awards, no new tasks and no
    // change of phase.
    if (!FinishPlayoffRound())
        return;
    LEAGUE_Logic().GiveSeasonAwards(m_year);
    LEAGUE_Logic().GivePlayoffAwards(m_year);
    LEAGUE_ScheduleTask(m_currentDay, m_endDay, 21);
    // This range runs to the end of July, which is what lets RandomCpuGMMoves reach its five moves
    // a run.
    LEAGUE_ScheduleTask(m_currentDay, Day(m_year + 1, kJuly, 30), 1);
    LEAGUE_ScheduleTask(m_currentDay, m_currentDay, 14);
    // Comes after the awards, because the step from phase 3 to 4 adds the playoff and rank
    // accomplishments.
    ScheduleNextTasks();
}

// Announces the review every time it runs, but only in the franchise's last calendar year does it
// close the franchise, rate the user's general manager and offer the result to the hall of fame.
void LeagueZRVFranchiseSeason::GMReview() {
    Post(LEVENT_REVIEWSTART);
    if (CalendarYear(CurrentDay()) != LEAGUE_LEAGUEYEARBASE + kSeasons)
        return;
    SetPhase(7);
    Post(LEVENT_COMPLETED);
    std::int32_t user = -1;
    CLeagueGMRecord gm{};
    // Without a user team or its general manager the franchise is still marked as completed, but
    // gets no rating and no hall of fame entry.
    if (!CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_USERTEAM, &user) ||
        CLeagueGMInfoReader().ReadGM(user, &gm) != 0)
        return;
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    const std::int32_t skill =
        CLeagueRulesReader().ReadRules(rules) ? std::clamp(rules[LRULE_LEVEL], 0, 3) : 0;
    // Summed in 64 bits, since 30 times a large cup count could overflow 32.
    const std::int64_t base = std::int64_t(gm.epts) + 30 * std::int64_t(gm.cups);
    // The level scales the score by 0.90, 0.95, 1.00 or 1.05. With epts 5010, 2 cups and level 3
    // the base is 5070 and the score 5323.5, cut to 5323. The clamp comes before the cast because
    // converting a double outside the 32-bit range is undefined.
    const std::int32_t score = std::int32_t(
        std::clamp<double>((skill * 0.05 + 0.9) * double(base), -2147483648.0, 2147483647.0));
    // Rates the plain epts, so neither cups nor level change it: 3998 gives 0, 3999 gives 1 and
    // 9499 gives 4.
    const int rating = gm.epts < 3999   ? 0
                       : gm.epts < 5999 ? 1
                       : gm.epts < 7499 ? 2
                       : gm.epts < 9499 ? 3
                                        : 4;
    PostInt(LEVENT_ENDGAME, rating);

    // The hall of fame: the new entry takes the first row it beats and the
    // rows below move down one; the last falls off.
    CLeagueGMHallOfFameReader reader;
    reader.ReadAll();
    std::int32_t i = 0;
    CGMHallOfFameEntry row{};
    // Relies on rows sorted from the highest score down. An equal score keeps its place ahead of
    // the new one: with 900, 700, 500 a new 700 lands at row 2.
    while (reader.GetEntry(i, &row) && row.score >= score)
        ++i;
    if (i >= reader.Count())
        return;
    CGMHallOfFameEntry hand{};
    std::snprintf(hand.firstName, sizeof hand.firstName, "%s", gm.firstName);
    std::snprintf(hand.lastName, sizeof hand.lastName, "%s", gm.lastName);
    CLeagueTeamRecord team{};
    CLeagueTeamInfoReader().ReadTeam(user, &team);
    // The precision limits the read to the field's size, so a name that fills the field without a
    // closing zero is not read past its end.
    std::snprintf(hand.teamName, sizeof hand.teamName, "%.*s", int(sizeof team.fullName),
                  team.fullName);
    std::int32_t face = 0;
    CLeagueSettingsReader().GetSetting(kFaceSetting, &face);
    hand.art = face;
    hand.experience = gm.epts;
    hand.score = score;
    hand.skill = skill;
    hand.cups = gm.cups;
    CLeagueGMHallOfFameWriter writer;
    // Carries the displaced row in hand: with 900, 700, 500 and a new 800, row 1 gets 800, row 2
    // gets 700, and 500 is left over. The old row has to be fetched before its place is
    // overwritten.
    for (std::int32_t j = i; j < reader.Count(); ++j) {
        CGMHallOfFameEntry old{};
        reader.GetEntry(j, &old);
        // After the first turn hand still has the index of the row it came from, so it needs the
        // new one before the write.
        hand.index = j;
        writer.UpdateEntry(hand);
        hand = old;
    }
}

// Without a job list the day is written at once; with one, the write waits its turn among the
// jobs.
void LeagueZRVFranchiseSeason::OnDayEnd(const std::uint16_t* day, CJobList* list) {
    if (!list)
        CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_CURRENTDAY, *day);
    else
        LEAGUE_PushJob(list, new CFranchiseDayJob(*day));
}

void LeagueZRVFranchiseSeason::OnYearEnd(std::int32_t, CJobList*) {
    LEAGUE_FranchiseLogic().ResetGMsForNewSeason();
}

// Both ways keep the same order, the rookie class first and then the new season. With a list the
// two steps become jobs, so the season has not begun yet when this returns.
void LeagueZRVFranchiseSeason::OnNewYear(std::int32_t, CJobList* list) {
    if (!list) {
        LEAGUE_FranchiseLogic().GenerateRookieClass(kRookieClass);
        BeginNewSeason();
        return;
    }
    LEAGUE_PushJob(list, new CRookieClassJob(kRookieClass));
    LEAGUE_PushJob(list, new CFranchiseNewSeasonJob(this));
}

void LeagueZRVFranchiseSeason::BeginNewSeason() {
    SetPhase(1);
    // Round 0 means no playoffs: recorded games then leave the bracket alone.
    SetPlayoffRound(0);
    int year = 0, month = 0, day = 0;
    DATE_toymd(m_currentDay, &year, &month, &day, nullptr);
    // Task 5 covers one year from today, ending on the same month and day of the next calendar
    // year.
    LEAGUE_ScheduleTask(m_currentDay, Day(year + 1, month, day), 5);
    LEAGUESEASON_BuildCalendar(m_currentDay, m_endDay, m_year);
    // Months 8 and 9 are September and October of the next calendar year; task 22 signs leftover
    // picks in that span.
    LEAGUE_ScheduleTask(Day(year + 1, 8, 0), Day(year + 1, 9, 0), 22);
    LEAGUE_FranchiseLogic().ReloadFranchiseData();
    CLeagueTeamWriter teams;
    for (int t = 0; t < std::clamp(Teams().count, 0, LEAGUE_MAXTEAMS); ++t)
        teams.SetTeamStatus(t, 0);
}

// Serves games outside the playoffs as well: in round 0 it skips the series and does the rest.
void LeagueZRVFranchiseSeason::OnPlayoffGameRecorded(CGameExecutor* executor) {
    if (!executor)
        return;
    const std::int32_t home = executor->GetTeamValue(0, 0);
    const std::int32_t away = executor->GetTeamValue(1, 0);
    if (PlayoffRound() != 0)
        m_bracket.UpdateSeries(PlayoffRound(), home, away);
    LEAGUE_FranchiseLogic().AfterGame(home, away, LEAGUE_GetTeamStat(*executor, 0, 0),
                                      LEAGUE_GetTeamStat(*executor, 1, 0),
                                      executor->GetMatchFloat());
    // Stays -1 if the setting cannot be read. The event goes out only when the user's team was one
    // of the two.
    std::int32_t user = -1;
    if (CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_USERTEAM, &user) &&
        (user == home || user == away))
        PostInt(LEVENT_USERGAME, executor->GetMatchValue(0));
}

void LeagueZRVFranchiseSeason::AdjustGameContext(CGameExecutor* executor) {
    if (!executor)
        return;
    for (int side = 0; side < 2; ++side) {
        const std::int32_t team = executor->GetTeamValue(side, 0);
        CLeagueGMRecord gm{};
        // A computer team, or one whose general manager cannot be read, keeps the context it
        // already had.
        if (!IsHumanTeam(team) || CLeagueGMInfoReader().ReadGM(team, &gm) != 0)
            continue;
        for (int k = 0; k < 10; ++k)
            executor->GetContext().SetTeamContext(side, k, gm.upgrades[k] + 1);
    }
    if (PlayoffRound() == 0)
        LEAGUESEASON_WriteGamesLeft(executor, kGamesPerTeam);
    else
        LEAGUESEASON_WriteBracketHalf(executor, m_bracket.GetLevel(1));
}
