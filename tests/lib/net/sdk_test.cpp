/*
 * Checks address text, a re-entrant lock, the idle callback table, sockets, error mapping and name
 * lookup against exact return codes. The SocketTest cases run on the fixture's net object, where
 * the test chooses the current machine, injects datagrams and moves time on with Step. The
 * PosixSocket case uses the system's own loopback instead. Tests without the fixture that need
 * idle passes or sockets switch the idle thread off before creating the library and on again after
 * destroying it, because the setting outlasts a single test.
 */
#include "lib/net/netaddr.h"
#include "lib/net/netcrit.h"
#include "lib/net/netlib.h"
#include "lib/net/socket.h"
#include "net_fixture.h"

#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

TEST(NetAddr, ParseTable) {
    struct Case {
        const char* text;
        bool second;
        // A sum of bits: 1 for an address, 2 for a port, 4 for a second port. The same text gives
        // 7 when the caller passes a place for the second port and 3 when it passes null.
        int flags;
        std::uint32_t address, port, port2;
    };
    const Case cases[] = {
        {":3658", false, 2, 0, 3658, 0},
        {"10.0.0.2:3658:3700", true, 7, 0x0A000002, 3658, 3700},
        {"10.0.0.2:3658:3700", false, 3, 0x0A000002, 3658, 0},
        {"  1.2.3.4", false, 1, 0x01020304, 0, 0},
        {"1.2.3.4x:80", false, 3, 0x01020304, 80, 0},
        {"", true, 0, 0, 0, 0},
        {"host", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from 9 proves that the parser writes 0 for the parts it doesn't find, rather
        // than leaving the caller's values alone.
        std::uint32_t a = 9, p = 9, p2 = 9;
        EXPECT_EQ(NETADDR_parse(c.text, &a, &p, c.second ? &p2 : nullptr), c.flags) << c.text;
        EXPECT_EQ(a, c.address) << c.text;
        EXPECT_EQ(p, c.port) << c.text;
        if (c.second) {
            EXPECT_EQ(p2, c.port2) << c.text;
        }
    }
}

TEST(NetAddr, FromTextFormatAndCompare) {
    std::uint8_t q[4] = {1, 1, 1, 1};
    EXPECT_EQ(NETADDR_from_text(q, "192.168.1.20"), 0);
    EXPECT_EQ(q[0], 192);
    EXPECT_EQ(q[3], 20);
    // This conversion is stricter than NETADDR_parse: it needs exactly four numbers and refuses
    // even a trailing blank. Setting q[0] to 7 first shows that a refusal clears it.
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2.3.4 ", "a.b.c.d", ""}) {
        q[0] = 7;
        EXPECT_EQ(NETADDR_from_text(q, bad), -1) << bad;
        EXPECT_EQ(q[0], 0) << bad;
    }
    sockaddr_in a{}, b{};
    EXPECT_EQ(NETADDR_to_sockaddr(&a, "10.1.2.3:99"), 3);
    char text[16];
    EXPECT_STREQ(NETADDR_format(&a, text, sizeof text), "10.1.2.3");
    EXPECT_EQ(NETADDR_format(&a, text, 15), nullptr);
    EXPECT_STREQ(text, "");
    b = a;
    EXPECT_EQ(NETADDR_compare(&a, &b), 0);
    // Only the port differs now, so the comparison must cover the port as well as the address.
    b.sin_port = htons(100);
    EXPECT_NE(NETADDR_compare(&a, &b), 0);
}

TEST(NetCrit, ReentrantForTheOwnerAndTryNeverWaits) {
    NetCrit lock;
    NETCRIT_init(&lock);
    NETCRIT_enter(&lock);
    // The successful try counts as a second entry, so the owner has to leave twice before another
    // thread can get in.
    EXPECT_EQ(NETCRIT_try(&lock), 1);
    std::atomic<int> other{-1};
    // A second thread is needed because a try by the owner succeeds. If the try waited, join would
    // hang here, as this thread still holds the lock.
    std::thread([&] { other = NETCRIT_try(&lock); }).join();
    EXPECT_EQ(other, 0);
    NETCRIT_leave(&lock);
    std::thread([&] { other = NETCRIT_try(&lock); }).join();
    EXPECT_EQ(other, 0) << "still held once";
    NETCRIT_leave(&lock);
    std::thread([&] {
        other = NETCRIT_try(&lock);
        // The thread that got the lock gives it back itself, before it ends and before the lock
        // goes out of scope.
        NETCRIT_leave(&lock);
    }).join();
    EXPECT_EQ(other, 1);
}

