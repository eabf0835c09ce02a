/*
 * Loads one table of the league into memory, picked by a kind code (players, a roster, teams, GMs,
 * a draft class and so on), and hands it out cell by cell under numeric column codes. Begin
 * empties the object, sets the filters and calls Build, which copies the team structure and runs
 * the builder of that kind. A builder appends rows with their records and stats, and LinkRows ties
 * them together once the vectors have stopped growing. For players and teams the caller sees a
 * view, a list of indexes into the rows, so a changed structure or position filter rebuilds index
 * lists without reading the league again. GetRow turns a view row and a column into a typed cell;
 * the STATSCOL functions at the end serve the same columns to the sorter.
 */
#include "cmn/leaguelogic/statsbrain.h"

#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestatsreader.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/statscolumns.h"
#include "lib/platform/core/calendar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// BuildLeaguePlayers stops its scan at this count when a team filter is set, instead of walking
// the whole player list.
constexpr int kFilteredTeamRoom = 41; // a filtered team holds at most 41 players
constexpr int kAbbreviationCache = 250;
constexpr int kGoalie = LEAGUE_GOALIEPOSITION;

// Null when there is no holder; callers need a fallback, such as day 0 in STATS_AgeInSeason or the
// holder's own structure in LoadStructure.
CLeagueSeason* OpenSeason() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetSeason() : nullptr;
}

int CurrentLeagueType() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    return league ? league->GetLeagueType() : 0;
}

// In these league types the results count as playoff results even when the caller did not ask for
// playoffs; Begin and BuildTeams both rely on it.
bool TournamentType(int type) {
    return type == 5 || type == 13 || type == 14;
}

// A null text gives an empty string and a long one is cut to the cell. The type set here and in
// SetInt and SetFloat tells the reader which member of the cell is filled.
void SetText(StatsCell* cell, const char* text) {
    std::snprintf(cell->text, sizeof cell->text, "%s", text ? text : "");
    cell->type = STATSCELL_TEXT;
}

void SetInt(StatsCell* cell, std::int32_t value) {
    cell->i = value;
    cell->type = STATSCELL_INT;
}

void SetFloat(StatsCell* cell, float value) {
    cell->f = value;
    cell->type = STATSCELL_FLOAT;
}

// Codes 4 to 7 are codes 0 to 3 limited to rookies: 6 drops everyone who is not a rookie, becomes
// 2 and then keeps position 3.
bool KeepsPosition(std::int32_t filter, const CLeaguePlayerRecord& p) {
    if (filter >= 4 && filter <= 7) {
        if (!p.rookie)
            return false;
        filter -= 4;
    }
    switch (filter) {
    case 0:
        return p.position != kGoalie;
    case 1:
        return p.position <= 2;
    case 2:
        return p.position == 3;
    case 3:
        return p.position == kGoalie;
    default:
        return true; // -1 and unknown codes keep everyone
    }
}

// The target holds three characters and the terminator, so "ABCD" is stored as "ABC".
void CopyAbbreviation(char (&out)[4], const char* text) {
    std::snprintf(out, sizeof out, "%s", text ? text : "");
}

// The player and stats pointers are not set here, because the vectors they point into may still
// move; LinkRows fills them in at the end of the builder.
StatsPlayerRow MakeRow(std::int32_t recordIndex, std::int32_t team, const char* abbreviation,
                       const CLeaguePlayerRecord& p) {
    StatsPlayerRow row{};
    row.recordIndex = recordIndex;
    row.team = team;
    CopyAbbreviation(row.abbreviation, abbreviation);
    row.age = STATS_AgeInSeason(p.birthYear, p.birthMonth, p.birthDay);
    return row;
}

// The stats are cleared first because the result of the read is not checked; without that, a line
// that is not found would leave old values behind. Goalies and skaters are asked for with
// different codes, 0 and 1.
void ReadStats(CLeagueStatsReader& reader, const CLeaguePlayerRecord& p, std::int32_t year,
               bool playoffs, CLeaguePlayerStats* stats) {
    stats->Clear();
    reader.ReadPlayerStats(p.playerIndex, year, stats, p.position == kGoalie ? 0 : 1,
                           playoffs ? 1 : 0);
}

// Team abbreviations, read once per team index.
class AbbreviationCache {
public:
    // Indexes outside the cache, including the -1 of a player without a team, give an empty text.
    // The pointer lives as long as the cache, which is why MakeRow copies the text into the row.
    const char* Get(std::int32_t team) {
        if (team < 0 || team >= kAbbreviationCache)
            return "";
        if (!m_read[team]) {
            // Marked before the read, so a team whose abbreviation can't be read is remembered as
            // empty and not tried again for every player.
            m_read[team] = true;
            CLeagueTeamInfoReader reader;
            if (!reader.ReadAbbreviation(team, m_text[team], sizeof m_text[team]))
                m_text[team][0] = 0;
        }
        return m_text[team];
    }

private:
    bool m_read[kAbbreviationCache] = {};
    char m_text[kAbbreviationCache][16] = {};
};

} // namespace

// The difference in years, less one while the birthday is still ahead. Born in 1980, month 10, day
// 20, and asked for day 1 of month 10 in 2005: 25, then the months match and 20 > 1, so 24. A null
// out is ignored.
void STATS_AgeOnDate(std::int32_t* out, std::int32_t birthYear, std::int32_t birthMonth,
                     std::int32_t birthDay, std::uint16_t date) {
    if (!out)
        return;
    int year = 0, month = 0, day = 0;
    DATE_toymd(date, &year, &month, &day, nullptr);
    std::int32_t age = year - birthYear;
    if (birthMonth > month || (birthMonth == month && birthDay > day))
        --age;
    *out = age;
}

std::int32_t STATS_AgeInSeason(std::int32_t birthYear, std::int32_t birthMonth,
                               std::int32_t birthDay) {
    const CLeagueSeason* season = OpenSeason();
    std::int32_t age = 0;
    // Without an open season the age is taken at day 0 of the calendar, not at today's date.
    STATS_AgeOnDate(&age, birthYear, birthMonth, birthDay, season ? season->CurrentDay() : 0);
    return age;
}

