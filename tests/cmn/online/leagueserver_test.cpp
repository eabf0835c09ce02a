// The commissioner's server over a hosted league, and a client terminal that
// joins its session and speaks the league messages as raw bytes.
#include "cmn/db_/dbsavefile.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/quicksim.h"
#include "cmn/online/leagueserver.h"
#include "cmn/online/leaguewire.h"
#include "cmn/online/setupwire.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/net/netlib.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/joblist.h"
#include "lib/platform/threads/synctask.h"
#include "link_fixture.h"
#include "support/league_testdb.h"
#include "support/sim_network.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kJoiner = 0x0A000002;

struct Received {
    int type;
    std::vector<std::uint8_t> bytes;
};

// The joined terminal's slot 2: what the server sent it, in order.
struct Inbox final : NILXStreamReceiver {
    std::vector<Received> got;
    int OnData(NILXStreamReader* r) override {
        got.push_back(
            {r->Type(), std::vector<std::uint8_t>(r->Data(), r->Data() + r->TotalLength())});
        return 0;
    }
};

class LeagueServerTest : public LeagueTestDb {
protected:
    LeagueServerTest() : net(5) {}

    void SetUp() override {
        LeagueTestDb::SetUp();
        // The league as the commissioner saved and opened it under its name.
        players = OpenSixTeamNetLeague(10);
        CLeagueHolder* holder = LEAGUE_GetHolder();
        season = holder->GetSeason();
        host = holder->GetCommissionerData();
        ASSERT_NE(host, nullptr);
        host->SetUserPassword(0, "secret12");
        host->SetUserName(0, "Ann");

        // The network waits on virtual time from here; the database's threads
        // started on real time above.
        timer = std::make_unique<VirtualTimer>();
        NETLIB_setidlethread(false);
        net.setMachine(0x0A000001);
        NIL_Startup();
        SYNCTASK_add(&LinkNetIdle, -1, 0);
        ASSERT_TRUE(CZRVComm::Create());
        ASSERT_TRUE(CZRVComm::Get()->HostGame("host", "commissioner", 1, 10, 0, nullptr, 0));
        ASSERT_TRUE(CZRVLeagueServer::Create());
        server = CZRVLeagueServer::Get();
        net.setMachine(kJoiner);
        joiner = std::make_unique<NILXTerminalManagerClient>("guest", "10.0.0.1", CZRVComm::kPort,
                                                             CZRVComm::kPort, 14, 9);
        net.setMachine(0x0A000001);
        ASSERT_TRUE(RunUntil([&] { return !joiner->IsConnecting(); }));
        ASSERT_EQ(joiner->GetState(), NILXTerminalManagerClient::kConnected);
        writer = NILXUtilBufferedStreamCreator::OpenLargeStream(
            joiner->GetStreamManager(), LEAGUEWIRE_SLOT, 1, LEAGUEWIRE_MAXNODE, &inbox, 8, 8);
        me = joiner->LocalIndex();
        ASSERT_TRUE(RunUntil([&] { return server->IsActive(me); }));
    }
    void TearDown() override {
        if (joiner && writer)
            joiner->GetStreamManager()->ReleaseStream(writer);
        joiner.reset();
        CZRVLeagueServer::Destroy();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        SYNCTASK_remove(&LinkNetIdle);
        NIL_Shutdown();
        NETLIB_setidlethread(true);
        LeagueTestDb::TearDown();
        timer.reset();
    }
    void Step() {
        timer->clock().advance_ms(10);
        NETIDLE_call();
        NIL_ServiceOnce();
        if (CZRVLeagueServer* s = CZRVLeagueServer::Get())
            s->Update();
        // A simulated day runs on the job scheduler and ends with its event.
        if (days) {
            JOBQUEUE_step(nullptr, 0.0f, 1.0f / 60);
            APP_GetMessageQueue()->Update();
        }
    }
    bool days = false;
    bool RunUntil(const std::function<bool()>& done, int budget = 2000) {
        for (int i = 0; i < budget && !done(); ++i)
            Step();
        return done();
    }
    // Sends one message and waits until a reply came or the server dropped
    // it; the reply's type, or -1 for none.
    int Ask(int type, const std::vector<std::uint8_t>& payload = {}) {
        const std::size_t before = inbox.got.size();
        const int dropped = server->Dropped();
        EXPECT_EQ(writer->Write(0, type, payload.data(), int(payload.size())), NILXWRITE_DONE);
        RunUntil([&] { return inbox.got.size() > before || server->Dropped() > dropped; });
        for (int i = 0; i < 20; ++i)
            Step(); // nothing more follows
        EXPECT_LE(inbox.got.size(), before + 1) << "one reply to one message";
        return inbox.got.size() > before ? inbox.got.back().type : -1;
    }
    // A second user joins from another machine and checks the team in; the
    // type of the server's reply, -1 for none.
    int OtherTerminalChecksIn(std::int32_t team) {
        net.setMachine(0x0A000003);
        auto other = std::make_unique<NILXTerminalManagerClient>(
            "other", "10.0.0.1", CZRVComm::kPort, CZRVComm::kPort, 14, 9);
        net.setMachine(0x0A000001);
        EXPECT_TRUE(RunUntil([&] { return !other->IsConnecting(); }));
        Inbox got;
        NILXStreamWriter* w = NILXUtilBufferedStreamCreator::OpenLargeStream(
            other->GetStreamManager(), LEAGUEWIRE_SLOT, 1, LEAGUEWIRE_MAXNODE, &got, 8, 8);
        EXPECT_TRUE(RunUntil([&] { return server->IsActive(other->LocalIndex()); }));
        const std::vector<std::uint8_t> m = Word(team);
        EXPECT_EQ(w->Write(0, LEAGUEMSG_CHECKIN, m.data(), int(m.size())), NILXWRITE_DONE);
        for (int i = 0; i < 100; ++i)
            Step();
        const int reply = got.got.empty() ? -1 : got.got.back().type;
        other->GetStreamManager()->ReleaseStream(w);
        other.reset();
        for (int i = 0; i < 20; ++i)
            Step(); // the server sees it go
        return reply;
    }
    static std::vector<std::uint8_t> Checkout(std::int32_t team, const char* text) {
        std::vector<std::uint8_t> m(12, 0);
        LE_store32(m.data(), std::uint32_t(team));
        std::memcpy(m.data() + 4, text, std::strlen(text) < 8 ? std::strlen(text) : 8);
        return m;
    }
    static std::vector<std::uint8_t> Word(std::int32_t v) {
        std::vector<std::uint8_t> m(4);
        LE_store32(m.data(), std::uint32_t(v));
        return m;
    }
    // A played-game record of schedule game g: the summary of a 1-4 away
    // win, then the second team's roster, then the first's.
    std::vector<std::uint8_t> Played(int g) {
        CLeagueGameRecord row{};
        EXPECT_TRUE(CLeagueGameReader().ReadGame(g, &row));
        GAMEDATA_Reset(&g_GameData);
        CSimGameExecutor exec(&g_GameData);
        exec.SetMatchValue(0, g);
        exec.SetMatchValue(3, 5);
        exec.SetTeamValue(0, 0, row.home);
        exec.SetTeamValue(1, 0, row.away);
        exec.SetPlayerValue(0, 0, 0, row.home + 6);
        exec.SetPlayerValue(0, 1, 0, 1);
        exec.SetPlayerValue(1, 0, 0, row.away + 6);
        exec.SetPlayerValue(1, 1, 0, 1);
        g_GameData.teamStats[0][QSTAT_GOALSFOR] = 1;
        g_GameData.teamStats[1][QSTAT_GOALSFOR] = 4;
        LEAGUE_SetSimulatedResult(&exec);
        CLeagueGameSummary s;
        s.Clear();
        s.FillFromExecutor(exec, season->CurrentDay(), 0);
        std::vector<std::uint8_t> out(LEAGUEWIRE_UPLOAD);
        std::memcpy(out.data(), &s, sizeof s);
        for (int k = 0; k < 2; ++k) {
            CLeagueRosterRecord r{};
            r.state = 2;
            EXPECT_TRUE(CLeagueRosterInfoReader().ReadTeamRoster(k ? row.home : row.away, &r));
            std::memcpy(out.data() + LEAGUEWIRE_SUMMARY + k * LEAGUEWIRE_ROSTER, &r, sizeof r);
        }
        return out;
    }
    static bool Recorded(int game) {
        CLeagueBoxScore box{};
        return CLeagueGameStatReader().ReadGameStats(game, &box);
    }
    CLeagueGameRecord Row(int g) {
        CLeagueGameRecord row{};
        EXPECT_TRUE(CLeagueGameReader().ReadGame(g, &row));
        return row;
    }

