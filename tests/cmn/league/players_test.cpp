/*
 * Checks player records: the rating, salary and biography functions, the reader that builds a
 * record from the tables, and the writer that puts one back. Outside a season the reader looks a
 * player index up in the global map; in a season it uses the league map, whose indices are given
 * out anew as players are copied or added. The copy test therefore reads global players first,
 * opens a season, copies them in and reads them back under their league index. Statistics ratios
 * are tested on plain records without a database.
 */
#include "cmn/league/holder.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"

#include "spokennames/spokennames.h"
#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sets ratings 1 to 23 and leaves the others at 0. Element 7 is then cleared for a skater, so it
// keeps its value for goalies alone.
CLeaguePlayerRecord Rated(std::uint8_t position, std::uint8_t rating) {
    CLeaguePlayerRecord p{};
    p.position = position;
    std::memset(p.ratings + 1, rating, 23);
    p.ratings[7] = position == LEAGUE_GOALIEPOSITION ? rating : 0;
    return p;
}

TEST(PlayerFunctions, OverallAndSalaryAtTheirLimits) {
    // Skater weights add up to 19.5: 30 everywhere is 31.28, rounded 31.
    EXPECT_EQ(LEAGUE_GetPlayerOverall(&(const CLeaguePlayerRecord&)Rated(0, 30)), 31);
    // The cast binds the temporary to a const reference so that its address can be taken; it lives
    // until the end of the statement.
    EXPECT_EQ(LEAGUE_GetPlayerOverall(&(const CLeaguePlayerRecord&)Rated(0, 47)), 49) << "capped";
    EXPECT_EQ(LEAGUE_GetPlayerOverall(&(const CLeaguePlayerRecord&)Rated(0, 0)), 0);
    EXPECT_EQ(LEAGUE_GetPlayerOverall(&(const CLeaguePlayerRecord&)Rated(4, 49)), 49)
        << "51.3 capped";
    // 51.3 at 49 is a factor of about 1.047, so 27 gives 28.3, rounded to 28.
    EXPECT_EQ(LEAGUE_GetPlayerOverall(&(const CLeaguePlayerRecord&)Rated(4, 27)), 28);

    // From 30 to 49 the salary follows a straight line: 10800000 / 19 is about 568421.05 a point.
    // So 31 gives 1768421, and 40 gives 1200000 + 5684210.5, cut to 6884210.
    const struct {
        std::uint8_t rating;
        std::int32_t salary;
    } salaries[] = {{0, 300000}, {30, 1200000}, {31, 1768421}, {40, 6884210}, {49, 12000000}};
    for (const auto& s : salaries) {
        CLeaguePlayerRecord p{};
        p.ratings[LRAT_OVERALL] = s.rating;
        EXPECT_EQ(LEAGUE_GetPlayerSalaryValue(&p), s.salary) << int(s.rating);
        EXPECT_EQ(LEAGUE_GetPlayerBaseRating(&p), s.rating);
    }
}

TEST(PlayerFunctions, AdjustedRatingAddsTheModifiersWithinTheScale) {
    // Skater (7,7,7,7) adds 17, (0,0,0,7) takes 8; a goalie (0,0,0,7) takes 9.
    const struct {
        // The modifiers (3,3,3,0) are neutral. 40 + 17 = 57 is cut to 49, and 5 - 8 = -3 is raised
        // to 0. A first modifier of -3 in place of 3 takes 3 off.
        std::uint8_t position, overall;
        std::int8_t mods[4];
        std::int32_t want;
    } cases[] = {
        {0, 20, {3, 3, 3, 0}, 20}, {0, 20, {7, 7, 7, 7}, 37}, {0, 40, {7, 7, 7, 7}, 49},
        {0, 5, {0, 0, 0, 7}, 0},   {4, 20, {0, 0, 0, 7}, 11}, {2, 20, {-3, 3, 3, 0}, 17},
    };
    for (const auto& c : cases) {
        CLeaguePlayerRecord p{};
        p.position = c.position;
        p.ratings[LRAT_OVERALL] = c.overall;
        // Modifiers are signed but kept in unsigned rating bytes, so -3 is held as 253 and has to
        // be read back as int8_t.
        for (int k = 0; k < 4; ++k)
            p.ratings[LRAT_MOD1 + k] = std::uint8_t(c.mods[k]);
        EXPECT_EQ(LEAGUE_GetPlayerAdjustedRating(&p), c.want)
            << int(c.position) << " " << int(c.overall) << " " << int(c.mods[0]);
    }
}

