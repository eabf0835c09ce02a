/*
 * Drives the match figures' playing animations and their heads. A controller samples its main
 * record into the part's pose, takes root motion from the request's second record and fires timed
 * events from the third. Start prepares these channels, and Update then measures motion and events
 * between previousTime and outputFrame before moving previousTime on. PoseHandler lets the base
 * class pose the figure first and afterwards has the look-at turn and scale the head directly in
 * the part's matrices. Two sets of manager and pool exist side by side and share the switches, the
 * flag code, the listener table and the motion scratch pose.
 */
#include "lib/anim/player_request.h"

#include "lib/anim/anim.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/math/trig.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/channel.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/anim/record_check.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kDegree = kPi / 180.0f;
constexpr float kMotionScale = 3.3333333f; // 1 / the window of 0.3 frames
constexpr float kMotionWindow = 0.3f;
constexpr float kSqrt2 = 1.41421356f;
constexpr float kBlendPerSecond = 0.35f;

CPlayerRequestManager* gMain = nullptr;
CPlayerAnimCtrlArray* gMainPool = nullptr;
CPlayerRequestManager* gAlt = nullptr;
CPlayerAnimCtrlArray* gAltPool = nullptr;
bool gFrameFlag = true;
bool gLookAtEnable = true;
std::uint16_t gFlagCode = 0;
bool gFlagKnown = false;
const ZQGLAnim::EventHandlerTable* gListeners = nullptr;
std::vector<ZQGLAnim::SQT> gMotionScratch; // the shared pose the motion is read from

// Brings an angle into [0, 2 pi), with NaN becoming 0. The loops must stay in this order: a tiny
// negative angle plus 2 pi can round to exactly 2 pi, which the second loop then takes to 0.
float Wrap(float a) {
    if (!(a == a))
        return 0;
    while (a < 0)
        a += kTwoPi;
    while (a >= kTwoPi)
        a -= kTwoPi;
    return a;
}

float RowLength(const CFMatrix4& m, int r) {
    return MATH_sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

// Gives the three axis rows the same length and leaves the translation row alone. A zero row has
// no direction to scale and is skipped, which also avoids dividing by zero.
void ScaleRows(CFMatrix4& m, float length) {
    for (int r = 0; r < 3; ++r) {
        const float l = RowLength(m, r);
        if (l > 0)
            for (int k = 0; k < 3; ++k)
                m.m[r][k] *= length / l;
    }
}

// Takes the matrix by value so that the unit scaling, needed before a quaternion can be read from
// it, does not touch the caller's matrix.
CFQuaternion RotationOf(CFMatrix4 m) {
    ScaleRows(m, 1.0f);
    CFQuaternion q;
    q.FromMatrix4(m);
    return q;
}

// Row vector times matrix, with the translation in row 3. p[3] weighs that translation, so it must
// be 1 for a point.
CFVector3 PointThrough(const float p[4], const CFMatrix4& m) {
    CFVector3 out;
    out.x = p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + p[3] * m.m[3][0];
    out.y = p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + p[3] * m.m[3][1];
    out.z = p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + p[3] * m.m[3][2];
    return out;
}

CPlayerAnimRequest* RequestOf(CPlayerRequestManager* m, int index) {
    return m ? static_cast<CPlayerAnimRequest*>(m->GetRequest(index)) : nullptr;
}

// Makes a channel that the caller owns and gives back through Destroy. The result is null, and the
// controller then goes without that channel, when anything needed is absent or the record reaches
// beyond 12 floats per bone: a 50-bone figure takes records of up to 600 floats.
ZQGLAnim::Channel* Instance(const void* animation, CAnimPart* part) {
    ZQGLAnim::MemoryManager* manager = ZQGLAnim::GetMemoryManager();
    if (!animation || !manager || !part)
        return nullptr;
    // A record that would write past the figure's pose is not played.
    if (ZQGLAnim::ReachOf(animation).floats > std::uint32_t(part->GetBoneCount()) * 12u)
        return nullptr;
    return manager->CreateChannel(animation);
}

// Nulls the caller's pointer as well, so Release followed by the destructor does not destroy a
// channel twice.
void Destroy(ZQGLAnim::Channel*& channel) {
    if (channel)
        if (ZQGLAnim::MemoryManager* m = ZQGLAnim::GetMemoryManager())
            m->DestroyChannel(channel);
    channel = nullptr;
}

} // namespace

