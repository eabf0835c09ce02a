/*
 * Runs an online session as two machines inside one process, then checks the login record, slot
 * table and menu request on their own. The fixture switches the simulated network between host and
 * joiner so that each transport is made on its own machine, and Step moves virtual time, the idle
 * tasks and the network service forward together. Session tests create CZRVComm, host or join,
 * step until a condition holds, and disconnect before destroying. The later tests need no network:
 * they pass records straight to the checking functions and read the results.
 */
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/net/netlib.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "support/sim_network.h"
#include "support/two_machine_login.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// The host's value is the number form of the dotted string given to the joiner and to JoinGame, so
// the two must change together.
constexpr std::uint32_t kHost = 0x0A000001, kJoiner = 0x0A000002;

std::int32_t NetIdle(std::int32_t, std::int32_t) {
    NETIDLE_call();
    return 0;
}

class SessionTest : public ::testing::Test {
public:
    // The idle thread is switched off so that the network moves only when the test's own thread
    // drives it. The memory pools are set up before NETLIB and NIL are touched, and the current
    // machine is chosen before NIL_Startup.
    SessionTest() {
        MEM_reset();
        EXPECT_TRUE(MEM_init());
        MEM_setuppools(0);
        NETLIB_setidlethread(false);
        net.setMachine(kHost);
        NIL_Startup();
        SYNCTASK_add(&NetIdle, -1, 0);
        CTRL_SetPauseLevel(0);
    }
    ~SessionTest() override {
        // The session closes every transport of the process: the other machine goes first.
        joiner.reset();
        server.reset();
        // A session is still here when a failed ASSERT leaves a test early; it must go before
        // NIL_Shutdown, or it would leak into the next test.
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        joiner.reset();
        server.reset();
        SYNCTASK_remove(&NetIdle);
        NIL_Shutdown();
        NETLIB_setidlethread(true);
        CTRL_SetPauseLevel(0);
    }
    void Step() {
        timer.clock().advance_ms(10);
        NETIDLE_call();
        NIL_ServiceOnce();
    }
    // The condition is tested before each step and once more on return, so it must have no side
    // effects, and one that already holds costs no step. The default budget of 2000 steps is 20 s
    // of virtual time.
    bool RunUntil(const std::function<bool()>& done, int budget = 2000) {
        for (int i = 0; i < budget && !done(); ++i)
            Step();
        return done();
    }
    // The client is made while the joiner is the current machine, then the host becomes current
    // again, as the rest of the test expects.
    void Join(const char* name) {
        net.setMachine(kJoiner);
        joiner = std::make_unique<NILXTerminalManagerClient>(name, "10.0.0.1", CZRVComm::kPort,
                                                             CZRVComm::kPort, 14, 9);
        net.setMachine(kHost);
    }
    // True after a refusal as well as after a connection, so a caller must check GetState too.
    // Needs a joiner made by Join.
    bool JoinerDone() { return !joiner->IsConnecting(); }

    // The clock and the network are declared before the two managers: they exist when the
    // constructor body starts NIL, and they are destroyed after the managers.
    VirtualTimer timer; // paces the cooperative tasks the session waits on
    SimNetwork net{7};
    std::unique_ptr<NILXTerminalManagerClient> joiner;
    std::unique_ptr<NILXTerminalManagerServer> server;
};

