/*
 * Exercises CLeagueDbImageStore against a started test database and real files on disk. A test
 * changes the settings table, saves the database under an image number and a name, then compares
 * file bytes or an in-memory table image to see what a save or load did. CountImages chooses the
 * image number that the indexed calls GetImageName and GetImageInfo work on, so it has to come
 * before them. The last test rebuilds a saved file by hand and so spells out its header, offsets
 * and checksum.
 */
#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"
#include "cmn/db_/dbsession.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leagueerror.h"
#include "lib/platform/files/fileloc.h"
#include "lib/tdb/image.h"
#include "lib/tdb/query_language.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class ImageStore : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
    }
    // The name is appended as it is, so the folder string must already end in a separator.
    static std::string File(const std::string& name) {
        std::string folder;
        FILELOC_getfolder(folder, 1, false);
        return folder + name;
    }
    // Table and column names are spelled backwards in queries: 'ATSL' here is the table that
    // Image("LSTA") reads. Rows are inserted, not updated, and each call within a test uses a new
    // key. A failed ASSERT leaves this helper but not the calling test.
    static void SetSetting(int key, int value) {
        dbQueryGuard session;
        VRDB_QueryResult r{};
        VRDB_query(&r,
                   "insert into 'ATSL' set 'ATSL'.'EPYT' = %d1 and 'ATSL'.'_LAV' = %d4 and "
                   "'ATSL'.'XDNI' = %d1\n",
                   key, value, 0, VRDB_ENDMARK);
        ASSERT_EQ(r.status, 0u);
    }
};

} // namespace

TEST_F(ImageStore, ImageNumbersMapToSaveKinds) {
    CLeagueDbImageStore store;
    // Images 1 and 2 swap, 3 gives 5 and 4 gives 3; from 5 to 19 the kind is n + 1. Both 20 and -1
    // answer 0, the same as image 0, so a 0 does not tell a bad number apart.
    const int expected[21] = {0,  2,  1,  5,  3,  6,  7,  8,  9,  10, 11,
                              12, 13, 14, 15, 16, 17, 18, 19, 20, 0};
    for (int n = 0; n <= 20; ++n)
        EXPECT_EQ(store.SaveKind(n), expected[n]) << n;
    EXPECT_EQ(store.SaveKind(-1), 0);
}

TEST_F(ImageStore, FlagIsSetOnlyForAnOpenSeasonOtherThanType1) {
    EXPECT_FALSE(CLeagueDbImageStore().Flag());
    CLeagueHolder* holder = LEAGUE_GetHolder();
    holder->CreateLeague(LEAGUE_EXHIBITION);
    EXPECT_FALSE(CLeagueDbImageStore().Flag());
    holder->CloseLeague();
    holder->CreateLeague(LEAGUE_ELITE);
    EXPECT_TRUE(CLeagueDbImageStore().Flag());
}

TEST_F(ImageStore, ListsSavesLoadsAndDeletesSortedByName) {
    CLeagueDbImageStore store;
    for (const char* name : {"Zeta", "alpha", "Mid"})
        ASSERT_TRUE(store.SaveImage(2, name, 0)) << name << ": " << LEAGUE_LastError();
    // Saved under another image number, so the count of 3 below shows that kinds are listed apart.
    ASSERT_TRUE(store.SaveImage(0, "Other kind", 0));
    EXPECT_TRUE(std::ifstream(File("Mid.sea")).good()) << "image 2 is kind 1, \".sea\"";

    int count = -1;
    store.CountImages(2, &count);
    ASSERT_EQ(count, 3);
    char name[64];
    // Order is by byte value, so capitals come before small letters: 'M' is 77, 'Z' 90 and 'a' 97.
    const char* const sorted[] = {"Mid", "Zeta", "alpha"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store.GetImageName(i, name, sizeof name));
        EXPECT_STREQ(name, sorted[i]);
    }
    EXPECT_FALSE(store.GetImageName(3, name, sizeof name));
    EXPECT_FALSE(store.GetImageName(-1, name, sizeof name));
    EXPECT_FALSE(store.GetImageName(0, name, 3)) << "a name that does not fit is not cut";

    ::utimbuf times{1000000, 1000000};
    ASSERT_EQ(::utime(File("Zeta.sea").c_str(), &times), 0);
    LeagueImageInfo info;
    ASSERT_TRUE(store.GetImageInfo(1, &info));
    EXPECT_EQ(info.modified, 1000000);
    struct stat st {};
    ASSERT_EQ(::stat(File("Zeta.sea").c_str(), &st), 0);
    EXPECT_EQ(info.size, std::uint64_t(st.st_size));
    EXPECT_FALSE(store.GetImageInfo(3, &info));

    // Another store reads the remembered number.
    CLeagueDbImageStore other;
    ASSERT_TRUE(other.GetImageName(2, name, sizeof name));
    EXPECT_STREQ(name, "alpha");

    SetSetting(7, 1234);
    const auto settings = Image("LSTA");
    // Mid is saved again because its first save came before setting 7. Setting 8 is added
    // afterwards, so the load must remove it for the table to match.
    ASSERT_TRUE(store.SaveImage(2, "Mid", 0));
    SetSetting(8, 99);
    ASSERT_NE(Image("LSTA"), settings);
    ASSERT_TRUE(store.LoadImage(2, "Mid"));
    EXPECT_EQ(Image("LSTA"), settings);

    EXPECT_TRUE(store.ImageExists(2, "Zeta"));
    ASSERT_TRUE(store.DeleteImage(2, "Zeta"));
    EXPECT_FALSE(store.ImageExists(2, "Zeta"));
    EXPECT_FALSE(store.DeleteImage(2, "Zeta"));
    store.CountImages(2, &count);
    EXPECT_EQ(count, 2);
    store.CountImages(0, &count);
    EXPECT_EQ(count, 1);
}

