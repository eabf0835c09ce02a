// The shared automation routines: texts to and from the pages, lists, page
// objects by name, and the small tables and packings.
#include "cmn/automation/comutil.h"
#include "lib/platform/text/wordapi.h"
#include "support/page_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Takes the length from the string's own count instead of looking for a terminator, so a wrong
// length fails the comparison too.
std::u16string wide(const char16_t* text) {
    return std::u16string(text ? text : u"", sys::bstr_length(text));
}

// The caller owns the result and must hand it to sys::bstr_free.
sys::Bstr bstr(const std::u16string& text) {
    return sys::bstr_alloc(text.data(), std::uint32_t(text.size()));
}

TEST(ComText, PageTextsAndTheLeagueBytesConvertBothWays) {
    // Windows-1252 bytes: euro sign, e acute, sharp s and a hole of the code page.
    sys::Bstr holder = nullptr;
    // The holder starts null and is passed by address, since appending may have to allocate a new
    // string. A null text succeeds and adds nothing. Byte 0x80 becomes U+20AC, while 0x81, which
    // has no character, becomes U+0081 so that it can be turned back.
    ASSERT_EQ(COMBSTR_AppendText(&holder, "\x80 caf\xE9"), sys::S_OK);
    ASSERT_EQ(COMBSTR_AppendText(&holder, nullptr), sys::S_OK);
    ASSERT_EQ(COMBSTR_AppendText(&holder, " \xDF\x81"), sys::S_OK);
    EXPECT_EQ(wide(holder), u"\u20AC caf\u00E9 \u00DF\u0081");
    EXPECT_EQ(COMBSTR_ToText(holder), "\x80 caf\xE9 \xDF\x81") << "the way back";
    sys::bstr_free(holder);

    // U+0080 has no byte of its own because 0x80 already stands for the euro sign, so it turns
    // into a question mark just like the Chinese character.
    sys::Bstr foreign = bstr(u"\u4E2D\u0080x");
    EXPECT_EQ(COMBSTR_ToText(foreign), "??x") << "what the code page lacks";
    sys::bstr_free(foreign);
    EXPECT_EQ(COMBSTR_ToText(nullptr), "");

    sys::Bstr name = bstr(u"Maximilian-Alexander");
    char field[8];
    // The filler makes a missing terminator visible: eight bytes must end up as seven characters
    // and a zero.
    std::memset(field, 'z', sizeof field);
    COMBSTR_ToField(name, field, sizeof field);
    EXPECT_STREQ(field, "Maximil") << "cut to the field, ended";
    sys::bstr_free(name);

    // The variant owns the text it is given, which is why the test never frees it: setting the
    // number does so.
    sys::Variant v;
    COMVARIANT_SetText(&v, "Notfound");
    EXPECT_EQ(wide(v.text), u"Notfound");
    COMVARIANT_SetInt(&v, 7); // frees the text
    EXPECT_EQ(v.type, sys::Variant::I4);
    std::int32_t n = 0;
    // The whole text must be a number that fits 32 bits: "4x" fails on its tail, 99999999999 on
    // its size. The value is compared only after success, since n is not reset between cases.
    struct Case {
        const char16_t* text;
        bool ok;
        std::int32_t value;
    } cases[] = {{u"42", true, 42},
                 {u"-3", true, -3},
                 {u"", false, 0},
                 {u"4x", false, 0},
                 {u"99999999999", false, 0}};
    for (const Case& c : cases) {
        sys::Bstr b = bstr(c.text);
        EXPECT_EQ(COMVARIANT_ToInt(sys::Variant::Text(b), &n), c.ok) << int(c.text[0]);
        if (c.ok) {
            EXPECT_EQ(n, c.value);
        }
        sys::bstr_free(b);
    }
}

