// Game executors: the coded get and set operations through which the pages,
// the league and the online peer fill the match settings block, and the
// manager that owns the one executor of a match.
//
// Every operation checks its side, code, player, unit and position. A get with
// a bad code answers 0 (a text get: null); a set that is refused answers false
// and changes nothing. Side 1 addresses the away team, any other side the home
// team.
#pragma once

#include <cstdint>

struct GameData;

// The league's per-side values a match shows and the end-of-game tests read:
// one byte per team context code 0..13; the team's record of this season
// (group 0) and the last (group 1) with its ranks; extra team values; and
// per player slot the statistics of the season (group 0) and the career
// (group 1), and marks (group 3). Sides other than 0 and 1, and codes, slots
// or groups outside their ranges are refused (a get answers 0).
class CLeagueContext {
public:
    static constexpr int kTeamCodes = 14;
    static constexpr int kRecordGroups = 2;
    static constexpr int kRecordCodes = 23;
    static constexpr int kExtraCodes = 7;
    static constexpr int kSlots = 20;
    static constexpr int kPlayerGroups = 4;
    static constexpr int kPlayerCodes = 16;

    void Clear();
    bool SetTeamContext(int side, int code, std::int32_t value);
    std::int32_t GetTeamContext(int side, int code) const;
    bool SetTeamRecordContext(int side, int group, int code, std::int32_t value);
    std::int32_t GetTeamRecordContext(int side, int group, int code) const;
    bool SetTeamExtraContext(int side, int code, std::int32_t value);
    std::int32_t GetTeamExtraContext(int side, int code) const;
    bool SetSkaterContext(int side, int slot, int group, int code, std::int32_t value);
    std::int32_t GetSkaterContext(int side, int slot, int group, int code) const;
    bool SetGoalieContext(int side, int slot, int group, int code, std::int32_t value);
    std::int32_t GetGoalieContext(int side, int slot, int group, int code) const;

private:
    using PlayerValues = std::int32_t[2][kSlots][kPlayerGroups][kPlayerCodes];
    std::uint8_t team_[2][kTeamCodes] = {};
    std::int32_t record_[2][kRecordGroups][kRecordCodes] = {};
    std::int32_t extra_[2][kExtraCodes] = {};
    PlayerValues skater_ = {};
    PlayerValues goalie_ = {};
};

// A played match's outcome as the end-of-game report reads it.
class IExecutorMatchResult {
public:
    // 1 when the opponent left.
    virtual std::int32_t GetEndReason() const = 0;
    // which 3: 1 when extra time was played.
    virtual std::int32_t GetResultFlag(int which) const = 0;
    // Statistic of side 0 or 1: 0 goals, 5-9 power-play and shot counts, 25 penalty seconds.
    virtual std::int32_t GetStatistic(int side, int index) const = 0;
    // The period being played, from 0.
    virtual std::int32_t GetPeriodIndex() const = 0;

protected:
    ~IExecutorMatchResult() = default;
};

class CGameExecutor {
public:
    explicit CGameExecutor(GameData* data);
    virtual ~CGameExecutor() = default;
    CGameExecutor(const CGameExecutor&) = delete;
    CGameExecutor& operator=(const CGameExecutor&) = delete;

    GameData* Data() const { return data_; }
    bool IsReady() const { return ready_ != 0; }

    // Main interface.
    virtual void Reset();
    // The final check of a written set-up: every line-up place and goalie
    // names a player record or nobody, and the codes lie in their ranges.
    bool CheckSetup() const;
    std::int32_t GetMatchValue(int code) const;
    virtual bool SetMatchValue(int code, std::int32_t value);
    virtual void SetReady() { ready_ = 1; }
    virtual void ClearReady() { ready_ = 0; }
    virtual void PrepareTexts();

    // Option interface: the option word (codes 0..12) and the sliders (0..30).
    std::int32_t GetOption(int code) const;
    virtual bool SetOption(int code, std::int32_t value);
    std::int32_t GetSlider(int code) const;
    virtual bool SetSlider(int code, std::int32_t value);

