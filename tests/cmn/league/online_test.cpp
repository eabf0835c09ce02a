/*
 * Drives online league play from a finished game to its stored rows. The fixture fills the global
 * game block and an executor as a played game would leave them, then hands the executor to the
 * season, which records the game and passes it to the data of the open league type: type 9 gives a
 * joined client with a short history, type 10 a commissioner with a larger store. A
 * CLeagueGameSummary is the form in which a game is kept, received and written to file, and
 * CStoredGameResult lets it be recorded like a live one. Open has to run first in a test, since it
 * sets the season pointer.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/quicksim.h"
#include "cmn/league/storedgameresult.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/random.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kGoalieCode = 5;

// Stores the low byte first: 3900 becomes 60 then 15, as 15 * 256 + 60 = 3900.
void PutWord(std::uint8_t* p, int v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// Takes the object's raw bytes, padding included, so summaries are cleared before they are filled
// and compared.
std::vector<std::uint8_t> Bytes(const CLeagueGameSummary& s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&s);
    return {p, p + sizeof s};
}

// Six teams of one created player each (four skaters, two goalies) and a
// schedule of 20 games; the executor's block is filled as a finished game
// leaves it.
class OnlineLeague : public LeagueTestDb {
protected:
    void Open(int type) {
        gamedbwrite::LeagueDbSize z;
        z.teams = 6;
        z.scheduleGames = 20;
        z.playersPerTeam = 1;
        z.customPlayers = 6;
        Start(z);
        for (int id = 0; id < 6; ++id)
            MakeCreatedPlayer(id, id >= 4 ? LEAGUE_GOALIEPOSITION : 0, 20);
        // The created players follow the 6 * 1 stock players in the map, so ids 0 to 5 are players
        // 6 to 11.
        OpenSeasonWith({6, 7, 8, 9, 10, 11}, type);
        season = LEAGUE_GetHolder()->GetSeason();
        season->SetPlayoffRound(0);
        GAMEDATA_Reset(&g_GameData);
        RAND_Seed(1);
    }
    void SetDay(int day) {
        // The season has to load its dates again after the setting changes, or it would go on with
        // the earlier day.
        ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_CURRENTDAY, day));
        season->LoadDates();
    }
    // Schedule game g between its two teams, a 2-3 overtime loss at home with
    // a skater and a goalie on each side.
    void FinishGame(int g) {
        CLeagueGameRecord row{};
        ASSERT_TRUE(CLeagueGameReader().ReadGame(g, &row));
        // Clears what an earlier game left, since the lines below set only some of the fields.
        GAMEDATA_Reset(&g_GameData);
        exec.SetMatchValue(0, g);
        exec.SetMatchValue(3, 5);
        exec.SetOption(0, 2);
        // The teams come from the schedule row, because a summary whose teams are not the game's
        // is refused.
        exec.SetTeamValue(0, 0, row.home);
        exec.SetTeamValue(1, 0, row.away);
        Slot(0, 0, 0, 1);
        Slot(0, 18, 4, kGoalieCode);
        Slot(1, 0, 1, 2);
        Slot(1, 18, 5, kGoalieCode);
        exec.SetPlayerValue(0, 12, 0, 0);
        exec.SetPlayerRating(0, 0, 18, 18, 20);
        PutWord(g_GameData.teamStats[0] + QSTAT_GOALSFOR, 2);
        PutWord(g_GameData.teamStats[1] + QSTAT_GOALSFOR, 3);
        PutWord(g_GameData.teamStats[0] + QSTAT_SHOTS, 31);
        PutWord(g_GameData.teamStats[1] + QSTAT_PPGOALS, 1);
        g_GameData.overtimePlayed = 1;
        g_GameData.playerStats[0][0].goals = 2;
        g_GameData.playerStats[1][0].goals = 3;
        g_GameData.playerStats[1][0].assists = 1;
        g_GameData.playerStats[0][0].timePlayed = 1500;
        // A goalie's values lie in the same record as a skater's, so they are written as raw bytes
        // at their offsets.
        PutWord(Raw(0, 18), 3900);
        PutWord(Raw(0, 18) + 2, 30);
        Raw(0, 18)[QGOALIE_GOALSAGAINST] = 3;
        Raw(0, 18)[QGOALIE_DECISION] = 1;
        PutWord(Raw(1, 18), 3900);
        Raw(1, 18)[QGOALIE_DECISION] = 1;
        // Numbered as 20 * side + slot, the stars are the away skater (20), the home skater (0)
        // and the away goalie (38).
        g_GameData.stars[0] = 20;
        g_GameData.stars[1] = 0;
        g_GameData.stars[2] = 38;
        // Gives the executor its result; a finished game without one is neither kept nor recorded.
        LEAGUE_SetSimulatedResult(&exec);
    }
    void Slot(int side, int slot, int player, int positionCode) {
        exec.SetPlayerValue(side, 0, slot, player);
        exec.SetPlayerValue(side, 1, slot, positionCode);
    }
    static std::uint8_t* Raw(int side, int slot) {
        return reinterpret_cast<std::uint8_t*>(&g_GameData.playerStats[side][slot]);
    }
    // A game counts as recorded once its box score can be read.
    static bool Recorded(int game) {
        CLeagueBoxScore box{};
        return CLeagueGameStatReader().ReadGameStats(game, &box);
    }
    // What recording a game writes.
    static std::vector<std::vector<std::uint8_t>> Rows() {
        return {Image("LTSS"), Image("LPSS"), Image("LGPS"), Image("LGST"), Image("LPLA")};
    }
    static std::string UserFile(const char* name) {
        std::string folder;
        FILELOC_getfolder(folder, 1, false);
        return folder + name;
    }

    // Borrowed from the holder by Open; null until then.
    CLeagueSeason* season = nullptr;
    // Bound to the global block, so each FinishGame replaces the game before it.
    CSimGameExecutor exec{&g_GameData};
};

TEST_F(OnlineLeague, AStoredSummaryRecordsTheRowsOfTheLiveGameOnce) {
    Open(10);
    FinishGame(0);
    CLeagueGameSummary summary;
    summary.Clear();
    summary.FillFromExecutor(exec, 123, 0);
    EXPECT_EQ(summary.game, 0);
    EXPECT_EQ(summary.skaterTime[20 * 0 + 18], 0) << "a goalie's slot keeps zero skater values";
    EXPECT_EQ(summary.goalieResult[0][0], 0) << "a skater's slot keeps zero goalie values";
    EXPECT_EQ(summary.goalieEndurance[18], 20);

    // Every answer of the stored game is the live one's: filled again, it
    // gives the same bytes.
    CStoredGameResult stored(summary);
    CLeagueGameSummary again;
    again.Clear();
    again.FillFromExecutor(stored, 123, 0);
    EXPECT_EQ(Bytes(again), Bytes(summary));

    // Both recordings start from the same seed, so random draws made on the way cannot make the
    // rows differ.
    RAND_Seed(7);
    season->RecordGameResult(&exec);
    const auto live = Rows();
    ASSERT_TRUE(Recorded(0));
    // Removing these rows, the box score among them, makes the game unrecorded again. The fifth
    // table in Rows, LPLA, keeps what the first recording left.
    for (const char* t : {"delete from 'SSTL'\n", "delete from 'SSPL'\n", "delete from 'SPGL'\n",
                          "delete from 'TSGL'\n"})
        ASSERT_EQ(Sql(t), 0u) << t;
    ASSERT_FALSE(Recorded(0));
    RAND_Seed(7);
    season->RecordGameResult(&stored);
    EXPECT_EQ(Rows(), live) << "the stored game writes the live game's rows";
    season->RecordGameResult(&stored);
    EXPECT_EQ(Rows(), live) << "a game with a box score is not recorded again";
}

TEST_F(OnlineLeague, AJoinedLeagueKeepsItsGamesAndClearsPendingTeams) {
    Open(9);
    CLeagueOnlineClientData* client = LEAGUE_GetHolder()->GetOnlineClientData();
    ASSERT_NE(client, nullptr);
    CLeagueGameSummary out[CLeagueOnlineClientData::kHistory];
    std::memset(static_cast<void*>(out), 0xAB, sizeof out);
    EXPECT_EQ(client->CopyPendingGames(out), 0);
    EXPECT_EQ(out[0].game, std::int32_t(0xABABABAB)) << "an empty history writes nothing";

    CLeagueGameRecord row{};
    ASSERT_TRUE(CLeagueGameReader().ReadGame(0, &row));
    EXPECT_TRUE(client->SetPendingBit(row.home));
    EXPECT_TRUE(client->SetPendingBit(row.home)) << "setting a set bit still answers true";
    EXPECT_TRUE(client->SetPendingBit(row.away));
    const std::int32_t both = LEAGUE_GetTeamBits(LEAGUE_SETTING_PENDINGTEAMS);

    // A game without a result changes nothing.
    FinishGame(0);
    // Takes the result away again; the pending bits set above must survive.
    exec.SetMatchResult(nullptr);
    season->OnGameFinished(&exec);
    EXPECT_EQ(client->CopyPendingGames(out), 0);
    EXPECT_EQ(LEAGUE_GetTeamBits(LEAGUE_SETTING_PENDINGTEAMS), both);
    EXPECT_FALSE(Recorded(0));

    SetDay(400);
    FinishGame(0);
    season->OnGameFinished(&exec);
    ASSERT_EQ(client->CopyPendingGames(out), 1);
    EXPECT_EQ(out[0].game, 0);
    EXPECT_EQ(out[0].day, 400);
    // The summary notes that both teams were pending, so the bits must be read before they are
    // cleared.
    EXPECT_EQ(out[0].pending[0], 1);
    EXPECT_EQ(out[0].pending[1], 1);
    EXPECT_EQ(LEAGUE_GetTeamBits(LEAGUE_SETTING_PENDINGTEAMS), 0);
    EXPECT_EQ(client->GetLastClearedTeam(), row.away) << "the away team is cleared last";
    EXPECT_TRUE(Recorded(0));
    season->OnGameFinished(&exec);
    EXPECT_EQ(client->CopyPendingGames(out), 1) << "a recorded game is not kept again";

    // A game from the commissioner enters the league, not the history; its
    // pending teams are still cleared.
    FinishGame(1);
    CLeagueGameSummary received;
    received.Clear();
    received.FillFromExecutor(exec, 401, 0);
    ASSERT_TRUE(CLeagueGameReader().ReadGame(1, &row));
    // Only the home team is marked, so it is reported as last cleared even though the away team
    // has its turn after it.
    client->SetPendingBit(row.home);
    EXPECT_TRUE(client->ApplyReceivedGame(received));
    EXPECT_TRUE(Recorded(1));
    EXPECT_EQ(client->CopyPendingGames(out), 1);
    EXPECT_FALSE(client->TestPendingBit(row.home));
    EXPECT_EQ(client->GetLastClearedTeam(), row.home);
    EXPECT_FALSE(client->ApplyReceivedGame(received)) << "a recorded game is refused";
    // The summary still carries the teams of game 1.
    received.game = 2;
    EXPECT_FALSE(client->ApplyReceivedGame(received)) << "teams that are not the game's";
    EXPECT_FALSE(Recorded(2));
}

TEST_F(OnlineLeague, AFullClientHistoryRefusesMoreAndItsFileRoundTrips) {
    Open(9);
    CLeagueOnlineClientData* client = LEAGUE_GetHolder()->GetOnlineClientData();
    // The history holds 16 games, so 0 to 15 fill it. RecordFinishedGame is called directly,
    // without going through the season.
    for (int g = 0; g < CLeagueOnlineClientData::kHistory; ++g) {
        FinishGame(g);
        ASSERT_TRUE(client->RecordFinishedGame(&exec)) << g;
    }
    EXPECT_TRUE(client->HistoryFull());
    std::vector<CLeagueGameSummary> before(CLeagueOnlineClientData::kHistory);
    ASSERT_EQ(client->CopyPendingGames(before.data()), CLeagueOnlineClientData::kHistory);
    FinishGame(16);
    EXPECT_FALSE(client->RecordFinishedGame(&exec)) << "a 17th game has no room";

    client->SetPendingBit(3);
    client->ClearPendingBit(3); // last cleared stays what the games left
    ASSERT_TRUE(client->SaveHistory("Net"));
    const std::string path = UserFile("Net.svn");
    EXPECT_EQ(FILE_sizequiet(path.c_str()), CLeagueOnlineClientData::kFileSize);
    const std::int32_t last = client->GetLastClearedTeam();
    // Emptied first, so the games found after the load must come from the file.
    client->ClearHistory();
    ASSERT_TRUE(client->LoadHistory("Net"));
    std::vector<CLeagueGameSummary> after(CLeagueOnlineClientData::kHistory);
    ASSERT_EQ(client->CopyPendingGames(after.data()), CLeagueOnlineClientData::kHistory);
    EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof before[0]), 0);
    EXPECT_EQ(client->GetLastClearedTeam(), last);

    // A short file is refused whole; a missing one loads nothing.
    std::vector<std::uint8_t> shorter(CLeagueOnlineClientData::kFileSize - 1, 0xFF);
    // One byte too short and filled with 0xFF, so even a partial read would show; the 16 games in
    // memory must stay.
    ASSERT_TRUE(FILE_replace(path.c_str(), shorter.data(), std::uint32_t(shorter.size())));
    EXPECT_FALSE(client->LoadHistory("Net"));
    EXPECT_EQ(client->CopyPendingGames(after.data()), CLeagueOnlineClientData::kHistory);
    client->ClearHistory();
    // A missing file is no failure: the answer is true and the history stays empty, so true does
    // not mean that games were loaded.
    EXPECT_TRUE(client->LoadHistory("Other"));
    EXPECT_EQ(client->CopyPendingGames(after.data()), 0);
    EXPECT_FALSE(client->SaveHistory("../x")) << "a name is never a path";
}

TEST_F(OnlineLeague, CommissionerFieldsKeepTheirFullLengthAndTheFileIsPrivate) {
    Open(10);
    CLeagueCommissionerData* host = LEAGUE_GetHolder()->GetCommissionerData();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->NoCheckedBits()) << "no row for the setting";
    const char* name22 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; // cut to 22
    ASSERT_TRUE(host->SetUserName(3, name22));
    ASSERT_TRUE(host->SetUserPassword(3, "12345678XYZ"));
    ASSERT_TRUE(host->SetUserPassword(4, "ab"));
    EXPECT_FALSE(host->SetUserName(32, "x"));
    // Exactly as long as the fields and without room for a terminator, so the strings below are
    // built with an explicit length.
    char name[22], password[8];
    ASSERT_TRUE(host->GetUserName(3, name));
    EXPECT_EQ(std::string(name, 22), std::string(name22, 22));
    ASSERT_TRUE(host->GetUserPassword(3, password));
    EXPECT_EQ(std::string(password, 8), "12345678");
    EXPECT_TRUE(host->CheckPassword(3, "12345678"));
    // Eight bytes are compared, and a shorter password is padded with zeros. A zero does not end
    // the comparison, so 'x' as the eighth byte fails. The literal "1234567" is eight bytes with
    // its terminator and differs in the last one.
    EXPECT_TRUE(host->CheckPassword(4, "ab\0\0\0\0\0\0"));
    EXPECT_FALSE(host->CheckPassword(4, "ab\0\0\0\0\0x")) << "all eight bytes count";
    EXPECT_FALSE(host->CheckPassword(3, "1234567"));

    host->SetCheckedBit(2);
    EXPECT_FALSE(host->NoCheckedBits());
    host->ClearCheckedBit(2);
    EXPECT_TRUE(host->NoCheckedBits());

    ASSERT_TRUE(host->Save("Host"));
    const std::string pw = UserFile("Host.pwn");
    struct stat st {};
    ASSERT_EQ(stat(pw.c_str(), &st), 0);
    // 32 users with a 22-byte name and an 8-byte password: 32 * 30 = 960.
    EXPECT_EQ(st.st_size, 960);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FILE_sizequiet(UserFile("Host.rsn").c_str()), 523200u);
    // Changed in memory after the save, so the load must bring the saved name back.
    host->SetUserName(3, "changed");
    ASSERT_TRUE(host->Load("Host"));
    ASSERT_TRUE(host->GetUserName(3, name));
    EXPECT_EQ(std::string(name, 22), std::string(name22, 22));
}

TEST_F(OnlineLeague, TheCommissionerStoreFindsDropsAndOverflowsSafely) {
    Open(10);
    CLeagueCommissionerData* host = LEAGUE_GetHolder()->GetCommissionerData();
    // Games on days 100, 101 and 105.
    const int days[] = {100, 101, 105};
    for (int g = 0; g < 3; ++g) {
        SetDay(days[g]);
        FinishGame(g);
        season->OnGameFinished(&exec);
        EXPECT_TRUE(Recorded(g));
    }
    ASSERT_EQ(host->StoreCount(), 3);
    season->OnGameFinished(&exec);
    EXPECT_EQ(host->StoreCount(), 3) << "a game recorded before is not stored again";
    const CLeagueGameSummary* first = nullptr;
    int count = -1;
    // In firstGame, -1 stands for a null pointer and -2 for outputs left as they were. Day 99 is
    // before the oldest game, so the store cannot answer; day 102 starts at the game of day 105;
    // day 106 is past the newest game and answers true without writing either output.
    struct {
        int day;
        bool answer;
        int firstGame, count;
    } const finds[] = {
        {99, false, -1, 0}, {100, true, 0, 3}, {102, true, 2, 1}, {106, true, -2, -1}};
    for (const auto& f : finds) {
        // Serves as a marker address that is compared but not read as a summary.
        first = reinterpret_cast<const CLeagueGameSummary*>(&f); // untouched marker
        count = -1;
        EXPECT_EQ(host->FindGamesFrom(f.day, &first, &count), f.answer) << f.day;
        if (f.firstGame == -1)
            EXPECT_EQ(first, nullptr);
        else if (f.firstGame >= 0)
            EXPECT_EQ(first->game, f.firstGame);
        else
            EXPECT_EQ(first, reinterpret_cast<const CLeagueGameSummary*>(&f)) << "untouched";
        EXPECT_EQ(count, f.count) << f.day;
    }

    // Day 110: the game of day 100 is 10 days old and goes; day 101's stays.
    SetDay(110);
    // 110 - 101 = 9 days is still young enough. The records that stay move down, so record 0
    // becomes the game of day 101.
    host->DropOldGames();
    ASSERT_EQ(host->StoreCount(), 2);
    EXPECT_EQ(host->StoreRecord(0).day, 101);
    EXPECT_EQ(host->StoreRecord(2).game, -1) << "the vacated record is free";

    // A received game that is not a scheduled unplayed one is refused.
    FinishGame(3);
    CLeagueGameSummary s;
    s.Clear();
    s.FillFromExecutor(exec, 110, 0);
    // A team against itself matches no scheduled game.
    s.team[0] = s.team[1];
    EXPECT_FALSE(host->AddReceivedGame(s));
    EXPECT_FALSE(Recorded(3));
    EXPECT_EQ(host->StoreCount(), 2);

    // A store file of 200 used records loads with a count of 200; a further
    // game is recorded into the league but not past the store, and the
    // store then sends clients the whole league for that day.
    std::vector<CLeagueGameSummary> full(CLeagueCommissionerData::kStore);
    for (auto& r : full) {
        r.Clear();
        // A free record has game -1, so any scheduled number marks it used; 19 is the last of the
        // 20 games.
        r.game = 19;
        r.day = 110;
    }
    ASSERT_TRUE(FILE_replace(UserFile("Full.rsn").c_str(), full.data(),
                             CLeagueCommissionerData::kStoreFileSize));
    ASSERT_TRUE(host->Load("Full"));
    EXPECT_EQ(host->StoreCount(), 200);
    FinishGame(3);
    season->OnGameFinished(&exec);
    EXPECT_TRUE(Recorded(3));
    EXPECT_EQ(host->StoreCount(), 200);
    EXPECT_EQ(host->StoreRecord(199).game, 19);
    // The records are all of day 110, but game 3 of that day found no room, so the store must not
    // answer from them.
    EXPECT_FALSE(host->FindGamesFrom(110, &first, &count));
    EXPECT_EQ(count, 0);
}

} // namespace
