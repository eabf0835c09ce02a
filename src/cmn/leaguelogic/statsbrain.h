// One in-memory statistics table built from the league tables: the draft
// class, the general managers, the team standings or a list of players with
// their statistics of a year. Grids and brains build one for a task, filter
// it by structure node and position, sort it by a column, read it cell by
// cell and free it. Rows point into the brain's own record arrays, so sorts
// and filters only move the small row structs.
#pragma once

#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leagueteamstructure.h"

#include <cstdint>
#include <vector>

struct StatsPlayerRow {
    std::int32_t recordIndex; // the player's place in the record arrays at build time
    std::int32_t team;        // league team index; -1 for none
    char abbreviation[4];     // the team's, cut to 3 characters
    std::int32_t status;      // kind 8: 0 fit, 1 injured, 2 not dressed, 3 a drafted pick
    std::int32_t age;         // on the season date
    std::int32_t salary;      // kind 8 only
    std::int32_t contractYears;
    std::int32_t rosterSlot;
    const CLeaguePlayerRecord* player;
    const CLeaguePlayerStats* stats; // null for kinds 0 and 7
};

// Standings marks of a team row.
enum StatsStandingsMark : std::int32_t {
    STATS_INCONTENTION = 0,
    STATS_DIVISIONCLINCHED = 1,
    STATS_PLAYOFFCLINCHED = 2,
    STATS_ELIMINATED = 3,
};

struct StatsTeamRow {
    std::int32_t position; // flat position in the team structure
    std::int32_t mark;     // StatsStandingsMark, set by ComputeStandingsMarks
    std::int32_t spare;
    const CLeagueTeamRecord* team;
    CLeagueStandings* standings; // its team field is the league team index
};

struct StatsGMRow {
    std::int32_t index;
    const CLeagueGMRecord* gm;
};

// What GetRow writes: a text, or an integer or float at the start of the
// area. type tells which (StatsCellType); a column a kind does not know
// leaves the cell untouched. list chooses the draft list of kind 0.
enum StatsCellType : std::int32_t {
    STATSCELL_NONE = 0,
    STATSCELL_INT = 1,
    STATSCELL_FLOAT = 2,
    STATSCELL_TEXT = 3,
};
struct StatsCell {
    union {
        char text[256];
        std::int32_t i;
        float f;
    };
    std::int32_t list = 0; // kind 0: 1 the skater list, else the goalie list
    std::int32_t type = STATSCELL_NONE;
    StatsCell() : text{} {}
};

enum StatsKind : std::int32_t {
    STATS_DRAFTCLASS = 0,
    STATS_GMS = 1,
    STATS_TEAMS = 2,
    STATS_PLAYERS = 3,
    STATS_ROSTER = 4,
    STATS_NONE = 5,
    STATS_EXPIRING = 6,
    STATS_STOCKPLAYERS = 7,
    STATS_ROSTERPICKS = 8,
    STATS_FREEAGENTS = 9,
    STATS_ADJUSTEDROSTER = 10,
};

// Filter slots.
enum StatsFilterSlot : int {
    STATSFILTER_STRUCTURE = 0, // a node of the structure, or past the nodes one team
    STATSFILTER_POSITION = 1,  // -1 all, 0 skaters, 1 forwards, 2 defence, 3 goalies, 4..7 rookies
    STATSFILTER_TEAMROWS = 2,  // visible team rows (read only)
    STATSFILTER_PLAYOFFS = 8,  // structure and standings of the playoffs
    STATSFILTER_PLAYOFFSTATS = 9,
    STATSFILTER_SLOTS = 10,
};

// Team-table column ids are character codes.
enum StatsTeamColumn : int {
    STATSCOL_CONFERENCEORDER = 'Q',
    STATSCOL_MARK = 'R',
    STATSCOL_SHORTNAME = 'T',
    STATSCOL_ABBREVIATION = 'U',
    STATSCOL_WINS = 'X', // W + OTW
    STATSCOL_GOALSAGAINST = ']',
    STATSCOL_POINTS = '\\',
    STATSCOL_POINTSPERCENT = 'l',
};

class CStatsBrain {
public:
    // Builds the table of the kind for the year; playoffs chooses the
    // playoff structure and standings.
    CStatsBrain() = default;
    ~CStatsBrain() { Free(); }
    CStatsBrain(const CStatsBrain&) = delete;
    CStatsBrain& operator=(const CStatsBrain&) = delete;
    // An empty roster-kind brain of the team that its caller fills.
    explicit CStatsBrain(std::int32_t team);

    void Init(std::int32_t kind, std::int32_t year, std::int32_t playoffs);
    void InitForTeam(std::int32_t kind, std::int32_t year, std::int32_t playoffs,
                     std::int32_t team);
    void InitKind(std::int32_t kind);

