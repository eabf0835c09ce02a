// The league kinds: what each maps to, the files an online league leaves
// behind, and the favourite team a franchise creation starts from.
#include "cmn/automation/leaguekinds.h"
#include "cmn/shell/settings.h"
#include "lib/platform/files/fileloc.h"
#include "sys/settings_store.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// Each row gives a kind and the online choice, then the creation kind expected and the entries
// found under it. For kind 3 online, CreationKind gives 11, whose entry has holder type 10, save
// code 8 and .ser; offline it stays 3 with .sea.
TEST(LeagueKinds, CreationsOnlineUseTheHostedKindAndTheFranchiseStaysLocal) {
    const struct {
        std::int32_t kind;
        bool online;
        std::int32_t creation, holder, saveCode;
        const char* extension;
    } cases[] = {
        {4, true, 13, 12, 10, ".pse"}, {3, true, 11, 10, 8, ".ser"},   {3, false, 3, 3, 2, ".sea"},
        {7, true, 7, 4, 3, ".dyn"},    {10, true, 21, 20, 18, ".gse"}, {5, false, 5, 5, 4, ".tou"},
    };
    for (const auto& c : cases) {
        const std::int32_t creation = LEAGUEKIND_CreationKind(c.kind, c.online);
        EXPECT_EQ(creation, c.creation) << c.kind;
        const LeagueKind* k = LEAGUEKIND_Get(creation);
        // Stops the test here, as the lines below read through the pointer.
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->holderType, c.holder) << c.kind;
        EXPECT_EQ(k->saveCode, c.saveCode) << c.kind;
        EXPECT_STREQ(k->saveExtension, c.extension);
        EXPECT_FALSE(k->joined) << "a creation is never joined";
    }
    // -1 means that the kind cannot be created, which also covers numbers outside the table and
    // the hosted kind 11 itself.
    for (std::int32_t kind : {0, 1, 2, 6, 11, 12, 23, -1})
        EXPECT_EQ(LEAGUEKIND_CreationKind(kind, true), -1) << kind;
    // Saving and deleting look up separate codes, and for kind 0 they differ: 0 and 21.
    EXPECT_EQ(LEAGUEKIND_Get(0)->saveCode, 0);
    EXPECT_EQ(LEAGUEKIND_Get(0)->deleteCode, 21) << "the exhibition's images go under code 21";
    EXPECT_EQ(LEAGUEKIND_Get(23), nullptr);
    // Every holder type once among the scheduled kinds 3..22 but the elite team's.
    std::set<std::int32_t> types;
    // insert reports false for a type already in the set, so two kinds sharing a holder type fail
    // at the second one.
    for (std::int32_t kind = 3; kind < LEAGUEKIND_COUNT; ++kind)
        if (kind != 6) {
            EXPECT_TRUE(types.insert(LEAGUEKIND_Get(kind)->holderType).second) << kind;
        }
}

// Puts six small files into the save folder so that a delete can be judged by what is left: three
// that online kinds may remove and three that have to stay.
class LeagueFiles : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
        std::string folder;
        FILELOC_getfolder(folder, 1, false);
        ASSERT_FALSE(folder.empty());
        // The local string hides the member of the same name, hence this->.
        this->folder = folder;
        std::filesystem::create_directories(this->folder);
        for (const char* name : {"Club.rsn", "Club.pwn", "Club.svn", "Club.ser", "x", "Other.rsn"})
            std::ofstream(this->folder / name) << "data";
    }
    std::set<std::string> Files() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            out.insert(e.path().filename().string());
        return out;
    }
    std::filesystem::path folder;
};

// The result tells whether the name was accepted, not whether a file went: false for a refused
// name, true for a local kind with nothing to remove and for files already gone.
TEST_F(LeagueFiles, AnOnlineLeagueTakesOnlyItsOwnFilesAndRefusedNamesTakeNone) {
    const std::set<std::string> before = Files();
    // Eighty characters, to be refused for length alone, since the letter itself is harmless.
    const std::string tooLong(80, 'a');
    for (const char* id : {"../x", "a/b", "..\\x", "", tooLong.c_str(), "tab\tname"})
        EXPECT_FALSE(LEAGUEKIND_DeleteOnlineFiles(11, id)) << id;
    EXPECT_EQ(LEAGUEKIND_DeleteOnlineFiles(11, nullptr), false);
    EXPECT_EQ(Files(), before);

    ASSERT_TRUE(LEAGUEKIND_DeleteOnlineFiles(3, "Club")) << "a local kind has none";
    EXPECT_EQ(Files(), before);
    ASSERT_TRUE(LEAGUEKIND_DeleteOnlineFiles(11, "Club"));
    EXPECT_EQ(Files(), (std::set<std::string>{"Club.svn", "Club.ser", "x", "Other.rsn"}))
        << "the hosted season's two files; its image is the server's";
    // Kind 12 takes the .svn file that kind 11 left in place.
    ASSERT_TRUE(LEAGUEKIND_DeleteOnlineFiles(12, "Club"));
    ASSERT_TRUE(LEAGUEKIND_DeleteOnlineFiles(12, "Club")) << "a missing file is ignored";
    EXPECT_EQ(Files(), (std::set<std::string>{"Club.ser", "x", "Other.rsn"}));

    std::string path;
    ASSERT_TRUE(LEAGUEKIND_FilePath("Club", ".ser", &path));
    // Compared as paths rather than text, so the way the folder and name are joined does not have
    // to match to the character.
    EXPECT_EQ(std::filesystem::path(path), folder / "Club.ser");
}

// The stored text is matched against the test teams' abbreviations without regard to case: "t12"
// gives 12. T29 is the highest one accepted here; T30, an unknown name and an empty text all fall
// back to 0.
TEST_F(LeagueFiles, TheFavouriteTeamIsTheStoredAbbreviationOrTeamZero) {
    sys::settings_use_memory("", 0, "", 0); // no user's settings file is touched
    SHELL_SetSettingsKey(nullptr);
    EXPECT_EQ(LEAGUEKIND_FavourTeam(), 0) << "nothing stored";
    const struct {
        const char* stored;
        std::int32_t team;
    } cases[] = {{"T5", 5}, {"t12", 12}, {"T29", 29}, {"T30", 0}, {"Nobody", 0}, {"", 0}};
    for (const auto& c : cases) {
        SHELL_SetSettingsKey(nullptr);
        ASSERT_EQ(SHELL_WriteString(c.stored, "FavourTeam"), 1u);
        EXPECT_EQ(LEAGUEKIND_FavourTeam(), c.team) << c.stored;
    }
    // Ends the use of the in-memory settings so that they do not reach into later tests.
    sys::settings_reset();
}

} // namespace