// Reads nothing. The team given here serves FillRosterAndPicks; Init, InitForTeam and InitKind
// replace it through Begin.
CStatsBrain::CStatsBrain(std::int32_t team) {
    m_teamFilter = team;
    m_year = LEAGUE_LEAGUEYEARBASE;
    m_kind = STATS_ROSTER;
}

// The order matters: the builders append, so Free has to come first, and LoadStructure and the
// builders read the filters, so these must be set before Build. With the structure and position
// filters at 0, the first views show only the teams of node 0 and leave out goalies until
// SetFilter says otherwise.
void CStatsBrain::Begin(std::int32_t kind, std::int32_t year, std::int32_t playoffs,
                        std::int32_t team) {
    Free();
    m_teamFilter = team;
    m_year = year;
    m_kind = kind;
    std::fill(std::begin(m_filter), std::end(m_filter), 0);
    m_filter[STATSFILTER_PLAYOFFS] = playoffs;
    const int type = CurrentLeagueType();
    // Decides which stats the player builders read. A league of type 5 gets playoff stats even
    // with playoffs 0; type 0 gets regular stats even with playoffs 1, although LoadStructure then
    // still looks for a playoff round.
    m_filter[STATSFILTER_PLAYOFFSTATS] = type != 0 && (playoffs != 0 || TournamentType(type));
    Build();
}

// Team -1 stands for no team filter, so a player list covers the whole league.
void CStatsBrain::Init(std::int32_t kind, std::int32_t year, std::int32_t playoffs) {
    Begin(kind, year, playoffs, -1);
}

// The roster kinds need this form, since they load the team held in m_teamFilter.
void CStatsBrain::InitForTeam(std::int32_t kind, std::int32_t year, std::int32_t playoffs,
                              std::int32_t team) {
    Begin(kind, year, playoffs, team);
}

void CStatsBrain::InitKind(std::int32_t kind) {
    Begin(kind, LEAGUE_LEAGUEYEARBASE, 0, -1);
}

// Rows point into the records and the views index the rows, so they are all emptied together.
// Kind, year, team and the other filters stay as they are.
void CStatsBrain::Free() {
    for (PlayerList* list : {&m_players, &m_draftSkaters, &m_draftGoalies}) {
        list->rows = {};
        list->records = {};
        list->stats = {};
    }
    m_teamRows = {};
    m_teams = {};
    m_standings = {};
    m_gmRows = {};
    m_gms = {};
    m_visiblePlayers = {};
    m_visibleTeams = {};
    m_structure.Free();
    // Has to match the team view, which is now empty.
    m_filter[STATSFILTER_TEAMROWS] = 0;
}

std::int32_t CStatsBrain::GetFilter(int slot) const {
    return slot >= 0 && slot < STATSFILTER_SLOTS ? m_filter[slot] : 0;
}

// Any group other than 1 means the goalies, as with the list field that GetRow reads from the
// cell.
std::int32_t CStatsBrain::DraftCount(int group) const {
    return std::int32_t((group == 1 ? m_draftSkaters : m_draftGoalies).rows.size());
}

// With a season open the structure comes from that season alone: if no node is found, m_structure
// stays as Free left it and BuildTeams has no teams to list. The holder builds one only when no
// season is open.
void CStatsBrain::LoadStructure() {
    m_structure.Free();
    if (CLeagueSeason* season = OpenSeason()) {
        const CLeagueTeamStructure* node = nullptr;
        // Node 0 serves everything outside the playoffs. For the playoffs the first existing node
        // of rounds 1 to 4 is taken, so with rounds 1 and 2 both present it is round 1, the one
        // with the full field.
        if (m_filter[STATSFILTER_PLAYOFFS] == 0)
            node = season->GetStructureNode(0);
        else
            for (int round = 1; round <= 4 && !node; ++round)
                node = season->GetStructureNode(round);
        if (node)
            m_structure.CopyFrom(*node);
        return;
    }
    if (CLeagueHolder* holder = LEAGUE_GetHolder())
        holder->BuildTeamStructure(0, LEAGUE_SEASON, &m_structure, nullptr);
}

// The structure is loaded before any builder because BuildTeams takes its teams from it and the
// views filter by it. Draft classes and GMs return early: GetRow reads their rows directly,
// without a view. An unknown kind loads the structure and nothing else.
void CStatsBrain::Build() {
    LoadStructure();
    switch (m_kind) {
    case STATS_DRAFTCLASS:
        BuildDraftClass();
        return;
    case STATS_GMS:
        BuildGMs();
        return;
    case STATS_TEAMS:
        BuildTeams();
        break;
    case STATS_PLAYERS:
        BuildLeaguePlayers();
        break;
    case STATS_ROSTER:
    case STATS_ADJUSTEDROSTER:
        BuildRoster(m_kind == STATS_ADJUSTEDROSTER);
        break;
    case STATS_EXPIRING:
        BuildExpiring();
        break;
    // No view is built for this kind here; the visible list stays empty until SetFilter sets the
    // structure or the position.
    case STATS_STOCKPLAYERS:
        BuildStockPlayers();
        return;
    case STATS_ROSTERPICKS:
        BuildRosterAndPicks(true);
        break;
    case STATS_FREEAGENTS:
        BuildFreeAgents();
        break;
    default:
        return;
    }
    RebuildViews();
}

// Call it after the last push_back of a builder: growing a vector moves its elements and would
// leave the pointers dangling. Rows, records and stats are paired by position, so a builder must
// add a record with every row. Where the stats list is shorter, as for draft classes and stock
// players, the pointer is null and the stat columns have no value.
void CStatsBrain::LinkRows(PlayerList* list) {
    for (std::size_t i = 0; i < list->rows.size(); ++i) {
        list->rows[i].player = &list->records[i];
        list->rows[i].stats = i < list->stats.size() ? &list->stats[i] : nullptr;
    }
}

// Shows the row at once, whatever the filters say; the next rebuild of the view tests it like the
// others. The caller brings the row's pointers along. No record is added, so LinkRows, which pairs
// by position, must not run over such a row.
void CStatsBrain::AppendPlayerRow(const StatsPlayerRow& row) {
    m_players.rows.push_back(row);
    m_visiblePlayers.push_back(std::int32_t(m_players.rows.size()) - 1);
}

