/*
 * Steps rigid bodies through time and keeps a cache of records for pairs of keys. PHYSICS_Update
 * runs the bodies' preStep hooks, PHYSICS_Step, the postStep hooks and the culling of old pair
 * records. PHYSICS_Step groups dynamic bodies with overlapping bounds into islands and advances
 * each island on its own, together with all statics. When bodies penetrate, StepIsland cuts the
 * step short near the impact, responds and continues with the time left. All state sits in one
 * global, g, so PHYSICS_Init must run first and nothing here can be entered twice at once.
 */
#include "lib/geomlib/physics.h"

#include "lib/geomlib/bodytests.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/rigidbody.h"

#include <cstring>
#include <vector>

using GEOMLIB::CRigidBody;

namespace {

constexpr float kMaxDt = 1.0f / 15.0f;
// A remainder of time this small counts as used up; it ends both the sub-step loop and the impact
// search.
constexpr float kTimeEpsilon = 1e-5f;
// Label values for bodies that have no island yet. Both are negative, so they can't clash with
// island numbers, which start at 0.
constexpr int kUnvisited = -2;
constexpr int kQueued = -1;

struct Bucket {
    int count;
    tPhysicsPair* head;
    tPhysicsPair* tail;
};

struct Island {
    std::vector<CRigidBody*> bodies; // the statics first, then the dynamic bodies
    // Entries before start are statics and those from start up to end are the bodies that move.
    // Three statics and two dynamic bodies give start 3, count 2 and end 5.
    int start = 0;
    int count = 0;
    int end = 0;
};

// The module's whole state. t0 and t1 bound the current sub-step, measured from the start of the
// step. The island, neighbour, label and stack vectors are working storage, sized when a body is
// added and reused by each step.
struct World {
    bool ready = false;
    float t0 = 0.0f, t1 = 0.0f;
    float nominal = 1.0f / 60.0f;
    PhysicsInterval interval{};
    std::uint32_t tick = 0;
    std::vector<CRigidBody*> lists[3];
    int dimension = 0;
    // Square tables of dimension * dimension cells, with the row for the first type and the column
    // for the second.
    std::vector<PhysicsPairTest> tests;
    std::vector<PhysicsPairResponse> responses;
    std::uint8_t collisionDisabled = 0;
    std::vector<Island> islands;
    std::vector<std::vector<int>> neighbours;
    std::vector<int> labels;
    std::vector<int> stack;
    int stepping = 0;
    tContactPair* active = nullptr; // nothing creates contact pairs in the game
    tPhysicsPair pairs[kPhysicsPairs];
    Bucket buckets[kPhysicsBuckets];
    tPhysicsPair* freeList = nullptr;
};

World g;

void FreeAllPairs() {
    for (Bucket& b : g.buckets)
        b = {0, nullptr, nullptr};
    g.freeList = nullptr;
    // Runs backwards so that the free list starts at pairs[0] and goes up from there.
    for (int i = kPhysicsPairs - 1; i >= 0; --i) {
        g.pairs[i].prev = nullptr;
        g.pairs[i].next = g.freeList;
        g.freeList = &g.pairs[i];
    }
}

void Unlink(Bucket& b, tPhysicsPair* p) {
    if (p->prev)
        p->prev->next = p->next;
    else
        b.head = p->next;
    if (p->next)
        p->next->prev = p->prev;
    else
        b.tail = p->prev;
    --b.count;
    p->next = p->prev = nullptr;
}

// New records go to the head; a refill from a listed order goes to the tail.
void Link(Bucket& b, tPhysicsPair* p, bool atTail) {
    if (atTail) {
        p->next = nullptr;
        p->prev = b.tail;
        if (b.tail)
            b.tail->next = p;
        else
            b.head = p;
        b.tail = p;
    } else {
        p->prev = nullptr;
        p->next = b.head;
        if (b.head)
            b.head->prev = p;
        else
            b.tail = p;
        b.head = p;
    }
    ++b.count;
}

// A box address is accepted only when it is non-zero and its memory in the arena is committed.
bool KnownBox(Addr32 a) {
    return a != 0 && ARENA_base() && ARENA_committed(ARENA_toptr(a), 1);
}

// The sum is the same for both key orders, so a pair and its reverse share a bucket, which
// FindPair relies on.
int BucketOf(std::uint32_t keyA, std::uint32_t keyB) {
    return int((keyA + keyB) % kPhysicsBuckets);
}

// Resets a record that may have held another pair. The links are left alone, because Link sets
// them next.
void Fresh(tPhysicsPair* p, std::uint32_t keyA, Addr32 boxA, std::uint32_t keyB, Addr32 boxB) {
    std::memset(&p->pair, 0, sizeof p->pair);
    p->pair.boxA = boxA;
    p->pair.boxB = boxB;
    p->pair.axis = -1;
    p->pair.kind = 4;
    p->stamp = g.tick;
    p->keyA = keyA;
    p->keyB = keyB;
}

// The record unused for longest; ties go to bucket order.
tPhysicsPair* Oldest(int* bucket) {
    tPhysicsPair* best = nullptr;
    std::uint32_t bestAge = 0;
    for (int i = 0; i < kPhysicsBuckets; ++i)
        for (tPhysicsPair* p = g.buckets[i].head; p; p = p->next) {
            // Unsigned subtraction gives the right age even after the tick counter wraps. The
            // strict comparison below keeps the first of several equally old records.
            const std::uint32_t age = g.tick - p->stamp;
            if (!best || age > bestAge) {
                best = p;
                bestAge = age;
                *bucket = i;
            }
        }
    return best;
}

// Gives the tests the current sub-step, both as a length and as positions in units of the nominal
// step: with a nominal step of 0.02 and t1 at 0.01, t1Steps is 0.5. An empty interval gets
// reciprocal 0 instead of a division by zero.
void Publish() {
    const float length = g.t1 - g.t0;
    g.interval.length = length;
    g.interval.reciprocal = length != 0.0f ? 1.0f / length : 0.0f;
    g.interval.t0Steps = g.t0 / g.nominal;
    g.interval.t1Steps = g.t1 / g.nominal;
}

// Puts the lower shape type first, so types 3 and 1 both ways read cell 1 * n + 3. An unknown type
// or an empty cell counts as no contact. A result of 1 means penetration; a null pair asks only
// for that result.
int TestPair(CRigidBody* a, CRigidBody* b, tContactPair* pair) {
    if (a->shapeType > b->shapeType) {
        CRigidBody* t = a;
        a = b;
        b = t;
    }
    const int n = g.dimension;
    if (a->shapeType < 0 || b->shapeType < 0 || a->shapeType >= n || b->shapeType >= n)
        return 0;
    PhysicsPairTest test = g.tests[std::size_t(a->shapeType * n + b->shapeType)];
    return test ? test(a, b, pair) : 0;
}

void Respond(tContactPair* pair, int penetrating) {
    const int n = g.dimension;
    int ta = pair->a->shapeType, tb = pair->b->shapeType;
    if (ta > tb) {
        const int t = ta;
        ta = tb;
        tb = t;
    }
    if (ta < 0 || tb >= n)
        return;
    if (PhysicsPairResponse r = g.responses[std::size_t(ta * n + tb)])
        r(pair, penetrating);
}

// Visits the moving part of the island only; statics are neither advanced nor committed.
template <class F> void EachDynamic(const Island& island, F f) {
    for (int i = island.start; i < island.end; ++i)
        f(island.bodies[std::size_t(i)]);
}

int AnyPenetration(const Island& island) {
    if (g.collisionDisabled)
        return 0;
    int result = 0;
    for (int i = 0; i < island.end; ++i)
        for (int j = i + 1; j < island.end; ++j)
            if (TestPair(island.bodies[std::size_t(i)], island.bodies[std::size_t(j)], nullptr) ==
                1)
                result = 1;
    return result;
}

// Splits the active list into pairs already in contact and the rest, keeping the order within each
// part, then joins them. CheckContacts stops at the first penetration, so testing the touching
// pairs first can end it sooner.
void OrderPairs() {
    tContactPair* touching = nullptr;
    tContactPair** touchingEnd = &touching;
    tContactPair* rest = nullptr;
    tContactPair** restEnd = &rest;
    for (tContactPair* p = g.active; p;) {
        tContactPair* next = p->next;
        p->next = nullptr;
        if (p->inContact == 1) {
            *touchingEnd = p;
            touchingEnd = &p->next;
        } else {
            *restEnd = p;
            restEnd = &p->next;
        }
        p = next;
    }
    *touchingEnd = rest;
    g.active = touching;
}

// Returns 1 as soon as a pair penetrates; otherwise the last non-zero result, or 0 when no pair
// reports anything.
int CheckContacts() {
    OrderPairs();
    int last = 0;
    for (tContactPair* p = g.active; p; p = p->next) {
        const int r = TestPair(p->a, p->b, p);
        if (r != 0)
            last = r;
        if (r == 1)
            break;
    }
    return last;
}

// Works out where the bodies would be after dt. The result stands only once CommitAll swaps it in,
// so a caller may try again with a shorter dt.
void AdvanceAll(const Island& island, float dt) {
    EachDynamic(island, [dt](CRigidBody* b) { b->Advance(dt); });
    Publish();
}

void CommitAll(const Island& island) {
    EachDynamic(island, [](CRigidBody* b) { b->SwapNext(); });
}

// Halves the interval to close in on the first contact. From 0 to 0.016 it tries 0.008; on
// penetration it tries 0.004, and when clear it commits 0.008 and tries 0.012. Returns 1 only if
// it stops on result 2 or 3. The iteration count belongs to the caller and carries over between
// calls within one step, so the cap covers them together.
int FindImpactTime(const Island& island, int& iterations, int cap) {
    float upper = g.t1;
    int state = 1;
    do {
        if (state == 1) {
            upper = g.t1;
            g.t1 = g.t0 + (upper - g.t0) / 2;
        } else {
            CommitAll(island);
            g.t0 = g.t1;
            g.t1 = g.t0 + (upper - g.t0) / 2;
        }
        AdvanceAll(island, g.t1 - g.t0);
        state = CheckContacts();
        ++iterations;
        if (state != 0 && state != 1)
            break;
    } while (g.t1 - g.t0 > kTimeEpsilon && iterations < cap);
    return state == 2 || state == 3 ? 1 : 0;
}

// Fallback once the search has failed: walks forward in steps of 0.001 until a pair reports
// something or the old t1 is reached. The last advance is left uncommitted, because StepIsland
// commits it after resolving.
void CreepToContact(const Island& island) {
    const float target = g.t1;
    g.t1 = g.t0;
    for (;;) {
        g.t0 = g.t1;
        g.t1 = g.t0 + 0.001f < target ? g.t0 + 0.001f : target;
        AdvanceAll(island, g.t1 - g.t0);
        if (CheckContacts() != 0 || !(target > g.t1))
            break;
        CommitAll(island);
    }
}

// Goes over the pairs up to ten times, since answering one penetration can push bodies into
// another. Only a penetration that was answered asks for another pass; results 2, 3 and 4 are
// answered without one. Returns false if the tenth pass still had to push bodies apart.
bool ResolveContacts() {
    bool settled = false;
    for (int pass = 0; pass < 10 && !settled; ++pass) {
        settled = true;
        for (tContactPair* p = g.active; p; p = p->next) {
            p->inContact = 0;
            const int r = TestPair(p->a, p->b, p);
            if (r == 1) {
                if (p->mayResolve) {
                    Respond(p, 1);
                    ++p->responses;
                    settled = false;
                }
            } else if (r == 2 || r == 3) {
                Respond(p, 0);
                ++p->responses;
            } else if (r == 4) {
                Respond(p, 1);
                ++p->responses;
            }
        }
    }
    g.active = nullptr; // the pairs go back to their pool
    return settled;
}

// Each round tries to cover all the time left. If that leads to penetration, t1 is pulled back,
// contacts are resolved there, and the next round runs from t1 to dt. The first failed search
// makes later rounds creep instead. A dt at or below the epsilon returns at once, before Publish
// can divide by a nominal step of zero.
void StepIsland(const Island& island, float dt) {
    if (dt <= kTimeEpsilon)
        return;
    g.t0 = 0.0f;
    g.t1 = dt;
    bool searchFailed = false;
    int iterations = 0;
    do {
        AdvanceAll(island, g.t1 - g.t0);
        if (AnyPenetration(island) == 1) {
            if (searchFailed)
                CreepToContact(island);
            else if (FindImpactTime(island, iterations, 35) == 0)
                searchFailed = true;
        }
        // The marks are cleared before resolving, so any set afterwards belong to this sub-step.
        EachDynamic(island, [](CRigidBody* b) { b->touched = 0; });
        ResolveContacts();
        CommitAll(island);
        g.t0 = g.t1;
        g.t1 = dt;
    } while (dt - g.t0 > kTimeEpsilon);
}

void FillStatics(Island& island) {
    island.bodies.clear();
    for (CRigidBody* s : g.lists[PHYS_STATIC])
        island.bodies.push_back(s);
    island.start = int(island.bodies.size());
    island.count = 0;
    island.end = island.start;
}

// Sizes the working storage so that PHYSICS_Step can index labels and neighbours without checks.
// The extra island guarantees one for solo bodies even when there are no dynamic ones, and the
// extra body slot leaves room for the solo body after the statics.
void ReserveStorage() {
    const std::size_t dyn = g.lists[PHYS_DYNAMIC].size();
    const std::size_t all = g.lists[PHYS_STATIC].size() + dyn + 1;
    if (g.islands.size() < dyn + 1)
        g.islands.resize(dyn + 1);
    for (Island& i : g.islands)
        i.bodies.reserve(all);
    g.neighbours.resize(dyn);
    for (auto& n : g.neighbours)
        n.reserve(dyn);
    g.labels.resize(dyn);
    g.stack.reserve(dyn);
}

// Labels everything reachable from start, using an explicit stack instead of recursion. Marking a
// body as queued when it is pushed keeps it from being pushed twice, so the stack never outgrows
// the number of dynamic bodies.
void FloodFill(int start, int label) {
    g.stack.clear();
    g.stack.push_back(start);
    g.labels[std::size_t(start)] = kQueued;
    while (!g.stack.empty()) {
        const int node = g.stack.back();
        g.stack.pop_back();
        g.labels[std::size_t(node)] = label;
        for (int other : g.neighbours[std::size_t(node)])
            if (g.labels[std::size_t(other)] == kUnvisited) {
                g.labels[std::size_t(other)] = kQueued;
                g.stack.push_back(other);
            }
    }
}

} // namespace

