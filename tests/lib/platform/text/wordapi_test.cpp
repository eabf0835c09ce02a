/*
 * Tests the game's string tables from the archive to the finished text. The fixture writes an
 * archive of 20 tables, four sets in five languages, and creates the word API over it. Tests then
 * put sets into slots, switch language or override, and look texts up by slot and index or by id.
 * Each text spells out its set, language and index, so an answer from the wrong table shows at
 * once. A lookup that finds nothing gives the WORDAPI_UNLOADED marker instead of null. The last
 * test covers upper-casing of names and needs no archive.
 */
#include "lib/platform/text/wordapi.h"

#include "../files/fileloc_fixture.h"
#include "strtabwrite/string_table_writer.h"

#include <cstring>
#include <string>

using strtabwrite::StringEntry;
using vivwrite::ArchiveWriter;

namespace {

// The position in SETS is the set number and the position in EXTS the language number; together
// they form member names such as "game.swe".
const char* const SETS[] = {"front", "game", "help", "plat"};
const char* const EXTS[] = {"eng", "swe", "ger", "fin", "fre"};
const char* const MONTHS[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};

// For example, text(1, 0, 4) is "game-eng-4".
std::string text(int set, int language, int i) {
    return std::string(SETS[set]) + "-" + EXTS[language] + "-" + std::to_string(i);
}

// Set s holds 72 texts with ids 1000 * s + i; the front set's texts 60..71
// are the month names. The help set is stored without the header (no ids).
std::vector<std::uint8_t> member(int set, int language) {
    std::vector<StringEntry> entries;
    std::vector<std::string> bare;
    for (int i = 0; i < 72; ++i) {
        std::string t = text(set, language, i);
        // Month texts depend on the language: English has real names, Swedish has "mswe0" for
        // January, so the date test can tell which table was read.
        if (set == 0 && i >= 60)
            t = language == 0 ? MONTHS[i - 60]
                              : std::string("m") + EXTS[language] + std::to_string(i - 60);
        entries.push_back({std::uint32_t(1000 * set + i), t});
        bare.push_back(t);
    }
    const auto bytes =
        set == 2 ? strtabwrite::bare_string_table(bare) : strtabwrite::string_table(entries);
    // The plat set is stored unpacked.
    return set == 3 ? bytes : strtabwrite::packed(bytes);
}

ArchiveWriter localarchive() {
    ArchiveWriter a;
    for (int set = 0; set < 4; ++set)
        for (int language = 0; language < 5; ++language)
            a.add(std::string(SETS[set]) + "." + EXTS[language], member(set, language));
    return a;
}

class WordApi : public FileLocFixture {
protected:
    // The archive has to be in place before Start and WORDAPI_create run.
    void SetUp() override {
        put(install, "FE/local.viv", localarchive());
        Start();
        WORDAPI_create();
    }
    void TearDown() override {
        WORDAPI_destroy();
        // Back to English, because several tests look up English texts without choosing a language
        // first.
        WORDAPI_setlanguage(0);
        WORDAPI_destroy();
        FileLocFixture::TearDown();
    }
    // Slot and set numbers differ for the last one: slot 2 gets set 3, and the help set stays out.
    // Lookups take the slot, ids follow the set.
    void loadthree() {
        WORDAPI_setslot(0, 0);
        WORDAPI_setslot(1, 1);
        WORDAPI_setslot(2, 3);
    }
};

} // namespace

TEST_F(WordApi, NothingLoadedReadsTheMarker) {
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(0, 0));
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstringbyid(1, 1000));
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_findstring(5));
    char out[32];
    // False tells that the text is missing, but the marker is still written to the buffer.
    EXPECT_FALSE(WORDAPI_copystring(5, out, sizeof out));
    EXPECT_STREQ(WORDAPI_UNLOADED, out);
    // This returns 0 for a missing text and 1 for one that is present, as the copy test below
    // shows.
    EXPECT_EQ(0, WORDAPI_isunloaded(5));
    EXPECT_EQ(int(std::strlen(WORDAPI_UNLOADED)), WORDAPI_length(5));
    // The arguments are slot and set. Slots run from 0 to 2 and sets from 0 to 3, so each call has
    // one value just out of range.
    EXPECT_EQ(-1, WORDAPI_loadset(3, 0));
    EXPECT_EQ(-1, WORDAPI_loadset(0, 4));
}

TEST_F(WordApi, EveryLanguageAnswersFromItsTables) {
    loadthree();
    for (int language : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(language);
        // The slots were filled before the loop, so switching language has to bring in the new
        // tables for all of them.
        WORDAPI_setlanguage(language);
        EXPECT_EQ(language, WORDAPI_getlanguage());
        EXPECT_EQ(text(0, language, 5), WORDAPI_getstring(0, 5));
        EXPECT_EQ(text(1, language, 7), WORDAPI_getstringbyid(1, 1007));
        EXPECT_EQ(text(3, language, 71), WORDAPI_getstring(2, 71));
        // By id through the slots in turn.
        EXPECT_EQ(text(1, language, 2), WORDAPI_findstring(1002));
        EXPECT_EQ(text(3, language, 3), WORDAPI_findstring(3003));
        EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_findstring(2002)); // the help set is not loaded
        // Missing texts.
        EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(0, 72));
        EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(0, -1));
        // Id 1005 exists in slot 1, but a lookup with a slot does not search the others.
        EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstringbyid(0, 1005));
        EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(3, 0));
    }
    // Loading and switching languages must not leave the archive held; only WORDAPI_holdarchive
    // does that.
    EXPECT_EQ(0, WORDAPI_get()->archiveheld);
}

