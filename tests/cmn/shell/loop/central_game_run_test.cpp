// A person's league game played on the ice from season central, through the
// whole program: the central page picks the person's next game, the game
// page sets it up through the league's provider and the match plays it
// headless; when the front end comes back, the league has it as a played
// game and season central shows it so, all by member name on the objects
// the program hands the pages.
#include "cmn/automation/seasoncentral.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/shell/loop/headless.h"
#include "lib/platform/core/calendar.h"
#include "sys/browser_host.h"

#include "headless_tree.h"
#include "support/page_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The person's team: away in the season's first game, on its first day, and
// at home in the second, on the next day.
constexpr int kPerson = 1;

using sys::InvokeKind;
using sys::Variant;
using testsupport::PageObject;

// An object property of `from`, one reference held; null when none.
sys::IDispatch* objectOf(sys::IDispatch* from, const char* name) {
    Variant v;
    if (from == nullptr ||
        !sys::succeeded(sys::dispatch_call(from, name, InvokeKind::PropertyGet, nullptr, 0, &v)) ||
        v.type != Variant::Dispatch)
        return nullptr;
    return v.object;
}

std::int32_t intOf(sys::IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    Variant v;
    sys::dispatch_call(object, name, InvokeKind::Method, args.data(), int(args.size()), &v);
    return v.type == Variant::I4 ? v.value : -999;
}

// The scripted pages with season central's page around their league game.
// On the first menu the central page quick-simulates the person's game of
// today, simulates up to the day of the person's next game and picks it;
// only then does the game page take the script's league game. On the menu
// that comes back, once the game has been reported, it reads central again.
class CentralPages final : public sys::ScriptedBrowserHost {
public:
    using ScriptedBrowserHost::ScriptedBrowserHost;
    ~CentralPages() override { leave(); }

    bool Holding() const override { return step_ < kPicked; }
    void Pump() override {
        ScriptedBrowserHost::Pump();
        const Browser* main = Find("MainBrowser");
        if (main == nullptr || !main->visible || !main->reported || root() == nullptr)
            return;
        switch (step_) {
        case kStart: {
            if (!enter())
                return;
            step_ = kSimulating;
            // A computer team's offer stops a simulation: turned down, it goes on.
            events.handlers["TradeOffer"] = [this] {
                Variant team = Variant::Int(0);
                sys::dispatch_call(central_, "RejectTradePending", InvokeKind::Method, &team, 1);
                sys::dispatch_call(central_, "SimContinue", InvokeKind::Method);
            };
            events.handlers["SimCompleted"] = [this] { step_ = kSimulated; };
            Variant table = Variant::Object(&events);
            sys::dispatch_call(root(), "SetLocalEventTable", InvokeKind::Method, &table, 1);
            sys::dispatch_call(central_, "SimNextGame", InvokeKind::Method);
            simulated = intOf(central_, "GetLastGameID");
            simulatedValid = intOf(central_, "IsValidNextGame");
            // The day of the person's next game, as the calendar shows it.
            CLeagueGameRecord g{};
            const CLeagueSeason* season = LEAGUE_GetHolder()->GetSeason();
            if (simulated < 0 || season == nullptr || !CLeagueGameReader().ReadGame(simulated, &g))
                return;
            std::uint16_t day = 0;
            DATE_fromymd(&day, g.month < 8 ? season->Year() + 1 : season->Year(), g.month, g.day);
            Variant target = Variant::Int(day);
            sys::dispatch_call(central_, "SimToDateIndex", InvokeKind::Method, &target, 1);
            return;
        }
        case kSimulating:
            // A simulation that never ends fails the test rather than hang it.
            if (++waited_ > kMostPumps) {
                late = true;
                leave();
                step_ = kPicked;
            }
            return;
        case kSimulated: {
            next.SetInt("HomeTeamID", -1);
            next.SetInt("AwayTeamID", -1);
            Variant page = Variant::Object(&next);
            sys::dispatch_call(central_, "GetNextGame", InvokeKind::Method, &page, 1);
            picked = g_SelectedGameIndex;
            validBefore = intOf(central_, "IsValidNextGame");
            leave();
            step_ = kPicked;
            return;
        }
        case kPicked:
            if (log.empty() || log.back() != "page Quit" || !enter())
                return;
            step_ = kRead;
            validAfter = intOf(central_, "IsValidNextGame");
            nextAfter = intOf(central_, "GetLastGameID");
            for (int side = 0; side < 2; ++side) {
                for (const char* name : {"nTeamID", "nNumPlayers", "nNumGoalies"})
                    sides[side].SetInt(name, -1);
                for (int i = 0; i < 5; ++i)
                    goals[side].SetInt(std::to_string(i), -1);
                sides[side].SetObject("aGoals", &goals[side]);
            }
            {
                std::vector<Variant> args = {Variant::Int(picked), Variant::Object(&sides[0]),
                                             Variant::Object(&sides[1])};
                boxScore = sys::dispatch_call(central_, "GetGameBoxScore", InvokeKind::Method,
                                              args.data(), 3);
            }
            if (const CLeagueSeason* season = LEAGUE_GetHolder()->GetSeason()) {
                CLeagueStandings s{};
                s.Clear();
                CLeagueStandingsReader().ReadStandings(kPerson, season->Year(), 0, &s);
                personGames = s.W + s.L + s.T + s.OTW + s.OTL;
            }
            leave();
            return;
        default:
            return;
        }
    }

