// Two terminals agree one match set-up through the host: the host plays
// through its own client (terminal 1) and a joiner is terminal 2; each end
// has its own record, and only the host's notices change them.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/online/customfiles.h"
#include "cmn/online/directpeer.h"
#include "cmn/online/gamedataserver.h"
#include "cmn/online/gamesetup.h"
#include "cmn/online/lockstep.h"
#include "cmn/online/setupwire.h"
#include "cmn/online/zrvcomm.h"
#include "lib/net/netlib.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "link_fixture.h"
#include "support/sim_network.h"
#include "support/temp_dir.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The joiner's machine on the simulated network. A client is built while this machine is set, and
// the host's machine is set back right after, so that what is made later belongs to the host
// again.
constexpr std::uint32_t kJoiner = 0x0A000002;

// Keeps the fired event names in order and with repeats, so a test can tell an event that fires
// once (StartGame) from one that fires on each poll (ExecuteGame).
struct Recorder final : OnlineSetupEvents {
    std::vector<std::string> names;
    void Fire(const char* name) override { names.emplace_back(name); }
    int Count(const char* name) const {
        int n = 0;
        for (const std::string& s : names)
            n += s == name;
        return n;
    }
};

// Builds a zeroed record with just the fields the exchange needs. The two sides' areas lie 1704
// bytes apart, so the away name at offset 20 of its area is at byte 1724 of the record. The tests
// address the record by byte offset throughout.
std::unique_ptr<GameData> MakeRecord() {
    auto game = std::make_unique<GameData>();
    auto* r = reinterpret_cast<std::uint8_t*>(game.get());
    std::memset(r, 0, sizeof(GameData));
    // Fills bytes 28 to 39 of the controls block, the tail of the 40 bytes the first test compares
    // between the two ends.
    std::memset(r + GAMESETUP_CONTROLS + 28, 6, 12);
    r[GAMESETUP_PEERKIND] = 1;
    for (int side = 0; side < 2; ++side) {
        char* area = reinterpret_cast<char*>(r) + side * 1704;
        std::strcpy(area + 20, side ? "Away Town" : "Home Town");
        std::strcpy(area + 56, side ? "Aways" : "Homes");
    }
    return game;
}

std::uint8_t* Bytes(GameData* g) {
    return reinterpret_cast<std::uint8_t*>(g);
}