TEST_F(WordApi, OverridesPickTheTables) {
    loadthree();
    WORDAPI_setlanguage(2);
    EXPECT_EQ(2, WORDAPI_getoverride());
    // An override only chooses which language's tables are read and loads none, so every lookup
    // misses until it points back to a loaded language.
    WORDAPI_setoverride(4); // French tables are not loaded in this mode
    EXPECT_EQ(4, WORDAPI_getoverride());
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(0, 1));
    // An override out of range changes nothing, whereas WORDAPI_setlanguage below turns such a
    // value into 0.
    WORDAPI_setoverride(9); // ignored
    EXPECT_EQ(4, WORDAPI_getoverride());
    WORDAPI_setoverride(2);
    EXPECT_EQ(text(0, 2, 1), WORDAPI_getstring(0, 1));
    WORDAPI_reload();
    EXPECT_EQ(text(0, 2, 1), WORDAPI_getstring(0, 1));
    // Out of range selects English; 5 has no tables of its own.
    WORDAPI_setlanguage(7);
    EXPECT_EQ(0, WORDAPI_getlanguage());
    EXPECT_EQ(text(0, 0, 1), WORDAPI_getstring(0, 1));
    WORDAPI_setlanguage(5);
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(0, 1));
}

TEST_F(WordApi, ASetWithoutHeaderHasNoIds) {
    WORDAPI_setslot(2, 2);
    // Without a header, texts can be reached by index but not by id.
    EXPECT_EQ(text(2, 0, 0), WORDAPI_getstring(2, 0));
    EXPECT_EQ(text(2, 0, 71), WORDAPI_getstring(2, 71));
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(2, 72)); // past the offsets table
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstringbyid(2, 2000));
}

TEST_F(WordApi, HeldArchiveServesSlotChanges) {
    // While held, the archive serves later slot changes. Releasing it keeps the tables already
    // loaded; WORDAPI_freeall is what drops them.
    ASSERT_TRUE(WORDAPI_holdarchive());
    EXPECT_EQ(1, WORDAPI_get()->archiveheld);
    WORDAPI_setslot(0, 1);
    EXPECT_EQ(text(1, 0, 3), WORDAPI_getstring(0, 3));
    WORDAPI_releasearchive();
    EXPECT_EQ(0, WORDAPI_get()->archiveheld);
    EXPECT_EQ(text(1, 0, 3), WORDAPI_getstring(0, 3)); // tables stay
    WORDAPI_freeall();
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(0, 3));
}

TEST_F(WordApi, CopiesAndWideCopies) {
    loadthree();
    char out[8];
    // A cut copy still counts as success: seven of ten characters fit here. Callers that need the
    // whole text compare with WORDAPI_length, which gives the full 10.
    EXPECT_TRUE(WORDAPI_copystring(1004, out, sizeof out));
    EXPECT_STREQ("game-en", out);
    EXPECT_EQ(10, WORDAPI_length(1004));
    EXPECT_EQ(1, WORDAPI_isunloaded(1004));
    char16_t wide[32];
    EXPECT_TRUE(WORDAPI_copywide(1004, wide, 32));
    EXPECT_EQ(std::u16string(u"game-eng-4"), std::u16string(wide));
    EXPECT_FALSE(WORDAPI_copywide(99, wide, 32));
}

TEST_F(WordApi, Dates) {
    // Needed for the month names, which are texts 60 to 71 of the front set in slot 0.
    loadthree();
    char out[64];
    // Months count from 0, days from 1.
    WORDAPI_formatdate(out, sizeof out, 2004, 0, 5);
    EXPECT_STREQ("January 5, 2004", out);
    // Day numbers read as the platform calendar makes them.
    WORDAPI_formatdaynumber(out, sizeof out, 37985);
    EXPECT_STREQ("January 1, 2004", out);
    WORDAPI_formatdaynumber(out, sizeof out, 58);
    EXPECT_STREQ("February 29, 1900", out);
    WORDAPI_formatdaynumber(out, sizeof out, 365);
    EXPECT_STREQ("January 1, 1901", out);
    WORDAPI_formatdaynumber(out, sizeof out, 364);
    EXPECT_STREQ("December 31, 1900", out);
    struct Case {
        int language;
        const char* expected;
    };
    // Order and punctuation change with the language as well as the month name.
    const Case cases[] = {
        {1, "5 mswe0 2004"}, {2, "5. mger0 2004"}, {3, "5. mfin0, 2004"}, {4, "5 mfre0 2004"}};
    for (const Case& c : cases) {
        WORDAPI_setlanguage(c.language);
        WORDAPI_formatdate(out, sizeof out, 2004, 0, 5);
        EXPECT_STREQ(c.expected, out);
    }
    // Month 12 leads to text 72, one past the last, so the marker takes the place of the name. The
    // day comes first because the loop left the language at French.
    WORDAPI_formatdate(out, sizeof out, 2004, 12, 5); // no such month
    EXPECT_STREQ("5 UNLOADED! WAGD! 2004", out);
}

