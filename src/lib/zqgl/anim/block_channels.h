// Block channels (kinds 20 and 21): per block of 2^b frames one full 16-bit
// value per track component, then one 8-bit delta per component and frame.
#pragma once

#include "lib/zqgl/anim/channel.h"

#include <cstdint>

namespace ZQGLAnim {

// Bytes of a block record up to its last constant value (0xFFFFFFFF when
// beyond 32 bits); `constantsAt` receives where the constant targets start.
std::uint32_t BlockRecordBytes(const std::uint8_t* record, std::uint32_t* constantsAt);

// Kind 21 tracks are single floats, kind 20 tracks three.
class BlockChannel : public DataChannel {
public:
    explicit BlockChannel(int kind) : DataChannel(kind) {}
    ~BlockChannel() override;

    bool Sample(float t0, float t, void* out) override;
    bool GetNumFrames(float* frames) override;
    bool SampleMasked(float t, void* out, const BoneMask* mask) override;
    bool GetRootMotion(float t, void* out) override;
    bool SampleValuesAt(float t, void* out) override;
    void SetData(const void* record) override;

    // Decoding work done so far, for measuring: full block loads and delta steps.
    std::uint32_t Loads() const { return loads_; }
    std::uint32_t Steps() const { return steps_; }
    std::int32_t FrameA() const { return frameA_; }
    std::int32_t FrameB() const { return frameB_; }

private:
    struct Prepared {
        float base, step, deltaOffset, deltaStep;
    };
    int Components() const { return kind_ == 20 ? 3 : 1; }
    int Stride() const { return kind_ == 20 ? 4 : 1; } // floats per track in a buffer
    bool Prepare();
    bool Selected(int track, const BoneMask* mask) const;
    const std::uint8_t* BlockAt(std::int32_t block) const;
    void Load(float* buffer, std::int32_t frame, const BoneMask* mask);
    void Step(float* buffer, std::int32_t block, int position, float sign, const BoneMask* mask);
    void BringA(std::int32_t j, const BoneMask* mask);
    std::uint16_t KeyTime(int k) const;

    std::int32_t frameA_ = -1;
    float* a_ = nullptr;
    std::int32_t frameB_ = -1;
    float* b_ = nullptr;
    const BoneMask* mask_ = nullptr;
    Prepared* prepared_ = nullptr;
    std::uint32_t loads_ = 0, steps_ = 0;
};

} // namespace ZQGLAnim
