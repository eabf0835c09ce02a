/*
 * Tests the stream layer from the bottom up: bit packing and terminal records, single streams with
 * their readers, the stores that put pieces together, and two stream managers joined by fake
 * connections. A write puts a node in the stream's ring and offers it to the matching readers, and
 * the node stays until the last of them has released it. Between managers an external switch turns
 * nodes into packets and back. The fakes only collect what is sent, so a test can inspect packets
 * before Carry or Deliver moves them across. No simulated network is involved and the calls take
 * effect at once.
 */
#include "lib/net/nilstream.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/threads/synctask.h"
#include "support/fake_nil_connection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps what it is given, or holds the node while told to.
struct Collector : NILXStreamReceiver {
    struct Got {
        int from, to, type;
        std::string bytes;
    };
    std::vector<Got> got;
    int keep = 0;
    int calls = 0;
    // A non-zero answer leaves the node with the reader, and it is then not added to got. The call
    // is counted either way, so calls also shows the offers that were held.
    int OnData(NILXStreamReader* r) override {
        ++calls;
        if (keep)
            return keep;
        Got g{r->From(), r->To(), r->Type(), {}};
        g.bytes.assign(reinterpret_cast<const char*>(r->Data()), std::size_t(r->TotalLength()));
        got.push_back(g);
        return 0;
    }
};

// Stands for a write that found no room. The test sets the data and lengths itself, since the
// stream reads them from here when it tries again.
struct Pending : NILXPendingWrite {
    int written = 0;
    bool OnWritten() override {
        ++written;
        return false;
    }
};

TEST(NilxWire, HeaderBitsAndTerminalInfo) {
    const int widths[5] = {4, 4, 4, 8, 1};
    const std::uint32_t values[5] = {9, 3, 15, 0xAB, 1};
    std::uint8_t bytes[4] = {};
    // Fields are laid down from the lowest bit: 9 and 3 give 0x39, then 15 with the low half of
    // 0xAB gives 0xBF, and its high half with the final 1 gives 0x1A. The 21 bits need three
    // bytes.
    ASSERT_EQ(NILX_PackBits(bytes, values, widths, 5), 3);
    EXPECT_EQ(bytes[0], 0x39);
    EXPECT_EQ(bytes[1], 0xBF);
    EXPECT_EQ(bytes[2], 0x1A);
    std::uint32_t back[5];
    EXPECT_EQ(NILX_UnpackBits(bytes, back, widths, 5), 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back[i], values[i]);

    NILXTerminalInfo info;
    info.index = 3;
    info.address = 0x0A000002;
    info.port = 3658;
    info.SetName("a name far longer than fourteen");
    std::uint8_t wire[NILX_TERMINALINFOMAX];
    int n = NILX_WriteTerminalInfo(info, wire);
    // Twelve bytes of fixed fields, the name cut to fourteen characters, and its NUL.
    EXPECT_EQ(n, 12 + 14 + 1);
    NILXTerminalInfo read;
    EXPECT_EQ(NILX_ReadTerminalInfo(wire, n, &read), n);
    EXPECT_STREQ(read.name, "a name far lon");
    EXPECT_EQ(read.index, 3);
    EXPECT_EQ(read.address, 0x0A000002u);
    // From a peer: a name without its NUL in 15 bytes, or cut short, is refused.
    std::uint8_t bad[40] = {};
    std::memset(bad + 12, 'x', 20);
    EXPECT_EQ(NILX_ReadTerminalInfo(bad, 40, &read), -1);
    // One byte less takes away the NUL. With twelve bytes, in the next check, there is no name at
    // all, not even an empty one.
    EXPECT_EQ(NILX_ReadTerminalInfo(wire, n - 1, &read), -1);
    EXPECT_EQ(NILX_ReadTerminalInfo(wire, 12, &read), -1);
}