// Group 1 goes to the skaters and group 0 to the goalies, each a list of its own with its own row
// numbers. The rows have no team and no stats.
void CStatsBrain::BuildDraftClass() {
    for (int group : {1, 0}) {
        PlayerList& list = group == 1 ? m_draftSkaters : m_draftGoalies;
        CLeagueRookieInfoReader reader;
        reader.ReadByPositionGroup(group);
        // A negative count is raised to 0 first, since the cast to size_t would turn it into a
        // huge size.
        list.records.resize(std::size_t(std::max(reader.Count(), 0)));
        for (std::int32_t i = 0; i < reader.Count(); ++i) {
            CLeaguePlayerRecord& p = list.records[std::size_t(i)];
            reader.GetPlayer(i, &p);
            list.rows.push_back(MakeRow(i, -1, "", p));
        }
        LinkRows(&list);
    }
}

void CStatsBrain::BuildGMs() {
    CLeagueGMInfoReader reader;
    reader.ReadAllGMs(0);
    // Sized once before the loop, because the rows keep pointers to these elements.
    m_gms.resize(std::size_t(std::max(reader.Count(), 0)));
    for (std::int32_t i = 0; i < reader.Count(); ++i) {
        reader.GetGM(i, &m_gms[std::size_t(i)]);
        m_gmRows.push_back({i, &m_gms[std::size_t(i)]});
    }
}

// Lists the teams of the loaded structure with their standings for m_year. Years below the base
// year are read between BeginBusy and EndBusy, so any new way out of this function has to keep the
// pair complete.
void CStatsBrain::BuildTeams() {
    const bool history = m_year < LEAGUE_LEAGUEYEARBASE;
    CLeagueStatsReader busy;
    if (history)
        busy.BeginBusy();
    std::int32_t room = 0;
    {
        // Every team of the league, whatever its LEAG, gives the room.
        CLeagueTeamInfoReader all;
        all.ReadAllTeams(7, false);
        room = std::max(all.Count(), 0);
    }
    const int type = CurrentLeagueType();
    // Kind 1 asks for playoff standings. Unlike the playoff stats filter set in Begin, it makes no
    // exception for league type 0.
    const std::int32_t kind = m_filter[STATSFILTER_PLAYOFFS] != 0 || TournamentType(type) ? 1 : 0;
    // The smaller of both counts: with 30 teams in the league and 16 in a playoff structure, 16
    // rows are made.
    const std::int32_t n = std::min(room, std::int32_t(m_structure.CountTeams()));
    // Both vectors get their final size here because each row stores the addresses of its
    // elements; appending inside the loop could move them.
    m_teams.resize(std::size_t(n));
    m_standings.resize(std::size_t(n));
    CLeagueTeamInfoReader teams;
    CLeagueStandingsReader standings;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t team = m_structure.GetTeam(i);
        CLeagueTeamRecord& t = m_teams[std::size_t(i)];
        t = CLeagueTeamRecord{};
        teams.ReadTeam(team, &t);
        CLeagueStandings& s = m_standings[std::size_t(i)];
        std::memset(&s, 0, sizeof s);
        // The result of ReadStandings is not checked, so the cleared values are what a team
        // without standings starts from.
        s.Clear();
        standings.ReadStandings(team, m_year, kind, &s);
        m_teamRows.push_back({i, STATS_INCONTENTION, 0, &t, &s});
    }
    if (history)
        busy.EndBusy();
}

// Covers the listed players, or just those of m_teamFilter when it is not -1. For years below the
// base year the player id cache is built for the stats reads and freed again at the end, unlike in
// BuildRoster.
void CStatsBrain::BuildLeaguePlayers() {
    const bool history = m_year < LEAGUE_LEAGUEYEARBASE;
    const bool playoffs = m_filter[STATSFILTER_PLAYOFFSTATS] != 0;
    CLeagueStatsReader stats;
    if (history) {
        stats.BeginBusy();
        LEAGUE_BuildPlayerIdCache(false);
    }
    CLeaguePlayerInfoReader players;
    players.ReadPlayerList(false);
    CLeagueRosterInfoReader rosters;
    // The map is built once before the loop, so each player's team is a lookup instead of a search
    // through the rosters.
    rosters.BuildPlayerTeamMap();
    const std::int32_t listed = players.ListCount();
    // The loop ends as soon as this many rows exist, so a filtered team does not cost a walk over
    // the rest of the list.
    const std::int32_t room = m_teamFilter == -1 ? listed : std::min(listed, kFilteredTeamRoom);
    AbbreviationCache abbreviations;
    m_players.records.reserve(std::size_t(std::max(room, 0)));
    for (std::int32_t i = 0; i < listed && std::int32_t(m_players.rows.size()) < room; ++i) {
        const std::int32_t index = players.GetListEntry(i);
        const std::int32_t team = rosters.GetTeamFromMap(index);
        if (m_teamFilter != -1 && team != m_teamFilter)
            continue;
        CLeaguePlayerRecord p{};
        // A player who can't be read still gets a row. His index is set by hand because ReadStats
        // finds the stats by it.
        if (!players.ReadPlayer(index, &p))
            p.playerIndex = index;
        CLeaguePlayerStats s;
        ReadStats(stats, p, m_year, playoffs, &s);
        // The row goes in before its record on purpose: the size of records is then exactly the
        // index the record is about to get. Swapping the two would make recordIndex one too high.
        m_players.rows.push_back(
            MakeRow(std::int32_t(m_players.records.size()), team, abbreviations.Get(team), p));
        m_players.records.push_back(p);
        m_players.stats.push_back(s);
    }
    LinkRows(&m_players);
    if (history) {
        LEAGUE_FreePlayerIdCache();
        stats.EndBusy();
    }
}

