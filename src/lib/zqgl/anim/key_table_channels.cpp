/*
 * Samples key tables into a pose. SampleMasked turns a time into a key and a fraction towards the
 * next one, and Evaluate unpacks the codes of both keys and blends them per track. A rotation
 * record may carry an embedded record of pose floats, which Evaluate reaches through the side
 * table of bound channels and plays at the same key and fraction. The last key found is kept as
 * the starting point of the next search.
 */
#include "lib/zqgl/anim/key_table_channels.h"

#include "lib/platform/core/lebytes.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/memory_manager.h"

#include <cstring>

namespace ZQGLAnim {

namespace {

const std::uint8_t* Pointer(const std::uint8_t* record, int offset) {
    return static_cast<const std::uint8_t*>(ARENA_toptr(LE_load32(record + offset)));
}

float LoadF(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

float CompactFloat(std::uint16_t code) {
    // Bit 30 of the float stays zero, so magnitudes remain below 2, enough for quaternion
    // components. 0x7F00 shifted by 15 is 0x3F800000, which is 1.0; 0xFF00 is -1.0.
    const std::uint32_t bits = std::uint32_t(code & 0x8000) << 16 | std::uint32_t(code & 0x7FFF)
                                                                        << 15;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

std::uint32_t KeyTableHeaderBytes(int kind) {
    return kind == 23 ? 36 : 28;
}

void KeyTableChannel::SetData(const void* record) {
    DataChannel::SetData(record);
    lastKey_ = 0;
}

const PropertyValues* KeyTableChannel::GetPropertyTable() const {
    return record_ ? static_cast<const PropertyValues*>(ARENA_toptr(LE_load32(record_ + 4)))
                   : nullptr;
}

void KeyTableChannel::SetTimeInSeconds(bool on) {
    seconds_ = on;
    // The rate is looked up while it is still 0 and then kept; it is stored in 8 bits.
    if (on && rate_ == 0) {
        std::int32_t value = 0;
        if (PropertyValues::Get(GetPropertyTable(), 1, &value))
            rate_ = std::uint8_t(value);
    }
}

std::uint16_t KeyTableChannel::KeyTime(int k) const {
    // Key 0 has no table entry and lies at frame 0; the table starts with the time of key 1.
    if (k <= 0)
        return 0;
    return LE_load16(Pointer(record_, 12) + 2 * (k - 1));
}

bool KeyTableChannel::GetNumFrames(float* frames) {
    if (!record_)
        return false;
    const std::uint16_t keys = LE_load16(record_ + 8);
    *frames = LE_load32(record_ + 12) ? float(KeyTime(keys - 1)) + 1 : float(keys);
    return true;
}

bool KeyTableChannel::Sample(float, float t, void* pose) {
    return SampleMasked(t, pose, nullptr);
}

bool KeyTableChannel::SampleMasked(float t, void* pose, const BoneMask* mask) {
    if (!record_)
        return false;
    // Without an "FPS" property the times stay in frames.
    const float time = seconds_ && rate_ ? float(rate_) * t : t;
    const std::int32_t keys = LE_load16(record_ + 8);
    const std::int32_t f = TruncateFrame(time);
    std::int32_t k;
    float m = 0;
    // One key per frame: the whole part picks the key and the rest is the fraction. Of 5 keys,
    // time 2.25 gives key 2 and 0.25, while 4.5 stays on key 4 with no blend.
    if (!LE_load32(record_ + 12)) {
        k = f < 0 ? 0 : f > keys - 1 ? keys - 1 : f;
        if (f >= 0 && f < keys - 1)
            m = time - float(f);
    } else {
        // The search starts at the last key and walks either way, so small time steps cost little.
        // With keys at 0, 4 and 10, time 7 gives key 1 and (7 - 4) / 6 = 0.5.
        k = lastKey_ < 0 ? 0 : lastKey_ > keys - 1 ? keys - 1 : lastKey_;
        while (k > 0 && f < KeyTime(k))
            --k;
        while (k < keys - 1 && f >= KeyTime(k + 1))
            ++k;
        if (k < keys - 1 && time > float(KeyTime(k)))
            m = (time - float(KeyTime(k))) / float(KeyTime(k + 1) - KeyTime(k));
    }
    lastKey_ = k;
    Evaluate(k, m, static_cast<SQT*>(pose), mask);
    return true;
}

void KeyTableChannel::Evaluate(std::int32_t k, float m, SQT* pose, const BoneMask* mask) const {
    if (!record_)
        return;
    const std::int32_t n = LE_load16(record_ + 10);
    const std::uint8_t* bones = Pointer(record_, 20);
    const std::uint8_t* codes = Pointer(record_, 24);
    const int comps = kind_ == 22 ? 4 : 3;
    const std::size_t keyBytes = 2u * std::size_t(comps) * std::size_t(n);
    const std::uint8_t* p = codes + keyBytes * std::size_t(k);
    // With no fraction both pointers name the same key, so the last key never reads a row beyond
    // the codes.
    const std::uint8_t* q = m != 0 ? p + keyBytes : p;
    for (std::int32_t t = 0; t < n; ++t) {
        if (mask && !mask->Test(bones[t]))
            continue;
        float values[4];
        for (int c = 0; c < comps; ++c) {
            const std::size_t at = 2u * std::size_t(t * comps + c);
            float a, b;
            if (kind_ == 22) {
                a = CompactFloat(LE_load16(p + at));
                b = CompactFloat(LE_load16(q + at));
            } else {
                const float scale = LoadF(Pointer(record_, 32) + 12 * t + 4 * c);
                a = float(std::int16_t(LE_load16(p + at))) * scale;
                b = float(std::int16_t(LE_load16(q + at))) * scale;
            }
            values[c] = a + (b - a) * m;
        }
        if (kind_ == 22) {
            pose[bones[t]].rotation = CFQuaternion(values[0], values[1], values[2], values[3]);
        } else {
            // Here the target is a float index from the start of the pose, not a bone's rotation;
            // the bone list still decides what the mask lets through.
            float* floats = reinterpret_cast<float*>(pose);
            const std::uint16_t offset = LE_load16(Pointer(record_, 28) + 2 * t);
            for (int c = 0; c < 3; ++c)
                floats[offset + c] = values[c];
        }
    }
    // The embedded record gets k and m from its parent and its own time state is not used, so its
    // keys must match the parent's. If it has no bound channel, its part of the pose is left
    // alone.
    if (kind_ == 22)
        if (const void* sub = ARENA_toptr(LE_load32(record_ + 16)))
            if (auto* channel = static_cast<const KeyTableChannel*>(FindBoundChannel(sub)))
                channel->Evaluate(k, m, pose, mask);
}

} // namespace ZQGLAnim
