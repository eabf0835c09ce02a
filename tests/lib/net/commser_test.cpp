/*
 * Tests a packet link that runs over a serial line, from the bytes of a single frame up to two
 * modules talking through a pseudo-terminal relay. Frame and Join build byte streams for the
 * scanner test, while the fixtures own the modules and destroy them when a test ends. Link brings
 * a listener and a connector online, and ExchangeInOrder then drives traffic while the relay
 * damages or cuts it. SerialTest polls in real time; SerialClockTest runs the protocol on a
 * virtual clock, so a 45 s timeout is reached without waiting for it.
 */
#include "exchange.h"

#include "lib/net/commser.h"
#include "lib/net/serwire.h"
#include "support/pty_relay.h"
#include "support/virtual_clock.h"
#include "sys/serialport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sizes the buffer exactly, so the writer's result must equal the whole buffer: two data bytes
// plus 16 of overhead give 18.
std::vector<std::uint8_t> Frame(std::uint32_t a, std::uint32_t b, const std::string& data) {
    std::vector<std::uint8_t> f(data.size() + SERWIRE_OVERHEAD);
    EXPECT_EQ(SERWIRE_write(f.data(), int(f.size()), a, b,
                            reinterpret_cast<const std::uint8_t*>(data.data()), int(data.size())),
              int(f.size()));
    return f;
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(SerialFrame, LayoutAndChecksum) {
    auto f = Frame(0x04030201, 0x08070605, "xy");
    // The fourth byte is the complement of the length, 2 ^ 0xFF = 0xFD, and both words go out low
    // byte first.
    const std::vector<std::uint8_t> expect = {'G', 'S', 2, 0xFD, 1, 2, 3, 4, 5, 6, 7, 8, 'x', 'y'};
    ASSERT_EQ(f.size(), 18u);
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin(), f.begin() + 14), expect);
    // The checksum starts at byte 4, so it covers the two words and the data but not the four
    // bytes before them; only its low 16 bits are stored.
    std::uint32_t h = 0;
    for (int i = 4; i < 14; ++i)
        h = h * 13 + f[i];
    EXPECT_EQ(f[14] | f[15] << 8, int(h & 0xFFFF));
    EXPECT_EQ(f[16], '\r');
    EXPECT_EQ(f[17], '\n');
    // Two data bytes need 18, so a buffer one byte short makes the writer return 0.
    std::uint8_t small[17];
    EXPECT_EQ(SERWIRE_write(small, sizeof small, 1, 2, small, 2), 0);
}

// What the scanner finds in a buffer: the frame's A word (0 none), where it
// ends, and how many leading bytes it lets go.
TEST(SerialFrame, ScannerSkipsWhatIsNotAValidFrame) {
    auto good = Frame(101, 100, "data");
    auto badcomplement = good;
    badcomplement[3] ^= 1;
    auto badsum = good;
    // Byte 13 is the second data byte, after the 12-byte header, so the header stays valid and
    // only the checksum can expose the change.
    badsum[13] ^= 0x40;
    auto nocrlf = good;
    nocrlf[good.size() - 1] = 'X';
    auto other = Frame(7, 0, "");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t a;
        int end, discard;
    };
    // n is 20 and m is 16. A damaged frame followed by a good one must therefore end at 36 with 20
    // bytes let go, while an unfinished frame keeps its bytes for the next read.
    const int n = int(good.size()), m = int(other.size());
    const Case cases[] = {
        {"whole frame", good, 101, n, 0},
        {"noise first", Join({{'x', 'G', 'G'}, good}), 101, 3 + n, 3},
        {"complement disagrees", Join({badcomplement, other}), 7, n + m, n},
        {"wrong checksum", Join({badsum, other}), 7, n + m, n},
        {"no line end", Join({nocrlf, other}), 7, n + m, n},
        {"partial frame", std::vector<std::uint8_t>(good.begin(), good.end() - 1), 0, 0, 0},
        {"partial start", Join({{'q', 'q'}, {'G', 'S', 4}}), 0, 0, 2},
        {"only noise", {'a', 'b', 'S', 'G', 'x'}, 0, 0, 5},
        {"empty", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerFrame f{};
        // Starts at a value that no case expects, so a scan that leaves it unset fails.
        int discard = -1;
        int end = SERWIRE_scan(c.bytes.data(), int(c.bytes.size()), &f, &discard);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(discard, c.discard);
        if (c.a != 0) {
            EXPECT_EQ(f.a, c.a);
            EXPECT_EQ(f.length, c.a == 101 ? 4 : 0);
        }
    }
}