TEST(PlayerFunctions, StoredFormsAndBirthplaces) {
    CLeaguePlayerRecord p{};
    p.birthYear = 1959;
    p.draftYear = 1985;
    p.height = 54;
    p.weight = 150;
    // Converts in place, so a record must go through it once in each direction. Years are stored
    // less 1959, height less 54 and weight less 150: 1985 becomes 26, and the lowest values become
    // 0.
    LEAGUE_ConvertBio(true, &p);
    EXPECT_EQ(p.birthYear, 0);
    EXPECT_EQ(p.draftYear, 26);
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.weight, 0);
    LEAGUE_ConvertBio(false, &p);
    EXPECT_EQ(p.birthYear, 1959);
    EXPECT_EQ(p.weight, 150);

    p.birthplace = 23; // no entry has it
    EXPECT_STREQ(LEAGUE_GetBirthplaceName(&p), "CP_COUNTRY_ALASKA");
    p.birthplace = 82;
    EXPECT_STREQ(LEAGUE_GetBirthplaceName(&p), "CP_COUNTRY_BELGIUM");
    // A country code is not an index: code 84 is found at entry 16, while entry 84 does not exist.
    // A code that is not found gives CUSTOMDATA_COUNTRIES, so the result needs a check before it
    // is used as an index.
    EXPECT_EQ(CUSTOMDATA_FindCountryEntry(84), 16);
    EXPECT_EQ(CUSTOMDATA_FindCountryEntry(23), CUSTOMDATA_COUNTRIES);
    EXPECT_EQ(CUSTOMDATA_GetCountryCode(83), 10);
    EXPECT_EQ(CUSTOMDATA_GetCountryCode(84), -1);
    EXPECT_STREQ(CUSTOMDATA_GetCountryEntryName(-3), "CP_COUNTRY_ALASKA");
    EXPECT_STREQ(CUSTOMDATA_GetCountryEntryName(42), "CITY_NEW_ENGLAND");
}

// Stock players 0..11 (ids 10..15 in the stock cache, all goalies), created
// players 12 and 13 (ids 0 and 1).
class Players : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 6;
        z.playersPerTeam = 2;
        Start(z);
        // Created player 0: a skater with every stored form at its limit.
        ASSERT_EQ(Sql("update 'TBPC' set 'TBPC'.'RAEY' = %d2 and 'TBPC'.'DAEY' = %d2 and "
                      "'TBPC'.'GIEH' = %d1 and 'TBPC'.'GIEW' = %d2 and 'TBPC'.'_SOP' = %d1 and "
                      "'TBPC'.'MLEH' = %d1 and 'TBPC'.'EMNL' = %s and 'TBPC'.'YTIC' = %s and "
                      "'TBPC'.'TATS' = %d2 where 'TBPC'.'XDNI' = %d4\n",
                      0, 26, 0, 0, 1, 5, "Longlastnamexxxxyyyy", "Cityname0123456789ab", 18, 0),
                  0u);
        // A stored rating of 50 or more reads back 50 lower: 75 gives 25 and 50 gives 0, while 49
        // stays 49.
        ASSERT_EQ(Sql("insert into 'IAPC' set 'IAPC'.'XDNI' = %d4 and 'IAPC'.'EEPS' = %d1 and "
                      "'IAPC'.'ECCA' = %d1 and 'IAPC'.'OREH' = %d1\n",
                      0, 75, 49, 50),
                  0u);
    }
};

} // namespace

