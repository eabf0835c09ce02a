/*
 * Each table row writes a resume kind and slot into the global game data, runs the saved-games
 * step, then checks the resumed path and whether both lists were scanned. Lists and game data are
 * shared process state, so the fixture resets the data before a test and clears the lists after
 * it. A count of -1 marks a list not scanned since the last clear.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/savedgames.h"
#include "cmn/shell/savegame.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"
#include "support/user_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SavedGamesStep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.ok());
        GAMEDATA_Reset(&g_GameData);
    }
    void TearDown() override { SHELL_ClearSavedGameLists(); }
    testsupport::UserFolder user;
    const std::string& folder = user.folder();
};

TEST_F(SavedGamesStep, ResumedFilePathAndListRescansByResumeKind) {
    struct Case {
        std::uint16_t kind;
        std::uint32_t slot;
        const char* name; // null: no path
        bool rescanned;
    } cases[] = {{0, 7, nullptr, false},
                 {1, 7, "ZRV2K007.GAM", true},
                 {2, 12, "ZRV2K012.HLT", false},
                 {3, 3, "ZRV2K003.GAM", true}};
    for (const Case& c : cases) {
        // Without this, the lists scanned for kind 1 would still be loaded at kind 2, where no
        // scan is expected.
        SHELL_ClearSavedGameLists();
        g_GameData.savedGameMode = c.kind;
        g_GameData.saveSlot = c.slot;
        ENGINE_InitSavedGames();
        EXPECT_EQ(ENGINE_ResumedFilePath(), c.name ? folder + c.name : std::string()) << c.kind;
        const bool scanned = SHELL_GetSavedGames(SAVEGAME_MAGIC_GAME).count != -1 &&
                             SHELL_GetSavedGames(SAVEGAME_MAGIC_HLIT).count != -1;
        EXPECT_EQ(scanned, c.rescanned) << c.kind;
    }
}

} // namespace
