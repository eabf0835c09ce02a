// Player collisions of the motion step; they come with the collision code.
#pragma once

void PCLD_Step();
