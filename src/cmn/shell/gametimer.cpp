/*
 * Keeps the simulation, real and display clocks of a match in units of 9900 per second. Advance
 * moves the simulation on by one tick, FrameStart sets the display clock to it, and FrameEnd
 * places the display clock by the age of the last input. Init sets the rates, so it comes before
 * the other calls.
 */
#include "cmn/shell/gametimer.h"

#include "lib/platform/threads/timer.h"
#include "sys/clock.h"

CGameTimer g_ZRVTimer;

void CStoredTimeSource::SetRate(std::int32_t unitspersecond, std::int32_t unitsperdisplay) {
    CTimeSource::SetRate(unitspersecond, unitsperdisplay);
    m_raw = 0;
}

void CStoredTimeSource::SetTime(std::int32_t t) {
    m_raw = t;
    m_wasset = 1;
}

void CStoredTimeSource::AddTime(std::int32_t t) {
    m_raw += t;
    m_wasset = 0;
}

std::int32_t CTickTimeSource::GetRaw() {
    return m_raw = TIMER_getcount();
}

CMillisecondTimeSource::CMillisecondTimeSource() {
    Rebase();
}

void CMillisecondTimeSource::Rebase() {
    m_base = sys::now_ms();
}

std::int32_t CMillisecondTimeSource::Now() const {
    return std::int32_t(sys::now_ms() - m_base);
}

std::int32_t CMillisecondTimeSource::GetRaw() {
    return m_raw = Now();
}

void CMillisecondTimeSource::SetRate(std::int32_t unitspersecond, std::int32_t unitsperdisplay) {
    CTimeSource::SetRate(unitspersecond ? unitspersecond : 1000,
                         unitsperdisplay ? unitsperdisplay : 1000);
}

void CGameTimer::Init() {
    m_sim.SetRate(kUnitsPerSecond, kUnitsPerTick);
    m_real.SetRate(kUnitsPerSecond, kUnitsPerTick);
    m_display.SetRate(kUnitsPerSecond, kUnitsPerTick);
    m_ticks.SetRate(120, 120);
    // Zero rates are replaced by 1000 in the millisecond clock's own SetRate.
    m_ms.SetRate(0, 0);
    m_ms.Rebase();
    m_sim.SetTime(0);
    m_real.SetTime(0);
    m_display.SetTime(0);
    m_savedtime = m_replay = m_inputtime = 0;
    m_speedcallback = nullptr;
    m_speed = 1.0f;
    m_lastframeend = 0;
    // Integer division gives 33, not 33.3.
    m_mspertick = 1000 * kUnitsPerTick / kUnitsPerSecond;
}

void CGameTimer::ResetSimTimers() {
    m_sim.SetTime(0);
    m_real.SetTime(0);
    m_display.SetTime(0);
    m_savedtime = m_replay = m_inputtime = 0;
    m_mspertick = 33;
}

void CGameTimer::FrameStart() {
    m_display.SetTime(m_sim.GetRaw());
}

void CGameTimer::FrameEnd(std::int32_t now) {
    if (now < 0)
        now = m_ms.GetRaw();
    std::int32_t t = m_sim.GetRaw();
    // Extrapolates only in live play and only after an Advance, so a time that was set is
    // displayed exactly. With input at 950 and now at 1000, (50 - 33) * 330 / 33 adds 170 units.
    // At 960 the result is -230, so the display trails the simulation within the first tick.
    if (m_replay == 0 && !m_sim.m_wasset) {
        // 64-bit products: an early frame (input time still 0) must not overflow.
        std::int64_t c =
            (std::int64_t(now) - m_mspertick - m_inputtime) * kUnitsPerTick / m_mspertick;
        std::int64_t cap =
            (m_onlinepacing && m_onlinepacing()) ? 10 * kUnitsPerTick : 4 * kUnitsPerTick;
        if (c > cap)
            c = cap;
        else if (now < m_inputtime)
            c = 0;
        t += std::int32_t(c);
    }
    // Uses the previous frame's end, so it must come before that is updated; 50 ms adds 495 units.
    m_real.AddTime(std::int32_t((std::int64_t(now) - m_lastframeend) * kUnitsPerSecond / 1000));
    m_display.SetTime(t);
    m_lastframeend = now;
}

void CGameTimer::Advance() {
    m_sim.AddTime(kUnitsPerTick);
    m_display.SetTime(m_sim.GetRaw());
}

void CGameTimer::SetSimTime(std::int32_t t) {
    m_sim.SetTime(t);
    m_display.SetTime(t);
}

void CGameTimer::SaveSimTime() {
    m_savedtime = m_sim.GetRaw();
}

// The saved time is used up, so a second restore without a save goes to 0.
void CGameTimer::RestoreSimTime() {
    m_sim.SetTime(m_savedtime);
    m_display.SetTime(m_savedtime);
    m_savedtime = 0;
}

void CGameTimer::SetSpeedCallback(SpeedCallback callback) {
    m_speedcallback = callback;
}