CPlayerAnimCtrl::CPlayerAnimCtrl() {
    classes = kClass;
    // Fields are described by their byte offset from this object, the same object DesyncCheck
    // pushes before it visits the table. The channel pointers are not listed, as addresses differ
    // between machines.
    const auto at = [this](const void* field) {
        return std::uint32_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(this));
    };
    constexpr std::uint32_t kMask = 0x7;
    const FieldDesc table[] = {
        {FIELD_INT, kMask, at(&flags), sizeof flags},
        {FIELD_FLOAT, kMask, at(&currentFrame), sizeof currentFrame},
        {FIELD_INT, kMask, at(&startTick), sizeof startTick},
        {FIELD_FLOAT, kMask, at(&rate), sizeof rate},
        {FIELD_FLOAT, kMask, at(&outputFrame), sizeof outputFrame},
        {FIELD_BLOCK, kMask, at(lastMotion), sizeof lastMotion},
        {FIELD_BLOCK, kMask, at(velocity), sizeof velocity},
        {FIELD_ANGLE, kMask, at(&facing), sizeof facing},
        {FIELD_ANGLE, kMask, at(&direction), sizeof direction},
        {FIELD_FLOAT, kMask, at(&speed), sizeof speed},
        {FIELD_ANGLE, kMask, at(&facingChange), sizeof facingChange},
        {FIELD_ANGLE, kMask, at(&directionChange), sizeof directionChange},
        {FIELD_ANGLE, kMask, at(&relativeDirection), sizeof relativeDirection},
        {FIELD_FLOAT, kMask, at(&previousTime), sizeof previousTime},
    };
    desyncTable = new FieldTableReg;
    FIELDTABLE_Register(desyncTable, table, int(std::size(table)));
}

CPlayerAnimCtrl::~CPlayerAnimCtrl() {
    Destroy(motion);
    Destroy(events);
    ClearMotion();
    // The registration has to go while the table object still exists, hence before the delete.
    FIELDTABLE_Unregister(desyncTable);
    delete desyncTable;
    desyncTable = nullptr;
}

void CPlayerAnimCtrl::DesyncCheck(CStateVisitor* visitor) {
    if (!visitor)
        return;
    visitor->PushObject("CPlayerAnimCtrl", this);
    if (desyncTable)
        visitor->Visit(desyncTable);
    visitor->PopObject();
}

void CPlayerAnimCtrl::ClearMotion() {
    std::memset(lastMotion, 0, sizeof lastMotion);
    std::memset(velocity, 0, sizeof velocity);
    facing = direction = speed = facingChange = directionChange = relativeDirection = 0;
    previousTime = 0;
}

// Resets the pose to rest before sampling, so bones the record does not drive hold rest values and
// not leftovers of an earlier play. Without a channel or skeleton record the base class samples
// instead.
void CPlayerAnimCtrl::Sample(float frame, ZQGLAnim::SQT* buffer) {
    CAnimPart* part = request ? request->part : nullptr;
    if (!instance || !part || !part->GetSkeleton() || !part->GetSkeleton()->GetRecord()) {
        CAnimCtrl::Sample(frame, buffer);
        return;
    }
    // The part already holds this frame. Whoever changes the pose by other means must also change
    // the sample time, as PLAYERANIM_FlushAll does, or the sampling is skipped here.
    if (part->GetSampleTime() == frame)
        return;
    // Bone 0 survives the reset to rest. It is put back before the record is sampled, so a record
    // that drives bone 0 still has the last word.
    const ZQGLAnim::SQT root = buffer[0];
    const CSkeleton* skeleton = part->GetSkeleton();
    if (const ZQGLAnim::SQT* rest = skeleton->GetRestPose())
        std::memcpy(buffer, rest, std::size_t(skeleton->GetBoneCount()) * sizeof *rest);
    else
        ZQGLAnim::FillDefaultPose(skeleton->GetRecord(), buffer, nullptr);
    buffer[0] = root;
    instance->SampleMasked(frame, buffer, nullptr);
    part->SetSampleTime(frame);
}

