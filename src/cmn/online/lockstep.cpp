/*
 * Keeps a networked match in step by making every machine play from the same stream of agreed
 * input packets. On the server, stream callbacks store each terminal's latest packet and votes.
 * Poll decides when the match starts, resumes, resyncs or frees slots, and Pass merges the stored
 * inputs into one packet and sends it to each ready terminal. On the client, Pass sends local
 * input upward, OnData queues agreed packets with a due time, and NextPacket hands them out when
 * that time comes. Commands travel inside the same packets as the inputs. The server's tasks and
 * callbacks share m_lock, taken after the network layer's lock.
 */
#include "cmn/online/lockstep.h"

#include "cmn/ai/match/gameflow.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/online/gamesetup.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "lib/net/nil.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/threads/synctask.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

LockstepMatch s_defaultmatch;
LockstepMatch* s_match = &s_defaultmatch;
LockstepLocalInput s_defaultinput;
COnlineLockstep* s_server = nullptr;

// Scoped lock: the methods below return from many places, and the destructor releases the lock on
// each of them.
struct Hold {
    explicit Hold(CritSec& l) : lock(l) { CRITSEC_enter(&lock); }
    ~Hold() { CRITSEC_leave(&lock); }
    CritSec& lock;
};

// Compares wrapping millisecond times, with equal times counting as before. For a = 0xFFFFFFF0 and
// b = 0x10 the difference is -32 as a signed number, so a is earlier although its raw value is
// larger. This holds while the two are less than 2^31 apart.
bool Before(std::uint32_t a, std::uint32_t b) {
    return std::int32_t(a - b) <= 0;
}

} // namespace

std::int32_t LockstepMatch::SimTime() {
    return g_ZRVTimer.m_sim.m_raw;
}

bool LockstepMatch::PauseRequested() {
    return CTRL_IsPauseRequested();
}

bool LockstepMatch::PendingPause() {
    return GAMEFLOW_GetPendingPause() != 0;
}

void LockstepMatch::RequestPause() {
    GMENU_RequestPause(1);
}

LockstepMatch& LOCKSTEP_Match() {
    return *s_match;
}

// Null restores the default, so s_match is never null and LOCKSTEP_Match can dereference it
// unchecked. The object is not owned here and must outlive its use.
void LOCKSTEP_SetMatch(LockstepMatch* match) {
    s_match = match ? match : &s_defaultmatch;
}

// The buffer must hold CTRL_PACKETSIZE bytes, since all of them are cleared first. The returned
// length is the fixed part plus the command chain; a negative chain length counts as no commands.
int LockstepLocalInput::Build(std::uint8_t* packet) {
    std::memset(packet, 0, CTRL_PACKETSIZE);
    GMENU_FillInputPacket(packet, 0);
    int chain = LOCKSTEP_ChainLength(packet, CTRL_PACKETSIZE);
    return LOCKSTEP_FULL + (chain > 0 ? chain : 0);
}

// Kept apart from Build so that a packet which could not be sent does not lose its commands: the
// networked pass calls this only after the write succeeded. The popped message is thrown away
// because Build has already copied it out.
void LockstepLocalInput::Consume() {
    std::uint8_t chain[CTRL_PACKETSIZE];
    if (CtrlRing* ring = GMENU_LocalRing())
        CTRL_PopMessage(ring, chain, 0, true);
}

// Both sides open the same three streams, and the OnData methods tell them apart by stream index,
// so the indices must agree on server and client. The idle stream has no receiver and carries no
// data.
void LockstepStreams::Open(NILXStreamManager* streams, NILXStreamReceiver* controlreceiver,
                           NILXStreamReceiver* packetreceiver, int idlequeue, int packetqueue) {
    manager = streams;
    idle = NILXUtilBufferedStreamCreator::OpenStream(streams, LOCKSTEP_STREAMIDLE, 1, 0, nullptr,
                                                     idlequeue, 1);
    control = NILXUtilBufferedStreamCreator::OpenStream(streams, LOCKSTEP_STREAMCONTROL, 1,
                                                        CTRL_PACKETSIZE, controlreceiver, 5, 5);
    packets = NILXUtilBufferedStreamCreator::OpenStream(streams, LOCKSTEP_STREAMPACKETS, 1,
                                                        CTRL_PACKETSIZE + 1, packetreceiver,
                                                        packetqueue, packetqueue);
}

// The manager pointer doubles as the "open" mark, so closing twice, or without Open, does nothing.
void LockstepStreams::Close() {
    if (!manager)
        return;
    manager->ReleaseStream(idle);
    manager->ReleaseStream(control);
    manager->ReleaseStream(packets);
    manager = nullptr;
}

