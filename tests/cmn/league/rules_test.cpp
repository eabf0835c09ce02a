/*
 * Covers the stored game rules and tweaks, the league settings with the first game date, and the
 * table of names and passwords used when a league is created. Defaults are parsed from tuning
 * texts set before the database starts, and the fixture keeps to that order. Outside a season the
 * readers and writers use the global tables; once a league is created they use the league's
 * copies, which begin empty. The create options need no database and are tested without the
 * fixture.
 */
#include "cmn/db_/dbsession.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguecreateoptions.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguerules.h"
#include "lib/platform/core/calendar.h"
#include "lib/tdb/query_language.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Rules : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        // Tuning texts the defaults come from: commands end with ':'.
        data.tuning["rulesDefaults.txt"] =
            "skill: 3\nperiodlength: 9\npenaltylevel: 4\nfightinglevel: 2\noffside: 0\n"
            "icing: 1\ntwolinesoffside: 1\ninjury: 0\nrefereetype: 2\nrinktype: 1\n"
            "tiebreaker: 4\nminorpenalty: 1\nhero: 0\n";
        // Each command lists four values, one per level from 0 to 3.
        data.tuning["tweaksDefaults.txt"] =
            "gamespeedlevel: 5 6 7 8\npuckcontrollevel: 0 0 0 254\nhookeffectlevel: 9 8 7 6\n";
        Start();
    }
    static std::string Text(const char* select, int level) {
        dbQueryGuard session;
        char text[64] = {};
        VRDB_QueryResult r{};
        VRDB_query(&r, select, text, level, VRDB_ENDMARK);
        return r.rows ? std::string(text) : std::string("<none>");
    }
    // This inserts and does not replace, so a test that changes a setting has to delete the old
    // row first.
    static void Setting(int key, int value) {
        dbQueryGuard session;
        VRDB_QueryResult r{};
        VRDB_query(&r,
                   "insert into 'ATSL' set 'ATSL'.'EPYT' = %d1 and 'ATSL'.'_LAV' = %d4 and "
                   "'ATSL'.'XDNI' = %d1\n",
                   key, value, 0, VRDB_ENDMARK);
        ASSERT_EQ(r.status, 0u);
    }
    // Moves the game at schedule index 0, which must already exist: an update that touches no row
    // fails the test.
    static void FirstGame(int month, int day) {
        dbQueryGuard session;
        VRDB_QueryResult r{};
        VRDB_query(&r,
                   "update 'HCSL' set 'HCSL'.'_NOM' = %d4 and 'HCSL'.'_YAD' = %d4 where "
                   "'HCSL'.'XDNI' = %d4\n",
                   month, day, 0, VRDB_ENDMARK);
        ASSERT_EQ(r.rows, 1);
    }
};

} // namespace

TEST_F(Rules, DefaultsComeFromTheTuningTexts) {
    std::int32_t rules[LEAGUE_RULEWORDS];
    // Word 0 is not a rule. Filling with -7 shows that the reader leaves it alone and starts at
    // word 1.
    std::fill(std::begin(rules), std::end(rules), -7);
    CLeagueRulesReader reader;
    ASSERT_TRUE(reader.ReadDefaultRules(rules));
    const std::int32_t expected[LEAGUE_RULEWORDS] = {-7, 3, 9, 4, 2, 0, 1, 1, 0, 2, 1, 4, 1, 0};
    for (int i = 0; i < LEAGUE_RULEWORDS; ++i)
        EXPECT_EQ(rules[i], expected[i]) << i;
    std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
    CLeagueTweaksReader tweaksReader;
    ASSERT_TRUE(tweaksReader.ReadDefaultTweaks(3, tweaks));
    // Level 3 picks the last value of each list: 8, 254 and 6. Level 4 has no value and is
    // refused.
    EXPECT_EQ(tweaks[1], 8);
    EXPECT_EQ(tweaks[2], 254);
    EXPECT_EQ(tweaks[31], 6);
    EXPECT_FALSE(tweaksReader.ReadDefaultTweaks(4, tweaks));
}

