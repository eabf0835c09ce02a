/*
 * Checks the text formatters for units, dates, numbers, money and news sentences in each language.
 * The fixture writes small string files and a small league, and a test then loads one language at
 * a time; the loaded language is global and decides the words, separators and word order of the
 * calls that follow. The results go into one shared buffer, which is compared with the expected
 * text before the next call overwrites it.
 */
#include "cmn/leaguelogic/leaguetext.h"

#include "strings_fixture.h"
#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The values index the text sets below and are also the numbers given to Load, so their order
// matters. LONGEST is a test language without texts of its own.
enum { ENG, SWE, GER, FIN, FRE, LONGEST };

class LeagueText : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        leaguestrings::Texts texts;
        texts.common = {{"SHORT_POUNDS", "lbs"}, {"SHORT_KILO", "kg"}, {"SHORT_METER", "m"}};
        // The month names are left out for some languages on purpose: a word that is not found is
        // shown by its key, as in 12 OCTOBER 2003 for Swedish.
        texts.byLanguage[ENG] = {{"OCTOBER", "October"}, {"MARCH", "March"}};
        texts.byLanguage[GER] = {{"OCTOBER", "Oktober"}};
        texts.byLanguage[FRE] = {{"MARCH", "mars"}};
        // Needs the install folder made by the base SetUp, so it cannot come before that call.
        leaguestrings::Write(install.path(), texts);
        gamedbwrite::LeagueDbSize z;
        z.teams = 2;
        z.scheduleGames = 0;
        Start(z);
    }
    void TearDown() override {
        // The string tables are global. They are unloaded after each test, because the first test
        // below expects none to be loaded.
        leaguestrings::Unload();
        LeagueTestDb::TearDown();
    }
    char out[256];
};

TextTradeItem Player(const char* name) {
    TextTradeItem item{};
    item.kind = TEXT_TRADEPLAYER;
    std::snprintf(item.name, sizeof item.name, "%s", name);
    return item;
}

TextTradeItem Pick(int kind, int year) {
    TextTradeItem item{};
    // For a pick the kind is the round counted from 0: kind 1 gives a 2nd round pick.
    item.kind = kind;
    item.year = year;
    return item;
}

} // namespace

TEST_F(LeagueText, NothingIsWrittenWithoutTheStringTables) {
    // Old text is planted to show that a formatter without strings empties the buffer and does not
    // leave it as it was.
    std::strcpy(out, "old");
    TEXT_FormatWeight(out, sizeof out, 180);
    EXPECT_STREQ(out, "");
    TEXT_FormatNewsSentence(out, sizeof out, "A", "B", 1, 2);
    EXPECT_STREQ(out, "");
}

TEST_F(LeagueText, UnitsAndDatesFollowTheLanguage) {
    // 180 pounds are 81.65 kilograms, shown as 81,6, and 72 inches are 1.829 metres, shown as
    // 1,83. English keeps pounds and feet and puts the month first.
    struct Case {
        int language;
        const char* weight; // 180 pounds
        const char* height; // 72 inches, in feet
        const char* date;   // 12 October 2003
        const char* longDate;
    } cases[] = {
        {ENG, "180 lbs", "6' 0\"", "10/12/2003", "October 12, 2003"},
        {SWE, "81,6 kg", "1,83 m", "12/10/2003", "12 OCTOBER 2003"},
        {GER, "81,6 kg", "1,83 m", "12.10.2003", "12. Oktober 2003"},
        {FIN, "81,6 kg", "1,83 m", "12/10/2003", "12. OCTOBER, 2003"},
        {FRE, "81,6 kg", "1,83 m", "12/10/2003", "12 OCTOBER 2003"},
        // The test language has no string set: every word shows its name.
        {LONGEST, "81,6 SHORT_KILO", "1,83 SHORT_METER", "12.10.2003", "12. OCTOBER 2003"},
    };
    for (const Case& c : cases) {
        leaguestrings::Load(c.language);
        TEXT_FormatWeight(out, sizeof out, 180);
        EXPECT_STREQ(out, c.weight) << c.language;
        TEXT_FormatHeight(out, sizeof out, 72, true);
        EXPECT_STREQ(out, c.height) << c.language;
        // Month and day count from 0, so 9 and 11 mean 12 October.
        TEXT_FormatDate(out, sizeof out, 2003, 9, 11);
        EXPECT_STREQ(out, c.date) << c.language;
        TEXT_FormatLongDate(out, sizeof out, 2003, 9, 11);
        EXPECT_STREQ(out, c.longDate) << c.language << " (a missing month shows its name)";
    }
    leaguestrings::Load(ENG);
    // With the last argument false, English gives the height in inches alone and does not split it
    // into feet.
    TEXT_FormatHeight(out, sizeof out, 72, false);
    EXPECT_STREQ(out, "72\"");
    leaguestrings::Load(FRE);
    // The first day of a month has its own form in French, 1er, where other days are plain
    // numbers.
    TEXT_FormatLongDate(out, sizeof out, 2004, 2, 0);
    EXPECT_STREQ(out, "1er mars 2004");
    // Months run from 0 to 11, so 12 is the first value past the year.
    TEXT_FormatLongDate(out, sizeof out, 2004, 12, 0);
    EXPECT_STREQ(out, "") << "a month outside the year";
}

