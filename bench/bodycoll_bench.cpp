// One tick of the puck's sweep against the body-collision sets of twelve
// posed skaters: the sweep against every set, the contacts resolved and the
// correction applied, as the puck step does each tick. Once with the poses
// unchanged since the last tick (the sets stay where they are) and once with
// every set placed anew from its pose. Divide by the 33.3 ms of a tick for
// the share of the tick it costs.
#include "animwrite/animwrite.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/physics/puckbody.h"
#include "gldwrite/gldwrite.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/geomlib/resolver.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace GEOMLIB;
constexpr int kSets = 12;

// Gives -1 for an unknown name. The constructor uses the result as an index without a check, so
// each name in its table must be one of PlayerBoneNames.
int BoneIndex(const char* name) {
    const auto& names = animwrite::PlayerBoneNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

// Holds everything both benchmarks share. The constructor's order matters: the memory pools come
// before the heap block, the skeleton before the parts made from it, the geometry library before
// the shapes, and the templates before the pool of sets.
struct Rink {
    Rink() {
        MATH_init();
        MEM_init();
        MEM_setuppools(0);
        CSkeleton::InitMaxBones(50);
        animwrite::SkeletonSpec spec = animwrite::PlayerSkeleton();
        const struct {
            const char* bone;
            float x, y, z;
        } at[] = {{"hips", 0, 40, 0},      {"lUpleg", -6, 30, 0}, {"lLoleg", -7, 16, 0},
                  {"lFoot", -8, 6, 0},     {"rUpleg", 6, 30, 0},  {"rLoleg", 7, 16, 0},
                  {"rFoot", 8, 6, 0},      {"lHand", -14, 45, 8}, {"rHand", 14, 45, 8},
                  {"neck", 0, 62, 0},      {"head", 0, 70, 0},    {"stick_rot", 14, 40, 10},
                  {"stickHeel", 30, 4, 20}};
        // Only the bones listed are moved; the others keep the translations PlayerSkeleton gave
        // them.
        for (const auto& a : at) {
            auto& t = spec.bones[std::size_t(BoneIndex(a.bone))].translation;
            t[0] = a.x;
            t[1] = a.y;
            t[2] = a.z;
        }
        const auto bytes = animwrite::WriteSkeleton(spec);
        // The written bytes are local to the constructor, so the skeleton is loaded from a heap
        // copy that outlives it.
        image = static_cast<std::uint8_t*>(HEAP_alloc("skeleton", std::int32_t(bytes.size()), 0));
        std::memcpy(image, bytes.data(), bytes.size());
        skeleton.Load(image, -1);
        ANIM_SetPlayerSkeleton(&skeleton); // the shape files' bone names
        PLAYERANIM_CreateParts(&skeleton, 41);
        GeomLib()->Init(&GamePoolAllocator(), CGeomLib::kGameContacts);
        PHYSICS_Init();

        using gldwrite::Cone;
        // Both radii are the same, so a limb does not taper. Its offset is half its length down
        // the y axis: a length of 14 gives -7.
        auto limb = [](const char* name, float length, float r) {
            return Cone(name, "MediumPadding", {0, -length / 2, 0}, {0, 1, 0}, length, r, r);
        };
        BodyTemplates t{};
        // The bone names and the cones are parallel lists of eleven, paired by position: "_lUpLeg"
        // goes with "lUpleg", and "_stomach" with "neck". An entry added to or taken from one list
        // needs the same change in the other.
        t.shape[0] = Load(gldwrite::Skeleton(
            "player-body",
            {"hips", "lUpleg", "lLoleg", "lFoot", "rUpleg", "rLoleg", "rFoot", "lHand", "rHand",
             "neck", "head"},
            {Cone("_chest", "HardPadding", {0, -10, 0}, {0, 1, 0}, 30, 10, 9),
             limb("_lUpLeg", 14, 5), limb("_lLoLeg", 12, 4),
             Cone("_lSkate", "Skate", {-6, 0, 0}, {1, 0, 0}, 12, 3, 3), limb("_rUpLeg", 14, 5),
             limb("_rLoLeg", 12, 4), Cone("_rSkate", "Skate", {-6, 0, 0}, {1, 0, 0}, 12, 3, 3),
             limb("_lLoArm", 10, 3), limb("_rLoArm", 10, 3), limb("_stomach", 8, 6),
             Cone("_helmet", "Helmet", {0, -3, 0}, {0, 1, 0}, 6, 6, 6)}));
        t.shape[1] = Load(gldwrite::Skeleton(
            "player-stick", {"stick_rot", "stickHeel"},
            {Cone("_stickShaft", "PStickShaft", {0, 0, 0}, {1, -2, 1}, 40, 1.5f, 1.5f),
             Cone("_stickBlade", "PStickBlade", {0, 0, 0}, {1, 0, 0}, 20, 2, 2)}));
        BODYCOLL_SetTemplates(t);
        BODYCOLL_CreatePool(&skeleton);
        CAnimPartArray* parts = PLAYERANIM_GetParts();
        // The skaters stand in two rows of six, 60 units apart in x and 120 between the rows in z.
        // Skater 7, for example, is at x = 60, z = 120.
        for (int i = 0; i < kSets; ++i) {
            sets[i] = BODYCOLL_Acquire(&skeleton, i, {1, 1, 1});
            CAnimPart* part = parts->GetItem(i);
            part->GetPose()[0].translation[0] = 60.0f * float(i % 6);
            part->GetPose()[0].translation[2] = 120.0f * float(i / 6);
            // The root translation was written straight into the pose, so the part has to be told
            // of it before UpdateFromPose places the set.
            part->MarkPoseChanged(true);
            sets[i]->UpdateFromPose();
        }
        puck = new CPuckBody;
    }
    // ANIM_SetPlayerSkeleton must have run first, as the shapes' bone names are resolved during
    // the load. The built bytes stay in images for the life of the rink.
    CGeomShape* Load(const gldwrite::Chunk& chunk) {
        images.push_back(gldwrite::Build(chunk));
        return GeomLib()->LoadShapes(images.back().data(), std::uint32_t(images.back().size()), 1,
                                     BODYCOLL_ResolveName);
    }
    // The puck steps 40 units into the first skater's body.
    void Tick() {
        // Without the reset, contacts from earlier ticks would still be there when this tick's are
        // resolved.
        GeomLib()->ResetContacts();
        // Setting both ends again makes each tick the same sweep, whatever correction the last one
        // applied. The first skater's root is at x = 0 and the next one's at x = 60, so the other
        // sets mostly add the cost of finding no hit.
        puck->SetPositions({-50, 30, 0}, {-10, 30, 0});
        for (CBodyCollision* set : sets)
            puck->CollideWithSet(set);
        puck->ResolveContacts(1, 0.5f);
        puck->ApplyCorrection();
    }
    std::uint8_t* image = nullptr;
    CSkeleton skeleton;
    std::vector<gldwrite::Bytes> images;
    CBodyCollision* sets[kSets] = {};
    CPuckBody* puck = nullptr;
};

// Built on the first call and then shared, so the global setup runs once for both benchmarks and
// outside their timed loops.
Rink& TheRink() {
    static Rink rink;
    return rink;
}

void PuckSweepPosesUnchanged(benchmark::State& state) {
    Rink& rink = TheRink();
    int hits = 0;
    for (auto _ : state) {
        rink.Tick();
        // The puck travels towards positive x, so a negative x velocity afterwards means it was
        // thrown back. The "bounced" counter is the share of such ticks, and 1 shows that the
        // sweep hit every time.
        hits += rink.puck->Current().velocity.x < 0.0f;
    }
    state.counters["bounced"] = double(hits) / double(state.iterations());
}
BENCHMARK(PuckSweepPosesUnchanged);

void PuckSweepPlacedAnew(benchmark::State& state) {
    Rink& rink = TheRink();
    int hits = 0;
    for (auto _ : state) {
        // The poses themselves are left alone; only each set's note of the pose it was placed from
        // is spoiled. The difference from PuckSweepPosesUnchanged is thus the cost of placing
        // twelve sets.
        for (CBodyCollision* set : rink.sets)
            set->poseCounter = INT_MIN; // as after a new pose: every set is placed again
        rink.Tick();
        hits += rink.puck->Current().velocity.x < 0.0f;
    }
    state.counters["bounced"] = double(hits) / double(state.iterations());
}
BENCHMARK(PuckSweepPlacedAnew);

} // namespace

BENCHMARK_MAIN();
