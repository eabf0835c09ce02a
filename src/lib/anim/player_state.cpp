// The main request set's live state for the whole-state walk: the controller
// pool (chains, free list, clocks and the animations each one plays), the
// requests with their heads, and the figures' poses and matrices. Pointers
// are written as indices and numbers; a load makes each controller's
// animation instances again from the player bank row it plays.
#include "lib/anim/player_request.h"

#include "lib/anim/anim_part.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/core/print.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/zqgl/anim/memory_manager.h"

#include <cstring>
#include <vector>

namespace {

// Clocks by code: 0 none, 1 the pool's clock A, 2 its clock B.
std::int32_t ClockCode(const CAnimCtrlArray* pool, const CTimeSource* clock) {
    if (!clock)
        return 0;
    if (clock == pool->clockA)
        return 1;
    if (clock == pool->clockB)
        return 2;
    PRINT(PRINT_ALERT, "PLAYERANIM_DescribeState - a clock that is not the pool's\n");
    return 0;
}
CTimeSource* ClockOf(const CAnimCtrlArray* pool, std::int32_t code) {
    return code == 1 ? pool->clockA : code == 2 ? pool->clockB : nullptr;
}

// A bank row by index; -1 for none, -2 for a list that is not a bank row.
std::int32_t RowCode(const void* const* list, const void* const* single) {
    if (!list || list == single)
        return -1;
    const int row = PLAYERBANK_IndexOfVector(list);
    if (row < 0)
        PRINT(PRINT_ALERT, "PLAYERANIM_DescribeState - a list that is no player bank row\n");
    return row < 0 ? -2 : row;
}

std::int32_t IndexOf(const CAnimCtrlArray* pool, const CAnimCtrl* ctrl) {
    if (!ctrl)
        return -1;
    for (int i = 0; i < pool->count; ++i)
        if (pool->items[i] == ctrl)
            return i;
    return -1;
}
CAnimCtrl* CtrlOf(const CAnimCtrlArray* pool, std::int32_t index) {
    return index >= 0 && index < pool->count ? pool->items[index] : nullptr;
}

struct PoolImage {
    std::int32_t freeCount, lowestFree, freeHead, freeTail;
    std::uint32_t linkWords[2];
};

struct CtrlImage {
    std::uint32_t unused, flags, tag, tag2;
    std::int32_t callback, next, prev, request, row, count, clockA, clockB;
    std::int32_t startTick, blendStart, blendEnd;
    std::uint8_t inUse, instance, motion, events;
    float currentFrame, lastFrame, rate, frameCount, outputFrame, blendLength;
    float lastMotion[3], velocity[3];
    float facing, direction, speed, facingChange, directionChange, relativeDirection, previousTime;
};

struct LookImage {
    float localPoint[4], rotation[4], target[3];
    std::int32_t headBone, neckBone, mode, hasPart;
    float yaw, pitch, dt, lastTime, headScale, weight;
    std::uint8_t bigHead, reset, snap, pad;
};

struct RequestImage {
    std::uint32_t unused, tag, tag2, flags, lastPoseHash, bufferHash, playSerial, lastTickSerial;
    std::int32_t row, count, callback, clockA, clockB, active;
    float startFrame, rate, partScale, blendFrames, lastTickFrame;
    std::uint8_t reported, haveTickFrame, bufferValid, tickValid;
    LookImage look;
};

struct PartImage {
    float uniformScale, rowScale, sampleTime, matrixTime;
    std::int32_t poseCounter, mode;
    std::uint32_t flags;
    std::uint8_t gripEnable, gripLatch, corrected, pad;
    std::uint8_t footBytes[2], pad2[2];
    PlayerFootRecord feet[2];
};

// A figure's display trajectory from its position to its flags: the
// simulation poses through it (its rotation and output matrix).
std::uint8_t* TrajectoryBytes(CTrajectory* t) {
    return reinterpret_cast<std::uint8_t*>(&t->p);
}
std::size_t TrajectorySize(CTrajectory* t) {
    return std::size_t(reinterpret_cast<std::uint8_t*>(&t->changed) + 1 - TrajectoryBytes(t));
}

} // namespace

