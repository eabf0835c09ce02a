/*
 * Decodes four record layouts: poses stored as a float row per frame, plain float tracks, headings
 * packed in bytes, and timed states made of bit fields. The first two share Choose, which turns a
 * time into a frame and a blend weight; headings blend between samples set a step apart, and
 * states hold the value of the latest key. Records are read in place, and without one the sampling
 * calls return false and write nothing. The state channel also keeps a cursor between calls.
 */
#include "lib/zqgl/anim/plain_channels.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/trig.h"

#include <climits>
#include <cstring>

namespace ZQGLAnim {

namespace {

constexpr float kDegrees = 0.017453293f;

float LoadF(const std::uint8_t* p) {
    float v;
    // Copying the bytes works at any alignment and avoids reading them through a pointer of the
    // wrong type.
    std::memcpy(&v, p, 4);
    return v;
}

void LoadQuat(const std::uint8_t* p, CFQuaternion* q) {
    q->x = LoadF(p);
    q->y = LoadF(p + 4);
    q->z = LoadF(p + 8);
    q->w = LoadF(p + 12);
}

void LoadEuler(const std::uint8_t* p, CFQuaternion* q) {
    EulerToQuaternion(LoadF(p) * kDegrees, LoadF(p + 4) * kDegrees, LoadF(p + 8) * kDegrees, q);
}

// Frame choice of the signature and float channels: frame a, and frame b with
// weight w when blending.
struct FrameChoice {
    std::int32_t a;
    bool blend;
    float w;
};

// Times outside the record hold the first or last frame. Of 10 frames, time 3.25 gives frame 3
// with weight 0.25, and 9.7 gives frame 9 without a blend. Blending is never asked for on the last
// frame, so callers may form a pointer to the row after it but do not read it.
FrameChoice Choose(float t, std::int32_t frames, bool interpolate) {
    const std::int32_t f = TruncateFrame(t);
    if (f < 0)
        return {0, false, 0};
    if (f >= frames - 1)
        return {frames - 1, false, 0};
    const float w = t - float(f);
    return {f, w != 0 && interpolate, w};
}

} // namespace

// Angles are in radians. The result is the product z * y * x, so the turn about x applies first. A
// quarter turn about x alone gives about (0.707, 0, 0, 0.707).
void EulerToQuaternion(float x, float y, float z, CFQuaternion* out) {
    float s1, c1, s2, c2, s3, c3;
    MATH_sincos(x * 0.5f, &s1, &c1);
    MATH_sincos(y * 0.5f, &s2, &c2);
    MATH_sincos(z * 0.5f, &s3, &c3);
    out->x = s1 * c2 * c3 - c1 * s2 * s3;
    out->y = c1 * s2 * c3 + s1 * c2 * s3;
    out->z = c1 * c2 * s3 - s1 * s2 * c3;
    out->w = c1 * c2 * c3 + s1 * s2 * s3;
}

// Signature record: L at 4, stride at 8, F at 12, the lists from 16.
bool SignatureChannel::Sample(float, float t, void* pose) {
    return SampleMasked(t, pose, nullptr);
}

bool SignatureChannel::GetNumFrames(float* frames) {
    if (!record_)
        return false;
    *frames = float(std::int32_t(LE_load32(record_ + 12)));
    return true;
}

bool SignatureChannel::SampleMasked(float t, void* out, const BoneMask* mask) {
    if (!record_)
        return false;
    auto* pose = static_cast<SQT*>(out);
    const std::int32_t L = std::int32_t(LE_load32(record_ + 4));
    const std::int32_t stride = std::int32_t(LE_load32(record_ + 8));
    const std::int32_t frames = std::int32_t(LE_load32(record_ + 12));
    const std::uint8_t* decoders = record_ + 16;
    const std::uint8_t* interpolators = decoders + 4 * std::size_t(L);
    const std::uint8_t* frameData = interpolators + 4 * std::size_t(L);
    const FrameChoice c = Choose(t, frames, interpolate);
    const std::uint8_t* a = frameData + 4 * std::size_t(stride) * std::size_t(c.a);
    const std::uint8_t* b = a + 4 * std::size_t(stride);
    // Both lists hold the same groups (checked at binding), so the walk over
    // the one in use decides the layout.
    const std::uint8_t* list = c.blend ? interpolators : decoders;
    // The list holds, for each bone in turn, a count and then that many codes: 0 is a quaternion
    // of 16 bytes, 2 a translation of 12, and any other code three angles of 12. The words 2, 0,
    // 2, 1, 1 give bone 0 a quaternion and a translation and bone 1 angles at byte 28, so a frame
    // takes 40 bytes, a stride of 10.
    std::int32_t word = 0;
    const int end = mask ? mask->End() : INT_MAX;
    for (int bone = 0; word < L && bone < end; ++bone) {
        const std::uint32_t n = LE_load32(list + 4 * word++);
        const bool selected = !mask || mask->Test(bone);
        // A bone that is not selected may lie outside the caller's pose, so the reference falls
        // back to entry 0, which is then not written.
        SQT& q = pose[selected ? bone : 0];
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t code = LE_load32(list + 4 * word++);
            const std::size_t bytes = code == 0 ? 16 : 12;
            if (selected) {
                if (code == 2) {
                    for (int k = 0; k < 3; ++k) {
                        const float fa = LoadF(a + 4 * k);
                        q.translation[k] = c.blend ? fa + c.w * (LoadF(b + 4 * k) - fa) : fa;
                    }
                } else {
                    CFQuaternion qa, qb;
                    (code == 0 ? LoadQuat : LoadEuler)(a, &qa);
                    if (c.blend) {
                        (code == 0 ? LoadQuat : LoadEuler)(b, &qb);
                        QuatNlerp(c.w, qa, qb, q.rotation);
                    } else {
                        q.rotation = qa;
                    }
                }
            }
            // The pointers move on for skipped bones too, since the next bone's data follows
            // directly.
            a += bytes;
            b += bytes;
        }
    }
    return true;
}

