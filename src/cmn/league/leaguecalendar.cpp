/*
 * Moves a season through its days by turning each day into a list of jobs, and keeps the table of
 * date windows that says which calendar tasks run when. InitDates or LoadDates sets the current
 * day and the year's end day first. AdvanceDay then queues the day's work and the date change,
 * with the year change added when the end day is reached. Day jobs read the task windows that the
 * calendar builders wrote. The dates held in memory change when the queued jobs run, not when they
 * are queued.
 */
#include "cmn/league/leaguecalendar.h"

#include "cmn/db_/dbjob.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "lib/platform/core/calendar.h"
#include "lib/tdb/query_language.h"

namespace {

// 'TRTS' and '_DNE' are the first and last day of the window, 'EPYT' the task type.
constexpr const char kGetTask[] = "select 'KSTL'.'TRTS' into %d2 and 'KSTL'.'_DNE' into %d2 from "
                                  "'KSTL' where 'KSTL'.'EPYT' = %d1\n";
constexpr const char kDeleteTask[] = "delete from 'KSTL' where 'KSTL'.'EPYT' = %d1\n";
constexpr const char kInsertTask[] = "insert into 'KSTL' set 'KSTL'.'TRTS' = %d2 and "
                                     "'KSTL'.'_DNE' = %d2 and 'KSTL'.'EPYT' = %d1\n";

// A year change pushes six jobs of AdvanceDay's own or fewer, besides those the hooks add.
// LEAGUE_PushJob deletes what does not fit, so raise this when adding jobs.
constexpr std::int32_t kDayJobs = 10;
constexpr std::int32_t kStartJobs = 8;

// Month and day both count from 0: (2, 21) is 22 March.
std::uint16_t Day(int year, int month, int day) {
    std::uint16_t n = 0;
    DATE_fromymd(&n, year, month, day);
    return n;
}

int YearOf(std::uint16_t day) {
    int year = 0;
    DATE_toymd(day, &year, nullptr, nullptr, nullptr);
    return year;
}

} // namespace

// Either output may be null, and neither is written when the type has no window.
bool CLeagueTaskCalendarReader::GetTask(int type, std::uint16_t* first, std::uint16_t* last) {
    std::uint16_t f = 0, l = 0;
    VRDB_QueryResult r{};
    VRDB_query(&r, kGetTask, &f, &l, type, VRDB_ENDMARK);
    if (!LEAGUE_Found(r))
        return false;
    if (first)
        *first = f;
    if (last)
        *last = l;
    return true;
}

// Must come before NextTask, as it sets the day to test and restarts the search at the first type.
void CLeagueTaskCalendarReader::SetDay(std::uint16_t day) {
    m_day = day;
    m_next = LEAGUE_FIRSTTASK;
}

// Both ends of a window count as inside. m_next moves on before the test, so a type is returned at
// most once per SetDay; 0 means no type is left.
int CLeagueTaskCalendarReader::NextTask() {
    while (m_next <= LEAGUE_LASTTASK) {
        const int type = m_next++;
        std::uint16_t first = 0, last = 0;
        if (GetTask(type, &first, &last) && first <= m_day && m_day <= last)
            return type;
    }
    return 0;
}

// Deleting first keeps one window per type. The result is that of the insert, since a type without
// a row has nothing to delete.
bool LEAGUE_ScheduleTask(std::uint16_t first, std::uint16_t last, int type) {
    VRDB_QueryResult r{};
    VRDB_query(&r, kDeleteTask, type, VRDB_ENDMARK);
    VRDB_query(&r, kInsertTask, first, last, type, VRDB_ENDMARK);
    return LEAGUE_Found(r);
}

// Copies the numbers of the day's unplayed games when the job is made, so Step needs no schedule
// reader. With no games, or no memory for them, the count stays 0 and Step does nothing.
CDayGamesJob::CDayGamesJob(CLeagueSeason* season, std::uint16_t day) : m_season(season) {
    int month = 0, dayOfMonth = 0;
    DATE_toymd(day, nullptr, &month, &dayOfMonth, nullptr);
    CLeagueGameReader reader;
    reader.ReadUnplayedGamesOfDay(dayOfMonth, month);
    if (reader.Count() <= 0)
        return;
    m_games = static_cast<std::int32_t*>(
        MEM_alloc(MEM_filelinetag(__FILE__, __LINE__), sizeof(std::int32_t) * reader.Count(), 0));
    if (!m_games)
        return;
    CLeagueGameRecord g;
    for (std::int32_t i = 0; reader.GetGame(i, &g); ++i)
        m_games[m_count++] = g.game;
}

