// A joined league's client against a scripted commissioner: the test reads
// what the client sends on the league stream and answers as raw bytes.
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
#include "lib/net/netalloc.h"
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

struct Sent {
    int from, type;
    std::vector<std::uint8_t> bytes;
};

// The commissioner's end of the league stream: what the client sent.
struct ServerEnd final : NILXStreamReceiver {
    std::vector<Sent> got;
    int OnData(NILXStreamReader* r) override {
        // Copied out, so a test can examine the message after the callback has returned.
        got.push_back({r->From(), r->Type(),
                       std::vector<std::uint8_t>(r->Data(), r->Data() + r->TotalLength())});
        return 0;
    }
};

// Runs both ends in one thread: a hosted commissioner's server and a joined guest, linked by a
// simulated network and a virtual clock. A test starts a request on the league client, then
// alternates Next(), which steps until a message reaches the server's end, with Reply(), which
// answers it. Nothing moves unless Step() is called.
class LeagueClientTest : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        players = OpenSixTeamNetLeague(9);
        CLeagueHolder* holder = LEAGUE_GetHolder();
        season = holder->GetSeason();
        client = holder->GetOnlineClientData();
        ASSERT_NE(client, nullptr);

        timer = std::make_unique<VirtualTimer>();
        NETLIB_setidlethread(false);
        net.setMachine(0x0A000001);
        NIL_Startup();
        SYNCTASK_add(&LinkNetIdle, -1, 0);
        ASSERT_TRUE(CZRVComm::Create());
        ASSERT_TRUE(CZRVComm::Get()->HostGame("host", "commissioner", 1, 10, 0, nullptr, 0));
        NILXTerminalManagerNode* server = CZRVComm::Get()->GetServerManager();
        // This end has to sit in the league's stream slot to receive the client's messages. The
        // same writer carries the scripted answers back.
        serverWriter = NILXUtilBufferedStreamCreator::OpenLargeStream(
            server->GetStreamManager(), LEAGUEWIRE_SLOT, 1, LEAGUEWIRE_MAXNODE, &serverEnd, 8, 8);
        // The joiner is created as the second machine, then the network is switched back to the
        // commissioner.
        net.setMachine(kJoiner);
        joiner = std::make_unique<NILXTerminalManagerClient>("guest", "10.0.0.1", CZRVComm::kPort,
                                                             CZRVComm::kPort, 14, 9);
        net.setMachine(0x0A000001);
        // Constructing the joiner only begins the connection. Leaving the connecting state may
        // also mean failure, so the connected state is asserted separately.
        ASSERT_TRUE(RunUntil([&] { return !joiner->IsConnecting(); }));
        ASSERT_EQ(joiner->GetState(), NILXTerminalManagerClient::kConnected);
        // The guest's terminal index, to which Reply() addresses its answers.
        me = joiner->LocalIndex();
        leagueClient = std::make_unique<CZRVLeagueClient>(joiner.get());
    }
    void TearDown() override {
        // The league client was built on the joiner's pointer, so it is destroyed first.
        leagueClient.reset();
        joiner.reset();
        // TearDown also runs after a failed assertion in SetUp, when the server or its stream may
        // not exist. The stream is released while the server's manager is still there.
        if (CZRVComm* s = CZRVComm::Get()) {
            if (serverWriter)
                s->GetServerManager()->GetStreamManager()->ReleaseStream(serverWriter);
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
        // Ten milliseconds a step, so RunUntil's default budget of 2000 steps covers 20 simulated
        // seconds.
        timer->clock().advance_ms(10);
        NETIDLE_call();
        NIL_ServiceOnce();
        if (leagueClient)
            leagueClient->Update();
        // A simulated day runs on the job scheduler and ends with its event.
        if (days) {
            JOBQUEUE_step(nullptr, 0.0f, 1.0f / 60);
            APP_GetMessageQueue()->Update();
        }
    }
    // Set only by a test that has started the job queue, since Step() then drives that queue.
    bool days = false;
    bool RunUntil(const std::function<bool()>& done, int budget = 2000) {
        // The condition is tested before each step and once more after the last, so a condition
        // met by the final step still counts.
        for (int i = 0; i < budget && !done(); ++i)
            Step();
        return done();
    }
    // The next message the client sends; type -1 when none comes.
    Sent Next() {
        // A message that has already arrived is returned without stepping. The read position moves
        // on only when there is one, so a timeout loses nothing. Expecting type -1 uses up the
        // full step budget.
        const std::size_t at = seen;
        RunUntil([&] { return serverEnd.got.size() > at; });
        if (serverEnd.got.size() <= at)
            return {-1, -1, {}};
        ++seen;
        return serverEnd.got[at];
    }
    void Reply(int type, const void* data = nullptr, int length = 0) {
        // A failed assertion here leaves only this helper; the test itself goes on and usually
        // stops at its next expected message.
        ASSERT_EQ(serverWriter->Write(me, type, data, length), NILXWRITE_DONE);
    }
    // Schedule game g as a 2-1 home win, finished on this machine.
    void FinishGame(int g, CLeagueGameSummary* out = nullptr) {
        CLeagueGameRecord row{};
        // The schedule row supplies the two teams, so the result belongs to the pairing the league
        // expects for this game.
        ASSERT_TRUE(CLeagueGameReader().ReadGame(g, &row));
        GAMEDATA_Reset(&g_GameData);
        CSimGameExecutor exec(&g_GameData);
        exec.SetMatchValue(0, g);
        exec.SetMatchValue(3, 5);
        exec.SetTeamValue(0, 0, row.home);
        exec.SetTeamValue(1, 0, row.away);
        g_GameData.teamStats[0][QSTAT_GOALSFOR] = 2;
        g_GameData.teamStats[1][QSTAT_GOALSFOR] = 1;
        LEAGUE_SetSimulatedResult(&exec);
        // With out, the result is only written to the summary and the season is not told, so the
        // game stays unrecorded here. That is how results from elsewhere are made. Without it, the
        // season records the game and keeps it for upload.
        if (out) {
            out->Clear();
            out->FillFromExecutor(exec, season->CurrentDay(), 0);
        } else {
            season->OnGameFinished(&exec);
        }
    }
    static bool Recorded(int game) {
        CLeagueBoxScore box{};
        return CLeagueGameStatReader().ReadGameStats(game, &box);
    }

    std::unique_ptr<VirtualTimer> timer;
    SimNetwork net{9};
    CLeagueSeason* season = nullptr;
    CLeagueOnlineClientData* client = nullptr;
    ServerEnd serverEnd;
    NILXStreamWriter* serverWriter = nullptr;
    std::unique_ptr<NILXTerminalManagerClient> joiner;
    std::unique_ptr<CZRVLeagueClient> leagueClient;
    std::size_t seen = 0;
    int me = 0;
    std::vector<int> players; // league indexes of the teams' players
};

