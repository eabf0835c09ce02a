/*
 * Keeps one number that each save overwrites with a fresh draw, so a reader must fetch it before
 * the next save or a reset.
 */
#include "cmn/ai/match/storydraw.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"

namespace {
std::int32_t s_lastdraw = -1;
} // namespace

void STORYDRAW_OnSave(const MatchEvent*) {
    s_lastdraw = AIUTIL_Random(100);
}

std::int32_t STORYDRAW_LastSaveDraw() {
    return s_lastdraw;
}

void STORYDRAW_Reset() {
    s_lastdraw = -1;
}

StateBlock STORYDRAW_State(int index) {
    return index == 0 ? StateBlock{&s_lastdraw, sizeof s_lastdraw} : StateBlock{};
}