// Float record: n at 4, F at 6, n targets from 8, the frames after them.
bool FloatChannel::Sample(float, float t, void* out) {
    if (!record_)
        return false;
    auto* values = static_cast<float*>(out);
    const std::uint16_t n = LE_load16(record_ + 4);
    const std::uint16_t frames = LE_load16(record_ + 6);
    const std::uint8_t* targets = record_ + 8;
    // An odd target count is padded by one, which keeps the rows on a multiple of four bytes: 3 or
    // 4 targets both put them at offset 16.
    const std::uint8_t* rows = targets + 2 * (n + (n & 1));
    const FrameChoice c = Choose(t, frames, interpolate);
    const std::uint8_t* a = rows + 4 * std::size_t(n) * std::size_t(c.a);
    const std::uint8_t* b = a + 4 * std::size_t(n);
    for (int i = 0; i < n; ++i) {
        const float fa = LoadF(a + 4 * i);
        // Targets are indices into the caller's array; entries that no target names keep their
        // values.
        values[LE_load16(targets + 2 * i)] = c.blend ? fa + (LoadF(b + 4 * i) - fa) * c.w : fa;
    }
    return true;
}

bool FloatChannel::GetNumFrames(float* frames) {
    if (!record_)
        return false;
    *frames = float(LE_load16(record_ + 6));
    return true;
}

// The lowest set bit of the four wins, so 0x30 gives 2. The result is never 0, which matters
// because Sample divides by it.
int HeadingStep(std::uint8_t flags) {
    if (flags & 0x08)
        return 1;
    if (flags & 0x10)
        return 2;
    if (flags & 0x20)
        return 4;
    if (flags & 0x40)
        return 8;
    return 1;
}

void HeadingChannel::SetData(const void* record) {
    DataChannel::SetData(record);
    if (!record_)
        return;
    copied_ = LE_load16(record_ + 6);
    inverted_ = (record_[8] & 1) ^ 1;
    step_ = std::uint8_t(HeadingStep(record_[8]));
}

