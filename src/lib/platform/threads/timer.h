// The platform timer: a tick count at a fixed frequency (120 Hz in the game),
// counted by a high-priority thread that sleeps to absolute deadlines.
#pragma once

#include <cstdint>

// Pacing of the ticks against the millisecond clock. The period is kept in
// 16.16 fixed point so that a period of 8.33 ms does not drift.
struct TimerPace {
    std::uint32_t period;   // milliseconds per tick, 16.16
    std::uint32_t fraction; // carried fraction of a millisecond, low 16 bits
    std::uint32_t target;   // millisecond-clock time of the next tick
};

// Advances the target by one period and returns the delay from now until the
// next tick, at least 1 ms. More than a second behind, the target restarts
// from now instead of catching up in a burst.
std::int32_t TIMER_pace(TimerPace& pace, std::uint32_t now);

// Stepped (a run driven tick by tick): no thread; the count is read off the
// time source (sys::time_source) since TIMER_init, and TIMER_wait passes
// its ticks itself. Set before TIMER_init.
void TIMER_setstepped(bool stepped);
// Threadless (a run that only reads the count, such as a headless match): no
// thread wakes at every tick; the count is read off the time source since
// TIMER_init, and TIMER_wait sleeps until its ticks have passed. Set before
// TIMER_init.
void TIMER_setthreadless(bool threadless);
std::int32_t TIMER_init(std::int32_t frequency);
std::int32_t TIMER_getcount();
// Ticks per second; 0 while the timer is stopped.
std::int32_t TIMER_getfrequency();
// Clock of the cooperative tasks: advances with the tick count, never reset.
std::int32_t TIMER_getsyncclock();
void TIMER_wait(std::int32_t ticks);
void TIMER_shutdown();