TEST_F(SessionTest, HostPlaysThroughItsOwnClientAndAJoinerIsListed) {
    ASSERT_TRUE(CZRVComm::Create());
    EXPECT_FALSE(CZRVComm::Create());
    CZRVComm* s = CZRVComm::Get();
    EXPECT_TRUE(ZRVOnlineState::IsSet(ZRVONLINE_SESSION));
    // Creating the session sets its state flag but does not make it active; HostGame does that.
    EXPECT_FALSE(CZRVComm::IsSessionActive());
    ASSERT_TRUE(s->GetGameDescription()->SetName(ZRVLOGIN_FIXEDNAME));
    ASSERT_TRUE(s->GetGameDescription()->SetPassword("secret"));
    ASSERT_TRUE(s->HostGame("host", "hostplayer", 1, 2, 0, nullptr, 0));
    EXPECT_EQ(s->GetMode(), CZRVComm::kHostPlaying);
    EXPECT_TRUE(CZRVComm::IsSessionActive());
    // The whole value is compared, 53 here, so a stray bit fails as well. After Disconnect it is
    // 17: bits 4 and 32 have gone.
    EXPECT_EQ(ZRVOnlineState::Get()->m_value, 16u | 1 | 4 | 32);
    EXPECT_NE(s->GetChat(), nullptr);
    EXPECT_NE(s->GetRelayChat(), nullptr);
    EXPECT_EQ(s->GetSynchroniser(), nullptr) << "none while the host plays through its client";
    EXPECT_EQ(s->GetSessionManager()->LocalIndex(), 1);

    Join("guest");
    // Three are counted: terminal 0, the host's own client at index 1 and the guest at index 2.
    ASSERT_TRUE(
        RunUntil([&] { return JoinerDone() && s->GetSessionManager()->ConnectedCount() == 3; }));
    EXPECT_EQ(joiner->GetState(), NILXTerminalManagerClient::kConnected);
    int indices[4] = {};
    // Names are packed 16 bytes apart, so the second one starts at names + 16.
    char names[4 * 16];
    std::int32_t values[4];
    ASSERT_EQ(s->GetChatUsers(indices, names, values, 4), 2) << "terminal 0 is left out";
    EXPECT_EQ(indices[0], 1);
    EXPECT_STREQ(names, "hostplayer");
    EXPECT_EQ(indices[1], 2);
    EXPECT_STREQ(names + 16, "guest");
    EXPECT_EQ(s->GetChatUsers(nullptr, nullptr, nullptr, 1), 1) << "at most max";

    // The heartbeat measures the joiner's round trip and every terminal learns it.
    ASSERT_TRUE(RunUntil([&] { return s->GetSessionManager()->GetTerminalValue(2) > 0; }, 500));

    // The host's client goes while the server stays up. The session manager is now the server's
    // own, and the relay chat and the synchroniser trade places: the first goes, the second
    // appears.
    s->StopPlayingHost();
    EXPECT_EQ(s->GetMode(), CZRVComm::kHost);
    EXPECT_EQ(s->GetSessionManager(), s->GetServerManager());
    EXPECT_NE(s->GetSynchroniser(), nullptr);
    EXPECT_EQ(s->GetRelayChat(), nullptr);

    joiner.reset();
    // The server still counts itself, so 1 means that nobody else is left.
    ASSERT_TRUE(RunUntil([&] { return s->GetSessionManager()->ConnectedCount() == 1; }));
    s->Disconnect();
    EXPECT_FALSE(CZRVComm::IsSessionActive());
    EXPECT_EQ(ZRVOnlineState::Get()->m_value, 16u | 1);
    EXPECT_EQ(s->GetHeartbeat(), nullptr);
    CZRVComm::Destroy();
    EXPECT_EQ(ZRVOnlineState::Get(), nullptr);
}

