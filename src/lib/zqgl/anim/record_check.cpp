/*
 * Validates animation records inside a loaded image and measures how much output they write.
 * CheckRecord reads a record's kind and hands it to the matching method of Check, which returns
 * null for an accepted record or a short phrase naming the first problem. Each method tests that a
 * header or list lies in the image before reading it, so the order of its tests matters. ReachOf
 * walks a record again to find the highest float and bone it covers; that walk does no range tests
 * of its own and relies on the record having been checked.
 */
#include "lib/zqgl/anim/record_check.h"

#include "lib/platform/core/lebytes.h"
#include "lib/zqgl/anim/block_channels.h"
#include "lib/zqgl/anim/channel.h"
#include "lib/zqgl/anim/delta.h"
#include "lib/zqgl/anim/key_table_channels.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/anim/plain_channels.h"
#include "lib/zqgl/anim/rotation_channels.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"

#include <cstring>

namespace ZQGLAnim {

namespace {

// Masked block sampling keeps the bones of at most this many tracks.
constexpr std::uint32_t kMaxBlockTracks = 80;

// Reads one record at a fixed address. Offsets passed to Has, U16, U32 and F32 count from the
// record's start, while Inside and At take addresses of the image. The readers test nothing, so a
// Has or Inside call must cover the bytes first.
class Check {
public:
    Check(const DynamicLoader& loader, Addr32 at)
        : loader_(loader), at_(at), bytes_(static_cast<const std::uint8_t*>(ARENA_toptr(at))) {}

    // `size` bytes from `offset` of the record lie in the image.
    bool Has(std::uint64_t offset, std::uint64_t size) const {
        // Sums are made in 64 bits and compared before anything is narrowed. A record at
        // 0xFFFFFFF0 with offset 0x20 would otherwise wrap round to address 0x10 and could pass as
        // a valid range.
        return offset + size <= 0xFFFFFFFFull && size <= 0xFFFFFFFFull &&
               std::uint64_t(at_) + offset <= 0xFFFFFFFFull &&
               loader_.Contains(at_ + Addr32(offset), std::uint32_t(size));
    }
    // `size` bytes at another address of the image.
    bool Inside(Addr32 at, std::uint64_t size) const {
        return size <= 0xFFFFFFFFull && loader_.Contains(at, std::uint32_t(size));
    }
    const std::uint8_t* At(Addr32 at) const {
        return static_cast<const std::uint8_t*>(ARENA_toptr(at));
    }

    std::uint16_t U16(std::uint32_t offset) const { return LE_load16(bytes_ + offset); }
    std::uint32_t U32(std::uint32_t offset) const { return LE_load32(bytes_ + offset); }
    float F32(std::uint32_t offset) const {
        float v;
        // Copied bytewise because a state key may be any number of bytes long, which puts its time
        // on an unaligned address.
        std::memcpy(&v, bytes_ + offset, 4);
        return v;
    }

    const char* Signature() const {
        if (!Has(0, 16))
            return "short record";
        const std::uint32_t L = U32(4), stride = U32(8), frames = U32(12);
        // The caps keep the products below well inside 64 bits and the list offsets inside 32.
        if (L == 0 || L > 0x100000 || stride > 0x100000 || frames == 0 || frames > 0x100000)
            return "bad list length, stride or frame count";
        // Two lists of L words follow the header, then the frames of stride floats each.
        if (!Has(16, 8ull * L + 4ull * stride * frames))
            return "lists or frames outside the image";
        std::uint32_t floats = 0, word = 0, bones = 0;
        // Each group is one bone: a count n, then n component codes, repeated identically in the
        // second list. The group 3, 1, 0, 2 takes four words and adds 3 + 4 + 3 = 10 floats. An
        // empty group still counts as a bone.
        while (word < L) {
            ++bones;
            const std::uint32_t n = U32(16 + 4 * word);
            if (U32(16 + 4 * (L + word)) != n)
                return "the lists' groups differ";
            ++word;
            // word has just moved past the count and is at most L, so the subtraction cannot wrap,
            // whereas word + n could.
            if (n > L - word)
                return "a group runs past its list";
            for (std::uint32_t i = 0; i < n; ++i, ++word) {
                const std::uint32_t code = U32(16 + 4 * word);
                if (code > 2 || U32(16 + 4 * (L + word)) != code) {
                    ZQGL::Printf(0, "Bad signature channel type\n");
                    return "bad component code";
                }
                floats += code == 0 ? 4 : 3;
            }
        }
        // The groups together must fill exactly one frame, or the rows would drift against the
        // lists.
        if (floats != stride)
            return "the lists do not describe one frame";
        if (bones > std::uint32_t(kMaxBones))
            return "more bones than a skeleton has";
        return nullptr;
    }

