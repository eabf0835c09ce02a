/*
 * Plays animations on parts. A request stores what to play, Activate takes a controller from the
 * shared pool, Update advances it, and EvalSQT samples it into the part's pose when the matrices
 * are wanted. The blending request keeps a chain of controllers, newest first, and mixes the older
 * ones into the newest one's pose until its blend ends. The manager owns one request per index
 * and, as the part array's pose handler, routes evaluations and updates to them. A zero flag means
 * a tick evaluation, a non-zero one a display evaluation; only tick poses move the pose-change
 * counter.
 */
#include "lib/anim/anim_request.h"

#include "lib/anim/anim.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/platform/files/crc.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const char* const kBlendBoneNames[4] = {"hips", "puck", "stickHeel", "stick_rot"};
int s_blendBones[4] = {-1, -1, -1, -1};

// Converting a float outside the integer range is undefined in C++, so NaN becomes 0 and large
// values clamp. 2147483520 is the largest float below 2 to the power 31.
std::int32_t Trunc(float v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483520.0f)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

float SampleFrame(CAnimCtrl* c, int flag) {
    return flag ? c->CurrentFrame(true) : c->outputFrame;
}

} // namespace

void ANIM_FindBlendBones(CSkeleton* skeleton) {
    for (int i = 0; i < 4; ++i) {
        const int bone = skeleton ? skeleton->FindBone(kBlendBoneNames[i]) : -1;
        s_blendBones[i] = bone < 0 ? -1 : bone;
    }
}

const int* ANIM_GetBlendBones() {
    return s_blendBones;
}

// ---------------------------------------------------------------------------

CAnimRequest::~CAnimRequest() = default;

void CAnimRequest::Init(int i, CAnimCtrlArray* p, CAnimPart* pt) {
    index = i;
    pool = p;
    part = pt;
    single = nullptr;
    // The list points at this object's own member, so a request must not be copied byte by byte.
    list = &single;
    count = 1;
    tag = tag2 = flags = 0;
    startFrame = 0;
    rate = 1.0f;
    callback = nullptr;
    partScale = 0;
    clockA = clockB = nullptr;
    active = nullptr;
    reported_ = false;
    haveTickFrame_ = false;
}

void CAnimRequest::SetAnim(const void* animation, std::uint32_t t, std::uint32_t f, float r,
                           float start, AnimCallback cb) {
    single = animation;
    list = &single;
    count = 1;
    tag = t;
    flags = f;
    rate = r;
    startFrame = start;
    callback = cb;
}

// Stores the caller's list pointer without copying the entries, so the array must stay valid as
// long as the request may read it. The blend length is ignored here.
void CAnimRequest::Play(const void* const* l, int n, std::uint32_t t, std::uint32_t f, float r,
                        float start, float, AnimCallback cb) {
    SetAnim(nullptr, t, f, r, start, cb);
    list = l;
    count = n;
}

// Reports once until the next Init, so a request activated again and again does not flood the log.
void CAnimRequest::ReportNothing(const char* why) {
    if (reported_)
        return;
    reported_ = true;
    PRINT(PRINT_ALERT, "CAnimRequest::Activate - request %d plays nothing: %s\n", index, why);
}

CAnimCtrl* CAnimRequest::TakeController(CAnimCtrl* keep) {
    if (!pool)
        return nullptr;
    if (CAnimCtrl* c = pool->Take())
        return c;
    // With the pool empty, the request gives up its own oldest controller, the chain's tail,
    // unless that is the one the caller wants kept. The head pointer is cleared first if the tail
    // is also the head.
    CAnimCtrl* tail = active;
    while (tail && tail->next)
        tail = tail->next;
    if (!tail || tail == keep)
        return nullptr;
    if (tail == active)
        active = nullptr;
    pool->Give(tail);
    return pool->Take();
}

int CAnimRequest::Activate() {
    if (!part || !part->GetPose()) {
        ReportNothing("no part with a pose");
        return 0;
    }
    if (!active) {
        active = TakeController(nullptr);
        if (!active) {
            ReportNothing("no free controller");
            return 0;
        }
    }
    active->Start(this);
    part->SetProperty(2, (flags & ANIM_MIRRORED) ? 1 : 0);
    // The serial makes a restart count as a new pose even if it shows the same frame as the last
    // tick.
    ++playSerial_;
    return 0;
}

void CAnimRequest::Update() {
    if (!active)
        return;
    active->Update();
    // The head is read again because the update may have changed it. Giving a controller back
    // yields the next one in the chain, which becomes the head.
    if (active && active->IsDone() && pool)
        active = pool->Give(active);
}

