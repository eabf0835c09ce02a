// One team's roster as the league logic and the pages see it: up to 40
// players with their league records, who is dressed, jerseys, captaincy and
// the players on the 19 kinds of lines, and every effective rating of a
// roster player. The data lives in a block shared by every CRoster of the
// team (reference counted), so edits made through one are seen by all until
// Refresh writes them to the league tables and reads the block back.
//
// Roster indexes are positions in the block (0..count-1). Indexes, kinds and
// slots that come from a page are checked: a bad one reads as nobody (-1,
// 0 or false) and changes nothing.
#pragma once

#include "cmn/league/leaguelineslots.h"
#include "cmn/league/leaguerecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CPlayerMoraleModel;

// Last error of a roster.
enum RosterError : std::int32_t {
    ROSTER_OK = 0,
    ROSTER_TOOFEWSKATERS = 1,
    ROSTER_TOOFEWGOALIES = 2,
    ROSTER_DELETEFAILED = 4,
};

struct CRosterBlock {
    CRosterBlock* next = nullptr;
    CRosterBlock* previous = nullptr;
    std::int32_t team = 0;
    std::int32_t references = 0;
    CLeagueRosterRecord roster = {};
    CLeaguePlayerRecord players[LEAGUE_ROSTERPLAYERS] = {};
    std::int32_t loaded = 0;
    std::int32_t skaters[LEAGUE_ROSTERPLAYERS] = {};
    std::int32_t skaterCount = 0;
    std::int32_t goalies[LEAGUE_ROSTERPLAYERS] = {};
    std::int32_t goalieCount = 0;
    std::vector<CLeagueDraftPick> openPicks; // franchise: picks still to be used
    std::uint8_t playsToday = 0;             // franchise: a game on the current day
    std::int16_t lastDaySeen = 0;
    CLeagueGameRecord gameOfDay = {};
    CLeagueGMRecord gm = {}; // franchise: the team's GMDA row
};

// The team's block with one more reference, or null.
CRosterBlock* ROSTER_FindBlock(std::int32_t team);
// One reference less; at none the block is unlinked and freed.
void ROSTER_ReleaseBlock(std::int32_t team);
void ROSTER_LoadFranchiseData(CRosterBlock* block);
void ROSTER_ReloadFranchiseData();
// Blocks in the list (tests check that none leaks).
int ROSTER_BlockCount();

// The operations every roster answers; line-building values, counts and
// swaps are computed from the others.
class CRosterBase {
public:
    explicit CRosterBase(std::int32_t team) : m_team(team) {}
    virtual ~CRosterBase() = default;
    CRosterBase(const CRosterBase&) = delete;
    CRosterBase& operator=(const CRosterBase&) = delete;

    // Line-building values 0..50 from the level-1 ratings.
    virtual int GetScoringValue(int i, bool noBonus);
    virtual int GetCheckingValue(int i, bool noBonus);
    virtual int GetGoalieValue(int i, bool noBonus);
    virtual int GetOverallValue(int i, bool noBonus);
    virtual int GetPlaymakingValue(int i, bool noBonus);
    virtual int GetLineValue(int i, bool noBonus);
    virtual int CountGoalies();
    virtual int CountSkaters();
    virtual int CountDressedSkaters();
    virtual bool IsJerseyNumberUsed(int n) = 0;
    virtual bool CanPlay(int i) = 0;
    virtual bool IsBonusPlayer(int i) = 0;
    virtual bool IsAlternateCaptain(int i) = 0;
    virtual bool IsCaptain(int i) = 0;
    virtual bool IsCreatedPlayer(int i) = 0;
    virtual bool IsDressed(int i) = 0;
    virtual bool IsHeroCandidate(int i) = 0;
    // The first dressed player holding the slot; -1 when none.
    virtual int GetLinePlayer(int kind, int slot) = 0;
    virtual int GetPlayerIndex(int i) = 0;
    virtual int GetPosition(int i) = 0;
    virtual int GetJerseyNumber(int i) = 0;
    virtual int GetArtId(int i) = 0;
    virtual int GetInjuryType(int i) = 0;
    // The effective rating (level 0 stored, 1 with modifiers, morale and
    // franchise bonus, 2+ with the injury), 0..49.
    virtual int GetRating(int i, int purpose, int level, int flag);
    virtual int GetModifier(int i, int k) = 0;
    virtual void GetLastName(int i, char* buffer, std::size_t size) = 0;
    virtual void GetFirstName(int i, char* buffer, std::size_t size) = 0;
    virtual void SetAlternateFlag(int i, int value) = 0;
    virtual void SetCaptainFlag(int i, int value) = 0;
    virtual void SetDressed(int i, int value) = 0;
    virtual void SetHeroCandidate(int i, int value) = 0;
    virtual void SetJerseyNumber(int i, int n) = 0;
    virtual void SetRookie(int i, int value) = 0;
    virtual void AddToLine(int kind, int slot, int i) = 0;
    virtual void SwapPlayersInLines(int a, int b);
    virtual void SwapPlayersInLine(int kind, int a, int b);
    virtual void MoveLineSlot(int kind, int slot, int from, int to) = 0;
    virtual void ClearAllLines() = 0;
    virtual int GetPlayerCount() = 0;
    virtual void Refresh();
    virtual int GetSkaterRating(int i, int purpose, int level, int flag) = 0;
    virtual int GetGoalieRating(int i, int purpose, int level, int flag) = 0;
    virtual bool Save() = 0;
    virtual void SavePlayersAndReload() = 0;
    virtual void UpdateMorale() = 0;

protected:
    // Whether player i's slot byte is set (dressed or not).
    virtual bool HoldsSlot(int kind, int slot, int i) = 0;

