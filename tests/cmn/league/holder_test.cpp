/*
 * Checks the league holder: which league types it makes, how it loads and saves them, and what is
 * left after a failure. The tests use the plain database fixture under the name Holder, so each
 * calls Start() itself before it asks for the holder. A held league has to be closed before
 * another can take its place. Storage is tested with exhibition files: the image store writes an
 * .exh file, and the tests compare its bytes and the live TEAM and PLAY tables before and after.
 * Failures are recognised by the start of LEAGUE_LastError(), which names the function that
 * refused.
 */
#include "cmn/db_/dbsession.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "lib/platform/files/fileloc.h"
#include "lib/tdb/query_language.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Holder = LeagueTestDb;

// Gives the full path of a file in the folder the image store saves to. The name is appended as it
// is, so the folder text has to end with its own separator.
std::string userfile(const std::string& name) {
    std::string folder;
    FILELOC_getfolder(folder, 1, false);
    return folder + name;
}

// Reads in binary mode, so the bytes compare exactly on every platform. A file that cannot be
// opened gives an empty string, which is why a caller checks for that before comparing.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Changes one TEAM row, so that a later load has something to undo or to leave alone. The row
// count is checked because an update that matches nothing would make those comparisons pass
// without proving anything.
void setTeamId(int index, int id) {
    dbQueryGuard session;
    VRDB_QueryResult r{};
    VRDB_query(&r, "update 'MAET' set 'MAET'.'__DI' = %d4 where 'MAET'.'XDNI' = %d4\n", id, index,
               VRDB_ENDMARK);
    ASSERT_EQ(r.rows, 1);
}

// Compares the leading function name of an error and leaves the wording after it free to change.
bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

TEST_F(Holder, HolderIsCreatedOnceAndClosesAHeldLeagueWhenDestroyed) {
    Start();
    // Start() has already made the holder, so a second creation is refused and the first one
    // stays.
    EXPECT_FALSE(LEAGUE_CreateHolder());
    CLeagueHolder* holder = LEAGUE_GetHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(holder->CloseLeague()) << "no league held";
    ASSERT_NE(holder->CreateLeague(LEAGUE_FRANCHISE), nullptr);
    LEAGUE_DestroyHolder(); // the sanitizer sees a leak if the league stays
    EXPECT_EQ(LEAGUE_GetHolder(), nullptr);
}

TEST_F(Holder, EveryTypeMakesItsObjectWithItsViews) {
    Start();
    CLeagueHolder* holder = LEAGUE_GetHolder();
    EXPECT_EQ(holder->GetSeason(), nullptr);
    EXPECT_EQ(holder->GetFranchise(), nullptr);
    struct Case {
        int type;
        int image;
        bool franchise, commissioner, client;
    };
    const Case cases[] = {
        {2, 1, false, false, false},  {3, 2, false, false, false},  {4, 3, true, false, false},
        {5, 4, false, false, false},  {6, 5, false, false, false},  {7, 6, false, false, false},
        {8, 7, false, false, false},  {9, 9, false, false, true},   {10, 8, false, true, false},
        {11, 11, false, false, true}, {12, 10, false, true, false}, {13, 13, false, false, true},
        {14, 12, false, true, false}, {15, 15, false, false, true}, {16, 14, false, true, false},
        {17, 17, false, false, true}, {18, 16, false, true, false}, {19, 19, false, false, true},
        {20, 18, false, true, false},
    };
    // Types 2 to 8 use image type - 1. From 9 on they come in pairs: the odd client type uses its
    // own number and the even commissioner type uses type - 2, so 9 gives 9 and 10 gives 8. Type 4
    // alone has the franchise view.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CLeague* league = holder->CreateLeague(c.type);
        ASSERT_NE(league, nullptr);
        EXPECT_EQ(holder->GetLeague(), league);
        EXPECT_EQ(league->GetLeagueType(), c.type);
        EXPECT_TRUE(league->IsSeason());
        ASSERT_NE(holder->GetSeason(), nullptr);
        EXPECT_EQ(holder->GetSeason()->ImageNumber(), c.image);
        EXPECT_EQ(holder->GetFranchise() != nullptr, c.franchise);
        EXPECT_EQ(holder->GetCommissionerData() != nullptr, c.commissioner);
        EXPECT_EQ(holder->GetOnlineClientData() != nullptr, c.client);
        // The refusal must also leave the held league in place, so the pointer is compared again
        // afterwards.
        EXPECT_EQ(holder->CreateLeague(3), nullptr) << "a held league is never replaced";
        EXPECT_EQ(holder->GetLeague(), league);
        EXPECT_TRUE(holder->CloseLeague());
        EXPECT_EQ(holder->GetLeague(), nullptr);
    }
    // 0 and 21 lie just outside the range of types, and -1 covers negative input.
    for (int bad : {0, 21, -1}) {
        EXPECT_EQ(holder->CreateLeague(bad), nullptr);
        EXPECT_TRUE(startsWith(LEAGUE_LastError(), "CLeagueHolder::CreateLeague - "));
    }
}

