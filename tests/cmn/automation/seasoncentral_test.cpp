// Season central by member name, as the central page calls it, over a
// season of the install's 30 teams whose schedule lasts one month, that is simulated on the
// league's own day advance: each frame steps the job list and dispatches the application queue,
// whose "day done" event makes the next step. Page events reach the root object's event table of an
// open front end.
#include "cmn/automation/control.h"
#include "cmn/automation/newslist.h"
#include "cmn/automation/schedmanager.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leaguestatsreader.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/shell/appmsgqueue.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/joblist.h"
#include "open_front_end.h"
#include "seasonrun/seasonrun.h"
#include "strtabwrite/string_table_writer.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/recording_grid.h"
#include "support/trade_page.h"
#include "sys/browser_host.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::PageObject;
using Events = std::vector<std::string>;

constexpr int kTeams = 30;

std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// A season-central manager called by member name, as a page calls it.
class CentralCalls : public LeagueTestDb {
protected:
    sys::HRESULT Call(const char* name, std::vector<sys::Variant> args = {},
                      sys::Variant* result = nullptr,
                      sys::InvokeKind kind = sys::InvokeKind::Method) {
        return sys::dispatch_call(manager, name, kind, args.data(), int(args.size()), result);
    }
    std::int32_t Get(const char* name, std::vector<sys::Variant> args = {}) {
        sys::Variant result;
        Call(name, std::move(args), &result, sys::InvokeKind::PropertyGet);
        return result.type == sys::Variant::I4 ? result.value : -999;
    }

    CZRVSchedManager* manager = nullptr;
};

class SeasonCentral : public CentralCalls {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
        z.scheduleMonths = 1;
        z.scheduleGames = 28;
        z.freeAgents = 2; // players 600 and 601, on no roster
        Start(z);
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        JOBQUEUE_init();
        // The word table: text i reads "t<i>", the tickers' titles their names.
        std::vector<strtabwrite::StringEntry> texts;
        for (std::uint32_t i = 0; i < 2200; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "t%u", i);
            texts.push_back({i, text});
        }
        for (const char* name : {"TICKER_TODAYS_GAMES", "TICKER_YESTERDAYS_SCORES"})
            texts.push_back({FEHashUpper(name), name});
        for (int k = 0; k < 48; ++k) {
            char tip[16];
            std::snprintf(tip, sizeof tip, "MCAL_TIP_%02d", k);
            texts.push_back({FEHashUpper(tip), tip});
        }
        vivwrite::ArchiveWriter local;
        local.add("front.eng", strtabwrite::string_table(texts));
        std::filesystem::create_directories(install / "FE");
        install.put("FE/local.viv", local.build());
        WORDAPI_create();
        WORDAPI_setslot(0, 0);
        WORDAPI_setlanguage(0);
        // An open front end, so that page events reach the root's tables.
        saved = *SHELL_Settings();
        std::strcpy(SHELL_Settings()->mainUrl, "common\\html\\main_menu.html");
        std::strcpy(SHELL_Settings()->titleUrl, "zrv\\html\\intro.html");
        ASSERT_NO_FATAL_FAILURE(OpenScriptedFrontEnd(pages, &table));
        // The install's league of 30 teams, best-of-three series; a person plays team 0.
        for (int agent : {600, 601})
            ASSERT_EQ(Insert("FREE", {{"INDX", agent}}), 0u);
        RAND_Seed(7); // the computer teams' moves and the quick simulation
        ASSERT_NE(SEASONRUN_Create(LEAGUE_SEASON, "Ice", 1, 0, 0), nullptr) << LEAGUE_LastError();
        season = LEAGUE_GetHolder()->GetSeason();
        ASSERT_NE(season, nullptr);
        // The short season's last regular day moves the phase on, as a full
        // season's fixed March day does, so that the seeding day (task 8)
        // starts the playoffs proper.
        std::uint16_t seeding = 0, last = 0;
        ASSERT_TRUE(CLeagueTaskCalendarReader().GetTask(8, &seeding, &last));
        {
            CLeagueTaskCalendarWriter writer;
            ASSERT_TRUE(LEAGUE_ScheduleTask(seeding - 1, seeding - 1, 9));
        }
        manager = CZRVSchedManager::Create();
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(Call("EnterCentral"), sys::S_OK);
        // A computer team's offer stops a run: the page turns it down and
        // runs on from inside the event.
        table.handlers["TradeOffer"] = [this] {
            EXPECT_EQ(Call("RejectTradePending", {sys::Variant::Int(0)}), sys::S_OK);
            EXPECT_EQ(Call("SimContinue"), sys::S_OK);
        };
    }
    void TearDown() override {
        if (manager) {
            Call("ExitCentral");
            EXPECT_EQ(manager->Release(), 0u);
        }
        JOBQUEUE_shutdown();
        if (FEHOST_GetHost()) {
            FEHOST_GetHost()->CloseFrontEnd();
            FEHOST_GetHost()->Release();
        }
        sys::set_browser_host(nullptr);
        FEHOST_SetControlMaker(nullptr);
        *SHELL_Settings() = saved;
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        WORDAPI_destroy();
        LeagueTestDb::TearDown();
    }

    sys::HRESULT CallWith(const char* name, std::vector<sys::Variant> args,
                          sys::IDispatch* object) {
        args.push_back(sys::Variant::Object(object));
        return Call(name, std::move(args));
    }
    // Frames until no day is queued and nothing simulates; the frames run.
    int Run(int limit = 4000) {
        int frames = 0;
        for (; frames < limit; ++frames) {
            const JobQueue* jobs = JOBQUEUE_get();
            if (jobs->count == 0 && APP_GetMessageQueue()->PendingCount() == 0 &&
                !manager->Simulating())
                break;
            JOBQUEUE_step(nullptr, 0.0f, 1.0f / 60);
            APP_GetMessageQueue()->Update();
        }
        return frames;
    }
    // One frame with the job list and the queue.
    static void Frame() {
        JOBQUEUE_step(nullptr, 0.0f, 1.0f / 60);
        APP_GetMessageQueue()->Update();
    }
    std::vector<sys::Variant> Date(std::uint16_t day) const {
        int y = 0, m = 0, d = 0;
        DATE_toymd(day, &y, &m, &d, nullptr);
        return {sys::Variant::Int(y), sys::Variant::Int(m + 1), sys::Variant::Int(d + 1)};
    }
    // A page array of n element objects under name, each knowing the
    // properties named (unset: -999), kept alive by the test.
    PageObject* Array(PageObject* owner, const char* name, int n,
                      std::vector<const char*> properties = {}) {
        PageObject* array = &objects.emplace_back();
        for (int i = 0; i < n; ++i) {
            PageObject* element = &objects.emplace_back();
            for (const char* p : properties)
                element->SetInt(p, -999);
            array->SetObject(std::to_string(i), element);
        }
        owner->SetObject(name, array);
        return array;
    }
    PageObject* Element(PageObject* array, int i) {
        return static_cast<PageObject*>(array->props[std::to_string(i)].object);
    }
    static std::int32_t Int(const PageObject& o, const char* name) {
        auto it = o.props.find(name);
        return it != o.props.end() && it->second.type == sys::Variant::I4 ? it->second.value : -999;
    }
    static std::string Abbreviation(std::int32_t team) {
        CLeagueTeamRecord record{};
        CLeagueTeamInfoReader().ReadTeam(team, &record);
        return std::string(record.abbreviation,
                           strnlen(record.abbreviation, sizeof record.abbreviation));
    }
    // The page events since the last call, without the trade offers.
    Events Fired() {
        Events e;
        for (const std::string& name : table.fired)
            if (name != "TradeOffer")
                e.push_back(name);
        table.fired.clear();
        return e;
    }
    static bool Contains(const Events& events, const char* name) {
        return std::find(events.begin(), events.end(), name) != events.end();
    }

    struct AnyEvent : PageObject {
        sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
            if (!handlers.count(name))
                handlers[name] = nullptr;
            return PageObject::GetIDsOfNames(name, id);
        }
    } table;
    sys::ScriptedBrowserHost pages{{}};
    ShellSettings saved{};
    CLeagueSeason* season = nullptr;
    struct Held final : PageObject {};
    std::deque<Held> objects; // page arrays and their elements
};

