// One terminal's end of the online set-up exchange (role 1): the state
// machine that joins, follows the host's notices, supplies and fetches team
// blocks and walks through the start to "ExecuteGame".
#include "cmn/online/directpeer.h"
#include "cmn/online/gamesetup.h"
#include "cmn/online/lockstep.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/setupwire.h"
#include "cmn/online/teamblock.h"
#include "cmn/online/zrvcomm.h"
#include "lib/net/netalloc.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Keeps the one set-up object and, for role 1, drives it from a polled task. Each poll runs a step
// of the current state, then passes the queued replies and notices to their handlers. The stream
// and terminal callbacks only copy data or set a state, so a client's events fire from the poll.
// Sending and receiving share m_step: an accepted write raises it by one and a reply that is used
// raises it again, so in the record and block exchanges even steps send and odd steps wait. A role
// 0 set-up has no streams and no task, and applies its changes directly.
COnlineGameSetup* s_setup = nullptr;

// One past the highest notice type, 15, so it can't be confused with a notice that was received.
constexpr int kNoticeEmpty = 16;

// 4 is the final state; 5 and 6 are the abort and the cheating report, which the next RunState
// turns into 4. State 9, the start of the match, does not count as ended.
bool Ended(int state) {
    return state == 4 || state == 5 || state == 6;
}

// Writes the four-word body of a change request. Negative values survive the trip: -1 is stored as
// four FF bytes, and Int reads it back as -1.
void Store4(std::uint8_t* out, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    LE_store32(out, std::uint32_t(a));
    LE_store32(out + 4, std::uint32_t(b));
    LE_store32(out + 8, std::uint32_t(c));
    LE_store32(out + 12, std::uint32_t(d));
}

// Counts in words, not bytes: Int(p, 2) reads bytes 8 to 11. The caller must have checked the
// length first.
std::int32_t Int(const std::uint8_t* p, int i) {
    return std::int32_t(LE_load32(p + 4 * i));
}

} // namespace

// Fails while another set-up exists, so Destroy must come before a second Create. Role 1 also
// needs an active session with a session manager; role 0 needs neither.
bool COnlineGameSetup::Create(int role, GameData* record, const OnlineSetupDescriptor& descriptor) {
    if (s_setup || !record || (role != 0 && role != 1))
        return false;
    NILXTerminalManagerNode* manager = nullptr;
    bool hosting = false;
    if (role == 1) {
        CZRVComm* session = CZRVComm::Get();
        if (!CZRVComm::IsSessionActive() || !session->GetSessionManager())
            return false;
        manager = session->GetSessionManager();
        hosting = session->GetServerManager() != nullptr;
    }
    s_setup = new (std::nothrow) COnlineGameSetup(role, record, descriptor, manager, hosting);
    if (s_setup && role == 1) {
        // Set before the task is added: LinkAlive compares the manager with this session's, and
        // without a session it would go on taking the manager as present.
        s_setup->m_session = CZRVComm::Get();
        SYNCTASK_add(&COnlineGameSetup::Poll, 6, 0);
    }
    return s_setup != nullptr;
}

COnlineGameSetup* COnlineGameSetup::Get() {
    return s_setup;
}

// The task goes before the object does, and s_setup is cleared last, so that Get returns null and
// Create can succeed again.
void COnlineGameSetup::Destroy() {
    if (!s_setup)
        return;
    if (s_setup->m_role == 1)
        SYNCTASK_remove(&COnlineGameSetup::Poll);
    delete s_setup;
    s_setup = nullptr;
}

std::int32_t COnlineGameSetup::Poll(std::int32_t, std::int32_t) {
    if (s_setup && s_setup->m_role == 1)
        s_setup->Update();
    return 0;
}