    const char* Events() const {
        if (!Has(0, 8))
            return "short record";
        const std::int32_t n = std::int32_t(U32(4));
        if (n < 0 || !Has(8, 16ull * std::uint32_t(n)))
            return "keys outside the image";
        // Keys are 16 bytes with the time at offset 4. Equal times pass; the negated comparison
        // also rejects a NaN, which a plain < test would let through.
        for (std::int32_t i = 1; i < n; ++i)
            if (!(F32(8 + 16 * i + 4) >= F32(8 + 16 * (i - 1) + 4)))
                return "key times do not ascend";
        return nullptr;
    }

    const char* Floats() const {
        if (!Has(0, 8))
            return "short record";
        const std::uint32_t n = U16(4), frames = U16(6);
        if (frames == 0)
            return "no frames";
        // The target list is padded to an even count so that the float rows start on a multiple of
        // four: 3 targets take 8 bytes and the rows begin at offset 16.
        if (!Has(8, 2ull * (n + (n & 1)) + 4ull * n * frames))
            return "targets or frames outside the image";
        return nullptr;
    }

    const char* Heading() const {
        if (!Has(0, 10))
            return "short record";
        const std::int32_t N = U16(4);
        if (N == 0)
            return "no frames";
        const std::uint8_t flags = bytes_[8];
        // The lowest set bit among bits 3 to 6 wins, and a record with none of them has one sample
        // per frame.
        const int step = flags & 0x08   ? 1
                         : flags & 0x10 ? 2
                         : flags & 0x20 ? 4
                         : flags & 0x40 ? 8
                                        : 1;
        const std::uint32_t h = bytes_[9];
        // Frame 0 has a sample and so has every further full step: 10 frames at step 4 need 9 / 4
        // + 1 = 3 samples.
        const std::uint32_t samples = std::uint32_t(N - 1) / std::uint32_t(step) + 1;
        // Byte 9 gives the gap between offset 10 and the samples, with a minimum of 2.
        if (!Has(10ull + (h > 2 ? h : 2), samples))
            return "samples outside the image";
        return nullptr;
    }

    const char* State() const {
        if (!Has(0, 10))
            return "short record";
        const std::uint32_t K = U16(6), m = bytes_[8], size = bytes_[9];
        const std::uint32_t keys = StateKeysOffset(int(m));
        if (!Has(10, 2ull * m) || !Has(keys, std::uint64_t(K) * size))
            return "descriptors or keys outside the image";
        for (std::uint32_t i = 0; i < m; ++i) {
            // The low byte of a descriptor is the destination offset in the state record, and bits
            // 11 and 12 choose the width written there. A field of code 3 at offset d needs d + 4
            // bytes.
            const std::uint16_t d = U16(10 + 2 * i);
            const std::uint32_t dest = d & 0xFF;
            const int code = (d >> 11) & 3;
            const std::uint32_t width = code == 0 ? 1 : code == 1 ? 2 : code == 3 ? 4 : 0;
            if (dest + width > kStateRecordSize)
                return "a field lies outside the state record";
        }
        const std::uint32_t fields = StateFieldBytes(bytes_ + 10, int(m));
        if (fields == 0xFFFFFFFF)
            return "a bit field runs past its byte";
        // A key opens with its four-byte time. This test has to come before the loop below, which
        // would otherwise read times beyond the keys. With no keys the size is irrelevant.
        if (K && size < 4 + fields)
            return "keys are shorter than their fields";
        for (std::uint32_t k = 1; k < K; ++k)
            if (!(F32(keys + size * k) >= F32(keys + size * (k - 1))))
                return "key times do not ascend";
        return nullptr;
    }

