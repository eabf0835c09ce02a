/*
 * Resets a player's record head, stamping word 3 with a shared default that must be set
 * beforehand, since later changes do not reach records already reset.
 */
#include "cmn/ai/core/actorrec.h"

#include "lib/platform/memory/fastmem.h"

namespace {
std::int32_t s_default = 0;
} // namespace

void ACTORREC_SetDefault(std::int32_t value) {
    s_default = value;
}

std::int32_t ACTORREC_GetDefault() {
    return s_default;
}

void ACTORREC_Reset(ActorRecord* record) {
    if (!record)
        return;
    record->word[0] = record->word[1] = record->word[2] = 0;
    record->word[3] = s_default;
    FASTMEM_set(record->state, 0, sizeof record->state);
    FASTMEM_set(record->block, 0, sizeof record->block);
}
