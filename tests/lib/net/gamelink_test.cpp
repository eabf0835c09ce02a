/*
 * Checks how a link turns records into packets and back, and how timing trailers feed its
 * round-trip estimate. The first tests drive one link over a fake module: they set its clock,
 * queue incoming packets and inspect what was sent. The later ones join two links through UDP
 * modules on a simulated network, where idle passes move the traffic. A record has its size, kind
 * and data length ahead of the data, while a packet ends with its kind, so separate helpers build
 * each layout.
 */
#include "lib/net/gamelink.h"

#include "lib/platform/core/lebytes.h"
#include "net_fixture.h"
#include "support/fake_comm_module.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

// A record as GAMELINK_send takes it, with room for the trailer and kind.
std::vector<std::uint8_t> Record(std::uint8_t kind, const std::vector<std::uint8_t>& data) {
    // Bytes 0 and 1 stay zero here because GAMELINK_send writes the record size into them.
    std::vector<std::uint8_t> r(std::size_t(GAMELINK_sendsize(int(data.size()))));
    r[2] = kind;
    r[3] = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), r.begin() + 4);
    return r;
}

// A packet as it comes from the module: data, optional trailer, kind byte.
std::vector<std::uint8_t> Packet(std::uint8_t kind, std::vector<std::uint8_t> data,
                                 const std::uint8_t* trailer = nullptr) {
    // The kind must stay the last byte, after any trailer. A caller may set the trailer bit
    // without giving a trailer, which makes a packet that claims more than it holds.
    if (trailer) {
        data.insert(data.end(), trailer, trailer + GAMELINK_TRAILER);
        kind |= GAMELINK_TRAILERBIT;
    }
    data.push_back(kind);
    return data;
}

void Trailer(std::uint8_t out[12], std::uint32_t echo, std::uint32_t clock) {
    std::memset(out, 0, 12);
    // High byte first: the shift is 24 for i = 0 and 0 for i = 3. Bytes 8 to 11 stay zero.
    for (int i = 0; i < 4; ++i) {
        out[i] = std::uint8_t(echo >> (24 - 8 * i));
        out[4 + i] = std::uint8_t(clock >> (24 - 8 * i));
    }
}

class GameLinkTest : public ::testing::Test {
public:
    GameLinkTest() {
        module = FakeCommModule::Make();
        link = GAMELINK_create(module, true, 8192);
    }
    ~GameLinkTest() override { GAMELINK_destroy(link); }
    FakeCommModule* module;
    GameLink* link;
};

TEST_F(GameLinkTest, TrailerOnTheFirstPacketAndAgainAfterAQuarterSecond) {
    auto r = Record(GAMELINK_USER, {1, 2, 3});
    ASSERT_EQ(GAMELINK_send(link, r.data(), int(r.size())), GAMELINK_sendsize(3));
    EXPECT_EQ(LE_load16(r.data()), GAMELINK_sendsize(3));
    // The second send comes 100 ms after the first trailer and goes without one; the third comes
    // 351 ms after it and carries one again.
    module->now += 100;
    GAMELINK_send(link, r.data(), int(r.size()));
    module->now += 251;
    GAMELINK_send(link, r.data(), int(r.size()));
    ASSERT_EQ(module->sent.size(), 3u);
    // In these 16 bytes the low byte of the clock sits at index 10, where 1000 leaves 232.
    EXPECT_EQ(module->sent[0].bytes.size(), 3u + 12 + 1);
    EXPECT_EQ(module->sent[0].bytes.back(), GAMELINK_USER | GAMELINK_TRAILERBIT);
    // The sender's tick, most significant byte first.
    EXPECT_EQ(module->sent[0].bytes[3 + 4 + 3], std::uint8_t(1000));
    EXPECT_EQ(module->sent[1].bytes.size(), 4u);
    EXPECT_EQ(module->sent[1].bytes.back(), GAMELINK_USER);
    EXPECT_EQ(module->sent[2].bytes.back(), GAMELINK_USER | GAMELINK_TRAILERBIT);
    // The caller's record is given back as it was.
    EXPECT_EQ(r[2], GAMELINK_USER);
    EXPECT_EQ(r[3], 3);
}

