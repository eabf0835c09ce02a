// Player collisions of the motion step: players on the ice push each other
// apart by mass, exchange velocity and bounce off the boards.
#pragma once

#include "lib/platform/math/vector.h"

class CAIObject;
class tCanSkate;

constexpr float PCLD_PAIR_RANGE = 576.0f;
constexpr float PCLD_VELOCITY_UNIT = 0.1923f;
constexpr float PCLD_VELOCITY_BACK = 5.200208f;

void PCLD_Step();
// The body box for this tick: centred 24 above the actor's base on his
// second axis, at least 48 high, turned with his facing.
void PCLD_PrepareActor(tCanSkate* actor);
// Separates and bounces a pair whose boxes meet this tick; a blocked player
// is held fixed against one who is not.
void PCLD_CollidePair(tCanSkate* a, tCanSkate* b, bool aBlocked, bool bBlocked);
// True when a board test point reaches the boards: the player is pushed out
// and bounces.
bool PCLD_CollideBoards(tCanSkate* actor);
// Velocity exchange along n (a towards b) with restitution e, keeping k of
// the tangential part; b may be null (a fixed wall).
void PCLD_Impulse(tCanSkate* a, tCanSkate* b, const CFVector3& n, float e, float k);
// Whether the two players' body boxes touch during this tick's motion.
bool PCLD_BodiesTouch(CAIObject* a, CAIObject* b);
