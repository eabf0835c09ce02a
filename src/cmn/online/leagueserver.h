// The online league's two ends: the commissioner's server, which serves the
// league to the clients that joined its session (league messages on stream
// slot 2, leaguewire.h), and a joined machine's client. The comm object
// creates and ends both on the pages' behalf.
#pragma once

#include "cmn/league/leagueonlinedata.h"
#include "cmn/online/leaguewire.h"
#include "lib/net/netalloc.h"
#include "lib/net/nilterminal.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct EventNode;

// The commissioner's server. Each client terminal has a record; its
// messages are copied out of the stream as they arrive and handled on the
// synchronous task, in order: the join check (0), the results after the
// client's day (1; the whole league when there are none newer), the games of
// the day (3; a day with none left is simulated first, and the answer
// waits), the rosters (4), the team flags (5), the injured players (2), the
// free agents (6), the rules and tweaks (7), played games (8), check-out
// (9), check-in (10) and the whole league (12: its type, name and saved
// file). Replies wait in the record's outbox until the stream takes them.
// Every message is checked against its kind's form and the league's tables;
// what does not fit is dropped with nothing changed. A check-in and an
// upload are taken only from the user (name and address) who checked the
// team out; passwords are compared whole and never logged. Joins, leaves,
// check-outs, played games and check-ins are told in the session's chat.
class CZRVLeagueServer final : public NILXStreamReceiver, public NILXTerminalListener {
public:
    static constexpr int kRecords = 13;

    static void* operator new(std::size_t size) noexcept {
        return NET_AllocCounted("CZRVLeagueServer", size);
    }
    static void operator delete(void* p) { NET_FreeCounted(p); }

    // False when the server exists or no session runs a server to serve on.
    static bool Create();
    static CZRVLeagueServer* Get();
    static void Destroy();
    static std::int32_t Run(std::int32_t argument, std::int32_t lateness);

    // maxplayers: listening stops when this many clients besides the
    // commissioner's own are in.
    CZRVLeagueServer(NILXTerminalManagerNode* manager, int maxplayers);
    ~CZRVLeagueServer();
    CZRVLeagueServer(const CZRVLeagueServer&) = delete;
    CZRVLeagueServer& operator=(const CZRVLeagueServer&) = delete;

    void Update();
    int OnData(NILXStreamReader* reader) override;
    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override;

    NILXTerminalManagerNode* Manager() const { return m_manager; }
    bool IsActive(int terminal) const;
    // The teams checked out by the user of a terminal (its name and address,
    // so that a later connection of theirs holds them too), one bit per
    // league team index.
    std::uint32_t HeldTeams(int terminal) const;
    // Messages dropped as malformed or not allowed (tests, logs).
    int Dropped() const { return m_dropped; }

private:
    struct Record;

    void Handle(int t, int type, const std::uint8_t* data, int length);
    void Send(int t, int type, const void* data, int length);
    void SendPacked(int t, int type, const void* data, int length);
    void Flush(int t);
    void Drop(int t, int type, const char* why);
    void Notice(int text, int t, std::int32_t team = -1);
    void SendResults(int t, std::int32_t day);
    void SendLeague(int t);
    // False while the answer waits for a simulated day.
    bool SendGamesOfDay(int t);
    static void OnAppMessage(EventNode* node);
    void SendTeamFlags(int t);
    void SendRosters(int t);
    void SendFreeAgents(int t);
    void SendInjuries(int t);
    void SendRulesAndTweaks(int t);
    void ReceiveGames(int t, const std::uint8_t* data, int length);
    void FreeRecord(int t);
    bool Holds(int t, std::int32_t team) const;
    void SaveLeague(const char* why);

    struct Holder {
        bool known = false;
        char name[16] = {};
        std::uint32_t address = 0;
    };
    Holder m_holders[CLeagueCommissionerData::kTeams]; // by team: who checked it out while
                                                       // this server ran

    NILXTerminalManagerNode* m_manager;
    NILXStreamWriter* m_writer = nullptr;
    int m_maxplayers;
    Record* m_records = nullptr; // kRecords
    bool m_running = false;
    bool m_simulating = false; // a day of the league is being simulated
    int m_dropped = 0;
};

// A joined machine's client: joins the commissioner's league (0), uploads
// the games played here (8, at most 7 records to a message), fetches the
// day's games (3), the results since its day (1), the injured players (2),
// the rosters (4), the free agents (6), the rules and tweaks (7) and the
// team flags (5) and records them, each result on its own day (the days
// before it simulated), downloads and installs the whole league (12), and
// checks teams out (9) and in (10). Stepped by the synchronous task; every
// message from the server is checked against its kind's form before it is
// read. Named events reach the pages through the front-end host.
class CZRVLeagueClient final : public NILXStreamReceiver, public NILXTerminalListener {
public:
    // Requests: 5 an update (upload, games, results), 6 check-out, 7
    // check-in, 10 the game list; 21 none pending.
    enum : std::int32_t {
        kRequestResults = 5,
        kRequestCheckout = 6,
        kRequestCheckin = 7,
        kRequestGames = 10,
        kRequestNone = 21
    };

