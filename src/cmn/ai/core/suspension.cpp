/*
 * Holds one word shared by the whole program, stored and returned unchanged, and offers it as
 * state block 0.
 */
#include "cmn/ai/core/suspension.h"
#include "lib/platform/core/fieldtable.h"

namespace {
std::int32_t s_suspended = 0;
} // namespace

void AI_SetSuspended(std::int32_t word) {
    s_suspended = word;
}

std::int32_t AI_GetSuspended() {
    return s_suspended;
}

StateBlock AI_SuspensionState(int index) {
    return index == 0 ? StateBlock{&s_suspended, sizeof s_suspended} : StateBlock{};
}