// The done-when run: the page simulates past the regular season; the
// seeding of the playoffs stops it and the page's handler continues it from
// inside the event; the run ends in the playoffs. Standings, leaders, a
// day's results and the news then match the league's own tables.
TEST_F(SeasonCentral, SimulatesThroughTheRegularSeasonIntoThePlayoffsAndShowsTheLeague) {
    EXPECT_EQ(Get("CurrentTeam"), 0) << "the person's team";
    EXPECT_EQ(Get("IsInCentral"), 1);
    const std::int32_t final = Get("GetFinalDateIndex");
    ASSERT_GT(final, season->CurrentDay());
    int continued = 0;
    table.handlers["PlayoffsDetermined"] = [&] {
        ++continued;
        EXPECT_EQ(Call("SimContinue"), sys::S_OK);
    };
    ASSERT_EQ(Call("SimToDate", Date(std::uint16_t(final + 1))), sys::S_OK);
    EXPECT_EQ(Call("SimToDate", Date(std::uint16_t(final + 9))), sys::S_FALSE)
        << "one simulation at a time";
    Run();
    const Events fired = Fired();
    EXPECT_EQ(season->Phase(), 3) << LEAGUE_LastError();
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(Contains(fired, "SimCompleted"));
    EXPECT_GE(season->CurrentDay(), final + 1);
    EXPECT_EQ(Get("IsInPlayoffs"), 1);
    EXPECT_EQ(Get("GetPlayoffRound"), season->PlayoffRound());

    // Standings: each row's wins and points are the team's standings.
    testsupport::RecordingGrid standings;
    ASSERT_EQ(CallWith("InitTeamStandingsGrid", {}, &standings), sys::S_OK);
    ASSERT_EQ(CallWith("FillTeamStandingsGrid", {sys::Variant::Int(0)}, &standings), sys::S_OK);
    ASSERT_EQ(standings.rows.size(), std::size_t(kTeams));
    std::map<std::string, std::int32_t> byName;
    {
        CLeagueTeamInfoReader reader;
        for (int t = 0; t < kTeams; ++t) {
            CLeagueTeamRecord record{};
            reader.ReadTeam(t, &record);
            byName[std::string(record.shortName,
                               strnlen(record.shortName, sizeof record.shortName))] = t;
        }
    }
    int lastPoints = 1 << 30, totalWins = 0;
    for (std::size_t r = 0; r < standings.rows.size(); ++r) {
        const auto& row = standings.rows[r];
        EXPECT_EQ(row[0].shown, std::to_string(r + 1));
        const auto team = byName.find(row[3].shown);
        ASSERT_NE(team, byName.end()) << row[3].shown;
        CLeagueStandings s{};
        // A team that has not played has no row: nothing won.
        CLeagueStandingsReader().ReadStandings(team->second, season->Year(), 0, &s);
        EXPECT_EQ(row[5].shown, std::to_string(s.W + s.OTW)) << row[3].shown;
        EXPECT_EQ(row[9].shown, std::to_string(s.GetPoints())) << row[3].shown;
        EXPECT_LE(s.GetPoints(), lastPoints) << "by points";
        lastPoints = s.GetPoints();
        totalWins += s.W + s.OTW;
        EXPECT_TRUE(row[2].shown == "x" || row[2].shown == "z");
    }
    EXPECT_GT(totalWins, 0);

    // The team statistics grid of the regular season counts the same wins;
    // a grid that cannot be written says so.
    testsupport::RecordingGrid teamStats;
    ASSERT_EQ(CallWith("InitTeamStatsGrid", {}, &teamStats), sys::S_OK);
    ASSERT_EQ(CallWith("FillTeamStatsGrid",
                       {sys::Variant::Int(0), sys::Variant::Int(0), sys::Variant::Int(1)},
                       &teamStats),
              sys::S_OK);
    ASSERT_EQ(teamStats.rows.size(), std::size_t(kTeams));
    int gridWins = 0;
    for (const auto& row : teamStats.rows)
        gridWins += std::stoi(row[3].shown);
    EXPECT_EQ(gridWins, totalWins);
    sys::Variant message;
    EXPECT_EQ(Call("SaveTeamStatsGrid", {sys::Variant::Object(&teamStats), sys::Variant::Int(0)},
                   &message),
              sys::S_FALSE);
    EXPECT_EQ(narrow(std::u16string(message.text)), "t491");
    sys::variant_clear(&message);
    // The leading team's skaters, and their playoff figures now that the
    // playoffs run.
    const std::int32_t leader = byName[standings.rows[0][3].shown];
    for (std::int32_t mode : {1, 2}) {
        testsupport::RecordingGrid players;
        ASSERT_EQ(CallWith("InitPlayerStatsGrid", {sys::Variant::Int(0)}, &players), sys::S_OK);
        ASSERT_EQ(CallWith("FillPlayerStatsGrid",
                           {sys::Variant::Int(leader), sys::Variant::Int(0), sys::Variant::Int(0),
                            sys::Variant::Int(mode)},
                           &players),
                  sys::S_OK);
        EXPECT_EQ(players.rows.size(), 18u) << mode;
    }

    // The first series of conference 0: the top seed against the eighth,
    // their wins those of their played games; later rounds are not there yet.
    PageObject a, b;
    for (PageObject* side : {&a, &b})
        for (const char* name : {"nTeamID", "nWins", "nRanking"})
            side->SetInt(name, -999);
    ASSERT_EQ(Call("GetPlayoffSlotInfo",
                   {sys::Variant::Int(0), sys::Variant::Object(&a), sys::Variant::Object(&b)}),
              sys::S_OK);
    EXPECT_EQ(Int(a, "nRanking"), 1);
    EXPECT_EQ(Int(b, "nRanking"), 8);
    {
        CLeagueGameReader series;
        series.ReadTeamGamesOfRound(Int(a, "nTeamID"), 1);
        int decided = 0;
        for (std::int32_t i = 0; i < series.Count(); ++i) {
            CLeagueGameRecord g{};
            CLeagueBoxScore box{};
            series.GetGame(i, &g);
            ASSERT_TRUE(g.home == Int(b, "nTeamID") || g.away == Int(b, "nTeamID"));
            decided += CLeagueGameStatReader().ReadGameStats(g.game, &box);
        }
        EXPECT_GT(decided, 0);
        EXPECT_EQ(Int(a, "nWins") + Int(b, "nWins"), decided);
        // A quick-simulated series game's box score has its player lines
        // too (the league's table of lines once filled up within the
        // regular season): the home skaters' goals make its score, and one
        // goalie a side has a decision.
        CLeagueGameRecord g{};
        ASSERT_TRUE(series.GetGame(0, &g));
        PageObject home, away;
        for (PageObject* side : {&home, &away}) {
            for (const char* name : {"nNumPlayers", "nNumGoalies"})
                side->SetInt(name, -999);
            Array(side, "aPlayerStats", 20, {"nPlayerID", "nGoals"});
            Array(side, "aGoalieStats", 2, {"nPlayerID", "nGoalsAgainst"});
        }
        ASSERT_EQ(Call("GetGameBoxScore", {sys::Variant::Int(g.game), sys::Variant::Object(&home),
                                           sys::Variant::Object(&away)}),
                  sys::S_OK);
        CLeagueBoxScore box{};
        ASSERT_TRUE(CLeagueGameStatReader().ReadGameStats(g.game, &box));
        EXPECT_EQ(Int(home, "nNumPlayers"), 18);
        EXPECT_EQ(Int(away, "nNumPlayers"), 18);
        EXPECT_EQ(Int(home, "nNumGoalies"), 1);
        EXPECT_EQ(Int(away, "nNumGoalies"), 1);
        auto* lines = static_cast<PageObject*>(home.props["aPlayerStats"].object);
        int goals = 0;
        for (int i = 0; i < 18; ++i)
            goals += Int(*Element(lines, i), "nGoals");
        EXPECT_EQ(goals, box.home.score);
        auto* goalies = static_cast<PageObject*>(home.props["aGoalieStats"].object);
        EXPECT_EQ(Int(*Element(goalies, 0), "nGoalsAgainst"), box.away.score);
    }
    EXPECT_EQ(Call("GetPlayoffSlotInfo",
                   {sys::Variant::Int(8), sys::Variant::Object(&a), sys::Variant::Object(&b)}),
              sys::S_FALSE);
    PageObject winners;
    EXPECT_EQ(CallWith("GetWinners", {}, &winners), sys::S_FALSE) << "the playoffs still run";

    // A skater's profile: one row, this season's, with his games and points.
    {
        const std::int32_t skater = CRoster(leader).GetPlayerIndex(0);
        CLeaguePlayerStats stats{};
        stats.Clear();
        ASSERT_TRUE(CLeagueStatsReader().ReadPlayerStats(skater, season->Year(), &stats, 1, 0));
        testsupport::RecordingGrid profile;
        ASSERT_EQ(CallWith("InitPlayerProfileStatsGrid", {sys::Variant::Int(0)}, &profile),
                  sys::S_OK);
        EXPECT_EQ(profile.columns.size(), 13u);
        ASSERT_EQ(CallWith("FillPlayerProfileStatsGrid",
                           {sys::Variant::Int(skater), sys::Variant::Int(0)}, &profile),
                  sys::S_OK);
        ASSERT_EQ(profile.rows.size(), 1u);
        EXPECT_EQ(profile.rows[0][0].shown, std::to_string(season->Year()));
        EXPECT_EQ(profile.rows[0][1].shown, std::to_string(stats.games));
        EXPECT_EQ(profile.rows[0][4].shown, std::to_string(stats.goals + stats.assists));
    }

    // Scoring leaders: at most 25, by points.
    testsupport::RecordingGrid leaders;
    ASSERT_EQ(CallWith("InitScoringLeadersGrid", {}, &leaders), sys::S_OK);
    ASSERT_EQ(CallWith("FillScoringLeadersGrid", {}, &leaders), sys::S_OK);
    ASSERT_FALSE(leaders.rows.empty());
    EXPECT_LE(leaders.rows.size(), 25u);

    // Yesterday's results: every game of the day that was played, with its score.
    const std::uint16_t yesterday = std::uint16_t(season->CurrentDay() - 1);
    int y = 0, m = 0, d = 0;
    DATE_toymd(yesterday, &y, &m, &d, nullptr);
    CLeagueGameReader games;
    games.ReadGamesOfDay(d, m);
    std::vector<CLeagueGameRecord> played;
    for (std::int32_t i = 0; i < games.Count(); ++i) {
        CLeagueGameRecord g{};
        games.GetGame(i, &g);
        if (g.status != 2)
            played.push_back(g);
    }
    PageObject results;
    results.SetInt("nNumGames", -999);
    PageObject* aGames = Array(&results, "aGames", 8, {"nGameID"});
    for (int i = 0; i < 8; ++i)
        for (const char* side : {"oTeamA", "oTeamB"}) {
            PageObject* team = &objects.emplace_back();
            team->SetInt("nTeamID", -999);
            Element(aGames, i)->SetObject(side, team);
        }
    ASSERT_EQ(CallWith("GetDayGameResults", Date(yesterday), &results), sys::S_OK);
    ASSERT_EQ(Int(results, "nNumGames"), std::int32_t(played.size()));
    for (std::size_t k = 0; k < played.size(); ++k) {
        PageObject* element = Element(aGames, int(k));
        EXPECT_EQ(Int(*element, "nGameID"), played[k].game);
        auto* home = static_cast<PageObject*>(element->props["oTeamA"].object);
        EXPECT_EQ(Int(*home, "nTeamID"), played[k].home);
    }

    // A box score's player lines (of the season's first game): the home
    // side's goals add up to its score.
    {
        PageObject home, away;
        for (PageObject* side : {&home, &away}) {
            for (const char* name : {"nTeamID", "nNumPlayers", "nNumGoalies"})
                side->SetInt(name, -999);
            Array(side, "aGoals", 5);
            Array(side, "aShots", 5);
            Array(side, "aPlayerStats", 20,
                  {"nPlayerID", "nGoals", "nAssists", "nPlusMinus", "nShots"});
            Array(side, "aGoalieStats", 2,
                  {"nPlayerID", "sWinLoss", "nShotsAgainst", "nGoalsAgainst", "nMinutes"});
        }
        CLeagueGameRecord first{};
        ASSERT_TRUE(CLeagueGameReader().ReadGame(0, &first));
        ASSERT_EQ(Call("GetGameBoxScore", {sys::Variant::Int(0), sys::Variant::Object(&home),
                                           sys::Variant::Object(&away)}),
                  sys::S_OK);
        CLeagueBoxScore box{};
        ASSERT_TRUE(CLeagueGameStatReader().ReadGameStats(0, &box));
        EXPECT_EQ(Int(home, "nTeamID"), first.home);
        EXPECT_EQ(Int(home, "nNumPlayers"), 18);
        EXPECT_EQ(Int(home, "nNumGoalies") + Int(away, "nNumGoalies"), 2) << "one decision each";
        int goals = 0;
        auto* lines = static_cast<PageObject*>(home.props["aPlayerStats"].object);
        for (int i = 0; i < Int(home, "nNumPlayers"); ++i)
            goals += Int(*Element(lines, i), "nGoals");
        EXPECT_EQ(goals, box.home.score);
    }

    // The news: the tip first, then yesterday's scores as the box scores say.
    PageObject news;
    news.SetInt("NumItems", -999);
    PageObject* items = Array(&news, "aItem", 20, {"Text", "nDate", "nTeamID", "Title", "nType"});
    ASSERT_EQ(CallWith("GetNews", {}, &news), sys::S_OK);
    ASSERT_GE(Int(news, "NumItems"), 1);
    EXPECT_EQ(Int(*Element(items, 0), "nType"), 0) << "the tip";
    std::string scores;
    for (int i = 1; i < Int(news, "NumItems"); ++i)
        if (Int(*Element(items, i), "nDate") == yesterday)
            scores = narrow(Element(items, i)->Text("Text"));
    if (!played.empty()) {
        ASSERT_FALSE(scores.empty()) << "yesterday's scores";
        for (const CLeagueGameRecord& g : played) {
            CLeagueBoxScore box{};
            ASSERT_TRUE(CLeagueGameStatReader().ReadGameStats(g.game, &box));
            char line[256];
            TEXT_FormatNewsSentence(line, sizeof line, Abbreviation(g.home).c_str(),
                                    Abbreviation(g.away).c_str(), box.home.score, box.away.score);
            ASSERT_NE(line[0], 0);
            EXPECT_NE(scores.find(line), std::string::npos) << scores;
        }
    }

    // The person's team is out: a round simulation runs to the end of the
    // playoffs, whose final names the champion.
    EXPECT_EQ(Get("IsTeamInPlayoff", {sys::Variant::Int(0)}), 0) << "team 0 missed the playoffs";
    ASSERT_EQ(Call("SimRound"), sys::S_OK);
    Run(20000);
    EXPECT_TRUE(Contains(Fired(), "PlayoffsWin"));
    EXPECT_GT(season->Phase(), 3);
    EXPECT_EQ(Get("IsScheduleComplete"), season->Phase() == 7 ? 1 : 0);
    PageObject champions;
    PageObject* aWinner = Array(&champions, "aWinner", 0);
    for (int i = 0; i < 4; ++i)
        aWinner->SetInt(std::to_string(i), -1);
    ASSERT_EQ(CallWith("GetWinners", {}, &champions), sys::S_OK);
    const CLeagueTeamStructure* finalists = season->GetStructureNode(4);
    ASSERT_NE(finalists, nullptr);
    const std::int32_t first = Int(*aWinner, "0"), second = Int(*aWinner, "1");
    EXPECT_TRUE((first == finalists->GetTeam(0) && second == finalists->GetTeam(1)) ||
                (first == finalists->GetTeam(1) && second == finalists->GetTeam(0)));
    CLeagueTeamRecord champion{};
    CLeagueTeamInfoReader().ReadTeam(first, &champion);
    EXPECT_EQ(champion.playoffStatus, 10) << "the champion won the round-4 series";
    EXPECT_NE(Int(*aWinner, "2"), -1);
    EXPECT_NE(Int(*aWinner, "3"), -1);
}

} // namespace