COnlineGameSetup::COnlineGameSetup(int role, GameData* record,
                                   const OnlineSetupDescriptor& descriptor,
                                   NILXTerminalManagerNode* manager, bool hosting)
    : m_role(role), m_record(reinterpret_cast<std::uint8_t*>(record)), m_descriptor(descriptor),
      m_manager(manager), m_hosting(hosting) {
    // A role 0 set-up needs only the record and the descriptor; the destructor returns early for
    // it in the same way.
    if (role != 1 || !manager)
        return;
    m_blocks = static_cast<OnlineTeamBlock*>(
        NET_AllocCounted("COnlineGameSetup blocks", 2 * sizeof(OnlineTeamBlock)));
    // Zeroed owner words make OwnBlock build a block on first use, as 0 differs from any nonzero
    // m_local.
    if (m_blocks)
        std::memset(m_blocks, 0, 2 * sizeof(OnlineTeamBlock));
    NILXStreamManager* streams = manager->GetStreamManager();
    m_stream2 = NILXUtilBufferedStreamCreator::OpenStream(streams, SETUPWIRE_REQUESTS, 2,
                                                          SETUPWIRE_MAXMESSAGE, this, 2, 4);
    // Notices are small; the largest is a need list.
    m_stream3 = NILXUtilBufferedStreamCreator::OpenStream(streams, SETUPWIRE_NOTICES, 2,
                                                          CUSTOMFILE_NEEDLISTSIZE, this, 1, 16);
    m_record[GAMESETUP_LOCALTERMINAL] = std::uint8_t(manager->LocalIndex());
    // Set before listening starts: a loss of the host reported to the listener sets state 5, which
    // a later SetState(1) would overwrite.
    SetState(1);
    manager->AddListener(this);
    m_listening = true;
}

// Compares the stored manager with the one the session has now. On a mismatch it forgets the
// manager, the streams and the listener flag together, so that nothing calls into or releases
// objects that went with the old manager.
bool COnlineGameSetup::LinkAlive() {
    // The session may have ended under this end: its manager is gone.
    if (m_manager && m_session && m_session->GetSessionManager() != m_manager) {
        m_manager = nullptr;
        m_stream2 = m_stream3 = nullptr;
        m_listening = false;
    }
    return m_manager != nullptr;
}

COnlineGameSetup::~COnlineGameSetup() {
    // Must come first: the listener and stream clean-up below uses m_manager, which may belong to
    // a session that has already ended.
    LinkAlive();
    if (m_listening)
        m_manager->RemoveListener(this);
    if (m_role != 1) {
        // The set-up made on this machine goes to the match: the league's
        // arena for the chosen home team, and the slots people took.
        GAMESETUP_HandOfflineSetupToMatch(m_record);
        GAMESETUP_FixTeamNames(m_record);
        return;
    }
    NET_FreeCounted(m_sendbuffer);
    for (Slot& slot : m_notices)
        NET_FreeCounted(slot.data);
    NET_FreeCounted(m_blocks);
    // With the manager gone LinkAlive has cleared the stream pointers too, and there is nothing to
    // release them through.
    if (m_manager) {
        m_manager->GetStreamManager()->ReleaseStream(m_stream2);
        m_manager->GetStreamManager()->ReleaseStream(m_stream3);
    }
    // The direct pair's host plays as the server alone from now on.
    if (m_directpeer && m_session && m_session->GetMode() == CZRVComm::kHostPlaying)
        m_session->StopPlayingHost();
    if (m_session && m_session->GetChat())
        m_session->GetChat()->ClearUnread();
}

// Role 0 changes the record at once. Role 1 only sends a request; its record changes when the
// host's notice comes back through OnNotice.
bool COnlineGameSetup::ChangeSetting(int kind, const OnlineSetupChange& change) {
    if (m_role == 1)
        return SendChange(kind, change);
    return ApplyLocal(kind, change);
}

void COnlineGameSetup::SetState(int state) {
    // State 4 is final: a late notice, a lost host or an event handler can't bring the set-up back
    // to life.
    if (m_state == 4)
        return;
    m_savedstate = m_state;
    m_savedstep = m_step;
    m_state = state;
    // Each state counts its steps from 0, so entering a state also restarts its exchange, even if
    // it is the same state again.
    m_step = 0;
}

