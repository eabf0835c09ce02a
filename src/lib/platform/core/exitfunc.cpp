/*
 * Holds exit functions in a fixed table of 64 slots, without duplicates, and runs them from the
 * highest slot down. A new function takes the lowest free slot, so one that reuses a removed slot
 * runs in that slot's turn.
 */
#include "lib/platform/core/exitfunc.h"

#include <cstdlib>

namespace {
constexpr int kSlots = 64;
ExitFn g_slots[kSlots];
} // namespace

void EXITFUNC_add(ExitFn fn) {
    int free_slot = -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i] == fn)
            return;
        if (!g_slots[i] && free_slot < 0)
            free_slot = i;
    }
    // A full registry drops the registration silently.
    if (free_slot >= 0)
        g_slots[free_slot] = fn;
}

void EXITFUNC_remove(ExitFn fn) {
    for (ExitFn& slot : g_slots) {
        if (slot == fn) {
            slot = nullptr;
            return;
        }
    }
}

void EXITFUNC_runall() {
    for (int i = kSlots - 1; i >= 0; --i) {
        ExitFn fn = g_slots[i];
        // Emptied before the call, so a function that itself reaches EXITFUNC_runall is not run
        // twice.
        g_slots[i] = nullptr;
        if (fn)
            fn();
    }
}

void EXITFUNC_exit() {
    EXITFUNC_runall();
    std::exit(0);
}