namespace {

// The simulation's ends: a target already reached, the playoffs-only round
// step, a stop while a day is queued, the contract day of a short roster and
// the trade deadline, each from the season's first day.
TEST_F(SeasonCentral, SimulationsEndWhereThePageAndTheLeagueSay) {
    const std::uint16_t start = season->CurrentDay();
    // A target of today or earlier finishes at once: no day is queued.
    for (int back : {0, 5}) {
        ASSERT_EQ(Call("SimToDate", Date(std::uint16_t(start - back))), sys::S_OK);
        EXPECT_EQ(Fired(), Events{"SimCompleted"}) << back;
        EXPECT_EQ(JOBQUEUE_get()->count, 0) << back;
        EXPECT_FALSE(manager->Simulating());
    }
    // League events: "day done" without a simulation and an unknown number
    // do nothing; a stop event fires its page event.
    for (std::uint32_t id : {39u, 58u}) {
        APP_GetMessageQueue()->Post(id, true);
        EXPECT_TRUE(Fired().empty()) << id;
        EXPECT_EQ(JOBQUEUE_get()->count, 0) << id;
    }
    APP_GetMessageQueue()->Post(42, true);
    EXPECT_EQ(Fired(), Events{"TradeDeadline"});
    // A second manager in central leaves the events to the first; either
    // leaving empties the central manager.
    CZRVSchedManager* other = CZRVSchedManager::Create();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(sys::dispatch_call(other, "EnterCentral", sys::InvokeKind::Method), sys::S_OK);
    EXPECT_EQ(g_CentralManager, manager);
    ASSERT_EQ(sys::dispatch_call(other, "ExitCentral", sys::InvokeKind::Method), sys::S_OK);
    EXPECT_EQ(g_CentralManager, nullptr);
    other->Release();
    ASSERT_EQ(Call("EnterCentral"), sys::S_OK);
    EXPECT_EQ(g_CentralManager, manager);

    // A round simulation needs the playoffs.
    EXPECT_EQ(Call("SimRound"), sys::S_FALSE);
    EXPECT_FALSE(manager->Simulating());
    EXPECT_EQ(JOBQUEUE_get()->count, 0);

    // A stop lets the day on the job list finish and queues no other.
    ASSERT_EQ(Call("SimToDate", Date(std::uint16_t(start + 10))), sys::S_OK);
    int frames = 0;
    while (season->CurrentDay() == start && frames++ < 500)
        Frame();
    ASSERT_EQ(season->CurrentDay(), start + 1);
    const bool queued = JOBQUEUE_get()->count > 0;
    ASSERT_EQ(Call("SimStop"), sys::S_OK);
    Run();
    EXPECT_EQ(season->CurrentDay(), start + 1 + (queued ? 1 : 0));
    EXPECT_TRUE(Fired().empty()) << "no SimCompleted after a stop";
    // Continued, it runs to its target.
    ASSERT_EQ(Call("SimContinue"), sys::S_OK);
    Run();
    EXPECT_EQ(season->CurrentDay(), start + 10);
    EXPECT_EQ(Fired(), Events{"SimCompleted"});

    // The trade deadline stops a run on its day; the page continues it.
    const std::uint16_t now = season->CurrentDay();
    {
        CLeagueTaskCalendarWriter writer;
        ASSERT_TRUE(LEAGUE_ScheduleTask(now + 2, now + 2, 11));
    }
    EXPECT_EQ(Get("GetTradeDeadlineDateIndex"), now + 2);
    ASSERT_EQ(Call("SimToDate", Date(std::uint16_t(now + 6))), sys::S_OK);
    Run();
    EXPECT_EQ(Fired(), Events{"TradeDeadline"});
    EXPECT_EQ(season->CurrentDay(), now + 3) << "the deadline's day is played out";
    ASSERT_EQ(Call("SimContinue"), sys::S_OK);
    Run();
    EXPECT_EQ(season->CurrentDay(), now + 6);
    EXPECT_EQ(Fired(), Events{"SimCompleted"});

    // The contract day of a roster with 17 skaters under contract stops the
    // run before that day is played.
    const std::uint16_t today = season->CurrentDay();
    {
        CRoster roster(0);
        bool expired = false;
        for (int i = 0; i < roster.GetPlayerCount(); ++i) {
            const bool skater = roster.GetPosition(i) != 4;
            roster.SetContract(i, skater && !expired ? 0 : 2, 500);
            expired = expired || skater;
        }
        roster.Refresh();
        CLeagueTaskCalendarWriter writer;
        ASSERT_TRUE(LEAGUE_ScheduleTask(today + 2, today + 2, 20));
    }
    ASSERT_EQ(Call("SimToDate", Date(std::uint16_t(today + 5))), sys::S_OK);
    Run();
    EXPECT_EQ(Fired(), Events{"MustSignContracts"});
    EXPECT_EQ(season->CurrentDay(), today + 2);
    EXPECT_FALSE(manager->Simulating());
}

} // namespace