bool HeadingChannel::Sample(float, float t, void* out) {
    if (!record_)
        return false;
    const std::int32_t N = LE_load16(record_ + 4);
    const std::int32_t L = N - 1;
    const std::int32_t s = step_;
    const std::uint8_t h = record_[9];
    const std::uint8_t* samples = record_ + 10 + (h > 2 ? h : 2);
    // Samples lie at frames 0, s, 2s and so on. With 10 frames and a step of 4 there are 3, at
    // frames 0, 4 and 8.
    const std::int32_t count = (L > 0 ? L : 0) / s + 1;
    // A looping record has a period of N - 1 frames, not N: with 10 frames, time 11 becomes 2,
    // while 9 itself stays 9.
    if ((record_[8] & 2) && L > 0) {
        const float l = float(L);
        if (t < 0) {
            t = l + (t - l * float(TruncateFrame(t / l)));
        } else if (t > l) {
            const float r = t - l;
            t = r - l * float(TruncateFrame(r / l));
        }
    }
    std::int32_t d = TruncateFrame(t) / s;
    // No sample outside the record is read: the ends extend their last pair.
    if (d < 0)
        d = 0;
    if (d > count - 1)
        d = count - 1;
    // The weight is measured from the clamped sample, so it can leave the range 0 to 1 beyond the
    // ends.
    const float w = (t - float(s * d)) / float(s);
    auto angle = [samples](std::int32_t i) {
        // Byte 0 is -180 degrees and byte 255 is 180.
        return float(samples[i]) * (360.0f / 255.0f) - 180.0f;
    };
    const float a0 = angle(d);
    float result = a0;
    // Past the last sample the line through the last two goes on: with 10 degrees, then 30 and a
    // weight of 0.25, the result is 30 * 1.25 - 10 * 0.25 = 35. A single sample is returned
    // unchanged.
    if (d + 1 < count)
        result = angle(d + 1) * w + a0 * (1 - w);
    else if (d > 0)
        result = a0 * (w + 1) - angle(d - 1) * w;
    *static_cast<float*>(out) = result;
    return true;
}

bool HeadingChannel::GetNumFrames(float* frames) {
    if (!record_)
        return false;
    *frames = float(LE_load16(record_ + 4));
    return true;
}

std::uint32_t StateKeysOffset(int fieldCount) {
    // Both forms round the end of the descriptors up to a multiple of four: 1 field gives 12, and
    // 2 or 3 fields give 16.
    return (fieldCount & 1) ? 10 + 2 * fieldCount : 12 + 2 * fieldCount;
}

namespace {

constexpr int kBitWidth[3] = {1, 2, 4};
constexpr std::uint32_t kCrossing = 0xFFFFFFFF;

// Decodes (or, with no destination, measures) one key's fields; the bytes
// after the time that the fields touch, or kCrossing for a bit field that
// runs past its byte.
std::uint32_t DecodeFields(const std::uint8_t* descriptors, int m, const std::uint8_t* source,
                           std::uint8_t* state) {
    // `at` is the byte being read and `position` the bits already taken from it. `end` is kept
    // apart because a last bit field touches a byte that `at` has not yet passed: one 2-bit field
    // leaves `at` at 0 but needs 1 byte.
    std::uint32_t at = 0, end = 0;
    int position = 0;
    std::uint32_t value = 0;
    for (int i = 0; i < m; ++i) {
        // The descriptor's top three bits choose the width, the next two the size of the store,
        // and the low byte is the offset in the state.
        const std::uint16_t d = LE_load16(descriptors + 2 * i);
        const int width = d >> 13;
        switch (width) {
        case 0:
        case 1:
        case 2: {
            const int bits = kBitWidth[width];
            if (position + bits > 8)
                return kCrossing; // binding refuses such records
            end = end > at + 1 ? end : at + 1;
            // Bit fields are taken from the top of the byte down. From 0xB4, widths of 2, 2 and 4
            // bits give 2, 3 and 4.
            if (source)
                value = (source[at] >> (8 - position - bits)) & ((1u << bits) - 1);
            position += bits;
            break;
        }
        case 3:
        case 4:
        case 5: {
            const std::uint32_t bytes = width == 3 ? 1 : width == 4 ? 2 : 4;
            end = end > at + bytes ? end : at + bytes;
            if (source)
                value = bytes == 1   ? source[at]
                        : bytes == 2 ? LE_load16(source + at)
                                     : LE_load32(source + at);
            at += bytes;
            break;
        }
        default:
            // Such a field consumes no bytes, so one value can be stored at several offsets; as
            // the first field it gives 0.
            break; // the previous field's value again
        }
        if (position >= 8) {
            ++at;
            position = 0;
        }
        if (state) {
            std::uint8_t* to = state + (d & 0xFF);
            switch ((d >> 11) & 3) {
            case 0:
                *to = std::uint8_t(value);
                break;
            case 1:
                LE_store16(to, value);
                break;
            case 3:
                LE_store32(to, value);
                break;
            // Store code 2 writes nothing, so the field is only stepped over.
            default:
                break;
            }
        }
    }
    return end;
}

} // namespace

