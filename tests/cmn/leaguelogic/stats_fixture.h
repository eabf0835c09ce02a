// A season for the statistics tests: 30 stock teams (one stock player
// each), created players copied into the league as league players 0..n-1
// with the positions asked, the league team map, and helpers that write
// standings and season statistics of 2003 (stored year 0).
#pragma once

#include "cmn/league/holder.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/roster.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <vector>

class StatsDb : public LeagueTestDb {
protected:
    explicit StatsDb(int created = 40) : m_created(created) {}
    void SetUp() override {
        LeagueTestDb::SetUp();
        TUNE_ResetTables();
        gamedbwrite::LeagueDbSize z;
        z.teams = 30;
        z.playersPerTeam = 1;
        z.customPlayers = m_created;
        z.scheduleGames = 0;
        Start(z);
    }
    void TearDown() override {
        EXPECT_EQ(ROSTER_BlockCount(), 0) << "every roster block released";
        TUNE_ResetTables();
        LeagueTestDb::TearDown();
    }

    static constexpr int kFirstCreated = 30; // global index of created player 0

    // The season of the type with league players 0..n-1 made from created
    // players of the positions given (every rating 20), and the team map.
    CLeagueSeason* Season(int type, const std::vector<int>& positions = {}) {
        std::vector<int> global;
        for (std::size_t k = 0; k < positions.size(); ++k) {
            MakeCreatedPlayer(int(k), positions[k], 20);
            global.push_back(kFirstCreated + int(k));
        }
        const std::vector<int> league = OpenSeasonWith(global, type);
        for (std::size_t k = 0; k < league.size(); ++k)
            EXPECT_EQ(league[k], int(k));
        // Created players join a league as rookies; the tests choose theirs.
        for (std::size_t k = 0; k < league.size(); ++k)
            Rookie(int(k), 0);
        CLeagueSeason* season = LEAGUE_GetHolder()->GetSeason();
        EXPECT_NE(season, nullptr);
        for (int t = 0; t < 30; ++t)
            EXPECT_EQ(Insert("LTEA", {{"INDX", t}, {"ID__", t}, {"TBLE", 0}}), 0u);
        return season;
    }

    struct Record {
        int w = 0, l = 0, t = 0, otw = 0, otl = 0, gf = 0, ga = 0;
    };
    static void Standing(int team, const Record& r, int storedYear = 0,
                         const char* table = "LTSS") {
        ASSERT_EQ(Insert(table, {{"INDX", team},
                                 {"YEAR", storedYear},
                                 {"W___", r.w},
                                 {"L___", r.l},
                                 {"T___", r.t},
                                 {"OTW_", r.otw},
                                 {"OTL_", r.otl},
                                 {"GF__", r.gf},
                                 {"GA__", r.ga}}),
                  0u);
    }

    struct Skating {
        int games = 0, goals = 0, assists = 0, pim = 0, plusMinus = 0, shots = 0, f017 = 0;
    };
    static void SkaterStats(int player, const Skating& s, const char* table = "LPSS") {
        ASSERT_EQ(Insert(table, {{"INDX", player},
                                 {"YEAR", 0},
                                 {"F014", s.games},
                                 {"F006", s.goals},
                                 {"F007", s.assists},
                                 {"F005", s.pim},
                                 {"F011", s.plusMinus},
                                 {"F004", s.shots},
                                 {"F017", s.f017}}),
                  0u);
    }
    struct Goaltending {
        int games = 0, goalsAgainst = 0, shotsAgainst = 0, minutes = 0, f017 = 0;
    };
    static void GoalieStats(int player, const Goaltending& g, const char* table = "LPSS") {
        ASSERT_EQ(Insert(table, {{"INDX", player},
                                 {"YEAR", 0},
                                 {"F012", g.games},
                                 {"F003", g.goalsAgainst},
                                 {"F002", g.shotsAgainst},
                                 {"F001", g.minutes},
                                 {"F017", g.f017}}),
                  0u);
    }
    static void Rookie(int player, int flag = 1) {
        ASSERT_EQ(
            Sql("update 'ALPL' set 'ALPL'.'KOOR' = %d4 where 'ALPL'.'XDNI' = %d4\n", flag, player),
            0u);
    }

private:
    int m_created;
};
