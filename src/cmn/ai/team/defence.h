// Team defence questions about skaters' places and facings.
#pragma once

class CAIObject;

// Both actors present and the direction from b to a within 45 degrees of b's
// facing.
bool DEFENCE_IsInFacing(const CAIObject* a, const CAIObject* b);

struct Skater;
// The defence's chaser test for a defending player while a carrier has the
// puck: no refusal until the defence's chaser tests exist.
bool DEFENCE_MayChase(const Skater* s);