CDayGamesJob::~CDayGamesJob() {
    if (m_games)
        MEM_freebuffer(m_games);
}

// Handles one game per call. The index moves on first, so a game is not tried twice.
void CDayGamesJob::Step(float) {
    if (m_index >= m_count)
        return;
    const std::int32_t game = m_games[m_index++];
    CLeagueBoxScore box;
    bool played = false;
    {
        CLeagueGameStatReader stats;
        played = stats.ReadGameStats(game, &box);
    }
    // A game with a box score is never simulated again.
    if (!played && m_season)
        m_season->SimulateGame(game);
}

// An empty day reports 1.0 instead of dividing by zero; 3 of 12 games give 0.25.
float CDayGamesJob::GetProgress() {
    return m_count == 0 ? 1.0f : float(m_index) / float(m_count);
}

void CDayTasksJob::Step(float) {
    if (m_done)
        return;
    // Each type is looked up as it comes: a task may rewrite the windows of
    // the types after it.
    CLeagueTaskCalendarReader reader;
    reader.SetDay(m_day);
    for (int type = reader.NextTask(); type != 0; type = reader.NextTask())
        if (m_season)
            m_season->RunCalendarTask(type);
    m_done = true;
}

// Events beyond kMaxEvents are dropped.
void CPostEventsJob::AddEvent(std::uint32_t id, std::int32_t a, std::int32_t b) {
    if (m_count >= kMaxEvents)
        return;
    m_events[m_count++] = Event{id, {a, b}};
}

// Clearing the count keeps a second call from posting the events again.
void CPostEventsJob::Step(float) {
    for (int i = 0; i < m_count; ++i)
        DB_postjob(m_events[i].id, m_events[i].args, sizeof m_events[i].args, false);
    m_count = 0;
}

// Writes through a pointer to the year field, so the field's owner must outlive the job. The saved
// setting is changed along with it.
void CSetYearJob::Step(float) {
    *m_field = m_value;
    CLeagueSettingsWriter writer;
    writer.SetSetting(LEAGUE_SETTING_STARTYEAR, m_value);
}

// Takes over the job, which may be gone on return. Callers therefore finish setting it up, as with
// AddEvent, before pushing it.
void LEAGUE_PushJob(CJobList* list, CJob* job) {
    if (list->Push(job) < 0)
        delete job; // a full list keeps nothing it cannot run
}

// Months count from 0 here too, so these are 9 October 2003 and 9 October 2004. They hold until
// InitDates or LoadDates replaces them.
CLeagueDateInterface::CLeagueDateInterface()
    : m_seasonLimit(1), m_daysInYear(366), m_year(LEAGUE_LEAGUEYEARBASE), m_currentDay(0),
      m_endDay(0) {
    DATE_fromymd(&m_currentDay, 2003, 9, 8);
    DATE_fromymd(&m_endDay, 2004, 9, 8);
}

// Games go in ahead of the tasks, so tasks come after the day's results in the list.
void CLeagueDateInterface::QueueCommonDayJobs(CLeagueSeason* season, std::uint16_t day,
                                              CJobList* list) {
    LEAGUE_PushJob(list, new CDayGamesJob(season, day));
    LEAGUE_PushJob(list, new CDayTasksJob(season, day));
}