void PHYSICS_Init() {
    g.t0 = 0.0f;
    g.t1 = 1.0f / 60.0f;
    g.nominal = 1.0f / 60.0f;
    for (auto& list : g.lists) {
        list.clear();
        list.reserve(1);
    }
    g.islands.clear();
    g.neighbours.clear();
    g.labels.clear();
    g.stack.clear();
    g.active = nullptr;
    g.tick = 0;
    FreeAllPairs();
    // One row and column: until the tables are made larger, only pairs of shape type 0 can have a
    // test.
    PHYSICS_InitPairTables(1);
    PHYSICS_RegisterPairTests();
    g.ready = true;
}

// Drops every registered test and response, so PHYSICS_SetPairTest calls must follow it.
void PHYSICS_InitPairTables(int dimension) {
    if (dimension < 1)
        dimension = 1;
    g.dimension = dimension;
    g.tests.assign(std::size_t(dimension * dimension), nullptr);
    g.responses.assign(std::size_t(dimension * dimension), nullptr);
    g.collisionDisabled = 0;
}

// Writes exactly the cell given. TestPair and Respond look up the lower type first, so pass typeA
// no greater than typeB.
void PHYSICS_SetPairTest(int typeA, int typeB, PhysicsPairTest test, PhysicsPairResponse response) {
    if (typeA < 0 || typeB < 0 || typeA >= g.dimension || typeB >= g.dimension)
        return;
    g.tests[std::size_t(typeA * g.dimension + typeB)] = test;
    g.responses[std::size_t(typeA * g.dimension + typeB)] = response;
}