// The common end of both evaluations: mirroring has to be done before the matrices are marked
// stale and built from the pose.
void CAnimRequest::PoseWritten(bool counted) {
    part->ApplyMirror();
    part->MarkPoseChanged(counted);
}

void CAnimRequest::EvalSQT(int flag) {
    if (!part)
        return;
    if (!active || active->IsDone()) {
        part->SetSampleTime(0);
        return;
    }
    const float before = part->GetSampleTime();
    const float frame = SampleFrame(active, flag);
    active->Sample(frame, part->GetPose());
    // An unchanged sample time is taken to mean that no new pose was written; mirroring then would
    // hit a pose already mirrored.
    if (part->GetSampleTime() == before)
        return;
    bool counted = false;
    if (!flag) {
        // Compares with the last tick, not with what the buffer holds. Tick frame 10, display
        // frame 10.5, then tick frame 10 again rewrites the buffer twice but leaves the counter
        // alone.
        counted = !haveTickFrame_ || frame != lastTickFrame_ || playSerial_ != lastTickSerial_;
        haveTickFrame_ = true;
        lastTickFrame_ = frame;
        lastTickSerial_ = playSerial_;
    }
    PoseWritten(counted);
}

void CAnimRequest::SetRate(float r) {
    if (!active)
        return;
    rate = r;
    active->SetRate(r);
}

void CAnimRequest::Flush() {
    while (active && pool)
        active = pool->Give(active);
    active = nullptr;
}

// Returns all controllers behind the given one, or behind the head for null. The loop relies on
// Give unlinking what it takes.
void CAnimRequest::ReleaseAfter(CAnimCtrl* c) {
    if (!c)
        c = active;
    if (!c || !pool)
        return;
    while (c->next)
        pool->Give(c->next);
}

bool CAnimRequest::IsDone() const {
    return !active || active->IsDone();
}

void CAnimRequest::SetNodeFlags(std::uint32_t bits) {
    if (active)
        active->flags |= bits;
}

void CAnimRequest::Pause() {
    SetNodeFlags(ANIM_HELD);
}

void CAnimRequest::Resume() {
    if (active)
        active->flags &= ~std::uint32_t(ANIM_HELD);
}

// ---------------------------------------------------------------------------

CBlendAnimRequest::CBlendAnimRequest() {
    // The blend state the desynchronisation checker compares.
    const auto at = [this](const void* field) {
        return std::uint32_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(this));
    };
    // Offsets are taken from the start of this object. A further field to compare needs a row here
    // and a higher count in the Register call.
    const FieldDesc table[] = {
        {FIELD_FLOAT, 0x7, at(&blendFrames), sizeof blendFrames},
        {FIELD_INT, 0x7, at(&lastPoseHash), sizeof lastPoseHash},
    };
    fieldTable = new FieldTableReg;
    FIELDTABLE_Register(fieldTable, table, 2);
}

CBlendAnimRequest::~CBlendAnimRequest() {
    FIELDTABLE_Unregister(fieldTable);
    delete fieldTable;
    fieldTable = nullptr;
}

void CBlendAnimRequest::DesyncCheck(CStateVisitor* visitor) {
    if (!visitor)
        return;
    visitor->PushObject("CBlendAnimRequest", this);
    visitor->Visit(fieldTable);
    visitor->PopObject();
}

void CBlendAnimRequest::Clear() {
    blendFrames = 0;
    lastPoseHash = 0;
    // Without this the next evaluation could match the old hash and leave the old pose in the
    // buffer.
    tickValid_ = bufferValid_ = false;
    Flush();
}

void CBlendAnimRequest::SetAnim(const void* animation, std::uint32_t t, std::uint32_t f, float r,
                                float start, AnimCallback cb) {
    CAnimRequest::SetAnim(animation, t, f, r, start, cb);
    blendFrames = 0;
}

void CBlendAnimRequest::Play(const void* const* l, int n, std::uint32_t t, std::uint32_t f, float r,
                             float start, float blend, AnimCallback cb) {
    CAnimRequest::Play(l, n, t, f, r, start, blend, cb);
    blendFrames = blend;
}

