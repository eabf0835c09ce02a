/*
 * Checks how two machines notice that their simulations have drifted apart, and how small game
 * events travel between them. Sampled tick values go into a local ring, ride at the end of input
 * packets until acknowledged, and land in a ring per terminal where they are compared in step. The
 * rings are singletons, so they must be created before use and are rebuilt around each ring test.
 * The event tests first build and parse messages as plain bytes, then send batches through a
 * server and a client on a simulated network whose clock moves only when the test steps it.
 */
#include "cmn/online/neteventstream.h"
#include "cmn/online/syncring.h"
#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/core/lebytes.h"
#include "link_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Destroying before creating gives a test fresh rings even if an earlier one left some behind,
// since both live in global singletons.
class SyncRings : public ::testing::Test {
protected:
    void SetUp() override {
        CInputSyncRing::Destroy();
        CPeerSyncRings::Destroy();
        ASSERT_TRUE(CInputSyncRing::Create());
        ASSERT_TRUE(CPeerSyncRings::Create());
    }
    void TearDown() override {
        CInputSyncRing::Destroy();
        CPeerSyncRings::Destroy();
    }
    // A packet of the input part alone, then what Fill adds.
    int Packet(std::uint8_t* p) {
        // Clearing the packet also clears p[1], so a SYNC_PACKETFLAG found there afterwards was
        // set by this Fill and not by the one before.
        std::memset(p, 0, CTRL_PACKETSIZE);
        p[0] = CTRL_STATESIZE;
        return CInputSyncRing::Get()->Fill(p, CTRL_STATESIZE);
    }
};

TEST_F(SyncRings, EveryTenthTickIsSampledAndStaysUntilAcknowledged) {
    CInputSyncRing* ring = CInputSyncRing::Get();
    // Thirty ticks leave three entries, with counters 10, 20 and 30. The first value is tick *
    // 100, which is why the entry of tick 10 must carry 1000.
    for (int tick = 1; tick <= 30; ++tick)
        ASSERT_TRUE(ring->Sample(std::uint32_t(tick * 100), 7, false));
    std::uint8_t p[CTRL_PACKETSIZE];
    // An entry takes 12 bytes, so the two that fit lengthen the packet by 24. The third waits in
    // the ring for a later packet.
    ASSERT_EQ(Packet(p), CTRL_STATESIZE + 24) << "two of the three entries fit a packet";
    EXPECT_TRUE(p[1] & SYNC_PACKETFLAG);
    EXPECT_EQ(p[CTRL_STATESIZE], 10);
    EXPECT_EQ(p[CTRL_STATESIZE + 1], SYNC_FIRST);
    EXPECT_EQ(LE_load32(p + CTRL_STATESIZE + 4), 1000u);
    EXPECT_EQ(p[CTRL_STATESIZE + 12], 20);
    EXPECT_EQ(p[CTRL_STATESIZE + 13], 0);
    // Not acknowledged: the same entries again.
    ASSERT_EQ(Packet(p), CTRL_STATESIZE + 24);
    EXPECT_EQ(p[CTRL_STATESIZE], 10);
    // Ack releases the entries the last Fill put in a packet, here 10 and 20, so the next packet
    // starts at 30. Once the last packet carried none, Ack returns false.
    EXPECT_TRUE(ring->Ack());
    ASSERT_EQ(Packet(p), CTRL_STATESIZE + 12);
    EXPECT_EQ(p[CTRL_STATESIZE], 30);
    EXPECT_TRUE(ring->Ack());
    EXPECT_EQ(Packet(p), CTRL_STATESIZE);
    EXPECT_FALSE(p[1] & SYNC_PACKETFLAG);
    EXPECT_FALSE(ring->Ack());

    // Paused ticks and value -1 are not stored, but the counter moves on.
    ring->Reset();
    // Both sampling ticks are spoiled here: tick 10 by the value -1, tick 20 by the pause. The
    // counter starts at 1 and still advances on each of the 20 ticks, ending at 21.
    for (int tick = 1; tick <= 20; ++tick)
        ring->Sample(tick == 10 ? 0xFFFFFFFFu : 5, 0, tick == 20);
    EXPECT_EQ(Packet(p), CTRL_STATESIZE);
    EXPECT_EQ(ring->Counter(), 21);
}

