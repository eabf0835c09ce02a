/*
 * Tests a packet transport over TCP on loopback sockets, with time taken from the fixture's clock.
 * Pair joins two modules for whole-link tests, while Listen and Raw put a plain socket opposite
 * one module so that a test can see and shape the exact bytes. Each packet travels as a 16-bit
 * length, low byte first, followed by its data. RunUntil and Step have to be called for the
 * modules to make progress.
 */
#include "exchange.h"
#include "loopback_fixture.h"

#include "lib/platform/core/lebytes.h"

#include <cstdio>
#include <cstring>

namespace {

class TcpTest : public LoopbackFixture {
public:
    ~TcpTest() override {
        for (int fd : raws)
            ::close(fd);
    }

    CommModule* Create() { return Keep(COMMTCP_create(254, 32, 32)); }
    // A listener on a free loopback port.
    CommModule* Listen(std::uint16_t& port) {
        CommModule* m = Create();
        port = FreePort(SOCK_STREAM);
        char text[32];
        std::snprintf(text, sizeof text, "127.0.0.1:%u", port);
        // EXPECT is used because ASSERT cannot return from a function that yields a value.
        EXPECT_EQ(m->listen(text), 0);
        return m;
    }
    // A plain blocking client socket connected to the port, or -1.
    int Raw(std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Recorded before connecting, so the destructor closes the socket even when this returns
        // -1.
        raws.push_back(fd);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return -1;
        // Bounds a blocking recv at 2 s of real time, so a missing keep-alive fails the test
        // instead of hanging it.
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return fd;
    }
    void Pair(CommModule*& l, CommModule*& c) {
        std::uint16_t port = 0;
        l = Listen(port);
        c = Create();
        char text[32];
        std::snprintf(text, sizeof text, "127.0.0.1:%u", port);
        ASSERT_EQ(c->connect(text), 0);
        // connect returns before the link exists; the module only comes online in the loop below.
        EXPECT_EQ(c->status(), COMM_PENDING);
        ASSERT_TRUE(
            RunUntil([&] { return l->status() == COMM_ONLINE && c->status() == COMM_ONLINE; }));
    }