// Only forgets the channel pointers. Giving the channels back is the work of Release, which has to
// come first when any are held.
void CPlayerAnimCtrl::Reset() {
    CAnimCtrl::Reset();
    motion = nullptr;
    events = nullptr;
    ClearMotion();
}

void CPlayerAnimCtrl::Release() {
    CAnimCtrl::Release();
    Destroy(motion);
    Destroy(events);
}

// Samples the motion record into the part's own pose with ANIM_MOTION_IN_PART, otherwise into the
// shared scratch pose. The result is copied out at once because the next figure's call overwrites
// the scratch.
bool CPlayerAnimCtrl::MotionAt(float frame, float* position, CFQuaternion* orientation) {
    CAnimPart* part = request ? request->part : nullptr;
    if (!motion || !part || part->GetBoneCount() < 2 || !part->GetSkeleton()->GetRecord())
        return false;
    ZQGLAnim::SQT* buffer = part->GetPose();
    // Only bone 1 of the scratch pose is read: the other bones are neither
    // reset nor sampled (each bone samples apart from the others).
    const ZQGLAnim::BoneMask* mask = nullptr;
    if (!(flags & ANIM_MOTION_IN_PART)) {
        static const ZQGLAnim::BoneMask kMotionBone = [] {
            ZQGLAnim::BoneMask m;
            m.SetAll(false);
            m.Set(1, true);
            return m;
        }();
        mask = &kMotionBone;
        gMotionScratch.resize(std::size_t(part->GetBoneCount()));
        buffer = gMotionScratch.data();
        // Bone 1 starts from rest, so whatever the record leaves out does not come from the figure
        // sampled before.
        if (const ZQGLAnim::SQT* rest = part->GetSkeleton()->GetRestPose())
            buffer[1] = rest[1];
        else
            ZQGLAnim::FillDefaultPose(part->GetSkeleton()->GetRecord(), buffer, mask);
    }
    motion->SampleMasked(frame, buffer, mask);
    std::memcpy(position, buffer[1].translation, 3 * sizeof(float));
    *orientation = buffer[1].rotation;
    return true;
}

// Changes v in place for a mirrored play, so the caller's velocity is mirrored too. lastMotion
// stays unmirrored, which keeps the next difference correct.
void CPlayerAnimCtrl::FacingAndDirection(CFQuaternion q, float v[3], float* f, float* r) const {
    if ((flags & ANIM_MIRRORED) && !(flags & ANIM_MIRROR_KEEP_MOTION)) {
        q.x = -q.x;
        q.y = -q.y;
        v[2] = -v[2];
    }
    // Facing is twice the arcsine of sqrt(2) * q.x: q.x = 0.5 with positive w gives 0.707, an
    // arcsine of 45 degrees and a facing of 90. Values at or past 1 are caught because rounding
    // can leave the arcsine's domain. The sign flip for negative w makes q and -q, which are the
    // same rotation, give the same facing.
    const float a = kSqrt2 * q.x;
    float face = a >= 1 || a <= -1 ? kPi : 2 * MATH_asin(a);
    if (q.w < 0)
        face = -face;
    *f = Wrap(face);
    // A nearly motionless root has no usable heading, so direction falls back to facing and the
    // relative direction becomes 0. Component 0 plays no part in this.
    const bool still = (v[1] <= 0.01f && v[1] >= -0.01f) && (v[2] <= 0.01f && v[2] >= -0.01f);
    *r = still ? *f : Wrap(MATH_atan2(v[2], v[1]));
}

// Estimates velocity without a previous step, from two samples 0.3 frames apart, scaled by rate.
// Up to frame 0.3 there is no room behind t, so the window lies ahead and the sign is turned: at t
// = 0 and rate 1, a root going from 0 to 0.6 by frame 0.3 gives (0 - 0.6) * -3.33 = 2.
void CPlayerAnimCtrl::StartMotion(float t) {
    float v = kMotionScale * rate;
    float start = t - kMotionWindow;
    if (!(t > kMotionWindow)) {
        start = t + kMotionWindow;
        v = -v;
    }
    float p0[3], p1[3];
    CFQuaternion q0, q;
    if (!MotionAt(start, p0, &q0) || !MotionAt(t, p1, &q))
        return;
    for (int k = 0; k < 3; ++k) {
        velocity[k] = (p1[k] - p0[k]) * v;
        lastMotion[k] = p1[k];
    }
    FacingAndDirection(q, velocity, &facing, &direction);
    speed = MATH_sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] +
                      velocity[2] * velocity[2]);
    relativeDirection = Wrap(direction - facing);
    facingChange = directionChange = 0;
}

