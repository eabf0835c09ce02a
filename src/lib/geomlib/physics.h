// The rigid-body world: clocks, three body lists stepped in islands with an
// impact-time search, contact resolution, and the pair cache that keeps
// per-pair records of the AI's box tests alive across ticks. The game adds no
// bodies, so a tick's stepping passes over empty lists; the tick counter, the
// pair cache and the body-contact registration are what the game uses.
#pragma once

#include "lib/platform/memory/arena.h"

#include <cstdint>

namespace GEOMLIB {
class CRigidBody;
}

// The pair data of the AI's box tests (one per cached pair).
struct BODYCOLL_BoxPair {
    float rotation[3][3]; // B's axes in A's frame
    float distance;       // see the kind
    float work[2];        // working words of the tests
    Addr32 boxA;          // key a: the arena address of box A
    Addr32 boxB;          // key b
    std::int32_t axis;    // cached separating axis, -1 none
    // 0 overlapping at the start, 1 centres crossed during the step, 2
    // overlapping at the end, 3 separated, 4 no axis cached yet.
    std::int32_t kind;
};

struct tPhysicsPair {
    tPhysicsPair* next;
    tPhysicsPair* prev;
    BODYCOLL_BoxPair pair;
    std::uint32_t stamp; // the tick that last used it
    std::uint32_t keyA;  // the caller's stable ids of box A and box B, never 0
    std::uint32_t keyB;
};

// The world's pair tables: a test answers 0 none, 1 penetration, 2 or 3
// contact, 4 contact needing the penetration response.
struct tContactPair;
using PhysicsPairTest = int (*)(GEOMLIB::CRigidBody* a, GEOMLIB::CRigidBody* b, tContactPair* pair);
using PhysicsPairResponse = void (*)(tContactPair* pair, int penetrating);

struct tContactPair {
    tContactPair* next;
    GEOMLIB::CRigidBody* a;
    GEOMLIB::CRigidBody* b;
    std::uint8_t inContact;  // touched in the last pass
    std::uint8_t mayResolve; // may resolve a penetration
    std::int32_t responses;
};

enum PhysicsList : int { PHYS_STATIC = 0, PHYS_SOLO = 1, PHYS_DYNAMIC = 2 };

inline constexpr int kPhysicsPairs = 200;
inline constexpr int kPhysicsBuckets = 101;

// Interval values published to the pair tests while an interval is evaluated.
struct PhysicsInterval {
    float length;
    float reciprocal;
    float t0Steps; // t0 / nominal step
    float t1Steps;
};

void PHYSICS_Init();
// x and y are ignored; dt is capped at 1/15 s.
void PHYSICS_Update(float x, float y, float dt);
void PHYSICS_Step(float dt);
void PHYSICS_Shutdown();
void PHYSICS_InitPairTables(int dimension);
void PHYSICS_RegisterPairTests();
void PHYSICS_SetPairTest(int typeA, int typeB, PhysicsPairTest test, PhysicsPairResponse response);

// The record of the pair (a, b) or (b, a), found by the caller's stable ids
// of the boxes: the buckets and which record a full cache gives up are match
// state, so they never follow where the boxes lie in memory. A new record
// starts cleared with the boxes' addresses, axis -1 and kind 4. Null for a
// key 0, or a box null or outside the arena. The caller stamps it with
// PHYSICS_GetTick().
tPhysicsPair* PHYSICS_GetPair(std::uint32_t keyA, Addr32 boxA, std::uint32_t keyB, Addr32 boxB);
tPhysicsPair* PHYSICS_FindPair(std::uint32_t keyA, std::uint32_t keyB);
// The cached records in the order the cache meets them (bucket by bucket,
// each from its head); at most capacity of them, the count returned.
int PHYSICS_ListPairs(const tPhysicsPair** out, int capacity);
// A new record put at the tail of its bucket: a cleared cache refilled in
// PHYSICS_ListPairs's order holds the records as listed. Null as for
// PHYSICS_GetPair, for a pair cached already, or with no free record.
tPhysicsPair* PHYSICS_AppendPair(std::uint32_t keyA, Addr32 boxA, std::uint32_t keyB, Addr32 boxB);
void PHYSICS_CullPairs();
void PHYSICS_ClearPairs();
void PHYSICS_ResetPairs();
std::uint32_t PHYSICS_GetTick();
// Puts the tick counter at a value (a restored world, and tests of the wrap).
void PHYSICS_SetTick(std::uint32_t tick);
int PHYSICS_GetPairCount(); // records in the buckets

// The world owns what it is given and deletes it at shutdown; false when the
// list cannot grow.
bool PHYSICS_AddBody(PhysicsList list, GEOMLIB::CRigidBody* body);
int PHYSICS_GetBodyCount(PhysicsList list);
float PHYSICS_GetNominalStep();
const PhysicsInterval& PHYSICS_GetInterval();
bool PHYSICS_IsReady();
