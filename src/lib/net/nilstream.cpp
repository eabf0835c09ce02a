/*
 * Carries typed nodes between terminals. A write puts its payload in the stream's store, appends a
 * node to the ring and wakes the readers before it returns; a node leaves the ring once the
 * readers have released it, which may let a remembered writer in. A switch per remote terminal
 * cuts local nodes into packets for its connection and rebuilds arriving packets into incoming
 * streams of its own. On the server the switches also read each other's incoming streams, which is
 * how clients reach one another. Receivers that cannot take a node at once can be retried from a
 * polling list.
 */
#include "lib/net/nilstream.h"

#include "lib/net/nilterminal.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/threads/synctask.h"

#include <algorithm>
#include <cstring>

namespace {

// Bit widths of slot, from, to, type and the large flag: 21 bits, so the header takes 3 bytes. A
// terminal has four bits, of which 15 stands for all, and a type has to fit in 0 to 255.
const int kHeaderWidths[5] = {4, 4, 4, 8, 1};
// A node above this size carries its total length in each packet. With a 219-byte payload, a
// smaller one has 219 - 3 - 1 = 215 bytes of room and goes out in one piece.
constexpr int kLargeNode = 200;
constexpr int kWireAll = 15;

NILXTerminalInfo MakeAll() {
    NILXTerminalInfo all;
    all.SetName("All");
    all.index = NILX_ALL;
    return all;
}

} // namespace

const NILXTerminalInfo& NILX_All() {
    static const NILXTerminalInfo all = MakeAll();
    return all;
}

void NILXTerminalAddress::SetName(const char* text) {
    std::memset(name, 0, sizeof name);
    if (text)
        std::strncpy(name, text, NILX_NAMEMAX);
}

void NILXTerminalInfo::CopyFrom(const NILXTerminalInfo& other) {
    // The index is left as it is; only name, address and port are taken over.
    std::memcpy(name, other.name, sizeof name);
    address = other.address;
    port = other.port;
}

// Lays out index, address and port as 12 little-endian bytes, then the name and its terminator,
// and returns the size: a 3-character name gives 16. The caller provides room for up to 13 +
// NILX_NAMEMAX bytes.
int NILX_WriteTerminalInfo(const NILXTerminalInfo& info, std::uint8_t* out) {
    LE_store32(out, std::uint32_t(info.index));
    LE_store32(out + 4, info.address);
    LE_store32(out + 8, info.port);
    int n = int(strnlen(info.name, NILX_NAMEMAX));
    std::memcpy(out + 12, info.name, std::size_t(n));
    out[12 + n] = 0;
    return 12 + n + 1;
}

// Returns the bytes used, or -1 with info untouched when fewer than 13 bytes are left or no
// terminator follows within the data and within NILX_NAMEMAX + 1 bytes.
int NILX_ReadTerminalInfo(const std::uint8_t* in, int length, NILXTerminalInfo* info) {
    if (!in || length < 13)
        return -1;
    int room = std::min(length - 12, NILX_NAMEMAX + 1);
    const void* end = std::memchr(in + 12, 0, std::size_t(room));
    if (!end)
        return -1;
    int n = int(static_cast<const std::uint8_t*>(end) - (in + 12));
    info->index = std::int32_t(LE_load32(in));
    info->address = LE_load32(in + 4);
    info->port = LE_load32(in + 8);
    std::memset(info->name, 0, sizeof info->name);
    std::memcpy(info->name, in + 12, std::size_t(n));
    return 12 + n + 1;
}

// The first value takes the lowest bits. Values are cut to their widths, which must add up to no
// more than 64. A header with slot 2, from 1, to 15, type 3 and flag 0 makes the word 0x3F12 and
// the bytes 12 3F 00.
int NILX_PackBits(std::uint8_t* out, const std::uint32_t* values, const int* widths, int count) {
    std::uint64_t word = 0;
    int bits = 0;
    for (int i = 0; i < count; ++i) {
        std::uint64_t mask = (std::uint64_t(1) << widths[i]) - 1;
        word |= (values[i] & mask) << bits;
        bits += widths[i];
    }
    int bytes = (bits + 7) / 8;
    for (int i = 0; i < bytes; ++i)
        out[i] = std::uint8_t(word >> (8 * i));
    return bytes;
}

int NILX_UnpackBits(const std::uint8_t* in, std::uint32_t* values, const int* widths, int count) {
    int bits = 0;
    for (int i = 0; i < count; ++i)
        bits += widths[i];
    int bytes = (bits + 7) / 8;
    std::uint64_t word = 0;
    for (int i = 0; i < bytes; ++i)
        word |= std::uint64_t(in[i]) << (8 * i);
    for (int i = 0; i < count; ++i) {
        values[i] = std::uint32_t(word & ((std::uint64_t(1) << widths[i]) - 1));
        word >>= widths[i];
    }
    return bytes;
}

// Stores.

NILXStreamBufferFixedSize::NILXStreamBufferFixedSize(int count, int size)
    : m_count(count), m_size(size) {
    m_pool = static_cast<std::uint8_t*>(
        NET_AllocCounted("NILXStreamBufferFixedSize", std::size_t(count) * std::size_t(size) + 1));
    // With no pool, a count of 0 makes Store report full at its in-use test, before it reaches the
    // copy or the modulo by m_count.
    if (!m_pool)
        m_count = 0;
}

NILXStreamBufferFixedSize::~NILXStreamBufferFixedSize() {
    NET_FreeCounted(m_pool);
}

