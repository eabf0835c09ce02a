/*
 * Runs the league calendar on a test database: advancing days, crossing the season boundary,
 * building task windows and dropping old playoff games. TestSeason replaces the season's hooks
 * with ones that write to g_log or push a NoteJob that writes when stepped, while posted events
 * arrive through the message queue in g_events. AdvanceDay only queues work; RunDay then steps the
 * job queue and the message queue until LEVENT_JOBSDONE arrives. Months and days count from 0
 * throughout, so 9, 9 is 10 October.
 */
#include "cmn/db_/dbjob.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/threads/joblist.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives a running day number, so tests can add and subtract days: Day(2003, 9, 9) + 1 is 11
// October 2003.
std::uint16_t Day(int year, int month, int day) {
    std::uint16_t n = 0;
    DATE_fromymd(&n, year, month, day);
    return n;
}

// What the season's day work did, frame by frame.
std::vector<std::string> g_log;
// Counted up by RunDay and set to 0 only in SetUp, so it runs on across the days of one test.
int g_frame = 0;

struct Posted {
    std::uint32_t id;
    std::int32_t a, b;
};
std::vector<Posted> g_events;

// The two arguments sit at payload offsets 4 and 8 with 4 bytes each, which is why 12 bytes are
// needed. A shorter event keeps zeros for both.
void Record(EventNode* node) {
    Posted p{APP_MessageId(node), 0, 0};
    if (node->length >= 12) {
        std::memcpy(&p.a, node->payload + 4, 4);
        std::memcpy(&p.b, node->payload + 8, 4);
    }
    g_events.push_back(p);
}

// Runs a callback when stepped: shows when a pushed job runs.
class NoteJob : public CLeagueJob {
public:
    NoteJob(CLeagueDateInterface* dates, std::string what) : m_dates(dates), m_what(what) {}
    // The date and year are read when the job is stepped, not when it is pushed, so the log line
    // shows whether the change of date had already been made by then.
    void Step(float) override {
        int y = 0, m = 0, d = 0;
        DATE_toymd(m_dates->CurrentDay(), &y, &m, &d, nullptr);
        g_log.push_back(m_what + " at " + std::to_string(y) + "-" + std::to_string(m) + "-" +
                        std::to_string(d) + " year " + std::to_string(m_dates->Year()));
        m_done = true;
    }
    float GetProgress() override { return m_done ? 1.0f : 0.0f; }

private:
    // Not owned. The season has to live until its pushed jobs have been stepped.
    CLeagueDateInterface* m_dates;
    std::string m_what;
    bool m_done = false;
};

class TestSeason : public CLeagueSeason {
public:
    TestSeason() : CLeagueSeason(LEAGUE_SEASON, 2) {}
    bool SimulateGame(int game) override {
        g_log.push_back("frame " + std::to_string(g_frame) + " game " + std::to_string(game));
        return true;
    }
    bool RunCalendarTask(int type) override {
        g_log.push_back("frame " + std::to_string(g_frame) + " task " + std::to_string(type));
        return true;
    }
    // Logs inside the call itself, unlike the two hooks below, whose lines appear only when their
    // jobs are stepped.
    void OnYearEnd(std::int32_t year, CJobList*) override {
        g_log.push_back("year end " + std::to_string(year));
    }
    void OnNewYear(std::int32_t year, CJobList* list) override {
        LEAGUE_PushJob(list, new NoteJob(this, "new year " + std::to_string(year)));
    }
    void OnDayEnd(const std::uint16_t*, CJobList* list) override {
        LEAGUE_PushJob(list, new NoteJob(this, "day end"));
    }
    std::int32_t GetSeasonLimit() override { return limit; }
    // With a limit of 1, the 2003 season still rolls over into 2004, and the end of the 2004
    // season completes the league.
    int limit = 1;
};

