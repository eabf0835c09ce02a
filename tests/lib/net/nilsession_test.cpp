/*
 * Plays whole sessions: one terminal manager as server and several as clients, with chat and
 * synchroniser objects on top of their stream managers. StartServer and AddClient place each
 * manager on its machine, RunUntil moves virtual time until a condition holds, and Events and
 * Answer record what the managers and synchronisers report. The server is terminal 0 and counts as
 * connected, so three clients make a count of four. Chat lines and ready messages travel through
 * the server, so the tests wait for them before they check. The later tests replace a client with
 * a fake connection to play a peer that stalls or breaks the handshake.
 */
#include "lib/net/nilchat.h"

#include "lib/platform/core/lebytes.h"
#include "nil_fixture.h"
#include "support/fake_nil_connection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kHost = 0x0A000001; // 10.0.0.1
// kTerminals includes the server's own record, so the indices run from 0 to 13 and 14 is already
// outside.
constexpr int kPort = 3658, kTerminals = 14, kSlots = 9;

// Hears a manager's terminal events until it goes.
struct Events : NILXTerminalListener {
    NILXTerminalManagerNode* manager = nullptr;
    std::vector<std::pair<int, int>> seen; // event, terminal
    void Listen(NILXTerminalManagerNode* m) {
        manager = m;
        m->AddListener(this);
    }
    // The manager holds a pointer to this listener, so it is taken off here. The manager must
    // therefore outlive the Events object that listens to it.
    ~Events() override {
        if (manager)
            manager->RemoveListener(this);
    }
    void OnTerminalEvent(int event, const NILXTerminalInfo& info) override {
        seen.emplace_back(event, info.index);
    }
    // Each comparison adds 0 or 1, so a repeated event is counted as often as it came.
    int Count(int event, int terminal) const {
        int n = 0;
        for (auto& e : seen)
            n += e.first == event && e.second == terminal;
        return n;
    }
};

struct Answer : NILXSyncAnswer {
    std::vector<int> types;
    void OnSyncAnswer(int type) override { types.push_back(type); }
};

// The layer up on a simulated network; the server on 10.0.0.1 and each
// client on a machine of its own, all serviced on virtual time.
class NilSessionTest : public NilLayerFixture {
public:
    NilSessionTest() : NilLayerFixture(kHost) {}
    // The clients go first, while the server they are connected to still exists.
    ~NilSessionTest() override {
        clients.clear();
        server.reset();
    }
    void StartServer(int terminals = kTerminals) {
        net.setMachine(kHost);
        server = std::make_unique<NILXTerminalManagerServer>("host", kPort, terminals, kSlots,
                                                             nullptr, 0);
    }
    NILXTerminalManagerClient* AddClient(const char* name, int terminals = kTerminals) {
        net.setMachine(kHost + 1 + std::uint32_t(clients.size()));
        clients.push_back(std::make_unique<NILXTerminalManagerClient>(name, "10.0.0.1", kPort,
                                                                      kPort, terminals, kSlots));
        return clients.back().get();
    }
    // True when each client and the server agree on the count, the server included. It reads
    // through every pointer in clients, so a client that was reset must be erased from the vector
    // before this is called again.
    bool AllConnected(int count) {
        for (auto& c : clients)
            if (c->GetState() != NILXTerminalManagerClient::kConnected ||
                c->ConnectedCount() != count)
                return false;
        return server->ConnectedCount() == count;
    }
    // Sends a raw packet of the stream switches as the client's connection would.
    bool SendRaw(NILXTerminalManagerClient* c, const std::vector<std::uint8_t>& packet) {
        // The switch for terminal 0 is the client's link to the server. There is none once the
        // server is gone, and then the send reports false.
        NILXExternalSwitch* sw = c->GetStreamManager()->ExternalSwitch(0);
        return sw && sw->Connection()->Send(packet.data(), int(packet.size()));
    }

    std::unique_ptr<NILXTerminalManagerServer> server;
    std::vector<std::unique_ptr<NILXTerminalManagerClient>> clients;
};

