/*
 * Checks the tuning registry: typed lookups by item and index or by name, repeated preparation,
 * the callback counts and the registry's lifetime. The fixture creates a fresh registry for each
 * test and destroys it afterwards, so a value changed in one test does not reach the next. The
 * expected numbers are the defaults that creation leaves behind.
 */
#include "cmn/render_zqgl/tuning.h"

#include <gtest/gtest.h>

namespace {

class Tuning : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TUNING_Create()); }
    void TearDown() override { TUNING_Destroy(); }
};

TEST_F(Tuning, EntriesKeepTheirTypeAfterPreparation) {
    const TuningEntry* lock = TUNING_FindEntry(TUNING_PERFORMANCE, "Lock Frame Rate");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->isFloat, 0);
    EXPECT_EQ(TUNING_GetInt(TUNING_PERFORMANCE, 2), 60);
    EXPECT_FLOAT_EQ(TUNING_GetFloat(TUNING_SHADOWS, 1), 0.25f); // "Intensity"
    EXPECT_STREQ(TUNING_GetEntry(TUNING_SHADOWS, 1)->name, "Intensity");
    // Read as the other type, or outside the table: 0.
    EXPECT_EQ(TUNING_GetInt(TUNING_SHADOWS, 1), 0);
    EXPECT_FLOAT_EQ(TUNING_GetFloat(TUNING_PERFORMANCE, 2), 0.0f);
    EXPECT_EQ(TUNING_GetEntry(TUNING_PERFORMANCE, 4), nullptr);
    // TUNING_ITEMS is the bound of the item loop below, so as an index it is one past the last
    // item.
    EXPECT_EQ(TUNING_GetItem(TUNING_ITEMS), nullptr);
    // The same 18 entries in both irradiance sets, the last an integer.
    for (int item : {TUNING_IRRADIANCE_MAIN, TUNING_IRRADIANCE_FACE}) {
        EXPECT_EQ(TUNING_GetItem(item)->GetEntryCount(), 18);
        EXPECT_EQ(TUNING_GetInt(item, 17), 1);
    }
    EXPECT_FLOAT_EQ(TUNING_FindEntry(TUNING_ARENA_LIGHT, "BackBoardsIce_A")->floatValue, 0.25f);
    EXPECT_EQ(TUNING_GetItem(TUNING_ARENA_LIGHT)->GetEntryCount(), 29);
}

TEST_F(Tuning, PreparingTwiceChangesNothingAndCreatingTwiceIsRefused) {
    TUNING_GetItem(TUNING_CROWD)->Prepare(TUNING_CROWD);
    EXPECT_FLOAT_EQ(TUNING_GetFloat(TUNING_CROWD, 2), 100.0f);
    EXPECT_EQ(TUNING_GetInt(TUNING_PERFORMANCE, 2), 60);
    // The registry from SetUp still exists, so a second creation returns false.
    EXPECT_FALSE(TUNING_Create());
}

TEST_F(Tuning, ApplyingSkipsTheItemsWithoutACallback) {
    TUNING_Reapply();
    for (int i = 0; i < TUNING_ITEMS; ++i) {
        const CTuningItem* item = TUNING_GetItem(i);
        const bool none = i == TUNING_SCENE || i == TUNING_PERFORMANCE || i == TUNING_ICE;
        // With SetUp's creation and one reapply behind it, an item with a callback stands at 2,
        // the three without at 0.
        EXPECT_EQ(item->applied, none ? 0 : 2) << item->GetName();
    }
    EXPECT_EQ(TUNING_FindItem("Render/Indicators")->applied, 2);
}

TEST_F(Tuning, TheDetailWordsLiveInTheRegistry) {
    TUNING_Get()->detail[RENDER_DETAIL_LIGHTING] = 3;
    EXPECT_EQ(TUNING_Get()->count, 14);
    TUNING_Destroy();
    EXPECT_EQ(TUNING_Get(), nullptr);
    // With no registry the getter still answers 0, where the live entry gave 60.
    EXPECT_EQ(TUNING_GetInt(TUNING_PERFORMANCE, 2), 0);
    ASSERT_TRUE(TUNING_Create());
    // The 3 written above went with the old registry; the new one starts this word at 0.
    EXPECT_EQ(TUNING_Get()->detail[RENDER_DETAIL_LIGHTING], 0u);
}

} // namespace
