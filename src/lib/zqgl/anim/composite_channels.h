// Channels built from other channels: time windows, sequences, lists,
// transitions and mirrors (made by code and filled by their initialisers),
// and groups (kind 15), whose records list child records.
#pragma once

#include "lib/zqgl/anim/channel.h"

namespace ZQGLAnim {

// Plays its child through a time window: Map brings times outside start..end back before the child
// sees them. Without a child the overridden calls return false.
class WindowChannel : public Channel {
public:
    WindowChannel() : Channel(3) {}
    void Init(float start, float end, float period, Channel* inner);
    float Map(float x) const;

    bool Sample(float t0, float t1, void* out) override;
    bool SampleMasked(float t, void* out, const BoneMask* mask) override;
    bool GetValueAt(float t, float* value) override;
    bool FireEvents(float t0, float t1, const EventHandlerTable* handlers, void* context) override;

    float start = 0, end = 0, period = 0;
    Channel* inner = nullptr;
};

// Changes from one child to the other around changeStart..changeEnd. Each child has its own time
// origin, set by an offset that is subtracted from the time.
class SequenceChannel : public Channel {
public:
    SequenceChannel() : Channel(4) {}
    void Init(Channel* first, Channel* second, float firstOffset, float secondOffset,
              float changeStart, float changeEnd, int mode);
    bool Sample(float t0, float t1, void* out) override;

    Channel* first = nullptr;
    Channel* second = nullptr;
    float firstOffset = 0, secondOffset = 0, changeStart = 0, changeEnd = 0;
    // Between the change times, 0 plays only the first child, 1 only the second, and other values
    // play both.
    std::int32_t mode = 0;
};

// Samples several channels into one output in index order. The array is borrowed, not copied, so
// it must stay valid while the list is in use.
class ListChannel : public Channel {
public:
    ListChannel() : Channel(5) {}
    void Init(Channel* const* channels, std::int32_t count);
    bool Sample(float t0, float t1, void* out) override;

    Channel* const* channels = nullptr;
    std::int32_t count = 0;
};

// Crossfades from channelA to channelB between blendStart and blendEnd, with one scratch pose per
// child.
class TransitionChannel : public Channel {
public:
    TransitionChannel() : Channel(6) {}
    // `a` and `b` are scratch poses of the skeleton's bone count.
    void Init(const SkeletonRecord* skeleton, SQT* bufferA, SQT* bufferB, Channel* channelA,
              Channel* channelB, float offsetA, float offsetB, float blendStart, float blendLength);
    bool Sample(float t0, float t1, void* out) override;
    bool SampleMasked(float t, void* out, const BoneMask* mask) override;

    const SkeletonRecord* skeleton = nullptr;
    SQT* bufferA = nullptr;
    SQT* bufferB = nullptr;
    Channel* channelA = nullptr;
    Channel* channelB = nullptr;
    float offsetA = 0, offsetB = 0;
    // The bone of channelB's pose that rootTransform is applied to; an index outside the skeleton,
    // such as -1, turns this off. Init leaves both fields alone.
    std::int32_t rootBone = -1;
    CFMatrix4 rootTransform = g_IdentityMatrix;
    float blendStart = 0, blendLength = 0, blendEnd = 0;
    // Fill the matching scratch pose with the skeleton's default before it is sampled, so bones
    // the child does not write hold no values from an earlier call.
    bool resetA = false, resetB = false;

private:
    void TransformRoot(SQT& bone) const;
};

// Mirrors its child's pose by way of the scratch pose. When disabled, or without a skeleton or
// scratch pose, it passes the child's output through unmirrored.
class MirrorChannel : public Channel {
public:
    MirrorChannel() : Channel(7) {}
    void Init(Channel* inner, const SkeletonRecord* skeleton, SQT* scratch);
    bool Sample(float t0, float t1, void* out) override;
    bool SampleMasked(float t, void* out, const BoneMask* mask) override;

    Channel* inner = nullptr;
    const SkeletonRecord* skeleton = nullptr;
    SQT* scratch = nullptr;
    bool keepRoot = false;
    bool enabled = true;
};

// Kind 15: property table at 4, u16 child count at 8, u16 frame count at 10,
// child record pointers from 12.
class GroupChannel : public DataChannel {
public:
    GroupChannel() : DataChannel(15) {}
    ~GroupChannel() override;

    void SetTimeInSeconds(bool on) override;
    bool Sample(float t0, float t1, void* out) override;
    bool GetNumFrames(float* frames) override;
    bool SampleMasked(float t, void* out, const BoneMask* mask) override;
    bool GetValueAt(float t, float* value) override;
    bool GetRootMotion(float t, void* out) override;
    bool FireEvents(float t0, float t1, const EventHandlerTable* handlers, void* context) override;
    bool SampleValuesAt(float t, void* out) override;
    bool GetState(float t, std::uint8_t* state) override;
    bool FindState(StatePredicate* predicate, float t, float* time) override;
    const void* GetHeadingRecord() const override;
    const PropertyValues* GetPropertyTable() const override;
    void SetData(const void* record) override;

    std::uint8_t Fps() const { return fps_; }

private:
    int ChildCount() const;
    Channel** Children(); // made on first use
    float Time(float t) const;
    void ReleaseChildren();

    // Owned by the group, both the array and the channels in it.
    Channel** children_ = nullptr;
    std::uint16_t childCount_ = 0; // of the record the children were made from
    bool seconds_ = false;
    // 0 means no rate is known, and times are then left unscaled.
    std::uint8_t fps_ = 0;
};

} // namespace ZQGLAnim