int NILXStreamBufferFixedSize::Store(const std::uint8_t* data, int piece, int total,
                                     std::uint8_t** out) {
    // A mismatch drops what was gathered, and the next piece starts a new node.
    if (total < 0 || total > m_size || piece < 0 || piece > total) {
        m_accumulated = 0;
        return NILXSTORE_BAD;
    }
    // Zero gathered bytes mean that a node starts here. A 500-byte node arriving as 211, 211 and
    // 78 bytes fixes m_total at 500, returns partial twice and done on the third. Only a finished
    // node counts as in use, so room is checked just at the start.
    if (m_accumulated == 0) {
        if (m_inuse >= m_count)
            return NILXSTORE_FULL;
        m_total = total;
    } else if (total != m_total || m_accumulated + piece > total) {
        m_accumulated = 0;
        return NILXSTORE_BAD;
    }
    std::uint8_t* buffer = m_pool + std::size_t(m_current) * std::size_t(m_size);
    if (piece > 0)
        std::memcpy(buffer + m_accumulated, data, std::size_t(piece));
    m_accumulated += piece;
    if (m_accumulated < total)
        return NILXSTORE_PARTIAL;
    *out = buffer;
    m_accumulated = 0;
    ++m_inuse;
    m_current = (m_current + 1) % m_count;
    return NILXSTORE_DONE;
}

void NILXStreamBufferFixedSize::Release(std::uint8_t*, int) {
    // The buffer is not looked up: Sweep frees nodes from the tail, in the order they were stored,
    // so a count is enough to know whether the buffer at m_current is free.
    if (m_inuse > 0)
        --m_inuse;
}

NILXAssembly::~NILXAssembly() {
    NET_FreeCounted(block);
}

int NILXAssembly::Store(const std::uint8_t* data, int piece, int whole, int limit,
                        std::uint8_t** out) {
    if (whole < 0 || whole > limit || piece < 0 || piece > whole ||
        (block && (whole != total || accumulated + piece > whole))) {
        NET_FreeCounted(block);
        block = nullptr;
        accumulated = 0;
        return NILXSTORE_BAD;
    }
    if (!block) {
        block = static_cast<std::uint8_t*>(
            NET_AllocCounted("NILXStreamBufferAlloc", std::size_t(whole) + 1));
        if (!block)
            return NILXSTORE_FULL;
        total = whole;
        accumulated = 0;
    }
    if (piece > 0)
        std::memcpy(block + accumulated, data, std::size_t(piece));
    accumulated += piece;
    if (accumulated < whole)
        return NILXSTORE_PARTIAL;
    *out = block;
    // The finished block passes to the caller; forgetting it here keeps the destructor from
    // freeing it and lets the next piece start a new block.
    block = nullptr;
    accumulated = 0;
    return NILXSTORE_DONE;
}

NILXStreamBufferAllocNoDelete::~NILXStreamBufferAllocNoDelete() = default;

int NILXStreamBufferAllocNoDelete::Store(const std::uint8_t* data, int piece, int total,
                                         std::uint8_t** out) {
    return m_node.Store(data, piece, total, NILX_MAXNODE, out);
}

NILXStreamBufferAlloc::~NILXStreamBufferAlloc() = default;

int NILXStreamBufferAlloc::Store(const std::uint8_t* data, int piece, int total,
                                 std::uint8_t** out) {
    return m_node.Store(data, piece, total, m_maxnode, out);
}

void NILXStreamBufferAlloc::Release(std::uint8_t* data, int) {
    NET_FreeCounted(data);
}

NILXStreamBufferAllocNoPartials& NILXStreamBufferAllocNoPartials::Shared() {
    // Store keeps nothing between calls, so one instance can serve several streams side by side.
    static NILXStreamBufferAllocNoPartials shared;
    return shared;
}

int NILXStreamBufferAllocNoPartials::Store(const std::uint8_t* data, int piece, int total,
                                           std::uint8_t** out) {
    if (piece != total || total < 0 || total > NILX_MAXNODE)
        return NILXSTORE_BAD;
    auto* block = static_cast<std::uint8_t*>(
        NET_AllocCounted("NILXStreamBufferAllocNoPartials", std::size_t(total) + 1));
    if (!block)
        return NILXSTORE_FULL;
    if (total > 0)
        std::memcpy(block, data, std::size_t(total));
    *out = block;
    return NILXSTORE_DONE;
}

void NILXStreamBufferAllocNoPartials::Release(std::uint8_t* data, int) {
    NET_FreeCounted(data);
}

NILXStreamBufferPassThrough& NILXStreamBufferPassThrough::Shared() {
    static NILXStreamBufferPassThrough shared;
    return shared;
}

int NILXStreamBufferPassThrough::Store(const std::uint8_t* data, int piece, int total,
                                       std::uint8_t** out) {
    // Nothing is copied: the node points at the writer's own bytes, which must stay valid until
    // the last reader has released it.
    if (piece != total)
        return NILXSTORE_BAD;
    *out = const_cast<std::uint8_t*>(data);
    return NILXSTORE_DONE;
}

// Readers.

NILXStreamReader::NILXStreamReader(NILXStream* stream, int terminal, NILXStreamReceiver* receiver,
                                   int position)
    : m_receiver(receiver), m_stream(stream), m_terminal(terminal), m_position(position) {}

// Returns true only while bytes of the same node remain. A 100-byte node read with max 80 gives 80
// bytes and true, then 20 bytes and false, so false with a non-zero length still delivered data.
bool NILXStreamReader::Read(void* destination, int max, int* length) {
    Peek(destination, max, length);
    if (!m_node)
        return false;
    return Skip(*length);
}

void NILXStreamReader::Peek(void* destination, int max, int* length) const {
    *length = 0;
    if (!m_node)
        return;
    int n = std::max(0, std::min(m_node->total - m_consumed, max));
    if (n > 0)
        std::memcpy(destination, m_node->data + m_consumed, std::size_t(n));
    *length = n;
}