class Calendar : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        g_log.clear();
        g_events.clear();
        g_frame = 0;
        gamedbwrite::LeagueDbSize z;
        z.teams = 6;
        // Starting with no games lets a test's own games be numbered from 0.
        z.scheduleGames = 0;
        Start(z);
        JOBQUEUE_init();
        APP_GetMessageQueue()->AddHandler(Record, 1);
    }
    void TearDown() override {
        JOBQUEUE_shutdown();
        LeagueTestDb::TearDown();
    }
    // The record is given a month and a day but no year. The year follows from the season's start
    // year when the dates are loaded.
    static void AddGame(int month, int day, int home, int away) {
        CLeagueScheduleWriter writer;
        CLeagueGameRecord g{};
        g.month = month;
        g.day = day;
        g.home = home;
        g.away = away;
        // A failed assertion here leaves only this helper. The test is marked as failed but
        // carries on.
        ASSERT_TRUE(writer.InsertGame(g));
    }
    static void Task(int type, std::uint16_t first, std::uint16_t last) {
        CLeagueTaskCalendarWriter writer;
        ASSERT_TRUE(LEAGUE_ScheduleTask(first, last, type));
    }
    // Steps frames until the scheduler reports that every list is done.
    static void RunDay() {
        // The limit of 100 frames turns a job that never finishes into a test failure instead of a
        // hang.
        for (int i = 0; i < 100; ++i) {
            ++g_frame;
            // Jobs are stepped before messages are delivered, so an event posted by a job is seen
            // in the same frame.
            JOBQUEUE_step(nullptr, 0.0f, 1.0f / 60);
            APP_GetMessageQueue()->Update();
            // The whole list is searched, so a LEVENT_JOBSDONE left from an earlier day would end
            // the run after one frame. Clear g_events before each further day.
            for (const Posted& p : g_events)
                if (p.id == LEVENT_JOBSDONE)
                    return;
        }
        FAIL() << "the day never finished";
    }
    static std::vector<std::uint32_t> Ids() {
        std::vector<std::uint32_t> ids;
        for (const Posted& p : g_events)
            ids.push_back(p.id);
        return ids;
    }
};

} // namespace

TEST_F(Calendar, TaskWindowsAreInclusiveAndRunInTypeOrder) {
    const std::uint16_t d = Day(2003, 10, 3);
    Task(14, d - 5, d + 5);
    Task(5, d, d);
    Task(21, d - 1, d);
    // Starts one day too late for d, and type 22 below ends one day too early. Types 5 and 21 end
    // on d itself, so both ends of a window are checked.
    Task(1, d + 1, d + 9);
    Task(22, d - 9, d - 1);
    Task(1, d - 2, d); // replaces the first window of type 1
    CLeagueTaskCalendarReader reader;
    reader.SetDay(d);
    std::vector<int> types;
    for (int t = reader.NextTask(); t != 0; t = reader.NextTask())
        types.push_back(t);
    EXPECT_EQ(types, (std::vector<int>{1, 5, 14, 21}));
    EXPECT_EQ(reader.NextTask(), 0);

    // The value 7 is a marker: a lookup that finds no window must leave both outputs as they were.
    std::uint16_t first = 7, last = 7;
    ASSERT_TRUE(reader.GetTask(1, &first, &last));
    EXPECT_EQ(first, d - 2);
    EXPECT_EQ(last, d);
    first = last = 7;
    EXPECT_FALSE(reader.GetTask(9, &first, &last));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 7);
}

TEST_F(Calendar, FirstGameDayFollowsTheSeasonYear) {
    // The year changes between months 7 and 8: 30 September of season 2003 stays in 2003, while 1
    // August of season 2005 falls in 2006.
    struct Case {
        int month, day, year;
        std::uint16_t want;
    } cases[] = {
        {8, 29, 2003, Day(2003, 8, 29)}, // September stays in the season's year
        {0, 4, 2003, Day(2004, 0, 4)},   // January is in the next
        {7, 0, 2005, Day(2006, 7, 0)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Sql("delete from 'HCSL'\n"), 0u);
        AddGame(c.month, c.day, 0, 1);
        // The row inserted after the delete need not be numbered 0, so its index is set by hand.
        ASSERT_EQ(Sql("update 'HCSL' set 'HCSL'.'XDNI' = %d4\n", 0), 0u);
        TestSeason season;
        CLeagueSettingsWriter settings;
        ASSERT_TRUE(settings.SetSetting(LEAGUE_SETTING_STARTYEAR, c.year));
        season.LoadDates();
        std::uint16_t first = 0;
        ASSERT_TRUE(season.GetFirstGameDay(&first));
        EXPECT_EQ(first, c.want) << c.month << " " << c.year;
    }
}