// Reads and writes the private state of the classes it walks.
struct PlayerAnimState {
    static void Save(const CPlayerAnimCtrl& c, const CAnimCtrlArray& pool, CtrlImage& i);
    static void Load(CPlayerAnimCtrl& c, const CAnimCtrlArray& pool, const CtrlImage& i,
                     CPlayerRequestManager& manager);
    static void Save(const CPlayerAnimRequest& r, const CAnimCtrlArray& pool, RequestImage& i);
    static void Load(CPlayerAnimRequest& r, const CAnimCtrlArray& pool, const RequestImage& i);
    static void Save(const CPlayerAnimPart& p, PartImage& i, std::uint8_t* bones);
    static void Load(CPlayerAnimPart& p, const PartImage& i, const std::uint8_t* bones);
};

void PlayerAnimState::Save(const CPlayerAnimCtrl& c, const CAnimCtrlArray& pool, CtrlImage& i) {
    i.unused = c.unused;
    i.flags = c.flags;
    i.tag = c.tag;
    i.tag2 = c.tag2;
    i.callback = ANIM_CallbackNumber(c.callback);
    i.next = IndexOf(&pool, c.next);
    i.prev = IndexOf(&pool, c.prev);
    i.request = c.request ? c.request->index : -1;
    i.row = RowCode(c.playedList, c.request ? &c.request->single : nullptr);
    i.count = c.playedCount;
    i.clockA = ClockCode(&pool, c.clockA);
    i.clockB = ClockCode(&pool, c.clockB);
    i.startTick = c.startTick;
    i.blendStart = c.blendStart;
    i.blendEnd = c.blendEnd;
    i.inUse = c.inUse;
    i.instance = c.instance != nullptr;
    i.motion = c.motion != nullptr;
    i.events = c.events != nullptr;
    i.currentFrame = c.currentFrame;
    i.lastFrame = c.lastFrame;
    i.rate = c.rate;
    i.frameCount = c.frameCount;
    i.outputFrame = c.outputFrame;
    i.blendLength = c.blendLength;
    std::memcpy(i.lastMotion, c.lastMotion, sizeof i.lastMotion);
    std::memcpy(i.velocity, c.velocity, sizeof i.velocity);
    i.facing = c.facing;
    i.direction = c.direction;
    i.speed = c.speed;
    i.facingChange = c.facingChange;
    i.directionChange = c.directionChange;
    i.relativeDirection = c.relativeDirection;
    i.previousTime = c.previousTime;
}

void PlayerAnimState::Load(CPlayerAnimCtrl& c, const CAnimCtrlArray& pool, const CtrlImage& i,
                           CPlayerRequestManager& manager) {
    // The instances of the abandoned timeline go; the saved ones are made
    // again from the rows they played.
    c.Release();
    c.unused = i.unused;
    c.flags = i.flags;
    c.tag = i.tag;
    c.tag2 = i.tag2;
    c.callback = ANIM_CallbackOfNumber(i.callback);
    c.next = CtrlOf(&pool, i.next);
    c.prev = CtrlOf(&pool, i.prev);
    c.request = manager.GetRequest(i.request);
    c.playedList = i.row >= 0 ? PLAYERBANK_GetAnimVector(i.row) : nullptr;
    c.playedCount = i.count;
    c.clockA = ClockOf(&pool, i.clockA);
    c.clockB = ClockOf(&pool, i.clockB);
    c.startTick = i.startTick;
    c.blendStart = i.blendStart;
    c.blendEnd = i.blendEnd;
    c.inUse = i.inUse;
    c.currentFrame = i.currentFrame;
    c.lastFrame = i.lastFrame;
    c.rate = i.rate;
    c.frameCount = i.frameCount;
    c.outputFrame = i.outputFrame;
    c.blendLength = i.blendLength;
    std::memcpy(c.lastMotion, i.lastMotion, sizeof i.lastMotion);
    std::memcpy(c.velocity, i.velocity, sizeof i.velocity);
    c.facing = i.facing;
    c.direction = i.direction;
    c.speed = i.speed;
    c.facingChange = i.facingChange;
    c.directionChange = i.directionChange;
    c.relativeDirection = i.relativeDirection;
    c.previousTime = i.previousTime;
    ZQGLAnim::MemoryManager* channels = ZQGLAnim::GetMemoryManager();
    const void* const* list = c.playedList;
    const auto make = [&](bool wanted, int slot) -> ZQGLAnim::Channel* {
        if (!wanted || !channels || !list || slot >= c.playedCount || !list[slot])
            return nullptr;
        return channels->CreateChannel(list[slot]);
    };
    c.instance = make(i.instance, 0);
    c.motion = make(i.motion, 1);
    c.events = make(i.events, 2);
}