    std::vector<int> raws;
};

TEST_F(TcpTest, PacketsOfEveryLengthArriveInOrderBothWays) {
    CommModule *l, *c;
    Pair(l, c);
    EXPECT_EQ(std::memcmp(c->tag, "TCP", 4), 0);
    ExchangeInOrder(l, c, 600, 256, 2000, [&] { Step(); });
}

TEST_F(TcpTest, SendRefusalsAndTheRoomProbe) {
    CommModule* idle = Create();
    std::uint8_t big[300] = {};
    EXPECT_EQ(idle->send(big, 10, 0), COMM_ESTATE);
    EXPECT_EQ(idle->connect("127.0.0.1"), COMM_EADDRESS); // no port
    EXPECT_EQ(idle->listen("127.0.0.1"), COMM_EADDRESS);
    // Nobody listens there: the refusal is not reported, the module just
    // never comes online.
    char text[32];
    std::snprintf(text, sizeof text, "127.0.0.1:%u", FreePort(SOCK_STREAM));
    ASSERT_EQ(idle->connect(text), 0);
    EXPECT_FALSE(RunUntil([&] { return idle->status() != COMM_PENDING; }, 50));
    // Takes the module out of its pending state, which no refusal from the network did.
    EXPECT_EQ(idle->unconnect(), 0);
    EXPECT_EQ(idle->status(), COMM_IDLE);
    CommModule *l, *c;
    Pair(l, c);
    EXPECT_EQ(c->send(big, 300, 0), COMM_ETOOLONG);
    EXPECT_EQ(c->send(big, 257, 0), COMM_ETOOLONG);
    // The limit is 256 although the module was created with 254, so 257 is the first length
    // refused.
    EXPECT_GE(c->send(big, 256, 0), 1);
    // Only probes for room: the last recv of this test finds nothing after the 256-byte packet.
    EXPECT_GE(c->send(big, 0, 0), 1);
    EXPECT_EQ(c->connect("127.0.0.1:1"), COMM_ESTATE);
    std::uint8_t back[256];
    EXPECT_TRUE(RunUntil([&] { return l->recv(back, sizeof back, nullptr) == 256; }));
    EXPECT_EQ(l->recv(back, sizeof back, nullptr), COMM_ENOPACKET);
}

TEST_F(TcpTest, RawPeerSeesKeepAlivesAndPiecesMakeOnePacket) {
    std::uint16_t port = 0;
    CommModule* l = Listen(port);
    int fd = Raw(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(RunUntil([&] { return l->status() == COMM_ONLINE; }));
    // Idle: a keep-alive (a zero length) goes out once 50 ms have passed.
    Step(60);
    // Filled with non-zero bytes, so the zero length can only have come from the wire.
    std::uint8_t two[2] = {0xAA, 0xAA};
    ASSERT_EQ(::recv(fd, two, 2, MSG_WAITALL), 2);
    EXPECT_EQ(LE_load16(two), 0);

    // A keep-alive from the peer delivers nothing; a packet in three pieces
    // is delivered once, stamped when its first piece came.
    const std::uint8_t keepalive[2] = {0, 0};
    ASSERT_EQ(::send(fd, keepalive, 2, 0), 2);
    const std::uint8_t packet[7] = {5, 0, 'h', 'e', 'l', 'l', 'o'};
    // Splits the length itself: this sends the 5, the next piece brings its zero high byte with
    // "he", and the last brings "llo".
    ASSERT_EQ(::send(fd, packet, 1, 0), 1);
    Step();
    std::uint32_t first = clock.now_ns() / 1000000;
    EXPECT_EQ(l->recv(nullptr, 0, nullptr), COMM_ENOPACKET);
    ASSERT_EQ(::send(fd, packet + 1, 3, 0), 3);
    // Moves the clock far on, so a packet stamped on completion would miss the 20 ms window
    // checked below.
    Step(500);
    EXPECT_EQ(l->peek(nullptr, 0, nullptr), COMM_ENOPACKET);
    ASSERT_EQ(::send(fd, packet + 4, 3, 0), 3);
    char text[8] = {};
    std::uint32_t stamp = 0;
    ASSERT_TRUE(RunUntil([&] { return l->recv(text, sizeof text, &stamp) == 5; }));
    EXPECT_STREQ(text, "hello");
    EXPECT_LE(stamp, first);
    EXPECT_GE(stamp, first - 20);
    EXPECT_EQ(l->recv(text, sizeof text, nullptr), COMM_ENOPACKET);

    // The listening socket went with the accept: nobody else can connect.
    EXPECT_EQ(Raw(port), -1);
}

// A length that no slot can hold, or the peer going away, closes the link
// (status 1) and leaves the process standing.
TEST_F(TcpTest, BadLengthOrPeerCloseEndsTheLink) {
    // The first pass sends a length of 1000, well over the 256 limit, with all its data; the
    // second shuts the socket down. Both must end in the same idle state, and unlisten must still
    // succeed.
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "peer closed" : "oversized length");
        std::uint16_t port = 0;
        CommModule* l = Listen(port);
        int fd = Raw(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(RunUntil([&] { return l->status() == COMM_ONLINE; }));
        if (close) {
            ::shutdown(fd, SHUT_RDWR);
        } else {
            std::vector<std::uint8_t> bytes(2 + 1000, 0x41);
            LE_store16(bytes.data(), 1000);
            ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), long(bytes.size()));
        }
        EXPECT_TRUE(RunUntil([&] { return l->status() == COMM_IDLE; }));
        EXPECT_EQ(l->recv(nullptr, 0, nullptr), COMM_ENOPACKET);
        EXPECT_EQ(l->send("x", 1, 0), COMM_ESTATE);
        EXPECT_EQ(l->unlisten(), 0);
    }
}

TEST_F(TcpTest, ResolveAnswers) {
    CommModule* m = Create();
    char out[64] = "untouched";
    EXPECT_EQ(m->resolve("internet", out, sizeof out, ','), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(m->resolve("10.1.2.3", out, sizeof out, ','), 1);
    EXPECT_STREQ(out, "10.1.2.3");
    // Returns 0 like "internet" but writes "*", so the count alone does not tell the two answers
    // apart.
    EXPECT_EQ(m->resolve("somewhere", out, sizeof out, ','), 0);
    EXPECT_STREQ(out, "*");
}

TEST_F(TcpTest, CallbackHearsInstallAndData) {
    CommModule *l, *c;
    Pair(l, c);
    // Static because a lambda passed as a plain function pointer cannot capture; it is cleared on
    // the next line so that a repeated run starts from zero.
    static int seen;
    seen = 0;
    // Set once the link is already up, so the installed flag cannot stem from the connection.
    // Flags are gathered with OR because they may come in separate calls, and the test below needs
    // both bits.
    l->setCallback([](CommModule*, int flags) { seen |= flags; });
    ASSERT_GE(c->send("abc", 3, 0), 1);
    EXPECT_TRUE(RunUntil([&] { return (seen & (COMM_DATA | COMM_INSTALLED)) == 3; }));
}

} // namespace
