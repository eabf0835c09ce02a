#include "cmn/replay/dirsnapshot.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/penaltyrecords.h"
#include "cmn/ai/stats.h"
#include "cmn/gameinterface/gamedata.h"

#include <algorithm>
#include <cstring>

namespace {

ScoreboardSnapshot gSnapshot;

constexpr std::int32_t kNoPenalty = 9999;

} // namespace

void DIR_TopIceTimes(int team, PenaltyEntry (&out)[5]) {
    PenaltyEntry entries[18];
    const PenaltyBook& book = PENALTY_Book();
    for (int i = 0; i < 18; ++i) {
        // Wide: a damaged save's slots may hold any time.
        std::int64_t seconds = 0;
        bool any = false;
        const Skater* s = SKATER_Get(team * 20 + i);
        // A skater out of the game or sent off keeps no clock on the board.
        const bool skipped = s && (s->leaveState == 3 || s->place == 4);
        for (int k = 0; k < 3 && !skipped; ++k) {
            const PenaltySlot& slot = book.slot[team & 1][i][k];
            if (slot.active) {
                seconds += slot.secondsLeft;
                any = true;
            }
        }
        entries[i] = {any ? std::int32_t(std::clamp<std::int64_t>(seconds, 0, kNoPenalty - 1))
                          : kNoPenalty,
                      std::int32_t((g_GameData.team[team & 1].players[i].wordB >> 1) & 0x7F)};
    }
    std::stable_sort(entries, entries + 18, [](const PenaltyEntry& a, const PenaltyEntry& b) {
        return a.seconds != b.seconds ? a.seconds < b.seconds : a.number < b.number;
    });
    std::copy(entries, entries + 5, out);
}

void DIR_SnapshotStats() {
    ScoreboardSnapshot s{};
    for (int team = 0; team < 2; ++team) {
        s.stats[team] = std::uint8_t(STATS_GetTeamWord(team, 2) & 0xFF);
        s.stats[2 + team] = std::uint8_t(STATS_GetTeamWord(team, 0) & 0xFF);
        PenaltyEntry top[5];
        DIR_TopIceTimes(team, top);
        for (int i = 0; i < 5; ++i) {
            const bool none = top[i].seconds == kNoPenalty;
            s.number[team * 5 + i] = none ? 0 : std::uint8_t(top[i].number);
            s.penMinutes[team * 5 + i] = none ? 0 : std::uint8_t(top[i].seconds / 60);
            s.penSeconds[team * 5 + i] = none ? 0 : std::uint8_t(top[i].seconds % 60);
        }
    }
    s.minutes = std::uint8_t(CLOCK_GetDisplayMinutes());
    s.seconds = std::uint8_t(CLOCK_GetDisplayTime() & 0xFF);
    s.tenths = std::uint8_t(CLOCK_GetTenths());
    s.period =
        std::uint8_t(std::min<std::int32_t>(std::max<std::int32_t>(CLOCK_GetPeriod(), 0), 3));
    gSnapshot = s;
}

const ScoreboardSnapshot* DIR_GetSnapshot() {
    return &gSnapshot;
}

void DIR_ClearSnapshot() {
    gSnapshot = ScoreboardSnapshot{};
}