// Runs both ends in one process. The host's server works on master, the host's own end on
// hostrecord and the joiner's end on guestrecord, so a value seen in another end's record must
// have come through the exchange. The host's end is the COnlineGameSetup singleton; the joiner's
// is a plain object held by the fixture.
class SetupExchange : public LinkNetworkTest {
public:
    SetupExchange() : LinkNetworkTest(11) { GAMESETUP_SetEvents(&hostevents); }
    // Takes things down from user to used: the input peer and the set-up ends go before the
    // connections they run on, and the event sink is unhooked last, while hostevents still exists.
    ~SetupExchange() override {
        // The host's end makes this peer when a two-player match starts. In tests that never get
        // that far the pointer is null and the delete does nothing.
        delete ONLINE_GetInputPeer();
        ONLINE_SetInputPeer(nullptr);
        COnlineLockstep::Destroy();
        // The guest's end was built on the raw pointer of joiner, so it has to go before the
        // client does.
        guest.reset();
        COnlineGameSetup::Destroy();
        COnlineGameData::Destroy();
        joiner.reset();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        GAMESETUP_SetEvents(nullptr);
    }
    // One round of 10 virtual milliseconds: network first, then the server, then the host's end,
    // then the guest's. Anything that arrived in the round is therefore seen by the updates of the
    // same round.
    void Step() {
        timer.clock().advance_ms(10);
        NETIDLE_call();
        NIL_ServiceOnce();
        // The parts are looked up on each step because Meet already steps while the joiner
        // connects, before the guest's end exists.
        if (COnlineGameData* server = COnlineGameData::Get())
            server->Update();
        if (COnlineGameSetup* mine = COnlineGameSetup::Get())
            mine->Update();
        if (guest)
            guest->Update();
    }
    // Steps until the condition holds or the budget is spent; the default 3000 steps are 30
    // virtual seconds. A condition that already holds costs no step. The condition is evaluated
    // once more for the return value, so one with side effects must stand being asked again after
    // it has succeeded.
    bool RunUntil(const std::function<bool()>& done, int budget = 3000) {
        for (int i = 0; i < budget && !done(); ++i)
            Step();
        return done();
    }
    // Hosts for two players, joins and brings both ends to state 3.
    void Meet() {
        ASSERT_TRUE(CZRVComm::Create());
        CZRVComm* s = CZRVComm::Get();
        ASSERT_TRUE(s->HostGame("host", "hostplayer", 1, 1, 0, nullptr, 0));
        // The host's provider: its machine plays home.
        Bytes(master.get())[GAMESETUP_PLAYEDHERE] = 1;
        ASSERT_TRUE(COnlineGameData::Create(0, master.get()));
        // The host brings team 7 for home and the guest, below, team 9 for away. The wait at the
        // end of Meet looks for 7 in the guest's record and 9 in the host's, so each choice must
        // have crossed over.
        OnlineSetupDescriptor mine{7, 255, 1, 0};
        ASSERT_TRUE(COnlineGameSetup::Create(1, hostrecord.get(), mine));
        net.setMachine(kJoiner);
        joiner = std::make_unique<NILXTerminalManagerClient>("guest", "10.0.0.1", CZRVComm::kPort,
                                                             CZRVComm::kPort, 14, 9);
        net.setMachine(0x0A000001);
        // Connecting also ends when the host refuses, so the state is checked separately
        // afterwards.
        ASSERT_TRUE(RunUntil([&] { return !joiner->IsConnecting(); }));
        ASSERT_EQ(joiner->GetState(), NILXTerminalManagerClient::kConnected);
        // Create would make the process-wide instance, which is the host's end here. The guest's
        // is built directly and handed its own client.
        guest = std::make_unique<COnlineGameSetup>(
            1, guestrecord.get(), OnlineSetupDescriptor{255, 9, 0, 1}, joiner.get(), false);
        guest->SetEvents(&guestevents);
        // State 3 at both ends is not enough: the team numbers must also have reached the master
        // and the opposite records before a test starts changing them.
        ASSERT_TRUE(RunUntil([&] {
            return COnlineGameSetup::Get()->State() == 3 && guest->State() == 3 &&
                   Bytes(master.get())[GAMESETUP_TEAMINDEX] == 7 &&
                   Bytes(master.get())[GAMESETUP_TEAMINDEX + 1] == 9 &&
                   Bytes(guestrecord.get())[GAMESETUP_TEAMINDEX] == 7 &&
                   Bytes(hostrecord.get())[GAMESETUP_TEAMINDEX + 1] == 9;
        }));
    }
    // Asks again on each step until the end accepts the change, for 200 steps (2 seconds) at most.
    // Since RunUntil evaluates its condition once more, an accepted change is asked a second time
    // with the same values, and that second answer is the one returned. True means that the end
    // took the change, not that the records show it yet; tests wait for that separately.
    bool Change(COnlineGameSetup* end, int kind, int a, int b, int c) {
        OnlineSetupChange change{kind, a, b, c};
        return RunUntil([&] { return end->ChangeSetting(kind, change); }, 200);
    }

    Recorder hostevents, guestevents;
    // Three separate records with the same starting bytes, so differences at the end of a test
    // come from the exchange. They must outlive the server and both ends, which the destructor
    // body ensures by destroying those first.
    std::unique_ptr<GameData> master = MakeRecord(), hostrecord = MakeRecord(),
                              guestrecord = MakeRecord();
    std::unique_ptr<NILXTerminalManagerClient> joiner;
    std::unique_ptr<COnlineGameSetup> guest;
};

