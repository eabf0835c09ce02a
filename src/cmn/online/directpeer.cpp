/*
 * Keeps two directly linked machines in lockstep by giving both the same merged input packets.
 * CNetTickClock turns time into ticks and holds agreed packets until they are popped; its ticks
 * drive CRemoteInputPeer, which builds and sends local input, queues what OnData receives and
 * pairs the two queues in Merge. Before the game begins the peer feeds local input alone: the
 * client reports ready, the host answers with a start message, and both call BeginGame. The host
 * also compares sync samples, counts votes and posts the resulting commands, which travel inside
 * its own packets.
 */
#include "cmn/online/directpeer.h"

#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Clears the side bits of the messages a client may not give.
void FilterChain(std::uint8_t* chain, int length) {
    for (int at = 0; at < length; at += chain[at])
        if (!LOCKSTEP_IsClientCommand(chain[at + 2]))
            chain[at + 1] &= std::uint8_t(~3);
}

// Bits of m_votes, which has one byte per machine; HostChecks acts on a bit once both bytes carry
// it.
enum : std::uint8_t { kVote15 = 2, kVoteResync = 4, kVote17 = 8 };

} // namespace

// The clock.

CNetTickClock::CNetTickClock(Callback* callback, std::uint32_t nowms)
    : m_callback(callback), m_due3(std::uint64_t(nowms) * 3 + 100), m_lasttick(nowms) {}

// Times are kept in thirds of a millisecond, so a tick is exactly 100 units and 30 ticks make one
// second without drift. From 1000 ms the first tick is due at 3100: 1033 ms gives 3099 and no
// tick, 1034 ms gives 3102 and one.
void CNetTickClock::Advance(std::uint32_t nowms) {
    const std::uint64_t now3 = std::uint64_t(nowms) * 3;
    while (now3 >= m_due3) {
        ++m_produced;
        m_due3 += 100;
    }
    m_lasttick = std::uint32_t((m_due3 - 100) / 3);
}

void CNetTickClock::RunNewTicks() {
    int n = m_produced - m_delivered;
    if (n <= 0)
        return;
    m_delivered += n;
    m_callback->OnTicks(n);
}

// Works off a backlog gradually: 1 or 2 queued packets give 1 tick, 3 or 4 give 2, 5 or 6 give 3,
// and 7 or more give 4.
int CNetTickClock::TicksToRun() {
    int q = m_agreed.Count(0);
    if (q <= 1)
        return q;
    return std::min((q + 1) / 2, 4);
}

bool CNetTickClock::PopAgreed(std::uint8_t* out) {
    int length = 0;
    const std::uint8_t* p = m_agreed.Peek(0, &length, nullptr);
    if (!p)
        return false;
    std::memcpy(out, p, CTRL_PACKETSIZE);
    m_agreed.Advance(0);
    ++m_used;
    return true;
}

bool CNetTickClock::PushAgreed(const std::uint8_t* packet) {
    return m_agreed.Push(packet, CTRL_PACKETSIZE, 0);
}

// Dropped packets are counted as used; otherwise produced minus used would keep them as a lasting
// delay in RenderTime.
void CNetTickClock::ResetQueues() {
    m_used += m_agreed.Count(0);
    m_agreed.Reset();
}

// Averages the delivered but unused ticks over the last 30 calls and subtracts only the excess
// above that average. With 100 produced, 96 used and an average of 3, the result is one tick, 33
// ms, before the last tick. The average is first computed on the 15th call; until then the old
// value serves.
std::int32_t CNetTickClock::RenderTime() {
    std::int32_t sample = (m_delivered - m_used) % 15;
    if (m_full)
        m_sum -= m_history[m_index];
    m_history[m_index] = sample;
    m_sum += sample;
    m_index = (m_index + 1) % 30;
    ++m_samples;
    if (m_samples >= 30)
        m_full = true;
    if (m_full)
        m_average = m_sum / 30;
    else if (m_samples >= 15)
        m_average = m_sum / m_samples;
    if (m_average < 0)
        m_average = 0;
    return std::int32_t(m_lasttick) - (m_produced - m_used - m_average) * 33;
}