void PlayerAnimState::Save(const CPlayerAnimRequest& r, const CAnimCtrlArray& pool,
                           RequestImage& i) {
    i.unused = r.unused;
    i.tag = r.tag;
    i.tag2 = r.tag2;
    i.flags = r.flags;
    i.lastPoseHash = r.lastPoseHash;
    i.bufferHash = r.bufferHash_;
    i.playSerial = r.playSerial_;
    i.lastTickSerial = r.lastTickSerial_;
    i.row = RowCode(r.list, &r.single);
    i.count = r.count;
    i.callback = ANIM_CallbackNumber(r.callback);
    i.clockA = ClockCode(&pool, r.clockA);
    i.clockB = ClockCode(&pool, r.clockB);
    i.active = IndexOf(&pool, r.active);
    i.startFrame = r.startFrame;
    i.rate = r.rate;
    i.partScale = r.partScale;
    i.blendFrames = r.blendFrames;
    i.lastTickFrame = r.lastTickFrame_;
    i.reported = r.reported_;
    i.haveTickFrame = r.haveTickFrame_;
    i.bufferValid = r.bufferValid_;
    i.tickValid = r.tickValid_;
    const CPlayerLookAt& l = r.lookAt;
    LookImage& o = i.look;
    std::memcpy(o.localPoint, l.localPoint, sizeof o.localPoint);
    o.rotation[0] = l.rotation.x;
    o.rotation[1] = l.rotation.y;
    o.rotation[2] = l.rotation.z;
    o.rotation[3] = l.rotation.w;
    std::memcpy(o.target, l.target, sizeof o.target);
    o.headBone = l.headBone;
    o.neckBone = l.neckBone;
    o.mode = l.mode;
    o.hasPart = l.part != nullptr;
    o.yaw = l.yaw;
    o.pitch = l.pitch;
    o.dt = l.dt;
    o.lastTime = l.lastTime;
    o.headScale = l.headScale;
    o.weight = l.weight;
    o.bigHead = l.bigHead;
    o.reset = l.reset;
    o.snap = l.snap;
}

void PlayerAnimState::Load(CPlayerAnimRequest& r, const CAnimCtrlArray& pool,
                           const RequestImage& i) {
    r.unused = i.unused;
    r.tag = i.tag;
    r.tag2 = i.tag2;
    r.flags = i.flags;
    r.lastPoseHash = i.lastPoseHash;
    r.bufferHash_ = i.bufferHash;
    r.playSerial_ = i.playSerial;
    r.lastTickSerial_ = i.lastTickSerial;
    r.single = nullptr;
    r.list = i.row >= 0 ? PLAYERBANK_GetAnimVector(i.row) : &r.single;
    if (!r.list)
        r.list = &r.single;
    r.count = i.count;
    r.callback = ANIM_CallbackOfNumber(i.callback);
    r.clockA = ClockOf(&pool, i.clockA);
    r.clockB = ClockOf(&pool, i.clockB);
    r.active = CtrlOf(&pool, i.active);
    r.startFrame = i.startFrame;
    r.rate = i.rate;
    r.partScale = i.partScale;
    r.blendFrames = i.blendFrames;
    r.lastTickFrame_ = i.lastTickFrame;
    r.reported_ = i.reported != 0;
    r.haveTickFrame_ = i.haveTickFrame != 0;
    r.bufferValid_ = i.bufferValid != 0;
    r.tickValid_ = i.tickValid != 0;
    CPlayerLookAt& l = r.lookAt;
    const LookImage& o = i.look;
    std::memcpy(l.localPoint, o.localPoint, sizeof o.localPoint);
    l.rotation = CFQuaternion{o.rotation[0], o.rotation[1], o.rotation[2], o.rotation[3]};
    std::memcpy(l.target, o.target, sizeof o.target);
    l.headBone = o.headBone;
    l.neckBone = o.neckBone;
    l.mode = o.mode;
    l.part = o.hasPart ? dynamic_cast<CPlayerAnimPart*>(r.part) : nullptr;
    l.matrices = l.part ? l.part->GetGlobalMatrices() : nullptr;
    l.yaw = o.yaw;
    l.pitch = o.pitch;
    l.dt = o.dt;
    l.lastTime = o.lastTime;
    l.headScale = o.headScale;
    l.weight = o.weight;
    l.bigHead = o.bigHead;
    l.reset = o.reset;
    l.snap = o.snap;
}

