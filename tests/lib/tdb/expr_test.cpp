/*
 * Checks how database filter expressions are bound to a table, evaluated, copied and freed. The
 * fixture builds a one-row table, and most tests assemble small node trees on the stack, turn them
 * into bound trees, then test those against that row. Binding hands back a heap tree that the
 * caller must free, or null with a success status when the condition holds for any row. The
 * operator tests skip binding and evaluate constant nodes directly, comparing raw 32-bit results.
 */
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/table.h"
#include "tdbfixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

using tdbw::name4;

namespace {
constexpr std::uint32_t PLAY = name4("PLAY"), UNS = name4("UNSF"), SGN = name4("SGNF"),
                        FLT = name4("FLTF"), TXT = name4("TXTF"), BYT = name4("BYTF");

// Operands and results carry floats as raw 32-bit patterns, so float constants pass through here
// instead of being converted to integers.
std::uint32_t fbits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
// The meaning of value and aux depends on the kind: a field takes its name and an optional table
// name, a range its upper and lower bound.
VRDB_Operand k(std::uint32_t kind, std::uint32_t value, std::uint32_t aux = 0) {
    return VRDB_Operand{kind, 0, value, aux, nullptr};
}
VRDB_Operand field(std::uint32_t name) {
    return k(VRDB_K_FIELD, name);
}
// Stores only the address, so the child node must outlive any use of the parent.
VRDB_Operand sub(const VRDB_Node* n) {
    return VRDB_Operand{VRDB_K_SUB, 0, 0, 0, n};
}

struct Expressions : ::testing::Test {
    tdbtest::Engine engine;
    VRDB_Table* t = nullptr;
    // Read together with t as arrays of one entry: the table and the row chosen in it. Slot 0 is
    // the record SetUp inserts into the fresh table.
    std::uint16_t slot = 0;

    void SetUp() override {
        // The last number is the width in bits, so the text field holds 4 characters and the byte
        // field 2 bytes. The VRDB_END entry closes the list.
        VRDB_FieldSpec f[] = {{3, 0, UNS, 16}, {2, 0, SGN, 12}, {4, 0, FLT, 32},
                              {0, 0, TXT, 32}, {1, 0, BYT, 16}, {0, 0, VRDB_END, 0}};
        ASSERT_EQ(VRDB_createtable(VRDB_finddb(1), PLAY, f, 4, &t), VRDB_OK);
        // The four letters fill the field completely, leaving no room in the row for a terminator.
        char text[] = "ABCD";
        char bytes[] = {'\x01', '\xF0'};
        // The values are picked to expose type mistakes: 40000 fits 16 bits only when unsigned, -7
        // needs sign extension from 12 bits, and -0.0f equals 0.0f numerically but not bitwise.
        VRDB_Value v[] = {{40000, 0, UNS, VRDB_findfield(t, UNS), nullptr},
                          {std::uint32_t(-7), 0, SGN, VRDB_findfield(t, SGN), nullptr},
                          {fbits(-0.0f), 0, FLT, VRDB_findfield(t, FLT), nullptr},
                          {0, 0, TXT, VRDB_findfield(t, TXT), text},
                          {0, 0, BYT, VRDB_findfield(t, BYT), bytes},
                          {0, 0, VRDB_END, 0, nullptr}};
        ASSERT_EQ(VRDB_insertrecord(t, v), VRDB_OK);
    }
    // Returns whatever tree came out even if the status differs from the expected one, so failure
    // cases can still free a partial result.
    VRDB_Node* bind(const VRDB_Node& n, std::uint32_t expect = VRDB_OK,
                    std::uint32_t mode = VRDB_BIND_STATEMENT) {
        VRDB_Node* out = nullptr;
        EXPECT_EQ(VRDB_bind(&n, &out, &t, 1, mode), expect);
        return out;
    }
    bool holds(const VRDB_Node& n) {
        VRDB_Node* b = bind(n);
        const bool r = VRDB_holds(b, &t, &slot);
        VRDB_exprfree(b);
        return r;
    }
};
} // namespace

TEST_F(Expressions, ConstantFirstComparisonIsTurnedAround) {
    // 5 < field becomes field > 5, which keeps the meaning while putting the field on the left.
    VRDB_Node n{k(VRDB_K_SIGNED, 5), field(UNS), VRDB_OP_LT};
    VRDB_Node* b = bind(n);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->left.kind, VRDB_K_FIELD);
    EXPECT_EQ(b->op, VRDB_OP_GT);
    EXPECT_EQ(b->right.kind, VRDB_K_UNSIGNED); // compared with an unsigned field
    VRDB_exprfree(b);
}