// Rows are copies, so the roster object can go away before they are linked. Slots that can't be
// copied are skipped, which means a row number is not a roster slot; rosterSlot is not filled in
// here.
void CStatsBrain::BuildRoster(bool adjusted) {
    const bool history = m_year < LEAGUE_LEAGUEYEARBASE;
    const bool playoffs = m_filter[STATSFILTER_PLAYOFFSTATS] != 0;
    CLeagueStatsReader stats;
    if (history) {
        stats.BeginBusy();
        LEAGUE_BuildPlayerIdCache(false); // left for the caller, as the grids expect
    }
    AbbreviationCache abbreviations;
    {
        CRoster roster(m_teamFilter);
        const int count = std::clamp(roster.GetPlayerCount(), 0, LEAGUE_ROSTERPLAYERS);
        for (int i = 0; i < count; ++i) {
            CLeaguePlayerRecord p{};
            if (!roster.CopyRecord(i, &p))
                continue;
            // The adjusted ratings are the effective ones without the
            // office's bonus: the stored ratings never held that bonus.
            if (adjusted) {
                // GetPlayer has to run first: it writes the effective ratings into p, and the
                // bonus is then taken off those.
                roster.GetPlayer(i, &p, 1);
                roster.RemoveFranchiseBonus(i, &p);
            }
            CLeaguePlayerStats s;
            ReadStats(stats, p, m_year, playoffs, &s);
            m_players.rows.push_back(MakeRow(std::int32_t(m_players.records.size()), m_teamFilter,
                                             abbreviations.Get(m_teamFilter), p));
            m_players.records.push_back(p);
            m_players.stats.push_back(s);
        }
    }
    LinkRows(&m_players);
    if (history)
        stats.EndBusy();
}

// Lists the players of the team whose contract has no years left. The stored roster is read
// directly, without building a CRoster.
void CStatsBrain::BuildExpiring() {
    const bool playoffs = m_filter[STATSFILTER_PLAYOFFSTATS] != 0;
    CLeagueRosterRecord roster{};
    roster.state = 2;
    {
        CLeagueRosterInfoReader reader;
        reader.ReadTeamRoster(m_teamFilter, &roster);
    }
    AbbreviationCache abbreviations;
    CLeaguePlayerInfoReader players;
    CLeaguePlayerContractReader contracts;
    CLeagueStatsReader stats;
    const int count = std::clamp(int(roster.playerCount), 0, LEAGUE_ROSTERPLAYERS);
    for (int slot = 0; slot < count; ++slot) {
        CLeagueContract contract;
        const std::int32_t index = roster.players[slot];
        // Keeps years of 0 or less; a player whose contract can't be read is left out as well.
        if (!contracts.ReadContract(index, &contract) || contract.years > 0)
            continue;
        CLeaguePlayerRecord p{};
        if (!players.ReadPlayer(index, &p))
            continue;
        CLeaguePlayerStats s;
        ReadStats(stats, p, m_year, playoffs, &s);
        // Here recordIndex holds the roster slot, not the place in records: if slots 0 and 3 are
        // kept, rows 0 and 1 carry 0 and 3. LinkRows is not affected, as it pairs by position.
        m_players.rows.push_back(MakeRow(slot, m_teamFilter, abbreviations.Get(m_teamFilter), p));
        m_players.records.push_back(p);
        m_players.stats.push_back(s);
    }
    LinkRows(&m_players);
}

// Builds the players from the stock tables by walking the id cache, which must exist before the
// loop and is freed after it. No stats are stored, so the stat columns of these rows leave the
// cell alone.
void CStatsBrain::BuildStockPlayers() {
    LEAGUE_BuildPlayerIdCache(true);
    const std::int32_t count = LEAGUE_PlayerIdCacheRows();
    CLeaguePlayerInfoReader reader;
    for (std::int32_t index = 0; index < std::min(count, LEAGUE_PLAYERIDCACHESIZE); ++index) {
        const CLeaguePlayerState source = LEAGUE_GetGlobalPlayerSource(index);
        // Only cache rows that come from source table 0 are taken.
        if (source.sourceTable != 0)
            continue;
        CLeaguePlayerRecord p{};
        if (!reader.ReadStockBio(source.sourceId, &p))
            continue;
        // The bio has to be read before this point because it supplies the position. Goalies and
        // skaters use the same ratings array with different meanings per element, so the right
        // reader must fill it.
        if (p.position == kGoalie)
            reader.ReadStockGoalieRatings(source.sourceId, &p);
        else
            reader.ReadStockSkaterRatings(source.sourceId, &p);
        p.playerIndex = index;
        // Worked out last, from the finished record, and stored like any other rating so that the
        // rating columns can read it.
        p.ratings[LRAT_OVERALL] = std::uint8_t(LEAGUE_GetPlayerOverall(&p));
        m_players.rows.push_back(MakeRow(std::int32_t(m_players.records.size()), -1, "", p));
        m_players.records.push_back(p);
    }
    LEAGUE_FreePlayerIdCache();
    LinkRows(&m_players);
}

// Loads without Begin: nothing is freed, so new rows go behind those already there, and the kind
// and the structure stay as they were. The choice between playoff and regular stats also comes
// from the filters already set.
void CStatsBrain::FillRosterAndPicks(std::int32_t year, bool picks) {
    m_year = year;
    BuildRosterAndPicks(picks);
    // With -1 the view skips the team test; any other value would be looked up in a structure that
    // was not reloaded here.
    m_filter[STATSFILTER_STRUCTURE] = -1;
    RebuildPlayerView(m_filter[STATSFILTER_POSITION]);
}