// Takes a copy of the message, then tries to write it. True means the stream accepted it and
// m_step has advanced; false means the caller must call again, normally on the next poll.
bool COnlineGameSetup::Send(const void* data, int length, int type) {
    if (!m_stream2)
        return false;
    // While a message is pending the arguments are ignored and the stored copy is tried again.
    // That is why retries may pass null data.
    if (!m_sendpending) {
        m_sendlength = 0;
        // Types 9 to 12 are packed; every other type with a body is copied as it is.
        if (length > 0 && type >= 9 && type <= 12)
            m_sendlength = SETUPWIRE_Pack(data, length, &m_sendbuffer, "ConClientPackSend");
        else if (length > 0 && (m_sendbuffer = SETUPWIRE_Copy(data, length, "ConClientSend")))
            m_sendlength = length;
        // Nothing is marked pending when the copy or packing fails, so the next call starts over
        // from its own arguments.
        if (length > 0 && m_sendlength == 0)
            return false;
        m_sendtype = type;
        m_sendpending = true;
    }
    // Anything but a completed write keeps the buffer and the pending flag for the next try.
    if (m_stream2->Write(0, m_sendtype, m_sendbuffer, m_sendlength) != NILXWRITE_DONE)
        return false;
    NET_FreeCounted(m_sendbuffer);
    m_sendbuffer = nullptr;
    m_sendpending = false;
    m_sendtype = SETUPREQ_NONE;
    m_sendlength = 0;
    // RunState relies on this: a step moves on only once its message is really handed over.
    ++m_step;
    return true;
}

bool COnlineGameSetup::SendChange(int kind, const OnlineSetupChange& change) {
    if (m_role != 1)
        return ApplyLocal(kind, change);
    // Past the start (or once it is asked for) no change can be taken any
    // more: the change is dropped, so that a caller waiting on it goes on.
    if (Ended(m_state) || m_request != 0 || m_state == 7 || m_state == 8 || m_state == 9)
        return true;
    // Joining, or fetching or supplying a team: the caller tries again.
    if (m_state != 3)
        return false;
    std::uint8_t bytes[16];
    Store4(bytes, kind, change.a, change.b, change.c);
    // Sending advances the step; the state stays 3, and its step means nothing.
    while (!Send(bytes, 16, SETUPREQ_CHANGE) && !Ended(m_state) && LinkAlive()) {
        SYNCTASK_service(0);
        THREAD_sleep(10);
    }
    return true;
}

// Events go to the object given to SetEvents, or to the general set-up event function when there
// is none.
void COnlineGameSetup::Fire(const char* name) {
    if (m_events)
        m_events->Fire(name);
    else
        GAMESETUP_FireEvent(name);
}

// The pointer is borrowed: the destructor does not free it, so it must outlive its use here. Null
// returns to the general event function.
void COnlineGameSetup::SetEvents(OnlineSetupEvents* events) {
    m_events = events;
}

// Keeps the custom file ids that SupplyTeam appends to this side's block; they have to be set
// before the host asks for the team. Any side other than 0 or 1 is ignored.
void COnlineGameSetup::SetTeamFiles(int side, const std::uint32_t ids[10]) {
    if (side == 0 || side == 1)
        std::memcpy(m_files[side], ids, sizeof m_files[side]);
}

int COnlineGameSetup::OnStreamData(NILXStreamReader* reader) {
    // Only the server terminal speaks on these streams; a relayed message
    // from another client is dropped.
    if (reader->From() != 0 || m_state == 4)
        return 0;
    int slot = reader->Stream() ? reader->Stream()->Index() : -1;
    // Replies are queued in order because OnReply tells them apart by the current state and step,
    // while notices go to one slot per type.
    if (slot == SETUPWIRE_REQUESTS)
        m_replies.Push(reader, "ConClientReceiveReply");
    else if (slot == SETUPWIRE_NOTICES && reader->Consumed() == 0)
        QueueNotice(reader->Type(), reader->Data(), reader->TotalLength());
    return 0;
}

// The length limit depends on the type: only 12 and 13 may be as long as a need list. Messages
// outside the limits are dropped without a trace.
void COnlineGameSetup::QueueNotice(int type, const std::uint8_t* data, int length) {
    if (type < 0 || type >= 16 || length < 0 ||
        length > (type == 12 || type == 13 ? CUSTOMFILE_NEEDLISTSIZE : GAMESETUP_CONTROLSSIZE))
        return;
    Slot& slot = m_notices[type];
    // OnNotice is reading this slot's data, and replacing it now would free the bytes under it.
    if (slot.busy)
        return;
    // A newer notice of a type replaces one not yet handled.
    NET_FreeCounted(slot.data);
    slot.data = SETUPWIRE_Copy(data, length, "ConClientReceiveData");
    // If the copy fails the length becomes 0, so OnNotice's length checks reject a notice that
    // needs a body. The type is still set, because some notices have no body at all.
    slot.length = slot.data ? length : 0;
    slot.type = type;
}