TEST_F(Calendar, DayRunsGamesOneAFrameThenTasksThenTheDateChange) {
    AddGame(9, 9, 0, 1); // 0: 10 October
    AddGame(9, 9, 2, 3); // 1: the same day, already played
    AddGame(9, 9, 4, 5); // 2
    AddGame(9, 11, 1, 0);
    // The box score row is what marks game 1 as played.
    ASSERT_EQ(Insert("LGST", {{"INDX", 1}, {"HSCO", 2}, {"ASCO", 1}}), 0u);
    const std::uint16_t first = Day(2003, 9, 9);
    Task(21, first, first + 30);
    Task(14, first, first + 200);
    Task(3, first + 1, first + 1);

    TestSeason season;
    season.InitDates();
    ASSERT_EQ(season.CurrentDay(), first);
    EXPECT_EQ(season.EndDay(), Day(2004, 9, 5));
    EXPECT_EQ(season.DaysInYear(), 365);

    ASSERT_TRUE(season.AdvanceDay());
    EXPECT_EQ(season.CurrentDay(), first) << "nothing runs before the scheduler steps";
    RunDay();
    // Task 14 runs before task 21 although it was scheduled second. The day end logs 2003-9-10,
    // which is 11 October, so the date has already moved when that job runs.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"frame 1 game 0", "frame 3 game 2", "frame 4 task 14",
                                        "frame 4 task 21", "day end at 2003-9-10 year 2003"}))
        << "frame 2 passes game 1, which has a box score";
    EXPECT_EQ(season.CurrentDay(), first + 1);

    g_log.clear();
    g_events.clear();
    ASSERT_TRUE(season.AdvanceDay()); // 11 October: no games
    // Frames are counted from here because g_frame goes on from the first day. Frame start + 1 is
    // spent on the empty games job and start + 2 runs the tasks.
    const int start = g_frame;
    RunDay();
    EXPECT_EQ(g_log, (std::vector<std::string>{"frame " + std::to_string(start + 2) + " task 3",
                                               "frame " + std::to_string(start + 2) + " task 14",
                                               "frame " + std::to_string(start + 2) + " task 21",
                                               "day end at 2003-9-11 year 2003"}))
        << "the empty games job finishes in its first frame";
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{LEVENT_JOBSDONE}));

    // Two days are done and five more make first + 7. The first of these five is 12 October, the
    // day of game 3.
    for (int i = 0; i < 5; ++i) {
        g_events.clear();
        ASSERT_TRUE(season.AdvanceDay());
        RunDay();
    }
    EXPECT_EQ(season.CurrentDay(), first + 7);
    EXPECT_TRUE(season.SaveDates());
    // A second season that never calls InitDates, so its dates can only come from what SaveDates
    // stored.
    TestSeason loaded;
    loaded.LoadDates();
    EXPECT_EQ(loaded.CurrentDay(), first + 7);
    EXPECT_EQ(loaded.Year(), 2003);
    EXPECT_EQ(loaded.EndDay(), season.EndDay());
}

