/*
 * Checks how several transports race to give one connected module, and how LAN advertisers find
 * the peer for such a race. A race is created, started or given its slots by hand, and then
 * updated until it returns a winning module; it owns its modules, so destroying the race ends them
 * too. Scripted modules stand in where exact times matter, while the other races run real
 * transports over the simulated network. All ends share one network object, so a test with two
 * machines selects a machine with setMachine before opening or starting anything there. Simulated
 * time moves only when a test advances it or runs the fixture's loop.
 */
#include "lib/net/gameconnect.h"

#include "lib/net/lanadvert.h"
#include "net_fixture.h"
#include "support/fake_comm_module.h"
#include "support/temp_dir.h"
#include "sys/settings_store.h"

#include <cstring>

namespace {

using GameConnectTest = SimNetFixture;

// Builds a module whose status and clock are set by hand. The modules of a test share one counter
// behind destroyed, which shows how many the race has destroyed so far. Once placed in a slot the
// module belongs to the race, so tests don't destroy it themselves.
FakeCommModule* Fake(int state, std::uint32_t now, int* destroyed) {
    FakeCommModule* m = FakeCommModule::Make();
    m->state = state;
    m->now = now;
    m->destroyed = destroyed;
    return m;
}

TEST_F(GameConnectTest, RequestedTransportsFillTheirSlots) {
    GameConnect* r = GAMECONNECT_create();
    // 0x702 asks for all three transports: the 0x700 part stays in the mask, the remaining 2 does
    // not, and this end becomes the connector.
    EXPECT_EQ(GAMECONNECT_start(r, 0x702, "10.0.0.1:3658"), 0);
    EXPECT_EQ(std::memcmp(r->slots[0].module->tag, "UDP ", 4), 0);
    // Only three bytes of this tag and the next are compared, so their fourth byte is left open.
    EXPECT_EQ(std::memcmp(r->slots[1].module->tag, "SRP", 4), 0);
    EXPECT_EQ(std::memcmp(r->slots[2].module->tag, "TCP", 4), 0);
    EXPECT_EQ(r->slots[2].grace, 5000u);
    EXPECT_EQ(r->slots[3].module, nullptr);
    // The simulated network has no streams: the stream transport stays idle.
    EXPECT_EQ(r->slots[2].module->status(), COMM_IDLE);
    EXPECT_TRUE(r->connect);
    EXPECT_EQ(r->mask, 0x700);
    GAMECONNECT_destroy(r);
}

TEST_F(GameConnectTest, DatagramWinsAtOnceAndTheStreamOnlyAfterItsGrace) {
    GameConnect* r = GAMECONNECT_create();
    int destroyed = 0;
    // Both online in the same update: the datagram transport wins at once.
    r->slots[0] = {Fake(COMM_ONLINE, 5000, &destroyed), 0, 0};
    // The last value is the grace in milliseconds. The datagram slot has 0 and can win in the
    // update that first sees it online.
    r->slots[2] = {Fake(COMM_ONLINE, 5000, &destroyed), 0, 5000};
    CommModule* udp = r->slots[0].module;
    EXPECT_EQ(GAMECONNECT_update(r), udp);
    // The update destroys the loser and empties its slot. The winner still belongs to the race, so
    // the reset below raises the count to 2.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(r->slots[2].module, nullptr);

    // The stream alone, while the datagram transport is still trying.
    GAMECONNECT_reset(r);
    EXPECT_EQ(destroyed, 2);
    auto* pending = Fake(COMM_PENDING, 5000, &destroyed);
    auto* tcp = Fake(COMM_ONLINE, 5000, &destroyed);
    r->slots[0] = {pending, 0, 0};
    r->slots[2] = {tcp, 0, 5000};
    EXPECT_EQ(GAMECONNECT_update(r), nullptr);
    // The grace runs from the update at 5000 that first saw the stream online: at 9999 only 4999
    // ms have passed, at 10000 the full 5000. Both fakes get the same time, so it doesn't matter
    // which module's clock the update reads.
    pending->now = tcp->now = 9999;
    EXPECT_EQ(GAMECONNECT_update(r), nullptr);
    pending->now = tcp->now = 10000;
    EXPECT_EQ(GAMECONNECT_update(r), tcp);
    // The pending datagram module is destroyed once the stream wins; the stream itself goes with
    // the race, as the fourth.
    EXPECT_EQ(destroyed, 3);
    GAMECONNECT_destroy(r);
    EXPECT_EQ(destroyed, 4);
}

// The datagram and stop-and-wait transports started together each bind a
// port of their own, and each comes online with its peer.
TEST_F(GameConnectTest, UdpAndSrpTogetherBothListenAndBothComeOnline) {
    net.setMachine(kMachineA);
    GameConnect* l = GAMECONNECT_create();
    GAMECONNECT_start(l, GAMECONNECT_UDP | GAMECONNECT_SRP | GAMECONNECT_LISTEN, ":3658");
    EXPECT_EQ(l->slots[0].module->status(), COMM_PENDING);
    EXPECT_EQ(l->slots[1].module->status(), COMM_PENDING);
    net.setMachine(kMachineB);
    GameConnect* c = GAMECONNECT_create();
    GAMECONNECT_start(c, GAMECONNECT_UDP | GAMECONNECT_SRP | GAMECONNECT_CONNECT, "10.0.0.1:3658");
    // Polls the slots directly instead of calling GAMECONNECT_update, which would pick a winner,
    // destroy the other module and leave a null slot to read.
    EXPECT_TRUE(RunUntil([&] {
        for (GameConnect* r : {l, c})
            for (int i = 0; i < 2; ++i)
                if (r->slots[i].module->status() != COMM_ONLINE)
                    return false;
        return true;
    }));
    GAMECONNECT_destroy(l);
    GAMECONNECT_destroy(c);
}

TEST_F(GameConnectTest, UdpRaceOverTheNetwork) {
    net.setMachine(kMachineA);
    GameConnect* l = GAMECONNECT_create();
    // Neither start names a transport bit, yet the datagram transport is what both ends win with.
    GAMECONNECT_start(l, 0, ":3658");
    net.setMachine(kMachineB);
    GameConnect* c = GAMECONNECT_create();
    GAMECONNECT_start(c, 1, "10.0.0.1:3658");
    CommModule *lm = nullptr, *cm = nullptr;
    // The two ends may win in different rounds, so each result is kept and that end is not updated
    // again.
    ASSERT_TRUE(RunUntil([&] {
        if (!lm)
            lm = GAMECONNECT_update(l);
        if (!cm)
            cm = GAMECONNECT_update(c);
        return lm && cm;
    }));
    EXPECT_EQ(std::memcmp(lm->tag, "UDP ", 4), 0);
    EXPECT_EQ(cm->send("hello", 5, 0), 1);
    char buffer[8] = {};
    EXPECT_TRUE(RunUntil([&] { return lm->recv(buffer, 8, nullptr) == 5; }));
    GAMECONNECT_destroy(l);
    GAMECONNECT_destroy(c);
}

// Two machines find each other on the LAN: the lower address connects to
// the higher one, which listens.
TEST_F(GameConnectTest, LanAdvertisersPairTwoMachines) {
    constexpr std::uint32_t kLow = 0x0A000005, kHigh = 0x0A000009;
    net.setMachine(kLow);
    LanAdvert* low = LANADVERT_open(8);
    net.setMachine(kHigh);
    LanAdvert* high = LANADVERT_open(8);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    GameConnect* rl = GAMECONNECT_create();
    GameConnect* rh = GAMECONNECT_create();
    // Each race takes over the advertiser put here and lets go of it on winning, which is why the
    // test has no LANADVERT_destroy of its own.
    rl->advert = low;
    rh->advert = high;
    net.setMachine(kLow);
    // Both ends start with the same mode and text, so neither is told its role; the shared text is
    // the name under which they look for each other.
    GAMECONNECT_start(rl, -1, ":3658");
    net.setMachine(kHigh);
    GAMECONNECT_start(rh, -1, ":3658");
    // The advertisers' passes, each on its own machine.
    for (int i = 0; i < 5; ++i) {
        clock.advance_ms(100);
        net.setMachine(kLow);
        LANADVERT_pass(low);
        net.setMachine(kHigh);
        LANADVERT_pass(high);
    }
    std::uint32_t local = 0;
    // Starting the race announced its text under "gmutil". The last argument is the fallback
    // returned when no entry matches, as the 42 below shows.
    EXPECT_EQ(LANADVERT_locate(low, "gmutil", ":3658", &local, 0), kHigh);
    EXPECT_EQ(local, kLow);
    EXPECT_EQ(LANADVERT_locate(low, "GmUtil", "other", &local, 42), 42u);
    net.setMachine(kLow);
    // The first update after the peer is found yields no module yet. It settles the role: the
    // lower address gets the peer's address written before its port, the higher one keeps its text
    // and listens.
    EXPECT_EQ(GAMECONNECT_update(rl), nullptr);
    EXPECT_STREQ(rl->text, "10.0.0.9:3658");
    EXPECT_TRUE(rl->connect);
    net.setMachine(kHigh);
    EXPECT_EQ(GAMECONNECT_update(rh), nullptr);
    EXPECT_STREQ(rh->text, ":3658");
    EXPECT_FALSE(rh->connect);
    CommModule *ml = nullptr, *mh = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        if (!ml)
            ml = GAMECONNECT_update(rl);
        if (!mh)
            mh = GAMECONNECT_update(rh);
        return ml && mh;
    }));
    EXPECT_EQ(rl->advert, nullptr) << "released with the win";
    GAMECONNECT_destroy(rl);
    GAMECONNECT_destroy(rh);
}

