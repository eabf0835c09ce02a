/*
 * Writes custom players, teams and arenas, then reads them back, changes them and deletes them,
 * checking the tables directly as well as through the readers. A created player is spread over a
 * CPBT row, a ratings row in CPAI for a skater or CGAI for a goalie, and a PLAY row that maps the
 * player index to a source table and id. A custom team has rows in CTEA, TEAM and ETST. The index
 * given by an insert is what later updates and deletes go by, and stock entries are refused.
 */
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguecustomdata.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leagueteaminforeader.h"
#include "lib/tdb/errors.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The small install: 120 stock players, created players 0 and 1 mapped at
// indexes 120 and 121, 30 stock teams.
class CustomData : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
    }
    static CCustomPlayerRecord Skater() {
        CCustomPlayerRecord p;
        std::strcpy(p.firstName, "Jaromir");
        std::strcpy(p.lastName, "Longlastnameofaska"); // the block's 19 at most; 15 are stored
        std::strcpy(p.birthCity, "Kladno");
        p.position = 1;
        p.jersey = 68;
        p.speed = 40;
        p.hero = 31;
        p.potential = 45;
        p.penaltySlider = 5;
        p.injurySlider = 3;
        return p;
    }
    static CCustomPlayerRecord Goalie() {
        CCustomPlayerRecord p;
        std::strcpy(p.firstName, "Dominik");
        std::strcpy(p.lastName, "Stopper");
        p.position = CUSTOMDATA_GOALIE;
        p.gloveHigh = 44;
        p.stickHigh = 33;
        p.breakaway = 22;
        return p;
    }
    // Reads one integer field of the row with the given index. The SQL text wants names backwards,
    // so "CPAI" and "PENA" become 'IAPC' and 'ANEP'. Both names must have at least four
    // characters.
    static std::int32_t Field(const char* table, const char* field, std::int32_t index) {
        const std::string t = {table[3], table[2], table[1], table[0]};
        const std::string f = {field[3], field[2], field[1], field[0]};
        std::string text = "select '";
        text.append(t).append("'.'").append(f).append("' into %d4 from '").append(t);
        text.append("' where '").append(t).append("'.'XDNI' = %d4\n");
        // Stays -1 if the query fails, so the caller's comparison normally fails too.
        std::int32_t v = -1;
        EXPECT_EQ(Sql(text.c_str(), &v, index), 0u) << table << "." << field << " " << index;
        return v;
    }
};

TEST_F(CustomData, ACreatedSkaterIsWrittenReadBackUpdatedAndDeleted) {
    const std::uint16_t play = Rows("PLAY");
    std::int32_t index = -1;
    ASSERT_TRUE(CLeagueCustomDataWriter().InsertCreatedPlayer(Skater(), &index));
    EXPECT_EQ(index, play + 1000) << "outside a season: the map's rows plus 1000";
    const CLeaguePlayerState source = LEAGUE_GetPlayerSource(index);
    EXPECT_EQ(source.sourceTable, 1);
    EXPECT_EQ(source.sourceId, 2) << "after created ids 0 and 1";
    EXPECT_EQ(Field("CPAI", "PENA", 2), 34) << "49 - 3 x 5";
    // The same formula with slider 3: 49 - 3 x 3.
    EXPECT_EQ(Field("CPAI", "INJU", 2), 40);
    EXPECT_EQ(Field("CPAI", "HERO", 2), 31);
    // Skater sets no height, so 72 is the record's default, and it is stored less 54, as 18.
    EXPECT_EQ(Field("CPBT", "HEIG", 2), 72 - 54);
    EXPECT_EQ(CUSTOMDATA_SliderFromStored(40), 3) << "INJU 40 shows slider 3 again";
    // 41 lies between the stored values for slider 3, which is 40, and slider 2, which is 43. It
    // goes to the nearer one.
    EXPECT_EQ(CUSTOMDATA_SliderFromStored(41), 3);

    CLeaguePlayerRecord read{};
    ASSERT_TRUE(CLeaguePlayerInfoReader().ReadPlayer(index, &read));
    EXPECT_STREQ(read.firstName, "Jaromir");
    EXPECT_STREQ(read.lastName, "Longlastnameofa") << "cut to the stored field";
    EXPECT_EQ(read.jersey, 68);

    CCustomPlayerRecord changed = Skater();
    std::strcpy(changed.firstName, "Jarda");
    changed.speed = 12;
    ASSERT_TRUE(CLeagueCustomDataWriter().UpdateCreatedPlayer(changed, index));
    ASSERT_TRUE(CLeaguePlayerInfoReader().ReadPlayer(index, &read));
    EXPECT_STREQ(read.firstName, "Jarda");
    EXPECT_EQ(Field("CPAI", "SPEE", 2), 12);
    EXPECT_FALSE(CLeagueCustomDataWriter().UpdateCreatedPlayer(changed, 0)) << "a stock player";

    // A deleted id is not reused while a later one is held.
    changed.playerIndex = index;
    const std::uint16_t skaters = Rows("CPAI");
    ASSERT_TRUE(CLeagueCustomDataWriter().DeleteCreatedPlayer(changed));
    EXPECT_EQ(Rows("PLAY"), play);
    EXPECT_EQ(Rows("CPAI"), skaters - 1);
    // A source table of -1 means that the index has no map row any more.
    EXPECT_EQ(LEAGUE_GetPlayerSource(index).sourceTable, -1);
    EXPECT_FALSE(CLeagueCustomDataWriter().DeleteCreatedPlayer(changed)) << "gone";
}