void PlayerAnimState::Save(const CPlayerAnimPart& p, PartImage& i, std::uint8_t* bones) {
    i.uniformScale = p.uniformScale;
    i.rowScale = p.rowScale;
    i.sampleTime = p.sampleTime_;
    i.matrixTime = p.matrixTime_;
    i.poseCounter = p.poseCounter_;
    i.mode = p.mode_;
    i.flags = p.flags_;
    i.gripEnable = p.gripEnable_;
    i.gripLatch = p.gripLatch_;
    i.corrected = p.corrected_;
    std::memcpy(i.footBytes, p.footBytes, sizeof i.footBytes);
    std::memcpy(i.feet, p.feet, sizeof i.feet);
    const std::size_t n = std::size_t(p.boneCount_);
    std::memcpy(bones, p.pose_, n * sizeof(ZQGLAnim::SQT));
    std::memcpy(bones + n * sizeof(ZQGLAnim::SQT), p.global_, n * sizeof(CFMatrix4));
}

void PlayerAnimState::Load(CPlayerAnimPart& p, const PartImage& i, const std::uint8_t* bones) {
    p.uniformScale = i.uniformScale;
    p.rowScale = i.rowScale;
    p.sampleTime_ = i.sampleTime;
    p.matrixTime_ = i.matrixTime;
    p.poseCounter_ = i.poseCounter;
    p.mode_ = i.mode;
    p.flags_ = i.flags;
    p.gripEnable_ = i.gripEnable;
    p.gripLatch_ = i.gripLatch;
    p.corrected_ = i.corrected;
    std::memcpy(p.footBytes, i.footBytes, sizeof i.footBytes);
    std::memcpy(p.feet, i.feet, sizeof i.feet);
    const std::size_t n = std::size_t(p.boneCount_);
    std::memcpy(p.pose_, bones, n * sizeof(ZQGLAnim::SQT));
    std::memcpy(p.global_, bones + n * sizeof(ZQGLAnim::SQT), n * sizeof(CFMatrix4));
    // The skin cache serves the display only: it fills again.
    if (PlayerCacheEntry* entry = p.GetCacheSlot())
        entry->stamp = -3.0f;
}

