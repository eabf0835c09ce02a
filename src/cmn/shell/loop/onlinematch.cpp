#include "cmn/shell/loop/onlinematch.h"

#include "cmn/ai/core/aiutil.h"
#include "cmn/automation/commobject.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/league/holder.h"
#include "cmn/online/directpeer.h"
#include "cmn/online/gamedataserver.h"
#include "cmn/online/gamesetup.h"
#include "cmn/online/lockstep.h"
#include "cmn/online/menulink.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/headless.h"
#include "lib/net/nil.h"
#include "lib/net/nilterminal.h"
#include "lib/platform/core/print.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"

#include <cstring>

namespace {

// The network timer counts from its own start, the game timer's millisecond
// clock from the match's: the same time, as long ago on the other.
std::int32_t NetToTimerMs(std::int32_t t) {
    return g_ZRVTimer.m_ms.Now() - (std::int32_t(NIL_Now()) - t);
}

// The lockstep peer's agreed packets, each when its due time has come.
class LockstepTicks final : public EngineTickSource {
public:
    CLockstepInputPeer* peer = nullptr;
    bool failed = false;
    bool PacketDue(std::uint8_t* current) override {
        if (peer && peer->NextPacket(current, NIL_Now()))
            return true;
        // The lockstep waits for a silent side, never plays on without it;
        // a side gone for good, or a match out of step, ends the run.
        if (const char* why = peer ? peer->Fault(NIL_Now()) : nullptr) {
            failed = true;
            HEADLESS_OnlineFault(why);
            return false;
        }
        // A headless run draws nothing between ticks: it waits instead of
        // spinning through empty frames.
        if (SHELL_GetHeadlessRun())
            THREAD_sleep(1);
        return false;
    }
    std::int32_t PostTickTime() override { return peer ? std::int32_t(peer->DueTime()) : 0; }
    std::int32_t TimerMs(std::int32_t t) override { return NetToTimerMs(t); }
};
LockstepTicks gTicks;

// The direct pair: the tick clock says how many of the merged packets this
// frame plays (ENGINE_OnlineFrame) and when the frame is drawn.
class DirectTicks final : public EngineTickSource {
public:
    CRemoteInputPeer* peer = nullptr;
    bool PacketDue(std::uint8_t* current) override {
        if (!peer || !peer->Clock() || !peer->Clock()->PopAgreed(current))
            return false;
        // Bytes 2-3 are the link's; the state message's side bits stay clear.
        current[1] &= std::uint8_t(~0x23);
        current[2] = current[3] = 0;
        return true;
    }
    std::int32_t PostTickTime() override { return std::int32_t(NIL_Now()); }
    bool OnlinePacing() override { return true; }
    void NetTimerUpdate() override {
        if (peer && peer->Clock()) {
            peer->Clock()->Advance(NIL_Now());
            peer->Clock()->RunNewTicks();
        }
    }
    std::int32_t NetTicksDue() override {
        CZRVComm* session = CZRVComm::Get();
        if (!peer || !peer->Clock() || (session && session->IsDisconnected()))
            return 0;
        return peer->Clock()->TicksToRun();
    }
    std::int32_t NetTime() override {
        return peer && peer->Clock() ? peer->Clock()->RenderTime() : 0;
    }
    std::int32_t TimerMs(std::int32_t t) override { return NetToTimerMs(t); }
};
DirectTicks gDirect;

// The joiner's scripted controller in a headless match: every two seconds a
// new team-options byte for the away side (command 21, the low byte of its
// control word, chosen by the run's seed), each waiting until a packet
// carried it, so the lockstep carries input that changes the match.
class ScriptedCoach final : public LockstepLocalInput {
public:
    std::uint32_t seed = 1;
    int Build(std::uint8_t* packet) override {
        std::memset(packet, 0, CTRL_PACKETSIZE);
        packet[0] = LOCKSTEP_FULL;
        if (++m_built % 60 == 30 && !m_waiting) {
            seed = seed * 214013u + 2531011u;
            m_options = std::uint8_t(seed >> 16);
            m_waiting = true;
        }
        if (!m_waiting)
            return LOCKSTEP_FULL;
        packet[1] = CTRL_CHAIN;
        std::uint8_t* m = packet + LOCKSTEP_FULL;
        m[0] = 8, m[1] = CTRL_SIDE1, m[2] = 21;
        m[4] = m_options;
        return LOCKSTEP_FULL + 8;
    }
    void Consume() override { m_waiting = false; }

private:
    int m_built = 0;
    bool m_waiting = false;
    std::uint8_t m_options = 0;
};
ScriptedCoach gScript;

} // namespace