TEST(NilxStream, WritesNeedReadersAndRoom) {
    // There is a single buffer and a ring of one node, so a second write finds no room while the
    // first node is held.
    NILXStream stream(1, 0, new NILXStreamBufferFixedSize(1, 16), 1, 4);
    Collector c;
    EXPECT_EQ(stream.Write(0, NILX_ALL, 0, "a", 1, 1, nullptr), NILXWRITE_NOREADERS);
    c.keep = 8;
    NILXStreamReader* reader = stream.AddReader(2, &c);
    Pending pending;
    pending.data = "b";
    pending.piece = pending.total = 1;
    EXPECT_EQ(stream.Write(0, NILX_ALL, 0, "a", 1, 1, nullptr), NILXWRITE_DONE);
    EXPECT_EQ(stream.Write(0, NILX_ALL, 0, "b", 1, 1, &pending), NILXWRITE_RINGFULL);
    EXPECT_EQ(c.calls, 1);
    // The receiver kept the node: it is still current.
    ASSERT_TRUE(reader->HasNode());
    EXPECT_EQ(reader->Data()[0], 'a');
    c.keep = 0;
    // Releasing "a" empties the ring, and within this same call the waiting "b" is written and
    // delivered. Since "a" was held and never collected, "b" is the only entry in got.
    reader->Advance();
    EXPECT_EQ(pending.written, 1) << "the blocked writer is retried on the release";
    ASSERT_EQ(c.got.size(), 1u);
    EXPECT_EQ(c.got[0].bytes, "b");
    EXPECT_EQ(stream.Queued(), 0);
}

TEST(NilxStream, DeliveryRuleAndLateReaders) {
    NILXStream stream(1, 0, new NILXStreamBufferFixedSize(4, 8), 4, 4);
    // Reader two takes nodes addressed to 2 or to all, so it misses "one". The reader of all takes
    // the three of them and holds on to them.
    Collector two, all;
    stream.AddReader(2, &two);
    NILXStreamReader* allreader = stream.AddReader(NILX_ALL, &all);
    all.keep = 8;
    stream.Write(0, 1, 5, "one", 3, 3, nullptr);
    stream.Write(0, 2, 6, "two", 3, 3, nullptr);
    stream.Write(0, NILX_ALL, 7, "all", 3, 3, nullptr);
    ASSERT_EQ(two.got.size(), 2u);
    EXPECT_EQ(two.got[0].bytes, "two");
    EXPECT_EQ(two.got[1].type, 7);
    // A reader added now does not hold the three nodes.
    Collector late;
    // The first node was addressed to 1, but a new reader starts behind what is already queued, so
    // it neither gets that node nor delays its release.
    EXPECT_FALSE(stream.AddReader(1, &late)->HasNode());
    EXPECT_EQ(stream.Queued(), 3) << "the reader of All still holds them";
    for (const char* expected : {"one", "two", "all"}) {
        ASSERT_TRUE(allreader->HasNode());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(allreader->Data()), 3), expected);
        allreader->Advance();
    }
    EXPECT_EQ(stream.Queued(), 0);
    EXPECT_TRUE(late.got.empty());
}

TEST(NilxStore, PiecesMustFitTheMessageTheyClaim) {
    // Two buffers of eight bytes. The cases run in order on this one store, and each starts from
    // the state the one before has left.
    NILXStreamBufferFixedSize store(2, 8);
    std::uint8_t* out = nullptr;
    const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        int piece, total, result;
    } cases[] = {
        {9, 9, NILXSTORE_BAD}, // longer than a buffer
        {4, 8, NILXSTORE_PARTIAL},
        {4, 7, NILXSTORE_BAD}, // another total mid-message: dropped, restarted
        {4, 8, NILXSTORE_PARTIAL},
        {4, 8, NILXSTORE_DONE},
        {3, 2, NILXSTORE_BAD}, // piece beyond its total
        {0, 0, NILXSTORE_DONE},
        {1, 1, NILXSTORE_FULL}, // both buffers handed out
    };
    // The 4/7 piece throws away the half message, so the next 4/8 is again a first piece and the
    // one after completes it. That message takes one buffer and the empty one the other, so 1/1
    // finds the store full.
    for (const Case& c : cases)
        EXPECT_EQ(store.Store(bytes, c.piece, c.total, &out), c.result)
            << c.piece << "/" << c.total;
    // Handing one buffer back is enough for the next store to work again.
    store.Release(out, 0);
    EXPECT_EQ(store.Store(bytes, 1, 1, &out), NILXSTORE_DONE);

    NILXStreamBufferAllocNoDelete grow;
    EXPECT_EQ(grow.Store(bytes, 4, NILX_MAXNODE + 1, &out), NILXSTORE_BAD)
        << "a declared length is capped before it is allocated";
    EXPECT_EQ(grow.Store(bytes, 4, 6, &out), NILXSTORE_PARTIAL);
    // Four bytes are in and four more would make eight, beyond the declared six.
    EXPECT_EQ(grow.Store(bytes, 4, 6, &out), NILXSTORE_BAD);
    // This store refuses a piece that is shorter than its message: two bytes of three are turned
    // down at once.
    EXPECT_EQ(NILXStreamBufferPassThrough::Shared().Store(bytes, 2, 3, &out), NILXSTORE_BAD);

    // A large stream's store: nodes past NILX_MAXNODE up to its own bound,
    // each in a block of its own that the last release frees.
    NILXStreamBufferAlloc large(NILX_MAXNODE * 4);
    EXPECT_EQ(large.MaxNode(), NILX_MAXNODE * 4);
    EXPECT_EQ(large.Store(bytes, 4, NILX_MAXNODE * 4 + 1, &out), NILXSTORE_BAD);
    EXPECT_EQ(large.Store(bytes, 4, NILX_MAXNODE * 2, &out), NILXSTORE_PARTIAL);
    EXPECT_EQ(large.Store(bytes, 4, 8, &out), NILXSTORE_BAD) << "another total mid-message";
    // The mismatch above dropped the unfinished message, so these eight bytes start a new one. The
    // compare then shows that both halves lie one after the other in a single block.
    EXPECT_EQ(large.Store(bytes, 8, 16, &out), NILXSTORE_PARTIAL);
    EXPECT_EQ(large.Store(bytes + 8, 8, 16, &out), NILXSTORE_DONE);
    EXPECT_EQ(std::memcmp(out, bytes, 16), 0);
    large.Release(out, 16);
}

