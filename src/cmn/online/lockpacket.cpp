/*
 * Builds, shrinks, restores and merges controller packets, and holds the queues that feed them.
 * Command messages wait in a byte ring until they are linked behind a full packet's input;
 * compacting then leaves out input the receiver already has, and expanding fills it in again. The
 * sender's previous input and the receiver's base must therefore move in step, so packets have to
 * be expanded in the order they were compacted, with none skipped. Both queues guard their
 * positions with their own lock, and in both equal read and write positions mean empty.
 */
#include "cmn/online/lockpacket.h"

#include "cmn/shell/ctrlqueue.h"
#include "lib/net/netalloc.h"
#include "lib/platform/core/lebytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Holds the lock for a scope, so the early returns in the queue methods release it too.
struct Hold {
    explicit Hold(CritSec& l) : lock(l) { CRITSEC_enter(&lock); }
    ~Hold() { CRITSEC_leave(&lock); }
    CritSec& lock;
};

constexpr std::uint16_t kAllSlots = (1u << LOCKSTEP_SLOTS) - 1;

} // namespace

// The mask sits at bytes 4-5 in both the full and the compact form, so this serves either.
std::uint16_t LOCKSTEP_Mask(const std::uint8_t* packet) {
    return LE_load16(packet + 4);
}

int LOCKSTEP_ChainLength(const std::uint8_t* packet, int length) {
    int at = packet[0];
    if (!(packet[1] & CTRL_CHAIN))
        return 0;
    // A chain may not start inside the 8-byte header, and at least one 4-byte message header must
    // fit behind the input.
    if (at < 8 || at + 4 > length)
        return -1;
    int n = CTRL_CheckChain(packet + at, length - at);
    return n == 0 ? -1 : n;
}

bool LOCKSTEP_HasCommand(const std::uint8_t* packet, int length, int command) {
    int chain = LOCKSTEP_ChainLength(packet, length);
    const std::uint8_t* m = packet + packet[0];
    // Each message's first byte is its length and leads to the next. A chain length of 0 or -1
    // skips the loop, and a message with neither side bit set does not count.
    for (int at = 0; chain > 0 && at < chain; at += m[at])
        if (m[at + 2] == command && (m[at + 1] & 3))
            return true;
    return false;
}

// With slots 0 and 2 in the mask and only slot 2 changed, the included bits are 0b100, the slot's
// 8 bytes go to offset 8, and byte 0 becomes 16.
int LOCKSTEP_CompactPacket(const std::uint8_t* full, int length, std::uint8_t* out,
                           std::uint8_t* previous, bool force) {
    std::memcpy(out + 1, full + 1, 5);
    const std::uint16_t mask = LOCKSTEP_Mask(full) & kAllSlots;
    const std::uint16_t before = LOCKSTEP_Mask(previous);
    std::uint16_t included = 0;
    int at = 8;
    for (int n = 0; n < LOCKSTEP_SLOTS; ++n) {
        if (!(mask >> n & 1))
            continue;
        const std::uint8_t* input = full + 8 + 8 * n;
        // A slot missing from the previous mask is sent even if its bytes match, because the
        // receiver's base has no input for it.
        if (force || !(before >> n & 1) || std::memcmp(input, previous + 8 + 8 * n, 8) != 0) {
            std::memcpy(out + at, input, 8);
            at += 8;
            included |= std::uint16_t(1u << n);
        }
    }
    // Has to follow the loop, which still compares against the old input.
    std::memcpy(previous, full, LOCKSTEP_FULL);
    LE_store16(out + 4, mask);
    LE_store16(out + 6, included);
    out[0] = std::uint8_t(at);
    int chain = LOCKSTEP_ChainLength(full, length);
    if (chain > 0) {
        std::memcpy(out + at, full + LOCKSTEP_FULL, std::size_t(chain));
        at += chain;
    } else {
        // Without a valid chain the flag must go, or the receiver would look for messages that are
        // not there and reject the packet.
        out[1] &= std::uint8_t(~CTRL_CHAIN);
    }
    return at;
}