    std::unique_ptr<VirtualTimer> timer;
    SimNetwork net;
    CLeagueSeason* season = nullptr;
    CLeagueCommissionerData* host = nullptr;
    CZRVLeagueServer* server = nullptr;
    std::unique_ptr<NILXTerminalManagerClient> joiner;
    NILXStreamWriter* writer = nullptr;
    Inbox inbox;
    int me = 0;
    std::vector<int> players; // league indexes of the teams' players
};

TEST_F(LeagueServerTest, ChecksTheLeagueAndTeamsInAndOutOnlyForTheirHolder) {
    const char name[] = "Net";
    EXPECT_EQ(Ask(LEAGUEMSG_JOIN, {name, name + sizeof name}), LEAGUEMSG_DONE);

    const struct {
        std::vector<std::uint8_t> message;
        int type, reply;
        bool checked;
    } steps[] = {
        {Checkout(0, "secret1"), LEAGUEMSG_CHECKOUT, LEAGUEMSG_CHECKOUTREFUSED, false},
        {Checkout(6, ""), LEAGUEMSG_CHECKOUT, LEAGUEMSG_CHECKOUTREFUSED, false},    // no such team
        {Checkout(0, "secret123"), LEAGUEMSG_CHECKOUT, LEAGUEMSG_CHECKOUTOK, true}, // 8 count
        {Word(1), LEAGUEMSG_CHECKIN, LEAGUEMSG_DONE, true}, // a team nobody holds: done
        {Word(6), LEAGUEMSG_CHECKIN, -1, true},             // no such team
        {{0, 0, 0}, LEAGUEMSG_CHECKIN, -1, true},           // short
        {Checkout(0, "x"), LEAGUEMSG_UPLOAD, -1, true},     // not a record
        {{}, -2, -1, true}, // another user's terminal checks team 0 in: dropped
        {Word(0), LEAGUEMSG_CHECKIN, LEAGUEMSG_DONE, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.type);
        if (s.type == -2) {
            const int dropped = server->Dropped();
            EXPECT_EQ(OtherTerminalChecksIn(0), -1);
            EXPECT_EQ(server->Dropped(), dropped + 1);
        } else {
            EXPECT_EQ(Ask(s.type, s.message), s.reply);
        }
        EXPECT_EQ(host->TestCheckedBit(0), s.checked);
    }
    EXPECT_EQ(server->HeldTeams(me), 0u);

    // Another league's client is told and dropped: it is served no more.
    const char other[] = "Other";
    EXPECT_EQ(Ask(LEAGUEMSG_JOIN, {other, other + sizeof other}), LEAGUEMSG_MISMATCH);
    EXPECT_FALSE(server->IsActive(me));
    EXPECT_EQ(Ask(LEAGUEMSG_CHECKOUT, Checkout(0, "secret12")), -1);
    EXPECT_FALSE(host->TestCheckedBit(0));
}