// The peer.

CRemoteInputPeer::CRemoteInputPeer(NILXTerminalManagerNode* manager, bool hosting, int other,
                                   LockstepLocalInput* input, CInputSyncRing* ring)
    : m_manager(manager), m_hosting(hosting), m_other(other), m_own(manager->LocalIndex()),
      m_input(input), m_ring(ring) {
    static LockstepLocalInput program;
    if (!m_input)
        m_input = &program;
    if (!m_ring) {
        m_ownring = CInputSyncRing::Create();
        m_ring = CInputSyncRing::Get();
    }
    if (m_ring)
        m_ring->Reset();
    m_terms[0] = m_own;
    m_terms[1] = m_other;
    m_link.Open(manager->GetStreamManager(), this, this, 5, 21);
    manager->AddListener(this);
    if (hosting) {
        CPeerSyncRings::Destroy();
        CPeerSyncRings::Create();
    }
}

CRemoteInputPeer::~CRemoteInputPeer() {
    m_manager->RemoveListener(this);
    m_link.Close();
    delete m_clock;
    if (m_hosting)
        CPeerSyncRings::Destroy();
    if (m_ownring)
        CInputSyncRing::Destroy();
}

void CRemoteInputPeer::Start() {
    if (!m_clock)
        m_clock = new (std::nothrow) CNetTickClock(this, NIL_Now());
    m_state = kStarted;
}

void CRemoteInputPeer::ResetLocalSync() {
    if (m_ring)
        m_ring->Reset();
}

void CRemoteInputPeer::OnTicks(int count) {
    if (m_state == kRunning) {
        // One packet per frame stands for the frame's ticks.
        m_accumulated += count - 1;
        // For a frame of 3 ticks 2 are carried over, and with a send interval of 1 the packet gets
        // a repeat count of 3.
        Tick();
        return;
    }
    for (int i = 0; i < count; ++i)
        Tick();
}

bool CRemoteInputPeer::PostTime() {
    std::uint8_t time[4];
    LE_store32(time, std::uint32_t(LOCKSTEP_Match().SimTime()));
    return m_posted.PostCommand(LOCKCMD_RESYNC, time, 4);
}

// Packets agreed from local input alone are discarded, because from here on both machines must
// play the same ones. A pause asked for before the start was only remembered and is requested now.
void CRemoteInputPeer::BeginGame() {
    if (m_clock)
        m_clock->ResetQueues();
    m_state = kRunning;
    m_accumulated = 0;
    if (m_pauseseen) {
        m_pauseseen = false;
        LOCKSTEP_Match().RequestPause();
    }
}

void CRemoteInputPeer::Tick() {
    if (!m_clock)
        return;
    std::uint8_t local[CTRL_PACKETSIZE];
    int length = m_input->Build(local);
    // Runs before Send so that a command posted here can still go out in this tick's packet.
    if (m_hosting && m_state == kRunning)
        HostChecks();
    switch (m_state) {
    case kStarted: {
        if (!m_hosting) {
            std::uint8_t delivered[4];
            LE_store32(delivered, std::uint32_t(m_clock->Delivered()));
            m_link.control->Write(m_other, LOCKMSG_DIRECTREADY, delivered, 4);
        }
        if (LOCKSTEP_HasCommand(local, length, LOCKCMD_PAUSE))
            m_pauseseen = true;
        // Until the game starts the match runs on local input alone.
        std::uint8_t agreed[CTRL_PACKETSIZE] = {};
        std::memcpy(agreed, local, LOCKSTEP_FULL);
        agreed[1] &= std::uint8_t(~(LOCKSTEP_COMMANDBITS | 0x20));
        m_input->Consume();
        if (!m_clock->PushAgreed(agreed)) {
            m_clock->SkipTick();
            m_accumulated = 0;
        }
        break;
    }
    case kRunning:
        if (++m_count >= m_interval) {
            m_count = 0;
            m_interval = m_nextinterval;
            Send(local, length);
        }
        Merge();
        Requests();
        break;
    case kLocal: {
        m_input->Consume();
        std::uint8_t empty[CTRL_PACKETSIZE] = {};
        empty[0] = LOCKSTEP_FULL;
        if (!m_clock->PushAgreed(empty)) {
            m_clock->SkipTick();
            m_accumulated = 0;
        }
        break;
    }
    default:
        m_clock->SkipTick();
        break;
    }
}