    // Ascending 16-bit key times T(1) .. T(n) at `at`, all above T(0) = 0.
    const char* KeyTimes(Addr32 at, std::uint32_t n) const {
        if (!Inside(at, 2ull * n))
            return "key times outside the image";
        // Starting from 0 makes the first stored time positive, as T(0) is implied and not stored.
        // Times 4, 9 pass; 0, 5 and 4, 4 fail. Callers therefore pass one less than their key
        // count.
        std::uint32_t last = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t t = LE_load16(At(at) + 2 * i);
            if (t <= last)
                return "key times do not ascend";
            last = t;
        }
        return nullptr;
    }

    // Kinds 12 and 13 carry a key time table, which moves their targets from offset 10 to 14;
    // kinds 10 and 11 have one step per frame instead.
    const char* Delta(int kind) const {
        const bool keyed = kind == 12 || kind == 13;
        const std::uint32_t targetsAt = keyed ? 14 : 10;
        if (!Has(0, targetsAt))
            return "short record";
        const Addr32 stream = U32(4);
        if (!Inside(stream, 4))
            return "delta stream outside the image";
        const std::uint32_t count = LE_load16(At(stream));
        const int width = At(stream)[2];
        if (width != 4 && width != 8 && width != 16)
            return "bad delta width";
        // Kinds 11 and 13 decode values in fours with one target per group, so 8 values need 2
        // targets.
        const int group = kind == 11 || kind == 13 ? 4 : 1;
        if (count == 0 || count % group != 0)
            return "bad value count";
        // Four bytes for each value must stay below the small-request limit.
        if (4ull * count >= kMaxSmallRequest)
            return "too many values";
        std::uint32_t steps;
        if (keyed) {
            const std::uint32_t keys = U16(12);
            if (keys < 2)
                return "fewer than 2 keys";
            if (const char* problem = KeyTimes(U32(8), keys - 1))
                return problem;
            steps = keys - 1;
        } else {
            const std::uint32_t frames = U16(8);
            if (frames == 0)
                return "no frames";
            // The first frame needs no step, so a single frame gives 0 steps.
            steps = frames - 1;
        }
        if (!Inside(stream, DeltaStreamBytes(count, width, steps)))
            return "delta frames outside the image";
        if (!Has(targetsAt, 2ull * (count / group)))
            return "targets outside the image";
        return nullptr;
    }

    const char* Blocks() const {
        if (!Has(0, 20))
            return "short record";
        const std::uint32_t frames = U16(12), n = U16(14);
        if (n > kMaxBlockTracks)
            return "more tracks than masked sampling holds";
        if (bytes_[16] > 15)
            return "bad block shift";
        if (frames == 0)
            return "no frames";
        if (n && !Inside(U32(4), 2ull * n))
            return "targets outside the image";
        // A zero address means there is no time table. With a table, at least two keys are
        // required, so KeyTimes has one or more times to check.
        if (U32(8)) {
            if (frames < 2)
                return "fewer than 2 keys";
            if (const char* problem = KeyTimes(U32(8), frames - 1))
                return problem;
        }
        // The size is computed from the record's own fields, so it comes after the tests on those
        // fields.
        if (!Has(0, BlockRecordBytes(bytes_, nullptr)))
            return "blocks or constants outside the image";
        return nullptr;
    }

    const char* Rotations(int kind) const {
        if (!Has(0, RotationHeaderAt(kind)))
            return "short record";
        const std::uint32_t frames = U16(4), n = bytes_[6];
        if (frames == 0)
            return "no frames";
        // The tracks' combined bytes must stay below the small-request limit.
        if (n * RotationTrackBytes(kind) >= kMaxSmallRequest)
            return "too many tracks";
        // Kind 19 keeps its block shift in byte 7, the other two kinds in byte 16.
        if ((kind == 19 ? bytes_[7] : bytes_[16]) > 15)
            return "bad block shift";
        if (U32(8)) {
            if (frames < 2)
                return "fewer than 2 keys";
            if (const char* problem = KeyTimes(U32(8), frames - 1))
                return problem;
        }
        if (n && !Inside(U32(12), n))
            return "bone list outside the image";
        if (!Has(0, RotationRecordBytes(bytes_)))
            return "blocks outside the image";
        // Only kind 19 has a kind byte in each track header, at offset 12. It is read once the
        // whole record is known to lie in the image.
        if (kind == 19)
            for (std::uint32_t t = 0; t < n; ++t)
                if (bytes_[RotationHeaderAt(19) + RotationHeaderBytes(19) * t + 12] > 2)
                    return "bad track kind";
        return nullptr;
    }