TEST_F(Players, CreatedPlayerReadsItsStoredFormsBack) {
    CLeaguePlayerInfoReader reader;
    CLeaguePlayerRecord p{};
    // Set beforehand because ReadPlayer leaves these flags as the caller had them for this HELM
    // value.
    p.visor = 1;
    p.maskVariant = 1;
    ASSERT_TRUE(reader.ReadPlayer(12, &p));
    EXPECT_STREQ(p.firstName, "Created");
    EXPECT_STREQ(p.lastName, "Longlastnamexxxx") << "16 characters";
    EXPECT_STREQ(p.birthCity, "Cityname0123456789ab");
    EXPECT_EQ(p.birthYear, 1959);
    EXPECT_EQ(p.draftYear, 1985);
    EXPECT_EQ(p.height, 54);
    EXPECT_EQ(p.weight, 150);
    EXPECT_EQ(p.birthplace, 18);
    EXPECT_EQ(p.visor, 1) << "HELM 5 leaves the flags";
    EXPECT_EQ(p.maskVariant, 1);
    EXPECT_EQ(p.ratings[1], 25) << "stored 75";
    EXPECT_EQ(p.ratings[2], 49) << "stored 49";
    EXPECT_EQ(p.ratings[21], 0) << "stored 50";
    EXPECT_EQ(p.ratings[LRAT_OVERALL], LEAGUE_GetPlayerOverall(&p));
    EXPECT_EQ(p.sourceTable, 1);
    EXPECT_EQ(p.playerIndex, 12);

    CLeaguePlayerRecord none{};
    none.firstName[0] = 'q';
    EXPECT_FALSE(reader.ReadPlayer(500, &none));
    EXPECT_EQ(none.firstName[0], 'q') << "no map row: the record as it was";
}

TEST_F(Players, StockPlayerUnpacksTheCachedBiography) {
    CLeaguePlayerInfoReader reader;
    CLeaguePlayerRecord p{};
    ASSERT_TRUE(reader.ReadPlayer(10, &p));
    EXPECT_STREQ(p.firstName, "Even");
    EXPECT_STREQ(p.lastName, "Last");
    EXPECT_STREQ(p.birthCity, "Town");
    // The stored values are 3, 62 and 190, with the same bases as a created player's: 1959, 54 and
    // 150.
    EXPECT_EQ(p.birthYear, 3 + 1959);
    EXPECT_EQ(p.birthMonth, 7);
    EXPECT_EQ(p.birthDay, 21);
    EXPECT_EQ(p.height, 62 + 54);
    EXPECT_EQ(p.weight, 190 + 150);
    EXPECT_EQ(p.position, 4);
    EXPECT_EQ(p.artId, 1010);
    EXPECT_EQ(p.audioId, std::int32_t(spokennames::PlayerWord(10))); // the writer's spoken name
    EXPECT_EQ(p.jersey, 99);
    EXPECT_EQ(p.stick, 5);
    EXPECT_EQ(p.hbra, 6);
    EXPECT_EQ(p.skates, 7);
    EXPECT_EQ(p.skin, 2);
    EXPECT_EQ(p.maskVariant, 1) << "HELM 3";
    EXPECT_EQ(p.visor, 0);
    EXPECT_EQ(p.portrait, 1);
    EXPECT_EQ(p.sourceTable, 0);
    EXPECT_EQ(p.ratings[LRAT_OVERALL], LEAGUE_GetPlayerOverall(&p));

    CLeaguePlayerRecord found{};
    EXPECT_TRUE(reader.FindCreatedPlayer("EVEN", "last", &found)) << "stock names, any case";
    EXPECT_EQ(found.artId, 1010);
    EXPECT_TRUE(reader.FindCreatedPlayer("Created", "Longlastnamexxxx", &found));
    EXPECT_EQ(found.birthYear, 1959);
    // A created player's ratings come with his names, as his record has them.
    CLeaguePlayerRecord created{};
    ASSERT_TRUE(reader.ReadPlayer(12, &created));
    for (int e : {1, 2, 21, int(LRAT_OVERALL)})
        EXPECT_EQ(found.ratings[e], created.ratings[e]) << "element " << e;
    // A null output asks only whether the player exists.
    EXPECT_TRUE(reader.FindCreatedPlayer("Created", "Player1", nullptr));
    EXPECT_FALSE(reader.FindCreatedPlayer("Nobody", "Player1", &found));
}