TEST_F(LeagueText, NumbersAndMoneyGroupByLanguage) {
    // Each language has its own habits: English does not group, Swedish groups with spaces and
    // German with points. French puts the sign last and groups the short form but not the whole
    // amount. The percentage keeps a decimal point in all four, and French adds a space before its
    // sign.
    struct Case {
        int language;
        const char* million; // 1,500,000
        const char* small;   // 75,000
        const char* whole;   // 1,234,567 whole
        const char* percent; // 12.345 with 1 decimal
    } cases[] = {
        {ENG, "$1.5 M", "$75000", "1234567", "12.3%"},
        {SWE, "$1,5 M", "$75 000", "1 234 567", "12.3%"},
        {GER, "$1,5 M", "$75.000", "1.234.567", "12.3%"},
        {FRE, "1,5 M$", "75 000$", "1234567$", "12.3 %"},
    };
    for (const Case& c : cases) {
        leaguestrings::Load(c.language);
        TEXT_FormatMoney(out, sizeof out, 1500000, false);
        EXPECT_STREQ(out, c.million) << c.language;
        TEXT_FormatMoney(out, sizeof out, 75000, false);
        EXPECT_STREQ(out, c.small) << c.language;
        TEXT_FormatMoney(out, sizeof out, 1234567, true);
        EXPECT_STREQ(out, c.whole) << c.language;
        TEXT_FormatPercent(out, sizeof out, 12.345f, 1);
        EXPECT_STREQ(out, c.percent) << c.language;
    }
    leaguestrings::Load(ENG);
    // Three decimals are asked for, but zeros at the end are dropped, and so is the separator when
    // no decimals remain, as in 3 below. The true asks for a decimal comma even though English is
    // loaded.
    TEXT_FormatNumber(out, sizeof out, 2.50f, true, 3);
    EXPECT_STREQ(out, "2,5");
    TEXT_FormatNumber(out, sizeof out, 3.0f, true, 2);
    EXPECT_STREQ(out, "3");
    char text[16] = "1234.5";
    // The first character separates groups and the second replaces the decimal point.
    TEXT_GroupDigits(text, sizeof text, ' ', ',');
    EXPECT_STREQ(text, "1234,5") << "four digits are not grouped";
    char tight[8] = "1234567";
    // The full result, 1.234.567, needs 10 bytes with its closing zero. The buffer has 8, so seven
    // characters are kept.
    TEXT_GroupDigits(tight, sizeof tight, '.', ',');
    EXPECT_STREQ(tight, "1.234.5") << "cut to the buffer";
    // Room for four digits and the closing zero, so 123456 loses its last two digits.
    char small[5];
    TEXT_FormatInteger(small, sizeof small, 123456);
    EXPECT_STREQ(small, "1234") << "a number never overruns its field";
}