void CRemoteInputPeer::Send(std::uint8_t* local, int length) {
    bool written = false;
    // A packet is sent only when the local queue can keep a copy, because Merge later needs a
    // packet from both sides.
    if (m_local.HasRoom(1)) {
        // The repeat count must fit in one byte. With 300 ticks accumulated and an interval of 1,
        // 255 are sent and 301 - 255 = 46 stay for the next packet.
        const int repeat = std::min(m_accumulated + m_interval, 255);
        if (m_hosting) {
            // The host's own commands travel in its packet, so that both
            // machines queue them in the same place.
            std::uint8_t m[CTRL_PACKETSIZE];
            // The first Pop only measures the next message, the second takes it. What was taken
            // waits in m_postbuf, and m_postlength returns to 0 only after a successful write, so
            // a failed send loses no command.
            for (int n; (n = m_posted.Pop(m, LOCKSTEP_COMMANDROOM - m_postlength, false)) > 0;) {
                m_posted.Pop(m_postbuf + m_postlength, n, true);
                m_postlength += n;
            }
            length = LOCKSTEP_AppendMessages(local, length, m_postbuf, m_postlength);
        }
        local[2] = m_tick;
        local[3] = std::uint8_t(repeat);
        std::uint8_t out[CTRL_PACKETSIZE + 1] = {}, previous[LOCKSTEP_FULL];
        // The compact form depends on the base left by the last packet sent. If the write fails
        // the old base is put back, since the receiver never saw the new one and would expand the
        // next packet wrongly.
        std::memcpy(previous, m_sentbase, sizeof previous);
        int n = LOCKSTEP_CompactPacket(local, length, out, m_sentbase, m_force);
        if (!m_hosting) {
            n = m_ring->Fill(out, n);
        } else if (CPeerSyncRings* peers = CPeerSyncRings::Get()) {
            // The host's own samples go straight into the comparison.
            std::uint8_t own[CTRL_PACKETSIZE];
            for (;;) {
                std::memset(own, 0, sizeof own);
                own[0] = 8;
                int k = m_ring->Fill(own, 8);
                if (k == 8)
                    break;
                peers->PushPacket(m_own, own, k, 2, m_terms);
                m_ring->Ack();
            }
        }
        const std::uint8_t lag = std::uint8_t(m_clock->LagAverage() % 255);
        out[n++] = lag;
        written = m_link.packets->Write(m_other, 0, out, n) == NILXWRITE_DONE;
        if (written) {
            m_local.Push(local, std::max(length, int(LOCKSTEP_FULL)), lag);
            m_tick = std::uint8_t(m_tick + repeat);
            m_accumulated = m_accumulated + m_interval - repeat;
            if (!m_hosting)
                m_ring->Ack();
            m_force = false;
            m_postlength = 0;
            m_input->Consume();
        } else {
            std::memcpy(m_sentbase, previous, sizeof previous);
        }
    } else {
        m_accumulated += m_interval;
    }
    m_stats.Count(written);
    // A low failure rate brings back a packet on each tick, a high one halves the sending. The
    // statistics are cleared at each change so that the new interval is judged by its own results.
    if (written) {
        if (m_interval == 2 && LOCKSTEP_FailRateLow(&m_stats)) {
            m_nextinterval = 1;
            m_stats.Clear();
        }
        return;
    }
    m_count = m_interval - 1; // the next tick sends again
    if (m_interval == 1 && LOCKSTEP_FailRateHigh(&m_stats)) {
        m_nextinterval = 2;
        m_stats.Clear();
    }
}

