/*
 * Plays animation tracks stored as an initial value per track plus quantised steps that are summed
 * frame by frame. DeltaStream reads the packed bytes, the DELTA_ functions sum steps over ranges
 * of values or listed groups, and DeltaChannel keeps the running sums between calls. SetData must
 * come first, since it sizes the buffer and marks nothing as decoded. Each sample then picks a
 * frame or key, brings the sums up to it through Decode, and writes them, with part of the next
 * step if needed, to the target slots. Playing forward therefore adds only the new steps, while
 * going back starts again from the initial values.
 */
#include "lib/zqgl/anim/delta.h"

#include "lib/platform/core/lebytes.h"
#include "lib/zqgl/anim/memory_manager.h"

#include <cstring>

namespace ZQGLAnim {

namespace {

// Copies the bytes because a float in the stream need not be aligned for a direct read.
float LoadF(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr std::uint32_t kHeader = 4;
constexpr std::uint32_t kRecord = 12;

} // namespace

std::uint16_t DeltaStream::Count() const {
    return LE_load16(bytes);
}

int DeltaStream::Width() const {
    return bytes[2];
}

// Each frame starts on a whole byte: five 4-bit values take 3 bytes, with the last half byte
// unused. Widths other than 4 and 8 are treated as 16 bits.
std::uint32_t DeltaStream::FrameBytes() const {
    const std::uint32_t v = Count();
    return Width() == 4 ? (v + 1) / 2 : Width() == 8 ? v : 2 * v;
}

float DeltaStream::Bias(int i) const {
    return LoadF(bytes + kHeader + kRecord * std::uint32_t(i));
}

float DeltaStream::Scale(int i) const {
    return LoadF(bytes + kHeader + kRecord * std::uint32_t(i) + 4);
}

float DeltaStream::Initial(int i) const {
    return LoadF(bytes + kHeader + kRecord * std::uint32_t(i) + 8);
}

// At 4 bits the even value sits in the low half of the byte: value 3 is the high half of byte 1.
// Codes are unsigned, so a falling value needs a negative bias or scale.
std::uint32_t DeltaStream::Code(std::int32_t frame, int value) const {
    const std::uint8_t* f = bytes + kHeader + kRecord * Count() + std::size_t(frame) * FrameBytes();
    switch (Width()) {
    case 4: {
        const std::uint8_t b = f[value / 2];
        return value & 1 ? b >> 4 : b & 15;
    }
    case 8:
        return f[value];
    default:
        return LE_load16(f + 2 * value);
    }
}

// Five values at 4 bits over 10 frames give 4 + 60 + 3 * 10 = 94 bytes.
std::uint64_t DeltaStreamBytes(std::uint32_t count, int width, std::uint32_t frames) {
    const std::uint64_t frame = width == 4 ? (count + 1) / 2 : width == 8 ? count : 2ull * count;
    return kHeader + std::uint64_t(kRecord) * count + frame * frames;
}

void DELTA_Accumulate(const DeltaStream& s, int first, int count, std::int32_t start,
                      std::int32_t end, const float* source, float* destination) {
    if (end == start)
        return;
    // Steps are only added, never taken back. From 12 to 5 this reloads the initial values and
    // then adds frames 0 to 4; for end 0 the loop below adds nothing.
    if (end < start || end == 0 || start == -1) {
        for (int i = 0; i < count; ++i)
            destination[i] = s.Initial(first + i);
        start = 0;
    } else if (source != destination) {
        std::memcpy(destination, source, sizeof(float) * std::size_t(count));
    }
    for (std::int32_t f = start; f < end; ++f)
        for (int i = 0; i < count; ++i)
            destination[i] += s.Increment(f, first + i);
}

void DELTA_AccumulateWeighted(const DeltaStream& s, int first, int count, std::int32_t a,
                              std::int32_t b, const float* values, float* destination,
                              int groupSize, const std::uint16_t* index, float w) {
    for (int g = 0; g * groupSize < count; ++g)
        for (int k = 0; k < groupSize; ++k) {
            const int i = g * groupSize + k;
            float step = 0;
            for (std::int32_t f = a; f < b; ++f)
                step += s.Increment(f, first + i);
            // The stream index i + first and the values index i differ when first is not 0. The
            // values array stays at frame a, so the fractional step never enters the running sums.
            destination[index[g] + k] = values[i] + step * w;
        }
}

void DELTA_AccumulateScattered(const DeltaStream& s, int groupSize, std::int32_t start,
                               std::int32_t end, const float* source, float* destination,
                               int groupCount, const std::uint16_t* groups) {
    if (end == start)
        return;
    const bool restart = end < start || end == 0 || start == -1;
    for (int n = 0; n < groupCount; ++n)
        for (int k = 0; k < groupSize; ++k) {
            const int i = groups[n] * groupSize + k;
            // With source and destination the same array, groups outside the list keep whatever
            // frame they had.
            destination[i] = restart ? s.Initial(i) : source[i];
        }
    for (std::int32_t f = restart ? 0 : start; f < end; ++f)
        for (int n = 0; n < groupCount; ++n)
            for (int k = 0; k < groupSize; ++k) {
                const int i = groups[n] * groupSize + k;
                destination[i] += s.Increment(f, i);
            }
}

void DELTA_AccumulateScatteredWeighted(const DeltaStream& s, int groupSize, std::int32_t a,
                                       std::int32_t b, const float* values, float* destination,
                                       const std::uint16_t* index, float w, int groupCount,
                                       const std::uint16_t* groups) {
    for (int n = 0; n < groupCount; ++n)
        for (int k = 0; k < groupSize; ++k) {
            const int i = groups[n] * groupSize + k;
            float step = 0;
            for (std::int32_t f = a; f < b; ++f)
                step += s.Increment(f, i);
            // The target table is indexed by group number, not by position in the list, so masked
            // and unmasked calls share one table.
            destination[index[groups[n]] + k] = values[i] + step * w;
        }
}

DeltaChannel::~DeltaChannel() {
    if (MemoryManager* m = GetMemoryManager()) {
        m->Free(values_);
        m->Free(selection_);
    }
}

DeltaStream DeltaChannel::Stream() const {
    return DeltaStream{static_cast<const std::uint8_t*>(ARENA_toptr(LE_load32(record_ + 4)))};
}

const std::uint16_t* DeltaChannel::Targets() const {
    return reinterpret_cast<const std::uint16_t*>(record_ + (Keyed() ? 14 : 10));
}

// Key 0 has the implied time 0 and is not stored; the table begins with key 1, so key 3 is its
// third entry.
std::uint16_t DeltaChannel::KeyTime(int k) const {
    if (k <= 0)
        return 0;
    return LE_load16(static_cast<const std::uint8_t*>(ARENA_toptr(LE_load32(record_ + 8))) +
                     2 * (k - 1));
}

void DeltaChannel::SetData(const void* record) {
    DataChannel::SetData(record);
    // The sums belong to the previous record, so the next Decode has to restart.
    held_ = -1;
    heldAll_ = false;
    MemoryManager* m = GetMemoryManager();
    // The selection lists the first mask's groups of the record it was made
    // for; another record's groups differ, so it is made again.
    if (m && selection_) {
        m->Free(selection_);
        selection_ = nullptr;
        selected_ = 0;
    }
    if (!record_ || !m)
        return;
    const std::uint16_t count = Stream().Count();
    // A larger buffer is reused, and capacity_ goes on describing its real size.
    if (count < capacity_ && values_)
        return;
    m->Free(values_);
    values_ = count ? static_cast<float*>(m->Alloc(4u * count)) : nullptr;
    capacity_ = count;
}

// With keys the length is the last key's time plus one: a last key at 15 gives 16 frames.
bool DeltaChannel::GetNumFrames(float* frames) {
    if (!record_)
        return false;
    *frames =
        Keyed() ? float(KeyTime(LE_load16(record_ + 12) - 1)) + 1 : float(LE_load16(record_ + 8));
    return true;
}

bool DeltaChannel::Sample(float, float t, void* out) {
    return SampleMasked(t, out, nullptr);
}

bool DeltaChannel::GetRootMotion(float t, void* out) {
    return kind_ == 10 && SampleMasked(t, out, nullptr);
}

bool DeltaChannel::SampleValuesAt(float t, void* out) {
    return kind_ == 10 && SampleMasked(t, out, nullptr);
}

void DeltaChannel::Decode(std::int32_t to, bool masked) {
    const DeltaStream s = Stream();
    if (masked) {
        DELTA_AccumulateScattered(s, GroupSize(), held_, to, values_, values_, selected_,
                                  selection_);
        // Must run before held_ changes. A masked step to another frame leaves the unselected
        // groups behind, so the sums no longer cover all values.
        heldAll_ = heldAll_ && held_ == to;
    } else {
        DELTA_Accumulate(s, 0, s.Count(), held_, to, values_, values_);
        heldAll_ = true;
    }
    held_ = to;
}

bool DeltaChannel::SampleMasked(float t, void* output, const BoneMask* mask) {
    if (!record_ || !values_)
        return false;
    auto* out = static_cast<float*>(output);
    const DeltaStream s = Stream();
    const int gs = GroupSize();
    const int groups = s.Count() / gs;
    const std::uint16_t* targets = Targets();
    if (mask && !selection_) {
        if (MemoryManager* m = GetMemoryManager())
            selection_ = static_cast<std::uint16_t*>(m->Alloc(2u * std::uint32_t(groups) + 2));
        if (!selection_)
            return false;
        selected_ = 0;
        for (int g = 0; g < groups; ++g)
            if (mask->Test(targets[g] / 12))
                selection_[selected_++] = std::uint16_t(g);
    }
    const bool masked = mask != nullptr;
    // The restart also makes the key search below begin at the first interval.
    if (!masked && !heldAll_)
        held_ = -1; // the held frame holds only the selection
    std::int32_t k;
    bool exact;
    float w = 0;
    if (!Keyed()) {
        const std::int32_t frames = LE_load16(record_ + 8);
        const std::int32_t f = TruncateFrame(t);
        k = f < 0 ? 0 : f > frames - 1 ? frames - 1 : f;
        // On a whole frame, or from the last frame on, the sums are copied as they are and no step
        // past the last frame is read. Otherwise t = 3.25 gives k = 3 and w = 0.25.
        exact = !(t != float(f) && f < frames - 1);
        w = t - float(f);
    } else {
        const std::int32_t keys = LE_load16(record_ + 12);
        if (t < float(KeyTime(1))) {
            k = 0;
        } else {
            const std::int32_t b = TruncateFrame(t);
            // The search starts from the held key, so steady playback moves few places. With key
            // times 0, 4, 9, 15, held key 1 and t = 10.5, p goes from 0 to 1, k is 2 and w is
            // (10.5 - 9) / (15 - 9) = 0.25.
            std::int32_t p = held_ - 1;
            p = p < 0 ? 0 : p > keys - 2 ? keys - 2 : p;
            while (p > 0 && b < KeyTime(p + 1))
                --p;
            while (p < keys - 2 && b >= KeyTime(p + 2))
                ++p;
            k = p + 1;
        }
        // The last key has no successor to blend towards, and times before 0 hold key 0.
        exact = t == float(KeyTime(k)) || k == keys - 1 || (k == 0 && t < 0);
        if (!exact)
            w = (t - float(KeyTime(k))) / float(KeyTime(k + 1) - KeyTime(k));
    }
    // Everything below reads values_ at exactly frame or key k.
    Decode(k, masked);
    const int count = masked ? selected_ : groups;
    auto group = [&](int n) { return masked ? selection_[n] : n; };
    if (exact) {
        for (int n = 0; n < count; ++n) {
            const int g = group(n);
            for (int c = 0; c < gs; ++c)
                out[targets[g] + c] = values_[g * gs + c];
        }
    } else if (kind_ == 13) {
        for (int n = 0; n < count; ++n) {
            const int g = group(n);
            const float* held = values_ + 4 * g;
            const CFQuaternion a(held[0], held[1], held[2], held[3]);
            // The next key's rotation is built in a temporary, so values_ stays at key k for the
            // next call.
            const CFQuaternion b(
                held[0] + s.Increment(k, 4 * g), held[1] + s.Increment(k, 4 * g + 1),
                held[2] + s.Increment(k, 4 * g + 2), held[3] + s.Increment(k, 4 * g + 3));
            CFQuaternion q;
            QuatNlerp(w, a, b, q);
            std::memcpy(out + targets[g], &q, sizeof q);
        }
    } else if (masked) {
        DELTA_AccumulateScatteredWeighted(s, gs, k, k + 1, values_, out, targets, w, selected_,
                                          selection_);
    } else {
        DELTA_AccumulateWeighted(s, 0, s.Count(), k, k + 1, values_, out, gs, targets, w);
    }
    return true;
}

} // namespace ZQGLAnim
