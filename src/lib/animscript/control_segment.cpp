/*
 * Plays one track command frame by frame. Start binds the command and its delay; calls to Step use
 * up the delay, then set up the event cursor and the channels' key streams once, and from there on
 * raise due events and step the channels. Stop, called from outside or by Step after the last
 * frame, ends the channels and returns to idle. The cursors point into the command's memory, so it
 * must outlive the play.
 */
#include "lib/animscript/control_segment.h"

#include "lib/animscript/script_format.h"

using namespace animscript;

void CAnimScriptControlSegment::Reset() {
    if (command_ == nullptr)
        return;
    command_ = nullptr;
    events_ = nullptr;
    frame_ = -2;
    delay_ = 0;
    first_ = 0;
}

bool CAnimScriptControlSegment::ReadExtraData(ANIMSCRIPT_CURSOR&) {
    return true;
}
void CAnimScriptControlSegment::CommandStarted(const std::uint8_t*) {}
void CAnimScriptControlSegment::BeforeStep(bool) {}
void CAnimScriptControlSegment::AfterStep(bool) {}
void CAnimScriptControlSegment::Stopping(bool) {}
void CAnimScriptControlSegment::Event(std::uint8_t, std::uint8_t, std::int16_t) {}

// Returns false when the channel count differs from the command's or the length is 0; the command
// stays bound even then.
bool CAnimScriptControlSegment::Start(std::uint8_t* command, bool first) {
    Reset();
    command_ = command;
    first_ = first ? 1 : 0;
    frame_ = -1;
    delay_ = static_cast<std::int16_t>(Read16(command + kCommandDelay));
    CommandStarted(command);
    return ChannelCount() == command[kCommandChannels] && Read16(command + kCommandLength) != 0;
}

bool CAnimScriptControlSegment::Step(bool silent) {
    if (command_ == nullptr)
        return false;
    if (delay_ > 0) {
        --delay_;
        return true;
    }
    if (frame_ < 0) {
        ConvertBlock(command_);
        const std::uint8_t* block = command_ + kCommandBlock;
        events_ = block + kBlockHead;
        const std::uint32_t mask = Read32(command_ + kCommandMask);
        const std::uint8_t* stream = block + Read16(block);
        // Streams exist only for the channels the command was written (and
        // checked) for, whatever the segment's count has become since.
        const int written = command_[kCommandChannels];
        for (int i = 0, n = ChannelCount(); i < n; ++i) {
            CAnimScriptCurveChannel* channel = Channel(i);
            const bool keyed = i < written && i < 32 && (mask & (1u << i)) != 0;
            if (channel != nullptr)
                channel->Bind(keyed ? stream : nullptr);
            // Streams lie back to back, each led by its size in bytes, and unkeyed channels have
            // none: with mask 5, channel 0 gets the first stream and channel 2 the second.
            if (keyed)
                stream += Read16(stream);
        }
        ANIMSCRIPT_CURSOR cursor{stream, command_ + Read32(command_ + kCommandSize)};
        if (!ReadExtraData(cursor))
            return false;
    }
    ++frame_;
    BeforeStep(silent);
    // The list was checked to end in an entry of a type other than 1.
    while (static_cast<int>(Read16(events_)) <= frame_) {
        if (Read16(events_ + 2) != 1)
            break;
        Event(events_[4], events_[5], static_cast<std::int16_t>(Read16(events_ + 6)));
        events_ += kEventEntry;
    }
    for (int i = 0, n = ChannelCount(); i < n; ++i)
        if (CAnimScriptCurveChannel* channel = Channel(i))
            channel->Step(silent);
    AfterStep(silent);
    // The frame equal to the length is still played: with delay 2 and length 10, steps 1 and 2
    // wait, steps 3 to 13 run frames 0 to 10, and step 14 ends the command.
    if (frame_ > static_cast<std::int16_t>(Read16(command_ + kCommandLength))) {
        Stop(false);
        return false;
    }
    return true;
}

void CAnimScriptControlSegment::Stop(bool final) {
    if (command_ == nullptr)
        return;
    Stopping(final);
    for (int i = 0, n = ChannelCount(); i < n; ++i)
        if (CAnimScriptCurveChannel* channel = Channel(i))
            channel->Stop(final);
    // Comes last so that the Stopping hook can still read the command; afterwards a second Stop
    // does nothing.
    Reset();
}

bool CAnimScriptTransformSegment::ReadExtraData(ANIMSCRIPT_CURSOR& cursor) {
    if (cursor.Left() < sizeof base_)
        return false; // a command too short for its base transform
    for (int i = 0; i < 6; ++i)
        base_[i] = ReadFloat(cursor.at + 4 * i);
    cursor.at += sizeof base_;
    return true;
}

CAnimScriptCurveChannel* CAnimScriptTransformSegment::Channel(int number) {
    if (number < 0 || number >= ChannelCount())
        return nullptr;
    return &channels_[number];
}