TEST_F(Expressions, NeutralComparisonsFoldAway) {
    // VRDB_OP_VALUE yields its left operand, so this node is always true; the false counterpart
    // below differs only in having 0 there.
    VRDB_Node neutral{k(VRDB_K_UNSIGNED, 1), k(VRDB_K_UNSIGNED, 1), VRDB_OP_VALUE};
    VRDB_Node f2{field(SGN), k(VRDB_K_SIGNED, 2), VRDB_OP_EQ};
    VRDB_Node anded{sub(&neutral), sub(&f2), VRDB_OP_AND};
    VRDB_Node* b = bind(anded);
    ASSERT_NE(b, nullptr); // the "and" is gone, the comparison remains
    EXPECT_EQ(b->op, VRDB_OP_EQ);
    VRDB_exprfree(b);
    // Under "or" the parser has made the neutral side false: the comparison decides.
    VRDB_Node falsified{k(VRDB_K_UNSIGNED, 0), k(VRDB_K_UNSIGNED, 1), VRDB_OP_VALUE};
    VRDB_Node ored{sub(&falsified), sub(&f2), VRDB_OP_OR};
    EXPECT_FALSE(holds(ored));
    VRDB_Node f7{field(SGN), k(VRDB_K_SIGNED, std::uint32_t(-7)), VRDB_OP_EQ};
    VRDB_Node ored7{sub(&falsified), sub(&f7), VRDB_OP_OR};
    EXPECT_TRUE(holds(ored7));
    // A true side under "or" makes the whole tree hold always.
    VRDB_Node always{sub(&neutral), sub(&f2), VRDB_OP_OR};
    // Null with a success status means there is nothing left to test, and so nothing to free.
    EXPECT_EQ(bind(always), nullptr);
}

TEST_F(Expressions, UnsignedFieldsTakeSignedConstantsAsUnsigned) {
    // The bits of -1 read as 4294967295 once the constant takes the field's unsigned type.
    VRDB_Node minus1{field(UNS), k(VRDB_K_SIGNED, std::uint32_t(-1)), VRDB_OP_LT};
    EXPECT_TRUE(holds(minus1)); // 40000 < 4294967295
    VRDB_Node geq0{field(UNS), k(VRDB_K_SIGNED, 0), VRDB_OP_GE};
    EXPECT_EQ(bind(geq0), nullptr); // holds always
    VRDB_Node sgeq{field(SGN), k(VRDB_K_SIGNED, 0), VRDB_OP_GE};
    VRDB_Node* b = bind(sgeq);
    ASSERT_NE(b, nullptr); // a signed field keeps it
    EXPECT_FALSE(VRDB_holds(b, &t, &slot));
    VRDB_exprfree(b);
}

TEST_F(Expressions, TextAndBytesCompareWithinTheFieldWidth) {
    // Only the field's four characters take part, so the trailing "EF" cannot make the texts
    // differ.
    VRDB_Node longer{field(TXT), VRDB_Operand{VRDB_K_TEXT, 0, 0, 0, "ABCDEF"}, VRDB_OP_EQ};
    EXPECT_TRUE(holds(longer));
    VRDB_Node less{field(TXT), VRDB_Operand{VRDB_K_TEXT, 0, 0, 0, "ABCE"}, VRDB_OP_LT};
    EXPECT_TRUE(holds(less));
    const char b1[] = {'\x01', '\xF0', '\x55'};
    VRDB_Node bytes{field(BYT), VRDB_Operand{VRDB_K_BYTES, 3, 0, 0, b1}, VRDB_OP_EQ};
    EXPECT_TRUE(holds(bytes));
    // The second byte decides: 0xF0 is 240 against 15, but as a signed char it would be -16 and
    // the result would flip.
    const char b2[] = {'\x01', '\x0F'};
    VRDB_Node greater{field(BYT), VRDB_Operand{VRDB_K_BYTES, 2, 0, 0, b2}, VRDB_OP_GT};
    EXPECT_TRUE(holds(greater)); // unsigned bytes
    const char b3[] = {'\x01'};
    VRDB_Node shorter{field(BYT), VRDB_Operand{VRDB_K_BYTES, 1, 0, 0, b3}, VRDB_OP_EQ};
    EXPECT_TRUE(holds(shorter)); // only the constant's length is compared
    VRDB_Node absent{field(TXT), VRDB_Operand{VRDB_K_TEXT, 0, 0, 0, "ABCD"}, VRDB_OP_EQ};
    VRDB_Node* b = bind(absent);
    std::uint16_t none = VRDB_NOSLOT;
    EXPECT_FALSE(VRDB_holds(b, &t, &none)); // a missing row reads as empty text
    VRDB_exprfree(b);
}

