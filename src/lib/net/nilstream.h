// Streams of a terminal manager: the message queue of one stream with its
// readers, single writer and byte stores, the stream table, the switches
// that move messages between local streams, remote terminals and local
// utilities, the packet form in which messages cross a connection, and the
// buffered-stream utility.
#pragma once

#include "lib/net/nil.h"
#include "lib/net/nilconnection.h"

#include <cstdint>

constexpr int NILX_ALL = -1;      // the broadcast terminal index
constexpr int NILX_MAXSLOTS = 16; // 4 bits of stream index on the wire
constexpr int NILX_MAXTERMINALS = 15;
constexpr int NILX_NAMEMAX = 14;
// A declared total length above this is refused before anything is allocated.
constexpr int NILX_MAXNODE = 65536;

struct NILXTerminalAddress {
    char name[16] = {};
    std::int32_t index = 0;

    // Copies at most 14 characters.
    void SetName(const char* text);
};

// The broadcast address: "All", index -1.
struct NILXTerminalInfo;
const NILXTerminalInfo& NILX_All();
// The delivery rule: a node to "to" reaches a reader of "reader".
inline bool NILX_Delivers(int to, int reader) {
    return to == NILX_ALL || reader == NILX_ALL || to == reader;
}

struct NILXTerminalInfo : NILXTerminalAddress {
    std::uint32_t address = 0; // IPv4, first octet in the top byte
    std::uint32_t port = 0;

    // Copies name, address and port; the index stays.
    void CopyFrom(const NILXTerminalInfo& other);
};

constexpr int NILX_TERMINALINFOMAX = 12 + 15;
// Bytes written (at most 27).
int NILX_WriteTerminalInfo(const NILXTerminalInfo& info, std::uint8_t* out);
// Bytes read, or -1 when the bytes present do not hold a terminal info with
// a NUL-terminated name of at most 14 characters.
int NILX_ReadTerminalInfo(const std::uint8_t* in, int length, NILXTerminalInfo* info);

// Packs values of widths 1..32 (sum at most 32), first value lowest, into
// ceil(bits / 8) little-endian bytes; returns the bytes written.
int NILX_PackBits(std::uint8_t* out, const std::uint32_t* values, const int* widths, int count);
int NILX_UnpackBits(const std::uint8_t* in, std::uint32_t* values, const int* widths, int count);

class NILXStream;
class NILXStreamReader;

// Store results.
enum : int {
    NILXSTORE_DONE = 0,
    NILXSTORE_FULL = 1,
    NILXSTORE_PARTIAL = 2,
    NILXSTORE_BAD = 4, // the piece does not fit the message it claims (dropped)
};

class NILXStreamBuffer {
public:
    virtual ~NILXStreamBuffer() = default;
    virtual int Store(const std::uint8_t* data, int piece, int total, std::uint8_t** out) = 0;
    virtual void Release(std::uint8_t* data, int length) = 0;
    virtual bool IsOwnedByStream() const = 0;
    // The longest node a connection may deliver into a stream of this store.
    virtual int MaxNode() const { return NILX_MAXNODE; }
};

class NILXStreamBufferFixedSize final : public NILXStreamBuffer, public NetObject {
public:
    using NetObject::operator new;
    using NetObject::operator delete;
    NILXStreamBufferFixedSize(int count, int size);
    ~NILXStreamBufferFixedSize() override;
    int Store(const std::uint8_t* data, int piece, int total, std::uint8_t** out) override;
    void Release(std::uint8_t* data, int length) override;
    bool IsOwnedByStream() const override { return true; }
    int InUse() const { return m_inuse; }

private:
    std::uint8_t* m_pool = nullptr;
    int m_count, m_size;
    int m_current = 0, m_accumulated = 0, m_total = 0, m_inuse = 0;
};

// One node's bytes assembled from its pieces into a block of the node's
// size (nodes up to limit bytes); a bad piece drops what was assembled.
struct NILXAssembly {
    NILXAssembly() = default;
    NILXAssembly(const NILXAssembly&) = delete;
    NILXAssembly& operator=(const NILXAssembly&) = delete;
    ~NILXAssembly();
    int Store(const std::uint8_t* data, int piece, int total, int limit, std::uint8_t** out);

