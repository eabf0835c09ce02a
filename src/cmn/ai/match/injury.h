// Injuries: a hard contact may injure the player hit; the injury decides
// whether he plays on, leaves at the next whistle or stops play, and the
// injured players' time out is counted down.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cmn/ai/match/foul.h"

struct Skater;

// Event 45's record, 68 bytes.
struct InjuryEvent {
    std::int32_t result;   // 2 or 3
    std::int32_t location; // 1..17
    std::int32_t status;   // the victim's status byte
    std::uint8_t stopped;  // 1 when play stops at once (outcome 3)
    std::uint8_t zero[3];
    std::int32_t checker; // from the contact: checker and victim handles, contact kind
    std::int32_t victim;
    std::int32_t kind;
    HitRecord hit; // copy of the last hit record
};
static_assert(sizeof(InjuryEvent) == 68);
static_assert(offsetof(InjuryEvent, checker) == 16);
static_assert(offsetof(InjuryEvent, hit) == 28);

// Returns 1 when the contact injured the victim.
int INJURY_OnContact(Skater* checker, Skater* victim, const ContactRecord& contact);
// 0 no injury, 2 or 3 the severity.
std::int32_t INJURY_Roll(Skater* victim, std::int32_t strength);
std::int32_t INJURY_Apply(Skater* victim, std::int32_t strength);
void INJURY_Tick();
// A player whose injury ends comes back to the bench.
void INJURY_ReturnPlayer(Skater* s);

// A record the match flow shows at a period's end as an injury caption: the
// team, the player, a code (its text is string code - 20), the type (2, 4, 8
// or 16) and a second player of the same team (255 none).
struct InjuryCaptionRecord {
    std::int32_t team = 0;
    std::int32_t player = 0;
    std::int32_t code = 0;
    std::int32_t type = 0;
    std::int32_t second = 255;
};
// The match keeps no such records yet (its injuries carry a location and a
// severity, not these fields): the count is 0 and no index gives a record.
std::int32_t INJURY_CaptionCount();
bool INJURY_CaptionRecord(std::int32_t index, InjuryCaptionRecord* out);