TEST_F(Calendar, SeasonBoundaryChangesTheYearAndPostsItsEvents) {
    struct Case {
        int year, limit;
        std::vector<std::uint32_t> events;
        // The first argument expected in LEVENT_YEARRESET. It describes the season about to start:
        // 2003 leads into 2004-05, whose February has 28 days, and 2006 into 2007-08, whose
        // February has 29.
        int leap;
    } cases[] = {
        {2003, 1, {LEVENT_YEARRESET, LEVENT_NEWPRACTICE, LEVENT_JOBSDONE}, 0},
        {2006, 20, {LEVENT_YEARRESET, LEVENT_NEWPRACTICE, LEVENT_JOBSDONE}, 1}, // February 2008
        {2004, 1, {LEVENT_COMPLETED, LEVENT_JOBSDONE}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        g_log.clear();
        g_events.clear();
        ASSERT_EQ(Sql("delete from 'HCSL'\n"), 0u);
        AddGame(9, 9, 0, 1);
        ASSERT_EQ(Sql("update 'HCSL' set 'HCSL'.'XDNI' = %d4\n", 0), 0u);
        {
            CLeagueSettingsWriter settings;
            ASSERT_TRUE(settings.SetSetting(LEAGUE_SETTING_STARTYEAR, c.year));
            ASSERT_TRUE(settings.SetSetting(LEAGUE_SETTING_USERTEAM, 3));
            // One day before the season's end, so a single AdvanceDay crosses the boundary.
            ASSERT_TRUE(settings.SetSetting(LEAGUE_SETTING_CURRENTDAY, Day(c.year + 1, 9, 4)));
        }
        // Gives the old season a row to lose. It must survive when the league is completed and be
        // gone when a new season starts.
        ASSERT_EQ(Insert("LGST", {{"INDX", 0}, {"HSCO", 1}}), 0u);
        TestSeason season;
        season.limit = c.limit;
        season.LoadDates();
        ASSERT_EQ(season.EndDay(), Day(c.year + 1, 9, 5));
        ASSERT_TRUE(season.AdvanceDay());
        RunDay();
        EXPECT_EQ(Ids(), c.events);
        EXPECT_EQ(season.Year(), c.year + 1);
        std::int32_t stored = 0;
        EXPECT_TRUE(CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_STARTYEAR, &stored));
        EXPECT_EQ(stored, c.year + 1);
        EXPECT_EQ(season.CurrentDay(), Day(c.year + 1, 9, 5));
        // Both the new-year job and the day-end job must already see the new date and the new
        // year, so they share this text.
        const std::string boundary =
            std::to_string(c.year + 1) + "-9-5 year " + std::to_string(c.year + 1);
        if (c.events.front() == LEVENT_COMPLETED) {
            EXPECT_EQ(g_log, (std::vector<std::string>{"year end " + std::to_string(c.year)}))
                << "no new-year work and no day end";
            EXPECT_EQ(season.EndDay(), Day(c.year + 1, 9, 5));
            EXPECT_FALSE(season.AdvanceDay()) << "the league is over";
            EXPECT_EQ(Rows("LGST"), 1);
            continue;
        }
        EXPECT_EQ(Rows("LGST"), 0) << "the new season's games have no box scores";
        EXPECT_EQ(g_events[0].a, c.leap);
        EXPECT_EQ(g_events[0].b, 0);
        // The second event carries the user's team, set to 3 above, and the new year.
        EXPECT_EQ(g_events[1].a, 3);
        EXPECT_EQ(g_events[1].b, c.year + 1);
        EXPECT_EQ(season.EndDay(), Day(c.year + 2, 9, 5));
        EXPECT_EQ(g_log, (std::vector<std::string>{"year end " + std::to_string(c.year),
                                                   "new year " + std::to_string(c.year + 1) +
                                                       " at " + boundary,
                                                   "day end at " + boundary}));
    }
}

TEST_F(Calendar, PostEventsJobHoldsFourEvents) {
    CPostEventsJob job;
    EXPECT_EQ(job.GetProgress(), 1.0f);
    // Five events go in, 55 to 59, and the fifth is dropped without an error.
    for (std::uint32_t id = 55; id < 60; ++id)
        job.AddEvent(id, int(id), 0);
    EXPECT_EQ(job.GetProgress(), 0.0f);
    job.Step(1.0f);
    EXPECT_EQ(job.GetProgress(), 1.0f);
    // Step only posts the events. They reach Record when the queue is updated.
    APP_GetMessageQueue()->Update();
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{55, 56, 57, 58}));
    EXPECT_EQ(g_events[2].a, 57);
}

