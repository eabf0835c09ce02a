// The per-player record head that the skater and goalie records embed.
#pragma once

#include <cstdint>

struct ActorRecord {
    std::int32_t word[4];   // words 0..2 cleared by a reset, word 3 the default
    std::uint8_t state[36]; // cleared by a reset
    std::uint8_t block[2][16];
};
static_assert(sizeof(ActorRecord) == 84);

// The value a reset gives word 3.
void ACTORREC_SetDefault(std::int32_t value);
std::int32_t ACTORREC_GetDefault();
// Words 0-2 and the following bytes cleared, word 3 the default; a null
// record is left alone.
void ACTORREC_Reset(ActorRecord* record);