// Here CZRVComm is the joiner and a bare server manager plays the host. Error 0 is a join, 9 a
// wrong or missing password, 4 a different name or kind, and 2 a cancelled join.
TEST_F(SessionTest, AJoinEndsConnectedOrWithTheReasonAndNoSession) {
    struct Case {
        const char* name;
        const char* password;
        std::int32_t kind;
        bool cancel;
        int error;
    };
    const Case cases[] = {
        {ZRVLOGIN_FIXEDNAME, "right", 0, false, 0}, {ZRVLOGIN_FIXEDNAME, "wrong", 0, false, 9},
        {ZRVLOGIN_FIXEDNAME, nullptr, 0, false, 9}, {"League12", "right", 0, false, 4},
        {ZRVLOGIN_FIXEDNAME, "right", 2, false, 4}, {ZRVLOGIN_FIXEDNAME, "right", 0, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + (c.password ? c.password : "none"));
        server =
            std::make_unique<NILXTerminalManagerServer>("host", CZRVComm::kPort, 14, 9, nullptr, 0);
        // The session's own game description belongs to the joiner in this test, so the host needs
        // a separate one.
        ZRVGameDescription host;
        ASSERT_TRUE(host.SetName(ZRVLOGIN_FIXEDNAME));
        ASSERT_TRUE(host.SetPassword("right"));
        ASSERT_TRUE(CZRVComm::Create());
        ZRVGameDescription* mine = CZRVComm::Get()->GetGameDescription();
        ASSERT_TRUE(mine->SetName(c.name));
        ASSERT_TRUE(mine->SetPassword(c.password));
        mine->SetKind(c.kind);
        TwoMachineLogin login(&host, mine);
        // The process has one slot for the login description, so this object serves both machines.
        // It lives only for this pass of the loop, which is why the pointer is cleared below.
        NIL_Config()->m_gamedescription = &login;
        net.setMachine(kJoiner);
        ASSERT_TRUE(CZRVComm::Get()->JoinGame("guest", "10.0.0.1"));
        net.setMachine(kHost);
        NILXTerminalManagerNode* client = CZRVComm::Get()->GetSessionManager();
        // A cancelled case takes no step here, so the join is still under way when it is cancelled
        // and the server counts only itself.
        ASSERT_TRUE(RunUntil([&] { return c.cancel || !client->IsConnecting(); }));
        EXPECT_EQ(server->ConnectedCount(), c.error == 0 ? 2 : 1);
        // A failed join closes every transport of the process, the other
        // machine's listener too: that machine goes first (its part is done).
        if (c.error != 0)
            server.reset();
        EXPECT_EQ(ONLINE_FinishJoin(c.cancel), c.error);
        EXPECT_EQ(CZRVComm::Get() != nullptr, c.error == 0) << "a failed join leaves no session";
        server.reset();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        NIL_Config()->m_gamedescription = nullptr;
        // The condition never holds, so this simply runs 20 steps, 200 ms of virtual time, before
        // the next case opens the same port again.
        RunUntil([] { return false; }, 20);
    }
}

TEST_F(SessionTest, AJoinedClientChatsSynchronisesAndNotesTheLostServer) {
    server =
        std::make_unique<NILXTerminalManagerServer>("host", CZRVComm::kPort, 14, 9, nullptr, 0);
    ASSERT_TRUE(CZRVComm::Create());
    CZRVComm* s = CZRVComm::Get();
    net.setMachine(kJoiner);
    ASSERT_TRUE(s->JoinGame("guest", "10.0.0.1"));
    net.setMachine(kHost);
    // There is no chat yet because it needs a connection of its own, which comes with the join.
    EXPECT_EQ(s->GetChat(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return !s->GetSessionManager()->IsConnecting(); }));
    EXPECT_NE(s->GetChat(), nullptr) << "made on its own connection";
    EXPECT_NE(s->GetSynchroniser(), nullptr);
    EXPECT_TRUE(ZRVOnlineState::IsSet(ZRVONLINE_CHAT));
    EXPECT_FALSE(ZRVOnlineState::IsSet(ZRVONLINE_SERVER));
    EXPECT_EQ(s->IsDisconnected(), 0);
    server.reset();
    ASSERT_TRUE(RunUntil([&] { return s->IsDisconnected() == 1; }));
    // The pause opens at the frame, outside the network's lock, and once.
    EXPECT_EQ(CTRL_GetPauseLevel(), 0);
    // The loss was only noted until now; this call turns the note into a pause. After the reset
    // the second call leaves the level at 0, which shows that the note is used up.
    s->OpenLostPause();
    EXPECT_EQ(CTRL_GetPauseLevel(), 1);
    CTRL_ResetPause();
    s->OpenLostPause();
    EXPECT_EQ(CTRL_GetPauseLevel(), 0);
}

