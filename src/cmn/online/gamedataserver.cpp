/*
 * Runs the host's side of setting up an online match: it keeps the match record and the two team
 * blocks, and takes each connected terminal through numbered states until play can start.
 * OnStreamData queues requests per terminal; Update then advances the terminals, moves the common
 * phase through StepPhase and last hands the queued requests to HandleRequest. Answers go back on
 * the request stream through SendReply, one at a time for a terminal, while news goes out as
 * queued notices on a second stream. Terminal states wait on the phase and the phase waits on the
 * states, so a change to one must be checked against the other.
 */
#include "cmn/online/gamedataserver.h"

#include "cmn/online/lockstep.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/settings.h"
#include "lib/net/netalloc.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/threads/synctask.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The one instance, owned here from Create to Destroy. The polled tasks are static functions that
// reach the object through this pointer, so they test it first.
COnlineGameData* s_server = nullptr;

// Fixed little-endian words at offsets 0, 4, 8 and 12, whatever the machine's own byte order.
void Store4(std::uint8_t* out, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    LE_store32(out, std::uint32_t(a));
    LE_store32(out + 4, std::uint32_t(b));
    LE_store32(out + 8, std::uint32_t(c));
    LE_store32(out + 12, std::uint32_t(d));
}

} // namespace

// Fails and changes nothing if an instance already exists, the record is null or the session has
// no server manager. The object keeps the record's address and writes through it, so the record
// must outlive the object.
bool COnlineGameData::Create(int, GameData* record) {
    CZRVComm* session = CZRVComm::Get();
    if (s_server || !record || !session || !session->GetServerManager())
        return false;
    // Two players alone play as a direct pair unless the pages chose the
    // lockstep server (connection type 1); more always go through it.
    int peerkind = session->MaxPlayers() == 1 && SHELL_Settings()->connectionType != 1 ? 1 : 4;
    s_server =
        new (std::nothrow) COnlineGameData(record, session->GetServerManager(),
                                           session->MinPlayers(), session->MaxPlayers(), peerkind);
    if (!s_server)
        return false;
    SYNCTASK_add(&COnlineGameData::Poll, 6, 0);
    SYNCTASK_add(&COnlineGameData::PingAll, 5000, 0);
    return true;
}

COnlineGameData* COnlineGameData::Get() {
    return s_server;
}

void COnlineGameData::Destroy() {
    if (!s_server)
        return;
    SYNCTASK_remove(&COnlineGameData::Poll);
    SYNCTASK_remove(&COnlineGameData::PingAll);
    delete s_server;
    s_server = nullptr;
}

std::int32_t COnlineGameData::Poll(std::int32_t, std::int32_t) {
    if (s_server)
        s_server->Update();
    return 0;
}

// ServerAlive has to come first, because it may set m_server to null.
std::int32_t COnlineGameData::PingAll(std::int32_t, std::int32_t) {
    if (s_server && s_server->ServerAlive())
        s_server->m_server->SendTick(NILX_ALL);
    return 0;
}

COnlineGameData::COnlineGameData(GameData* record, NILXTerminalManagerNode* server, int minplayers,
                                 int maxplayers, int peerkind)
    : m_record(reinterpret_cast<std::uint8_t*>(record)), m_server(server), m_minplayers(minplayers),
      m_maxplayers(maxplayers) {
    // 255 stands for no team chosen; BroadcastTeam reports it as -1. Both bytes are set before the
    // blocks are made, since MakeTeamBlock works from the record.
    m_record[GAMESETUP_TEAMINDEX] = 255;
    m_record[GAMESETUP_TEAMINDEX + 1] = 255;
    m_blocks = static_cast<OnlineTeamBlock*>(
        NET_AllocCounted("COnlineGameData blocks", 2 * sizeof(OnlineTeamBlock)));
    // If the allocation failed, m_blocks stays null and the object runs on without team blocks.
    // Code that uses them must keep testing for null.
    if (m_blocks) {
        MakeTeamBlock(0, 0, &m_blocks[0]);
        MakeTeamBlock(1, 0, &m_blocks[1]);
    }
    m_record[GAMESETUP_PEERKIND] = std::uint8_t(peerkind);
    std::memcpy(m_controls, m_record + GAMESETUP_CONTROLS, sizeof m_controls);
    NILXStreamManager* streams = server->GetStreamManager();
    m_stream2 = NILXUtilBufferedStreamCreator::OpenStream(streams, SETUPWIRE_REQUESTS, 2,
                                                          SETUPWIRE_MAXMESSAGE, this, 4, 4);
    m_stream3 = NILXUtilBufferedStreamCreator::OpenStream(streams, SETUPWIRE_NOTICES, 2,
                                                          CUSTOMFILE_NEEDLISTSIZE, this, 32, 1);
    server->AddListener(this);
}