TEST_F(NilSessionTest, ThreeClientsJoinLearnEachOtherAndTheirRoundTrips) {
    // The faults are set before the server starts, so the handshakes have to get through them as
    // well.
    net.setFaults({0.05, 0.05, 5, 40});
    StartServer();
    Events atserver;
    atserver.Listen(server.get());
    // The listener was added after the server had come up, so this event is a replay made by
    // AddListener.
    EXPECT_EQ(atserver.Count(NILXTERM_CONNECTED, 0), 1) << "the server itself, at once";
    AddClient("one");
    ASSERT_TRUE(RunUntil([&] { return AllConnected(2); }));
    Events atfirst;
    atfirst.Listen(clients[0].get());
    EXPECT_EQ(atfirst.seen.size(), 2u) << "a late listener hears of both terminals at once";
    EXPECT_EQ(clients[0]->LocalIndex(), 1);
    AddClient("two");
    // Waiting for each client before adding the next fixes the indices: "one" gets 1, "two" 2 and
    // "three" 3, which the loop below relies on.
    ASSERT_TRUE(RunUntil([&] { return AllConnected(3); }));
    AddClient("three");
    ASSERT_TRUE(RunUntil([&] { return AllConnected(4); }));
    for (int i = 0; i < 3; ++i) {
        NILXTerminalManagerClient* c = clients[std::size_t(i)].get();
        EXPECT_EQ(c->LocalIndex(), i + 1);
        NILXTerminalInfo infos[kTerminals];
        ASSERT_EQ(c->GetConnectedTerminals(infos, kTerminals), 4);
        EXPECT_STREQ(infos[0].name, "host");
        EXPECT_STREQ(infos[1].name, "one");
        EXPECT_STREQ(infos[3].name, "three");
        EXPECT_EQ(infos[2].port, std::uint32_t(kPort));
    }
    EXPECT_EQ(atfirst.Count(NILXTERM_CONNECTED, 2), 1);
    EXPECT_EQ(atfirst.Count(NILXTERM_CONNECTED, 3), 1);
    EXPECT_EQ(atfirst.Count(NILXTERM_CONNECTED, 0), 1) << "no type 3 for the server";

    // The probe's echo gives each client a round trip, broadcast to all.
    ASSERT_TRUE(RunUntil([&] { return atfirst.Count(NILXTERM_VALUE, 3) > 0; }));
    EXPECT_GT(server->GetTerminalValue(3), 0);
    EXPECT_EQ(clients[0]->GetTerminalValue(3), server->GetTerminalValue(3));
    server->SendTick(NILX_ALL);
    ASSERT_TRUE(RunUntil([&] { return atfirst.Count(NILXTERM_VALUE, 1) > 1; }));

    // One leaves: the others are told.
    clients[1].reset();
    ASSERT_TRUE(RunUntil(
        [&] { return atfirst.Count(NILXTERM_LOST, 2) == 1 && clients[2]->ConnectedCount() == 3; }));
    EXPECT_EQ(server->ConnectedCount(), 3);
    EXPECT_EQ(atserver.Count(NILXTERM_LOST, 2), 1);
    EXPECT_EQ(server->GetTerminal(14), nullptr) << "an index outside the session";
    // Minus one is not treated like 14: it gives a record that stands for all terminals.
    EXPECT_EQ(server->GetTerminal(-1)->index, NILX_ALL);
}

