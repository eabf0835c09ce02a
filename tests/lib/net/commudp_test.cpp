#include "net_fixture.h"

#include "lib/platform/core/lebytes.h"

#include <cstring>
#include <vector>

namespace {

using UdpTest = SimNetFixture;

// Packet i: its index, then filler bytes derived from it, of a varying length.
std::vector<std::uint8_t> Payload(std::uint32_t i) {
    std::vector<std::uint8_t> p(4 + (i * 37) % 200);
    LE_store32(p.data(), i);
    for (std::size_t k = 4; k < p.size(); ++k)
        p[k] = std::uint8_t(i + k);
    return p;
}

// Sends count packets each way and checks that each side receives all of
// them, in order and intact.
void Exchange(SimNetFixture& f, CommModule* a, CommModule* b, std::uint32_t count,
              std::uint32_t budget) {
    std::uint32_t sent[2] = {0, 0}, got[2] = {0, 0};
    CommModule* ends[2] = {a, b};
    bool ok = f.RunUntil(
        [&] {
            for (int s = 0; s < 2; ++s) {
                while (sent[s] < count) {
                    auto p = Payload(sent[s]);
                    int r = ends[s]->send(p.data(), int(p.size()), 0);
                    EXPECT_GE(r, 0);
                    if (r <= 0)
                        break;
                    ++sent[s];
                }
                std::uint8_t buffer[256];
                int n;
                while ((n = ends[1 - s]->recv(buffer, sizeof buffer, nullptr)) > 0) {
                    auto expect = Payload(got[s]);
                    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + n), expect)
                        << "packet " << got[s] << " direction " << s;
                    if (::testing::Test::HasFailure())
                        return true;
                    ++got[s];
                }
            }
            return got[0] == count && got[1] == count;
        },
        budget, 5);
    EXPECT_TRUE(ok) << "received " << got[0] << " and " << got[1];
    EXPECT_EQ(a->status(), COMM_ONLINE);
    EXPECT_EQ(b->status(), COMM_ONLINE);
}

TEST_F(UdpTest, ConnectorBindsTheNextPortAndBothComeOnline) {
    net.logging = true;
    CommModule *l, *c;
    Pair(l, c);
    ASSERT_FALSE(net.log.empty());
    const auto& first = net.log.front();
    EXPECT_EQ(ntohs(first.from.sin_port), 3659);
    EXPECT_EQ(ntohs(first.to.sin_port), 3658);
    EXPECT_EQ(ntohl(first.to.sin_addr.s_addr), kMachineA);
    EXPECT_EQ(LE_load32(first.bytes.data()), UDPWIRE_CONNECT);
    EXPECT_NE(LE_load32(first.bytes.data() + 4), 0u);
    EXPECT_EQ(std::memcmp(c->tag, "UDP ", 4), 0);
    c->destroy();
    l->destroy();
}

// What the hooks of the two ends saw: payloads sent by one, taken in by
// the other with their arrival ticks.
std::vector<std::vector<std::uint8_t>> g_hookSent, g_hookReceived;
std::vector<std::uint32_t> g_hookTicks;

