/*
 * Plays animations by the clock: Start opens a channel and back-dates startTick, and Update then
 * derives the frame from the ticks elapsed on clock A and makes the callbacks. CurrentFrame and
 * BlendWeight can read clock B instead, for a frame between updates. Controllers come from
 * CAnimCtrlArray, whose free list uses the same next and prev links as a request's chain, with
 * inUse telling which of the two a controller is in.
 */
#include "lib/anim/anim_ctrl.h"

#include "lib/anim/anim_part.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/namedfunctions.h"
#include "lib/zqgl/anim/channel.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/anim/record_check.h"

#include <cmath>
#include <limits>

namespace {

// Truncation towards zero that stays inside the int range (NaN gives 0).
std::int32_t Trunc(float v) {
    if (!(v == v))
        return 0;
    // The bound is the largest float below 2^31; converting anything larger to a 32-bit integer
    // would be undefined.
    if (v >= 2147483520.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483520.0f)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

std::int32_t Now(CTimeSource* clock) {
    return clock ? clock->GetRaw() : 0;
}

} // namespace

float ANIM_TicksPerFrame(CTimeSource* clock, float rate) {
    // The negated test also catches a NaN rate.
    if (!(rate > 0))
        rate = 1.0f;
    if (!clock)
        return 1.0f;
    float ticks = clock->m_unitsperdisplay == clock->m_unitspersecond
                      ? float(clock->m_unitspersecond) / (30.0f * rate)
                      : float(clock->m_unitsperdisplay) / rate;
    return ticks > 0 ? ticks : 1.0f;
}

CAnimCtrl::~CAnimCtrl() {
    // Release has to come first, since Reset clears the instance pointer without destroying the
    // channel.
    Release();
    Reset();
}

void CAnimCtrl::DesyncCheck(CStateVisitor*) {}

void CAnimCtrl::Reset() {
    unused = 0;
    instance = nullptr;
    request = nullptr;
    flags = 0;
    callback = nullptr;
    next = prev = nullptr;
    tag = tag2 = 0;
    currentFrame = lastFrame = 0;
    startTick = 0;
    clockA = clockB = nullptr;
    rate = frameCount = outputFrame = 0;
    inUse = 0;
    blendStart = blendEnd = -1;
    blendLength = 0;
    playedList = nullptr;
    playedCount = 0;
}

void CAnimCtrl::Release() {
    if (instance) {
        if (ZQGLAnim::MemoryManager* m = ZQGLAnim::GetMemoryManager())
            m->DestroyChannel(instance);
        instance = nullptr;
    }
}

CAnimPart* CAnimCtrl::Part() const {
    return request ? request->part : nullptr;
}

void CAnimCtrl::Start(CAnimRequest* req) {
    CAnimPart* part = req ? req->part : nullptr;
    // -1 marks the part's pose as stale, so that the next Sample does not skip its work.
    if (part)
        part->SetSampleTime(-1.0f);
    Release();
    if (!req)
        return;
    if (part && req->partScale > 0)
        part->uniformScale = req->partScale;
    const void* animation = req->list && req->count > 0 ? req->list[0] : nullptr;
    request = req;
    playedList = req->list;
    playedCount = req->count;
    flags = req->flags;
    callback = req->callback;
    tag = req->tag;
    tag2 = req->tag2;
    rate = req->rate;
    currentFrame = req->startFrame < 0 ? 0 : req->startFrame;
    CAnimCtrlArray* pool = req->pool;
    // The request's own clock wins over the pool's. With neither, Now reads 0 and Update does
    // nothing.
    clockA = req->clockA ? req->clockA : pool ? pool->clockA : nullptr;
    clockB = req->clockB ? req->clockB : pool ? pool->clockB : nullptr;
    startTick = Now(clockA);

    ZQGLAnim::Channel* channel = nullptr;
    ZQGLAnim::MemoryManager* manager = ZQGLAnim::GetMemoryManager();
    if (animation && manager) {
        // A record that would write past the part's pose plays as the dummy.
        const std::uint32_t room = part ? std::uint32_t(part->GetBoneCount()) * 12u : 0u;
        // A part of 20 bones has room for 240 floats, so a record reaching 252 gets no channel.
        // Without a part the room is 0.
        if (ZQGLAnim::ReachOf(animation).floats <= room)
            channel = manager->CreateChannel(animation);
    }
    float frames = 0;
    if (channel && channel->GetNumFrames(&frames) && frames >= 1) {
        instance = channel;
        frameCount = frames;
        lastFrame = frames - 1;
        // A clip of one or two frames is a still pose: it becomes looping and held, so Update
        // neither moves nor finishes it. Its frame is set to 1, then clamped to 0 if the clip has
        // a single frame.
        if (!(flags & ANIM_LOOPING) && lastFrame <= 1)
            flags |= ANIM_LOOPING;
        if ((flags & ANIM_LOOPING) && lastFrame <= 1) {
            flags |= ANIM_HELD;
            currentFrame = 1.0f;
        }
        if (currentFrame > lastFrame)
            currentFrame = lastFrame;
        // Starting at frame 6 with 2 ticks a frame puts startTick 12 ticks back, so the first
        // Update carries on from frame 6.
        startTick -= Trunc(currentFrame * ANIM_TicksPerFrame(clockA, rate));
        outputFrame = currentFrame;
        return;
    }
    if (channel)
        manager->DestroyChannel(channel);
    // With no channel the controller still runs as an 11-frame clip, so its timing, callbacks and
    // finish go on while Sample gives the default pose.
    instance = nullptr;
    currentFrame = outputFrame = 0;
    lastFrame = 10.0f;
    frameCount = 11.0f;
}

// Moves startTick along with the frame, so the next Update continues from here. Only the upper end
// is clamped.
void CAnimCtrl::SetTime(float frame) {
    currentFrame = frame < lastFrame ? frame : lastFrame;
    startTick = Now(clockA) - Trunc(currentFrame * ANIM_TicksPerFrame(clockA, rate));
    outputFrame = currentFrame;
}

void CAnimCtrl::Sample(float frame, ZQGLAnim::SQT* buffer) {
    CAnimPart* part = Part();
    if (!instance) {
        // The default pose; the request, not the reset, counts a pose change.
        if (part && part->GetSkeleton() && part->GetSkeleton()->GetRecord()) {
            ZQGLAnim::FillDefaultPose(part->GetSkeleton()->GetRecord(), buffer, nullptr);
            part->SetSampleTime(0);
        }
        return;
    }
    // The skip goes by the part's sample time alone, so the buffer has to be the one the last
    // sampling filled.
    if (part && part->GetSampleTime() == frame)
        return;
    instance->SampleMasked(frame, buffer, nullptr);
    if (part)
        part->SetSampleTime(frame);
}

float CAnimCtrl::CurrentFrame(bool live) {
    if ((flags & ANIM_HELD) || !live)
        return outputFrame;
    // startTick was taken from clock A, so both clocks have to count the same ticks. The limit is
    // frameCount, not lastFrame: in a 30-frame clip 29.4 passes and 31 becomes 30.
    float f = float(Now(clockB) - startTick) / ANIM_TicksPerFrame(clockB, rate);
    if (f < 0)
        f = 0;
    if (f > frameCount)
        f = frameCount;
    return f;
}

void CAnimCtrl::SampleLive(ZQGLAnim::SQT* buffer) {
    if (!IsDone())
        Sample(CurrentFrame(true), buffer);
}

// Answers a tick on clock A, not a duration: at tick 100 with 2 ticks a frame, 5 frames give 110.
std::int32_t CAnimCtrl::TicksForFrames(float frames) {
    return Now(clockA) + Trunc(frames * ANIM_TicksPerFrame(clockA, rate));
}

// The fraction is the share of the blend already behind. With 0.25 of 8 frames at 2 ticks each, at
// tick 100, the window is 96 to 112 and BlendWeight starts at 4/16.
void CAnimCtrl::SetBlendWindow(float fraction, float frames) {
    if (!(frames > 0)) {
        blendStart = blendEnd = -1;
        return;
    }
    const float length = frames * ANIM_TicksPerFrame(clockA, rate);
    const std::int32_t now = Now(clockA);
    blendStart = now - Trunc(fraction * length);
    blendEnd = now + Trunc(length - fraction * length);
}

float CAnimCtrl::BlendLength() {
    if (blendStart < 0 || blendEnd < 0)
        return 0;
    return float(blendEnd - blendStart) / ANIM_TicksPerFrame(clockA, rate);
}

float CAnimCtrl::BlendWeight(bool live) {
    if (blendStart < 0 || blendEnd < 0)
        return 0;
    // An empty window counts as a finished blend, which also avoids dividing by zero.
    if (blendEnd <= blendStart)
        return 1.0f;
    const std::int32_t now = Now(live ? clockB : clockA);
    const float x = float(now - blendStart) / float(blendEnd - blendStart);
    return x < 0 ? 0 : x > 1 ? 1 : x;
}

void CAnimCtrl::SetRate(float r) {
    rate = r;
    // Without this the ticks already elapsed would be read at the new rate: frame 10 at 2 ticks a
    // frame would jump to 20 at 1 tick a frame.
    SetTime(currentFrame);
}

void CAnimCtrl::Call() {
    // A controller with a newer one linked in front of it has a prev and no longer calls back.
    if (callback && !prev)
        callback(this);
}

// One whole frame on: wrapped when looping, else clamped at the last frame.
void CAnimCtrl::Advance(float& frame) const {
    if (frame >= lastFrame) {
        // The wrap is at lastFrame, so with lastFrame 29 frame 29.5 becomes 0.5. A zero lastFrame
        // is kept out of fmod, which would give NaN.
        if ((flags & ANIM_LOOPING) && lastFrame > 0)
            frame = std::fmod(frame, lastFrame);
        else
            frame = (flags & ANIM_LOOPING) ? 0 : lastFrame;
    }
}

void CAnimCtrl::Update() {
    if (IsDone() || !clockA)
        return;
    const std::int32_t now = clockA->GetRaw();
    if (now < startTick)
        return;
    const float tpf = ANIM_TicksPerFrame(clockA, rate);
    float f = float(now - startTick) / tpf;
    const bool wasHeld = (flags & ANIM_HELD) != 0;
    bool justHeld = false;
    bool finishing = false;
    if (wasHeld) {
        // Slides the start along with the clock so the held frame stays current. f was computed
        // before this, so frame callbacks can still come while held.
        startTick = now - Trunc(currentFrame * tpf);
    } else {
        if (CAnimPart* part = Part())
            part->SetSampleTime(-1.0f);
        if (f < 0)
            f = 0;
        if (!(flags & ANIM_LOOPING) && f >= lastFrame) {
            f = lastFrame;
            if (flags & ANIM_HOLD_AT_END) {
                flags |= ANIM_HELD;
                justHeld = true;
            } else {
                // Stops one frame short because the finishing block below makes the last frame's
                // call itself. With lastFrame 10 and current frame 8, the loop calls for 9 and the
                // finish for 10.
                f = lastFrame - 1;
                finishing = true;
            }
        } else if ((flags & ANIM_LOOPING) && f >= lastFrame) {
            // Carries the overshoot into the next lap: lastFrame 29, f 30.5 and 2 ticks a frame
            // put the start 3 ticks back, at frame 1.5.
            startTick = now - Trunc((f - lastFrame) * tpf);
        }
    }
    if (!(flags & ANIM_CALLBACK_FRAME) || !callback) {
        if (!wasHeld) {
            currentFrame = f;
            Advance(currentFrame);
            outputFrame = currentFrame;
        }
        if (justHeld && (flags & ANIM_CALLBACK_HOLD))
            Call();
    } else {
        // Whole frames from the previous frame up to f (across a wrap).
        float target = f;
        // With lastFrame 10, current frame 9 and f 1, the target is 11 and the two steps land on 0
        // and 1.
        if (target < currentFrame)
            target += lastFrame;
        int steps = Trunc(target) - Trunc(currentFrame);
        for (int i = 0; i < steps; ++i) {
            if (!wasHeld) {
                currentFrame += 1.0f;
                Advance(currentFrame);
                outputFrame = currentFrame;
            }
            Call();
            // The callback may have finished the controller or given it back to the pool, so the
            // stepping must stop.
            if (IsDone() || !inUse)
                break;
        }
    }
    if (finishing && !IsDone()) {
        currentFrame = lastFrame;
        outputFrame = currentFrame;
        // Set before the call, so the callback can tell the finish from an ordinary frame by
        // IsDone.
        flags |= ANIM_DONE;
        if (flags & (ANIM_CALLBACK_FRAME | ANIM_CALLBACK_FINISH))
            Call();
    }
}

CAnimCtrlArray::~CAnimCtrlArray() {
    Clear();
}

CAnimCtrl* CAnimCtrlArray::CreateItem() {
    return new CAnimCtrl;
}

void CAnimCtrlArray::Init(int n, CTimeSource* a, CTimeSource* b) {
    // A second Init deletes the earlier controllers, so pointers from Take do not outlive it.
    Clear();
    if (n < 0)
        n = 0;
    items = n ? new CAnimCtrl*[std::size_t(n)] : nullptr;
    count = n;
    for (int i = 0; i < n; ++i) {
        CAnimCtrl* c = CreateItem();
        items[i] = c;
        c->Reset();
        c->flags = ANIM_DONE;
        c->prev = freeTail;
        if (freeTail)
            freeTail->next = c;
        else
            freeHead = c;
        freeTail = c;
    }
    freeCount = lowestFree = n;
    clockA = a;
    clockB = b;
}

void CAnimCtrlArray::Clear() {
    for (int i = 0; i < count; ++i) {
        items[i]->Release();
        items[i]->Reset();
        delete items[i];
    }
    delete[] items;
    items = nullptr;
    count = freeCount = lowestFree = 0;
    linkWords[0] = linkWords[1] = 0;
    freeHead = freeTail = nullptr;
    clockA = clockB = nullptr;
}

CAnimCtrl* CAnimCtrlArray::Take() {
    CAnimCtrl* c = freeHead;
    if (!c)
        return nullptr;
    freeHead = c->next;
    if (freeHead)
        freeHead->prev = nullptr;
    else
        freeTail = nullptr;
    --freeCount;
    if (freeCount < lowestFree)
        lowestFree = freeCount;
    // Reset wipes the links, so it has to follow the unlinking above, and inUse has to be set
    // after it.
    c->Reset();
    c->inUse = 1;
    return c;
}

// The new controller takes over the place of `before`, and with it the callbacks if that was the
// front. The caller has to keep the result as its new chain head.
CAnimCtrl* CAnimCtrlArray::TakeBefore(CAnimCtrl* before) {
    CAnimCtrl* c = Take();
    if (!c || !before)
        return c;
    c->prev = before->prev;
    c->next = before;
    if (before->prev)
        before->prev->next = c;
    before->prev = c;
    return c;
}

CAnimCtrl* CAnimCtrlArray::Give(CAnimCtrl* c) {
    if (!c)
        return nullptr;
    // Read before the links are rewritten for the free list, so a caller can release a chain by
    // feeding each answer back in.
    CAnimCtrl* next = c->next;
    if (!c->inUse) // already in the free list
        return next;
    c->Release();
    if (c->prev)
        c->prev->next = c->next;
    if (c->next)
        c->next->prev = c->prev;
    c->next = nullptr;
    // Joins at the tail while Take draws from the head, so the longest-idle controller is reused
    // first.
    c->prev = freeTail;
    if (freeTail)
        freeTail->next = c;
    else
        freeHead = c;
    freeTail = c;
    ++freeCount;
    c->flags |= ANIM_DONE;
    c->inUse = 0;
    return next;
}

CAnimCtrl* CAnimCtrlArray::GetItem(int index) const {
    return index >= 0 && index < count ? items[index] : nullptr;
}

// The object exists for its constructor's side effect: one at namespace scope registers its
// callback during static initialization.
AnimCallbackName::AnimCallbackName(const char* name, AnimCallback callback) {
    CNamedFunctions<AnimCallback>::Add(name, callback);
}
std::int32_t ANIM_CallbackNumber(AnimCallback callback) {
    return CNamedFunctions<AnimCallback>::Number(callback, "ANIM_CallbackNumber");
}
AnimCallback ANIM_CallbackOfNumber(std::int32_t number) {
    return CNamedFunctions<AnimCallback>::OfNumber(number);
}