TEST_F(Players, ListsOfPlayersInjuriesAndStockContracts) {
    CLeaguePlayerInfoReader reader;
    reader.ReadPlayerList(false);
    EXPECT_EQ(reader.ListCount(), 14);
    reader.ReadPlayerList(true);
    ASSERT_EQ(reader.ListCount(), 2);
    EXPECT_EQ(reader.GetListEntry(0) + reader.GetListEntry(1), 12 + 13);
    EXPECT_EQ(reader.GetListEntry(2), -1);
    reader.ReadInjuredPlayers(false);
    EXPECT_EQ(reader.InjuredCount(), 0) << "outside a season";

    for (int id : {4, 9})
        ASSERT_EQ(
            Sql("insert into 'VRZS' set 'VRZS'.'XDNI' = %d4 and 'VRZS'.'ENOM' = %d4\n", id, 500000),
            0u);
    reader.ReadStockContracts();
    ASSERT_EQ(reader.StockContractCount(), 2);
    EXPECT_EQ(reader.GetStockContract(0) + reader.GetStockContract(1), 13);

    OpenSeason();
    // Player 0 has injury type 0 and counts as healthy, so 1 and 2 are listed. Of those, player 2
    // has source table 1, so the created-only list holds just him, with type 2 and length 10 * 2 =
    // 20.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Sql("insert into 'ALPL' set 'ALPL'.'XDNI' = %d4 and 'ALPL'.'__DI' = %d4 and "
                      "'ALPL'.'ELBT' = %d4 and 'ALPL'.'PYTI' = %d4 and 'ALPL'.'NELI' = %d4\n",
                      i, i, i == 2 ? 1 : 0, i, 10 * i),
                  0u);
    reader.ReadInjuredPlayers(false);
    ASSERT_EQ(reader.InjuredCount(), 2);
    reader.ReadInjuredPlayers(true);
    ASSERT_EQ(reader.InjuredCount(), 1);
    std::int32_t player = 0, type = 0, length = 0;
    ASSERT_TRUE(reader.GetInjury(0, &player, &type, &length));
    EXPECT_EQ(player, 2);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(length, 20);
    EXPECT_FALSE(reader.GetInjury(1, &player, &type, &length));
    reader.ReadPlayerList(true);
    EXPECT_EQ(reader.ListCount(), 1) << "the league map in a season";
}

