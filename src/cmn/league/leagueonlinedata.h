// The extra parts of the online leagues. A joined league keeps the games its
// machine played as summaries until they are sent to the commissioner, and
// the teams whose games are pending in league setting 48. A hosted league
// keeps each team's user name and check-out password, a store of recent
// summaries for its clients, and the teams checked out in setting 49.
//
// Files (user folder, league name, extension by type; fixed sizes, written
// whole through a temporary file): the client history (.sv?, 41860 bytes),
// the commissioner's password file (.pw?, 960 bytes, owner-only) and store
// (.rs?, 523200 bytes). A file of any other size is refused whole.
#pragma once

#include "cmn/league/leaguerecords.h"

#include <cstdint>

class CGameExecutor;
class CLeagueSeason;

constexpr int LEAGUE_SETTING_PENDINGTEAMS = 48;
constexpr int LEAGUE_SETTING_CHECKEDTEAMS = 49;

// One bit per league team index 0..31 in a league setting (absent reads 0).
// Set and clear answer false only for a team outside 0..31 or a failed write.
bool LEAGUE_SetTeamBit(int key, std::int32_t team);
bool LEAGUE_ClearTeamBit(int key, std::int32_t team);
bool LEAGUE_TestTeamBit(int key, std::int32_t team);
std::int32_t LEAGUE_GetTeamBits(int key);

// The letter that ends an online type's file extensions ('n', 'p', 't', 's',
// 'f', 'g' for the kinds season, playoffs, tournament, ELITE, SM_LIIGA, DEL);
// 0 for a type that is not online.
char LEAGUE_OnlineLetter(int type);
// Prints the league error of an online file that was refused on loading.
void LEAGUE_ReportOnlineFileError();

class CLeagueOnlineClientData {
public:
    static constexpr int kHistory = 16;
    static constexpr std::uint32_t kFileSize = 4 + kHistory * sizeof(CLeagueGameSummary);

    explicit CLeagueOnlineClientData(CLeagueSeason* season);
    virtual ~CLeagueOnlineClientData();

    bool SetPendingBit(std::int32_t team, std::int32_t = 0);
    bool ClearPendingBit(std::int32_t team, std::int32_t = 0);
    bool TestPendingBit(std::int32_t team, std::int32_t = 0) const;
    // The used history records in slot order into out (room for kHistory);
    // how many.
    int CopyPendingGames(CLeagueGameSummary* out) const;
    int PendingGames() const;
    bool HistoryFull() const { return PendingGames() == kHistory; }
    // Records a summary from the commissioner into the local league (it is
    // not kept in the history); false when it names no game of the league.
    bool ApplyReceivedGame(const CLeagueGameSummary& summary);
    bool ClearHistory();
    std::int32_t GetLastClearedTeam() const { return m_lastCleared; }

    // The joined league's step before its base recording: the finished game
    // into the history and its teams' pending bits cleared. False (nothing
    // kept, the league error says why) when the history is full.
    bool RecordFinishedGame(CGameExecutor* executor);

    // The history file under the league name; false (the league error says
    // why) when it cannot be written, or when an existing file cannot be read
    // or is not a history (the history then stays as it was). A missing file
    // loads nothing and answers true.
    bool SaveHistory(const char* name) const;
    bool LoadHistory(const char* name);

private:
    CLeagueSeason* m_season;
    CLeagueGameSummary m_history[kHistory];
    std::int32_t m_lastCleared = -1;
    bool m_applying = false;
};

class CLeagueCommissionerData {
public:
    static constexpr int kTeams = 32;
    static constexpr int kPasswordSize = 8;
    static constexpr int kNameSize = 22;
    static constexpr int kStore = 200;
    static constexpr std::uint32_t kPasswordFileSize = kTeams * (kPasswordSize + kNameSize);
    static constexpr std::uint32_t kStoreFileSize = kStore * sizeof(CLeagueGameSummary);

    explicit CLeagueCommissionerData(CLeagueSeason* season);
    virtual ~CLeagueCommissionerData();

    // At most 8 (22) characters; a full field has no terminator. The getters
    // copy the whole field. False for a team outside 0..31.
    bool SetUserPassword(std::int32_t team, const char* text);
    bool GetUserPassword(std::int32_t team, char out[kPasswordSize]) const;
    bool SetUserName(std::int32_t team, const char* text);
    bool GetUserName(std::int32_t team, char out[kNameSize]) const;
    // All 8 bytes compared, in time that does not depend on where they differ.
    bool CheckPassword(std::int32_t team, const char text[kPasswordSize]) const;

    // The hosted league's step before its base recording: the game into the
    // store (unless it was received) and its teams' checked bits cleared.
    bool RecordGame(CGameExecutor* executor);
    // A client's game into the store and the league; false when it names no
    // unplayed game of the league (nothing changes).
    bool AddReceivedGame(const CLeagueGameSummary& summary);
    // The stored games from day on: false (first null, count 0) when the
    // store cannot answer for that day (the client then needs the whole
    // league); true with the outputs untouched when none is that new.
    bool FindGamesFrom(std::int32_t day, const CLeagueGameSummary** first, int* count) const;
    // Drops the stored games 10 or more days older than the season's day.
    bool DropOldGames();
    bool Load(const char* name);
    bool Save(const char* name) const;

    bool SetCheckedBit(std::int32_t team);
    bool ClearCheckedBit(std::int32_t team);
    bool TestCheckedBit(std::int32_t team) const;
    bool NoCheckedBits() const;
    const char* GetLeagueName() const;
    int GetHostLeagueType() const;

    int StoreCount() const { return m_count; }
    const CLeagueGameSummary& StoreRecord(int i) const { return m_store[i]; }

private:
    void ClearStore();
    bool StoreGame(const CLeagueGameSummary& summary);

    CLeagueSeason* m_season;
    char m_passwords[kTeams][kPasswordSize] = {};
    char m_names[kTeams][kNameSize] = {};
    CLeagueGameSummary m_store[kStore];
    std::int32_t m_count = 0;
    // The newest day of a game the full store could not keep (-1 none): the
    // store cannot answer for a day up to it.
    std::int32_t m_missingDay = -1;
    bool m_receiving = false;
};
