// The dressed-roster check and the automatic line builder: a team can play
// when 18 skaters and 2 goalies are dressed, every slot of the 19 line kinds
// holds an eligible dressed player and three dressed players wear a letter.
// AutoFillLines repairs a roster towards that, keeping the slots the user
// filled, and answers the roster status.
#pragma once

#include "cmn/leaguelogic/roster.h"

#include <cstdint>

// Roster status, the first that applies.
enum RosterStatus : int {
    ROSTER_STATUS_EMPTYSLOT = 0,
    ROSTER_STATUS_SKATERS = 1, // dressed skaters are not 18
    ROSTER_STATUS_GOALIES = 2, // dressed goalies are not 2
    ROSTER_STATUS_BADSKATER =
        3, // a skater slot holds an ineligible player, or a dressed player cannot play
    ROSTER_STATUS_BADGOALIE = 4, // a goalie slot holds an ineligible player
    ROSTER_STATUS_CAPTAINS = 5,  // dressed letter holders are not 3
    ROSTER_STATUS_READY = 6,
};

struct CLineBuilderEntry {
    std::int32_t score;
    std::int32_t index; // roster index; 100 marks an unavailable goalie while dressing
    std::int32_t uses;  // slots held in the group being filled, or letters held
    std::int32_t dressed;
    std::int32_t position;
    std::int32_t extra; // the captaincy's hero rating
};

class CLineBuilder {
public:
    static constexpr std::int32_t kEmpty = 255;

    CLineBuilder() = default;
    ~CLineBuilder() { Release(); }
    CLineBuilder(const CLineBuilder&) = delete;
    CLineBuilder& operator=(const CLineBuilder&) = delete;

    void Init(std::int32_t team);
    void Release();
    void ClearLines(bool undress);
    int CheckLines();
    int AutoFillLines();
    void EnsureBestGoalieStarts();
    void MarkHeroCandidates();

    // The working slot table (kEmpty for an empty slot).
    std::int32_t Slot(int kind, int slot) const { return m_slots[kind][slot]; }
    CRoster* Roster() const { return m_roster; }

    // Parts of the fill, public for the match set-up and the pages.
    void LoadSlots();
    void UndressInjured();
    void PurgeInvalidSlots();
    void DressSkaters();
    void DressGoalies();
    void WriteToRoster();

private:
    enum Order : int;
    void Entries();
    void Recount(int firstKind, int lastKind);
    void Sort(Order order);
    void Score(int kind);
    bool Empty(int kind, int slot) const;
    void Take(int kind, int slot, int e);
    // Fills the empty slot of units first..last in turn from the sorted
    // entries, starting at entry *next.
    void FillInTurn(int firstKind, int lastKind, const int* slots, int nslots, int* next);
    bool Playable(int i);
    int GoalieScore(int i);

    void FillGoalies();
    void FillLinesAndPairs();
    // Power play, penalty kill, extra attackers and shoot-out, in that order.
    void FillSpecialTeams();
    struct Step;
    // Each step scores, sorts and fills its slots of the kinds in turn.
    void FillUnits(int firstKind, int lastKind, const Step* steps, int count);
    void FillHeroLine();
    void FillCaptaincy();

    std::int32_t m_count = 0;
    std::int32_t m_slots[ROSTER_LINEKINDS][ROSTER_MAXSLOTS] = {};
    CRoster* m_roster = nullptr;
    std::int32_t m_leagueType = 1;
    CLineBuilderEntry m_entries[LEAGUE_ROSTERPLAYERS] = {};
};

// Makes a league game's set-up run each team's lines through a line builder
// first (ready lines keep their places, others are rebuilt and stored);
// installed once at start-up.
void LINEBUILDER_InstallLeaguePreparer();
