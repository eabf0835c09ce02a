/*
 * Keeps this machine's periodic samples until they are sent, and lines up the samples of all
 * terminals to find the first one that differs. Locally, Sample pushes an entry, Fill copies
 * waiting entries into a packet, and Ack releases what the last Fill copied. On the receiving side
 * PushPacket cuts entries out of a packet into the terminal's ring, and Check compares the rings
 * place by place. All terminals share one compare position, so their entries must start at the
 * same sample after a reset.
 */
#include "cmn/online/syncring.h"

#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/core/lebytes.h"

#include <cstring>
#include <new>

namespace {

CInputSyncRing* s_local = nullptr;
CPeerSyncRings* s_peers = nullptr;

// Leaves the lock on every return path. Check calls Compare while holding the same lock, so one
// thread must be able to enter it twice.
struct Hold {
    explicit Hold(CritSec& l) : lock(l) { CRITSEC_enter(&lock); }
    ~Hold() { CRITSEC_leave(&lock); }
    CritSec& lock;
};

int Next(int i) {
    return (i + 1) % SYNC_RINGSIZE;
}

bool Valid(int t) {
    return t >= 0 && t < SYNC_TERMINALS;
}

} // namespace

SyncEntry SYNC_MakeEntry(std::uint8_t counter, std::uint8_t flags, std::uint32_t a,
                         std::uint32_t b) {
    SyncEntry e{};
    e.bytes[0] = counter;
    e.bytes[1] = flags;
    LE_store32(e.bytes + 4, a);
    LE_store32(e.bytes + 8, b);
    return e;
}

CInputSyncRing::CInputSyncRing() {
    // The lock must exist before Reset, which enters it.
    CRITSEC_init(&m_lock);
    Reset();
}

CInputSyncRing::~CInputSyncRing() {
    CRITSEC_delete(&m_lock);
}

bool CInputSyncRing::Create() {
    if (s_local)
        return false;
    s_local = new (std::nothrow) CInputSyncRing;
    return s_local != nullptr;
}

void CInputSyncRing::Destroy() {
    // The lock dies with the object, so no other thread may still be using the ring here.
    delete s_local;
    s_local = nullptr;
}

CInputSyncRing* CInputSyncRing::Get() {
    return s_local;
}

void CInputSyncRing::Reset() {
    Hold hold(m_lock);
    std::memset(m_ring, 0, sizeof m_ring);
    // With the cursor equal to m_acked, an Ack for a packet filled before the reset releases
    // nothing.
    m_write = m_acked = m_cursor = 0;
    m_counter = 1;
    m_first = 1;
}

bool CInputSyncRing::Push(const SyncEntry& entry) {
    Hold hold(m_lock);
    int next = Next(m_write);
    // m_write is the last place written and m_acked the last one released; equal means empty. One
    // place therefore stays unused, and the ring holds at most 127 entries.
    if (next == m_acked)
        return false;
    m_ring[next] = entry;
    m_write = next;
    return true;
}

bool CInputSyncRing::Sample(std::uint32_t a, std::uint32_t b, bool paused) {
    // The counter is one byte and wraps from 255 to 0, which also divides by 10, so the sample
    // after 250 comes six ticks later. A paused tick still advances the counter and its sample is
    // skipped.
    if (m_counter % 10 == 0 && a != 0xFFFFFFFFu && !paused) {
        if (!Push(SYNC_MakeEntry(m_counter, m_first ? SYNC_FIRST : 0, a, b)))
            return false;
        // Cleared only after the push succeeded, so a full ring cannot lose the first-entry flag
        // that peers wait for.
        m_first = 0;
    }
    ++m_counter;
    return true;
}

int CInputSyncRing::Fill(std::uint8_t* packet, int offset) {
    Hold hold(m_lock);
    // Each Fill starts again at the oldest unacknowledged entry, so a packet that was not sent
    // loses nothing. With m_acked 5 and m_write 8, it copies 6 and 7; after Ack the next Fill
    // carries 8.
    m_cursor = m_acked;
    int copied = 0;
    while (copied < 2 && m_cursor != m_write && offset <= CTRL_PACKETSIZE - SYNC_ENTRYSIZE) {
        m_cursor = Next(m_cursor);
        std::memcpy(packet + offset, m_ring[m_cursor].bytes, SYNC_ENTRYSIZE);
        offset += SYNC_ENTRYSIZE;
        ++copied;
    }
    if (copied)
        packet[1] |= SYNC_PACKETFLAG;
    return offset;
}

bool CInputSyncRing::Ack() {
    Hold hold(m_lock);
    if (m_cursor == m_acked)
        return false;
    m_acked = m_cursor;
    return true;
}

CPeerSyncRings::CPeerSyncRings() {
    CRITSEC_init(&m_lock);
    ResetLocked();
}

CPeerSyncRings::~CPeerSyncRings() {
    CRITSEC_delete(&m_lock);
}

bool CPeerSyncRings::Create() {
    if (s_peers)
        return false;
    s_peers = new (std::nothrow) CPeerSyncRings;
    return s_peers != nullptr;
}

