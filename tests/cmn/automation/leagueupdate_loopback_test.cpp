// The online league's update over real sockets on 127.0.0.1: a second
// process is the commissioner; this one joins its league, checks a team out
// through the update object by member name and checks it in again, and the
// commissioner reports what it saw.
#include "cmn/automation/leagueupdate.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/online/leagueserver.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "lib/net/nil.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"
#include "lib/platform/threads/timer.h"
#include "support/free_ports.h"
#include "support/league_testdb.h"
#include "support/ready_signal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Services the tasks and the network in real time until done or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms) {
    // The condition is tested before the deadline, so one that already holds succeeds without any
    // servicing. The steady clock keeps the limit unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        SYNCTASK_service(0);
        NIL_ServiceOnce();
        THREAD_sleep(5);
    }
    return true;
}

// Host and joiner both call this right after CZRVComm::Create, so the two processes describe the
// session in the same way.
void Describe(CZRVComm* session) {
    ZRVGameDescription* login = session->GetGameDescription();
    login->SetName(ZRVLOGIN_FIXEDNAME);
    login->SetPassword(nullptr);
    login->SetKind(2);
}

constexpr int kTeam = 2;

// Held by some terminal of the commissioner's server.
bool Held() {
    // Terminals count from 1, and each has a mask with one bit per team: for team 2 a mask of 4
    // shifted right by 2 leaves 1.
    for (int t = 1; t <= CZRVLeagueServer::kRecords; ++t)
        if (CZRVLeagueServer::Get()->HeldTeams(t) >> kTeam & 1u)
            return true;
    return false;
}

// The commissioner's process: says when it serves, serves the league until
// the team has been checked out and in again; writes what it saw.
int Commissioner(int port, const std::string& report, testsupport::ReadySignal& serving) {
    // Runs in the forked child. Its return value is 0 whatever happens; the outcome travels in the
    // report, which reads "none", "out" or "out in" by how far it got.
    TIMER_init(120);
    NIL_Startup();
    CZRVComm::SetPort(port);
    std::string seen = "none";
    if (CZRVComm::Create()) {
        CZRVComm* session = CZRVComm::Get();
        Describe(session);
        if (session->HostGame("host", "commissioner", 1, 10, 0, nullptr, 0) &&
            CZRVLeagueServer::Create()) {
            // Signalled only once both the session and the league server exist, so the joiner
            // cannot come too early. If hosting fails, no signal is given and the parent's wait
            // runs out.
            serving.Signal();
            CLeagueCommissionerData* host = LEAGUE_GetHolder()->GetCommissionerData();
            // The league's checked-out bit and the server's record of holders must agree, both
            // when the team goes out and when it comes back.
            if (WaitFor([&] { return host->TestCheckedBit(kTeam) && Held(); }, 15000)) {
                seen = "out";
                if (WaitFor([&] { return !host->TestCheckedBit(kTeam) && !Held(); }, 15000))
                    seen += " in";
            }
            // The condition never holds, so this simply services the network for 300 ms more,
            // letting the client's last exchange finish before the session is torn down.
            WaitFor([] { return false; }, 300);
        }
    }
    // The temporary stream closes at the end of this statement, so the report is complete on disk
    // before the process leaves.
    std::ofstream(report) << seen;
    CZRVLeagueServer::Destroy();
    if (CZRVComm* s = CZRVComm::Get()) {
        s->Disconnect();
        CZRVComm::Destroy();
    }
    NIL_Shutdown();
    return 0;
}

class LeagueUpdateLoopback : public LeagueTestDb {};

TEST_F(LeagueUpdateLoopback, AJoinedMachineChecksATeamOutAndInAndTheCommissionerSeesIt) {
    // League and password are set up before the fork, so the child starts with its own copy of
    // both and can act as commissioner.
    OpenSixTeamNetLeague(10);
    CLeagueCommissionerData* host = LEAGUE_GetHolder()->GetCommissionerData();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->SetUserPassword(kTeam, "secret12"));
    const int port = testsupport::FreeLoopbackPorts(2);
    const std::string report = user / "commissioner.txt";
    testsupport::ReadySignal serving;
    // Empties the output buffers first, since the child would otherwise inherit unwritten text and
    // could print it a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    // _exit leaves without running the fixture's TearDown or the test runner's own ending, which
    // belong to the parent.
    if (child == 0)
        _exit(Commissioner(port, report, serving));
    ASSERT_GT(child, 0);

    TIMER_init(120);
    NIL_Startup();
    CZRVComm::SetPort(port);
    ASSERT_TRUE(serving.Wait(30000)) << "the commissioner does not serve";
    ASSERT_TRUE(CZRVComm::Create());
    CZRVComm* session = CZRVComm::Get();
    Describe(session);
    session->JoinGame("me", "127.0.0.1");
    NILXTerminalManagerNode* manager = session->GetSessionManager();
    EXPECT_TRUE(WaitFor([&] { return !manager->IsConnecting(); }, 10000));
    // The end of connecting does not tell whether the join worked; the 0 from ONLINE_FinishJoin
    // does.
    EXPECT_EQ(ONLINE_FinishJoin(false), 0) << "joined";
    ASSERT_TRUE(CZRVLeagueClient::Create());
    CZRVLeagueUpdateObject* update = CZRVLeagueUpdateObject::Create();
    ASSERT_NE(update, nullptr);
    // Takes the arguments by value and clears them after the call, so a text allocated for an
    // argument is freed here.
    auto call = [&](const char* name, std::vector<sys::Variant> args) {
        std::int32_t id = -1;
        EXPECT_EQ(update->GetIDsOfNames(name, &id), sys::S_OK) << name;
        const sys::HRESULT hr =
            update->Invoke(id, sys::InvokeKind::Method, args.data(), int(args.size()), nullptr);
        for (sys::Variant& v : args)
            sys::variant_clear(&v);
        return hr;
    };
    auto idle = [] {
        const CZRVLeagueClient* c = CZRVLeagueClient::Get();
        return c->Request() == CZRVLeagueClient::kRequestNone && c->State() == 2;
    };
    const std::u16string password = u"secret12";
    EXPECT_EQ(call("AcquireTeam", {sys::Variant::Int(kTeam),
                                   sys::Variant::Text(sys::bstr_alloc(password.data(), 8))}),
              sys::S_OK);
    // S_OK only says that the call was taken. The client has to be idle again before the team is
    // released, and the commissioner's report proves the check-out itself.
    EXPECT_TRUE(WaitFor(idle, 10000));
    EXPECT_EQ(call("ReleaseTeam", {sys::Variant::Int(kTeam)}), sys::S_OK);
    EXPECT_TRUE(WaitFor(idle, 10000));

    int status = 0;
    // Waiting for the child to end guarantees that the report is written before it is read below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Taken down in reverse order of set-up: update object, league client, session, network,
    // timer.
    update->Release();
    CZRVLeagueClient::Destroy();
    if (CZRVComm* s = CZRVComm::Get()) {
        s->Disconnect();
        CZRVComm::Destroy();
    }
    NIL_Shutdown();
    CZRVComm::SetPort(0);
    TIMER_shutdown();
    std::ifstream in(report);
    const std::string seen((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(seen, "out in");
}

} // namespace