TEST_F(Rules, RulesReadAndWriteTheGlobalRowOutsideASeason) {
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    {
        CLeagueRulesReader reader;
        // The global row already holds the tuning defaults once the database has started.
        ASSERT_TRUE(reader.ReadRules(rules));
        EXPECT_EQ(rules[LRULE_LEVEL], 3);
        EXPECT_EQ(rules[LRULE_TIEBREAK], 4);
    }
    // Each rule is stored as a character one higher than its value, because a zero byte would end
    // the text early. So 0 becomes 1 and 254 becomes 255, the largest that fits.
    rules[LRULE_LEVEL] = 0; // stored as the character 1
    rules[LRULE_CLOCKSPEED] = 254;
    {
        CLeagueRulesWriter writer;
        ASSERT_TRUE(writer.WriteRules(rules));
    }
    const std::string stored =
        Text("select 'ELUR'.'ELUR' into %s from 'ELUR' where 'ELUR'.'EVEL' = %d4\n", 0);
    // Words 1 to 13 give one character each; word 0 is not stored.
    ASSERT_EQ(stored.size(), 13u);
    EXPECT_EQ(stored[0], '\x01');
    EXPECT_EQ(std::uint8_t(stored[1]), 255);
    std::int32_t back[LEAGUE_RULEWORDS] = {};
    CLeagueRulesReader reader;
    ASSERT_TRUE(reader.ReadRules(back));
    EXPECT_EQ(back[LRULE_LEVEL], 0);
    EXPECT_EQ(back[LRULE_CLOCKSPEED], 254);
    // Outside a season the league's copy of the rules stays untouched.
    EXPECT_EQ(Text("select 'LURL'.'ELUR' into %s from 'LURL' where 'LURL'.'EVEL' = %d4\n", 0),
              "<none>");

    // 255 would need the character 256. The whole write is refused, and the text stored before
    // must survive.
    rules[LRULE_ICING] = 255; // cannot be stored
    CLeagueRulesWriter writer;
    EXPECT_FALSE(writer.WriteRules(rules));
    EXPECT_EQ(Text("select 'ELUR'.'ELUR' into %s from 'ELUR' where 'ELUR'.'EVEL' = %d4\n", 0),
              stored);
}

TEST_F(Rules, InASeasonTheLeagueCopiesAreWrittenAndRead) {
    ASSERT_NE(LEAGUE_GetHolder()->CreateLeague(LEAGUE_SEASON), nullptr);
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    {
        CLeagueRulesReader reader;
        EXPECT_FALSE(reader.ReadRules(rules)) << "LRUL starts empty";
    }
    for (int i = 1; i < LEAGUE_RULEWORDS; ++i)
        rules[i] = i;
    {
        CLeagueRulesWriter writer;
        // The first write finds no row and inserts one, the second updates it, so the table ends
        // with a single row.
        ASSERT_TRUE(writer.WriteRules(rules)) << "inserted";
        rules[1] = 7;
        ASSERT_TRUE(writer.WriteRules(rules)) << "updated";
    }
    std::int32_t back[LEAGUE_RULEWORDS] = {};
    CLeagueRulesReader reader;
    ASSERT_TRUE(reader.ReadRules(back));
    EXPECT_EQ(back[1], 7);
    EXPECT_EQ(back[13], 13);
    EXPECT_EQ(Rows("LRUL"), 1);

    std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
    for (int i = 1; i < LEAGUE_TWEAKWORDS; ++i)
        tweaks[i] = 2 * i;
    {
        CLeagueTweaksWriter writer;
        ASSERT_TRUE(writer.WriteTweaks(2, tweaks));
    }
    EXPECT_EQ(Rows("LTWK"), 1) << "a missing level is inserted in a season";
    std::int32_t tweaksBack[LEAGUE_TWEAKWORDS] = {};
    CLeagueTweaksReader tweaksReader;
    ASSERT_TRUE(tweaksReader.ReadTweaks(2, tweaksBack));
    // Word 31 was set to 2 * 31 = 62. Level 1 was never written, so reading it fails.
    EXPECT_EQ(tweaksBack[31], 62);
    EXPECT_FALSE(tweaksReader.ReadTweaks(1, tweaksBack));
}

TEST_F(Rules, AWriteTheDatabaseRefusesIsReported) {
    ASSERT_NE(LEAGUE_GetHolder()->CreateLeague(LEAGUE_SEASON), nullptr);
    // Fill the season's rules table with other levels so the level-0 insert has no room.
    int level = 1;
    // The filler uses levels from 1 up, which leaves level 0 missing and forces WriteRules to
    // insert. The bound of 5000 stops the loop should the table never fill.
    while (level < 5000 &&
           Sql("insert into 'LURL' set 'LURL'.'ELUR' = %s and 'LURL'.'EVEL' = %d4\n", "x", level) ==
               0)
        ++level;
    ASSERT_LT(level, 5000) << "the table never filled";
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    for (int i = 1; i < LEAGUE_RULEWORDS; ++i)
        rules[i] = i;
    LEAGUE_ClearError();
    EXPECT_FALSE(CLeagueRulesWriter().WriteRules(rules));
    // rfind with position 0 matches only at the start, so the message must begin with the name of
    // the method.
    EXPECT_EQ(std::string(LEAGUE_LastError()).rfind("CLeagueRulesWriter::WriteRules - ", 0), 0u)
        << LEAGUE_LastError();
    std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
    // Filling starts at 4 so that level 2 stays missing and its write needs a new row.
    int tweakLevel = 4;
    while (tweakLevel < 5000 &&
           Sql("insert into 'KWTL' set 'KWTL'.'ELUR' = %s and 'KWTL'.'EVEL' = %d4\n", "x",
               tweakLevel) == 0)
        ++tweakLevel;
    ASSERT_LT(tweakLevel, 5000) << "the table never filled";
    EXPECT_FALSE(CLeagueTweaksWriter().WriteTweaks(2, tweaks));
}