TEST_F(UdpTest, HooksSeeEachPacketLeaveAndArriveOnce) {
    CommModule *l, *c;
    Pair(l, c);
    g_hookSent.clear();
    g_hookReceived.clear();
    g_hookTicks.clear();
    c->sendhook = [](const void* d, int n) {
        g_hookSent.emplace_back(static_cast<const std::uint8_t*>(d),
                                static_cast<const std::uint8_t*>(d) + n);
    };
    l->receivehook = [](const void* d, int n, std::uint32_t tick) {
        g_hookReceived.emplace_back(static_cast<const std::uint8_t*>(d),
                                    static_cast<const std::uint8_t*>(d) + n);
        g_hookTicks.push_back(tick);
    };
    SimNetwork::Faults faults;
    faults.loss = 0.3; // resent packets still arrive once
    net.setFaults(faults);
    const std::uint32_t start = NET_tick();
    for (std::uint32_t i = 0; i < 20; ++i) {
        auto p = Payload(i);
        ASSERT_GT(c->send(p.data(), int(p.size()), 0), 0);
    }
    EXPECT_GT(c->send(nullptr, 0, 0), 0);
    EXPECT_EQ(g_hookSent.size(), 20u) << "a room probe is no packet";
    std::uint8_t buffer[256];
    int got = 0;
    ASSERT_TRUE(RunUntil([&] {
        while (l->recv(buffer, sizeof buffer, nullptr) > 0)
            ++got;
        return got == 20;
    }));
    ASSERT_EQ(g_hookSent.size(), 20u);
    ASSERT_EQ(g_hookReceived.size(), 20u);
    for (std::uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(g_hookSent[i], Payload(i));
        EXPECT_EQ(g_hookReceived[i], Payload(i));
        EXPECT_GE(g_hookTicks[i], start);
        EXPECT_LE(g_hookTicks[i], NET_tick());
    }
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, TenThousandPacketsEachWayOverALossyReorderingNetwork) {
    CommModule *l, *c;
    Pair(l, c);
    net.setFaults({0.10, 0.05, 2, 40});
    Exchange(*this, l, c, 10000, 3600000);
    EXPECT_GT(net.sent(), 20000u);
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, LostAcceptIsRepeatedUntilTheConnectorIsOnline) {
    net.setMachine(kMachineA);
    CommModule* l = Listen(kMachineA, ":3658");
    // Everything lost for the first three seconds: requests and accepts alike.
    net.setFaults({1.0, 0, 0, 0});
    CommModule* c = Connect(kMachineB, "10.0.0.1:3658");
    RunUntil([] { return false; }, 3000);
    EXPECT_EQ(c->status(), COMM_PENDING);
    net.setFaults({});
    EXPECT_TRUE(RunUntil([&] { return c->status() == COMM_ONLINE; }, 5000));
    EXPECT_EQ(l->status(), COMM_ONLINE);
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, UnconnectTellsThePeer) {
    CommModule *l, *c;
    Pair(l, c);
    EXPECT_EQ(c->unconnect(), 0);
    EXPECT_EQ(c->status(), COMM_IDLE);
    EXPECT_TRUE(RunUntil([&] { return l->status() == COMM_IDLE; }, 1000));
    EXPECT_EQ(l->send("x", 1, 0), COMM_ESTATE);
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, SilenceForTwoMinutesClosesTheLinkButKeepAlivesPreventIt) {
    CommModule *l, *c;
    Pair(l, c);
    net.logging = true;
    // Both running and the network healthy: acknowledgements keep the link up.
    RunUntil([] { return false; }, 130000, 50);
    EXPECT_EQ(l->status(), COMM_ONLINE);
    EXPECT_EQ(c->status(), COMM_ONLINE);
    std::uint32_t fromc = 0;
    for (const auto& r : net.log)
        fromc += ntohl(r.from.sin_addr.s_addr) == kMachineB;
    EXPECT_GE(fromc, 130000u / 3000);

    // Then nothing gets through any more.
    net.setFaults({1.0, 0, 0, 0});
    RunUntil([] { return false; }, 115000, 50);
    EXPECT_EQ(l->status(), COMM_ONLINE);
    EXPECT_TRUE(
        RunUntil([&] { return l->status() == COMM_IDLE && c->status() == COMM_IDLE; }, 10000, 50));
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, ArrivalStampedAfterThePassBeganIsNotSilence) {
    CommModule *l, *c;
    Pair(l, c);
    // Another thread's pass may take its clock before a datagram's arrival.
    EXPECT_EQ(c->send("x", 1, 0), 1);
    while (COMMUDP_process(NET_tick() - 1)) {
    }
    EXPECT_EQ(l->status(), COMM_ONLINE);
    EXPECT_EQ(l->recv(nullptr, 0, nullptr), 1);
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, PokeRedirectsTheConnectorOnlyFromItsPeersAddress) {
    net.logging = true;
    // The connector binds 5000 and sends to a port where nobody listens.
    CommModule* c = Connect(kMachineB, "10.0.0.1:5000:7000");
    // A poke from a stranger is ignored.
    std::uint8_t poke[8];
    UDPWIRE_header(poke, UDPWIRE_POKE, 0);
    net.inject(Address(kMachineC, 3658), Address(kMachineB, 5000), poke, sizeof poke);
    RunUntil([] { return false; }, 2500);
    EXPECT_EQ(c->status(), COMM_PENDING);
    ASSERT_GE(net.log.size(), 2u);
    for (const auto& r : net.log)
        EXPECT_EQ(ntohs(r.to.sin_port), 7000);
    // A listener that knows its peer pokes 10.0.0.2 port 5000 every second.
    CommModule* l = Listen(kMachineA, "10.0.0.2:3658:5000");
    EXPECT_TRUE(RunUntil([&] { return c->status() == COMM_ONLINE; }, 5000));
    EXPECT_EQ(l->status(), COMM_ONLINE);
    c->destroy();
    l->destroy();
}