// Players of the roster come first, then, if asked for, the rookies behind the draft picks the
// team owns. It is the one builder that fills in salary, contract years, status and roster slot.
void CStatsBrain::BuildRosterAndPicks(bool withPicks) {
    const bool playoffs = m_filter[STATSFILTER_PLAYOFFSTATS] != 0;
    AbbreviationCache abbreviations;
    const char* abbreviation = abbreviations.Get(m_teamFilter);
    CLeagueStatsReader stats;
    {
        CRoster roster(m_teamFilter);
        CLeaguePlayerContractReader contracts;
        const int count = std::clamp(roster.GetPlayerCount(), 0, LEAGUE_ROSTERPLAYERS);
        for (int i = 0; i < count; ++i) {
            CLeaguePlayerRecord p{};
            if (!roster.CopyRecord(i, &p))
                continue;
            CLeagueContract contract;
            // Unlike in BuildExpiring, a contract that can't be read does not drop the player.
            contracts.ReadContract(p.playerIndex, &contract);
            CLeaguePlayerStats s;
            ReadStats(stats, p, m_year, playoffs, &s);
            StatsPlayerRow row =
                MakeRow(std::int32_t(m_players.records.size()), m_teamFilter, abbreviation, p);
            row.rosterSlot = i;
            row.salary = contract.salary;
            row.contractYears = contract.years;
            // 1 is an injury type above 5, 0 dressed, 2 not dressed; the picks below use 3. The
            // injury is tested first, so a dressed player with type 6 gets 1, while type 5 still
            // gives 0.
            row.status = p.ratings[LRAT_INJURYTYPE] > 5 ? 1 : (roster.IsDressed(i) ? 0 : 2);
            m_players.rows.push_back(row);
            m_players.records.push_back(p);
            m_players.stats.push_back(s);
        }
    }
    if (!withPicks) {
        // The early way out has to link the rows too, or they would have no player and the view
        // would drop them all.
        LinkRows(&m_players);
        return;
    }
    CLeagueRosterInfoReader picks;
    picks.ReadDraftPicksOfOwner(m_teamFilter);
    CLeagueRookieInfoReader rookies;
    for (std::int32_t i = 0; i < picks.DraftPickCount(); ++i) {
        CLeagueDraftPick pick{};
        picks.GetDraftPick(i, &pick);
        CLeaguePlayerRecord p{};
        // A pick without a readable rookie behind it gives no row, so there can be fewer rows than
        // picks.
        if (!rookies.ReadRookie(pick.player, &p))
            continue;
        CLeaguePlayerStats s;
        // A cleared entry is stored for each pick so that stats and rows stay paired by position,
        // and the stat columns show the cleared values instead of nothing.
        s.Clear();
        StatsPlayerRow row =
            MakeRow(std::int32_t(m_players.records.size()), m_teamFilter, abbreviation, p);
        row.rosterSlot = -1;
        row.status = 3;
        m_players.rows.push_back(row);
        m_players.records.push_back(p);
        m_players.stats.push_back(s);
    }
    LinkRows(&m_players);
}

// These rows have team -1 and no abbreviation. RebuildPlayerView therefore skips the team test for
// this kind; otherwise a structure filter would hide every one of them.
void CStatsBrain::BuildFreeAgents() {
    const bool playoffs = m_filter[STATSFILTER_PLAYOFFSTATS] != 0;
    CLeagueFreeAgentsReader agents;
    agents.ReadAll();
    CLeagueStatsReader stats;
    for (std::int32_t i = 0; i < agents.Count(); ++i) {
        CLeaguePlayerRecord p{};
        agents.GetPlayer(i, &p);
        CLeaguePlayerStats s;
        ReadStats(stats, p, m_year, playoffs, &s);
        m_players.rows.push_back(MakeRow(std::int32_t(m_players.records.size()), -1, "", p));
        m_players.records.push_back(p);
        m_players.stats.push_back(s);
    }
    LinkRows(&m_players);
}

// Views.

void CStatsBrain::RebuildViews() {
    // Setting the structure filter to its own value rebuilds both views, the player view with the
    // stored position, so one call is enough.
    SetFilter(STATSFILTER_STRUCTURE, m_filter[STATSFILTER_STRUCTURE]);
}

// Changing the structure or the position rebuilds the views. Other slots are merely stored: a new
// playoffs value does not reload anything, which takes a new Init. Slots out of range are ignored.
void CStatsBrain::SetFilter(int slot, std::int32_t value) {
    if (slot < 0 || slot >= STATSFILTER_SLOTS)
        return;
    if (slot == STATSFILTER_STRUCTURE) {
        // Stored before the rebuild because RebuildPlayerView reads the structure filter from
        // m_filter, while the position is handed to it as an argument.
        m_filter[STATSFILTER_STRUCTURE] = value;
        RebuildTeamView(value);
        RebuildPlayerView(m_filter[STATSFILTER_POSITION]);
    } else if (slot == STATSFILTER_POSITION) {
        RebuildPlayerView(value);
    } else if (slot == STATSFILTER_TEAMROWS) {
        return; // a count the team view keeps
    }
    m_filter[slot] = value;
}

// -1 shows all teams, another value the teams of that structure node; if there is no such node the
// view is empty. The view keeps the order of m_teamRows, not that of the node. Without any team
// rows nothing is touched.
void CStatsBrain::RebuildTeamView(std::int32_t v) {
    if (m_teamRows.empty())
        return;
    m_visibleTeams.clear();
    if (v == -1) {
        for (std::size_t i = 0; i < m_teamRows.size(); ++i)
            m_visibleTeams.push_back(std::int32_t(i));
    } else if (const CLeagueTeamStructure* node = m_structure.GetNode(v)) {
        const int listed = node->CountTeams();
        for (std::size_t i = 0; i < m_teamRows.size(); ++i)
            for (int k = 0; k < listed; ++k)
                if (node->GetTeam(k) == m_teamRows[i].standings->team)
                    m_visibleTeams.push_back(std::int32_t(i));
    }
    m_filter[STATSFILTER_TEAMROWS] = std::int32_t(m_visibleTeams.size());
}

bool CStatsBrain::NodeHolds(const CLeagueTeamStructure* node, std::int32_t team) const {
    if (!node)
        return false;
    for (int k = 0; k < node->CountTeams(); ++k)
        if (node->GetTeam(k) == team)
            return true;
    return false;
}

// Keeps the rows that pass both the position code and the structure filter, in their loaded order.
// The position comes as an argument since SetFilter stores it only afterwards.
void CStatsBrain::RebuildPlayerView(std::int32_t position) {
    if (m_players.rows.empty())
        return;
    m_visiblePlayers.clear();
    const std::int32_t e = m_filter[STATSFILTER_STRUCTURE];
    const std::int32_t nodes = m_structure.CountNodes();
    const CLeagueTeamStructure* node = nullptr;
    std::int32_t single = -1;
    // The filter packs two choices into one number: below the node count it is a node, from there
    // on a single team in sorted order. With 9 nodes, 4 is node 4 and 11 is sorted team 2. A
    // negative value means no team test.
    if (e >= 0 && e < nodes)
        node = m_structure.GetNode(e);
    else if (e >= nodes)
        single = m_structure.GetSortedTeam(e - nodes);
    for (std::size_t i = 0; i < m_players.rows.size(); ++i) {
        const StatsPlayerRow& row = m_players.rows[i];
        if (!row.player || !KeepsPosition(position, *row.player))
            continue;
        bool team = true;
        // Free agents and stock players carry team -1, so no node or team could match them; for
        // them only the position counts.
        if (m_kind != STATS_FREEAGENTS && m_kind != STATS_STOCKPLAYERS && e >= 0)
            team = node ? NodeHolds(node, row.team) : row.team == single;
        if (team)
            m_visiblePlayers.push_back(std::int32_t(i));
    }
}