TEST(ComText, ListsTruncationAndSharpS) {
    // Each item is written as "index,text", and the last argument decides whether a comma follows.
    // The second item passes false, so "tail" runs straight into "800 x 600".
    sys::Bstr list = nullptr;
    COMLIST_AddItem("640 x 480", 0, &list, true);
    COMLIST_AddItem("800 x 600", 1, &list, false);
    COMLIST_AddText("tail", &list, true);
    EXPECT_EQ(wide(list), u"0,640 x 480,1,800 x 600tail,");
    sys::bstr_free(list);

    char text[] = "abcdef";
    // The length counts the terminator: 7 leaves the six letters whole, 6 keeps five of them. A
    // null text must simply be accepted.
    COMTEXT_Truncate(text, 7);
    EXPECT_STREQ(text, "abcdef") << "shorter than the length";
    COMTEXT_Truncate(text, 6);
    EXPECT_STREQ(text, "abcde");
    COMTEXT_Truncate(nullptr, 3);

    // The language is shared state, so it is put back at the end. The checks between are EXPECTs,
    // which do not leave the test early and skip that step.
    const int language = WORDAPI_getlanguage();
    char out[8];
    WORDAPI_setlanguage(2);
    // The literal is split because the "e" would otherwise be read as part of the hex escape. The
    // result counts the terminator: "StraSSe" has seven letters and gives 8, the unexpanded word
    // gives 7. An empty text gives 0, not 1.
    EXPECT_EQ(COMTEXT_ExpandSharpS("Stra\xDF"
                                   "e",
                                   out, sizeof out),
              8u);
    EXPECT_STREQ(out, "StraSSe") << "German doubles it";
    EXPECT_EQ(COMTEXT_ExpandSharpS("\xDF\xDF\xDF\xDF\xDF", out, 4), 4u) << "limit holds";
    EXPECT_EQ(COMTEXT_ExpandSharpS("", out, sizeof out), 0u);
    WORDAPI_setlanguage(0);
    EXPECT_EQ(COMTEXT_ExpandSharpS("Stra\xDF"
                                   "e",
                                   out, sizeof out),
              7u);
    EXPECT_STREQ(out, "Stra\xDF"
                      "e");
    WORDAPI_setlanguage(language);
}

TEST(ComTables, SmallTables) {
    // Months count from 0, so 1 is February and 11 is December. 2000 is a leap year because 400
    // divides it, 1900 is not; months -1 and 12 give -1.
    struct Day {
        std::int32_t year, month, days;
    } days[] = {{2000, 1, 29},  {2004, 1, 29}, {1900, 1, 28}, {2003, 1, 28},  {2003, 12, -1},
                {2003, -1, -1}, {2003, 3, 30}, {2003, 8, 30}, {2003, 11, 31}, {2003, 0, 31}};
    for (const Day& d : days)
        EXPECT_EQ(COMDATE_DaysInMonth(d.year, d.month), d.days) << d.year << "/" << d.month;

    // Rows: filter; columns: position codes 0..4.
    const bool fits[4][5] = {{1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}};
    // Filter 1 takes codes 0 to 2, filter 0 adds code 3, and filters 2 and 3 take one code each.
    // Filter 4 is past the end and refuses code 0.
    for (int f = 0; f < 4; ++f)
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ(COMPOS_FitsFilter(p, f), fits[f][p]) << f << "/" << p;
    EXPECT_FALSE(COMPOS_FitsFilter(0, 4));

    // Codes past the end give -1 for positions but 0 for attributes. For the Boolean text any
    // nonzero value, even -4, counts as true. The first argument of the attribute call picks the
    // table: 15 is the last index of one, 19 of the other.
    EXPECT_EQ(COMTEXT_PositionTextId(3), 148);
    EXPECT_EQ(COMTEXT_PositionTextId(5), -1);
    EXPECT_EQ(COMTEXT_BoolTextId(-4), 1085);
    EXPECT_EQ(COMTEXT_BoolTextId(0), 1084);
    EXPECT_EQ(COMTEXT_AttributeTextId(true, 15), 2960);
    EXPECT_EQ(COMTEXT_AttributeTextId(true, 16), 0);
    EXPECT_EQ(COMTEXT_AttributeTextId(false, 4), 2295);
    EXPECT_EQ(COMTEXT_AttributeTextId(false, 19), 2960);
    EXPECT_EQ(COMTEXT_AttributeTextId(false, 20), 0);
}

