/*
 * Blends neighbouring entries of a row of cyclic animations, keeping both at the same fraction of
 * their cycles. SetBlend picks the pair and weight and adjusts the phase so that playback does not
 * jump; sampling then turns the time into one time per child, blends the two results and applies a
 * turn gathered from cycle to cycle. The base class does this through hooks, which one subclass
 * fills with channels it creates from clip records and the other with channels it is handed.
 * Temporary poses come from two buffers shared by the whole module.
 */
#include "lib/zqgl/anim/cycle_blend.h"

#include "lib/platform/core/print.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/trig.h"
#include "lib/zqgl/anim/memory_manager.h"

#include <cmath>
#include <cstring>
#include <new>

namespace ZQGLAnim {

namespace {

// One shared buffer that only grows. The use count is bookkeeping and locks nothing: two holders
// of one index get the same memory.
struct Scratch {
    SQT* pose = nullptr;
    int bones = 0;
    int uses = 0;
};
Scratch s_scratch[2];

// Hamilton product a b.
CFQuaternion Hamilton(const CFQuaternion& a, const CFQuaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// v rotated by the unit quaternion q.
void Rotate(const CFQuaternion& q, const float v[3], float out[3]) {
    const CFQuaternion p{v[0], v[1], v[2], 0};
    const CFQuaternion conj{-q.x, -q.y, -q.z, q.w};
    const CFQuaternion r = Hamilton(Hamilton(q, p), conj);
    out[0] = r.x, out[1] = r.y, out[2] = r.z;
}

// Returns raw memory with no constructors run, so it suits plain types such as the pointers stored
// here. Null means no manager or no elements.
template <class T> T* AllocArray(int n) {
    MemoryManager* m = GetMemoryManager();
    if (!m || n <= 0)
        return nullptr;
    return static_cast<T*>(m->Alloc(std::uint32_t(sizeof(T) * std::size_t(n))));
}

void FreeBlock(void* p) {
    if (p)
        if (MemoryManager* m = GetMemoryManager())
            m->Free(p);
}

} // namespace

// The upper end is exclusive. Over 0..10, 25 gives floor(2.5) = 2 and so 5, -3 gives floor(-0.3) =
// -1 and so 7, and 10 gives 0. An empty range gives lo.
float CycleWrap(float t, float lo, float hi) {
    if (t >= lo && t < hi)
        return t;
    const float r = hi - lo;
    if (!(r > 0))
        return lo;
    float w = t - std::floor((t - lo) / r) * r;
    if (w >= hi || w < lo) // rounding at the edges
        w = lo;
    return w;
}

std::int32_t CycleWrapCount(float t, float lo, float hi) {
    if (t >= lo && t < hi)
        return 0;
    const float r = hi - lo;
    if (!(r > 0))
        return 0;
    // The 1 counts the step over hi itself: 25 over 0..10 gives 1 for the 15 beyond the end, plus
    // 1, so 2.
    if (t >= hi)
        return MATH_roundtoint((t - hi) / r) + 1;
    return MATH_roundtoint((lo - t) / r);
}

// Growing frees the old array, so a pointer taken earlier for the same index is no longer valid.
// The pose still holds whatever the last user left, and callers must fill it first.
SQT* AcquireScratchPose(int index, int bones) {
    if (index < 0 || index > 1 || bones <= 0)
        return nullptr;
    Scratch& s = s_scratch[index];
    if (s.bones < bones) {
        delete[] s.pose;
        s.pose = new SQT[std::size_t(bones)];
        s.bones = bones;
    }
    ++s.uses;
    return s.pose;
}

void ReturnScratchPose(int index) {
    if (index >= 0 && index <= 1 && s_scratch[index].uses > 0)
        --s_scratch[index].uses;
}

int ScratchPoseUses(int index) {
    return index >= 0 && index <= 1 ? s_scratch[index].uses : 0;
}

// Ends all outstanding uses as well: poses still held become invalid and the counts return to 0.
void FreeScratchPoses() {
    for (Scratch& s : s_scratch) {
        delete[] s.pose;
        s = Scratch{};
    }
}

// ---------------------------------------------------------------------------

CycleBlendChannel::~CycleBlendChannel() = default;

// The whole part of x picks the segment and the rest the weight. With four entries, 1.25 gives
// segment 1 and weight 0.25; 3 is held to segment 2 with weight 1, so that a right-hand neighbour
// exists. The weight itself is not clamped, so x should stay within 0 to n - 1.
void CycleBlendChannel::SetBlend(float x) {
    const std::int32_t n = Count();
    if (n <= 0)
        return;
    std::int32_t s = MATH_roundtoint(x);
    if (s < 0)
        s = 0;
    if (s >= n - 1)
        s = n - 2 < 0 ? 0 : n - 2;
    f_ = x - float(s);
    // Must run before segment_ changes, since ClipCycleBlend::TakeSegment compares the new segment
    // with the old one to reuse a channel.
    if (s != segment_)
        TakeSegment(s);
    segment_ = s;
    const float old = nu_;
    // The common frequency is the weighted mean of the children's: cycles of 20 and 40 at weight
    // 0.5 give 0.025 + 0.0125 = 0.0375. A child without a cycle length adds nothing.
    const float a = cycleA_ > 0 ? (1 - f_) / cycleA_ : 0;
    const float b = cycleB_ > 0 ? f_ / cycleB_ : 0;
    const float nu = a + b;
    if (nu != 0 && std::isfinite(nu)) {
        nu_ = nu;
        // Solves for the phase that leaves (phi_ + lastTime_) * nu_ unchanged, so the position in
        // the cycle is continuous at the last sampled time. From frequency 0.05 to 0.025 at time
        // 10 with phase 0, the new phase is 10: 10 * 0.05 and 20 * 0.025 are both 0.5.
        phi_ = old * (phi_ + lastTime_) / nu_ - lastTime_;
    }
}

// Both children are sampled into the same scratch pose in turn, so the first root rotation is
// copied out before the pose is refilled. A child that fails counts as the identity rotation.
CFQuaternion CycleBlendChannel::BlendedRoot(float frameA, float frameB) {
    CFQuaternion qa{0, 0, 0, 1}, qb{0, 0, 0, 1};
    const int bones = skeleton_ ? skeleton_->boneCount : 1;
    SQT* scratch = AcquireScratchPose(ScratchIndex(), bones < 1 ? 1 : bones);
    if (scratch) {
        if (skeleton_)
            FillDefaultPose(skeleton_, scratch, nullptr);
        else
            scratch[0].rotation = {0, 0, 0, 1};
        if (SampleChild(0, frameA, scratch, nullptr))
            qa = scratch[0].rotation;
        if (skeleton_)
            FillDefaultPose(skeleton_, scratch, nullptr);
        else
            scratch[0].rotation = {0, 0, 0, 1};
        if (SampleChild(1, frameB, scratch, nullptr))
            qb = scratch[0].rotation;
        ReturnScratchPose(ScratchIndex());
    }
    CFQuaternion out;
    QuatNlerp(f_, qa, qb, out);
    return out;
}

// Adds the heading change of a whole cycle to turn_ when the wrap count k changes, so the next
// cycle carries on in the direction in which the last one ended. The first call only sets the
// identity turn.
void CycleBlendChannel::AlignTurn(std::int32_t k) {
    if (!turnReady_) {
        turnIndex_ = -1;
        turn_ = {0, 0, 0, 1};
        turnReady_ = 1;
        return;
    }
    // Within one wrap the turn stays as it is, so repeated calls from SampleMasked and
    // GetRootMotion do not add it again.
    if (k == turnIndex_)
        return;
    const float up[3] = {0, 1, 0};
    float start[3], end[3];
    Rotate(BlendedRoot(0, 0), up, start);
    Rotate(BlendedRoot(ChildLastFrame(0), ChildLastFrame(1)), up, end);
    const float sx = start[0], sz = start[2], ex = end[0], ez = end[2];
    if (trace_) {
        PRINT(PRINT_GENERAL, "Facing: %g %g\n", double(sx), double(sz));
        PRINT(PRINT_GENERAL, "Facing: %g %g\n", double(ex), double(ez));
    }
    const float lengths = std::sqrt(sx * sx + sz * sz) * std::sqrt(ex * ex + ez * ez);
    // Half-angle identity: c is (cos + 1) / 2, the squared cosine of half the angle, so its root
    // is w and the root of 1 - c is y. For 90 degrees the cosine is 0, c is 0.5 and both are about
    // 0.707. If either direction has no horizontal part, c is 1 and no turn results.
    float c = lengths > 0 ? ((ex * sx + ez * sz) / lengths + 1) * 0.5f : 1.0f;
    // Rounding can push c slightly past 0 or 1, which would make one of the square roots below
    // NaN.
    c = c < 0 ? 0 : c > 1 ? 1 : c;
    CFQuaternion q{0, std::sqrt(1 - c), 0, std::sqrt(c)};
    // The square root loses the direction of the turn; the sign of the cross product in the ground
    // plane restores it.
    if (sx * ez - sz * ex > 0)
        q.y = -q.y;
    // Playing backwards over a wrap undoes the turn, which for a rotation about y means negating
    // y.
    if (k == turnIndex_ - 1)
        q.y = -q.y;
    turn_ = Hamilton(q, turn_);
    turnIndex_ = k;
    if (trace_)
        PRINT(PRINT_GENERAL, "turn align[%d] Q: %g %g %g %g\n\n", int(traceCount_++),
              double(turn_.x), double(turn_.y), double(turn_.z), double(turn_.w));
}

bool CycleBlendChannel::SampleMasked(float t, void* out, const BoneMask* mask) {
    // Stored before SetBlend can run, since SetBlend keeps the phase continuous around this time.
    lastTime_ = t;
    // -100 marks that no segment was chosen yet. If there are no entries, SetBlend leaves it, and
    // the test below fails the call.
    if (segment_ == -100)
        SetBlend(0);
    if (segment_ < 0 || !out)
        return false;
    SQT* pose = static_cast<SQT*>(out);
    const Times times = TimesAt(t + phi_);
    if (skeleton_)
        FillDefaultPose(skeleton_, pose, mask);
    if (!SampleChild(0, times.a, pose, mask))
        return false;
    const int bones = skeleton_ ? skeleton_->boneCount : 1;
    // At weight 0 the second child is not sampled at all, so it may be missing.
    if (f_ != 0) {
        SQT* scratch = AcquireScratchPose(ScratchIndex(), bones < 1 ? 1 : bones);
        if (!scratch)
            return false;
        if (skeleton_)
            FillDefaultPose(skeleton_, scratch, mask);
        const bool ok = SampleChild(1, times.b, scratch, mask);
        if (ok)
            BlendPoses(bones, f_, pose, scratch, pose, mask);
        // Returned before AlignTurn, which takes the same scratch index again through BlendedRoot
        // and would overwrite a pose still in use.
        ReturnScratchPose(ScratchIndex());
        if (!ok)
            return false;
    }
    AlignTurn(times.k);
    // Applied after the blend, on the left, so the turn acts on the finished root rotation and the
    // children's poses are mixed unturned.
    pose[0].rotation = Hamilton(turn_, pose[0].rotation);
    return true;
}

bool CycleBlendChannel::GetRootMotion(float t, void* out) {
    if (segment_ == -100)
        SetBlend(0);
    if (segment_ < 0 || !out)
        return false;
    const Times times = TimesAt(t + phi_);
    if (trace_) {
        PRINT(PRINT_GENERAL, "currTime: %g  offset: %g   cycle: %g\n", double(t), double(phi_),
              double(nu_ != 0 ? 1 / nu_ : 0));
        PRINT(PRINT_GENERAL, "offset0: %g  offset1: %g\n", double(offsetA_), double(offsetB_));
        PRINT(PRINT_GENERAL, "cycle0: %g  cycle1: %g\n", double(cycleA_), double(cycleB_));
        PRINT(PRINT_GENERAL, "before offset t0: %g  t1: %g\n", double(times.a), double(times.b));
    }
    float da[2] = {0, 0};
    if (!ChildRootMotion(0, times.a, da))
        return false;
    float d[2] = {da[0], da[1]};
    if (f_ != 0) {
        float db[2] = {0, 0};
        if (!ChildRootMotion(1, times.b, db))
            return false;
        d[0] = (1 - f_) * da[0] + f_ * db[0];
        d[1] = (1 - f_) * da[1] + f_ * db[1];
        // Mixing two directions shortens the vector, so it is scaled back to the mixed length. For
        // (1, 0) and (0, 1) at weight 0.5, the mix (0.5, 0.5) is 0.707 long but 1 is wanted,
        // giving about (0.707, 0.707).
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
        if (length != 0) {
            const float want = (1 - f_) * std::sqrt(da[0] * da[0] + da[1] * da[1]) +
                               f_ * std::sqrt(db[0] * db[0] + db[1] * db[1]);
            d[0] *= want / length;
            d[1] *= want / length;
        }
    }
    AlignTurn(times.k);
    // The two motion values are x and z; they pass through a three-part vector with y = 0 so that
    // the pose's turn can be applied to them too.
    const float v[3] = {d[0], 0, d[1]};
    float r[3];
    Rotate(turn_, v, r);
    float* o = static_cast<float*>(out);
    o[0] = r[0];
    o[1] = r[2];
    return true;
}

// ---------------------------------------------------------------------------

ClipCycleBlend::~ClipCycleBlend() {
    Release();
}

// Also serves as the reset at the start of Init and after a failed allocation, so it has to cope
// with arrays that are only partly made.
void ClipCycleBlend::Release() {
    if (MemoryManager* m = GetMemoryManager())
        for (int i = 0; i < 2; ++i) {
            if (channel_[i])
                m->DestroyChannel(channel_[i]);
            if (motion_[i])
                m->DestroyChannel(motion_[i]);
        }
    channel_[0] = channel_[1] = motion_[0] = motion_[1] = nullptr;
    FreeBlock(clips_);
    FreeBlock(infos_);
    FreeBlock(motions_);
    clips_ = nullptr;
    infos_ = nullptr;
    motions_ = nullptr;
    n_ = 0;
    segment_ = -100;
}

// Copies the lists but not the records they point to, which must outlive this channel. The motion
// list is optional; without it, only root motion is unavailable.
bool ClipCycleBlend::Init(const void* const* clips, const CycleClipInfo* const* infos,
                          const void* const* motions, int count, const SkeletonRecord* skeleton) {
    Release();
    if (!clips || !infos || count <= 0 || count > kMaxClips)
        return false;
    clips_ = AllocArray<const void*>(count);
    infos_ = AllocArray<const CycleClipInfo*>(count);
    motions_ = motions ? AllocArray<const void*>(count) : nullptr;
    if (!clips_ || !infos_ || (motions && !motions_)) {
        Release();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        clips_[i] = clips[i];
        infos_[i] = infos[i];
        if (motions_)
            motions_[i] = motions[i];
    }
    n_ = count;
    skeleton_ = skeleton;
    return true;
}

float ClipCycleBlend::Frames(int which) const {
    if (segment_ < 0 || n_ <= 0)
        return 0;
    // Past the end the last clip stands in, so a single clip is blended with itself.
    const int i = segment_ + which < n_ ? segment_ + which : n_ - 1;
    return infos_[i] ? float(infos_[i]->frames) : 0;
}

void ClipCycleBlend::TakeSegment(std::int32_t s) {
    MemoryManager* m = GetMemoryManager();
    if (!m)
        return;
    auto make = [&](const void* const* list, std::int32_t i) -> Channel* {
        const std::int32_t at = i < n_ ? i : n_ - 1;
        return list && list[at] ? m->CreateChannel(list[at]) : nullptr;
    };
    // Stepping to a neighbouring segment keeps the shared channel. From segment 1 to 2, clip 2
    // moves from slot 1 to slot 0 and only clip 3 is created; other jumps replace both.
    auto move = [&](Channel** pair, const void* const* list) {
        if (s == segment_ + 1 && segment_ >= 0) {
            if (pair[0])
                m->DestroyChannel(pair[0]);
            pair[0] = pair[1];
            pair[1] = make(list, s + 1);
        } else if (s == segment_ - 1) {
            if (pair[1])
                m->DestroyChannel(pair[1]);
            pair[1] = pair[0];
            pair[0] = make(list, s);
        } else {
            for (int i = 0; i < 2; ++i)
                if (pair[i])
                    m->DestroyChannel(pair[i]);
            pair[0] = make(list, s);
            pair[1] = make(list, s + 1);
        }
    };
    move(channel_, clips_);
    if (motions_)
        move(motion_, motions_);
    const CycleClipInfo* a = infos_[s];
    const CycleClipInfo* b = infos_[s + 1 < n_ ? s + 1 : n_ - 1];
    // With startFrame 2 and mark1 10, the offset is 12, or 2 if bit 0 of flags is set. The cycle
    // length is the mean of both marks: 20 and 24 give 22.
    auto offset = [](const CycleClipInfo* c) {
        return c ? float(c->startFrame) + ((c->flags & 1) ? 0.0f : float(c->mark1)) : 0.0f;
    };
    auto cycle = [](const CycleClipInfo* c) {
        return c ? (float(c->mark1) + float(c->mark2)) / 2 : 0.0f;
    };
    offsetA_ = offset(a);
    offsetB_ = offset(b);
    cycleA_ = cycle(a);
    cycleB_ = cycle(b);
}

// p * nu_ counts cycles, and each child scales it by its own length. With cycles of 20 and 40,
// frequency 0.0375 and no offsets, p = 10 gives frames 7.5 and 15, both 0.375 of a cycle. The wrap
// count follows the first child alone.
CycleBlendChannel::Times ClipCycleBlend::TimesAt(float p) const {
    Times t;
    const float framesA = Frames(0) - 1, framesB = Frames(1) - 1;
    const float a = p * cycleA_ * nu_ + offsetA_;
    t.k = CycleWrapCount(a, 0, framesA);
    t.a = CycleWrap(a, 0, framesA);
    t.b = CycleWrap(p * nu_ * cycleB_ + offsetB_, 0, framesB);
    return t;
}

bool ClipCycleBlend::SampleChild(int which, float t, SQT* pose, const BoneMask* mask) {
    Channel* c = channel_[which];
    return c && c->SampleMasked(t, pose, mask);
}

bool ClipCycleBlend::ChildRootMotion(int which, float t, float out[2]) {
    Channel* c = motion_[which];
    return motions_ && c && c->GetRootMotion(t, out);
}

float ClipCycleBlend::ChildLastFrame(int which) {
    const float frames = Frames(which);
    return frames > 0 ? frames - 1 : 0;
}

bool ClipCycleBlend::GetRootMotion(float t, void* out) {
    // Without motion records the call fails here, before the base class can change the gathered
    // turn.
    return motions_ && CycleBlendChannel::GetRootMotion(t, out);
}

bool ClipCycleBlend::FindFrameForValue(const float* query, float* out) {
    if (!query || !out)
        return false;
    if (segment_ == -100)
        SetBlend(0);
    const float v = query[0], direction = query[1], limit = query[2];
    std::int32_t m = MATH_roundtoint(2 * (cycleA_ + (cycleB_ - cycleA_) * f_));
    // One is added so that the whole frame at the limit is still tested: a limit of 10 gives m =
    // 11, and the loop ends with h = 10.
    if (limit > 0 && float(m) > limit)
        m = MATH_roundtoint(limit) + 1;
    float previous = 0;
    GetValueAt(0, &previous);
    float nearest = 0, nearestGap = std::fabs(previous - v);
    for (std::int32_t h = 1; h < m; ++h) {
        float present = 0;
        GetValueAt(float(h), &present);
        // Between two samples the frame is interpolated: values 2 at frame 4 and 4 at frame 5
        // place 3 at 4.5. Equal samples give the middle.
        if (previous <= v && v <= present && (present - previous) * direction >= 0) {
            *out = present == previous ? float(h - 1) + 0.5f
                                       : float(h - 1) + (v - previous) / (present - previous);
            return true;
        }
        const float gap = std::fabs(present - v);
        if (gap < nearestGap) {
            nearestGap = gap;
            nearest = float(h);
        }
        previous = present;
    }
    *out = nearest;
    // With no bracketing pair the answer is still a success: the whole frame with the closest
    // value, the earliest one on a tie.
    return true;
}

// ---------------------------------------------------------------------------

ChannelCycleBlend::~ChannelCycleBlend() {
    // Frees only the array; the child channels belong to the caller.
    FreeBlock(children_);
    children_ = nullptr;
}

bool ChannelCycleBlend::Init(Channel* const* children, int count, const SkeletonRecord* skeleton) {
    FreeBlock(children_);
    children_ = nullptr;
    n_ = 0;
    segment_ = -100;
    child_[0] = child_[1] = nullptr;
    if (!children || count <= 0 || count > kMaxChildren)
        return false;
    children_ = AllocArray<Channel*>(count);
    if (!children_)
        return false;
    for (int i = 0; i < count; ++i)
        children_[i] = children[i];
    n_ = count;
    skeleton_ = skeleton;
    return true;
}

void ChannelCycleBlend::TakeSegment(std::int32_t s) {
    child_[0] = children_[s];
    child_[1] = children_[s + 1 < n_ ? s + 1 : n_ - 1];
    // A child that is itself a blend supplies its frequency and phase, so 0.04 becomes a cycle of
    // 25. Other children, and null ones, count as a cycle of 1 with no offset.
    auto cycle = [](Channel* c, float& length, float& offset) {
        auto* blend = dynamic_cast<CycleBlendChannel*>(c);
        const float nu = blend ? blend->Frequency() : 1.0f;
        length = nu != 0 ? 1 / nu : 0;
        offset = blend ? blend->PhaseOffset() : 0;
    };
    cycle(child_[0], cycleA_, offsetA_);
    cycle(child_[1], cycleB_, offsetB_);
}

// Each child runs over two of its cycles, and both wrap when p * nu_ reaches 2, which is also
// where k steps. The offsets are subtracted because a blended child adds its own phase to the time
// it receives.
CycleBlendChannel::Times ChannelCycleBlend::TimesAt(float p) const {
    Times t;
    t.a = CycleWrap(p * nu_ * cycleA_, 0, 2 * cycleA_) - offsetA_;
    t.b = CycleWrap(p * nu_ * cycleB_, 0, 2 * cycleB_) - offsetB_;
    t.k = nu_ != 0 ? CycleWrapCount(p, 0, 2 / nu_) : 0;
    return t;
}

bool ChannelCycleBlend::SampleChild(int which, float t, SQT* pose, const BoneMask* mask) {
    Channel* c = child_[which];
    return c && c->SampleMasked(t, pose, mask);
}

bool ChannelCycleBlend::ChildRootMotion(int which, float t, float out[2]) {
    Channel* c = child_[which];
    return c && c->GetRootMotion(t, out);
}

float ChannelCycleBlend::ChildLastFrame(int which) {
    Channel* c = child_[which];
    float frames = 0;
    if (c && c->GetNumFrames(&frames) && frames >= 1)
        return frames - 1;
    const float cycle = which ? cycleB_ : cycleA_;
    return 2 * cycle; // a blended child: its two-cycle span
}

} // namespace ZQGLAnim
