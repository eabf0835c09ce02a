/*
 * Builds a small league database on disk, loads it as the master database and offers shortcuts for
 * filling it. SetUp readies memory and the error state, and Start must follow before a helper
 * touches a table or the holder. Some helpers run query text straight against the tables, others
 * go through the league's own readers, writers and holder. The status of a statement is returned,
 * while its row count is left in the shared lastRows.
 */
#include "support/league_testdb.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leaguetables.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/image.h"
#include "lib/tdb/memory.h"
#include "lib/tdb/tableops.h"

#include <string>
#include <vector>

void LeagueTestDb::SetUp() {
    // Memory comes first, since the pools and everything set up later depend on it.
    MEM_reset();
    ASSERT_TRUE(MEM_init());
    MEM_setuppools(0); // the message queue lives in the menus pool
    VRDB_setmemfuncs(nullptr);
    LEAGUE_ClearError();
    LEAGUE_ResetImageStore();
    LEAGUE_SetPointValues(2, 1, 2, 1);
}

void LeagueTestDb::Start(const gamedbwrite::LeagueDbSize& z) {
    size = z;
    data.leaguetables(z);
    // The files must be on disk before the locator starts on their folder and LoadMaster reads
    // them. A failed ASSERT leaves only Start, so the test body that called it still goes on.
    ASSERT_TRUE(data.write(install.path()));
    FILELOC_setroots(install.path().c_str(), nullptr);
    FILELOC_setuserroot(user.path().c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    ASSERT_TRUE(FILELOC_init());
    FILELOC_makeuserfolders();
    ASSERT_NE(APP_CreateMessageQueue(), nullptr);
    manager = dbManager::Init();
    ASSERT_TRUE(manager->Create());
    ASSERT_TRUE(manager->LoadMaster());
    ASSERT_TRUE(LEAGUE_CreateHolder());
}

// Undoes Start from the last step back: holder, manager, message queue, file locator.
void LeagueTestDb::TearDown() {
    LEAGUE_DestroyHolder();
    LEAGUE_FreePlayerIdCache();
    dbManager::Shutdown();
    APP_DestroyMessageQueue();
    FILELOC_shutdown();
    VRDB_setmemfuncs(nullptr);
}

std::vector<std::uint8_t> LeagueTestDb::Image(const char* tag) {
    std::size_t n = 0;
    // Called twice: with no buffer it only tells the size, then it fills a vector of that size. A
    // table that cannot be exported gives an empty vector.
    if (VRDB_exporttable(DB_MASTERKEY, LEAGUE_TagCode(tag), nullptr, &n) != VRDB_OK)
        return {};
    std::vector<std::uint8_t> out(n);
    VRDB_exporttable(DB_MASTERKEY, LEAGUE_TagCode(tag), out.data(), &n);
    return out;
}

std::uint16_t LeagueTestDb::Rows(const char* tag) {
    std::uint16_t rows = 0;
    VRDB_gettableinfo(DB_MASTERKEY, LEAGUE_TagCode(tag), nullptr, &rows);
    return rows;
}

void LeagueTestDb::OpenSeason() {
    ASSERT_NE(LEAGUE_GetHolder()->CreateLeague(LEAGUE_SEASON), nullptr);
}

namespace {
// Query text spells table and field tags back to front, so "INDX" becomes "XDNI". Four characters
// are read without a check, so a tag must have at least that many.
std::string Reversed(const char* tag) {
    return {tag[3], tag[2], tag[1], tag[0]};
}
} // namespace

// Builds one statement with a placeholder for each value. Insert("LPLA", {{"INDX", 5}}) gives
// insert into 'ALPL' set 'ALPL'.'XDNI' = %d4, with 5 as its argument.
std::uint32_t LeagueTestDb::Insert(const char* table,
                                   std::initializer_list<std::pair<const char*, int>> fields) {
    const std::string t = Reversed(table);
    std::string text = "insert into '" + t + "' set ";
    std::vector<VRDB_Arg> args;
    for (const auto& [tag, value] : fields) {
        // The argument list is empty only at the first field, so it also tells when a separator is
        // due.
        if (!args.empty())
            text += " and ";
        text += "'" + t + "'.'" + Reversed(tag) + "' = %d4";
        // Placeholders are matched to arguments by position, so text and args must grow together.
        args.push_back(vrdb_detail::arg(value));
    }
    text += "\n";
    // Keeps a session open until the function returns, so the query runs inside it.
    dbQueryGuard session;
    VRDB_QueryResult r{};
    const std::uint32_t status =
        VRDB_queryargs(&r, text.c_str(), args.data(), std::uint32_t(args.size()));
    // Overwritten by the next Insert or Sql, so a test must read it before running another
    // statement.
    lastRows = r.rows;
    return status;
}

void LeagueTestDb::MakeCreatedPlayer(int id, int position, int rating, const char* tag, int value) {
    // The position goes into a row that must already exist, whereas the ratings row is inserted
    // below and then updated field by field.
    ASSERT_EQ(
        Sql("update 'TBPC' set 'TBPC'.'_SOP' = %d1 where 'TBPC'.'XDNI' = %d4\n", position, id), 0u);
    const char* table = position == LEAGUE_GOALIEPOSITION ? "CGAI" : "CPAI";
    const std::string t = Reversed(table);
    ASSERT_EQ(Sql(("insert into '" + t + "' set '" + t + "'.'XDNI' = %d4\n").c_str(), id), 0u);
    LeagueField fields[64];
    const std::size_t n = LEAGUE_TableFields(table, fields, 64);
    for (std::size_t f = 0; f < n; ++f) {
        // INDX is the key the updates search by; setting it to a rating would make the next update
        // miss the row.
        if (std::string(fields[f].tag) == "INDX")
            continue;
        // With rating 20, tag "SPEE" and value 40, SPEE gets 40 and the other fields 20. A null
        // tag gives every field the rating.
        const int v = tag && std::string(tag) == fields[f].tag ? value : rating;
        const std::string text = "update '" + t + "' set '" + t + "'.'" + Reversed(fields[f].tag) +
                                 "' = %d1 where '" + t + "'.'XDNI' = %d4\n";
        ASSERT_EQ(Sql(text.c_str(), v, id), 0u) << fields[f].tag;
    }
}

void LeagueTestDb::WriteRoster(int team, const std::vector<int>& players,
                               const std::vector<int>& dressed) {
    CLeagueRosterRecord r{};
    r.playerCount = std::int8_t(players.size());
    // The three arrays run in parallel, and the list must fit them. A player beyond the end of
    // dressed counts as not dressed: players {7, 9} with dressed {1} leaves 9 undressed, in jersey
    // 2.
    for (std::size_t i = 0; i < players.size(); ++i) {
        r.players[i] = std::uint16_t(players[i]);
        r.dressed[i] = std::uint8_t(i < dressed.size() ? dressed[i] : 0);
        r.jerseys[i] = std::int8_t(i + 1);
    }
    CLeagueRosterWriter writer;
    ASSERT_TRUE(writer.WriteTeamRoster(team, r)) << LEAGUE_LastError();
}

std::vector<int> LeagueTestDb::OpenSeasonWith(const std::vector<int>& players, int type) {
    std::vector<int> out;
    // The league must be current before players are copied into it. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    EXPECT_NE(LEAGUE_GetHolder()->CreateLeague(type), nullptr);
    CLeaguePlayerInfoReader reader;
    CLeaguePlayerWriter writer;
    for (int p : players) {
        CLeaguePlayerRecord record{};
        EXPECT_TRUE(reader.ReadGlobalPlayer(p, &record)) << p;
        EXPECT_TRUE(writer.CopyPlayer(&record)) << p;
        // Taken from the record after the copy, when it holds the league's index instead of the
        // global one.
        out.push_back(record.playerIndex);
    }
    return out;
}

std::vector<int> LeagueTestDb::OpenSixTeamNetLeague(int type) {
    gamedbwrite::LeagueDbSize z;
    z.teams = 6;
    z.scheduleGames = 12;
    z.playersPerTeam = 1;
    z.customPlayers = 6;
    Start(z);
    for (int id = 0; id < 6; ++id)
        MakeCreatedPlayer(id, id >= 4 ? LEAGUE_GOALIEPOSITION : 0, 20);
    // Six teams of one stock player take indexes 0 to 5, so created players 0 to 5 are 6 to 11.
    // The last two of them are the goalies.
    std::vector<int> players = OpenSeasonWith({6, 7, 8, 9, 10, 11}, type);
    for (int team = 0; team < 6; ++team)
        WriteRoster(team, {players[std::size_t(team)]}, {1});
    CLeagueHolder* holder = LEAGUE_GetHolder();
    // Set before saving so that the saved league carries the team count of six.
    EXPECT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_TEAMCOUNT, 6));
    EXPECT_TRUE(holder->GetSeason()->SaveTables("Net"));
    // Closing and loading again makes tests work on what the save holds, not on what was left in
    // memory.
    holder->CloseLeague();
    EXPECT_TRUE(holder->LoadLeague(type, "Net")) << LEAGUE_LastError();
    return players;
}

void LeagueTestDb::NewSeason(int teams, int cpu, int person) {
    CLeagueCreateSettings settings;
    settings.teams.count = teams;
    for (int t = 0; t < teams; ++t) {
        settings.teams.teams[t] = t;
        // The default person of -1 matches no team, so all get cpu. With 4 teams, cpu 1 and person
        // 2, teams 0, 1 and 3 get 1 and team 2 gets 0.
        settings.teams.cpu[t] = t == person ? 0 : cpu;
    }
    LEAGUE_GetDefaultRules(LEAGUE_SEASON, settings.rules);
    LEAGUE_GetDefaultOptions(LEAGUE_SEASON, settings.options);
    EXPECT_TRUE(LEAGUE_GetHolder()->NewLeague(LEAGUE_SEASON, "Ice", &settings))
        << LEAGUE_LastError();
}
