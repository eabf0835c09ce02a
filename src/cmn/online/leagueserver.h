// The online league's two ends: the commissioner's server, which serves the
// league to the clients that joined its session, and a joined machine's
// client. The comm object creates and ends both on the pages' behalf. Least
// forms: the singletons and the client's requests as the pages make them;
// neither speaks the league messages yet.
#pragma once

#include "lib/net/netalloc.h"

#include <cstdint>

class NILXTerminalManagerNode;

class CZRVLeagueServer final {
public:
    static void* operator new(std::size_t size) noexcept {
        return NET_AllocCounted("CZRVLeagueServer", size);
    }
    static void operator delete(void* p) { NET_FreeCounted(p); }

    // False when the server exists or no session runs a server to serve on.
    static bool Create();
    static CZRVLeagueServer* Get();
    static void Destroy();

    NILXTerminalManagerNode* Manager() const { return m_manager; }

private:
    explicit CZRVLeagueServer(NILXTerminalManagerNode* manager) : m_manager(manager) {}
    NILXTerminalManagerNode* m_manager;
};

class CZRVLeagueClient final {
public:
    // Requests: 5 the results since the client's day, 10 the game list;
    // 21 none pending.
    enum : std::int32_t { kRequestResults = 5, kRequestGames = 10, kRequestNone = 21 };

    static void* operator new(std::size_t size) noexcept {
        return NET_AllocCounted("CZRVLeagueClient", size);
    }
    static void operator delete(void* p) { NET_FreeCounted(p); }

    // False when a client exists or no session has a terminal manager.
    static bool Create();
    static CZRVLeagueClient* Get();
    static void Destroy();

    // GetLeagueData: the whole league is fetched (state 3).
    void RequestLeagueData();
    // GetLeagueUpdate: nothing is asked once the season is over (phase 7).
    void RequestUpdate();
    // GetLeagueGameList.
    void RequestGameList();

    std::int32_t State() const { return m_state; }
    std::int32_t Request() const { return m_request; }
    std::int32_t Progress() const { return m_progress; }

private:
    explicit CZRVLeagueClient(NILXTerminalManagerNode* manager) : m_manager(manager) {}
    NILXTerminalManagerNode* m_manager;
    std::int32_t m_state = 0; // 0 idle, 1 updating, 3 fetching the league
    std::int32_t m_request = kRequestNone;
    std::int32_t m_progress = 0; // step inside the state
};
