/*
 * Keeps the two sides of an online league in step with the games played. The joined side queues
 * summaries of its finished games for the commissioner and clears the pending marks of the teams
 * that played; the hosting side stores summaries by day, so that a client can be sent those from a
 * given day on. A summary that arrives is checked against the schedule, wrapped as a stored result
 * and passed to the season like a game just played, with a flag up so that it is not queued or
 * stored again. Team marks live in the league settings, the rest in fixed-size files.
 */
#include "cmn/league/leagueonlinedata.h"

#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/storedgameresult.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPriority = 100;

// Each team is one bit of a 32-bit setting, so a number outside 0..31 would make the shifts below
// undefined.
bool ValidTeam(std::int32_t team) {
    return team >= 0 && team < 32;
}

// user folder + name + "." + kind + letter; false (the league error says
// why) for a bad name or a type without online files.
bool OnlinePath(const char* caller, const char* name, int type, const char* kind,
                std::string* out) {
    // Checked before the name becomes part of a path.
    if (!LEAGUE_CheckName(caller, name))
        return false;
    const char letter = LEAGUE_OnlineLetter(type);
    if (!letter) {
        LEAGUE_SetError("%s - league type %d has no online files", caller, type);
        return false;
    }
    FILELOC_getfolder(*out, 1, false);
    if (out->empty()) {
        LEAGUE_SetError("%s - no user folder", caller);
        return false;
    }
    *out += name;
    *out += '.';
    *out += kind;
    *out += letter;
    return true;
}

// 0 when the file is missing, 1 when exactly size bytes were read into out,
// -1 (the league error says why) for a file of another size or one that
// cannot be read; out is written only on 1.
int LoadFixed(const char* caller, const std::string& path, void* out, std::uint32_t size) {
    if (!FILE_exists(path.c_str(), kPriority))
        return 0;
    // The files have a fixed layout without a header, so the size is the one test of whether the
    // bytes can be taken as records.
    if (FILE_sizequiet(path.c_str()) != size) {
        LEAGUE_SetError("%s - %s is not %u bytes long", caller, path.c_str(), unsigned(size));
        return -1;
    }
    // Read into a side buffer first, so a short read leaves the caller's data as it was.
    std::vector<std::uint8_t> buffer(size);
    if (FILE_loadat(path.c_str(), buffer.data(), std::int32_t(size)) != std::int32_t(size)) {
        LEAGUE_SetError("%s - cannot read %s", caller, path.c_str());
        return -1;
    }
    std::memcpy(out, buffer.data(), size);
    return 1;
}

// The schedule row of a received game: it must exist, be unplayed, and have
// the summary's teams in the set-up's order (home first).
bool ReceivedGameFits(const char* caller, const CLeagueGameSummary& s) {
    CLeagueGameRecord game{};
    // The sign is tested first, so a negative number never reaches the reader.
    if (s.game < 0 || !CLeagueGameReader().ReadGame(s.game, &game)) {
        LEAGUE_SetError("%s - no game %d", caller, s.game);
        return false;
    }
    if (s.team[0] != game.home || s.team[1] != game.away) {
        LEAGUE_SetError("%s - game %d is not between teams %d and %d", caller, s.game, s.team[0],
                        s.team[1]);
        return false;
    }
    CLeagueBoxScore box{};
    // Only the answer matters: statistics that can be read mean the game was played. The box
    // itself is thrown away.
    if (CLeagueGameStatReader().ReadGameStats(s.game, &box)) {
        LEAGUE_SetError("%s - game %d is recorded already", caller, s.game);
        return false;
    }
    return true;
}

// Both teams of the executor's game, home then away; false without a row.
bool GameTeams(CGameExecutor* executor, std::int32_t teams[2]) {
    CLeagueGameRecord game{};
    // Match value 0 serves as the game's number in the schedule.
    if (!CLeagueGameReader().ReadGame(executor->GetMatchValue(0), &game))
        return false;
    teams[0] = game.home;
    teams[1] = game.away;
    return true;
}

} // namespace

std::int32_t LEAGUE_GetTeamBits(int key) {
    std::int32_t value = 0;
    // A setting that cannot be read counts as no team marked.
    if (!CLeagueSettingsReader().GetSetting(key, &value))
        return 0;
    return value;
}

bool LEAGUE_SetTeamBit(int key, std::int32_t team) {
    if (!ValidTeam(team))
        return false;
    const std::int32_t bits = LEAGUE_GetTeamBits(key);
    // Bits 5 (teams 0 and 2) with team 1 give 5 | 2 = 7.
    const std::int32_t next = std::int32_t(std::uint32_t(bits) | (1u << team));
    // A mark that already stands is a success without a write to the settings.
    return next == bits || CLeagueSettingsWriter().SetSetting(key, next);
}