namespace {

std::string ShortName(std::int32_t player) {
    CLeaguePlayerRecord p{};
    EXPECT_TRUE(CLeaguePlayerInfoReader().ReadPlayer(player, &p));
    return std::string(1, p.firstName[0]) + ". " + p.lastName;
}

// The season's first day: the news page (the tip, today's games, no scores
// of a day before the season, the moves of the last ten days and the trades
// of the last five, each in its own element), the past award winners, the
// current team's game played on its own and the month's calendar.
TEST_F(SeasonCentral, TheFirstDayShowsNewsAwardsTheCurrentTeamsGameAndItsCalendar) {
    const std::uint16_t today = season->CurrentDay();
    // A day as numbers: month and day as people count them; none for -1.
    for (const std::int32_t day : {std::int32_t(today), -1}) {
        sys::Variant text;
        ASSERT_EQ(Call("GetNumericDateFromDateIndex", {sys::Variant::Int(day)}, &text), sys::S_OK);
        std::string expected = "--/--/--";
        if (day >= 0) {
            const std::vector<sys::Variant> ymd = Date(std::uint16_t(day));
            expected = std::to_string(ymd[1].value) + "/" + std::to_string(ymd[2].value) + "/" +
                       std::to_string(ymd[0].value);
        }
        EXPECT_EQ(narrow(text.text ? std::u16string(text.text) : std::u16string()), expected);
        sys::variant_clear(&text);
    }
    CRoster one(1);
    const std::int32_t p0 = one.GetPlayerIndex(0), p1 = one.GetPlayerIndex(1),
                       p2 = one.GetPlayerIndex(2);
    ASSERT_EQ(ShortName(p1), ShortName(p2)) << "the install's players share one name";
    CLeagueNews* news = season->News();
    while (news->Count() > 0)
        news->RemoveItem(0);
    auto item = [](std::uint8_t type, int daysBack, std::uint16_t today,
                   std::initializer_list<std::pair<int, int>> params) {
        CLeagueNewsItem n{};
        n.type = type;
        n.date = std::uint16_t(today - daysBack);
        for (const auto& [i, v] : params)
            n.params[i] = std::int16_t(v);
        return n;
    };
    // Moves: team, player, years; ten days back is shown, eleven is not.
    news->AddItem(item(3, 10, today, {{0, 2}, {2, p0}, {4, 3}}));
    news->AddItem(item(3, 11, today, {{0, 2}, {2, p1}, {4, 3}}));
    // A trade of today: team 1 gives p1 (its second part, of kind 0, is not
    // shown) for team 2's second-round pick; one six days back is not shown.
    news->AddItem(
        item(5, 0, today, {{0, 1}, {1, 2}, {2, p1}, {3, p2}, {5, 1}, {6, 0}, {8, 3}, {11, 3}}));
    news->AddItem(item(5, 6, today, {{0, 1}, {1, 2}, {2, p2}, {5, 1}}));
    news->AddItem(item(7, 0, today, {{0, 1}})); // a kind the page does not show

    PageObject page;
    page.SetInt("NumItems", -999);
    PageObject* items = Array(&page, "aItem", 4, {"Text", "nDate", "nTeamID", "Title", "nType"});
    ASSERT_EQ(CallWith("GetNews", {}, &page), sys::S_OK);
    EXPECT_EQ(Int(page, "NumItems"), 4) << "tip, today's games, one move, one trade";

    const PageObject& tip = *Element(items, 0);
    EXPECT_EQ(Int(tip, "nType"), 0);
    EXPECT_EQ(Int(tip, "nDate"), today);
    EXPECT_EQ(Int(tip, "nTeamID"), 0) << "the current team";
    EXPECT_EQ(narrow(tip.Text("Title")), "t2153");

    const PageObject& games = *Element(items, 1);
    EXPECT_EQ(narrow(games.Text("Title")), "TICKER_TODAYS_GAMES");
    EXPECT_EQ(Int(games, "nDate"), today);
    CLeagueGameReader reader;
    int y = 0, m = 0, d = 0;
    DATE_toymd(today, &y, &m, &d, nullptr);
    reader.ReadGamesOfDay(d, m);
    const std::string text = narrow(games.Text("Text"));
    for (std::int32_t i = 0; i < reader.Count(); ++i) {
        CLeagueGameRecord g{};
        reader.GetGame(i, &g);
        char line[256];
        TEXT_FormatNewsSentence(line, sizeof line, Abbreviation(g.home).c_str(),
                                Abbreviation(g.away).c_str(), -1, -1);
        EXPECT_NE(text.find(line), std::string::npos) << text;
        // A scores line of a game without a box score is empty, not stale.
        EXPECT_EQ(CZRVNewsListBuilder::GameLine(g, true), "");
    }

    const PageObject& move = *Element(items, 2);
    EXPECT_EQ(Int(move, "nType"), 2);
    EXPECT_EQ(Int(move, "nTeamID"), 2);
    EXPECT_EQ(narrow(move.Text("Title")), "t1321");
    EXPECT_NE(narrow(move.Text("Text")).find(ShortName(p0)), std::string::npos);

    const PageObject& trade = *Element(items, 3);
    EXPECT_EQ(Int(trade, "nType"), 1);
    EXPECT_EQ(Int(trade, "nTeamID"), 1);
    EXPECT_EQ(Int(trade, "nDate"), today);
    const std::string sentence = narrow(trade.Text("Text"));
    // One player (the part after the kind 0 is left out) for the pick.
    const std::string name = ShortName(p1);
    const std::size_t at = sentence.find(name);
    ASSERT_NE(at, std::string::npos) << sentence;
    EXPECT_EQ(sentence.find(name, at + 1), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("2004 2nd round pick"), std::string::npos) << sentence;

    // Past award winners: the ten seasons before this one; a player award
    // lists only seasons with a winner, an index past 12 is refused.
    PageObject awards;
    PageObject* past = Array(&awards, "aPastWinners", 10,
                             {"sSeason", "sTeamName", "nTeamID", "nHistory", "sName", "nPlayerID"});
    ASSERT_EQ(CallWith("GetTeamAwardInfo", {sys::Variant::Int(1)}, &awards), sys::S_OK);
    EXPECT_EQ(narrow(Element(past, 0)->Text("sSeason")),
              std::to_string(season->Year() - 10) + "/" + std::to_string(season->Year() - 9));
    EXPECT_EQ(narrow(Element(past, 9)->Text("sSeason")),
              std::to_string(season->Year() - 1) + "/" + std::to_string(season->Year()));
    EXPECT_EQ(Int(*Element(past, 9), "nHistory"), season->Year() - 1 <= 2002 ? 1 : 0);
    PageObject none;
    PageObject* empty = Array(&none, "aPastWinners", 10, {"sSeason"});
    ASSERT_EQ(CallWith("GetPlayerAwardInfo", {sys::Variant::Int(0)}, &none), sys::S_OK);
    EXPECT_TRUE(Element(empty, 0)->Text("sSeason").empty()) << "no winners stored";
    EXPECT_EQ(CallWith("GetPlayerAwardInfo", {sys::Variant::Int(13)}, &none), sys::S_FALSE);

    // The current team's game of today, simulated on its own: recorded,
    // announced and saved; the team then has no game left today.
    std::vector<CLeagueGameRecord> todays;
    for (std::int32_t i = 0; i < reader.Count(); ++i) {
        CLeagueGameRecord g{};
        reader.GetGame(i, &g);
        todays.push_back(g);
    }
    ASSERT_FALSE(todays.empty());
    const CLeagueGameRecord mine = todays.back();
    ASSERT_EQ(
        Call("CurrentTeam", {sys::Variant::Int(mine.away)}, nullptr, sys::InvokeKind::PropertyPut),
        sys::S_OK);
    EXPECT_EQ(Get("GetLastGameID"), mine.game);
    EXPECT_EQ(Get("IsValidNextGame"), 1);
    PageObject next;
    next.SetInt("HomeTeamID", -999);
    next.SetInt("AwayTeamID", -999);
    ASSERT_EQ(CallWith("GetNextGame", {}, &next), sys::S_OK);
    EXPECT_EQ(Int(next, "HomeTeamID"), mine.home);
    EXPECT_EQ(g_SelectedGameIndex, mine.game);
    Fired();
    ASSERT_EQ(Call("SimNextGame"), sys::S_OK);
    EXPECT_EQ(Fired(), (Events{"NextGameChanged", "LeagueStatsChanged"}));
    CLeagueBoxScore box{};
    EXPECT_TRUE(CLeagueGameStatReader().ReadGameStats(mine.game, &box));
    EXPECT_EQ(Get("IsValidNextGame"), 0);
    EXPECT_NE(Get("GetLastGameID"), mine.game);
    ASSERT_EQ(Call("SimNextGame"), sys::S_OK);
    EXPECT_TRUE(Fired().empty()) << "nothing left to play today";

    // The team's calendar of the month: today's played game with its score
    // and outcome on its day, a later one still to come; months outside the
    // season are refused.
    PageObject calendar;
    calendar.SetInt("nDay", 0);
    calendar.SetInt("nLength", -1);
    calendar.SetInt("nWeekdayOfFirstOfMonth", -999);
    calendar.SetInt("nDaysInMonth", -999);
    PageObject* days = Array(&calendar, "aCalendarEntry", 31,
                             {"nGameID", "bIsHomeGame", "nTeamID", "nOpponentTeamID", "nAwayScore",
                              "nHomeScore", "nOutcome"});
    const auto calendarOf = [&](int y, int month) {
        return CallWith(
            "GetCalendarEntries",
            {sys::Variant::Int(mine.away), sys::Variant::Int(y), sys::Variant::Int(month)},
            &calendar);
    };
    EXPECT_EQ(calendarOf(y, 9), sys::S_FALSE) << "before October";
    EXPECT_EQ(calendarOf(y + 1, 10), sys::S_FALSE) << "after September";
    ASSERT_EQ(calendarOf(y, m + 1), sys::S_OK);
    EXPECT_EQ(Int(calendar, "nDaysInMonth"), 31);
    const PageObject& entry = *Element(days, d);
    EXPECT_EQ(Int(entry, "nGameID"), mine.game);
    EXPECT_EQ(Int(entry, "bIsHomeGame"), 0);
    EXPECT_EQ(Int(entry, "nOpponentTeamID"), mine.home);
    EXPECT_EQ(Int(entry, "nHomeScore"), box.home.score);
    const std::int32_t outcome = box.away.score == box.home.score  ? 2
                                 : box.away.score > box.home.score ? 0
                                 : box.overtime                    ? 3
                                                                   : 1;
    EXPECT_EQ(Int(entry, "nOutcome"), outcome);
    int later = 0;
    for (int day = d + 1; day < 31; ++day)
        if (Int(*Element(days, day), "nGameID") != -999) {
            EXPECT_EQ(Int(*Element(days, day), "nOutcome"), 4) << day;
            EXPECT_EQ(Int(*Element(days, day), "nHomeScore"), -999) << "no score yet";
            ++later;
        }
    EXPECT_GT(later, 0);

    // The tip is drawn anew each time, never one of the seven left out.
    for (int n = 0; n < 40; ++n) {
        ASSERT_EQ(CallWith("GetNews", {}, &page), sys::S_OK);
        const std::string name = narrow(Element(items, 0)->Text("Text"));
        ASSERT_EQ(name.rfind("MCAL_TIP_", 0), 0u) << name;
        const int k = std::stoi(name.substr(9));
        EXPECT_TRUE(k >= 0 && k < 48 && k != 6 && k != 20 && k != 25 && k != 26 && k != 34 &&
                    k != 37 && k != 40)
            << k;
    }
}

} // namespace

