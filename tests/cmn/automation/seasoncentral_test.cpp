// Season central by member name, as the central page calls it, over a
// season of the install's 30 teams whose schedule lasts one month, that is simulated on the
// league's own day advance: each frame steps the job list and dispatches the application queue,
// whose "day done" event makes the next step. Page events reach the root object's event table of an
// open front end.
#include "cmn/automation/control.h"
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
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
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
#include "seasonrun/seasonrun.h"
#include "strtabwrite/string_table_writer.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/recording_grid.h"
#include "sys/browser_host.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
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

class SeasonCentral : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
        z.scheduleMonths = 1;
        z.scheduleGames = 28;
        Start(z);
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        JOBQUEUE_init();
        // The word table: text i reads "t<i>", the tickers' titles their names.
        std::vector<strtabwrite::StringEntry> texts;
        for (std::uint32_t i = 0; i < 2200; ++i)
            texts.push_back({i, "t" + std::to_string(i)});
        for (const char* name : {"TICKER_TODAYS_GAMES", "TICKER_YESTERDAYS_SCORES"})
            texts.push_back({FEHashUpper(name), name});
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
        pages.pagesLoad = false;
        sys::set_browser_host(&pages);
        FEHOST_SetControlMaker(CZRVControlObject::Create);
        ASSERT_TRUE(FEHOST_CreateHost());
        FEHOST_GetHost()->OpenFrontEnd(true);
        ASSERT_NE(pages.root(), nullptr);
        sys::Variant arg = sys::Variant::Object(&table);
        ASSERT_EQ(sys::dispatch_call(pages.root(), "SetLocalEventTable", sys::InvokeKind::Method,
                                     &arg, 1),
                  sys::S_OK);
        // The install's league of 30 teams, best-of-seven series; a person plays team 0.
        RAND_Seed(7); // the computer teams' moves and the quick simulation
        ASSERT_NE(SEASONRUN_Create(LEAGUE_SEASON, "Ice", 3, 0, 0), nullptr) << LEAGUE_LastError();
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
    CZRVSchedManager* manager = nullptr;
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
    ASSERT_EQ(Call("SimToDate", Date(std::uint16_t(final + 3))), sys::S_OK);
    EXPECT_EQ(Call("SimToDate", Date(std::uint16_t(final + 9))), sys::S_FALSE)
        << "one simulation at a time";
    Run();
    const Events fired = Fired();
    EXPECT_EQ(season->Phase(), 3) << LEAGUE_LastError();
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(Contains(fired, "SimCompleted"));
    EXPECT_GE(season->CurrentDay(), final + 3);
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