bool LEAGUE_ClearTeamBit(int key, std::int32_t team) {
    if (!ValidTeam(team))
        return false;
    const std::int32_t bits = LEAGUE_GetTeamBits(key);
    // Bits 7 without team 1 give 7 & ~2 = 5.
    const std::int32_t next = std::int32_t(std::uint32_t(bits) & ~(1u << team));
    return next == bits || CLeagueSettingsWriter().SetSetting(key, next);
}

bool LEAGUE_TestTeamBit(int key, std::int32_t team) {
    // The team is checked before the shift, and the shift is done before the mask: bits 5 and team
    // 2 give 5 >> 2 = 1, so the bit is set.
    return ValidTeam(team) && (std::uint32_t(LEAGUE_GetTeamBits(key)) >> team & 1u);
}

char LEAGUE_OnlineLetter(int type) {
    static constexpr char kLetters[6] = {'n', 'p', 't', 's', 'f', 'g'};
    if (type < 9 || type > 20)
        return 0;
    // Types share a letter in pairs: 13 and 14 both give index 2, 't', and 20, the last, gives 11
    // / 2 = 5, 'g'.
    return kLetters[(type - 9) / 2];
}

void LEAGUE_ReportOnlineFileError() {
    PRINT(PRINT_ALERT, "%s\n", LEAGUE_LastError());
}

// ---- the joined league's part ----

CLeagueOnlineClientData::CLeagueOnlineClientData(CLeagueSeason* season) : m_season(season) {
    ClearHistory();
}

CLeagueOnlineClientData::~CLeagueOnlineClientData() = default;

// The marks are kept in the league settings, not in this object, so SaveHistory does not write
// them.
bool CLeagueOnlineClientData::SetPendingBit(std::int32_t team, std::int32_t) {
    LEAGUE_SetTeamBit(LEAGUE_SETTING_PENDINGTEAMS, team);
    return true;
}

bool CLeagueOnlineClientData::ClearPendingBit(std::int32_t team, std::int32_t) {
    LEAGUE_ClearTeamBit(LEAGUE_SETTING_PENDINGTEAMS, team);
    return true;
}

bool CLeagueOnlineClientData::TestPendingBit(std::int32_t team, std::int32_t) const {
    return LEAGUE_TestTeamBit(LEAGUE_SETTING_PENDINGTEAMS, team);
}

int CLeagueOnlineClientData::PendingGames() const {
    int n = 0;
    // The queue stores no length: the first entry with game -1 ends it, so entries must stay
    // packed at the front. With games in entries 0 to 2 the answer is 3, which is also the next
    // free entry.
    while (n < kHistory && m_history[n].game != -1)
        ++n;
    return n;
}

int CLeagueOnlineClientData::CopyPendingGames(CLeagueGameSummary* out) const {
    const int n = PendingGames();
    // A null destination just asks for the number; otherwise it needs room for that many
    // summaries.
    if (out && n)
        std::memcpy(static_cast<void*>(out), m_history, n * sizeof(CLeagueGameSummary));
    return n;
}

bool CLeagueOnlineClientData::ClearHistory() {
    for (CLeagueGameSummary& s : m_history)
        s.Clear();
    // -1 stands for no team.
    m_lastCleared = -1;
    return true;
}

bool CLeagueOnlineClientData::RecordFinishedGame(CGameExecutor* executor) {
    // A game without a result leaves nothing to record, which is a success.
    if (!executor || LEAGUE_HasNoResult(*executor))
        return true;
    CLeagueBoxScore box{};
    // A game recorded before is not sent again (its recording stops too).
    if (!m_applying && !CLeagueGameStatReader().ReadGameStats(executor->GetMatchValue(0), &box)) {
        const int free = PendingGames();
        // Refused before any mark is touched, so the teams of a game that could not be queued stay
        // pending.
        if (free == kHistory) {
            LEAGUE_SetError("CLeagueOnlineClientData::RecordFinishedGame - %d games wait to be "
                            "sent to the commissioner",
                            kHistory);
            return false;
        }
        // The pending marks go into the summary as they stand now; the loop below clears them, so
        // this has to come first.
        m_history[free].FillFromExecutor(*executor, m_season->CurrentDay(),
                                         LEAGUE_GetTeamBits(LEAGUE_SETTING_PENDINGTEAMS));
    }
    std::int32_t teams[2];
    if (GameTeams(executor, teams)) {
        // Runs for received and already recorded games too. When both teams were pending, the away
        // team is the one remembered, as it comes second.
        for (std::int32_t team : teams) {
            if (TestPendingBit(team)) {
                ClearPendingBit(team);
                m_lastCleared = team;
            }
        }
    }
    return true;
}

