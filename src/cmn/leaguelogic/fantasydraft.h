// The fantasy draft of a league being created: every stock player goes into
// one pool, sorted best first, and the new league's teams take turns in a
// snake order (forwards in even rounds, backwards in odd ones) until the
// rounds are drafted. A user's team picks through UserPick; the computer
// picks for the rest by the team's need (a goalie when it lacks one late, the
// skill its skaters lack most, else a draw among the best left). The season
// fills its rosters from the picks. One brain exists at a time, shared by
// reference between the creation pages and the season.
#pragma once

#include "cmn/league/leaguerecords.h"
#include "cmn/leaguelogic/statsbrain.h"

#include <cstdint>
#include <vector>

class CFantasyDraftBrain {
public:
    static constexpr int kMaxTeams = 30;
    static constexpr int kMaxRounds = 40;
    static constexpr int kMaxSkaters = 37;
    static constexpr int kMaxGoalies = 3;

    // Adds a reference; the first builds the brain over the team indexes
    // (at most 30; in the league's team order). Later calls return the
    // existing brain whatever their teams.
    static CFantasyDraftBrain* Create(const std::int32_t* teams, int count);
    // The brain, or null when none exists.
    static CFantasyDraftBrain* Get();
    // Destroys the brain whatever its references.
    static void Destroy();

    void ShuffleOrder();
    void SwapTeamPositions(int a, int b);
    void SetUserTeams(std::uint32_t mask) { m_userTeams = mask; }
    bool IsUserTurn() const;
    // The n-th goalie (or skater) left in the pool for the team on the
    // clock; false when there is none or the team may not take him.
    bool UserPick(int n, bool goalie);
    void ChooseCpuPick();
    void MakePick();

    // Pool-copy index of the team's pick in the round; -1 for none.
    std::int32_t GetPoolValue(std::int32_t team, int round) const;
    // Pool-copy index of the slot's pick in the round; -1 for none.
    std::int32_t GetSlotPick(int slot, int round) const;
    // The pool copy's player (the pool at the start, best first); null
    // outside it.
    const CLeaguePlayerRecord* GetPoolPlayer(std::int32_t copyIndex) const;
    // A live-pool row's player (the pool left, best first); null outside.
    const CLeaguePlayerRecord* GetLivePlayer(int row) const {
        return row >= 0 && row < PoolSize() ? &LivePlayer(row) : nullptr;
    }
    // Player index of a live-pool row; -1 outside the pool.
    std::int32_t GetPoolPlayerIndex(int row) const;
    int GetSkaterCount(std::int32_t team) const;
    int GetGoalieCount(std::int32_t team) const;
    int FindTeamSlot(std::int32_t team) const;
    void SetPoolFilter(std::int32_t code) { m_stats.SetFilter(STATSFILTER_POSITION, code); }

    int Round() const { return m_round; }
    int Rounds() const { return m_rounds; }
    bool Finished() const { return m_finished; }
    int TeamCount() const { return m_teamCount; }
    int PoolSize() const { return int(m_live.size()); }
    int CopySize() const { return int(m_copy.size()); }
    int Need() const { return m_need; }
    // Team slot of a pick position, and team index of a slot; -1 outside.
    int OrderAt(int position) const;
    std::int32_t TeamIndex(int slot) const;
    // The team index on the clock.
    std::int32_t TeamOnClock() const { return TeamIndex(OrderAt(m_position)); }

private:
    struct Slot {
        int skaters = 0;
        int goalies = 0;
        std::int32_t skaterPicks[kMaxSkaters] = {};
        std::int32_t goaliePicks[kMaxGoalies] = {};
        int byPosition[5] = {};
    };

    CFantasyDraftBrain() = default;
    void Init(const std::int32_t* teams, int count);
    void StartPool();
    void AnalyseNeed();
    void PickByAttribute(int element);
    void PickGoalie();
    void PickRandom();
    const CLeaguePlayerRecord& LivePlayer(int row) const;
    bool IsGoalie(int row) const;
    bool WindowHoldsGoalie(int window) const;
    Slot& Clock() { return m_slots[OrderAt(m_position)]; }

    CStatsBrain m_stats;                     // kind 7: the stock players
    std::vector<CLeaguePlayerRecord> m_copy; // the pool at the start, best first
    std::vector<std::int32_t> m_live;        // copy indexes still in the pool, best first
    int m_chosen = 0;                        // live row of the pick about to be made
    int m_round = 0;
    int m_rounds = 0;
    int m_position = 0; // pick position of the team on the clock
    int m_need = 0;     // 0 random, 1..5 a skill, 6 a goalie
    int m_direction = 1;
    bool m_finished = false;
    int m_order[kMaxTeams] = {};          // pick position -> slot
    std::int32_t m_teams[kMaxTeams] = {}; // slot -> team index
    int m_teamCount = 0;
    std::uint32_t m_userTeams = 0;
    std::int32_t m_picks[kMaxTeams][kMaxRounds] = {};
    Slot m_slots[kMaxTeams];
};

// Drops a reference; the last destroys the brain.
void FANTASYDRAFT_Release();
// Rounds of a draft of the pool among the teams: the remainder of pool/teams
// after division by 40, less one; when that leaves no round, one less than
// pool/teams limited to 40 (-1 when the pool holds fewer players than teams).
int FANTASYDRAFT_RoundCount(int pool, int teams);
