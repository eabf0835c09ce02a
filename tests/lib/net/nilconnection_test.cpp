#include "lib/net/nilconnection.h"

#include "nil_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kServer = 0x0A000001, kJoiner = 0x0A000002;

// Records what a connection reports; keeps the first data records it is offered.
struct Sink final : NILConnectionSink {
    std::vector<std::pair<int, std::string>> events;
    int keep = 0;
    int OnConnectionEvent(int code, const std::uint8_t* data, int length) override {
        events.emplace_back(
            code, data && length > 0
                      ? std::string(reinterpret_cast<const char*>(data), std::size_t(length))
                      : std::string());
        // The record is noted before this choice, so one that is kept shows up again at its next
        // offer: with keep at 2, "one" is listed three times.
        if (code == 0 && keep > 0) {
            --keep;
            return 1;
        }
        return 0;
    }
    bool Has(int code) const {
        for (auto& e : events)
            if (e.first == code)
                return true;
        return false;
    }
};

// Takes every accepted connection and gives it a sink of its own.
struct Owner : NILConnectionOwner {
    std::vector<NILConnection*> accepted;
    std::vector<std::unique_ptr<Sink>> sinks;
    bool OnIncomingConnection(NILConnection* c) override {
        accepted.push_back(c);
        sinks.push_back(std::make_unique<Sink>());
        c->m_sink = sinks.back().get();
        return true;
    }
};

class NilConnectionTest : public NilLayerFixture {
public:
    NilConnectionTest() : NilLayerFixture(kServer) {
        listener.reset(NIL_Config()->MakeListener(nullptr, 0));
        listener->m_owner = &owner;
        EXPECT_TRUE(listener->Listen(4000));
        EXPECT_FALSE(listener->Listen(4000)) << "already listening";
    }
    // The accepted connections are bare pointers that this class must delete, and they go while
    // their sinks in owner still exist.
    ~NilConnectionTest() override {
        for (NILConnection* c : owner.accepted)
            delete c;
        joiners.clear();
        listener.reset();
    }
    NILConnection* Join(Sink* sink) {
        // The machine is chosen before the connection is made: the first joiner sits on
        // 0x0A000002, the second on 0x0A000003.
        net.setMachine(kJoiner + std::uint32_t(joiners.size()));
        joiners.emplace_back(NIL_Config()->MakeConnection());
        joiners.back()->m_sink = sink;
        EXPECT_TRUE(joiners.back()->Connect("10.0.0.1", 4000));
        return joiners.back().get();
    }

    Owner owner;
    std::unique_ptr<NILListener> listener;
    std::vector<std::unique_ptr<NILConnection>> joiners;
};

TEST_F(NilConnectionTest, DataCrossesInOrderAndAKeptRecordHoldsTheRest) {
    Sink joiner;
    NILConnection* c = Join(&joiner);
    EXPECT_FALSE(c->Send("early", 5)) << "not connected yet";
    ASSERT_TRUE(RunUntil([&] { return joiner.Has(-1) && !owner.sinks.empty(); }));
    EXPECT_EQ(c->GetMaxPayload(), 219);
    Sink& host = *owner.sinks[0];
    EXPECT_TRUE(host.Has(-1));
    host.keep = 2;
    EXPECT_TRUE(c->Send("one", 3));
    EXPECT_TRUE(c->Send("two", 3));
    std::string big(219, 'b');
    EXPECT_TRUE(c->Send(big.data(), 219));
    // Six events: the connect, "one" three times, "two", and the record of 219 bytes, the largest
    // payload.
    ASSERT_TRUE(RunUntil([&] { return host.events.size() == 6; }));
    const char* expected[] = {"one", "one", "one", "two", nullptr};
    // Index i + 1 steps over the connect event at the front.
    for (int i = 0; expected[i]; ++i)
        EXPECT_EQ(host.events[std::size_t(i + 1)].second, expected[i]) << i;
    EXPECT_EQ(host.events[5].second, big);
    // The other way, then a disconnect notice.
    EXPECT_TRUE(owner.accepted[0]->Send("back", 4));
    ASSERT_TRUE(RunUntil([&] { return joiner.events.size() == 2; }));
    EXPECT_EQ(joiner.events[1].second, "back");
    c->Disconnect();
    ASSERT_TRUE(RunUntil([&] { return host.Has(-2); }));
    EXPECT_EQ(joiner.events.size(), 2u) << "no event for the side that disconnects";
}

TEST_F(NilConnectionTest, TheListenerTakesOneConnectionAfterAnother) {
    Sink first, second;
    Join(&first);
    ASSERT_TRUE(RunUntil([&] { return first.Has(-1); }));
    Join(&second);
    ASSERT_TRUE(RunUntil([&] { return second.Has(-1); }));
    EXPECT_EQ(owner.accepted.size(), 2u);
    // The host side goes: the joiner hears of it.
    delete owner.accepted[0];
    // The destructor deletes what is left in this list, so the pointer just deleted has to come
    // out.
    owner.accepted.erase(owner.accepted.begin());
    ASSERT_TRUE(RunUntil([&] { return first.Has(-2); }));
    EXPECT_FALSE(second.Has(-2));
}

TEST_F(NilConnectionTest, ConnectTextsOfSixtyFourCharactersAreRefused) {
    Sink sink;
    std::unique_ptr<NILConnection> c(NIL_Config()->MakeConnection());
    c->m_sink = &sink;
    std::string host(58, '1'); // "%s:%d" with 4000 makes 63 characters
    EXPECT_TRUE(c->Connect(host.c_str(), 4000));
    c->Disconnect();
    // One digit more makes 59 + 1 + 4 = 64 characters, and Connect refuses at once.
    host.push_back('1');
    std::unique_ptr<NILConnection> d(NIL_Config()->MakeConnection());
    d->m_sink = &sink;
    EXPECT_FALSE(d->Connect(host.c_str(), 4000));
    EXPECT_FALSE(d->Send("x", 1));
}

} // namespace