bool CLeagueOnlineClientData::ApplyReceivedGame(const CLeagueGameSummary& summary) {
    if (!ReceivedGameFits("CLeagueOnlineClientData::ApplyReceivedGame", summary))
        return false;
    // Lives until this method returns, so the season must not keep the pointer.
    auto stored = std::make_unique<CStoredGameResult>(summary);
    // Up only during the season's call, so that RecordFinishedGame, when reached from it, does not
    // queue the commissioner's own game for sending back.
    m_applying = true;
    m_season->OnGameFinished(stored.get());
    m_applying = false;
    return true;
}

bool CLeagueOnlineClientData::SaveHistory(const char* name) const {
    std::string path;
    if (!OnlinePath("CLeagueOnlineClientData::SaveHistory", name, m_season->GetLeagueType(), "sv",
                    &path))
        return false;
    // File layout: 4 bytes of the last cleared team, then the whole queue as raw records from byte
    // 4, unused entries included. A change to the summary's layout therefore changes the file
    // format.
    std::vector<std::uint8_t> bytes(kFileSize);
    std::memcpy(bytes.data(), &m_lastCleared, 4);
    std::memcpy(bytes.data() + 4, m_history, sizeof m_history);
    if (!FILE_replace(path.c_str(), bytes.data(), kFileSize)) {
        LEAGUE_SetError("CLeagueOnlineClientData::SaveHistory - cannot write %s", path.c_str());
        return false;
    }
    return true;
}

bool CLeagueOnlineClientData::LoadHistory(const char* name) {
    std::string path;
    if (!OnlinePath("CLeagueOnlineClientData::LoadHistory", name, m_season->GetLeagueType(), "sv",
                    &path))
        return false;
    std::vector<std::uint8_t> bytes(kFileSize);
    const int got =
        LoadFixed("CLeagueOnlineClientData::LoadHistory", path, bytes.data(), kFileSize);
    // A missing file is a success and leaves the queue in memory alone; a file of the wrong size
    // or an unreadable one fails.
    if (got <= 0)
        return got == 0;
    std::memcpy(&m_lastCleared, bytes.data(), 4);
    std::memcpy(static_cast<void*>(m_history), bytes.data() + 4, sizeof m_history);
    return true;
}

// ---- the hosted league's part ----

CLeagueCommissionerData::CLeagueCommissionerData(CLeagueSeason* season) : m_season(season) {
    ClearStore();
}

CLeagueCommissionerData::~CLeagueCommissionerData() = default;

void CLeagueCommissionerData::ClearStore() {
    for (CLeagueGameSummary& s : m_store)
        s.Clear();
    m_count = 0;
    // Below day 0, so FindGamesFrom refuses no request on its account.
    m_missingDay = -1;
}

bool CLeagueCommissionerData::SetUserPassword(std::int32_t team, const char* text) {
    if (!ValidTeam(team) || !text)
        return false;
    // The field is zeroed first because CheckPassword compares its full length; leftovers of a
    // longer old text would make the new one fail. Text that fills the field is stored without a
    // terminator.
    std::memset(m_passwords[team], 0, kPasswordSize);
    std::memcpy(m_passwords[team], text, strnlen(text, kPasswordSize));
    return true;
}

bool CLeagueCommissionerData::GetUserPassword(std::int32_t team, char out[kPasswordSize]) const {
    if (!ValidTeam(team) || !out)
        return false;
    // Copies the whole field, so the result may lack a terminator and must be read with its size.
    std::memcpy(out, m_passwords[team], kPasswordSize);
    return true;
}

bool CLeagueCommissionerData::SetUserName(std::int32_t team, const char* text) {
    if (!ValidTeam(team) || !text)
        return false;
    std::memset(m_names[team], 0, kNameSize);
    // Same form as the password: zero padded, cut at the field size, and unterminated when full.
    std::memcpy(m_names[team], text, strnlen(text, kNameSize));
    return true;
}

bool CLeagueCommissionerData::GetUserName(std::int32_t team, char out[kNameSize]) const {
    if (!ValidTeam(team) || !out)
        return false;
    std::memcpy(out, m_names[team], kNameSize);
    return true;
}

