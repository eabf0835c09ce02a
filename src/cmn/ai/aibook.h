// Where the AI core's bookkeeping lies inside MatchState::aibook, so that
// snapshots and saves carry it. The on-ice and seat tables take the front;
// the penalty book, the tension meters and the switch record take fixed
// places behind them.
#pragma once

#include "cmn/ai/matchstate.h"

#include <cstddef>

constexpr std::size_t AIBOOK_PENALTY = 80;    // 1340 bytes, up to AIBOOK_DEKE
constexpr std::size_t AIBOOK_DEKE = 1424;     // 72 bytes and spare
constexpr std::size_t AIBOOK_TENSION = 1500;  // 40 bytes
constexpr std::size_t AIBOOK_SWITCHES = 1540; // 28 bytes
static_assert(AIBOOK_SWITCHES + 28 == sizeof(MatchState::aibook));

template <typename T, std::size_t Offset, std::size_t Room> T& AIBOOK_At() {
    static_assert(sizeof(T) <= Room);
    static_assert(Offset % alignof(T) == 0);
    return *reinterpret_cast<T*>(MATCH().aibook + Offset);
}