// A connect request under a new identity from the peer's address is a
// restarted peer's only once the link has gone silent: while the peer talks,
// it is a stranger's who spoofs that address, and the link stays.
TEST_F(UdpTest, ConnectRequestWithANewIdentityClosesTheLinkOfASilentPeerOnly) {
    CommModule *l, *c;
    Pair(l, c);
    std::uint8_t request[8];
    UDPWIRE_header(request, UDPWIRE_CONNECT, 0x12345678);
    net.inject(Address(kMachineB, 3659), Address(kMachineA, 3658), request, sizeof request);
    Step(200);
    EXPECT_EQ(l->status(), COMM_ONLINE);
    ASSERT_EQ(c->send("after", 5, 0), 1);
    EXPECT_TRUE(RunUntil([&] { return l->recv(nullptr, 0, nullptr) == 5; }, 2000));
    // Six seconds of nothing from the peer: now the request is believed.
    net.setFaults({1.0, 0, 0, 0});
    RunUntil([] { return false; }, 6000, 50);
    net.setFaults({});
    EXPECT_EQ(l->status(), COMM_ONLINE);
    net.inject(Address(kMachineB, 3659), Address(kMachineA, 3658), request, sizeof request);
    Step(200);
    EXPECT_EQ(l->status(), COMM_IDLE);
    c->destroy();
    l->destroy();
}

// Data datagrams in the connector's name with random sequence numbers,
// acknowledgements and bytes, as a blind stranger spoofing its address sends
// them: none is delivered, answered (no gap report goes out) or acknowledged
// away, the link goes on, and once the real peer falls silent they do not
// keep the link open past the inactivity limit.
TEST_F(UdpTest, BlindlySpoofedDataIsDroppedUnansweredAndKeepsNoSilentLinkOpen) {
    CommModule *l, *c;
    Pair(l, c);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(state >> 32);
    };
    const auto spoof = [&] {
        std::uint8_t data[8 + 64];
        std::uint32_t sequence = 0;
        while (sequence <= UDPWIRE_POKE)
            sequence = next() & UDPWIRE_SEQMASK; // well formed: nothing appended
        const int length = 1 + int(next() % 64);
        UDPWIRE_header(data, sequence, next());
        for (int k = 0; k < length; ++k)
            data[8 + k] = std::uint8_t(next());
        net.inject(Address(kMachineB, 3659), Address(kMachineA, 3658), data,
                   std::size_t(8 + length));
    };
    ASSERT_EQ(l->send("unacked", 7, 0), 1);
    net.logging = true;
    for (int i = 0; i < 2000; ++i) {
        spoof();
        Step(1);
        EXPECT_EQ(l->recv(nullptr, 0, nullptr), COMM_ENOPACKET);
    }
    for (const auto& r : net.log) {
        if (ntohl(r.from.sin_addr.s_addr) == kMachineA) {
            EXPECT_NE(LE_load32(r.bytes.data()), std::uint32_t(UDPWIRE_GAP));
        }
    }
    EXPECT_TRUE(RunUntil([&] { return c->recv(nullptr, 0, nullptr) == 7; }, 2000));
    ASSERT_EQ(c->send("real", 4, 0), 1);
    EXPECT_TRUE(RunUntil([&] { return l->recv(nullptr, 0, nullptr) == 4; }, 2000));
    net.logging = false;
    // The peer falls silent; the spoofing goes on, ten datagrams a second.
    net.setFaults({1.0, 0, 0, 0});
    bool closed = false;
    for (std::uint32_t t = 0; t < 130000 && !closed; t += 100) {
        spoof();
        Step(100);
        closed = l->status() != COMM_ONLINE;
    }
    EXPECT_TRUE(closed);
    c->destroy();
    l->destroy();
}

