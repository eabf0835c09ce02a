/*
 * Plays animation records whose frames are packed in blocks: each block holds its first frame as
 * 16-bit values and the following frames as 8-bit steps. SampleMasked finds the frame at or before
 * the time, has BringA decode it into a_, derives the next frame in b_ if the time falls between
 * two, and writes the blend. The decoded frames stay for the next call, so steady forward play
 * costs few steps. They hold for one record and one mask; a change of either discards them.
 */
#include "lib/zqgl/anim/block_channels.h"

#include "lib/platform/core/lebytes.h"
#include "lib/zqgl/anim/memory_manager.h"

#include <cstring>
#include <utility>

namespace ZQGLAnim {

namespace {

constexpr float kInv65535 = 1.5259022e-05f;
constexpr float kInv255 = 0.0039215689f;

// Copying the bytes makes no demand on the alignment of p.
float LoadF(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// Record: targets at 4, key times at 8 (or null), u16 F at 12, u16 n at 14,
// block shift at 16, constant count at 17, descriptors from 20.
std::uint32_t BlockRecordBytes(const std::uint8_t* record, std::uint32_t* constantsAt) {
    const int comps = LE_load16(record) == 20 ? 3 : 1;
    const std::uint32_t frames = LE_load16(record + 12), n = LE_load16(record + 14);
    const int shift = record[16] & 31;
    const std::uint32_t m = record[17];
    const std::uint32_t v = n * std::uint32_t(comps);
    // The first frame takes 2 bytes per value and each later one 1, so a block of 2^shift frames
    // has v * (2^shift + 1) bytes, rounded up to even. For v = 3 and shift 2 that is 15, stored as
    // 16.
    const std::uint64_t block = (std::uint64_t(v) * ((1ull << shift) + 1) + 1) & ~1ull;
    const std::uint64_t rest = frames & ((1u << shift) - 1);
    const std::uint64_t blocks =
        (frames >> shift) * block + (rest ? (v * (rest + 1) + 1) & ~1ull : 0);
    // Example with one component, n = 3, shift 2, 6 frames and 1 constant: a full block of 16 and
    // a last one of 10 bytes put the constants at 20 + 36 + 26 = 82, their values at 84 and the
    // end at 88.
    const std::uint64_t constants = 20 + (comps == 3 ? 36ull : 12ull) * n + blocks;
    const std::uint64_t values = (constants + 2 * m + 3) & ~3ull;
    const std::uint64_t end = values + 4ull * comps * m;
    if (constantsAt)
        *constantsAt = std::uint32_t(constants);
    // A size beyond 32 bits is reported as the largest u32 instead of wrapping to a small one. The
    // constants offset is narrowed as well, so it is meaningful only if the size fits.
    return end > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(end);
}

BlockChannel::~BlockChannel() {
    if (MemoryManager* m = GetMemoryManager()) {
        m->Free(a_);
        m->Free(b_);
        m->Free(prepared_);
    }
}

// Drops the buffers too, because their sizes follow from the record; Prepare allocates them anew
// at the next sample.
void BlockChannel::SetData(const void* record) {
    DataChannel::SetData(record);
    frameA_ = frameB_ = -1;
    // Prepared tracks belong to the record they were computed from.
    if (MemoryManager* m = GetMemoryManager()) {
        m->Free(a_);
        m->Free(b_);
        m->Free(prepared_);
    }
    a_ = b_ = nullptr;
    prepared_ = nullptr;
    mask_ = nullptr;
}

// Frame 0 lies at time 0 and is not stored, so the table starts with the time of frame 1. Times 4
// and 10 belong to a record of 3 frames at 0, 4 and 10, for which GetNumFrames gives 11.
std::uint16_t BlockChannel::KeyTime(int k) const {
    if (k <= 0)
        return 0;
    return LE_load16(static_cast<const std::uint8_t*>(ARENA_toptr(LE_load32(record_ + 8))) +
                     2 * (k - 1));
}

bool BlockChannel::GetNumFrames(float* frames) {
    if (!record_)
        return false;
    const std::uint16_t f = LE_load16(record_ + 12);
    *frames = LE_load32(record_ + 8) ? float(KeyTime(f - 1)) + 1 : float(f);
    return true;
}

bool BlockChannel::Sample(float, float t, void* out) {
    return SampleMasked(t, out, nullptr);
}

// The result is true even without a record; out is then left as it was.
bool BlockChannel::GetRootMotion(float t, void* out) {
    SampleMasked(t, out, nullptr);
    return true;
}

bool BlockChannel::SampleValuesAt(float t, void* out) {
    SampleMasked(t, out, nullptr);
    return true;
}

// Runs once per record, at the first sample. prepared_ is assigned last and stands for all three
// buffers.
bool BlockChannel::Prepare() {
    if (prepared_)
        return true;
    MemoryManager* m = GetMemoryManager();
    if (!m)
        return false;
    const int n = LE_load16(record_ + 14);
    const int comps = Components();
    a_ = static_cast<float*>(m->Alloc(std::uint32_t(n * Stride()) * 4));
    b_ = static_cast<float*>(m->Alloc(std::uint32_t(n * Stride()) * 4));
    prepared_ = static_cast<Prepared*>(m->Alloc(std::uint32_t(n * comps) * sizeof(Prepared)));
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < comps; ++c) {
            const std::uint8_t* d = record_ + 20 + (comps == 3 ? 36 : 12) * k;
            const float base = LoadF(d + 4 * c);
            const float range = LoadF(d + 4 * comps + 4 * c);
            const float deltaBase = float(LE_load16(d + 8 * comps + 2 * c));
            const float deltaScale = float(LE_load16(d + 10 * comps + 2 * c));
            // Folds the scaling into one offset and one factor each for full values and steps. A
            // step spans -range to +range: with range 1, delta base 0 and delta scale 65535, byte
            // 0 means about -1 and byte 255 about +1.
            prepared_[k * comps + c] = {base, range * kInv65535,
                                        deltaBase * range * kInv65535 * 2 - range,
                                        deltaScale * range * kInv65535 * 2 * kInv255};
        }
    return true;
}

// A target is a float index into the output, and 12 floats share one mask bit: targets 24 to 35
// all test bit 2. Without a mask every track is selected.
bool BlockChannel::Selected(int track, const BoneMask* mask) const {
    if (!mask)
        return true;
    const auto* targets = static_cast<const std::uint8_t*>(ARENA_toptr(LE_load32(record_ + 4)));
    return mask->Test(LE_load16(targets + 2 * track) / 12);
}

// One fixed size serves for finding any block, since only the last can be shorter and nothing is
// looked up behind it. The size must agree with BlockRecordBytes.
const std::uint8_t* BlockChannel::BlockAt(std::int32_t block) const {
    const int comps = Components();
    const std::uint32_t n = LE_load16(record_ + 14);
    const std::uint32_t v = n * std::uint32_t(comps);
    const std::size_t size =
        (std::size_t(v) * ((1u << (record_[16] & 31)) + 1) + 1) & ~std::size_t(1);
    return record_ + 20 + (comps == 3 ? 36 : 12) * n + size * std::size_t(block);
}

// Decodes the first frame of the block that contains frame, not frame itself; the caller steps on
// from there. Tracks outside the mask keep their old buffer contents.
void BlockChannel::Load(float* buffer, std::int32_t frame, const BoneMask* mask) {
    const std::uint8_t* block = BlockAt(frame >> (record_[16] & 31));
    const int n = LE_load16(record_ + 14), comps = Components(), stride = Stride();
    for (int k = 0; k < n; ++k)
        if (Selected(k, mask))
            for (int c = 0; c < comps; ++c) {
                const Prepared& p = prepared_[k * comps + c];
                buffer[k * stride + c] =
                    p.base + float(LE_load16(block + 2 * (k * comps + c))) * p.step;
            }
    ++loads_;
}

// Moves buffer between frames s and s + 1 of the block: forward with sign 1, back with sign -1.
// The buffer must already hold the frame it starts from.
void BlockChannel::Step(float* buffer, std::int32_t block, int s, float sign,
                        const BoneMask* mask) {
    const int n = LE_load16(record_ + 14), comps = Components(), stride = Stride();
    // The first frame fills 2 * n * comps bytes, hence the 2. With 3 values per frame, step 1
    // starts at byte 3 * 3 = 9, behind 6 bytes of full values and 3 of step 0.
    const std::uint8_t* deltas = BlockAt(block) + std::size_t(n * comps) * std::size_t(s + 2);
    for (int k = 0; k < n; ++k)
        if (Selected(k, mask))
            for (int c = 0; c < comps; ++c) {
                const Prepared& p = prepared_[k * comps + c];
                buffer[k * stride + c] +=
                    sign * (p.deltaOffset + float(deltas[k * comps + c]) * p.deltaStep);
            }
    ++steps_;
}

void BlockChannel::BringA(std::int32_t j, const BoneMask* mask) {
    if (j == frameA_)
        return;
    // Usual when play moves on by one frame: the next frame is already decoded, so the buffers
    // trade places and b_ counts as empty.
    if (j == frameB_) {
        std::swap(a_, b_);
        frameA_ = j;
        frameB_ = -1;
        return;
    }
    const int shift = record_[16] & 31;
    const std::int32_t size = 1 << shift;
    const int p = j & (size - 1);
    const std::int32_t block = j >> shift;
    const bool restart = j < frameA_ && !ReverseStepping();
    int at = 0;
    // Steps from the held frame if it is in the same block, otherwise from the block's start. With
    // shift 2, going from frame 5 to 7 applies steps 1 and 2; going from 3 to 6 loads block 1 and
    // applies steps 0 and 1. For p = 0 the load alone is exact.
    if (frameA_ >= 0 && (frameA_ >> shift) == block && p != 0 && !restart) {
        at = frameA_ & (size - 1);
    } else {
        Load(a_, j, mask);
    }
    for (; at < p; ++at)
        Step(a_, block, at, 1.0f, mask);
    for (; at > p; --at)
        Step(a_, block, at - 1, -1.0f, mask);
    frameA_ = j;
}

bool BlockChannel::SampleMasked(float t, void* output, const BoneMask* mask) {
    if (!record_ || !Prepare())
        return false;
    auto* out = static_cast<float*>(output);
    // Masks are compared by address. Under another mask the buffers lack current values for newly
    // selected tracks, so both frames must be decoded again.
    if (mask != mask_)
        frameA_ = frameB_ = -1; // another selection of tracks is held
    mask_ = mask;
    const std::int32_t frames = LE_load16(record_ + 12);
    const bool keyed = LE_load32(record_ + 8) != 0;
    const std::int32_t f = TruncateFrame(t);
    std::int32_t j;
    if (!keyed) {
        j = f < 0 ? 0 : f > frames - 1 ? frames - 1 : f;
    } else if (f < KeyTime(1)) {
        j = 0;
    } else {
        // The search starts at the key held last, so it moves little in steady play. It ends with
        // key p + 1 at or before f and key p + 2 after it, or at the last key. With times 4, 10
        // and 20, f = 12 gives p = 1 and j = 2.
        std::int32_t p = frameA_ - 1;
        p = p < 0 ? 0 : p > frames - 2 ? frames - 2 : p;
        while (p > 0 && f < KeyTime(p + 1))
            --p;
        while (p < frames - 2 && f >= KeyTime(p + 2))
            ++p;
        j = p + 1;
    }
    BringA(j, mask);
    bool exact = true;
    float w = 0;
    // The last frame has no successor, so times beyond it hold its values. Between keys w is the
    // fraction of the gap: time 12 between keys 10 and 20 gives 0.2.
    if (j < frames - 1) {
        if (!keyed) {
            w = t - float(f);
            exact = w == 0;
        } else if (j > 0) {
            exact = t == float(KeyTime(j));
            w = (t - float(KeyTime(j))) / float(KeyTime(j + 1) - KeyTime(j));
        } else {
            exact = t == 0;
            w = t / float(KeyTime(1));
        }
    }
    const int n = LE_load16(record_ + 14), comps = Components(), stride = Stride();
    const auto* targets = static_cast<const std::uint8_t*>(ARENA_toptr(LE_load32(record_ + 4)));
    if (!exact) {
        if (frameB_ != j + 1) {
            const int shift = record_[16] & 31;
            // A frame that opens a block has full values and no step leading to it, so it is
            // loaded. Any other is a copy of a_ moved on by one step, which leaves a_ intact for
            // the blend.
            if (((j + 1) & ((1 << shift) - 1)) == 0) {
                Load(b_, j + 1, mask);
            } else {
                std::memcpy(b_, a_, sizeof(float) * std::size_t(n * stride));
                Step(b_, j >> shift, j & ((1 << shift) - 1), 1.0f, mask);
            }
            frameB_ = j + 1;
        }
        for (int k = 0; k < n; ++k)
            if (Selected(k, mask))
                for (int c = 0; c < comps; ++c) {
                    const float a = a_[k * stride + c];
                    out[LE_load16(targets + 2 * k) + c] = a + (b_[k * stride + c] - a) * w;
                }
    } else {
        for (int k = 0; k < n; ++k)
            if (Selected(k, mask))
                for (int c = 0; c < comps; ++c)
                    out[LE_load16(targets + 2 * k) + c] = a_[k * stride + c];
    }
    // Constant tracks are not in the blocks: their u16 targets follow the last block and their
    // floats start at the next multiple of 4, as BlockRecordBytes lays them out. They are written
    // at each sample, under the same mask.
    std::uint32_t constantsAt = 0;
    BlockRecordBytes(record_, &constantsAt);
    const int m = record_[17];
    const std::uint8_t* values = record_ + ((constantsAt + 2 * std::uint32_t(m) + 3) & ~3u);
    for (int i = 0; i < m; ++i) {
        const std::uint16_t target = LE_load16(record_ + constantsAt + 2 * i);
        if (mask && !mask->Test(target / 12))
            continue;
        for (int c = 0; c < comps; ++c)
            out[target + c] = LoadF(values + 4 * (i * comps + c));
    }
    return true;
}

} // namespace ZQGLAnim