bool LOCKSTEP_ExpandPacket(const std::uint8_t* compact, int length, std::uint8_t* base,
                           std::uint8_t* out) {
    if (length < 8 || length > CTRL_PACKETSIZE)
        return false;
    const int input = compact[0];
    const std::uint16_t mask = LOCKSTEP_Mask(compact);
    // The full form (an empty packet before the match runs) includes every slot.
    const bool full = input == LOCKSTEP_FULL && LE_load16(compact + 6) == 0;
    const std::uint16_t included = full ? kAllSlots : LE_load16(compact + 6);
    // The number of included slots must match the input length, for example 24 bytes for 2 slots.
    // This keeps the reads in the loop below within the input part.
    if (input < 8 || input > length || input % 8 != 0 || (mask & ~kAllSlots) != 0 ||
        (!full && ((included & ~mask) != 0 || std::popcount(included) != input / 8 - 1)))
        return false;
    int chain = LOCKSTEP_ChainLength(compact, length);
    // A short input part leaves room for a chain longer than the 104 bytes that remain behind the
    // full form. All checks come before the first write, so a refused packet leaves base and out
    // untouched.
    if (chain < 0 || chain > CTRL_PACKETSIZE - LOCKSTEP_FULL)
        return false;
    std::memset(out, 0, CTRL_PACKETSIZE);
    out[0] = LOCKSTEP_FULL;
    std::memcpy(out + 1, compact + 1, 5);
    out[1] &= std::uint8_t(~0x03);
    int at = 8;
    for (int n = 0; n < LOCKSTEP_SLOTS; ++n) {
        if (!(mask >> n & 1))
            continue;
        // Included slots are packed without gaps, so at moves on only when one is taken, and the -
        // 8 gives its position before the step. Slots not included come from base.
        const std::uint8_t* from = full                ? compact + 8 + 8 * n
                                   : included >> n & 1 ? compact + (at += 8) - 8
                                                       : base + 8 + 8 * n;
        std::memcpy(out + 8 + 8 * n, from, 8);
    }
    // Only now may base change, since the loop reads the old input from it. Slots outside the mask
    // become zero.
    std::memcpy(base, out, LOCKSTEP_FULL);
    if (chain > 0)
        std::memcpy(out + LOCKSTEP_FULL, compact + input, std::size_t(chain));
    else
        out[1] &= std::uint8_t(~CTRL_CHAIN);
    return true;
}

// out is cleared before a and b are read, so it must be a separate buffer from both.
bool LOCKSTEP_MergePackets(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
    const std::uint16_t ma = LOCKSTEP_Mask(a), mb = LOCKSTEP_Mask(b);
    if (ma & mb)
        return false;
    std::memset(out, 0, CTRL_PACKETSIZE);
    out[0] = LOCKSTEP_FULL;
    // Neither packet's commands are copied, so the flags announcing data behind the input are
    // dropped.
    out[1] = std::uint8_t(a[1] & ~(LOCKSTEP_COMMANDBITS | 0x20));
    out[2] = a[2];
    out[3] = 1;
    LE_store16(out + 4, ma | mb);
    for (int n = 0; n < LOCKSTEP_SLOTS; ++n) {
        const std::uint8_t* from = ma >> n & 1 ? a : mb >> n & 1 ? b : nullptr;
        if (from)
            std::memcpy(out + 8 + 8 * n, from + 8 + 8 * n, 8);
    }
    return true;
}

void LockstepSendStats::Count(bool written) {
    ++(written ? successes : failures);
    ++total;
}

namespace {

// Shrinks the counts so that recent writes weigh more. The total is summed again because each
// shift rounds down by itself: 7 and 125 become 0 and 15, giving 15, while 132 >> 3 would be 16.
void Decay(LockstepSendStats* s) {
    if (s->total > 128) {
        s->failures >>= 3;
        s->successes >>= 3;
        s->total = s->failures + s->successes;
    }
}

} // namespace

bool LOCKSTEP_FailRateHigh(LockstepSendStats* s) {
    if (s->total < 32)
        return false;
    // Whole percent, rounded down: 3 failures in 32 give 9 and do not count as high, 4 give 12 and
    // do. A true result leaves the counts as they are.
    if (s->failures * 100 / s->total >= 10)
        return true;
    Decay(s);
    return false;
}

bool LOCKSTEP_FailRateLow(LockstepSendStats* s) {
    if (s->total < 96)
        return false;
    // The division rounds down, so 1 failure in 101 writes still gives 0, while 1 in 100 does not.
    if (s->failures * 100 / s->total == 0)
        return true;
    Decay(s);
    return false;
}

CCommandQueue::CCommandQueue(int capacity) : m_capacity(capacity) {
    m_buffer =
        static_cast<std::uint8_t*>(NET_AllocCounted("CCommandQueue", std::size_t(capacity) + 4));
    if (m_buffer)
        std::memset(m_buffer, 0, std::size_t(capacity) + 4);
    else
        m_capacity = 0;
    CRITSEC_init(&m_lock);
}

CCommandQueue::~CCommandQueue() {
    NET_FreeCounted(m_buffer);
    CRITSEC_delete(&m_lock);
}

// The caller holds the lock. One byte stays unused, since a full ring would otherwise look empty.
// With capacity 832, write 800 and read 100, the runs are 32 at the end and 99 at the start, so
// the answer is 99.
int CCommandQueue::Free() const {
    // The larger of the two runs a message could take without wrapping.
    if (m_write >= m_read)
        return std::max(m_capacity - m_write - (m_read == 0 ? 1 : 0), m_read - 1);
    return m_read - m_write - 1;
}

