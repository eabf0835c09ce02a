#include "exchange.h"
#include "loopback_fixture.h"
#include "net_fixture.h"

#include <cstdio>
#include <cstring>

namespace {

class SrpTest : public SimNetFixture {
public:
    ~SrpTest() override {
        for (CommModule* m : modules)
            m->destroy();
    }
    CommModule* Create(std::uint32_t machine) {
        net.setMachine(machine);
        modules.push_back(COMMSRP_create(254, 32, 32));
        return modules.back();
    }
    // A listener on A port 5000 and a connector on B (port 5001), both online.
    void Pair(CommModule*& l, CommModule*& c) {
        l = Create(kMachineA);
        ASSERT_EQ(l->listen(":5000"), 0);
        c = Create(kMachineB);
        ASSERT_EQ(c->connect("10.0.0.1:5000"), 0);
        ASSERT_TRUE(
            RunUntil([&] { return l->status() == COMM_ONLINE && c->status() == COMM_ONLINE; }));
    }
    // What m has waiting (sent or not, unacknowledged).
    static int Waiting(CommModule* m) { return m->send(nullptr, 0, 0) - 1; }
    // Runs m's update now (a peek on an empty input does).
    static void Pump(CommModule* m) { m->peek(nullptr, 0, nullptr); }

    std::vector<CommModule*> modules;
};

TEST_F(SrpTest, HandshakeThenInOrderDeliveryOverALossyNetwork) {
    net.logging = true;
    CommModule *l, *c;
    Pair(l, c);
    EXPECT_EQ(std::memcmp(c->tag, "SRP", 4), 0);
    // The connector bound the port after the listener's and sent 0x10 to it.
    ASSERT_FALSE(net.log.empty());
    EXPECT_EQ(ntohs(net.log.front().from.sin_port), 5001);
    EXPECT_EQ(ntohs(net.log.front().to.sin_port), 5000);
    EXPECT_EQ(net.log.front().bytes, std::vector<std::uint8_t>{0x10});

    net.setFaults({0.15, 0.05, 2, 40});
    // More than 64 packets: the sequence numbers wrap.
    ExchangeInOrder(l, c, 300, 257, 40000, [&] { Step(5); });
}

TEST_F(SrpTest, SendRefusalsAndResults) {
    CommModule* idle = Create(kMachineC);
    EXPECT_EQ(idle->send("x", 1, 0), COMM_ESTATE);
    EXPECT_EQ(idle->status(), COMM_IDLE);
    EXPECT_EQ(idle->listen("10.0.0.3"), COMM_EADDRESS);
    EXPECT_EQ(idle->connect(":5000"), COMM_EADDRESS);
    // A port in use: the module stays idle and can be asked again.
    CommModule* other = Create(kMachineC);
    ASSERT_EQ(other->listen(":7000"), 0);
    EXPECT_EQ(idle->listen(":7000"), COMM_EBIND);
    EXPECT_EQ(idle->status(), COMM_IDLE);
    EXPECT_EQ(idle->listen(":7001"), 0);
    EXPECT_EQ(idle->status(), COMM_PENDING);
    CommModule *l, *c;
    Pair(l, c);
    std::uint8_t big[300] = {};
    EXPECT_EQ(c->send(big, 258, 0), COMM_ETOOLONG);
    EXPECT_EQ(c->send(big, 257, 0), 1);
    EXPECT_EQ(c->send(big, 1, 0), 2);
    EXPECT_EQ(c->send(big, 1, COMM_UNRELIABLE), 1);
    EXPECT_EQ(Waiting(c), 2);
    EXPECT_EQ(c->listen(":6000"), COMM_ESTATE);
    // The output ring holds 31 packets (l acknowledges nothing meanwhile).
    int more = 0;
    while (more < 40 && c->send(big, 1, 0) > 0)
        ++more;
    EXPECT_EQ(more, 29);
    EXPECT_EQ(c->send(big, 1, COMM_UNRELIABLE), 0);
}

// Only an acknowledgement of the packet in flight moves the queue on; a
// silent peer leaves the module online with that packet resent every 250 ms.
TEST_F(SrpTest, OnlyTheAckOfThePacketInFlightCounts) {
    CommModule *l, *c;
    Pair(l, c);
    net.setFaults({1.0, 0, 0, 0}); // l hears nothing from now on
    ASSERT_EQ(c->send("one", 3, 0), 1);
    ASSERT_EQ(c->send("two", 3, 0), 2);
    sockaddr_in from = Address(kMachineA, 5000), to = Address(kMachineB, 5001);
    for (std::uint8_t kind : {0xC1, 0xC5, 0xFF, 0x15, 0x3F}) {
        net.inject(from, to, &kind, 1);
        Pump(c);
        EXPECT_EQ(Waiting(c), 2) << int(kind);
    }
    // A stranger's acknowledgement of the right number is not heard either.
    std::uint8_t ack = 0xC0;
    net.inject(Address(kMachineC, 5000), to, &ack, 1);
    Pump(c);
    EXPECT_EQ(Waiting(c), 2);
    net.logging = true;
    RunUntil([] { return false; }, 3000, 10);
    int resends = 0;
    for (const auto& r : net.log)
        resends += r.bytes.size() == 4 && r.bytes[0] == 0x80;
    EXPECT_GE(resends, 8);
    EXPECT_LE(resends, 12); // never sooner than 250 ms
    EXPECT_EQ(c->status(), COMM_ONLINE);
    net.inject(from, to, &ack, 1);
    Pump(c);
    EXPECT_EQ(Waiting(c), 1);
}

TEST_F(SrpTest, UnsequencedPacketsNeedMoreThanAnEighthOfTheInputFree) {
    CommModule *l, *c;
    Pair(l, c);
    // l's input ring (31 packets) keeps free slots: 31 - 26 = 5, then 4.
    for (int i = 0; i < 26; ++i) {
        ASSERT_GE(c->send(&i, 1, 0), 1);
        ASSERT_TRUE(RunUntil([&] { return Waiting(c) == 0; }));
    }
    ASSERT_EQ(c->send("u", 1, COMM_UNRELIABLE), 1);
    EXPECT_EQ(Waiting(c), 0);
    ASSERT_EQ(c->send("v", 1, COMM_UNRELIABLE), 1);
    Step(150); // l's periodic update takes both while its 26 packets wait
    int count = 0;
    char last = 0;
    std::uint8_t b[8];
    while (l->recv(b, sizeof b, nullptr) == 1) {
        ++count;
        last = char(b[0]);
    }
    EXPECT_EQ(count, 27); // "u" was taken, "v" found only 4 free slots
    EXPECT_EQ(last, 'u');
}

TEST_F(SrpTest, DestroyTellsThePeerAndStrangersCannotCut) {
    CommModule *l, *c;
    Pair(l, c);
    std::uint8_t cut = 0x14;
    net.inject(Address(kMachineC, 5001), Address(kMachineA, 5000), &cut, 1);
    Step(150);
    EXPECT_EQ(l->status(), COMM_ONLINE);
    modules.pop_back();
    c->destroy();
    EXPECT_TRUE(RunUntil([&] { return l->status() == COMM_IDLE; }, 1000));
    EXPECT_EQ(l->send("x", 1, 0), COMM_ESTATE);
}

// A listener given its peer pokes it every second; a reconnection after
// unconnect starts the sequence numbers afresh.
TEST_F(SrpTest, ListenerPokesAndALinkCanBeMadeAgain) {
    net.logging = true;
    CommModule* l = Create(kMachineA);
    ASSERT_EQ(l->listen("10.0.0.2:5000"), 0);
    RunUntil([] { return false; }, 2500);
    int pokes = 0;
    for (const auto& r : net.log)
        pokes += r.bytes == std::vector<std::uint8_t>{0x11} &&
                 r.to.sin_addr.s_addr == htonl(kMachineB) && ntohs(r.to.sin_port) == 5001;
    EXPECT_EQ(pokes, 3);
    CommModule* c = Create(kMachineB);
    ASSERT_EQ(c->connect("10.0.0.1:5000"), 0);
    ASSERT_TRUE(RunUntil([&] { return c->status() == COMM_ONLINE; }));
    ExchangeInOrder(l, c, 70, 40, 2000, [&] { Step(); });
    EXPECT_EQ(c->unconnect(), 0);
    EXPECT_EQ(l->unlisten(), 0);
    net.setMachine(kMachineA);
    ASSERT_EQ(l->listen(":5000"), 0);
    net.setMachine(kMachineB);
    ASSERT_EQ(c->connect("10.0.0.1:5000"), 0);
    ASSERT_TRUE(RunUntil([&] { return l->status() == COMM_ONLINE && c->status() == COMM_ONLINE; }));
    ExchangeInOrder(l, c, 5, 40, 2000, [&] { Step(); });
}

using SrpLoopbackTest = LoopbackFixture;

TEST_F(SrpLoopbackTest, InOrderOverRealSockets) {
    std::uint16_t lp = FreePort(SOCK_DGRAM), cp = FreePort(SOCK_DGRAM);
    while (cp == lp)
        cp = FreePort(SOCK_DGRAM);
    char text[48];
    CommModule* l = Keep(COMMSRP_create(254, 32, 32));
    std::snprintf(text, sizeof text, ":%u", lp);
    ASSERT_EQ(l->listen(text), 0);
    CommModule* c = Keep(COMMSRP_create(254, 32, 32));
    std::snprintf(text, sizeof text, "127.0.0.1:%u:%u", cp, lp);
    ASSERT_EQ(c->connect(text), 0);
    ASSERT_TRUE(RunUntil([&] { return l->status() == COMM_ONLINE && c->status() == COMM_ONLINE; }));
    ExchangeInOrder(l, c, 200, 257, 4000, [&] { Step(); });
}

} // namespace
