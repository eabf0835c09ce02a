/*
 * Checks two stores of drawing records: a cache that ties records and their nodes to object
 * addresses under fixed limits, and an allocator that hands out FEDrawRecord from blocks. The
 * cache is a fixture member and gets its Setup call in the tests that use it, while the allocator
 * is reached through free functions and its state outlives a single test. The last test joins the
 * allocator to loaded objects, which carry the address of their record in resourceHandle2.
 */
#include "feng_fixture.h"
#include "lib/cmn/feng/fedrawcache.h"
#include "lib/cmn/feng/fedrawrecord.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/feng/fepackage.h"
#include "lib/cmn/feng/fetypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FEDrawCacheTest : public FengTest {
protected:
    void TearDown() override {
        // Both stores are emptied before the base teardown. Blocks left behind would be counted by
        // FEDRAW_BlockCount in the next test.
        cache.Free();
        FEDRAW_ReleaseAllRecords();
        FengTest::TearDown();
    }
    // Distinct object addresses; the cache only compares them.
    const FEObject* Object(int i) const { return reinterpret_cast<const FEObject*>(objects + i); }

    CFEDrawCache cache;
    // One byte for each made-up object: indexes 0 to 299 stay inside the array, and the tests go
    // up to 255.
    char objects[300] = {};
};

TEST_F(FEDrawCacheTest, RecordsKeepTheirObjectsAndTheTextCacheHoldsAtMost1023Nodes) {
    ASSERT_TRUE(cache.Setup(CFEDrawCache::kTextNodes, CFEDrawCache::kTextRecords));
    // A text of 1024 characters never gets a record; one of 1023 does.
    EXPECT_EQ(cache.AllocRecord(Object(0), 1024), nullptr);
    CFEDrawCache::Record* r = cache.AllocRecord(Object(0), 1023);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 1023; ++i)
        ASSERT_NE(cache.TakeNode(r), nullptr) << i;
    EXPECT_EQ(r->nodeCount, 1023u);
    // Asking again returns its nodes first: a record of 5 reuses it.
    EXPECT_EQ(cache.AllocRecord(Object(0), 5), r);
    EXPECT_EQ(cache.NodesInUse(), 0u);
    CFEDrawCache::Node* first = cache.TakeNode(r);
    CFEDrawCache::Node* second = cache.TakeNode(r);
    EXPECT_EQ(r->head, second) << "pushed at the head";
    EXPECT_EQ(second->next, first);
    // A record that cannot be reused for its new size is freed.
    ASSERT_NE(cache.AllocRecord(Object(1), 1000), nullptr);
    for (int i = 0; i < 1000; ++i)
        cache.TakeNode(cache.FindRecord(Object(1)));
    // Object(1) holds 1000 of the 1023 nodes. Even with the two nodes of Object(0) given back just
    // 23 are free, so a request for 30 fails.
    EXPECT_EQ(cache.AllocRecord(Object(0), 30), nullptr);
    EXPECT_EQ(cache.FindRecord(Object(0)), nullptr);
    EXPECT_EQ(cache.RecordsInUse(), 1u);
    cache.ReleaseObject(Object(1));
    EXPECT_EQ(cache.RecordsInUse(), 0u);
    EXPECT_EQ(cache.NodesInUse(), 0u);
}

TEST_F(FEDrawCacheTest, WhileTwoHundredFiftyFiveRecordsLiveOnlyTheirObjectsGetOne) {
    ASSERT_TRUE(cache.Setup(CFEDrawCache::kTextNodes, CFEDrawCache::kTextRecords));
    for (int i = 0; i < 255; ++i)
        ASSERT_NE(cache.AllocRecord(Object(i), 1), nullptr) << i;
    // This would be record number 256. The node limit plays no part, as 255 requests for one
    // character stay far below 1023.
    EXPECT_EQ(cache.AllocRecord(Object(255), 1), nullptr);
    EXPECT_NE(cache.AllocRecord(Object(7), 3), nullptr) << "an object with a record keeps it";
    EXPECT_EQ(cache.Head()->object, Object(254)) << "new records go to the head";
    cache.ReleaseObject(Object(3));
    EXPECT_NE(cache.AllocRecord(Object(255), 1), nullptr);
}

TEST_F(FEDrawCacheTest, RecordBlocksHoldNinetySixAndGoWhenTheirLastRecordReturns) {
    std::vector<FEDrawRecord*> records;
    // The first 96 records fill one block and the 97th opens a second, so records[96] sits there
    // alone.
    for (int i = 0; i < 97; ++i)
        records.push_back(FEDRAW_AllocRecord());
    EXPECT_EQ(FEDRAW_BlockCount(), 2u);
    FEDRAW_ReleaseRecord(records[96]);
    EXPECT_EQ(FEDRAW_BlockCount(), 1u) << "its last record went back";
    FEDRAW_ReleaseRecord(records[96]); // no longer a record: nothing
    // The address of a local variable lies in no block, so releasing it must change nothing
    // either.
    int local = 0;
    FEDRAW_ReleaseRecord(reinterpret_cast<FEDrawRecord*>(&local));
    // Stops at index 94, which leaves records[95] as the one record that keeps the first block
    // alive.
    for (int i = 0; i < 95; ++i)
        FEDRAW_ReleaseRecord(records[i]);
    EXPECT_EQ(FEDRAW_BlockCount(), 1u);
    FEDRAW_ReleaseRecord(records[95]);
    EXPECT_EQ(FEDRAW_BlockCount(), 0u);
}

TEST_F(FEDrawCacheTest, ObjectsOfImageTypesGiveBackTheirRecords) {
    game.files["sample.fng"] = fngwrite::SamplePackage().Build();
    ASSERT_NE(engine->PushPackage("sample.fng", 0, 0xFF), nullptr);
    struct Collect : FEObjectVisitor {
        std::vector<FEObject*> all;
        bool Visit(FEObject* o) override { return all.push_back(o), true; }
    } collect;
    engine->ForEachObject(collect);
    ASSERT_GE(collect.all.size(), 2u);
    FEDRAW_ReleaseObjectRecords(*engine); // no blocks: nothing to do
    std::vector<std::uintptr_t> before;
    for (FEObject* o : collect.all) {
        // Objects get a record whatever their type, so the check below can tell the types that
        // give it back from those that keep it.
        o->resourceHandle2 = reinterpret_cast<std::uintptr_t>(FEDRAW_AllocRecord());
        before.push_back(o->resourceHandle2);
    }
    FEDRAW_ReleaseObjectRecords(*engine);
    for (std::size_t i = 0; i < collect.all.size(); ++i) {
        const std::uint32_t t = collect.all[i]->type;
        const bool image = t == FE_Image || t == FE_CBVImage || t == FE_SimpleImage;
        EXPECT_EQ(collect.all[i]->resourceHandle2, image ? 0u : before[i]) << "type " << t;
        // TearDown releases the records before the base teardown, so no object may still hold the
        // address of one.
        collect.all[i]->resourceHandle2 = 0;
    }
}

} // namespace
