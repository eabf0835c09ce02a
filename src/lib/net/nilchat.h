// Two small stream utilities on a terminal manager: the chat, which sends
// NUL-terminated lines and keeps a ring of the lines it received, and the
// synchronisers, a rendezvous where every participant reports ready and the
// server tells everyone to go once all are.
#pragma once

#include "lib/net/nilterminal.h"

#include <cstdint>

struct NILXUtilChatMessage {
    char* line;        // line size + 1 bytes, always NUL-terminated
    std::int32_t from; // the sender's terminal index
    std::int32_t type; // 0 a user's line, 2 a notice of the program
};

class NILXUtilChat : public NetObject, public NILXStreamReceiver {
public:
    NILXUtilChat(NILXStreamManager* manager, int slot, int priority, int linesize, int history);
    virtual ~NILXUtilChat();

    int OnData(NILXStreamReader* reader) override;
    bool SendText(int to, const char* text, int type);
    int LineCount() const { return m_kept; }
    // The i-th kept line from the oldest; null outside the kept lines.
    const NILXUtilChatMessage* GetLine(int i) const;

protected:
    // Fills the next entry with up to a line of the current node.
    void ReadLine(NILXStreamReader* reader);

    NILXStreamManager* m_manager;
    NILXStreamWriter* m_writer = nullptr;
    int m_kept = 0;
    int m_linesize;
    int m_history;
    NILXUtilChatMessage* m_ring = nullptr;
    int m_next = 0;
};

// The session's chat: counts the lines the pages have not shown yet.
class ZRVSessionChat final : public NILXUtilChat {
public:
    using NILXUtilChat::NILXUtilChat;
    int OnData(NILXStreamReader* reader) override;
    // The oldest unread line, or false when none is left.
    bool NextUnread(const NILXUtilChatMessage** out);
    void ClearUnread() { m_unread = 0; }
    int Unread() const { return m_unread; }

private:
    int m_unread = 0;
};

// Synchroniser message types.
enum : int {
    NILXSYNC_READY = 0,
    NILXSYNC_UNREADY = 1,
    NILXSYNC_WITHDRAWN = 2,
    NILXSYNC_GO = 3,
};

class NILXSyncAnswer {
public:
    virtual void OnSyncAnswer(int type) = 0;

protected:
    ~NILXSyncAnswer() = default;
};

class NILXUtilSyncClient : public NetObject, public NILXStreamReceiver {
public:
    enum Request { kNone = 0, kPending = 1, kWithdrawn = 2 };

    NILXUtilSyncClient(NILXStreamManager* manager, int slot, int priority);
    virtual ~NILXUtilSyncClient();

    int OnData(NILXStreamReader* reader) override;
    // While a request exists, its state (1 or 2); else the write's result.
    int RequestSync(NILXSyncAnswer* answer);
    // The owner withdraws its pending request.
    int Withdraw();
    int GetRequestState() const { return m_request; }

protected:
    void Answer(int type);

    int m_request = kNone;
    NILXSyncAnswer* m_answer = nullptr;
    NILXStreamManager* m_manager;
    NILXStreamWriter* m_writer = nullptr;
};

class NILXUtilSyncServer final : public NILXUtilSyncClient, public NILXTerminalListener {
public:
    NILXUtilSyncServer(NILXStreamManager* manager, int slot, int priority, bool participates);
    ~NILXUtilSyncServer() override;

    int OnData(NILXStreamReader* reader) override;
    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override;
    // 0 or less: the terminal manager's connected count.
    void SetExpected(int count) { m_expected = count; }
    int ReadyCount() const { return m_ready; }

    void MarkReady(int terminal);
    void UnmarkReady(int terminal);
    bool IsReady(int terminal) const;
    bool AllReady() const;
    void SendGo();

private:
    int Expected() const;

    bool m_participates;
    int m_ready = 0;
    std::uint32_t m_mask = 0;
    int m_expected = 0;
};
