// The season calendar: day numbers, the task calendar (LTSK), the league's
// jobs and the day advance that packs a day's work into a job list stepped
// one job step per frame.
#pragma once

#include "cmn/db_/dbsession.h"
#include "lib/platform/threads/joblist.h"

#include <cstdint>

class CLeagueSeason;

// League events posted on the application message queue.
enum LeagueEvent : std::uint32_t {
    LEVENT_YEARRESET = 16,
    LEVENT_NEWPRACTICE = 17,
    LEVENT_JOBSDONE = 39,
    LEVENT_UNSIGNEDPICKS = 40,
    LEVENT_CONTRACTS = 41,
    LEVENT_TRADEDEADLINE = 42,
    LEVENT_ENDGAME = 43,
    LEVENT_BEGINFREEAGENTS = 44,
    LEVENT_ENDFREEAGENTS = 45,
    LEVENT_PLAYOFFSWIN = 46,
    LEVENT_ROOKIEDRAFT = 47,
    LEVENT_COMPLETED = 48,
    LEVENT_PLAYOFFSDETERMINED = 49,
    LEVENT_TRADEOFFER = 50,
    LEVENT_USERGAME = 55,
    LEVENT_TASK16 = 56,
    LEVENT_TVCONTRACT = 57,
    LEVENT_REVIEWSTART = 58,
};

constexpr int LEAGUE_FIRSTTASK = 1;
constexpr int LEAGUE_LASTTASK = 22;

class CLeagueTaskCalendarReader : public dbQueryGuard {
public:
    // False (outputs untouched) when the type has no row.
    bool GetTask(int type, std::uint16_t* first, std::uint16_t* last);
    void SetDay(std::uint16_t day);
    // The next type whose window holds the day, in ascending order; 0 when none is left.
    int NextTask();

private:
    std::uint16_t m_day = 0;
    int m_next = LEAGUE_FIRSTTASK;
};

// Holds the session while tasks are written.
class CLeagueTaskCalendarWriter : public dbQueryGuard {};

// Replaces the type's window (inclusive days); false when it cannot be written.
bool LEAGUE_ScheduleTask(std::uint16_t first, std::uint16_t last, int type);

class CLeagueJob : public CJob {
public:
    virtual float GetProgress() = 0;
    float Progress() override { return GetProgress(); }
};

class CDayGamesJob : public CLeagueJob {
public:
    CDayGamesJob(CLeagueSeason* season, std::uint16_t day);
    ~CDayGamesJob() override;
    void Step(float elapsed) override;
    float GetProgress() override;

private:
    CLeagueSeason* m_season;
    std::int32_t* m_games = nullptr; // the day's unplayed games, in schedule order
    std::int32_t m_count = 0;
    std::int32_t m_index = 0;
};

class CDayTasksJob : public CLeagueJob {
public:
    CDayTasksJob(CLeagueSeason* season, std::uint16_t day) : m_season(season), m_day(day) {}
    void Step(float elapsed) override;
    float GetProgress() override { return m_done ? 1.0f : 0.0f; }

private:
    CLeagueSeason* m_season;
    std::uint16_t m_day;
    bool m_done = false;
};

class CPostEventsJob : public CLeagueJob {
public:
    static constexpr int kMaxEvents = 4;
    // A fifth event is ignored.
    void AddEvent(std::uint32_t id, std::int32_t a, std::int32_t b);
    void Step(float elapsed) override;
    float GetProgress() override { return m_count == 0 ? 1.0f : 0.0f; }

private:
    struct Event {
        std::uint32_t id;
        std::int32_t args[2];
    } m_events[kMaxEvents] = {};
    int m_count = 0;
};

class CSetDayJob : public CLeagueJob {
public:
    CSetDayJob(std::uint16_t* field, std::uint16_t value) : m_field(field), m_value(value) {}
    void Step(float) override { *m_field = m_value; }
    float GetProgress() override { return 1.0f; }

private:
    std::uint16_t* m_field;
    std::uint16_t m_value;
};

class CSetYearJob : public CLeagueJob {
public:
    CSetYearJob(std::int32_t* field, std::int32_t value) : m_field(field), m_value(value) {}
    void Step(float) override;
    float GetProgress() override { return 1.0f; }

private:
    std::int32_t* m_field;
    std::int32_t m_value;
};

// The calendar half of every season type.
class CLeagueDateInterface {
public:
    CLeagueDateInterface();
    virtual ~CLeagueDateInterface() = default;

    virtual void QueueDayJobs(const std::uint16_t* day, CJobList* list) = 0;
    virtual void OnDayEnd(const std::uint16_t*, CJobList*) {}
    virtual void OnYearEnd(std::int32_t, CJobList*) {}
    virtual void OnNewYear(std::int32_t, CJobList*) {}
    virtual std::int32_t GetSeasonLimit() { return 1; }

    // Queues the next day's work on the job scheduler; false (nothing queued)
    // when the current day is not before the end day.
    bool AdvanceDay();
    // A new league: sets the dates and runs the first new-year work at once.
    void StartCalendar();
    void InitDates();
    void LoadDates();
    // False when a setting cannot be written.
    bool SaveDates();
    // Schedule game 0's date in the season (Jan..Aug in the next year); false
    // (day untouched) without game 0.
    bool GetFirstGameDay(std::uint16_t* day);

    std::int32_t SeasonLimit() const { return m_seasonLimit; }
    std::int32_t DaysInYear() const { return m_daysInYear; }
    std::int32_t Year() const { return m_year; }
    std::uint16_t CurrentDay() const { return m_currentDay; }
    std::uint16_t EndDay() const { return m_endDay; }

protected:
    // The common day's work: the games, then the tasks.
    static void QueueCommonDayJobs(CLeagueSeason* season, std::uint16_t day, CJobList* list);

    std::int32_t m_seasonLimit;
    std::int32_t m_daysInYear;
    std::int32_t m_year;
    std::uint16_t m_currentDay;
    std::uint16_t m_endDay;
};

// Pushes a job, or an empty slot when there is none; the list skips empty slots.
void LEAGUE_PushJob(CJobList* list, CJob* job);

// Removes the playoff games (round above 0) and their box scores, except in
// a league whose first day lies in 2003.
void LEAGUESEASON_ClearPlayoffGames(std::uint16_t first);
// The day after the schedule's last game (the highest index), its date
// placed on or after the first day; the first day when there are no games.
std::uint16_t LEAGUESEASON_GetDayAfterLastGame(std::uint16_t first);
// A full season's task calendar; its fixed dates lie in year + 1.
void LEAGUESEASON_BuildCalendar(std::uint16_t first, std::uint16_t end, std::int32_t year);
// The European types' calendar; its fixed dates lie in 2004 whatever the year.
void LEAGUESEASON_BuildShortCalendar(std::uint16_t first);