// A server's and a client's stream tables joined by two fake connections.
class NilxSwitchTest : public ::testing::Test {
public:
    // The server is terminal 0 and the client terminal 1. Each side files its external switch
    // under the index of the terminal at the far end, so toclient belongs to the server's manager
    // and toserver to the client's.
    NilxSwitchTest() {
        server.AddLocalSwitch(0);
        client.AddLocalSwitch(1);
        toclient = new FakeNilConnection(&deleted);
        toserver = new FakeNilConnection(&deleted);
        server.AddExternalSwitch(toclient, 1);
        client.AddExternalSwitch(toserver, 0);
    }
    // Carries every packet sent so far across, both ways: what one side sends
    // on its connection arrives at the other side's switch.
    void Carry() {
        // Delivering a packet can make the receiver send more, as when the server relays a line,
        // so the rounds go on until one moves nothing.
        for (bool moved = true; moved;) {
            moved = false;
            // The list is taken out before the loop because Deliver may add to it, which would
            // upset a walk over the live vector. The clear brings the moved-from vector back to a
            // known state.
            auto a = std::move(toclient->sent);
            toclient->sent.clear();
            for (auto& p : a) {
                EXPECT_EQ(toserver->Deliver(p), 0);
                moved = true;
            }
            auto b = std::move(toserver->sent);
            toserver->sent.clear();
            for (auto& p : b) {
                EXPECT_EQ(toclient->Deliver(p), 0);
                moved = true;
            }
        }
    }
    // Declared ahead of the managers, so it is destroyed after them: their switches delete the
    // connections, and each fake counts itself here.
    int deleted = 0;
    NILXStreamManager server{nullptr, 4, 4, 0};
    NILXStreamManager client{nullptr, 4, 4, 1};
    FakeNilConnection* toclient;
    FakeNilConnection* toserver;
};

TEST_F(NilxSwitchTest, LargeNodesTravelInPiecesWithTheTotal) {
    Collector atserver, atclient;
    NILXUtilBufferedStreamCreator::OpenStream(&server, 2, 0, 600, &atserver, 2, 2);
    NILXStreamWriter* w =
        NILXUtilBufferedStreamCreator::OpenStream(&client, 2, 0, 600, &atclient, 2, 2);
    std::string node(500, '\0');
    for (int i = 0; i < 500; ++i)
        node[std::size_t(i)] = char(i * 7);
    ASSERT_EQ(w->Write(0, 9, node.data(), 500), NILXWRITE_DONE);
    ASSERT_EQ(toserver->sent.size(), 3u);
    // A large packet has eight bytes of header: three of bits, four of total and one of piece
    // length. With 211 bytes of data that makes 219, and 500 splits into 211 + 211 + 78.
    const int pieces[3] = {211, 211, 78};
    for (int i = 0; i < 3; ++i) {
        const auto& p = toserver->sent[std::size_t(i)];
        EXPECT_EQ(p[0], 0x12) << "stream 2 from terminal 1";
        EXPECT_EQ(p[1], 0x90) << "to terminal 0, type 9";
        EXPECT_EQ(p[2], 0x10) << "large";
        EXPECT_EQ(LE_load32(p.data() + 3), 500u);
        EXPECT_EQ(p[7], pieces[i]);
        EXPECT_EQ(int(p.size()), 8 + pieces[i]);
    }
    // What the client sent arrives at the server's switch for the client.
    toclient->Deliver(toserver->sent[0]);
    toclient->Deliver(toserver->sent[1]);
    // Two pieces make 422 of 500 bytes, so the receiver must not have been called yet.
    EXPECT_TRUE(atserver.got.empty());
    toclient->Deliver(toserver->sent[2]);
    ASSERT_EQ(atserver.got.size(), 1u);
    EXPECT_EQ(atserver.got[0].bytes, node);
    EXPECT_EQ(atserver.got[0].from, 1);

    // Exactly 200 bytes: one packet, no large flag.
    toserver->sent.clear();
    w->Write(0, 9, node.data(), 200);
    ASSERT_EQ(toserver->sent.size(), 1u);
    EXPECT_EQ(toserver->sent[0][2], 0x00);
    EXPECT_EQ(toserver->sent[0][3], 200);
}

