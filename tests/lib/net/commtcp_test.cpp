#include "lib/net/commmodule.h"
#include "lib/net/netlib.h"
#include "lib/net/socket.h"
#include "lib/platform/core/lebytes.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Real loopback sockets on a virtual clock; the test runs the idle passes.
class TcpTest : public ::testing::Test {
public:
    TcpTest() {
        NETLIB_setidlethread(false);
        SOCKET_create();
    }
    ~TcpTest() override {
        for (CommModule* m : modules)
            m->destroy();
        for (int fd : raws)
            ::close(fd);
        SOCKET_destroy();
        NETLIB_setidlethread(true);
    }

    CommModule* Create() {
        CommModule* m = COMMTCP_create(254, 32, 32);
        modules.push_back(m);
        return m;
    }
    // A listener on a free loopback port; its text is "127.0.0.1:port".
    CommModule* Listen(std::uint16_t& port) {
        CommModule* m = Create();
        for (int attempt = 0; attempt < 20; ++attempt) {
            port = std::uint16_t(20000 + (::getpid() * 7 + attempt * 131) % 40000);
            char text[32];
            std::snprintf(text, sizeof text, "127.0.0.1:%u", port);
            if (m->listen(text) == 0)
                return m;
        }
        ADD_FAILURE() << "no free port";
        return m;
    }
    // A plain blocking client socket connected to the port.
    int Raw(std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        raws.push_back(fd);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return -1;
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return fd;
    }
    void Step(std::uint32_t ms = 10) {
        clock.advance_ms(ms);
        NETIDLE_call();
        // Let the kernel move the bytes (real time, briefly).
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // done() may consume what it looks for, so it is asked once per step.
    bool RunUntil(const std::function<bool()>& done, int steps = 2000) {
        for (int i = 0; i < steps; ++i) {
            if (done())
                return true;
            Step();
        }
        return false;
    }
    void Pair(CommModule*& l, CommModule*& c) {
        std::uint16_t port = 0;
        l = Listen(port);
        c = Create();
        char text[32];
        std::snprintf(text, sizeof text, "127.0.0.1:%u", port);
        ASSERT_EQ(c->connect(text), 0);
        EXPECT_EQ(c->status(), COMM_PENDING);
        ASSERT_TRUE(
            RunUntil([&] { return l->status() == COMM_ONLINE && c->status() == COMM_ONLINE; }));
    }

    VirtualClock clock{1000000};
    std::vector<CommModule*> modules;
    std::vector<int> raws;
};

std::vector<std::uint8_t> Payload(std::uint32_t i) {
    std::vector<std::uint8_t> p(1 + (i * 53) % 256);
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = std::uint8_t(i * 7 + k);
    return p;
}

TEST_F(TcpTest, PacketsOfEveryLengthArriveInOrderBothWays) {
    CommModule *l, *c;
    Pair(l, c);
    EXPECT_EQ(std::memcmp(c->tag, "TCP", 4), 0);
    constexpr std::uint32_t kCount = 600;
    std::uint32_t sent[2] = {0, 0}, got[2] = {0, 0};
    CommModule* ends[2] = {l, c};
    EXPECT_TRUE(RunUntil([&] {
        for (int s = 0; s < 2; ++s) {
            while (sent[s] < kCount) {
                auto p = Payload(sent[s]);
                int r = ends[s]->send(p.data(), int(p.size()), 0);
                if (r <= 0)
                    break;
                ++sent[s];
            }
            std::uint8_t buffer[300];
            int n;
            while ((n = ends[1 - s]->recv(buffer, sizeof buffer, nullptr)) >= 0) {
                EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + n), Payload(got[s]));
                if (HasFailure())
                    return true;
                ++got[s];
            }
        }
        return got[0] == kCount && got[1] == kCount;
    }));
    EXPECT_EQ(got[0], kCount);
    EXPECT_EQ(got[1], kCount);
}

TEST_F(TcpTest, SendRefusalsAndTheRoomProbe) {
    CommModule* idle = Create();
    std::uint8_t big[300] = {};
    EXPECT_EQ(idle->send(big, 10, 0), COMM_ESTATE);
    EXPECT_EQ(idle->connect("127.0.0.1"), COMM_EADDRESS); // no port
    EXPECT_EQ(idle->listen("127.0.0.1"), COMM_EADDRESS);
    CommModule *l, *c;
    Pair(l, c);
    EXPECT_EQ(c->send(big, 300, 0), COMM_ETOOLONG);
    EXPECT_EQ(c->send(big, 257, 0), COMM_ETOOLONG);
    EXPECT_GE(c->send(big, 256, 0), 1);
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
    std::uint8_t two[2] = {0xAA, 0xAA};
    ASSERT_EQ(::recv(fd, two, 2, MSG_WAITALL), 2);
    EXPECT_EQ(LE_load16(two), 0);

    // A keep-alive from the peer delivers nothing; a packet in three pieces
    // is delivered once, stamped when its first piece came.
    const std::uint8_t keepalive[2] = {0, 0};
    ASSERT_EQ(::send(fd, keepalive, 2, 0), 2);
    const std::uint8_t packet[7] = {5, 0, 'h', 'e', 'l', 'l', 'o'};
    ASSERT_EQ(::send(fd, packet, 1, 0), 1);
    Step();
    std::uint32_t first = clock.now_ns() / 1000000;
    EXPECT_EQ(l->recv(nullptr, 0, nullptr), COMM_ENOPACKET);
    ASSERT_EQ(::send(fd, packet + 1, 3, 0), 3);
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
    EXPECT_EQ(m->resolve("somewhere", out, sizeof out, ','), 0);
    EXPECT_STREQ(out, "*");
}

TEST_F(TcpTest, CallbackHearsInstallAndData) {
    CommModule *l, *c;
    Pair(l, c);
    static int seen;
    seen = 0;
    l->setCallback([](CommModule*, int flags) { seen |= flags; });
    ASSERT_GE(c->send("abc", 3, 0), 1);
    EXPECT_TRUE(RunUntil([&] { return (seen & (COMM_DATA | COMM_INSTALLED)) == 3; }));
}

} // namespace
