/*
 * Checks saved sets, which are files in the user folder that hold the tables of one kind behind a
 * checksum. The SavedSets fixture starts everything, loads the master and records message ids, so
 * that a test can compare exported tables, file bytes or the messages around a save or load. Save,
 * Load, Delete and WriteImage give 0 on success and 1 on failure. The ending of a file follows its
 * kind: .sea for kind 1, .dyn for kind 5.
 */
#include "dbfixture.h"

#include "bytewrite/bytewrite.h"
#include "cmn/db_/dbjob.h"
#include "cmn/db_/dbsavefile.h"
#include "cmn/db_/dbsession.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/tdb/query_language.h"
#include "lib/tdb/tableops.h"

#include <sys/stat.h>

#include "vivwrite/archive_writer.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

// Kept at file level because the handler below is a plain function and has no test object to write
// to.
std::vector<std::uint32_t> g_answers;
void answers(EventNode* node) {
    g_answers.push_back(APP_MessageId(node));
}

// The folder comes with its closing separator, so the name is simply appended.
std::string userfile(const std::string& name) {
    std::string folder;
    FILELOC_getfolder(folder, 1, false);
    return folder + name;
}

// A file that cannot be opened reads as empty.
std::vector<std::uint8_t> readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SavedSets : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Start();
        ASSERT_TRUE(manager->LoadMaster());
        g_answers.clear();
        // The queue exists only after Start, so the handler cannot be added any earlier.
        APP_GetMessageQueue()->AddHandler(answers, 9);
    }
    // Every table of the kind, exported.
    std::vector<std::vector<std::uint8_t>> Tables(int kind) {
        std::uint32_t n = 0;
        const std::uint32_t* t = DB_settables(kind, &n);
        std::vector<std::vector<std::uint8_t>> out;
        for (std::uint32_t i = 0; i < n; ++i)
            out.push_back(Image(t[i]));
        return out;
    }
    // Adds a row with key 88 to three tables, so that a later load has something to undo.
    void Touch() {
        dbQueryGuard session;
        VRDB_QueryResult r{};
        for (const char* q : {"insert into 'ERAL' set 'ERAL'.'XDNI' = %d4\n",
                              "insert into 'TSOR' set 'TSOR'.'XDNI' = %d4\n",
                              "insert into 'ADMG' set 'ADMG'.'XDNI' = %d4\n"})
            VRDB_query(&r, q, 88, VRDB_ENDMARK);
    }
};

} // namespace

TEST_F(SavedSets, EveryKindSavesAndLoads) {
    for (int kind = 0; kind < DB_SAVEKINDS; ++kind) {
        dbSaveFile file(kind);
        const auto saved = Tables(kind);
        ASSERT_EQ(file.Save(kind, "league"), 0) << kind;
        Touch();
        // Drops the messages of the save, so that only the answer of the load is compared: 19 for
        // kind 0, 21 for the others.
        g_answers.clear();
        EXPECT_EQ(file.Load(kind, "league"), 0) << kind;
        EXPECT_TRUE(Tables(kind) == saved) << kind;
        EXPECT_EQ(g_answers, std::vector<std::uint32_t>{kind == 0 ? 19u : 21u}) << kind;
    }
}

TEST_F(SavedSets, StatisticsIndexesSurviveButNeverTravel) {
    Job(DBJOB_ADDSTATINDEXES);
    dbSaveFile file(1);
    ASSERT_EQ(file.Save(1, "indexed"), 0);
    // The sizing pass and the writing pass each run without the indexes.
    EXPECT_EQ(g_answers, (std::vector<std::uint32_t>{109, 110, 109, 110, 20, 109}));
    const auto saved = readfile(userfile("indexed.sea"));
    std::uint32_t n = 0;
    VRDB_listindexes(DB_MASTERKEY, DB_name("SSPL"), nullptr, &n);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(file.Load(1, "indexed"), 0);
    VRDB_listindexes(DB_MASTERKEY, DB_name("SSPL"), nullptr, &n);
    EXPECT_EQ(n, 1u);
    Job(DBJOB_REMOVESTATINDEXES);
    // Saved without indexes: the same bytes as a save made without them.
    ASSERT_EQ(file.Save(1, "plain"), 0);
    EXPECT_EQ(readfile(userfile("plain.sea")), saved);
}