TEST_F(GameLinkTest, RecordsWalkStopsAtAnOverlongRecordAndKindThreeDisconnects) {
    std::vector<std::uint8_t> all;
    for (auto& r :
         {Record(GAMELINK_USER, {9}), Record(GAMELINK_USER, std::vector<std::uint8_t>(241)),
          Record(GAMELINK_USER, {8})})
        all.insert(all.end(), r.begin(), r.end());
    // The 241-byte record ends the walk, so the valid one behind it is not sent either. The result
    // counts the bytes of the records taken.
    EXPECT_EQ(GAMELINK_send(link, all.data(), int(all.size())), GAMELINK_sendsize(1));
    EXPECT_EQ(module->sent.size(), 1u);

    auto bye = Record(GAMELINK_DISCONNECT, {});
    EXPECT_EQ(GAMELINK_send(link, bye.data(), 1), GAMELINK_sendsize(0));
    EXPECT_EQ(module->unconnects, 1);
    EXPECT_EQ(module->sent.size(), 1u) << "a disconnect record is not transmitted";
}

TEST_F(GameLinkTest, ReceivedKindsAndTheBufferedRecords) {
    std::uint8_t t[12];
    Trailer(t, 0, 0);
    module->incoming.push_back({Packet(GAMELINK_USER, {1, 2, 3, 4, 5}), 1000, 0});
    module->incoming.push_back({Packet(GAMELINK_KEEPALIVE, {}, t), 1000, 0});
    module->incoming.push_back({Packet(7, {6}, t), 1000, 0});
    module->incoming.push_back({Packet(GAMELINK_USER | GAMELINK_TRAILERBIT, {1}), 1000, 0});
    std::uint8_t buffer[64] = {};
    // Length 1: exactly the first record.
    ASSERT_EQ(GAMELINK_recv(link, buffer, 1), GAMELINK_storedsize(5));
    EXPECT_EQ(buffer[2], GAMELINK_USER);
    EXPECT_EQ(buffer[3], 5);
    EXPECT_EQ(buffer[8], 5);
    // The keep-alive is not stored; kind 7 is, without its trailer; the
    // packet too short for the trailer it claims is dropped.
    ASSERT_EQ(GAMELINK_recv(link, buffer, sizeof buffer), GAMELINK_storedsize(1));
    EXPECT_EQ(buffer[2], 7);
    EXPECT_EQ(buffer[3], 1);
    EXPECT_EQ(buffer[4], 6);
    EXPECT_EQ(GAMELINK_recv(link, buffer, sizeof buffer), 0);

    module->incoming.push_back({Packet(GAMELINK_DISCONNECT, {}), 1000, 0});
    EXPECT_EQ(GAMELINK_recv(link, buffer, sizeof buffer), 0);
    EXPECT_EQ(module->unconnects, 1);
}

TEST_F(GameLinkTest, RecvCopiesOnlyWholeRecordsThatFit) {
    for (int i = 0; i < 3; ++i)
        module->incoming.push_back(
            {Packet(GAMELINK_USER, std::vector<std::uint8_t>(10, std::uint8_t(i))), 1000, 0});
    GAMELINK_update(link);
    const int size = GAMELINK_storedsize(10);
    std::uint8_t buffer[64];
    // One byte short of a record gives nothing and leaves it stored, unlike the special length 1
    // used above.
    EXPECT_EQ(GAMELINK_recv(link, buffer, size - 1), 0);
    EXPECT_EQ(GAMELINK_recv(link, buffer, 2 * size + 3), 2 * size);
    EXPECT_EQ(buffer[size + 4], 1);
    // A null buffer still takes records out, which brings used down to 0.
    EXPECT_EQ(GAMELINK_recv(link, nullptr, 64), size);
    EXPECT_EQ(link->used, 0);
}