TEST_F(SyncRings, AFullRingRetriesTheSameTick) {
    CInputSyncRing* ring = CInputSyncRing::Get();
    int stored = 0;
    // Push returns whether the entry was stored, so the sum counts the successes. The ring is full
    // after this loop.
    for (int i = 0; i < 127; ++i)
        stored += ring->Push(SYNC_MakeEntry(0, 0, 0, 0));
    EXPECT_EQ(stored, 127) << "one slot always stays free";
    for (int tick = 1; tick < 10; ++tick)
        ASSERT_TRUE(ring->Sample(1, 1, false));
    // The nine ticks before succeed on a full ring because they store nothing. The tenth has to
    // store an entry, fails, and leaves the counter at 10; otherwise this sample would be lost and
    // the counters of two machines would no longer match.
    EXPECT_FALSE(ring->Sample(1, 1, false));
    EXPECT_EQ(ring->Counter(), 10) << "the tenth tick waits";
    std::uint8_t p[CTRL_PACKETSIZE];
    Packet(p);
    // Acknowledging the packet just filled frees its slots, so the same tenth tick can now be
    // stored and the counter moves to 11.
    ring->Ack();
    EXPECT_TRUE(ring->Sample(1, 1, false));
    EXPECT_EQ(ring->Counter(), 11);
}

TEST_F(SyncRings, PeersAreComparedTickByTickAndAMismatchResetsThem) {
    CPeerSyncRings* peers = CPeerSyncRings::Get();
    // The -1 stands for a place without a terminal; the comparison has to skip it and still match
    // terminals 1 and 2.
    const int terminals[] = {1, -1, 2};
    auto push = [&](int t, std::uint8_t counter, std::uint8_t flags, std::uint32_t a,
                    std::uint32_t b) {
        return peers->Push(t, SYNC_MakeEntry(counter, flags, a, b), 3, terminals);
    };
    // Terminal 2 reset later: its entries before its first flagged one are ignored.
    push(1, 10, SYNC_FIRST, 1, 1);
    // Had this entry been kept, its counter 250 would meet terminal 1's counter 10 and be reported
    // as a mismatch.
    push(2, 250, 0, 9, 9);
    EXPECT_EQ(peers->Check(3, terminals), SYNC_EQUAL) << "terminal 2 not seen yet";
    push(2, 10, SYNC_FIRST, 1, 1);
    push(1, 20, 0, 2, 2);
    push(2, 20, 0, 2, 2);
    // Compare takes one pair of entries, the ones with counter 10, and the Check after it takes
    // the pair with counter 20. With nothing left, Compare says SYNC_NOTREADY, while Check reports
    // that same state as SYNC_EQUAL.
    EXPECT_EQ(peers->Compare(3, terminals), SYNC_EQUAL);
    EXPECT_EQ(peers->Check(3, terminals), SYNC_EQUAL);
    EXPECT_EQ(peers->Compare(3, terminals), SYNC_NOTREADY) << "both entries consumed";

    struct Case {
        std::uint8_t counter;
        std::uint32_t a, b;
        int code;
    };
    // Terminal 1 pushes counter 30 with values 3 and 3 in all three cases, and terminal 2 differs
    // in exactly one part, so the code returned shows which part was found unequal.
    for (Case c : {Case{31, 3, 3, SYNC_COUNTERS}, Case{30, 4, 3, SYNC_VALUEA},
                   Case{30, 3, 4, SYNC_VALUEB}}) {
        peers->Reset();
        push(1, 30, SYNC_FIRST, 3, 3);
        push(2, c.counter, SYNC_FIRST, c.a, c.b);
        EXPECT_EQ(peers->Check(3, terminals), c.code);
        EXPECT_EQ(peers->Compare(3, terminals), SYNC_NOTREADY) << "the rings were reset";
        EXPECT_EQ(peers->Check(3, terminals), SYNC_EQUAL) << "until both are seen again";
    }
}