namespace {

// The trade partners, proposals and roster counts: a proposal naming a team
// outside the league changes nothing; in a franchise a free agent signed
// through the pool joins the person's team and the grids show the move.
TEST_F(SeasonCentral, AFranchiseSignsAFreeAgentAndTheGridsShowIt) {
    sys::Variant partners;
    ASSERT_EQ(Call("GetTradePartnerTeamList", {sys::Variant::Int(0)}, &partners), sys::S_OK);
    const std::string seasonList = narrow(std::u16string(partners.text));
    sys::variant_clear(&partners);
    EXPECT_EQ(seasonList.rfind(",10000,t48"), seasonList.size() - 10) << "the pool comes last";
    EXPECT_NE(seasonList.rfind("1,", 0), std::string::npos) << "team 0 trades with the others";

    Call("ExitCentral");
    EXPECT_EQ(manager->Release(), 0u);
    manager = nullptr;
    ASSERT_TRUE(LEAGUE_GetHolder()->CloseLeague());
    ASSERT_NE(SEASONRUN_Create(LEAGUE_FRANCHISE, "Fr", 3, 0, 0), nullptr) << LEAGUE_LastError();
    season = LEAGUE_GetHolder()->GetSeason();
    manager = SCHEDMANAGER_CreateForKind(7);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(Call("EnterCentral"), sys::S_OK);
    EXPECT_EQ(Get("CurrentTeam"), 0);
    // The franchise's general manager: his office answers for the person's team.
    sys::Variant gm;
    ASSERT_EQ(Call("GMManagerInterface", {}, &gm, sys::InvokeKind::PropertyGet), sys::S_OK);
    ASSERT_NE(gm.object, nullptr);
    sys::Variant user;
    EXPECT_EQ(
        sys::dispatch_call(gm.object, "UserTeam", sys::InvokeKind::PropertyGet, nullptr, 0, &user),
        sys::S_OK);
    EXPECT_EQ(user.value, 0);
    sys::variant_clear(&gm);
    ASSERT_EQ(Call("GetTradePartnerTeamList", {sys::Variant::Int(0)}, &partners), sys::S_OK);
    EXPECT_EQ(narrow(std::u16string(partners.text)).find("10000"), std::string::npos)
        << "a franchise signs through its general manager, not the partner list";
    sys::variant_clear(&partners);

    const auto needed = [&] {
        PageObject page;
        for (const char* name : {"nNumSkaters", "nNumSkatersNeeded", "nMaxNumSkatersOnRoster",
                                 "nNumGoalies", "nNumGoaliesNeeded", "nMaxNumGoaliesOnRoster"})
            page.SetInt(name, -999);
        EXPECT_EQ(CallWith("GetPlayersNeeded", {sys::Variant::Int(0), sys::Variant::Int(0)}, &page),
                  sys::S_OK);
        return page;
    };
    const PageObject before = needed();
    EXPECT_EQ(Int(before, "nNumSkatersNeeded"), 18);
    EXPECT_EQ(Int(before, "nMaxNumSkatersOnRoster"), 37);
    EXPECT_EQ(Int(before, "nNumGoaliesNeeded"), 2);
    EXPECT_EQ(Int(before, "nMaxNumGoaliesOnRoster"), 3);
    CRoster roster(0);
    EXPECT_EQ(Int(before, "nNumSkaters") + Int(before, "nNumGoalies"), roster.GetPlayerCount());
    EXPECT_EQ(Int(before, "nNumGoalies"), 2);

    const auto propose = [&](int team, int agent) {
        testsupport::TradePage page;
        page.Team(0, team);
        page.Team(1, 10000);
        page.Player(1, 0, agent);
        sys::Variant code = sys::Variant::Int(-5);
        EXPECT_EQ(Call("ProposeTrade", {sys::Variant::Object(&page.root)}, &code), sys::S_OK);
        return code.value;
    };
    const auto inGrid = [&](int team, int player) {
        testsupport::RecordingGrid grid;
        EXPECT_EQ(
            CallWith("InitTradeRosterGrid", {sys::Variant::Int(0), sys::Variant::Int(0)}, &grid),
            sys::S_OK);
        EXPECT_EQ(CallWith("FillTradeRosterGrid",
                           {sys::Variant::Int(team), sys::Variant::Int(0), sys::Variant::Int(0)},
                           &grid),
                  sys::S_OK);
        for (const auto& row : grid.rows)
            if (row[0].hidden == "1" && row[1].hidden == std::to_string(player))
                return true;
        return false;
    };
    ASSERT_TRUE(inGrid(10000, 600));
    ASSERT_FALSE(inGrid(0, 600));
    // Bad ids change nothing: a team outside the league, a player not in the pool.
    EXPECT_EQ(propose(45, 600), 9);
    EXPECT_EQ(propose(0, 5), 9);
    EXPECT_TRUE(inGrid(10000, 600));
    EXPECT_FALSE(inGrid(0, 600));

    EXPECT_EQ(propose(0, 600), 0);
    EXPECT_TRUE(inGrid(0, 600)) << "signed";
    EXPECT_FALSE(inGrid(10000, 600)) << "out of the pool";
    const PageObject after = needed();
    EXPECT_EQ(Int(after, "nNumSkaters") + Int(after, "nNumGoalies"),
              Int(before, "nNumSkaters") + Int(before, "nNumGoalies") + 1);
}

} // namespace