// Fills the collision library's body table, not g.tests. CGeomLib::Init clears that table, so it
// has to run before this.
void PHYSICS_RegisterPairTests() {
    using namespace GEOMLIB;
    if (!GeomLib())
        return;
    auto reg = [](int a, int b, BodyTest t) { CGeomLib::RegisterBodyTest(a, b, t); };
    reg(4, 6, BodySphereMesh);
    reg(6, 4, BodyMeshSphere);
    reg(8, 8, BodySphereMeshes);
    reg(8, 6, BodySphereMeshMesh);
    reg(6, 8, BodyMeshSphereMesh);
    reg(3, 3, BodyNoContact);
    reg(4, 3, BodySphereBox);
    reg(3, 4, BodyBoxSphere);
    reg(4, 5, BodySphereCone);
    reg(5, 4, BodySwapped<BodySphereCone>);
    reg(1, 3, BodyRayBox);
    reg(3, 1, BodySwapped<BodyRayBox>);
    reg(1, 5, BodyRayCone);
    reg(5, 1, BodySwapped<BodyRayCone>);
    reg(1, 6, BodyRayMesh);
    reg(6, 1, BodySwapped<BodyRayMesh>);
    for (int x : {0, 1, 2, 3, 5, 6, 9})
        reg(7, x, BodySphereGroupAny);
    reg(7, 8, BodyGroupSphereMesh);
    reg(7, 4, BodyNoContact);
    reg(7, 7, BodySphereGroups);
    for (int x : {0, 1, 2, 3, 5, 6, 7, 9})
        reg(x, 7, BodyAnySphereGroup);
    reg(8, 7, BodySphereMeshGroup);
    reg(4, 7, BodyNoContact);
    // The second loop stops at type 9, so a group against a group keeps BodyGroupAny.
    for (int x = 0; x <= 10; ++x)
        reg(10, x, BodyGroupAny);
    for (int x = 0; x <= 9; ++x)
        reg(x, 10, BodyAnyGroup);
    for (int x = 0; x <= 10; ++x)
        reg(11, x, BodySkeletonAny);
    for (int x = 0; x <= 11; ++x)
        reg(x, 11, BodyAnySkeleton);
}

