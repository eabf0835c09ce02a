/*
 * Plays channels through other channels: a call comes in with the outer time, is shifted, wrapped
 * or scaled into the child's time, and goes on to one or more children, whose poses may then be
 * blended or mirrored. The window, sequence, list, transition and mirror channels borrow their
 * children and scratch buffers and free none of them. The group differs: it creates its children
 * from its record on first use through the memory manager, and destroys them when the record
 * changes or the group goes away.
 */
#include "lib/zqgl/anim/composite_channels.h"

#include "lib/platform/core/lebytes.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/matrix_ops.h"

namespace ZQGLAnim {

// --- window ---

void WindowChannel::Init(float start_, float end_, float period_, Channel* inner_) {
    start = start_;
    end = end_;
    period = period_;
    inner = inner_;
}

// Above the window the excess is counted on from start, below it back from end. With start 10, end
// 20 and period 10, 33 gives r = 13, wrapped = 3 and the result 13; 7 gives r = -3 and the result
// 17. The result stays inside the window only if period is positive and no longer than end -
// start.
float WindowChannel::Map(float x) const {
    if (x >= start && x <= end)
        return x;
    const float r = x > end ? x - end : x - start;
    const float wrapped = period > 0 ? r - period * float(TruncateFrame(r / period)) : r;
    return (x > end ? start : end) + wrapped;
}

// Both times are mapped on their own, so an interval that crosses the wrap reaches the child with
// t0 above t1: with a window of 10 to 20 and period 10, 18 to 22 becomes 18 to 12.
bool WindowChannel::Sample(float t0, float t1, void* out) {
    return inner && inner->Sample(Map(t0), Map(t1), out);
}

bool WindowChannel::SampleMasked(float t, void* out, const BoneMask* mask) {
    return inner && inner->SampleMasked(Map(t), out, mask);
}

bool WindowChannel::GetValueAt(float t, float* value) {
    return inner && inner->GetValueAt(Map(t), value);
}

bool WindowChannel::FireEvents(float t0, float t1, const EventHandlerTable* handlers,
                               void* context) {
    return inner && inner->FireEvents(Map(t0), Map(t1), handlers, context);
}

// --- sequence ---

void SequenceChannel::Init(Channel* first_, Channel* second_, float firstOffset_,
                           float secondOffset_, float changeStart_, float changeEnd_, int mode_) {
    first = first_;
    second = second_;
    firstOffset = firstOffset_;
    secondOffset = secondOffset_;
    changeStart = changeStart_;
    changeEnd = changeEnd_;
    mode = mode_;
}

// Only t1 decides which child plays; t0 is just shifted along. If changeStart equals changeEnd, a
// t1 exactly there meets both outer conditions, and both children are sampled whatever the mode.
bool SequenceChannel::Sample(float t0, float t1, void* out) {
    const bool between = t1 > changeStart && t1 < changeEnd;
    const bool useFirst = t1 <= changeStart || (between && mode != 1);
    const bool useSecond = t1 >= changeEnd || (between && mode != 0);
    bool result = false;
    if (useFirst && first)
        result = first->Sample(t0 - firstOffset, t1 - firstOffset, out);
    // The second child runs after the first on the same output, so it has the last word on
    // whatever both write, and its result replaces the first one's.
    if (useSecond && second)
        result = second->Sample(t0 - secondOffset, t1 - secondOffset, out);
    return result;
}

// --- list ---

void ListChannel::Init(Channel* const* channels_, std::int32_t count_) {
    channels = channels_;
    // A null array forces the count to 0, so Sample needs no null check on the array itself.
    count = channels_ ? count_ : 0;
}

// The children's own results are dropped: a list with entries reports success even if they are
// null or fail.
bool ListChannel::Sample(float t0, float t1, void* out) {
    for (std::int32_t i = 0; i < count; ++i)
        if (channels[i])
            channels[i]->Sample(t0, t1, out);
    return count != 0;
}

// --- transition ---

void TransitionChannel::Init(const SkeletonRecord* skeleton_, SQT* a, SQT* b, Channel* channelA_,
                             Channel* channelB_, float offsetA_, float offsetB_, float start,
                             float length) {
    skeleton = skeleton_;
    bufferA = a;
    bufferB = b;
    channelA = channelA_;
    channelB = channelB_;
    offsetA = offsetA_;
    offsetB = offsetB_;
    blendStart = start;
    blendLength = length;
    // The end is stored rather than worked out per call, so code that changes blendStart or
    // blendLength directly must update blendEnd as well.
    blendEnd = start + length;
}

// Goes through a matrix to apply rootTransform to rotation and translation together, then writes
// back just those two. The decomposition fills four floats, of which the bone takes three.
void TransitionChannel::TransformRoot(SQT& bone) const {
    CFMatrix4 m;
    SQT_BuildMatrix(bone, m);
    ZQGL::MultiplyMatrix(&m, &rootTransform);
    float translation[4];
    ZQGL::DecomposeMatrix(&m, &bone.rotation, translation);
    for (int k = 0; k < 3; ++k)
        bone.translation[k] = translation[k];
}

bool TransitionChannel::SampleMasked(float t, void* out, const BoneMask* mask) {
    auto* pose = static_cast<SQT*>(out);
    if (!channelA || !channelB || !skeleton)
        return false;
    // Outside the blend span a single child writes straight to the output, so the scratch buffers
    // are needed only while blending.
    if (t <= blendStart)
        return channelA->SampleMasked(t - offsetA, out, mask);
    const int bones = skeleton->boneCount;
    const bool rootSet = rootBone >= 0 && rootBone < bones;
    if (t >= blendEnd) {
        if (!channelB->SampleMasked(t - offsetB, out, mask))
            return false;
        if (rootSet && (!mask || mask->Test(rootBone)))
            TransformRoot(pose[rootBone]);
        return true;
    }
    // With blendStart 10 and blendLength 4, time 11 gives a weight of 0.25 for channelB.
    const float w = blendLength > 0 ? (t - blendStart) / blendLength : 1.0f;
    if (resetA)
        FillDefaultPose(skeleton, bufferA, mask);
    if (resetB)
        FillDefaultPose(skeleton, bufferB, mask);
    // Both children must succeed before the output is touched; on failure while blending, the
    // caller's pose is left as it was.
    if (!channelA->SampleMasked(t - offsetA, bufferA, mask) ||
        !channelB->SampleMasked(t - offsetB, bufferB, mask))
        return false;
    for (int bone = bones - 1; bone >= 0; --bone) {
        if (mask && !mask->Test(bone))
            continue;
        if (rootSet && bone == rootBone) {
            // The transform changes bufferB in place, and has to come before both interpolations
            // so that they blend towards the transformed root.
            TransformRoot(bufferB[bone]);
            LerpVector3(w, bufferA[bone].translation, bufferB[bone].translation,
                        pose[bone].translation);
        }
        // Other bones get only a blended rotation; translations are written for the root bone and
        // bone 0 alone, so the rest keep what the caller's pose held.
        QuatNlerp(w, bufferA[bone].rotation, bufferB[bone].rotation, pose[bone].rotation);
    }
    // If rootBone is 0 this repeats the same blend, as bufferB[0] already holds the transformed
    // root.
    if (bones > 0 && (!mask || mask->Test(0)))
        LerpVector3(w, bufferA[0].translation, bufferB[0].translation, pose[0].translation);
    return true;
}

bool TransitionChannel::Sample(float t0, float t1, void* out) {
    auto* pose = static_cast<SQT*>(out);
    if (!channelA || !channelB || !skeleton)
        return false;
    if (t1 <= blendStart)
        return channelA->Sample(t0 - offsetA, t1 - offsetA, out);
    const int bones = skeleton->boneCount;
    const bool rootSet = rootBone >= 0 && rootBone < bones;
    if (t1 >= blendEnd) {
        if (!channelB->Sample(t0 - offsetB, t1 - offsetB, out))
            return false;
        if (rootSet)
            TransformRoot(pose[rootBone]);
        return true;
    }
    const float w = blendLength > 0 ? (t1 - blendStart) / blendLength : 1.0f;
    if (resetA)
        FillDefaultPose(skeleton, bufferA, nullptr);
    if (resetB)
        FillDefaultPose(skeleton, bufferB, nullptr);
    if (!channelA->Sample(t0 - offsetA, t1 - offsetA, bufferA) ||
        !channelB->Sample(t0 - offsetB, t1 - offsetB, bufferB))
        return false;
    for (int bone = bones - 1; bone >= 0; --bone)
        QuatNlerp(w, bufferA[bone].rotation, bufferB[bone].rotation, pose[bone].rotation);
    if (rootSet) {
        TransformRoot(bufferB[rootBone]);
        LerpVector3(w, bufferA[rootBone].translation, bufferB[rootBone].translation,
                    pose[rootBone].translation);
    }
    // Has to follow the root transform: when rootBone is 0, bufferB[0] must already be transformed
    // here, or this would overwrite the root's translation with an untransformed one.
    if (bones > 0)
        LerpVector3(w, bufferA[0].translation, bufferB[0].translation, pose[0].translation);
    return true;
}

// --- mirror ---

void MirrorChannel::Init(Channel* inner_, const SkeletonRecord* skeleton_, SQT* scratch_) {
    inner = inner_;
    skeleton = skeleton_;
    scratch = scratch_;
}

bool MirrorChannel::Sample(float t0, float t1, void* out) {
    if (!inner)
        return false;
    if (!enabled || !skeleton || !scratch)
        return inner->Sample(t0, t1, out);
    // The child fills the scratch pose, so that MirrorPose reads from a different buffer than the
    // one it writes.
    const bool result = inner->Sample(t0, t1, scratch);
    MirrorPose(skeleton, scratch, static_cast<SQT*>(out), keepRoot, nullptr);
    return result;
}

bool MirrorChannel::SampleMasked(float t, void* out, const BoneMask* mask) {
    if (!inner)
        return false;
    if (!enabled || !skeleton || !scratch)
        return inner->SampleMasked(t, out, mask);
    const bool result = inner->SampleMasked(t, scratch, mask);
    // If the child fails, nothing is mirrored and the output keeps its contents.
    if (result)
        MirrorPose(skeleton, scratch, static_cast<SQT*>(out), keepRoot, mask);
    return result;
}

// --- group ---

GroupChannel::~GroupChannel() {
    ReleaseChildren();
}

int GroupChannel::ChildCount() const {
    return record_ ? LE_load16(record_ + 8) : 0;
}

// Without a record, a memory manager or any children this gives null and stores nothing, so a
// later call tries again. Callers must therefore take null as "no children".
Channel** GroupChannel::Children() {
    if (children_ || !record_)
        return children_;
    MemoryManager* manager = GetMemoryManager();
    const int n = ChildCount();
    if (!manager || n == 0)
        return nullptr;
    children_ = static_cast<Channel**>(manager->Alloc(std::uint32_t(n) * sizeof(Channel*)));
    childCount_ = std::uint16_t(n);
    // The record holds 32-bit references that ARENA_toptr turns into pointers; the one for child 2
    // is at byte 12 + 4 * 2 = 20.
    for (int i = n - 1; i >= 0; --i)
        children_[i] = manager->CreateChannel(ARENA_toptr(LE_load32(record_ + 12 + 4 * i)));
    return children_;
}

// Goes by the stored childCount_, which matches the array whatever record_ says. The memory
// manager must still exist at this point, since without one the children are left alone.
void GroupChannel::ReleaseChildren() {
    MemoryManager* manager = GetMemoryManager();
    if (!children_ || !manager)
        return;
    for (int i = childCount_ - 1; i >= 0; --i)
        manager->DestroyChannel(children_[i]);
    manager->Free(children_);
    children_ = nullptr;
    childCount_ = 0;
}

// At 30 frames per second, 0.5 seconds becomes frame 15.
float GroupChannel::Time(float t) const {
    // Without an "FPS" property the times stay in frames.
    return seconds_ && fps_ ? t * float(fps_) : t;
}

// The rate is looked up only while fps_ is still 0, and is kept in 8 bits, so rates up to 255 fit.
// The switch is not passed on: children are called with frames in either mode.
void GroupChannel::SetTimeInSeconds(bool on) {
    seconds_ = on;
    if (on && fps_ == 0) {
        std::int32_t value = 0;
        if (PropertyValues::Get(GetPropertyTable(), 1, &value))
            fps_ = std::uint8_t(value);
    }
}

void GroupChannel::SetData(const void* record) {
    // The old children play parts of the old record, so they go before the pointer changes; the
    // next use builds new ones.
    ReleaseChildren();
    DataChannel::SetData(record);
}

// Calls each non-null child without stopping at the first success, and returns whether one of them
// succeeded. Going from last to first lets child 0 write last, so it wins where children write the
// same output. It declares a variable and returns, so it has to be the whole body of a method.
#define ZQGL_EACH_CHILD(call)                                                                      \
    bool any = false;                                                                              \
    if (Channel** c = Children())                                                                  \
        for (int i = childCount_ - 1; i >= 0; --i)                                                 \
            if (c[i])                                                                              \
                any |= c[i]->call;                                                                 \
    return any

bool GroupChannel::Sample(float t0, float t1, void* out) {
    // A group's output is a pose or value buffer, never a handler table: its
    // event children fire through FireEvents only.
    bool last = false;
    // As children run from last to first, the result is that of the lowest-numbered child sampled,
    // not a combination.
    if (Channel** c = Children())
        for (int i = childCount_ - 1; i >= 0; --i)
            if (c[i] && c[i]->Kind() != 1)
                last = c[i]->Sample(Time(t0), Time(t1), out);
    return last;
}

// 60 frames are reported as 60, or as 2 when times are in seconds at 30 frames per second.
bool GroupChannel::GetNumFrames(float* frames) {
    if (!record_)
        return false;
    const float n = float(LE_load16(record_ + 10));
    *frames = seconds_ && fps_ ? n / float(fps_) : n;
    return true;
}

bool GroupChannel::SampleMasked(float t, void* out, const BoneMask* mask) {
    ZQGL_EACH_CHILD(SampleMasked(Time(t), out, mask));
}

bool GroupChannel::GetValueAt(float t, float* value) {
    ZQGL_EACH_CHILD(GetValueAt(Time(t), value));
}

bool GroupChannel::GetRootMotion(float t, void* out) {
    ZQGL_EACH_CHILD(GetRootMotion(Time(t), out));
}

bool GroupChannel::FireEvents(float t0, float t1, const EventHandlerTable* handlers,
                              void* context) {
    ZQGL_EACH_CHILD(FireEvents(Time(t0), Time(t1), handlers, context));
}

bool GroupChannel::SampleValuesAt(float t, void* out) {
    ZQGL_EACH_CHILD(SampleValuesAt(Time(t), out));
}

bool GroupChannel::GetState(float t, std::uint8_t* state) {
    ZQGL_EACH_CHILD(GetState(Time(t), state));
}

#undef ZQGL_EACH_CHILD

// The first match from the end of the list wins.
bool GroupChannel::FindState(StatePredicate* predicate, float t, float* time) {
    if (Channel** c = Children())
        for (int i = childCount_ - 1; i >= 0; --i)
            if (c[i] && c[i]->FindState(predicate, Time(t), time)) {
                // The child answers in frames, so the time is turned back into the caller's unit:
                // frame 45 at 30 per second is 1.5.
                if (seconds_ && fps_)
                    *time /= float(fps_);
                return true;
            }
    return false;
}

const void* GroupChannel::GetHeadingRecord() const {
    // Children are made on first use; a const query makes them too.
    Channel** c = const_cast<GroupChannel*>(this)->Children();
    if (c)
        for (int i = childCount_ - 1; i >= 0; --i)
            if (const void* r = c[i] ? c[i]->GetHeadingRecord() : nullptr)
                return r;
    return nullptr;
}

const PropertyValues* GroupChannel::GetPropertyTable() const {
    return record_ ? static_cast<const PropertyValues*>(ARENA_toptr(LE_load32(record_ + 4)))
                   : nullptr;
}

} // namespace ZQGLAnim