void LOCKSTEP_SlotChange(OnlineSlotTable* slots, const std::uint8_t* data, int length, int terminal,
                         CCommandQueue* queue) {
    if (length != 4)
        return;
    // Bits 10 to 17 of the word hold the terminal number. They are overwritten with the number of
    // the real sender, so a client cannot ask for a change in another's name; terminal 3 puts
    // 0xC00 there whatever it sent.
    const std::uint32_t word = (LE_load32(data) & ~(0xFFu << 10)) | std::uint32_t(terminal & 0xFF)
                                                                        << 10;
    OnlineSlotChange change;
    if (ONLINE_ApplySlotChange(slots, word, &change))
        queue->PostCommand(LOCKCMD_SLOTCHANGE, change.bytes, 4);
}

// Commands that only the server may start are refused: the range from LOCKCMD_RESUMEA to
// LOCKCMD_SLOTCHANGE, the slot block and the resync. Clients ask for these over the control stream
// instead.
bool LOCKSTEP_IsClientCommand(int command) {
    return !(command >= LOCKCMD_RESUMEA && command <= LOCKCMD_SLOTCHANGE) &&
           command != LOCKCMD_SLOTBLOCK && command != LOCKCMD_RESYNC;
}

// Picks one pending request by fixed priority, or -1 when there is none. The request stays pending
// until ClearRequest is called with the same message, so a failed write is simply tried again on a
// later pass.
int CInputPeer::NextRequest(std::uint32_t* value) const {
    *value = 0;
    if (m_vote15)
        return LOCKMSG_VOTE15;
    if (m_vote17)
        return LOCKMSG_VOTE17;
    if (m_menu)
        return LOCKMSG_MENU;
    if (m_resync)
        return LOCKMSG_RESYNC;
    if (m_cancel)
        return LOCKMSG_RESYNCCANCEL;
    if (m_slot) {
        *value = m_slotvalue;
        return LOCKMSG_SLOTCHANGE;
    }
    return -1;
}

void CInputPeer::ClearRequest(int message) {
    switch (message) {
    case LOCKMSG_VOTE15:
        m_vote15 = 0;
        break;
    case LOCKMSG_VOTE17:
        m_vote17 = 0;
        break;
    case LOCKMSG_MENU:
        m_menu = 0;
        break;
    case LOCKMSG_RESYNC:
        m_resync = 0;
        break;
    case LOCKMSG_RESYNCCANCEL:
        m_cancel = 0;
        break;
    case LOCKMSG_SLOTCHANGE:
        m_slot = 0;
        break;
    default:
        break;
    }
}

// The server.

bool COnlineLockstep::Create(bool fewerthan3, std::uint8_t* record) {
    CZRVComm* session = CZRVComm::Get();
    // One server at a time: a second Create fails and leaves the running one untouched.
    if (s_server || !session || !session->GetServerManager())
        return false;
    int terminals[14];
    int count = session->GetChatUsers(terminals, nullptr, nullptr, 14);
    s_server = new (std::nothrow)
        COnlineLockstep(fewerthan3, record, session->GetServerManager(), terminals, count);
    if (!s_server)
        return false;
    // The tasks are added only once s_server is set, and Destroy removes them before it deletes
    // the object.
    SYNCTASK_add(&COnlineLockstep::PollTask, 6, 0);
    SYNCTASK_add(&COnlineLockstep::PassTask, 4, 0);
    return true;
}

COnlineLockstep* COnlineLockstep::Get() {
    return s_server;
}

void COnlineLockstep::Destroy() {
    if (!s_server)
        return;
    SYNCTASK_remove(&COnlineLockstep::PollTask);
    SYNCTASK_remove(&COnlineLockstep::PassTask);
    delete s_server;
    s_server = nullptr;
}

std::int32_t COnlineLockstep::PollTask(std::int32_t, std::int32_t) {
    if (s_server)
        s_server->Poll();
    return 0;
}

std::int32_t COnlineLockstep::PassTask(std::int32_t, std::int32_t) {
    if (s_server)
        s_server->Pass();
    return 0;
}

COnlineLockstep::COnlineLockstep(bool fewerthan3, std::uint8_t* record,
                                 NILXTerminalManagerNode* server, const int* terminals, int count)
    : m_record(record), m_server(server), m_fewer(fewerthan3), m_count(count < 0    ? 0
                                                                       : count > 14 ? 14
                                                                                    : count),
      m_updates(8, m_count > 0 ? m_count : 1) {
    CRITSEC_init(&m_lock);
    // m_list holds the terminals still present and turns to -1 when one is lost, while m_terms
    // keeps the number. Lost relies on that difference. Entries past m_count are -1 in both.
    for (int i = 0; i < 14; ++i) {
        m_list[i] = i < m_count ? terminals[i] : -1;
        m_terms[i].number = m_list[i];
    }
    m_link.Open(server->GetStreamManager(), this, this, 8, 8);
    server->AddListener(this);
    CPeerSyncRings::Destroy();
    CPeerSyncRings::Create();
}

// The listener and the streams go first because their callbacks take m_lock and use the members;
// the lock is deleted last.
COnlineLockstep::~COnlineLockstep() {
    m_server->RemoveListener(this);
    m_link.Close();
    CPeerSyncRings::Destroy();
    CRITSEC_delete(&m_lock);
}

