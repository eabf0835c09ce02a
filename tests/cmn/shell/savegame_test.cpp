/*
 * Writes small save and highlight files into a temporary user folder, then checks how their
 * headers are read, how a scan sorts them into slots, and how file names and day numbers are
 * converted. Files reach the scan only through the folder, so each test writes them before it
 * scans. The scanned lists outlive a test, which is why they are cleared before and after each one
 * that uses the folder.
 */
#include "cmn/shell/savegame.h"

#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"

#include "support/user_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.ok());
        SHELL_ClearSavedGameLists();
    }
    void TearDown() override { SHELL_ClearSavedGameLists(); }
    // A header (and a little body) as the body writers leave it.
    void Write(const std::string& name, std::uint32_t magic, const char* title,
               std::uint16_t version = 1, std::size_t size = 64) {
        SaveGameHeader h{};
        h.magic = magic;
        h.version = version;
        // At most 12 characters are copied, with no terminator of their own: "Last one,
        // unterminated" is stored as "Last one, un", and a reader must end the string itself.
        std::memcpy(h.title, title, std::min<std::size_t>(std::strlen(title), 12));
        // A filler value that the reader has to replace with the file's own time.
        h.timestamp = 0xAAAAAAAA;
        std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
        // Pads the body with filler, or cuts the header short when size is smaller than it, as the
        // truncated cases need.
        bytes.resize(size, '\x55');
        std::ofstream(folder + name, std::ios::binary).write(bytes.data(), std::streamsize(size));
    }

    testsupport::UserFolder user;
    // Refers to a string inside user, so user must stay declared before it.
    const std::string& folder = user.folder();
};

TEST_F(SaveGameTest, ReadHeaderGivesTheKindAndTheFileTime) {
    Write("ZRV2K100.GAM", SAVEGAME_MAGIC_GAME, "Title");
    // Three hours back, so that the time of writing cannot pass for the expected one.
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(3);
    std::filesystem::last_write_time(folder + "ZRV2K100.GAM", when);
    SaveGameHeader h;
    ASSERT_EQ(SAVEGAME_MAGIC_GAME, SAVEGAME_ReadHeader((folder + "ZRV2K100.GAM").c_str(), &h));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(when).time_since_epoch());
    EXPECT_EQ(std::uint32_t(seconds.count()), h.timestamp);
    // "EMAG" and "TILH" in file order.
    std::ifstream in(folder + "ZRV2K100.GAM", std::ios::binary);
    char magic[4];
    in.read(magic, 4);
    // The magic is stored as a 32-bit number with its low byte first, so its letters stand
    // reversed in the file.
    EXPECT_EQ(0, std::memcmp(magic, "EMAG", 4));
    Write("ZRV2K001.HLT", SAVEGAME_MAGIC_HLIT, "H");
    std::ifstream hin(folder + "ZRV2K001.HLT", std::ios::binary);
    hin.read(magic, 4);
    EXPECT_EQ(0, std::memcmp(magic, "TILH", 4));

    Write("v2.GAM", SAVEGAME_MAGIC_GAME, "T", 2);
    Write("short.GAM", SAVEGAME_MAGIC_GAME, "T", 1, 47);
    EXPECT_EQ(0u, SAVEGAME_ReadHeader((folder + "v2.GAM").c_str(), &h));
    EXPECT_EQ(0u, SAVEGAME_ReadHeader((folder + "short.GAM").c_str(), &h));
    EXPECT_EQ(0u, SAVEGAME_ReadHeader((folder + "none.GAM").c_str(), &h));
}

