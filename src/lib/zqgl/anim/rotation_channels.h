// Block-compressed rotation channels (kinds 17-19): per block of 2^k frames a
// key per track, then per frame a packed delta per track, decoded
// incrementally into the rotations of the tracks' bones. And the packed
// rotation-key decoders they use.
#pragma once

#include "lib/zqgl/anim/channel.h"

#include <cstdint>

namespace ZQGLAnim {

// A kind-19 track header: two angles (radians), the delta descriptor's two
// (minimum, range) pairs, and the track's kind (its free axis).
struct AngleKey {
    float a, b;
    float minimum1, minimum2, range1, range2;
    std::uint8_t kind;
};
void DecodeAngleKey(const std::uint8_t key[14], AngleKey* out);
// (0, 0, 0, w) with the axis component (0 x, 1 y, else z) from byte 0, w from byte 1.
void DecodeAxisByteKey(const std::uint8_t key[2], int axis, CFQuaternion* out);
// The same from the nibbles of one byte, scaled by the descriptor.
void DecodeAxisNibbleKey(std::uint8_t key, const AngleKey& descriptor, CFQuaternion* out);

// Bytes of one track's work memory, by kind; a record's tracks must fit a pool
// block with it.
std::uint32_t RotationTrackBytes(int kind);
// Where a kind's track headers start and how long each is.
std::uint32_t RotationHeaderAt(int kind);
std::uint32_t RotationHeaderBytes(int kind);
// Bytes of a record of that kind up to the end of its last block.
std::uint64_t RotationRecordBytes(const std::uint8_t* record);

class RotationChannel : public DataChannel {
public:
    explicit RotationChannel(int kind) : DataChannel(kind) {}
    ~RotationChannel() override;

    bool Sample(float t0, float t, void* pose) override;
    bool GetNumFrames(float* frames) override;
    bool SampleMasked(float t, void* pose, const BoneMask* mask) override;
    void SetData(const void* record) override;

    std::int32_t HeldFrame() const { return held_; }

private:
    bool Prepare();
    void Release();
    int Shift() const;
    std::uint16_t KeyTime(int k) const;
    const std::uint8_t* Bones() const;
    const std::uint8_t* BlockAt(std::int32_t block) const;
    // A track's key or delta applied to its four running values `r`.
    void Key(int track, const std::uint8_t* block, float* r) const;
    void Delta(int track, const std::uint8_t* delta, float sign, float* r) const;
    void DecodeTo(std::int32_t frame, const BoneMask* mask);
    CFQuaternion Output(int track, std::int32_t frame, const float* r) const;

    std::int32_t held_ = -1;
    const BoneMask* mask_ = nullptr;
    float* running_ = nullptr; // 4 per track
    // Per track, kinds 17 and 18: bias x4, range x4; kind 19: pre x4, post x4,
    // minimum 1, range 1, minimum 2, range 2, axis.
    float* coefficients_ = nullptr;
};

} // namespace ZQGLAnim
