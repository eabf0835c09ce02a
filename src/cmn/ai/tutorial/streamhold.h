// The stream hold.
#pragma once

#include <cstdint>

// The stream hold: a request to hold the commentary streams while a tutorial
// step plays. State 0 idle, 1 requested, 2 stopping, 3 stopped, 4 failed,
// 5 released, 6 finished.
struct CStreamHold {
    std::int32_t state = 0;
    std::int32_t mode = 0;
    std::int32_t retries = 0;
    static bool IsBusy(); // state 1, 2 or 3
    // The frame's update while commentary is on: true while the hold keeps
    // the commentary from being serviced (busy), false without a hold.
    static bool Update();
};
static_assert(sizeof(CStreamHold) == 12);
bool STREAMHOLD_Create();      // false when it exists already
bool STREAMHOLD_Destroy();     // false when none exists
CStreamHold* STREAMHOLD_Get(); // null when none exists