    std::uint8_t* block = nullptr;
    int accumulated = 0, total = 0;
};

class NILXStreamBufferAllocNoDelete final : public NILXStreamBuffer, public NetObject {
public:
    using NetObject::operator new;
    using NetObject::operator delete;
    ~NILXStreamBufferAllocNoDelete() override;
    int Store(const std::uint8_t* data, int piece, int total, std::uint8_t** out) override;
    void Release(std::uint8_t*, int) override {}
    bool IsOwnedByStream() const override { return true; }

private:
    NILXAssembly m_node;
};

// A block of each node's own size, assembled from its pieces and freed when
// every reader has released it; nodes up to maxnode bytes (a stream whose
// messages may outgrow NILX_MAXNODE, bounded so a peer's declared length
// cannot make it allocate more).
class NILXStreamBufferAlloc final : public NILXStreamBuffer, public NetObject {
public:
    using NetObject::operator new;
    using NetObject::operator delete;
    explicit NILXStreamBufferAlloc(int maxnode) : m_maxnode(maxnode) {}
    ~NILXStreamBufferAlloc() override;
    int Store(const std::uint8_t* data, int piece, int total, std::uint8_t** out) override;
    void Release(std::uint8_t* data, int length) override;
    bool IsOwnedByStream() const override { return true; }
    int MaxNode() const override { return m_maxnode; }

private:
    int m_maxnode;
    NILXAssembly m_node;
};

class NILXStreamBufferAllocNoPartials final : public NILXStreamBuffer {
public:
    static NILXStreamBufferAllocNoPartials& Shared();
    int Store(const std::uint8_t* data, int piece, int total, std::uint8_t** out) override;
    void Release(std::uint8_t* data, int length) override;
    bool IsOwnedByStream() const override { return false; }
};

class NILXStreamBufferPassThrough final : public NILXStreamBuffer {
public:
    static NILXStreamBufferPassThrough& Shared();
    int Store(const std::uint8_t* data, int piece, int total, std::uint8_t** out) override;
    void Release(std::uint8_t*, int) override {}
    bool IsOwnedByStream() const override { return false; }
};

struct NILXNode {
    std::int32_t stream;
    std::int32_t from, to; // terminal indices; -1 "All"
    std::int32_t type;     // 0..255 on the wire; -2 a terminal was lost
    std::uint8_t* data;
    std::int32_t total;
    std::int32_t released;
};

class NILXStreamReceiver {
public:
    // 0 consumed (the reader advances); anything else keeps the node.
    virtual int OnData(NILXStreamReader* reader) = 0;

protected:
    ~NILXStreamReceiver() = default;
};

// A write that waits for room; notified once its message is queued.
class NILXPendingWrite {
public:
    // True when it has more to write (it stays remembered).
    virtual bool OnWritten() = 0;
    int from = 0, to = NILX_ALL, type = 0;
    const void* data = nullptr;
    int piece = 0, total = 0;

protected:
    ~NILXPendingWrite() = default;
};

// Write results.
enum : int {
    NILXWRITE_DONE = 0,
    NILXWRITE_NOROOM = 1,
    NILXWRITE_PARTIAL = 2,
    NILXWRITE_RINGFULL = 3,
    NILXWRITE_BAD = 4,
    NILXWRITE_NOREADERS = 6,
};

class NILXStreamReader : public NetObject {
public:
    NILXStreamReader(NILXStream* stream, int terminal, NILXStreamReceiver* receiver, int position);
    virtual ~NILXStreamReader() = default;

    // Copies up to max bytes of the current node; false once the node is
    // finished (the reader has then advanced) or when there is none.
    bool Read(void* destination, int max, int* length);
    void Peek(void* destination, int max, int* length) const;
    bool Skip(int n);
    virtual void Advance();
    void Wake();
    void FindNext();