bool NILXStreamReader::Skip(int n) {
    if (!m_node)
        return false;
    // Skip(0) finishes an empty node, since 0 consumed bytes already equal its total.
    m_consumed = std::min(m_consumed + std::max(n, 0), m_node->total);
    if (m_consumed >= m_node->total) {
        Advance();
        return false;
    }
    return true;
}

void NILXStreamReader::Advance() {
    NILLock lock;
    // Callers compare this counter before and after a callback to see whether the receiver has
    // already moved on; without it they would skip a node the receiver has not seen.
    ++m_advances;
    m_consumed = 0;
    if (m_node) {
        // Move on before releasing: the release may free the node and let a
        // blocked writer queue (and wake this reader with) the next one.
        m_node = nullptr;
        int released = m_position;
        m_position = m_stream->Next(released);
        m_stream->Release(released);
    }
    FindNext();
}

void NILXStreamReader::FindNext() {
    m_node = nullptr;
    m_consumed = 0;
    if (!m_stream)
        return;
    while (m_position != m_stream->Head()) {
        NILXNode* node = m_stream->NodeAt(m_position);
        // Nodes for other terminals are released in passing; left alone they would hold the ring's
        // tail and in time block the writer.
        if (NILX_Delivers(node->to, m_terminal)) {
            m_node = node;
            return;
        }
        int released = m_position;
        m_position = m_stream->Next(released);
        m_stream->Release(released);
    }
}

void NILXStreamReader::Wake() {
    if (!m_node) {
        FindNext();
        if (!m_node)
            return;
    }
    // The receiver is called only when the newest node is for this terminal; older ones still
    // unread were announced when they came in. With 9 ring slots and the head at 0, the newest is
    // at (0 + 9 - 1) % 9 = 8.
    int size = m_stream->RingSize();
    int newest = (m_stream->Head() + size - 1) % size;
    if (!NILX_Delivers(m_stream->NodeAt(newest)->to, m_terminal))
        return;
    std::uint32_t advances = m_advances;
    if (m_receiver->OnData(this) == 0 && advances == m_advances)
        Advance();
}

// Wraps a single node with no stream behind it, so that a local event can take the same path into
// OnControlMessage as a received message.
NILXLocalNotice::NILXLocalNotice(int from, int type) : NILXStreamReader(nullptr, 0, nullptr, 0) {
    m_local.from = from;
    m_local.to = NILX_ALL;
    m_local.type = type;
    m_node = &m_local;
}

// Streams.

NILXStream::NILXStream(int index, int priority, NILXStreamBuffer* store, int queuesize,
                       int maxreaders)
    : m_index(index), m_priority(priority), m_size(queuesize + 1), m_store(store),
      m_maxreaders(maxreaders) {
    if (queuesize <= 0)
        DEBUG_fatal("Cannot have a queue size of 0");
    m_ring = static_cast<NILXNode*>(
        NET_AllocCounted("NILXStreamNodes", sizeof(NILXNode) * std::size_t(m_size)));
    m_readers = static_cast<NILXStreamReader**>(
        NET_AllocCounted("NILXStreamReaders", sizeof(NILXStreamReader*) * std::size_t(maxreaders)));
    if (!m_ring || !m_readers)
        DEBUG_fatal("NILXStream - out of memory");
}

NILXStream::~NILXStream() {
    for (int i = 0; i < m_maxreaders; ++i)
        delete m_readers[i];
    // Unread payloads go back while the store still exists; a shared store outlives the stream and
    // would otherwise leave them allocated.
    for (int i = m_tail; i != m_head; i = Next(i))
        m_store->Release(m_ring[i].data, m_ring[i].total);
    delete m_writer;
    if (m_store && m_store->IsOwnedByStream())
        delete m_store;
    NET_FreeCounted(m_ring);
    NET_FreeCounted(m_readers);
}

// Appends one node and runs the readers before it returns. Only a complete node enters the ring;
// for a partial piece the store's code goes back as it is. When the ring or the store is full,
// pending is remembered for Sweep to retry, so its data must stay valid until then. Without
// readers the data is dropped.
int NILXStream::Write(int from, int to, int type, const void* data, int piece, int total,
                      NILXPendingWrite* pending) {
    NILLock lock;
    if (m_readercount == 0)
        return NILXWRITE_NOREADERS;
    auto remember = [&] {
        if (!pending)
            return;
        if (m_pending && m_pending != pending)
            DEBUG_fatal("NILXStream::Write - a second pending writer");
        m_pending = pending;
    };
    // One ring slot stays empty to tell full from empty: a queue size of 8 has 9 slots. The test
    // comes before Store, because a piece the store has taken could not be given back.
    if (Next(m_head) == m_tail) {
        remember();
        return NILXWRITE_RINGFULL;
    }
    std::uint8_t* stored = nullptr;
    int r = m_store->Store(static_cast<const std::uint8_t*>(data), piece, total, &stored);
    if (r == NILXSTORE_FULL)
        remember();
    if (r != NILXSTORE_DONE)
        return r;
    m_ring[m_head] = {m_index, from, to, type, stored, total, 0};
    m_head = Next(m_head);
    // A receiver may add or remove readers: wake the ones there were.
    NILXStreamReader* readers[NILX_MAXTERMINALS + 1];
    int n = 0;
    for (int i = 0; i < m_maxreaders && n < NILX_MAXTERMINALS + 1; ++i)
        if (m_readers[i])
            readers[n++] = m_readers[i];
    for (int i = 0; i < n; ++i) {
        // A reader that is no longer in the table was deleted by an earlier receiver, so only its
        // address is compared before it is woken.
        bool present = false;
        for (int j = 0; j < m_maxreaders && !present; ++j)
            present = m_readers[j] == readers[i];
        if (present)
            readers[i]->Wake();
    }
    return NILXWRITE_DONE;
}

