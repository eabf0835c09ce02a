// Player collisions of the motion step: players on the ice push each other
// apart by mass, exchange velocity and bounce off the boards.
#pragma once

#include "lib/platform/math/vector.h"

#include <cstdint>

class CAIObject;
class CStateVisitor;
class CNetTrajectory;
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
// The box tests' pair cache through the whole-state walk: the pairs by the
// players' handles, in the cache's own order, with their ages; a load puts
// them back in that order.
void PCLD_DescribePairs(CStateVisitor* visitor, std::uint32_t mask);

// One edge of a convex outline in the ice plane: a point on it and its
// outward unit normal.
struct PCLD_Edge {
    CFVector3 point;
    CFVector3 normal;
};
constexpr int PCLD_NET_EDGES = 6;
constexpr int PCLD_NET_BACK = 5; // the edge behind the net
// The net's collision outline: six edges about its 16-point floor outline,
// in order the two right-hand back corner and side, the mouth, the left
// side and back corner, and the back.
void PCLD_NetEdges(const CNetTrajectory& net, PCLD_Edge edges[PCLD_NET_EDGES]);
// Every point lies on the outer side of the edge (or on it).
bool PCLD_AllOutside(const PCLD_Edge& edge, const CFVector3* points, int n);
// The smallest signed distance of the points from the edge (1e6 for none)
// and the index of the point that has it.
float PCLD_MinEdgeDistance(const PCLD_Edge& edge, const CFVector3* points, int* index, int n);
// The player's reach triangle against the net: true on contact, when he
// bounces off and is pushed out along the edge that last kept them apart.
bool PCLD_CollideNet(tCanSkate* actor, CAIObject* net);
// A skater crashing into a net at speed (his speed as he met it, before the
// bounce) may knock it off its moorings.
void PCLD_KnockNetOff(tCanSkate* actor, CAIObject* net, float speed);
