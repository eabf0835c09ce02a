// Team texts of the shared automation routines: national and all-star teams
// by their localized names, user-made teams as they are called, and the
// draft-pick label from a format the word table supplies.
#include "cmn/automation/comutil.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leagueteaminforeader.h"

#include "installed.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Stock team 29 is Canada (art id 40); the word table knows its full name
// and abbreviation, and the short name of the eastern all-stars.
class ComTeamText : public Installed {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can count on language 0,
    // a loaded word table and the two patched rows.
    void SetUp() override {
        Installed::SetUp();
        sys::Variant english = sys::Variant::Int(0);
        ASSERT_EQ(sys::dispatch_call(control, "ActiveLanguage", sys::InvokeKind::PropertyPut,
                                     &english, 1),
                  sys::S_OK);
        ASSERT_EQ(localized(0, 0, 0), u"front-eng-0") << "the word table is loaded";
        // The arguments fill the format from left to right: 40 goes into the art id column, 29
        // picks the row.
        ASSERT_EQ(Sql("update 'AETS' set 'AETS'.'_TRA' = %d4 where 'AETS'.'XDNI' = %d4\n", 40, 29),
                  0u);
        // The stored texts differ from the table's "Kanada eng" and "KAN", so each result shows
        // whether it was localized or read straight from the record.
        char name[] = "CANADA", abbreviation[] = "CAN";
        ASSERT_EQ(Sql("update 'AETS' set 'AETS'.'EMNS' = %s and 'AETS'.'RBBA' = %s where "
                      "'AETS'.'XDNI' = %d4\n",
                      name, abbreviation, 29),
                  0u);
    }
};

TEST_F(ComTeamText, NationalAndAllStarTeamsShowTheirLocalizedNames) {
    CLeagueTeamInfoReader reader;
    char out[64];
    COMTEXT_TeamName(29, out, sizeof out, reader, true);
    EXPECT_STREQ(out, "Kanada eng");
    COMTEXT_TeamName(29, out, sizeof out, reader, false);
    EXPECT_STREQ(out, "Kanada eng") << "from art id 34 the full name either way";
    // Team 5 has distinct stored texts, so the flag shows here: true asks for the full name, false
    // for the short one.
    COMTEXT_TeamName(5, out, sizeof out, reader, false);
    EXPECT_STREQ(out, "Club 5");
    COMTEXT_TeamName(5, out, sizeof out, reader, true);
    EXPECT_STREQ(out, "Team 5");
    // The buffer still holds "Team 5" from the call before, so an empty result proves that a
    // missing team clears it.
    COMTEXT_TeamName(99, out, sizeof out, reader, true);
    EXPECT_STREQ(out, "") << "no such team";
    COMTEXT_TeamAbbreviation(29, out, sizeof out, reader);
    EXPECT_STREQ(out, "KAN");
    COMTEXT_TeamAbbreviation(5, out, sizeof out, reader);
    EXPECT_STREQ(out, "T5") << "no text for its key";

    // Art id 30 lies below 34, so the flag still chooses which name serves as the key: "East" has
    // a text, "All-Stars East" has none and comes back unchanged.
    CLeagueTeamRecord team{};
    std::strcpy(team.fullName, "All-Stars East");
    std::strcpy(team.shortName, "East");
    team.artId = 30;
    COMTEXT_TeamNameOfRecord(out, sizeof out, team, false);
    EXPECT_STREQ(out, "Ost eng");
    COMTEXT_TeamNameOfRecord(out, sizeof out, team, true);
    EXPECT_STREQ(out, "All-Stars East") << "no text for the full key";
    team.custom = 1;
    COMTEXT_TeamNameOfRecord(out, sizeof out, team, false);
    EXPECT_STREQ(out, "East") << "a user-made team keeps its name";
    char tiny[4];
    // Without the reset the record would still count as user-made and give "East". Four bytes hold
    // "Ost" and the terminator.
    team.custom = 0;
    COMTEXT_TeamNameOfRecord(tiny, sizeof tiny, team, false);
    EXPECT_STREQ(tiny, "Ost") << "cut to the room";

    // The first three rows share a name and differ in art id, so the name alone does not decide.
    // When nothing is replaced, the name itself is still copied out.
    const struct {
        const char* name;
        std::int32_t art;
        bool replaced;
        const char* text;
    } cases[] = {{"CANADA", 40, true, "Kanada eng"},
                 {"CANADA", 54, false, "CANADA"},
                 {"CANADA", 12, false, "CANADA"},
                 {"SWEDEN", 40, false, "SWEDEN"}};
    for (const auto& c : cases) {
        EXPECT_EQ(COMTEXT_LocalizeTeamName(out, sizeof out, c.name, c.art, true), c.replaced)
            << c.name << " " << c.art;
        EXPECT_STREQ(out, c.text);
    }
    COMTEXT_LocalizeTeamAbbreviation("CAN", out, sizeof out);
    EXPECT_STREQ(out, "KAN");

    // The pages' team list shows the display names.
    sys::Bstr list = nullptr;
    // The list is copied before it is freed, and the search looks for one "id,name" item because
    // other teams are listed too.
    ASSERT_EQ(COMLIST_TeamList(0, &list, true, false, false, -1), sys::S_OK);
    const std::u16string text(list, sys::bstr_length(list));
    sys::bstr_free(list);
    EXPECT_NE(text.find(u"29,Kanada eng"), std::u16string::npos);
}

TEST_F(ComTeamText, TheDraftPickLabelFillsOnlyTheFormatsTextAndNumber) {
    char out[64];
    // The table's format also contains %x and %s, which must come out untouched since no arguments
    // exist for them.
    COMTEXT_DraftPickLabel(29, 2, out, sizeof out);
    EXPECT_STREQ(out, "CAN pick 3 of %x %s") << "the abbreviation as stored, round 2 is the third";
    char tiny[6];
    // Six bytes hold five characters and the terminator, so the label ends inside the word "pick".
    COMTEXT_DraftPickLabel(5, 0, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "T5 pi");
}

} // namespace