// Turns a row of the view into the loaded row, or null when out of range. The pointer is good only
// until rows are added or freed.
const StatsPlayerRow* CStatsBrain::VisiblePlayer(std::int32_t row) const {
    if (row < 0 || row >= std::int32_t(m_visiblePlayers.size()))
        return nullptr;
    return &m_players.rows[std::size_t(m_visiblePlayers[std::size_t(row)])];
}

const StatsTeamRow* CStatsBrain::VisibleTeam(std::int32_t row) const {
    if (row < 0 || row >= std::int32_t(m_visibleTeams.size()))
        return nullptr;
    return &m_teamRows[std::size_t(m_visibleTeams[std::size_t(row)])];
}

// A draft class reports 0 because it has two lists; DraftCount gives the size of each.
std::int32_t CStatsBrain::GetRowCount() const {
    switch (m_kind) {
    case STATS_GMS:
        return std::int32_t(m_gmRows.size());
    case STATS_TEAMS:
        return std::int32_t(m_visibleTeams.size());
    case STATS_DRAFTCLASS:
        return 0;
    default:
        // Relies on the order of the kind codes: a kind outside this range reports 0 rows even if
        // its visible list is filled.
        return m_kind >= STATS_PLAYERS && m_kind <= STATS_ADJUSTEDROSTER
                   ? std::int32_t(m_visiblePlayers.size())
                   : 0;
    }
}

// Cells.

bool CStatsBrain::GetRow(std::int32_t row, std::int32_t column, StatsCell* cell) const {
    // The result is true on every path, so it does not tell whether a value was found. A row out
    // of range or a column without a value leaves the cell untouched; a caller who reuses a cell
    // has to reset it.
    if (!cell)
        return true;
    switch (m_kind) {
    case STATS_DRAFTCLASS: {
        // Here the cell is also an input: its list field says which of the two draft lists the row
        // number refers to.
        const bool skaters = cell->list == 1;
        const PlayerList& list = skaters ? m_draftSkaters : m_draftGoalies;
        if (row >= 0 && row < std::int32_t(list.rows.size()))
            GetDraftCell(list.rows[std::size_t(row)], skaters, column, cell);
        return true;
    }
    case STATS_GMS:
        if (row >= 0 && row < std::int32_t(m_gmRows.size()))
            GetGMCell(*m_gmRows[std::size_t(row)].gm, column, cell);
        return true;
    case STATS_TEAMS:
        if (const StatsTeamRow* t = VisibleTeam(row))
            GetTeamCell(*t, column, cell);
        return true;
    default:
        if (const StatsPlayerRow* p = VisiblePlayer(row)) {
            // Uses the age stored when the rows were loaded, whereas GetPlayerCell works it out
            // again from the season's current day.
            if (m_kind == STATS_EXPIRING && column == 4)
                SetInt(cell, p->age);
            else
                GetPlayerCell(*p, column, cell);
        }
        return true;
    }
}

namespace {

// The element a rating column reads for the player; -1 when none.
int RatingElement(std::int32_t column, const CLeaguePlayerRecord& p) {
    const StatsRatingColumn* c = STATSCOL_FindRating(column);
    if (!c)
        return -1;
    // Column 12 reads element 3 for a skater and 2 for a goalie; column 19 gives a goalie -1, and
    // GetPlayerCell then goes on to the stats.
    return p.position == kGoalie ? c->goalie : c->skater;
}

float MinutesPerGame(const CLeaguePlayerRecord& p, const CLeaguePlayerStats& s) {
    // No games gives 0 instead of a division by zero. 36000 seconds in 30 games: 600 minutes, so
    // 20.0.
    return s.games > 0 ? float(STATSCOL_SecondsPlayed(p, s)) * (1.0f / 60.0f) / float(s.games)
                       : 0.0f;
}

// False means the column is not one of the computed ones, and out is left alone.
bool StatFloat(std::int32_t column, const CLeaguePlayerRecord& p, const CLeaguePlayerStats& s,
               float* out) {
    switch (column) {
    case 68:
        *out = s.GetShootingPercentage();
        return true;
    case 69:
        *out = s.GetF003PerF002();
        return true;
    case 76:
        *out = s.GetGoalsAgainstAverage();
        return true;
    case 78:
        *out = s.GetSavePercentage();
        return true;
    case 79:
        *out = MinutesPerGame(p, s);
        return true;
    default:
        return false;
    }
}

} // namespace

// Tries the fixed columns, then bio values, ratings and stats, and stops at the first that knows
// the column. The sets share no column, so the order does not change a result; keep it that way
// when adding one.
void CStatsBrain::GetPlayerCell(const StatsPlayerRow& row, std::int32_t column,
                                StatsCell* cell) const {
    if (!row.player)
        return;
    const CLeaguePlayerRecord& p = *row.player;
    std::int32_t value = 0;
    float f = 0.0f;
    switch (column) {
    case 0:
        SetText(cell, p.lastName);
        return;
    case 1:
        SetText(cell, p.firstName);
        return;
    case 2:
        // A name longer than the cell is cut.
        if (std::snprintf(cell->text, sizeof cell->text, "%c. %s", p.firstName[0], p.lastName) < 0)
            cell->text[0] = 0;
        cell->type = STATSCELL_TEXT;
        return;
    case 4:
        SetInt(cell, STATS_AgeInSeason(p.birthYear, p.birthMonth, p.birthDay));
        return;
    case 77:
        SetInt(cell, 99);
        return;
    case 85:
        SetText(cell, row.abbreviation);
        return;
    default:
        break;
    }
    if (STATSCOL_BioValue(column, row, &value)) {
        SetInt(cell, value);
        return;
    }
    const int element = RatingElement(column, p);
    if (element >= 0) {
        SetInt(cell, p.ratings[element]);
        return;
    }
    // Draft and stock rows end here, as they have no stats.
    if (!row.stats)
        return;
    if (STATSCOL_StatValue(column, p, *row.stats, &value))
        SetInt(cell, value);
    else if (StatFloat(column, p, *row.stats, &f))
        SetFloat(cell, f);
}