NILXStreamReader* NILXStream::AddReader(int terminal, NILXStreamReceiver* receiver) {
    NILLock lock;
    for (int i = 0; i < m_maxreaders; ++i) {
        if (m_readers[i])
            continue;
        // A new reader starts at the head and will not release the nodes already queued. Sweep
        // will expect one more release for each of them, so it is counted here: 1 of 2 releases
        // becomes 2 of 3.
        m_readers[i] = new NILXStreamReader(this, terminal, receiver, m_head);
        for (int k = m_tail; k != m_head; k = Next(k))
            ++m_ring[k].released;
        ++m_readercount;
        return m_readers[i];
    }
    DEBUG_fatal("NILXStream::AddReader - no free reader slot");
    return nullptr;
}

void NILXStream::RemoveReader(NILXStreamReader* reader) {
    NILLock lock;
    for (int i = 0; i < m_maxreaders; ++i) {
        if (m_readers[i] != reader)
            continue;
        for (int k = reader->m_position; k != m_head; k = Next(k))
            ++m_ring[k].released;
        m_readers[i] = nullptr;
        --m_readercount;
        delete reader;
        Sweep();
        return;
    }
}

NILXStreamWriter* NILXStream::CreateWriter(NILXStreamManager* manager) {
    if (m_writer)
        DEBUG_fatal("Error: A writer has already been created\n");
    m_writer = new NILXStreamWriter(this, manager);
    return m_writer;
}

int NILXStream::Release(int index) {
    if (index == m_head)
        return index;
    ++m_ring[index].released;
    Sweep();
    return Next(index);
}

void NILXStream::Sweep() {
    bool freed = false;
    while (m_tail != m_head && m_ring[m_tail].released >= m_readercount) {
        m_store->Release(m_ring[m_tail].data, m_ring[m_tail].total);
        m_tail = Next(m_tail);
        freed = true;
    }
    if (!freed || !m_pending)
        return;
    NILXPendingWrite* pending = m_pending;
    // Cleared first, because Write registers it again when there is still no room. If OnWritten
    // returns true it stays registered for the next freed node, unless another writer has taken
    // the place meanwhile.
    m_pending = nullptr;
    int r = Write(pending->from, pending->to, pending->type, pending->data, pending->piece,
                  pending->total, pending);
    if (r == NILXWRITE_DONE && pending->OnWritten() && !m_pending)
        m_pending = pending;
}

int NILXStreamWriter::Write(int to, int type, const void* data, int length,
                            NILXPendingWrite* pending) {
    return WritePiece(to, type, data, length, length, pending);
}

int NILXStreamWriter::WritePiece(int to, int type, const void* data, int piece, int total,
                                 NILXPendingWrite* pending) {
    return m_stream->Write(m_manager->LocalIndex(), to, type, data, piece, total, pending);
}

// Stream manager.

NILXStreamManager::NILXStreamManager(NILXTerminalManagerNode* owner, int terminals, int slots,
                                     int local)
    : m_owner(owner), m_terminals(terminals), m_slots(slots), m_local(local) {
    if (terminals < 2 || terminals > NILX_MAXTERMINALS || slots < 1 || slots > NILX_MAXSLOTS)
        DEBUG_fatal("NILXStreamManager - %d terminals, %d slots", terminals, slots);
}

NILXStreamManager::~NILXStreamManager() {
    for (int t = 0; t < m_terminals; ++t)
        RemoveExternalSwitch(t);
    if (m_localswitch)
        RemoveLocalSwitch();
    for (int s = 0; s < m_slots; ++s) {
        delete m_stream[s];
        if (m_utility[s] && m_utility[s]->IsOwned())
            delete m_utility[s];
    }
}

NILXStream* NILXStreamManager::CreateStream(int slot, int priority, NILXStreamBuffer* store,
                                            int queuesize, NILXUtility* utility) {
    NILLock lock;
    if (slot < 0 || slot >= m_slots || m_stream[slot])
        DEBUG_fatal("NILXStreamManager::CreateStream - slot %d", slot);
    auto* stream = new NILXStream(slot, priority, store, queuesize, m_terminals);
    // The tables are filled before any switch is asked, since OfferStream takes the stream and the
    // utility from them.
    m_stream[slot] = stream;
    m_utility[slot] = utility;
    stream->CreateWriter(this);
    if (m_localswitch)
        m_localswitch->OnLocalStream(stream, utility, slot);
    for (int t = 0; t < m_terminals; ++t)
        if (m_switch[t])
            OfferStream(m_switch[t], slot);
    return stream;
}

void NILXStreamManager::OfferStream(NILXExternalSwitch* to, int slot) {
    NILXStream* in = to->OnLocalStream(m_stream[slot], m_utility[slot], slot);
    // Only the server relays: every client's traffic goes back out to each
    // client it is addressed to, the writer included.
    if (!in || !IsServer())
        return;
    for (int t = 0; t < m_terminals; ++t)
        if (m_switch[t])
            m_switch[t]->AddRelay(to, slot);
}

NILXStreamWriter* NILXStreamManager::OpenStream(int slot, int priority, NILXStreamBuffer* store,
                                                int queuesize, NILXUtility* utility) {
    // Slot 0 is refused here: it is the control stream, which has to be made with CreateStream.
    if (slot <= 0 || slot >= m_slots || priority < 0)
        DEBUG_fatal("NILXStreamManager::OpenStream - slot %d priority %d", slot, priority);
    return CreateStream(slot, priority, store, queuesize, utility)->Writer();
}