// The write to level 9 reports success although it changes nothing, unlike in a season, where a
// missing level is inserted. Callers cannot tell from the result that a row was stored.
TEST_F(Rules, OutsideASeasonAMissingTweaksLevelIsNotInserted) {
    const auto before = Image("TWKS");
    std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
    {
        CLeagueTweaksWriter writer;
        ASSERT_TRUE(writer.WriteTweaks(9, tweaks));
    }
    EXPECT_EQ(Image("TWKS"), before);
    tweaks[5] = 77;
    {
        CLeagueTweaksWriter writer;
        ASSERT_TRUE(writer.WriteTweaks(1, tweaks));
    }
    std::int32_t back[LEAGUE_TWEAKWORDS] = {};
    CLeagueTweaksReader reader;
    ASSERT_TRUE(reader.ReadTweaks(1, back));
    EXPECT_EQ(back[5], 77);
    ASSERT_TRUE(reader.ReadTweaks(0, back));
    EXPECT_EQ(back[1], 5) << "other levels keep their defaults";
}

TEST_F(Rules, SettingsAndTheFirstGameDate) {
    CLeagueSettingsReader settings;
    std::int32_t value = -1;
    // A setting that is missing returns false and leaves the caller's value alone.
    EXPECT_FALSE(settings.GetSetting(19, &value));
    EXPECT_EQ(value, -1);
    Setting(24, 82);
    ASSERT_TRUE(settings.GetSetting(24, &value));
    EXPECT_EQ(value, 82);

    struct Case {
        int month, day, startYear; // startYear 0: no setting
        int year;
    };
    // Months and days count from 0, so 8 is September. Months 8 and later fall in the start year,
    // while earlier ones belong to the year after: month 7 with start year 2003 gives 2004.
    // Without setting 19 the start year is 2003.
    const Case cases[] = {{9, 5, 2003, 2003},
                          {0, 3, 2003, 2004},
                          {7, 0, 2003, 2004},
                          {8, 0, 2003, 2003},
                          {9, 5, 0, 2003}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month * 100 + c.day);
        {
            dbQueryGuard session;
            VRDB_QueryResult r{};
            // Removes the start year left by the previous case; the last case relies on there
            // being none.
            VRDB_query(&r, "delete from 'ATSL' where 'ATSL'.'EPYT' = %d1\n", 19, VRDB_ENDMARK);
        }
        if (c.startYear)
            Setting(19, c.startYear);
        FirstGame(c.month, c.day);
        std::uint16_t day = 0;
        ASSERT_TRUE(settings.GetFirstGameDate(&day));
        std::int32_t year = 0, month = 0, dom = 0;
        DATE_toymd(day, &year, &month, &dom, nullptr);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(dom, c.day);
    }
    {
        dbQueryGuard session;
        VRDB_QueryResult r{};
        VRDB_query(&r, "delete from 'HCSL' where 'HCSL'.'XDNI' = %d4\n", 0, VRDB_ENDMARK);
    }
    // With the first schedule row gone there is no date to give, and the marker 7 must remain.
    std::uint16_t day = 7;
    EXPECT_FALSE(settings.GetFirstGameDate(&day));
    EXPECT_EQ(day, 7);
}

// Key -1 marks a free entry, so it can be neither looked up nor set; otherwise a search for it
// would match an unused entry.
TEST(CreateOptions, NamesAndPasswordsByTeam) {
    CLeagueCreateOptions options;
    EXPECT_EQ(options.FindByKey(3), nullptr);
    EXPECT_EQ(options.FindByKey(-1), nullptr) << "the free key finds nothing";
    ASSERT_TRUE(options.SetByKey(3, "first"));
    // Setting a team again replaces its name and takes no second entry.
    ASSERT_TRUE(options.SetByKey(3, "A twenty-five char name!"));
    EXPECT_STREQ(options.FindByKey(3), "A twenty-five char na") << "cut to 21";
    ASSERT_TRUE(options.SetValueByKey(3, "secretpassword"));
    EXPECT_STREQ(options.FindValueByKey(3), "secretp") << "cut to 7";
    EXPECT_EQ(options.FindValueByKey(4), nullptr);
    EXPECT_FALSE(options.SetByKey(-1, "nobody"));

    // Teams 100 to 130 are 31 entries, and with team 3 they fill all 32.
    for (int team = 100; team < 131; ++team)
        ASSERT_TRUE(options.SetByKey(team, "user"));
    EXPECT_FALSE(options.SetByKey(200, "thirty-third")) << "the 33rd team is refused";
    EXPECT_EQ(options.FindByKey(200), nullptr);
    EXPECT_STREQ(options.FindByKey(3), "A twenty-five char na") << "nobody is pushed out";
    EXPECT_TRUE(options.SetByKey(130, "replace")) << "a held team can still change";
    // Clearing drops names and passwords together and frees the entries, so the team refused above
    // now fits.
    options.Clear();
    EXPECT_EQ(options.FindByKey(3), nullptr);
    EXPECT_EQ(options.FindValueByKey(3), nullptr);
    EXPECT_TRUE(options.SetByKey(200, "room again"));
}