bool CLeagueCommissionerData::CheckPassword(std::int32_t team,
                                            const char text[kPasswordSize]) const {
    if (!ValidTeam(team) || !text)
        return false;
    // Differences are gathered over the whole field with no early exit. The caller's text must
    // have the full size and the same zero padding, as bytes after its end count too.
    unsigned diff = 0;
    for (int i = 0; i < kPasswordSize; ++i)
        diff |= unsigned(std::uint8_t(m_passwords[team][i] ^ text[i]));
    return diff == 0;
}

bool CLeagueCommissionerData::StoreGame(const CLeagueGameSummary& summary) {
    // Old games are dropped only when room is needed; until then they stay available to clients
    // that are far behind.
    if (m_count == kStore)
        DropOldGames();
    if (m_count == kStore) {
        // Kept out of the store: a client asking from its day or earlier is
        // sent the whole league instead.
        m_missingDay = std::max(m_missingDay, summary.day);
        return false;
    }
    m_store[m_count] = summary;
    ++m_count;
    return true;
}

bool CLeagueCommissionerData::RecordGame(CGameExecutor* executor) {
    if (!executor || LEAGUE_HasNoResult(*executor))
        return true;
    CLeagueBoxScore box{};
    // A game recorded before is not stored twice (its recording stops too).
    if (!m_receiving && !CLeagueGameStatReader().ReadGameStats(executor->GetMatchValue(0), &box)) {
        CLeagueGameSummary s;
        s.Clear();
        // The host passes no pending marks; these belong to the joined side.
        s.FillFromExecutor(*executor, m_season->CurrentDay(), 0);
        // A full store does not stop the recording: StoreGame notes the day, and FindGamesFrom
        // then refuses requests that would need the game.
        StoreGame(s);
    }
    std::int32_t teams[2];
    // Both teams have played since they were last marked, so their marks go, for received games as
    // well.
    if (GameTeams(executor, teams)) {
        ClearCheckedBit(teams[0]);
        ClearCheckedBit(teams[1]);
    }
    return true;
}

bool CLeagueCommissionerData::AddReceivedGame(const CLeagueGameSummary& summary) {
    if (!ReceivedGameFits("CLeagueCommissionerData::AddReceivedGame", summary))
        return false;
    CLeagueGameSummary s = summary;
    // The sender's pending marks are blanked, so the stored copy looks like a game recorded here.
    s.pending[0] = s.pending[1] = 0;
    // Stored here, before the season hears of it; the flag below keeps RecordGame from storing it
    // a second time.
    StoreGame(s);
    auto stored = std::make_unique<CStoredGameResult>(s);
    m_receiving = true;
    m_season->OnGameFinished(stored.get());
    m_receiving = false;
    return true;
}

bool CLeagueCommissionerData::FindGamesFrom(std::int32_t day, const CLeagueGameSummary** first,
                                            int* count) const {
    if (!first || !count)
        return false;
    // False means the store cannot answer. Games before the first stored day may have been
    // dropped, and a game of the missing day was never kept: with missing day 40, a request from
    // 40 is refused and one from 41 can be served.
    if (m_count == 0 || day < m_store[0].day || day <= m_missingDay) {
        *first = nullptr;
        *count = 0;
        return false;
    }
    // The first game of the day or later starts the run and the rest of the store follows: days 3,
    // 5, 5, 8 asked from 4 give entry 1 and a count of 3.
    for (int i = 0; i < m_count; ++i) {
        if (m_store[i].day >= day) {
            *first = &m_store[i];
            *count = m_count - i;
            return true;
        }
    }
    return true;
}

bool CLeagueCommissionerData::DropOldGames() {
    // On day 50 the limit is 40, so games of day 40 and before go. The value is signed: day 3
    // gives -7 and drops nothing.
    const std::int32_t limit = std::int32_t(m_season->CurrentDay()) - 10;
    int k = 0;
    // k ends one past the last game at or before the limit: with limit 40, days 38, 40, 43 give k
    // = 2, and the first two go.
    for (int i = 0; i < m_count; ++i)
        if (m_store[i].day <= limit)
            k = i + 1;
    if (k == 0)
        return true;
    std::memmove(static_cast<void*>(m_store), &m_store[k],
                 (m_count - k) * sizeof(CLeagueGameSummary));
    // The vacated tail must be cleared: Save writes the whole array without its count, and Load
    // counts up to the first game -1.
    for (int i = m_count - k; i < m_count; ++i)
        m_store[i].Clear();
    m_count -= k;
    return true;
}