TEST(ComRules, PackingPlacesEachRuleAndKeepsTheFreeBits) {
    // One rule at a time at its largest stored value: exactly its field is set.
    struct Field {
        int rule;
        std::uint32_t mask;
    } fields[] = {{0, 0x3u},       {1, 0xFu << 2},  {2, 0x7u << 6},   {3, 0x3u << 23},
                  {4, 1u << 9},    {5, 1u << 10},   {6, 1u << 11},    {7, 1u << 12},
                  {8, 0x3u << 25}, {9, 0x3u << 17}, {10, 0x7u << 19}, {11, 1u << 22},
                  {12, 0x3u << 13}};
    // A rule of -1 has all its bits set, so what arrives in the word is the full width of its
    // field: rule 2 gives three bits from bit 6, 0x1C0. A field that is too wide or misplaced
    // shows as extra bits.
    for (const Field& f : fields) {
        std::int32_t rules[13] = {};
        rules[f.rule] = -1; // masked to its field
        std::uint32_t word = 0;
        COMRULES_PackWord(rules, &word);
        EXPECT_EQ(word, f.mask) << f.rule;
    }
    const std::uint32_t keep = (3u << 15) | (0x1Fu << 27);
    // Packing zeros into a word of ones clears the thirteen fields, so what remains, 0xF8018000,
    // is exactly the bits no rule owns.
    std::int32_t zero[13] = {};
    std::uint32_t word = 0xFFFFFFFFu;
    COMRULES_PackWord(zero, &word);
    EXPECT_EQ(word, keep) << "bits 15-16 and 27-31 are left alone";
}

TEST(ComDisp, PageObjectsByNameAndArrays) {
    testsupport::PageObject element, array, page; // a holder goes before what it holds
    page.SetInt("nPlayerID", 0);
    page.SetObject("aStars", &array);
    // An array is an object whose elements are properties named by their index in decimal. Element
    // 0 is a number, element 1 an object.
    array.SetObject("1", &element);
    array.SetInt("0", 5);

    EXPECT_EQ(COMDISP_PutPropertyByName(&page, "nPlayerID", sys::Variant::Int(77)), sys::S_OK);
    EXPECT_EQ(COMDISP_PutPropertyByName(&page, "nMissing", sys::Variant::Int(1)),
              sys::DISP_E_UNKNOWNNAME);
    sys::Variant got;
    ASSERT_EQ(COMDISP_GetPropertyByName(&page, "nPlayerID", &got), sys::S_OK);
    EXPECT_EQ(got.value, 77);

    sys::IDispatch* found = nullptr;
    EXPECT_EQ(COMDISP_GetArrayElementObject(&page, "aStars", 1, &found), sys::S_OK);
    EXPECT_EQ(found, &element);
    // The pointer still holds the element found before, so the null proves the output is
    // overwritten even when the call succeeds without an object.
    EXPECT_EQ(COMDISP_GetArrayElementObject(&page, "aStars", 0, &found), sys::S_OK);
    EXPECT_EQ(found, nullptr) << "an element that is no object";
    // Writing does not create an element: index 2 is refused until the array has a property "2".
    EXPECT_EQ(COMDISP_SetArrayElement(&page, "aStars", 2, sys::Variant::Int(9)),
              sys::DISP_E_UNKNOWNNAME);
    array.SetInt("2", 0);
    EXPECT_EQ(COMDISP_SetArrayElement(&page, "aStars", 2, sys::Variant::Int(9)), sys::S_OK);
    EXPECT_EQ(array.props["2"].value, 9);
    EXPECT_EQ(COMDISP_SetArrayElement(&page, "nPlayerID", 0, sys::Variant::Int(9)), sys::S_OK)
        << "not an array: nothing written";

    // An object goes by reference, by value when the page refuses that.
    page.refusePutRef = true;
    // The property must exist first, since putting to an unknown name fails. With references
    // refused, the object can arrive only through the second attempt, by value.
    page.SetInt("oGrid", 0);
    EXPECT_EQ(COMDISP_PutPropertyByName(&page, "oGrid", sys::Variant::Object(&element)), sys::S_OK);
    EXPECT_EQ(page.props["oGrid"].object, &element);
    // The four array calls above that name "aStars" went through this object, so a reference left
    // behind by one of them would raise the count.
    EXPECT_EQ(array.refs, 2) << "no reference kept by the routines";
}

} // namespace