void COnlineGameData::MakeTeamBlock(int side, int owner, OnlineTeamBlock* block) const {
    GAMESETUP_MakeTeamBlock(m_record, side, owner, block);
}

// The loss is one-way: once m_server is cleared it stays null, Update does nothing more and the
// destructor leaves the server alone.
bool COnlineGameData::ServerAlive() {
    // The session may have stopped its server under this object.
    CZRVComm* session = CZRVComm::Get();
    if (m_server && (!session || session->GetServerManager() != m_server))
        m_server = nullptr;
    return m_server != nullptr;
}

COnlineGameData::~COnlineGameData() {
    for (Terminal& t : m_terms)
        NET_FreeCounted(t.reply);
    NET_FreeCounted(m_blocks);
    // The object's own memory is freed above in either case. Past this point the server is used,
    // which is only possible while the session still has it.
    if (!ServerAlive())
        return;
    m_server->RemoveListener(this);
    m_server->GetStreamManager()->ReleaseStream(m_stream2);
    m_server->GetStreamManager()->ReleaseStream(m_stream3);
}

int COnlineGameData::OnStreamData(NILXStreamReader* reader) {
    int t = reader->From();
    int slot = reader->Stream() ? reader->Stream()->Index() : -1;
    // Requests only; anything a client writes on the notice stream is dropped.
    if (slot == SETUPWIRE_REQUESTS && t > 0 && t < kTerminals && m_terms[t].active && m_phase != 3)
        m_terms[t].requests.Push(reader, "ConServeReceive");
    return 0;
}

// Terminal 0 is skipped here as in the loops below, which start at 1. A connect event for a
// terminal that is already active changes nothing, so its progress is kept.
void COnlineGameData::OnTerminalEvent(int event, const NILXTerminalInfo& info) {
    int t = info.index;
    if (t <= 0 || t >= kTerminals)
        return;
    int others = m_server->ConnectedCount() - 2;
    if (event == NILXTERM_CONNECTED) {
        if (!m_terms[t].active) {
            m_terms[t].active = true;
            m_terms[t].startack = false;
            m_terms[t].state = 1;
            m_terms[t].step = 0;
        }
        if (others == m_maxplayers)
            m_server->StopListening();
    } else if (event == NILXTERM_LOST && m_terms[t].active) {
        // The terminal is only marked here, and Update drops it on its next pass. Dropping it at
        // once would clear its queues, perhaps while Update is still working on a message taken
        // from one of them.
        SetTerminalState(t, 4);
        // A lost terminal's place is offered again only in phase 0; once the start is under way,
        // nobody new is let in.
        if (others < m_maxplayers && m_phase == 0)
            m_server->Listen();
    }
}

// Steps count from 0 within each state, so a change of state must go through here or reset the
// step itself.
void COnlineGameData::SetTerminalState(int t, int state) {
    Terminal& r = m_terms[t];
    r.savedstate = r.state;
    r.savedstep = r.step;
    r.state = state;
    r.step = 0;
}

