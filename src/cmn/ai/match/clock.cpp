/*
 * Counts the period down in seconds and, inside each second, in simulation ticks, and turns the
 * count into the values shown. CLOCK_Tick changes the live count in the match state and raises the
 * clock events. CLOCK_RecordReplay copies that count into the replay record, and
 * CLOCK_PlaybackReplay overwrites the record from a recording. The getters for the shown clock
 * read the record alone, so they work the same way live and in a playback.
 */
#include "cmn/ai/match/clock.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"

#include <cstring>

namespace {
std::int32_t PeriodLengthFor(std::int32_t period) {
    const int mode = GAMEOPT_GetOvertimeMode();
    // Periods count from 0, so 3 is the overtime; the short length applies there in modes 2 to 4
    // only.
    return period == 3 && mode >= 2 && mode <= 4 ? GAMEOPT_GetShortOvertimeSeconds()
                                                 : GAMEOPT_GetPeriodSeconds();
}
} // namespace

void CLOCK_Init() {
    std::memset(&g_MatchSide.replay, 0, sizeof g_MatchSide.replay);
}

std::int32_t CLOCK_GetReplayPeriod() {
    return MATCH().period;
}
std::int32_t CLOCK_GetPeriodLength() {
    return PeriodLengthFor(MATCH().period);
}

std::int32_t CLOCK_GetTenths() {
    // With 20 ticks to the second, 15 ticks left give 7 tenths; the fraction is dropped.
    return MATCH().ticksleft * 10 / CLOCK_GetTicksPerSecond();
}

std::int32_t CLOCK_GetTickPercent() {
    const std::int32_t tps = CLOCK_GetTicksPerSecond();
    const std::int32_t ticks = MATCH().ticksleft;
    // Counting up, 5 of 20 ticks left show as 75. Zero ticks left skip this branch and give 0,
    // since 100 would not fit two digits.
    if (CLOCK_IsElapsedDisplay() && ticks != 0)
        return (tps - ticks) * 100 / tps;
    return ticks * 100 / tps;
}

bool CLOCK_IsElapsedDisplay() {
    return GAMEOPT_GetRefType() == 1;
}

static std::int32_t DisplayValue(std::int32_t secondsleft, std::int32_t length) {
    return CLOCK_IsElapsedDisplay() ? length - secondsleft : secondsleft;
}

std::int32_t CLOCK_GetDisplayMinutes() {
    return DisplayValue(MATCH().secondsleft, CLOCK_GetPeriodLength()) / 60;
}
std::int32_t CLOCK_GetDisplaySeconds() {
    return DisplayValue(MATCH().secondsleft, CLOCK_GetPeriodLength()) % 60;
}

std::int32_t CLOCK_GetDisplayTime() {
    return (CLOCK_GetDisplayMinutes() << 16) | (CLOCK_GetDisplaySeconds() & 0xFFFF);
}

std::int32_t CLOCK_GetTicksLeft() {
    return MATCH().ticksleft;
}

bool CLOCK_IsLastMinute() {
    // A run-out clock does not count as the last minute.
    return MATCH().secondsleft > 0 && MATCH().secondsleft <= 60;
}
bool CLOCK_IsSlowClock() {
    return CLOCK_GetTicksPerSecond() > 20;
}

bool CLOCK_HasPeriodStarted() {
    const MatchState& m = MATCH();
    // Judged by whole seconds: the period counts as started once secondsleft has left its full
    // value, whatever ticksleft says.
    if (m.secondsleft == GAMEOPT_GetPeriodSeconds())
        return false;
    const int mode = GAMEOPT_GetOvertimeMode();
    return !(m.secondsleft == GAMEOPT_GetShortOvertimeSeconds() && m.period == 3 && mode >= 2 &&
             mode <= 4);
}

