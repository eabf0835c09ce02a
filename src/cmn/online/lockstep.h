// The lockstep link of an online match played through a server: every
// machine simulates the whole match and only controller packets travel. Each
// machine's CLockstepInputPeer sends its local input to the host's
// COnlineLockstep, which builds one agreed packet per tick from the inputs of
// the terminals holding each controller slot, adds the commands, and sends
// the same packets to every machine; the peers play them at their due times.
//
// Peer input: a client's packet is expanded and checked before anything of
// it is used; it may carry input only for the slots its terminal holds and
// only commands a client may give (never 15-18, 23 or 24); a slot-change
// word always names the sending terminal.
//
// Input-peer kinds (set-up record byte 3500), one table for every module:
//   1  direct pair, this machine hosts          (a CRemoteInputPeer, not built)
//   2  direct pair, this machine joined         (a CRemoteInputPeer, not built)
//   3  lockstep, a client of the host's server  (CLockstepInputPeer)
//   4  lockstep, the host's own client          (CLockstepInputPeer; the host
//      also runs COnlineLockstep)
// The host's own client keeps 1 and 4; every other terminal turns 1 into 2
// and 4 into 3 when the final record arrives.
#pragma once

#include "cmn/online/inputpeer.h"
#include "cmn/online/lockpacket.h"
#include "cmn/online/syncring.h"
#include "cmn/online/zrvcomm.h"
#include "lib/net/nilterminal.h"

#include <atomic>
#include <cstdint>

// The link's three streams on a terminal manager: 6 (opened, nothing is
// written to it), 7 control messages, 8 packets; queue lengths as given.
struct LockstepStreams {
    NILXStreamManager* manager = nullptr;
    NILXStreamWriter* idle = nullptr;
    NILXStreamWriter* control = nullptr;
    NILXStreamWriter* packets = nullptr;
    void Open(NILXStreamManager* streams, NILXStreamReceiver* controlreceiver,
              NILXStreamReceiver* packetreceiver, int idlequeue, int packetqueue);
    void Close();
};

// What the link asks of the match; the default reads the program's.
class LockstepMatch {
public:
    virtual ~LockstepMatch() = default;
    virtual std::int32_t SimTime();
    virtual bool PauseRequested();
    virtual bool PendingPause();
    // A pause seen before the start is asked for again once the match runs.
    virtual void RequestPause();
};
LockstepMatch& LOCKSTEP_Match();
void LOCKSTEP_SetMatch(LockstepMatch* match); // null restores the default

// Where a peer's local packet comes from; the default is the in-game input.
class LockstepLocalInput {
public:
    virtual ~LockstepLocalInput() = default;
    // The full input part at 0 and the next waiting command chain at 104
    // (left waiting); the packet's length.
    virtual int Build(std::uint8_t* packet);
    // The chain built in last went out.
    virtual void Consume();
};

// A terminal's slot-change word (4 bytes) applied to the slot table in that
// terminal's name, whatever the word says; when it changed anything, command
// 18 with the change record goes into the queue.
void LOCKSTEP_SlotChange(OnlineSlotTable* slots, const std::uint8_t* data, int length, int terminal,
                         CCommandQueue* queue);

// Between two machines, how long the link waits for a silent one (ms, from
// its last packet) before the match ends: the server waits for a contributor
// silent for three seconds, never plays on without it.
constexpr std::uint32_t LOCKSTEP_SILENCELIMIT = 30000;
// A client waits this long for the first packet (ms from its start).
constexpr std::uint32_t LOCKSTEP_STARTLIMIT = 60000;

class COnlineLockstep final : public NILXStreamReceiver, public NILXTerminalListener {
public:
    enum State { kWaiting = 0, kRunning = 1, kDisconnected = 2 };
    // Flags per terminal.
    enum : std::uint8_t { kReady = 1, kVote15 = 2, kVoteResync = 4, kVote17 = 8 };

    // The host's server for the session's chat users; false when one exists.
    static bool Create(bool fewerthan3, std::uint8_t* record);
    static COnlineLockstep* Get();
    static void Destroy();
    static std::int32_t PollTask(std::int32_t argument, std::int32_t lateness);
    static std::int32_t PassTask(std::int32_t argument, std::int32_t lateness);

    COnlineLockstep(bool fewerthan3, std::uint8_t* record, NILXTerminalManagerNode* server,
                    const int* terminals, int count);
    ~COnlineLockstep() override;

    // Main thread, every 6 ticks: start, votes, the desync check, releases.
    void Poll();
    // The worker's pass (every 33 ms): build one agreed packet and send.
    void Pass();
    int OnData(NILXStreamReader* reader) override;
    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override;

