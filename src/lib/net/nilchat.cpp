/*
 * Sends and keeps text lines, and runs a ready/go rendezvous, both over buffered streams of a
 * stream manager. Objects write through m_writer and receive nodes in OnData, which can run inside
 * a write. Received lines fill a ring that overwrites its oldest entry, and the session's chat
 * counts unread lines over that same ring. For the rendezvous the server keeps a ready bit per
 * terminal and broadcasts the go, after which each client calls back whoever asked and can ask
 * again.
 */
#include "lib/net/nilchat.h"

#include "lib/platform/core/print.h"

#include <algorithm>
#include <cstring>

NILXUtilChat::NILXUtilChat(NILXStreamManager* manager, int slot, int priority, int linesize,
                           int history)
    : m_manager(manager), m_linesize(linesize), m_history(history) {
    if (!manager || linesize <= 0)
        DEBUG_fatal("NILXUtilChat - no stream manager");
    if (history > 0) {
        m_ring = static_cast<NILXUtilChatMessage*>(
            NET_AllocCounted("NILXUtilChat", sizeof(NILXUtilChatMessage) * std::size_t(history)));
        for (int i = 0; i < history; ++i)
            m_ring[i].line =
                static_cast<char*>(NET_AllocCounted("NILChatMessage", std::size_t(linesize) + 1));
        m_writer = NILXUtilBufferedStreamCreator::OpenStream(manager, slot, priority, linesize,
                                                             this, 8, 1);
    } else {
        m_writer = NILXUtilBufferedStreamCreator::OpenStream(manager, slot, priority, linesize,
                                                             nullptr, 8, 8);
    }
}

NILXUtilChat::~NILXUtilChat() {
    m_manager->ReleaseStream(m_writer);
    for (int i = 0; i < m_history; ++i)
        NET_FreeCounted(m_ring[i].line);
    NET_FreeCounted(m_ring);
}

bool NILXUtilChat::SendText(int to, const char* text, int type) {
    if (!text)
        return false;
    // The terminator is sent too, so a linesize of 80 takes at most 79 characters; the stream's
    // store refuses a longer line and the result is false.
    int length = int(std::strlen(text)) + 1;
    return m_writer->Write(to, type, text, length) == NILXWRITE_DONE;
}

const NILXUtilChatMessage* NILXUtilChat::GetLine(int i) const {
    if (i < 0 || i >= m_kept)
        return nullptr;
    // Adding m_history keeps the sum from going negative: with history 4, 4 kept and next 1, the
    // oldest line is (1 - 4 + 0 + 4) % 4 = 1.
    return &m_ring[(m_next - m_kept + i + m_history) % m_history];
}

void NILXUtilChat::ReadLine(NILXStreamReader* reader) {
    NILXUtilChatMessage& entry = m_ring[m_next];
    // Taken before Read, which moves on to the next node once this one is drained. The rest of a
    // node longer than linesize becomes a further entry in the caller's loop.
    entry.from = reader->From();
    entry.type = reader->Type();
    int n = 0;
    reader->Read(entry.line, m_linesize, &n);
    entry.line[n] = 0;
    m_kept = std::min(m_kept + 1, m_history);
    m_next = (m_next + 1) % m_history;
}

int NILXUtilChat::OnData(NILXStreamReader* reader) {
    while (m_history > 0 && reader->HasNode())
        ReadLine(reader);
    return 0;
}

int ZRVSessionChat::OnData(NILXStreamReader* reader) {
    while (m_history > 0 && reader->HasNode()) {
        m_unread = std::min(m_unread + 1, m_history);
        ReadLine(reader);
    }
    return 0;
}

bool ZRVSessionChat::NextUnread(const NILXUtilChatMessage** out) {
    // With history 8, next 2 and 3 unread, the entry is (2 - 3 + 8) % 8 = 7, then 0 and 1. The
    // pointer is good until that entry is overwritten.
    if (m_unread < 1 || m_history <= 0)
        return false;
    *out = &m_ring[(m_next - m_unread + m_history) % m_history];
    --m_unread;
    return true;
}

NILXUtilSyncClient::NILXUtilSyncClient(NILXStreamManager* manager, int slot, int priority)
    : m_manager(manager) {
    if (!manager)
        DEBUG_fatal("NILXUtilSyncClient - no stream manager");
    m_writer = NILXUtilBufferedStreamCreator::OpenStream(manager, slot, priority, 0, this, 4, 4);
}