TEST_F(Calendar, FullSeasonCalendarWindows) {
    AddGame(9, 9, 0, 1);  // 0: 10 October 2003
    AddGame(2, 24, 1, 2); // 1: 25 March, the last regular game
    const std::uint16_t first = Day(2003, 9, 9), end = Day(2004, 9, 5);
    LEAGUESEASON_BuildCalendar(first, end, 2003);
    // The last regular game is on Day(2004, 2, 24). Type 11 falls four days before it, type 9
    // three days before it and type 8 the day after, while types 21 and 1 stop on type 9's day.
    struct Case {
        // Plain int because end - 1 and end - 2 are int, and a braced list does not allow
        // narrowing them to 16 bits.
        int type, first, last;
    } cases[] = {
        {11, Day(2004, 2, 20), Day(2004, 2, 20)},
        {9, Day(2004, 2, 21), Day(2004, 2, 21)},
        {21, first, Day(2004, 2, 21)},
        {1, first, Day(2004, 2, 21)},
        {15, Day(2004, 8, 29), Day(2004, 8, 29)},
        {4, Day(2004, 5, 9), Day(2004, 5, 9)},
        {8, Day(2004, 2, 25), Day(2004, 2, 25)},
        {12, Day(2004, 6, 0), Day(2004, 6, 0)},
        {14, first, end},
        {18, end - 1, end - 1},
        {19, end - 2, end - 2},
    };
    CLeagueTaskCalendarReader reader;
    for (const Case& c : cases) {
        std::uint16_t f = 0, l = 0;
        ASSERT_TRUE(reader.GetTask(c.type, &f, &l)) << c.type;
        EXPECT_EQ(f, c.first) << c.type;
        EXPECT_EQ(l, c.last) << c.type;
    }
    EXPECT_FALSE(reader.GetTask(5, nullptr, nullptr)) << "the franchise's own";
}

TEST_F(Calendar, NewSeasonsDropLastSeasonsPlayoffGames) {
    AddGame(9, 9, 0, 1);
    AddGame(3, 2, 1, 2);
    AddGame(3, 4, 2, 1);
    // Games 1 and 2 get the value that the clean-up looks for, and game 0 keeps its own.
    ASSERT_EQ(Sql("update 'HCSL' set 'HCSL'.'NUOR' = %d4 where 'HCSL'.'XDNI' >= %d4\n", 2, 1), 0u);
    for (int g : {0, 1})
        ASSERT_EQ(Insert("LGST", {{"INDX", g}, {"HSCO", 1}}), 0u);
    LEAGUESEASON_ClearPlayoffGames(Day(2003, 9, 9));
    EXPECT_EQ(Rows("LSCH"), 3) << "the first season keeps them";
    LEAGUESEASON_ClearPlayoffGames(Day(2004, 9, 9));
    CLeagueGameReader games;
    EXPECT_EQ(games.CountGames(), 1);
    EXPECT_EQ(Rows("LGST"), 1) << "game 0's box score stays";
    // A game on the first day itself still counts in that year, so the answer is 11 October 2004.
    // With a first day of 12 October the same game moves to 2005.
    EXPECT_EQ(LEAGUESEASON_GetDayAfterLastGame(Day(2004, 9, 9)), Day(2004, 9, 10));
    EXPECT_EQ(LEAGUESEASON_GetDayAfterLastGame(Day(2004, 9, 11)), Day(2005, 9, 10))
        << "10 October lies before the first day, so in the next year";
}

TEST_F(Calendar, ShortCalendarStaysIn2004) {
    AddGame(9, 9, 0, 1);
    AddGame(1, 27, 1, 0); // 28 February
    // A start in 2007 separates the two kinds of date: type 11 still falls in January 2004, while
    // type 14 follows the schedule into 2008.
    const std::uint16_t first = Day(2007, 9, 9);
    LEAGUESEASON_BuildShortCalendar(first);
    CLeagueTaskCalendarReader reader;
    std::uint16_t f = 0, l = 0;
    ASSERT_TRUE(reader.GetTask(11, &f, &l));
    EXPECT_EQ(f, Day(2004, 0, 29));
    ASSERT_TRUE(reader.GetTask(21, &f, &l));
    EXPECT_EQ(f, first);
    EXPECT_EQ(l, Day(2004, 0, 30));
    ASSERT_TRUE(reader.GetTask(14, &f, &l));
    // The last game is on 28 February, and 2008 is a leap year, so the day after it is 29
    // February.
    EXPECT_EQ(l, Day(2008, 1, 28));
}