TEST_F(SetupExchange, TwoTerminalsAgreeTheSetUpAndReachExecuteGame) {
    Meet();
    COnlineGameSetup* mine = COnlineGameSetup::Get();
    EXPECT_EQ(mine->LocalTerminal(), 1);
    EXPECT_EQ(guest->LocalTerminal(), 2);
    EXPECT_EQ(guestevents.Count("ReceivedGameSetup"), 1);
    EXPECT_GE(guestevents.Count("HomeTeamChanged"), 1);
    // Each team came from the terminal that plays it, with its own names.
    EXPECT_STREQ(reinterpret_cast<char*>(Bytes(guestrecord.get())) + 20, "Home Town");
    EXPECT_STREQ(reinterpret_cast<char*>(Bytes(hostrecord.get())) + 1704 + 20, "Away Town");

    // The arguments are the kind and then a, b and c. Here field 0 of kind 4 gets the value 5,
    // which is read back at the end of the test from bits 2 to 5 of the rules word.
    ASSERT_TRUE(Change(guest.get(), 4, 0, 5, 0)); // clock speed
    ASSERT_TRUE(Change(mine, 6, 26, 9, 0));       // a slider
    ASSERT_TRUE(Change(mine, 5, 1, 0, 3));        // home jersey
    ASSERT_TRUE(Change(mine, 9, 0, 0, 0));        // home slot, controller 0
    ASSERT_TRUE(Change(guest.get(), 9, 1, 2, 0)); // away slot, controller 2
    // A held slot stores its terminal at controls + 12 + slot. The home side's first slot is 0 and
    // the away side's is 6, hence terminal 1 at +12 and terminal 2 at +18.
    ASSERT_TRUE(RunUntil([&] {
        return std::memcmp(Bytes(hostrecord.get()) + GAMESETUP_CONTROLS,
                           Bytes(guestrecord.get()) + GAMESETUP_CONTROLS, 40) == 0 &&
               Bytes(guestrecord.get())[GAMESETUP_CONTROLS + 12] == 1 &&
               Bytes(hostrecord.get())[GAMESETUP_CONTROLS + 12 + 6] == 2;
    }));
    EXPECT_EQ(COnlineGameData::Get()->Phase(), 0) << "nobody is ready yet";
    ASSERT_TRUE(Change(mine, 12, 0, 0, 0));
    // Half a virtual second in which the start could wrongly happen with only the host ready.
    for (int i = 0; i < 50; ++i)
        Step();
    EXPECT_EQ(COnlineGameData::Get()->Phase(), 0) << "the guest holds a slot and is not ready";
    ASSERT_TRUE(Change(guest.get(), 12, 0, 0, 0));
    ASSERT_TRUE(RunUntil([&] { return mine->State() == 9 && guest->State() == 9; }));
    EXPECT_EQ(hostevents.Count("StartGame"), 1);
    EXPECT_EQ(guestevents.Count("StartGame"), 1);
    Step();
    EXPECT_GE(guestevents.Count("ExecuteGame"), 1);
    int before = guestevents.Count("ExecuteGame");
    Step();
    EXPECT_EQ(guestevents.Count("ExecuteGame"), before + 1) << "fired on every poll in state 9";
    // ChangeSetting answers true although nothing is sent on, so the proof is the rules word,
    // which must be the same after another step.
    const std::uint32_t rules = LE_load32(Bytes(guestrecord.get()) + GAMESETUP_RULES);
    EXPECT_TRUE(guest->ChangeSetting(4, {4, 0, 1, 0})) << "past the start a change is dropped";
    Step();
    EXPECT_EQ(LE_load32(Bytes(guestrecord.get()) + GAMESETUP_RULES), rules);

    // Equal records but the bytes each end keeps for itself.
    std::uint8_t* a = Bytes(hostrecord.get());
    std::uint8_t* b = Bytes(guestrecord.get());
    EXPECT_EQ(a[GAMESETUP_LOCALTERMINAL], 1);
    EXPECT_EQ(b[GAMESETUP_LOCALTERMINAL], 2);
    EXPECT_EQ(a[GAMESETUP_PEERKIND], 1) << "the host's own client keeps the server end";
    EXPECT_EQ(b[GAMESETUP_PEERKIND], 2);
    EXPECT_NE(dynamic_cast<CRemoteInputPeer*>(ONLINE_GetInputPeer()), nullptr)
        << "two players: the host made its direct peer";
    EXPECT_EQ(COnlineLockstep::Get(), nullptr) << "and no lockstep server";
    EXPECT_EQ(a[GAMESETUP_PLAYEDHERE], 1);
    EXPECT_EQ(a[GAMESETUP_PLAYEDHERE + 1], 0);
    EXPECT_EQ(b[GAMESETUP_PLAYEDHERE], 0);
    EXPECT_EQ(b[GAMESETUP_PLAYEDHERE + 1], 1);
    // The held slots (0 and 6) are the match's active slots in place of the
    // ready flags, each end stamped with its own terminal.
    const int word = GAMESETUP_CONTROLS + 24;
    // The low 16 bits are one bit per active slot: slots 0 and 6 give 1 + 0x40 = 0x41. The top
    // four bits hold the end's own terminal, 1 or 2. The mask leaves bits 16 to 27 out of this
    // check.
    EXPECT_EQ(LE_load32(a + word) & 0xF000FFFFu, 0x10000041u);
    EXPECT_EQ(LE_load32(b + word) & 0xF000FFFFu, 0x20000041u);
    // The word is little-endian, so byte 3 is the one with the terminal number. It differs by
    // design and would make the comparison below fail.
    a[word + 3] = b[word + 3] = 0;
    // These four bytes also describe the end rather than the match. Once they are cleared in both
    // records, the rest must be equal byte for byte.
    for (int at : {int(GAMESETUP_LOCALTERMINAL), int(GAMESETUP_PEERKIND), int(GAMESETUP_PLAYEDHERE),
                   int(GAMESETUP_PLAYEDHERE) + 1})
        a[at] = b[at] = 0;
    EXPECT_EQ(std::memcmp(a, b, GAMESETUP_RECORDSIZE), 0);
    std::uint8_t* m = Bytes(master.get());
    // Equal ends could still both be wrong, so the values asked for earlier are read back: clock
    // speed 5, slider 26 at 9 and home jersey 3 in bits 12 to 15 of the home side's word.
    EXPECT_EQ(LE_load32(a + GAMESETUP_RULES), LE_load32(m + GAMESETUP_RULES));
    EXPECT_EQ(LE_load32(a + GAMESETUP_RULES) >> 2 & 15, 5u);
    EXPECT_EQ(GAMESETUP_GetAIOption(b, 26), 9);
    EXPECT_EQ(LE_load32(b + GAMESETUP_TEAMRULES) >> 12 & 15, 3u);
    EXPECT_EQ(COnlineGameData::Get()->TerminalCount(), 2);
}

