/*
 * Turns block-compressed rotation records into bone rotations. SampleMasked picks a frame and a
 * blend fraction, DecodeTo brings the tracks' running values to that frame, and Output makes a
 * quaternion of a track's four values. The decoded frame is kept between calls, so playing
 * forwards inside a block adds just the missing deltas, while entering another block starts again
 * from its key. A new record or another mask drops the held frame. Prepare unpacks the track
 * headers once per record and has to succeed before anything is decoded.
 */
#include "lib/zqgl/anim/rotation_channels.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/trig.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/anim/plain_channels.h"

#include <cstring>

namespace ZQGLAnim {

namespace {

constexpr float kPi = 3.14159265f;
// The angle span of a header angle, set up once: pi - (-pi).
const float kTwoPi = kPi - (-kPi);

int Coefficients(int kind) {
    return kind == 19 ? 13 : 8;
}

std::uint32_t KeyBytes(int kind) {
    return kind == 19 ? 2 : 6;
}

std::uint32_t DeltaBytes(int kind) {
    return kind == 19 ? 1 : 3;
}

int ShiftOf(const std::uint8_t* record) {
    return (LE_load16(record) == 19 ? record[7] : record[16]) & 31;
}

// A block has one key per track and a delta per track for each later frame, so `frames` must be at
// least 1. The sum is rounded up to an even size: kind 19 with 3 tracks and 4 frames takes 3 * (2
// + 3) = 15, stored as 16.
std::uint64_t BlockBytes(int kind, std::uint32_t n, std::uint64_t frames) {
    return (n * (KeyBytes(kind) + (frames - 1) * DeltaBytes(kind)) + 1) & ~1ull;
}

} // namespace

// Angles map 0..65535 onto -pi..pi, minimums onto -1..1 and ranges onto 0..2. A range spans up to
// 2 because it is a width inside -1..1, so it has no offset.
void DecodeAngleKey(const std::uint8_t key[14], AngleKey* out) {
    const float angle = kTwoPi / 65535.0f;
    out->a = float(LE_load16(key)) * angle - kPi;
    out->b = float(LE_load16(key + 2)) * angle - kPi;
    out->minimum1 = float(LE_load16(key + 4)) * 2 / 65535.0f - 1;
    out->minimum2 = float(LE_load16(key + 6)) * 2 / 65535.0f - 1;
    out->range1 = float(LE_load16(key + 8)) * 2 / 65535.0f;
    out->range2 = float(LE_load16(key + 10)) * 2 / 65535.0f;
    out->kind = key[12];
}

void DecodeAxisByteKey(const std::uint8_t key[2], int axis, CFQuaternion* out) {
    *out = CFQuaternion(0, 0, 0, float(key[1]) * 2 / 255.0f - 1);
    const float c = float(key[0]) * 2 / 255.0f - 1;
    (axis == 0 ? out->x : axis == 1 ? out->y : out->z) = c;
}

// The high nibble gives the axis component and the low nibble w. Nibble 0 yields the minimum and
// nibble 15 the minimum plus the full range, to within the rounding of kInv15.
void DecodeAxisNibbleKey(std::uint8_t key, const AngleKey& d, CFQuaternion* out) {
    constexpr float kInv15 = 0.06666667f;
    *out = CFQuaternion(0, 0, 0, float(key & 15) * d.range2 * kInv15 + d.minimum2);
    const float c = float(key >> 4) * d.range1 * kInv15 + d.minimum1;
    (d.kind == 0 ? out->x : d.kind == 1 ? out->y : out->z) = c;
}

std::uint32_t RotationTrackBytes(int kind) {
    return 4u * std::uint32_t(Coefficients(kind));
}

std::uint32_t RotationHeaderAt(int kind) {
    return kind == 19 ? 16 : 18;
}

std::uint32_t RotationHeaderBytes(int kind) {
    return kind == 19 ? 14 : kind == 18 ? 16 : 12;
}

// Frame count at 4, track count at 6, key table at 8, bone list at 12; block
// shift at 16 (kind 19: at 7); headers, then the blocks.
std::uint64_t RotationRecordBytes(const std::uint8_t* record) {
    // Full blocks are counted by the shift and a shorter last block is sized by its own frame
    // count. Kind 18 with 2 tracks, 10 frames and shift 3: 18 + 32 of headers, one full block of 2
    // * (6 + 7 * 3) = 54, then 2 frames in 2 * (6 + 3) = 18, 122 in total.
    const int kind = LE_load16(record);
    const std::uint64_t frames = LE_load16(record + 4);
    const std::uint32_t n = record[6];
    const int shift = ShiftOf(record);
    const std::uint64_t size = 1ull << shift;
    return RotationHeaderAt(kind) + std::uint64_t(RotationHeaderBytes(kind)) * n +
           (frames >> shift) * BlockBytes(kind, n, size) +
           ((frames & (size - 1)) ? BlockBytes(kind, n, frames & (size - 1)) : 0);
}

RotationChannel::~RotationChannel() {
    Release();
}

// May run repeatedly: the pointers are cleared, and a null coefficients_ is what makes Prepare
// build them again.
void RotationChannel::Release() {
    if (MemoryManager* m = GetMemoryManager()) {
        m->Free(running_);
        m->Free(coefficients_);
    }
    running_ = coefficients_ = nullptr;
}

void RotationChannel::SetData(const void* record) {
    DataChannel::SetData(record);
    Release(); // the prepared headers are the old record's
    // The running values went with Release, so no frame may count as decoded.
    held_ = -1;
    mask_ = nullptr;
}

int RotationChannel::Shift() const {
    return ShiftOf(record_);
}

// The table leaves out frame 0, whose time is 0 by definition. Entry k - 1 therefore belongs to
// frame k, and a record of n frames has n - 1 entries.
std::uint16_t RotationChannel::KeyTime(int k) const {
    if (k <= 0)
        return 0;
    return LE_load16(static_cast<const std::uint8_t*>(ARENA_toptr(LE_load32(record_ + 8))) +
                     2 * (k - 1));
}

const std::uint8_t* RotationChannel::Bones() const {
    return static_cast<const std::uint8_t*>(ARENA_toptr(LE_load32(record_ + 12)));
}

// Blocks before the last are full, so a multiplication finds any of them, the shorter last one
// included.
const std::uint8_t* RotationChannel::BlockAt(std::int32_t block) const {
    const std::uint32_t n = record_[6];
    return record_ + RotationHeaderAt(kind_) + RotationHeaderBytes(kind_) * n +
           std::size_t(block) * BlockBytes(kind_, n, 1ull << Shift());
}

bool RotationChannel::Prepare() {
    // coefficients_ doubles as the "already prepared" mark, so the work is done at the first
    // sample and not in SetData.
    if (coefficients_)
        return true;
    MemoryManager* m = GetMemoryManager();
    if (!m)
        return false;
    const int n = record_[6];
    const int per = Coefficients(kind_);
    running_ = static_cast<float*>(m->Alloc(16u * std::uint32_t(n)));
    coefficients_ = static_cast<float*>(m->Alloc(4u * std::uint32_t(per * n)));
    const std::uint8_t* headers = record_ + RotationHeaderAt(kind_);
    for (int t = 0; t < n; ++t) {
        float* c = coefficients_ + per * t;
        const std::uint8_t* h = headers + RotationHeaderBytes(kind_) * std::uint32_t(t);
        if (kind_ == 19) {
            AngleKey k;
            DecodeAngleKey(h, &k);
            CFQuaternion pre(0, 0, 0, 1), post(0, 0, 0, 1);
            // The animated rotation sits between two fixed ones, and the free axis decides the
            // split: with axis 0 both angles come after it, with axis 1 one on each side, with
            // axis 2 both before. The argument in the free axis's own place stays 0, since the
            // deltas supply that part.
            if (k.kind == 0) {
                EulerToQuaternion(0, k.a, k.b, &post);
            } else if (k.kind == 1) {
                EulerToQuaternion(k.a, 0, 0, &pre);
                EulerToQuaternion(0, 0, k.b, &post);
            } else {
                EulerToQuaternion(k.a, k.b, 0, &pre);
            }
            std::memcpy(c, &pre, 16);
            std::memcpy(c + 4, &post, 16);
            c[8] = k.minimum1;
            c[9] = k.range1;
            c[10] = k.minimum2;
            c[11] = k.range2;
            // Kept as a float so a track's data stays in one array; Key and Delta cast it back,
            // which is exact for a byte.
            c[12] = float(k.kind);
        } else {
            // The header lists the minimums of all components first and then the ranges, hence the
            // offset of `comps`. Kind 17 stores three components, and its fourth slots are zeroed.
            const int comps = kind_ == 18 ? 4 : 3;
            for (int i = 0; i < 4; ++i) {
                c[i] = i < comps ? float(LE_load16(h + 2 * i)) / 32767.5f - 1 : 0;
                c[4 + i] = i < comps ? float(LE_load16(h + 2 * (comps + i))) / 32767.5f : 0;
            }
        }
    }
    return true;
}

void RotationChannel::Key(int track, const std::uint8_t* block, float* r) const {
    const std::uint8_t* k = block + KeyBytes(kind_) * std::uint32_t(track);
    if (kind_ == 19) {
        CFQuaternion q;
        DecodeAxisByteKey(k, int(coefficients_[13 * track + 12]), &q);
        std::memcpy(r, &q, 16);
        return;
    }
    const std::uint16_t w0 = LE_load16(k), w1 = LE_load16(k + 2), w2 = LE_load16(k + 4);
    // Three components take the upper 12 bits of a word each, and the fourth is put together from
    // the low nibbles. Low nibbles 1, 2 and 3 give 0x123 = 291, which is 291 / 2047.5 - 1, about
    // -0.858.
    if (kind_ == 18) {
        r[0] = float(w0 >> 4) / 2047.5f - 1;
        r[1] = float(w1 >> 4) / 2047.5f - 1;
        r[2] = float(w2 >> 4) / 2047.5f - 1;
        r[3] = float((w0 & 15) << 8 | (w1 & 15) << 4 | (w2 & 15)) / 2047.5f - 1;
    } else {
        // Bit 0 of the first word is not part of x: Output reads it as the sign of w. That leaves
        // x 15 bits, while y and z have 16.
        r[0] = float(w0 >> 1) / 16383.5f - 1;
        r[1] = float(w1) / 32767.5f - 1;
        r[2] = float(w2) / 32767.5f - 1;
        r[3] = 0;
    }
}

// Adds a delta with sign 1 and takes the same delta off with sign -1, which is how DecodeTo steps
// back. `delta` points at the frame's group of deltas for the tracks, not at this track's own
// bytes.
void RotationChannel::Delta(int track, const std::uint8_t* delta, float sign, float* r) const {
    const float* c = coefficients_ + Coefficients(kind_) * track;
    if (kind_ == 19) {
        AngleKey d{};
        d.minimum1 = c[8];
        d.range1 = c[9];
        d.minimum2 = c[10];
        d.range2 = c[11];
        d.kind = std::uint8_t(c[12]);
        CFQuaternion q;
        DecodeAxisNibbleKey(delta[track], d, &q);
        r[0] += sign * q.x;
        r[1] += sign * q.y;
        r[2] += sign * q.z;
        r[3] += sign * q.w;
        return;
    }
    const std::uint8_t* b = delta + 3 * track;
    // The fourth 6-bit code comes from the low two bits of the three bytes: 1, 2 and 3 give 16 + 8
    // + 3 = 27. As with the key, kind 17 below keeps bit 0 of its first byte for the sign of w.
    if (kind_ == 18) {
        const int codes[4] = {b[0] >> 2, b[1] >> 2, b[2] >> 2,
                              (b[0] & 3) << 4 | (b[1] & 3) << 2 | (b[2] & 3)};
        for (int i = 0; i < 4; ++i)
            r[i] += sign * (float(codes[i]) * c[4 + i] / 63.0f + c[i]);
    } else {
        r[0] += sign * (float(b[0] >> 1) * c[4] / 127.0f + c[0]);
        r[1] += sign * (float(b[1]) * c[5] / 255.0f + c[1]);
        r[2] += sign * (float(b[2]) * c[6] / 255.0f + c[2]);
    }
}

// Moves the running values from held_ to frame f. With shift 3, going from frame 10 to 13 stays in
// block 1 and adds deltas 3, 4 and 5; going from 13 to 11 takes off 5 and 4 if reverse stepping is
// on, and otherwise restarts from the key.
void RotationChannel::DecodeTo(std::int32_t f, const BoneMask* mask) {
    if (f == held_)
        return;
    const int n = record_[6];
    const int shift = Shift();
    const std::int32_t size = 1 << shift;
    const std::int32_t block = f >> shift;
    const int p = f & (size - 1);
    const bool back = f < held_;
    const std::uint8_t* start = BlockAt(block);
    const std::uint32_t keys = KeyBytes(kind_) * std::uint32_t(n);
    const std::uint32_t deltas = DeltaBytes(kind_) * std::uint32_t(n);
    // delta(s) leads from position s - 1 to s inside the block. Position 0 is the key, so s starts
    // at 1.
    auto delta = [&](int s) { return start + keys + deltas * std::uint32_t(s - 1); };
    // Tracks outside the mask are left as they were, so the running values are valid for this mask
    // alone.
    auto selected = [&](int t) { return !mask || mask->Test(Bones()[t]); };
    int at;
    if (held_ >= 0 && (held_ >> shift) == block && (!back || ReverseStepping())) {
        at = held_ & (size - 1);
    } else {
        for (int t = 0; t < n; ++t)
            if (selected(t))
                Key(t, start, running_ + 4 * t);
        at = 0;
    }
    for (; at < p; ++at)
        for (int t = 0; t < n; ++t)
            if (selected(t))
                Delta(t, delta(at + 1), 1.0f, running_ + 4 * t);
    for (; at > p; --at)
        for (int t = n - 1; t >= 0; --t)
            if (selected(t))
                Delta(t, delta(at), -1.0f, running_ + 4 * t);
    held_ = f;
}

CFQuaternion RotationChannel::Output(int track, std::int32_t f, const float* r) const {
    if (kind_ == 18)
        return CFQuaternion(r[0], r[1], r[2], r[3]);
    if (kind_ == 19) {
        // The summed deltas need not have unit length, so the middle rotation is normalised before
        // it is combined with the fixed ones.
        CFQuaternion d(r[0], r[1], r[2], r[3]), pre, post, q;
        d.Normalize();
        std::memcpy(&pre, coefficients_ + 13 * track, 16);
        std::memcpy(&post, coefficients_ + 13 * track + 4, 16);
        CFQuaternion::Multiply(q, pre, d);  // d after pre
        CFQuaternion::Multiply(q, q, post); // then post
        return q;
    }
    // Kind 17: w from the unit length, its sign from bit 0 of the frame's
    // first byte for the track.
    const int shift = Shift();
    const int p = f & ((1 << shift) - 1);
    const std::uint8_t* start = BlockAt(f >> shift);
    const std::uint32_t n = record_[6];
    // Position 0 reads the track's 6-byte key, later positions their own 3-byte delta. The sign
    // thus belongs to one frame and is not accumulated.
    const std::uint8_t first =
        p == 0 ? start[6 * track]
               : start[6 * n + 3 * n * std::uint32_t(p - 1) + 3 * std::uint32_t(track)];
    CFQuaternion q(r[0], r[1], r[2], 0);
    const float s = q.x * q.x + q.y * q.y + q.z * q.z;
    // Summed deltas can push the vector past unit length, where 1 - s has no real root. It is then
    // scaled back to length 1 and w stays 0. Otherwise x = 0.6 with y = z = 0 gives w = 0.8, or
    // -0.8 if the bit is set.
    if (s > 1) {
        const float inv = 1 / MATH_sqrt(s);
        q.x *= inv;
        q.y *= inv;
        q.z *= inv;
    } else {
        q.w = MATH_sqrt(1 - s);
        if (first & 1)
            q.w = -q.w;
    }
    return q;
}

bool RotationChannel::GetNumFrames(float* frames) {
    if (!record_)
        return false;
    // With a key table the length is the time of the last key plus one, not the number of stored
    // frames.
    const std::uint16_t f = LE_load16(record_ + 4);
    *frames = LE_load32(record_ + 8) ? float(KeyTime(f - 1)) + 1 : float(f);
    return true;
}

bool RotationChannel::Sample(float, float t, void* pose) {
    return SampleMasked(t, pose, nullptr);
}

bool RotationChannel::SampleMasked(float t, void* output, const BoneMask* mask) {
    if (!record_ || !Prepare())
        return false;
    auto* pose = static_cast<SQT*>(output);
    // Masks are compared by address, so a mask must keep its bones for as long as it is passed in.
    if (mask != mask_)
        held_ = -1; // another selection of tracks is held
    mask_ = mask;
    const std::int32_t frames = LE_load16(record_ + 4);
    const bool keyed = LE_load32(record_ + 8) != 0;
    const std::int32_t f = TruncateFrame(t);
    std::int32_t j;
    float m = 0;
    if (!keyed) {
        j = f < 0 ? 0 : f > frames - 1 ? frames - 1 : f;
        if (f >= 0 && f < frames - 1)
            m = t - float(f);
    } else if (f < KeyTime(1)) {
        j = 0;
        if (t > 0)
            m = t / float(KeyTime(1));
    } else {
        // The search starts at the interval last used, so steady play moves by few steps. With key
        // times 0, 4, 10 and 20, t = 12.5 ends at p = 1 and j = 2, and m = 2.5 / 10 = 0.25. From
        // time 20 on, j is the last frame and m stays 0.
        std::int32_t p = held_ - 1;
        p = p < 0 ? 0 : p > frames - 2 ? frames - 2 : p;
        while (p > 0 && f < KeyTime(p + 1))
            --p;
        while (p < frames - 2 && f >= KeyTime(p + 2))
            ++p;
        j = p + 1;
        if (j < frames - 1)
            m = (t - float(KeyTime(j))) / float(KeyTime(j + 1) - KeyTime(j));
    }
    const int n = record_[6];
    const std::uint8_t* bones = Bones();
    DecodeTo(j, mask);
    const int shift = Shift();
    const int size = 1 << shift;
    // The next frame is derived from the held one, which stays held: playing
    // forwards never steps back.
    const std::uint8_t* next = nullptr;
    // The first frame of a block is stored as a key, not a delta. With shift 3, frame 7 is
    // followed by the key of block 1, whereas frame 5 is followed by the delta at index 5 of its
    // own block.
    const bool newBlock = ((j + 1) & (size - 1)) == 0;
    if (m != 0)
        next = newBlock ? BlockAt((j + 1) >> shift)
                        : BlockAt(j >> shift) + KeyBytes(kind_) * std::uint32_t(n) +
                              DeltaBytes(kind_) * std::uint32_t(n) * std::uint32_t(j & (size - 1));
    for (int t2 = 0; t2 < n; ++t2) {
        if (mask && !mask->Test(bones[t2]))
            continue;
        const float* held = running_ + 4 * t2;
        const CFQuaternion a = Output(t2, j, held);
        if (m == 0) {
            pose[bones[t2]].rotation = a;
            continue;
        }
        // The step to the next frame is made on a copy, so running_ still matches held_
        // afterwards.
        float following[4] = {held[0], held[1], held[2], held[3]};
        if (newBlock)
            Key(t2, next, following);
        else
            Delta(t2, next, 1.0f, following);
        const CFQuaternion b = Output(t2, j + 1, following);
        // The blend is linear per component and shortens the quaternion between two different
        // rotations, so it is normalised before it is stored.
        CFQuaternion q(a.x + (b.x - a.x) * m, a.y + (b.y - a.y) * m, a.z + (b.z - a.z) * m,
                       a.w + (b.w - a.w) * m);
        pose[bones[t2]].rotation = q.Normalize();
    }
    return true;
}

} // namespace ZQGLAnim