bool COnlineLockstep::Lost(int terminal) const {
    for (int i = 0; i < m_count; ++i)
        if (m_terms[i].number == terminal && terminal >= 0 && m_list[i] < 0)
            return true;
    return false;
}

// Index of a terminal that is still present, or -1. The test for terminal >= 0 keeps -1 from
// matching the entries of lost terminals.
int COnlineLockstep::Find(int terminal) const {
    for (int i = 0; i < m_count; ++i)
        if (m_list[i] == terminal && terminal >= 0)
            return i;
    return -1;
}

bool COnlineLockstep::PostTime() {
    std::uint8_t time[4];
    LE_store32(time, std::uint32_t(LOCKSTEP_Match().SimTime()));
    return m_commands.PostCommand(LOCKCMD_RESYNC, time, 4);
}

void COnlineLockstep::Poll() {
    // The stream callbacks hold the network layer's lock and take this one.
    NILLock net;
    Hold hold(m_lock);
    // The match starts only when each terminal still listed has reported ready. One lost during
    // loading is skipped and does not hold up the rest.
    if (m_state == kWaiting) {
        for (int i = 0; i < m_count; ++i)
            if (m_list[i] >= 0 && !(m_terms[i].flags & kReady))
                return;
        m_state = kRunning;
        // Silence counts from the start.
        for (Terminal& t : m_terms)
            t.heard = NIL_Now();
        if (m_pauseseen) {
            std::uint8_t one[4] = {1, 0, 0, 0};
            m_commands.PostCommand(LOCKCMD_PAUSE, one, 4);
        }
        return;
    }
    if (m_state != kRunning)
        return;
    // Check runs only while the last result was equal, so any other result is kept and acted on
    // until it is dealt with below.
    if (m_sync == SYNC_EQUAL)
        if (CPeerSyncRings* peers = CPeerSyncRings::Get())
            m_sync = peers->Check(m_count, m_list);
    if (m_sync == SYNC_VALUEA || m_sync == SYNC_VALUEB) {
        // Matches whose states differ cannot be mended by a common clock:
        // every side stops at the first difference (each samples every 10th
        // tick).
        const CPeerSyncRings* peers = CPeerSyncRings::Get();
        // The mismatch entry is turned into a tick by the sampling step: entry 7 means the states
        // first differed at tick 70.
        Fail(LOCKMSG_OUTOFSTEP, std::uint32_t(10 * (peers ? peers->MismatchEntry() : 0)));
        return;
    }
    if (m_sync != SYNC_EQUAL) {
        // Samples out of line (a side restarted its ring): all start again
        // on one tick.
        if (PostTime()) {
            for (Terminal& t : m_terms)
                t.flags &= std::uint8_t(~kVoteResync);
            // Reached only when the resync command was queued. Otherwise m_sync keeps its value
            // and the next Poll tries again.
            m_sync = SYNC_EQUAL;
        }
        return;
    }
    // ANDing the flags leaves a vote set only if every listed terminal cast it; with two votes out
    // of three the bit is clear. With nobody listed all bits would stay set, which is why listed
    // is tested below.
    std::uint8_t all = 0xFF;
    int listed = 0;
    for (int i = 0; i < m_count; ++i)
        if (m_list[i] >= 0) {
            all &= m_terms[i].flags;
            ++listed;
        }
    if (listed > 0) {
        for (auto [vote, command] :
             {std::pair{kVote15, LOCKCMD_RESUMEA}, std::pair{kVote17, LOCKCMD_RESUMEB}})
            if ((all & vote) && m_commands.PostCommand(command, nullptr, 0)) {
                // Votes are spent only after the command was queued, so a refused post leaves them
                // standing for the next Poll.
                for (Terminal& t : m_terms)
                    t.flags &= std::uint8_t(~vote);
                ONLINE_ResetSlotTable(&m_slots);
            }
        // A resync agreed by all is held back while a pause is being requested; the votes stay and
        // are looked at again on the next Poll.
        if ((all & kVoteResync) && !LOCKSTEP_Match().PauseRequested() && PostTime())
            for (Terminal& t : m_terms)
                t.flags &= std::uint8_t(~kVoteResync);
    }
    // Slots of lost terminals are freed here and not in OnTerminalEvent, because the reservation
    // may fail and must then be retried on a later Poll.
    for (int k = 0; k < m_releasecount;) {
        int terminal = m_releases[k];
        if (CZRVComm* session = CZRVComm::Get(); session && session->IsDisconnected()) {
            m_state = kDisconnected;
            return;
        }
        // Slot 0 of side 1 guards the controls block while it changes.
        if (!ONLINE_ReserveSlot(&m_slots, 1, 0))
            return;
        const bool held = GAMESETUP_ReleaseTerminalSlots(m_record, terminal);
        if (held)
            m_commands.PostCommand(LOCKCMD_SLOTBLOCK, m_record + GAMESETUP_CONTROLS, 28);
        ONLINE_UnreserveSlot(&m_slots, 1, 0);
        // The last entry fills the gap and k stays put, so the moved entry is handled next.
        m_releases[k] = m_releases[--m_releasecount];
    }
}