void CPlayerAnimCtrl::StepMotion() {
    // No time has passed: the rates drop to 0, while facing, direction and lastMotion keep their
    // values for the next step.
    if (!motion || outputFrame == previousTime) {
        std::memset(velocity, 0, sizeof velocity);
        speed = facingChange = directionChange = 0;
        return;
    }
    // The frame went backwards, as when a loop wraps. A difference from lastMotion would span most
    // of the record, so the motion is estimated afresh.
    if (previousTime > outputFrame) {
        StartMotion(outputFrame);
        return;
    }
    float p[3];
    CFQuaternion q;
    if (!MotionAt(outputFrame, p, &q))
        return;
    for (int k = 0; k < 3; ++k) {
        // Velocity here is the displacement since the last step, not divided by the frames that
        // passed.
        velocity[k] = p[k] - lastMotion[k];
        lastMotion[k] = p[k];
    }
    float f, r;
    FacingAndDirection(q, velocity, &f, &r);
    speed = MATH_sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] +
                      velocity[2] * velocity[2]);
    // The changes are taken before direction and facing are overwritten. Wrap keeps them
    // non-negative, so a turn from 1.0 back to 0.9 reads as about 6.18 and not -0.1.
    directionChange = Wrap(r - direction);
    facingChange = Wrap(f - facing);
    relativeDirection = Wrap(r - f);
    direction = r;
    facing = f;
}

// Splits a wrapped loop in two: going from 58 to 2 in a looping play of 60 frames fires 58 to 60,
// then 0 to 2. A backward step without looping fires nothing.
void CPlayerAnimCtrl::FireBetween(float from, float to) {
    if (!events || !gListeners)
        return;
    if (from < to) {
        events->FireEvents(from, to, gListeners, this);
    } else if (from > to && (flags & ANIM_LOOPING)) {
        events->FireEvents(from, frameCount, gListeners, this);
        events->FireEvents(0, to, gListeners, this);
    }
}

// The base Start comes first because StartMotion reads the request and outputFrame members.
// Entries 1 and 2 of the list are optional; without them the motion stays cleared or no events
// fire.
void CPlayerAnimCtrl::Start(CAnimRequest* req) {
    CAnimCtrl::Start(req);
    ClearMotion();
    if (req && req->list) {
        if (req->count > 1 && req->list[1]) {
            motion = Instance(req->list[1], req->part);
            StartMotion(outputFrame);
        }
        if (req->count > 2 && req->list[2])
            events = Instance(req->list[2], req->part);
    }
    previousTime = outputFrame;
}

void CPlayerAnimCtrl::Update() {
    CAnimCtrl::Update();
    // A controller with a prev takes no motion step, but its events still fire.
    if (!prev)
        StepMotion();
    FireBetween(previousTime, outputFrame);
    // Stored last, since both StepMotion and FireBetween need the old value; any earlier and they
    // would see no time passing.
    previousTime = outputFrame;
}

void CPlayerAnimCtrl::SetTime(float frame) {
    CAnimCtrl::SetTime(frame);
    // Events between the old and the new frame are passed over: the next Update fires from the new
    // frame on.
    previousTime = outputFrame;
}

CAnimCtrl* CPlayerAnimCtrlArray::CreateItem() {
    return new CPlayerAnimCtrl;
}

void CPlayerLookAt::Init(int neck, int head) {
    neckBone = neck;
    headBone = head;
    localPoint[0] = localPoint[1] = localPoint[2] = 0;
    localPoint[3] = 1;
    yaw = pitch = 0;
    rotation = CFQuaternion{0, 0, 0, 1};
}

// The zero quaternion is never blended from: the reset flag makes the next Update load the
// animation's head rotation first. A lastTime of -1 marks that no update has happened yet.
void CPlayerLookAt::Reset() {
    mode = 0;
    lastTime = -1.0f;
    reset = 1;
    weight = 1.0f;
    rotation = CFQuaternion{0, 0, 0, 0};
}

