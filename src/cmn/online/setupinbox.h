// Copies of messages received from peers, kept until their owner handles
// them, so that no stream node is held across a poll.
#pragma once

#include <cstdint>

class NILXStreamReader;

// The set-up streams' slots and the largest message either carries (a packed
// custom-file bundle of at most 32768 bytes with the packer's slack; a
// packed record is smaller).
constexpr int SETUPWIRE_REQUESTS = 2, SETUPWIRE_NOTICES = 3;
constexpr int SETUPWIRE_MAXMESSAGE = 32768 + 1024;

// Copies of received messages, oldest first. A full inbox refuses the copy
// (the sender is flooding: the message is dropped).
class SetupInbox {
public:
    static constexpr int kDepth = 16;
    struct Message {
        int type = -1, from = -1, length = 0;
        std::uint8_t* data = nullptr;
    };
    SetupInbox() = default;
    SetupInbox(const SetupInbox&) = delete;
    SetupInbox& operator=(const SetupInbox&) = delete;
    ~SetupInbox() { Clear(); }

    bool Push(int type, int from, const std::uint8_t* data, int length, const char* tag);
    // Copies the reader's whole current node.
    bool Push(NILXStreamReader* reader, const char* tag);
    const Message* Front() const { return m_count ? &m_ring[m_first] : nullptr; }
    // Hands the front's data to the caller (who frees it with NET_FreeCounted).
    Message Take();
    void Clear();
    int Count() const { return m_count; }

private:
    Message m_ring[kDepth];
    int m_first = 0, m_count = 0;
};
