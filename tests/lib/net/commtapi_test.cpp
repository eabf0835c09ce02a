#include "exchange.h"

#include "lib/net/lanadvert.h"
#include "support/fake_modem.h"
#include "support/pty_relay.h"
#include "support/temp_dir.h"
#include "sys/settings_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// The modems come from the settings; real time, bounded waits.
class ModemTest : public ::testing::Test {
public:
    ModemTest() {
        sys::settings_set_files((dir / "user.ini").c_str(), (dir / "machine.ini").c_str());
    }
    ~ModemTest() override {
        for (CommModule* m : modules)
            m->destroy();
        sys::settings_set_files(nullptr, nullptr);
    }
    void Devices(const std::string& list) {
        ASSERT_TRUE(sys::settings_set_string(LANADVERT_SETTINGSKEY, "Modem Devices", list.c_str()));
    }
    CommModule* Create() {
        CommModule* m = COMMTAPI_create(254, 32, 32);
        if (m)
            modules.push_back(m);
        return m;
    }
    static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    testsupport::TempDir dir;
    std::vector<CommModule*> modules;
};

// No modem configured, a device that does not exist, a port where nothing
// answers, or something that is not a serial device: no transport.
TEST_F(ModemTest, NoModemGivesNoTransport) {
    EXPECT_EQ(Create(), nullptr);
    PtyRelay silent; // its ports read and drop what is written: no "OK" comes
    ASSERT_TRUE(silent.ok());
    silent.cut(true);
    for (const std::string& list :
         std::vector<std::string>{"/dev/pts/999999", "/etc/passwd", "", silent.port(0)}) {
        SCOPED_TRACE(list);
        Devices(list);
        EXPECT_EQ(Create(), nullptr);
    }
}

TEST_F(ModemTest, DialsAnAnsweringModemAndCarriesPackets) {
    FakeModemExchange exchange;
    ASSERT_TRUE(exchange.ok());
    Devices(std::string(exchange.port(0)) + "," + exchange.port(1));
    CommModule* answering = Create();
    CommModule* dialing = Create();
    ASSERT_NE(answering, nullptr);
    ASSERT_NE(dialing, nullptr);
    EXPECT_EQ(std::memcmp(dialing->tag, "TAPI", 4), 0);
    EXPECT_EQ(dialing->status(), COMM_IDLE);

    char out[128];
    ASSERT_EQ(dialing->resolve("localhost", out, sizeof out, ';'), 1);
    EXPECT_EQ(std::string(out), std::string(exchange.port(0)) + ";" + exchange.port(1));
    ASSERT_EQ(dialing->resolve(exchange.port(1), out, sizeof out, ';'), 1);
    EXPECT_STREQ(out, "1");

    // Listening by name; the line is opened and waits for a ring.
    ASSERT_EQ(answering->listen(exchange.port(0)), 0);
    EXPECT_EQ(answering->status(), COMM_PENDING);
    EXPECT_EQ(answering->listen("0"), COMM_ESTATE);
    ASSERT_TRUE(
        WaitRealTime([&] { return exchange.commands(0).find("ATE0") != std::string::npos; }));
    ASSERT_EQ(dialing->connect("1:5550000"), 0);
    ASSERT_TRUE(WaitRealTime(
        [&] { return answering->status() == COMM_ONLINE && dialing->status() == COMM_ONLINE; }));
    EXPECT_NE(exchange.commands(1).find("ATD5550000|"), std::string::npos);
    EXPECT_NE(exchange.commands(0).find("ATA|"), std::string::npos);
    ExchangeInOrder(answering, dialing, 100, 254, 20000, Pause);

    // Hanging up tells the other side's link, which then reads as idle.
    EXPECT_EQ(dialing->unconnect(), 0);
    EXPECT_EQ(dialing->status(), COMM_IDLE);
    EXPECT_TRUE(WaitRealTime([&] { return answering->status() == COMM_IDLE; }));
    EXPECT_EQ(answering->send("x", 1, 0), COMM_ESTATE);
}