// Takes one tick from the head of both queues at a time and stops when either side has nothing.
// Room for two command chains is required first, as a round can push one from each machine.
void CRemoteInputPeer::Merge() {
    while (m_clock && !m_clock->AgreedFull() && m_commands.HasRoom(2)) {
        std::uint32_t locallag = 0, remotelag = 0;
        int locallength = 0, remotelength = 0;
        if (!m_local.Peek(0, &locallength, &locallag) ||
            !m_remote.Peek(0, &remotelength, &remotelag))
            break;
        std::uint8_t* a = m_local.Head(0);
        std::uint8_t* b = m_remote.Head(0);
        m_lastlocallag = int(locallag);
        m_lastremotelag = int(remotelag);
        std::uint8_t ca[CTRL_PACKETSIZE], cb[CTRL_PACKETSIZE];
        std::memcpy(ca, a, sizeof ca);
        std::memcpy(cb, b, sizeof cb);
        ca[3] = cb[3] = 1;
        // What stays queued stands for its further ticks, without commands.
        a[1] &= std::uint8_t(~LOCKSTEP_COMMANDBITS);
        b[1] &= std::uint8_t(~LOCKSTEP_COMMANDBITS);
        int ra = std::max<int>(a[3], 1), rb = std::max<int>(b[3], 1);
        // Ticks that both packets repeat are dropped except one. With counts of 3 and 5, skip is
        // 2, leaving 1 and 3; the merge uses one more, so the first packet leaves its queue and
        // the second stays with 2. Both tick numbers move on by 3 in all.
        if (ra > 1 && rb > 1) {
            int skip = std::min(ra, rb) - 1;
            ra -= skip;
            rb -= skip;
            a[2] = std::uint8_t(a[2] + skip);
            b[2] = std::uint8_t(b[2] + skip);
            for (int i = 0; i < skip; ++i)
                m_clock->SkipTick();
        }
        a[3] = std::uint8_t(ra - 1);
        b[3] = std::uint8_t(rb - 1);
        a[2] = std::uint8_t(a[2] + 1);
        b[2] = std::uint8_t(b[2] + 1);
        if (a[3] == 0)
            m_local.Advance(0);
        if (b[3] == 0)
            m_remote.Advance(0);
        // Both machines must queue the commands in the same order, so the host's chain goes first
        // on either side.
        const std::uint8_t* host = m_hosting ? ca : cb;
        std::uint8_t* other = m_hosting ? cb : ca;
        const int hostlength = m_hosting ? locallength : remotelength;
        const int otherlength = m_hosting ? remotelength : locallength;
        int chain = LOCKSTEP_ChainLength(host, hostlength);
        if (chain > 0)
            m_commands.PushChain(host + LOCKSTEP_FULL, chain);
        chain = LOCKSTEP_ChainLength(other, otherlength);
        if (chain > 0) {
            // Done on both machines, by the client on its own packet too, so that both end up with
            // the same commands.
            FilterChain(other + LOCKSTEP_FULL, chain);
            m_commands.PushChain(other + LOCKSTEP_FULL, chain);
        }
        std::uint8_t merged[CTRL_PACKETSIZE];
        if (LOCKSTEP_MergePackets(host, other, merged)) {
            int length = LOCKSTEP_AppendCommands(&m_commands, merged, LOCKSTEP_FULL);
            if (LOCKSTEP_HasCommand(merged, length, LOCKCMD_PAUSE))
                m_paused = true;
            if (LOCKSTEP_HasCommand(merged, length, LOCKCMD_RESUMEA) ||
                LOCKSTEP_HasCommand(merged, length, LOCKCMD_RESUMEB))
                m_paused = false;
            // While paused, a packet without commands is held back from the agreed queue; one that
            // carries commands still goes in.
            if (m_paused && !(merged[1] & CTRL_CHAIN) && !LOCKSTEP_Match().PendingPause())
                m_clock->SkipTick();
            else
                m_clock->PushAgreed(merged);
        }
        if (++m_merges >= 30) {
            m_merges = 0;
            const int remote = m_remote.Count(0);
            if (m_local.Count(0) == 0 && remote > m_accumulated) {
                m_clock->AddTicks(remote - m_accumulated);
            } else if (remote == 0) {
                int l = std::max(m_lastlocallag, 0), r = std::max(m_lastremotelag, 0);
                // With no remote packet waiting, the lag bytes are compared: 2 here and 8 there
                // differ by 6, so 3 ticks are added, half the gap. A difference of up to 2 is left
                // alone.
                if (r - l > 2)
                    m_clock->AddTicks((r - l) / 2);
            }
            m_lastlocallag = m_lastremotelag = -1;
        }
    }
}

