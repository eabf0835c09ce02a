// The main request set's live state for the whole-state walk: the controller
// pool (chains, free list, clocks and the animations each one plays), the
// requests' tick state, and of the figures what the ticks alone write (the
// root, the counter, the pose of a figure that plays nothing). Pointers are
// written as indices and numbers; a load makes each controller's animation
// instances again from the player bank row it plays. What a display pose
// between ticks writes (a playing figure's pose and matrices, the heads, the
// corrections, and the pose counter with the last tick pose it counts from,
// which a bone read between ticks also advances) is left out, so reading
// never changes the state: a load marks the pose stale and the next tick
// samples it again from the controllers.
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

struct RequestImage {
    std::uint32_t unused, tag, tag2, flags, playSerial;
    std::int32_t row, count, callback, clockA, clockB, active;
    float startFrame, rate, partScale, blendFrames;
    std::uint8_t reported, pad[3];
};

struct PartImage {
    float uniformScale, rowScale;
    std::int32_t mode;
    std::uint32_t flags;
    float rootRotation[4], rootTranslation[3];
    std::uint8_t gripEnable, idle, gripLatch, pad;
};

// A figure's display trajectory: the simulation poses through its rotation.
std::uint8_t* TrajectoryBytes(CTrajectory* t) {
    return reinterpret_cast<std::uint8_t*>(&t->q);
}
std::size_t TrajectorySize(CTrajectory*) {
    return sizeof(CFQuaternion);
}

// A figure whose request has never played (or was flushed) keeps the pose
// it was last given, and nothing evaluates it again; a finished play is
// sampled again at its last frame by the next evaluation.
bool Idle(const CAnimRequest* r) {
    return !r || !r->active;
}

} // namespace

// The fields a controller and its image share by name, copied either way.
template <class To, class From> void CopyCtrlFields(To& t, const From& f) {
    t.unused = f.unused;
    t.flags = f.flags;
    t.tag = f.tag;
    t.tag2 = f.tag2;
    t.startTick = f.startTick;
    t.blendStart = f.blendStart;
    t.blendEnd = f.blendEnd;
    t.inUse = f.inUse;
    t.currentFrame = f.currentFrame;
    t.lastFrame = f.lastFrame;
    t.rate = f.rate;
    t.frameCount = f.frameCount;
    t.outputFrame = f.outputFrame;
    t.blendLength = f.blendLength;
    static_assert(sizeof t.lastMotion == sizeof f.lastMotion &&
                  sizeof t.velocity == sizeof f.velocity);
    std::memcpy(t.lastMotion, f.lastMotion, sizeof t.lastMotion);
    std::memcpy(t.velocity, f.velocity, sizeof t.velocity);
    t.facing = f.facing;
    t.direction = f.direction;
    t.speed = f.speed;
    t.facingChange = f.facingChange;
    t.directionChange = f.directionChange;
    t.relativeDirection = f.relativeDirection;
    t.previousTime = f.previousTime;
}

// The same for a request and its image.
template <class To, class From> void CopyRequestFields(To& t, const From& f) {
    t.unused = f.unused;
    t.tag = f.tag;
    t.tag2 = f.tag2;
    t.flags = f.flags;
    t.count = f.count;
    t.startFrame = f.startFrame;
    t.rate = f.rate;
    t.partScale = f.partScale;
    t.blendFrames = f.blendFrames;
}

// Reads and writes the private state of the classes it walks.
struct PlayerAnimState {
    static void Save(const CPlayerAnimCtrl& c, const CAnimCtrlArray& pool, CtrlImage& i);
    static void Load(CPlayerAnimCtrl& c, const CAnimCtrlArray& pool, const CtrlImage& i,
                     CPlayerRequestManager& manager);
    static void Save(const CPlayerAnimRequest& r, const CAnimCtrlArray& pool, RequestImage& i);
    static void Load(CPlayerAnimRequest& r, const CAnimCtrlArray& pool, const RequestImage& i);
    static void Save(const CPlayerAnimPart& p, bool idle, PartImage& i, std::uint8_t* bones);
    static void Load(CPlayerAnimPart& p, const PartImage& i, const std::uint8_t* bones);
};

void PlayerAnimState::Save(const CPlayerAnimCtrl& c, const CAnimCtrlArray& pool, CtrlImage& i) {
    // A free controller is only its place in the free list: what it played
    // last is reset when it is taken.
    i.next = IndexOf(&pool, c.next);
    i.prev = IndexOf(&pool, c.prev);
    i.inUse = c.inUse;
    if (!c.inUse)
        return;
    i.callback = ANIM_CallbackNumber(c.callback);
    i.next = IndexOf(&pool, c.next);
    i.prev = IndexOf(&pool, c.prev);
    i.request = c.request ? c.request->index : -1;
    i.row = RowCode(c.playedList, c.request ? &c.request->single : nullptr);
    i.count = c.playedCount;
    i.clockA = ClockCode(&pool, c.clockA);
    i.clockB = ClockCode(&pool, c.clockB);
    i.instance = c.instance != nullptr;
    i.motion = c.motion != nullptr;
    i.events = c.events != nullptr;
    CopyCtrlFields(i, c);
}