TEST_F(SavedSets, DamagedFilesAreRefusedWithTheDatabaseUnchanged) {
    dbSaveFile file(5);
    ASSERT_EQ(file.Save(5, "good"), 0);
    const auto good = readfile(userfile("good.dyn"));
    Touch();
    // Taken after Touch: a refused file must leave the tables as they are now, not as they were
    // when the good set was saved.
    const auto now = Tables(5);

    std::vector<std::vector<std::uint8_t>> bad;
    bad.push_back({good.begin(), good.end() - 1});     // one byte short
    bad.push_back({good.begin(), good.begin() + 300}); // inside the directory
    bad.push_back({});                                 // empty
    // The offsets reach from the first byte under the checksum through the first table image at
    // 516 to the last byte. Flipping 0x10 moves the sum by 16 up or down, so the stored checksum
    // no longer fits.
    for (std::size_t at :
         {std::size_t(4), std::size_t(20), std::size_t(516), good.size() / 2, good.size() - 1}) {
        auto flipped = good;
        flipped[at] ^= 0x10; // bit flipped after offset 4
        bad.push_back(flipped);
    }
    {
        auto grown = good;
        // An added 0 leaves the sum as it was, so only the length can give this file away.
        grown.push_back(0); // one byte long
        bad.push_back(grown);
    }
    {
        // Checksum made right again over a damaged table image.
        auto forged = good;
        forged[516 + 28] ^= 0xFF; // the first table's field count
        // The checksum is the plain sum of the bytes from offset 4 on, stored in the first four
        // bytes in little-endian order. Once it fits again, the damage has to be found by the
        // checks on the table image itself.
        std::uint32_t sum = 0;
        for (std::size_t i = 4; i < forged.size(); ++i)
            sum += forged[i];
        LE_store32(forged.data(), sum);
        bad.push_back(forged);
    }
    for (std::size_t i = 0; i < bad.size(); ++i) {
        ASSERT_TRUE(bytewrite::WriteFile(userfile("bad.dyn"), bad[i]));
        EXPECT_EQ(file.Load(5, "bad"), 1) << i;
        EXPECT_TRUE(Tables(5) == now) << i;
    }
    // A set of another kind names other tables.
    dbSaveFile other(1);
    ASSERT_EQ(other.Save(1, "foreign"), 0);
    std::filesystem::rename(userfile("foreign.sea"), userfile("foreign.dyn"));
    EXPECT_EQ(file.Load(5, "foreign"), 1);
    EXPECT_TRUE(Tables(5) == now);
    EXPECT_EQ(file.Load(5, "missing"), 1);
    EXPECT_TRUE(Tables(5) == now);
}

TEST_F(SavedSets, SetSizesFollowTheLeagueCapacities) {
    dbManager::Get()->EmptyLeagueTables(1); // small statistics tables, as lists B and C expect
    dbSaveFile file(1);
    ASSERT_EQ(file.Save(1, "small"), 0);
    EXPECT_EQ(readfile(userfile("small.sea")).size(), manager->SaveSize(1));
    dbManager::Get()->EmptyLeagueTables(2);
    // The object was made for kind 1, but the kind passed to the call decides which set is
    // written.
    ASSERT_EQ(file.Save(5, "large"), 0);
    EXPECT_EQ(readfile(userfile("large.dyn")).size(), manager->SaveSize(5));
    // A set saved with other capacities than the load's is still a sound set.
    ASSERT_EQ(file.Save(1, "grown"), 0);
    // SaveSize(1) reckons with the small statistics tables, so the same kind saved with the large
    // ones comes out bigger.
    EXPECT_GT(readfile(userfile("grown.sea")).size(), manager->SaveSize(1));
    EXPECT_EQ(file.Load(1, "grown"), 0);
}

TEST_F(SavedSets, NamesMustStayInTheUserFolder) {
    dbSaveFile file(1);
    // The names try both slashes, a step up and no name at all. The last one has no slash and is
    // refused for its two dots.
    for (const char* name : {"../escape", "a/b", "a\\b", "..", "", "x..y"}) {
        EXPECT_EQ(file.Save(1, name), 1) << name;
        EXPECT_EQ(file.Load(1, name), 1) << name;
        EXPECT_TRUE(file.Missing(1, name)) << name;
    }
    EXPECT_EQ(file.Save(1, nullptr), 1);
    // 21 is not a kind that can be saved; Count gives 0 for it in the next test.
    EXPECT_EQ(file.Save(21, "kind"), 1);
    EXPECT_FALSE(std::filesystem::exists(user.path() + "/escape.sea"));
}

TEST_F(SavedSets, FolderListingAndFileOperations) {
    dbSaveFile file(1);
    ASSERT_EQ(file.Save(1, "alpha"), 0);
    ASSERT_EQ(file.Save(1, "beta"), 0);
    ASSERT_EQ(file.Save(2, "gamma"), 0);
    EXPECT_EQ(file.Count(1), 2);
    EXPECT_EQ(file.Count(2), 1);
    EXPECT_EQ(file.Count(21), 0);
    char a[64], b[64];
    ASSERT_TRUE(file.NameAt(1, 0, a, sizeof a));
    ASSERT_TRUE(file.NameAt(1, 1, b, sizeof b));
    // Compared as a set, so that the test does not depend on the order of the listing. The names
    // come back without their ending.
    EXPECT_EQ(std::set<std::string>({a, b}), (std::set<std::string>{"alpha", "beta"}));
    // Two files have the indexes 0 and 1, so 2 is past the end.
    EXPECT_FALSE(file.NameAt(1, 2, a, sizeof a));

    EXPECT_FALSE(file.Missing(1, "alpha"));
    struct stat st {};
    EXPECT_TRUE(file.Status(1, "alpha", &st));
    EXPECT_EQ(std::size_t(st.st_size), readfile(userfile("alpha.sea")).size());
    EXPECT_EQ(file.Delete(1, "alpha"), 0);
    EXPECT_TRUE(file.Missing(1, "alpha"));
    EXPECT_EQ(file.Delete(1, "alpha"), 1);

    std::uint8_t* image = nullptr;
    std::size_t size = 0;
    // ReadImage gives false when it succeeds, unlike Status and NameAt. The buffer it hands over
    // belongs to the caller, who frees it with MEM_freebuffer.
    EXPECT_FALSE(file.ReadImage(1, "beta", &image, &size));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(file.WriteImage(image, size, 1, "copy"), 0);
    EXPECT_EQ(readfile(userfile("copy.sea")), readfile(userfile("beta.sea")));
    // Changing the last byte by 1 breaks the checksum. WriteImage has to notice and leave no file
    // under the name.
    image[size - 1] ^= 1;
    EXPECT_EQ(file.WriteImage(image, size, 1, "broken"), 1);
    EXPECT_TRUE(file.Missing(1, "broken"));
    MEM_freebuffer(image);
}