TEST_F(SetupExchange, AGuestsPickedTeamIsSuppliedByItAndFetchedByTheHost) {
    Meet();
    ASSERT_TRUE(Change(guest.get(), 1, 5, guest->LocalTerminal(), 0));
    // Both ends already stand in state 3 when the change is asked, so the team number 5 in both
    // records is what shows that the new team has gone round.
    ASSERT_TRUE(RunUntil([&] {
        return COnlineGameSetup::Get()->State() == 3 && guest->State() == 3 &&
               Bytes(hostrecord.get())[GAMESETUP_TEAMINDEX + 1] == 5 &&
               Bytes(guestrecord.get())[GAMESETUP_TEAMINDEX + 1] == 5;
    })) << COnlineGameSetup::Get()->State()
        << " " << guest->State();
    EXPECT_EQ(Bytes(master.get())[GAMESETUP_TEAMINDEX + 1], 5);
    EXPECT_EQ(COnlineGameSetup::Get()->SideTerminal(1), 2);
}

// Each machine has its own cache of custom files (the host's server and its
// own client share one). A team's files go with it: the host asks the joiner
// for the files of the team it supplies, and the joiner asks the host for
// the files of the host's team, each through a need list.
TEST_F(SetupExchange, ATeamsCustomFilesReachTheMachinesThatLackThem) {
    testsupport::TempDir hostdir, guestdir;
    CCustomFileCache hostcache, guestcache;
    // Two separate roots: a file that turns up in the other cache can only have come over the
    // link.
    hostcache.SetRoot(hostdir.path());
    guestcache.SetRoot(guestdir.path());
    Meet();
    COnlineGameSetup* mine = COnlineGameSetup::Get();
    COnlineGameData::Get()->SetFileCache(&hostcache);
    mine->SetFileCache(&hostcache);
    guest->SetFileCache(&guestcache);
    const std::vector<std::uint8_t> logo(700, 0x41), face(2500, 0x17), crest{1, 2, 3};
    // Ten file places for a team, of which the host fills two and the guest one. Store returns the
    // key, and the other machine's cache is later searched with the same key.
    std::uint32_t hostfiles[10] = {}, guestfiles[10] = {};
    hostfiles[2] = hostcache.Store(logo.data(), logo.size(), 1);
    hostfiles[7] = hostcache.Store(crest.data(), crest.size(), 1);
    guestfiles[4] = guestcache.Store(face.data(), face.size(), 1);
    mine->SetTeamFiles(0, hostfiles);
    guest->SetTeamFiles(1, guestfiles);

    // Teams 7 and 9 are the ones Meet already agreed. They are picked again because the file lists
    // were set only after that, and picking a team is what sends its files along.
    ASSERT_TRUE(Change(mine, 0, 7, 1, 0));
    ASSERT_TRUE(Change(guest.get(), 1, 9, guest->LocalTerminal(), 0));
    std::vector<std::uint8_t> bytes;
    // Load both tests for the logo and fills bytes, and it stands first so that it runs on each
    // evaluation. When the wait succeeds, bytes holds the guest's copy for the comparison below.
    ASSERT_TRUE(RunUntil([&] {
        return guestcache.Load(hostfiles[2], 1, &bytes) && guestcache.Find(hostfiles[7], 1) &&
               hostcache.Find(guestfiles[4], 1) && mine->State() == 3 && guest->State() == 3;
    })) << mine->State()
        << " " << guest->State();
    EXPECT_EQ(bytes, logo);
    ASSERT_TRUE(hostcache.Load(guestfiles[4], 1, &bytes));
    EXPECT_EQ(bytes, face);
    EXPECT_EQ(COnlineGameData::Get()->PendingBundles(), 0);
    EXPECT_EQ(guestcache.Count(), 3) << "its own file and the host's two";
    // Meet accounts for at least one of these events, and the second pick adds another.
    EXPECT_GE(guestevents.Count("HomeTeamChanged"), 2) << "the team is told once its files are in";
    // The game still starts: nothing is awaited any more.
    ASSERT_TRUE(Change(mine, 9, 0, 0, 0));
    ASSERT_TRUE(Change(guest.get(), 9, 1, 2, 0));
    ASSERT_TRUE(Change(mine, 12, 0, 0, 0));
    ASSERT_TRUE(Change(guest.get(), 12, 0, 0, 0));
    EXPECT_TRUE(RunUntil([&] { return mine->State() == 9 && guest->State() == 9; }));
}