TEST_F(Holder, ExhibitionIsNoSeasonAndHasNoViews) {
    Start();
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder->CreateLeague(LEAGUE_EXHIBITION);
    ASSERT_NE(league, nullptr);
    EXPECT_FALSE(league->IsSeason());
    // Callers have to expect null here: a held league does not imply a season object.
    EXPECT_EQ(league->GetSeason(), nullptr);
    EXPECT_EQ(holder->GetSeason(), nullptr);
    EXPECT_EQ(holder->GetFranchise(), nullptr);
    EXPECT_EQ(holder->GetCommissionerData(), nullptr);
    EXPECT_EQ(holder->GetOnlineClientData(), nullptr);
    EXPECT_FALSE(league->IsCpuTeam(3));
}

TEST_F(Holder, SeasonCreationNotYetBuiltAndMissingSeasonsFailWithAClearErrorAndHoldNothing) {
    Start();
    CLeagueHolder* holder = LEAGUE_GetHolder();
    for (int type = 2; type <= 20; ++type) {
        SCOPED_TRACE(type);
        // Cleared before each attempt, so the text checked afterwards must come from that call and
        // not from an earlier failure.
        LEAGUE_ClearError();
        EXPECT_FALSE(holder->NewLeague(type, "Season", nullptr));
        EXPECT_TRUE(startsWith(LEAGUE_LastError(), "CLeagueSeason::Create - "));
        EXPECT_EQ(holder->GetLeague(), nullptr);
        LEAGUE_ClearError();
        // The holder has to drop the league it made for a failed load; otherwise the next type in
        // the loop would be refused for the wrong reason.
        EXPECT_FALSE(holder->LoadLeague(type, "Season")) << "never saved";
        EXPECT_STRNE(LEAGUE_LastError(), "");
        EXPECT_EQ(holder->GetLeague(), nullptr);
    }
    EXPECT_FALSE(holder->NewLeague(LEAGUE_EXHIBITION, "Exhibition", nullptr));
    EXPECT_EQ(holder->GetLeague(), nullptr);
}

TEST_F(Holder, ExhibitionGameSetupByKind) {
    Start();
    CLeagueExhibition league;
    struct Case {
        int kind, value3;
        bool timerSeed, seedSet;
    };
    const Case cases[] = {{0, 1, true, true},  {1, 2, false, true},  {2, 3, false, true},
                          {3, 10, true, true}, {4, 0, false, false}, {-1, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // -5 is a value GetGameSetup gives to no member, so one it skipped would show. The seed
        // starts at 12345 because some kinds must leave it alone.
        LeagueGameSetup setup{-5, -5, 12345, -5, -5, -5};
        league.GetGameSetup(c.kind, &setup);
        EXPECT_EQ(setup.home, 17);
        EXPECT_EQ(setup.away, 0);
        EXPECT_EQ(setup.teamValue10, 1);
        EXPECT_EQ(setup.gameValue2, 1);
        EXPECT_EQ(setup.gameValue3, c.value3);
        // Kinds 4 and -1 keep 12345, and kinds 1 and 2 set 0. Kinds 0 and 3 are marked as seeded
        // from the timer, so no fixed number can be expected for them.
        if (!c.seedSet) {
            EXPECT_EQ(setup.seed, 12345) << "any other kind leaves the seed";
        } else if (!c.timerSeed) {
            EXPECT_EQ(setup.seed, 0);
        }
    }
}

TEST_F(Holder, ExhibitionGameRulesByLevel) {
    Start();
    CLeagueExhibition league;
    CGameExecutor exec{&g_GameData};
    struct Case {
        int level, v11, v3;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 2}, Case{2, 1, 2}, Case{3, 1, 2}}) {
        SCOPED_TRACE(c.level);
        for (int side : {0, 1}) {
            // Values 12 and 14 start as the opposite of what the rules set, on both sides. Side 1
            // must change to 8 and 0, while side 0 must keep its 0.
            exec.SetTeamValue(side, 12, 0);
            exec.SetTeamValue(side, 14, 1);
        }
        // The level affects values 11 and 3 only: level 0 gives 0 and 0, level 1 gives 0 and 2,
        // levels 2 and 3 give 1 and 2. The values 12 to 14 come out the same at each level.
        league.SetGameRules(&exec, 1, c.level);
        EXPECT_EQ(exec.GetTeamValue(1, 11), c.v11);
        EXPECT_EQ(exec.GetTeamValue(1, 3), c.v3);
        EXPECT_EQ(exec.GetTeamValue(1, 12), 8);
        EXPECT_EQ(exec.GetTeamValue(1, 13), 8);
        EXPECT_EQ(exec.GetTeamValue(1, 14), 0);
        EXPECT_EQ(exec.GetTeamValue(0, 12), 0) << "the other side is left alone";
    }
}