void ENGINE_InitComms() {
    if (!CZRVComm::IsSessionActive())
        return;
    // The menus' online answers are for a person at a window: a headless
    // side's lost link must end its run, not open a menu nobody closes.
    if (const HeadlessRun* run = SHELL_GetHeadlessRun(); !run || run->window)
        ONLINE_InstallMenuLink();
    if (CInputPeer* peer = ONLINE_GetInputPeer()) {
        peer->Start();
        if (auto* lockstep = dynamic_cast<CLockstepInputPeer*>(peer)) {
            gTicks.peer = lockstep;
            ENGINE_SetTickSource(&gTicks);
        } else if (auto* direct = dynamic_cast<CRemoteInputPeer*>(peer)) {
            gDirect.peer = direct;
            ENGINE_SetTickSource(&gDirect);
        }
    }
    if (ZRVGameReporter* reporter = ZRVGameReporter::Get();
        reporter && reporter->IsGameHost() && !reporter->IsRegistered())
        reporter->Register();
}

void ENGINE_OnlineSample() {
    CInputSyncRing* ring = CInputSyncRing::Get();
    if (!ring || !ONLINE_GetInputPeer())
        return;
    ENGINE_Step("OnlineSyncSample");
    std::uint32_t a = 0, b = 0;
    if (ring->Due()) {
        const std::uint64_t hash = HEADLESS_StateHash();
        a = std::uint32_t(hash) ^ std::uint32_t(hash >> 32);
        b = AIUTIL_GetRandomCalls();
    }
    ring->Sample(a, b, CTRL_IsPauseRequested());
}

namespace {

bool JoinersLeft() {
    CZRVComm* s = CZRVComm::Get();
    return !s || !s->GetServerManager() || s->GetServerManager()->ConnectedCount() < 3;
}

bool WaitFor(bool (*done)(), std::uint32_t waitms) {
    const std::uint32_t start = NIL_Now();
    while (!done()) {
        if (NIL_Now() - start > waitms)
            return false;
        SYNCTASK_service(0);
        NIL_ServiceOnce();
        THREAD_sleep(5);
    }
    return true;
}

} // namespace

void ENGINE_EndComms() {
    ONLINE_RemoveMenuLink();
    CZRVComm* session = CZRVComm::Get();
    if (!session || !session->IsActive())
        return;
    // The host's server keeps sending until the others have played their
    // last packets and gone. An unpaced host can finish far ahead of a
    // joiner on a busy machine (the server stamps inputs, it never waits
    // for them): leaving after a few seconds stranded the joiner mid-match.
    // A joiner that stopped answering is dropped by the link's own
    // inactivity limit well before this bound.
    if (COnlineLockstep::Get() && !gTicks.failed)
        WaitFor(JoinersLeft, 120000);
    if (ZRVGameReporter* reporter = ZRVGameReporter::Get()) {
        if (reporter->IsGameHost() && reporter->IsRegistered())
            reporter->Unregister();
        reporter->SendReport(false);
        ZRVGameReporter::Delete();
    }
    delete ONLINE_GetInputPeer();
    ONLINE_SetInputPeer(nullptr);
    gTicks.peer = nullptr;
    gTicks.failed = false;
    gDirect.peer = nullptr;
    ENGINE_SetTickSource(nullptr);
    COnlineLockstep::Destroy();
    session->SetDisconnected(0);
    session->Disconnect();
    CZRVComm::Destroy();
}