// A listener given its peer answers no stranger's connect request, and the
// peer still comes online.
TEST_F(UdpTest, AListenerGivenItsPeerAnswersNoStranger) {
    CommModule* l = Listen(kMachineA, "10.0.0.2:3658:3659");
    net.logging = true;
    std::uint8_t request[8];
    UDPWIRE_header(request, UDPWIRE_CONNECT, 0x12345678);
    net.inject(Address(kMachineC, 3659), Address(kMachineA, 3658), request, sizeof request);
    Step(200);
    EXPECT_EQ(l->status(), COMM_PENDING);
    for (const auto& r : net.log)
        EXPECT_NE(ntohl(r.to.sin_addr.s_addr), kMachineC);
    CommModule* c = Connect(kMachineB, "10.0.0.1:3658");
    EXPECT_TRUE(
        RunUntil([&] { return l->status() == COMM_ONLINE && c->status() == COMM_ONLINE; }, 5000));
    c->destroy();
    l->destroy();
}

// Spoofed data in the connector's name runs the listener's sequence past
// anything the connector's ring can reach: its packets are dropped as
// repeats and the acknowledgements lie beyond them, while keep-alives keep
// both silence timers quiet. Waiting data that makes no progress for the
// inactivity limit fails the link, and the peer is told.
TEST_F(UdpTest, ALinkWedgedBySpoofedDataFailsAfterTheInactivityLimit) {
    CommModule *l, *c;
    Pair(l, c);
    for (std::uint32_t sequence = 101; sequence < 141; ++sequence) {
        std::uint8_t data[9];
        UDPWIRE_header(data, sequence, 100);
        data[8] = 'x';
        net.inject(Address(kMachineB, 3659), Address(kMachineA, 3658), data, sizeof data);
        Step(1);
        while (l->recv(nullptr, 0, nullptr) > 0) {
        }
    }
    ASSERT_EQ(c->send("real", 4, 0), 1);
    RunUntil([] { return false; }, 110000, 50);
    EXPECT_EQ(l->recv(nullptr, 0, nullptr), COMM_ENOPACKET);
    EXPECT_EQ(c->status(), COMM_ONLINE);
    EXPECT_EQ(l->status(), COMM_ONLINE);
    EXPECT_TRUE(RunUntil([&] { return c->status() == COMM_FAILED; }, 15000, 50));
    EXPECT_TRUE(RunUntil([&] { return l->status() != COMM_ONLINE; }, 1000));
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, SharedListeningSocketRoutesBySourceAddress) {
    CommModule* l1 = Listen(kMachineA, ":3658");
    int sockets = net.openSockets();
    CommModule* c1 = Connect(kMachineB, "10.0.0.1:3658");
    ASSERT_TRUE(RunUntil([&] { return l1->status() == COMM_ONLINE; }));
    // A second listener on the same port shares the socket (a bind would fail).
    CommModule* l2 = Listen(kMachineA, ":3658");
    EXPECT_EQ(net.openSockets(), sockets + 1);
    CommModule* c2 = Connect(kMachineC, "10.0.0.1:3658");
    ASSERT_TRUE(RunUntil([&] { return l2->status() == COMM_ONLINE; }));
    EXPECT_EQ(c1->send("one", 3, 0), 1);
    EXPECT_EQ(c2->send("two", 3, 0), 1);
    char b1[8] = {}, b2[8] = {};
    ASSERT_TRUE(
        RunUntil([&] { return l1->peek(b1, 8, nullptr) > 0 && l2->peek(b2, 8, nullptr) > 0; }));
    EXPECT_STREQ(b1, "one");
    EXPECT_STREQ(b2, "two");
    // Closing the first connection keeps the shared socket for the second.
    l1->destroy();
    EXPECT_GE(c2->send("more", 4, 0), 1);
    ASSERT_TRUE(RunUntil(
        [&] { return l2->recv(nullptr, 0, nullptr) == 3 && l2->peek(b2, 8, nullptr) == 4; }));
    c1->destroy();
    c2->destroy();
    l2->destroy();
}

