// Player collisions of the motion step: players on the ice push each other
// apart by mass, exchange velocity and bounce off the boards and the nets.
#pragma once

class CAIObject;

void PCLD_Step();
// Whether the two players' body boxes touch during this tick's motion.
bool PCLD_BodiesTouch(CAIObject* a, CAIObject* b);