// Sends one answer, trying again over several calls if needed. The first call prepares the data
// and marks it pending; while it is pending, later calls ignore their data and write the prepared
// bytes again. True means the stream took the answer and the step went up by one. False means the
// caller must come back, which HandleRequest's callers do by leaving the request at the front of
// the queue.
bool COnlineGameData::SendReply(int raw, int t, const void* data, int length) {
    Terminal& r = m_terms[t];
    if (!r.replypending) {
        r.replylength = 0;
        if (length > 0 && raw)
            r.reply = SETUPWIRE_Copy(data, length, "ConClientSend");
        else if (length > 0)
            r.replylength = SETUPWIRE_Pack(data, length, &r.reply, "ConServePackSend");
        // A failed copy or pack leaves nothing pending, so the next call prepares the answer
        // afresh.
        if (length > 0 && !r.reply)
            return false;
        if (length > 0 && raw)
            r.replylength = length;
        r.replytype = raw ? SETUPREPLY_RAW : SETUPREPLY_PACKED;
        r.replypending = true;
    } else if (r.replytype != (raw ? SETUPREPLY_RAW : SETUPREPLY_PACKED)) {
        // A pending answer of the other kind is not replaced, as it still has to go out first.
        return false;
    }
    if (m_stream2->Write(t, r.replytype, r.reply, r.replylength) != NILXWRITE_DONE)
        return false;
    NET_FreeCounted(r.reply);
    r.reply = nullptr;
    r.replypending = false;
    r.replylength = 0;
    // In states 1 and 7 this step is what moves the exchange on: odd steps are the host's turn to
    // send, even ones wait for the terminal's next request.
    ++r.step;
    return true;
}

// If the stream is full, the retry sends the record as first packed, not as it stands by then.
bool COnlineGameData::SendRecord(int t) {
    // The record as the terminal is to keep it: with its own number.
    std::uint8_t copy[GAMESETUP_RECORDSIZE];
    std::memcpy(copy, m_record, sizeof copy);
    copy[GAMESETUP_LOCALTERMINAL] = std::uint8_t(t);
    return SendReply(0, t, copy, GAMESETUP_RECORDSIZE);
}

// Stops at the first notice the stream refuses and keeps it at the front, so notices leave in the
// order they were queued. Update calls this on every pass to carry on.
void COnlineGameData::FlushNotices(int t) {
    SetupInbox& queue = m_terms[t].notices;
    while (const SetupInbox::Message* m = queue.Front()) {
        if (m_stream3->Write(t, m->type, m->data, m->length) != NILXWRITE_DONE)
            return;
        NET_FreeCounted(queue.Take().data);
    }
}

void COnlineGameData::SendTo(int t, const void* data, int length, int type) {
    // Queued per terminal and written as the stream takes them, so a peer that
    // stops reading cannot hold up the host.
    if (t <= 0 || t >= kTerminals || !m_terms[t].active)
        return;
    m_terms[t].notices.Push(type, 0, static_cast<const std::uint8_t*>(data), length,
                            "ConServeNotice");
    FlushNotices(t);
}

// Terminals in state 1 are passed over because they are still being given the record; Update sends
// them both teams when they reach state 2.
void COnlineGameData::Broadcast(const void* data, int length, int type) {
    for (int t = 1; t < kTerminals; ++t)
        if (m_terms[t].active && m_terms[t].state != 1)
            SendTo(t, data, length, type);
}

// Types 1 and 2 name the side, and a negative target means everyone. For side 1 with no team and
// owner 0, the notice has type 2 and holds 1, -1, 0, 0.
void COnlineGameData::BroadcastTeam(int side, int to) {
    int team = m_record[GAMESETUP_TEAMINDEX + side];
    std::int32_t owner =
        m_blocks ? std::int32_t(LE_load32(m_blocks[side].bytes + TEAMBLOCK_OWNER)) : 0;
    std::uint8_t notice[16];
    Store4(notice, side, team == 255 ? -1 : team, owner, 0);
    if (to < 0)
        Broadcast(notice, 16, 1 + side);
    else
        SendTo(to, notice, 16, 1 + side);
}

void COnlineGameData::DropTerminal(int t) {
    Terminal& r = m_terms[t];
    NET_FreeCounted(r.reply);
    r.reply = nullptr;
    r.replypending = false;
    r.requests.Clear();
    r.notices.Clear();
    r.active = false;
    r.startack = false;
    r.state = 0;
    r.step = 0;
    // A right to supply a team must not pass to whoever connects later under the same number.
    for (int& asked : m_asked)
        if (asked == t)
            asked = -1;
    // Files awaited from this terminal will not come now. Left counted, they would hold every
    // terminal in state 6.
    for (int side = 0; side < 2; ++side)
        if (m_blocks && std::int32_t(LE_load32(m_blocks[side].bytes + TEAMBLOCK_OWNER)) == t)
            StopAwaiting(side);
    // The others hear of it only if the terminal really held slots.
    if (GAMESETUP_ReleaseTerminalSlots(m_record, t)) {
        std::memcpy(m_controls, m_record + GAMESETUP_CONTROLS, sizeof m_controls);
        Broadcast(m_controls, GAMESETUP_CONTROLSSIZE, 3);
    }
}