    PageObject events, next, sides[2], goals[2];
    std::int32_t simulated = -1, simulatedValid = -1, picked = -1, validBefore = -1,
                 validAfter = -1, nextAfter = -1, personGames = -1;
    sys::HRESULT boxScore = sys::E_FAIL;
    bool late = false; // the simulation never completed

private:
    static constexpr int kMostPumps = 2000;
    enum Step { kStart, kSimulating, kSimulated, kPicked, kRead };

    // The season league's manager, in central as the central page has it.
    bool enter() {
        sys::IDispatch* server = objectOf(root(), "LeagueServerInterface");
        sys::Bstr name = sys::bstr_alloc(u"Ice", 3);
        Variant args[2] = {Variant::Int(3), Variant::Text(name)};
        sys::IDispatch* league = nullptr;
        if (server != nullptr && sys::succeeded(sys::dispatch_call(server, "LoadLeagueInternal",
                                                                   InvokeKind::Method, args, 2)))
            league = objectOf(server, "LeagueDispatch");
        sys::bstr_free(name);
        central_ = objectOf(league, "ManagerInterface");
        if (league)
            league->Release();
        if (server)
            server->Release();
        if (central_ != nullptr)
            sys::dispatch_call(central_, "EnterCentral", InvokeKind::Method);
        return central_ != nullptr;
    }
    void leave() {
        if (central_ == nullptr)
            return;
        sys::dispatch_call(central_, "ExitCentral", InvokeKind::Method);
        central_->Release();
        central_ = nullptr;
    }

    Step step_ = kStart;
    int waited_ = 0;
    sys::IDispatch* central_ = nullptr;
};

struct Teams final : HeadlessObserver {
    void MatchStarted() override {
        home = g_GameData.teamIndex[0];
        away = g_GameData.teamIndex[1];
    }
    int home = -1, away = -1;
};

class CentralGameRun : public HeadlessTreeTest {};

TEST_F(CentralGameRun, ThePersonsNextGamePlayedOnTheIceIsAPlayedGameInCentral) {
    // Appended piece by piece: gcc's -O2 bounds check misreads a chain of
    // temporaries here (-Warray-bounds).
    std::string create = HOCKEY_SEASONRUN;
    for (const std::string& word : {Tree().string(), user / "data", std::string("create 3 Ice 0"),
                                    std::to_string(kPerson), std::string(">/dev/null 2>&1")})
        create.append(" ").append(word);
    ASSERT_EQ(std::system(create.c_str()), 0);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("HOCKEY_GFX", "null", 1);
    setenv("HOCKEY_AUDIO", "null", 1);
    setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
    std::vector<sys::BrowserRequest> script;
    ASSERT_TRUE(sys::ScriptedBrowserHost::Parse("league:3:Ice:200 quit", &script));
    CentralPages pages(std::move(script));
    HeadlessRun run;
    run.seed = 3;
    run.unpaced = true;
    Teams teams;
    SHELL_SetHeadlessObserver(&teams);
    std::filesystem::current_path(Tree());
    const HeadlessResult& played = SHELL_RunHeadlessPages(run, &pages);
    SHELL_SetHeadlessObserver(nullptr);

    // Today's game of the person's team, the season's first, was
    // quick-simulated; the page then simulated up to the day of its next
    // game, which the match played.
    ASSERT_FALSE(pages.late) << "the simulation to the next game's day never completed";
    EXPECT_EQ(pages.simulatedValid, 0);
    ASSERT_GT(pages.simulated, 0);
    EXPECT_EQ(pages.picked, pages.simulated);
    EXPECT_EQ(pages.validBefore, 1);
    EXPECT_EQ(teams.home, pages.next.props["HomeTeamID"].value) << "the game central picked";
    EXPECT_EQ(teams.away, pages.next.props["AwayTeamID"].value);
    EXPECT_TRUE(teams.home == kPerson || teams.away == kPerson);
    EXPECT_FALSE(pages.unrecorded);
    // Played: no game of today left for the person, the next one later, and
    // the box score is the match's, with its players' lines.
    EXPECT_EQ(pages.validAfter, 0);
    EXPECT_NE(pages.nextAfter, pages.picked);
    ASSERT_EQ(pages.boxScore, sys::S_OK);
    EXPECT_EQ(pages.sides[0].props["nTeamID"].value, teams.home);
    EXPECT_EQ(pages.goals[0].props["4"].value, played.goals[0]);
    EXPECT_EQ(pages.goals[1].props["4"].value, played.goals[1]);
    EXPECT_EQ(pages.sides[0].props["nNumPlayers"].value, 18);
    EXPECT_EQ(pages.sides[1].props["nNumPlayers"].value, 18);
    EXPECT_EQ(pages.personGames, 2) << "the standings count both games";
}

} // namespace