TEST_F(WordApi, DamagedTablesAreRefused) {
    std::vector<std::uint8_t> huge = strtabwrite::string_table({{1, "a"}, {2, "b"}});
    huge[4] = 0xFF; // count far past the member
    std::vector<std::uint8_t> outside = strtabwrite::string_table({{1, "a"}, {2, "b"}});
    outside[16 + 8 + 4] = 0xF0; // second offset past the end
    std::vector<std::uint8_t> bare = strtabwrite::bare_string_table({"x", "y"});
    bare[0] = 0xFF; // the first offset (and end of the table) past the end
    ArchiveWriter a;
    a.add("front.eng", strtabwrite::packed(huge));
    a.add("game.eng", outside);
    a.add("help.eng", bare);
    std::vector<std::uint8_t> cut = strtabwrite::packed(strtabwrite::string_table({{1, "a"}}));
    cut.resize(cut.size() - 2);
    a.add("plat.eng", cut);
    // Replaces the archive from SetUp. No slot has been filled yet, so the tables below come from
    // the damaged one.
    put(install, "FE/local.viv", a);
    WORDAPI_setslot(0, 0);
    WORDAPI_setslot(1, 1);
    WORDAPI_setslot(2, 2);
    // A count that cannot fit costs the whole table, while a single bad offset, as in slot 1,
    // costs only its own text.
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(0, 0));
    EXPECT_STREQ("a", WORDAPI_getstring(1, 0));
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(1, 1));
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstringbyid(1, 2));
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(2, 0));
    EXPECT_STREQ("y", WORDAPI_getstring(2, 1));
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(2, 2)); // reads text bytes as an offset
    // The packed data of this member lacks its last two bytes, so nothing of it can be used.
    WORDAPI_setslot(2, 3);
    EXPECT_STREQ(WORDAPI_UNLOADED, WORDAPI_getstring(2, 0));
}

TEST(WordApiNames, UpperCasing) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Mac, Mc, Le and La keep their small letters only when a capital follows: "McKay" gives
    // "McKAY", "Mckay" gives "MCKAY". A doubled percent sign shrinks to one.
    const Case cases[] = {
        {"macdonald", "MACDONALD"},
        {"MacDonald", "MacDONALD"},
        {"McKay", "McKAY"},
        {"Mckay", "MCKAY"},
        {"LeBlanc", "LeBLANC"},
        {"LaFontaine smith", "LaFONTAINE SMITH"},
        {"jean MacLean", "JEAN MacLEAN"},
        {"100%% sure", "100% SURE"},
        {"\xE9t\xE9 \xFC\xF6", "ETE \xDC\xD6"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        // The version that works in place and the copying one must agree on every case.
        WORDAPI_uppername(buf);
        EXPECT_STREQ(c.out, buf) << c.in;
        char copy[64];
        WORDAPI_copyuppername(copy, sizeof copy, c.in);
        EXPECT_STREQ(c.out, copy) << c.in;
    }
    // Room for four letters and the terminator.
    char small[5];
    WORDAPI_copyuppername(small, sizeof small, "gretzky");
    EXPECT_STREQ("GRET", small);
    // Some accented letters fall back to the plain capital (0xE0 to 'A'), others keep their accent
    // (0xE4 to 0xC4), and 0xE1 and 0xFF come back unchanged.
    const int table[][2] = {{'a', 'A'},  {'z', 'Z'},   {'A', 'A'},   {0x80, 'C'},  {0xE0, 'A'},
                            {0xE2, 'A'}, {0xE4, 0xC4}, {0xE5, 0xC5}, {0xE7, 0xC7}, {0xE8, 'E'},
                            {0xEB, 'E'}, {0xEE, 'I'},  {0xEF, 'I'},  {0xF4, 'O'},  {0xF6, 0xD6},
                            {0xF9, 'U'}, {0xFB, 'U'},  {0xFC, 0xDC}, {0xE1, 0xE1}, {0xFF, 0xFF}};
    for (const auto& t : table)
        EXPECT_EQ(t[1], WORDAPI_uppercasechar(t[0])) << t[0];
    // Rejected characters come back as 0; the forward slash passes as it is.
    EXPECT_EQ(0, WORDAPI_filterpathchar('\\'));
    EXPECT_EQ(0, WORDAPI_filterpathchar('|'));
    EXPECT_EQ('/', WORDAPI_filterpathchar('/'));
}