    // Match-value interface.
    const char* GetMatchText(int index) const;
    virtual bool SetMatchText(int index, const char* text);
    std::int32_t GetMatchByte(int code) const;
    virtual bool SetMatchByte(int code, std::int32_t value);
    float GetMatchFloat() const;
    virtual void SetMatchFloat(float value);
    std::int32_t GetMatchWord(int which) const; // 0 word A, 1 word B
    virtual bool SetMatchWord(int which, std::int32_t value);

    // Team-and-player interface.
    std::int32_t GetTeamValue(int side, int code) const;
    virtual bool SetTeamValue(int side, int code, std::int32_t value);
    std::int32_t GetTeamBits(int side, int code) const; // 3-bit codes 0..19
    virtual bool SetTeamBits(int side, int code, std::int32_t value);
    const char* GetTeamText(int side, int index) const;
    virtual bool SetTeamText(int side, int index, const char* text);
    std::int32_t GetPlayerValue(int side, int code, int player) const;
    virtual bool SetPlayerValue(int side, int code, int player, std::int32_t value);
    const char* GetPlayerText(int side, int index, int player) const;
    virtual bool SetPlayerText(int side, int index, int player, const char* text);
    // layout 0: A (codes 0..25), 1: B (codes 0..26)
    std::int32_t GetPlayerRating(int layout, int side, int code, int player) const;
    virtual bool SetPlayerRating(int layout, int side, int code, int player, std::int32_t value);
    // Line-up tables 0..5: forward lines, defence pairs, 5-player units,
    // 4-player units, further 4-player units, 3-player units.
    std::int32_t GetLineup(int table, int side, int unit, int position) const;
    virtual bool SetLineup(int table, int side, int unit, int position, std::int32_t value);
    // Single line-up bytes, tables 0..3: goalies (2), singles (2), nine bytes,
    // five bytes.
    std::int32_t GetLineupByte(int table, int side, int index) const;
    virtual bool SetLineupByte(int table, int side, int index, std::int32_t value);
    virtual void MarkDuplicateNames(int side);

    // Null until the match on the ice hands over its outcome.
    const IExecutorMatchResult* GetMatchResult() const { return result_; }
    void SetMatchResult(const IExecutorMatchResult* result) { result_ = result; }

    CLeagueContext& GetContext() { return context_; }
    const CLeagueContext& GetContext() const { return context_; }
    // The executor's own word (team value code 10); 1 tells a new game not to
    // take its opening snapshot.
    std::int32_t Word() const { return word_; }

protected:
    GameData* data_;
    std::uint8_t ready_ = 1;
    std::int32_t word_ = 0;
    CLeagueContext context_;
    const IExecutorMatchResult* result_ = nullptr;
};

// The match played on the ice: tells the pages of its changes through the
// application message queue.
class CPlayGameExecutor : public CGameExecutor {
public:
    using CGameExecutor::CGameExecutor;
    void SetReady() override;
    void ClearReady() override;
    bool SetTeamValue(int side, int code, std::int32_t value) override;
    void MarkDuplicateNames(int side) override;
};

// A league game that nobody watches.
class CSimGameExecutor : public CGameExecutor {
public:
    using CGameExecutor::CGameExecutor;
};

class CGameExecutorManager {
public:
    // 1 simulated league game, 2 front-end match; other types create nothing
    // but are stored.
    CGameExecutor* CreateExecutor(int type);
    void ReleaseExecutor();
    CGameExecutor* GetActiveExecutor() const;
    int Type() const { return type_; }

private:
    int type_ = 0;
    CGameExecutor* executor_ = nullptr;
};

CGameExecutorManager* GAMEEXEC_GetManager();
void GAMEEXEC_ResetManager(); // tests

// The base initialiser of the general manager's 272-byte helper record; word 0
// is left to the caller.
void GMHELPER_Init(std::uint32_t* record);