TEST_F(ImageStore, KeepExistingWritesNothingOverAnExistingSet) {
    CLeagueDbImageStore store;
    SetSetting(1, 10);
    ASSERT_TRUE(store.SaveImage(3, "Keep", 1)) << "no set yet: written";
    std::ifstream first(File("Keep.dyn"), std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(first), {}};
    ASSERT_FALSE(before.empty());
    // Changes the database so that a rewritten file would differ; without this the comparison
    // could not tell keeping from writing.
    SetSetting(2, 20);
    // Keeping the old file still answers true, so true does not mean that a file was written.
    EXPECT_TRUE(store.SaveImage(3, "Keep", 1));
    std::ifstream again(File("Keep.dyn"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), before);
    EXPECT_TRUE(store.SaveImage(3, "Keep", 0));
    std::ifstream third(File("Keep.dyn"), std::ios::binary);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(third), {}), before);
}

TEST_F(ImageStore, ASetOfAnotherTableLayoutIsRefused) {
    CLeagueDbImageStore store;
    SetSetting(4, 44);
    ASSERT_TRUE(store.SaveImage(2, "Mine", 0));
    std::ifstream in(File("Mine.sea"), std::ios::binary);
    std::vector<std::uint8_t> set{std::istreambuf_iterator<char>(in), {}};

    // The same table with a narrower value field, as another program's
    // database would hold it: a sound image of another layout.
    tdbw::File foreign;
    foreign.tables.push_back(tdbw::Table(tdbw::name4("ATSL"),
                                         {{tdbw::kSigned, tdbw::name4("XDNI"), 8},
                                          {tdbw::kSigned, tdbw::name4("EPYT"), 8},
                                          {tdbw::kSigned, tdbw::name4("_LAV"), 16}},
                                         64));
    const std::vector<std::uint8_t> file = tdbw::write(foreign);
    ASSERT_TRUE(manager->OpenAux(nullptr, file.data(), file.size()));
    std::size_t n = 0;
    // The first call, with no buffer, reports the size in n; the second fills the buffer.
    ASSERT_EQ(VRDB_exporttable(DB_AUXKEY, tdbw::name4("ATSL"), nullptr, &n), 0u);
    std::vector<std::uint8_t> image(n);
    ASSERT_EQ(VRDB_exporttable(DB_AUXKEY, tdbw::name4("ATSL"), image.data(), &n), 0u);
    manager->CloseAux();

    // Splice it into the set in place of ours, with offsets and checksum redone.
    auto le = [&](std::size_t at) {
        return std::uint32_t(set[at]) | std::uint32_t(set[at + 1]) << 8 |
               std::uint32_t(set[at + 2]) << 16 | std::uint32_t(set[at + 3]) << 24;
    };
    auto put = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
        for (int b = 0; b < 4; ++b)
            v[at + std::size_t(b)] = std::uint8_t(x >> (8 * b));
    };
    // The header is 516 bytes: a 4-byte checksum and 32 entries of 16 bytes. An entry has the name
    // at 0, the offset at 8, counted from byte 516, and the length at 12; a zero name ends the
    // list.
    std::vector<std::uint8_t> out(set.begin(), set.begin() + 516);
    std::uint32_t offset = 0;
    bool spliced = false;
    for (std::size_t e = 0; e < 32 && le(4 + e * 16) != 0; ++e) {
        const std::size_t at = 4 + e * 16;
        const std::uint32_t name = le(at), from = le(at + 8), length = le(at + 12);
        if (name == tdbw::name4("ATSL")) {
            out.insert(out.end(), image.begin(), image.end());
            put(out, at + 12, std::uint32_t(image.size()));
            spliced = true;
        } else {
            out.insert(out.end(), set.begin() + 516 + from, set.begin() + 516 + from + length);
        }
        // Offsets are redone because a table of another size moves those after it: the first gets
        // 0, and if it is 100 bytes long the next gets 100.
        put(out, at + 8, offset);
        offset = std::uint32_t(out.size() - 516);
    }
    ASSERT_TRUE(spliced);
    // The checksum adds up the bytes after its own four, so it is taken once lengths and offsets
    // are final.
    std::uint32_t sum = 0;
    for (std::size_t i = 4; i < out.size(); ++i)
        sum += out[i];
    put(out, 0, sum);
    std::ofstream(File("Foreign.sea"), std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));

    SetSetting(5, 55);
    const auto before = Image("LSTA");
    EXPECT_FALSE(store.LoadImage(2, "Foreign"));
    EXPECT_EQ(Image("LSTA"), before);
    EXPECT_TRUE(store.LoadImage(2, "Mine")) << "the set it was made from still loads";
}