TEST_F(LeagueClientTest, AnUpdateJoinsUploadsFetchesAndRecordsTheResults) {
    FinishGame(0);
    CLeagueGameSummary played[CLeagueOnlineClientData::kHistory];
    ASSERT_EQ(client->CopyPendingGames(played), 1);

    leagueClient->RequestUpdate();
    Sent m = Next();
    ASSERT_EQ(m.type, LEAGUEMSG_JOIN);
    // The join request carries the league's name.
    EXPECT_STREQ(reinterpret_cast<const char*>(m.bytes.data()), "Net");
    Reply(LEAGUEMSG_DONE);

    m = Next();
    ASSERT_EQ(m.type, LEAGUEMSG_UPLOAD);
    ASSERT_EQ(m.bytes.size(), std::size_t(LEAGUEWIRE_UPLOAD));
    EXPECT_EQ(std::memcmp(m.bytes.data(), &played[0], LEAGUEWIRE_SUMMARY), 0);
    EXPECT_EQ(Next().type, -1) << "nothing more before the server's answer";
    Reply(LEAGUEMSG_DONE);

    m = Next();
    ASSERT_EQ(m.type, LEAGUEMSG_GAMES);
    EXPECT_EQ(client->CopyPendingGames(played), 0) << "delivered games leave the history";
    // One byte less than a single entry. The client counts it as dropped and stays in state 10,
    // still waiting, so the correct list sent next is accepted.
    const std::uint8_t shortEntry[LEAGUEWIRE_GAMEENTRY - 1] = {};
    Reply(LEAGUEMSG_GAMELIST, shortEntry, sizeof shortEntry);
    EXPECT_TRUE(RunUntil([&] { return leagueClient->Dropped() == 1; }));
    EXPECT_EQ(leagueClient->State(), 10) << "a malformed answer changes nothing";
    LeagueGameEntry entry{};
    entry.game = 3;
    entry.offered = 2;
    Reply(LEAGUEMSG_GAMELIST, &entry, sizeof entry);

    m = Next();
    ASSERT_EQ(m.type, LEAGUEMSG_RESULTSFROM);
    ASSERT_EQ(m.bytes.size(), 4u);
    // The request names the client's current day as a four-byte word.
    EXPECT_EQ(std::int32_t(LE_load32(m.bytes.data())), std::int32_t(season->CurrentDay()));
    ASSERT_EQ(leagueClient->GameEntryCount(), 1);
    EXPECT_EQ(leagueClient->GameEntry(0).game, 3);

    // The commissioner's results: another client's game 1 and this
    // machine's game 0 again (recorded already: refused).
    CLeagueGameSummary results[2];
    // Only summaries are built here; game 1 must still be unrecorded, or the later check that it
    // arrived would prove nothing.
    FinishGame(1, &results[0]);
    FinishGame(0, &results[1]);
    ASSERT_FALSE(Recorded(1));
    std::uint8_t* packed = nullptr;
    // Packing allocates the buffer, which the test frees with NET_FreeCounted once the reply has
    // been written.
    const int n = SETUPWIRE_Pack(results, sizeof results, &packed, "test");
    ASSERT_GT(n, 0);
    Reply(LEAGUEMSG_RESULTS, packed, n);
    NET_FreeCounted(packed);

    // The commissioner's injuries replace the client's (one for a player
    // the league does not have is left out).
    ASSERT_TRUE(CLeaguePlayerWriter().SetInjury(players[1], 9, 500));
    ASSERT_EQ(Next().type, LEAGUEMSG_INJURED);
    // Two entries of twelve bytes each: player, injury type and length.
    std::uint8_t injuries[24];
    for (const auto& [at, player] : {std::pair{0, players[2]}, std::pair{12, 9999}}) {
        LE_store32(injuries + at, std::uint32_t(player));
        LE_store32(injuries + at + 4, 8u);
        LE_store32(injuries + at + 8, 600u);
    }
    Reply(LEAGUEMSG_INJUREDDATA, injuries, sizeof injuries);

    // The commissioner's rosters replace the client's: team 2 now dresses
    // team 3's player too.
    ASSERT_EQ(Next().type, LEAGUEMSG_ROSTERS);
    std::vector<CLeagueRosterRecord> rosters(6);
    for (int team = 0; team < 6; ++team) {
        rosters[std::size_t(team)].state = 2;
        CLeagueRosterInfoReader().ReadTeamRoster(team, &rosters[std::size_t(team)]);
    }
    CLeagueRosterRecord& moved = rosters[2];
    ASSERT_EQ(moved.playerCount, 1);
    // Team 3's player is copied to team 2 and team 3's count set to 0, so the player is not on two
    // rosters at once. Team 2 must then read back with two players.
    moved.players[1] = rosters[3].players[0];
    moved.jerseys[1] = 9;
    moved.playerCount = 2;
    rosters[3].playerCount = 0;
    packed = nullptr;
    const int r =
        SETUPWIRE_Pack(rosters.data(), int(rosters.size() * sizeof rosters[0]), &packed, "test");
    ASSERT_GT(r, 0);
    Reply(LEAGUEMSG_ROSTERDATA, packed, r);
    NET_FreeCounted(packed);

    // The commissioner's free agents (one, and an id of no player) and its
    // rules and tweaks replace the client's.
    ASSERT_TRUE(CLeagueFreeAgentWriter().Add(players[0]));
    ASSERT_EQ(Next().type, LEAGUEMSG_FREEAGENTS);
    std::uint8_t ids[8];
    LE_store32(ids, std::uint32_t(players[4]));
    LE_store32(ids + 4, 9999u);
    Reply(LEAGUEMSG_FREEAGENTIDS, ids, sizeof ids);
    ASSERT_EQ(Next().type, LEAGUEMSG_RULES);
    std::uint8_t rules[LEAGUEWIRE_RULESANDTWEAKS];
    LEAGUEWIRE_PackRulesAndTweaks(rules);
    // Picks a value that differs from the current one: 1 becomes 2, anything else becomes 1. With
    // that and the byte at 13 + 93 + 30 = 136, the comparison below cannot pass on the client's
    // old block.
    rules[0] = std::uint8_t(rules[0] == 1 ? 2 : 1);
    rules[13 + 31 * 3 + 30] = 200;
    Reply(LEAGUEMSG_RULESDATA, rules, sizeof rules);
    // The teams the commissioner has checked out: team 5 now, team 1 no more.
    ASSERT_TRUE(LEAGUE_SetTeamBit(LEAGUE_SETTING_CHECKEDTEAMS, 1));
    ASSERT_EQ(Next().type, LEAGUEMSG_FLAGS);
    std::uint8_t flags[LEAGUEWIRE_TEAMFLAGS] = {};
    // Four bytes a team, so team 5 starts at byte 20. Comparing with exactly 1 << 5 checks both
    // that team 5 was added and that team 1, set above, was cleared.
    LE_store32(flags + 4 * 5, 1u);
    Reply(LEAGUEMSG_TEAMFLAGS, flags, sizeof flags);
    // State 2 is reached when the last answer of the update has been handled.
    EXPECT_TRUE(RunUntil([&] { return leagueClient->State() == 2; }));
    EXPECT_EQ(LEAGUE_GetTeamBits(LEAGUE_SETTING_CHECKEDTEAMS), 1 << 5);
    std::uint8_t held[LEAGUEWIRE_RULESANDTWEAKS];
    LEAGUEWIRE_PackRulesAndTweaks(held);
    EXPECT_EQ(std::memcmp(held, rules, sizeof held), 0);
    CLeaguePlayerInfoReader reader;
    EXPECT_EQ(reader.ReadPlayerState(players[1]).injuryType, 0);
    EXPECT_EQ(reader.ReadPlayerState(players[2]).injuryType, 8);
    EXPECT_EQ(reader.ReadPlayerState(players[2]).injuryLength, 600);
    CLeagueFreeAgentsReader agents;
    agents.ReadAll();
    ASSERT_EQ(agents.Count(), 1);
    CLeaguePlayerRecord agent{};
    agents.GetPlayer(0, &agent);
    EXPECT_EQ(agent.playerIndex, players[4]);
    EXPECT_TRUE(Recorded(1));
    CLeagueRosterRecord now{};
    now.state = 2;
    ASSERT_TRUE(CLeagueRosterInfoReader().ReadTeamRoster(2, &now));
    EXPECT_EQ(now.playerCount, 2);
    EXPECT_EQ(client->CopyPendingGames(played), 0) << "a received game is not uploaded again";
}