TEST_F(SetupExchange, SpoofedAndOutOfRangeRequestsChangeNothingAndBothSidesGoOn) {
    Meet();
    // The clock speed lies in bits 2 to 5 of the rules, inside this first byte, so either of the
    // two bad clock changes would show here if it were applied.
    std::uint8_t rules = Bytes(master.get())[GAMESETUP_RULES];
    // The guest writes raw requests on the host's request stream: a team asked
    // on behalf of terminal 1, a rule value too wide, a slot for side 2, an
    // unasked team block, a short change and a notice of its own.
    struct Raw {
        int stream, type;
        std::vector<std::int32_t> words;
    };
    // Writing through the joiner's stream manager goes past the guest's end, so the requests reach
    // the host just as they are written here.
    NILXStreamManager* sm = joiner->GetStreamManager();
    NILXStream* requests = sm->StreamAt(SETUPWIRE_REQUESTS);
    ASSERT_NE(requests, nullptr);
    const Raw bad[] = {
        {2, SETUPREQ_CHANGE, {0, 4, 1, 0}},     // home team for terminal 1
        {2, SETUPREQ_CHANGE, {4, 0, 99, 0}},    // clock speed 99
        {2, SETUPREQ_CHANGE, {9, 2, 0, 0}},     // side 2
        {2, SETUPREQ_CHANGE, {4, 0, 3}},        // 12 bytes
        {2, SETUPREQ_SUPPLYHOME, {1, 2, 3, 4}}, // nobody asked
        {3, 8, {-1}},                           // a notice from a client
    };
    for (const Raw& r : bad) {
        // Room for four words, the longest row in the table. A longer row needs a larger buffer.
        std::uint8_t bytes[16];
        for (std::size_t i = 0; i < r.words.size(); ++i)
            LE_store32(bytes + 4 * i, std::uint32_t(r.words[i]));
        NILXStreamWriter* writer = sm->StreamAt(r.stream)->Writer();
        // The notice is addressed to all terminals, as a notice from the host would be, while the
        // requests go to 0.
        int to = r.stream == 3 ? NILX_ALL : 0;
        // The write itself must succeed, otherwise the unchanged records below would prove
        // nothing. The 20 steps after it give the message 200 virtual milliseconds to arrive
        // before the next one.
        ASSERT_EQ(writer->Write(to, r.type, bytes, int(4 * r.words.size())), NILXWRITE_DONE);
        for (int i = 0; i < 20; ++i)
            Step();
    }
    EXPECT_EQ(Bytes(master.get())[GAMESETUP_RULES], rules);
    EXPECT_EQ(Bytes(hostrecord.get())[GAMESETUP_RULES], rules) << "a client's notice is dropped";
    EXPECT_EQ(Bytes(master.get())[GAMESETUP_TEAMINDEX], 7);
    EXPECT_EQ(COnlineGameSetup::Get()->State(), 3);
    // Both sides go on: a good change still goes through.
    ASSERT_TRUE(Change(guest.get(), 4, 3, 1, 0));
    ASSERT_TRUE(RunUntil(
        [&] { return (LE_load32(Bytes(hostrecord.get()) + GAMESETUP_RULES) >> 9 & 1) == 1; }));
}