// One pass in three parts: each terminal's state, then the phase, then the requests. A phase
// change is therefore seen by the terminals' states on the next pass, but by the requests in this
// one.
void COnlineGameData::Update() {
    if (m_busy || !ServerAlive())
        return;
    // Keeps a nested call from advancing the terminals in the middle of a pass. There must be no
    // return between here and the reset at the end.
    m_busy = true;
    int active = 0, gathering = 0, waiting = 0;
    for (int t = 1; t < kTerminals; ++t) {
        Terminal& r = m_terms[t];
        if (!r.active)
            continue;
        FlushNotices(t);
        switch (r.state) {
        case 1:
            // Step 0 waits for the terminal's first request, step 1 sends the record and step 2
            // waits for the next request. At step 3 the terminal enters state 2 and is told of
            // both teams.
            if (r.step == 1) {
                SendRecord(t);
            } else if (r.step == 3) {
                SetTerminalState(t, 2);
                BroadcastTeam(0, t);
                BroadcastTeam(1, t);
            }
            break;
        case 2:
            ++gathering;
            // SendReply raises the step for answers given in this state too. It is cleared here,
            // and the phase is looked at only on a later pass.
            if (r.step != 0) {
                r.step = 0;
            } else if (m_phase == 4) {
                std::uint8_t suspect[4];
                LE_store32(suspect, std::uint32_t(m_suspect));
                SendTo(t, suspect, 4, 15);
                SetTerminalState(t, 3);
            } else if (m_phase == 5 || m_phase == 1) {
                SendTo(t, nullptr, 0, m_phase == 5 ? 14 : 4);
                SetTerminalState(t, 3);
            }
            break;
        case 3:
            if (r.step != 0)
                r.step = 0;
            else if (m_phase == 2)
                SetTerminalState(t, 6);
            break;
        case 4:
            DropTerminal(t);
            // A dropped terminal is not counted in active; counted, it could never match gathering
            // or waiting and would block the phase.
            continue;
        case 6:
            // Custom files still on their way to the host are awaited, so
            // that every machine's need list can be answered.
            if (m_pendingbundles <= 0) {
                SetTerminalState(t, 7);
                SendTo(t, nullptr, 0, 5);
            }
            break;
        case 7:
            // Notice 5 brought the terminal here. Its first request, of whatever type, starts step
            // 1, which sends the record again, now with the teams applied to the match. Two empty
            // answers follow at steps 3 and 5, each after a further request, and step 6 means the
            // terminal is waiting for the rest.
            if (r.step == 1) {
                SendRecord(t);
            } else if (r.step == 3 || r.step == 5) {
                SendReply(1, t, nullptr, 0);
            } else if (r.step == 6) {
                ++waiting;
                if (m_phase == 3) {
                    SendTo(t, nullptr, 0, 6);
                    SetTerminalState(t, 8);
                }
            }
            break;
        case 8:
            // The flag makes this happen once, though each terminal in state 8 comes by on every
            // pass. A direct pair (kind 1) needs no lockstep server.
            if (!m_lockstepmade && m_record[GAMESETUP_PEERKIND] == 4) {
                m_lockstepmade = true;
                if (!COnlineLockstep::Get())
                    COnlineLockstep::Create(m_terminalcount < 3, m_record);
            }
            break;
        default:
            break;
        }
        ++active;
    }
    StepPhase(active, gathering, waiting);
    for (int t = 1; t < kTerminals; ++t) {
        Terminal& r = m_terms[t];
        while (r.active && r.requests.Front()) {
            // A request that cannot be finished yet stays at the front and holds back those behind
            // it, so a terminal's requests are handled in order. Other terminals go on meanwhile.
            if (!HandleRequest(t, *r.requests.Front()))
                break;
            NET_FreeCounted(r.requests.Take().data);
        }
    }
    m_busy = false;
}

