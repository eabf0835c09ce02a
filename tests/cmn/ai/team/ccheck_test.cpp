/*
 * Exercises the two binary tables used for checks: rows taken by CCHECK_ReadRows and reaction
 * records that CCHECK_ReadReactions sorts into buckets by class. The first two tests build byte
 * buffers in memory and hand them straight to the readers, while the third writes them as files
 * and goes through CCHECK_LoadData and CCHECK_ReleaseData. The readers fill shared state, so
 * CCHECK_GetRow, CCHECK_GetBucketCount and CCHECK_PickReaction answer from the latest read or
 * load.
 */
#include "cmn/ai/team/ccheck.h"

#include "chkwrite/chkwrite.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "lib/platform/files/fileloc.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void WriteTo(const std::string& path, const bytewrite::Bytes& bytes) {
    ASSERT_TRUE(bytewrite::WriteFile(path, bytes));
}

// The number of rows kept is the smallest of three limits: the stated count, the whole rows the
// bytes hold, and the table's 39. Two rows with a stated count of 30 keep 2.
TEST(CheckData, RowsAreBoundedByCountBytesAndTheTable) {
    auto rows = chkwrite::SampleRows();
    struct Case {
        const char* what;
        bytewrite::Bytes bytes;
        std::size_t cut; // bytes dropped from the end
        int kept;
    };
    auto more = rows;
    more.push_back({1, 2, 3, 4, 5});
    const Case cases[] = {
        {"full", chkwrite::Rows(rows), 0, 39},
        {"forty stated and present", chkwrite::Rows(more), 0, 39},
        {"count above the bytes", chkwrite::Rows({rows[0], rows[1]}, 30), 0, 2},
        {"last row cut short", chkwrite::Rows({rows[0], rows[1]}), 1, 1},
        {"huge count", chkwrite::Rows({rows[0]}, 0x7fffffff), 0, 1},
        {"header only", chkwrite::Rows({}), 0, 0},
        {"short header", chkwrite::Rows({}), 5, 0},
    };
    for (const Case& c : cases) {
        bytewrite::Bytes b = c.bytes;
        // Dropping 1 byte leaves the second of two rows incomplete, so 1 is kept; dropping 5 from
        // a bare header leaves the header itself incomplete, which gives 0.
        b.resize(b.size() - c.cut);
        EXPECT_EQ(CCHECK_ReadRows(b.data(), b.size()), c.kept) << c.what;
        // The index just past the kept rows must be null although the first case filled 39, so
        // rows of an earlier read do not show through.
        EXPECT_EQ(CCHECK_GetRow(c.kept), nullptr) << c.what;
        if (c.kept > 0) {
            EXPECT_EQ(CCHECK_GetRow(c.kept - 1)->anim, rows[c.kept - 1].anim) << c.what;
        }
    }
    bytewrite::Bytes neg = chkwrite::Rows({rows[0]});
    // The count is the 32-bit value at offset 8. With all bits set it must read as no rows, not as
    // a huge unsigned count.
    neg[8] = 0xff, neg[9] = 0xff, neg[10] = 0xff, neg[11] = 0xff; // count -1
    EXPECT_EQ(CCHECK_ReadRows(neg.data(), neg.size()), 0);
    EXPECT_EQ(CCHECK_ReadRows(nullptr, 100), 0);
    EXPECT_EQ(CCHECK_GetRow(-1), nullptr);
}