// Merges the latest inputs into one agreed packet and appends the queued commands. Returns its
// length, or 0 when the match has to wait and nothing may be sent.
int COnlineLockstep::Build(std::uint8_t* out) {
    std::uint8_t full[CTRL_PACKETSIZE] = {};
    full[0] = LOCKSTEP_FULL;
    if (m_state != kRunning) {
        std::memcpy(out, full, LOCKSTEP_FULL);
        return LOCKSTEP_FULL;
    }
    const std::uint8_t* c = m_record + GAMESETUP_CONTROLS;
    std::uint16_t mask = 0;
    // One terminal may play several slots; this marks it so that its build count rises once per
    // packet and not once per slot.
    bool built[14] = {};
    bool advance = true, silent = false;
    for (int s = 0; s < LOCKSTEP_SLOTS; ++s) {
        int i = c[s] != 0 && c[12 + s] != 0 ? Find(c[12 + s]) : -1;
        // Between two machines the other's slots are never played without
        // it, even once its link is gone.
        if (i < 0 && c[s] != 0 && m_fewer && Lost(c[12 + s]))
            silent = true;
        if (i < 0)
            continue;
        Terminal& t = m_terms[i];
        if (!built[i]) {
            built[i] = true;
            // Counts builds since the terminal's last packet; OnPacket sets it back to 0. The
            // limit is divided by the interval because a build then covers more passes: 90 builds
            // at interval 1 and 45 at interval 2 last equally long.
            ++t.builds;
        }
        // A terminal silent for three seconds contributes nothing; between
        // two machines it is waited for: the other never plays on alone.
        if (t.builds >= 90 / m_interval) {
            silent = m_fewer;
            continue;
        }
        // Each slot is copied from the same place in the packet of the terminal that owns it, such
        // as bytes 24 to 31 for slot 2. Data a terminal sends for slots it does not own is
        // ignored.
        std::memcpy(full + 8 + 8 * s, t.latest + 8 + 8 * s, 8);
        mask |= std::uint16_t(1u << s);
        if (t.latest[3] == 0)
            advance = false;
    }
    // Leaves before the tick is counted or commands are taken, so a waiting match skips no tick
    // number and loses no command.
    if (silent)
        return 0;
    if (m_fewer) {
        // Two machines: inputs move on only while every contributor's last
        // packet still stands for a tick; else the last inputs go again.
        if (advance) {
            // Byte 3 counts the ticks a packet may still feed. One sent with 2 serves two builds;
            // if nothing newer arrives, the third finds 0 and repeats m_lastinput.
            for (int i = 0; i < 14; ++i)
                if (built[i] && m_terms[i].latest[3] > 0)
                    --m_terms[i].latest[3];
            // The mask is saved with the inputs, since a repeat must name the slots that were
            // filled at that time.
            std::memcpy(m_lastinput, full, LOCKSTEP_FULL);
            LE_store16(m_lastinput + 4, mask);
        } else {
            std::memcpy(full + 8, m_lastinput + 8, 96);
            mask = LOCKSTEP_Mask(m_lastinput);
        }
    }
    full[2] = m_tick++;
    full[3] = std::uint8_t(m_interval);
    LE_store16(full + 4, mask);
    int length = LOCKSTEP_CompactPacket(full, LOCKSTEP_FULL, out, m_lastagreed, m_force);
    m_force = false;
    return LOCKSTEP_AppendCommands(&m_commands, out, length);
}

void COnlineLockstep::Pass() {
    NILLock net;
    Hold hold(m_lock);
    // After a fault each pass only repeats the message to terminals that have not yet received it.
    if (m_fault >= 0) {
        TellFault();
        return;
    }
    // Nothing is played until every terminal is ready: a packet one machine
    // played while another still loaded would part their matches.
    if (m_state != kRunning)
        return;
    // Between two machines one silent for the limit ends the match; with
    // more the others go on once its link is gone and its slots are freed.
    const std::uint32_t now = NIL_Now();
    for (int i = 0; i < m_count && m_fewer; ++i) {
        const Terminal& t = m_terms[i];
        if (t.number >= 0 && std::int32_t(now - t.heard) > std::int32_t(LOCKSTEP_SILENCELIMIT)) {
            Fail(LOCKMSG_SILENT, std::uint32_t(t.number));
            return;
        }
    }
    if (++m_pass % m_interval == 0) {
        std::uint8_t packet[CTRL_PACKETSIZE];
        // Room is checked before Build, because Build uses up a tick and the queued commands,
        // which would be lost if the packet could not be stored.
        if (m_updates.HasRoom(1)) {
            if (int length = Build(packet); length > 0) {
                packet[3] = std::uint8_t(m_interval);
                m_updates.Push(packet, length, 0);
            }
        } else {
            m_pass = 0;
        }
    }
    for (int i = 0; i < m_count; ++i) {
        Terminal& t = m_terms[i];
        int length = 0;
        // Every terminal reads the shared queue at its own pace. A failed write leaves its reader
        // on the same packet, so packets reach it in order and the next pass resumes there.
        while (const std::uint8_t* p = m_updates.Peek(i, &length, nullptr)) {
            if (m_list[i] < 0 || !(t.flags & kReady)) {
                // Lost and unready terminals still move past packets, so none are kept waiting for
                // them.
                m_updates.Advance(i);
                continue;
            }
            bool written = m_link.packets->Write(m_list[i], 0, p, length) == NILXWRITE_DONE;
            t.stats.Count(written);
            if (written) {
                m_updates.Advance(i);
                continue;
            }
            // One terminal that often fails to take packets slows the rate for all, to one packet
            // every second pass. Clearing the counts makes the new rate be judged on its own
            // results.
            if (m_interval == 1 && LOCKSTEP_FailRateHigh(&t.stats)) {
                m_interval = 2;
                for (Terminal& each : m_terms)
                    each.stats.Clear();
            }
            break;
        }
    }
    // The faster rate returns only when every listed terminal has a low failure rate; one slow
    // link is enough to keep the interval at 2.
    if (m_interval == 2) {
        bool low = true;
        for (int i = 0; i < m_count; ++i)
            if (m_list[i] >= 0 && !LOCKSTEP_FailRateLow(&m_terms[i].stats))
                low = false;
        if (low) {
            m_interval = 1;
            for (Terminal& each : m_terms)
                each.stats.Clear();
        }
    }
}

