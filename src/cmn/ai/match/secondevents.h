// What the AI tells the rest of the program once per clock second of live
// play: the status block and the energy codes of the teams' groups on ice.
#pragma once

#include <cstddef>
#include <cstdint>

// The data of the per-second status event (48 bytes).
#pragma pack(push, 1)
struct SecondStatusBlock {
    std::uint8_t shootout; // 1 during a shoot-out
    std::uint8_t zero;
    std::int16_t secondsLeft;
    std::int32_t colourCommentary;
    std::int32_t energyCode[2]; // teams 0 and 1
    std::uint8_t reserved[32];
};
#pragma pack(pop)
static_assert(sizeof(SecondStatusBlock) == 48);
static_assert(offsetof(SecondStatusBlock, energyCode) == 8);

// Both teams' codes, team 0 first: 4096 while the group is fresh (3073 and
// over), 3072, 2048 or 819 in the second its mean energy falls through three
// quarters, a half or a fifth, else 0. A line change starts the comparison
// afresh. Remembers the energies and lines for the next second.
void SECONDEVENTS_EnergyCodes(std::int32_t out[2]);
// The remembered energies back to 4096 (a new game).
void SECONDEVENTS_Reset();
// The status block of the current second.
SecondStatusBlock SECONDEVENTS_Status(std::int32_t colourCommentary);

// Once per clock second of live play (every tick while live play goes on at
// 0:00): the carrier (18), the zone watch (82), the status block (83), the
// clock (81), event 79, then the situation: the reference depth and the
// carrier (3), open ice ahead of the carrier (5, 7) and the person-controlled
// defender against him (4, 6, 8).
void AI_BroadcastSecondEvents();

// The data of the situation events: the event's own bytes first, the rest
// zero, so a listener reading the four argument words of a broadcast stays
// inside it.
struct SituationRecord {
    std::uint8_t bytes[16];
};

// The file's state carried from tick to tick (the energy and line words), 2 blocks for the
// whole-state walk.
struct StateBlock;
StateBlock SECONDEVENTS_State(int index);