    static void* operator new(std::size_t size) noexcept {
        return NET_AllocCounted("CZRVLeagueClient", size);
    }
    static void operator delete(void* p) { NET_FreeCounted(p); }

    // False when a client exists or no session has a terminal manager.
    static bool Create();
    static CZRVLeagueClient* Get();
    static void Destroy();
    static std::int32_t Run(std::int32_t argument, std::int32_t lateness);

    explicit CZRVLeagueClient(NILXTerminalManagerNode* manager);
    ~CZRVLeagueClient();
    CZRVLeagueClient(const CZRVLeagueClient&) = delete;
    CZRVLeagueClient& operator=(const CZRVLeagueClient&) = delete;

    // GetLeagueData: the whole league is fetched (state 3).
    void RequestLeagueData();
    // GetLeagueUpdate: nothing is asked once the season is over (phase 7).
    void RequestUpdate();
    // GetLeagueGameList.
    void RequestGameList();
    // The league update object's check-out (8 characters, all sent) and check-in.
    void RequestCheckout(std::int32_t team, const char text[8]);
    void RequestCheckin(std::int32_t team);

    void Update();
    int OnData(NILXStreamReader* reader) override;
    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override;

    NILXTerminalManagerNode* Manager() const { return m_manager; }
    std::int32_t State() const { return m_state; }
    std::int32_t Request() const { return m_request; }
    std::int32_t Progress() const { return m_progress; }
    // A simulated day runs (the client catches up with the league's days).
    bool Waiting() const { return m_waiting; }
    int GameEntryCount() const { return int(m_entries.size()); }
    const LeagueGameEntry& GameEntry(int i) const { return m_entries[std::size_t(i)]; }
    // Server messages dropped as malformed (tests, logs).
    int Dropped() const { return m_dropped; }
    // The named events fired to the pages since the last call, oldest first
    // (a caller without pages follows the client by them).
    std::vector<std::string> TakeEvents() { return std::exchange(m_events, {}); }

private:
    void Step();
    void Enter(std::int32_t state);
    bool SendToServer(int type, const void* data, int length);
    void OnServerMessage(int type, const std::vector<std::uint8_t>& bytes);
    bool BuildUploads();
    void InstallLeague(const std::vector<std::uint8_t>& packed);
    bool SimulateNextDay();
    void SaveLeague();
    bool CatchUpToNextGame();
    void ApplyResult(std::size_t index);
    void ApplyTeamFlags();
    void ApplyRosters();
    void ApplyFreeAgents();
    void ApplyInjuries();
    void Fire(const char* name);
    void Ask(std::int32_t request);
    static void OnAppMessage(EventNode* node);

    NILXTerminalManagerNode* m_manager;
    NILXStreamWriter* m_writer = nullptr;
    bool m_sessionManager = false; // the session's own, which may go first
    LeagueMessageQueue m_inbox;
    std::int32_t m_state = 0; // 0 idle, 1 joining, 2 ready, 3 fetching the league, 20 ending
    std::int32_t m_request = kRequestNone;
    std::int32_t m_progress = 0; // an accepted send and each reply count one
    bool m_mismatch = false;
    bool m_running = false;
    int m_dropped = 0;
    std::int32_t m_day = 0; // the client's league day
    std::int32_t m_team = -1;
    char m_text[8] = {};
    std::vector<std::uint8_t> m_uploads;    // records still to send
    std::vector<std::uint8_t> m_results;    // unpacked summaries to record
    std::vector<std::uint8_t> m_rosters;    // unpacked roster records, by team
    std::vector<std::uint8_t> m_injuries;   // player, kind, end day: 12 bytes each
    std::vector<std::uint8_t> m_freeAgents; // player ids, 4 bytes each
    bool m_haveFreeAgents = false;
    std::vector<std::uint8_t> m_rules; // 137 bytes once received
    std::vector<std::uint8_t> m_flags; // 200 bytes once received
    std::vector<LeagueGameEntry> m_entries;
    std::vector<std::string> m_events;          // at most kEvents, the oldest dropped
    std::size_t m_nextResult = 0;               // the next received summary to record
    bool m_waiting = false;                     // a simulated day runs
    std::int32_t m_leagueType = 0;              // the server's, from 13
    char m_leagueName[LEAGUEWIRE_NAMEMAX] = {}; // from 14
};
