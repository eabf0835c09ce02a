// Key-table channels (kinds 22 and 23), whose objects belong to their bank:
// per key and track, kind 22 holds a rotation as four compact floats, kind 23
// three 16-bit codes that scale into floats at the track's pose offset.
//
// Record: u16 kind, u16 header value, property table at 4, u16 key count at
// 8, u16 track count at 10, key frame table at 12 (null: a key per frame),
// embedded kind-23 record at 16 (kind 22; null when none), bone list at 20,
// codes at 24; kind 23 also track float offsets at 28 and three float scales
// per track at 32.
#pragma once

#include "lib/zqgl/anim/channel.h"

#include <cstdint>

namespace ZQGLAnim {

// Bit 15 the sign, bits 0-14 bits 15-29 of the float.
float CompactFloat(std::uint16_t code);

// Bytes of a key-table record's fixed part.
std::uint32_t KeyTableHeaderBytes(int kind);

class KeyTableChannel : public DataChannel {
public:
    explicit KeyTableChannel(int kind) : DataChannel(kind) {}

    void SetTimeInSeconds(bool on) override;
    bool Sample(float t0, float t, void* pose) override;
    bool GetNumFrames(float* frames) override;
    bool SampleMasked(float t, void* pose, const BoneMask* mask) override;
    const PropertyValues* GetPropertyTable() const override;
    void SetData(const void* record) override;

    // Writes key k advanced towards key k + 1 by m.
    void Evaluate(std::int32_t key, float m, SQT* pose, const BoneMask* mask) const;
    std::uint8_t Rate() const { return rate_; }

private:
    std::uint16_t KeyTime(int k) const;

    std::int32_t lastKey_ = 0;
    std::uint8_t rate_ = 0;
    bool seconds_ = false;
};

} // namespace ZQGLAnim