// Reads the descriptors but no key data, so a record's key size can be worked out before its keys
// are touched.
std::uint32_t StateFieldBytes(const std::uint8_t* descriptors, int m) {
    return DecodeFields(descriptors, m, nullptr, nullptr);
}

bool StateChannel::Sample(float, float t, void* state) {
    return GetState(t, static_cast<std::uint8_t*>(state));
}

bool StateChannel::GetNumFrames(float* frames) {
    if (!record_)
        return false;
    *frames = float(LE_load16(record_ + 4));
    return true;
}

bool StateChannel::GetState(float t, std::uint8_t* state) {
    if (!record_)
        return false;
    const std::int32_t K = LE_load16(record_ + 6);
    const int m = record_[8];
    const std::uint32_t size = record_[9];
    const std::uint8_t* keys = record_ + StateKeysOffset(m);
    // A record without keys counts as sampled and leaves the state unchanged.
    if (K == 0)
        return true;
    auto time = [&](std::int32_t k) { return LoadF(keys + size * std::uint32_t(k)); };
    // The search goes from the last key in whichever direction the time lies. With keys at 0, 5
    // and 9 and the cursor on the last, time 6 steps back to the key at 5. A time before the first
    // key still yields key 0.
    std::int32_t k = cursor_ < 0 ? 0 : cursor_ >= K ? K - 1 : cursor_;
    if (t >= time(k)) {
        while (k + 1 < K && time(k + 1) <= t)
            ++k;
    } else {
        while (k > 0 && time(k) > t)
            --k;
    }
    // Each key starts with its time as a float, so the fields begin 4 bytes in.
    DecodeFields(record_ + 10, m, keys + size * std::uint32_t(k) + 4, state);
    cursor_ = k;
    return true;
}

// Finds the first key strictly later than `t` that the predicate accepts, so passing a returned
// time back in continues with later keys. The cursor is not moved, and `time` stays untouched when
// nothing matches.
bool StateChannel::FindState(StatePredicate* predicate, float t, float* time) {
    if (!record_ || !predicate)
        return false;
    const std::int32_t K = LE_load16(record_ + 6);
    const int m = record_[8];
    const std::uint32_t size = record_[9];
    const std::uint8_t* keys = record_ + StateKeysOffset(m);
    for (std::int32_t k = 0; k < K; ++k) {
        const std::uint8_t* key = keys + size * std::uint32_t(k);
        const float at = LoadF(key);
        if (!(at > t))
            continue;
        // Cleared for each key, so the predicate sees zeros in bytes that no field writes, not
        // leftovers from the key before.
        std::uint8_t scratch[kStateRecordSize] = {};
        DecodeFields(record_ + 10, m, key + 4, scratch);
        if (predicate->Accept(scratch)) {
            *time = at;
            return true;
        }
    }
    return false;
}

} // namespace ZQGLAnim