// Moves the phase from 0 to 3 as the terminals keep up. Phase 4 is set by a request in
// HandleRequest, and from there this function does nothing.
void COnlineGameData::StepPhase(int active, int gathering, int waiting) {
    if (m_phase == 0) {
        // Every active terminal must have reached state 2, so a newcomer still fetching the record
        // holds up the start.
        if (active == 0 || gathering != active)
            return;
        // The first 12 bytes tell whether a slot is in use and the next 12 which terminal holds
        // it. Each holder becomes one bit, so a terminal with several slots counts once: slots
        // held by 1, 1 and 2 give bits 1 and 2, and distinct is 2.
        const std::uint8_t* c = m_record + GAMESETUP_CONTROLS;
        std::uint32_t holders = 0;
        for (int s = 0; s < GAMESETUP_SLOTS; ++s)
            if (c[s] != 0 && c[12 + s] != 0)
                holders |= 1u << c[12 + s];
        int distinct = 0;
        for (int t = 0; t < 16; ++t)
            if (holders >> t & 1) {
                if (!GAMESETUP_IsReady(m_record, t))
                    return;
                ++distinct;
            }
        // Every active terminal must hold a slot, and there must be more holders than
        // m_minplayers. With a minimum of 1, two terminals are needed.
        if (distinct != active || distinct <= m_minplayers)
            return;
        m_phase = 1;
        m_server->StopListening();
    } else if (m_phase == 1) {
        // Each terminal has to acknowledge the start before the teams go into the match record.
        for (int t = 1; t < kTerminals; ++t)
            if (m_terms[t].active && !m_terms[t].startack)
                return;
        GAMESETUP_ApplyTeamsToMatch(m_record);
        m_phase = 2;
    } else if (m_phase == 2 && active > 0 && waiting == active) {
        // The counts come from this same pass, so phase 3 begins only when every active terminal
        // has reached step 6 of state 7. The number is kept for creating the lockstep server.
        m_terminalcount = waiting;
        m_phase = 3;
    }
}

// Returns true when the request is finished with, whether acted on or ignored, and false when it
// must be offered again. Setup requests count only in states 2 and 3; states 1 and 7 use requests
// to drive their steps, and the remaining states discard them.
bool COnlineGameData::HandleRequest(int t, const SetupInbox::Message& m) {
    Terminal& r = m_terms[t];
    switch (r.state) {
    case 1:
        if (m.type == SETUPREQ_NEXT && (r.step == 0 || r.step == 2)) {
            ++r.step;
            return true;
        }
        // The terminal's last request took it to its settings: what it asks
        // next waits for state 2 rather than being dropped (a change sent
        // at once used to arrive with that request, under loss, and was
        // lost for good).
        return r.step != 3;
    case 2:
    case 3:
        break;
    case 7:
        if (r.step == 0)
            r.step = 1;
        else if (m.type == SETUPREQ_NEXT && (r.step == 2 || r.step == 4))
            ++r.step;
        return true;
    default:
        return true;
    }
    switch (m.type) {
    case SETUPREQ_STARTACK:
        if (m_phase >= 1)
            r.startack = true;
        break;
    case SETUPREQ_SUSPECT:
        if (m.length == 4) {
            auto suspect = std::int32_t(LE_load32(m.data));
            // A number outside 1 to kTerminals - 1 is replaced by the sender's own. Phase 4 then
            // makes Update pass the number on in notice 15.
            m_suspect = suspect >= 1 && suspect < kTerminals ? suspect : t;
            m_phase = 4;
        }
        break;
    case SETUPREQ_CHANGE:
        // Changes are accepted only before the start is under way; afterwards they are dropped
        // without an answer.
        if (r.state == 2 && m.length == 16 && m_phase == 0) {
            OnlineSetupChange change;
            change.kind = std::int32_t(LE_load32(m.data));
            change.a = std::int32_t(LE_load32(m.data + 4));
            change.b = std::int32_t(LE_load32(m.data + 8));
            change.c = std::int32_t(LE_load32(m.data + 12));
            ApplyChange(t, change);
        }
        break;
    case SETUPREQ_HOMEBLOCK:
    case SETUPREQ_AWAYBLOCK:
        // The side is the distance from the home request's type, so the away type must directly
        // follow the home type. The same holds for the three pairs below.
        if (m_blocks && m.length == 0)
            return SendReply(0, t, m_blocks[m.type - SETUPREQ_HOMEBLOCK].bytes, TEAMBLOCK_SIZE);
        break;
    case SETUPREQ_SUPPLYHOME:
    case SETUPREQ_SUPPLYAWAY:
        TakeTeam(t, m.type - SETUPREQ_SUPPLYHOME, m);
        break;
    case SETUPREQ_HOMEBUNDLE:
    case SETUPREQ_AWAYBUNDLE:
        TakeBundle(t, m.type - SETUPREQ_HOMEBUNDLE, m);
        break;
    case SETUPREQ_HOMEFILES:
    case SETUPREQ_AWAYFILES:
        return AnswerNeedList(t, m.type - SETUPREQ_HOMEFILES, m);
    default:
        break;
    }
    return true;
}

