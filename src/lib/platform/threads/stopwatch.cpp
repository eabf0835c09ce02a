/*
 * Accumulates running time: Tick adds the gap since m_counter, which Start refreshes so that
 * paused time is left out.
 */
#include "lib/platform/threads/stopwatch.h"

#include "sys/clock.h"

void CStopwatch::Reset() {
    m_counter = sys::now_ns();
    m_seconds = m_previous = 0.0f;
    m_paused = true;
}

void CStopwatch::Start() {
    m_paused = false;
    m_counter = sys::now_ns();
}

void CStopwatch::Pause() {
    m_paused = true;
}

void CStopwatch::Tick() {
    std::int64_t now = m_paused ? m_counter : sys::now_ns();
    m_previous = m_seconds;
    // A gap of 16,000,000 ns adds 0.016.
    m_seconds += float(double(now - m_counter) / 1e9);
    m_counter = now;
}