    bool HasNode() const { return m_node != nullptr; }
    int From() const { return m_node ? m_node->from : 0; }
    int To() const { return m_node ? m_node->to : 0; }
    int Type() const { return m_node ? m_node->type : 0; }
    int TotalLength() const { return m_node ? m_node->total : 0; }
    int Consumed() const { return m_consumed; }
    // Counts advances, so a caller can tell whether a receiver moved on itself.
    std::uint32_t Advances() const { return m_advances; }
    const std::uint8_t* Data() const { return m_node ? m_node->data : nullptr; }
    NILXStream* Stream() const { return m_stream; }
    int Terminal() const { return m_terminal; }
    int Position() const { return m_position; }

    NILXStreamReceiver* m_receiver;

protected:
    friend class NILXStream;
    NILXNode* m_node = nullptr;
    int m_consumed = 0;
    std::uint32_t m_advances = 0;
    NILXStream* m_stream;
    int m_terminal;
    int m_position; // ring index of the current node, or the next to look at
};

// A reader of one node made on the spot (the local notice of a lost terminal).
class NILXLocalNotice final : public NILXStreamReader {
public:
    NILXLocalNotice(int from, int type);
    void Advance() override { m_node = nullptr; }

private:
    NILXNode m_local{};
};

class NILXStreamWriter;

class NILXStream : public NetObject {
public:
    NILXStream(int index, int priority, NILXStreamBuffer* store, int queuesize, int maxreaders);
    ~NILXStream();

    int Write(int from, int to, int type, const void* data, int piece, int total,
              NILXPendingWrite* pending);
    NILXStreamReader* AddReader(int terminal, NILXStreamReceiver* receiver);
    void RemoveReader(NILXStreamReader* reader);
    NILXStreamWriter* CreateWriter(class NILXStreamManager* manager);
    // Releases the node at index for one reader; the index after it.
    int Release(int index);

    int Index() const { return m_index; }
    int Priority() const { return m_priority; }
    int Head() const { return m_head; }
    int RingSize() const { return m_size; }
    int Tail() const { return m_tail; }
    int Queued() const { return (m_head - m_tail + m_size) % m_size; }
    int ReaderCount() const { return m_readercount; }
    NILXNode* NodeAt(int i) { return &m_ring[i]; }
    int Next(int i) const { return (i + 1) % m_size; }
    NILXStreamBuffer* Store() const { return m_store; }
    NILXStreamWriter* Writer() const { return m_writer; }

private:
    void Sweep();

    int m_index, m_priority;
    NILXNode* m_ring = nullptr;
    int m_head = 0, m_tail = 0, m_size;
    NILXStreamBuffer* m_store;
    int m_readercount = 0;
    NILXStreamReader** m_readers = nullptr;
    int m_maxreaders;
    NILXStreamWriter* m_writer = nullptr;
    NILXPendingWrite* m_pending = nullptr;
};

class NILXStreamManager;

class NILXStreamWriter : public NetObject {
public:
    NILXStreamWriter(NILXStream* stream, NILXStreamManager* manager)
        : m_stream(stream), m_manager(manager) {}
    // From the local terminal (whatever index it has by then).
    int Write(int to, int type, const void* data, int length, NILXPendingWrite* pending = nullptr);
    int WritePiece(int to, int type, const void* data, int piece, int total,
                   NILXPendingWrite* pending = nullptr);
    NILXStream* Stream() const { return m_stream; }

private:
    NILXStream* m_stream;
    NILXStreamManager* m_manager;
};

// What a utility hands back for incoming data of one terminal.
struct NILXIncoming {
    int buffersize = 0; // 0: no copies
    int maxnode = 0;    // above NILX_MAXNODE: nodes up to this long, each in its own block
    int queuesize = 1;
    NILXStreamReceiver* receiver = nullptr;
};

// Decides, per terminal, whether and how incoming data of a slot is accepted.
class NILXUtility {
public:
    virtual ~NILXUtility() = default;
    virtual bool WantsDataFrom(int terminal, NILXIncoming* out) = 0;
    // True when the in-stream of that terminal is deleted on release.
    virtual bool ReleaseIncoming(int terminal) = 0;
    virtual bool IsOwned() const = 0;
};

class NILXSwitch;
class NILXExternalSwitch;
class NILXTerminalManagerNode;

class NILXStreamManager : public NetObject {
public:
    NILXStreamManager(NILXTerminalManagerNode* owner, int terminals, int slots, int local);
    ~NILXStreamManager();