// The point is in the same space as the part's matrices, since Update takes it through the inverse
// of the neck matrix.
void CPlayerLookAt::SetTargetPoint(const float point[3], float w) {
    mode = 1;
    std::memcpy(target, point, sizeof target);
    weight = w;
}

// Mode 2 makes the animation's own head rotation the goal, so a turned head eases back and does
// not jump.
void CPlayerLookAt::SetMode2(float w) {
    mode = 2;
    weight = w;
}

// Yaw is held at 40 degrees up to 120, then fades to 0 at 180, so a target passing behind the
// figure does not throw the head from one side to the other: 150 gives (1 - 30/60) * 40 = 20. The
// upper pitch limit shrinks as yaw grows: 30 degrees at yaw 0, 15 at yaw 20 and 0 at yaw 40. The
// lower limit stays at -50.
void CPlayerLookAt::Clamp(float* y, float* p) {
    constexpr float kLimit = 40 * kDegree, kFadeStart = 120 * kDegree, kFade = 60 * kDegree;
    if (*y < -180 * kDegree)
        *y += 360 * kDegree;
    if (*y < -kLimit)
        *y = *y >= -kFadeStart ? -kLimit : ((*y + kFadeStart) / kFade + 1) * -kLimit;
    else if (*y > kLimit)
        *y = *y <= kFadeStart ? kLimit : (1 - (*y - kFadeStart) / kFade) * kLimit;
    const float s = (*y < 0 ? -*y : *y) / kLimit;
    if (*p < -50 * kDegree)
        *p = -50 * kDegree;
    const float upper = 30 * kDegree * (1 - s);
    if (*p > upper)
        *p = upper;
}