TEST_F(GameConnectTest, AnnouncementsChangeWithdrawAndExpire) {
    net.setMachine(kMachineA);
    LanAdvert* a = LANADVERT_open(4);
    net.setMachine(kMachineB);
    LanAdvert* b = LANADVERT_open(4);
    // Runs n rounds, each moving the clock by ms and then passing A before B. With that order one
    // round is enough to carry A's announcement into B's table.
    auto passes = [&](int n, std::uint32_t ms) {
        for (int i = 0; i < n; ++i) {
            clock.advance_ms(ms);
            net.setMachine(kMachineA);
            LANADVERT_pass(a);
            net.setMachine(kMachineB);
            LANADVERT_pass(b);
        }
    };
    // An empty first text and an empty name are refused with different codes.
    EXPECT_EQ(LANADVERT_announce(a, "", "n", "", "s", 0), -1);
    EXPECT_EQ(LANADVERT_announce(a, "k", "", "", "s", 0), -2);
    net.setMachine(kMachineA);
    ASSERT_EQ(LANADVERT_announce(a, "Game", "Rink", "note", "UDP:1", 5), 0);
    passes(2, 100);
    EXPECT_EQ(LANADVERT_locate(b, "Game", "Rink", nullptr, 0), kMachineA);
    EXPECT_EQ(LANADVERT_locate(a, "Game", "Rink", nullptr, 0), 0u) << "never our own";
    // A changed service text goes out on the next pass.
    net.logging = true;
    // The texts differ from the first announcement only in case, which counts as the same entry
    // and so replaces its service text.
    EXPECT_EQ(LANADVERT_announce(a, "GAME", "rink", "note", "UDP:2", 5), 0);
    passes(1, 10);
    ASSERT_FALSE(net.log.empty());
    // The service text begins at byte 104 of the packet. B has announced nothing, so the last
    // logged datagram is A's.
    EXPECT_STREQ(reinterpret_cast<const char*>(net.log.back().bytes.data() + 104), "UDP:2");
    EXPECT_STREQ(b->table[0].service, "UDP:2");
    EXPECT_STREQ(b->table[1].name, "") << "the same entry, not a second one";
    // Withdrawn: an empty service text frees the entry at once.
    EXPECT_EQ(LANADVERT_cancel(a, "Game", nullptr), 0);
    // The null name above matched the entry whatever its name; a first text that was not announced
    // gives -1.
    EXPECT_EQ(LANADVERT_cancel(a, "Other", nullptr), -1);
    passes(2, 10);
    EXPECT_EQ(LANADVERT_locate(b, "Game", "Rink", nullptr, 0), 0u);
    // A silent announcer expires after two periods and a second.
    net.setMachine(kMachineA);
    LANADVERT_announce(a, "Game", "Quiet", "", "UDP:3", 2);
    passes(1, 10);
    EXPECT_EQ(LANADVERT_locate(b, "Game", "Quiet", nullptr, 0), kMachineA);
    net.setFaults({1.0, 0, 0, 0});
    // With a period of 2 seconds the entry lives 2 * 2 + 1 = 5 seconds after it was last heard. 55
    // rounds of 100 ms make 5.5 seconds, and the total loss keeps A's repeats from renewing it.
    passes(55, 100);
    EXPECT_EQ(LANADVERT_locate(b, "Game", "Quiet", nullptr, 0), 0u);
    LANADVERT_destroy(a);
    LANADVERT_destroy(b);
}