TEST_F(LeagueServerTest, UploadedGamesOfHeldTeamsAreRecordedOnceAndServedAsResults) {
    // The terminal holds the home teams of games 0..2; game 3's teams are
    // someone else's.
    std::vector<std::uint8_t> upload;
    for (int g = 0; g < 3; ++g) {
        const CLeagueGameRecord row = Row(g);
        if (!host->TestCheckedBit(row.home)) {
            ASSERT_EQ(Ask(LEAGUEMSG_CHECKOUT, Checkout(row.home, row.home == 0 ? "secret12" : "")),
                      LEAGUEMSG_CHECKOUTOK);
        }
        const std::vector<std::uint8_t> r = Played(g);
        upload.insert(upload.end(), r.begin(), r.end());
    }
    const CLeagueGameRecord other = Row(3);
    ASSERT_FALSE(server->HeldTeams(me) >> other.home & 1u);
    ASSERT_FALSE(server->HeldTeams(me) >> other.away & 1u);
    const std::vector<std::uint8_t> foreign = Played(3);
    upload.insert(upload.end(), foreign.begin(), foreign.end());

    EXPECT_EQ(Ask(LEAGUEMSG_UPLOAD, upload), LEAGUEMSG_DONE);
    for (int g = 0; g < 3; ++g)
        EXPECT_TRUE(Recorded(g)) << g;
    EXPECT_FALSE(Recorded(3)) << "a game of teams the terminal does not hold";
    ASSERT_EQ(host->StoreCount(), 3);
    EXPECT_EQ(Ask(LEAGUEMSG_UPLOAD, {upload.begin(), upload.begin() + LEAGUEWIRE_UPLOAD}),
              LEAGUEMSG_DONE);
    EXPECT_EQ(host->StoreCount(), 3) << "a recorded game is not taken again";

    // A roster holding another team's player is refused with its game.
    std::vector<std::uint8_t> stolen = Played(4);
    const CLeagueGameRecord row4 = Row(4);
    if (!host->TestCheckedBit(row4.home)) {
        ASSERT_EQ(Ask(LEAGUEMSG_CHECKOUT, Checkout(row4.home, row4.home == 0 ? "secret12" : "")),
                  LEAGUEMSG_CHECKOUTOK);
    }
    CLeagueRosterRecord r{};
    std::memcpy(&r, stolen.data() + LEAGUEWIRE_SUMMARY, sizeof r);
    r.players[0] = std::uint16_t(r.players[0] == 6 ? 7 : 6);
    std::memcpy(stolen.data() + LEAGUEWIRE_SUMMARY, &r, sizeof r);
    EXPECT_EQ(Ask(LEAGUEMSG_UPLOAD, stolen), LEAGUEMSG_DONE);
    EXPECT_FALSE(Recorded(4));

    // The results from the day of the stored games, packed.
    const std::int32_t day = host->StoreRecord(0).day;
    ASSERT_EQ(Ask(LEAGUEMSG_RESULTSFROM, Word(day)), LEAGUEMSG_RESULTS);
    const std::vector<std::uint8_t>& packed = inbox.got.back().bytes;
    ASSERT_TRUE(
        LEAGUEWIRE_CheckServerMessage(LEAGUEMSG_RESULTS, packed.data(), int(packed.size())));
    std::vector<std::uint8_t> results(3 * LEAGUEWIRE_SUMMARY);
    ASSERT_TRUE(
        SETUPWIRE_Unpack(packed.data(), int(packed.size()), results.data(), int(results.size())));
    EXPECT_EQ(std::memcmp(results.data(), &host->StoreRecord(0), results.size()), 0);

    // Nothing after the client's day, a day before the store reaches back,
    // or a plain ask: the whole league as saved (with the upload), its type
    // and name first.
    std::uint8_t* saved = nullptr;
    std::size_t savedSize = 0;
    const int kind = LEAGUE_SaveKindOfType(10);
    ASSERT_FALSE(dbSaveFile(kind).ReadImage(kind, "Net", &saved, &savedSize));
    const std::vector<std::uint8_t> file(saved, saved + savedSize);
    MEM_freebuffer(saved);
    ASSERT_GT(file.size(), std::size_t(LEAGUEWIRE_MAXMESSAGE))
        << "more than one stream node of old";
    for (const auto& [type, payload] : {std::pair{LEAGUEMSG_RESULTSFROM, Word(day + 1)},
                                        std::pair{LEAGUEMSG_RESULTSFROM, Word(day - 1)},
                                        std::pair{LEAGUEMSG_LEAGUE, std::vector<std::uint8_t>{}}}) {
        const std::size_t before = inbox.got.size();
        ASSERT_EQ(writer->Write(0, type, payload.data(), int(payload.size())), NILXWRITE_DONE);
        ASSERT_TRUE(RunUntil([&] { return inbox.got.size() >= before + 3; }));
        ASSERT_EQ(inbox.got.size(), before + 3);
        const Received& t = inbox.got[before];
        ASSERT_EQ(t.type, LEAGUEMSG_TYPE);
        EXPECT_EQ(LE_load32(t.bytes.data()), 10u);
        EXPECT_EQ(inbox.got[before + 1].type, LEAGUEMSG_NAME);
        EXPECT_EQ(inbox.got[before + 1].bytes, (std::vector<std::uint8_t>{'N', 'e', 't', 0}));
        const Received& f = inbox.got[before + 2];
        ASSERT_EQ(f.type, LEAGUEMSG_FILE);
        ASSERT_TRUE(LEAGUEWIRE_CheckServerMessage(f.type, f.bytes.data(), int(f.bytes.size())));
        std::vector<std::uint8_t> unpacked(file.size());
        ASSERT_TRUE(SETUPWIRE_Unpack(f.bytes.data(), int(f.bytes.size()), unpacked.data(),
                                     int(unpacked.size())));
        EXPECT_TRUE(unpacked == file);
    }

    // The rosters of the league's six teams, the uploaded ones among them.
    ASSERT_EQ(Ask(LEAGUEMSG_ROSTERS), LEAGUEMSG_ROSTERDATA);
    const std::vector<std::uint8_t>& rosters = inbox.got.back().bytes;
    ASSERT_EQ(LEAGUEWIRE_PackedSize(rosters.data(), int(rosters.size())), 6u * LEAGUEWIRE_ROSTER);

    // The injured players: none is a plain done; one is its record.
    EXPECT_EQ(Ask(LEAGUEMSG_INJURED), LEAGUEMSG_DONE);
    ASSERT_TRUE(CLeaguePlayerWriter().SetInjury(players[3], 8, 700));
    ASSERT_EQ(Ask(LEAGUEMSG_INJURED), LEAGUEMSG_INJUREDDATA);
    const std::vector<std::uint8_t>& injured = inbox.got.back().bytes;
    ASSERT_EQ(injured.size(), 12u);
    EXPECT_EQ(std::int32_t(LE_load32(injured.data())), players[3]);
    EXPECT_EQ(LE_load32(injured.data() + 4), 8u);
    EXPECT_EQ(LE_load32(injured.data() + 8), 700u);

    // The free agents' ids, and the rules and tweaks the league holds.
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    ASSERT_TRUE(CLeagueRulesReader().ReadDefaultRules(rules));
    rules[1] = rules[1] == 1 ? 2 : 1;
    ASSERT_TRUE(CLeagueRulesWriter().WriteRules(rules));
    ASSERT_EQ(Ask(LEAGUEMSG_RULES), LEAGUEMSG_RULESDATA);
    ASSERT_EQ(inbox.got.back().bytes.size(), std::size_t(LEAGUEWIRE_RULESANDTWEAKS));
    EXPECT_EQ(inbox.got.back().bytes[0], rules[1]);
    ASSERT_TRUE(CLeagueFreeAgentWriter().Add(players[5]));
    ASSERT_EQ(Ask(LEAGUEMSG_FREEAGENTS), LEAGUEMSG_FREEAGENTIDS);
    ASSERT_EQ(inbox.got.back().bytes.size(), 4u);
    EXPECT_EQ(std::int32_t(LE_load32(inbox.got.back().bytes.data())), players[5]);

    // The team flags show the checked-out teams.
    ASSERT_EQ(Ask(LEAGUEMSG_FLAGS), LEAGUEMSG_TEAMFLAGS);
    const std::vector<std::uint8_t>& flags = inbox.got.back().bytes;
    ASSERT_EQ(flags.size(), std::size_t(LEAGUEWIRE_TEAMFLAGS));
    for (int team = 0; team < 6; ++team)
        EXPECT_EQ(LE_load32(flags.data() + 4 * team), host->TestCheckedBit(team) ? 1u : 0u) << team;
}

