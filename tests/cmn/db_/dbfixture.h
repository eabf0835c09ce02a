// A game install with the fixture database, the file locator pointing at it,
// the message queue and a created database manager.
#pragma once

#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"

#include "gamedbwrite/gamedb_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the install and starts the locator, queue and manager.
    void Start();

    // Every record of a master table, slot order, as the engine exports it.
    static std::vector<std::uint8_t> Image(std::uint32_t table);
    static std::uint16_t Rows(std::uint32_t table);
    static bool Exists(std::uint32_t table);
    // Posts and dispatches a job.
    static void Job(std::uint32_t id, const void* args = nullptr, std::size_t length = 0);

    gamedbwrite::GameDbWriter data;
    testsupport::TempDir install, user;
    dbManager* manager = nullptr;
};