void NILXStreamManager::ReleaseStream(NILXStreamWriter* writer) {
    NILLock lock;
    NILXStream* stream = writer ? writer->Stream() : nullptr;
    int slot = stream ? stream->Index() : -1;
    if (slot < 0 || slot >= m_slots || m_stream[slot] != stream)
        DEBUG_fatal("NILXStreamManager::ReleaseStream - slot %d not in use", slot);
    // Readers go before what they read: first the local switch, then the relays on the slot's
    // incoming streams, then each switch's own reader and incoming stream, and last the stream.
    // The utility is deleted after that, because the switches still call its ReleaseIncoming.
    NILXUtility* utility = m_utility[slot];
    if (m_localswitch)
        m_localswitch->OnStreamReleased(stream, utility, slot);
    for (int j = 0; j < m_terminals; ++j) {
        if (!m_switch[j] || !m_switch[j]->InStream(slot))
            continue;
        for (int k = 0; k < m_terminals; ++k)
            if (m_switch[k])
                m_switch[k]->RemoveRelay(j, slot);
    }
    for (int j = 0; j < m_terminals; ++j)
        if (m_switch[j])
            m_switch[j]->OnStreamReleased(stream, utility, slot);
    m_stream[slot] = nullptr;
    m_utility[slot] = nullptr;
    delete stream;
    if (utility && utility->IsOwned())
        delete utility;
}

void NILXStreamManager::AddLocalSwitch(int local) {
    NILLock lock;
    if (m_localswitch || local < 0 || local >= m_terminals)
        DEBUG_fatal("NILXStreamManager::AddLocalSwitch - index %d", local);
    m_local = local;
    m_localswitch = new NILXSwitch(this, local, local);
    for (int s = 0; s < m_slots; ++s)
        if (m_stream[s])
            m_localswitch->OnLocalStream(m_stream[s], m_utility[s], s);
}

void NILXStreamManager::RemoveLocalSwitch() {
    NILLock lock;
    if (!m_localswitch)
        DEBUG_fatal("NILXStreamManager::RemoveLocalSwitch - none");
    for (int s = 0; s < m_slots; ++s)
        if (m_stream[s])
            m_localswitch->OnStreamReleased(m_stream[s], m_utility[s], s);
    delete m_localswitch;
    m_localswitch = nullptr;
}

NILXExternalSwitch* NILXStreamManager::AddExternalSwitch(NILConnection* connection, int terminal) {
    NILLock lock;
    if (terminal < 0 || terminal >= m_terminals || m_switch[terminal])
        DEBUG_fatal("NILXStreamManager::AddExternalSwitch - index %d", terminal);
    // The switch toward terminal 0 reads as NILX_ALL instead of as its own index. A client's way
    // to the other clients leads through the server, so nodes addressed to them have to pass this
    // switch too.
    auto* added =
        new NILXExternalSwitch(this, connection, terminal, terminal == 0 ? NILX_ALL : terminal);
    m_switch[terminal] = added;
    connection->m_sink = added;
    AttachSwitch(added);
    return added;
}

void NILXStreamManager::AttachSwitch(NILXExternalSwitch* added) {
    // Streams opened before this terminal came are offered now. OfferStream sets up the relays of
    // what the new terminal sends; the second loop adds what the others send to it.
    for (int s = 0; s < m_slots; ++s)
        if (m_stream[s])
            OfferStream(added, s);
    if (!IsServer())
        return;
    for (int j = 0; j < m_terminals; ++j) {
        if (!m_switch[j] || m_switch[j] == added)
            continue;
        for (int s = 0; s < m_slots; ++s)
            if (m_switch[j]->InStream(s))
                added->AddRelay(m_switch[j], s);
    }
}

void NILXStreamManager::RemoveExternalSwitch(int terminal) {
    NILLock lock;
    if (terminal < 0 || terminal >= m_terminals || !m_switch[terminal])
        return;
    NILXExternalSwitch* removed = m_switch[terminal];
    // Relay readers sit on the incoming streams of other switches, so both directions are cut
    // before those streams or this switch are deleted.
    for (int s = 0; s < m_slots; ++s) {
        for (int j = 0; j < m_terminals; ++j) {
            if (!m_switch[j])
                continue;
            removed->RemoveRelay(j, s);
            m_switch[j]->RemoveRelay(terminal, s);
        }
    }
    for (int s = 0; s < m_slots; ++s)
        if (m_stream[s])
            removed->OnStreamReleased(m_stream[s], m_utility[s], s);
    m_switch[terminal] = nullptr;
    delete removed;
}

// Switches.

int NILXInternalSwitchReader::OnData(NILXStreamReader* reader) {
    // A receiver that writes can cause another wake while it is still running. That inner call is
    // only counted, and the outer loop takes the new node afterwards, so the receiver is not
    // entered twice.
    if (m_calls > 0) {
        ++m_calls;
        return 8;
    }
    while (reader->HasNode()) {
        m_calls = 1;
        std::uint32_t advances = reader->Advances();
        int r = m_receiver->OnData(reader);
        // A non-zero result keeps the node, and the receiver is asked again only if something
        // arrived during its call.
        bool more = --m_calls > 0;
        m_calls = 0;
        if (r == 0) {
            if (advances == reader->Advances())
                reader->Advance();
        } else if (!more) {
            break;
        }
    }
    m_calls = 0;
    return 8;
}

NILXSwitch::NILXSwitch(NILXStreamManager* manager, int terminal, int readerterminal)
    : m_manager(manager), m_terminal(terminal), m_readerterminal(readerterminal) {}

NILXSwitch::~NILXSwitch() {
    for (int s = 0; s < NILX_MAXSLOTS; ++s) {
        delete m_in[s];
        delete m_internal[s];
    }
}