    int GetState() const { return m_state; }
    int SendInterval() const { return m_interval; }
    int SyncStatus() const { return m_sync; }
    // The control message that ended the match (LOCKMSG_OUTOFSTEP or
    // LOCKMSG_SILENT; -1 while it goes on) and its value.
    int Fault(std::uint32_t* value) const;
    OnlineSlotTable& SlotTable() { return m_slots; }

private:
    struct Terminal {
        int number = -1;
        std::uint8_t flags = 0;
        bool release = false;
        int builds = 0;
        std::uint8_t latest[208] = {};
        std::uint8_t base[104] = {};
        LockstepSendStats stats;
        std::uint32_t heard = 0; // NIL time of its last packet
        bool told = false;       // the fault reached it
    };
    int Find(int terminal) const;
    // A listed terminal whose link has gone.
    bool Lost(int terminal) const;
    int Build(std::uint8_t* out);
    void OnControl(int i, int type, const std::uint8_t* data, int length);
    int OnPacket(int i, const std::uint8_t* data, int length);
    void Release(int terminal);
    bool PostTime();
    // The match cannot go on: nothing more is built, every client is told.
    void Fail(int message, std::uint32_t value);
    void TellFault();

    std::uint8_t* m_record;
    NILXTerminalManagerNode* m_server;
    int m_state = kWaiting;
    bool m_fewer;
    Terminal m_terms[14];
    int m_list[14];
    int m_count;
    CCommandQueue m_commands{832};
    CUpdateQueue m_updates;
    std::uint8_t m_lastagreed[104] = {};
    std::uint8_t m_lastinput[104] = {};
    int m_interval = 1, m_pass = 0;
    bool m_pauseseen = false, m_force = true;
    std::uint8_t m_tick = 0;
    int m_sync = 1;
    int m_releases[14];
    int m_releasecount = 0;
    OnlineSlotTable m_slots{};
    int m_fault = -1;
    std::uint32_t m_faultvalue = 0;
    LockstepStreams m_link;
    // Taken after the network layer's lock, which the stream callbacks hold.
    CritSec m_lock;
};

class CLockstepInputPeer final : public CInputPeer, public NILXStreamReceiver {
public:
    enum State { kCreated = 0, kRunning = 1, kLocal = 2 };

    // input and ring: null takes the program's in-game input and sync ring.
    CLockstepInputPeer(NILXTerminalManagerNode* manager, LockstepLocalInput* input,
                       CInputSyncRing* ring);
    ~CLockstepInputPeer() override;

    void Start() override;
    void ResetLocalSync() override;
    void GoLocal() override { m_state = kLocal; }
    // The worker's pass (every 33 ms); the task runs the program's peer.
    void Pass();
    static std::int32_t PassTask(std::int32_t argument, std::int32_t lateness);
    int OnData(NILXStreamReader* reader) override;
    // The first agreed packet due by now (ms) into out; false when none is.
    bool NextPacket(std::uint8_t* out, std::uint32_t now);
    std::uint32_t DueTime() const { return m_takendue; }
    int GetState() const { return m_state; }
    int SendInterval() const { return m_interval; }
    int Queued() { return m_agreed.Count(0); }
    // Why the match cannot go on (null while it can): the server said so, or
    // it has sent nothing for LOCKSTEP_SILENCELIMIT ms by now (ms).
    const char* Fault(std::uint32_t now);

private:
    void Queue(const std::uint8_t* packet, std::uint32_t due);
    bool Silent(std::uint32_t now) const;

    LockstepLocalInput* m_input;
    CInputSyncRing* m_ring;
    bool m_ownring = false;
    CUpdateQueue m_agreed{16, 1};
    int m_state = kCreated;
    bool m_force = true;
    int m_interval = 1, m_pass = 0;
    bool m_paused = false;
    std::uint32_t m_lastdue = 0, m_takendue = 0;
    std::int32_t m_drift = 0;
    std::uint8_t m_tick = 0;
    std::uint8_t m_sentbase[104] = {};
    std::uint8_t m_receivebase[104] = {};
    LockstepSendStats m_stats;
    LockstepStreams m_link;
    // The packet stream's reader, and whether a packet waits in it for
    // room: it is delivered again as room frees, since a sender that has
    // finished writes nothing more that would wake it.
    NILXStreamReader* m_reader = nullptr;
    bool m_waiting = false;
    std::uint32_t m_deliveries = 0;
    // The NIL time of the server's last message, and the fault it reported.
    std::atomic<std::uint32_t> m_heard{0};
    std::uint32_t m_started = 0;
    std::atomic<int> m_fault{-1};
    std::atomic<std::uint32_t> m_faultvalue{0};
    char m_faulttext[96] = {};
};
