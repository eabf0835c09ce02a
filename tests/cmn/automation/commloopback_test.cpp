// The server list's join over real sockets on 127.0.0.1: a second process
// hosts a game and the comm object joins the address of the row the page
// selected.
#include "cmn/automation/commobject.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/settings.h"
#include "lib/net/nil.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"
#include "lib/platform/threads/timer.h"
#include "support/free_ports.h"
#include "support/ready_signal.h"
#include "support/recording_grid.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Stands in for the root object and keeps the names of the events fired at it. It lives on the
// test's stack, so the reference counts are fixed and free nothing.
struct Pages final : IFrontEndControl {
    std::vector<std::string> fired;
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    sys::HRESULT GetIDsOfNames(const char*, std::int32_t*) override {
        return sys::DISP_E_UNKNOWNNAME;
    }
    sys::HRESULT Invoke(std::int32_t, sys::InvokeKind, const sys::Variant*, int,
                        sys::Variant*) override {
        return sys::DISP_E_MEMBERNOTFOUND;
    }
    void FireEvent(const char* name) override { fired.emplace_back(name); }
    void SetExpectedLoadScreens(std::int32_t) override {}
    void ReleaseAudioObject() override {}
};

// Each process calls this for itself after the fork. Memory is set up first, then the timer and
// the network, and the port is set before any session is made.
void Start(int port) {
    MEM_reset();
    MEM_init();
    MEM_setuppools(0);
    TIMER_init(120);
    NIL_Startup();
    CZRVComm::SetPort(port);
}

// The session is disconnected and destroyed while the network is still up. There may be none, for
// instance when the host could not create one.
void Stop() {
    if (CZRVComm* s = CZRVComm::Get()) {
        s->Disconnect();
        CZRVComm::Destroy();
    }
    NIL_Shutdown();
    CZRVComm::SetPort(0);
    TIMER_shutdown();
}

// Services the tasks and the network in real time until done or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // The condition is tested before the time, so a result that came in the last pass still
        // counts.
        if (std::chrono::steady_clock::now() > end)
            return false;
        SYNCTASK_service(0);
        NIL_ServiceOnce();
        THREAD_sleep(5);
    }
    return true;
}

// The hosting process: a game that says when it listens, waits for one
// joiner, then stays a moment so that the joiner sees its connection
// settle. 0 when one came.
int Host(int port, testsupport::ReadySignal& listening) {
    Start(port);
    // Stays 1 on every path but the one where a joiner was seen, so a failure to create or host
    // also reaches the parent.
    int code = 1;
    if (CZRVComm::Create()) {
        CZRVComm* session = CZRVComm::Get();
        ZRVGameDescription* login = session->GetGameDescription();
        login->SetName(ZRVLOGIN_FIXEDNAME);
        login->SetPassword(nullptr);
        login->SetKind(0);
        if (session->HostGame("host", "host", 1, 2, 0, nullptr, 0)) {
            listening.Signal();
            if (WaitFor([&] { return session->GetServerManager()->ConnectedCount() >= 3; },
                        10000)) {
                code = 0;
                // A condition that is never true makes this half a second of servicing. A plain
                // sleep would leave the joiner's packets unanswered.
                WaitFor([] { return false; }, 500);
            }
        }
    }
    Stop();
    return code;
}

TEST(CommLoopback, JoinSelectedServerJoinsTheHostOfTheSelectedRow) {
    // The port and the signal are made before the fork so that both processes have the same ones.
    const int port = testsupport::FreeLoopbackPorts(2);
    testsupport::ReadySignal listening;
    // Empties the output buffers, so the child does not inherit text that could be printed twice.
    std::fflush(nullptr);
    // The fork comes before Start because threads do not survive it; each side opens its own timer
    // and sockets. The child leaves by _exit, which skips the test program's own clean-up.
    const pid_t host = fork();
    if (host == 0)
        _exit(Host(port, listening));
    ASSERT_GT(host, 0);

    Start(port);
    std::strcpy(SHELL_Settings()->chatName, "me");
    Pages pages;
    CZRVCommObject* comm = CZRVCommObject::Create(&pages);
    ASSERT_NE(comm, nullptr);
    testsupport::RecordingGrid grid;
    ASSERT_EQ(comm->InitServerGrid(&grid, 0, 0), sys::S_OK);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(grid.SetCell(0, 0, address.c_str(), PAGEGRID_VISIBLE), sys::S_OK);
    grid.selectedRow = grid.selectedColumn = 0;
    // A join sent before the host listens could fail for that reason alone.
    ASSERT_TRUE(listening.Wait(30000)) << "the host does not listen";
    std::int32_t success = -1;
    EXPECT_EQ(comm->JoinSelectedServer("", &success), sys::S_OK);
    // This only says that the join has begun; how it ended comes later as an event.
    EXPECT_EQ(success, COMMOBJ_DONE);
    // Only an expectation, so that after a timeout the next check still runs and prints the join
    // error.
    EXPECT_TRUE(WaitFor([&] { return !pages.fired.empty(); }, 12000));
    ASSERT_EQ(pages.fired, std::vector<std::string>{"ClientConnected"})
        << "join error " << comm->JoinError();
    EXPECT_EQ(comm->RemotePort(), port);
    EXPECT_STREQ(SHELL_Settings()->lastIp, address.c_str());
    // The comm object goes before Stop ends the session and the network under it.
    comm->Release();
    Stop();
    int status = 0;
    // Collects the child and its exit code; WIFEXITED tells a normal exit from a crash.
    ASSERT_EQ(waitpid(host, &status, 0), host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the host saw no joiner";
}

} // namespace