TEST_F(Expressions, BytesAgainstAShortTextReadNoFurtherThanTheText) {
    const char eight[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    VRDB_Node n{VRDB_Operand{VRDB_K_BYTES, 8, 0, 0, eight},
                VRDB_Operand{VRDB_K_TEXT, 0, 0, 0, "ab"}, VRDB_OP_GT};
    EXPECT_TRUE(holds(n)); // "abc..." against "ab\0": decided within three bytes
}

TEST_F(Expressions, FloatEqualityComparesBitPatterns) {
    // The row holds -0.0f, pattern 0x80000000, while 0.0f is all zero bits. Equality therefore
    // fails, though the numeric <= below succeeds.
    VRDB_Node zero{field(FLT), k(VRDB_K_FLOAT, fbits(0.0f)), VRDB_OP_EQ};
    EXPECT_FALSE(holds(zero));
    VRDB_Node le{field(FLT), k(VRDB_K_FLOAT, fbits(0.0f)), VRDB_OP_LE};
    EXPECT_TRUE(holds(le));
}

TEST_F(Expressions, BindingReportsUnknownNamesAndIndexModeLimits) {
    VRDB_Node nofield{field(name4("NONE")), k(VRDB_K_SIGNED, 1), VRDB_OP_EQ};
    VRDB_exprfree(bind(nofield, VRDB_ENOFIELD)); // a partial tree stays with the caller
    // The third argument names a table; "GONE" is not the one handed to the binder, so lookup
    // stops before the field matters.
    VRDB_Node notable{k(VRDB_K_FIELD, UNS, name4("GONE")), k(VRDB_K_SIGNED, 1), VRDB_OP_EQ};
    VRDB_exprfree(bind(notable, VRDB_ENOTABLE));
    VRDB_Node a{field(UNS), k(VRDB_K_SIGNED, 1), VRDB_OP_EQ};
    // Index mode rejects two comparisons joined by "and", and leaves no tree behind to free.
    VRDB_Node both{sub(&a), sub(&a), VRDB_OP_AND};
    EXPECT_EQ(bind(both, VRDB_EARG, VRDB_BIND_INDEX), nullptr);
}

TEST_F(Expressions, CopyUsesFieldAndFreeLeaveNoBlocks) {
    // Taken after SetUp, so the fixture's own allocations are not counted.
    const long before = tdbtest::liveblocks();
    VRDB_Node a{field(TXT), VRDB_Operand{VRDB_K_TEXT, 0, 0, 0, "AB"}, VRDB_OP_NE};
    VRDB_Node c{field(SGN), k(VRDB_K_SIGNED, 3), VRDB_OP_LT};
    VRDB_Node both{sub(&a), sub(&c), VRDB_OP_AND};
    VRDB_Node* b = bind(both);
    VRDB_Node* copy = nullptr;
    ASSERT_EQ(VRDB_exprcopy(b, &copy), VRDB_OK);
    // Freeing the source first shows that the copy shares no nodes with it.
    VRDB_exprfree(b);
    EXPECT_TRUE(VRDB_holds(copy, &t, &slot));
    EXPECT_TRUE(VRDB_usesfield(copy, 0, VRDB_findfield(t, SGN)));
    EXPECT_FALSE(VRDB_usesfield(copy, 0, VRDB_findfield(t, UNS)));
    VRDB_exprfree(copy);
    EXPECT_EQ(tdbtest::liveblocks(), before);
}

// One row per case of the operator table: operator, left and right operands,
// expected type and value.
TEST_F(Expressions, OperatorTable) {
    const std::uint32_t S = VRDB_K_SIGNED, U = VRDB_K_UNSIGNED, F = VRDB_K_FLOAT;
    const auto m = [](std::int32_t v) { return std::uint32_t(v); };
    // Expected values are compared bit for bit. Signed division truncates (-7 / 2 gives -3), a
    // zero divisor gives 0, and 0x80000000 / -1 stays 0x80000000 because 2147483648 does not fit.
    // Rounding matches adding 0.5 and truncating: -1.7 becomes -1.2, then -1, while 2.5 becomes 3.
    // Logical operators look at zero or nonzero, so 2 xor 3 is 0.
    struct Case {
        std::uint32_t op, ltype, l, rtype, r, type, value;
    } cases[] = {
        {VRDB_OP_LT, S, m(-2), S, 1, U, 1},
        {VRDB_OP_LT, U, m(-2), U, 1, U, 0},
        {VRDB_OP_GT, F, fbits(2.5f), F, fbits(-1.0f), U, 1},
        {VRDB_OP_NE, F, fbits(0.0f), F, fbits(-0.0f), U, 1},
        {VRDB_OP_ADD, S, m(-5), S, 3, S, m(-2)},
        {VRDB_OP_ADD, U, 0xFFFFFFFF, U, 2, U, 1},
        {VRDB_OP_ADD, F, fbits(1.5f), F, fbits(2.0f), F, fbits(3.5f)},
        {VRDB_OP_SUB, S, 3, S, 5, S, m(-2)},
        {VRDB_OP_DIV, S, m(-7), S, 2, S, m(-3)},
        {VRDB_OP_DIV, S, 7, S, 0, S, 0},
        {VRDB_OP_DIV, S, 0x80000000u, S, m(-1), S, 0x80000000u},
        {VRDB_OP_DIV, U, 7, U, 0, U, 0},
        {VRDB_OP_DIV, F, fbits(1.0f), F, fbits(0.0f), F, fbits(0.0f)},
        {VRDB_OP_MUL, S, m(-3), S, 4, S, m(-12)},
        {VRDB_OP_PERCENT, S, 50, S, 30, S, 15},
        {VRDB_OP_PERCENT, F, fbits(50.0f), F, fbits(30.0f), F, fbits(50.0f * 30.0f * 0.01f)},
        {VRDB_OP_MIN, S, m(-3), S, 4, S, m(-3)},
        {VRDB_OP_MIN, U, m(-3), U, 4, U, 4},
        {VRDB_OP_MAX, F, fbits(1.0f), F, fbits(2.0f), F, fbits(2.0f)},
        {VRDB_OP_BITAND, S, 12, S, 10, U, 8},
        {VRDB_OP_BITOR, U, 12, U, 10, U, 14},
        {VRDB_OP_BITXOR, U, 12, U, 10, U, 6},
        {VRDB_OP_BITNOT, U, 0, U, 0, U, 0xFFFFFFFF},
        {VRDB_OP_FDIV, S, 1, S, 4, F, fbits(0.25f)},
        {VRDB_OP_FDIV, S, 1, S, 0, F, fbits(0.0f)},
        {VRDB_OP_ROUND, F, fbits(-1.7f), F, 0, S, m(-1)},
        {VRDB_OP_ROUND, F, fbits(2.5f), F, 0, S, 3},
        {VRDB_OP_SQRT, F, fbits(9.0f), F, 0, F, fbits(3.0f)},
        {VRDB_OP_ASPERCENT, S, 1, S, 3, U, 33},
        {VRDB_OP_ASPERCENT, S, 5, S, 0, U, 0},
        {VRDB_OP_ASPERCENT, F, fbits(1.0f), F, fbits(0.0f), U, 0},
        {VRDB_OP_AND, S, 2, S, 0, U, 0},
        {VRDB_OP_OR, S, 2, S, 0, U, 1},
        {VRDB_OP_XOR, S, 2, S, 3, U, 0},
        {VRDB_OP_NOT, S, 0, S, 0, U, 1},
        {VRDB_OP_BETWEEN, S, m(-2), VRDB_K_RANGE, 5, U, 1}, // range [-3, 5] below
        {VRDB_OP_NOTBETWEEN, S, 6, VRDB_K_RANGE, 5, U, 1},
    };
    for (const Case& c : cases) {
        // Range rows keep their upper bound in r; the lower bound, -3, goes into aux here.
        VRDB_Node n{k(c.ltype, c.l), k(c.rtype, c.r, c.rtype == VRDB_K_RANGE ? m(-3) : 0), c.op};
        VRDB_Eval e;
        VRDB_evaluate(&n, &e, &t, &slot);
        EXPECT_EQ(e.type, c.type) << "op " << (c.op & 0xFFFF);
        EXPECT_EQ(e.value, c.value) << "op " << (c.op & 0xFFFF) << " type " << c.ltype;
    }
}

TEST_F(Expressions, SubExpressionsConvertTheirResults) {
    // 7.9 / 1.0 stays 7.9 until the integer sub-operand cuts it to 7; rounding would give 8 and
    // fail the comparison.
    VRDB_Node div{k(VRDB_K_FLOAT, fbits(7.9f)), k(VRDB_K_FLOAT, fbits(1.0f)), VRDB_OP_DIV};
    VRDB_Node asint{VRDB_Operand{VRDB_K_SUBINT, 0, 0, 0, &div}, k(VRDB_K_UNSIGNED, 7), VRDB_OP_EQ};
    EXPECT_TRUE(holds(asint));
    // Yields the field's -7 as a signed integer, which must become -7.0f before the bitwise float
    // equality can match.
    VRDB_Node neg{field(SGN), k(VRDB_K_SIGNED, 0), VRDB_OP_VALUE};
    VRDB_Node asfloat{VRDB_Operand{VRDB_K_SUBFLOAT, 0, 0, 0, &neg}, k(VRDB_K_FLOAT, fbits(-7.0f)),
                      VRDB_OP_EQ};
    EXPECT_TRUE(holds(asfloat));
    VRDB_Node text{VRDB_Operand{VRDB_K_TEXT, 0, 0, 0, "x"}, k(VRDB_K_SIGNED, 1), VRDB_OP_ADD};
    VRDB_Eval e;
    VRDB_evaluate(&text, &e, &t, &slot); // no function for text arithmetic: false, no crash
    EXPECT_EQ(e.value, 0u);
}
