// The league install the league-logic tests share: two teams, two stock
// players (indexes 0 and 1) and `created` created players from index 2. The
// tuning tables start at 0 and no roster block may outlive a test.
#pragma once

#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/roster.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

class LeagueLogicDb : public LeagueTestDb {
protected:
    explicit LeagueLogicDb(int created) : m_created(created) {}
    void SetUp() override {
        LeagueTestDb::SetUp();
        TUNE_ResetTables();
        gamedbwrite::LeagueDbSize z;
        z.teams = 2;
        z.playersPerTeam = 1;
        z.customPlayers = m_created;
        Start(z);
    }
    void TearDown() override {
        EXPECT_EQ(ROSTER_BlockCount(), 0) << "every roster block released";
        TUNE_ResetTables();
        LeagueTestDb::TearDown();
    }

private:
    int m_created;
};