// The local switch reads the local stream directly, with no incoming stream and no packets in
// between; this is how a terminal hears its own writes.
NILXStream* NILXSwitch::OnLocalStream(NILXStream* stream, NILXUtility* utility, int slot) {
    NILXIncoming incoming;
    if (!utility || !utility->WantsDataFrom(m_terminal, &incoming) || !incoming.receiver)
        return nullptr;
    m_internal[slot] = new NILXInternalSwitchReader(incoming.receiver);
    m_internalreader[slot] = stream->AddReader(m_terminal, m_internal[slot]);
    return nullptr;
}

void NILXSwitch::DropIncoming(NILXUtility* utility, int slot) {
    if (m_internalreader[slot]) {
        m_internalreader[slot]->Stream()->RemoveReader(m_internalreader[slot]);
        m_internalreader[slot] = nullptr;
    }
    delete m_internal[slot];
    m_internal[slot] = nullptr;
    if (m_in[slot]) {
        if (utility)
            utility->ReleaseIncoming(m_terminal);
        delete m_in[slot];
        m_in[slot] = nullptr;
    }
}

void NILXSwitch::OnStreamReleased(NILXStream*, NILXUtility* utility, int slot) {
    DropIncoming(utility, slot);
}

NILXExternalSwitch::NILXExternalSwitch(NILXStreamManager* manager, NILConnection* connection,
                                       int terminal, int readerterminal)
    : NILXSwitch(manager, terminal, readerterminal), m_connection(connection) {
    m_item.self = this;
    if (connection && connection->GetMaxPayload() > kPacketMax)
        DEBUG_fatal("NILXExternalSwitch - payload above %d", kPacketMax);
}

NILXExternalSwitch::~NILXExternalSwitch() {
    if (NIL_IdleTask() && NIL_IdleTask()->Contains(&m_item))
        NIL_IdleTask()->RemoveTask(&m_item);
    if (m_connection) {
        // The switch owns the connection. The sink is cleared first, so that closing cannot send
        // an event back to a half-destroyed switch.
        m_connection->m_sink = nullptr;
        delete m_connection;
    }
}

// Sets up both directions for one slot: packets from the terminal fill the incoming stream, read
// by the local receiver and any relays, and a reader on the local stream feeds the send list. A
// terminal the utility wants no data from gets neither.
NILXStream* NILXExternalSwitch::OnLocalStream(NILXStream* stream, NILXUtility* utility, int slot) {
    NILXIncoming incoming;
    if (!utility || !utility->WantsDataFrom(m_terminal, &incoming))
        return nullptr;
    NILXStreamBuffer* store = NILX_MakeIncomingStore(incoming);
    m_in[slot] = new NILXStream(slot, stream->Priority(), store, std::max(incoming.queuesize, 1),
                                m_manager->TerminalCount());
    if (incoming.receiver) {
        m_internal[slot] = new NILXInternalSwitchReader(incoming.receiver);
        m_internalreader[slot] = m_in[slot]->AddReader(m_manager->LocalIndex(), m_internal[slot]);
    }
    m_out[slot] = stream->AddReader(m_readerterminal, this);
    return m_in[slot];
}

void NILXExternalSwitch::OnStreamReleased(NILXStream* stream, NILXUtility* utility, int slot) {
    if (m_out[slot]) {
        // The send list holds bare reader pointers, so its entries go before RemoveReader deletes
        // the reader.
        Forget(m_out[slot]);
        stream->RemoveReader(m_out[slot]);
        m_out[slot] = nullptr;
    }
    DropIncoming(utility, slot);
}

void NILXExternalSwitch::AddRelay(NILXExternalSwitch* source, int slot) {
    NILXStream* in = source->InStream(slot);
    if (in && !m_relay[source->Terminal()][slot])
        m_relay[source->Terminal()][slot] = in->AddReader(m_readerterminal, this);
}

void NILXExternalSwitch::RemoveRelay(int source, int slot) {
    NILXStreamReader*& reader = m_relay[source][slot];
    if (!reader)
        return;
    Forget(reader);
    reader->Stream()->RemoveReader(reader);
    reader = nullptr;
}

void NILXExternalSwitch::Forget(NILXStreamReader* reader) {
    int kept = 0;
    for (int i = 0; i < m_listcount; ++i)
        if (m_list[i] != reader)
            m_list[kept++] = m_list[i];
    m_listcount = kept;
}

// Adds a list entry for the node that arrived, lower priority numbers first. Equal priorities keep
// their order of arrival, and the streams of one slot share a priority, so pieces of two large
// nodes on the same slot do not mix at the far end.
int NILXExternalSwitch::OnData(NILXStreamReader* reader) {
    if (m_kicked)
        return 8;
    if (m_listcount >= kSendList) {
        // The peer stopped taking what is sent to it.
        Kick();
        return 8;
    }
    int priority = reader->Stream()->Priority();
    int at = m_listcount;
    while (at > 0 && m_list[at - 1]->Stream()->Priority() > priority)
        --at;
    std::memmove(m_list + at + 1, m_list + at, sizeof m_list[0] * std::size_t(m_listcount - at));
    m_list[at] = reader;
    ++m_listcount;
    if (!m_blocked) {
        SendPending();
        if (m_blocked)
            Schedule();
    }
    return 8;
}

void NILXExternalSwitch::SendPending() {
    m_blocked = false;
    while (m_listcount > 0 && !m_kicked) {
        NILXStreamReader* reader = m_list[0];
        if (!reader->HasNode()) {
            Forget(reader);
            continue;
        }
        if (!SendOne(reader)) {
            m_blocked = true;
            return;
        }
    }
}