// A change the guest sends the moment it stands in its settings reaches the
// host together with the request that took it there, as loss bunches them:
// it waits for the host's side of the terminal to reach the settings too,
// instead of being dropped for good.
TEST_F(SetupExchange, AChangeSentOnReachingTheSettingsArrivingWithItsLastRequestIsKept) {
    // The same opening as Meet, but without its wait for state 3: the test has to step in while
    // the guest is still on its way there.
    ASSERT_TRUE(CZRVComm::Create());
    ASSERT_TRUE(CZRVComm::Get()->HostGame("host", "hostplayer", 1, 1, 0, nullptr, 0));
    ASSERT_TRUE(COnlineGameData::Create(0, master.get()));
    ASSERT_TRUE(COnlineGameSetup::Create(1, hostrecord.get(), OnlineSetupDescriptor{7, 255, 1, 0}));
    net.setMachine(kJoiner);
    joiner = std::make_unique<NILXTerminalManagerClient>("guest", "10.0.0.1", CZRVComm::kPort,
                                                         CZRVComm::kPort, 14, 9);
    net.setMachine(0x0A000001);
    ASSERT_TRUE(RunUntil([&] { return !joiner->IsConnecting(); }));
    guest = std::make_unique<COnlineGameSetup>(
        1, guestrecord.get(), OnlineSetupDescriptor{255, 9, 0, 1}, joiner.get(), false);
    guest->SetEvents(&guestevents);
    ASSERT_TRUE(RunUntil([&] { return guestevents.Count("ReceivedGameSetup") == 1; }));
    // The host's set-up server is held while the guest's last request, and
    // the slot change it sends on reaching its settings, both arrive.
    const auto withoutServer = [&] {
        timer.clock().advance_ms(10);
        NETIDLE_call();
        NIL_ServiceOnce();
        COnlineGameSetup::Get()->Update();
        guest->Update();
    };
    for (int i = 0; i < 500 && guest->State() != 3; ++i)
        withoutServer();
    ASSERT_EQ(guest->State(), 3);
    // Called directly and once. Change would run Step, and with it the server, and would ask a
    // second time.
    EXPECT_TRUE(guest->ChangeSetting(9, {9, 1, 2, 0})); // away slot, controller 2
    for (int i = 0; i < 50; ++i)
        withoutServer();
    // Step runs the server again, which now finds the guest's last request and the slot change
    // waiting together. Terminal 2 in slot 6 of both records shows that the change was kept.
    EXPECT_TRUE(RunUntil([&] {
        return Bytes(master.get())[GAMESETUP_CONTROLS + 12 + 6] == 2 &&
               Bytes(guestrecord.get())[GAMESETUP_CONTROLS + 12 + 6] == 2;
    }));
}