// With ten clients in (the session's most players) the server stops
// listening: an eleventh is not let in until one of the ten has gone.
TEST_F(LeagueServerTest, TheEleventhClientWaitsUntilOneOfTenLeaves) {
    std::vector<std::unique_ptr<NILXTerminalManagerClient>> others;
    const auto join = [&](std::uint32_t machine) {
        net.setMachine(machine);
        others.push_back(std::make_unique<NILXTerminalManagerClient>(
            "guest", "10.0.0.1", CZRVComm::kPort, CZRVComm::kPort, 14, 9));
        net.setMachine(0x0A000001);
        RunUntil([&] { return !others.back()->IsConnecting(); }, 400);
        return others.back()->GetState() == NILXTerminalManagerClient::kConnected;
    };
    for (std::uint32_t i = 0; i < 9; ++i) // the fixture's joiner is the first
        ASSERT_TRUE(join(0x0A000010 + i)) << i;
    EXPECT_FALSE(join(0x0A000020)) << "the eleventh";
    others.pop_back();

    const int gone = others.front()->LocalIndex();
    others.erase(others.begin());
    ASSERT_TRUE(RunUntil([&] { return !server->IsActive(gone); }));
    EXPECT_TRUE(join(0x0A000021)) << "one left: the server listens again";
    EXPECT_TRUE(RunUntil([&] { return server->IsActive(others.back()->LocalIndex()); }));
}

