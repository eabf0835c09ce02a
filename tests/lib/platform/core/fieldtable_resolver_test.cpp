/*
 * Exercises how pointers become handles and back, and how the state visitor copies structures by
 * field table. The fixture installs a kind table of three objects and withdraws it afterwards,
 * because that table and the installed resolver are shared by the whole process. The visitor tests
 * follow one path: register a table, save an object into the visitor's buffer, alter bytes there,
 * then load into a second object through a visitor built from the first.
 */
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/core/statevisitor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

int gObjects[3];
void* Object(int h) {
    return &gObjects[h];
}

struct Record {
    std::int32_t value;
    int* link;
};

// Answers every handle as the first object and counts the bad ones reported.
struct OneObject : CFieldKindResolver {
    // This would answer even an out-of-range handle with an object, so a null link after loading
    // shows that the handle was rejected before reaching here.
    void* ToPointer(std::uint32_t, std::int32_t handle) override {
        return handle == -1 ? nullptr : &gObjects[0];
    }
    void OnBadHandle(std::uint32_t, std::int32_t) override { ++bad; }
    int bad = 0;
};

class Resolver : public ::testing::Test {
protected:
    void SetUp() override { FIELDTABLE_SetHandleKind(FIELD_AIOBJECT, {3, Object}); }
    void TearDown() override {
        FIELDTABLE_SetHandleResolver(nullptr);
        FIELDTABLE_SetHandleKind(FIELD_AIOBJECT, {0, nullptr});
    }
};

} // namespace

TEST_F(Resolver, DefaultAnswersFromTheKindTable) {
    EXPECT_EQ(FIELDTABLE_ToHandle(FIELD_AIOBJECT, &gObjects[2]), 2);
    // The array and its first element share one address, so this gives handle 0.
    EXPECT_EQ(FIELDTABLE_ToHandle(FIELD_AIOBJECT, &gObjects), 0);
    EXPECT_EQ(FIELDTABLE_ToHandle(FIELD_AIOBJECT, nullptr), -1);
    EXPECT_EQ(FIELDTABLE_ToPointer(FIELD_AIOBJECT, 1), &gObjects[1]);
    // The kind holds three objects, handles 0 to 2, so 3 is the first one outside. Handle -1
    // stands for no object and counts as valid.
    EXPECT_EQ(FIELDTABLE_ToPointer(FIELD_AIOBJECT, 3), nullptr);
    EXPECT_TRUE(FIELDTABLE_IsValidHandle(FIELD_AIOBJECT, -1));
    EXPECT_FALSE(FIELDTABLE_IsValidHandle(FIELD_AIOBJECT, 3));
    EXPECT_FALSE(FIELDTABLE_IsValidHandle(FIELD_INT, 0));
}

TEST_F(Resolver, InstalledResolverServesTheVisitorUntilRemoved) {
    OneObject mine;
    FIELDTABLE_SetHandleResolver(&mine);
    EXPECT_EQ(FIELDTABLE_GetHandleResolver(), &mine);

    const FieldDesc table[] = {FIELD(Record, value, FIELD_INT, 1),
                               FIELD(Record, link, FIELD_AIOBJECT, 1)};
    FieldTableReg reg;
    FIELDTABLE_Register(&reg, table, 2);
    Record r{7, &gObjects[2]};
    CStateVisitor save(64, 0);
    save.Begin(CStateVisitor::SAVE);
    save.PushObject("r", &r);
    save.Visit(&reg);
    save.Visit(nullptr); // skipped
    save.PopObject();
    // The four bytes of value come first, so byte 4 begins the saved handle; on a little-endian
    // machine 2 becomes 9.
    save.Buffer()[4] = 9; // not a handle of its kind

    Record back{0, nullptr};
    CStateVisitor load(save);
    load.Begin(CStateVisitor::LOAD, &save);
    load.PushObject("r", &back);
    load.Visit(&reg);
    load.PopObject();
    EXPECT_EQ(back.value, 7);
    EXPECT_EQ(mine.bad, 1);
    EXPECT_EQ(back.link, nullptr); // a bad handle loads as none

    FIELDTABLE_SetHandleResolver(nullptr);
    EXPECT_NE(FIELDTABLE_GetHandleResolver(), &mine);
    // The removed resolver would have given the first object here.
    EXPECT_EQ(FIELDTABLE_ToPointer(FIELD_AIOBJECT, 2), &gObjects[2]);
}

TEST(FieldTableNull, NullRegistrationsAreSkipped) {
    FIELDTABLE_Register(nullptr, nullptr, 3);
    FIELDTABLE_Unregister(nullptr);
    FieldTableReg reg;
    FIELDTABLE_Register(&reg, nullptr, 3);
    EXPECT_TRUE(reg.full.empty());
}

namespace {
struct Flags {
    std::uint8_t before;
    bool a;
    bool b;
    std::uint8_t after;
};
} // namespace

TEST(StateVisitorFlags, ADamagedFlagLoadsAsZeroOrOneAndItsNeighboursUnchanged) {
    const FieldDesc table[] = {FIELD(Flags, before, FIELD_CHAR, 1), FIELD(Flags, a, FIELD_BOOL, 1),
                               FIELD(Flags, b, FIELD_BOOL, 1), FIELD(Flags, after, FIELD_CHAR, 1)};
    FieldTableReg reg;
    FIELDTABLE_Register(&reg, table, 4);
    Flags f{200, true, false, 17};
    CStateVisitor save(16, 0);
    save.Begin(CStateVisitor::SAVE);
    save.PushObject("f", &f);
    save.Visit(&reg);
    save.PopObject();
    ASSERT_EQ(save.Buffer()[1], 1);
    // Both 8 and 0xFF are nonzero, so each must load as exactly 1.
    save.Buffer()[1] = 8; // damaged flags
    save.Buffer()[2] = 0xFF;

    Flags back{};
    CStateVisitor load(save);
    load.Begin(CStateVisitor::LOAD, &save);
    load.PushObject("f", &back);
    load.Visit(&reg);
    load.PopObject();
    // The bytes are copied out because reading a bool that holds anything but 0 or 1 is undefined.
    std::uint8_t raw[4];
    std::memcpy(raw, &back, sizeof raw);
    EXPECT_EQ(raw[0], 200);
    EXPECT_EQ(raw[1], 1);
    EXPECT_EQ(raw[2], 1);
    EXPECT_EQ(raw[3], 17);
    FIELDTABLE_Unregister(&reg);
}