// Only the loss of terminal 0, the server, ends the set-up. The abort event itself waits for the
// next poll.
void COnlineGameSetup::OnTerminalEvent(int event, const NILXTerminalInfo& info) {
    if (event == NILXTERM_LOST && info.index == 0 && m_state != 4)
        SetState(5);
}

// Returns this end's block for the side, built from the record when its owner word is not m_local.
// A block loaded by LoadOwnTeam or built earlier is returned as it stands. Null if the blocks
// could not be allocated.
OnlineTeamBlock* COnlineGameSetup::OwnBlock(int side) {
    if (!m_blocks)
        return nullptr;
    // Loading a team from the league fills the block; without a league the
    // block holds the side as this end's record has it.
    OnlineTeamBlock& block = m_blocks[side];
    if (LE_load32(block.bytes + TEAMBLOCK_OWNER) != std::uint32_t(m_local))
        GAMESETUP_MakeTeamBlock(m_record, side, m_local, &block);
    return &block;
}

bool COnlineGameSetup::LoadOwnTeam(int side, int team) {
    // A saved-game set-up (kind 2) keeps the teams it was saved with.
    if (!m_blocks || m_record[GAMESETUP_GAMEKIND] == 2)
        return false;
    // Loaded into a local first, so a team that can't be loaded leaves the stored block untouched.
    OnlineTeamBlock loaded;
    if (!GAMESETUP_LoadTeam(team, m_local, &loaded))
        return false;
    m_blocks[side] = loaded;
    return true;
}

bool COnlineGameSetup::SupplyTeam(int side) {
    // The block was already copied by Send, so a retry skips loading and rebuilding the team.
    if (m_sendpending)
        return Send(nullptr, 0, m_sendtype);
    // The result is not needed: if the league can't provide the team, OwnBlock falls back to the
    // side as the record has it.
    LoadOwnTeam(side, m_requestedteam[side]);
    OnlineTeamBlock* own = OwnBlock(side);
    if (!own)
        return false;
    OnlineTeamBlock& block = *own;
    LE_store32(block.bytes + TEAMBLOCK_TEAM, std::uint32_t(m_requestedteam[side]));
    LE_store32(block.bytes + TEAMBLOCK_OWNER, std::uint32_t(m_local));
    // A team with custom files sends their ids after the block; one without
    // sends the block alone.
    bool files = false;
    for (int i = 0; i < CUSTOMFILE_TEAMFILES; ++i) {
        // TEAMBLOCK_SENT is both the offset of the ids and the length of the short message, so
        // leaving them out simply cuts the block there. A single nonzero id is enough to send the
        // full size.
        LE_store32(block.bytes + TEAMBLOCK_SENT + 4 * i, m_files[side][i]);
        files = files || m_files[side][i] != 0;
    }
    return Send(block.bytes, files ? TEAMBLOCK_SIZE : TEAMBLOCK_SENT,
                side ? SETUPREQ_SUPPLYAWAY : SETUPREQ_SUPPLYHOME);
}

