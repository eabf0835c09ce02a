// A game install for league tests: the master database with every table a
// league names (its fields from the league's table catalogue), the schedule
// files and the tuning texts, loaded through the database manager, with the
// message queue, the user folder and the league holder up. Tests size the
// install with Start(size) before using it.
#pragma once

#include "gamedbwrite/gamedb_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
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

    gamedbwrite::GameDbWriter data;
    gamedbwrite::LeagueDbSize size;
    testsupport::TempDir install, user;
    dbManager* manager = nullptr;
};