void PHYSICS_Update(float, float, float dt) {
    // A long frame is shortened, so the simulation slows down instead of taking one big step: 0.1
    // s becomes about 0.067 s.
    if (dt > kMaxDt)
        dt = kMaxDt;
    // Counted before the hooks run, so pair records they create carry this step's stamp.
    ++g.tick;
    g.nominal = dt;
    for (int l : {PHYS_DYNAMIC, PHYS_SOLO, PHYS_STATIC})
        for (CRigidBody* b : g.lists[l])
            if (b->preStep)
                b->preStep(b, dt);
    PHYSICS_Step(dt);
    for (int l : {PHYS_DYNAMIC, PHYS_SOLO, PHYS_STATIC})
        for (CRigidBody* b : g.lists[l])
            if (b->postStep)
                b->postStep(b);
    PHYSICS_CullPairs();
}

void PHYSICS_Step(float dt) {
    std::vector<CRigidBody*>& dyn = g.lists[PHYS_DYNAMIC];
    const int n = int(dyn.size());
    for (int i = 0; i < n; ++i) {
        CRigidBody* b = dyn[std::size_t(i)];
        b->previousIsland = b->island;
        b->UpdateBounds();
        g.labels[std::size_t(i)] = kUnvisited;
        g.neighbours[std::size_t(i)].clear();
    }
    // Compares squared distances to avoid a square root. Radii 1 and 2 with centres 3 apart give 9
    // >= 9, so bodies that just touch are neighbours. Statics take no part, so two bodies resting
    // on the same floor stay in separate islands.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const CRigidBody* a = dyn[std::size_t(i)];
            const CRigidBody* b = dyn[std::size_t(j)];
            const float dx = a->boundCentre.x - b->boundCentre.x;
            const float dy = a->boundCentre.y - b->boundCentre.y;
            const float dz = a->boundCentre.z - b->boundCentre.z;
            const float r = a->boundRadius + b->boundRadius;
            if (r * r >= dx * dx + dy * dy + dz * dz) {
                g.neighbours[std::size_t(i)].push_back(j);
                g.neighbours[std::size_t(j)].push_back(i);
            }
        }
    int islands = 0;
    // Islands are numbered by their lowest body index, so the same list order and bounds give the
    // same numbering.
    for (int i = 0; i < n; ++i)
        if (g.labels[std::size_t(i)] == kUnvisited)
            FloodFill(i, islands++);
    for (int i = 0; i < n; ++i)
        dyn[std::size_t(i)]->island = g.labels[std::size_t(i)];
    // Statics must go in before the dynamic bodies, because start is taken from the list's size at
    // that point.
    for (int k = 0; k < islands; ++k)
        FillStatics(g.islands[std::size_t(k)]);
    for (int i = 0; i < n; ++i) {
        Island& island = g.islands[std::size_t(g.labels[std::size_t(i)])];
        island.bodies.push_back(dyn[std::size_t(i)]);
        ++island.count;
    }
    for (int k = 0; k < islands; ++k) {
        Island& island = g.islands[std::size_t(k)];
        if (island.count == 0)
            continue;
        g.stepping = k;
        island.end = island.start + island.count;
        StepIsland(island, dt);
    }
    // Each solo body moves against the statics alone and never meets dynamic or other solo bodies.
    // Island 0 is overwritten for this, so the dynamic islands must be finished first.
    for (CRigidBody* solo : g.lists[PHYS_SOLO]) {
        if (g.islands.empty())
            break;
        Island& island = g.islands[0];
        FillStatics(island);
        island.bodies.push_back(solo);
        island.count = 1;
        island.end = island.start + 1;
        g.stepping = 0;
        StepIsland(island, dt);
    }
}

