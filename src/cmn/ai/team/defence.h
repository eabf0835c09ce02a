// Team defence questions about skaters' places and facings.
#pragma once

class CAIObject;
class CPlayerRole;

// Both actors present and the direction from b to a within 45 degrees of b's
// facing.
bool DEFENCE_IsInFacing(const CAIObject* a, const CAIObject* b);

// The team-defence role's update: cover the marks, then pressure the carrier.
// The cover and pressure come with the defender positioning; until then a
// computer-driven defender holds where he stands, facing the puck.
void DEFENCE_RunDefenderTactic(CPlayerRole* role);