bool CCommandQueue::HasRoom(int n) {
    Hold hold(m_lock);
    return Free() >= n * LOCKSTEP_COMMANDROOM;
}

bool CCommandQueue::Push(const std::uint8_t* message, int length) {
    // The length must equal the message's own first byte, because Pop steps through the ring by
    // that byte.
    if (length < 4 || length > CTRL_PACKETSIZE || length != message[0])
        return false;
    Hold hold(m_lock);
    int at = m_write;
    if (m_write >= m_read) {
        // Ending exactly at the end is fine unless it would meet the reader at 0.
        bool fits = at + length < m_capacity || (at + length == m_capacity && m_read != 0);
        if (!fits) {
            // After going back to 0 the message must end before the reader; meeting it would make
            // the ring look empty.
            if (length >= m_read)
                return false;
            m_buffer[at] = 0; // the reader goes back to 0 here
            at = 0;
        }
    } else if (at + length >= m_read) {
        return false;
    }
    std::memcpy(m_buffer + at, message, std::size_t(length));
    m_write = (at + length) % m_capacity;
    return true;
}

// Each message is pushed under its own lock, so messages from another thread may land between
// them. Those with no side bit are passed over and not counted.
int CCommandQueue::PushChain(const std::uint8_t* chain, int length) {
    int stored = 0;
    int total = CTRL_CheckChain(chain, length);
    for (int at = 0; at < total; at += chain[at]) {
        const std::uint8_t* m = chain + at;
        if (m[1] & 0x03) {
            std::uint8_t copy[CTRL_PACKETSIZE];
            std::memcpy(copy, m, m[0]);
            // Messages are stored unlinked; the links are set anew when they are put into a
            // packet.
            copy[1] &= std::uint8_t(~CTRL_CHAIN);
            if (!Push(copy, m[0]))
                break;
            ++stored;
        }
        if (!(m[1] & CTRL_CHAIN))
            break;
    }
    return stored;
}

int CCommandQueue::Pop(std::uint8_t* out, int limit, bool consume) {
    Hold hold(m_lock);
    if (m_read == m_write)
        return 0;
    // A zero length byte marks where the writer turned back to the start. The step to 0 is made
    // even when the message is only looked at.
    if (m_buffer[m_read] == 0 && m_read != 0) {
        m_read = 0;
        if (m_read == m_write)
            return 0;
    }
    int length = m_buffer[m_read];
    // A message over the limit stays at the front and holds back smaller ones behind it, which
    // keeps the order. The caller sees 0, as for an empty queue.
    if (length == 0 || (limit != 0 && length > limit))
        return 0;
    std::memcpy(out, m_buffer + m_read, std::size_t(length));
    if (consume)
        m_read = (m_read + length) % m_capacity;
    return length;
}

bool CCommandQueue::PostCommand(int command, const void* payload, int length) {
    if (length < 0 || length + 4 > CTRL_PACKETSIZE - LOCKSTEP_FULL)
        return false;
    std::uint8_t m[CTRL_PACKETSIZE] = {};
    m[0] = std::uint8_t(length + 4);
    // Both side bits are set, so PushChain keeps the message and LOCKSTEP_HasCommand can find it.
    m[1] = 3;
    m[2] = std::uint8_t(command);
    if (length > 0)
        std::memcpy(m + 4, payload, std::size_t(length));
    return Push(m, length + 4);
}

void CCommandQueue::Clear() {
    Hold hold(m_lock);
    m_read = m_write = 0;
}

// The packet must end with its input part and have no chain yet, as the first message is linked
// from the packet's own flag byte. Messages of 40, 24 and 12 bytes leave room 72, 32, then 8, so
// the third waits for a later packet.
int LOCKSTEP_AppendCommands(CCommandQueue* queue, std::uint8_t* packet, int length) {
    int room = LOCKSTEP_COMMANDROOM;
    std::uint8_t* last = nullptr;
    while (room > 0) {
        // Looks first and removes with the second call. The lock is released between the two, so
        // only one thread may take from this queue.
        int n = queue->Pop(packet + length, room, false);
        if (n == 0)
            break;
        queue->Pop(packet + length, room, true);
        if (last)
            last[1] |= CTRL_CHAIN;
        else
            packet[1] |= CTRL_CHAIN;
        last = packet + length;
        last[1] &= std::uint8_t(~CTRL_CHAIN);
        length += n;
        room -= n;
    }
    return length;
}