TEST_F(GameConnectTest, ProcessAdvertiserIsSharedByReference) {
    // Unlike LANADVERT_open, a repeated create returns the same advertiser and adds a reference.
    // Two creates need two destroys, and the socket closes with the second.
    LanAdvert* first = LANADVERT_create(8);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LANADVERT_create(8), first);
    int sockets = net.openSockets();
    LANADVERT_destroy(first);
    EXPECT_EQ(net.openSockets(), sockets);
    LANADVERT_destroy(first);
    EXPECT_EQ(net.openSockets(), sockets - 1);
}

TEST_F(GameConnectTest, MalformedAdvertisementsAreIgnored) {
    net.setMachine(kMachineA);
    LanAdvert* a = LANADVERT_open(4);
    std::uint8_t packet[LANADVERT_PACKET];
    // Unterminated texts everywhere, a wrong marker, a short packet.
    std::memset(packet, 'x', sizeof packet);
    // With the right marker and full size this packet is accepted, even though no text in it ends
    // with a zero byte.
    std::memcpy(packet, "gZQ", 3);
    packet[3] = 250;
    net.inject(Address(kMachineB, 9999), Address(kMachineA, 9999), packet, sizeof packet);
    packet[0] = 'X';
    net.inject(Address(kMachineB, 9999), Address(kMachineA, 9999), packet, sizeof packet);
    net.inject(Address(kMachineB, 9999), Address(kMachineA, 9999), packet, 100);
    clock.advance_ms(10);
    LANADVERT_pass(a);
    // Null texts match any entry, so this finds the one stored from the first packet.
    std::uint32_t found = LANADVERT_locate(a, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(found, kMachineB);
    // Each text is cut to leave room for its terminator: 31 characters of the name and 119 of the
    // service text.
    EXPECT_EQ(std::strlen(a->table[0].name), 31u);
    EXPECT_EQ(std::strlen(a->table[0].service), 119u);
    LANADVERT_destroy(a);
}

TEST_F(GameConnectTest, AdvertiserPortAndBroadcastAddressComeFromTheSettings) {
    testsupport::TempDir dir;
    // The settings go to files in the temporary directory, and must be written before
    // LANADVERT_open, which takes the port and broadcast address from them.
    sys::settings_set_files((dir / "user.ini").c_str(), (dir / "machine.ini").c_str());
    ASSERT_TRUE(sys::settings_set_dword(LANADVERT_SETTINGSKEY, "LAN Port", 5555));
    ASSERT_TRUE(
        sys::settings_set_string(LANADVERT_SETTINGSKEY, "Broadcast Address", "10.255.255.255"));
    LanAdvert* a = LANADVERT_open(4);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ntohs(a->broadcast.sin_port), 5555);
    EXPECT_EQ(ntohl(a->broadcast.sin_addr.s_addr), 0x0AFFFFFFu);
    LANADVERT_destroy(a);
    // A text that is no address leaves the default.
    ASSERT_TRUE(sys::settings_set_string(LANADVERT_SETTINGSKEY, "Broadcast Address", "x.1"));
    // A new advertiser is opened because the changed setting has to be read again; the default it
    // falls back to is 255.255.255.255.
    a = LANADVERT_open(4);
    EXPECT_EQ(ntohl(a->broadcast.sin_addr.s_addr), 0xFFFFFFFFu);
    LANADVERT_destroy(a);
    // The settings files are process-wide, so they are reset before the temporary directory goes
    // away and later tests don't use its paths.
    sys::settings_set_files(nullptr, nullptr);
}

} // namespace
