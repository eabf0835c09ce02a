// The comm object hosts and joins through the online session on the
// simulated network and tells the pages how a join ended.
#include "cmn/automation/commobject.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/online/leagueserver.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/settings.h"
#include "lib/net/netlib.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "support/recording_grid.h"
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
        CZRVLeagueClient::Destroy();
        CZRVLeagueServer::Destroy();
        g_SelectedGameIndex = 0;
        SHELL_Settings()->protocol = 0;
        SHELL_Settings()->connectionType = 0;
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
    // Calls a member by name as a page does; its result as an integer or text.
    sys::HRESULT Call(const char* name, sys::InvokeKind kind, std::vector<sys::Variant> args,
                      sys::Variant* result = nullptr) {
        std::int32_t id = -1;
        EXPECT_EQ(comm->GetIDsOfNames(name, &id), sys::S_OK) << name;
        sys::HRESULT hr = comm->Invoke(id, kind, args.data(), int(args.size()), result);
        for (sys::Variant& v : args)
            sys::variant_clear(&v);
        return hr;
    }
    static sys::Variant Text(const char* text) {
        std::u16string wide(text, text + std::strlen(text));
        return sys::Variant::Text(sys::bstr_alloc(wide.c_str(), std::uint32_t(wide.size())));
    }
    static std::string Narrow(const sys::Variant& v) {
        std::string out;
        for (const char16_t* p = v.text; p && *p; ++p)
            out += char(*p);
        return out;
    }
    // Joins the host of the test's server machine as a page would; true once
    // "ClientConnected" or "ClientConnectFailed" has fired.
    bool JoinAs(const char* password, int subtype, ZRVGameDescription* host, bool refused = false) {
        server =
            std::make_unique<NILXTerminalManagerServer>("host", CZRVComm::kPort, 14, 9, nullptr, 0);
        net.setMachine(kJoiner);
        std::int32_t success = -1;
        EXPECT_EQ(comm->JoinServer("10.0.0.1", password, 0, subtype, &success), sys::S_OK);
        net.setMachine(kHost);
        EXPECT_EQ(success, COMMOBJ_DONE);
        login = std::make_unique<TwoMachineLogin>(host, CZRVComm::Get()->GetGameDescription());
        NIL_Config()->m_gamedescription = login.get();
        NILXTerminalManagerNode* client = CZRVComm::Get()->GetSessionManager();
        if (!RunUntil([&] { return !client->IsConnecting(); }))
            return false;
        // A failed join closes every transport of the process: the host's
        // machine goes first.
        if (refused)
            server.reset();
        return RunUntil(
            [&] { return Count("ClientConnected") + Count("ClientConnectFailed") > 0; });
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
    std::unique_ptr<TwoMachineLogin> login;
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

// A join by address and port reaches the host on that port; a wrong
// password is refused.
TEST_F(CommObjectTest, AJoinEndsInClientConnectedOrInClientConnectFailedWithItsError) {
    struct Case {
        const char* password;
        int error; // 0 connected
    };
    for (Case c : {Case{"right", 0}, Case{"wrong", 9}}) {
        SCOPED_TRACE(c.password);
        pages.fired.clear();
        // The host listens on another port than this machine's session: the
        // port typed after its address is the one joined.
        server = std::make_unique<NILXTerminalManagerServer>("host", 3700, 14, 9, nullptr, 0);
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

    // A port past any port is none.
    ASSERT_EQ(comm->JoinServer("10.0.0.9:99999999999", "", 0, 0, &success), sys::S_OK);
    EXPECT_EQ(comm->RemotePort(), -1);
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

// Types 1 and 2 are never available: the comm type stays 0 and its list
// holds type 0 alone; the events fire whatever the value.
TEST_F(CommObjectTest, CommAndConnectionTypesAnswerAsOnlyTypeZeroExists) {
    SHELL_Settings()->protocol = 2;
    sys::Variant v;
    ASSERT_EQ(Call("CommType", sys::InvokeKind::PropertyGet, {}, &v), sys::S_OK);
    EXPECT_EQ(v.value, 0);
    ASSERT_EQ(Call("CommType", sys::InvokeKind::PropertyPut, {sys::Variant::Int(1)}), sys::S_OK);
    EXPECT_EQ(SHELL_Settings()->protocol, 0u);
    EXPECT_EQ(Count("CommTypeChanged"), 1);
    ASSERT_EQ(Call("GetPlayerRangeMax", sys::InvokeKind::Method, {}, &v), sys::S_OK);
    EXPECT_EQ(v.value, 3);
    ASSERT_EQ(Call("GetCommTypeList", sys::InvokeKind::Method, {}, &v), sys::S_OK);
    EXPECT_EQ(Narrow(v).rfind("0,", 0), 0u) << Narrow(v);
    EXPECT_EQ(Narrow(v).find(',', 2), std::string::npos) << Narrow(v);
    sys::variant_clear(&v);

    ASSERT_EQ(Call("ConnectionType", sys::InvokeKind::PropertyPut, {sys::Variant::Int(1)}),
              sys::S_OK);
    ASSERT_EQ(Call("ConnectionType", sys::InvokeKind::PropertyGet, {}, &v), sys::S_OK);
    EXPECT_EQ(v.value, 1);
    EXPECT_EQ(Count("ConnectionTypeChanged"), 1);
    // No grid control can be taken from a page, so there is never a server list.
    EXPECT_EQ(Call("RefreshServerGrid", sys::InvokeKind::Method, {}), sys::S_FALSE);
    EXPECT_EQ(Call("JoinSelectedServer", sys::InvokeKind::Method, {Text(""), sys::Variant::Int(0)}),
              sys::S_FALSE);
}

// An online league game logs in under the league game's own name: a joiner
// of the same game meets the host, one of another game is refused by name.
TEST_F(CommObjectTest, OnlyTheMachinesOfOneLeagueGameMeet) {
    g_SelectedGameIndex = 17;
    char name[16];
    COMMOBJ_LeagueGameName(name);
    EXPECT_STREQ(name, "17"); // no league is held
    for (int game : {17, 18}) {
        SCOPED_TRACE(game);
        pages.fired.clear();
        ZRVGameDescription host;
        ASSERT_TRUE(host.SetName("17"));
        host.SetKind(2);
        g_SelectedGameIndex = game;
        ASSERT_TRUE(JoinAs("", 1, &host, game != 17));
        EXPECT_EQ(Count(game == 17 ? "ClientConnected" : "ClientConnectFailed"), 1);
        EXPECT_EQ(comm->JoinError(), game == 17 ? 0 : 4);
        server.reset();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        NIL_Config()->m_gamedescription = nullptr;
        RunUntil([] { return false; }, 20);
    }

    // Hosting one: one player, one opponent, locked sides, the league's kind.
    sys::Variant v;
    ASSERT_EQ(Call("CreateLeagueGame", sys::InvokeKind::Method, {}, &v), sys::S_OK);
    EXPECT_EQ(v.value, COMMOBJ_DONE);
    CZRVComm* session = CZRVComm::Get();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->GetGameDescription()->GetKind(), 2);
    EXPECT_STREQ(static_cast<const char*>(session->GetGameDescription()->GetRecord()), "18");
    EXPECT_EQ(session->MinPlayers(), 1);
    EXPECT_EQ(session->MaxPlayers(), 1);
    EXPECT_EQ(session->LockedSides(), 1);
}

// The commissioner hosts the league for up to ten and serves it until its
// shutdown ends the server and the session.
TEST_F(CommObjectTest, TheCommissionerHostsServesAndShutsDown) {
    sys::Variant v;
    ASSERT_EQ(Call("CreateCommissioner", sys::InvokeKind::Method, {Text("ABCDEFGHIJKLMNOP")}, &v),
              sys::S_OK);
    EXPECT_EQ(v.value, COMMOBJ_BADPASSWORD);
    EXPECT_EQ(CZRVComm::Get(), nullptr);
    EXPECT_EQ(CZRVLeagueServer::Get(), nullptr);

    ASSERT_EQ(Call("CreateCommissioner", sys::InvokeKind::Method, {Text("pw")}, &v), sys::S_OK);
    EXPECT_EQ(v.value, COMMOBJ_DONE);
    ASSERT_NE(CZRVComm::Get(), nullptr);
    EXPECT_EQ(CZRVComm::Get()->MaxPlayers(), 10);
    EXPECT_EQ(CZRVComm::Get()->GetGameDescription()->GetKind(), 2);
    ASSERT_NE(CZRVLeagueServer::Get(), nullptr);
    EXPECT_EQ(CZRVLeagueServer::Get()->Manager(), CZRVComm::Get()->GetServerManager());

    ASSERT_EQ(Call("ShutdownCommissioner", sys::InvokeKind::Method, {}), sys::S_OK);
    EXPECT_EQ(CZRVLeagueServer::Get(), nullptr);
    EXPECT_EQ(CZRVComm::Get(), nullptr);
}

// A joined league client takes the pages' requests, and its shutdown ends it
// with the session and tells the pages; a cancelled join ends it too.
TEST_F(CommObjectTest, TheLeagueClientTakesRequestsAndShutsDownWithTheSession) {
    ZRVGameDescription host;
    ASSERT_TRUE(host.SetName(ZRVLOGIN_FIXEDNAME));
    host.SetKind(0);
    ASSERT_TRUE(JoinAs("", 0, &host));
    ASSERT_EQ(Count("ClientConnected"), 1);
    EXPECT_EQ(Call("CreateOnlineLeagueClient", sys::InvokeKind::Method, {}), sys::S_OK);
    CZRVLeagueClient* client = CZRVLeagueClient::Get();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->Request(), CZRVLeagueClient::kRequestNone);
    Call("GetLeagueGameList", sys::InvokeKind::Method, {});
    EXPECT_EQ(client->State(), 1);
    EXPECT_EQ(client->Request(), CZRVLeagueClient::kRequestGames);
    // A request already pending is kept.
    Call("GetLeagueUpdate", sys::InvokeKind::Method, {});
    EXPECT_EQ(client->Request(), CZRVLeagueClient::kRequestGames);
    Call("GetLeagueData", sys::InvokeKind::Method, {});
    EXPECT_EQ(client->State(), 3);

    server.reset();
    EXPECT_EQ(Call("ShutdownOnlineLeagueClient", sys::InvokeKind::Method, {}), sys::S_OK);
    EXPECT_EQ(CZRVLeagueClient::Get(), nullptr);
    EXPECT_EQ(CZRVComm::Get(), nullptr);
    EXPECT_EQ(Count("ShutdownComplete"), 1);
    NIL_Config()->m_gamedescription = nullptr;
}

// The game chat: a line the host's machine sends reaches the pages with its
// type and sender, the poll tells of it, and the users list the joiner.
TEST_F(CommObjectTest, TheGameChatShowsUnreadLinesAndTheUsers) {
    ZRVGameDescription host;
    ASSERT_TRUE(host.SetName(ZRVLOGIN_FIXEDNAME));
    ASSERT_TRUE(JoinAs("", 0, &host));
    ASSERT_EQ(Count("ClientConnected"), 1);
    ASSERT_NE(CZRVComm::Get()->GetChat(), nullptr);
    auto hostChat = std::make_unique<NILXUtilChat>(server->GetStreamManager(), 1, 3, 80, 16);
    Call("InitGameChat", sys::InvokeKind::Method, {});
    EXPECT_EQ(Count("ChatUpdated"), 1);
    sys::Variant v;
    ASSERT_EQ(Call("GetGameChatUsers", sys::InvokeKind::Method, {}, &v), sys::S_OK);
    EXPECT_EQ(Narrow(v).rfind("1^d^#", 0), 0u) << Narrow(v);
    EXPECT_NE(Narrow(v).find("^d^#me"), std::string::npos) << Narrow(v);
    sys::variant_clear(&v);

    ASSERT_TRUE(hostChat->SendText(NILX_ALL, "hello", 0));
    ASSERT_TRUE(RunUntil([&] { return Count("ChatUpdated") > 1; }));
    ASSERT_EQ(Call("GetGameChat", sys::InvokeKind::Method, {}, &v), sys::S_OK);
    EXPECT_EQ(Narrow(v), "0^d^#0^d^#hello");
    sys::variant_clear(&v);
    // Taken lines are not shown again.
    ASSERT_EQ(Call("GetGameChat", sys::InvokeKind::Method, {}, &v), sys::S_OK);
    EXPECT_EQ(Narrow(v), "");
    sys::variant_clear(&v);
    Call("ShutdownGameChat", sys::InvokeKind::Method, {});
    hostChat.reset();
    server.reset();
    NIL_Config()->m_gamedescription = nullptr;
}

// A comm object that listens on a session another one made stops listening
// when it goes: the next listener is not linked to freed memory.
TEST_F(CommObjectTest, AnObjectListeningOnAnotherOnesSessionLeavesItWhenItGoes) {
    ZRVGameDescription host;
    ASSERT_TRUE(host.SetName(ZRVLOGIN_FIXEDNAME));
    ASSERT_TRUE(JoinAs("", 0, &host));
    ASSERT_NE(CZRVComm::Get(), nullptr);
    Pages otherPages;
    CZRVCommObject* other = CZRVCommObject::Create(&otherPages);
    ASSERT_NE(other, nullptr);
    other->InitGameChat();
    other->Release();
    Call("InitGameChat", sys::InvokeKind::Method, {});
    sys::Variant v;
    ASSERT_EQ(Call("GetGameChatUsers", sys::InvokeKind::Method, {}, &v), sys::S_OK);
    EXPECT_NE(Narrow(v).find("^d^#me"), std::string::npos) << Narrow(v);
    sys::variant_clear(&v);
    Call("ShutdownGameChat", sys::InvokeKind::Method, {});
    server.reset();
    NIL_Config()->m_gamedescription = nullptr;
}

// The server list: columns by host type, no rows from refreshing (the page
// fills them), and a join of the selected row's address only when a row is
// selected and still there.
TEST_F(CommObjectTest, TheServerGridDefinesItsColumnsAndJoinsOnlyASelectedRow) {
    testsupport::RecordingGrid grid;
    auto gridArg = [&] {
        grid.AddRef(); // the call releases its arguments
        return sys::Variant::Object(&grid);
    };
    sys::Variant success;
    EXPECT_EQ(Call("RefreshServerGrid", sys::InvokeKind::Method, {}), sys::S_FALSE);
    EXPECT_EQ(Call("JoinSelectedServer", sys::InvokeKind::Method, {Text("")}, &success),
              sys::S_FALSE);
    EXPECT_EQ(Call("InitServerGrid", sys::InvokeKind::Method,
                   {gridArg(), sys::Variant::Int(3), sys::Variant::Int(0)}),
              sys::S_FALSE);
    EXPECT_EQ(Call("InitServerGrid", sys::InvokeKind::Method,
                   {sys::Variant::Int(0), sys::Variant::Int(0), sys::Variant::Int(0)}),
              sys::S_FALSE);
    for (auto [type, columns] : {std::pair{0, 6}, std::pair{1, 5}, std::pair{2, 0}}) {
        SCOPED_TRACE(type);
        grid.SetColumn(9, "old", 0);
        ASSERT_EQ(Call("InitServerGrid", sys::InvokeKind::Method,
                       {gridArg(), sys::Variant::Int(type), sys::Variant::Int(0)}),
                  sys::S_OK);
        ASSERT_EQ(grid.columns.size(), std::size_t(columns));
        for (const auto& c : grid.columns)
            EXPECT_EQ(c.flag, 1);
        EXPECT_EQ(Call("RefreshServerGrid", sys::InvokeKind::Method, {}), sys::S_OK);
        EXPECT_TRUE(grid.rows.empty());
    }
    EXPECT_EQ(grid.refs, 2) << "the object keeps one reference";

    ASSERT_EQ(Call("InitServerGrid", sys::InvokeKind::Method,
                   {gridArg(), sys::Variant::Int(0), sys::Variant::Int(0)}),
              sys::S_OK);
    ASSERT_EQ(grid.SetCell(0, 0, "10.0.0.7:3700", PAGEGRID_VISIBLE), sys::S_OK);
    EXPECT_EQ(Call("JoinSelectedServer", sys::InvokeKind::Method, {Text("")}, &success), sys::S_OK);
    EXPECT_EQ(success.value, COMMOBJ_NOSELECTION);
    // A selection whose row went away has no address: no session is made.
    grid.selectedRow = 4;
    grid.selectedColumn = 0;
    EXPECT_EQ(Call("JoinSelectedServer", sys::InvokeKind::Method, {Text("")}, &success), sys::S_OK);
    EXPECT_EQ(success.value, COMMOBJ_NOREMOTE);
    EXPECT_EQ(CZRVComm::Get(), nullptr);
    // The selected row's address is joined as a typed one would be.
    grid.selectedRow = 0;
    net.setMachine(kJoiner);
    EXPECT_EQ(Call("JoinSelectedServer", sys::InvokeKind::Method, {Text("pw")}, &success),
              sys::S_OK);
    net.setMachine(kHost);
    EXPECT_EQ(success.value, COMMOBJ_DONE);
    EXPECT_EQ(comm->RemotePort(), 3700);
    EXPECT_STREQ(SHELL_Settings()->lastIp, "10.0.0.7:3700");
    ASSERT_NE(CZRVComm::Get(), nullptr);
    // Nobody hosts there: the join ends as failed, with the session gone.
    ASSERT_TRUE(RunUntil([&] { return Count("ClientConnectFailed") > 0; }, 6000));
    EXPECT_EQ(comm->JoinError(), 6);
    EXPECT_EQ(CZRVComm::Get(), nullptr);
    EXPECT_EQ(Call("ShutdownServerGrid", sys::InvokeKind::Method, {}), sys::S_OK);
    EXPECT_EQ(grid.refs, 1);
    EXPECT_EQ(Call("RefreshServerGrid", sys::InvokeKind::Method, {}), sys::S_FALSE);
}

} // namespace
