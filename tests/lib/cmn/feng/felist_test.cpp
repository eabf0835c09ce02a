/*
 * Exercises the containers and small helpers the other feng code rests on: name hashing and
 * comparing, the linked list, wide strings, the slot pool and the script pool. A list links nodes
 * that the caller creates, and a node taken off it goes back to the caller to delete, while
 * DeleteAll destroys the nodes as well. Both pools hand out slots from chunks of 32 and drop a
 * chunk when its last slot returns. Many tests end by asking the fixture whether everything was
 * freed.
 */
#include "lib/cmn/feng/felist.h"
#include "lib/cmn/feng/fepool.h"
#include "lib/cmn/feng/fescript.h"

#include "feng_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Named : public FENamedNode {};

// Follows the next links alone, so a broken prev link would not show here and has to be checked
// separately.
std::vector<FENode*> order(const FEList& list) {
    std::vector<FENode*> out;
    for (FENode* n = list.head; n; n = n->next)
        out.push_back(n);
    return out;
}

using FEListTest = FengTest;

TEST(FEHashUpperNames, InitInAnyCaseAndEmptyTexts) {
    EXPECT_EQ(FEHashUpper("Init"), 0x001744B3u);
    EXPECT_EQ(FEHashUpper("init"), 0x001744B3u);
    EXPECT_EQ(FEHashUpper("INIT"), 0x001744B3u);
    // Null and empty texts share the all-ones hash, which is also the nameHash of a node without a
    // name.
    EXPECT_EQ(FEHashUpper(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(FEHashUpper(""), 0xFFFFFFFFu);
}

TEST(FEStrICmpCases, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(FEStrICmp("Hello", "hELLO"), 0);
    // These bytes are 0x20 apart, like an ASCII capital and its small letter, yet the result is
    // that difference, 32, and not 0.
    EXPECT_EQ(FEStrICmp("\xe9", "\xc9"), 0xE9 - 0xC9);
    EXPECT_LT(FEStrICmp("abc", "abd"), 0);
    EXPECT_GT(FEStrICmp("abcd", "ABC"), 0);
    // The two brackets are 0x20 apart as well, just outside the letter range.
    EXPECT_NE(FEStrICmp("[", "{"), 0); // no folding beyond a-z
}

TEST_F(FEListTest, AddAfterNullAndTailKeepLinksRight) {
    FEList list;
    auto* a = new Named;
    auto* b = new Named;
    auto* c = new Named;
    EXPECT_EQ(list.AddAfter(nullptr, nullptr), nullptr);
    list.AddAfter(nullptr, a); // empty list: head and tail
    EXPECT_EQ(list.head, a);
    EXPECT_EQ(list.tail, a);
    list.AddAfter(nullptr, b); // in front, the tail stays
    EXPECT_EQ(order(list), (std::vector<FENode*>{b, a}));
    EXPECT_EQ(list.tail, a);
    list.AddAfter(a, c); // after the tail: new tail
    EXPECT_EQ(list.tail, c);
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(list.GetAt(2), c);
    EXPECT_EQ(list.GetAt(3), nullptr);

    // Remove unlinks the node without deleting it and marks both links with the sentinel, so a
    // removed node can be told from one at the end of a list, whose next is null.
    list.Remove(a);
    EXPECT_EQ(a->next, FENG_Unlinked());
    EXPECT_EQ(a->prev, FENG_Unlinked());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a->next), 0xABADCAFEu);
    EXPECT_EQ(order(list), (std::vector<FENode*>{b, c}));
    EXPECT_EQ(c->prev, b);
    EXPECT_FALSE(list.RemoveIfPresent(a));
    delete a;
    EXPECT_TRUE(list.RemoveIfPresent(b));
    EXPECT_EQ(list.head, c);
    EXPECT_EQ(list.PopHead(), c);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.tail, nullptr);
    delete b;
    delete c;
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEListTest, FindByNameComparesHashThenFoldedText) {
    FEList list;
    auto* unnamed = new Named;
    auto* menu = new Named;
    menu->SetName("Menu");
    auto* menu2 = new Named;
    menu2->SetName("MENU");
    list.AddTail(unnamed);
    list.AddTail(menu);
    list.AddTail(menu2);
    EXPECT_EQ(list.FindByName("menu"), menu);
    // The search starts at the given node and includes it, so passing the node after a match finds
    // the next one.
    EXPECT_EQ(list.FindByName("menu", menu->next), menu2);
    // A null name hashes to all ones and so matches the node that never got a name.
    EXPECT_EQ(list.FindByName(nullptr), unnamed);
    EXPECT_EQ(list.FindByName("Other"), nullptr);
    // Clearing the name must reset the hash too, or the node would still be compared under its old
    // one.
    menu->SetName(nullptr);
    EXPECT_EQ(menu->nameHash, 0xFFFFFFFFu);
    EXPECT_EQ(list.FindByName("menu"), menu2);
    list.DeleteAll();
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEListTest, WideStringsWidenBytesAndCopy) {
    FEWideString s;
    EXPECT_EQ(s.Length(), 0u);
    s.Assign("AB");
    ASSERT_NE(s.text, nullptr);
    EXPECT_EQ(s.text[0], 0x0041);
    EXPECT_EQ(s.text[1], 0x0042);
    EXPECT_EQ(s.text[2], 0x0000);
    s.Assign("\xe9");
    // The byte is widened without its sign: 0xE9 becomes 0x00E9, not 0xFFE9.
    EXPECT_EQ(s.text[0], 0x00E9);
    EXPECT_EQ(s.Length(), 1u);
    // The cast picks the byte overload, since a bare nullptr would fit the wide one too.
    s.Assign(static_cast<const char*>(nullptr)); // nothing
    EXPECT_EQ(s.Length(), 1u);
    s.Assign(u"longer text");
    FEWideString copy(s);
    // The text has 11 characters, so capacity does not count the terminator.
    EXPECT_EQ(copy.capacity, 11u);
    EXPECT_EQ(std::u16string(copy.text), u"longer text");
    s.Reserve(3); // smaller than the text: nothing
    EXPECT_EQ(std::u16string(s.text), u"longer text");
}

