// The host's end of the online set-up exchange: the master copy of the match
// set-up record, a record per terminal, the changes that terminals ask for
// and the notices that tell every terminal, each side's team fetched from the
// terminal that owns it, the start once every terminal holding a controller
// slot is ready, and the final transfer of the record.
//
// Every request comes from a peer: the host acts for the sending terminal
// (never a payload value), range-checks every change, accepts a team block
// only from the terminal it asked for that side, and drops what does not fit.
#pragma once

#include "cmn/online/customfiles.h"
#include "cmn/online/setupwire.h"
#include "lib/net/nilterminal.h"

#include <cstdint>

struct GameData;

class COnlineGameData final : public NILXStreamReceiver, public NILXTerminalListener {
public:
    // Phases: 0 gathering, 1 start requested, 2 starting, 3 executing,
    // 4 tampering reported, 5 abort.
    static constexpr int kTerminals = 14;

    // False when one exists or no session runs a server.
    static bool Create(int role, GameData* record);
    static COnlineGameData* Get();
    static void Destroy();
    static std::int32_t Poll(std::int32_t argument, std::int32_t lateness);
    static std::int32_t PingAll(std::int32_t argument, std::int32_t lateness);

    // minplayers: the players must be more; maxplayers: listening stops when
    // this many clients besides the host's own are in.
    COnlineGameData(GameData* record, NILXTerminalManagerNode* server, int minplayers,
                    int maxplayers, int peerkind);
    ~COnlineGameData() override;

    void Update();
    int OnData(NILXStreamReader* reader) override { return OnStreamData(reader); }
    int OnStreamData(NILXStreamReader* reader);
    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override;

    // The master record's side as a block of that owner (file ids 0).
    void MakeTeamBlock(int side, int owner, OnlineTeamBlock* block) const;

    // The cache the host keeps teams' custom files in; null: the program's.
    void SetFileCache(CCustomFileCache* cache) { m_cache = cache; }
    // File bundles the host still awaits from team owners.
    int PendingBundles() const { return m_pendingbundles; }

    int Phase() const { return m_phase; }
    int TerminalState(int t) const { return t >= 0 && t < kTerminals ? m_terms[t].state : 0; }
    int TerminalCount() const { return m_terminalcount; }
    int SuspectTerminal() const { return m_suspect; }
    const std::uint8_t* Record() const { return m_record; }

private:
    struct Terminal {
        int state = 0, step = 0, savedstate = 0, savedstep = 0;
        bool active = false, startack = false;
        SetupInbox requests;
        SetupInbox notices;            // notices not yet written
        std::uint8_t* reply = nullptr; // pending reply
        int replytype = SETUPREPLY_IDLE, replylength = 0;
        bool replypending = false;
    };

    void SetTerminalState(int t, int state);
    bool SendReply(int raw, int t, const void* data, int length);
    bool SendRecord(int t);
    void SendTo(int t, const void* data, int length, int type);
    void Broadcast(const void* data, int length, int type);
    void FlushNotices(int t);
    bool HandleRequest(int t, const SetupInbox::Message& request);
    void ApplyChange(int t, const OnlineSetupChange& change);
    void BroadcastTeam(int side, int to = -1);
    bool TakeTeam(int t, int side, const SetupInbox::Message& m);
    void TakeBundle(int t, int side, const SetupInbox::Message& m);
    bool AnswerNeedList(int t, int side, const SetupInbox::Message& m);
    void StopAwaiting(int side);
    void StepPhase(int active, int gathering, int waiting);
    void DropTerminal(int t);
    bool ServerAlive();

    int m_phase = 0;
    Terminal m_terms[kTerminals];
    std::uint8_t* m_record;
    int m_terminalcount = 0;
    bool m_lockstepmade = false;
    bool m_busy = false;
    OnlineTeamBlock* m_blocks = nullptr; // home, away
    int m_asked[2] = {-1, -1};           // terminal asked to supply each side
    std::uint8_t m_controls[GAMESETUP_CONTROLSSIZE] = {};
    NILXTerminalManagerNode* m_server;
    NILXStreamWriter* m_stream2 = nullptr;
    NILXStreamWriter* m_stream3 = nullptr;
    int m_suspect = -1;
    int m_minplayers, m_maxplayers;
    int m_pendingbundles = 0;
    bool m_awaiting[2] = {}; // a side's bundle is awaited from its owner
    CCustomFileCache* m_cache = nullptr;
};