// Differs from GetPlayerCell in that the list, not the player's position, decides which rating
// element is read.
void CStatsBrain::GetDraftCell(const StatsPlayerRow& row, bool skaters, std::int32_t column,
                               StatsCell* cell) const {
    if (!row.player)
        return;
    // These can go through GetPlayerCell because none depends on the group: even the two ratings
    // among them, columns 10 and 11, read the same element for skaters and goalies.
    static constexpr std::int32_t kCommon[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 42, 43};
    if (std::find(std::begin(kCommon), std::end(kCommon), column) != std::end(kCommon)) {
        GetPlayerCell(row, column, cell);
        return;
    }
    // The draft lists read each group's own elements whatever the position.
    static constexpr StatsRatingColumn kDraft[] = {
        {12, 3, 2},   {13, 16, 15}, {14, 20, 3},  {15, 21, 16}, {19, 2, -1},  {20, 4, -1},
        {21, 5, -1},  {22, 6, -1},  {23, 9, -1},  {24, 18, -1}, {25, 10, -1}, {27, 8, 12},
        {28, 14, -1}, {29, 15, -1}, {30, 17, -1}, {31, 19, -1}, {32, 11, -1}, {33, -1, 10},
        {34, -1, 5},  {35, -1, 6},  {36, -1, 8},  {37, -1, 9},  {38, -1, 11}, {39, -1, 20},
        {40, -1, 4},  {41, -1, 14},
    };
    for (const StatsRatingColumn& c : kDraft)
        if (c.column == column) {
            // Column 33 has -1 for skaters, so in their list the cell stays untouched, while the
            // goalie list shows element 10.
            const int element = skaters ? c.skater : c.goalie;
            if (element >= 0)
                SetInt(cell, row.player->ratings[element]);
            return;
        }
}

// The character cases are plain column numbers: 'R' is 82 and '{' is 123, just below the GM
// columns that start at 124. 'U' is 85, the abbreviation in the player lists too.
void CStatsBrain::GetTeamCell(const StatsTeamRow& row, std::int32_t column, StatsCell* cell) const {
    const CLeagueStandings& s = *row.standings;
    const CLeagueTeamRecord& t = *row.team;
    switch (column) {
    case 9:
        SetInt(cell, s.team);
        return;
    case 'R':
        SetInt(cell, row.mark);
        return;
    case 'S':
        SetInt(cell, t.playoffStatus);
        return;
    case 'T':
        SetText(cell, t.shortName);
        return;
    case 'U':
        SetText(cell, t.abbreviation);
        return;
    case 'V':
        SetInt(cell, s.Games());
        return;
    case 'W':
        SetInt(cell, s.GF);
        return;
    case 'X':
        // OTW is added to the wins, while OTL has its own column and is not part of the losses.
        SetInt(cell, s.W + s.OTW);
        return;
    case 'Y':
        SetInt(cell, s.L);
        return;
    case 'Z':
        SetInt(cell, s.OTL);
        return;
    case '[':
        SetInt(cell, s.T);
        return;
    case '\\':
        SetInt(cell, s.GetPoints());
        return;
    case ']':
        SetInt(cell, s.GA);
        return;
    case '^':
        SetInt(cell, s.PPT);
        return;
    case '_':
        SetInt(cell, s.PPGF);
        return;
    case '`':
        SetInt(cell, s.PPGA);
        return;
    case 'a':
        SetInt(cell, s.TSH);
        return;
    case 'b':
        SetInt(cell, s.SHGF);
        return;
    case 'c':
        SetInt(cell, s.SHGA);
        return;
    case 'd':
        SetInt(cell, s.LWST);
        return;
    case 'e':
        SetInt(cell, s.LWTS);
        return;
    case 'f':
        SetInt(cell, s.LLST);
        return;
    case 'g':
        SetInt(cell, s.LLTS);
        return;
    case 'h':
        SetInt(cell, s.WSTR);
        return;
    case 'i':
        SetInt(cell, s.WTST);
        return;
    case 'j':
        SetInt(cell, s.LSTR);
        return;
    case 'k':
        SetInt(cell, s.LTST);
        return;
    case 'l':
        // This and the three percentages below are float cells, so a reader must look at the type
        // and not assume an integer.
        SetFloat(cell, s.GetPointsPercentage());
        return;
    case 'm':
        SetFloat(cell, s.GetPowerPlayPercentage());
        return;
    case 'n':
        SetFloat(cell, s.GetPenaltyKillPercentage());
        return;
    case 'o':
        SetFloat(cell, s.GetShootingPercentage());
        return;
    case 'p':
        SetInt(cell, s.HWIN);
        return;
    case 'q':
        SetInt(cell, s.HTIE);
        return;
    case 'r':
        SetInt(cell, s.HLOS);
        return;
    case 's':
        SetInt(cell, s.AWIN);
        return;
    case 't':
        SetInt(cell, s.ATIE);
        return;
    case 'u':
        SetInt(cell, s.ALOS);
        return;
    case 'v':
    case 'w':
    case 'x':
        SetInt(cell, 0);
        return;
    case 'y':
        SetInt(cell, s.CountInLastResults(LRES_WIN));
        return;
    case 'z':
        SetInt(cell, s.CountInLastResults(LRES_TIE));
        return;
    case '{':
        // Both kinds of loss are added up: 3 LRES_LOSS and 2 LRES_OTLOSS among the last results
        // show as 5.
        SetInt(cell, s.CountInLastResults(LRES_LOSS) + s.CountInLastResults(LRES_OTLOSS));
        return;
    default:
        return;
    }
}