TEST(LoginRecord, ChecksInOrderAndRepliesWithTheReason) {
    ZRVGameDescription local;
    ASSERT_TRUE(local.SetName("ZRVGAME"));
    ASSERT_TRUE(local.SetPassword("pw"));
    // The text is 16 characters and its field 16 bytes, which leaves no room for the NUL. The
    // checks below rely on a refused setter keeping the earlier value.
    EXPECT_FALSE(local.SetName("sixteen chars!!!")) << "one above 15";
    EXPECT_FALSE(local.SetPassword("sixteen chars!!!"));
    // The record is 44 bytes: name at 0, password at 16, then little-endian words for version at
    // 32, kind at 36 and a reserved one at 40.
    std::uint8_t good[44];
    std::memcpy(good, local.GetRecord(), 44);
    EXPECT_EQ(LE_load32(good + 32), 2073u);

    struct Case {
        const char* what;
        std::function<void(std::uint8_t*)> change;
        int result;
        std::function<void(const std::uint8_t*)> reply;
    };
    // Each case spoils a copy of the good record. The reply is that record with the first failing
    // field replaced: by a text for name and password, by the local value for the other three.
    const Case cases[] = {
        {"same", [](std::uint8_t*) {}, 0,
         [&](const std::uint8_t* r) { EXPECT_EQ(std::memcmp(r, good, 44), 0); }},
        {"name", [](std::uint8_t* r) { r[15] = 'x'; }, 1,
         [](const std::uint8_t* r) {
             // The changed byte 15 lies beyond the NUL of "ZRVGAME", so the check covers the whole
             // 16-byte field and not just the string.
             EXPECT_STREQ(reinterpret_cast<const char*>(r), "Incorrect Name");
         }},
        {"password", [](std::uint8_t* r) { r[16] = 'P'; }, 2,
         [](const std::uint8_t* r) {
             // The text takes 19 bytes with its NUL, from 16 to 34, so it runs over the field's
             // end at 31 into the version word.
             EXPECT_STREQ(reinterpret_cast<const char*>(r + 16), "Incorrect Password");
             EXPECT_EQ(r[34], 0) << "the three spilt bytes end in the NUL";
         }},
        {"version", [](std::uint8_t* r) { LE_store32(r + 32, 2072); }, 3,
         [](const std::uint8_t* r) { EXPECT_EQ(LE_load32(r + 32), 2073u); }},
        {"kind", [](std::uint8_t* r) { LE_store32(r + 36, 2); }, 4,
         [](const std::uint8_t* r) { EXPECT_EQ(LE_load32(r + 36), 0u); }},
        {"reserved", [](std::uint8_t* r) { r[43] = 1; }, 5,
         [](const std::uint8_t* r) { EXPECT_EQ(LE_load32(r + 40), 0u); }},
        {"name before password", [](std::uint8_t* r) { r[0] = 'z', r[16] = 'P'; }, 1,
         [](const std::uint8_t* r) {
             EXPECT_EQ(r[16], 'P') << "the password field is not touched";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t received[44];
        std::memcpy(received, good, 44);
        c.change(received);
        const void* reply = nullptr;
        int length = -1;
        EXPECT_EQ(local.CheckLogin(received, 44, &reply, &length), c.result == 0);
        EXPECT_EQ(local.GetLastResult(), c.result);
        ASSERT_EQ(length, 44);
        // The check after this one finds "pw" in a reply only where the sender itself had sent it
        // and the password was not the field refused.
        c.reply(static_cast<const std::uint8_t*>(reply));
        // The reply never carries the local password.
        EXPECT_EQ(std::memcmp(static_cast<const std::uint8_t*>(reply) + 16, "pw\0", 3) == 0,
                  c.result != 2 && received[16] == 'p');
    }
    const void* reply = good;
    int length = -1;
    // A record of the wrong length is refused before any field is compared, and both outputs are
    // cleared; they start non-null and -1 so that this shows.
    EXPECT_FALSE(local.CheckLogin(good, 40, &reply, &length));
    EXPECT_EQ(local.GetLastResult(), 6);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(reply, nullptr);
}

// A slot's byte holds its terminal, or 0 when free, at slot + 3 * side: slot 1 of side 1 is byte
// 4.
TEST(SlotTable, ChangesTakeLeaveAndRefuse) {
    OnlineSlotTable t;
    ONLINE_ResetSlotTable(&t);
    OnlineSlotChange c{};
    ASSERT_TRUE(ONLINE_ApplySlotChange(&t, ONLINE_SlotWord(1, true, 1, 3), &c));
    EXPECT_EQ(t.bytes[4], 3);
    EXPECT_EQ(LE_load32(c.bytes), 1u | 1u << 8 | 3u << 16 | 1u << 24);
    EXPECT_FALSE(ONLINE_ApplySlotChange(&t, ONLINE_SlotWord(1, true, 1, 3), &c)) << "again";
    // True does not mean that the slot was taken: a refusal returns true as well, with byte 0 of
    // the change at 0. The holder's own repeat above returns false.
    ASSERT_TRUE(ONLINE_ApplySlotChange(&t, ONLINE_SlotWord(1, true, 1, 5), &c));
    EXPECT_EQ(c.bytes[0], 0) << "refused: another terminal holds it";
    EXPECT_EQ(t.bytes[4], 3);
    for (std::uint32_t bad : {ONLINE_SlotWord(3, true, 0, 2), ONLINE_SlotWord(0, true, 0, 0),
                              ONLINE_SlotWord(0, true, 0, 14), ONLINE_SlotWord(0, true, 0, 200)})
        EXPECT_FALSE(ONLINE_ApplySlotChange(&t, bad, &c)) << bad;
    EXPECT_FALSE(ONLINE_ApplySlotChange(&t, ONLINE_SlotWord(1, false, 1, 5), &c));
    EXPECT_EQ(t.bytes[4], 3) << "only its holder leaves a slot";
    // The holder's leave returns false too, although it frees the slot, so only the table tells
    // the two leaves apart.
    EXPECT_FALSE(ONLINE_ApplySlotChange(&t, ONLINE_SlotWord(1, false, 1, 3), &c));
    EXPECT_EQ(t.bytes[4], 0);

    // The side comes first here and the slot second, the reverse of ONLINE_SlotWord; that is why
    // 2, 0 is out of range below.
    EXPECT_TRUE(ONLINE_ReserveSlot(&t, 0, 2));
    EXPECT_FALSE(ONLINE_ReserveSlot(&t, 0, 2));
    EXPECT_FALSE(ONLINE_ReserveSlot(&t, 2, 0));
    ONLINE_ApplySlotChange(&t, ONLINE_SlotWord(0, true, 0, 4), &c);
    ONLINE_ApplySlotChange(&t, ONLINE_SlotWord(2, true, 1, 4), &c);
    // Only the two slots held by terminal 4 are freed. The reserved one stays, as the successful
    // unreserve afterwards shows.
    EXPECT_EQ(ONLINE_ReleaseSlotsOf(&t, 4), 2);
    EXPECT_FALSE(ONLINE_UnreserveSlot(&t, 0, 0));
    EXPECT_TRUE(ONLINE_UnreserveSlot(&t, 0, 2));
    EXPECT_EQ(std::memcmp(t.bytes, "\0\0\0\0\0\0", 6), 0);
}

// The callback is a plain function with no context argument, so its result has to land in a
// global; -1 means not called.
int g_menuresult = -1;
void OnMenuResult(int result) {
    g_menuresult = result;
}

TEST(MenuRequest, AReplyMustMatchTerminalKindSideAndAPendingRequest) {
    g_menuresult = -1;
    OnlineMenuRequest r;
    ONLINE_ResetMenuRequest(&r);
    EXPECT_FALSE(ONLINE_CanSendMenuRequest(&r, 3, 0, &OnMenuResult));
    EXPECT_FALSE(ONLINE_CanSendMenuRequest(&r, 1, 0, nullptr));
    ASSERT_TRUE(ONLINE_CanSendMenuRequest(&r, 2, 1, &OnMenuResult));
    // Fills in by hand what a send would record: pending, kind 2, side 1 and the callback. The
    // three wrong replies differ from it in terminal, kind and side in turn.
    r = {1, 2, 1, &OnMenuResult};
    for (OnlineMenuReply wrong : {OnlineMenuReply{{7, 2, 4, 1}}, OnlineMenuReply{{7, 1, 3, 1}},
                                  OnlineMenuReply{{7, 2, 3, 0}}})
        EXPECT_FALSE(ONLINE_OnMenuRequestReply(&r, wrong, 3));
    EXPECT_FALSE(ONLINE_CanSendMenuRequest(&r, 2, 1, &OnMenuResult)) << "one is pending";
    EXPECT_TRUE(ONLINE_OnMenuRequestReply(&r, OnlineMenuReply{{7, 2, 3, 1}}, 3));
    EXPECT_EQ(g_menuresult, 7);
    // The matching reply closed the request, so a second one neither succeeds nor reaches the
    // callback.
    EXPECT_FALSE(ONLINE_OnMenuRequestReply(&r, OnlineMenuReply{{8, 2, 3, 1}}, 3)) << "answered";
    EXPECT_EQ(g_menuresult, 7);
}

} // namespace
