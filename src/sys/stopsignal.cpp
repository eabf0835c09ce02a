#include "sys/stopsignal.h"

#include <SDL.h>
#include <atomic>
#include <csignal>

namespace sys {

namespace {

// Written by the handler, so it must be lock-free.
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_stop(int) {
    g_stop.store(1, std::memory_order_relaxed);
}

} // namespace

void stop_signals_install() {
    // SDL would turn these signals into a quit event that nothing reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

bool stop_requested() {
    return g_stop.load(std::memory_order_relaxed) != 0;
}

void stop_request() {
    g_stop.store(1, std::memory_order_relaxed);
}

void stop_clear() {
    g_stop.store(0, std::memory_order_relaxed);
}

} // namespace sys
