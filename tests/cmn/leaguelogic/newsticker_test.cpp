/*
 * Tests the news ticker, from single item texts to the sequence of items it plays. The fixture
 * installs a small set of texts and SeasonOn opens a league on a chosen day and phase; news items
 * and standings are then added, and the ticker is asked for one kind or built as a whole. With a
 * null buffer BuildItem just answers whether a kind has something to show. Several texts are left
 * out on purpose, so that the fallbacks can be seen.
 */
#include "cmn/league/leaguenews.h"
#include "cmn/league/leaguerules.h"
#include "cmn/leaguelogic/newsticker.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/math/random.h"

#include "stats_fixture.h"
#include "strings_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const std::string kFirst = "&nbsp&nbsp&nbsp&nbsp&nbsp&nbsp&nbsp&nbsp";
const std::string kNext = "&nbsp&nbsp&nbsp&nbsp";

class Ticker : public StatsDb {
protected:
    // The strings are loaded after the base fixture is set up and unloaded before it is torn down.
    void SetUp() override {
        leaguestrings::Texts texts;
        texts.common = {
            {"TICKER_TODAYS_TRADES", "Today's trades"},
            {"TICKER_YESTERDAYS_SCORES", "Scores"},
            {"TICKER_WESTERN_CONFERENCE_STANDINGS", "West"},
            {"TICKER_TODAYS_INJURIES", "Injuries"},
            {"TICKER_UPGRADE_POINT", "%d upgrade points %s left"},
            {"T0_ABBRTEAM_NAME", "Alpha"},
            {"INJURY_HAND5", "a broken hand"},
            {"INJURY_HAND6", "a sore hand"},
            {"INJURY_NECK3", "a stiff neck"},
            {"INJURY_FOOT0", "a foot injury"},
        };
        leaguestrings::Write(install.path(), texts);
        StatsDb::SetUp();
        leaguestrings::Load(0);
    }
    void TearDown() override {
        leaguestrings::Unload();
        StatsDb::TearDown();
    }
    // The open season on a day of its first year, in the phase.
    CLeagueSeason* SeasonOn(int type, int year, int month, int day, int phase) {
        // Months and days count from 0, so month 10 is November. Both settings are stored before
        // LoadDates reads the season's dates. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        CLeagueSeason* season = Season(type, {0, 1, 2, 3});
        std::uint16_t date = 0;
        DATE_fromymd(&date, year, month, day);
        CLeagueSettingsWriter settings;
        EXPECT_TRUE(settings.SetSetting(LEAGUE_SETTING_CURRENTDAY, date));
        EXPECT_TRUE(settings.SetSetting(LEAGUE_SETTING_STARTYEAR, 2003));
        season->LoadDates();
        season->SetPhase(phase);
        today = date;
        return season;
    }
    static CLeagueNewsItem Item(std::uint8_t type, std::uint16_t date,
                                std::initializer_list<int> params) {
        // Parameters that are not given stay 0, which the trade items use for "nothing here".
        CLeagueNewsItem item{};
        item.type = type;
        item.date = date;
        int i = 0;
        for (int p : params)
            item.params[i++] = std::int16_t(p);
        return item;
    }
    std::string Text(CNewsTicker& ticker, int kind) {
        char out[CNewsTicker::kTextSize];
        ticker.BuildItem(kind, out);
        return out;
    }
    std::uint16_t today = 0;
};

} // namespace