namespace {

// The server has the joiner, and the host's own client has heard of it.
bool TwoConnected() {
    CZRVComm* s = CZRVComm::Get();
    return s && s->GetServerManager() && s->GetServerManager()->ConnectedCount() >= 3 &&
           s->GetSessionManager() && s->GetSessionManager()->ConnectedCount() >= 3;
}

bool ClientSettled() {
    CZRVComm* s = CZRVComm::Get();
    return !s || !s->GetSessionManager() || !s->GetSessionManager()->IsConnecting();
}

} // namespace

namespace {

// The headless sides' page events: only the start matters.
struct QuietPages final : OnlineSetupEvents {
    bool executed = false;
    void Fire(const char* name) override {
        executed = executed || std::strcmp(name, "ExecuteGame") == 0;
    }
};
QuietPages gPages;
GameData gSetupRecord;
const char* gConnectStep = "";

bool SetupReady() {
    COnlineGameSetup* setup = COnlineGameSetup::Get();
    return !setup || setup->State() == 3 || setup->State() == 4;
}

// A change is taken only while the set-up stands in its settings state;
// between (a team being fetched or supplied, which loss draws out) it is
// tried again.
OnlineSetupChange gChange{};
bool ChangeTaken() {
    COnlineGameSetup* setup = COnlineGameSetup::Get();
    return !setup || setup->ChangeSetting(gChange.kind, gChange);
}

// The side this machine picked a team for holds it, and the exchange is
// back in its settings state.
int gPickedSide = 0, gPickedTeam = -1;
bool TeamArrived() {
    COnlineGameSetup* setup = COnlineGameSetup::Get();
    return !setup || setup->State() == 4 ||
           (setup->State() == 3 && gSetupRecord.teamIndex[gPickedSide] == gPickedTeam);
}

bool SetupExecuted() {
    COnlineGameSetup* setup = COnlineGameSetup::Get();
    return !setup || gPages.executed || setup->State() == 4;
}

} // namespace