TEST_F(UdpTest, SendBudgetHoldsBackPacketsUntilAQuarterSecondHasPassed) {
    CommModule *l, *c;
    Pair(l, c);
    net.setFaults({1.0, 0, 0, 0}); // nothing is acknowledged
    net.logging = true;
    std::uint8_t data[200] = {};
    int queued = 0;
    while (c->send(data, sizeof data, 0) > 0)
        ++queued;
    EXPECT_EQ(queued, 31); // 32 slots hold 31 packets
    // New packets (sequence numbers not seen before) in the first burst.
    auto newbytes = [&](std::size_t from, std::size_t to, std::uint32_t& highest) {
        for (std::size_t i = from; i < to; ++i) {
            const auto& r = net.log[i];
            if (ntohl(r.from.sin_addr.s_addr) != kMachineB || r.bytes.size() <= 8)
                continue;
            UdpDatagram d;
            ASSERT_TRUE(UDPWIRE_parse(r.bytes.data(), int(r.bytes.size()), &d));
            EXPECT_LE(r.bytes.size(), 520u);
            UdpCarried p[16];
            int n = UDPWIRE_peel(d, 256, p);
            ASSERT_GT(n, 0);
            for (int k = 0; k < n; ++k) {
                if (p[k].sequence > highest)
                    highest = p[k].sequence;
            }
        }
    };
    std::uint32_t highest = 0;
    newbytes(0, net.log.size(), highest);
    EXPECT_EQ(highest, 101u + 10); // 2048 bytes of budget: 11 packets of 200
    std::size_t mark = net.log.size();
    RunUntil([] { return false; }, 250, 5);
    std::uint32_t before = highest;
    newbytes(mark, net.log.size(), highest);
    EXPECT_EQ(highest, before) << "nothing new within 250 ms";
    mark = net.log.size();
    RunUntil([] { return false; }, 110, 5);
    newbytes(mark, net.log.size(), highest);
    // Then 256 bytes of budget: the first packet always goes, and with 56
    // bytes left one more.
    EXPECT_EQ(highest, before + 2);
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, QueuedSmallPacketsTravelBatched) {
    CommModule *l, *c;
    Pair(l, c);
    net.logging = true;
    // Held back by the budget, small packets pile up and then go out together.
    std::uint8_t big[250] = {};
    net.setFaults({1.0, 0, 0, 0});
    for (int i = 0; i < 9; ++i)
        c->send(big, sizeof big, 0);
    for (int i = 0; i < 20; ++i)
        c->send("small", 5, 0);
    net.setFaults({});
    std::size_t mark = net.log.size();
    int received = 0;
    RunUntil([&] {
        while (l->recv(nullptr, 0, nullptr) > 0)
            ++received;
        return received == 29;
    });
    EXPECT_EQ(received, 29);
    int batched = 0;
    for (std::size_t i = mark; i < net.log.size(); ++i) {
        const auto& b = net.log[i].bytes;
        EXPECT_LE(b.size(), 520u);
        if (b.size() > 8 && LE_load32(b.data()) >> 28 >= 7)
            ++batched;
    }
    EXPECT_GT(batched, 0) << "eight packets in one datagram";
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, MalformedDatagramsAreDroppedAndTheLinkGoesOn) {
    CommModule *l, *c;
    Pair(l, c);
    sockaddr_in from = Address(kMachineB, 3659), to = Address(kMachineA, 3658);
    std::vector<std::vector<std::uint8_t>> bad;
    // A 300-byte packet for a 256-byte slot.
    bad.emplace_back(8 + 300, 0x41);
    // An appended packet whose length byte runs past the datagram.
    bad.emplace_back(8 + 10, 0x42);
    bad.back().back() = 200;
    // Fifteen appended packets in a 3-byte payload.
    bad.emplace_back(8 + 3, 0x43);
    // A header cut short.
    bad.emplace_back(5, 0x44);
    // Longer than the receive buffer.
    bad.emplace_back(600, 0x45);
    std::uint32_t words[][2] = {
        {101, 100}, {0x10000000 + 102, 100}, {0xF0000000 + 101, 100}, {0, 0}, {101, 100}};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        if (bad[i].size() >= 8)
            UDPWIRE_header(bad[i].data(), words[i][0], words[i][1]);
        net.inject(from, to, bad[i].data(), bad[i].size());
        Step();
    }
    EXPECT_EQ(l->recv(nullptr, 0, nullptr), COMM_ENOPACKET);
    EXPECT_EQ(l->status(), COMM_ONLINE);
    EXPECT_EQ(c->send("fine", 4, 0), 1);
    char buffer[8] = {};
    EXPECT_TRUE(RunUntil([&] { return l->recv(buffer, 8, nullptr) == 4; }));
    EXPECT_STREQ(buffer, "fine");
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, AcknowledgementsOfUnsentPacketsAreIgnored) {
    CommModule *l, *c;
    Pair(l, c);
    net.setFaults({1.0, 0, 0, 0});
    for (const char* text : {"a", "b", "c"})
        c->send(text, 1, 0);
    // A gap report whose acknowledgement wraps to all ones, and a data
    // datagram acknowledging far beyond what was sent.
    std::uint8_t gap[8], data[9];
    UDPWIRE_header(gap, UDPWIRE_GAP, 0);
    UDPWIRE_header(data, 101, 5000);
    data[8] = 'z';
    net.inject(Address(kMachineA, 3658), Address(kMachineB, 3659), gap, sizeof gap);
    net.inject(Address(kMachineA, 3658), Address(kMachineB, 3659), data, sizeof data);
    Step();
    net.setFaults({});
    std::string got;
    EXPECT_TRUE(RunUntil([&] {
        char b[8];
        while (l->recv(b, 8, nullptr) == 1)
            got += b[0];
        return got.size() == 3;
    }));
    EXPECT_EQ(got, "abc");
    c->destroy();
    l->destroy();
}