// The first fault wins and later ones are ignored, so all sides are told the same reason. Poll and
// Build stop producing because the state leaves kRunning, while Pass goes on delivering the
// message.
void COnlineLockstep::Fail(int message, std::uint32_t value) {
    if (m_fault >= 0)
        return;
    m_fault = message;
    m_faultvalue = value;
    m_state = kDisconnected;
    PRINT(PRINT_ALERT, "COnlineLockstep - the match stops: message %d, %u\n", message, value);
    for (Terminal& t : m_terms)
        t.told = false;
    TellFault();
}

void COnlineLockstep::TellFault() {
    std::uint8_t word[4];
    LE_store32(word, m_faultvalue);
    for (int i = 0; i < m_count; ++i)
        if (m_list[i] >= 0 && !m_terms[i].told)
            m_terms[i].told = m_link.control->Write(m_list[i], m_fault, word, 4) == NILXWRITE_DONE;
}

// Returns -1 while there is no fault; the value has meaning only with a message. The cast is
// needed because locking changes m_lock inside a const method.
int COnlineLockstep::Fault(std::uint32_t* value) const {
    Hold hold(const_cast<CritSec&>(m_lock));
    if (value)
        *value = m_faultvalue;
    return m_fault;
}

void COnlineLockstep::OnControl(int i, int type, const std::uint8_t* data, int length) {
    Terminal& t = m_terms[i];
    switch (type) {
    case LOCKMSG_READY:
        t.flags |= kReady;
        break;
    case LOCKMSG_RESYNC:
        t.flags |= kVoteResync;
        break;
    case LOCKMSG_RESYNCCANCEL:
        t.flags &= std::uint8_t(~kVoteResync);
        break;
    case LOCKMSG_MENU: {
        std::uint8_t who[4];
        LE_store32(who, std::uint32_t(t.number));
        // Opening the menu withdraws this terminal's resume votes, but only if the command was
        // queued.
        if (m_commands.PostCommand(LOCKCMD_MENU, who, 4))
            t.flags &= std::uint8_t(~(kVote15 | kVote17));
        break;
    }
    case LOCKMSG_VOTE15:
        t.flags |= kVote15;
        break;
    case LOCKMSG_VOTE17:
        t.flags |= kVote17;
        break;
    case LOCKMSG_SLOTCHANGE:
        // The number passed is the server's own record of the sender, not anything read from the
        // message.
        LOCKSTEP_SlotChange(&m_slots, data, length, t.number, &m_commands);
        break;
    default:
        break;
    }
}