TEST_F(Ticker, TradesOfTheDayFollowOneHeader) {
    // The first two parameters are the teams. Then come three ids and three kinds for what the
    // first team sends, and the same six for the return, where kind 1 is a player, 2 a first-round
    // pick and 3 a second-round pick.
    CLeagueSeason* season = SeasonOn(LEAGUE_SEASON, 2004, 0, 10, 1);
    // Team 0 sends player 1 and a second-round pick to team 1 for player 2.
    season->News()->AddItem(Item(5, today, {0, 1, 1, 0, 0, 1, 3, 0, 2, 0, 0, 1, 0, 0}));
    // A trade with nothing in return is not shown.
    season->News()->AddItem(Item(5, today, {1, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Dated the day before, this trade must stay out of today's text and is what makes yesterday's
    // item available.
    season->News()->AddItem(Item(5, today - 1, {1, 0, 3, 0, 0, 1, 0, 0, 2, 0, 0, 1, 0, 0}));
    // Team 1 sends player 3 to team 0 for a first-round pick.
    season->News()->AddItem(Item(5, today, {1, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0}));
    CNewsTicker ticker;
    EXPECT_EQ(Text(ticker, TICKER_TODAYSTRADES),
              kFirst + "Today's trades" + kNext +
                  "Alpha trades Player1 and 2004 2nd round pick to T1 for Player2" + kNext +
                  "T1 trades Player3 to Alpha for 2004 1st round pick");
    // The null buffer asks about availability alone: there is a trade from yesterday but no game
    // result.
    EXPECT_TRUE(ticker.BuildItem(TICKER_YESTERDAYSTRADES, nullptr));
    EXPECT_FALSE(ticker.BuildItem(TICKER_YESTERDAYSSCORES, nullptr));
    EXPECT_EQ(Text(ticker, TICKER_YESTERDAYSTRADES).rfind(kFirst + "TICKER_YESTERDAYS_TRADES", 0),
              0u)
        << "a header without a text shows its name";
}

// The player index modulo 16 chooses the variant to try first, so different players get different
// wordings. Where that text is missing the search goes on to others, and a body part without texts
// falls back to the foot injury.
TEST_F(Ticker, InjuryTextsTryTheVariantsFromThePlayer) {
    EXPECT_STREQ(TICKER_InjuryText(20, 37), "a broken hand") << "37 mod 16 = 5 first";
    EXPECT_STREQ(TICKER_InjuryText(20, 38), "a sore hand");
    EXPECT_STREQ(TICKER_InjuryText(20, 1), "a broken hand") << "1 to 4 missing: 5";
    EXPECT_STREQ(TICKER_InjuryText(21, 37), "a stiff neck") << "1 and 2 missing: 3";
    EXPECT_STREQ(TICKER_InjuryText(12, 0), "a foot injury") << "no hip texts";
    EXPECT_STREQ(TICKER_InjuryText(3, 0), "a foot injury") << "types below 7 have no variants";

    CLeagueSeason* season = SeasonOn(LEAGUE_SEASON, 2004, 0, 10, 1);
    season->News()->AddItem(Item(2, today - 2, {0, 0, 1, 20, 10}));
    CNewsTicker ticker;
    EXPECT_FALSE(ticker.BuildItem(TICKER_INJURIES, nullptr)) << "older than yesterday";
    season->News()->AddItem(Item(2, today - 1, {0, 0, 1, 20, 10}));
    // Type 20 selects the hand texts. Player 1 begins at variant 1, and the first text found is
    // number 5.
    EXPECT_EQ(Text(ticker, TICKER_INJURIES),
              kFirst + "Injuries" + kNext + "Alpha Player1 out 2 weeks with a broken hand");
}

// A regular season in phase 1 is needed as well as the month: December in phase 3 and an elite
// league in November show no standings.
TEST_F(Ticker, StandingsOnlyInNovemberAndDecember) {
    // A team's wins equal its index, so the order is known in advance: T28 has 28 wins and 56
    // points.
    for (int t = 0; t < 30; ++t)
        Standing(t, {.w = t});
    struct Case {
        int type, month, phase;
        bool standings;
    } cases[] = {
        {LEAGUE_SEASON, 10, 1, true},
        {LEAGUE_SEASON, 9, 1, false},
        {LEAGUE_SEASON, 11, 3, false},
        {LEAGUE_ELITE, 10, 1, false},
    };
    for (const Case& c : cases) {
        SeasonOn(c.type, 2003, c.month, 14, c.phase);
        CNewsTicker ticker;
        ticker.Build();
        std::set<int> kinds;
        for (int i = 0; i < ticker.SequenceLength(); ++i)
            kinds.insert(ticker.SequenceEntry(i));
        if (c.standings) {
            // With no news, two kinds are available and the sequence repeats them until it is
            // full.
            EXPECT_EQ(ticker.SequenceLength(), CNewsTicker::kSequence);
            EXPECT_EQ(kinds, (std::set<int>{TICKER_STANDINGS0, TICKER_STANDINGS1}));
            const std::string west = Text(ticker, TICKER_STANDINGS0);
            EXPECT_EQ(west.rfind(kFirst + "West" + kNext + "T28 56 points" + kNext, 0), 0u)
                << "the northwest leader first: " << west;
        } else {
            EXPECT_EQ(kinds.count(TICKER_STANDINGS0), 0u) << c.month << " " << c.phase;
        }
        // The league is closed and its team and player rows deleted, so that the next case can
        // open a season from the start.
        ASSERT_TRUE(LEAGUE_GetHolder()->CloseLeague());
        ASSERT_EQ(Sql("delete from 'AETL'\n"), 0u);
        ASSERT_EQ(Sql("delete from 'ALPL'\n"), 0u);
    }
}

// With a sequence length of 0 there is no entry to wrap to, so GetItemText must return before
// taking a modulo. It still empties the caller's old text, and it accepts a null buffer.
TEST_F(Ticker, AnEmptyTickerHasNoText) {
    CNewsTicker ticker;
    ticker.Build();
    EXPECT_EQ(ticker.SequenceLength(), 0);
    char out[16] = "old";
    EXPECT_FALSE(ticker.GetItemText(3, out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(ticker.GetItemText(0, nullptr));
}

TEST_F(Ticker, BothGroupsShareTheSequence) {
    for (int t = 0; t < 30; ++t)
        Standing(t, {.w = t});
    CLeagueSeason* season = SeasonOn(LEAGUE_SEASON, 2003, 10, 14, 1);
    season->News()->AddItem(Item(1, today - 1, {0, 1, 0, 3, 2}));
    season->News()->AddItem(Item(2, today, {1, 0, 2, 20, 3}));
    // A fixed seed makes the random choice of entries repeatable, so the test cannot pass on one
    // run and fail on another.
    RAND_Seed(7);
    CNewsTicker ticker;
    ticker.Build();
    // The four are yesterday's score, the injury and the two standings. Both groups must appear,
    // hence a count above 0 and below the full length.
    ASSERT_EQ(ticker.AvailableCount(), 4);
    int second = 0;
    for (int i = 0; i < ticker.SequenceLength(); ++i)
        second += ticker.SequenceEntry(i) == TICKER_STANDINGS0 ||
                  ticker.SequenceEntry(i) == TICKER_STANDINGS1;
    EXPECT_GT(second, 0);
    EXPECT_LT(second, ticker.SequenceLength());
    // Entry n is the text of sequence entry n modulo the length.
    char out[CNewsTicker::kTextSize];
    for (int n : {0, 1, ticker.SequenceLength() + 1}) {
        ASSERT_TRUE(ticker.GetItemText(n, out));
        EXPECT_EQ(out, Text(ticker, ticker.SequenceEntry(n % ticker.SequenceLength())));
    }
}

// The text carries a %s for which there is no argument. The number must be put in without handing
// the text to a printf-style call, which would read a missing argument, so %s comes out unchanged.
TEST_F(Ticker, UpgradePointsUseTheLocalizedFormatSafely) {
    SeasonOn(LEAGUE_FRANCHISE, 2004, 0, 10, 1);
    {
        CLeagueSettingsWriter settings;
        ASSERT_TRUE(settings.SetSetting(LEAGUE_SETTING_USERTEAM, 2));
    }
    // The 3 points go to the manager row of team 2, the user's team set just above.
    ASSERT_EQ(Sql("update 'ADMG' set 'ADMG'.'STPU' = %d4 where 'ADMG'.'XDNI' = %d4\n", 3, 2), 0u);
    CNewsTicker ticker;
    EXPECT_EQ(Text(ticker, TICKER_UPGRADEPOINTS), kFirst + "3 upgrade points %s left");
}
