// Channels over uncompressed or byte-quantised records: full poses per frame
// (kind 0), float rows (kind 2), a heading byte per step (kind 14) and
// bit-packed state keys (kind 16).
#pragma once

#include "lib/zqgl/anim/channel.h"

namespace ZQGLAnim {

// Rotation from Euler angles in radians: about x first, then y, then z.
void EulerToQuaternion(float x, float y, float z, CFQuaternion* out);

class SignatureChannel : public DataChannel {
public:
    SignatureChannel() : DataChannel(0) {}
    bool Sample(float t0, float t, void* pose) override;
    bool GetNumFrames(float* frames) override;
    bool SampleMasked(float t, void* pose, const BoneMask* mask) override;

    bool interpolate = true;
};

class FloatChannel : public DataChannel {
public:
    FloatChannel() : DataChannel(2) {}
    bool Sample(float t0, float t, void* values) override;
    bool GetNumFrames(float* frames) override;

    bool interpolate = true;
};

class HeadingChannel : public DataChannel {
public:
    HeadingChannel() : DataChannel(14) {}
    void SetData(const void* record) override;
    bool Sample(float t0, float t, void* angle) override;
    bool GetNumFrames(float* frames) override;
    const void* GetHeadingRecord() const override { return record_; }

    int Step() const { return step_; }

private:
    std::uint16_t copied_ = 0;  // the record's word at offset 6, unused by sampling
    std::uint8_t inverted_ = 0; // flags bit 0 inverted, unused by sampling
    std::uint8_t step_ = 1;
};

class StateChannel : public DataChannel {
public:
    StateChannel() : DataChannel(16) {}
    bool Sample(float t0, float t, void* state) override;
    bool GetNumFrames(float* frames) override;
    bool GetState(float t, std::uint8_t* state) override;
    bool FindState(StatePredicate* predicate, float t, float* time) override;

private:
    std::int32_t cursor_ = 0;
};

// Layout of a state record's keys: where the first key starts.
std::uint32_t StateKeysOffset(int fieldCount);
// Bytes after a key's time that the descriptors read; 0xFFFFFFFF when a bit
// field runs past its byte.
std::uint32_t StateFieldBytes(const std::uint8_t* descriptors, int fieldCount);

} // namespace ZQGLAnim
