#include "cmn/shell/loop/matchresult.h"

#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/online/zrvcomm.h"

namespace {

// The match's state is torn down before anyone reads the result, so the
// figures that live there are taken at the end; the statistics stay in the
// executor's set-up block.
class PlayedResult final : public IExecutorMatchResult {
public:
    const CGameExecutor* executor = nullptr;
    std::int32_t endReason = 0;
    std::int32_t period = 0;
    std::int32_t extraTime = 0;

    std::int32_t GetEndReason() const override { return endReason; }
    std::int32_t GetResultFlag(int which) const override { return which == 3 ? extraTime : 0; }
    std::int32_t GetStatistic(int side, int index) const override {
        return executor ? LEAGUE_GetTeamStat(*executor, side, index) : 0;
    }
    std::int32_t GetPeriodIndex() const override { return period; }
};
PlayedResult g_played;

} // namespace

void ENGINE_RecordMatchResult() {
    CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor();
    if (!executor)
        return;
    g_played = PlayedResult{};
    g_played.executor = executor;
    g_played.period = MATCH().period;
    g_played.extraTime = MATCH().period >= 3 || g_GameData.overtimePlayed ? 1 : 0;
    CZRVComm* session = CZRVComm::Get();
    g_played.endReason = session && session->IsDisconnected() ? 1 : 0;
    executor->SetMatchResult(&g_played);
}