    NILXStream* CreateStream(int slot, int priority, NILXStreamBuffer* store, int queuesize,
                             NILXUtility* utility);
    NILXStreamWriter* OpenStream(int slot, int priority, NILXStreamBuffer* store, int queuesize,
                                 NILXUtility* utility);
    void ReleaseStream(NILXStreamWriter* writer);
    void AddLocalSwitch(int local);
    void RemoveLocalSwitch();
    NILXExternalSwitch* AddExternalSwitch(NILConnection* connection, int terminal);
    void RemoveExternalSwitch(int terminal);

    int LocalIndex() const { return m_local; }
    bool IsServer() const { return m_local == 0; }
    int TerminalCount() const { return m_terminals; }
    int SlotCount() const { return m_slots; }
    NILXStream* StreamAt(int slot) const { return m_stream[slot]; }
    NILXUtility* UtilityAt(int slot) const { return m_utility[slot]; }
    NILXExternalSwitch* ExternalSwitch(int terminal) const { return m_switch[terminal]; }
    NILXTerminalManagerNode* Owner() const { return m_owner; }

private:
    void AttachSwitch(NILXExternalSwitch* added);
    void OfferStream(NILXExternalSwitch* to, int slot);

    NILXTerminalManagerNode* m_owner;
    int m_terminals, m_slots; // slots = S + 1
    int m_local;              // a client's index is 1 until the server gives one
    NILXExternalSwitch* m_switch[NILX_MAXTERMINALS] = {};
    NILXSwitch* m_localswitch = nullptr;
    NILXStream* m_stream[NILX_MAXSLOTS] = {};
    NILXUtility* m_utility[NILX_MAXSLOTS] = {};
};

// Forwards a stream's nodes to a local utility's receiver.
class NILXInternalSwitchReader final : public NILXStreamReceiver, public NetObject {
public:
    explicit NILXInternalSwitchReader(NILXStreamReceiver* receiver) : m_receiver(receiver) {}
    int OnData(NILXStreamReader* reader) override;

private:
    NILXStreamReceiver* m_receiver;
    int m_calls = 0;
};

class NILXSwitch : public NetObject {
public:
    NILXSwitch(NILXStreamManager* manager, int terminal, int readerterminal);
    virtual ~NILXSwitch();
    virtual NILXStream* OnLocalStream(NILXStream* stream, NILXUtility* utility, int slot);
    virtual void OnStreamReleased(NILXStream* stream, NILXUtility* utility, int slot);

    NILXStream* InStream(int slot) const { return m_in[slot]; }
    int Terminal() const { return m_terminal; }
    int ReaderTerminal() const { return m_readerterminal; }

protected:
    void DropIncoming(NILXUtility* utility, int slot);

    NILXStreamManager* m_manager;
    int m_terminal, m_readerterminal;
    NILXStream* m_in[NILX_MAXSLOTS] = {};
    NILXInternalSwitchReader* m_internal[NILX_MAXSLOTS] = {};
    NILXStreamReader* m_internalreader[NILX_MAXSLOTS] = {};
};

class NILXExternalSwitch final : public NILXSwitch,
                                 public NILConnectionSink,
                                 public NILXStreamReceiver {
public:
    static constexpr int kSendList = 100;
    static constexpr int kPacketMax = 256;

    NILXExternalSwitch(NILXStreamManager* manager, NILConnection* connection, int terminal,
                       int readerterminal);
    ~NILXExternalSwitch() override;
    NILXStream* OnLocalStream(NILXStream* stream, NILXUtility* utility, int slot) override;
    void OnStreamReleased(NILXStream* stream, NILXUtility* utility, int slot) override;

    int OnConnectionEvent(int code, const std::uint8_t* data, int length) override;
    int OnData(NILXStreamReader* reader) override;
    // 0 consumed or dropped, 1 kept (offered again), -1 protocol broken.
    int OnPacket(const std::uint8_t* packet, int length);
    void SendPending();
    bool SendOne(NILXStreamReader* reader);

    // Adds and removes this switch's relay reader on another switch's in-stream.
    void AddRelay(NILXExternalSwitch* source, int slot);
    void RemoveRelay(int source, int slot);
    // Drops the peer on the next idle pass (it stalled its streams).
    void Kick();
    bool IsBlocked() const { return m_blocked; }
    bool IsKicked() const { return m_kicked; }
    NILXStreamReader* OutReader(int slot) const { return m_out[slot]; }
    NILConnection* Connection() const { return m_connection; }

private:
    void RunIdle();
    void Schedule();
    void Forget(NILXStreamReader* reader);
    void LoseTerminal();

    NILConnection* m_connection;
    NILIdleTaskMember<NILXExternalSwitch, &NILXExternalSwitch::RunIdle> m_item;
    bool m_blocked = false, m_kicked = false;
    NILXStreamReader* m_list[kSendList] = {};
    int m_listcount = 0;
    NILXStreamReader* m_out[NILX_MAXSLOTS] = {};
    NILXStreamReader* m_relay[NILX_MAXTERMINALS][NILX_MAXSLOTS] = {};
};

