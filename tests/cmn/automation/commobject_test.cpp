// The comm object hosts and joins through the online session on the
// simulated network and tells the pages how a join ended.
#include "cmn/automation/commobject.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/settings.h"
#include "lib/net/netlib.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "support/sim_network.h"
#include "support/two_machine_login.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kHost = 0x0A000001, kJoiner = 0x0A000002;

std::int32_t NetIdle(std::int32_t, std::int32_t) {
    NETIDLE_call();
    return 0;
}

// The root object as far as the comm object sees it: where events go.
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

class CommObjectTest : public ::testing::Test {
public:
    CommObjectTest() {
        MEM_reset();
        EXPECT_TRUE(MEM_init());
        MEM_setuppools(0);
        NETLIB_setidlethread(false);
        net.setMachine(kHost);
        NIL_Startup();
        SYNCTASK_add(&NetIdle, -1, 0);
        std::strcpy(SHELL_Settings()->chatName, "me");
        comm = CZRVCommObject::Create(&pages);
    }
    ~CommObjectTest() override {
        comm->Release();
        server.reset();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        server.reset();
        SYNCTASK_remove(&NetIdle);
        NIL_Shutdown();
        NETLIB_setidlethread(true);
    }
    void Step() {
        timer.clock().advance_ms(10);
        SYNCTASK_service(0);
    }
    bool RunUntil(const std::function<bool()>& done, int budget = 3000) {
        for (int i = 0; i < budget && !done(); ++i)
            Step();
        return done();
    }
    int Count(const char* name) const {
        int n = 0;
        for (const std::string& s : pages.fired)
            n += s == name;
        return n;
    }

    VirtualTimer timer;
    SimNetwork net{5};
    Pages pages;
    CZRVCommObject* comm = nullptr;
    std::unique_ptr<NILXTerminalManagerServer> server;
};

TEST_F(CommObjectTest, CreateGameRefusesBadArgumentsWithoutASessionAndHostsOnTheNetwork) {
    struct Case {
        const char* game;
        const char* password;
        int min, max, result;
    };
    const Case refused[] = {
        {"game", "pw", 2, 1, COMMOBJ_BADRANGE},
        {"", "pw", 1, 2, COMMOBJ_BADNAME},
        {"ABCDEFGHIJKLMNOP", "pw", 1, 2, COMMOBJ_BADNAME},
        {"game", "ABCDEFGHIJKLMNOP", 1, 2, COMMOBJ_BADPASSWORD},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(comm->CreateGame(c.game, "", c.password, c.min, c.max, 0), c.result) << c.game;
        EXPECT_EQ(CZRVComm::Get(), nullptr);
    }
    EXPECT_EQ(comm->CreateGame("game", "", "pw", 1, 2, 0), COMMOBJ_DONE);
    ASSERT_NE(CZRVComm::Get(), nullptr);
    EXPECT_EQ(CZRVComm::Get()->GetMode(), CZRVComm::kHostPlaying);
    EXPECT_EQ(CZRVComm::Get()->MaxPlayers(), 2);
}

TEST_F(CommObjectTest, AJoinEndsInClientConnectedOrInClientConnectFailedWithItsError) {
    struct Case {
        const char* password;
        int error; // 0 connected
    };
    for (Case c : {Case{"right", 0}, Case{"wrong", 9}}) {
        SCOPED_TRACE(c.password);
        pages.fired.clear();
        server =
            std::make_unique<NILXTerminalManagerServer>("host", CZRVComm::kPort, 14, 9, nullptr, 0);
        ZRVGameDescription host;
        ASSERT_TRUE(host.SetName(ZRVLOGIN_FIXEDNAME));
        ASSERT_TRUE(host.SetPassword("right"));
        net.setMachine(kJoiner);
        std::int32_t success = -1;
        ASSERT_EQ(comm->JoinServer("10.0.0.1:3700", c.password, 0, 0, &success), sys::S_OK);
        net.setMachine(kHost);
        EXPECT_EQ(success, COMMOBJ_DONE);
        EXPECT_EQ(comm->RemotePort(), 3700);
        EXPECT_STREQ(SHELL_Settings()->lastIp, "10.0.0.1:3700");
        TwoMachineLogin login(&host, CZRVComm::Get()->GetGameDescription());
        NIL_Config()->m_gamedescription = &login;
        NILXTerminalManagerNode* client = CZRVComm::Get()->GetSessionManager();
        ASSERT_TRUE(RunUntil([&] { return !client->IsConnecting(); }));
        // A failed join closes every transport of the process: the host's
        // machine goes first.
        if (c.error)
            server.reset();
        ASSERT_TRUE(RunUntil([&] { return !pages.fired.empty(); }));
        EXPECT_EQ(Count(c.error ? "ClientConnectFailed" : "ClientConnected"), 1);
        EXPECT_EQ(comm->JoinError(), c.error);
        EXPECT_EQ(CZRVComm::Get() != nullptr, c.error == 0);
        server.reset();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        NIL_Config()->m_gamedescription = nullptr;
        RunUntil([] { return false; }, 20);
    }
}

TEST_F(CommObjectTest, JoinServerChecksItsArgumentsAndACancelledJoinFails) {
    std::int32_t success = -1;
    EXPECT_EQ(comm->JoinServer("10.0.0.1", "", 3, 0, &success), sys::S_FALSE);
    EXPECT_EQ(success, COMMOBJ_BADRANGE);
    EXPECT_EQ(comm->JoinServer("", "", 0, 0, &success), sys::S_OK);
    EXPECT_EQ(success, COMMOBJ_NOREMOTE);
    EXPECT_EQ(CZRVComm::Get(), nullptr);

    ASSERT_EQ(comm->JoinServer("10.0.0.9", "", 0, 0, &success), sys::S_OK);
    comm->CancelJoinServer();
    ASSERT_TRUE(RunUntil([&] { return !pages.fired.empty(); }));
    EXPECT_EQ(Count("ClientConnectFailed"), 1);
    EXPECT_EQ(comm->JoinError(), 2);
    EXPECT_EQ(CZRVComm::Get(), nullptr);
}

TEST_F(CommObjectTest, ChatNameKeepsTwelveCharactersAndAlwaysFires) {
    comm->PutChatName("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(comm->GetChatName(), "ABCDEFGHIJKL");
    comm->PutChatName("");
    EXPECT_EQ(comm->GetChatName(), "ABCDEFGHIJKL");
    EXPECT_EQ(Count("ChatNameChanged"), 2);
}

} // namespace
