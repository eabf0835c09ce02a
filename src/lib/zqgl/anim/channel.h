// One playing instance of an animation record: 24 kinds behind one virtual
// interface.
#pragma once

#include "lib/zqgl/anim/pose.h"

#include <cstdint>

namespace ZQGLAnim {

struct PropertyValues;

constexpr int kChannelKinds = 24;
// Bytes of the state record that GetState fills and FindState decodes into.
constexpr std::uint32_t kStateRecordSize = 80;

// One key of an event record (16 bytes of the record).
struct EventKey {
    std::int32_t index;
    float time;
    std::uint8_t payload[8]; // the handlers'
};
static_assert(sizeof(EventKey) == 16);

class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void OnEvent(float time, const EventKey& key, void* context) = 0;
};

// Handlers by event index; null entries and indexes at or beyond `count` are
// skipped.
struct EventHandlerTable {
    EventHandler* const* handlers;
    std::int32_t count;
};

class StatePredicate {
public:
    virtual ~StatePredicate() = default;
    virtual bool Accept(const std::uint8_t* state) = 0; // kStateRecordSize bytes
};

class Channel {
public:
    explicit Channel(int kind) : kind_(kind) {}
    virtual ~Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The slots in their fixed order. Outputs by kind: SQT poses, float
    // buffers, an EventHandlerTable (event kinds' Sample), a state record.
    virtual std::uint16_t GetHeaderValue() const { return 0; }
    virtual void SetTimeInSeconds(bool) {}
    virtual bool Sample(float, float, void*) { return false; }
    virtual bool GetNumFrames(float*) { return false; }
    // query: target value, direction sign, frame limit.
    virtual bool FindFrameForValue(const float*, float*) { return false; }
    virtual bool SampleMasked(float, void*, const BoneMask*) { return false; }
    virtual bool GetValueAt(float, float*) { return false; }
    virtual bool GetRootMotion(float, void*) { return false; }
    virtual bool FireEvents(float, float, const EventHandlerTable*, void*) { return false; }
    virtual bool SampleValuesAt(float, void*) { return false; }
    virtual bool GetState(float, std::uint8_t*) { return false; }
    virtual bool FindState(StatePredicate*, float, float*) { return false; }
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
    void SetData(const void* record) override {
        record_ = static_cast<const std::uint8_t*>(record);
    }
    const void* GetData() const override { return record_; }

protected:
    const std::uint8_t* record_ = nullptr; // an animation record in a linked bank image
};

// The module's reverse-stepping switch (on at start-up): block decoders may
// step backwards within a block. Off, every earlier frame restarts from its
// block's key, so a frame decodes to the same bits whatever came before.
void SetReverseStepping(bool on);
bool ReverseStepping();

// Truncation toward zero as the samplers take an integer frame.
std::int32_t TruncateFrame(float t);

// Bytes of a kind's channel block: its class's size, rounded up to 16.
std::uint32_t ChannelBlockSize(int kind);
// Constructs kind `kind`'s channel in `block` (ChannelBlockSize bytes).
Channel* ConstructChannel(int kind, void* block);

} // namespace ZQGLAnim
