// The match's 47 animated figures over the player skeleton, each with its
// play request on two test clocks, all hidden (mode 0) at the start; for
// tests that read or drive the figures beside the AI's actors.
#pragma once

#include "lib/anim/skeleton.h"
#include "lib/platform/threads/timesource.h"

#include <cstdint>

class PlayerFigures {
public:
    // False (with a test failure) when the skeleton or the figures cannot be
    // made.
    bool Start();
    void Stop();
    static void SetMode(int handle, int mode);
    static int Mode(int handle);

private:
    struct Clock : CTimeSource {
        Clock() { SetRate(9900, 330); }
    };
    Clock clockA_, clockB_;
    CSkeleton skeleton_;
    bool started_ = false;
};