TEST_F(SetupExchange, ALostHostAbortsTheGuest) {
    Meet();
    SimNetwork::Faults silence;
    // Each packet is lost in both directions. The budget below is 100 virtual seconds, well past
    // the link's 30-second time-out.
    silence.loss = 1.0;
    net.setFaults(silence);
    ASSERT_TRUE(RunUntil([&] { return guest->State() == 4; }, 10000));
    EXPECT_EQ(guestevents.Count("AbortGame"), 1);
    OnlineSetupChange change{4, 0, 1, 0};
    EXPECT_TRUE(guest->ChangeSetting(4, change)) << "after the abort a change is taken and dropped";
}

TEST(TeamBlock, RoundTripsASideAndRefusesBadBlocks) {
    auto game = MakeRecord();
    std::uint8_t* r = Bytes(game.get());
    r[GAMESETUP_TEAMINDEX + 1] = 12;
    // Fills the away area with a pattern that wraps at 256 (byte 168 becomes 2184 mod 256 = 136).
    // Bytes 100 to 167 stay zero, and the comparisons below leave them out.
    for (int i = 0; i < 1704; ++i)
        if (i < 100 || i >= 168)
            r[1704 + i] = std::uint8_t(i * 13);
    // Puts a terminated name over the pattern.
    std::strcpy(reinterpret_cast<char*>(r) + 1704 + 20, "Away");
    OnlineTeamBlock block;
    GAMESETUP_MakeTeamBlock(r, 1, 3, &block);
    EXPECT_EQ(LE_load32(block.bytes), 12u);
    EXPECT_EQ(LE_load32(block.bytes + 4), 3u);
    auto copy = MakeRecord();
    std::uint8_t* c = Bytes(copy.get());
    EXPECT_TRUE(GAMESETUP_StoreTeam(c, 1, block));
    EXPECT_EQ(c[GAMESETUP_TEAMINDEX + 1], 12);
    EXPECT_EQ(std::memcmp(c + 1704, r + 1704, 100), 0);
    // Compares bytes 168 to 1701; the last two bytes of the area are not covered.
    EXPECT_EQ(std::memcmp(c + 1704 + 168, r + 1704 + 168, 1702 - 168), 0) << "players to shorts";
    // Storing the team sets the jersey field of the away side's word to 1.
    EXPECT_EQ(LE_load32(c + GAMESETUP_TEAMRULES + 4) >> 12 & 15, 1u);

    GAMESETUP_MakeTeamBlock(c, 0, 1, &block);
    // 255 is accepted at line place 51 but refused at place 52, as the table below checks. This
    // block is the valid base for the bad ones.
    block.bytes[TEAMBLOCK_LINES + 51] = 255; // an empty line place
    ASSERT_TRUE(GAMESETUP_ValidateTeamBlock(block));
    struct Case {
        int at;
        std::uint8_t value;
    };
    for (Case k :
         {Case{TEAMBLOCK_TEAM, 54}, Case{TEAMBLOCK_OWNER, 14}, Case{TEAMBLOCK_LINES + 3, 20},
          Case{TEAMBLOCK_LINES + 52, 255}, Case{TEAMBLOCK_VALUES + 20 + 27, 'x'}}) {
        // A fresh copy for each case, so the refusal comes from that one fault alone.
        OnlineTeamBlock bad = block;
        // One 'x' at the last byte would leave an earlier terminator in the name. Filling all 28
        // bytes makes it a name with no end.
        if (k.at == TEAMBLOCK_VALUES + 20 + 27)
            std::memset(bad.bytes + TEAMBLOCK_VALUES + 20, 'x', 28);
        else
            bad.bytes[k.at] = k.value;
        EXPECT_FALSE(GAMESETUP_ValidateTeamBlock(bad)) << k.at;
    }
}

