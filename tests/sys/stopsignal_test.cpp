#include "sys/stopsignal.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <csignal>

namespace {

// The three signals keep asking to stop after SDL's event system starts,
// which would otherwise take SIGTERM and SIGINT as a quit event.
TEST(StopSignal, EachStopSignalSetsTheFlagAndSdlLeavesTheHandlersAlone) {
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction saved[3];
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], nullptr, &saved[i]);
    sys::stop_signals_install();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    for (int sig : kSignals) {
        SCOPED_TRACE(sig);
        sys::stop_clear();
        EXPECT_FALSE(sys::stop_requested());
        std::raise(sig);
        EXPECT_TRUE(sys::stop_requested());
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    sys::stop_clear();
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &saved[i], nullptr);
}

} // namespace