// A day with no game left to play: the commissioner's league goes on to the
// next day with games (simulated) before it answers with that day's games.
TEST_F(LeagueServerTest, ADayWithNoGameLeftIsSimulatedBeforeTheGamesAreSent) {
    JOBQUEUE_init();
    days = true;
    int year = 0, month = 0, today = 0;
    DATE_toymd(season->CurrentDay(), &year, &month, &today, nullptr);
    ASSERT_EQ(month, 9);
    ASSERT_LT(today + 1, 12); // schedule game g is on day g of October
    ASSERT_TRUE(season->SimulateGameIfUnplayed(today));
    ASSERT_EQ(Ask(LEAGUEMSG_GAMES), LEAGUEMSG_GAMELIST);
    JOBQUEUE_shutdown();
    const std::vector<std::uint8_t>& list = inbox.got.back().bytes;
    ASSERT_EQ(list.size(), 2u * LEAGUEWIRE_GAMEENTRY) << "both teams of the next day's game";
    LeagueGameEntry e{};
    std::memcpy(&e, list.data(), sizeof e);
    EXPECT_EQ(e.game, today + 1);
    int now = 0;
    DATE_toymd(season->CurrentDay(), nullptr, nullptr, &now, nullptr);
    EXPECT_EQ(now, today + 1);
}

} // namespace
