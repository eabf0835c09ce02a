// Team defence questions about skaters' places and facings.
#pragma once

class CAIObject;
struct RoleSlot;

// Both actors present and the direction from b to a within 45 degrees of b's
// facing.
bool DEFENCE_IsInFacing(const CAIObject* a, const CAIObject* b);

// The team-defence role's update for a defender: nothing during a penalty
// shot; a computer-driven defender covers his marks and pressures the
// carrier. The cover and pressure come with the defender positioning; until
// then he holds where he stands, facing the puck.
void DEFENCE_RunDefenderTactic(RoleSlot* slot);
