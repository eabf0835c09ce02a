// Delta streams: per value a bias, a scale and an initial value, then frames
// of 4-, 8- or 16-bit codes; every frame adds bias + code x scale to each
// value. And the channels that play them (kinds 10-13).
#pragma once

#include "lib/zqgl/anim/channel.h"

#include <cstdint>

namespace ZQGLAnim {

struct DeltaStream {
    const std::uint8_t* bytes; // u16 value count, u8 width, u8 pad, records, frames

    std::uint16_t Count() const;
    int Width() const;
    std::uint32_t FrameBytes() const;
    float Bias(int i) const;
    float Scale(int i) const;
    float Initial(int i) const;
    std::uint32_t Code(std::int32_t frame, int value) const;
    float Increment(std::int32_t frame, int value) const {
        return Bias(value) + float(Code(frame, value)) * Scale(value);
    }
};

// Bytes of a stream of `count` values, `width` bits and `frames` frames.
std::uint64_t DeltaStreamBytes(std::uint32_t count, int width, std::uint32_t frames);

// Values first .. first + count - 1 brought from frame `start` (-1: none) to
// frame `end`; a restart when end < start, end = 0 or start = -1 (the
// initial values, then frames 0 .. end - 1), else from `source`.
void DELTA_Accumulate(const DeltaStream& s, int first, int count, std::int32_t start,
                      std::int32_t end, const float* source, float* destination);
// Groups of `groupSize` values at a advanced towards b by w into
// destination[index[g] + k].
void DELTA_AccumulateWeighted(const DeltaStream& s, int first, int count, std::int32_t a,
                              std::int32_t b, const float* values, float* destination,
                              int groupSize, const std::uint16_t* index, float w);
// The listed groups only (group g is values g*groupSize ...), in place or from
// source to destination with the same layout.
void DELTA_AccumulateScattered(const DeltaStream& s, int groupSize, std::int32_t start,
                               std::int32_t end, const float* source, float* destination,
                               int groupCount, const std::uint16_t* groups);
void DELTA_AccumulateScatteredWeighted(const DeltaStream& s, int groupSize, std::int32_t a,
                                       std::int32_t b, const float* values, float* destination,
                                       const std::uint16_t* index, float w, int groupCount,
                                       const std::uint16_t* groups);

// Kinds 10-13: delta stream at 4; kinds 10, 11: u16 frame count at 8, targets
// from 10; kinds 12, 13: key times at 8, u16 key count at 12, targets from 14.
class DeltaChannel : public DataChannel {
public:
    explicit DeltaChannel(int kind) : DataChannel(kind) {}
    ~DeltaChannel() override;

    bool Sample(float t0, float t, void* out) override;
    bool GetNumFrames(float* frames) override;
    bool SampleMasked(float t, void* out, const BoneMask* mask) override;
    bool GetRootMotion(float t, void* out) override;
    bool SampleValuesAt(float t, void* out) override;
    void SetData(const void* record) override;

    std::int32_t HeldFrame() const { return held_; }

private:
    bool Keyed() const { return kind_ == 12 || kind_ == 13; }
    int GroupSize() const { return kind_ == 11 || kind_ == 13 ? 4 : 1; }
    DeltaStream Stream() const;
    const std::uint16_t* Targets() const;
    std::uint16_t KeyTime(int k) const; // T(k)
    void Decode(std::int32_t to, bool masked);

    std::int32_t held_ = -1;
    float* values_ = nullptr;
    std::uint16_t capacity_ = 0;
    bool heldAll_ = false; // the held frame covers every value, not only the selection
    std::int32_t selected_ = 0;
    std::uint16_t* selection_ = nullptr; // group indexes, made on the first masked call
};

} // namespace ZQGLAnim