TEST_F(Players, CopiedPlayersRoundTripThroughTheLeagueTables) {
    CLeaguePlayerInfoReader reader;
    CLeaguePlayerRecord created{}, stock{};
    ASSERT_TRUE(reader.ReadPlayer(12, &created));
    ASSERT_TRUE(reader.ReadPlayer(10, &stock));
    created.salary = 1234560;
    created.contractYears = 3;
    created.visor = 1;
    // This league row is there before the season opens and is kept, so new indices start above it.
    ASSERT_EQ(Sql("insert into 'ALPL' set 'ALPL'.'XDNI' = %d4 and 'ALPL'.'__DI' = %d4\n", 4, 0),
              0u);

    OpenSeason();
    {
        CLeaguePlayerWriter writer;
        EXPECT_EQ(writer.NextIndex(), 5) << "above the kept row";
        // CopyPlayer looks up the global index in playerIndex and replaces it with the new league
        // index, so the originals are passed as copies.
        CLeaguePlayerRecord copy = created;
        ASSERT_TRUE(writer.CopyPlayer(&copy));
        EXPECT_EQ(copy.playerIndex, 5);
        copy = stock;
        ASSERT_TRUE(writer.CopyPlayer(&copy));
        EXPECT_EQ(copy.playerIndex, 6);
        copy.playerIndex = 700; // no global map row
        EXPECT_FALSE(writer.CopyPlayer(&copy));
    }
    std::int32_t next = 0;
    // One past the copies 5 and 6; the refused copy used up no index.
    EXPECT_TRUE(CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_NEXTPLAYER, &next));
    EXPECT_EQ(next, 7);

    CLeaguePlayerRecord back{};
    ASSERT_TRUE(reader.ReadPlayer(5, &back));
    EXPECT_STREQ(back.lastName, created.lastName);
    EXPECT_STREQ(back.birthCity, created.birthCity);
    EXPECT_EQ(back.birthYear, 1959);
    EXPECT_EQ(back.draftYear, 1985);
    EXPECT_EQ(back.height, 54);
    EXPECT_EQ(back.weight, 150);
    EXPECT_EQ(back.visor, 1) << "HELM written as 1";
    EXPECT_EQ(std::memcmp(back.ratings + 1, created.ratings + 1, 23), 0);
    EXPECT_EQ(back.ratings[LRAT_MOD1], 3);
    EXPECT_EQ(back.ratings[LRAT_MOD1 + 3], 0);
    EXPECT_EQ(back.rookie, 1);
    EXPECT_EQ(back.salary, 1234560);
    EXPECT_EQ(back.contractYears, 3);
    EXPECT_EQ(back.sourceTable, 1);
    ASSERT_TRUE(reader.ReadPlayer(6, &back));
    EXPECT_STREQ(back.firstName, "Even");
    EXPECT_EQ(back.sourceTable, 0);
    EXPECT_EQ(Rows("LCPT"), 1) << "stock players have no league biography";

    CLeaguePlayerWriter writer;
    // Negative values pass through unsigned rating bytes, so they are cast back to int8_t below.
    // Morale changes sign on the way to the table and again when it is read.
    back.ratings[LRAT_MORALE] = std::uint8_t(-3);
    back.ratings[LRAT_MOD1] = std::uint8_t(-2);
    ASSERT_TRUE(writer.WriteModifiers(back));
    std::int32_t mora = 0;
    ASSERT_EQ(
        Sql("select 'ALPL'.'AROM' into %d4 from 'ALPL' where 'ALPL'.'XDNI' = %d4\n", &mora, 6), 0u);
    EXPECT_EQ(mora, 3) << "stored negated";
    CLeaguePlayerRecord again{};
    reader.ReadPlayer(6, &again);
    EXPECT_EQ(std::int8_t(again.ratings[LRAT_MORALE]), -3);
    EXPECT_EQ(std::int8_t(again.ratings[LRAT_MOD1]), -2);
    EXPECT_TRUE(writer.SetInjury(6, 4, 12));
    reader.ReadPlayer(6, &again);
    EXPECT_EQ(again.ratings[LRAT_INJURYTYPE], 4);
    EXPECT_EQ(again.injuryLength, 12);
    EXPECT_FALSE(writer.SetInjury(60, 4, 12));

    // Answers a database status, where 0 is success, unlike the bool of SetInjury. The player's
    // map, biography and rating rows go together.
    EXPECT_EQ(writer.DeletePlayer(5), 0u);
    EXPECT_EQ(Rows("LCPT"), 0);
    EXPECT_EQ(Rows("LPAI"), 0);
    EXPECT_FALSE(reader.ReadPlayer(5, &again));
}

TEST_F(Players, ContractsRaiseTheMaximumSalaryAndNewPlayersTakeTheNextIndex) {
    OpenSeason();
    CLeaguePlayerWriter writer;
    CLeaguePlayerRecord rookie{};
    std::strcpy(rookie.firstName, "New");
    rookie.position = LEAGUE_GOALIEPOSITION;
    rookie.maskVariant = 1;
    rookie.birthYear = 1985;
    rookie.ratings[3] = 40;
    // The index is taken from the setting at the time of the call, so this fails, and the same
    // writer succeeds once the setting is there. The setting then moves from 8 to 9.
    EXPECT_FALSE(writer.AddNewPlayer(&rookie)) << "no next index yet";
    ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_NEXTPLAYER, 8));
    ASSERT_TRUE(writer.AddNewPlayer(&rookie));
    EXPECT_EQ(rookie.playerIndex, 8);
    std::int32_t next = 0;
    CLeagueSettingsReader settings;
    settings.GetSetting(LEAGUE_SETTING_NEXTPLAYER, &next);
    EXPECT_EQ(next, 9);
    EXPECT_EQ(Rows("LGAI"), 1) << "a goalie's ratings";
    std::int8_t helm = 0;
    Sql("select 'TPCL'.'MLEH' into %d1 from 'TPCL' where 'TPCL'.'XDNI' = %d4\n", &helm, 8);
    // A goalie's mask variant is written as HELM 3, the value that sets maskVariant when it is
    // read.
    EXPECT_EQ(helm, 3);

    ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_MAXSALARY, 12000000));
    // The highest salary only rises: 900000 leaves 12000000, 13000000 replaces it and 12500000
    // does not lower it again.
    const struct {
        std::int32_t salary;
        std::int32_t highest;
    } contracts[] = {{900000, 12000000}, {13000000, 13000000}, {12500000, 13000000}};
    for (const auto& c : contracts) {
        EXPECT_TRUE(writer.WriteContract(CLeagueContract{c.salary, 2, 8}));
        std::int32_t highest = 0;
        settings.GetSetting(LEAGUE_SETTING_MAXSALARY, &highest);
        EXPECT_EQ(highest, c.highest) << c.salary;
    }
    std::int32_t money = 0;
    Sql("select 'ALPL'.'ENOM' into %d4 from 'ALPL' where 'ALPL'.'XDNI' = %d4\n", &money, 8);
    EXPECT_EQ(money, 1250000) << "tenths";
    // 20000000 would be a new maximum, so the check below shows that the maximum is left alone
    // when the player's row cannot be written.
    EXPECT_FALSE(writer.WriteContract(CLeagueContract{20000000, 2, 99})) << "no such player";
    settings.GetSetting(LEAGUE_SETTING_MAXSALARY, &next);
    EXPECT_EQ(next, 13000000);
}

