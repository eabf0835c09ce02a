// What share of the arena a franchise game fills: the home team's last
// season, prestige and marketing, both teams' form, the night of the week,
// the playoff round and the ticket price, from tuneAttendance.txt.
#pragma once

#include <cstdint>

class CAttendanceModel {
public:
    struct Entry {
        std::int32_t team = -1;
        std::int32_t prestige = 0;
        std::int32_t marketing = 0;      // KUPG
        std::int32_t pointsPercent = 50; // of the season year's standings
        std::int32_t lastSeason = 5;     // index from PRUN
        std::int32_t playoffRound = 0;
        std::int32_t weekend = 0;
        std::int32_t visitor = 0;
    };

    // Loads the home and visitor entries for the current day.
    CAttendanceModel(std::int32_t home, std::int32_t visitor);
    void SetBasePrice(std::int32_t price) { m_price = price; }
    void SetPlayoff(bool playoff) { m_playoff = playoff; }
    // 0..100.
    std::int32_t GetAttendancePercent() const;

    Entry home, away;

private:
    std::int32_t m_price = 70;
    bool m_playoff = false;
    std::int32_t m_year = 2003;
};

// The form band of a points percentage: 0 for 90 % and more, 9 - p / 10
// from 20 %, 7 below.
int ATTENDANCE_Band(std::int32_t percent);