TEST_F(NilSessionTest, ChatReachesEveryoneInTheServersOrder) {
    StartServer();
    ZRVSessionChat hostchat(server->GetStreamManager(), 1, 1, 64, 16);
    std::vector<std::unique_ptr<ZRVSessionChat>> chats;
    for (const char* name : {"one", "two", "three"}) {
        AddClient(name);
        chats.push_back(
            std::make_unique<ZRVSessionChat>(clients.back()->GetStreamManager(), 1, 1, 64, 16));
    }
    ASSERT_TRUE(RunUntil([&] { return AllConnected(4); }));
    EXPECT_TRUE(chats[0]->SendText(NILX_ALL, "hello all", 0));
    EXPECT_EQ(chats[0]->LineCount(), 0) << "only after the server relayed it";
    // A private line from "two" to "three". The sender gets no copy of it, so in the end "three"
    // has three lines and the others two.
    EXPECT_TRUE(chats[1]->SendText(clients[2]->LocalIndex(), "psst", 0));
    EXPECT_TRUE(hostchat.SendText(NILX_ALL, "notice", 2));
    ASSERT_TRUE(RunUntil([&] { return chats[2]->LineCount() == 3; }));
    // The condition is never met, so this lets 500 ms of virtual time pass. A line sent to the
    // wrong terminal would have time to arrive and spoil the counts below.
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(hostchat.LineCount(), 2);
    EXPECT_EQ(chats[0]->LineCount(), 2);
    EXPECT_EQ(chats[1]->LineCount(), 2) << "its private line went to three only";
    // Everyone sees the lines in the server's order.
    auto lines = [](const NILXUtilChat& chat) {
        std::vector<std::string> out;
        for (int i = 0; i < chat.LineCount(); ++i)
            if (std::strcmp(chat.GetLine(i)->line, "psst") != 0)
                out.push_back(chat.GetLine(i)->line);
        return out;
    };
    EXPECT_EQ(lines(*chats[0]), lines(hostchat));
    EXPECT_EQ(lines(*chats[2]), lines(hostchat));
    for (int i = 0; i < 2; ++i) {
        const NILXUtilChatMessage* line = chats[0]->GetLine(i);
        // Either line may reach the server first, so the expected text and sender follow from the
        // type: 0 is the line from "one", 2 the host's notice.
        bool user = line->type == 0;
        EXPECT_STREQ(line->line, user ? "hello all" : "notice");
        EXPECT_EQ(line->from, user ? clients[0]->LocalIndex() : 0);
    }
    const NILXUtilChatMessage* unread = nullptr;
    int count = 0;
    // Each call moves on to the next unread line while count walks the history beside it, so the
    // two orders are compared line by line.
    while (chats[2]->NextUnread(&unread))
        EXPECT_STREQ(unread->line, chats[2]->GetLine(count++)->line) << "oldest first";
    EXPECT_EQ(count, 3);
    EXPECT_EQ(chats[0]->GetLine(2), nullptr);
    // 64 characters and the closing NUL need 65 bytes, one more than the 64 the chat was made
    // with.
    std::string toolong(64, 'x');
    EXPECT_FALSE(chats[0]->SendText(NILX_ALL, toolong.c_str(), 0)) << "a line must fit its buffer";
    chats.clear();
}

TEST_F(NilSessionTest, ChatHistoryKeepsTheLastLines) {
    // A chat on a server alone: its own lines come straight back.
    StartServer(4);
    NILXUtilChat chat(server->GetStreamManager(), 1, 0, 16, 16);
    // No waiting is needed, since the server is the only terminal and delivers to itself within
    // the call.
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(chat.SendText(NILX_ALL, std::to_string(i).c_str(), 0));
    EXPECT_EQ(chat.LineCount(), 16);
    // Of 20 lines the last 16 stay: 1 to 4 have been pushed out, so the oldest is "5" and index 15
    // holds "20".
    EXPECT_STREQ(chat.GetLine(0)->line, "5");
    EXPECT_STREQ(chat.GetLine(15)->line, "20");
}