namespace {

// The four variants by league kind: which are the program's own leagues,
// which hand out a general manager, and the tournament's and European
// leagues' own view lists.
TEST(SeasonCentralVariants, EachKindGetsItsVariant) {
    struct Case {
        std::int32_t kind, zrv;
        sys::HRESULT gm;
        const char* views; // the league-view list's ending; null: an empty list
    };
    const Case cases[] = {{3, 1, sys::S_FALSE, ""},      {13, 1, sys::S_FALSE, ""},
                          {5, 0, sys::S_FALSE, " B,"},   {16, 0, sys::S_FALSE, " B,"},
                          {7, 1, sys::S_OK, ""},         {8, 0, sys::S_FALSE, nullptr},
                          {22, 0, sys::S_FALSE, nullptr}};
    for (const Case& c : cases) {
        CZRVSchedManager* manager = SCHEDMANAGER_CreateForKind(c.kind);
        ASSERT_NE(manager, nullptr) << c.kind;
        sys::Variant v;
        ASSERT_EQ(
            sys::dispatch_call(manager, "IsZRV", sys::InvokeKind::PropertyGet, nullptr, 0, &v),
            sys::S_OK);
        EXPECT_EQ(v.value, c.zrv) << c.kind;
        EXPECT_EQ(sys::dispatch_call(manager, "GMManagerInterface", sys::InvokeKind::PropertyGet,
                                     nullptr, 0, &v),
                  c.gm)
            << c.kind;
        EXPECT_EQ(v.object != nullptr, c.gm == sys::S_OK) << c.kind;
        sys::variant_clear(&v);
        sys::Variant views;
        ASSERT_EQ(sys::dispatch_call(manager, "GetLeagueViewList", sys::InvokeKind::Method, nullptr,
                                     0, &views),
                  sys::S_OK);
        if (c.views == nullptr) {
            EXPECT_EQ(views.text, nullptr) << c.kind;
        } else if (*c.views != 0) {
            const std::string list = narrow(std::u16string(views.text));
            EXPECT_EQ(list.substr(list.size() - 3), c.views) << list;
        }
        sys::variant_clear(&views);
        EXPECT_EQ(manager->Release(), 0u);
    }
    for (std::int32_t kind : {0, 1, 2, 6, 23})
        EXPECT_EQ(SCHEDMANAGER_CreateForKind(kind), nullptr) << kind;
}

} // namespace

