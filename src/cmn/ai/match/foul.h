// Fouls: the referee's judgement of a resolved body or stick contact, the
// penalty it draws and the penalty shot for a hook from behind on a clear
// scoring chance.
#pragma once

#include "cmn/ai/events/eventrecords.h"

#include <cstddef>
#include <cstdint>

struct Skater;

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