TEST_F(NilSessionTest, SynchronisersMeetAndLiarsAreDropped) {
    StartServer();
    // With false as the last argument the server does not take part, so the go waits for the three
    // clients alone.
    NILXUtilSyncServer sync(server->GetStreamManager(), 5, 0, false);
    ZRVSessionChat hostchat(server->GetStreamManager(), 1, 1, 64, 16);
    std::vector<std::unique_ptr<NILXUtilSyncClient>> syncs;
    for (const char* name : {"one", "two", "three"}) {
        AddClient(name);
        syncs.push_back(
            std::make_unique<NILXUtilSyncClient>(clients.back()->GetStreamManager(), 5, 0));
    }
    auto chat3 = std::make_unique<ZRVSessionChat>(clients[2]->GetStreamManager(), 1, 1, 64, 16);
    ASSERT_TRUE(RunUntil([&] { return AllConnected(4); }));

    Answer answers[3];
    EXPECT_EQ(syncs[0]->RequestSync(&answers[0]), NILXWRITE_DONE);
    // A second request while the first is unanswered is turned away and must not send another
    // ready.
    EXPECT_EQ(syncs[0]->RequestSync(&answers[0]), NILXUtilSyncClient::kPending);
    ASSERT_TRUE(RunUntil([&] { return sync.ReadyCount() == 1; }));
    // A repeated ready straight on the stream: dropped, not counted.
    NILXStreamWriter* raw = clients[0]->GetStreamManager()->StreamAt(5)->Writer();
    EXPECT_EQ(raw->Write(0, NILXSYNC_READY, nullptr, 0), NILXWRITE_DONE);
    // Client one pretends to be client two (from-index 2) on the sync and chat streams.
    EXPECT_TRUE(SendRaw(clients[0].get(), {0x25, 0x00, 0x00, 0}));
    EXPECT_TRUE(SendRaw(clients[0].get(), {0x21, 0x0F, 0x00, 3, 'l', 'i', 0}));
    // ... and declares lengths no store takes.
    EXPECT_TRUE(
        SendRaw(clients[0].get(), {0x11, 0x0F, 0x10, 0xFF, 0xFF, 0xFF, 0x7F, 3, 'b', 'i', 'g'}));
    EXPECT_TRUE(SendRaw(clients[0].get(), {0x11, 0x0F, 0x10, 200, 0, 0, 0, 3, 'b', 'i', 'g'}));
    // Dropped packets leave no event to wait for, so a full second passes before the checks that
    // nothing has changed.
    RunUntil([] { return false; }, 1000);
    EXPECT_EQ(sync.ReadyCount(), 1);
    EXPECT_TRUE(answers[0].types.empty());
    EXPECT_EQ(hostchat.LineCount(), 0);
    EXPECT_EQ(chat3->LineCount(), 0);

    EXPECT_EQ(syncs[1]->RequestSync(&answers[1]), NILXWRITE_DONE);
    EXPECT_EQ(syncs[2]->RequestSync(&answers[2]), NILXWRITE_DONE);
    ASSERT_TRUE(RunUntil([&] {
        return answers[0].types.size() == 1 && answers[1].types.size() == 1 &&
               answers[2].types.size() == 1;
    }));
    for (const Answer& a : answers)
        EXPECT_EQ(a.types[0], NILXSYNC_GO);
    // The go clears the round: no one counts as ready any more and a client may ask again with the
    // same answer object.
    EXPECT_EQ(sync.ReadyCount(), 0);
    EXPECT_EQ(syncs[0]->GetRequestState(), NILXUtilSyncClient::kNone);

    // The others go on: a line still crosses.
    EXPECT_TRUE(chat3->SendText(NILX_ALL, "still here", 0));
    ASSERT_TRUE(RunUntil([&] { return hostchat.LineCount() == 1; }));
    EXPECT_EQ(server->ConnectedCount(), 4);

    // Two ready, then the third drops: without it everyone is ready.
    EXPECT_EQ(syncs[0]->RequestSync(&answers[0]), NILXWRITE_DONE);
    EXPECT_EQ(syncs[1]->RequestSync(&answers[1]), NILXWRITE_DONE);
    ASSERT_TRUE(RunUntil([&] { return sync.ReadyCount() == 2; }));
    // The chat and the synchroniser were built on this client's stream manager, so they go before
    // it does.
    chat3.reset();
    syncs[2].reset();
    clients[2].reset();
    // Two were ready out of three. The loss leaves two terminals to wait for, both ready, so the
    // go must come without a further request.
    ASSERT_TRUE(
        RunUntil([&] { return answers[0].types.size() == 2 && answers[1].types.size() == 2; }));
    EXPECT_EQ(answers[1].types[1], NILXSYNC_GO);
    // The answers were declared after syncs and would be destroyed before it, so the clients that
    // were given pointers to them go now.
    syncs.clear();
}