int LOCKSTEP_AppendMessages(std::uint8_t* packet, int length, const std::uint8_t* messages,
                            int bytes) {
    if (bytes <= 0 || length + bytes > CTRL_PACKETSIZE)
        return length;
    // The last message of what is there links on.
    std::uint8_t* last = packet;
    // length has to be the end of the chain, because the new messages are written there and must
    // follow the last linked one directly.
    int chain = LOCKSTEP_ChainLength(packet, length);
    if (chain < 0)
        return length;
    // With no chain yet, last stays at the packet itself, whose byte 1 carries the same link flag
    // as a message's.
    for (int at = packet[0]; chain > 0 && at < packet[0] + chain; at += packet[at])
        last = packet + at;
    last[1] |= CTRL_CHAIN;
    std::memcpy(packet + length, messages, std::size_t(bytes));
    for (int at = length; at < length + bytes; at += packet[at]) {
        // A length below 4 cannot be a message, and a zero would keep the loop from moving on.
        if (packet[at] < 4)
            break;
        if (at + packet[at] < length + bytes)
            packet[at + 1] |= CTRL_CHAIN;
        else
            packet[at + 1] &= std::uint8_t(~CTRL_CHAIN);
    }
    return length + bytes;
}

// One slot more than asked for is allocated, because one always stays empty to tell full from
// empty. If the allocation fails, a size of 1 makes each Push see a full ring and each Peek an
// empty one.
CUpdateQueue::CUpdateQueue(int slots, int readers)
    : m_size(slots + 1), m_readers(std::clamp(readers, 1, kMaxReaders)) {
    m_slots =
        static_cast<Slot*>(NET_AllocCounted("CUpdateQueue", sizeof(Slot) * std::size_t(m_size)));
    if (!m_slots)
        m_size = 1;
    CRITSEC_init(&m_lock);
}

CUpdateQueue::~CUpdateQueue() {
    NET_FreeCounted(m_slots);
    CRITSEC_delete(&m_lock);
}

bool CUpdateQueue::Push(const std::uint8_t* data, int length, std::uint32_t value) {
    Hold hold(m_lock);
    int next = (m_write + 1) % m_size;
    // The slowest reader sets the limit: the writer may not step onto the oldest slot still in
    // use.
    if (next == m_oldest || length < 0 || length > CTRL_PACKETSIZE)
        return false;
    Slot& s = m_slots[m_write];
    std::memcpy(s.packet, data, std::size_t(length));
    std::memset(s.packet + length, 0, std::size_t(CTRL_PACKETSIZE - length));
    s.length = length;
    s.value = value;
    m_write = next;
    return true;
}

// The pointer is used after the lock is released. It stays good until this reader advances or the
// queue is reset, since the writer cannot reuse a slot a reader still stands on.
const std::uint8_t* CUpdateQueue::Peek(int reader, int* length, std::uint32_t* value) {
    Hold hold(m_lock);
    if (reader < 0 || reader >= m_readers || m_read[reader] == m_write)
        return nullptr;
    const Slot& s = m_slots[m_read[reader]];
    if (length)
        *length = s.length;
    if (value)
        *value = s.value;
    return s.packet;
}

// The slot is shared, so a change made through this pointer is also seen by readers that have not
// passed it yet.
std::uint8_t* CUpdateQueue::Head(int reader) {
    Hold hold(m_lock);
    if (reader < 0 || reader >= m_readers || m_read[reader] == m_write)
        return nullptr;
    return m_slots[m_read[reader]].packet;
}

// The caller holds the lock. With readers at 3 and 5 and the oldest slot at 2, it frees slot 2 and
// stops at 3. One reader that does not advance therefore ends up blocking the writer.
void CUpdateQueue::Sweep() {
    while (m_oldest != m_write) {
        for (int r = 0; r < m_readers; ++r)
            if (m_read[r] == m_oldest)
                return;
        m_oldest = (m_oldest + 1) % m_size;
    }
}

void CUpdateQueue::Advance(int reader) {
    Hold hold(m_lock);
    if (reader < 0 || reader >= m_readers || m_read[reader] == m_write)
        return;
    m_read[reader] = (m_read[reader] + 1) % m_size;
    Sweep();
}

int CUpdateQueue::Count(int reader) {
    Hold hold(m_lock);
    if (reader < 0 || reader >= m_readers)
        return 0;
    // Adding the size keeps the difference from going negative: in 5 slots, write 1 and read 4
    // give 2.
    return (m_write - m_read[reader] + m_size) % m_size;
}

bool CUpdateQueue::HasRoom(int n) {
    Hold hold(m_lock);
    // Counted from the oldest held slot, not from one reader's position, so the answer agrees with
    // what Push will accept.
    int used = (m_write - m_oldest + m_size) % m_size;
    return m_size - 1 - used >= n;
}

// Moves the positions only; slot contents stay until they are overwritten, and packets not yet
// read are dropped for all readers.
void CUpdateQueue::Reset() {
    Hold hold(m_lock);
    m_write = m_oldest = 0;
    for (int& r : m_read)
        r = 0;
}
