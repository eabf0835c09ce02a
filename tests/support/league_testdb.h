// A game install for league tests: the master database with every table a
// league names (its fields from the league's table catalogue), the schedule
// files and the tuning texts, loaded through the database manager, with the
// message queue, the user folder and the league holder up. Tests size the
// install with Start(size) before using it.
#pragma once

#include "cmn/db_/dbsession.h"
#include "gamedbwrite/gamedb_writer.h"
#include "lib/tdb/query_language.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

class dbManager;

class LeagueTestDb : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the install, starts locator, queue and manager, loads the master
    // database and creates the league holder.
    void Start(const gamedbwrite::LeagueDbSize& size = {});

    // A master table's records as the engine exports it ("LPLA": reading order).
    static std::vector<std::uint8_t> Image(const char* tag);
    static std::uint16_t Rows(const char* tag);

    // Runs one statement in its own session; its status, and the rows it
    // matched or changed through rows.
    template <class... A> static std::uint32_t Sql(const char* text, A&&... args) {
        dbQueryGuard session;
        VRDB_QueryResult r{};
        const std::uint32_t status = VRDB_query(&r, text, std::forward<A>(args)..., VRDB_ENDMARK);
        lastRows = r.rows;
        return status;
    }
    // Inserts one row of 4-byte integers: fields by their tags ("INDX").
    static std::uint32_t Insert(const char* table,
                                std::initializer_list<std::pair<const char*, int>> fields);
    // A season league (type 3) becomes the current league.
    static void OpenSeason();

    // Created player id (player index: the stock players' count plus id)
    // gets the position and every rating of its kind (created skater or
    // goalie ratings) set to rating; one rating tag ("SPEE") can differ.
    static void MakeCreatedPlayer(int id, int position, int rating, const char* tag = nullptr,
                                  int value = 0);
    // The team's roster rows (ROST, LROS in a season): the players in
    // order, dressed where dressed[i] is 1, jerseys 1, 2, ..., no line slots.
    static void WriteRoster(int team, const std::vector<int>& players,
                            const std::vector<int>& dressed);
    // A type 3 (or the given type) league becomes current and the created
    // players are copied into it in order; their league indexes.
    static std::vector<int> OpenSeasonWith(const std::vector<int>& players, int type = 3);
    // Six teams of one created player each (the last two goalies, rating
    // 20) in a league of the given type, saved as "Net" and opened again as
    // a player of it would find it; the players' league indexes.
    std::vector<int> OpenSixTeamNetLeague(int type);
    // A season league "Ice" of teams 0 .. teams - 1 with the default rules
    // and options becomes current; cpu marks every team but person's.
    static void NewSeason(int teams, int cpu, int person = -1);
    static inline std::uint16_t lastRows = 0;

    gamedbwrite::GameDbWriter data;
    gamedbwrite::LeagueDbSize size;
    testsupport::TempDir install, user;
    dbManager* manager = nullptr;
};