// Returns 1 when a blend was started and 0 when the animation starts outright or nothing plays. A
// blend needs a playing controller, a non-zero length, a pose and a pool.
int CBlendAnimRequest::Activate() {
    if (active && blendFrames != 0 && part && part->GetPose() && pool) {
        CAnimCtrl* old = active;
        CAnimCtrl* c = pool->TakeBefore(old);
        if (!c) {
            // The pool is empty: this request's own oldest controller goes back.
            CAnimCtrl* tail = old;
            while (tail->next)
                tail = tail->next;
            // The controller to blend from must survive, so a chain of one gives nothing back.
            if (tail != old) {
                pool->Give(tail);
                c = pool->TakeBefore(old);
            }
        }
        if (c) {
            // The outgoing animation stays on its last frame if it ends during the blend.
            old->flags = (old->flags & ~std::uint32_t(0x207)) | ANIM_HOLD_AT_END;
            active = c;
            c->Start(this);
            c->blendStart = old->clockA ? old->clockA->GetRaw() : 0;
            c->blendEnd = c->TicksForFrames(blendFrames);
            c->blendLength = c->BlendLength();
            part->SetProperty(2, (flags & ANIM_MIRRORED) ? 1 : 0);
            ++playSerial_;
            int position = 1;
            for (CAnimCtrl* d = c->next; d;) {
                ++position;
                // The new controller is position 1, so at most three older ones remain; a fifth
                // goes back to the pool.
                if (position > 4) {
                    d = pool->Give(d);
                    continue;
                }
                // An older blend that would outlast the new one is cut to end with it: with the
                // new end at 20, a blend from 5 to 30 becomes 5 to 20 and its length is worked out
                // again.
                if ((position == 2 || position == 3) && d->blendStart >= 0 && d->blendEnd >= 0 &&
                    d->blendStart < c->blendEnd && d->blendEnd > c->blendEnd) {
                    d->blendEnd = c->blendEnd;
                    d->blendLength = d->BlendLength();
                }
                d = d->next;
            }
            return 1;
        }
        // No controller to blend with: the active one restarts without a blend.
    }
    ReleaseAfter(active);
    CAnimRequest::Activate();
    return 0;
}

void CBlendAnimRequest::Update() {
    for (CAnimCtrl* c = active; c; c = c->next) {
        c->Update();
        // Once a controller's own blend is over, those behind it no longer contribute and go back.
        // An end of -1 means no blend is running. Unlike the base class, this keeps a finished
        // controller.
        if (c->blendEnd >= 0 && c->clockA && c->clockA->GetRaw() >= c->blendEnd) {
            if (pool)
                while (c->next)
                    pool->Give(c->next);
            c->blendEnd = -1;
            c->blendLength = 0;
            break;
        }
    }
}

void CBlendAnimRequest::SetRate(float r) {
    rate = r;
    for (CAnimCtrl* c = active; c; c = c->next)
        c->SetRate(r);
}

// The key is the flag, then each controller's tag and its frame in 16.16 fixed point: frame 2.5 is
// stored as 163840. Frames closer together than 1/65536 can therefore count as the same pose.
std::uint32_t CBlendAnimRequest::PoseHash(int flag) const {
    // A chain holds at most four controllers after a blend; the room is ample.
    std::uint8_t bytes[sizeof hashKey_];
    std::size_t n = 0;
    auto put = [&](std::uint32_t v) {
        LE_store32(bytes + n, v);
        n += 4;
    };
    put(std::uint32_t(flag));
    for (CAnimCtrl* c = active; c && n + 8 <= sizeof bytes; c = c->next) {
        put(c->tag);
        put(std::uint32_t(Trunc(c->CurrentFrame(flag != 0) * 65536.0f)));
    }
    // The figure's pose is asked for many times between two clock steps (every
    // bone read, every display evaluation): the same key gives the same hash.
    // The key is compared whole, so a loaded snapshot needs nothing rebuilt.
    if (n == hashKeySize_ && std::memcmp(bytes, hashKey_, n) == 0)
        return hashOfKey_;
    std::memcpy(hashKey_, bytes, n);
    hashKeySize_ = n;
    hashOfKey_ = CRC32_compute(bytes, n);
    return hashOfKey_;
}

