// The draw items' three walks over items whose operations record what the
// walks ask of them, and the menu sound tables heard on the game audio.
#include "cmn/ingame_ui/drawitem.h"
#include "cmn/ingame_ui/msound.h"

#include "../audio/audio_fixture.h"
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/soundevent.h"
#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by the three recording operations below. Walks append to it, so a test clears it between
// walks to compare just one walk's calls.
std::vector<std::string> gLog;

// Items name themselves by their Data word.
void drawOp(std::int32_t x, std::int32_t y, DrawItem* item) {
    gLog.push_back("draw " + std::to_string(item->Data.word) + " at " + std::to_string(x) + "," +
                   std::to_string(y));
}
// Hit when the probe lies on the item's own position (origin + X, Y).
int hitOp(const DitemProbe* p, DrawItem* item) {
    // Logged before the position is compared, so a miss leaves an entry too and the log shows how
    // far the walk went.
    gLog.push_back("hit " + std::to_string(item->Data.word));
    return p->px == p->x + item->X && p->py == p->y + item->Y;
}
int releaseOp(std::int32_t, DrawItem* item) {
    gLog.push_back("release " + std::to_string(item->Data.word));
    return 0;
}
const DitemOps kOps = {drawOp, hitOp, nullptr, releaseOp};

// Init runs first, then the recording operations and the name are set. It also works on items from
// DITEM_AllocArray, because Init preserves their block flag. Tests attach children after this
// call.
void Make(DrawItem& item, std::uintptr_t name, std::uint16_t mask, int x, int y,
          bool visible = true) {
    DITEM_Init(&item, mask, visible ? 1 : 0, 0, x, y);
    item.Ops = &kOps;
    item.Data.word = name;
}

class DrawItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        MEM_setuppools(0);
        gLog.clear();
    }
};

TEST_F(DrawItemTest, DrawSelectsItemsByStateAndSkipsAFailedItemsChildren) {
    DrawItem child[1];
    DrawItem items[3];
    Make(items[0], 1, 0x100, 5, 5);  // every state
    Make(items[1], 2, 0x02, 10, 20); // focused only, with a child
    Make(child[0], 3, 0x100, 1, 1);
    items[1].Children = child;
    items[1].ChildCount = 1;
    Make(items[2], 4, 0, 0, 0); // never

    // State 1 matches mask 0x100 but not 0x02, so item 2 is skipped. Its child is skipped with it,
    // although the child's own mask accepts every state.
    DITEM_Draw(100, 200, items, 3, 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"draw 1 at 100,200"}));
    gLog.clear();
    // State 2 satisfies mask 0x02. The child's origin is 100 + 10, 200 + 20; its own 1, 1 is not
    // added by the walk, since an operation receives the origin and reads X and Y itself.
    DITEM_Draw(100, 200, items, 3, 2);
    // The child is drawn at the parent origin plus its parent's position.
    EXPECT_EQ(gLog, (std::vector<std::string>{"draw 1 at 100,200", "draw 2 at 100,200",
                                              "draw 3 at 110,220"}));
}

TEST_F(DrawItemTest, HitWalkTestsTheLastItemFirstAndPassesOverInvisibleSubtrees) {
    DrawItem child[1];
    DrawItem items[3];
    Make(items[0], 1, 0x100, 10, 10);
    Make(items[1], 2, 0x100, 10, 10); // overlaps item 1: the later one wins
    Make(items[2], 3, 0x100, 50, 50, false);
    Make(child[0], 4, 0x100, 1, 1);
    items[2].Children = child;
    items[2].ChildCount = 1;

    // The walk stops at the first hit, so item 1 is never asked.
    EXPECT_EQ(DITEM_HitTest(0, 0, items, 3, 10, 10), 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"hit 2"}));
    gLog.clear();
    // The invisible item's child would be hit at 51, 51; the walk never asks.
    EXPECT_EQ(DITEM_HitTest(0, 0, items, 3, 51, 51), 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"hit 2", "hit 1"}));
    EXPECT_EQ(DITEM_HitTest(0, 0, items, 0, 10, 10), 0);
    EXPECT_EQ(DITEM_HitTest(0, 0, nullptr, 3, 10, 10), 0);
}