    const char* KeyTable(int kind) const {
        if (!Has(0, KeyTableHeaderBytes(kind)))
            return "short record";
        const Addr32 table = U32(4);
        if (table) {
            if (table % 4 != 0 || !Inside(table, 4))
                return "property table outside the image";
            const std::int32_t count = std::int32_t(LE_load32(At(table)));
            // The table is a count followed by 8 bytes per entry; a negative count is refused
            // before it is widened to an unsigned size.
            if (count < 0 || !Inside(table, 4 + 8ull * std::uint32_t(count)))
                return "property table outside the image";
        }
        const std::uint32_t keys = U16(8), n = U16(10);
        if (keys == 0)
            return "no keys";
        if (U32(12)) {
            if (keys < 2)
                return "fewer than 2 keys";
            if (const char* problem = KeyTimes(U32(12), keys - 1))
                return problem;
        }
        // Codes take two bytes per component, four components for kind 22 and three for kind 23: 5
        // bones over 10 keys of kind 23 need 2 * 3 * 5 * 10 = 300 bytes. The 64-bit type matters,
        // as the largest counts exceed 32 bits.
        const std::uint64_t comps = kind == 22 ? 4 : 3;
        if (n && (!Inside(U32(20), n) || !Inside(U32(24), 2 * comps * n * keys)))
            return "bones or codes outside the image";
        if (kind == 23 && n && (!Inside(U32(28), 2ull * n) || !Inside(U32(32), 12ull * n)))
            return "offsets or scales outside the image";
        if (kind == 22 && U32(16)) {
            const Addr32 sub = U32(16);
            // The embedded record has to be of kind 23, which never enters this branch, so the
            // recursion ends after one level.
            if (sub % 4 != 0 || !Inside(sub, 4) || LE_load16(At(sub)) != 23)
                return "the embedded record is not a kind-23 record";
            const Check inner(loader_, sub);
            if (const char* problem = inner.KeyTable(23))
                return problem;
            if (inner.U16(8) != keys)
                return "the embedded record's keys differ";
        }
        return nullptr;
    }

private:
    const DynamicLoader& loader_;
    Addr32 at_;
    const std::uint8_t* bytes_;
};

} // namespace

// Alignment and the first four bytes are tested before the kind is read. For kinds without a case,
// 15 among them, null says no more than that, so the records a kind 15 refers to need their own
// calls.
const char* CheckRecord(const DynamicLoader& loader, Addr32 at) {
    if (at % 4 != 0)
        return "the record is not on a word boundary";
    Check check(loader, at);
    if (!check.Has(0, 4))
        return "the record lies outside its object";
    switch (check.U16(0)) {
    case 0:
        return check.Signature();
    case 1:
        return check.Events();
    case 2:
        return check.Floats();
    case 10:
    case 11:
    case 12:
    case 13:
        return check.Delta(check.U16(0));
    case 14:
        return check.Heading();
    case 17:
    case 18:
    case 19:
        return check.Rotations(check.U16(0));
    case 20:
    case 21:
        return check.Blocks();
    case 22:
    case 23:
        return check.KeyTable(check.U16(0));
    case 16:
        return check.State();
    default:
        return nullptr;
    }
}