TEST(TeamBlock, EqualTeamNamesGetTheSideSuffixes) {
    auto game = MakeRecord();
    char* r = reinterpret_cast<char*>(game.get());
    std::strcpy(r + 56, "Same");
    std::strcpy(r + 1704 + 56, "Same");
    // Seven letters and the terminator fill bytes 48 to 55. A suffix written in full would run
    // into the name at 56.
    std::strcpy(r + 48, "ABCDEFG"); // full: the suffix is cut
    GAMESETUP_FixTeamNames(Bytes(game.get()));
    EXPECT_STREQ(r + 56, "Same(H)");
    EXPECT_STREQ(r + 1704 + 56, "Same(A)");
    // The names at offset 20 differ between the sides, yet this one gets the suffix too: equal
    // names at 56 are enough.
    EXPECT_STREQ(r + 20, "Home Town(H)");
    EXPECT_STREQ(r + 48, "ABCDEFG");
}

} // namespace

namespace {

TEST_F(SetupExchange, TheLastAllowedJoinerClosesTheDoorAndItsLeavingOpensIt) {
    Meet();
    // Tries to join from the given machine and returns the client once it is either connected or
    // refused, so the caller can look at the outcome.
    auto knock = [&](std::uint32_t machine) {
        net.setMachine(machine);
        auto other = std::make_unique<NILXTerminalManagerClient>(
            "late", "10.0.0.1", CZRVComm::kPort, CZRVComm::kPort, 14, 9);
        net.setMachine(0x0A000001);
        RunUntil([&] { return !other->IsConnecting(); }, 5000);
        return other;
    };
    {
        // Told at once (well inside the link's 30-second time-out) that the
        // game has its players.
        const std::int64_t start = timer.clock().now_ns();
        auto late = knock(0x0A000003);
        EXPECT_EQ(late->GetState(), NILXTerminalManagerClient::kRefused)
            << "one joiner was allowed";
        EXPECT_EQ(late->GetFailureReason(), NILX_REFUSED_FULL);
        // The limit is 5 virtual seconds in nanoseconds. A client that merely timed out would take
        // longer.
        EXPECT_LT(timer.clock().now_ns() - start, std::int64_t(5000) * 1000000);
    }
    guest.reset();
    joiner.reset();
    // The place is free only when the server has noticed that terminal 2 is gone, so the next
    // knock has to wait for that.
    ASSERT_TRUE(RunUntil([&] { return COnlineGameData::Get()->TerminalState(2) == 0; }, 5000));
    auto again = knock(0x0A000004);
    EXPECT_EQ(again->GetState(), NILXTerminalManagerClient::kConnected);
    again.reset();
    // The condition never holds, so this simply runs 50 steps, giving the network half a second
    // after the client has gone and before the teardown.
    RunUntil([] { return false; }, 50);
}

} // namespace