void PHYSICS_Shutdown() {
    // The lists own their bodies and delete them here, so callers must drop their pointers before
    // shutdown.
    for (auto& list : g.lists) {
        for (CRigidBody* b : list)
            delete b;
        list.clear();
        list.shrink_to_fit();
    }
    g.islands.clear();
    g.islands.shrink_to_fit();
    g.neighbours.clear();
    g.neighbours.shrink_to_fit();
    PHYSICS_ClearPairs();
    g.tests.clear();
    g.tests.shrink_to_fit();
    g.responses.clear();
    g.responses.shrink_to_fit();
    g.dimension = 0;
    g.ready = false;
}

// Takes ownership when it returns true; on false the body still belongs to the caller. Add a body
// only once, since shutdown deletes each entry.
bool PHYSICS_AddBody(PhysicsList list, CRigidBody* body) {
    if (!body || list < PHYS_STATIC || list > PHYS_DYNAMIC)
        return false;
    g.lists[list].push_back(body);
    ReserveStorage();
    return true;
}

int PHYSICS_GetBodyCount(PhysicsList list) {
    return list >= PHYS_STATIC && list <= PHYS_DYNAMIC ? int(g.lists[list].size()) : 0;
}

tPhysicsPair* PHYSICS_FindPair(std::uint32_t keyA, std::uint32_t keyB) {
    const Bucket& bucket = g.buckets[BucketOf(keyA, keyB)];
    for (tPhysicsPair* p = bucket.head; p; p = p->next)
        if ((p->keyA == keyA && p->keyB == keyB) || (p->keyA == keyB && p->keyB == keyA))
            return p;
    return nullptr;
}