bool NILXExternalSwitch::SendOne(NILXStreamReader* reader) {
    std::uint8_t packet[kPacketMax];
    int max = std::min(m_connection->GetMaxPayload(), kPacketMax);
    int total = reader->TotalLength();
    bool large = total > kLargeNode;
    std::uint32_t values[5] = {
        std::uint32_t(reader->Stream()->Index()),
        std::uint32_t(reader->From() < 0 ? kWireAll : reader->From()),
        std::uint32_t(reader->To() < 0 ? kWireAll : reader->To()),
        std::uint32_t(reader->Type()),
        large ? 1u : 0u,
    };
    int n = NILX_PackBits(packet, values, kHeaderWidths, 5);
    if (large) {
        LE_store32(packet + n, std::uint32_t(total));
        n += 4;
    }
    // The piece length is sent in one byte, hence the cap of 255. With a 219-byte payload a large
    // node leaves 219 - 7 - 1 = 211 bytes of room, so 500 bytes go out as 211, 211 and 78.
    int room = std::min(max - n - 1, 255);
    int piece = 0;
    reader->Peek(packet + n + 1, room, &piece);
    packet[n] = std::uint8_t(piece);
    // Peek has consumed nothing, so a refused packet is built again from the same position later.
    if (!m_connection->Send(packet, n + 1 + piece))
        return false;
    if (!reader->Skip(piece)) {
        // The node is done: its entry leaves the list.
        std::memmove(m_list, m_list + 1, sizeof m_list[0] * std::size_t(m_listcount - 1));
        --m_listcount;
    }
    return true;
}

void NILXExternalSwitch::Schedule() {
    if (NIL_IdleTask() && !NIL_IdleTask()->Contains(&m_item))
        NIL_IdleTask()->AddTask(&m_item);
}

void NILXExternalSwitch::Kick() {
    if (!m_kicked)
        PRINT(PRINT_CONNECTION, "NILXExternalSwitch::Kick - terminal %d stalled\n", m_terminal);
    // The switch is only marked here and RunIdle loses the terminal: Kick runs inside a reader's
    // wake, and deleting the switch there would destroy readers still in use.
    m_kicked = true;
    m_listcount = 0;
    Schedule();
}

void NILXExternalSwitch::RunIdle() {
    if (m_kicked) {
        LoseTerminal(); // deletes this switch
        return;
    }
    SendPending();
    if (!m_blocked && NIL_IdleTask()->Contains(&m_item))
        NIL_IdleTask()->RemoveTask(&m_item);
}

void NILXExternalSwitch::LoseTerminal() {
    NILXLocalNotice notice(m_terminal, NILXCTRL_LOSTNOTICE);
    if (NILXTerminalManagerNode* owner = m_manager->Owner())
        owner->OnControlMessage(&notice);
}

int NILXExternalSwitch::OnConnectionEvent(int code, const std::uint8_t* data, int length) {
    if (code == 0)
        return OnPacket(data, length);
    if (code == -2)
        LoseTerminal(); // the last thing: this switch is gone afterwards
    return 0;
}

// Returns -1 for a packet too short for its header and length byte, which makes the connection
// close, 0 for one that was taken or ignored, and 1 to have it offered again when there is no
// room.
int NILXExternalSwitch::OnPacket(const std::uint8_t* packet, int length) {
    if (!packet || length < 4)
        return -1;
    std::uint32_t v[5];
    int pos = NILX_UnpackBits(packet, v, kHeaderWidths, 5);
    int slot = int(v[0]);
    int from = int(v[1]);
    int to = v[2] == kWireAll ? NILX_ALL : int(v[2]);
    int type = int(v[3]);
    bool large = v[4] != 0;
    int terminals = m_manager->TerminalCount();
    if (from >= terminals || (to != NILX_ALL && to >= terminals))
        return 0;
    // No client speaks as the server or as another client.
    if (m_manager->IsServer() && from != m_terminal)
        return 0;
    // Clients only answer the server on the control stream.
    if (m_manager->IsServer() && slot == 0 && to != 0)
        return 0;
    std::int64_t total = 0;
    if (large) {
        if (pos + 4 > length)
            return 0;
        // Read as signed, so a length beyond 31 bits turns negative and fails the total < piece
        // test below.
        total = std::int32_t(LE_load32(packet + pos));
        pos += 4;
    }
    if (pos + 1 > length)
        return 0;
    int piece = packet[pos++];
    if (pos + piece > length)
        return 0;
    if (!large)
        total = piece;
    if (slot >= m_manager->SlotCount() || !m_in[slot])
        return 0;
    if (total < piece || total > m_in[slot]->Store()->MaxNode())
        return 0;
    int r = m_in[slot]->Write(from, to, type, packet + pos, piece, int(total), nullptr);
    // Both refusals come before the store has kept any of the piece, so offering the same packet
    // again does not add it twice. The link's later packets wait until a reader frees a node.
    return r == NILXWRITE_NOROOM || r == NILXWRITE_RINGFULL ? 1 : 0;
}

// Buffered streams.

bool NILX_WantsDataFrom(NILXStreamManager* manager, int terminal, bool ownloopback) {
    // The server listens to each terminal, a client to the server alone, since the server relays
    // the other clients' traffic. A client's own broadcast therefore comes back by way of the
    // server.
    if (manager->IsServer())
        return ownloopback || terminal != manager->LocalIndex();
    return terminal == 0;
}

NILXStreamBuffer* NILX_MakeIncomingStore(const NILXIncoming& incoming) {
    // Never the pass-through store: a relayed node outlives the packet it came in.
    if (incoming.maxnode > NILX_MAXNODE)
        return new NILXStreamBufferAlloc(incoming.maxnode);
    if (incoming.buffersize <= 0)
        return &NILXStreamBufferAllocNoPartials::Shared();
    return new NILXStreamBufferFixedSize(std::max(incoming.queuesize, 1), incoming.buffersize);
}