// Results of days ahead of the client's are each recorded on their own day:
// the client simulates the days between (their other games) first, and
// after the last one catches up with the next day of a game it may play.
TEST_F(LeagueClientTest, ResultsDaysAheadAreRecordedEachOnItsDay) {
    // Step() drives the job queue once days is set, so the queue must be up first.
    JOBQUEUE_init();
    days = true;
    int year = 0, month = 0, today = 0;
    DATE_toymd(season->CurrentDay(), &year, &month, &today, nullptr);
    // Months count from zero, so 9 is October.
    ASSERT_EQ(month, 9);
    const int first = today + 1, second = today + 3; // schedule game g is on day g of October
    ASSERT_LT(second, 12);
    CLeagueGameSummary results[2];
    for (int k = 0; k < 2; ++k) {
        FinishGame(k ? second : first, &results[k]);
        std::uint16_t day = 0;
        DATE_fromymd(&day, year, 9, k ? second : first);
        // The summary was filled with the season's current day. Without this overwrite both
        // results would carry today's date and no day would have to be simulated.
        results[k].day = day;
    }
    leagueClient->RequestUpdate();
    ASSERT_EQ(Next().type, LEAGUEMSG_JOIN);
    Reply(LEAGUEMSG_DONE);
    ASSERT_EQ(Next().type, LEAGUEMSG_GAMES);
    // An empty list offers no game for the day, so nothing holds the client on it after the last
    // result.
    Reply(LEAGUEMSG_GAMELIST);
    ASSERT_EQ(Next().type, LEAGUEMSG_RESULTSFROM);
    std::uint8_t* packed = nullptr;
    const int n = SETUPWIRE_Pack(results, sizeof results, &packed, "test");
    ASSERT_GT(n, 0);
    Reply(LEAGUEMSG_RESULTS, packed, n);
    NET_FreeCounted(packed);
    // Bare answers without data are enough to move the client through these three requests.
    for (const auto& [asked, answer] : {std::pair{LEAGUEMSG_INJURED, LEAGUEMSG_DONE},
                                        std::pair{LEAGUEMSG_ROSTERS, LEAGUEMSG_ROSTERDATA},
                                        std::pair{LEAGUEMSG_FREEAGENTS, LEAGUEMSG_FREEAGENTIDS}}) {
        ASSERT_EQ(Next().type, asked);
        Reply(answer);
    }
    ASSERT_EQ(Next().type, LEAGUEMSG_RULES);
    std::uint8_t rules[LEAGUEWIRE_RULESANDTWEAKS];
    // The client's own rules go back unchanged, so this step has nothing to alter.
    LEAGUEWIRE_PackRulesAndTweaks(rules);
    Reply(LEAGUEMSG_RULESDATA, rules, sizeof rules);
    ASSERT_EQ(Next().type, LEAGUEMSG_FLAGS);
    const std::uint8_t flags[LEAGUEWIRE_TEAMFLAGS] = {};
    Reply(LEAGUEMSG_TEAMFLAGS, flags, sizeof flags);
    // Ten times the usual budget, because whole days are simulated along the way.
    EXPECT_TRUE(RunUntil([&] { return leagueClient->State() == 2; }, 20000));
    // days stays set, so Step() must not be called after this.
    JOBQUEUE_shutdown();

    // Both results as sent (2-1), the game between them simulated, and the
    // day after the last: no game of the day was offered.
    for (const int g : {first, second}) {
        CLeagueBoxScore box{};
        ASSERT_TRUE(CLeagueGameStatReader().ReadGameStats(g, &box)) << g;
        EXPECT_EQ(box.home.score, 2) << g;
        EXPECT_EQ(box.away.score, 1) << g;
    }
    // Nobody sent this game; it exists because the client simulated the day between the two
    // results.
    EXPECT_TRUE(Recorded(first + 1));
    int now = 0;
    DATE_toymd(season->CurrentDay(), nullptr, nullptr, &now, nullptr);
    // From day d the results are for d + 1 and d + 3, and the client stops at d + 4.
    EXPECT_EQ(now, second + 1);
}

