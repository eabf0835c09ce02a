/*
 * Checks how tables of field descriptions drive saving and loading of records. A table is
 * registered first, which gives a sorted full list and a compact list with plain neighbours
 * merged; a CStateVisitor then walks the registration for the object pushed on it. A save also
 * notes in the registration where the record began in the buffer, and later in-place rewrites
 * depend on that position. Pointer and handle fields go through the buffer as 4-byte handles and
 * are resolved again on load.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/fieldtable.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/snapshot/handlekinds.h"
#include "cmn/ai/statevisitor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Sample {
    std::int32_t a;
    std::int32_t b;
    std::int32_t skater; // a handle of kind FIELD_SKATER
    std::int32_t c;
};

// A record that still holds native pointers and a short handle.
struct Linked {
    float speed;
    Coach* team;
    Skater* carrier;
    std::int16_t toucher; // AI object handle
    std::int16_t pad;
};

// The masks are all 3, so a visitor built with value 1 saves every listed field; pad is not listed
// and never reaches the buffer.
const FieldDesc kLinked[] = {
    FIELD(Linked, speed, FIELD_FLOAT, 3),
    FIELD(Linked, team, FIELD_TEAM, 3),
    FIELD(Linked, carrier, FIELD_SKATER, 3),
    FIELD(Linked, toucher, FIELD_AIOBJECT, 3),
};

class FieldTableTest : public ::testing::Test {
protected:
    // Handle kinds are installed before each test because the tables below contain skater, team
    // and AI object fields.
    void SetUp() override {
        AI_ResetWorld();
        FIELDTABLE_InstallHandleKinds();
    }
};

TEST_F(FieldTableTest, RegisterSortsAndCompactsPlainNeighbours) {
    // Given out of order; the handle in the middle splits the blocks.
    const FieldDesc table[] = {
        FIELD(Sample, c, FIELD_INT, 3),
        FIELD(Sample, b, FIELD_INT, 3),
        FIELD(Sample, a, FIELD_INT, 3),
        FIELD(Sample, skater, FIELD_SKATER, 3),
    };
    FieldTableReg reg;
    FIELDTABLE_Register(&reg, table, 4);
    ASSERT_EQ(4u, reg.full.size());
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(4 * i, reg.full[i].offset);
    ASSERT_EQ(3u, reg.compact.size());
    EXPECT_EQ(std::uint32_t(FIELD_BLOCK), reg.compact[0].type);
    EXPECT_EQ(0u, reg.compact[0].offset);
    // a and b are adjacent, plain and share mask 3, so they merge into one block of 4 + 4 bytes.
    EXPECT_EQ(8u, reg.compact[0].size);
    // Only the low byte is compared, so the check does not depend on the higher bits of type.
    EXPECT_EQ(std::uint32_t(FIELD_SKATER), reg.compact[1].type & 0xFF);
    EXPECT_EQ(8u, reg.compact[1].offset);
    EXPECT_EQ(std::uint32_t(FIELD_INT), reg.compact[2].type);
    EXPECT_EQ(12u, reg.compact[2].offset);
    // -1 means that no save by a visitor of value 1 has placed this record yet.
    EXPECT_EQ(-1, reg.offsets[1]);

    // Different masks and gaps keep entries apart; equal offsets keep their order.
    const FieldDesc masks[] = {
        {FIELD_INT, 1, 0, 4}, {FIELD_INT, 3, 4, 4}, {FIELD_INT, 3, 12, 4}, {FIELD_CHAR, 2, 12, 1}};
    FIELDTABLE_Register(&reg, masks, 4);
    EXPECT_EQ(4u, reg.compact.size());
    EXPECT_EQ(std::uint32_t(FIELD_INT), reg.full[2].type);
    EXPECT_EQ(std::uint32_t(FIELD_CHAR), reg.full[3].type);

    FIELDTABLE_Unregister(&reg);
    EXPECT_EQ(reg.full.size(), reg.compact.size());
}

// Skater handles run from 0 to 40; anything outside gives null.
TEST_F(FieldTableTest, HandleToSkaterPtr) {
    EXPECT_EQ(SKATER_Get(0), HandleToSkaterPtr(0));
    EXPECT_EQ(SKATER_Get(40), HandleToSkaterPtr(40));
    EXPECT_EQ(nullptr, HandleToSkaterPtr(-1));
    EXPECT_EQ(nullptr, HandleToSkaterPtr(41));
    EXPECT_EQ(nullptr, HandleToSkaterPtr(-2));
}

TEST_F(FieldTableTest, PointersTravelAsFourByteHandles) {
    FieldTableReg reg;
    FIELDTABLE_Register(&reg, kLinked, 4);
    Linked in{2.5f, COACH_Get(1), SKATER_Get(33), 46, 0};
    CStateVisitor v(64, 1);
    v.Begin(CStateVisitor::SAVE);
    v.PushObject("Linked", &in);
    v.Visit(&reg);
    v.PopObject();
    // 4 bytes of float, then three handles of 4 bytes each.
    ASSERT_EQ(16u, v.Position());
    // The 16-bit toucher is widened too, so all three handles can be read as 32-bit words after
    // the float.
    std::int32_t words[3];
    std::memcpy(words, v.Buffer() + 4, sizeof words);
    EXPECT_EQ(1, words[0]);
    EXPECT_EQ(33, words[1]);
    EXPECT_EQ(46, words[2]);
    EXPECT_EQ(0, reg.offsets[1]);

    Linked out{};
    v.Begin(CStateVisitor::LOAD);
    v.PushObject("Linked", &out);
    v.Visit(&reg);
    EXPECT_EQ(2.5f, out.speed);
    EXPECT_EQ(COACH_Get(1), out.team);
    EXPECT_EQ(SKATER_Get(33), out.carrier);
    EXPECT_EQ(46, out.toucher);
    EXPECT_EQ(0, v.BadHandles());

    // Handles of no object load as none and are counted.
    const std::int32_t bad[3] = {2, 41, 47};
    // Each number is one past the last valid handle of its kind. out still holds good values from
    // the previous load, so the checks show that they get replaced.
    std::memcpy(v.Buffer() + 4, bad, sizeof bad);
    v.Begin(CStateVisitor::LOAD);
    v.PushObject("Linked", &out);
    v.Visit(&reg);
    EXPECT_EQ(nullptr, out.team);
    EXPECT_EQ(nullptr, out.carrier);
    EXPECT_EQ(-1, out.toucher);
    EXPECT_EQ(3, v.BadHandles());
}

TEST_F(FieldTableTest, WalkStopsAtTheBufferEnd) {
    FieldTableReg reg;
    const FieldDesc table[] = {FIELD(Sample, a, FIELD_INT, 3),
                               FIELD(Sample, skater, FIELD_SKATER, 3),
                               FIELD(Sample, c, FIELD_INT, 3)};
    FIELDTABLE_Register(&reg, table, 3);
    Sample s{1, 2, 3, 4};
    CStateVisitor v(10, 1);
    v.Begin(CStateVisitor::SAVE);
    v.PushObject("Sample", &s);
    v.Visit(&reg);
    EXPECT_TRUE(v.Overflowed());
    // Two fields fill 8 of the 10 bytes; a third would need 12.
    EXPECT_EQ(8u, v.Position()); // the third field would not fit

    Sample out{9, 9, 9, 9};
    v.Begin(CStateVisitor::LOAD);
    v.PushObject("Sample", &out);
    v.Visit(&reg);
    EXPECT_TRUE(v.Overflowed());
    EXPECT_EQ(1, out.a);
    EXPECT_EQ(3, out.skater);
    // The load stops at the same point, leaving c at its initial 9.
    EXPECT_EQ(9, out.c);
}

TEST_F(FieldTableTest, VisitFieldAndSaveFromRewriteInPlace) {
    FieldTableReg first, second;
    const FieldDesc table[] = {FIELD(Sample, a, FIELD_INT, 3), FIELD(Sample, b, FIELD_INT, 1),
                               FIELD(Sample, skater, FIELD_SKATER, 3),
                               FIELD(Sample, c, FIELD_INT, 3)};
    FIELDTABLE_Register(&first, table, 4);
    FIELDTABLE_Register(&second, table, 4);
    Sample s1{1, 2, 3, 4}, s2{5, 6, 7, 8};
    CStateVisitor v(64, 1);
    // Before any save there is no place to write to.
    const std::int32_t value = 30;
    EXPECT_FALSE(v.VisitField(&second, offsetof(Sample, c), &value));
    v.Begin(CStateVisitor::SAVE);
    v.PushObject("S", &s1);
    v.Visit(&first);
    v.PopObject();
    v.PushObject("S", &s2);
    v.Visit(&second);
    v.PopObject();
    // The first record wrote a, skater and c, 12 bytes, so the second starts at 12.
    ASSERT_EQ(12, second.offsets[1]); // b is not saved by value 1

    // c of the second record lies at 12 + 4 + 4 = 20, the sixth word, because the unsaved b takes
    // no room.
    EXPECT_TRUE(v.VisitField(&second, offsetof(Sample, c), &value));
    EXPECT_FALSE(v.VisitField(&second, offsetof(Sample, b), &value)); // not saved
    const std::int32_t handle = 12;
    EXPECT_TRUE(v.VisitField(&second, offsetof(Sample, skater), &handle));
    Sample s3{9, 9, 11, 10};
    // Rewrites bytes 0 to 11 from another object, leaving the second record alone; the 9 in b is
    // skipped.
    EXPECT_TRUE(v.SaveFrom(&first, &s3));

    std::int32_t words[6];
    std::memcpy(words, v.Buffer(), sizeof words);
    // Words 0 to 2 come from s3; in the second record only a keeps its saved 5, followed by the
    // patched 12 and 30.
    const std::int32_t expected[6] = {9, 11, 10, 5, 12, 30};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], words[i]) << i;
}

} // namespace