// Returns 1 to leave the packet in the stream for another delivery and 0 when done with it,
// malformed ones included. The caller has already limited length to CTRL_PACKETSIZE, which the
// copy below depends on.
int COnlineLockstep::OnPacket(int i, const std::uint8_t* data, int length) {
    Terminal& t = m_terms[i];
    std::uint8_t packet[CTRL_PACKETSIZE];
    std::memcpy(packet, data, std::size_t(length));
    int chain = LOCKSTEP_ChainLength(packet, length);
    if (chain < 0)
        return 0;
    // Tested before anything is changed, because a packet that waits is delivered again and must
    // not be expanded or pushed to the sync rings twice.
    if (chain > 0 && !m_commands.HasRoom(2))
        return 1; // waits in the stream for room
    std::uint8_t base[LOCKSTEP_FULL], full[CTRL_PACKETSIZE];
    // Expansion works on a copy of the base, which is stored back only on success. A dropped
    // packet therefore leaves the base for the next one as it was.
    std::memcpy(base, t.base, sizeof base);
    if (!LOCKSTEP_ExpandPacket(packet, length, base, full)) {
        PRINT(PRINT_CONNECTION, "COnlineLockstep - malformed packet from %d dropped\n", t.number);
        return 0;
    }
    if (CPeerSyncRings* peers = CPeerSyncRings::Get())
        peers->PushPacket(t.number, packet, length, m_count, m_list);
    if (chain > 0) {
        // Only what a client may ask for goes on; a pause before the start
        // is remembered and asked for once the match runs.
        std::uint8_t* m = full + LOCKSTEP_FULL;
        // Each message begins with its own length. Refused ones stay in the chain with their two
        // low bits cleared, so the lengths still add up.
        for (int at = 0; at < chain; at += m[at]) {
            std::uint8_t* one = m + at;
            if (!LOCKSTEP_IsClientCommand(one[2]))
                one[1] &= std::uint8_t(~3);
            else if (m_state == kWaiting && one[2] == LOCKCMD_PAUSE && (one[1] & 3)) {
                m_pauseseen = true;
                one[1] &= std::uint8_t(~3);
            }
        }
        m_commands.PushChain(m, chain);
    }
    std::memcpy(t.base, base, sizeof base);
    std::memcpy(t.latest, full, CTRL_PACKETSIZE);
    // A packet stands for at least one tick; with 0 here a match between two machines would not
    // advance on it.
    if (t.latest[3] == 0)
        t.latest[3] = 1;
    // Two measures of silence restart here: builds decides whether the inputs still count, and
    // heard decides when a match between two machines ends.
    t.builds = 0;
    t.heard = NIL_Now();
    return 0;
}

int COnlineLockstep::OnData(NILXStreamReader* reader) {
    if (!reader->HasNode() || reader->Consumed() != 0)
        return 0;
    int i = Find(reader->From());
    int length = reader->TotalLength();
    if (i < 0 || length > CTRL_PACKETSIZE)
        return 0;
    int slot = reader->Stream() ? reader->Stream()->Index() : -1;
    Hold hold(m_lock);
    if (slot == LOCKSTEP_STREAMCONTROL) {
        OnControl(i, reader->Type(), reader->Data(), length);
        return 0;
    }
    if (slot == LOCKSTEP_STREAMPACKETS)
        return OnPacket(i, reader->Data(), length);
    return 0;
}

void COnlineLockstep::OnTerminalEvent(int event, const NILXTerminalInfo& info) {
    if (event != NILXTERM_LOST)
        return;
    Hold hold(m_lock);
    int i = Find(info.index);
    if (i < 0)
        return;
    // Clearing the flags and the list entry takes the terminal out of votes, readiness and
    // sending, while its number stays in m_terms for Lost.
    m_terms[i].flags = 0;
    ONLINE_ReleaseSlotsOf(&m_slots, info.index);
    m_list[i] = -1;
    int left = 0;
    for (int k = 0; k < m_count; ++k)
        left += m_list[k] >= 0;
    // With three machines, losing one leaves two: they play on and its slots are queued for Poll.
    // With two, only one is left and the session is marked disconnected.
    if (left > 1) {
        if (m_releasecount < 14)
            m_releases[m_releasecount++] = info.index;
    } else if (CZRVComm* session = CZRVComm::Get()) {
        session->SetDisconnected(1);
    }
}

// The client.

CLockstepInputPeer::CLockstepInputPeer(NILXTerminalManagerNode* manager, LockstepLocalInput* input,
                                       CInputSyncRing* ring)
    : m_input(input ? input : &s_defaultinput), m_ring(ring) {
    // A ring passed in belongs to the caller. m_ownring records whether one was created here, and
    // only that one is destroyed later.
    if (!m_ring) {
        m_ownring = CInputSyncRing::Create();
        m_ring = CInputSyncRing::Get();
    }
    if (m_ring)
        m_ring->Reset();
    m_link.Open(manager->GetStreamManager(), this, this, 8, 8);
}

CLockstepInputPeer::~CLockstepInputPeer() {
    SYNCTASK_remove(&CLockstepInputPeer::PassTask);
    m_link.Close();
    if (m_ownring)
        CInputSyncRing::Destroy();
}

// The task carries no object pointer, so it looks up the installed peer each time and does nothing
// if that is null or of another kind.
std::int32_t CLockstepInputPeer::PassTask(std::int32_t, std::int32_t) {
    if (auto* peer = dynamic_cast<CLockstepInputPeer*>(ONLINE_GetInputPeer()))
        peer->Pass();
    return 0;
}

void CLockstepInputPeer::ResetLocalSync() {
    if (m_ring)
        m_ring->Reset();
}

void CLockstepInputPeer::Start() {
    m_state = kRunning;
    m_heard = 0;
    m_started = NIL_Now();
    // Retried by the passes until the server has it.
    m_link.control->Write(0, LOCKMSG_READY, nullptr, 0);
    // The worker: a pass every 33 ms (4 ticks of the 120 Hz timer).
    if (ONLINE_GetInputPeer() == this)
        SYNCTASK_add(&CLockstepInputPeer::PassTask, 4, 0);
}

