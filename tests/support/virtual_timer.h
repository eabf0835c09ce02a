// The platform timer running at 120 Hz on a virtual clock, for tests of code
// paced by timer ticks.
#pragma once

#include "support/virtual_clock.h"

#include <cstdint>

class VirtualTimer {
public:
    VirtualTimer();  // TIMER_init(120) on its own virtual clock
    ~VirtualTimer(); // TIMER_shutdown, then the real clock again

    // Lets virtual time run until the tick count has advanced by n.
    void ticks(std::int32_t n);
    VirtualClock& clock() { return clock_; }

private:
    VirtualClock clock_;
};