TEST_F(Players, AFullPlayerTableRefusesACopyAndWritesNothing) {
    OpenSeason();
    // Room for the stock players, the created ones and 64 more; the loop fills the table to its
    // last row.
    const std::uint16_t capacity = size.teams * size.playersPerTeam + size.customPlayers + 64;
    for (int i = 0; i < capacity; ++i)
        ASSERT_EQ(Sql("insert into 'ALPL' set 'ALPL'.'XDNI' = %d4\n", i), 0u) << i;
    CLeaguePlayerInfoReader reader;
    CLeaguePlayerRecord p{};
    // Read through the global map, because in a season index 12 would mean the league row inserted
    // above.
    ASSERT_TRUE(reader.ReadGlobalPlayer(12, &p));
    CLeaguePlayerWriter writer;
    // The copy must be refused before biography and rating rows are written, or they would stay
    // behind without a map row.
    EXPECT_FALSE(writer.CopyPlayer(&p));
    EXPECT_EQ(Rows("LCPT"), 0);
    EXPECT_EQ(Rows("LPAI"), 0);
    EXPECT_EQ(Rows("LPLA"), capacity);
}

TEST(PlayerStats, RatiosGuardTheirDivisors) {
    CLeaguePlayerStats s{};
    s.Clear();
    EXPECT_EQ(s.kind, 2);
    EXPECT_EQ(s.GetShootingPercentage(), 0.0f);
    EXPECT_EQ(s.GetSavePercentage(), 1.0f) << "no shots, no goals";
    EXPECT_EQ(s.GetGoalsAgainstAverage(), 0.0f);
    EXPECT_EQ(s.GetF003PerF002(), 0.0f);
    s.goals = 2;
    EXPECT_EQ(s.GetShootingPercentage(), 1.0f) << "goals without shots";
    s.shots = 8;
    EXPECT_FLOAT_EQ(s.GetShootingPercentage(), 0.25f);
    s.goalsAgainst = 3;
    EXPECT_EQ(s.GetSavePercentage(), 0.0f) << "goals without shots against";
    s.shotsAgainst = 2;
    // (2 - 3) / 2 would be negative and is held at 0; with 30 shots the result is (30 - 3) / 30 =
    // 0.9.
    EXPECT_EQ(s.GetSavePercentage(), 0.0f) << "more goals than shots";
    s.shotsAgainst = 30;
    EXPECT_FLOAT_EQ(s.GetSavePercentage(), 0.9f);
    s.goalieTime = 7200;
    // 3 goals in 7200 seconds make 3 * 3600 / 7200 = 1.5 for 60 minutes.
    EXPECT_NEAR(s.GetGoalsAgainstAverage(), 1.5f, 1e-4f);

    CLeaguePlayerStats other = s;
    other.kind = 0;
    other.player = 9;
    other.year = 2004;
    s.Add(other);
    EXPECT_EQ(s.kind, 2) << "kind, player and year are not added";
    EXPECT_EQ(s.player, 0);
    EXPECT_EQ(s.goals, 4);
    EXPECT_EQ(s.shotsAgainst, 60);
    EXPECT_EQ(s.goalieTime, 14400);
}
