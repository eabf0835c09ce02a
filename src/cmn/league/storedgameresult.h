// A game played on another machine, as an executor the league records like a
// live one: the set-up values the recording and the condition rules read
// (game index and kind, the Level rule, team indexes, the player slots, the
// goalie endurance) are written into its own set-up block, and the result
// questions are answered from its copy of the summary.
#pragma once

#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguerecords.h"

#include <bit>
#include <memory>

static_assert(std::endian::native == std::endian::little, "summaries are stored as they lie");

class CStoredGameResult final : public CGameExecutor {
public:
    explicit CStoredGameResult(const CLeagueGameSummary& summary);
    ~CStoredGameResult() override;

    const CLeagueGameSummary& Summary() const { return m_summary; }

    // The result answers; codes and slots outside the summary answer 0.
    std::int32_t ResultValue(int key) const;
    std::int32_t TeamStat(int side, int code) const;
    std::int32_t SkaterStat(int side, int slot, int code) const;
    std::int32_t GoalieStat(int side, int slot, int code) const;

private:
    class Result final : public IExecutorMatchResult {
    public:
        explicit Result(const CStoredGameResult& owner) : m_owner(owner) {}
        std::int32_t GetEndReason() const override { return 0; }
        std::int32_t GetResultFlag(int which) const override;
        std::int32_t GetStatistic(int side, int index) const override;
        std::int32_t GetPeriodIndex() const override { return 0; }

    private:
        const CStoredGameResult& m_owner;
    };

    std::unique_ptr<GameData> m_data;
    CLeagueGameSummary m_summary;
    Result m_result{*this};
};

// The stored game behind an executor; null for a live one.
const CStoredGameResult* LEAGUE_StoredGame(const CGameExecutor& executor);