    std::int32_t GetRowCount() const;
    // Writes column `column` of visible row `row`; always true.
    bool GetRow(std::int32_t row, std::int32_t column, StatsCell* cell) const;
    void Sort(std::int32_t column, std::int32_t ignored, std::int32_t list);
    void SetFilter(int slot, std::int32_t value);
    void ClearFilter(int slot) { SetFilter(slot, -1); }
    std::int32_t GetFilter(int slot) const;
    void ComputeStandingsMarks();
    void Free();

    std::int32_t Kind() const { return m_kind; }
    std::int32_t Year() const { return m_year; }
    std::int32_t TeamFilter() const { return m_teamFilter; }
    // Draft lists (kind 0): group 1 skaters, else goalies.
    std::int32_t DraftCount(int group) const;
    // The draft lists' rows and records for the rookie draft, which takes
    // rows out and hides ratings.
    std::vector<StatsPlayerRow>& DraftRows(int group) { return DraftList(group).rows; }
    std::vector<CLeaguePlayerRecord>& DraftRecords(int group) { return DraftList(group).records; }
    const CLeagueTeamStructure& Structure() const { return m_structure; }

    // Visible rows, for the callers that read whole rows.
    const StatsPlayerRow* VisiblePlayer(std::int32_t row) const;
    const StatsTeamRow* VisibleTeam(std::int32_t row) const;

    // Rows a caller fills itself (the brain of the team constructor); the
    // records must outlive the brain's use.
    void AppendPlayerRow(const StatsPlayerRow& row);
    // The team constructor's table filled with the team's roster (salary,
    // contract, status) of the year and, with picks, the rookies of the
    // draft picks it owns; rows of any team pass the structure filter.
    void FillRosterAndPicks(std::int32_t year, bool picks);

private:
    struct PlayerList {
        std::vector<StatsPlayerRow> rows;
        std::vector<CLeaguePlayerRecord> records;
        std::vector<CLeaguePlayerStats> stats;
    };

    PlayerList& DraftList(int group) { return group == 1 ? m_draftSkaters : m_draftGoalies; }
    void Begin(std::int32_t kind, std::int32_t year, std::int32_t playoffs, std::int32_t team);
    void Build();
    void LoadStructure();
    void BuildDraftClass();
    void BuildGMs();
    void BuildTeams();
    void BuildLeaguePlayers();
    void BuildRoster(bool adjusted);
    void BuildExpiring();
    void BuildStockPlayers();
    void BuildRosterAndPicks(bool picks);
    void BuildFreeAgents();
    // Points every row at its records once the arrays no longer grow.
    void LinkRows(PlayerList* list);
    void RebuildViews();
    void RebuildTeamView(std::int32_t node);
    void RebuildPlayerView(std::int32_t position);
    bool NodeHolds(const CLeagueTeamStructure* node, std::int32_t team) const;
    void ArrangeConferenceOrder();
    void GetPlayerCell(const StatsPlayerRow& row, std::int32_t column, StatsCell* cell) const;
    void GetTeamCell(const StatsTeamRow& row, std::int32_t column, StatsCell* cell) const;
    void GetGMCell(const CLeagueGMRecord& gm, std::int32_t column, StatsCell* cell) const;
    void GetDraftCell(const StatsPlayerRow& row, bool skaters, std::int32_t column,
                      StatsCell* cell) const;

    PlayerList m_players;
    PlayerList m_draftSkaters;
    PlayerList m_draftGoalies;
    std::vector<StatsTeamRow> m_teamRows;
    std::vector<CLeagueTeamRecord> m_teams;
    std::vector<CLeagueStandings> m_standings;
    std::vector<StatsGMRow> m_gmRows;
    std::vector<CLeagueGMRecord> m_gms;
    std::vector<std::int32_t> m_visiblePlayers;
    std::vector<std::int32_t> m_visibleTeams;
    CLeagueTeamStructure m_structure;
    std::int32_t m_teamFilter = -1;
    std::int32_t m_year = 0;
    std::int32_t m_kind = STATS_NONE;
    std::int32_t m_filter[STATSFILTER_SLOTS] = {};
};

// The age on a day number: the year difference, one less while the
// birthday has not come in the day's year.
void STATS_AgeOnDate(std::int32_t* out, std::int32_t birthYear, std::int32_t birthMonth,
                     std::int32_t birthDay, std::uint16_t date);
// On the open season's current day, or on day 0 without one.
std::int32_t STATS_AgeInSeason(std::int32_t birthYear, std::int32_t birthMonth,
                               std::int32_t birthDay);

// The sorter of a statistics table: one sort at a time.
void STATSSORT_Begin();
void STATSSORT_End();
// A column without a comparison leaves the rows as they were.
void STATSSORT_SortPlayerRows(std::int32_t column, StatsPlayerRow* rows, std::int32_t count);
void STATSSORT_SortTeamRows(std::int32_t column, StatsTeamRow* rows, std::int32_t count);
// -1 when a comes first, 1 when b does, 0 for a tie.
int STATSSORT_ComparePlayers(std::int32_t column, const StatsPlayerRow& a, const StatsPlayerRow& b);
int STATSSORT_CompareTeams(std::int32_t column, const StatsTeamRow& a, const StatsTeamRow& b);