bool ENGINE_ConnectHeadless(bool host, const char* address, int port, std::uint32_t waitms,
                            std::uint32_t seed) {
    CZRVComm::SetPort(port);
    if (!CZRVComm::Create())
        return false;
    CZRVComm* session = CZRVComm::Get();
    // A league game logs in under its own name and the league's kind, as the
    // pages' CreateLeagueGame and league join do: only the two machines of
    // that game meet.
    ZRVGameDescription* login = session->GetGameDescription();
    if (CLeagueHolder* holder = LEAGUE_GetHolder(); holder && holder->GetSeason()) {
        char name[16];
        COMMOBJ_LeagueGameName(name);
        login->SetName(name);
        login->SetKind(2);
    } else {
        login->SetName(ZRVLOGIN_FIXEDNAME);
        login->SetKind(0);
    }
    login->SetPassword(nullptr);
    // The match is agreed through the set-up exchange, as the pages would:
    // the host's set-up server runs on the match's record before anyone
    // joins; each side takes the first controller slot of its own side and
    // says it is ready.
    gPages = QuietPages{};
    gSetupRecord = g_GameData;
    const std::uint8_t home = g_GameData.teamIndex[0], away = g_GameData.teamIndex[1];
    const OnlineSetupDescriptor mine{home, away, std::uint8_t(host ? 1 : 0),
                                     std::uint8_t(host ? 0 : 1)};
    // Each step named, so that a failure says which one.
    bool met = false;
    if (host) {
        gConnectStep = "the session could not be opened on the port";
        met = session->HostGame("host", "host", 1, 2, 0, nullptr, 0) &&
              COnlineGameData::Create(0, &g_GameData) &&
              COnlineGameSetup::Create(1, &gSetupRecord, mine);
        if (met) {
            gConnectStep = "no joiner came";
            met = WaitFor(TwoConnected, waitms);
        }
    } else {
        session->JoinGame("guest", address);
        gConnectStep = "the host did not answer";
        met = WaitFor(ClientSettled, waitms);
        if (met) {
            const NILXTerminalManagerClient* client = session->GetClientManager();
            const bool full = client && client->GetState() == NILXTerminalManagerClient::kRefused &&
                              client->GetFailureReason() == NILX_REFUSED_FULL;
            switch (ONLINE_FinishJoin(false)) {
            case 0:
                break;
            case 3:
                gConnectStep = "the host speaks another protocol version";
                met = false;
                break;
            case 4:
            case 9:
                gConnectStep = "the host refused the join (its name, kind or password)";
                met = false;
                break;
            default:
                gConnectStep = full ? "the host's match is taken (it has all its players)"
                                    : "the host refused the join";
                met = false;
                break;
            }
        }
        met = met && COnlineGameSetup::Create(1, &gSetupRecord, mine);
        session = CZRVComm::Get();
    }
    if (met) {
        COnlineGameSetup* setup = COnlineGameSetup::Get();
        setup->SetEvents(&gPages);
        gConnectStep = "the match's set-up did not arrive";
        met = WaitFor(SetupReady, waitms) && setup->State() == 3;
        const HeadlessRun* run = SHELL_GetHeadlessRun();
        if (met && run && run->onlineTeam >= 0) {
            // The side's own team is claimed back first (the host released
            // both when it opened the set-up); a pick made before that
            // arrives would be overtaken by the claim.
            gConnectStep = "this side's team did not arrive";
            gPickedSide = host ? 0 : 1;
            gPickedTeam = host ? home : away;
            met = WaitFor(TeamArrived, waitms);
            gPickedTeam = run->onlineTeam;
            gChange = OnlineSetupChange{gPickedSide, gPickedTeam, setup->LocalTerminal(), 0};
            met = met && WaitFor(ChangeTaken, waitms) && WaitFor(TeamArrived, waitms) &&
                  setup->State() == 3;
        }
        if (met) {
            gConnectStep = "this side's controller slot was not taken";
            gChange = OnlineSetupChange{9, host ? 0 : 1, 0, 0};
            met = WaitFor(ChangeTaken, waitms);
        }
        if (met) {
            gConnectStep = "this side's ready was not taken";
            gChange = OnlineSetupChange{12, 0, 0, 0};
            met = WaitFor(ChangeTaken, waitms);
        }
        if (met) {
            gConnectStep = "the sides did not start the match together";
            met = WaitFor(SetupExecuted, waitms) && gPages.executed;
        }
    }
    if (met) {
        // The agreed record is the match's; the set-up objects are done.
        std::memcpy(&g_GameData, &gSetupRecord, GAMESETUP_RECORDSIZE);
        COnlineGameSetup::Destroy();
        COnlineGameData::Destroy();
        // The joiner's side is driven by its controller script.
        if (!host) {
            delete ONLINE_GetInputPeer();
            gScript = ScriptedCoach{};
            gScript.seed = seed;
            ONLINE_SetInputPeer(
                new CLockstepInputPeer(session->GetSessionManager(), &gScript, nullptr));
        }
        met = ONLINE_GetInputPeer() != nullptr;
    }
    if (!met) {
        PRINT(PRINT_ALERT, "ENGINE_ConnectHeadless - the two sides did not agree a match: %s\n",
              gConnectStep);
        delete ONLINE_GetInputPeer();
        ONLINE_SetInputPeer(nullptr);
        COnlineGameSetup::Destroy();
        COnlineGameData::Destroy();
        COnlineLockstep::Destroy();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        return false;
    }
    return true;
}

const char* ENGINE_ConnectFailure() {
    return gConnectStep;
}