TEST_F(SyncRings, PacketEntriesFollowTheCommandsAndBadLengthsGiveNone) {
    CInputSyncRing* ring = CInputSyncRing::Get();
    for (int tick = 1; tick <= 10; ++tick)
        ring->Sample(42, 43, false);
    std::uint8_t p[CTRL_PACKETSIZE] = {};
    p[0] = CTRL_STATESIZE;
    p[1] = CTRL_CHAIN;
    std::uint8_t* m = p + CTRL_STATESIZE;
    // The first byte is the command's own length, 8, so the sync entry has to start 8 bytes after
    // the input part.
    m[0] = 8, m[1] = CTRL_SIDE0, m[2] = 24; // command 24 with its 4-byte time
    int length = ring->Fill(p, CTRL_STATESIZE + 8);
    ASSERT_EQ(length, CTRL_STATESIZE + 8 + 12);
    const int terminals[] = {3};
    std::uint8_t copy[CTRL_PACKETSIZE];
    // PushPacket changes the packet it is given, taking the flag out of p[1], so the shortened
    // call works on a copy and p stays intact for the valid call.
    std::memcpy(copy, p, sizeof copy);
    // One byte short: the entries do not line up and nothing is stored.
    CPeerSyncRings::Get()->PushPacket(3, copy, length - 1, 1, terminals);
    EXPECT_FALSE(copy[1] & SYNC_PACKETFLAG);
    EXPECT_EQ(CPeerSyncRings::Get()->Compare(1, terminals), SYNC_NOTREADY);
    CPeerSyncRings::Get()->PushPacket(3, p, length, 1, terminals);
    // With a single terminal there is nothing to differ from, so SYNC_EQUAL here just proves that
    // the entry arrived in its ring.
    EXPECT_EQ(CPeerSyncRings::Get()->Compare(1, terminals), SYNC_EQUAL);
}

