// Puck physics.
#pragma once

struct Skater;

// The puck to a player (the puck code's hand-over; reported to the AI trace
// sink until the puck code is built).
void PUCK_GiveTo(Skater* s);
// The puck step of the motion step; it comes with the puck physics.
void PUCK_Update();