TEST_F(Holder, ExhibitionRoundTripsItsTablesByteForByte) {
    Start();
    CLeagueDbImageStore store;
    // Writes the file straight from the store, since the holder can load an exhibition but does
    // not create a new one.
    ASSERT_TRUE(store.SaveImage(0, "Friendly", 0)) << LEAGUE_LastError();
    CLeagueHolder* holder = LEAGUE_GetHolder();
    // Sets values unlike the expected 2, 1, 2 and 1, so the checks below prove that loading the
    // exhibition resets them.
    LEAGUE_SetPointValues(3, 0, 3, 0);
    ASSERT_TRUE(holder->LoadLeague(LEAGUE_EXHIBITION, "Friendly")) << LEAGUE_LastError();
    const LeaguePointValues points = LEAGUE_GetPointValues();
    EXPECT_EQ(points.win, 2);
    EXPECT_EQ(points.overtimeLoss, 1);
    EXPECT_EQ(points.overtimeWin, 2);
    EXPECT_EQ(points.tie, 1);
    // The cast is not checked at run time; it holds because the league was loaded as
    // LEAGUE_EXHIBITION just above.
    auto* exhibition = static_cast<CLeagueExhibition*>(holder->GetLeague());
    EXPECT_STREQ(exhibition->FileName(), "Friendly");

    // The snapshots are taken after this change and before the save, so they hold exactly what the
    // file should contain, including id 77.
    setTeamId(2, 77);
    const auto teams = Image("TEAM");
    const auto players = Image("PLAY");
    ASSERT_TRUE(holder->GetLeague()->Save()) << LEAGUE_LastError();
    const std::string saved = slurp(userfile("Friendly.exh"));
    ASSERT_FALSE(saved.empty());

    // Moves the live table away from the saved state. Without this the later comparison would pass
    // even if the load did nothing.
    setTeamId(2, 5);
    ASSERT_NE(Image("TEAM"), teams);
    ASSERT_TRUE(holder->CloseLeague());
    ASSERT_TRUE(holder->LoadLeague(LEAGUE_EXHIBITION, "Friendly"));
    EXPECT_EQ(Image("TEAM"), teams);
    EXPECT_EQ(Image("PLAY"), players);
    ASSERT_TRUE(holder->GetLeague()->Save());
    EXPECT_EQ(slurp(userfile("Friendly.exh")), saved) << "save, load, save gives the same file";
}

TEST_F(Holder, FailedLoadsLeaveTheLeagueAndItsTablesAsTheyWere) {
    Start();
    CLeagueDbImageStore store;
    ASSERT_TRUE(store.SaveImage(0, "Good", 0));
    const std::string good = slurp(userfile("Good.exh"));
    {
        // Cuts the file in half, so that the load meets the end of the data too early.
        std::ofstream(userfile("Short.exh"), std::ios::binary) << good.substr(0, good.size() / 2);
        std::string damaged = good;
        // Flips bits in one byte near the end and keeps the length, so the file can be rejected
        // for its content but not for its size.
        damaged[damaged.size() - 3] ^= 0x5A;
        std::ofstream(userfile("Damaged.exh"), std::ios::binary) << damaged;
        std::ofstream(userfile("Empty.exh"), std::ios::binary);
    }
    CLeagueHolder* holder = LEAGUE_GetHolder();
    ASSERT_TRUE(holder->LoadLeague(LEAGUE_EXHIBITION, "Good"));
    auto* league = static_cast<CLeagueExhibition*>(holder->GetLeague());
    // Makes the live table differ from Good.exh, so a load that wrote part of its data before
    // failing would be noticed.
    setTeamId(1, 42);
    const auto before = Image("TEAM");
    for (const char* name : {"Missing", "Short", "Damaged", "Empty"}) {
        SCOPED_TRACE(name);
        LEAGUE_ClearError();
        // Loads into the league already held. After the failure it must still carry the name
        // "Good", because that is the file its next save goes to.
        EXPECT_FALSE(league->Load(name));
        EXPECT_TRUE(startsWith(LEAGUE_LastError(), "CLeagueDbImageStore::LoadImage - "));
        EXPECT_EQ(Image("TEAM"), before);
        EXPECT_STREQ(league->FileName(), "Good");
    }
    ASSERT_TRUE(holder->CloseLeague());
    // The same damaged file through the holder: the league made for the attempt is dropped, and
    // the tables still match the snapshot.
    EXPECT_FALSE(holder->LoadLeague(LEAGUE_EXHIBITION, "Damaged"));
    EXPECT_EQ(holder->GetLeague(), nullptr) << "a failed load holds no league";
    EXPECT_EQ(Image("TEAM"), before);
}