TEST_F(NilSessionTest, SynchroniserWithTheServerTakingPart) {
    StartServer();
    // With true the server is one of those waited for, so the go needs the host and both clients,
    // three in all.
    NILXUtilSyncServer sync(server->GetStreamManager(), 5, 0, true);
    std::vector<std::unique_ptr<NILXUtilSyncClient>> syncs;
    for (const char* name : {"one", "two"}) {
        AddClient(name);
        syncs.push_back(
            std::make_unique<NILXUtilSyncClient>(clients.back()->GetStreamManager(), 5, 0));
    }
    ASSERT_TRUE(RunUntil([&] { return AllConnected(3); }));
    Answer host, one, two;
    sync.RequestSync(&host);
    syncs[0]->RequestSync(&one);
    ASSERT_TRUE(RunUntil([&] { return sync.ReadyCount() == 2; }));
    // Time passes so that a go sent too early would show up in the check below.
    RunUntil([] { return false; }, 300);
    EXPECT_TRUE(host.types.empty()) << "two of three";
    syncs[1]->RequestSync(&two);
    ASSERT_TRUE(RunUntil([&] { return !one.types.empty() && !two.types.empty(); }));
    // The clients hear over the network and the host on the spot, so its answer must be in by the
    // time theirs are.
    ASSERT_EQ(host.types.size(), 1u);
    EXPECT_EQ(host.types[0], NILXSYNC_GO);
    // A withdrawal answers every pending request with 2.
    sync.RequestSync(&host);
    syncs[0]->RequestSync(&one);
    ASSERT_TRUE(RunUntil([&] { return sync.ReadyCount() == 2; }));
    syncs[0]->Withdraw();
    // The go from the first round is still in the list, so the withdrawal is the second entry.
    ASSERT_TRUE(RunUntil([&] { return host.types.size() == 2; }));
    EXPECT_EQ(host.types[1], NILXSYNC_WITHDRAWN);
    syncs.clear();
}

TEST_F(NilSessionTest, AFullServerRefusesAndKeepsRunning) {
    // Three records: one for the server and two for clients, so the third client finds none free.
    StartServer(3);
    AddClient("one", 3);
    AddClient("two", 3);
    ASSERT_TRUE(RunUntil([&] { return AllConnected(3); }));
    NILXTerminalManagerClient* extra = AddClient("extra", 3);
    ASSERT_TRUE(RunUntil([&] { return !extra->IsConnecting(); }));
    EXPECT_NE(extra->GetState(), NILXTerminalManagerClient::kConnected);
    // Popping the client deletes it, and extra must not be used after this. It has to go before
    // AllConnected, which would fail on a client that is not connected.
    clients.pop_back();
    EXPECT_TRUE(AllConnected(3));
    // A record freed by a leaver takes the next one.
    int freed = clients[0]->LocalIndex();
    clients[0].reset();
    // The record is free only once the server has noticed the loss; a client added earlier could
    // still be refused.
    ASSERT_TRUE(RunUntil([&] { return server->ConnectedCount() == 2; }));
    clients.erase(clients.begin());
    NILXTerminalManagerClient* again = AddClient("again", 3);
    ASSERT_TRUE(RunUntil([&] { return AllConnected(3); }));
    EXPECT_EQ(again->LocalIndex(), freed);
}