bool CLeagueCommissionerData::Save(const char* name) const {
    if (!name || !*name)
        name = GetLeagueName();
    std::string passwords, store;
    // Both paths are made before anything is written, so a bad name or type leaves both files as
    // they were.
    if (!OnlinePath("CLeagueCommissionerData::Save", name, GetHostLeagueType(), "pw", &passwords) ||
        !OnlinePath("CLeagueCommissionerData::Save", name, GetHostLeagueType(), "rs", &store))
        return false;
    std::vector<std::uint8_t> bytes(kPasswordFileSize);
    // Passwords of all teams come first, then the names; Load splits the file at the same place.
    std::memcpy(bytes.data(), m_passwords, sizeof m_passwords);
    std::memcpy(bytes.data() + sizeof m_passwords, m_names, sizeof m_names);
    const bool wrotePasswords =
        FILE_replaceprivate(passwords.c_str(), bytes.data(), kPasswordFileSize);
    // The buffer held passwords, so it is zeroed before the result is looked at, on success and
    // failure alike.
    std::fill(bytes.begin(), bytes.end(), 0);
    if (!wrotePasswords) {
        LEAGUE_SetError("CLeagueCommissionerData::Save - cannot write %s", passwords.c_str());
        return false;
    }
    if (!FILE_replace(store.c_str(), m_store, kStoreFileSize)) {
        LEAGUE_SetError("CLeagueCommissionerData::Save - cannot write %s", store.c_str());
        return false;
    }
    return true;
}

bool CLeagueCommissionerData::Load(const char* name) {
    if (!name || !*name)
        name = GetLeagueName();
    std::string passwords, store;
    if (!OnlinePath("CLeagueCommissionerData::Load", name, GetHostLeagueType(), "pw", &passwords) ||
        !OnlinePath("CLeagueCommissionerData::Load", name, GetHostLeagueType(), "rs", &store))
        return false;
    bool ok = true;
    {
        std::vector<std::uint8_t> bytes(kPasswordFileSize);
        const int got =
            LoadFixed("CLeagueCommissionerData::Load", passwords, bytes.data(), kPasswordFileSize);
        // Without a password file, the passwords and names in memory stay.
        if (got == 1) {
            std::memcpy(m_passwords, bytes.data(), sizeof m_passwords);
            std::memcpy(m_names, bytes.data() + sizeof m_passwords, sizeof m_names);
        }
        std::fill(bytes.begin(), bytes.end(), 0);
        // A bad password file makes the result false but does not keep the game store from
        // loading.
        ok = got >= 0;
    }
    // Read aside first, so a bad store file leaves the games in memory untouched.
    auto records = std::make_unique<CLeagueGameSummary[]>(kStore);
    const int got =
        LoadFixed("CLeagueCommissionerData::Load", store, records.get(), kStoreFileSize);
    if (got < 0)
        return false;
    // Reached with a missing file too, which therefore means an empty store.
    ClearStore();
    if (got == 1) {
        std::memcpy(static_cast<void*>(m_store), records.get(), kStoreFileSize);
        m_count = 0;
        // The file holds no count; it is found again from the first entry with game -1, or is the
        // full store when there is none.
        while (m_count < kStore && m_store[m_count].game != -1)
            ++m_count;
    }
    return ok;
}

bool CLeagueCommissionerData::SetCheckedBit(std::int32_t team) {
    LEAGUE_SetTeamBit(LEAGUE_SETTING_CHECKEDTEAMS, team);
    return true;
}

bool CLeagueCommissionerData::ClearCheckedBit(std::int32_t team) {
    LEAGUE_ClearTeamBit(LEAGUE_SETTING_CHECKEDTEAMS, team);
    return true;
}

bool CLeagueCommissionerData::TestCheckedBit(std::int32_t team) const {
    return LEAGUE_TestTeamBit(LEAGUE_SETTING_CHECKEDTEAMS, team);
}

bool CLeagueCommissionerData::NoCheckedBits() const {
    // Compares the whole setting at once, so it covers all 32 teams.
    return LEAGUE_GetTeamBits(LEAGUE_SETTING_CHECKEDTEAMS) == 0;
}

const char* CLeagueCommissionerData::GetLeagueName() const {
    // The default name for Save and Load when the caller gives none.
    return LEAGUE_GetCurrentPath();
}

int CLeagueCommissionerData::GetHostLeagueType() const {
    // The type decides the last letter of the file names, so Save and Load must see the same one.
    return m_season->GetLeagueType();
}
