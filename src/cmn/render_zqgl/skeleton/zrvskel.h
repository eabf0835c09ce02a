// The skeleton every player of a match shares, a fixed table of bone probes
// (a bone per side and an optional offset) and a cache that keeps three bones
// of each actor's pose from one tick to answer the next tick's queries.
//
// The cache is filled at one fixed point of the tick (FEACTOR_FillPoses), for
// the actors whose pose the simulation asked for during the tick, never by a
// read itself: a scene, camera, replay or test that reads bones between ticks
// gets the tick's pose and changes nothing the next tick reads.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CSkeleton;

constexpr int kBoneProbes = 34;
constexpr int kPoseActors = 40;
constexpr int kMaxCachedBones = 64;

struct BoneProbe {
    std::int32_t bone[2]; // side 0, side 1
    std::int32_t hasOffset;
    CFVector4 offset;
};

struct PoseRecord {
    std::int32_t actor;
    std::uint8_t valid;  // the readable buffer holds last tick's pose
    std::uint8_t filled; // the write buffer was filled this tick
    std::uint8_t wanted; // the simulation asked for this pose during the tick
    CFMatrix4* readable;
    CFMatrix4* write;
};

// Loads the shared skeleton (null: "gamedata/skel.o") and registers it for the
// players; false, with a report naming the file, when it cannot be had.
bool InitZRVSkeletons(const char* file);
CSkeleton* SKELETON_Get();
const BoneProbe* SKELETON_GetProbe(int probe);
void SKELETON_Release();
void SKELETON_ReleaseAll();
int SKELETON_GetCachedBoneCount();

PoseRecord* FEACTOR_CreatePose(int actor);
void FEACTOR_FreePose(int actor);
int FEACTOR_GetLivePoses();
int FEACTOR_GetPeakPoses();
int FEACTOR_GetBonePositions(CFVector4* out, const int* probes, int count, int actor, int side);
bool FEACTOR_GetBonePosition(CFVector4* out, int probe, int actor, int side);
CFMatrix4* FEACTOR_GetKeyBoneMatrix(int column, int actor, int row);
// The world matrix of a skeleton bone in the actor's pose of this tick; null
// without a skeleton, a pose or such a bone.
const CFMatrix4* FEACTOR_GetBoneMatrix(int actor, int bone);
void FEACTOR_RoundVec3(CFVector4* v);
// Takes this tick's pose of each actor the simulation asked for into the
// cache and ends the tick's reads (once a tick; a second call keeps the
// first). The tick's end calls it.
void FEACTOR_FillPoses();
// The cache's tick state for the whole-state walk (a block of the visitor
// mask): which poses were asked for, taken and readable. A load takes the
// asked poses again from the restored figures, which give what they gave.
class CStateVisitor;
void FEACTOR_DescribePoseState(CStateVisitor* visitor, std::uint32_t mask);
// After a load: whether the actor had a pose record at the save; and the
// loaded image applied again, to records made since (their owners take them
// with their body sets).
bool FEACTOR_PoseImageHolds(int actor);
void FEACTOR_ApplyPoseImage();
// Makes the poses taken last tick readable and opens this tick's reads.
void FEACTOR_EndTick();
void FEACTOR_ResetPoses();