// Runs one step of the current state and never waits. A send that fails leaves the step alone, so
// the next poll comes back to the same branch.
void COnlineGameSetup::RunState() {
    switch (m_state) {
    case 1:
        if (m_step == 0) {
            Send(nullptr, 0, SETUPREQ_NEXT);
        } else if (m_step == 2) {
            // The whole record was replaced at step 1, so every part of it is announced. Being
            // tied to the accepted send, the events fire once however many retries it takes.
            if (Send(nullptr, 0, SETUPREQ_NEXT)) {
                for (const char* name : {"LevelChanged", "AIOptionsChanged", "ControlsChanged",
                                         "HomeTeamChanged", "AwayTeamChanged"})
                    Fire(name);
            }
        } else if (m_step == 3) {
            SetState(3);
        }
        break;
    case 3:
        // m_request is set by notices 4, 5 and 6 to 1, 2 and 3; states 3, 7 and 8 each wait for
        // the next value.
        if (m_request == 1) {
            Fire("StartGame");
            SetState(7);
        }
        break;
    case 5:
        // Set before the event, so that the event fires once and its handler finds the set-up
        // already ended.
        SetState(4);
        Fire("AbortGame");
        break;
    case 6: {
        SetState(4);
        // Turns the suspect's terminal into a side. With m_terminal holding 1 and 2, suspect 2
        // gives side 1 and suspect 3 gives -1.
        if (ZRVGameReporter* reporter = ZRVGameReporter::Get())
            reporter->SetCheaterSide(m_suspect == m_terminal[0]   ? 0
                                     : m_suspect == m_terminal[1] ? 1
                                                                  : -1);
        Fire(m_suspect == m_local ? "PotentialLocalCheater" : "PotentialRemoteCheater");
        break;
    }
    case 7:
        if (m_step == 0)
            Send(nullptr, 0, SETUPREQ_STARTACK);
        else if (m_request == 2)
            SetState(8);
        break;
    case 8:
        // Steps 0, 2 and 4 send; the replies raise 1, 3 and 5. The first reply is the final record
        // and the other two carry nothing that is used. At step 6 the state still waits for
        // m_request to reach 3.
        if (m_step == 0 || m_step == 2 || m_step == 4)
            Send(nullptr, 0, SETUPREQ_NEXT);
        else if (m_step == 6 && m_request == 3) {
            // The agreed slots become the match's once, before it starts:
            // the block still carries the exchange's ready flags.
            GAMESETUP_ControlsToMatch(m_record);
            SetState(9);
        }
        break;
    case 9:
        // The match's input peer, once; the page handler of "ExecuteGame"
        // takes the event again on every poll.
        if (!ONLINE_GetInputPeer() && m_manager && m_session) {
            int kind = m_record[GAMESETUP_PEERKIND];
            NILXTerminalManagerNode* server = m_session->GetServerManager();
            if (kind == 3 || kind == 4) {
                ONLINE_SetInputPeer(new (std::nothrow)
                                        CLockstepInputPeer(m_manager, nullptr, nullptr));
            } else if (kind == 1 && server) {
                // The host plays as the server terminal against the one joiner;
                // its own client goes when the set-up ends.
                m_directpeer = true;
                int other = -1;
                // Takes the lowest connected terminal that is neither 0 nor this machine's own
                // client. With m_local 1 and a joiner at 2, other becomes 2. If none is found no
                // peer is set, and the next poll looks again.
                for (int t = 1; t < server->TerminalCount() && other < 0; ++t)
                    if (t != m_local && server->GetTerminal(t) &&
                        server->Record(t)->m_state == NILXTerminalRecord::kConnected)
                        other = t;
                if (other > 0)
                    ONLINE_SetInputPeer(
                        new (std::nothrow) CRemoteInputPeer(server, true, other, nullptr, nullptr));
            } else if (kind == 2) {
                ONLINE_SetInputPeer(new (std::nothrow)
                                        CRemoteInputPeer(m_manager, false, 0, nullptr, nullptr));
            }
        }
        Fire("ExecuteGame");
        break;
    case 10:
    case 11: {
        int side = m_state - 10;
        if (m_step == 0) {
            Send(nullptr, 0, side ? SETUPREQ_AWAYBLOCK : SETUPREQ_HOMEBLOCK);
        } else if (m_step == 2) {
            // OnReply cleared this when the block failed its checks. The suspect is reported to
            // the host first, and state 6 follows only once that message is accepted.
            if (!m_verified) {
                std::uint8_t suspect[4];
                LE_store32(suspect, std::uint32_t(m_suspect));
                if (Send(suspect, 4, SETUPREQ_SUSPECT))
                    SetState(6);
            } else if (GAMESETUP_NeedFiles(m_fetched[side], &m_need[side], 0, m_cache)) {
                // The team-changed event is held back until state 12 or 13 has finished with the
                // files.
                SetState(12 + side); // the team's custom files first
            } else {
                Fire(side ? "AwayTeamChanged" : "HomeTeamChanged");
                SetState(3);
            }
        } else if (m_step == 3) {
            SetState(3);
        }
        break;
    }
    case 12:
    case 13: {
        // Asks the host for the files this machine lacks; the bundle (or an
        // empty reply) comes back at step 1.
        int side = m_state - 12;
        if (m_step == 0) {
            std::uint8_t list[CUSTOMFILE_NEEDLISTSIZE];
            GAMESETUP_WriteNeedList(m_need[side], list);
            Send(list, CUSTOMFILE_NEEDLISTSIZE, side ? SETUPREQ_AWAYFILES : SETUPREQ_HOMEFILES);
        } else if (m_step == 2) {
            Fire(side ? "AwayTeamChanged" : "HomeTeamChanged");
            SetState(3);
        }
        break;
    }
    case 16:
    case 17: {
        // The host lacks this end's team files: they go as a bundle.
        int side = m_state - 16;
        if (m_step == 0) {
            // Packing the files is done once; while the bundle is pending only the stored copy is
            // sent again.
            if (m_sendpending) {
                Send(nullptr, 0, m_sendtype);
            } else {
                const std::vector<std::uint8_t> bundle = GAMESETUP_PackFiles(m_need[side], m_cache);
                Send(bundle.data(), int(bundle.size()),
                     side ? SETUPREQ_AWAYBUNDLE : SETUPREQ_HOMEBUNDLE);
            }
        } else {
            SetState(3);
        }
        break;
    }
    case 14:
    case 15:
        if (m_step == 0)
            SupplyTeam(m_state - 14);
        else
            SetState(3);
        break;
    case 18:
    case 19:
        if (m_step == 0) {
            int side = m_state - 18;
            std::uint8_t bytes[16];
            // Asks the host for this end's own team on that side: the words are side, team, owner
            // and an unused 0. OnNotice picks m_ownteam when the host names no team.
            Store4(bytes, side, m_ownteam[side], m_local, 0);
            Send(bytes, 16, SETUPREQ_CHANGE);
        } else {
            SetState(3);
        }
        break;
    default:
        break;
    }
}