// The utility of streams opened through it.
class NILXUtilBufferedStreamCreator final : public NILXUtility, public NetObject {
public:
    using NetObject::operator new;
    using NetObject::operator delete;
    static NILXStreamWriter* OpenStream(NILXStreamManager* manager, int slot, int priority,
                                        int buffersize, NILXStreamReceiver* receiver, int queuesize,
                                        int incomingsize);
    // A stream whose nodes may be up to maxnode bytes (above NILX_MAXNODE),
    // each stored in a block of its own size, here and from every terminal.
    static NILXStreamWriter* OpenLargeStream(NILXStreamManager* manager, int slot, int priority,
                                             int maxnode, NILXStreamReceiver* receiver,
                                             int queuesize, int incomingsize);
    bool WantsDataFrom(int terminal, NILXIncoming* out) override;
    bool ReleaseIncoming(int terminal) override;
    bool IsOwned() const override { return true; }

private:
    NILXStreamManager* m_manager = nullptr;
    int m_incoming = 1, m_buffersize = 0, m_maxnode = 0;
    NILXStreamReceiver* m_receiver = nullptr;
};

// Shared by the buffered streams and the control stream.
bool NILX_WantsDataFrom(NILXStreamManager* manager, int terminal, bool ownloopback);
NILXStreamBuffer* NILX_MakeIncomingStore(const NILXIncoming& incoming);

// Takes a node from a polling receiver: 0 consumed, anything else keeps it
// (it is offered again by the next poll).
class NILXUtilPollingHandler {
public:
    virtual int OnPoll(NILXStreamReader* reader) = 0;

protected:
    ~NILXUtilPollingHandler() = default;
};

// A receiver whose handler may keep a node; kept nodes are offered again from
// the cooperative tasks through the polling list. Its reader must outlive it
// while it is listed (release the stream after the receiver).
class NILXUtilPollingReceiver final : public NILXStreamReceiver, public NetObject {
public:
    explicit NILXUtilPollingReceiver(NILXUtilPollingHandler* handler) : m_handler(handler) {}
    ~NILXUtilPollingReceiver();
    int OnData(NILXStreamReader* reader) override;
    // Hands the reader's nodes to the handler until it keeps one; true once drained.
    bool Poll();
    bool IsListed() const { return m_listed; }

    NILXUtilPollingReceiver* m_newer = nullptr;
    NILXUtilPollingReceiver* m_older = nullptr;

private:
    NILXUtilPollingHandler* m_handler;
    NILXStreamReader* m_reader = nullptr;
    bool m_listed = false;
    friend class NILXUtilPollingReceiverList;
};

class NILXUtilPollingReceiverList : public NetObject {
public:
    // Registers the poll with the cooperative tasks at the given period.
    static NILXUtilPollingReceiverList* Create(int period);
    static void Destroy();
    static NILXUtilPollingReceiverList* Get();
    static std::int32_t Service(std::int32_t argument, std::int32_t lateness);

    void Append(NILXUtilPollingReceiver* receiver);
    void Remove(NILXUtilPollingReceiver* receiver);
    void Poll();
    int Count() const { return m_count; }

private:
    int m_count = 0;
    NILXUtilPollingReceiver* m_oldest = nullptr;
    NILXUtilPollingReceiver* m_newest = nullptr;
};
