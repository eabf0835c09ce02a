// The franchise's yearly rookie draft. The teams with the fewest points pick
// first; each team uses the picks it owns in five rounds. Computer teams take
// one of the best remaining rookies (a goalie one time in five), the person
// picks for his own team, and what the person sees of each rookie depends on
// his team's scouting level: the ratings scouting has not revealed read 255
// (hidden), which the sorts count as 0. One brain runs at a time.
#pragma once

#include "cmn/league/leaguerecords.h"
#include "cmn/leaguelogic/statsbrain.h"

#include <cstdint>
#include <vector>

constexpr int ROOKIEDRAFT_ROUNDS = 5;
constexpr int ROOKIEDRAFT_MASKROWS = 150; // reveal masks per kind and level
constexpr int ROOKIEDRAFT_LEVELS = 10;    // scouting levels 0..9
constexpr std::int32_t ROOKIEDRAFT_OPENPICK = 255;
constexpr std::uint8_t ROOKIEDRAFT_HIDDEN = 255;

// Lists of the class: 1 the skaters, any other value the goalies.
constexpr int ROOKIEDRAFT_SKATERS = 1;
constexpr int ROOKIEDRAFT_GOALIES = 0;

class CRookieDraftBrain {
public:
    // Reads the league's draft class, each list by last name, and keeps the
    // master copies the live lists are restored from.
    void Init();
    void Destroy();

    // Starts the draft: the order from the season's standings, empty rounds,
    // every pick of the league open. False when no team is in the standings.
    bool Reset();
    // Hides from the live lists what the team on the clock's scouting has not
    // revealed; every pass starts from the ratings as read.
    void ApplyScouting();
    // The computer's pick for the team on the clock; false (nothing changed)
    // when the draft is over, the team owns no open pick or the class is empty.
    bool AutoDraft();
    // The person's pick of a rookie (league player index) of the list; false
    // when the rookie is not in the list or AutoDraft's reasons.
    bool DraftRookie(int list, std::int32_t player);
    // Writes the picks, posts the first round as news, reloads the rosters' picks.
    void ExitDraft();

    // From the class as read: 0 last name, 1 first name, 2 first initial and
    // last name, 3 jersey, 4 age, 5 position; other selectors leave the cell.
    void GetRookieField(std::int32_t record, std::int32_t selector, StatsCell* out) const;
    // Source 0 the record fields, 1 the live list's cell; others nothing.
    void GetGridValue(std::int32_t row, int list, std::int32_t column, StatsCell* cell,
                      int source) const;
    static int SkaterElement(int purpose);
    static int GoalieElement(int purpose);

    std::int32_t GetPickCount() const { return std::int32_t(m_picks.size()); }
    // Mode 0: the owner of the round's pick issued to the team at that
    // column of the order; mode 1: the rookie taken at (round, column), -1
    // when none; -1 for anything else.
    std::int32_t GetPickPlayer(int round, int column, int mode) const;
    const CLeagueDraftPick* Pick(std::int32_t i) const;
    std::int32_t Round() const { return m_round; } // 5 when the draft is over
    std::int32_t PicksMade() const { return m_picksMade; }
    std::int32_t TeamCount() const { return m_teams; }
    std::int32_t OrderAt(int column) const;
    bool Started() const { return !m_picks.empty(); }

    CStatsBrain& Class() { return m_class; }
    const CStatsBrain& Class() const { return m_class; }
    // The class as read, skaters then goalies.
    const std::vector<CLeaguePlayerRecord>& Records() const { return m_all; }

    std::int32_t teamOnClock = 0;

private:
    std::int32_t TakeRookie(int list, std::int32_t row);
    bool UsePick(int list, std::int32_t row);
    void RestoreLists();
    void PostFirstRound() const;

    CStatsBrain m_class;
    // Index 1 the skaters, 0 the goalies (the list values).
    std::vector<StatsPlayerRow> m_masterRows[2];
    std::vector<CLeaguePlayerRecord> m_masterRecords[2];
    std::vector<CLeaguePlayerRecord> m_all;
    std::vector<CLeagueDraftPick> m_picks;
    std::vector<std::int32_t> m_order;
    std::vector<std::int32_t> m_rounds[ROOKIEDRAFT_ROUNDS];
    std::int32_t m_round = 0;
    std::int32_t m_picksMade = 0;
    std::int32_t m_teams = 0;
    std::int32_t m_classSkaters = 0;
    std::int32_t m_classGoalies = 0;
};

// The one brain, made (and Init) on first use; Release destroys it.
CRookieDraftBrain* ROOKIEDRAFT_GetBrain();
void ROOKIEDRAFT_Release();
// Draws the reveal masks of every kind, class row and scouting level.
void ROOKIEDRAFT_InitTables();
// Bit k set when scouting level `level` reveals purpose k of the row; 0
// outside the tables.
std::uint32_t ROOKIEDRAFT_RevealMask(bool goalie, int row, int level);

// Board queries on the one brain; without a brain they answer none.
bool ROOKIEDRAFT_IsActive();
void ROOKIEDRAFT_SortList(int list, std::int32_t column);
std::int32_t ROOKIEDRAFT_GetListCount(int list);
std::int32_t ROOKIEDRAFT_FindDraftedPlayer(std::int32_t player);
std::int32_t ROOKIEDRAFT_FindInSkaterList(std::int32_t player);
std::int32_t ROOKIEDRAFT_FindInGoalieList(std::int32_t player);
std::int32_t ROOKIEDRAFT_FirstRowOfPlayer(int list, std::int32_t row);

// The pages' walk of the board: every open position whose owner is not
// `person` picks by the computer rule, up to the person's first open pick
// (to the end with -1). The picks made.
int ROOKIEDRAFT_PickUntil(CRookieDraftBrain* brain, std::int32_t person);
// Runs a draft nobody ran (nothing once a rookie of the class has a draft
// position): every team picks by the computer rule. The picks made.
int ROOKIEDRAFT_AutoComplete();