TEST_F(NilSessionTest, ConnectFailuresAreReported) {
    // Nobody listens: after the 30 s time-out the client has failed.
    AddClient("alone");
    EXPECT_TRUE(clients[0]->IsConnecting());
    // The limit of 40 s leaves room for the 30 s time-out to run out in virtual time.
    ASSERT_TRUE(RunUntil([&] { return !clients[0]->IsConnecting(); }, 40000));
    EXPECT_EQ(clients[0]->GetState(), NILXTerminalManagerClient::kFailed);
    EXPECT_GE(clock.now_ns() / 1000000, 5000 + 30000);
    // 60 digits, the colon and "3658" make 65 characters. The constructor itself fails, so the
    // state can be checked without letting any time pass.
    std::string host(60, '1');
    clients.push_back(std::make_unique<NILXTerminalManagerClient>("x", host.c_str(), kPort, kPort,
                                                                  kTerminals, kSlots));
    EXPECT_EQ(clients.back()->GetState(), NILXTerminalManagerClient::kFailed)
        << "an address text of 64 characters or more";
}

// Logins that must carry one word. Both ends share it here: "sent" is what
// a joiner sends, "record" what both ends check against.
struct Login : NILGameDescription {
    std::uint8_t record[8] = {'l', 'o', 'g', 'i', 'n', 0, 0, 0};
    std::uint8_t sent[8] = {'l', 'o', 'g', 'i', 'n', 0, 0, 0};
    std::uint8_t reply[8] = {};
    int result = 0;
    // The length is tested first, so the compare reads eight bytes only when eight were given.
    // Result 6 stands for a wrong length and 2 for wrong bytes. A good login is sent back as the
    // reply and so passes the same check at the other end, while "WRONG" does not. The reply lies
    // in a member, so it is still there after the return.
    bool CheckLogin(const void* data, int length, const void** out, int* outlength) override {
        result = length != 8 ? 6 : std::memcmp(data, record, 8) != 0 ? 2 : 0;
        if (length == 8)
            std::memcpy(reply, data, 8);
        if (result == 2)
            std::memcpy(reply, "WRONG", 6);
        *out = reply;
        *outlength = length == 8 ? 8 : 0;
        return result == 0;
    }
    const void* GetRecord() const override { return sent; }
    int GetRecordSize() const override { return 8; }
    int GetLastResult() const override { return result; }
};

TEST_F(NilSessionTest, LoginsAreCheckedAndARefusalKeepsItsReason) {
    Login login;
    NIL_Config()->m_gamedescription = &login;
    StartServer();
    AddClient("one");
    ASSERT_TRUE(RunUntil([&] { return AllConnected(2); }));
    // A wrong password: the server's record check refuses it.
    std::memcpy(login.sent, "other", 6);
    NILXTerminalManagerClient* wrong = AddClient("two");
    ASSERT_TRUE(RunUntil([&] { return !wrong->IsConnecting(); }));
    EXPECT_EQ(wrong->GetState(), NILXTerminalManagerClient::kRefused);
    EXPECT_EQ(wrong->GetFailureReason(), 2);
    EXPECT_EQ(server->ConnectedCount(), 2);
    // The configuration is shared and login is a local, so the pointer is taken back before login
    // goes.
    NIL_Config()->m_gamedescription = nullptr;
}

} // namespace