void COnlineGameSetup::Update() {
    // An event handler or a serviced task can lead back here while a poll is running; the nested
    // call must not run the state or empty the queues a second time.
    if (m_busy || m_role != 1)
        return;
    m_busy = true;
    // States 5 and 6 are left alone, so a lost link doesn't replace a pending cheating report with
    // a plain abort.
    if (((m_session && m_session->IsDisconnected()) || !LinkAlive()) && !Ended(m_state))
        SetState(5);
    // Read before RunState, which may change it. A poll that began in an ended state or in 9
    // handles no more messages.
    int state = m_state;
    RunState();
    if (state == 4 || state == 5 || state == 6 || state == 9) {
        m_busy = false;
        return;
    }
    while (m_replies.Front() && m_state != 4) {
        SetupInbox::Message m = m_replies.Take();
        OnReply(m.type, m.data, m.length);
        NET_FreeCounted(m.data);
    }
    // Slots are visited by type, not by arrival. If notices 1 and 2 are both waiting, 1 may move
    // the state to 10; OnNotice then refuses 2, which stays in its slot until the home team is
    // done and state 3 is back.
    for (Slot& slot : m_notices) {
        if (slot.type == kNoticeEmpty || m_state == 4)
            continue;
        slot.busy = true;
        bool handled = OnNotice(slot);
        slot.busy = false;
        if (handled) {
            NET_FreeCounted(slot.data);
            slot.data = nullptr;
            slot.length = 0;
            slot.type = kNoticeEmpty;
        }
    }
    m_busy = false;
}