// Two serial modules on the two ends of a pseudo-terminal cable; real time,
// bounded waits.
class SerialTest : public ::testing::Test {
public:
    // Runs after the test body has returned, so a relay declared in the body is already gone when
    // the modules are destroyed.
    ~SerialTest() override {
        for (CommModule* m : modules)
            m->destroy();
    }
    CommModule* Create() {
        modules.push_back(COMMSER_create(254, 32, 32));
        return modules.back();
    }
    // Hands the modules back through the references because the ASSERT macros need a function that
    // returns void. The listener is started first and must be pending before the connector calls.
    void Link(PtyRelay& relay, CommModule*& l, CommModule*& c) {
        ASSERT_TRUE(relay.ok());
        l = Create();
        c = Create();
        ASSERT_EQ(l->listen(relay.port(0)), 0);
        EXPECT_EQ(l->status(), COMM_PENDING);
        ASSERT_EQ(c->connect(relay.port(1)), 0);
        ASSERT_TRUE(
            WaitRealTime([&] { return l->status() == COMM_ONLINE && c->status() == COMM_ONLINE; }));
    }

    std::vector<CommModule*> modules;
};

TEST_F(SerialTest, InOrderOverACableThatCorruptsBytes) {
    PtyRelay relay(1.0 / 3000, 11);
    CommModule *l, *c;
    Link(relay, l, c);
    EXPECT_EQ(std::memcmp(l->tag, "SERI", 4), 0);
    ExchangeInOrder(l, c, 400, 254, 30000,
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    // Proves that the cable really did damage bytes; without it the exchange could pass on a clean
    // line.
    EXPECT_GT(relay.corrupted(), 5u);
}

// Everything in flight both ways is lost while the cable is out, with both
// send budgets spent: the quiet-line acknowledgements ask for it again.
TEST_F(SerialTest, ACableOutForAMomentLosesNothing) {
    PtyRelay relay;
    CommModule *l, *c;
    Link(relay, l, c);
    int rounds = 0;
    ExchangeInOrder(l, c, 200, 254, 30000, [&] {
        ++rounds;
        // The cable is out from round 5 to round 59, and round 60 restores it. At 1 ms or more a
        // round, that is at least 55 ms of silence.
        relay.cut(rounds >= 5 && rounds < 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

TEST_F(SerialTest, RefusalsAndTheRoomProbe) {
    CommModule* m = Create();
    EXPECT_EQ(m->send("x", 1, 0), COMM_ESTATE);
    EXPECT_EQ(m->listen(""), COMM_ESTATE);
    EXPECT_EQ(m->listen(nullptr), COMM_ESTATE);
    // Names that are not serial devices, climb out of /dev or do not exist all give the same
    // error, and the module stays idle.
    for (const char* bad :
         {"/dev/null", "/etc/passwd", "/dev/../etc/passwd", "serial", "COM0", "/dev/pts/999999"})
        EXPECT_EQ(m->connect(bad), COMM_ESOCKET) << bad;
    EXPECT_EQ(m->status(), COMM_IDLE);
    PtyRelay relay;
    CommModule *l, *c;
    Link(relay, l, c);
    std::uint8_t big[300] = {};
    EXPECT_EQ(c->send(big, 300, 0), COMM_ETOOLONG);
    // The limit is the 254 given at creation: 255 is refused and 254 accepted.
    EXPECT_EQ(c->send(big, 255, 0), COMM_ETOOLONG);
    EXPECT_GE(c->send(big, 254, 0), 1);
    // A zero-length send only asks about room. It queues nothing, which is why the second recv
    // below finds no packet after the 254-byte one.
    EXPECT_GE(c->send(big, 0, 0), 1);
    EXPECT_EQ(c->listen(relay.port(1)), COMM_ESTATE);
    EXPECT_TRUE(WaitRealTime([&] { return l->recv(big, sizeof big, nullptr) == 254; }));
    EXPECT_EQ(l->recv(big, sizeof big, nullptr), COMM_ENOPACKET);
    char out[64];
    EXPECT_EQ(l->resolve("COM3", out, sizeof out, ','), 1);
    EXPECT_STREQ(out, "COM3");
    EXPECT_EQ(l->resolve("", out, sizeof out, ','), COMM_EARG);
    // "COM3" and its terminator need only 5 bytes, yet 16 are refused: the minimum room does not
    // depend on the answer's length.
    EXPECT_EQ(l->resolve("COM3", out, 16, ','), COMM_ETOOLONG);
}

// Unconnect tells the peer (which goes to status 1); the port can then be
// used again for a new link.
TEST_F(SerialTest, UnconnectTellsThePeerAndTheLinkCanBeMadeAgain) {
    PtyRelay relay;
    CommModule *l, *c;
    Link(relay, l, c);
    EXPECT_EQ(c->unconnect(), 0);
    EXPECT_EQ(c->status(), COMM_IDLE);
    EXPECT_TRUE(WaitRealTime([&] { return l->status() == COMM_IDLE; }));
    // The listener already reads as idle here, but it is still unlistened before it listens on the
    // same port again.
    EXPECT_EQ(l->unlisten(), 0);
    ASSERT_EQ(l->listen(relay.port(0)), 0);
    ASSERT_EQ(c->connect(relay.port(1)), 0);
    ASSERT_TRUE(
        WaitRealTime([&] { return l->status() == COMM_ONLINE && c->status() == COMM_ONLINE; }));
    ExchangeInOrder(l, c, 20, 100, 10000,
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

// A dropped call detaches the port; reopening it resumes the same link with
// its queues and numbering.
TEST_F(SerialTest, DetachedPortResumesOnline) {
    PtyRelay relay;
    CommModule *l, *c;
    Link(relay, l, c);
    ASSERT_EQ(COMMSER_open(c, nullptr), 0);
    EXPECT_EQ(c->status(), COMM_ONLINE);
    // Detaching twice is refused, while the link itself still counts as online.
    EXPECT_EQ(COMMSER_open(c, nullptr), COMM_EBUSY);
    // Sent while no port is attached, so the packet has to wait in the queue until the reopening
    // below carries it.
    ASSERT_GE(c->send("kept", 4, 0), 1);
    ASSERT_EQ(COMMSER_open(c, relay.port(1)), 0);
    char text[8] = {};
    EXPECT_TRUE(WaitRealTime([&] { return l->recv(text, sizeof text, nullptr) == 4; }));
    EXPECT_STREQ(text, "kept");
}

// Options after the name reach the port's settings.
TEST_F(SerialTest, PortOptionsReachTheDevice) {
    PtyRelay relay;
    ASSERT_TRUE(relay.ok());
    std::string name = std::string(relay.port(0)) + ":+RTS,19200";
    CommModule* m = Create();
    ASSERT_EQ(m->listen(name.c_str()), 0);
    // Terminal settings belong to the device and not to the descriptor, so a second open can read
    // what the module set. O_NOCTTY keeps the port from becoming the controlling terminal.
    int fd = ::open(relay.port(0), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
    // ICRNL would turn the '\r' that ends a frame into '\n', and software flow control would
    // swallow data bytes equal to its start and stop characters.
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
    ::close(fd);
}

TEST(SerialName, NamesAndOptions) {
    struct Case {
        const char* text;
        bool ok;
        const char* path;
        int rtscts;
        bool held;
        long baud;
    };
    // COM numbers map to one less, so COM2 is ttyS1. An rtscts of -1 or a baud of 0 means the text
    // did not set it, and the unknown option "x" is skipped. The last path is refused although its
    // 37 characters would fit the 64-byte buffer.
    const Case cases[] = {
        {"COM2:+RTS,9600", true, "/dev/ttyS1", 1, false, 9600},
        {"COM1", true, "/dev/ttyS0", -1, false, 0},
        {"COM4:-CTS,-RTS,x,115200", true, "/dev/ttyS3", 0, true, 115200},
        {"/dev/pts/3:+CTS", true, "/dev/pts/3", 1, false, 0},
        {"/dev/../etc/passwd", false, "", -1, false, 0},
        {"COM10", false, "", -1, false, 0},
        {"lpt1", false, "", -1, false, 0},
        {":9600", false, "", -1, false, 0},
        {"/dev/ttyS0123456789012345678901234567", false, "", -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char path[64] = "";
        sys::SerialOptions o;
        ASSERT_EQ(sys::serial_parse(c.text, path, sizeof path, &o), c.ok);
        if (!c.ok)
            continue;
        EXPECT_STREQ(path, c.path);
        EXPECT_EQ(o.rtscts, c.rtscts);
        EXPECT_EQ(o.rtsheld, c.held);
        EXPECT_EQ(o.baud, c.baud);
    }
}

} // namespace

// The protocol's timers on virtual time: the worker threads sleep on the
// virtual clock while the cable moves bytes in real time between steps.
class SerialClockTest : public ::testing::Test {
public:
    // The modules go in the destructor body, before the members are torn down, so the clock and
    // relay still exist while they shut down.
    ~SerialClockTest() override {
        for (CommModule* m : modules)
            m->destroy();
    }
    // Moves virtual time by ms in 100 ms steps, letting bytes move between them.
    void Advance(int ms) {
        // One large jump would leave no time for acknowledgements to cross, and a working line
        // would look silent. A time that is not a multiple of 100 is rounded up, so 150 moves 200
        // ms.
        for (int t = 0; t < ms; t += 100) {
            clock.advance_ms(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    VirtualClock clock{1000000};
    PtyRelay relay;
    std::vector<CommModule*> modules;
};

// A quiet but working line stays up on acknowledgements alone; a line that
// carries nothing for 45 s ends the link on both sides.
TEST_F(SerialClockTest, SilenceForFortyFiveSecondsEndsTheLink) {
    ASSERT_TRUE(relay.ok());
    CommModule* l = COMMSER_create(254, 32, 32);
    CommModule* c = COMMSER_create(254, 32, 32);
    modules = {l, c};
    ASSERT_EQ(l->listen(relay.port(0)), 0);
    ASSERT_EQ(c->connect(relay.port(1)), 0);
    // Gives the handshake up to 200 steps, or 20 s of virtual time.
    for (int i = 0; i < 200 && (l->status() != COMM_ONLINE || c->status() != COMM_ONLINE); ++i)
        Advance(100);
    ASSERT_EQ(l->status(), COMM_ONLINE);
    ASSERT_EQ(c->status(), COMM_ONLINE);
    // Longer than the 45 s limit, so the link survives only if something keeps arriving.
    Advance(60000);
    EXPECT_EQ(l->status(), COMM_ONLINE);
    EXPECT_EQ(c->status(), COMM_ONLINE);
    relay.cut(true);
    // Stops 1 s short of the limit; the next 2 s bring the silence to 46 s, past it.
    Advance(44000);
    EXPECT_EQ(l->status(), COMM_ONLINE);
    Advance(2000);
    EXPECT_EQ(l->status(), COMM_IDLE);
    EXPECT_EQ(c->status(), COMM_IDLE);
}