namespace {

// A joined online league of six teams, every one a person's: this machine
// plays only the teams it checked out, whatever the others' control flags.
class JoinedCentral : public CentralCalls {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        OpenSixTeamNetLeague(9);
        season = LEAGUE_GetHolder()->GetSeason();
        ASSERT_NE(season, nullptr);
        client = LEAGUE_GetHolder()->GetOnlineClientData();
        ASSERT_NE(client, nullptr);
        LeagueTeamList& teams = season->Teams();
        for (int i = 0; i < teams.count; ++i)
            teams.cpu[i] = 0;
        // Game 0, team 0 at home to team 1, is played on the first of October.
        std::uint16_t first = 0;
        DATE_fromymd(&first, season->Year(), 9, 0);
        ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_CURRENTDAY, first));
        season->LoadDates();
        manager = CZRVSchedManager::Create();
        ASSERT_NE(manager, nullptr);
        g_SelectedGameIndex = -1;
    }
    void TearDown() override {
        if (manager) {
            Call("ExitCentral");
            EXPECT_EQ(manager->Release(), 0u);
        }
        g_SelectedGameIndex = -1;
        LeagueTestDb::TearDown();
    }
    // The team ids of the manageable-team list.
    std::vector<int> Manageable() {
        sys::Variant list;
        Call("GetManageableTeamList", {}, &list);
        std::vector<int> ids;
        if (list.type == sys::Variant::String && list.text != nullptr) {
            const std::string text = narrow(std::u16string(list.text));
            for (std::size_t at = 0, n = 0; at <= text.size(); ++n) {
                const std::size_t comma = std::min(text.find(',', at), text.size());
                if (n % 2 == 0)
                    ids.push_back(std::stoi(text.substr(at, comma - at)));
                at = comma + 1;
            }
        }
        sys::variant_clear(&list);
        return ids;
    }

    CLeagueSeason* season = nullptr;
    CLeagueOnlineClientData* client = nullptr;
};

