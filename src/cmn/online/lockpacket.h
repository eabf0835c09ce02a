// The pieces the lockstep link is built from: controller packets in their
// full and compact forms, the queues of command messages and of packets, and
// the write statistics that widen the send interval on a lossy link.
//
// Controller packet (208 bytes): byte 0 the input part's length (104 full;
// 8 x (1 + included slots) compact), byte 1 flags (bit 7 command messages
// follow the input part, bit 5 sync entries follow the commands, bits 0-1
// kept clear), byte 2 the sender's tick counter, byte 3 the repeat count
// (ticks the packet stands for), bytes 4-5 the slot mask (slot n has input),
// bytes 6-7 in the compact form the slots whose input is included, then the
// input (full: 12 slots of 8 bytes), the command chain and the sync entries.
#pragma once

#include "lib/platform/threads/critsec.h"

#include <cstdint>

constexpr int LOCKSTEP_SLOTS = 12;
constexpr int LOCKSTEP_FULL = 104;       // the full input part
constexpr int LOCKSTEP_COMMANDROOM = 72; // command bytes one packet carries
constexpr std::uint8_t LOCKSTEP_COMMANDBITS = 0x83;

std::uint16_t LOCKSTEP_Mask(const std::uint8_t* packet);
// The command chain's length behind the input part of a packet of length
// bytes (0 when none); -1 when the flag says there is one and it is malformed.
int LOCKSTEP_ChainLength(const std::uint8_t* packet, int length);

// Whether the packet's command chain holds the command for a side.
bool LOCKSTEP_HasCommand(const std::uint8_t* packet, int length, int command);

// Compacts a full packet against the previous one sent (which then becomes
// this one's input); every slot is included when forced or new. The length.
int LOCKSTEP_CompactPacket(const std::uint8_t* full, int length, std::uint8_t* out,
                           std::uint8_t* previous, bool force);
// Rebuilds the full form of a compact packet from a peer, the slots it left
// out taken from base (which becomes the new input). False when the packet
// does not hold together: nothing is written then.
bool LOCKSTEP_ExpandPacket(const std::uint8_t* compact, int length, std::uint8_t* base,
                           std::uint8_t* out);
// The union of two full packets' inputs (repeat 1, a's tick counter, no
// commands); false when their masks overlap.
bool LOCKSTEP_MergePackets(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out);

// Writes of one sender.
struct LockstepSendStats {
    std::uint32_t failures = 0, successes = 0, total = 0;
    void Count(bool written);
    void Clear() { *this = LockstepSendStats{}; }
};
// Above 9 % failed of at least 32 writes; none of at least 96. Either test
// failing with over 128 writes counted divides the counts by 8.
bool LOCKSTEP_FailRateHigh(LockstepSendStats* stats);
bool LOCKSTEP_FailRateLow(LockstepSendStats* stats);

// A byte ring of command messages (each stored alone; a message never wraps).
class CCommandQueue {
public:
    explicit CCommandQueue(int capacity = 832);
    ~CCommandQueue();
    CCommandQueue(const CCommandQueue&) = delete;
    CCommandQueue& operator=(const CCommandQueue&) = delete;

    // Room for n messages of a packet's command room.
    bool HasRoom(int n);
    bool Push(const std::uint8_t* message, int length);
    // Each message of a chain that is meant for a side, until one does not
    // fit; the number stored.
    int PushChain(const std::uint8_t* chain, int length);
    // The next message when limit is 0 or it fits; its length, 0 for none.
    int Pop(std::uint8_t* out, int limit, bool consume);
    bool PostCommand(int command, const void* payload, int length);
    void Clear();

private:
    int Free() const;

    int m_capacity;
    int m_write = 0, m_read = 0;
    std::uint8_t* m_buffer;
    CritSec m_lock;
};

// Command messages from the queue behind a full packet's input part while
// they fit the packet's command room; the packet's new length.
int LOCKSTEP_AppendCommands(CCommandQueue* queue, std::uint8_t* packet, int length);

// Appends unchained messages (bytes in all) behind a full packet's command
// chain, chained; the packet's new length (unchanged when they do not fit).
int LOCKSTEP_AppendMessages(std::uint8_t* packet, int length, const std::uint8_t* messages,
                            int bytes);

// A ring of packets with a value each (a lag byte or a due time) and one
// read position per reader; a slot is free once every reader has passed it.
class CUpdateQueue {
public:
    static constexpr int kMaxReaders = 14;
    CUpdateQueue(int slots, int readers);
    ~CUpdateQueue();
    CUpdateQueue(const CUpdateQueue&) = delete;
    CUpdateQueue& operator=(const CUpdateQueue&) = delete;

    bool Push(const std::uint8_t* data, int length, std::uint32_t value);
    // The reader's next packet, or null.
    const std::uint8_t* Peek(int reader, int* length, std::uint32_t* value);
    void Advance(int reader);
    // Packets not yet read by the reader.
    int Count(int reader);
    bool HasRoom(int n);
    void Reset();
    // The reader's next packet, writable (null for none).
    std::uint8_t* Head(int reader);

private:
    struct Slot {
        std::uint8_t packet[208];
        int length;
        std::uint32_t value;
    };
    void Sweep();

    Slot* m_slots;
    int m_size, m_readers;
    int m_read[kMaxReaders] = {};
    int m_write = 0, m_oldest = 0;
    CritSec m_lock;
};