TEST_F(NilxSwitchTest, BlockedConnectionSendsLaterInOrder) {
    Collector atserver, atclient;
    NILXUtilBufferedStreamCreator::OpenStream(&server, 1, 0, 16, &atserver, 4, 4);
    NILXStreamWriter* w =
        NILXUtilBufferedStreamCreator::OpenStream(&client, 1, 0, 16, &atclient, 4, 4);
    toserver->refuse = true;
    w->Write(0, 0, "first", 5);
    w->Write(0, 0, "second", 6);
    // The refused packets wait in the switch, and the second must not overtake the first when the
    // connection opens again.
    EXPECT_TRUE(client.ExternalSwitch(0)->IsBlocked());
    toserver->refuse = false;
    // No task services the switch in this test, so the waiting packets are sent by hand.
    client.ExternalSwitch(0)->SendPending();
    Carry();
    ASSERT_EQ(atserver.got.size(), 2u);
    EXPECT_EQ(atserver.got[0].bytes, "first");
    EXPECT_EQ(atserver.got[1].bytes, "second");
}

TEST_F(NilxSwitchTest, PeerPacketsAreCheckedBeforeUse) {
    Collector atserver, atclient;
    NILXUtilBufferedStreamCreator::OpenStream(&server, 1, 0, 16, &atserver, 1, 1);
    NILXUtilBufferedStreamCreator::OpenStream(&client, 1, 0, 16, &atclient, 1, 1);
    using P = std::vector<std::uint8_t>;
    // Header bytes: stream | from << 4, to | type << 4, type >> 4 | large << 4.
    struct Case {
        const char* what;
        P packet;
        int result;
    } cases[] = {
        {"too short", {0x11, 0x00}, -1},
        {"speaks as another client", {0x21, 0x00, 0x00, 1, 'x'}, 0},
        {"speaks as the server", {0x01, 0x00, 0x00, 1, 'x'}, 0},
        {"from outside the session", {0x91, 0x00, 0x00, 1, 'x'}, 0},
        {"to outside the session", {0x11, 0x09, 0x00, 1, 'x'}, 0},
        {"piece beyond the bytes", {0x11, 0x00, 0x00, 9, 'x'}, 0},
        {"huge declared total", {0x11, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0x7F, 1, 'x'}, 0},
        {"negative total", {0x11, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 1, 'x'}, 0},
        {"longer than the pool", {0x11, 0x00, 0x10, 100, 0, 0, 0, 1, 'x'}, 0},
        {"no such stream", {0x17, 0x00, 0x00, 1, 'x'}, 0},
        {"control to another client", {0x10, 0x0F, 0x00, 1, 'x'}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toclient->Deliver(c.packet), c.result) << c.what;
    EXPECT_TRUE(atserver.got.empty());
    // A good packet still gets through, so the dropped ones have left nothing behind that blocks
    // the stream.
    EXPECT_EQ(toclient->Deliver({0x11, 0x00, 0x00, 2, 'o', 'k'}), 0);
    ASSERT_EQ(atserver.got.size(), 1u);
    EXPECT_EQ(atserver.got[0].bytes, "ok");
}

TEST_F(NilxSwitchTest, ServerRelaysToTheWriterAndKeepsAddressedNodesPrivate) {
    int deleted2 = 0;
    auto* second = new FakeNilConnection(&deleted2);
    Collector atserver, atclient;
    NILXUtilBufferedStreamCreator::OpenStream(&server, 1, 0, 16, &atserver, 4, 4);
    server.AddExternalSwitch(second, 2); // attached after the stream was opened
    NILXStreamWriter* w =
        NILXUtilBufferedStreamCreator::OpenStream(&client, 1, 0, 16, &atclient, 4, 4);
    // The client's own receiver gets nothing from this call. The line goes to the server, which
    // sends it back to its writer and on to terminal 2.
    w->Write(NILX_ALL, 0, "hi", 2);
    Carry();
    ASSERT_EQ(atserver.got.size(), 1u);
    ASSERT_EQ(atclient.got.size(), 1u) << "the writer sees its own line back";
    EXPECT_EQ(atclient.got[0].from, 1);
    // Carry does not empty this connection, so what the server sent to terminal 2 stays here to be
    // counted.
    ASSERT_EQ(second->sent.size(), 1u);
    second->sent.clear();
    w->Write(2, 0, "p", 1);
    Carry();
    EXPECT_EQ(atserver.got.size(), 1u) << "not addressed to the server";
    EXPECT_EQ(atclient.got.size(), 1u);
    EXPECT_EQ(second->sent.size(), 1u);
    // The counter deleted2 is a local, so this switch and its connection have to go before the
    // test ends.
    server.RemoveExternalSwitch(2);
    EXPECT_EQ(deleted2, 1) << "the switch owns its connection";
    w->Write(NILX_ALL, 0, "again", 5);
    Carry();
    EXPECT_EQ(atclient.got.size(), 2u);
}

} // namespace