NILXStreamWriter* NILXUtilBufferedStreamCreator::OpenStream(NILXStreamManager* manager, int slot,
                                                            int priority, int buffersize,
                                                            NILXStreamReceiver* receiver,
                                                            int queuesize, int incomingsize) {
    auto* utility = new NILXUtilBufferedStreamCreator();
    utility->m_manager = manager;
    utility->m_incoming = incomingsize;
    utility->m_buffersize = buffersize;
    utility->m_receiver = receiver;
    // A size of 0 borrows the caller's data instead of copying it, which suits messages without a
    // payload, such as those of the synchronisers.
    NILXStreamBuffer* store =
        buffersize > 0
            ? static_cast<NILXStreamBuffer*>(new NILXStreamBufferFixedSize(queuesize, buffersize))
            : &NILXStreamBufferPassThrough::Shared();
    return manager->OpenStream(slot, priority, store, queuesize, utility);
}

NILXStreamWriter* NILXUtilBufferedStreamCreator::OpenLargeStream(NILXStreamManager* manager,
                                                                 int slot, int priority,
                                                                 int maxnode,
                                                                 NILXStreamReceiver* receiver,
                                                                 int queuesize, int incomingsize) {
    auto* utility = new NILXUtilBufferedStreamCreator();
    utility->m_manager = manager;
    utility->m_incoming = incomingsize;
    // The incoming side uses this size only when maxnode is not above NILX_MAXNODE; arriving nodes
    // then go into fixed buffers of that size.
    utility->m_buffersize = NILX_MAXNODE;
    utility->m_maxnode = maxnode;
    utility->m_receiver = receiver;
    return manager->OpenStream(slot, priority, new NILXStreamBufferAlloc(maxnode), queuesize,
                               utility);
}

bool NILXUtilBufferedStreamCreator::WantsDataFrom(int terminal, NILXIncoming* out) {
    if (!NILX_WantsDataFrom(m_manager, terminal, true))
        return false;
    out->buffersize = m_buffersize;
    out->maxnode = m_maxnode;
    out->queuesize = m_incoming;
    out->receiver = m_receiver;
    return true;
}

bool NILXUtilBufferedStreamCreator::ReleaseIncoming(int) {
    return true;
}

// Polling receivers.

namespace {
// There is one list, null until Create; as long as it is null, a receiver with a leftover node is
// not put up for polling.
NILXUtilPollingReceiverList* g_polling = nullptr;
} // namespace

NILXUtilPollingReceiver::~NILXUtilPollingReceiver() {
    if (m_listed && g_polling)
        g_polling->Remove(this);
}

// Offers the node to the handler right away and lists this receiver only when the handler left
// something unread. The non-zero result keeps the reader on that node until Poll tries again.
int NILXUtilPollingReceiver::OnData(NILXStreamReader* reader) {
    int r = m_handler->OnPoll(reader);
    if (r == 0 || !reader->HasNode())
        return r;
    m_reader = reader;
    if (!m_listed && g_polling)
        g_polling->Append(this);
    return r;
}

bool NILXUtilPollingReceiver::Poll() {
    while (m_reader && m_reader->HasNode()) {
        std::uint32_t advances = m_reader->Advances();
        // A refusal ends the round and keeps this receiver listed; true comes back only when the
        // reader has run dry, and lets the list drop it.
        if (m_handler->OnPoll(m_reader) != 0)
            return false;
        if (advances == m_reader->Advances())
            m_reader->Advance();
    }
    return true;
}

NILXUtilPollingReceiverList* NILXUtilPollingReceiverList::Create(int period) {
    if (g_polling)
        DEBUG_fatal("NILXUtilPollingReceiverList::Create - already made");
    g_polling = new NILXUtilPollingReceiverList();
    if (g_polling)
        SYNCTASK_add(&NILXUtilPollingReceiverList::Service, period, 0);
    return g_polling;
}

void NILXUtilPollingReceiverList::Destroy() {
    if (!g_polling)
        DEBUG_fatal("NILXUtilPollingReceiverList::Destroy - none");
    // The task goes first, so that it is not left to run on a list that is gone. Remove clears
    // each receiver's m_listed, so one that outlives the list does not try to unlink itself.
    SYNCTASK_remove(&NILXUtilPollingReceiverList::Service);
    while (g_polling->m_oldest)
        g_polling->Remove(g_polling->m_oldest);
    delete g_polling;
    g_polling = nullptr;
}

NILXUtilPollingReceiverList* NILXUtilPollingReceiverList::Get() {
    return g_polling;
}

std::int32_t NILXUtilPollingReceiverList::Service(std::int32_t, std::int32_t) {
    if (g_polling)
        g_polling->Poll();
    return 0;
}

void NILXUtilPollingReceiverList::Append(NILXUtilPollingReceiver* receiver) {
    NIL_LinkNewest(receiver, m_newest, m_oldest);
    receiver->m_listed = true;
    ++m_count;
}

void NILXUtilPollingReceiverList::Remove(NILXUtilPollingReceiver* receiver) {
    if (!receiver->m_listed)
        return;
    NIL_Unlink(receiver, m_newest, m_oldest);
    receiver->m_listed = false;
    --m_count;
}

void NILXUtilPollingReceiverList::Poll() {
    NILLock lock;
    NILXUtilPollingReceiver* next = nullptr;
    for (NILXUtilPollingReceiver* r = m_oldest; r; r = next) {
        // Read the link first, because Remove takes r out of the chain.
        next = r->m_newer;
        if (r->Poll())
            Remove(r);
    }
}
