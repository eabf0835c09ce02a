// Fouls: the referee's judgement of a resolved body or stick contact, the
// penalty it draws and the penalty shot for a hook from behind on a clear
// scoring chance.
#pragma once

#include "cmn/ai/events/eventrecords.h"

#include <cstddef>
#include <cstdint>

struct Skater;

// A resolved contact, as the contact code hands it over.
struct ContactRecord {
    std::int32_t checker = -1;     // actor handle of the player who made the contact
    std::int32_t victim = -1;      // actor handle of the player hit
    std::int32_t kind = 0;         // 1..6; 4 can draw a penalty shot
    std::int32_t subkind = 0;      // 0..7, selects the base weight
    std::int32_t behind = 0;       // non-zero: the contact came from behind
    std::uint8_t analysis[8] = {}; // contact analysis; byte 5 marks a possible injury
};

HitRecord FOUL_GetLastHit(); // zero until a hit is dispatched

// Returns 1 when a penalty shot or a penalty was called.
int FOUL_Judge(Skater* checker, const ContactRecord& contact, int injury);
float FOUL_GetCallChance(const ContactRecord& contact, int injury);
void FOUL_ChoosePenalty(const ContactRecord& contact, const HitRecord& lasthit);
bool FOUL_AwardPenaltyShot(Skater* checker, Skater* victim, const ContactRecord& contact);
// The award itself, without the checks: the victim shoots for his team, the
// checker's infraction and its events, the attempt's controllers.
void FOUL_GrantPenaltyShot(Skater* checker, Skater* victim);
bool FOUL_IsPenaltyShotSpot(const Skater* checker, const Skater* victim);