TEST_F(JoinedCentral, OnlyTheTeamsThisMachineCheckedOutAreItsOwn) {
    // Nothing checked out: no team and no game of this machine's.
    ASSERT_EQ(Call("EnterCentral"), sys::S_OK);
    EXPECT_EQ(Get("CurrentTeam"), -1);
    EXPECT_EQ(Get("HasUserGame"), 0);
    EXPECT_TRUE(Manageable().empty());
    EXPECT_EQ(Get("HumanControlled", {sys::Variant::Int(0)}), 0);

    // Team 1 checked out: central works for it, and its game of today is
    // this machine's to play.
    ASSERT_TRUE(client->SetPendingBit(1));
    ASSERT_EQ(Call("EnterCentral"), sys::S_OK);
    EXPECT_EQ(Get("CurrentTeam"), 1);
    EXPECT_EQ(Get("HasUserGame"), 1);
    EXPECT_EQ(Manageable(), std::vector<int>{1});
    EXPECT_EQ(Get("HumanControlled", {sys::Variant::Int(1)}), 1);
    EXPECT_EQ(Get("HumanControlled", {sys::Variant::Int(0)}), 0)
        << "a person's, on another machine";
    testsupport::PageObject next;
    next.SetInt("HomeTeamID", -999);
    next.SetInt("AwayTeamID", -999);
    ASSERT_EQ(Call("GetNextGame", {sys::Variant::Object(&next)}), sys::S_OK);
    EXPECT_EQ(next.props["HomeTeamID"].value, 0);
    EXPECT_EQ(next.props["AwayTeamID"].value, 1);
    EXPECT_EQ(g_SelectedGameIndex, 0);
    // Its opponent is played elsewhere: the game goes online; with both
    // teams here it is played on this machine alone.
    sys::Variant online;
    ASSERT_EQ(Call("IsOnlineNextGame", {}, &online), sys::S_OK);
    EXPECT_EQ(online.value, 1);
    ASSERT_TRUE(client->SetPendingBit(0));
    ASSERT_EQ(Call("IsOnlineNextGame", {}, &online), sys::S_OK);
    EXPECT_EQ(online.value, 0);
    EXPECT_EQ(Manageable(), (std::vector<int>{0, 1}));

    // A team this machine does not hold has no game to pick here.
    ASSERT_EQ(Call("CurrentTeam", {sys::Variant::Int(2)}, nullptr, sys::InvokeKind::PropertyPut),
              sys::S_OK);
    g_SelectedGameIndex = -1;
    next.SetInt("HomeTeamID", -999);
    ASSERT_EQ(Call("GetNextGame", {sys::Variant::Object(&next)}), sys::S_OK);
    EXPECT_EQ(next.props["HomeTeamID"].value, -999);
    EXPECT_EQ(g_SelectedGameIndex, -1);
}

} // namespace