// The whole league replaces the client's once its sum holds and it loads; a
// damaged one, or one that is no league, leaves the league as it was.
TEST_F(LeagueClientTest, AReceivedLeagueIsInstalledOnlyWhenItsSumHolds) {
    const int kind = LEAGUE_SaveKindOfType(9);
    std::uint8_t* saved = nullptr;
    std::size_t size = 0;
    // ReadImage returns false on success. The bytes are copied so that the buffer can be freed at
    // once.
    ASSERT_FALSE(dbSaveFile(kind).ReadImage(kind, "Net", &saved, &size));
    std::vector<std::uint8_t> image(saved, saved + size);
    MEM_freebuffer(saved);
    // The image was taken before this game was recorded, so game 0 tells the two leagues apart:
    // present means the client kept its own, absent means the image was installed.
    FinishGame(0);
    ASSERT_TRUE(Recorded(0));

    // A file whose sum holds but that is no league set: written, refused on
    // loading, and the league that was there comes back.
    std::vector<std::uint8_t> notALeague(104, 1);
    // The first word holds the sum of the bytes after it: one hundred bytes of value 1 make 100.
    LE_store32(notALeague.data(), 100u);
    // Case 0 is the image with one byte raised, case 1 the file that is no league, case 2 the
    // intact image. The good one comes last because installing it removes game 0, which the first
    // two check for.
    for (const int kind : {0, 1, 2}) {
        const bool damaged = kind != 2;
        std::vector<std::uint8_t> sent = kind == 1 ? notALeague : image;
        if (kind == 0)
            ++sent[sent.size() / 2];
        leagueClient->RequestLeagueData();
        ASSERT_EQ(Next().type, LEAGUEMSG_LEAGUE);
        std::uint8_t type[4];
        LE_store32(type, 10u);
        Reply(LEAGUEMSG_TYPE, type, sizeof type);
        Reply(LEAGUEMSG_NAME, "Net", 4);
        std::uint8_t* packed = nullptr;
        const int n = SETUPWIRE_Pack(sent.data(), int(sent.size()), &packed, "test");
        ASSERT_GT(n, 0);
        Reply(LEAGUEMSG_FILE, packed, n);
        NET_FreeCounted(packed);
        // The client ends in state 0 whether the league was installed or refused, so the checks
        // below have to tell the outcomes apart.
        EXPECT_TRUE(RunUntil([&] { return leagueClient->State() == 0; }));
        // Fetched again, because installing a league may replace the objects that SetUp stored.
        CLeagueHolder* holder = LEAGUE_GetHolder();
        ASSERT_NE(holder->GetOnlineClientData(), nullptr) << damaged;
        EXPECT_EQ(Recorded(0), damaged) << "the league the client has";
        // The count runs on through the loop: 1 after the damaged image, 2 after the file that is
        // no league, and still 2 after the good one.
        EXPECT_EQ(leagueClient->Dropped(), kind == 0 ? 1 : 2) << kind;
    }
}