void PlayerAnimState::Load(CPlayerAnimCtrl& c, const CAnimCtrlArray& pool, const CtrlImage& i,
                           CPlayerRequestManager& manager) {
    // The instances of the abandoned timeline go; the saved ones are made
    // again from the rows they played.
    c.Release();
    if (!i.inUse) {
        c.Reset();
        c.flags = ANIM_DONE;
        c.next = CtrlOf(&pool, i.next);
        c.prev = CtrlOf(&pool, i.prev);
        return;
    }
    c.callback = ANIM_CallbackOfNumber(i.callback);
    c.next = CtrlOf(&pool, i.next);
    c.prev = CtrlOf(&pool, i.prev);
    c.request = manager.GetRequest(i.request);
    c.playedList = i.row >= 0 ? PLAYERBANK_GetAnimVector(i.row) : nullptr;
    c.playedCount = i.count;
    c.clockA = ClockOf(&pool, i.clockA);
    c.clockB = ClockOf(&pool, i.clockB);
    CopyCtrlFields(c, i);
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
    CopyRequestFields(i, r);
    i.playSerial = r.playSerial_;
    i.row = RowCode(r.list, &r.single);
    i.callback = ANIM_CallbackNumber(r.callback);
    i.clockA = ClockCode(&pool, r.clockA);
    i.clockB = ClockCode(&pool, r.clockB);
    i.active = IndexOf(&pool, r.active);
    i.reported = r.reported_;
}

void PlayerAnimState::Load(CPlayerAnimRequest& r, const CAnimCtrlArray& pool,
                           const RequestImage& i) {
    CopyRequestFields(r, i);
    r.playSerial_ = i.playSerial;
    r.single = nullptr;
    r.list = i.row >= 0 ? PLAYERBANK_GetAnimVector(i.row) : &r.single;
    if (!r.list)
        r.list = &r.single;
    r.callback = ANIM_CallbackOfNumber(i.callback);
    r.clockA = ClockOf(&pool, i.clockA);
    r.clockB = ClockOf(&pool, i.clockB);
    r.active = CtrlOf(&pool, i.active);
    r.reported_ = i.reported != 0;
    // What the figure's buffer holds is sampled again at the next tick.
    r.bufferValid_ = false;
}

void PlayerAnimState::Save(const CPlayerAnimPart& p, bool idle, PartImage& i, std::uint8_t* bones) {
    i.uniformScale = p.uniformScale;
    i.rowScale = p.rowScale;
    i.mode = p.mode_;
    i.flags = p.flags_;
    const ZQGLAnim::SQT& root = p.pose_[0];
    i.rootRotation[0] = root.rotation.x;
    i.rootRotation[1] = root.rotation.y;
    i.rootRotation[2] = root.rotation.z;
    i.rootRotation[3] = root.rotation.w;
    std::memcpy(i.rootTranslation, root.translation, sizeof i.rootTranslation);
    i.gripEnable = p.gripEnable_;
    i.gripLatch = p.gripLatch_;
    i.idle = idle;
    if (idle)
        std::memcpy(bones, p.pose_, std::size_t(p.boneCount_) * sizeof(ZQGLAnim::SQT));
}

void PlayerAnimState::Load(CPlayerAnimPart& p, const PartImage& i, const std::uint8_t* bones) {
    p.uniformScale = i.uniformScale;
    p.rowScale = i.rowScale;
    p.mode_ = i.mode;
    p.flags_ = i.flags;
    p.gripEnable_ = i.gripEnable;
    p.gripLatch_ = i.gripLatch;
    if (i.idle)
        std::memcpy(p.pose_, bones, std::size_t(p.boneCount_) * sizeof(ZQGLAnim::SQT));
    ZQGLAnim::SQT& root = p.pose_[0];
    root.rotation =
        CFQuaternion{i.rootRotation[0], i.rootRotation[1], i.rootRotation[2], i.rootRotation[3]};
    std::memcpy(root.translation, i.rootTranslation, sizeof i.rootTranslation);
    // Sampled and built again by the next tick's evaluation; the bones built
    // along their chains belong to the pose before the load.
    p.SetSampleTime(-1.0f);
    p.MarkPoseChanged(false);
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
    std::vector<bool> idle;
    std::size_t boneBytes = 0;
    for (int i = 0; i < manager->count; ++i) {
        CAnimRequest* request = manager->requests[i];
        auto* part = request ? dynamic_cast<CPlayerAnimPart*>(request->part) : nullptr;
        if (!part || !part->GetPose() || !part->GetGlobalMatrices())
            continue;
        figures.push_back(part);
        idle.push_back(Idle(request));
        boneBytes += std::size_t(part->GetBoneCount()) * sizeof(ZQGLAnim::SQT);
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
        FIELDTABLE_RegisterBlock(&reg, mask, std::uint32_t(size));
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
            PlayerAnimState::Save(*figures[i], idle[i], partImages[i], b);
            b += std::size_t(figures[i]->GetBoneCount()) * sizeof(ZQGLAnim::SQT);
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
        b += std::size_t(figures[i]->GetBoneCount()) * sizeof(ZQGLAnim::SQT);
    }
    for (CTrajectory* t : paths) {
        std::memcpy(TrajectoryBytes(t), b, TrajectorySize(t));
        b += TrajectorySize(t);
    }
}