namespace {

// Takes a node only when told to.
struct Handler : NILXUtilPollingHandler {
    bool take = false;
    std::vector<std::string> taken;
    // Answering 1 leaves the node where it is and 0 releases it, so setting take later lets the
    // same nodes through.
    int OnPoll(NILXStreamReader* r) override {
        if (!take)
            return 1;
        taken.emplace_back(reinterpret_cast<const char*>(r->Data()), std::size_t(r->TotalLength()));
        return 0;
    }
};

TEST(NilxPolling, KeptNodesAreOfferedAgainFromTheCooperativeTasks) {
    // The list must exist before a receiver is offered a node, because a receiver whose handler
    // declines puts itself on it. It is shared, hence the Destroy at the end.
    NILXUtilPollingReceiverList* list = NILXUtilPollingReceiverList::Create(1);
    ASSERT_NE(list, nullptr);
    Handler handler;
    NILXUtilPollingReceiver receiver(&handler);
    NILXStream stream(1, 0, new NILXStreamBufferFixedSize(4, 8), 4, 2);
    stream.AddReader(0, &receiver);
    stream.Write(1, 0, 0, "a", 1, 1, nullptr);
    stream.Write(1, 0, 0, "b", 1, 1, nullptr);
    EXPECT_TRUE(receiver.IsListed());
    EXPECT_EQ(list->Count(), 1) << "listed once";
    // Polling by hand while the handler declines must leave both nodes queued.
    list->Poll();
    EXPECT_TRUE(handler.taken.empty());
    handler.take = true;
    // The four rounds let the list's task do the polling this time, which must be enough for two
    // nodes.
    for (int i = 0; i < 4; ++i)
        SYNCTASK_service(0);
    ASSERT_EQ(handler.taken.size(), 2u);
    EXPECT_EQ(handler.taken[1], "b");
    EXPECT_FALSE(receiver.IsListed()) << "drained";
    EXPECT_EQ(stream.Queued(), 0);
    NILXUtilPollingReceiverList::Destroy();
    EXPECT_EQ(NILXUtilPollingReceiverList::Get(), nullptr);
}

} // namespace

namespace {

TEST_F(NilxSwitchTest, APeerThatTakesNothingFillsItsSendListAndIsKicked) {
    Collector atclient;
    // The stream is opened with 150 so that its own room does not run out first; each write below
    // has to succeed and land in the send list.
    NILXStreamWriter* w =
        NILXUtilBufferedStreamCreator::OpenStream(&server, 1, 0, 4, nullptr, 150, 1);
    NILXUtilBufferedStreamCreator::OpenStream(&client, 1, 0, 4, &atclient, 1, 1);
    toclient->refuse = true;
    for (int i = 0; i < NILXExternalSwitch::kSendList; ++i)
        ASSERT_EQ(w->Write(1, 0, "n", 1), NILXWRITE_DONE);
    EXPECT_FALSE(server.ExternalSwitch(1)->IsKicked());
    // A list that is exactly full is still accepted. The one node beyond it marks the switch as
    // kicked.
    w->Write(1, 0, "n", 1);
    EXPECT_TRUE(server.ExternalSwitch(1)->IsKicked());
}

} // namespace
