// One playing instance of an animation record: 24 kinds behind one virtual
// interface. The kinds are grown here one by one; until a kind's sampler
// exists its channel answers like the kinds that do not answer an operation
// (false, nothing written).
#pragma once

#include "lib/zqgl/anim/pose.h"

#include <cstdint>

namespace ZQGLAnim {

struct PropertyValues;

constexpr int kChannelKinds = 24;

class Channel {
public:
    explicit Channel(int kind) : kind_(kind) {}
    virtual ~Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The slots in their fixed order.
    virtual std::uint16_t GetHeaderValue() const { return 0; }
    virtual void SetTimeInSeconds(bool) {}
    virtual bool Sample(float, float, void*) { return false; }
    virtual bool GetNumFrames(float*) { return false; }
    virtual bool FindFrameForValue(float, float*) { return false; }
    virtual bool SampleMasked(float, void*, const BoneMask*) { return false; }
    virtual bool GetValueAt(float, float*) { return false; }
    virtual bool GetRootMotion(float, void*) { return false; }
    virtual bool FireEvents(float, float, void*, void*) { return false; }
    virtual bool SampleValuesAt(float, void*) { return false; }
    virtual bool GetState(float, void*) { return false; }
    virtual bool FindState(void*, float, float*) { return false; }
    virtual const void* GetHeadingRecord() const { return nullptr; }
    virtual const PropertyValues* GetPropertyTable() const { return nullptr; }
    virtual void SetData(const void*) {}
    virtual const void* GetData() const { return nullptr; }

    int Kind() const { return kind_; }

protected:
    std::uint32_t zero_ = 0;
    std::int32_t kind_;
};

// The data-driven layout (kinds 0-2 and 10-23): the record follows the kind.
class DataChannel : public Channel {
public:
    explicit DataChannel(int kind) : Channel(kind) {}
    std::uint16_t GetHeaderValue() const override;
    void SetData(const void* record) override { record_ = record; }
    const void* GetData() const override { return record_; }

protected:
    const void* record_ = nullptr; // an animation record in a linked bank image
};

// Bytes of a kind's channel block: its class's size, rounded up to 16.
std::uint32_t ChannelBlockSize(int kind);
// Constructs kind `kind`'s channel in `block` (ChannelBlockSize bytes).
Channel* ConstructChannel(int kind, void* block);

} // namespace ZQGLAnim