void COnlineGameData::ApplyChange(int t, const OnlineSetupChange& change) {
    if (change.kind == 2 && m_blocks) {
        // Both blocks are copied first, because remaking block 0 overwrites the owner that side 1
        // is about to get. Owners 1 and 2 become 2 and 1. The record is changed before the blocks
        // are remade from it.
        OnlineTeamBlock home = m_blocks[0], away = m_blocks[1];
        GAMESETUP_StoreTeam(m_record, 0, away);
        GAMESETUP_StoreTeam(m_record, 1, home);
        MakeTeamBlock(0, std::int32_t(LE_load32(away.bytes + TEAMBLOCK_OWNER)), &m_blocks[0]);
        MakeTeamBlock(1, std::int32_t(LE_load32(home.bytes + TEAMBLOCK_OWNER)), &m_blocks[1]);
        BroadcastTeam(0);
        BroadcastTeam(1);
        return;
    }
    OnlineNotice notices[2];
    int n = GAMESETUP_ApplyRemoteChange(m_record, t, change, notices);
    // For kinds 0 and 1 the kind is also the side. A change that yields a notice gives this
    // terminal the right to supply that side's team, replacing any earlier holder of the right.
    if (n > 0 && (change.kind == 0 || change.kind == 1))
        m_asked[change.kind] = t;
    for (int i = 0; i < n; ++i) {
        if (notices[i].to < 0)
            Broadcast(notices[i].payload, notices[i].length, notices[i].type);
        else
            SendTo(notices[i].to, notices[i].payload, notices[i].length, notices[i].type);
    }
    if (n > 0 && notices[0].type == 3)
        std::memcpy(m_controls, m_record + GAMESETUP_CONTROLS, sizeof m_controls);
}

bool COnlineGameData::TakeTeam(int t, int side, const SetupInbox::Message& m) {
    // Only the terminal asked for this side may supply it, and only once.
    if (m_asked[side] != t || !m_blocks || m_phase != 0)
        return false;
    // The block alone, or the block with its custom files' ids.
    OnlineTeamBlock block{};
    const std::uint32_t raw = m.data ? PACK_rawsize(m.data, std::size_t(m.length)) : 0;
    if ((raw != std::uint32_t(TEAMBLOCK_SENT) && raw != std::uint32_t(TEAMBLOCK_SIZE)) ||
        !SETUPWIRE_Unpack(m.data, m.length, block.bytes, int(raw)))
        return false;
    // The owner is the terminal that really sent the block, whatever the block itself says.
    LE_store32(block.bytes + TEAMBLOCK_OWNER, std::uint32_t(t));
    if (!GAMESETUP_ValidateTeamBlock(block))
        return false;
    // Given up only after the block has passed, so a terminal whose block was refused may send
    // another.
    m_asked[side] = -1;
    std::uint32_t files[CUSTOMFILE_TEAMFILES];
    GAMESETUP_BlockFiles(block.bytes, files);
    GAMESETUP_StoreTeam(m_record, side, block);
    MakeTeamBlock(side, t, &m_blocks[side]);
    // The remade block gets its file ids back from the block that was sent; AnswerNeedList later
    // compares requests with them.
    std::memcpy(m_blocks[side].bytes + TEAMBLOCK_SENT, block.bytes + TEAMBLOCK_SENT,
                TEAMBLOCK_SIZE - TEAMBLOCK_SENT);
    // Files the host lacks come from the owner before anyone is told of the
    // team, so that the host can answer every other machine's need list.
    OnlineFileNeedList need;
    // A wait left over from the side's previous team ends first, so that one side never counts
    // twice in m_pendingbundles.
    StopAwaiting(side);
    if (GAMESETUP_NeedFiles(files, &need, 0, m_cache)) {
        std::uint8_t list[CUSTOMFILE_NEEDLISTSIZE];
        GAMESETUP_WriteNeedList(need, list);
        SendTo(t, list, CUSTOMFILE_NEEDLISTSIZE, 12 + side);
        m_awaiting[side] = true;
        // While this count is above 0, no terminal leaves state 6. With both sides awaited it is
        // 2, and the first bundle brings it to 1, which still holds them.
        ++m_pendingbundles;
        return true;
    }
    BroadcastTeam(side);
    return true;
}