TEST_F(SaveGameTest, ScanListsTheSoundFilesOfOneKindBySlot) {
    // A save's slot is its number less 100: 107 goes to slot 7 and 149 to 49, the last one. 150 is
    // past the end and 007 lies below the range. Highlights use their number as it is, so 098 goes
    // to slot 98.
    Write("ZRV2K107.GAM", SAVEGAME_MAGIC_GAME, "Seventh save");
    Write("zrv2k149.gam", SAVEGAME_MAGIC_GAME, "Last one, unterminated");
    Write("ZRV2K112.GAM", SAVEGAME_MAGIC_GAME, "Version two", 2);
    Write("ZRV2K113.GAM", SAVEGAME_MAGIC_GAME, "Truncated", 1, 40);
    Write("ZRV2K114.GAM", SAVEGAME_MAGIC_HLIT, "Other kind");
    Write("ZRV2K150.GAM", SAVEGAME_MAGIC_GAME, "Past the list");
    Write("ZRV2K1X5.GAM", SAVEGAME_MAGIC_GAME, "Not a number");
    Write("ZRV2K007.GAM", SAVEGAME_MAGIC_GAME, "Not a save name");
    Write("ZRV2K098.HLT", SAVEGAME_MAGIC_HLIT, "Highlight 98");
    Write("ZRV2K199.HLT", SAVEGAME_MAGIC_HLIT, "Past the list");
    Write("ZRV2K003.HLT", SAVEGAME_MAGIC_GAME, "Save named as highlight");

    // A count of -1 means not scanned yet, as distinct from a scan that found nothing.
    EXPECT_EQ(-1, SHELL_GetSavedGames(SAVEGAME_MAGIC_GAME).count);
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_GAME);
    // Held by reference, so the rescan at the end shows through the same variable.
    const SavedGameList& saves = SHELL_GetSavedGames(SAVEGAME_MAGIC_GAME);
    EXPECT_EQ(2, saves.count);
    EXPECT_STREQ("Seventh save", saves.titles[7]);
    EXPECT_STREQ("Last one, un", saves.titles[49]);
    for (int slot : {12, 13, 14, 0})
        EXPECT_STREQ("", saves.titles[slot]) << slot;
    EXPECT_EQ(-1, SHELL_GetSavedGames(SAVEGAME_MAGIC_HLIT).count); // only the kind asked for

    SHELL_ScanSavedGames(SAVEGAME_MAGIC_HLIT);
    const SavedGameList& highlights = SHELL_GetSavedGames(SAVEGAME_MAGIC_HLIT);
    EXPECT_EQ(1, highlights.count);
    EXPECT_STREQ("Highlight 98", highlights.titles[98]);
    EXPECT_STREQ("", highlights.titles[3]);

    // A rescan starts from an empty list.
    std::filesystem::remove(folder + "ZRV2K107.GAM");
    SHELL_ScanSavedGames(SAVEGAME_MAGIC_GAME);
    EXPECT_EQ(1, saves.count);
    EXPECT_STREQ("", saves.titles[7]);
}

TEST(SaveGameNames, NamesAndDayNumbers) {
    char name[32];
    SAVEGAME_MakeName(name, sizeof name, 107, SAVEGAME_MAGIC_GAME);
    EXPECT_STREQ("ZRV2K107.GAM", name);
    SAVEGAME_MakeName(name, sizeof name, 5, SAVEGAME_MAGIC_HLIT);
    EXPECT_STREQ("ZRV2K005.HLT", name);

    // The platform calendar's day numbers.
    struct Case {
        std::uint16_t n;
        int year, month, day;
    };
    // Day 0 is 2 January 1900, and 1900 counts as a leap year here: 58 gives 29 February, 59 gives
    // 1 March and 364 gives 31 December. 65535 is the largest 16-bit day number.
    const Case cases[] = {
        {37985, 2004, 1, 1}, {58, 1900, 2, 29},   {59, 1900, 3, 1},     {365, 1901, 1, 1},
        {364, 1900, 12, 31}, {0, 1900, 1, 2},     {65535, 2079, 6, 6},  {65013, 2077, 12, 31},
        {1519, 1904, 2, 29}, {37044, 2001, 6, 4}, {38043, 2004, 2, 28}, {38044, 2004, 2, 29},
    };
    for (const Case& c : cases) {
        int year = 0, month = 0, day = 0;
        SHELL_SplitDayNumber(c.n, &year, &month, &day);
        EXPECT_EQ(c.year, year) << c.n;
        EXPECT_EQ(c.month, month) << c.n;
        EXPECT_EQ(c.day, day) << c.n;
    }
}

} // namespace
