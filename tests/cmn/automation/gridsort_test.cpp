// The grid's sort callbacks: each kind's order on the cells' texts, and the
// call by name the grid makes.
#include "cmn/automation/gridsort.h"
#include "installed.h"

#include <gtest/gtest.h>

namespace {

using C = CZRVGridSortComparator;

// Runs the table through Compare directly, without a grid. Missing texts are among the cases
// because a null must be ordered too: it goes before a name or text, yet counts as blank, equal to
// "none", in BlankLast.
TEST_F(Installed, GridSortKindsOrderTheirTexts) {
    WORDAPI_setslot(0, 0); // English front-end texts: positions and "none"
    struct Case {
        C::Kind kind;
        const char* a;
        const char* b;
        int expected; // sign
    } cases[] = {
        {C::Numeric, "12 pts", "9", 1},
        {C::Numeric, "-3", "x", -1},
        {C::LastName, "J. Smith", "A. smith", 1}, // same name: the initials decide
        {C::LastName, "B. Adams", "A. Zed", -1},
        {C::LastName, nullptr, "A. Zed", -1},
        {C::LastName, nullptr, nullptr, 0},
        // Goalie (and any other text), defenceman, position 1, 2, 0.
        {C::Position, "G", "D", -1},
        {C::Position, "D", "LW", -1},
        {C::Position, "LW", "RW", -1},
        {C::Position, "RW", "C", -1},
        {C::Position, "G", "other", 0},
        {C::Position, nullptr, "D", -1},
        {C::Height, "5'11\"", "6'0\"", -1},
        {C::Height, "6'2\"", "6'0\"", 1},
        {C::Height, "tall", "5'1\"", -1},
        {C::Height, "tall", "short", 0},
        {C::TradeName, "J. Smith", "1st (3)", 1},
        {C::TradeName, "2nd (4)", "1st (3)", 1},
        {C::TradeName, "pick", "1st (3)", -1},
        {C::TradeName, "x. Adams", "A. adams", 1},
        {C::BlankLast, "none", "zebra", 1},
        {C::BlankLast, nullptr, "none", 0},
        {C::BlankLast, "Apple", "banana", -1},
        {C::LeadingNumber, "190 lbs", "200 lbs", -1},
        {C::Text, "b", "a", 1},
        {C::Text, nullptr, "a", -1},
    };
    // Compare may return any size of number, so it is reduced to -1, 0 or 1 before the check. "12
    // pts" against "9" gives 1, where plain text order would put "12" first.
    for (const Case& c : cases) {
        const int got = C::Compare(c.kind, c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.expected)
            << c.kind << " " << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    }
    EXPECT_EQ(C::Compare(C::LeadingNumber, "190 lbs", "200 lbs"), -10) << "the difference itself";

    // In this language heights are compared as text: "6'2\"" comes after "190" because '6' is
    // above '1', although 6 is the smaller number.
    WORDAPI_setlanguage(2); // bytes outside English
    EXPECT_LT(C::Compare(C::Height, "183", "190"), 0);
    EXPECT_GT(C::Compare(C::Height, "6'2\"", "190"), 0);
}

TEST_F(Installed, TheGridCallsCompareByName) {
    // Create hands over one reference, so the Release at the end must bring the count to 0.
    C* comparator = C::Create(C::Numeric);
    ASSERT_NE(comparator, nullptr);
    const std::u16string a = u"10", b = u"9";
    // The texts are "10" and "9", which sort the other way round as text; the result of 1 shows
    // that the comparator kept its numeric kind.
    sys::Variant args[2] = {sys::Variant::Text(sys::bstr_alloc(a.data(), 2)),
                            sys::Variant::Text(sys::bstr_alloc(b.data(), 1))};
    sys::Variant result;
    ASSERT_EQ(sys::dispatch_call(comparator, "Compare", sys::InvokeKind::Method, args, 2, &result),
              sys::S_OK);
    EXPECT_EQ(result.value, 1);
    // The same arguments serve both calls, so the strings are freed by hand only after the second.
    EXPECT_EQ(sys::dispatch_call(comparator, "Compare", sys::InvokeKind::Method, args, 1, &result),
              sys::DISP_E_BADPARAMCOUNT);
    sys::bstr_free(args[0].text);
    sys::bstr_free(args[1].text);
    EXPECT_EQ(comparator->Release(), 0u);
}

} // namespace