// True means the work was queued; m_currentDay changes when CSetDayJob runs. False means the end
// day was reached already or there is no scheduler.
bool CLeagueDateInterface::AdvanceDay() {
    if (m_currentDay >= m_endDay)
        return false;
    if (!JOBQUEUE_get()) {
        LEAGUE_SetError("CLeagueDateInterface::AdvanceDay - no job scheduler");
        return false;
    }
    CJobList* list = new CJobList(kDayJobs);
    const std::uint16_t today = m_currentDay;
    QueueDayJobs(&today, list);
    const std::uint16_t next = std::uint16_t(m_currentDay + 1);
    LEAGUE_PushJob(list, new CSetDayJob(&m_currentDay, next));
    // With an end day of 500, advancing from day 499 gives 500 and starts the year change. m_year
    // still holds the old year here, so newYear is passed on as a local value.
    if (next >= m_endDay) {
        OnYearEnd(m_year, list);
        const std::int32_t newYear = m_year + 1;
        LEAGUE_PushJob(list, new CSetYearJob(&m_year, newYear));
        // With a limit of 1, base year + 1 gives 1 and play goes on, while base year + 2 gives 2
        // and completes the league. The end day is then left alone, so once the day is set the
        // next AdvanceDay returns false.
        if (newYear - LEAGUE_LEAGUEYEARBASE > m_seasonLimit) {
            CPostEventsJob* done = new CPostEventsJob;
            done->AddEvent(LEVENT_COMPLETED, 0, 0);
            LEAGUE_PushJob(list, done);
            JOBQUEUE_add(list);
            return true;
        }
        CPostEventsJob* reset = new CPostEventsJob;
        // The first argument is 1 when the year after newYear divides by 4: 2007 gives 1 because
        // of 2008.
        reset->AddEvent(LEVENT_YEARRESET, (newYear + 1) % 4 == 0 ? 1 : 0, 0);
        LEAGUE_PushJob(list, reset);
        std::int32_t userTeam = 0;
        if (!CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_USERTEAM, &userTeam))
            userTeam = 0;
        CPostEventsJob* practice = new CPostEventsJob;
        practice->AddEvent(LEVENT_NEWPRACTICE, userTeam, newYear);
        LEAGUE_PushJob(list, practice);
        LEAGUE_PushJob(list, new CSetDayJob(&m_endDay, LEAGUE_GetNextYearStartDate(next)));
        OnNewYear(newYear, list);
    }
    // Hooks get the address of a local variable, so a job must copy the day and not keep the
    // pointer.
    OnDayEnd(&next, list);
    JOBQUEUE_add(list);
    return true;
}

// The end day is worked out from the first game day, so that must be read first. If there is no
// game 0, m_currentDay keeps its value.
void CLeagueDateInterface::InitDates() {
    m_seasonLimit = GetSeasonLimit();
    GetFirstGameDay(&m_currentDay);
    m_endDay = LEAGUE_GetNextYearStartDate(m_currentDay);
    m_daysInYear = YearOf(m_currentDay) % 4 == 0 ? 366 : 365;
}

// Runs its jobs to the end before returning, without the job queue, so the list can live on the
// stack.
void CLeagueDateInterface::StartCalendar() {
    InitDates();
    CJobList list(kStartJobs);
    OnNewYear(YearOf(m_currentDay), &list);
    const std::uint16_t today = m_currentDay;
    OnDayEnd(&today, &list);
    while (!list.IsDone())
        list.Step(1.0f);
}

// The year must be loaded before GetFirstGameDay, which uses it to date the game. The end day
// comes from the season's first game, not from the saved day, which may lie well into the season.
void CLeagueDateInterface::LoadDates() {
    m_seasonLimit = GetSeasonLimit();
    CLeagueSettingsReader settings;
    std::int32_t value = 0;
    if (settings.GetSetting(LEAGUE_SETTING_CURRENTDAY, &value))
        m_currentDay = std::uint16_t(value);
    if (!settings.GetSetting(LEAGUE_SETTING_STARTYEAR, &m_year))
        m_year = LEAGUE_LEAGUEYEARBASE;
    std::uint16_t first = m_currentDay;
    GetFirstGameDay(&first);
    m_endDay = LEAGUE_GetNextYearStartDate(first);
}

// Both values are written even if the first write fails.
bool CLeagueDateInterface::SaveDates() {
    CLeagueSettingsWriter writer;
    const bool day = writer.SetSetting(LEAGUE_SETTING_CURRENTDAY, m_currentDay);
    const bool year = writer.SetSetting(LEAGUE_SETTING_STARTYEAR, m_year);
    return day && year;
}

// Games carry no year. Months 0 to 7, January to August, belong to the year after m_year, so with
// 2003 a game in month 1 falls in February 2004.
bool CLeagueDateInterface::GetFirstGameDay(std::uint16_t* day) {
    CLeagueGameRecord game;
    CLeagueGameReader reader;
    if (!day || !reader.ReadGame(0, &game))
        return false;
    DATE_fromymd(day, game.month < 8 ? m_year + 1 : m_year, game.month, game.day);
    return true;
}