TEST_F(LeagueText, NewsSentencesInEachLanguage) {
    // Three items on one side show both joints of a list, a comma and then the word for and; the
    // single item on the other side needs neither.
    const TextTradeItem a[] = {Player("Smith"), Pick(1, 2005), Player("Jones")};
    const TextTradeItem b[] = {Pick(0, 2004)};
    // The accented letters are single bytes written as hex escapes. The French trade text is split
    // after its first one, because the c that follows is itself a hex digit and would be read as
    // part of the escape. In the game line English names the second team first, the others keep
    // the order of the arguments.
    struct Case {
        int language;
        const char* game;
        const char* trade;
        const char* signing;
        const char* injury;
        const char* standings;
    } cases[] = {
        {ENG, "BBB 2 @ AAA 3",
         "AAA trades Smith, 2005 2nd round pick and Jones to BBB for 2004 "
         "1st round pick",
         "AAA sign Smith to 2 year contract", "AAA Smith out 2 weeks with a knee", "AAA 40 points"},
        {SWE, "AAA 3 - BBB 2",
         "AAA byter Smith, 2005 2:a rundans val och Jones med BBB f\xF6r 2004 1:a rundans val",
         "AAA v\xE4rvar Smith p\xE5 2 \xE5r", "AAA Smith borta 2 veckor med a knee",
         "AAA 40 po\xE4ng"},
        {GER, "AAA 3 - BBB 2",
         "AAA transferiert Smith, den 2. Runden-Pick 2005 und Jones zu BBB und erh\xE4lt den 1. "
         "Runden-Pick 2004",
         "AAA verpflichtet Smith f\xFCr 2 Jahre", "Smith von AAA muss 2 Wochen aussetzen (a knee)",
         "AAA 40 Punkte"},
        {FIN, "AAA 3 - BBB 2",
         "AAA treidaa: Smith, 2. kierroksen valinta vuonna 2005 ja Jones joukkueelle BBB ja saa: "
         "1. kierroksen valinta vuonna 2004",
         "AAA ja Smith tekiv\xE4t 2:n vuoden sopimuksen", "AAA Smith poissa 2 viikkoa, a knee",
         "AAA 40 pistett\xE4"},
        {FRE, "AAA 3 - BBB 2",
         "AAA \xE9"
         "change Smith, .2e choix de tour 2005 et Jones contre .1er choix de tour 2004 "
         "de BBB",
         "Smith 2 ans \xE0 AAA", "Smith (AAA) indisponible 2 semaines suite \xE0 a knee",
         "AAA 40 points"},
    };
    for (const Case& c : cases) {
        leaguestrings::Load(c.language);
        TEXT_FormatNewsSentence(out, sizeof out, "AAA", "BBB", 3, 2);
        EXPECT_STREQ(out, c.game) << c.language;
        // Each count goes with the array after it and has to match its length, 3 for a and 1 for
        // b.
        TEXT_FormatTradeSentence(out, sizeof out, "AAA", 3, a, "BBB", 1, b);
        EXPECT_STREQ(out, c.trade) << c.language;
        TEXT_FormatTransferSentence(out, sizeof out, "AAA", "Smith", 2);
        EXPECT_STREQ(out, c.signing) << c.language;
        // The injury is given in days and told in whole weeks, rounded up: 10 days become 2 weeks,
        // and 3 days further down become 1 week.
        TEXT_FormatInjurySentence(out, sizeof out, "Smith", "AAA", "a knee", 10);
        EXPECT_STREQ(out, c.injury) << c.language;
        TEXT_FormatStandingsEntry(out, sizeof out, "AAA", 40);
        EXPECT_STREQ(out, c.standings) << c.language;
    }
    leaguestrings::Load(ENG);
    TEXT_FormatNewsSentence(out, sizeof out, "AAA", "BBB", -1, -1);
    EXPECT_STREQ(out, "BBB @ AAA") << "today's games have no scores";
    TEXT_FormatInjurySentence(out, sizeof out, "Smith", "AAA", "a cut", 3);
    EXPECT_STREQ(out, "AAA Smith out 1 week with a cut");
    // Zero years is still in range, so the frame is written, but no contract length follows it.
    TEXT_FormatTransferSentence(out, sizeof out, "AAA", "Smith", 0);
    EXPECT_STREQ(out, "AAA sign Smith to ");
    TEXT_FormatTransferSentence(out, sizeof out, "AAA", "Smith", 7);
    EXPECT_STREQ(out, "") << "contracts run 0 to 6 years";
    // The place counts from 0 and is printed from 1.
    TEXT_FormatDraftOrderEntry(out, sizeof out, "AAA", 0);
    EXPECT_STREQ(out, "1. AAA");
    TEXT_FormatDraftPickEntry(out, sizeof out, "Smith", "AAA", "C");
    EXPECT_STREQ(out, "Smith C AAA");
    leaguestrings::Load(LONGEST);
    TEXT_FormatTradeSentence(out, sizeof out, "AAA", 3, a, "BBB", 1, b);
    EXPECT_STREQ(out, "") << "no frame for the test language";
    // Unlike the trade, a game result needs no words, so the test language gets the same form as
    // the languages other than English.
    TEXT_FormatNewsSentence(out, sizeof out, "AAA", "BBB", 3, 2);
    EXPECT_STREQ(out, "AAA 3 - BBB 2");
}

TEST_F(LeagueText, SeriesSentences) {
    // The wins belong to AAA and BBB in that order. The bracket names the team that is ahead and
    // puts its wins first, so 1 and 4 read BBB wins series 4 - 1. In that finished English case
    // the winner also moves to the front of the line.
    struct Case {
        int language, winsA, winsB;
        bool finished;
        const char* text;
    } cases[] = {
        {ENG, 2, 2, false, "AAA 2 @ BBB 2 (series tied 2 - 2)"},
        {ENG, 3, 1, false, "AAA 3 @ BBB 1 (AAA leads series 3 - 1)"},
        {ENG, 1, 4, true, "BBB 4 @ AAA 1 (BBB wins series 4 - 1)"},
        {SWE, 2, 2, false, "AAA - BBB  2 2 (serien oavjord 2 - 2)"},
        {GER, 3, 1, false, "AAA 3 - BBB 1 (AAA f\xFChrt in Playoffs 3 - 1)"},
        {FIN, 4, 1, true, "AAA - BBB  4 1 (AAA voittaa sarjan 4 - 1)"},
        {FRE, 2, 2, false, "AAA - BBB\xA0: 2 - 2 (\xE9galit\xE9 2 - 2)"},
        {FRE, 4, 3, true, "AAA - BBB\xA0: 4 - 3 (AAA s'impose 4 - 3)"},
        {LONGEST, 4, 3, true, ""},
    };
    for (const Case& c : cases) {
        leaguestrings::Load(c.language);
        // The finished flag chooses between the wording for a lead and for a won series; the wins
        // alone do not decide it. The test language has no such wording and gets an empty text.
        TEXT_FormatSeriesSentence(out, sizeof out, "AAA", c.winsA, "BBB", c.winsB, c.finished);
        EXPECT_STREQ(out, c.text) << c.language << " " << c.winsA << "-" << c.winsB;
    }
}