void CRemoteInputPeer::HostChecks() {
    if (m_sync == SYNC_EQUAL)
        if (CPeerSyncRings* peers = CPeerSyncRings::Get())
            m_sync = peers->Check(2, m_terms);
    // m_sync goes back to equal only when the resync command is posted, so a refused post is tried
    // again on a later tick. Votes wait until then.
    if (m_sync != SYNC_EQUAL) {
        if (PostTime())
            m_sync = SYNC_EQUAL;
        return;
    }
    // A vote counts only when both machines hold it, and it is cleared only after its command is
    // posted; otherwise it stays for a later tick.
    const std::uint8_t all = m_votes[0] & m_votes[1];
    for (auto [vote, command] :
         {std::pair{kVote15, LOCKCMD_RESUMEA}, std::pair{kVote17, LOCKCMD_RESUMEB}})
        if ((all & vote) && m_posted.PostCommand(command, nullptr, 0)) {
            m_votes[0] &= std::uint8_t(~vote);
            m_votes[1] &= std::uint8_t(~vote);
            ONLINE_ResetSlotTable(&m_slots);
        }
    if ((all & kVoteResync) && !LOCKSTEP_Match().PauseRequested() && PostTime()) {
        m_votes[0] &= std::uint8_t(~kVoteResync);
        m_votes[1] &= std::uint8_t(~kVoteResync);
    }
}

void CRemoteInputPeer::Requests() {
    // One per tick: votes 15 and 17, the resync vote and its withdrawal, the
    // command-16 request, a slot change, the end report.
    int message = -1;
    if (m_vote15)
        message = LOCKMSG_VOTE15;
    else if (m_vote17)
        message = LOCKMSG_VOTE17;
    else if (m_resync)
        message = LOCKMSG_RESYNC;
    else if (m_cancel)
        message = LOCKMSG_RESYNCCANCEL;
    else if (m_menu)
        message = LOCKMSG_MENU;
    else if (m_slot)
        message = LOCKMSG_SLOTCHANGE;
    else if (m_end) {
        m_end = 0;
        if (ZRVGameReporter* reporter = ZRVGameReporter::Get())
            reporter->SendReport(false);
        return;
    }
    if (message < 0)
        return;
    std::uint8_t word[4];
    LE_store32(word, m_slotvalue);
    const int length = message == LOCKMSG_SLOTCHANGE ? 4 : 0;
    // The host decides its own at once; the other side asks the host.
    if (m_hosting)
        Apply(message, word, length, 0);
    else if (m_link.control->Write(m_other, message, word, length) != NILXWRITE_DONE)
        return;
    // Reached only when the host applied the request or the client's write went through; otherwise
    // the request stays set and is tried again.
    ClearRequest(message);
}