namespace {

// Raises both maxima and never lowers them. A bone is 12 floats, the size of an SQT, and a partly
// covered bone counts in full: 13 floats give (13 + 11) / 12 = 2 bones.
void Cover(RecordReach& r, std::uint32_t floats) {
    r.floats = floats > r.floats ? floats : r.floats;
    const std::uint32_t bones = (floats + 11) / 12;
    r.bones = bones > r.bones ? bones : r.bones;
}

// A bone index covers its whole pose: bone 2 reaches 12 * 3 = 36 floats.
void CoverBone(RecordReach& r, std::uint32_t bone) {
    Cover(r, 12 * (bone + 1));
}

// The highest u16 of a list plus `extra`.
void CoverTargets(RecordReach& r, const std::uint8_t* list, std::uint32_t n, std::uint32_t extra) {
    // Targets are float indices into the output, so target 16 with extra 3 reaches 19 floats and
    // hence 2 bones.
    for (std::uint32_t i = 0; i < n; ++i)
        Cover(r, LE_load16(list + 2 * i) + extra);
}

const std::uint8_t* Word(const std::uint8_t* b, int offset) {
    return static_cast<const std::uint8_t*>(ARENA_toptr(LE_load32(b + offset)));
}

void Reach(const std::uint8_t* b, RecordReach& r, int depth) {
    // Kind 15 records refer to others and could lead back to themselves; the depth limit ends such
    // a walk. A null record adds nothing.
    if (!b || depth > 64)
        return;
    switch (LE_load16(b)) {
    case 0: {
        const std::uint32_t L = LE_load32(b + 4);
        std::uint32_t bones = 0;
        // Hops from one group's count to the next, skipping the codes between, so bones ends as
        // the number of groups.
        for (std::uint32_t w = 0; w < L; w += 1 + LE_load32(b + 16 + 4 * w))
            ++bones;
        if (bones)
            CoverBone(r, bones - 1);
        break;
    }
    case 2:
        CoverTargets(r, b + 8, LE_load16(b + 4), 1);
        break;
    case 10:
    case 11:
    case 12:
    case 13: {
        const int kind = LE_load16(b);
        const bool keyed = kind >= 12;
        const std::uint32_t group = kind == 11 || kind == 13 ? 4 : 1;
        // The stream counts single values, so dividing by group gives the number of targets, each
        // covering group floats.
        CoverTargets(r, b + (keyed ? 14 : 10), LE_load16(Word(b, 4)) / group, group);
        break;
    }
    case 14:
        Cover(r, 1);
        break;
    // Covers as much as its widest child; the child count is at offset 8 and their addresses start
    // at 12.
    case 15:
        for (std::uint32_t i = 0; i < LE_load16(b + 8); ++i)
            Reach(Word(b, 12 + 4 * int(i)), r, depth + 1);
        break;
    case 16:
        // The state record is written as a block, so its full size counts whatever fields the
        // descriptors name.
        Cover(r, kStateRecordSize / 4);
        break;
    case 17:
    case 18:
    case 19:
        for (std::uint32_t t = 0; t < b[6]; ++t)
            CoverBone(r, Word(b, 12)[t]);
        break;
    case 20:
    case 21: {
        // Each target covers three floats for kind 20 and one for kind 21.
        const std::uint32_t extra = LE_load16(b) == 20 ? 3 : 1;
        CoverTargets(r, Word(b, 4), LE_load16(b + 14), extra);
        std::uint32_t constants = 0;
        // Called here for the offset it stores in constants, where the target list of the b[17]
        // constant tracks begins.
        BlockRecordBytes(b, &constants);
        CoverTargets(r, b + constants, b[17], extra);
        break;
    }
    case 22:
    case 23: {
        const std::uint32_t n = LE_load16(b + 10);
        for (std::uint32_t t = 0; t < n; ++t)
            CoverBone(r, Word(b, 20)[t]);
        // Kind 23 also has float targets of three components each, which may reach beyond its
        // listed bones; the larger reach is kept.
        if (LE_load16(b) == 23 && n)
            CoverTargets(r, Word(b, 28), n, 3);
        // The embedded record writes to the same output, so its reach is merged in. Without one,
        // the null test at the top of Reach is meant to end the call.
        if (LE_load16(b) == 22)
            Reach(Word(b, 16), r, depth + 1);
        break;
    }
    default:
        break;
    }
}

} // namespace

RecordReach ReachOf(const void* record) {
    RecordReach r;
    Reach(static_cast<const std::uint8_t*>(record), r, 0);
    return r;
}

} // namespace ZQGLAnim