void CStatsBrain::GetGMCell(const CLeagueGMRecord& gm, std::int32_t column, StatsCell* cell) const {
    if (column == 124) {
        SetText(cell, gm.lastName);
        return;
    }
    // Ten columns map onto the upgrades array by their distance from 133: column 136 reads
    // upgrades[3]. The range test keeps the index within 0 to 9.
    if (column >= 133 && column <= 142) {
        SetInt(cell, gm.upgrades[column - 133]);
        return;
    }
    switch (column) {
    case 9:
        SetInt(cell, gm.index);
        return;
    case 125:
        SetInt(cell, gm.ypts);
        return;
    case 126:
        SetInt(cell, gm.epts);
        return;
    case 127:
        SetInt(cell, gm.cups);
        return;
    case 128:
        SetInt(cell, gm.upts);
        return;
    case 129:
        SetInt(cell, gm.ppts);
        return;
    case 131:
        SetInt(cell, gm.reve);
        return;
    case 132:
        SetInt(cell, gm.expe);
        return;
    case 144:
        SetInt(cell, gm.tvle);
        return;
    case 145:
        SetInt(cell, gm.tvam);
        return;
    case 146:
        SetInt(cell, gm.tpse);
        return;
    case 147:
        SetInt(cell, gm.tppl);
        return;
    case 148:
        SetInt(cell, gm.conp);
        return;
    case 150:
        SetInt(cell, gm.atte);
        return;
    case 151:
        SetInt(cell, gm.prof);
        return;
    default:
        return;
    }
}

// Columns shared with the sorter.

namespace {

using S = CLeaguePlayerStats;
// Ties a column to a field of the stats through a pointer to member, so a further plain 32-bit
// column needs just one more table entry.
struct StatMember {
    std::int32_t column;
    std::int32_t S::*member;
};
// Holds only values stored as they are. Sums and times are worked out in STATSCOL_StatValue,
// percentages and averages in StatFloat.
constexpr StatMember kStatMembers[] = {
    {46, &S::games},        {47, &S::goals},        {48, &S::assists},   {50, &S::penaltyMinutes},
    {51, &S::f017},         {53, &S::f008},         {54, &S::plusMinus}, {55, &S::shots},
    {56, &S::ppGoals},      {59, &S::shGoals},      {62, &S::gwGoals},   {63, &S::gtGoals},
    {64, &S::f002},         {65, &S::f003},         {66, &S::f009},      {67, &S::f010},
    {70, &S::goalsAgainst}, {71, &S::shotsAgainst}, {72, &S::wins},      {73, &S::losses},
    {74, &S::ties},         {75, &S::shutouts},
};

// Each entry is the column, the skater element and the goalie element; -1 marks a rating that
// group does not have. Columns 25 and 26 both read skater element 10.
constexpr StatsRatingColumn kRatingColumns[] = {
    {10, 0, 0},  {11, 1, 1},   {12, 3, 2},   {13, 16, 15}, {14, 20, 3},  {15, 21, 16}, {19, 2, -1},
    {20, 4, -1}, {21, 5, -1},  {22, 6, -1},  {23, 9, -1},  {24, 18, -1}, {25, 10, -1}, {26, 10, -1},
    {27, 8, 12}, {28, 14, -1}, {29, 15, -1}, {30, 17, -1}, {33, -1, 10}, {34, -1, 5},  {35, -1, 6},
    {36, -1, 8}, {37, -1, 9},  {38, -1, 11}, {39, -1, 20}, {40, -1, 4},  {41, -1, 14},
};

} // namespace

// The pointer leads into a constant table, so it stays valid and is not to be freed. Null means
// the column is not a rating.
const StatsRatingColumn* STATSCOL_FindRating(std::int32_t column) {
    for (const StatsRatingColumn& c : kRatingColumns)
        if (c.column == column)
            return &c;
    return nullptr;
}

// Goalies keep their time in a field of its own. Column 52 and the minutes per game both come
// through here, so they agree.
std::int32_t STATSCOL_SecondsPlayed(const CLeaguePlayerRecord& p, const CLeaguePlayerStats& s) {
    return p.position == LEAGUE_GOALIEPOSITION ? s.goalieTime : s.timeOnIce;
}

// On false, out is unchanged and the caller may try the float columns next. Column 49 is a sum: 20
// goals and 35 assists give 55.
bool STATSCOL_StatValue(std::int32_t column, const CLeaguePlayerRecord& p,
                        const CLeaguePlayerStats& s, std::int32_t* out) {
    if (column == 49) {
        *out = s.goals + s.assists;
        return true;
    }
    if (column == 52) {
        *out = STATSCOL_SecondsPlayed(p, s);
        return true;
    }
    for (const StatMember& m : kStatMembers)
        if (m.column == column) {
            *out = s.*m.member;
            return true;
        }
    return false;
}

// row.player must not be null, as it is dereferenced before the column is looked at; GetPlayerCell
// tests it beforehand.
bool STATSCOL_BioValue(std::int32_t column, const StatsPlayerRow& row, std::int32_t* out) {
    const CLeaguePlayerRecord& p = *row.player;
    switch (column) {
    case 3:
        *out = p.jersey;
        return true;
    case 5:
        *out = p.position;
        return true;
    case 6:
        *out = p.height;
        return true;
    case 7:
        *out = p.weight;
        return true;
    case 8:
        *out = p.hand;
        return true;
    case 9:
        *out = row.team;
        return true;
    // Salary, contract years, status and roster slot come from the row, not the record, and mean
    // something only for rows made by BuildRosterAndPicks.
    case 16:
        *out = row.salary;
        return true;
    case 17:
        *out = row.contractYears;
        return true;
    case 18:
        *out = row.status;
        return true;
    // The ratings are unsigned bytes, but this one is read as signed: a stored 251 comes out as
    // -5.
    case 42:
        *out = std::int8_t(p.ratings[LRAT_MORALE]);
        return true;
    case 43:
        *out = p.playerIndex;
        return true;
    case 44:
        *out = p.artId;
        return true;
    case 45:
        *out = row.rosterSlot;
        return true;
    case 80:
        *out = p.sourceTable;
        return true;
    default:
        return false;
    }
}
