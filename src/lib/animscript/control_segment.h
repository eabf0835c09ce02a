// Control segments: one command of an entity's track activates one of the
// entity's segments for a number of frames after an optional delay; the
// segment steps its channels through the command's key streams and raises
// the command's events. What the channels mean belongs to the game's
// segment kinds, all built on CAnimScriptTransformSegment.
#pragma once

#include "lib/animscript/script_channel.h"

#include <cstdint>

class CAnimScriptEntityPlayer;

class CAnimScriptControlSegment {
public:
    explicit CAnimScriptControlSegment(CAnimScriptEntityPlayer* owner) : owner_(owner) {}
    virtual ~CAnimScriptControlSegment() = default;
    CAnimScriptControlSegment(const CAnimScriptControlSegment&) = delete;
    CAnimScriptControlSegment& operator=(const CAnimScriptControlSegment&) = delete;

    // Clears command, cursor, frame (-2), delay and first-command byte; does
    // nothing when idle.
    virtual void Reset();
    // Reads the segment's extra data after the command's key streams.
    virtual bool ReadExtraData(ANIMSCRIPT_CURSOR& cursor);
    virtual void CommandStarted(const std::uint8_t* command);
    virtual void BeforeStep(bool silent);
    virtual void AfterStep(bool silent);
    virtual void Stopping(bool final);
    virtual void Event(std::uint8_t a, std::uint8_t b, std::int16_t c);
    virtual int ChannelCount() const = 0;
    virtual CAnimScriptCurveChannel* Channel(int number) = 0;

    // A converted command of a checked script.
    bool Start(std::uint8_t* command, bool first);
    bool Step(bool silent);
    void Stop(bool final);

    CAnimScriptEntityPlayer* Owner() const { return owner_; }
    const std::uint8_t* Command() const { return command_; }
    int Frame() const { return frame_; }
    int RemainingDelay() const { return delay_; }
    bool FirstCommand() const { return first_ != 0; }

private:
    CAnimScriptEntityPlayer* owner_;
    std::uint8_t* command_ = nullptr; // null = idle
    const std::uint8_t* events_ = nullptr;
    int frame_ = -2; // -2 idle, -1 started but not stepped
    int delay_ = 0;
    std::uint8_t first_ = 0;
};

// The engine's concrete segment: six channels (a seventh on request) and a
// base transform read from the command's extra data.
class CAnimScriptTransformSegment : public CAnimScriptControlSegment {
public:
    explicit CAnimScriptTransformSegment(CAnimScriptEntityPlayer* owner)
        : CAnimScriptControlSegment(owner) {}

    bool ReadExtraData(ANIMSCRIPT_CURSOR& cursor) override;
    int ChannelCount() const override { return seventh_ ? 7 : 6; }
    CAnimScriptCurveChannel* Channel(int number) override;

    void SetSeventhChannel(bool on) { seventh_ = on ? 1 : 0; }
    // Position x, y, z, rotation x, y, z in degrees.
    const float* BaseTransform() const { return base_; }

private:
    CAnimScriptCurveChannel channels_[7];
    std::uint8_t seventh_ = 0;
    float base_[6] = {};
};