void CLOCK_SetPeriodProgress(int flag) {
    const std::int32_t length = CLOCK_GetPeriodLength();
    if (length <= 0)
        return;
    const MatchState& m = MATCH();
    // A new period's start on a run-out clock shows an empty bar.
    const std::int32_t played =
        flag == 1 && m.secondsleft == 0 && m.ticksleft == 0 ? 0 : length - m.secondsleft;
    CUE_Post(CuePeriodProgress{played, length, flag != 0 ? 1 : 0});
}

void CLOCK_Tick() {
    MatchState& m = MATCH();
    if (m.clockstopped)
        return;
    // With 20 ticks to the second, a step from 0 goes to -1, takes one second off and sets 19; 19
    // more steps bring it back to 0, so each second lasts 20 ticks.
    --m.ticksleft;
    if (m.ticksleft < 0) {
        if (m.secondsleft > 0) {
            --m.secondsleft;
            // The rate is read at each new second, so a change of clock speed takes effect at the
            // next wrap and not within a second.
            m.ticksleft = static_cast<std::int16_t>(m.ticksleft + CLOCK_GetTicksPerSecond());
            if (m.secondsleft % 60 == 0)
                ZRVBC_BroadcastEvent(EV_MINUTE);
            // Seven minutes left in the third period: raised from the clock
            // alone, whoever listens.
            if (m.period == 2 && m.secondsleft == 420)
                ZRVBC_BroadcastEvent(EV_LATE_GAME, 0);
        } else {
            // On a run-out clock the count is pinned at 0, so the countdown and second-end events
            // below repeat on every tick until the clock is stopped.
            m.ticksleft = 0;
        }
        // Follows the decrement, so the first countdown event carries 119 seconds.
        if (m.secondsleft < 120)
            ZRVBC_BroadcastEvent(EV_CLOCK_COUNTDOWN, m.period, m.secondsleft);
        CLOCK_SetPeriodProgress(0);
    }
    if (m.ticksleft == 0)
        ZRVBC_BroadcastEvent(EV_CLOCK_SECOND_END);
}

void CLOCK_RecordReplay() {
    ClockReplayRecord& r = g_MatchSide.replay;
    r.secondsleft = MATCH().secondsleft;
    r.ticksleft = MATCH().ticksleft;
    r.periodlength = static_cast<std::int16_t>(CLOCK_GetPeriodLength());
}

void CLOCK_PlaybackReplay(const void* record) {
    // The source must hold a full record, as the whole size is copied; a null pointer leaves the
    // current one in place.
    if (record)
        std::memcpy(&g_MatchSide.replay, record, sizeof g_MatchSide.replay);
}

std::int32_t CLOCK_GetMinutes() {
    return CLOCK_GetReplayMinutes();
}

std::int32_t CLOCK_GetSeconds() {
    return CLOCK_GetReplayDisplaySeconds();
}

std::int32_t CLOCK_GetHundredths() {
    return CLOCK_GetReplayTickPercent();
}

std::int32_t CLOCK_GetReplayMinutes() {
    const ClockReplayRecord& r = g_MatchSide.replay;
    return DisplayValue(r.secondsleft, r.periodlength) / 60;
}

std::int32_t CLOCK_GetReplayDisplaySeconds() {
    const ClockReplayRecord& r = g_MatchSide.replay;
    std::int32_t value = DisplayValue(r.secondsleft, r.periodlength);
    // At zero ticks the hundredths show 0, so the second that has just run out is counted here:
    // with 1190 of 1200 left, 10.95 is followed by 11.00 and not by 10.00.
    if (CLOCK_IsElapsedDisplay() && r.ticksleft == 0 && value != 0)
        ++value;
    return value % 60;
}

std::int32_t CLOCK_GetReplayTickPercent() {
    const std::int32_t tps = CLOCK_GetTicksPerSecond();
    const std::int32_t ticks = g_MatchSide.replay.ticksleft;
    if (CLOCK_IsElapsedDisplay() && ticks != 0)
        return (tps - ticks) * 100 / tps;
    return ticks * 100 / tps;
}