// A call that drops while the link is up is dialled and answered again on
// its own; the owners see the link online throughout and lose nothing.
TEST_F(ModemTest, DroppedCallIsRedialledAndTheLinkResumes) {
    FakeModemExchange exchange;
    ASSERT_TRUE(exchange.ok());
    Devices(std::string(exchange.port(0)) + "," + exchange.port(1));
    CommModule* answering = Create();
    CommModule* dialing = Create();
    ASSERT_NE(dialing, nullptr);
    ASSERT_EQ(answering->listen("0"), 0);
    ASSERT_EQ(dialing->connect("1:5550000"), 0);
    ASSERT_TRUE(WaitRealTime(
        [&] { return answering->status() == COMM_ONLINE && dialing->status() == COMM_ONLINE; }));
    int rounds = 0;
    bool online = true;
    ExchangeInOrder(answering, dialing, 300, 200, 30000, [&] {
        if (++rounds == 20)
            exchange.hangup();
        online = online && answering->status() == COMM_ONLINE && dialing->status() == COMM_ONLINE;
        Pause();
    });
    EXPECT_TRUE(online);
    EXPECT_EQ(exchange.connects(), 2);
    // The second call was dialled again (the modem may also have seen some of
    // the link's bytes as commands after the drop).
    std::string log = exchange.commands(1);
    EXPECT_NE(log.find("ATD5550000|", log.find("ATD5550000|") + 1), std::string::npos) << log;
}

// The line's carrier detect as the fake exchange has it.
struct ExchangeCarrier final : CommCarrierProbe {
    const FakeModemExchange* exchange = nullptr;
    int carrier(int) override { return exchange->carrier() ? 1 : 0; }
};

// A call lost without a word from the modem is noticed from the carrier
// detect alone; the dialing side calls again and the link goes on.
TEST_F(ModemTest, ACallDroppedSilentlyIsNoticedFromTheCarrier) {
    FakeModemExchange exchange;
    ASSERT_TRUE(exchange.ok());
    ExchangeCarrier probe;
    probe.exchange = &exchange;
    COMMTAPI_setcarrierprobe(&probe);
    Devices(std::string(exchange.port(0)) + "," + exchange.port(1));
    CommModule* answering = Create();
    CommModule* dialing = Create();
    ASSERT_NE(dialing, nullptr);
    ASSERT_EQ(answering->listen("0"), 0);
    ASSERT_EQ(dialing->connect("1:5550000"), 0);
    ASSERT_TRUE(WaitRealTime(
        [&] { return answering->status() == COMM_ONLINE && dialing->status() == COMM_ONLINE; }));
    int rounds = 0;
    ExchangeInOrder(answering, dialing, 200, 200, 30000, [&] {
        if (++rounds == 20)
            exchange.hangupSilently();
        Pause();
    });
    EXPECT_EQ(exchange.connects(), 2) << "the call was made again";
    for (CommModule* m : modules)
        m->destroy();
    modules.clear();
    COMMTAPI_setcarrierprobe(nullptr);
}

TEST_F(ModemTest, RefusedDialsAndBadTexts) {
    FakeModemExchange exchange;
    ASSERT_TRUE(exchange.ok());
    Devices(exchange.port(1));
    CommModule* m = Create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->connect("0"), COMM_EADDRESS);
    EXPECT_EQ(m->connect("0:"), COMM_EADDRESS);
    EXPECT_EQ(m->connect("0:555;ATH"), COMM_EADDRESS); // no commands inside a number
    EXPECT_EQ(m->status(), COMM_IDLE);
    // Nobody has this number: the call fails (status 1) and can be tried again.
    ASSERT_EQ(m->connect("0:5559999"), 0);
    EXPECT_TRUE(WaitRealTime([&] { return m->status() == COMM_IDLE; }));
    EXPECT_EQ(m->unconnect(), 0);
    ASSERT_EQ(m->connect("0:5559999"), 0);
    EXPECT_TRUE(WaitRealTime([&] {
        return exchange.commands(1).find("ATD5559999|AT|ATE0|ATD5559999") != std::string::npos;
    }));
    char out[64];
    EXPECT_EQ(m->resolve("", out, sizeof out, ','), COMM_EARG);
    EXPECT_EQ(m->resolve("x", out, 32, ','), COMM_ETOOLONG);
    ASSERT_EQ(m->resolve("no such modem", out, sizeof out, ','), 1);
    EXPECT_STREQ(out, "");
    // Listening on a name no modem has takes device 0, the only one here.
    EXPECT_EQ(m->unconnect(), 0);
    ASSERT_EQ(m->listen("no such modem"), 0);
    EXPECT_EQ(m->status(), COMM_PENDING);
    EXPECT_TRUE(WaitRealTime([&] {
        std::string log = exchange.commands(1);
        return log.size() >= 5 && log.compare(log.size() - 5, 5, "ATE0|") == 0;
    }));
}

} // namespace