TEST_F(CustomData, IdsAfterADeletionAndAFullGoalieTableWriteNothing) {
    std::int32_t first = -1, second = -1;
    ASSERT_TRUE(CLeagueCustomDataWriter().InsertCreatedPlayer(Goalie(), &first));
    EXPECT_EQ(Field("CGAI", "PADL", 2), 33) << "PADL from the stick high rating";
    EXPECT_EQ(Field("CGAI", "FLOP", 2), 22);
    EXPECT_EQ(Field("CPBT", "HELM", 2), 2);
    CCustomPlayerRecord gone = Goalie();
    gone.playerIndex = first;
    // Counted after the first goalie went in, so the second insert and the delete of the first
    // cancel out.
    const std::uint16_t skaters = Rows("CPAI"), goalies = Rows("CGAI");
    // Created player 0 goes: three rows remain (ids 1 and 2 held), and the
    // count, 2, names a row in use.
    ASSERT_EQ(Sql("delete from 'TBPC' where 'TBPC'.'XDNI' = %d4\n", 0), 0u);
    ASSERT_TRUE(CLeagueCustomDataWriter().InsertCreatedPlayer(Goalie(), &second));
    // The new id is one past the highest one held. Taking the row count would give 2, which still
    // belongs to the first goalie.
    EXPECT_EQ(LEAGUE_GetPlayerSource(second).sourceId, 3);
    EXPECT_NE(second, first);
    ASSERT_TRUE(CLeagueCustomDataWriter().DeleteCreatedPlayer(gone));
    EXPECT_EQ(Rows("CGAI"), goalies) << "one in, one out";
    EXPECT_EQ(Rows("CPAI"), skaters) << "a goalie's delete leaves the skaters";

    // Fills the goalie table to its 64 rows. The ids start at 100 to keep clear of those already
    // in use.
    for (std::int32_t id = 100; Rows("CGAI") < 64; ++id)
        ASSERT_EQ(Insert("CGAI", {{"INDX", id}}), 0u);
    // The insert must fail as a whole: if the goalie row does not fit, no bio or map row may be
    // left behind, so both tables are compared byte for byte.
    const std::vector<std::uint8_t> bios = Image("CPBT"), map = Image("PLAY");
    std::int32_t none = -1;
    EXPECT_FALSE(CLeagueCustomDataWriter().InsertCreatedPlayer(Goalie(), &none));
    EXPECT_EQ(none, -1);
    EXPECT_EQ(Image("CPBT"), bios);
    EXPECT_EQ(Image("PLAY"), map);
    EXPECT_TRUE(CLeagueCustomDataWriter().InsertCreatedPlayer(Skater(), &none))
        << "a skater still fits";
}