void PLAYERANIM_DescribeState(CStateVisitor* visitor, std::uint32_t mask) {
    CPlayerRequestManager* manager = PLAYERANIM_GetManager();
    CAnimCtrlArray* pool = manager ? manager->pool : nullptr;
    if (!manager || !pool)
        return;
    // The figures the requests drive (the spare figures behind them play
    // nothing of the match).
    std::vector<CPlayerAnimPart*> figures;
    std::size_t boneBytes = 0;
    for (int i = 0; i < manager->count; ++i) {
        CAnimRequest* request = manager->requests[i];
        auto* part = request ? dynamic_cast<CPlayerAnimPart*>(request->part) : nullptr;
        if (!part || !part->GetPose() || !part->GetGlobalMatrices())
            continue;
        figures.push_back(part);
        boneBytes +=
            std::size_t(part->GetBoneCount()) * (sizeof(ZQGLAnim::SQT) + sizeof(CFMatrix4));
    }
    std::vector<CTrajectory*> paths;
    for (int i = 0; i < manager->count; ++i)
        if (CTrajectory* t = PLAYERANIM_GetTrajectory(i)) {
            paths.push_back(t);
            boneBytes += TrajectorySize(t);
        }
    const std::size_t size = sizeof(PoolImage) + 4 + std::size_t(pool->count) * sizeof(CtrlImage) +
                             std::size_t(manager->count) * sizeof(RequestImage) +
                             figures.size() * sizeof(PartImage) + boneBytes;
    static std::vector<std::uint8_t> image;
    static FieldTableReg reg;
    static std::uint32_t regMask = 0;
    if (image.size() != size || regMask != mask) {
        image.assign(size, 0);
        if (!reg.full.empty())
            FIELDTABLE_Unregister(&reg);
        const FieldDesc whole{FIELD_BLOCK, mask, 0, std::uint32_t(size)};
        FIELDTABLE_Register(&reg, &whole, 1);
        regMask = mask;
    }
    std::uint8_t* at = image.data();
    auto* poolImage = reinterpret_cast<PoolImage*>(at);
    at += sizeof(PoolImage);
    std::uint8_t* flagsAt = at;
    at += 4;
    auto* ctrls = reinterpret_cast<CtrlImage*>(at);
    at += std::size_t(pool->count) * sizeof(CtrlImage);
    auto* requests = reinterpret_cast<RequestImage*>(at);
    at += std::size_t(manager->count) * sizeof(RequestImage);
    auto* partImages = reinterpret_cast<PartImage*>(at);
    at += figures.size() * sizeof(PartImage);
    std::uint8_t* bones = at;

    if (visitor->Mode() == CStateVisitor::SAVE) {
        // Padding and all: the bytes are hashed.
        std::memset(image.data(), 0, image.size());
        *poolImage = {pool->freeCount,
                      pool->lowestFree,
                      IndexOf(pool, pool->freeHead),
                      IndexOf(pool, pool->freeTail),
                      {pool->linkWords[0], pool->linkWords[1]}};
        flagsAt[0] = PLAYERANIM_GetFrameFlag();
        flagsAt[1] = PLAYERANIM_GetLookAtEnable();
        flagsAt[2] = flagsAt[3] = 0;
        for (int i = 0; i < pool->count; ++i)
            PlayerAnimState::Save(*static_cast<CPlayerAnimCtrl*>(pool->items[i]), *pool, ctrls[i]);
        for (int i = 0; i < manager->count; ++i)
            PlayerAnimState::Save(*static_cast<CPlayerAnimRequest*>(manager->requests[i]), *pool,
                                  requests[i]);
        std::uint8_t* b = bones;
        for (std::size_t i = 0; i < figures.size(); ++i) {
            PlayerAnimState::Save(*figures[i], partImages[i], b);
            b += std::size_t(figures[i]->GetBoneCount()) *
                 (sizeof(ZQGLAnim::SQT) + sizeof(CFMatrix4));
        }
        for (CTrajectory* t : paths) {
            std::memcpy(b, TrajectoryBytes(t), TrajectorySize(t));
            b += TrajectorySize(t);
        }
    }
    visitor->PushObject("PlayerAnimation", image.data());
    visitor->Visit(&reg);
    visitor->PopObject();
    if (visitor->Mode() != CStateVisitor::LOAD || visitor->Overflowed())
        return;
    pool->freeCount = poolImage->freeCount;
    pool->lowestFree = poolImage->lowestFree;
    pool->freeHead = CtrlOf(pool, poolImage->freeHead);
    pool->freeTail = CtrlOf(pool, poolImage->freeTail);
    pool->linkWords[0] = poolImage->linkWords[0];
    pool->linkWords[1] = poolImage->linkWords[1];
    PLAYERANIM_SetFrameFlag(flagsAt[0] != 0);
    PLAYERANIM_SetLookAtEnable(flagsAt[1] != 0);
    for (int i = 0; i < pool->count; ++i)
        PlayerAnimState::Load(*static_cast<CPlayerAnimCtrl*>(pool->items[i]), *pool, ctrls[i],
                              *manager);
    for (int i = 0; i < manager->count; ++i)
        PlayerAnimState::Load(*static_cast<CPlayerAnimRequest*>(manager->requests[i]), *pool,
                              requests[i]);
    std::uint8_t* b = bones;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        PlayerAnimState::Load(*figures[i], partImages[i], b);
        b += std::size_t(figures[i]->GetBoneCount()) * (sizeof(ZQGLAnim::SQT) + sizeof(CFMatrix4));
    }
    for (CTrajectory* t : paths) {
        std::memcpy(TrajectoryBytes(t), b, TrajectorySize(t));
        b += TrajectorySize(t);
    }
}
