/*
 * Runs the platform timer on simulated time, advancing it a millisecond at a time until enough
 * ticks have been counted.
 */
#include "support/virtual_timer.h"

#include "lib/platform/threads/timer.h"

VirtualTimer::VirtualTimer() {
    TIMER_init(120);
}

VirtualTimer::~VirtualTimer() {
    TIMER_shutdown();
}

void VirtualTimer::ticks(std::int32_t n) {
    std::int32_t target = TIMER_getcount() + n;
    while (TIMER_getcount() < target)
        clock_.advance_ms(1);
}