NILXUtilSyncClient::~NILXUtilSyncClient() {
    m_manager->ReleaseStream(m_writer);
}

int NILXUtilSyncClient::RequestSync(NILXSyncAnswer* answer) {
    if (m_request != kNone)
        return m_request;
    // Record the request before writing: on the server the ready is delivered inside Write, and if
    // it completes the set, the go can be answered there too.
    m_answer = answer;
    m_request = kPending;
    return m_writer->Write(0, NILXSYNC_READY, nullptr, 0);
}

int NILXUtilSyncClient::Withdraw() {
    // Needs a pending request, because the state leaves kWithdrawn only through Answer. If the go
    // was already sent, the server ignores this message and the go is the answer.
    m_request = kWithdrawn;
    return m_writer->Write(0, NILXSYNC_UNREADY, nullptr, 0);
}

void NILXUtilSyncClient::Answer(int type) {
    NILXSyncAnswer* answer = m_answer;
    // Clear both before the callback, so that OnSyncAnswer can start a new request with
    // RequestSync.
    m_answer = nullptr;
    m_request = kNone;
    if (answer)
        answer->OnSyncAnswer(type);
}

int NILXUtilSyncClient::OnData(NILXStreamReader* reader) {
    // Only the server answers; a client's message relayed to all answers nothing.
    int type = reader->Type();
    if (reader->From() == 0 && (type == NILXSYNC_WITHDRAWN || type == NILXSYNC_GO) && m_answer)
        Answer(type);
    return 0;
}

NILXUtilSyncServer::NILXUtilSyncServer(NILXStreamManager* manager, int slot, int priority,
                                       bool participates)
    : NILXUtilSyncClient(manager, slot, priority), m_participates(participates) {
    manager->Owner()->AddListener(this);
}

NILXUtilSyncServer::~NILXUtilSyncServer() {
    m_manager->Owner()->RemoveListener(this);
}

bool NILXUtilSyncServer::IsReady(int terminal) const {
    return terminal >= 0 && terminal < 32 && (m_mask >> terminal & 1) != 0;
}

void NILXUtilSyncServer::MarkReady(int terminal) {
    if (terminal < 0 || terminal >= 32 || IsReady(terminal))
        return;
    m_mask |= 1u << terminal;
    ++m_ready;
}

void NILXUtilSyncServer::UnmarkReady(int terminal) {
    if (!IsReady(terminal))
        return;
    m_mask &= ~(1u << terminal);
    --m_ready;
}

int NILXUtilSyncServer::Expected() const {
    return m_expected > 0 ? m_expected : m_manager->Owner()->ConnectedCount();
}

bool NILXUtilSyncServer::AllReady() const {
    int expected = Expected();
    if (m_participates)
        return m_ready == expected;
    // The expected count includes the server, which reports no ready here: with 4 expected, 3
    // ready clients are enough. The test for 0 keeps a server on its own from sending the go.
    return m_ready != 0 && expected == m_ready + 1;
}

void NILXUtilSyncServer::SendGo() {
    m_writer->Write(NILX_ALL, NILXSYNC_GO, nullptr, 0);
    m_ready = 0;
    m_mask = 0;
}

int NILXUtilSyncServer::OnData(NILXStreamReader* reader) {
    int from = reader->From();
    switch (reader->Type()) {
    case NILXSYNC_READY:
        if (!m_participates && from == 0)
            break;
        if (IsReady(from)) {
            // A peer's repeated ready is dropped.
            PRINT(PRINT_CONNECTION, "Why is this client synching again\n");
            break;
        }
        MarkReady(from);
        if (AllReady())
            SendGo();
        break;
    case NILXSYNC_UNREADY:
        if (IsReady(from)) {
            UnmarkReady(from);
            m_writer->Write(NILX_ALL, NILXSYNC_WITHDRAWN, nullptr, 0);
        }
        break;
    default:
        if (from == 0 && m_answer)
            Answer(reader->Type());
        break;
    }
    return 0;
}

void NILXUtilSyncServer::OnTerminalEvent(int event, const NILXTerminalInfo& info) {
    if (event != NILXTERM_LOST)
        return;
    UnmarkReady(info.index);
    // The lost terminal may have been the last one not ready, and no further ready message need
    // come, so the check is repeated here.
    int expected = Expected();
    if (!m_participates) {
        if (m_ready == 0)
            return;
        expected -= 1;
    }
    if (expected == m_ready)
        SendGo();
}