TEST_F(CustomData, ACustomTeamIsWrittenUpdatedAndDeletedWholeWithItsArena) {
    CCustomTeamRecord team;
    std::strcpy(team.name, "Kladno Knights");
    std::strcpy(team.abbreviation, "KLK");
    team.homeJersey = 103;
    team.awayJersey = 104;
    team.templateTeam = 2;
    // Gives template team 2 a strategy row, which the insert copies to the new team's index.
    ASSERT_EQ(Insert("ETST", {{"INDX", 2}, {"DEFE", 3}, {"PP__", 4}}), 0u);
    // The insert also fills in teamIndex and customId in the record, and the update and delete
    // below depend on them.
    const std::int32_t index = CLeagueCustomDataWriter().InsertCustomTeam(&team);
    EXPECT_EQ(index, 30) << "the first team index without a map row";
    EXPECT_EQ(team.teamIndex, 30);
    EXPECT_EQ(team.customId, Rows("CTEA") - 1);
    EXPECT_EQ(Field("ETST", "DEFE", 30), 3) << "the template's strategies";
    EXPECT_EQ(Field("CTEA", "HBAK", team.customId), 3);
    CLeagueTeamRecord read{};
    ASSERT_EQ(CLeagueTeamInfoReader().ReadTeam(index, &read), 0u);
    EXPECT_STREQ(read.fullName, "Kladno Knights");
    EXPECT_STREQ(read.shortName, read.fullName) << "the short name is the name";

    std::strcpy(team.name, "Kladno Kings");
    ASSERT_TRUE(CLeagueCustomDataWriter().UpdateCustomTeam(team));
    ASSERT_EQ(CLeagueTeamInfoReader().ReadTeam(index, &read), 0u);
    EXPECT_STREQ(read.shortName, "Kladno Kings");
    CCustomTeamRecord stock;
    stock.teamIndex = 0;
    EXPECT_FALSE(CLeagueCustomDataWriter().UpdateCustomTeam(stock)) << "a stock team";

    CLeagueArenaRecord arena{};
    std::strcpy(arena.name, "Home Ice");
    std::strcpy(arena.city, "Kladno");
    arena.capacity = 9000;
    arena.custom = 1;
    CLeagueArenaWriter arenas;
    ASSERT_TRUE(arenas.AddArena(index, arena));
    std::strcpy(arena.name, "Bigger Ice");
    arena.capacity = 12000;
    // Returns a database status where 0 is success, unlike AddArena and DeleteCustomArena, which
    // return true.
    EXPECT_EQ(arenas.UpdateCustomArena(index, arena), 0u);
    CLeagueArenaRecord back{};
    ASSERT_TRUE(CLeagueArenaReader().ReadArena(index, &back));
    EXPECT_STREQ(back.name, "Bigger Ice");
    EXPECT_EQ(back.capacity, 12000);
    const std::vector<std::uint8_t> stockArenas = Image("SARE");
    EXPECT_EQ(arenas.UpdateCustomArena(0, arena), std::uint32_t(VRDB_ENOROWS)) << "stock";
    EXPECT_EQ(Image("SARE"), stockArenas);
    const std::uint16_t custom = Rows("CARE");
    EXPECT_TRUE(arenas.DeleteCustomArena(index));
    EXPECT_EQ(Rows("CARE"), custom - 1);
    EXPECT_FALSE(arenas.DeleteCustomArena(index));

    // Counted before the delete, so the checks show that exactly one row leaves each of the three
    // tables.
    const std::uint16_t teams = Rows("CTEA"), map = Rows("TEAM"), strategies = Rows("ETST");
    ASSERT_TRUE(CLeagueCustomDataWriter().DeleteCustomTeam(team));
    EXPECT_EQ(Rows("CTEA"), teams - 1);
    EXPECT_EQ(Rows("TEAM"), map - 1);
    EXPECT_EQ(Rows("ETST"), strategies - 1);
    EXPECT_FALSE(CLeagueCustomDataWriter().DeleteCustomTeam(team));
    EXPECT_EQ(Rows("TEAM"), map - 1) << "nothing more goes";
}

} // namespace
