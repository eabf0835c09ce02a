// Animation controllers: one playing animation instance against two clocks
// (A steps it each tick, B reads it at display time), pooled in a
// controller array and chained newest first by the request that plays them.
#pragma once

#include "lib/platform/core/classcast.h"
#include "lib/platform/threads/timesource.h"
#include "lib/zqgl/anim/pose.h"

#include <cstdint>

namespace ZQGLAnim {
class Channel;
}
class CAnimPart;
class CAnimRequest;
class CAnimCtrl;
class CStateVisitor;

using AnimCallback = void (*)(CAnimCtrl* ctrl);

// The callbacks by number, for the whole-state walk: by the names their
// owners give them (ANIMCALLBACK_NAMED beside each one), in name order. -1
// for null and for a callback of no name.
std::int32_t ANIM_CallbackNumber(AnimCallback callback);
AnimCallback ANIM_CallbackOfNumber(std::int32_t number);
struct AnimCallbackName {
    AnimCallbackName(const char* name, AnimCallback callback);
};
#define ANIMCALLBACK_NAMED(fn) const AnimCallbackName kAnimCallbackName_##fn(#fn, fn)

// Controller and request flag bits.
enum : std::uint32_t {
    ANIM_CALLBACK_FRAME = 0x1,
    ANIM_CALLBACK_FINISH = 0x2,
    ANIM_CALLBACK_HOLD = 0x4,
    ANIM_MIRRORED = 0x8,
    ANIM_LOOPING = 0x10,
    ANIM_HELD = 0x20,
    ANIM_HOLD_AT_END = 0x80,
    ANIM_DONE = 0x200,
};

// Clock ticks one frame lasts at `rate` on `clock`: units per second / (30
// rate) on a clock whose two rates are equal, else units per display unit /
// rate. A rate of 0 or below counts as 1.
float ANIM_TicksPerFrame(CTimeSource* clock, float rate);

class CAnimCtrl {
public:
    // The controller kinds, for CLASS_cast: the match reads a player
    // controller's root motion many times a tick.
    enum : std::uint8_t { kClass = 0, kPlayer = 0x1 };
    std::uint8_t classes = 0; // one bit per class built, set by the constructors

    CAnimCtrl() { Reset(); }
    virtual ~CAnimCtrl();
    CAnimCtrl(const CAnimCtrl&) = delete;
    CAnimCtrl& operator=(const CAnimCtrl&) = delete;

    virtual void DesyncCheck(CStateVisitor* visitor);
    virtual void Sample(float frame, ZQGLAnim::SQT* buffer);
    virtual void Reset();
    virtual void Release();
    virtual void Start(CAnimRequest* request);
    virtual void Update();
    virtual void SetTime(float frame);

    float CurrentFrame(bool live);
    void SampleLive(ZQGLAnim::SQT* buffer);
    std::int32_t TicksForFrames(float frames);
    void SetBlendWindow(float fraction, float frames);
    float BlendLength();
    float BlendWeight(bool live);
    void SetRate(float rate);
    bool IsDone() const { return (flags & ANIM_DONE) != 0; }

    std::uint32_t unused = 0;
    ZQGLAnim::Channel* instance = nullptr;
    CAnimRequest* request = nullptr;
    std::uint32_t flags = 0;
    AnimCallback callback = nullptr;
    CAnimCtrl* next = nullptr;
    CAnimCtrl* prev = nullptr;
    std::uint32_t tag = 0;
    std::uint32_t tag2 = 0;
    float currentFrame = 0;
    float lastFrame = 0;
    std::int32_t startTick = 0;
    CTimeSource* clockA = nullptr;
    CTimeSource* clockB = nullptr;
    float rate = 0;
    float frameCount = 0;
    float outputFrame = 0;
    std::uint8_t inUse = 0;
    std::int32_t blendStart = -1;
    std::int32_t blendEnd = -1;
    float blendLength = 0;
    // The request's animation list at Start (what the instances play), kept
    // so that a restored state can make them again.
    const void* const* playedList = nullptr;
    int playedCount = 0;

private:
    CAnimPart* Part() const;
    void Call();
    void Advance(float& frame) const;
};

// The controller pool.
class CAnimCtrlArray {
public:
    CAnimCtrlArray() = default;
    virtual ~CAnimCtrlArray();
    CAnimCtrlArray(const CAnimCtrlArray&) = delete;
    CAnimCtrlArray& operator=(const CAnimCtrlArray&) = delete;
    virtual CAnimCtrl* CreateItem();

    void Init(int n, CTimeSource* clockA, CTimeSource* clockB);
    void Clear();
    // The free-list head, or null when the pool is empty.
    CAnimCtrl* Take();
    // Take, linked in front of `before` in its chain.
    CAnimCtrl* TakeBefore(CAnimCtrl* before);
    // Back to the pool; answers the controller's next in its chain.
    CAnimCtrl* Give(CAnimCtrl* ctrl);
    void SetDefaultClocks(CTimeSource* a, CTimeSource* b) {
        clockA = a;
        clockB = b;
    }
    CAnimCtrl* GetItem(int index) const;

    int count = 0;
    int freeCount = 0;
    int lowestFree = 0;
    CAnimCtrl** items = nullptr;
    std::uint32_t linkWords[2] = {0, 0};
    CAnimCtrl* freeHead = nullptr;
    CAnimCtrl* freeTail = nullptr;
    CTimeSource* clockA = nullptr;
    CTimeSource* clockB = nullptr;
};