TEST(NetEvent, MessagesAreBuiltToTheByteAndMalformedOnesAreRefused) {
    std::uint8_t m[NETEVENT_MAXMESSAGE];
    const std::int32_t args[] = {7, 255, -5, 70000};
    const char* texts[] = {"hi", ""};
    int n = NETEVENT_Build(m, 12, 4, args, 2, texts);
    // Event number and argument count take 2 bytes, the first two arguments one byte each, the
    // other two 4 bytes each, the text count 1, "hi" with its end 3 and the empty text 1: 17 in
    // all.
    ASSERT_EQ(n, 2 + 2 + 8 + 1 + 3 + 1);
    NetEvent e[4];
    ASSERT_EQ(NETEVENT_Parse(m, n, e, 4), 1);
    EXPECT_EQ(e[0].event, 12);
    // The one-byte arguments are read back unsigned, so 255 must not turn into -1; the 4-byte ones
    // keep their sign.
    EXPECT_EQ(e[0].args[1], 255);
    EXPECT_EQ(e[0].args[2], -5);
    EXPECT_EQ(e[0].args[3], 70000);
    EXPECT_STREQ(e[0].texts[0], "hi");
    EXPECT_STREQ(e[0].texts[1], "");

    const std::int32_t big[] = {300};
    const std::int32_t ten[10] = {};
    EXPECT_EQ(NETEVENT_Build(m, 1, 1, big, 0, nullptr), 0) << "a small argument above 255";
    EXPECT_EQ(NETEVENT_Build(m, 256, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(NETEVENT_Build(m, 1, 10, ten, 0, nullptr), 0) << "the receiver takes 9";
    // 48 characters and the terminating zero make 49 bytes; with the 2-byte head and the text
    // count the message would be 52.
    const std::string longtext(48, 'x');
    const char* one[] = {longtext.c_str()};
    EXPECT_EQ(NETEVENT_Build(m, 1, 0, nullptr, 1, one), 0) << "above 50 bytes";

    // Received: ten arguments, a text without its end, a short field, a
    // second event cut off: the whole message is dropped.
    const std::uint8_t tenargs[] = {1, 10, 0, 0};
    const std::uint8_t open[] = {1, 0, 1, 'a', 'b'};
    // Two one-byte arguments are present, but the third needs 4 bytes and 2 are left.
    const std::uint8_t shortwide[] = {1, 3, 0, 0, 1, 2};
    // The first event, 1 0 0, is complete. The second announces one argument that never comes, and
    // the result is still -1 rather than 1.
    const std::uint8_t cut[] = {1, 0, 0, 2, 1};
    for (auto [bytes, size] : {std::pair{tenargs, sizeof tenargs}, std::pair{open, sizeof open},
                               std::pair{shortwide, sizeof shortwide}, std::pair{cut, sizeof cut}})
        EXPECT_EQ(NETEVENT_Parse(bytes, int(size), e, 4), -1) << int(bytes[1]);
}

} // namespace

namespace {

// The event stream between a server and one client on the simulated network.
struct Events final : CNetEventStream {
    using CNetEventStream::CNetEventStream;
    // Holds just the last argument and the first text, with 0 and an empty string standing in when
    // there are none.
    struct Got {
        int event, count;
        std::int32_t last;
        std::string text;
    };
    std::vector<Got> got;
    int messages = 0;
    // Counts before the base class parses, so a batch of nine events adds one to messages but nine
    // entries to got.
    int OnData(NILXStreamReader* reader) override {
        ++messages;
        return CNetEventStream::OnData(reader);
    }
    void HandleEvent(int event, int count, const std::int32_t* args, int textcount,
                     const char* const* texts) override {
        got.push_back({event, count, count ? args[count - 1] : 0, textcount ? texts[0] : ""});
    }
};

class EventStream : public LinkNetworkTest {
public:
    EventStream() : LinkNetworkTest(41) {}
    // The event streams were built on the stream managers of server and joiner, so they have to go
    // before those two.
    ~EventStream() override {
        mine.reset();
        theirs.reset();
        joiner.reset();
        server.reset();
    }
    // One step is 10 ms of simulated time, so the loops below wait by step count: 2000 steps give
    // the connection up to 20 seconds.
    void Step() {
        timer.clock().advance_ms(10);
        NETIDLE_call();
        NIL_ServiceOnce();
    }

    std::unique_ptr<NILXTerminalManagerServer> server;
    std::unique_ptr<NILXTerminalManagerClient> joiner;
    std::unique_ptr<Events> mine, theirs;
};

TEST_F(EventStream, BatchesStayUnderFiftyBytesAndEveryEventArrives) {
    server = std::make_unique<NILXTerminalManagerServer>("host", 3658, 14, 9, nullptr, 0);
    net.setMachine(0x0A000002);
    joiner = std::make_unique<NILXTerminalManagerClient>("guest", "10.0.0.1", 3658, 3658, 14, 9);
    net.setMachine(0x0A000001);
    for (int i = 0; i < 2000 && joiner->IsConnecting(); ++i)
        Step();
    ASSERT_EQ(joiner->GetState(), NILXTerminalManagerClient::kConnected);
    mine = std::make_unique<Events>(server->GetStreamManager());
    theirs = std::make_unique<Events>(joiner->GetStreamManager());
    for (int i = 0; i < 50; ++i)
        Step();
    // 8 x 5-byte events make a 40-byte batch; a 10-byte one flushes it first,
    // a 9-byte one joins it (49 bytes).
    const std::int32_t wide[] = {1, 2, 70000};  // 2 + 2 + 4 + 1 = 9 bytes
    const std::int32_t wider[] = {1, 2, 70000}; // with a 1-byte text: 10 bytes
    const char* text[] = {""};
    for (bool flush : {true, false}) {
        theirs->got.clear();
        theirs->messages = 0;
        mine->BeginBatch();
        for (int i = 0; i < 8; ++i) {
            const std::int32_t two[] = {i, 0}; // 2 + 2 + 1 = 5 bytes
            ASSERT_TRUE(mine->Post(10 + i, 2, two, 0, nullptr));
        }
        if (flush)
            ASSERT_TRUE(mine->Post(30, 3, wider, 1, text));
        else
            ASSERT_TRUE(mine->Post(31, 3, wide, 0, nullptr));
        ASSERT_TRUE(mine->EndBatch());
        for (int i = 0; i < 100 && theirs->got.size() < 9; ++i)
            Step();
        ASSERT_EQ(theirs->got.size(), 9u);
        // 40 + 10 reaches 50 and forces the first eight events out alone, giving two messages; 40
        // + 9 is 49 and goes out as one. Either way the events keep their order, so index 7 is
        // event 10 + 7.
        EXPECT_EQ(theirs->messages, flush ? 2 : 1);
        EXPECT_EQ(theirs->got.back().last, 70000);
        EXPECT_EQ(theirs->got[7].event, 17);
    }
    // A peer's malformed message is dropped, and the next one still arrives.
    const std::uint8_t bad[] = {1, 10, 0, 0, 0};
    // The bytes go straight to the stream's writer, because NETEVENT_Build refuses ten arguments
    // and Post could not be used to send them.
    NILXStreamWriter* w = joiner->GetStreamManager()->StreamAt(NETEVENT_STREAM)->Writer();
    ASSERT_EQ(w->Write(NILX_ALL, 0, bad, sizeof bad), NILXWRITE_DONE);
    ASSERT_TRUE(theirs->Post(5, 0, nullptr, 0, nullptr));
    mine->got.clear();
    for (int i = 0; i < 100 && mine->got.empty(); ++i)
        Step();
    ASSERT_EQ(mine->got.size(), 1u);
    EXPECT_EQ(mine->got[0].event, 5);
    EXPECT_EQ(mine->Dropped(), 1);
}

} // namespace