void CRemoteInputPeer::Apply(int type, const std::uint8_t* data, int length, int side) {
    // side 0 the host itself, 1 the other machine.
    const int terminal = m_terms[side];
    std::uint8_t& votes = m_votes[side];
    switch (type) {
    case LOCKMSG_RESYNC:
        votes |= kVoteResync;
        break;
    case LOCKMSG_RESYNCCANCEL:
        votes &= std::uint8_t(~kVoteResync);
        break;
    case LOCKMSG_VOTE15:
        votes |= kVote15;
        break;
    case LOCKMSG_VOTE17:
        votes |= kVote17;
        break;
    case LOCKMSG_MENU: {
        std::uint8_t who[4];
        LE_store32(who, std::uint32_t(terminal));
        if (m_posted.PostCommand(LOCKCMD_MENU, who, 4))
            votes &= std::uint8_t(~(kVote15 | kVote17));
        break;
    }
    case LOCKMSG_SLOTCHANGE:
        LOCKSTEP_SlotChange(&m_slots, data, length, terminal, &m_posted);
        break;
    default:
        break;
    }
}

int CRemoteInputPeer::OnData(NILXStreamReader* reader) {
    if (!reader->HasNode() || reader->Consumed() != 0 || reader->From() != m_other)
        return 0;
    const int slot = reader->Stream() ? reader->Stream()->Index() : -1;
    const int length = reader->TotalLength();
    const std::uint8_t* data = reader->Data();
    if (slot == LOCKSTEP_STREAMCONTROL) {
        if (m_hosting && reader->Type() == LOCKMSG_DIRECTREADY) {
            // The client repeats its ready message on each tick, so a failed reply is simply tried
            // again with the next one. The host begins only once its start message is written.
            if (m_state == kStarted && length == 4 &&
                m_link.control->Write(m_other, LOCKMSG_DIRECTSTART, data, 4) == NILXWRITE_DONE)
                BeginGame();
        } else if (!m_hosting && reader->Type() == LOCKMSG_DIRECTSTART) {
            if (m_state == kStarted)
                BeginGame();
        } else if (m_hosting) {
            Apply(reader->Type(), data, length, 1);
        }
        return 0;
    }
    if (slot != LOCKSTEP_STREAMPACKETS || m_state != kRunning || length < 9 ||
        length > CTRL_PACKETSIZE + 1)
        return 0;
    if (!m_remote.HasRoom(1))
        return 1; // waits in the stream
    std::uint8_t packet[CTRL_PACKETSIZE + 1];
    std::memcpy(packet, data, std::size_t(length));
    const int body = length - 1;
    const std::uint8_t lag = packet[body];
    std::uint8_t full[CTRL_PACKETSIZE], base[LOCKSTEP_FULL];
    std::memcpy(base, m_receivebase, sizeof base);
    if (!LOCKSTEP_ExpandPacket(packet, body, base, full)) {
        PRINT(PRINT_CONNECTION, "CRemoteInputPeer - malformed packet dropped\n");
        return 0;
    }
    if (m_hosting)
        if (CPeerSyncRings* peers = CPeerSyncRings::Get())
            peers->PushPacket(m_other, packet, body, 2, m_terms);
    std::memcpy(m_receivebase, base, sizeof base);
    const int chain = LOCKSTEP_ChainLength(full, CTRL_PACKETSIZE);
    if (full[3] == 0)
        full[3] = 1;
    m_remote.Push(full, LOCKSTEP_FULL + std::max(chain, 0), lag);
    return 0;
}

void CRemoteInputPeer::OnTerminalEvent(int event, const NILXTerminalInfo&) {
    // A lost terminal matters here only when at most one is still connected.
    if (event == NILXTERM_LOST && m_manager->ConnectedCount() <= 1)
        if (CZRVComm* session = CZRVComm::Get())
            session->SetDisconnected(1);
}
