#include "cmn/ai/team/linechange.h"

#include <algorithm>

std::int32_t LINECHG_GetAvailableSkater(int, std::int32_t handle) {
    return handle;
}

void LINECHG_GetLines(int, std::int32_t* out28) {
    std::fill(out28, out28 + 28, -1);
}

void LINECHG_GetOffIceLists(int, std::int32_t* out22) {
    std::fill(out22, out22 + 22, -1);
}

bool LINECHG_IsChanging() {
    return false;
}

const Skater* LINECHG_GetOpposingGoalie(int) {
    return nullptr;
}

bool LINECHG_IsManualSide(int) {
    return false;
}

void LINECHG_RecoverEnergy() {}