// Finds the record for two keys in either order, or makes one. A found record keeps its old boxes
// and stamp, so a caller that still needs it must renew the stamp or the cull will take it. When
// the pool is used up, the oldest record is taken over, so pointers held from earlier ticks may
// come to describe another pair.
tPhysicsPair* PHYSICS_GetPair(std::uint32_t keyA, Addr32 boxA, std::uint32_t keyB, Addr32 boxB) {
    if (keyA == 0 || keyB == 0 || !KnownBox(boxA) || !KnownBox(boxB))
        return nullptr;
    if (tPhysicsPair* found = PHYSICS_FindPair(keyA, keyB))
        return found;
    tPhysicsPair* p = g.freeList;
    if (p) {
        g.freeList = p->next;
    } else {
        int from = 0;
        p = Oldest(&from);
        if (!p)
            return nullptr;
        Unlink(g.buckets[from], p);
    }
    Fresh(p, keyA, boxA, keyB, boxB);
    Link(g.buckets[BucketOf(keyA, keyB)], p, false);
    return p;
}

// Unlike PHYSICS_GetPair, this never evicts and refuses a pair already present. Adding at the tail
// means that records fed in the order PHYSICS_ListPairs gave them keep their order within each
// bucket.
tPhysicsPair* PHYSICS_AppendPair(std::uint32_t keyA, Addr32 boxA, std::uint32_t keyB, Addr32 boxB) {
    if (keyA == 0 || keyB == 0 || !KnownBox(boxA) || !KnownBox(boxB) || !g.freeList ||
        PHYSICS_FindPair(keyA, keyB))
        return nullptr;
    tPhysicsPair* p = g.freeList;
    g.freeList = p->next;
    Fresh(p, keyA, boxA, keyB, boxB);
    Link(g.buckets[BucketOf(keyA, keyB)], p, true);
    return p;
}