bool COnlineGameSetup::OnReply(int type, const std::uint8_t* data, int length) {
    // A reply is recognised by what this end is waiting for; its type only tells whether it is
    // packed. One that arrives when nothing is awaited is consumed without effect.
    const bool record = (m_state == 1 || m_state == 8) && m_step == 1;
    const bool block = (m_state == 10 || m_state == 11) && m_step == 1;
    const bool empty = m_state == 8 && (m_step == 3 || m_step == 5);
    if (empty) {
        ++m_step;
        return true;
    }
    if ((m_state == 12 || m_state == 13) && m_step == 1) {
        // A packed bundle, or nothing the host could send.
        const std::uint32_t raw =
            type == SETUPREPLY_PACKED && data ? PACK_rawsize(data, std::size_t(length)) : 0;
        // The size comes from the message itself, so it is checked before that much memory is
        // allocated.
        if (raw >= std::uint32_t(CUSTOMFILE_BUNDLEHEADER) &&
            raw <= std::uint32_t(CUSTOMFILE_MAXBUNDLE)) {
            std::vector<std::uint8_t> bundle(raw);
            if (SETUPWIRE_Unpack(data, length, bundle.data(), int(raw)))
                GAMESETUP_UnpackFiles(bundle.data(), int(raw), nullptr, m_cache);
        }
        // Advances with or without a usable bundle, so missing files don't hold up the set-up.
        ++m_step;
        return true;
    }
    if (!record && !block)
        return true; // consumed without effect
    const int size = record ? int(GAMESETUP_RECORDSIZE) : int(TEAMBLOCK_SIZE);
    auto* bytes = static_cast<std::uint8_t*>(NET_AllocCounted("UnpackedData", std::size_t(size)));
    if (!bytes)
        return true;
    // Packed or not, the reply must yield exactly the expected size.
    bool ok = type == SETUPREPLY_PACKED
                  ? SETUPWIRE_Unpack(data, length, bytes, size)
                  : (length == size && (std::memcpy(bytes, data, std::size_t(size)), true));
    if (record && ok && GAMESETUP_ValidateRecord(bytes)) {
        // Saved because the copy below overwrites this end's own two flags.
        std::uint8_t played[2] = {m_record[GAMESETUP_PLAYEDHERE],
                                  m_record[GAMESETUP_PLAYEDHERE + 1]};
        std::memcpy(m_record, bytes, GAMESETUP_RECORDSIZE);
        std::uint8_t* here = m_record + GAMESETUP_PLAYEDHERE;
        if (m_state == 1) {
            // The host assigns the terminal number in this first record. In state 8 the number is
            // written back into the record instead, since the final copy overwrites it.
            m_local = m_record[GAMESETUP_LOCALTERMINAL];
            if (m_hosting) {
                here[0] = m_descriptor.homehere;
                here[1] = m_descriptor.awayhere;
            } else if (m_record[GAMESETUP_KEEPSIDES] == 0) {
                // Exchanges the two flags, so 1, 0 as received becomes 0, 1 here.
                std::swap(here[0], here[1]);
            } else {
                here[0] = played[0];
                here[1] = played[1];
            }
            Fire("ReceivedGameSetup");
            // Only terminal 1 sends this chat line, so it goes out once and not once per client.
            if (m_local == 1 && m_session && m_session->GetChat())
                if (const char* text = WORDAPI_getstring(0, 2299))
                    m_session->GetChat()->SendText(NILX_ALL, text, 2);
        } else {
            // The host's own client keeps the kinds that make it the server
            // end; every other terminal plays the client end.
            std::uint8_t& kind = m_record[GAMESETUP_PEERKIND];
            // 1 becomes 2 and 4 becomes 3. State 9 reads the result to choose the input peer: 1
            // and 2 are the two ends of a direct pair, 3 and 4 both use lockstep.
            if (m_local != 1 && (kind == 1 || kind == 4))
                kind = kind == 1 ? 2 : 3;
            m_record[GAMESETUP_LOCALTERMINAL] = std::uint8_t(m_local);
            if (m_hosting) {
                here[0] = m_descriptor.homehere;
                here[1] = m_descriptor.awayhere;
            } else {
                std::swap(here[0], here[1]);
            }
            float f;
            std::memcpy(&f, m_record + 3636, 4);
            // A stored zero is replaced by 1.0; any other value is kept.
            if (f == 0.0f) {
                f = 1.0f;
                std::memcpy(m_record + 3636, &f, 4);
            }
            GAMESETUP_FixTeamNames(m_record);
        }
        ++m_step;
    } else if (block && ok) {
        const auto& b = *reinterpret_cast<const OnlineTeamBlock*>(bytes);
        int side = m_state - 10;
        // A league game's team must be the one this machine's league holds.
        const int kind = m_record[GAMESETUP_GAMEKIND];
        // Every block must be well formed. For kinds 1 and 2, GAMESETUP_VerifyTeam also loads the
        // same team here and compares the players by id, position and ratings, and their number.
        if (GAMESETUP_ValidateTeamBlock(b) &&
            ((kind != 1 && kind != 2) || GAMESETUP_VerifyTeam(b))) {
            int owner = Int(b.bytes, 1);
            m_terminal[side] = owner;
            GAMESETUP_StoreTeam(m_record, side, b);
            // Kept for state 10 or 11, which compares these ids with the files at hand at its next
            // step.
            GAMESETUP_BlockFiles(b.bytes, m_fetched[side]);
        } else {
            // A block that cannot be stored names its owner as the suspect.
            m_verified = false;
            m_suspect = m_terminal[side];
        }
        ++m_step;
    }
    NET_FreeCounted(bytes);
    return true;
}