namespace {

// A peer on a connection the test drives, joined through the real handshake.
FakeNilConnection* JoinFake(NILXTerminalManagerServer& server, const char* name, int* deleted) {
    auto* peer = new FakeNilConnection(deleted);
    if (!server.OnIncomingConnection(peer))
        return nullptr;
    peer->m_sink->OnConnectionEvent(-1, nullptr, 0);
    std::vector<std::uint8_t> hello(1 + NILX_TERMINALINFOMAX);
    NILXTerminalInfo info;
    info.SetName(name);
    hello[0] = NILXHELLO;
    // The buffer was made for the longest record and is now cut to the code byte plus what was
    // written, as the length is part of what the server checks.
    hello.resize(std::size_t(1 + NILX_WriteTerminalInfo(info, hello.data() + 1)));
    EXPECT_EQ(peer->Deliver(hello), 0);
    return peer;
}

TEST_F(NilSessionTest, APeerThatStopsReadingIsDroppedAndTheOthersGoOn) {
    StartServer();
    AddClient("one");
    ASSERT_TRUE(RunUntil([&] { return AllConnected(2); }));
    int deleted = 0;
    FakeNilConnection* peer = JoinFake(*server, "stuck", &deleted);
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(peer->sent.size(), 3u) << "welcome, a type 3 for client one, and the probe";
    EXPECT_EQ(peer->sent[0][0], NILXWELCOME);
    // The welcome carries the new terminal's index in four bytes, low byte first. Client one holds
    // 1, so the fake peer gets 2.
    EXPECT_EQ(LE_load32(peer->sent[0].data() + 1), 2u);
    EXPECT_EQ(server->ConnectedCount(), 3);
    peer->refuse = true;
    // Each tick sends a probe to the stalled peer too. As it takes none, they pile up until the
    // server gives up on it.
    for (int i = 0; i < 120; ++i)
        server->SendTick(NILX_ALL);
    Step();
    EXPECT_EQ(deleted, 1) << "the stalled peer's connection is closed";
    EXPECT_EQ(server->ConnectedCount(), 2);
    Events atone;
    atone.Listen(clients[0].get());
    ASSERT_TRUE(RunUntil([&] { return atone.Count(NILXTERM_LOST, 2) == 1; }));
    EXPECT_EQ(clients[0]->ConnectedCount(), 2);
    // Client one's probes still cross.
    server->SendTick(1);
    ASSERT_TRUE(RunUntil([&] { return atone.Count(NILXTERM_VALUE, 1) > 0; }));
}

TEST_F(NilSessionTest, UnexpectedHandshakeMessagesCloseOnlyThatConnection) {
    StartServer();
    int deleted = 0;
    // One malformed message per case. The last has twelve bytes of fixed fields and then sixteen
    // letters, where a name must end with a NUL within fifteen bytes.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> message;
    } cases[] = {
        {"a welcome from a client", {NILXWELCOME, 1, 0, 0, 0}},
        {"a hello without its info", {NILXHELLO, 1, 2}},
        {"a name without its end",
         {NILXHELLO, 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   'a', 'b',
          'c',       'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'}},
    };
    for (const Case& c : cases) {
        auto* peer = new FakeNilConnection(&deleted);
        ASSERT_TRUE(server->OnIncomingConnection(peer));
        // The sink is read out of the peer beforehand, so that the loss can be reported without
        // going through the peer, which the server deletes.
        NILConnectionSink* record = peer->m_sink;
        record->OnConnectionEvent(-1, nullptr, 0);
        EXPECT_LT(peer->Deliver(c.message), 0) << c.what;
        // The real connection closes on that answer and reports the loss.
        record->OnConnectionEvent(-2, nullptr, 0);
    }
    EXPECT_EQ(deleted, 3);
    // Only the server itself is left.
    EXPECT_EQ(server->ConnectedCount(), 1);
    AddClient("one");
    ASSERT_TRUE(RunUntil([&] { return AllConnected(2); }));
    EXPECT_EQ(clients[0]->LocalIndex(), 1) << "the records were freed";
}

TEST_F(NilSessionTest, ClientsReturnToDisconnectedWhenTheServerGoes) {
    StartServer();
    AddClient("one");
    AddClient("two");
    ASSERT_TRUE(RunUntil([&] { return AllConnected(3); }));
    // AllConnected reads the server as well, so from here on the clients' states are asked for
    // directly.
    server.reset();
    ASSERT_TRUE(RunUntil([&] {
        return clients[0]->GetState() == NILXTerminalManagerClient::kDisconnected &&
               clients[1]->GetState() == NILXTerminalManagerClient::kDisconnected;
    }));
    EXPECT_EQ(clients[0]->GetStreamManager()->ExternalSwitch(0), nullptr);
}

} // namespace
