// The free-agent list as the general managers and the pages see it: the
// players of FREE (LFRE in a season) with their records, and adding and
// removing players. List positions out of range read nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class CLeagueFreeAgentsReader;
class CLeagueFreeAgentWriter;

enum FreeAgentValue : int {
    FREEAGENT_JERSEY = 2,
    FREEAGENT_POSITION = 3,
    FREEAGENT_PLAYER = 4,
    FREEAGENT_SOURCE = 5, // 0 stock, 1 created
    FREEAGENT_OVERALL = 6,
};

class CFreeAgentPool {
public:
    CFreeAgentPool() = default;
    ~CFreeAgentPool() { Release(); }
    CFreeAgentPool(const CFreeAgentPool&) = delete;
    CFreeAgentPool& operator=(const CFreeAgentPool&) = delete;

    void Load();
    void Release();
    // 0 when added, 1 when the insert failed.
    int Add(std::int32_t playerIndex);
    // 0 when removed, 2 when the delete failed.
    int Remove(std::int32_t playerIndex);
    // Asks FREE whatever the season.
    bool IsFreeAgent(std::int32_t playerIndex);
    int Count() const;
    void GetValue(int i, int selector, std::int32_t* value) const;
    // which 0: first name, 1: last name.
    void GetName(int i, int which, char* text, std::size_t size) const;
    int FindIndex(std::int32_t playerIndex) const;
    // The stored rating of the purpose, without any effect.
    int GetRating(int i, int purpose) const;

private:
    bool Get(int i, struct CLeaguePlayerRecord* out) const;

    CLeagueFreeAgentsReader* m_reader = nullptr;
    CLeagueFreeAgentWriter* m_writer = nullptr;
};