TEST(NetCrit, EnterWaitsForTheOwner) {
    NetCrit lock;
    // Deliberately not atomic: the lock alone protects it. Two threads inside at once could lose
    // an increment and end below 4 x 2000 = 8000.
    int counter = 0;
    std::thread threads[4];
    for (auto& t : threads)
        t = std::thread([&] {
            for (int i = 0; i < 2000; ++i) {
                NetCritHold hold(&lock);
                NetCritHold again(&lock);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8000);
}

// A plain int is enough because the idle thread is off and NETIDLE_call runs Count on the test's
// own thread.
int g_calls = 0;
void Count(void*) {
    ++g_calls;
}

TEST(NetIdle, ThirtyThirdEntryIsRefusedAndDeletedSlotsAreReclaimed) {
    NETLIB_setidlethread(false);
    NETLIB_create();
    // One context more than the table's 32 entries. Function and context together identify an
    // entry, so the same function can be added with each address and removed for one of them.
    int contexts[33];
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(NETIDLE_add(Count, &contexts[i]), 0);
    EXPECT_EQ(NETIDLE_add(Count, &contexts[32]), -1);
    // A null function answers 0 even though the table is full, so it takes no slot.
    EXPECT_EQ(NETIDLE_add(nullptr, &contexts[32]), 0) << "ignored";
    g_calls = 0;
    NETIDLE_call();
    EXPECT_EQ(g_calls, 32);
    NETIDLE_del(Count, &contexts[3]);
    g_calls = 0;
    NETIDLE_call();
    EXPECT_EQ(g_calls, 31);
    // A whole idle pass lies between the deletion and this add, so the test shows the slot free
    // after a pass, not straight after NETIDLE_del.
    EXPECT_EQ(NETIDLE_add(Count, &contexts[32]), 0);
    for (int& c : contexts)
        NETIDLE_del(Count, &c);
    NETLIB_destroy();
    NETLIB_setidlethread(true);
}

using SocketTest = SimNetFixture;

// Lives on the test's stack and reaches the callback as its context, so the socket must be closed
// before the log goes out of scope.
struct CallbackLog {
    std::vector<std::uint32_t> ticks;
    bool closeself = false;
};
void Periodic(SocketRef* s, int, void* context) {
    auto* log = static_cast<CallbackLog*>(context);
    // The tick is logged before the close, so the closing call itself is counted; the socket isn't
    // touched after SOCKET_close.
    log->ticks.push_back(NET_tick());
    if (log->closeself)
        SOCKET_close(s);
}

TEST_F(SocketTest, PeriodicCallbackRunsFirstPassThenAfterItsPeriod) {
    SocketRef* s = SOCKET_open(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, nullptr);
    CallbackLog log;
    SOCKET_callback(s, 2, 100, &log, Periodic);
    std::uint32_t start = NET_tick();
    NETIDLE_call();
    // The first call came from the direct pass, before time moved. At 100 ms the elapsed time only
    // equals the period, so the next call waits for 150; counting restarts there, and 250 is again
    // too early.
    for (int i = 0; i < 6; ++i)
        Step(50);
    // At 0, then 150 and 300: more than 100 ms must have passed.
    ASSERT_EQ(log.ticks.size(), 3u);
    EXPECT_EQ(log.ticks[0] - start, 0u);
    EXPECT_EQ(log.ticks[1] - start, 150u);
    EXPECT_EQ(log.ticks[2] - start, 300u);
    SOCKET_close(s);
}

TEST_F(SocketTest, ClosingASocketFromItsOwnCallbackIsSafe) {
    SocketRef* s = SOCKET_open(AF_INET, SOCK_DGRAM, 0);
    CallbackLog log;
    log.closeself = true;
    SOCKET_callback(s, 2, 100, &log, Periodic);
    NETIDLE_call();
    // 200 ms is past the period, so a callback that outlived its socket would log a second tick.
    // The test doesn't close the socket, as the callback already has.
    Step(200);
    EXPECT_EQ(log.ticks.size(), 1u);
    EXPECT_EQ(net.openSockets(), 0);
}

// An IPv4 packet: a header of words x 4 bytes with this time-to-live, then
// the data bytes 1, 2, 3, ...
std::vector<std::uint8_t> IpPacket(int words, int ttl, int data) {
    std::vector<std::uint8_t> p(std::size_t(words * 4 + data), 0);
    // The high half of the byte is IP version 4, the low half the header length in 4-byte words,
    // so words can't exceed 15. Apart from this byte and the time-to-live, the header stays zero.
    p[0] = std::uint8_t(0x40 | words);
    p[8] = std::uint8_t(ttl);
    for (int i = 0; i < data; ++i)
        p[std::size_t(words * 4 + i)] = std::uint8_t(1 + i);
    return p;
}

TEST_F(SocketTest, RawSocketsSendTheDataOfWholeIpPacketsWithTheirTimeToLive) {
    net.setMachine(kMachineB);
    SocketRef* sink = SOCKET_open(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = Address(kMachineB, 4000);
    ASSERT_EQ(SOCKET_bind(sink, &to, sizeof to), 0);
    net.setMachine(kMachineA);
    SocketRef* raw = SOCKET_open(AF_INET, SOCK_RAW, IPPROTO_UDP);
    ASSERT_NE(raw, nullptr);
    struct Case {
        int words, ttl, data, cut; // cut: bytes left off the packet's end
        int result;                // what the send answers
    };
    // The cut changes the length but not the header's claim. Row 3 is 20 - 1 = 19 bytes; row 4 has
    // 24 bytes but claims a 16-byte header; row 5 claims 60 bytes and has 40.
    const Case cases[] = {
        {5, 7, 8, 0, 8},    // the usual 20-byte header
        {6, 64, 3, 0, 3},   // with options: 24 bytes go
        {5, 9, 0, 1, -1},   // shorter than the least header
        {4, 9, 8, 0, -1},   // a header length below 20 bytes
        {15, 9, 0, 20, -1}, // a header longer than the packet
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> p = IpPacket(c.words, c.ttl, c.data);
        p.resize(p.size() - std::size_t(c.cut));
        // Emptied for each case, so an entry left by an earlier send can't pass for this one and a
        // refused packet must leave the map empty.
        net.ttls.clear();
        EXPECT_EQ(SOCKET_sendto(raw, p.data(), int(p.size()), 0, &to, sizeof to), c.result)
            << c.words << " words";
        Step();
        std::uint8_t got[64];
        const int n = SOCKET_recvfrom(sink, got, sizeof got, 0, nullptr, nullptr, nullptr);
        if (c.result < 0) {
            EXPECT_EQ(n, 0) << "nothing was sent";
            EXPECT_TRUE(net.ttls.empty());
            continue;
        }
        // The header is stripped before sending, so its time-to-live has to be carried over to the
        // socket that sends.
        EXPECT_EQ(net.ttls[raw->fd], c.ttl);
        ASSERT_EQ(n, c.data);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(got[i], 1 + i) << "the header is not sent";
    }
    SOCKET_close(raw);
    SOCKET_close(sink);
}

TEST_F(SocketTest, RawDatagramsShorterThanTheirHeaderAreDropped) {
    net.setMachine(kMachineA);
    SocketRef* raw = SOCKET_open(AF_INET, SOCK_RAW, IPPROTO_UDP);
    const sockaddr_in at = Address(kMachineA, 5000), from = Address(kMachineB, 6000);
    ASSERT_EQ(SOCKET_bind(raw, &at, sizeof at), 0);
    struct Case {
        std::vector<std::uint8_t> bytes;
        int result;
    };
    std::vector<std::uint8_t> longheader = IpPacket(5, 1, 4);
    longheader[0] = 0x46; // claims 24 bytes of header in 24 bytes
    std::vector<std::uint8_t> pastend = IpPacket(5, 1, 2);
    pastend[0] = 0x47; // claims 28 bytes in 22
    // Here the result counts the header too: 20 + 4 = 24. A header that fills the datagram exactly
    // is accepted, while 12 bytes of 0x45 claim 20 and are dropped, which reads as 0, like an
    // empty socket.
    const Case cases[] = {
        {IpPacket(5, 1, 4), 24},
        {longheader, 24},
        {std::vector<std::uint8_t>(12, 0x45), 0},
        {pastend, 0},
    };
    for (const Case& c : cases) {
        net.inject(from, at, c.bytes.data(), c.bytes.size());
        std::uint8_t got[64];
        EXPECT_EQ(SOCKET_recvfrom(raw, got, sizeof got, 0, nullptr, nullptr, nullptr), c.result)
            << c.bytes.size() << " bytes";
    }
    SOCKET_close(raw);
    // Without the privilege no raw socket opens (and the process says why).
    net.refuseRaw = true;
    EXPECT_EQ(SOCKET_open(AF_INET, SOCK_RAW, IPPROTO_UDP), nullptr);
    EXPECT_NE(SOCKET_open(AF_INET, SOCK_DGRAM, 0), nullptr) << "other sockets still open";
}

// Real sockets of this machine, on the loopback address only.
TEST(PosixSocket, EmptySocketReadsNothingAndHostTowardsThisMachine) {
    NETLIB_setidlethread(false);
    SOCKET_create();
    SocketRef* s = SOCKET_open(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, nullptr);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, so the system picks a free one; the 'bind' query below is how the test
    // learns which.
    ASSERT_EQ(SOCKET_bind(s, &local, sizeof local), 0);
    std::uint8_t buffer[16];
    sockaddr_in from{};
    int length = sizeof from;
    EXPECT_EQ(SOCKET_recvfrom(s, buffer, sizeof buffer, 0, &from, &length, nullptr), 0);
    sockaddr_in bound{};
    EXPECT_EQ(SOCKET_info(s, SOCKET_FOURCC('b', 'i', 'n', 'd'), &bound, &length), 0);
    EXPECT_NE(bound.sin_port, 0);
    sockaddr_in scratch{};
    EXPECT_EQ(SOCKET_info(s, SOCKET_FOURCC('x', 'x', 'x', 'x'), &scratch, &length), -1);
    EXPECT_EQ(SOCKET_sendto(s, "ping", 4, 0, &bound, sizeof bound), 4);
    std::uint32_t tick = 0;
    int n = 0;
    // An empty read returns 0 at once instead of waiting, so the test polls, with a limit that
    // keeps a lost datagram from hanging it.
    for (int i = 0; i < 1000 && n == 0; ++i)
        n = SOCKET_recvfrom(s, buffer, sizeof buffer, 0, &from, &length, &tick);
    EXPECT_EQ(n, 4);
    EXPECT_NE(tick, 0u);

    sockaddr_in remote = bound, out{};
    // Given a remote address, SOCKET_host answers with this machine's address towards it and
    // carries the remote's port over. Too small an output gives -1, a family other than AF_INET
    // gives -3.
    EXPECT_EQ(SOCKET_host(&out, sizeof out, &remote, sizeof remote), 0);
    EXPECT_EQ(ntohl(out.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(out.sin_port, remote.sin_port);
    EXPECT_EQ(SOCKET_host(&out, 8, &remote, sizeof remote), -1);
    remote.sin_family = AF_UNIX;
    EXPECT_EQ(SOCKET_host(&out, sizeof out, &remote, sizeof remote), -3);
    SOCKET_close(s);
    EXPECT_EQ(SOCKET_info(s, SOCKET_FOURCC('b', 'i', 'n', 'd'), &bound, &length), -7);
    SOCKET_destroy();
    NETLIB_setidlethread(true);
}

TEST(SocketResult, ErrorsMapToTheSdkCodes) {
    EXPECT_EQ(SOCKET_mapresult(12), 12);
    // "Nothing to read yet" and a reset connection both become 0, so a polling caller sees them as
    // no data. Counts of bytes pass through unchanged.
    EXPECT_EQ(SOCKET_mapresult(-EAGAIN), 0);
    EXPECT_EQ(SOCKET_mapresult(-ECONNRESET), 0);
    EXPECT_EQ(SOCKET_mapresult(-ENETUNREACH), -5);
    EXPECT_EQ(SOCKET_mapresult(-ENOTCONN), -2);
    EXPECT_EQ(SOCKET_mapresult(-ECONNREFUSED), -6);
    EXPECT_EQ(SOCKET_mapresult(-EINVAL), -7);
}

TEST(CommResolve, DottedNamesAndLocalhost) {
    char out[32];
    EXPECT_EQ(COMM_resolve("10.1.2.3", out, sizeof out), 1);
    EXPECT_STREQ(out, "10.1.2.3");
    EXPECT_EQ(COMM_resolve("somewhere", out, sizeof out), 0);
    EXPECT_STREQ(out, "*");
    // The text needs 9 bytes with its terminator, so 6 are too few.
    EXPECT_EQ(COMM_resolve("10.1.2.3", out, 6), COMM_ETOOLONG);
    EXPECT_EQ(COMM_resolve("localhost", out, sizeof out), 1);
    std::uint8_t q[4];
    // Checks only that the answer is a dotted address, without fixing which one localhost has.
    EXPECT_EQ(NETADDR_from_text(q, out), 0) << out;
}

} // namespace