// Does nothing in the league's first year. The box score goes with the game, because CDayGamesJob
// would take a later game with the same number as played.
void LEAGUESEASON_ClearPlayoffGames(std::uint16_t first) {
    if (YearOf(first) == LEAGUE_LEAGUEYEARBASE)
        return;
    CLeagueGameReader reader;
    reader.ReadAllGames();
    CLeagueScheduleWriter schedule;
    CLeagueGameStatWriter stats;
    CLeagueGameRecord game;
    for (std::int32_t i = 0; reader.GetGame(i, &game); ++i)
        if (game.round > 0) {
            schedule.DeleteGame(game);
            stats.Delete(game.game);
        }
}

// Dates the last game in the year of first, and a year later if that falls before first: with a
// start in October 2003, an April game becomes April 2004. An empty schedule returns first itself.
std::uint16_t LEAGUESEASON_GetDayAfterLastGame(std::uint16_t first) {
    const std::int32_t last = LEAGUE_NextRowIndex(LNUM_LSCH) - 1;
    CLeagueGameRecord game;
    CLeagueGameReader reader;
    if (last < 0 || !reader.ReadGame(last, &game))
        return first;
    const int year = YearOf(first);
    std::uint16_t day = Day(year, game.month, game.day);
    if (day < first)
        day = Day(year + 1, game.month, game.day);
    return std::uint16_t(day + 1);
}

// Playoff games are cleared before the last game is looked up, otherwise type 8 would be set after
// the old playoffs.
void LEAGUESEASON_BuildCalendar(std::uint16_t first, std::uint16_t end, std::int32_t year) {
    LEAGUESEASON_ClearPlayoffGames(first);
    const std::uint16_t afterLast = LEAGUESEASON_GetDayAfterLastGame(first);
    const int y = year + 1;
    const std::uint16_t march22 = Day(y, 2, 21);
    // Most windows are single days in the year after the season starts. Types 18 and 19 count back
    // from end, so 19 falls on the day before 18.
    struct Window {
        int type;
        std::uint16_t first, last;
    } const windows[] = {
        {11, Day(y, 2, 20), Day(y, 2, 20)},
        {9, march22, march22},
        {21, first, march22},
        {1, first, march22},
        {15, Day(y, 8, 29), Day(y, 8, 29)},
        {3, Day(y, 5, 7), Day(y, 5, 7)},
        {16, Day(y, 5, 10), Day(y, 5, 10)},
        {2, Day(y, 5, 29), Day(y, 5, 29)},
        {20, Day(y, 5, 28), Day(y, 5, 28)},
        {4, Day(y, 5, 9), Day(y, 5, 9)},
        {8, afterLast, afterLast},
        {13, Day(y, 6, 29), Day(y, 6, 29)},
        {12, Day(y, 6, 0), Day(y, 6, 0)},
        {14, first, end},
        {18, std::uint16_t(end - 1), std::uint16_t(end - 1)},
        {19, std::uint16_t(end - 2), std::uint16_t(end - 2)},
    };
    CLeagueTaskCalendarWriter writer;
    for (const Window& w : windows)
        LEAGUE_ScheduleTask(w.first, w.last, w.type);
}

// Uses fixed dates in January 2004 and writes five types, leaving the rows of other types alone.
// As in the full calendar, type 11 falls the day before type 9, but type 14 stops the day after
// the last game.
void LEAGUESEASON_BuildShortCalendar(std::uint16_t first) {
    const std::uint16_t afterLast = LEAGUESEASON_GetDayAfterLastGame(first);
    const std::uint16_t jan31 = Day(2004, 0, 30);
    CLeagueTaskCalendarWriter writer;
    LEAGUE_ScheduleTask(Day(2004, 0, 29), Day(2004, 0, 29), 11);
    LEAGUE_ScheduleTask(jan31, jan31, 9);
    LEAGUE_ScheduleTask(first, jan31, 21);
    LEAGUE_ScheduleTask(afterLast, afterLast, 8);
    LEAGUE_ScheduleTask(first, afterLast, 14);
}