TEST_F(FEListTest, SlotPoolOpensAndDropsChunksBySize) {
    FESlotPool pool;
    EXPECT_EQ(pool.Alloc(0), nullptr);
    std::vector<void*> blocks;
    for (int i = 0; i < 33; ++i)
        blocks.push_back(pool.Alloc(68));
    EXPECT_EQ(pool.ChunkCount(68), 2u); // the 33rd opened a second chunk
    void* other = pool.Alloc(148);
    EXPECT_EQ(pool.SizePoolCount(), 2u);
    // Slots of one chunk are 68 bytes apart and distinct.
    EXPECT_EQ(static_cast<std::uint8_t*>(blocks[1]) - static_cast<std::uint8_t*>(blocks[0]), 68);
    pool.Free(blocks[32]); // the second chunk's only block
    EXPECT_EQ(pool.ChunkCount(68), 1u);
    pool.Free(blocks[5]);
    EXPECT_EQ(pool.Alloc(68), blocks[5]); // lowest clear bit again
    // blocks[5] was handed out again just above, so all 32 blocks of the first chunk are live and
    // each is freed once.
    for (int i = 0; i < 32; ++i)
        pool.Free(blocks[i]);
    EXPECT_EQ(pool.SizePoolCount(), 1u); // the size pool of 68 went with its last block
    pool.Free(other);
    EXPECT_EQ(pool.SizePoolCount(), 0u);
    pool.Free(nullptr);
    EXPECT_TRUE(NothingLeaked());
}

TEST_F(FEListTest, ScriptPoolChunkGoesWithItsLastScript) {
    // The script pool is shared with other code, so the counts are compared with the value at the
    // start.
    const std::uint32_t before = FENG_ScriptChunkCount();
    std::vector<FEScript*> scripts;
    for (int i = 0; i < 33; ++i)
        scripts.push_back(FENG_NewScript());
    EXPECT_EQ(FENG_ScriptChunkCount(), before + 2);
    scripts[32]->Release();
    EXPECT_EQ(FENG_ScriptChunkCount(), before + 1);
    scripts[3]->SetName("Loop");
    scripts[3]->SetTrackCount(4);
    scripts[3]->Release(); // its name and tracks go back with it
    // A slot is free again after scripts[3] went, so a new script must come up without the old
    // name or track count.
    FEScript* again = FENG_NewScript();
    EXPECT_EQ(again->name, nullptr);
    EXPECT_EQ(again->trackCount, 0u);
    again->Release();
    // scripts[3] is already released and must not be released twice. The other 31 were what kept
    // the chunk alive.
    for (int i = 0; i < 32; ++i)
        if (i != 3)
            scripts[i]->Release();
    EXPECT_EQ(FENG_ScriptChunkCount(), before);
    FEScript* fresh = FENG_NewScript(); // a fresh chunk
    EXPECT_EQ(FENG_ScriptChunkCount(), before + 1);
    fresh->Release();
    EXPECT_TRUE(NothingLeaked());
}

} // namespace