TEST_F(Holder, RefusedNamesFailEveryEntryWithTheCallersName) {
    Start();
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueDbImageStore store;
    // One character over the limit. The string has to outlive the array below, which keeps a
    // pointer to its text.
    const std::string longName(LEAGUE_MAXNAME + 1, 'x');
    // Names become part of a file path, so an empty name, separators, a drive colon, a parent
    // folder and control characters are refused.
    const char* const refused[] = {"",   "../up",     "a/b",      "a\\b",          "c:x",
                                   "..", "tab\tname", "bell\x07", longName.c_str()};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        // Each entry checks the name itself and reports under its own function, so the message
        // points at the call the user made.
        EXPECT_FALSE(holder->NewLeague(LEAGUE_SEASON, name, nullptr));
        EXPECT_TRUE(startsWith(LEAGUE_LastError(), "CLeagueHolder::NewLeague - "));
        EXPECT_FALSE(holder->LoadLeague(LEAGUE_EXHIBITION, name));
        EXPECT_TRUE(startsWith(LEAGUE_LastError(), "CLeagueHolder::LoadLeague - "));
        EXPECT_FALSE(store.SaveImage(0, name, 0));
        EXPECT_TRUE(startsWith(LEAGUE_LastError(), "CLeagueDbImageStore::SaveImage - "));
        EXPECT_FALSE(store.LoadImage(0, name));
        EXPECT_FALSE(store.DeleteImage(0, name));
        EXPECT_TRUE(startsWith(LEAGUE_LastError(), "CLeagueDbImageStore::DeleteImage - "));
        EXPECT_EQ(holder->GetLeague(), nullptr);
    }
    EXPECT_FALSE(holder->LoadLeague(LEAGUE_EXHIBITION, nullptr));
    // Exactly LEAGUE_MAXNAME characters are still accepted, which fixes the limit as inclusive.
    const std::string longest(LEAGUE_MAXNAME, 'y');
    EXPECT_TRUE(store.SaveImage(0, longest.c_str(), 0)) << LEAGUE_LastError();
    EXPECT_TRUE(store.SaveImage(0, "Caf\xe9 League", 0)) << "Windows-1252 letters are names";
}

TEST_F(Holder, ExhibitionSaveWithoutANameFails) {
    Start();
    // A league built directly, without a load, has no file name, so Save() has nowhere to write
    // and must say so.
    CLeagueExhibition league;
    EXPECT_FALSE(league.Save());
    EXPECT_TRUE(startsWith(LEAGUE_LastError(), "CLeagueExhibition::SaveToFile - "));
}

TEST_F(Holder, ASaveThatCannotBeWrittenFails) {
    Start();
    CLeagueDbImageStore store;
    ASSERT_TRUE(store.SaveImage(0, "Blocked", 0));
    CLeagueHolder* holder = LEAGUE_GetHolder();
    // Loaded while the file is still good, so that the league has a name and the failure comes
    // from the write itself.
    ASSERT_TRUE(holder->LoadLeague(LEAGUE_EXHIBITION, "Blocked"));
    // The set's file name now names a folder: nothing can be written there.
    ASSERT_EQ(std::remove(userfile("Blocked.exh").c_str()), 0);
    std::filesystem::create_directory(userfile("Blocked.exh"));
    // Clears any earlier text, so the prefix below proves that the failed save was reported by the
    // store.
    LEAGUE_ClearError();
    EXPECT_FALSE(holder->GetLeague()->Save());
    EXPECT_TRUE(startsWith(LEAGUE_LastError(), "CLeagueDbImageStore::SaveImage - "));
}