// Of the 14 records five are rejected, and the ninth good one finds its bucket full, so the reader
// returns 8: the records stored, not the records seen.
TEST(CheckData, ReactionsSkipBadRecordsAndKeepEightPerBucket) {
    std::vector<chkwrite::Reaction> list;
    const chkwrite::Reaction good{2, 3, {{300, 0, 0}, {301, 0, 0}, {302, 0, 0}}};
    list.push_back({6, 0, {{300, 0, 0}, {300, 0, 0}, {300, 0, 0}}});  // class out of range
    list.push_back({-1, 0, {{300, 0, 0}, {300, 0, 0}, {300, 0, 0}}}); // class out of range
    list.push_back({1, 8, {{300, 0, 0}, {300, 0, 0}, {300, 0, 0}}});  // octant out of range
    list.push_back({1, 2, {{300, 0, 0}, {647, 0, 0}, {300, 0, 0}}});  // past the bank
    list.push_back({1, 2, {{300, 0, 0}, {300, 0, 0}, {-1, 0, 0}}});   // negative animation
    for (int i = 0; i < 9; ++i)
        list.push_back(good);
    const bytewrite::Bytes b = chkwrite::Reactions(list);
    EXPECT_EQ(CCHECK_ReadReactions(b.data(), b.size()), 8);
    EXPECT_EQ(CCHECK_GetBucketCount(2), 8);
    EXPECT_EQ(CCHECK_GetBucketCount(1), 0);
    // Class 1 received only bad records, class 2 holds nothing for octant 4, and class 9 does not
    // exist. All three give the same answer.
    EXPECT_EQ(CCHECK_PickReaction(1, 2), CCHECK_NO_REACTION);
    EXPECT_EQ(CCHECK_PickReaction(2, 4), CCHECK_NO_REACTION);
    EXPECT_EQ(CCHECK_PickReaction(9, 3), CCHECK_NO_REACTION);
    // A pick may return any of the record's three animations, so the draw is repeated and checked
    // against a range.
    for (int i = 0; i < 20; ++i) {
        const std::int32_t a = CCHECK_PickReaction(2, 3);
        EXPECT_TRUE(a >= 300 && a <= 302) << a;
    }
    // A count above the bytes reads the records present; a cut record is dropped.
    bytewrite::Bytes cut = chkwrite::Reactions({good, good}, 1000);
    cut.resize(cut.size() - 4);
    EXPECT_EQ(CCHECK_ReadReactions(cut.data(), cut.size()), 1);
    EXPECT_EQ(CCHECK_ReadReactions(cut.data(), 7), 0);
}

TEST(CheckData, LoadsThroughTheLocatorAndIsEmptyWhenAFileIsMissing) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/GAMEDATA");
    FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
    FILELOC_setuserroot(dir.path().c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr); // every disc prompt fails
    ASSERT_TRUE(FILELOC_init());
    WriteTo(dir.path() + "/GAMEDATA/chkiddat.bin", chkwrite::Rows(chkwrite::SampleRows()));
    WriteTo(dir.path() + "/GAMEDATA/chkreact.bin",
            chkwrite::Reactions(chkwrite::SampleReactions()));
    CCHECK_LoadData();
    ASSERT_NE(TWOPLAYER_GetCheckSet(0), nullptr);
    ASSERT_NE(CCHECK_GetRow(38), nullptr);
    EXPECT_EQ(CCHECK_GetRow(38)->anim, 138);
    EXPECT_EQ(CCHECK_GetRow(38)->contactFrame, 4 + 38 % 5);
    const std::int32_t a = CCHECK_PickReaction(3, 5);
    EXPECT_TRUE(a == 235 || a == 335 || a == 435) << a;

    CCHECK_ReleaseData();
    EXPECT_EQ(TWOPLAYER_GetCheckSet(0), nullptr);
    EXPECT_EQ(CCHECK_GetRow(0), nullptr);
    // Minus one means no reaction table is loaded, unlike the 0 further down, where a load ran but
    // found no file.
    EXPECT_EQ(CCHECK_GetBucketCount(3), -1);
    EXPECT_EQ(CCHECK_PickReaction(3, 5), CCHECK_NO_REACTION);

    // The two files load independently: without the reaction file the rows are still available and
    // the buckets exist but are empty.
    std::remove((dir.path() + "/GAMEDATA/chkreact.bin").c_str());
    CCHECK_LoadData();
    EXPECT_NE(CCHECK_GetRow(0), nullptr);
    EXPECT_EQ(CCHECK_GetBucketCount(3), 0);
    EXPECT_EQ(CCHECK_PickReaction(3, 5), CCHECK_NO_REACTION);
    CCHECK_ReleaseData();
    FILELOC_shutdown();
}

} // namespace
