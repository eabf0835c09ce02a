// The puck step of the motion step; it comes with the puck physics.
#pragma once

void PUCK_Update();
