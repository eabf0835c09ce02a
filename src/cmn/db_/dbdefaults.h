// Starting content of league tables: rules, difficulty tweaks, computer
// general managers and their hall of fame from the tuning texts of
// "db/tuning.viv"; draft picks, schedule and practice calendar computed; and
// the rosters of non-stock clubs kept across a reload of the stock rosters.
#pragma once

#include "lib/platform/memory/mem.h"

#include <cstdint>

constexpr int DB_RULES = 13;
constexpr int DB_TWEAKS = 31;
constexpr int DB_LEVELS = 4;
constexpr int DB_CLUBS = 30;
constexpr int DB_LINESLOTS = 64;
// 'TSOR' (and the league's copy 'SORL'): 'MAET', 'XDNI', 'SREJ', 'SERD', the
// line slots, 'TPAC'.
constexpr int DB_ROSTERFIELDS = 4 + DB_LINESLOTS + 1;
constexpr int DB_CALENDARDAYS = 365;

// The line-slot columns of the rosters in column order, each tag in reading
// order (L1LW; statements write it reversed, 'WL1L'). The league reads and
// writes the same columns.
extern const char* const DB_lineslotcolumns[DB_LINESLOTS];
// The name code of a line-slot column as statements write it.
std::uint32_t DB_rosterslot(int slot);

class dbDefaults : public MemObject {
public:
    dbDefaults() = default;
    ~dbDefaults();
    dbDefaults(const dbDefaults&) = delete;
    dbDefaults& operator=(const dbDefaults&) = delete;

    void Rules();
    void Tweaks();
    void GeneralManagers();
    void HallOfFame();
    void DraftPicks();
    bool Schedule(const char* file);
    // Leap flags: August to December, January to July. The calendar is
    // written to 'ARPL' and kept for tests through Calendar().
    void PracticeCalendar(std::uint32_t club, bool leapautumn, bool leapspring);
    // Rows of database 255's 'TSOR' whose club is not a stock club.
    void KeepRosters();
    void RestoreRosters();
    void FreeAgents();

    // The 13 rule values and a level's 31 tweak values read at load; false
    // (nothing written) for a level outside 0..3.
    void GetRulesDefaults(std::int32_t* out) const;
    bool GetTweaksDefaults(int level, std::int32_t* out) const;

    const std::int32_t* RuleValues() const { return m_rules; }
    std::int32_t Tweak(int level, int index) const { return m_tweaks[level][index]; }
    const std::uint8_t* Calendar() const { return m_calendar; }
    std::uint32_t KeptRows() const { return m_keptcount; }

private:
    std::uint32_t StockClubs();

    std::int32_t m_rules[DB_RULES] = {};
    std::int32_t m_tweaks[DB_LEVELS][DB_TWEAKS] = {};
    std::uint8_t m_calendar[DB_CALENDARDAYS] = {};
    std::int32_t (*m_kept)[DB_ROSTERFIELDS] = nullptr;
    std::uint32_t m_keptcount = 0;
};