    std::int32_t m_team;
};

class CRoster : public CRosterBase {
public:
    explicit CRoster(std::int32_t team);
    ~CRoster() override;

    bool IsJerseyNumberUsed(int n) override;
    bool CanPlay(int i) override;
    bool IsBonusPlayer(int i) override;
    bool IsAlternateCaptain(int i) override;
    bool IsCaptain(int i) override;
    bool IsCreatedPlayer(int i) override;
    bool IsDressed(int i) override;
    bool IsHeroCandidate(int i) override;
    int GetLinePlayer(int kind, int slot) override;
    int GetPlayerIndex(int i) override;
    int GetPosition(int i) override;
    int GetJerseyNumber(int i) override;
    int GetArtId(int i) override;
    int GetInjuryType(int i) override;
    int GetModifier(int i, int k) override;
    void GetLastName(int i, char* buffer, std::size_t size) override;
    void GetFirstName(int i, char* buffer, std::size_t size) override;
    void SetAlternateFlag(int i, int value) override;
    void SetCaptainFlag(int i, int value) override;
    void SetDressed(int i, int value) override;
    void SetHeroCandidate(int i, int value) override;
    void SetJerseyNumber(int i, int n) override;
    void SetRookie(int i, int value) override;
    void AddToLine(int kind, int slot, int i) override;
    void MoveLineSlot(int kind, int slot, int from, int to) override;
    void ClearAllLines() override;
    int GetPlayerCount() override;
    void Refresh() override;
    int GetSkaterRating(int i, int purpose, int level, int flag) override;
    int GetGoalieRating(int i, int purpose, int level, int flag) override;
    bool Save() override;
    void SavePlayersAndReload() override;
    void UpdateMorale() override;

    // League player index -> roster index; -1 when not on the roster.
    int FindPlayer(std::int32_t playerIndex);
    bool IsInLine(int kind, int i);
    void ClearLineSlot(int kind, int slot);
    void AssignCaptain(int p);
    void AssignAlternateCaptains(int p, int q);
    // The first captain; 0 (the first player) when there is none.
    int FindCaptain();
    void FindAlternateCaptains(int* first, int* second);
    int GetAdjustedOverall(int i);
    std::int32_t GetSalary(int i);
    // A copy with the roster's own values and the effective ratings.
    void GetPlayer(int i, CLeaguePlayerRecord* out, int level);
    void SetInjury(int i, int type, int length);
    // k 0..3: MOD1..MOD4; 4: the morale.
    void SetModifier(int i, int k, int value);
    void SetContract(int i, int years, std::int32_t salary);
    // Appends a player (nothing written); false at 40 players or when the
    // player cannot be read.
    bool AddPlayer(std::int32_t playerIndex);
    bool RemovePlayer(int i);
    bool CanRelease(int i);
    bool ReleasePlayer(int i);
    bool DeletePlayer(int i);
    bool DeletePlayerAndRebuildLines(int i);
    int FindFreeJerseyNumber(int wanted);
    void FixDuplicateJerseyNumbers();
    void UpdatePayroll();
    // Reloads the block, or makes and links a new one when none is given.
    void Load(CRosterBlock* block);

    // Effective-rating parts (zero outside a franchise).
    int GetFranchiseBonus(int i, int purpose);
    int GetUpgradeBonus(int purpose, int position, bool playsToday, bool atHome);
    int GetConditionPenalty(int position, int purpose);
    void RemoveFranchiseBonus(int i, CLeaguePlayerRecord* record);
    // -50..0; 0 outside a franchise.
    int ComputeMorale(int i);

    // The stored record; false for a bad index.
    bool CopyRecord(int i, CLeaguePlayerRecord* out) const;
    const CLeagueGMRecord& GetGMRecord() const;
    std::int32_t GetLastError() const { return m_lastError; }
    std::int32_t GetLeagueType() const { return m_leagueType; }
    std::int32_t GetTeam() const { return m_team; }

protected:
    bool HoldsSlot(int kind, int slot, int i) override;

private:
    bool Valid(int i) const;
    const CLeaguePlayerRecord* Record(int i) const;
    void RebuildLists();
    bool DeleteRow(int i);
    bool IsFranchise() const { return m_leagueType == 4; }

    CRosterBlock* m_block = nullptr;
    CPlayerMoraleModel* m_morale = nullptr;
    std::int32_t m_leagueType = 1;
    std::int32_t m_lastError = ROSTER_OK;
};