TEST_F(DrawItemTest, ReleaseWalksChildrenFirstAndFreesOnlyAllocatedArrays) {
    DrawItem* items = DITEM_AllocArray(2, 0);
    ASSERT_NE(items, nullptr);
    // The flag on the first element marks the head of an allocated array, which is how the release
    // walk tells it from one it must not free.
    EXPECT_EQ(items[0].Flags, DITEM_BLOCK);
    DrawItem* children = DITEM_AllocArray(1, 0);
    ASSERT_NE(children, nullptr);
    Make(items[0], 1, 0x100, 0, 0);
    Make(items[1], 2, 0x100, 0, 0);
    Make(children[0], 3, 0x100, 0, 0);
    EXPECT_EQ(items[0].Flags & DITEM_BLOCK, DITEM_BLOCK); // Init keeps the block flag
    items[0].Children = children;
    items[0].ChildCount = 1;
    // The sanitizer would report a second free or a leak of either array.
    DITEM_Release(items, 2);
    // Only the log can be checked here: both arrays have been freed, so their items must not be
    // read.
    EXPECT_EQ(gLog, (std::vector<std::string>{"release 3", "release 1", "release 2"}));

    gLog.clear();
    DrawItem inside[1];
    Make(inside[0], 5, 0x100, 0, 0);
    DITEM_Release(inside, 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"release 5"}));
    // This array lives on the stack and carries no block flag, so it outlives the release and its
    // flags can still be read.
    EXPECT_TRUE(inside[0].Flags & DITEM_RELEASED);
    EXPECT_EQ(DITEM_AllocArray(0, 0), nullptr);
}

TEST_F(DrawItemTest, AlignmentMovesByTheSizeRoundedTowardsTheRightAndBottom) {
    // The low digit of align moves x and the high digit moves y, independently. For the 11 x 5
    // size, centring subtracts the truncated halves, 5 and 2, giving 95 and 48; right and bottom
    // subtract the full size, giving 89 and 45.
    const struct {
        std::uint8_t align;
        int x, y;
    } cases[] = {
        {0x00, 100, 50}, {0x01, 95, 50},  {0x02, 89, 50},
        {0x10, 100, 48}, {0x20, 100, 45}, {0x11, 95, 48},
    };
    for (const auto& c : cases) {
        std::int32_t x = 100, y = 50;
        DITEM_Align(&x, &y, 11, 5, c.align);
        EXPECT_EQ(x, c.x) << int(c.align);
        EXPECT_EQ(y, c.y) << int(c.align);
    }
}

TEST_F(DrawItemTest, ReleaseOfAnOwnedTextFreesIt) {
    DrawItem item;
    DITEM_Init(&item, 0x100, 1, 0, 0, 0);
    item.Data.text = static_cast<char*>(MEM_alloc("text", 8, 0));
    // Marks the text as the item's own to free; the release below also nulls the pointer, so no
    // stale address remains.
    item.Flags |= DITEM_OWNSDATA;
    EXPECT_EQ(DITEM_ReleaseOwnedData(0, &item), 0);
    EXPECT_EQ(item.Data.text, nullptr);
}

class MenuSoundTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        WriteFiles();
        ASSERT_TRUE(AUDIO_StartupGame());
    }
    void TearDown() override {
        // The selected table outlives a test, so it is deselected here; the "no table selected"
        // check relies on starting without one.
        MSOUND_SelectTable(-1);
        AudioFixture::TearDown();
    }
    // The sound events the index played: {event, argument count, first argument}.
    std::vector<std::vector<std::int32_t>> Played(int index) {
        // Emptied first so that the log holds nothing but what this one index plays.
        AUDIO_ResetSoundEvents();
        MSOUND_Play(index);
        std::vector<std::vector<std::int32_t>> out;
        const AudioSoundEventLog& log = AUDIO_SoundEventLog();
        // In an entry, element 0 is the event, element 1 the first argument and element 8 the
        // argument count.
        for (int i = 0; i < log.count; ++i)
            out.push_back({log.entries[i][0], log.entries[i][8], log.entries[i][1]});
        return out;
    }
};

TEST_F(MenuSoundTest, TheTablesRowsPlayTheirEventsWithTheirModes) {
    using Rows = std::vector<std::vector<std::int32_t>>;
    // Must come before the loop, which leaves a table selected.
    EXPECT_EQ(Played(0), Rows{}) << "no table selected";
    const struct {
        int table, index;
        Rows played;
    } cases[] = {
        {1, 0, {{71, 0, 0}}},
        {1, 2, {{72, 0, 0}}},
        {1, 3, {}},
        {1, 6, {{1001, 1, 50}}},
        {1, 8, {{1001, 0, 0}}},
        {1, 11, {}},
        {1, 14, {}},
        {1, 15, {{70, 0, 0}}},
        {1, 17, {{68, 0, 0}}},
        {1, 19, {{71, 1, 1}}},
        {1, 22, {{72, 0, 0}}},
        {1, 23, {}},
        {1, -1, {}},
        {0, 0, {{1, 0, 0}}},
        {0, 1, {{5, 0, 0}}},
        {0, 2, {}},
        {0, 3, {}},
        {0, 6, {{0, 1, 50}}},
        {0, 18, {{8, 1, 0}}},
        {0, 19, {{8, 1, 1}}},
        {0, 21, {}},
        {2, 0, {}},
    };
    // An empty row means no event at all, which differs from event 0: table 0, index 6 plays event
    // 0 with the single argument 50. Index -1 is accepted and stays silent.
    for (const auto& c : cases) {
        EXPECT_TRUE(MSOUND_SelectTable(c.table));
        EXPECT_EQ(Played(c.index), c.played) << "table " << c.table << " index " << c.index;
    }
}

} // namespace
