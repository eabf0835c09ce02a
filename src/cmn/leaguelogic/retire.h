// The season-end retirements of a franchise: which players of every team
// and which free agents end their careers, and their removal from the
// roster, the league statistics and the league player tables. Age drives it
// with random draws; a team never loses more goalies than it has above three
// nor more skaters than it dresses above twenty-two, and a person's team
// keeps its players longer.
#pragma once

#include <cstdint>

class CRoster;

// Decision codes.
constexpr int RETIRE_STAYS = 0;
constexpr int RETIRE_LITTLEPLAY = 1;
constexpr int RETIRE_DRAW = 3;
constexpr int RETIRE_TOOOLD = 4;

constexpr int RETIRE_BLOCKS = 30;
constexpr int RETIRE_ENTRIES = 40;

struct RetireCandidate {
    std::int32_t position = -1; // roster index; -1 for an empty entry
    std::int32_t player = 0;    // league player index
    std::int32_t decision = RETIRE_STAYS;
    std::int32_t age = 0; // age index: years past 19
};

struct RetireBlock {
    RetireCandidate entries[RETIRE_ENTRIES];
    std::int32_t count = 0;
    std::int32_t team = -1; // -1 for a free block
    CRoster* roster = nullptr;
};

class CRetire {
public:
    CRetire() = default;
    ~CRetire();
    CRetire(const CRetire&) = delete;
    CRetire& operator=(const CRetire&) = delete;

    // Fills a block for every team of the season and evaluates it.
    void Prepare();
    // Retires each block's candidates, then the free agents.
    void Run();
    // Destroys the rosters and frees the buffer.
    void Release();

    // One team's decisions (user: a person's team).
    void EvaluateTeam(RetireBlock* block, bool user);
    const RetireBlock* Block(int i) const { return m_blocks ? &m_blocks[i] : nullptr; }

private:
    int Decide(int i, RetireBlock* block, std::int32_t* goalieAllowance,
               std::int32_t* skaterAllowance, bool user);
    void RetireTeam(RetireBlock* block);
    void RetireFreeAgents();

    RetireBlock* m_blocks = nullptr;
    std::int32_t m_year = 0;
    std::int32_t m_seasonLength = 0; // league setting 24; 0 when absent
};

// Prepare, Run and Release of a CRetire on the stack.
void RETIRE_RunRetirements();
// The sort order of candidates: empty entries last, then by decision and age,
// both higher first; two entries of one roster position are equal.
int RETIRE_CompareCandidates(const RetireCandidate& a, const RetireCandidate& b);
// True when a fresh draw retires a player of age index v (created: 20 more).
bool RETIRE_Draw(int v, bool created);