// The flag guards the count, so calling this for a side that awaits nothing is harmless and the
// count cannot fall below zero.
void COnlineGameData::StopAwaiting(int side) {
    if (m_awaiting[side]) {
        m_awaiting[side] = false;
        --m_pendingbundles;
    }
}

void COnlineGameData::TakeBundle(int t, int side, const SetupInbox::Message& m) {
    // Only the bundle awaited, from the team's owner.
    if (!m_blocks || !m_awaiting[side] ||
        std::int32_t(LE_load32(m_blocks[side].bytes + TEAMBLOCK_OWNER)) != t)
        return;
    // The wait ends before the bundle is looked at, so even a bad one lets the match go on.
    StopAwaiting(side);
    const std::uint32_t raw = m.data ? PACK_rawsize(m.data, std::size_t(m.length)) : 0;
    // The unpacked size is checked before memory is set aside for it. A message without data gives
    // 0 and is passed over.
    if (raw >= std::uint32_t(CUSTOMFILE_BUNDLEHEADER) &&
        raw <= std::uint32_t(CUSTOMFILE_MAXBUNDLE)) {
        std::vector<std::uint8_t> bundle(raw);
        // A bundle that does not add up stores nothing: the team still
        // plays, and machines that lack its files go without them.
        if (SETUPWIRE_Unpack(m.data, m.length, bundle.data(), int(raw)))
            GAMESETUP_UnpackFiles(bundle.data(), int(raw), nullptr, m_cache);
    }
    // This is the announcement TakeTeam held back, made whether or not the files were stored.
    BroadcastTeam(side);
}

bool COnlineGameData::AnswerNeedList(int t, int side, const SetupInbox::Message& m) {
    // Only files of that side's team are given out.
    OnlineFileNeedList asked, need;
    if (m_blocks && GAMESETUP_ReadNeedList(m.data, m.length, &asked)) {
        std::uint32_t files[CUSTOMFILE_TEAMFILES];
        GAMESETUP_BlockFiles(m_blocks[side].bytes, files);
        // An id must match at its own position: one asked for in place 2 is given only if it is
        // the team's file 2.
        for (int i = 0; i < CUSTOMFILE_TEAMFILES; ++i)
            if (asked.ids[i] != 0 && asked.ids[i] == files[i])
                need.ids[i] = files[i];
    }
    Terminal& r = m_terms[t];
    // An earlier try is still waiting for the stream. Its own kind is passed on so that SendReply
    // accepts the call, and the bundle is not packed again.
    if (r.replypending)
        return SendReply(r.replytype == SETUPREPLY_RAW, t, nullptr, 0);
    const std::vector<std::uint8_t> bundle = GAMESETUP_PackFiles(need, m_cache);
    // A bundle no longer than its header carries no files. The terminal still gets an answer, an
    // empty one.
    if (bundle.size() <= std::size_t(CUSTOMFILE_BUNDLEHEADER))
        return SendReply(1, t, nullptr, 0);
    return SendReply(0, t, bundle.data(), int(bundle.size()));
}