void CPeerSyncRings::Destroy() {
    delete s_peers;
    s_peers = nullptr;
}

CPeerSyncRings* CPeerSyncRings::Get() {
    return s_peers;
}

void CPeerSyncRings::ResetLocked() {
    std::memset(m_ring, 0, sizeof m_ring);
    std::memset(m_seen, 0, sizeof m_seen);
    std::memset(m_write, 0, sizeof m_write);
    // m_mismatch is left alone, so the place of the last mismatch can still be read after the
    // reset that follows it.
    m_compare = 0;
    m_compared = 0;
    m_allseen = false;
}

void CPeerSyncRings::Reset() {
    Hold hold(m_lock);
    ResetLocked();
}

bool CPeerSyncRings::Push(int t, const SyncEntry& entry, int count, const int* terminals) {
    if (!Valid(t))
        return false;
    Hold hold(m_lock);
    if (!m_allseen) {
        // After a reset a terminal counts from its first flagged entry.
        if (!m_seen[t]) {
            // Entries left over from before the reset are dropped but reported as accepted.
            // Storing them would shift this terminal's ring against the others.
            if (!(entry.bytes[1] & SYNC_FIRST))
                return true;
            m_seen[t] = true;
        }
        bool all = true;
        // Empty places in the list are skipped, while a number out of range keeps the comparison
        // from starting.
        for (int i = 0; i < count; ++i)
            if (terminals[i] >= 0 && (!Valid(terminals[i]) || !m_seen[terminals[i]]))
                all = false;
        m_allseen = count < 1 || all;
    }
    int next = Next(m_write[t]);
    // The shared compare position limits every ring, so a terminal that runs 127 entries ahead of
    // the comparison has further ones dropped.
    if (next == m_compare)
        return false;
    m_ring[t][next] = entry;
    m_write[t] = next;
    return true;
}

void CPeerSyncRings::PushPacket(int t, std::uint8_t* packet, int length, int count,
                                const int* terminals) {
    if (!(packet[1] & SYNC_PACKETFLAG) || length > CTRL_PACKETSIZE)
        return;
    packet[1] &= std::uint8_t(~SYNC_PACKETFLAG);
    // The entries follow the input part and its command chain.
    int at = packet[0];
    if (at < 8 || at > length)
        return;
    if (packet[1] & CTRL_CHAIN) {
        // The chain's length is needed to find the first entry; fewer than four bytes left, or a
        // result of 0, discards the packet's entries.
        int chain = at + 4 <= length ? CTRL_CheckChain(packet + at, length - at) : 0;
        if (chain == 0)
            return;
        at += chain;
    }
    // The rest must divide into whole entries, otherwise none of them is taken: 24 bytes give two,
    // 20 give none.
    if ((length - at) % SYNC_ENTRYSIZE != 0)
        return;
    for (; at + SYNC_ENTRYSIZE <= length; at += SYNC_ENTRYSIZE) {
        SyncEntry e;
        std::memcpy(e.bytes, packet + at, SYNC_ENTRYSIZE);
        Push(t, e, count, terminals);
    }
}

int CPeerSyncRings::Compare(int count, const int* terminals) {
    Hold hold(m_lock);
    int next = Next(m_compare);
    int first = -1;
    for (int i = 0; i < count; ++i) {
        int t = terminals[i];
        if (t < 0)
            continue;
        // One terminal without an entry at this place postpones the comparison for everyone.
        if (!Valid(t) || m_write[t] == m_compare)
            return SYNC_NOTREADY;
        if (first < 0)
            first = t;
    }
    // A list of only empty places counts as not ready, which also ends the loop in Check.
    if (first < 0)
        return SYNC_NOTREADY;
    const std::uint8_t* base = m_ring[first][next].bytes;
    for (int i = 0; i < count; ++i) {
        int t = terminals[i];
        if (t < 0)
            continue;
        const std::uint8_t* e = m_ring[t][next].bytes;
        if (e[0] != base[0])
            return SYNC_COUNTERS;
        if (LE_load32(e + 4) != LE_load32(base + 4))
            return SYNC_VALUEA;
        if (LE_load32(e + 8) != LE_load32(base + 8))
            return SYNC_VALUEB;
    }
    return SYNC_EQUAL;
}

int CPeerSyncRings::Check(int count, const int* terminals) {
    int code = SYNC_EQUAL;
    {
        Hold hold(m_lock);
        if (!m_allseen)
            return SYNC_EQUAL;
        // Catches up on every place that all listed terminals have filled, and stops at the first
        // gap or difference.
        for (;;) {
            code = Compare(count, terminals);
            if (code == SYNC_EQUAL) {
                m_compare = Next(m_compare);
                ++m_compared;
                continue;
            }
            if (code != SYNC_NOTREADY)
                m_allseen = false;
            break;
        }
        if (code >= SYNC_COUNTERS) {
            // Must be taken before the reset clears m_compared: after four equal entries the
            // mismatch is entry 5.
            m_mismatch = m_compared + 1;
            ResetLocked();
        }
    }
    return code >= SYNC_COUNTERS ? code : SYNC_EQUAL;
}