void CLockstepInputPeer::Queue(const std::uint8_t* packet, std::uint32_t due) {
    m_agreed.Push(packet, CTRL_PACKETSIZE, due);
}

void CLockstepInputPeer::Pass() {
    std::uint8_t local[CTRL_PACKETSIZE];
    // Built on every pass, sent or not; the local commands stay queued until Consume is called.
    int length = m_input->Build(local);
    if (m_state == kLocal) {
        // The match goes on without the network.
        m_input->Consume();
        std::uint8_t empty[CTRL_PACKETSIZE] = {};
        empty[0] = LOCKSTEP_FULL;
        Queue(empty, NIL_Now());
        return;
    }
    if (m_state != kRunning)
        return;
    std::uint32_t value = 0;
    int request = NextRequest(&value);
    // At most one request goes out per pass, and it is cleared only once written. Only a slot
    // change carries data, the 4 bytes that LOCKSTEP_SlotChange requires.
    if (request >= 0) {
        std::uint8_t word[4];
        LE_store32(word, value);
        if (m_link.control->Write(0, request, word, request == LOCKMSG_SLOTCHANGE ? 4 : 0) ==
            NILXWRITE_DONE)
            ClearRequest(request);
    }
    m_end = 0;
    if (++m_pass % m_interval != 0)
        return;
    local[2] = m_tick;
    local[3] = std::uint8_t(m_interval);
    std::uint8_t out[CTRL_PACKETSIZE] = {}, previous[LOCKSTEP_FULL];
    // Compacting moves m_sentbase on to the new packet. If the write fails the server never sees
    // that packet, so the old base is put back; otherwise the next one would be packed against a
    // base the server does not have.
    std::memcpy(previous, m_sentbase, sizeof previous);
    int n = LOCKSTEP_CompactPacket(local, length, out, m_sentbase, m_force);
    if (m_ring)
        n = m_ring->Fill(out, n);
    bool written = m_link.packets->Write(0, 0, out, n) == NILXWRITE_DONE;
    m_stats.Count(written);
    if (written) {
        if (m_ring)
            m_ring->Ack();
        m_force = false;
        // The tick moves by the passes covered and wraps at 256: from 255 with interval 2 it goes
        // to 1.
        m_tick = std::uint8_t(m_tick + m_interval);
        // Only now are the commands removed, since the server has been sent them; after a failed
        // write they go out again with the next packet.
        m_input->Consume();
        if (m_interval == 2 && LOCKSTEP_FailRateLow(&m_stats))
            m_interval = 1;
    } else {
        std::memcpy(m_sentbase, previous, sizeof previous);
        m_pass = 0;
        if (m_interval == 1 && LOCKSTEP_FailRateHigh(&m_stats))
            m_interval = 2;
    }
    // The server must hear this peer is ready; repeated until it plays.
    if (m_agreed.Count(0) == 0 && m_lastdue == 0)
        m_link.control->Write(0, LOCKMSG_READY, nullptr, 0);
}