TEST_F(GameLinkTest, RoundTripSmoothing) {
    struct Case {
        std::uint32_t arrival; // local tick
        // Modulo 65536 an echo ahead of the clock turns into a huge round trip: 3800 - 6000 gives
        // 63336, far above the limit of 2500.
        std::uint32_t echo;    // low 16 bits give the round trip
        std::int32_t average, deviation;
    };
    // Start: trailer arrival at 1000, average 0, deviation 0.
    const Case cases[] = {
        {1512, 1412, 50, 50}, // r 100 over 512 ms: halfway
        {1768, 1568, 87, 75}, // r 200 over 256 ms: the deviation uses the old average
        {1770, 1700, 86, 74}, // r 70 over 2 ms counts as 10 ms
        {3770, 3750, 20, 0},  // 2000 ms later: replaced outright
        {3800, 6000, 20, 0},  // echo ahead of the clock: ignored
        {3900, 1000, 20, 0},  // round trip above 2500: ignored
    };
    // The expected figures match a sample weighted by elapsed ms over 1024, with the fraction cut.
    // Row two gives (50 * 768 + 200 * 256) / 1024 = 87 for the average. Its deviation uses the
    // distance 200 - 50 = 150, so (50 * 768 + 150 * 256) / 1024 = 75.
    for (const Case& c : cases) {
        std::uint8_t t[12];
        Trailer(t, c.echo, 555);
        module->incoming.push_back({Packet(GAMELINK_KEEPALIVE, {}, t), c.arrival, 0});
        GAMELINK_update(link);
        EXPECT_EQ(link->average, c.average) << c.arrival;
        EXPECT_EQ(link->deviation, c.deviation) << c.arrival;
        // The peer's clock is taken even from a trailer whose round trip is ignored.
        EXPECT_EQ(link->peerclock, 555u);
    }
    // Our next trailer echoes the peer's clock advanced by the time since.
    module->now = 4000;
    // Without data the trailer starts at byte 0, so index 3 is the low byte of the echo: 655
    // leaves 143. Bytes 8 and 9 hold half of average plus deviation, here 10.
    auto r = Record(GAMELINK_USER | GAMELINK_TRAILERBIT, {});
    GAMELINK_send(link, r.data(), 1);
    const auto& sent = module->sent.back().bytes;
    EXPECT_EQ(sent[3], std::uint8_t(555 + (4000 - 3900)));
    EXPECT_EQ(sent[8] << 8 | sent[9], (20 + 0 + 1) / 2);
}

TEST_F(GameLinkTest, QuietLinkSendsAKeepAliveUnlessTheModuleIsBacklogged) {
    GAMELINK_update(link); // first update: nothing sent yet since creation
    ASSERT_EQ(module->sent.size(), 1u);
    EXPECT_EQ(module->sent[0].bytes.size(), 13u);
    EXPECT_EQ(module->sent[0].bytes.back(), GAMELINK_KEEPALIVE | GAMELINK_TRAILERBIT);
    // Exactly 500 ms of silence is not enough; at 501 the keep-alive is due.
    module->now += 500;
    GAMELINK_update(link);
    EXPECT_EQ(module->sent.size(), 1u);
    module->now += 1;
    // A backlog of seven only delays the keep-alive: the next update sends it with six waiting,
    // though the clock has not moved.
    module->waiting = 7;
    GAMELINK_update(link);
    EXPECT_EQ(module->sent.size(), 1u) << "seven packets waiting";
    module->waiting = 6;
    GAMELINK_update(link);
    EXPECT_EQ(module->sent.size(), 2u);
}