void CPlayerLookAt::Update(CPlayerAnimPart* p, float time) {
    if (!gLookAtEnable)
        mode = 2;
    if (!p)
        return;
    CFMatrix4* m = p->GetMatrices(1, 1);
    const int bones = p->GetBoneCount();
    if (!m || headBone < 0 || headBone >= bones || neckBone < 0 || neckBone >= bones)
        return;
    part = p;
    matrices = m;
    // The first update has no interval. A clock that ran backwards makes the head take its goal at
    // once, as no sensible blend step can be formed.
    dt = lastTime == -1.0f ? 0 : time - lastTime;
    if (dt < 0) {
        dt = 1;
        snap = 1;
    }
    CFMatrix4& head = m[headBone];
    const CFMatrix4& neck = m[neckBone];
    // Follows the animation exactly, which is also the starting point for a later blend. The
    // weight returns to 1 here, replacing one set before this update.
    if (mode == 0 || reset || !gFrameFlag) {
        rotation = RotationOf(head);
        reset = 0;
        weight = 1.0f;
    }
    if (mode != 0 && gFrameFlag) {
        CFQuaternion goal;
        if (mode == 2) {
            goal = RotationOf(head);
        } else {
            // The angles are measured in neck space, from the head point to the target, so the
            // limits hold relative to the neck however the body is turned. Its y axis counts as
            // straight ahead: dy = 1, dz = 1 is a yaw of 45 degrees, clamped to 40.
            CFMatrix4 inverseNeck = neck;
            inverseNeck.Invert();
            const CFVector3 headPoint = PointThrough(localPoint, head);
            const float hp[4] = {headPoint.x, headPoint.y, headPoint.z, 1};
            const float tp[4] = {target[0], target[1], target[2], 1};
            const CFVector3 h = PointThrough(hp, inverseNeck), t = PointThrough(tp, inverseNeck);
            const float dx = t.x - h.x, dy = t.y - h.y, dz = t.z - h.z;
            yaw = MATH_atan2(dz, dy);
            pitch = -MATH_atan2(dx, MATH_sqrt(dy * dy + dz * dz));
            Clamp(&yaw, &pitch);
            // Pitch turns the neck's y axis towards x, then yaw turns it towards z.
            float sp, cp, sy, cy;
            MATH_sincos(pitch, &sp, &cp);
            MATH_sincos(yaw, &sy, &cy);
            const CFMatrix4 pitchM(cp, sp, 0, 0, -sp, cp, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
            const CFMatrix4 yawM(1, 0, 0, 0, 0, cy, sy, 0, 0, -sy, cy, 0, 0, 0, 0, 1);
            CFMatrix4 turn, aimed;
            MATH_matrixmultiply(&pitchM, &yawM, &turn);
            MATH_matrixmultiply(&turn, &neck, &aimed);
            goal = RotationOf(aimed);
        }
        // The share of the way to the goal covered by this update: weight 1 and 0.02 seconds give
        // 0.007. Above 1 the blend would overshoot, so the goal is taken whole.
        const float c = weight * dt * kBlendPerSecond;
        if (snap || c > 1 || lastTime == -1.0f) {
            rotation = goal;
        } else {
            const CFQuaternion from = rotation;
            rotation.Slerp(from, goal, c);
        }
        rotation.SetRotationPart(head);
    }
    // Scaling runs in every mode and multiplies the length the head has now, so a second pass over
    // the same matrices could enlarge it again. PoseHandler avoids that by leaving matrices that
    // are already current alone.
    float s = (bigHead ? 2.0f : 1.0f) * RowLength(head, 0);
    if (!ANIM_GetPlayerScale())
        s *= headScale;
    ScaleRows(head, s);
    lastTime = time;
    snap = 0;
}

void CPlayerAnimRequest::Init(int i, CAnimCtrlArray* p, CAnimPart* pt) {
    CBlendAnimRequest::Init(i, p, pt);
    CSkeleton* skeleton = pt ? pt->GetSkeleton() : nullptr;
    // Without a skeleton both indices are -1, and Update then leaves the figure as it is.
    lookAt.Init(skeleton ? skeleton->FindBone("neck") : -1,
                skeleton ? skeleton->FindBone("head") : -1);
}

int CPlayerAnimRequest::Activate() {
    const int result = CBlendAnimRequest::Activate();
    // Only bit 0 of the property counts. A record without the property leaves the flag as it was.
    if (active && active->instance && gFlagKnown) {
        std::int32_t value = 0;
        if (ZQGLAnim::PropertyValues::Get(active->instance->GetPropertyTable(), gFlagCode,
                                          &value)) {
            if (value & 1)
                active->flags |= ANIM_FLAG_CODE_SET;
            else
                active->flags &= ~std::uint32_t(ANIM_FLAG_CODE_SET);
        }
    }
    return result;
}

CAnimRequest* CPlayerRequestManager::CreateItem() {
    return new CPlayerAnimRequest;
}

void CPlayerRequestManager::PoseHandler(int index, int type, int argument) {
    auto* request = static_cast<CPlayerAnimRequest*>(GetRequest(index));
    if (!request)
        return;
    auto* part = CLASS_cast<CPlayerAnimPart*>(request->part);
    // A valid skin cache already holds the result of type 0, so neither sampling nor head aiming
    // is needed.
    if (type == 0 && part && part->IsSkinCacheValid())
        return;
    CAnimRequestManager::PoseHandler(index, type, argument);
    if (!request->active || (type != 0 && type != 1) || argument != 1 || !part)
        return;
    // Tested after the base handler, which may have sampled a new frame. Matching times and
    // present corrections mean the head was dealt with when these matrices were made.
    const bool current =
        part->GetSampleTime() == part->GetMatrixTime() && part->MatricesCorrected();
    if (current)
        return;
    CTimeSource* clock = request->active->clockB;
    // A clock with no units per second counts as time 0 and avoids a division by zero; 1500 raw
    // units at 1000 per second are 1.5.
    const float seconds = clock && clock->m_unitspersecond
                              ? float(clock->GetRaw()) / float(clock->m_unitspersecond)
                              : 0.0f;
    request->lookAt.Update(part, seconds);
}

namespace {

// Replaces an earlier set. The manager goes before the pool it was given, and the new pool is
// ready before the manager receives it.
void Start(CPlayerRequestManager*& manager, CPlayerAnimCtrlArray*& pool, int count,
           CAnimPartArray* parts, CTimeSource* a, CTimeSource* b) {
    delete manager;
    delete pool;
    pool = new CPlayerAnimCtrlArray;
    pool->Init(kPlayerControllers, a, b);
    manager = new CPlayerRequestManager;
    manager->Init(count, pool, parts);
}

void Stop(CPlayerRequestManager*& manager, CPlayerAnimCtrlArray*& pool) {
    delete manager;
    delete pool;
    manager = nullptr;
    pool = nullptr;
}

} // namespace

void PLAYERANIM_Init(int count, CAnimPartArray* parts, CTimeSource* a, CTimeSource* b) {
    Start(gMain, gMainPool, count, parts, a, b);
    // Forward decoding only, online or not: a backward step rounds differently,
    // so tick poses would depend on how often the display drew.
    ZQGLAnim::SetReverseStepping(false);
}

void PLAYERANIM_InitAlt(int count, CAnimPartArray* parts, CTimeSource* a, CTimeSource* b) {
    Start(gAlt, gAltPool, count, parts, a, b);
}

CPlayerRequestManager* PLAYERANIM_GetManager() {
    return gMain;
}

CPlayerAnimRequest* PLAYERANIM_GetRequest(int index) {
    return RequestOf(gMain, index);
}

CPlayerRequestManager* PLAYERANIM_GetAltManager() {
    return gAlt;
}

CPlayerAnimRequest* PLAYERANIM_GetAltRequest(int index) {
    return RequestOf(gAlt, index);
}

void PLAYERANIM_Shutdown() {
    Stop(gMain, gMainPool);
}

void PLAYERANIM_ShutdownAlt() {
    Stop(gAlt, gAltPool);
}

void PLAYERANIM_SetFrameFlag(bool on) {
    gFrameFlag = on;
}

bool PLAYERANIM_GetFrameFlag() {
    return gFrameFlag;
}

void PLAYERANIM_SetLookAtEnable(bool on) {
    gLookAtEnable = on;
}

bool PLAYERANIM_GetLookAtEnable() {
    return gLookAtEnable;
}

void PLAYERANIM_SetFlagCode(std::uint16_t code) {
    gFlagCode = code;
    gFlagKnown = true;
}

int PLAYERANIM_GetFlagCode() {
    return gFlagKnown ? int(gFlagCode) : -1;
}

void PLAYERANIM_ForgetFlagCode() {
    gFlagCode = 0;
    gFlagKnown = false;
}

void PLAYERANIM_SetListenerTable(const ZQGLAnim::EventHandlerTable* table) {
    gListeners = table;
}

const ZQGLAnim::EventHandlerTable* PLAYERANIM_GetListenerTable() {
    return gListeners;
}

void PLAYERANIM_FrameLive() {
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    if (!parts)
        return;
    const int n = parts->GetCount() < kFrameFigures ? parts->GetCount() : kFrameFigures;
    for (int i = 0; i < n; ++i) {
        CPlayerAnimRequest* request = PLAYERANIM_GetRequest(i);
        // Skips requests that are bound to a part outside this array, since posing by index would
        // then concern another figure.
        if (request && request->active && request->part == parts->GetItem(i))
            parts->GetPose(i, 1, 1);
    }
}

void PLAYERANIM_FramePlayback() {
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    if (!parts)
        return;
    const int n = parts->GetCount() < kFrameFigures ? parts->GetCount() : kFrameFigures;
    // A replay places the figures itself.
    PLAYERANIM_ClearDisplayRoots();
    for (int i = 0; i < n; ++i)
        if (CAnimPart* part = parts->GetItem(i))
            part->MarkPoseChanged(true);
}

void PLAYERANIM_FlushAll() {
    for (CPlayerRequestManager* manager : {gMain, gAlt}) {
        if (!manager)
            continue;
        for (int i = 0; i < manager->count; ++i) {
            auto* request = static_cast<CPlayerAnimRequest*>(manager->GetRequest(i));
            if (!request)
                continue;
            request->Clear();
            request->lookAt.Reset();
        }
    }
    if (CPlayerAnimPartArray* parts = PLAYERANIM_GetParts()) {
        for (int i = 0; i < parts->GetCount(); ++i) {
            if (CPlayerAnimPart* part = parts->GetPlayer(i)) {
                part->ResetPose(part->GetPose());
                // No played frame equals -1, so the next Sample cannot mistake the default pose
                // for one it has already made.
                part->SetSampleTime(-1.0f);
                // Marks the cached skinning empty but keeps its memory and the part's slot for
                // reuse.
                if (PlayerCacheEntry* entry = part->GetCacheSlot())
                    entry->stamp = -3.0f;
            }
        }
    }
}
