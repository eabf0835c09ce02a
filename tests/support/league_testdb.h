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
    // A season league (type 3) becomes the current league.
    static void OpenSeason();
    static inline std::uint16_t lastRows = 0;

    gamedbwrite::GameDbWriter data;
    gamedbwrite::LeagueDbSize size;
    testsupport::TempDir install, user;
    dbManager* manager = nullptr;
};