// Returns true when the notice is finished with, even if it was malformed and ignored; false keeps
// it in its slot for a later poll.
bool COnlineGameSetup::OnNotice(Slot& slot) {
    if (m_state != 3 && m_state != 7 && m_state != 8)
        return false;
    const std::uint8_t* p = slot.data;
    const int n = slot.length;
    // The length must match exactly, and a notice with a body must have its copy.
    auto wants = [&](int length) { return n == length && (length == 0 || p); };
    switch (slot.type) {
    case 0:
        if (wants(16) && Int(p, 1) >= 0 && Int(p, 1) <= 3) {
            GAMESETUP_SetLevel(m_record, Int(p, 1));
            Fire("LevelChanged");
        }
        break;
    case 1:
    case 2: {
        int side = slot.type - 1;
        if (!wants(16))
            break;
        int team = Int(p, 1), owner = Int(p, 2);
        // -1 stands for no team chosen yet and is let through here, unlike in the supply requests
        // of types 10 and 11.
        if (team < -1 || team > 53 || owner < 0 || owner > 13)
            break;
        // No block is fetched for a team this end owns, since the data is already here.
        if (owner == m_local) {
            // This end owns the team: it stores its own copy, loaded again
            // from its league when it can be.
            LoadOwnTeam(side, team);
            if (OnlineTeamBlock* block = OwnBlock(side)) {
                LE_store32(block->bytes + TEAMBLOCK_TEAM, std::uint32_t(team));
                GAMESETUP_StoreTeam(m_record, side, *block);
            }
            m_terminal[side] = m_local;
            Fire(side ? "AwayTeamChanged" : "HomeTeamChanged");
        } else if (team == -1) {
            bool here = side ? m_descriptor.awayhere : m_descriptor.homehere;
            if (here) {
                m_ownteam[side] = side ? m_descriptor.away : m_descriptor.home;
                SetState(18 + side);
            } else {
                SetState(3);
            }
        } else {
            // Another terminal owns the team, so its block is fetched from the host in state 10 or
            // 11.
            SetState(10 + side);
        }
        break;
    }
    case 3:
        if (wants(GAMESETUP_CONTROLSSIZE) && GAMESETUP_ValidateControls(p)) {
            std::memcpy(m_record + GAMESETUP_CONTROLS, p, GAMESETUP_CONTROLSSIZE);
            Fire("ControlsChanged");
        }
        break;
    case 4:
    case 5:
    case 6:
        if (wants(0))
            m_request = slot.type - 3;
        break;
    case 7:
        if (wants(16)) {
            std::memcpy(m_record + GAMESETUP_AIOPTIONS, p, 16);
            Fire("AIOptionsChanged");
        }
        break;
    case 8:
        if (wants(4)) {
            std::memcpy(m_record + GAMESETUP_RULES, p, 4);
            Fire("GameRulesChanged");
        }
        break;
    case 9:
        if (wants(8)) {
            std::memcpy(m_record + GAMESETUP_TEAMRULES, p, 8);
            Fire("TeamRulesChanged");
        }
        break;
    case 10:
    case 11:
        // The request counts only if it names this terminal as the owner. The team is noted for
        // SupplyTeam, which runs in state 14 or 15.
        if (wants(16) && Int(p, 2) == m_local && Int(p, 1) >= 0 && Int(p, 1) <= 53) {
            m_requestedteam[slot.type - 10] = Int(p, 1);
            SetState(14 + slot.type - 10);
        }
        break;
    // Read only in state 3, where it leads to state 16 or 17 and the bundle. A list that can't be
    // read there is consumed.
    case 12:
    case 13:
        // The host lacks the files of a team this end supplied.
        if (n == CUSTOMFILE_NEEDLISTSIZE && p && m_state == 3 &&
            GAMESETUP_ReadNeedList(p, n, &m_need[slot.type - 12]))
            SetState(16 + slot.type - 12);
        else if (m_state != 3 && n == CUSTOMFILE_NEEDLISTSIZE)
            return false; // waits until this end is back in its settings
        break;
    case 14:
        if (wants(0))
            SetState(5);
        break;
    case 15:
        if (wants(4)) {
            // The host names the suspect, so this end reaches the same report as the one that
            // found the mismatch.
            m_suspect = Int(p, 0);
            SetState(6);
        }
        break;
    default:
        break;
    }
    return true;
}
