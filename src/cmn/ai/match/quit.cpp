/*
 * Keeps one 16-bit word behind a getter and a setter.
 */
#include "cmn/ai/match/quit.h"

namespace {
std::uint16_t gQuit = 0;
}

std::uint16_t GAMEFLOW_GetQuit() {
    return gQuit;
}

void GAMEFLOW_SetQuit(std::uint16_t value) {
    gQuit = value;
}