int PHYSICS_ListPairs(const tPhysicsPair** out, int capacity) {
    int n = 0;
    for (const Bucket& bucket : g.buckets)
        for (const tPhysicsPair* p = bucket.head; p && n < capacity; p = p->next)
            out[n++] = p;
    return n;
}

void PHYSICS_CullPairs() {
    const std::uint32_t limit = g.tick - 2;
    for (Bucket& bucket : g.buckets)
        for (tPhysicsPair* p = bucket.head; p;) {
            // Saved first, because freeing the record reuses its next link for the free list.
            tPhysicsPair* next = p->next;
            // At tick 10 the limit is 8: a record stamped 7 is freed and one stamped 8 stays.
            if (p->stamp < limit) {
                Unlink(bucket, p);
                p->next = g.freeList;
                g.freeList = p;
            }
            p = next;
        }
}

void PHYSICS_ClearPairs() {
    // The pool's own order, whatever the cache held: a restore meets the
    // same free list on every machine.
    FreeAllPairs();
}

void PHYSICS_ResetPairs() {
    PHYSICS_ClearPairs();
}

std::uint32_t PHYSICS_GetTick() {
    return g.tick;
}

void PHYSICS_SetTick(std::uint32_t tick) {
    g.tick = tick;
}

int PHYSICS_GetPairCount() {
    int n = 0;
    for (const Bucket& b : g.buckets)
        n += b.count;
    return n;
}

float PHYSICS_GetNominalStep() {
    return g.nominal;
}

const PhysicsInterval& PHYSICS_GetInterval() {
    return g.interval;
}

bool PHYSICS_IsReady() {
    return g.ready;
}