int CLockstepInputPeer::OnData(NILXStreamReader* reader) {
    if (reader->Stream() && reader->Stream()->Index() == LOCKSTEP_STREAMCONTROL) {
        // Only the server speaks on it: the match cannot go on.
        if (reader->HasNode() && reader->From() == 0 && reader->TotalLength() == 4 &&
            (reader->Type() == LOCKMSG_OUTOFSTEP || reader->Type() == LOCKMSG_SILENT) &&
            m_fault < 0) {
            // The value is stored ahead of m_fault because Fault looks at m_fault first and then
            // uses the value.
            m_faultvalue = LE_load32(reader->Data());
            m_fault = reader->Type();
        }
        return 0;
    }
    // Counted on every call so that NextPacket can tell whether waking the reader brought a
    // delivery.
    ++m_deliveries;
    m_reader = reader;
    m_waiting = false;
    if (!reader->HasNode() || reader->Consumed() != 0 || reader->From() != 0 || m_state != kRunning)
        return 0;
    m_heard = NIL_Now() | 1; // 0: nothing yet
    int length = reader->TotalLength();
    if (length > CTRL_PACKETSIZE)
        return 0;
    std::uint8_t packet[CTRL_PACKETSIZE] = {};
    std::memcpy(packet, reader->Data(), std::size_t(length));
    const bool commands = LOCKSTEP_ChainLength(packet, length) > 0;
    if (LOCKSTEP_HasCommand(packet, length, LOCKCMD_PAUSE))
        m_paused = true;
    if (LOCKSTEP_HasCommand(packet, length, LOCKCMD_RESUMEA) ||
        LOCKSTEP_HasCommand(packet, length, LOCKCMD_RESUMEB))
        m_paused = false;
    // Byte 3 tells how many ticks the packet covers, with 0 read as 1. A packet covering 2 needs
    // two free places in the queue.
    int repeat = packet[3] ? packet[3] : 1;
    // Packets that will not be queued during a pause skip the room test. The test comes before
    // expansion because a waiting packet is delivered again and would move m_receivebase twice.
    if (!(m_paused && !commands && !LOCKSTEP_Match().PendingPause()) && !m_agreed.HasRoom(repeat)) {
        m_waiting = true;
        return 1; // waits in the stream for room
    }
    std::uint8_t full[CTRL_PACKETSIZE];
    if (!LOCKSTEP_ExpandPacket(packet, length, m_receivebase, full))
        return 0;
    // While paused an empty packet only moves the base on.
    if (m_paused && !commands && !LOCKSTEP_Match().PendingPause())
        return 0;
    std::uint32_t now = NIL_Now();
    std::uint32_t due;
    // When the previous packet is already due, the new one plays at once and the drift restarts.
    if (m_lastdue == 0 || Before(m_lastdue, now)) {
        due = now;
        m_drift = 0;
    } else {
        // Packets arriving ahead of time are spaced ever closer to work off the backlog. With the
        // last due at 1000 and no drift, the next is due at 1026 (33 - 7) and the one after at
        // 1045 (33 - 14).
        m_drift += 7;
        due = m_lastdue + std::uint32_t(33 - m_drift);
    }
    Queue(full, due);
    std::uint8_t copy[CTRL_PACKETSIZE] = {};
    std::memcpy(copy, full, LOCKSTEP_FULL);
    // The extra ticks repeat the inputs but not the commands, which would otherwise be carried out
    // once per copy.
    copy[1] &= std::uint8_t(~(LOCKSTEP_COMMANDBITS | 0x20));
    for (int k = 1; k < repeat; ++k) {
        due += std::uint32_t(33 - m_drift);
        copy[2] = std::uint8_t(full[2] + k);
        Queue(copy, due);
    }
    // 0 means that nothing has been queued yet, which Pass uses to keep repeating LOCKMSG_READY,
    // so a due time of exactly 0 is stored as 1.
    m_lastdue = due ? due : 1;
    return 0;
}

bool CLockstepInputPeer::Silent(std::uint32_t now) const {
    // The first packet waits for every side to load, as the set-up waits for
    // them to meet.
    const std::uint32_t heard = m_heard;
    // The signed difference matters because m_heard has its lowest bit forced on and can be 1
    // ahead of now: that gives -1, not 4294967295, which would look like a very long silence.
    return heard ? std::int32_t(now - heard) > std::int32_t(LOCKSTEP_SILENCELIMIT)
                 : std::int32_t(now - m_started) > std::int32_t(LOCKSTEP_STARTLIMIT);
}

// Returns null while the match is sound. A reason sent by the server comes before this side's own
// timeout. The text lives in a member buffer that the next call may overwrite.
const char* CLockstepInputPeer::Fault(std::uint32_t now) {
    const int fault = m_fault;
    if (fault == LOCKMSG_OUTOFSTEP) {
        std::snprintf(m_faulttext, sizeof m_faulttext, "the match went out of step at tick %u",
                      unsigned(m_faultvalue));
    } else if (fault == LOCKMSG_SILENT) {
        std::snprintf(m_faulttext, sizeof m_faulttext,
                      "the other side stopped answering (nothing for %u s)",
                      unsigned(LOCKSTEP_SILENCELIMIT / 1000));
    } else if (m_state == kRunning && Silent(now)) {
        std::snprintf(m_faulttext, sizeof m_faulttext,
                      "the host stopped answering (nothing for %u s)",
                      unsigned(LOCKSTEP_SILENCELIMIT / 1000));
    } else {
        return nullptr;
    }
    return m_faulttext;
}

// Gives out at most one packet per call, and false when the queue is empty or its first packet is
// not yet due. The buffer must hold CTRL_PACKETSIZE bytes.
bool CLockstepInputPeer::NextPacket(std::uint8_t* out, std::uint32_t now) {
    std::uint32_t due = 0;
    const std::uint8_t* p = m_agreed.Peek(0, nullptr, &due);
    if (!p || !Before(due, now))
        return false;
    // Copied before Advance, as p points into the queue and its place may be reused afterwards.
    std::memcpy(out, p, CTRL_PACKETSIZE);
    // Bytes 2-3 are the link's; the controller queue reads the state message's
    // command byte only with its side bits, which stay clear.
    out[1] &= std::uint8_t(~0x23);
    out[2] = out[3] = 0;
    m_takendue = due;
    m_agreed.Advance(0);
    // The packets that waited are taken while there is room.
    for (int k = 0; k < 16 && m_waiting && m_reader && m_reader->HasNode(); ++k) {
        const std::uint32_t before = m_deliveries;
        m_reader->Wake(); // OnData says again whether it waits
        // No delivery means the reader had nothing to give, and m_waiting set again means the
        // queue is still full; either way further tries in this call are pointless.
        if (m_deliveries == before || m_waiting)
            break;
        m_waiting = m_reader->HasNode(); // the next one waited behind it
    }
    return true;
}
