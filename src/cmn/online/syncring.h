// Desynchronisation check of an online match. Every 10 ticks each machine
// samples two values that agree on every machine while the simulations do;
// the samples ride at the end of the controller packets, are gathered per
// terminal and compared tick by tick. The rings are shared between the main
// thread and the link's workers, so every operation holds the ring's lock.
#pragma once

#include "lib/platform/threads/critsec.h"

#include <cstdint>

// Sync entry (12 bytes): tick counter, flags (bit 0 first entry after a
// reset), two zero bytes, value A and value B (little-endian).
constexpr int SYNC_ENTRYSIZE = 12;
constexpr int SYNC_RINGSIZE = 128;
constexpr int SYNC_TERMINALS = 14;
constexpr std::uint8_t SYNC_FIRST = 1;
// Packet byte 1: sync entries follow the commands.
constexpr std::uint8_t SYNC_PACKETFLAG = 0x20;

struct SyncEntry {
    std::uint8_t bytes[SYNC_ENTRYSIZE];
};
static_assert(sizeof(SyncEntry) == 12);

SyncEntry SYNC_MakeEntry(std::uint8_t counter, std::uint8_t flags, std::uint32_t a,
                         std::uint32_t b);

// This machine's samples, kept until a packet that carried them was written.
class CInputSyncRing {
public:
    // True when it made the ring (false when one exists).
    static bool Create();
    static void Destroy();
    static CInputSyncRing* Get();
    // One ring apart from the program's (a test's machines share a process).
    CInputSyncRing();
    ~CInputSyncRing();

    void Reset();
    bool Push(const SyncEntry& entry);
    // Once per simulation tick: every 10th tick the values are stored (not
    // while paused or when a is -1). False when the ring is full: the same
    // tick is tried again on the next call.
    bool Sample(std::uint32_t a, std::uint32_t b, bool paused);
    // Up to two unacknowledged entries at packet + offset (offset at most 196);
    // sets the packet's flag when any was copied; the new offset.
    int Fill(std::uint8_t* packet, int offset);
    // The entries of the last Fill were sent.
    bool Ack();
    std::uint8_t Counter() const { return m_counter; }
    // Whether the next Sample stores its values.
    bool Due() const { return m_counter % 10 == 0; }

private:
    SyncEntry m_ring[SYNC_RINGSIZE];
    int m_write = 0, m_acked = 0, m_cursor = 0;
    std::uint8_t m_counter = 1, m_first = 1;
    CritSec m_lock;
};

// Compare results.
enum : int {
    SYNC_NOTREADY = 0,
    SYNC_EQUAL = 1,
    SYNC_COUNTERS = 2,
    SYNC_VALUEA = 3,
    SYNC_VALUEB = 4,
};

// The samples received per terminal (0-13). A terminal list holds count
// terminal numbers, -1 marking an empty entry.
class CPeerSyncRings {
public:
    static bool Create();
    static void Destroy();
    static CPeerSyncRings* Get();

    void Reset();
    // False when the terminal's ring is full (the entry is dropped) or the
    // terminal is out of range.
    bool Push(int terminal, const SyncEntry& entry, int count, const int* terminals);
    // The entries behind a packet's commands (when its flag is set; the flag
    // is cleared). A packet whose entries do not fit its length gives none.
    void PushPacket(int terminal, std::uint8_t* packet, int length, int count,
                    const int* terminals);
    int Compare(int count, const int* terminals);
    // 1 while everything agrees (or not everyone was seen yet), else the
    // mismatch code; a mismatch resets the rings.
    int Check(int count, const int* terminals);
    // The place of the entry the last mismatch was found at, counted from 1
    // among the entries compared since the rings' reset before it (each
    // terminal samples every 10th tick): 0 before any.
    int MismatchEntry() const { return m_mismatch; }

private:
    CPeerSyncRings();
    ~CPeerSyncRings();
    void ResetLocked();

    SyncEntry m_ring[SYNC_TERMINALS][SYNC_RINGSIZE];
    bool m_seen[SYNC_TERMINALS] = {};
    int m_write[SYNC_TERMINALS] = {};
    int m_compare = 0;
    int m_compared = 0, m_mismatch = 0;
    bool m_allseen = false;
    CritSec m_lock;
};
