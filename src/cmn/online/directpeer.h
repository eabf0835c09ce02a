// The direct arrangement of an online match (input-peer kinds 1 and 2):
// exactly two machines, each sending its own packets to the other; both merge
// the two streams into the same agreed stream, tick by tick, paced by a tick
// clock. The host's side (kind 1) also compares the sync samples and decides
// the votes.
#pragma once

#include "cmn/online/inputpeer.h"
#include "cmn/online/lockpacket.h"
#include "cmn/online/lockstep.h"
#include "cmn/online/syncring.h"
#include "lib/net/nilterminal.h"

#include <cstdint>

// Ticks at 30 per second on the caller's millisecond clock: produced by the
// clock (and by lag correction), delivered to the tick callback, used by the
// frame loop (an agreed packet taken or a tick skipped).
class CNetTickClock {
public:
    class Callback {
    public:
        virtual void OnTicks(int count) = 0;

    protected:
        ~Callback() = default;
    };

    CNetTickClock(Callback* callback, std::uint32_t nowms);
    // The clock's work: a tick for every whole period since the last one.
    void Advance(std::uint32_t nowms);
    // Hands the ticks produced since the last call to the callback at once.
    void RunNewTicks();
    int TicksToRun();
    bool PopAgreed(std::uint8_t* out);
    bool PushAgreed(const std::uint8_t* packet);
    bool AgreedFull() { return !m_agreed.HasRoom(1); }
    int Agreed() { return m_agreed.Count(0); }
    void SkipTick() { ++m_used; }
    void AddTicks(int n) { m_produced += n; }
    void ResetQueues();
    // The frame's render time in ms: the last tick's time less the ticks
    // produced but not used beyond the usual lag.
    std::int32_t RenderTime();
    std::int32_t Delivered() const { return m_delivered; }
    std::int32_t LagAverage() const { return m_average; }

private:
    Callback* m_callback;
    std::uint64_t m_due3; // next due time in thirds of a millisecond
    std::int32_t m_produced = 0, m_delivered = 0, m_used = 0;
    CUpdateQueue m_agreed{30, 1};
    std::int32_t m_history[30] = {};
    int m_index = 0, m_samples = 0;
    bool m_full = false;
    std::int32_t m_sum = 0, m_average = 0;
    std::uint32_t m_lasttick = 0;
};

class CRemoteInputPeer final : public CInputPeer,
                               public NILXStreamReceiver,
                               public NILXTerminalListener,
                               public CNetTickClock::Callback {
public:
    enum State { kCreated = 0, kStarted = 1, kRunning = 2, kLocal = 3 };

    // hosting: this machine is the host (terminal 0 of the server manager);
    // other: the other machine's terminal. input and ring: null takes the
    // program's.
    CRemoteInputPeer(NILXTerminalManagerNode* manager, bool hosting, int other,
                     LockstepLocalInput* input, CInputSyncRing* ring);
    ~CRemoteInputPeer() override;

    void Start() override;
    void ResetLocalSync() override;
    void GoLocal() override { m_state = kLocal; }
    // The clock's ticks (the frame loop's NetTimerUpdate runs the clock).
    void OnTicks(int count) override;
    void Tick();
    int OnData(NILXStreamReader* reader) override;
    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override;

    CNetTickClock* Clock() const { return m_clock; }
    int GetState() const { return m_state; }
    int SendInterval() const { return m_interval; }
    int SyncStatus() const { return m_sync; }

private:
    void Send(std::uint8_t* local, int length);
    void Merge();
    void Requests();
    void HostChecks();
    void BeginGame();
    void Apply(int type, const std::uint8_t* data, int length, int side);
    bool PostTime();

    NILXTerminalManagerNode* m_manager;
    bool m_hosting;
    int m_other, m_own;
    int m_terms[2];
    LockstepLocalInput* m_input;
    CInputSyncRing* m_ring;
    bool m_ownring = false;
    int m_state = kCreated;
    int m_interval = 1, m_nextinterval = 1, m_count = 0;
    std::uint8_t m_tick = 0;
    int m_accumulated = 0;
    bool m_force = true, m_paused = false, m_pauseseen = false;
    int m_merges = 0;
    CUpdateQueue m_local{20, 1}, m_remote{20, 1};
    CCommandQueue m_commands{832};
    CCommandQueue m_posted{832}; // the host's own commands, sent in its packets
    std::uint8_t m_postbuf[LOCKSTEP_COMMANDROOM] = {};
    int m_postlength = 0;
    std::uint8_t m_sentbase[104] = {}, m_receivebase[104] = {};
    std::uint8_t m_votes[2] = {}; // own, other: 2 vote 15, 4 resync, 8 vote 17
    int m_sync = 1;
    int m_lastlocallag = -1, m_lastremotelag = -1;
    LockstepSendStats m_stats;
    OnlineSlotTable m_slots{};
    CNetTickClock* m_clock = nullptr;
    LockstepStreams m_link;
};
