/*
 * Writes flare files in memory and checks that PBB_Read returns the right record count and turns a
 * flare's two corners into a position, range and colour.
 */
#include "cmn/render_zqgl/billboards.h"
#include "cmn/render_zqgl/tuning.h"
#include "pbbwrite/pbbwrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BillboardFile, BuildsOnlyTheWholeRecordsItHolds) {
    const std::vector<pbbwrite::Flare> flares = pbbwrite::SampleFlares();
    struct Case {
        const char* what;
        bytewrite::Bytes bytes;
        int max, expected;
    };
    bytewrite::Bytes cut = pbbwrite::Billboards(flares);
    // The count word still claims four flares, but the fourth record is now ten bytes short, so
    // only three may be read.
    cut.resize(cut.size() - 10);
    // The result is the smallest of the stated count, the whole records present and max; -1 means
    // the count word itself is incomplete, unlike 0 for an empty list.
    const Case cases[] = {
        {"whole file", pbbwrite::Billboards(flares), 16, 4},
        {"count past the end", pbbwrite::Billboards(flares, 1000000), 16, 4},
        {"huge count", pbbwrite::Billboards(flares, 0xffffffffu), 16, 4},
        {"last record cut", cut, 16, 3},
        {"smaller count", pbbwrite::Billboards(flares, 2), 16, 2},
        {"more than the caller holds", pbbwrite::Billboards(flares), 1, 1},
        {"no flares", pbbwrite::Billboards({}), 16, 0},
        {"no count word", bytewrite::Bytes{1, 0}, 16, -1},
    };
    for (const Case& c : cases) {
        std::vector<BillboardFlare> out(16);
        EXPECT_EQ(PBB_Read(c.bytes.data(), std::uint32_t(c.bytes.size()), out.data(), c.max),
                  c.expected)
            << c.what;
    }
}

TEST(BillboardFile, AFlareSitsAtItsCornersMiddleInTheSwitchColour) {
    ASSERT_TRUE(TUNING_Create());
    // The z corners run downwards, 4200 to 4000, so the middle is 4100 and the range must still
    // come out positive.
    const bytewrite::Bytes bytes =
        pbbwrite::Billboards({{{-3000, 2400, 4200}, {-2900, 2500, 4000}}});
    BillboardFlare f;
    ASSERT_EQ(PBB_Read(bytes.data(), std::uint32_t(bytes.size()), &f, 1), 1);
    EXPECT_FLOAT_EQ(f.position.x, -2950);
    EXPECT_FLOAT_EQ(f.position.y, 2450);
    EXPECT_FLOAT_EQ(f.position.z, 4100);
    EXPECT_FLOAT_EQ(f.range, 100); // corners given in either order
    EXPECT_EQ(f.colour, 0xffffffffu);
    TUNING_Destroy();
}

} // namespace