void CBlendAnimRequest::EvalSQT(int flag) {
    if (!part || !part->GetPose())
        return;
    if (!active || active->IsDone()) {
        part->SetSampleTime(0);
        // A tick evaluation of a finished controller goes on, so its final pose still reaches the
        // buffer and the hash.
        if (flag || !active)
            return;
    }
    const std::uint32_t hash = PoseHash(flag);
    // The buffer may hold a display pose: a tick evaluation compares against
    // what the buffer holds, the counter against the last tick pose.
    if (part->GetSampleTime() >= 0 && bufferValid_ && hash == bufferHash_)
        return;
    const bool counted = !flag && (!tickValid_ || hash != lastPoseHash);
    if (!flag) {
        lastPoseHash = hash;
        tickValid_ = true;
    }
    bufferHash_ = hash;
    bufferValid_ = true;

    ZQGLAnim::SQT* pose = part->GetPose();
    part->SetSampleTime(-1.0f);
    active->Sample(SampleFrame(active, flag), pose);

    const int bones = part->GetBoneCount();
    ZQGLAnim::SQT* scratch = CSkeleton::GetDefaultPose();
    // If the scratch buffer is missing or too small, the newest animation is shown unblended.
    const bool canBlend = scratch && CSkeleton::GetAllocatedBones() >= bones;
    CSkeleton* player = ANIM_GetPlayerSkeleton();
    const bool onPlayer = player && part->GetSkeleton() == player;
    for (CAnimCtrl *prev = active, *c = active->next; c && canBlend; prev = c, c = c->next) {
        // An animation writes only the values it has tracks for: the rest of
        // the shared scratch would carry whatever the last figure (or the last
        // draw) left there into the blend. Of a whole-pose blend they take this
        // figure's own values instead.
        if (!onPlayer)
            std::copy(pose, pose + bones, scratch);
        part->SetSampleTime(-1.0f);
        c->Sample(SampleFrame(c, flag), scratch);
        // The weight belongs to the newer controller of the pair, the one blending in. At 1 the
        // pose so far stands, at 0 the older one replaces it: a translation of 2 in scratch and 6
        // in the pose gives 3 at weight 0.25.
        const float x = prev->BlendWeight(flag != 0);
        if (onPlayer) {
            // On the player skeleton bones 0 and 1 keep the newest rotation, and translations are
            // mixed just for the named blend bones.
            for (int b = 2; b < bones; ++b)
                ZQGLAnim::QuatNlerp(x, scratch[b].rotation, pose[b].rotation, pose[b].rotation);
            for (int bone : s_blendBones) {
                if (bone < 0 || bone >= bones)
                    continue;
                for (int k = 0; k < 3; ++k)
                    pose[bone].translation[k] =
                        scratch[bone].translation[k] +
                        x * (pose[bone].translation[k] - scratch[bone].translation[k]);
            }
        } else {
            // Making both inputs equal for the first two bones keeps the newest animation's values
            // there through the whole-pose blend.
            for (int b = 0; b < 2 && b < bones; ++b)
                scratch[b] = pose[b];
            ZQGLAnim::BlendPoses(bones, x, scratch, pose, pose, nullptr);
        }
    }
    // Runs once after the last blend, so the mirror acts on the mixed pose and not on the separate
    // samples.
    PoseWritten(counted);
}

// ---------------------------------------------------------------------------

CAnimRequestManager::~CAnimRequestManager() {
    Release();
}

CAnimRequest* CAnimRequestManager::CreateItem() {
    return new CAnimRequest;
}

void CAnimRequestManager::Init(int n, CAnimCtrlArray* p, CAnimPartArray* a) {
    // Must precede the new assignments, since it uninstalls this manager from the old part array.
    Release();
    if (n < 0)
        n = 0;
    pool = p;
    parts = a;
    // A handler already in place is kept; InstallAsPoseHandler replaces it. The parts must exist
    // by now, as each request takes its part here, and an index without one gets null and plays
    // nothing.
    if (parts && !parts->GetPoseHandler())
        parts->SetPoseHandler(this);
    requests = n ? new CAnimRequest*[std::size_t(n)] : nullptr;
    count = n;
    for (int i = 0; i < n; ++i) {
        requests[i] = CreateItem();
        requests[i]->Init(i, pool, parts ? parts->GetItem(i) : nullptr);
    }
}

void CAnimRequestManager::InstallAsPoseHandler(CAnimPartArray* a) {
    if (a)
        a->SetPoseHandler(this);
}

CAnimRequest* CAnimRequestManager::GetRequest(int i) const {
    return i >= 0 && i < count ? requests[i] : nullptr;
}

void CAnimRequestManager::PoseHandler(int i, int type, int argument) {
    CAnimRequest* r = GetRequest(i);
    if (!r)
        return;
    switch (type) {
    case 0:
    case 1:
        r->EvalSQT(argument);
        break;
    case 2:
        // For type 2 the argument names a bone, so it must not be passed on as the display flag.
        r->EvalSQT(0);
        break;
    case 3:
        r->Update();
        break;
    default:
        break;
    }
}

// Reads the part array, and the destructor comes through here too, so the array must outlive this
// manager.
void CAnimRequestManager::Release() {
    for (int i = 0; i < count; ++i)
        delete requests[i];
    delete[] requests;
    requests = nullptr;
    count = 0;
    // A part array must not call a manager that has let go of its requests.
    if (parts && parts->GetPoseHandler() == this)
        parts->SetPoseHandler(nullptr);
}