TEST_F(UdpTest, SendResultsAndArguments) {
    CommModule* m = COMMUDP_create(254, 32, 32);
    EXPECT_EQ(m->send("x", 1, 0), COMM_ESTATE);
    EXPECT_EQ(m->status(), COMM_IDLE);
    EXPECT_EQ(m->listen("10.0.0.1"), COMM_EADDRESS);
    EXPECT_EQ(m->connect(":3658"), COMM_EADDRESS);
    m->destroy();

    CommModule *l, *c;
    Pair(l, c);
    std::uint8_t data[300] = {};
    EXPECT_EQ(c->send(data, 257, 0), COMM_ETOOLONG);
    EXPECT_EQ(c->send(data, 0, 0), 1);
    EXPECT_EQ(c->send(data, 256, 0), 1);
    EXPECT_EQ(c->send(data, 0, 0), 2);
    EXPECT_EQ(c->listen(":4000"), COMM_ESTATE);
    c->destroy();
    l->destroy();
}

TEST(UdpWire, AppendedPacketsArePeeledFromTheEnd) {
    // Packets 98..101 with 101 in front: "D", then "CC"+2, "B"+1, "AAA"+3.
    std::uint8_t bytes[8 + 1 + 3 + 2 + 4] = {};
    UDPWIRE_header(bytes, 0x30000065, 100);
    std::memcpy(bytes + 8, "DCC\2B\1AAA\3", 10);
    UdpDatagram d;
    ASSERT_TRUE(UDPWIRE_parse(bytes, 18, &d));
    UdpCarried p[16];
    ASSERT_EQ(UDPWIRE_peel(d, 256, p), 4);
    const char* texts[] = {"AAA", "B", "CC", "D"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].sequence, 98u + std::uint32_t(i));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p[i].data), std::size_t(p[i].length)),
                  texts[i]);
    }
    // A length byte that claims more than is there.
    bytes[17] = 9;
    EXPECT_EQ(UDPWIRE_peel(d, 256, p), -1);
    // A newest packet longer than a slot.
    UdpDatagram big{101, 100, bytes, 300};
    EXPECT_EQ(UDPWIRE_peel(big, 256, p), -1);
    EXPECT_FALSE(UDPWIRE_parse(bytes, 7, &d));
}

} // namespace