// Two links over UDP modules on the simulated network.
class GameLinkSim : public SimNetFixture {
public:
    GameLinkSim() {
        net.logging = true;
        Pair(listener, connector);
        a = GAMELINK_create(listener, true, 8192);
        b = GAMELINK_create(connector, true, 8192);
    }
    // This runs before the base destructor closes the sockets, so the links are shut down while
    // those still exist.
    ~GameLinkSim() override {
        GAMELINK_destroy(a);
        GAMELINK_destroy(b);
    }
    CommModule *listener = nullptr, *connector = nullptr;
    GameLink *a = nullptr, *b = nullptr;
};

TEST_F(GameLinkSim, BounceCrossesFourTimesAndIsNeverStored) {
    std::size_t mark = net.log.size();
    auto r = Record(GAMELINK_BOUNCE, {3, 0, 'h', 'i'});
    ASSERT_GT(GAMELINK_send(a, r.data(), 1), 0);
    // The predicate stays false to let the full 2000 ms pass. Nothing here calls GAMELINK_update,
    // so the answers come out of the idle passes.
    RunUntil([] { return false; }, 2000);
    // Every distinct packet carried, by direction and sequence number.
    std::vector<int> counts;
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (std::size_t i = mark; i < net.log.size(); ++i) {
        const auto& rec = net.log[i];
        UdpDatagram d;
        UdpCarried p[16];
        if (!UDPWIRE_parse(rec.bytes.data(), int(rec.bytes.size()), &d) || d.a < 101)
            continue;
        int n = UDPWIRE_peel(d, 256, p);
        for (int k = 0; k < n; ++k) {
            // The log may show a packet more than once, so only its first sight per sender counts.
            // The length test must come first, as the last byte is read below.
            if (p[k].length == 0 ||
                !seen.insert({ntohl(rec.from.sin_addr.s_addr), p[k].sequence}).second)
                continue;
            // The first data byte is the number of bounces left, one less on each crossing.
            if ((p[k].data[p[k].length - 1] & ~GAMELINK_TRAILERBIT) == GAMELINK_BOUNCE)
                counts.push_back(p[k].data[0]);
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(GAMELINK_recv(a, nullptr, 4096), 0);
    EXPECT_EQ(GAMELINK_recv(b, nullptr, 4096), 0);
}

TEST_F(GameLinkSim, UserRecordsArriveAndKindThreeClosesBothEnds) {
    for (std::uint8_t i = 0; i < 20; ++i) {
        auto r = Record(GAMELINK_USER, std::vector<std::uint8_t>(i + 1, i));
        ASSERT_GT(GAMELINK_send(a, r.data(), 1), 0);
    }
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(RunUntil([&] {
        std::uint8_t buffer[512];
        int n = GAMELINK_recv(b, buffer, sizeof buffer);
        // A stored record starts with its own size, which leads to the next. Byte 3 is the data
        // length, i + 1 for record i, so a lost or swapped record shows.
        for (int off = 0; off < n; off += LE_load16(buffer + off))
            got.push_back(buffer[off + 3]);
        return got.size() == 20;
    }));
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], i + 1);
    auto bye = Record(GAMELINK_USER, {});
    bye[2] = GAMELINK_DISCONNECT;
    auto ping = Record(7, {1});
    ASSERT_GT(GAMELINK_send(a, ping.data(), 1), 0);
    ASSERT_TRUE(RunUntil([&] { return GAMELINK_recv(b, nullptr, 4096) > 0; }));
    // Not transmitted: the module unconnects, which tells the peer.
    EXPECT_EQ(GAMELINK_send(b, bye.data(), 1), GAMELINK_sendsize(0));
    // The closing end is idle as soon as the send returns, while the peer needs idle passes to
    // learn of it.
    EXPECT_EQ(connector->status(), COMM_IDLE);
    EXPECT_TRUE(RunUntil([&] { return listener->status() == COMM_IDLE; }, 2000));
}

} // namespace