TEST_F(LeagueClientTest, CheckOutRefusedOrAcceptedAndAMismatchEndsTheClient) {
    leagueClient->RequestCheckout(4, "pass1234");
    ASSERT_EQ(Next().type, LEAGUEMSG_JOIN);
    Reply(LEAGUEMSG_DONE);
    Sent m = Next();
    ASSERT_EQ(m.type, LEAGUEMSG_CHECKOUT);
    // A four-byte team index and eight bytes of password. A password of eight characters fills its
    // field, leaving no terminator.
    ASSERT_EQ(m.bytes.size(), 12u);
    EXPECT_EQ(LE_load32(m.bytes.data()), 4u);
    EXPECT_EQ(std::memcmp(m.bytes.data() + 4, "pass1234", 8), 0);
    Reply(LEAGUEMSG_CHECKOUTREFUSED);
    // A refusal returns the client to state 2, still joined, with the team's bit unset.
    EXPECT_TRUE(RunUntil([&] { return leagueClient->State() == 2; }));
    EXPECT_FALSE(client->TestPendingBit(4));

    leagueClient->RequestCheckout(4, "pass1234");
    // No join message this time: the client joined during the first request.
    ASSERT_EQ(Next().type, LEAGUEMSG_CHECKOUT);
    Reply(LEAGUEMSG_CHECKOUTOK);
    // Waits for the bit and not the state, since a refusal ends in state 2 as well.
    EXPECT_TRUE(RunUntil([&] { return client->TestPendingBit(4); }));
    leagueClient->RequestCheckin(4);
    m = Next();
    ASSERT_EQ(m.type, LEAGUEMSG_CHECKIN);
    EXPECT_EQ(LE_load32(m.bytes.data()), 4u);
    Reply(LEAGUEMSG_DONE);
    EXPECT_TRUE(RunUntil([&] { return leagueClient->State() == 2; }));
    EXPECT_FALSE(client->TestPendingBit(4));

    // With nothing to upload an update goes straight to the day's games.
    ASSERT_EQ(client->CopyPendingGames(nullptr), 0);
    leagueClient->RequestUpdate();
    ASSERT_EQ(Next().type, LEAGUEMSG_GAMES);
    Reply(LEAGUEMSG_MISMATCH);
    // Unlike a refused check-out, a mismatch does not return to state 2; the client drops to state
    // 0.
    EXPECT_TRUE(RunUntil([&] { return leagueClient->State() == 0; }));
}

} // namespace
