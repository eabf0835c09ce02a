// The in-game event stream: small typed event messages broadcast between the
// machines of a match, optionally batched into one stream message of at most
// 49 bytes. The network executor posts through it and receives the others'
// events through HandleEvent.
//
// Event message (bytes, unsigned): event, count, the first two integer
// arguments one byte each, the others 32-bit little-endian, a text count,
// then the texts with their terminating zero. At most 50 bytes.
#pragma once

#include "lib/net/nilstream.h"

#include <cstdint>

constexpr int NETEVENT_MAXMESSAGE = 50;
constexpr int NETEVENT_MAXARGS = 9; // what a receiver takes, integers and texts each
constexpr int NETEVENT_STREAM = 4;

// Builds one event message; its length, or 0 when a value does not fit its
// field, there are more than 9 integers or texts, or the message is too long.
int NETEVENT_Build(std::uint8_t* out, int event, int count, const std::int32_t* args, int textcount,
                   const char* const* texts);

// One event read from a received message.
struct NetEvent {
    int event = 0, count = 0, textcount = 0;
    std::int32_t args[NETEVENT_MAXARGS] = {};
    const char* texts[NETEVENT_MAXARGS] = {};
};
// Reads every event of a received stream message into out (at most max);
// the number read, or -1 when any of them is malformed (the whole message is
// then dropped).
int NETEVENT_Parse(const std::uint8_t* data, int length, NetEvent* out, int max);

class CNetEventStream : public NILXStreamReceiver, public NetObject {
public:
    // Opens the stream on a terminal manager's streams.
    CNetEventStream(NILXStreamManager* manager, int slot = NETEVENT_STREAM);
    virtual ~CNetEventStream();

    int OnData(NILXStreamReader* reader) override;
    // False (nothing sent) when the event cannot be built or written.
    bool Post(int event, int count, const std::int32_t* args, int textcount,
              const char* const* texts);
    bool Flush();
    bool EndBatch();
    void BeginBatch() { m_batching = true; }
    virtual void HandleEvent(int event, int count, const std::int32_t* args, int textcount,
                             const char* const* texts) = 0;

    int Dropped() const { return m_dropped; }

private:
    bool Write(const std::uint8_t* data, int length);

    bool m_batching = false;
    std::uint8_t m_batch[NETEVENT_MAXMESSAGE] = {};
    int m_length = 0;
    int m_dropped = 0;
    NILXStreamManager* m_manager;
    NILXStreamWriter* m_writer = nullptr;
};
