// The tree of named nodes a league groups its teams in: the league at the
// root, conferences or pools below, divisions below those. Team positions
// index the league's team list (its first team is position 0), not team ids.
#pragma once

#include <cstdint>

class CLeagueTeamStructure {
public:
    CLeagueTeamStructure() = default;
    ~CLeagueTeamStructure() { Free(); }
    CLeagueTeamStructure(const CLeagueTeamStructure& other) { CopyFrom(other); }
    CLeagueTeamStructure& operator=(const CLeagueTeamStructure& other);

    // Frees name, teams and children; both counts become 0.
    void Free();
    void SetName(const char* text);
    // A failed allocation leaves the array null; the count still says n.
    void SetTeams(int n, const std::int32_t* positions);
    void SetChildren(int n, const CLeagueTeamStructure* nodes);
    void CopyFrom(const CLeagueTeamStructure& other);
    // A deep copy on the heap (delete it); null when memory runs out.
    CLeagueTeamStructure* Clone() const;

    int CountTeams() const;
    int CountNodes() const;
    // Pre-order: 0 is this node. Null past the end.
    CLeagueTeamStructure* GetNode(int n);
    // Flat order: own teams, then each child's. 0 past the end.
    std::int32_t GetTeam(int i) const;
    void SetTeam(int i, std::int32_t position);
    // The i-th smallest position of the subtree (at most 30 teams); 0 past the end.
    std::int32_t GetSortedTeam(int i) const;

    const char* Name() const { return m_name; }
    int TeamCount() const { return m_teamCount; }
    int ChildCount() const { return m_childCount; }
    CLeagueTeamStructure* Child(int i) const {
        return m_children && i >= 0 && i < m_childCount ? m_children[i] : nullptr;
    }

private:
    CLeagueTeamStructure* node(int* n);
    std::int32_t* slot(int* i);
    void collect(std::int32_t* out, int* count, int room) const;

    char* m_name = nullptr;
    std::int32_t m_teamCount = 0;
    std::int32_t* m_teams = nullptr;
    std::int32_t m_childCount = 0;
    CLeagueTeamStructure** m_children = nullptr;
};

// The team list of a creation record: at most 30 teams.
struct LeagueTeamList {
    std::int32_t count = 0;
    std::int32_t teams[30] = {}; // team ids
    std::int32_t cpu[30] = {};   // 1 controlled by the computer, 0 by a person
};
