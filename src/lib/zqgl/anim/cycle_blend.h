// Cycle-matched blends: locomotion cycles played as a blend of two
// neighbouring cycles picked by a continuous parameter, kept in phase when
// the parameter moves, with the figure's heading carried from one loop of a
// turning cycle to the next. Kind 8 blends clips through channels it makes;
// kind 9 blends channels handed to it (typically kind 8 ones).
#pragma once

#include "lib/zqgl/anim/channel.h"

#include <cstdint>

namespace ZQGLAnim {

// A clip's cycle description (bank data): frame count, start frame, flags
// (bit 0: the cycle starts at the start frame) and the cycle marks.
struct CycleClipInfo {
    std::uint8_t opaque[4];
    std::uint16_t frames;
    std::uint16_t startFrame;
    std::uint8_t flags;
    std::uint8_t pad;
    std::uint8_t mark1;
    std::uint8_t mark2;
};
static_assert(sizeof(CycleClipInfo) == 12);

// The frame query: target value, direction sign, frame limit (0: none).
struct FrameQuery {
    float value;
    float direction;
    float limit;
};

// t shifted by whole multiples of (hi - lo) into [lo, hi); t = hi maps to lo.
float CycleWrap(float t, float lo, float hi);
// 0 inside [lo, hi), else how many ranges t lies beyond it.
std::int32_t CycleWrapCount(float t, float lo, float hi);

// The module's two shared scratch poses (0 for kind 8, 1 for kind 9).
SQT* AcquireScratchPose(int index, int bones);
void ReturnScratchPose(int index);
int ScratchPoseUses(int index);
void FreeScratchPoses();

// What kinds 8 and 9 share: the segment, the phase and the turn alignment.
class CycleBlendChannel : public Channel {
public:
    explicit CycleBlendChannel(int kind) : Channel(kind) {}
    ~CycleBlendChannel() override;

    bool Sample(float, float t1, void* pose) override { return SampleMasked(t1, pose, nullptr); }
    bool SampleMasked(float t, void* pose, const BoneMask* mask) override;
    bool GetRootMotion(float t, void* out) override;

    // Chooses the segment and fraction for parameter x; keeps the phase.
    void SetBlend(float x);

    float Frequency() const { return nu_; }
    float PhaseOffset() const { return phi_; }
    std::int32_t Segment() const { return segment_; }
    float Fraction() const { return f_; }
    const CFQuaternion& TurnRotation() const { return turn_; }
    std::int32_t TurnIndex() const { return turnIndex_; }
    // The skeleton whose default pose fills the pose before sampling.
    void SetSkeleton(const SkeletonRecord* skeleton) { skeleton_ = skeleton; }

protected:
    struct Times {
        float a, b;
        std::int32_t k;
    };
    virtual Times TimesAt(float p) const = 0;
    // Child 0 (A) or 1 (B) of the present segment.
    virtual bool SampleChild(int which, float t, SQT* pose, const BoneMask* mask) = 0;
    virtual bool ChildRootMotion(int which, float t, float out[2]) = 0;
    virtual float ChildLastFrame(int which) = 0;
    // Children s and s + 1 and the segment's offsets and cycles.
    virtual void TakeSegment(std::int32_t s) = 0;
    virtual int ScratchIndex() const = 0;
    virtual std::int32_t Count() const = 0;

    void AlignTurn(std::int32_t k);
    CFQuaternion BlendedRoot(float frameA, float frameB);

    float f_ = 0;
    std::int32_t segment_ = -100;
    const SkeletonRecord* skeleton_ = nullptr;
    float offsetA_ = 0, offsetB_ = 0;
    float cycleA_ = 0, cycleB_ = 0;
    float nu_ = 1.0f;
    float lastTime_ = 0;
    float phi_ = 0;
    std::int32_t turnIndex_ = -100;
    CFQuaternion turn_{0, 0, 0, 1};
    std::uint8_t turnReady_ = 0;
    bool trace_ = false; // kind 9 logs its alignment and root-motion times
    std::int32_t traceCount_ = 0;
};

// Kind 8: clips blended through channels made for them.
class ClipCycleBlend : public CycleBlendChannel {
public:
    ClipCycleBlend() : CycleBlendChannel(8) {}
    ~ClipCycleBlend() override;

    // Copies the lists (at most kMaxClips); motions may be null.
    bool Init(const void* const* clips, const CycleClipInfo* const* infos,
              const void* const* motions, int count, const SkeletonRecord* skeleton);
    bool GetRootMotion(float t, void* out) override;
    bool FindFrameForValue(const float* query, float* out) override;

    static constexpr int kMaxClips = 256;

protected:
    Times TimesAt(float p) const override;
    bool SampleChild(int which, float t, SQT* pose, const BoneMask* mask) override;
    bool ChildRootMotion(int which, float t, float out[2]) override;
    float ChildLastFrame(int which) override;
    void TakeSegment(std::int32_t s) override;
    int ScratchIndex() const override { return 0; }
    std::int32_t Count() const override { return n_; }

private:
    void Release();
    float Frames(int which) const;

    const void** clips_ = nullptr;
    const CycleClipInfo** infos_ = nullptr;
    const void** motions_ = nullptr;
    Channel* channel_[2] = {nullptr, nullptr};
    Channel* motion_[2] = {nullptr, nullptr};
    std::int32_t n_ = 0;
};

// Kind 9: channels handed to it, blended; their own frequencies and phases
// set the cycles. The children are not destroyed with it.
class ChannelCycleBlend : public CycleBlendChannel {
public:
    ChannelCycleBlend() : CycleBlendChannel(9) { trace_ = true; }
    ~ChannelCycleBlend() override;

    bool Init(Channel* const* children, int count, const SkeletonRecord* skeleton);

    static constexpr int kMaxChildren = 256;

protected:
    Times TimesAt(float p) const override;
    bool SampleChild(int which, float t, SQT* pose, const BoneMask* mask) override;
    bool ChildRootMotion(int which, float t, float out[2]) override;
    float ChildLastFrame(int which) override;
    void TakeSegment(std::int32_t s) override;
    int ScratchIndex() const override { return 1; }
    std::int32_t Count() const override { return n_; }

private:
    Channel** children_ = nullptr;
    Channel* child_[2] = {nullptr, nullptr};
    std::int32_t n_ = 0;
};

} // namespace ZQGLAnim
