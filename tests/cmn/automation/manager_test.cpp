// The manager's report of a played league game, called by member name as the
// page does when the match returns: a finished game is recorded and the
// league saved; a game without a result, or a league that cannot be written,
// answers failure and leaves the saved league as it was.
#include "cmn/automation/leagueserver.h"
#include "cmn/automation/managerbase.h"
#include "cmn/automation/provider.h"
#include "cmn/automation/schedmanager.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/league/quicksim.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/online/gamesetup.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "support/league_testdb.h"
#include "support/page_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// A match's end-of-game report; the score itself stays in the executor's
// block, where the match counts it.
class Played final : public IExecutorMatchResult {
public:
    std::int32_t GetEndReason() const override { return 0; }
    std::int32_t GetResultFlag(int) const override { return 0; }
    std::int32_t GetStatistic(int, int) const override { return 0; }
    std::int32_t GetPeriodIndex() const override { return 0; }
};

class ManagerReport : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
        z.teams = 4;
        Start(z);
        LINEBUILDER_InstallLeaguePreparer();
        manager = CZRVExhManager::Create();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        if (manager)
            manager->Release();
        GAMEEXEC_ResetManager();
        FILELOC_setuserroot(user.path().c_str());
        LEAGUE_SetLinePreparer(nullptr);
        LeagueTestDb::TearDown();
    }
    // The league "Ice" of four teams, saved and closed; a person plays the
    // team `person` (none: -1). Its first day holds game 0, team 0 at home
    // to team 1.
    void CreateLeague(int person) {
        NewSeason(4, 1, person);
        ASSERT_NE(LEAGUE_GetHolder()->GetSeason(), nullptr);
        ASSERT_TRUE(LEAGUE_GetHolder()->CloseLeague());
    }
    // Loads the league and sets its first game up in a front-end match
    // executor, as the season's provider does.
    void SetUpFirstGame() {
        ASSERT_TRUE(LEAGUE_GetHolder()->LoadLeague(LEAGUE_SEASON, "Ice")) << LEAGUE_LastError();
        GAMEDATA_Reset(&g_GameData);
        CGameExecutor* executor = GAMEEXEC_GetManager()->CreateExecutor(2);
        ASSERT_NE(executor, nullptr);
        ASSERT_TRUE(LEAGUE_GetHolder()->GetSeason()->SetUpGame(executor, 0));
        ASSERT_TRUE(LEAGUE_GetHolder()->GetSeason()->SetUpTeamsAndArena(executor, false));
    }
    // The match ends 3-1 and hands its report over.
    void Finish() {
        LE_store16(g_GameData.teamStats[0] + QSTAT_GOALSFOR, 3);
        LE_store16(g_GameData.teamStats[1] + QSTAT_GOALSFOR, 1);
        GAMEEXEC_GetManager()->GetActiveExecutor()->SetMatchResult(&played);
    }
    sys::HRESULT Report() {
        return sys::dispatch_call(manager, "ReportGame", sys::InvokeKind::Method);
    }
    // The first game's box score as the saved league holds it; false when
    // the game is not recorded there.
    bool SavedBoxScore(CLeagueBoxScore* box) {
        LEAGUE_GetHolder()->CloseLeague();
        EXPECT_TRUE(LEAGUE_GetHolder()->LoadLeague(LEAGUE_SEASON, "Ice")) << LEAGUE_LastError();
        const bool recorded = CLeagueGameStatReader().ReadGameStats(0, box);
        LEAGUE_GetHolder()->CloseLeague();
        return recorded;
    }

    CZRVExhManager* manager = nullptr;
    Played played;
};

TEST_F(ManagerReport, AGameWithoutAResultIsNotRecorded) {
    CreateLeague(-1);
    SetUpFirstGame();
    EXPECT_EQ(Report(), sys::S_FALSE);
    EXPECT_EQ(GAMEEXEC_GetManager()->GetActiveExecutor(), nullptr) << "the executor goes anyway";
    CLeagueBoxScore box{};
    EXPECT_FALSE(SavedBoxScore(&box));
}

// The league's folder runs through a regular file: the save fails with the
// system's reason, the page hears of it and the saved league is unchanged;
// once the folder is there again the same report is recorded.
TEST_F(ManagerReport, ALeagueThatCannotBeSavedAnswersFailureAndKeepsItsSavedState) {
    const std::string blocked = user.path() + "/blocked";
    std::ofstream(blocked) << "a file, not a folder";
    CreateLeague(-1);
    SetUpFirstGame();
    Finish();
    FILELOC_setuserroot(blocked.c_str());
    EXPECT_EQ(Report(), sys::S_FALSE);
    EXPECT_NE(std::string(LEAGUE_LastError()).find("Not a directory"), std::string::npos)
        << LEAGUE_LastError();
    FILELOC_setuserroot(user.path().c_str());
    CLeagueBoxScore box{};
    EXPECT_FALSE(SavedBoxScore(&box));

    SetUpFirstGame();
    Finish();
    EXPECT_EQ(Report(), sys::S_OK) << LEAGUE_LastError();
    ASSERT_TRUE(SavedBoxScore(&box));
    EXPECT_EQ(box.home.score, 3);
    EXPECT_EQ(box.away.score, 1);
}

} // namespace

namespace {

// The season's provider, by member name as the season page calls it: today's
// game of a person, set up in a new front-end match executor with the sides
// this machine plays.
TEST_F(ManagerReport, TheSeasonProviderSetsUpTodaysGameOfAPerson) {
    struct Case {
        int person;
        sys::HRESULT entered;
        std::uint8_t here[2];
    };
    for (const Case c :
         {Case{-1, sys::S_FALSE, {0, 0}}, Case{0, sys::S_OK, {1, 0}}, Case{1, sys::S_OK, {0, 1}}}) {
        CreateLeague(c.person);
        ASSERT_TRUE(LEAGUE_GetHolder()->LoadLeague(LEAGUE_SEASON, "Ice")) << LEAGUE_LastError();
        CZRVSchedProvider* provider = CZRVSchedProvider::Create();
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(sys::dispatch_call(provider, "EnterSetup", sys::InvokeKind::Method), c.entered)
            << c.person;
        EXPECT_NE(GAMEEXEC_GetManager()->GetActiveExecutor(), nullptr) << c.person;
        EXPECT_EQ(g_GameData.playedHere[0], c.here[0]) << c.person;
        EXPECT_EQ(g_GameData.playedHere[1], c.here[1]) << c.person;
        if (c.entered == sys::S_OK) {
            EXPECT_EQ(g_GameData.teamIndex[0], 0);
            EXPECT_EQ(g_GameData.teamIndex[1], 1);
        }
        sys::Variant online;
        sys::dispatch_call(provider, "IsOnlineSetup", sys::InvokeKind::PropertyGet, nullptr, 0,
                           &online);
        EXPECT_EQ(online.value, 0) << "no session";
        sys::Variant purge = sys::Variant::Int(0);
        EXPECT_EQ(sys::dispatch_call(provider, "ExitSetup", sys::InvokeKind::Method, &purge, 1),
                  sys::S_OK);
        EXPECT_EQ(COnlineGameSetup::Get(), nullptr);
        provider->Release();
        GAMEEXEC_GetManager()->ReleaseExecutor();
        LEAGUE_GetHolder()->CloseLeague();
    }
}

// A person's game of the season from set-up to record: the provider sets it
// up, its game data readies it, the match ends and the manager records it.
TEST_F(ManagerReport, ASeasonGameSetUpThroughTheProviderIsRecorded) {
    CreateLeague(0);
    ASSERT_TRUE(LEAGUE_GetHolder()->LoadLeague(LEAGUE_SEASON, "Ice")) << LEAGUE_LastError();
    CZRVSchedProvider* provider = CZRVSchedProvider::Create();
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(sys::dispatch_call(provider, "EnterSetup", sys::InvokeKind::Method), sys::S_OK);
    sys::Variant data;
    ASSERT_EQ(sys::dispatch_call(provider, "GameDataInterface", sys::InvokeKind::PropertyGet,
                                 nullptr, 0, &data),
              sys::S_OK);
    sys::Variant team;
    EXPECT_EQ(sys::dispatch_call(data.object, "HomeTeam", sys::InvokeKind::PropertyGet, nullptr, 0,
                                 &team),
              sys::S_OK);
    EXPECT_EQ(team.value, 0);
    EXPECT_EQ(sys::dispatch_call(data.object, "ReadyGame", sys::InvokeKind::Method), sys::S_OK);
    sys::Variant purge = sys::Variant::Int(0);
    ASSERT_EQ(sys::dispatch_call(provider, "ExitSetup", sys::InvokeKind::Method, &purge, 1),
              sys::S_OK);
    sys::variant_clear(&data);
    provider->Release();
    Finish();
    EXPECT_EQ(Report(), sys::S_OK) << LEAGUE_LastError();
    CLeagueBoxScore box{};
    ASSERT_TRUE(SavedBoxScore(&box));
    EXPECT_EQ(box.game, 0);
    EXPECT_EQ(box.home.score, 3);
    EXPECT_EQ(box.away.score, 1);
}

} // namespace

namespace {

// The members every manager answers alike, by name through a manager over a
// season's teams.
class ManagerMembers : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
        z.teams = 4;
        Start(z);
        // The strategies of a season's teams, as the league keeps them.
        NewSeason(4, 0);
        ASSERT_NE(LEAGUE_GetHolder()->GetSeason(), nullptr);
        manager = CZRVExhManager::Create();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        if (manager)
            manager->Release();
        LeagueTestDb::TearDown();
    }
    sys::HRESULT call(const char* name, std::vector<sys::Variant> args, sys::Variant* result,
                      sys::InvokeKind kind = sys::InvokeKind::PropertyGet) {
        return sys::dispatch_call(manager, name, kind, args.data(), int(args.size()), result);
    }
    // The values of a list's items, in order.
    std::vector<int> values(const char* name, std::vector<sys::Variant> args = {}) {
        sys::Variant list;
        EXPECT_EQ(call(name, std::move(args), &list, sys::InvokeKind::Method), sys::S_OK) << name;
        const std::u16string text =
            list.text ? std::u16string(list.text, sys::bstr_length(list.text)) : u"";
        sys::variant_clear(&list);
        std::vector<int> out;
        std::size_t at = 0;
        for (bool value = true; at < text.size(); value = !value) {
            const std::size_t end = std::min(text.find(u',', at), text.size());
            if (value)
                out.push_back(std::stoi(std::string(text.begin() + at, text.begin() + end)));
            at = end + 1;
        }
        return out;
    }
    std::int32_t strategy(const char* name, std::vector<sys::Variant> args) {
        sys::Variant v;
        EXPECT_EQ(call(name, std::move(args), &v), sys::S_OK) << name;
        return v.value;
    }
    CZRVExhManager* manager = nullptr;
};

TEST_F(ManagerMembers, OptionListsGiveTheirValuesInOrder) {
    using V = std::vector<int>;
    EXPECT_EQ(values("GetPPStrategyList"), (V{0, 2, 1}));
    EXPECT_EQ(values("GetDefensiveForecheckList"), (V{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(values("GetRinkTypeList"), values("GetRefTypeList"));
    EXPECT_EQ(values("GetConfDivList", {sys::Variant::Int(2)}).size(), 6u);
    EXPECT_TRUE(values("GetConfDivList", {sys::Variant::Int(3)}).empty());
    // The goalies' rating columns for filter 3, the skaters' for any other;
    // each ends with the line-icons column.
    EXPECT_EQ(values("GetAttributeList", {sys::Variant::Int(3)}).size(), 16u);
    EXPECT_EQ(values("GetAttributeList", {sys::Variant::Int(0)}).size(), 20u);
    EXPECT_TRUE(values("GetPlayoffFormatList").empty());
}

// A team's strategy bytes: each member its own byte, a line's offensive
// strategy its line's; puts keep the low byte; a bad line or an unknown
// team answers an error and changes nothing.
TEST_F(ManagerMembers, StrategiesAreTheTeamsOwnBytes) {
    const auto put = [&](const char* name, std::vector<sys::Variant> args) {
        return call(name, std::move(args), nullptr, sys::InvokeKind::PropertyPut);
    };
    const sys::Variant team = sys::Variant::Int(1);
    const std::int32_t line1 = strategy("OffensiveStrategy", {team, sys::Variant::Int(1)});
    const std::int32_t forecheck = strategy("DefensiveForecheck", {team});
    ASSERT_EQ(put("OffensiveStrategy", {team, sys::Variant::Int(2), sys::Variant::Int(2)}),
              sys::S_OK);
    ASSERT_EQ(put("PPStrategy", {team, sys::Variant::Int(256 + 1)}), sys::S_OK);
    EXPECT_EQ(strategy("OffensiveStrategy", {team, sys::Variant::Int(2)}), 2);
    EXPECT_EQ(strategy("OffensiveStrategy", {team, sys::Variant::Int(1)}), line1);
    EXPECT_EQ(strategy("PPStrategy", {team}), 1);
    EXPECT_EQ(strategy("DefensiveForecheck", {team}), forecheck);
    // In the league's own record: line 2 is byte 1, the power play byte 5.
    CLeagueTeamRecord record{};
    ASSERT_EQ(CLeagueTeamInfoReader().ReadTeam(1, &record), 0u);
    EXPECT_EQ(record.strategies[1], 2);
    EXPECT_EQ(record.strategies[5], 1);
    EXPECT_EQ(put("OffensiveStrategy", {team, sys::Variant::Int(5), sys::Variant::Int(1)}),
              sys::E_INVALIDARG);
    EXPECT_EQ(put("PKStrategy", {sys::Variant::Int(999), sys::Variant::Int(1)}), sys::E_INVALIDARG);
    EXPECT_EQ(put("CurrentTeam", {sys::Variant::Int(1)}), sys::E_NOTIMPL);
}

} // namespace

namespace {

// A team's lines as the edit-lines page changes them, by slot (type, number,
// position); the roster read back shows each change, refusals change nothing.
TEST_F(ManagerMembers, LineSlotsChangeSwapAndRefuseAsThePageAsks) {
    using V = sys::Variant;
    const V team = V::Int(1);
    ASSERT_EQ(call("BestLines", {team}, nullptr, sys::InvokeKind::Method), sys::S_OK);
    V code;
    ASSERT_EQ(call("CheckLinesAreValid", {team}, &code, sys::InvokeKind::Method), sys::S_OK);
    EXPECT_EQ(code.value, 6) << "the best lines are valid";
    const auto entry = [&](int type, int number, int position) {
        V v;
        EXPECT_EQ(call("LineEntry", {team, V::Int(type), V::Int(number), V::Int(position)}, &v),
                  sys::S_OK);
        return v.value;
    };
    // Goalies: the number orders them, the position is 1.
    EXPECT_EQ(entry(9, 2, 1), CRoster(1).GetLinePlayer(16, 1));
    EXPECT_EQ(entry(1, 4, 3), CRoster(1).GetLinePlayer(3, 2));
    // Two slots of one line always swap.
    const int left = entry(1, 1, 1), centre = entry(1, 1, 2);
    ASSERT_GE(left, 0);
    ASSERT_GE(centre, 0);
    ASSERT_EQ(call("SwapLineEntry",
                   {team, V::Int(1), V::Int(1), V::Int(1), V::Int(1), V::Int(1), V::Int(2)},
                   nullptr, sys::InvokeKind::Method),
              sys::S_OK);
    EXPECT_EQ(entry(1, 1, 1), centre);
    EXPECT_EQ(entry(1, 1, 2), left);
    // A player already on the line is refused with a text; the line stays.
    V error;
    ASSERT_EQ(call("ChangeLineEntry", {team, V::Int(1), V::Int(1), V::Int(3), V::Int(left)}, &error,
                   sys::InvokeKind::Method),
              sys::S_OK);
    EXPECT_EQ(error.type, V::String);
    sys::variant_clear(&error);
    EXPECT_EQ(entry(1, 1, 2), left);
    // Cleared, the slot is empty; filled again, it holds the player.
    const int right = entry(1, 1, 3);
    ASSERT_EQ(call("ClearLineEntry", {team, V::Int(1), V::Int(1), V::Int(3)}, nullptr,
                   sys::InvokeKind::Method),
              sys::S_OK);
    EXPECT_EQ(entry(1, 1, 3), -1);
    ASSERT_EQ(call("ChangeLineEntry", {team, V::Int(1), V::Int(1), V::Int(3), V::Int(right)},
                   &error, sys::InvokeKind::Method),
              sys::S_OK);
    EXPECT_EQ(error.type, V::Empty) << "done: no error text";
    EXPECT_EQ(entry(1, 1, 3), right);

    // Slots the lines do not have and players the roster does not hold.
    struct Bad {
        const char* member;
        std::vector<int> args;
    };
    const Bad bad[] = {
        {"LineEntry", {1, 0, 1, 1}},
        {"LineEntry", {1, 11, 1, 1}},
        {"LineEntry", {1, 1, 5, 1}},
        {"LineEntry", {1, 2, 1, 3}},
        {"LineEntry", {1, 9, 1, 2}},
        {"LineEntry", {1, 7, 1, 2}},
        {"ChangeLineEntry", {1, 1, 1, 1, 40}},
        {"ChangeLineEntry", {1, 1, 1, 1, -1}},
        {"EditLinesSetJerseyNumber", {1, 0, 99}},
        {"EditLinesSetDressed", {1, 40, 1}},
    };
    const std::string before = std::to_string(entry(1, 1, 1)) + std::to_string(entry(9, 1, 1));
    for (const Bad& b : bad) {
        std::vector<V> args;
        for (int a : b.args)
            args.push_back(V::Int(a));
        V out;
        EXPECT_EQ(call(b.member, args, &out, sys::InvokeKind::Method), sys::E_INVALIDARG)
            << b.member << " " << b.args[1] << " " << b.args[2] << " " << b.args.back();
        sys::variant_clear(&out);
    }
    EXPECT_EQ(std::to_string(entry(1, 1, 1)) + std::to_string(entry(9, 1, 1)), before);
}

} // namespace

namespace {

// Captains: one captain; a new alternate takes the place of the first of two.
// Jerseys: every free number and the player's own, never 99.
TEST_F(ManagerMembers, CaptaincyAndJerseyChoicesFollowTheTeam) {
    using V = sys::Variant;
    const auto set = [&](int player, int captaincy) {
        return call("EditLinesSetCaptaincy", {V::Int(1), V::Int(player), V::Int(captaincy)},
                    nullptr, sys::InvokeKind::Method);
    };
    ASSERT_GE(CRoster(1).GetPlayerCount(), 5);
    for (int p = 0; p < 5; ++p)
        ASSERT_EQ(set(p, 0), sys::S_OK);
    struct Step {
        int player, captaincy;
        std::vector<int> captains, alternates;
    };
    const Step steps[] = {
        {0, 2, {0}, {}},     {1, 2, {1}, {}},    {2, 1, {1}, {2}}, {3, 1, {1}, {2, 3}},
        {4, 1, {1}, {3, 4}}, {1, 1, {}, {1, 4}}, {4, 0, {}, {1}},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(set(step.player, step.captaincy), sys::S_OK);
        CRoster roster(1);
        std::vector<int> captains, alternates;
        for (int p = 0; p < roster.GetPlayerCount(); ++p) {
            if (roster.IsCaptain(p))
                captains.push_back(p);
            if (roster.IsAlternateCaptain(p))
                alternates.push_back(p);
        }
        EXPECT_EQ(captains, step.captains) << step.player << " " << step.captaincy;
        EXPECT_EQ(alternates, step.alternates) << step.player << " " << step.captaincy;
    }
    EXPECT_EQ(set(0, 3), sys::E_INVALIDARG);

    CRoster roster(1);
    const int own = roster.GetJerseyNumber(0), other = roster.GetJerseyNumber(1);
    const std::vector<int> offered = values("GetAvailableJerseyNumberList", {V::Int(1), V::Int(0)});
    EXPECT_NE(std::find(offered.begin(), offered.end(), own), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), other), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), 99), offered.end());
}

} // namespace

namespace {

TEST_F(ManagerMembers, TeamTextsComeFromTheLeaguesTeamAndAnUnknownTeamHasNone) {
    using V = sys::Variant;
    CLeagueTeamRecord record{};
    CLeagueTeamInfoReader().ReadTeam(2, &record);
    ASSERT_NE(record.fullName[0], 0);
    const auto text = [&](const char* member, int team, sys::HRESULT expected) {
        V v;
        EXPECT_EQ(call(member, {V::Int(team)}, &v, sys::InvokeKind::Method), expected)
            << member << " " << team;
        const std::u16string t = v.type == V::String && v.text
                                     ? std::u16string(v.text, sys::bstr_length(v.text))
                                     : u"(none)";
        sys::variant_clear(&v);
        return std::string(t.begin(), t.end());
    };
    EXPECT_EQ(text("GetTeamFullName", 2, sys::S_OK), record.fullName);
    EXPECT_FALSE(text("GetTeamShortName", 2, sys::S_OK).empty());
    EXPECT_FALSE(text("GetTeamAbbreviation", 2, sys::S_OK).empty());
    for (const char* member : {"GetTeamFullName", "GetTeamAbbreviation", "GetTeamOverall"})
        EXPECT_EQ(text(member, 200, sys::S_FALSE), "(none)") << member;
}

} // namespace

namespace {

// The elite team's manager: the page's team goes into its team area (the
// full name cut to its field, a city outside the table refused) and never
// becomes valid; the team members of the other kinds change nothing.
TEST_F(ManagerMembers, TheEliteTeamIsAssembledButNeverValid) {
    using V = sys::Variant;
    CZRVEliteTeamManager* elite = CZRVEliteTeamManager::Create();
    ASSERT_NE(elite, nullptr);
    const auto get = [&](const char* member) {
        V v;
        sys::dispatch_call(elite, member, sys::InvokeKind::Method, nullptr, 0, &v);
        return v;
    };
    testsupport::PageObject page;
    page.SetInt("TeamCityID", 200);
    page.SetText("TeamFullName", u"The Northern Lights of the Far North");
    V arg = V::Object(&page), success = V::Int(1);
    ASSERT_EQ(sys::dispatch_call(elite, "SetEliteTeam", sys::InvokeKind::Method, &arg, 1, &success),
              sys::S_OK);
    EXPECT_EQ(success.value, 0);
    EXPECT_EQ(std::string(elite->Block().text0), "The Northern Lights of the ");
    EXPECT_EQ(elite->Block().text1[0], 0) << "no city 200";
    EXPECT_EQ(elite->Block().teamWord & 0x07FFFFFFu, (1u << 1) | (1u << 13) | (1u << 16));
    EXPECT_EQ(get("IsEliteTeamValid").value, 0);
    V error = get("GetEliteTeamError");
    ASSERT_EQ(error.type, V::String);
    EXPECT_EQ(std::u16string(error.text, sys::bstr_length(error.text)), u"Away Jersey Format");
    sys::variant_clear(&error);
    EXPECT_EQ(sys::dispatch_call(elite, "GetEliteTeam", sys::InvokeKind::Method, &arg, 1),
              sys::S_FALSE);
    EXPECT_EQ(get("IsElite").value, 1);

    // The season's team 1 stays as it is.
    const std::int32_t before = strategy("PPStrategy", {V::Int(1)});
    V args[2] = {V::Int(1), V::Int(before == 2 ? 1 : 2)};
    EXPECT_EQ(sys::dispatch_call(elite, "PPStrategy", sys::InvokeKind::PropertyPut, args, 2),
              sys::S_OK);
    EXPECT_EQ(strategy("PPStrategy", {V::Int(1)}), before);
    elite->Release();

    CZRVMatchManager* match = CZRVMatchManager::Create();
    ASSERT_NE(match, nullptr);
    V zqso, teams;
    sys::dispatch_call(match, "IsZQSO", sys::InvokeKind::Method, nullptr, 0, &zqso);
    EXPECT_EQ(zqso.value, 1);
    EXPECT_EQ(sys::dispatch_call(match, "GetTeamList", sys::InvokeKind::Method, nullptr, 0, &teams),
              sys::S_OK);
    EXPECT_EQ(teams.text, nullptr) << "an empty list";
    match->Release();
}

} // namespace

namespace {

// A page object that takes whatever the program writes: integers by name.
struct WrittenPage final : sys::IDispatch {
    std::vector<std::string> names;
    std::map<std::string, std::int32_t> ints;
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        names.emplace_back(name);
        *id = std::int32_t(names.size() - 1);
        return sys::S_OK;
    }
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind, const sys::Variant* args, int count,
                        sys::Variant*) override {
        if (count == 1 && args[0].type == sys::Variant::I4)
            ints[names[std::size_t(id)]] = args[0].value;
        return sys::S_OK;
    }
};

TEST_F(ManagerMembers, RosterStatusAndAPlayersPlacesAreWrittenIntoThePage) {
    using V = sys::Variant;
    ASSERT_EQ(call("BestLines", {V::Int(1)}, nullptr, sys::InvokeKind::Method), sys::S_OK);
    WrittenPage status;
    ASSERT_EQ(call("GetTeamRosterStatus", {V::Int(1), V::Object(&status)}, nullptr,
                   sys::InvokeKind::Method),
              sys::S_OK);
    EXPECT_EQ(status.ints["nNumSkatersDressed"], 18);
    EXPECT_EQ(status.ints["nNumGoaliesDressed"], 2);
    EXPECT_EQ(status.ints["nNumSkaters"],
              status.ints["nNumForwards"] + status.ints["nNumDefences"]);

    CRoster roster(1);
    const int centre = roster.GetLinePlayer(0, 1);
    ASSERT_GE(centre, 0);
    WrittenPage info;
    ASSERT_EQ(call("GetPlayerRosterInfo", {V::Int(1), V::Int(centre), V::Object(&info)}, nullptr,
                   sys::InvokeKind::Method),
              sys::S_OK);
    EXPECT_EQ(info.ints["nPlayerID"], roster.GetPlayerIndex(centre));
    EXPECT_EQ(info.ints["nDressed"], -1);
    EXPECT_EQ(info.ints["bOnLineSC1"], -1);
    EXPECT_EQ(info.ints["bOnLineGOAL"], 0);
    EXPECT_EQ(info.ints.size(), 4u + 19u) << "the numbers and the 19 line flags";
    // Outside the roster: only the id, -1.
    WrittenPage none;
    ASSERT_EQ(call("GetPlayerRosterInfo", {V::Int(1), V::Int(40), V::Object(&none)}, nullptr,
                   sys::InvokeKind::Method),
              sys::S_OK);
    EXPECT_EQ(none.ints, (std::map<std::string, std::int32_t>{{"nPlayerID", -1}}));
}

} // namespace

namespace {

// The networked kinds are played only inside a session: without one their
// set-up is not entered and the record stays as it was.
TEST_F(ManagerMembers, NetworkedProvidersWithoutASessionEnterNothing) {
    struct Kind {
        const char* name;
        CZRVProviderBase* provider;
    };
    const Kind kinds[] = {{"online exhibition", CZRVOnlineExhProvider::Create()},
                          {"match", CZRVMatchProvider::Create()},
                          {"elite team", CZRVEliteTeamProvider::Create()}};
    for (const Kind& k : kinds) {
        ASSERT_NE(k.provider, nullptr) << k.name;
        const GameData before = g_GameData;
        EXPECT_EQ(sys::dispatch_call(k.provider, "EnterSetup", sys::InvokeKind::Method),
                  sys::S_FALSE)
            << k.name;
        EXPECT_EQ(std::memcmp(&before, &g_GameData, kGameSetupBytes), 0) << k.name;
        EXPECT_EQ(COnlineGameSetup::Get(), nullptr) << k.name;
        sys::Variant in, online;
        sys::dispatch_call(k.provider, "IsInSetup", sys::InvokeKind::PropertyGet, nullptr, 0, &in);
        sys::dispatch_call(k.provider, "IsOnlineSetup", sys::InvokeKind::PropertyGet, nullptr, 0,
                           &online);
        EXPECT_EQ(in.value, 0) << k.name;
        EXPECT_EQ(online.value, 1) << k.name;
        k.provider->Release();
    }
}

} // namespace

namespace {

// A season's manager keeps a set-up's settings and applies its own to the
// next set-up: the three dump sliders each by its name, into its own field
// of the record's AI-option word 2 (5 DumpHeight, 6 SoftDumpSpeed, 7
// SoftDumpHeight).
TEST_F(ManagerReport, TheSeasonsManagerKeepsAndAppliesTheDumpSlidersByName) {
    using V = sys::Variant;
    CreateLeague(0);
    ASSERT_TRUE(LEAGUE_GetHolder()->LoadLeague(LEAGUE_SEASON, "Ice")) << LEAGUE_LastError();
    CZRVSchedManager* season = CZRVSchedManager::Create();
    CZRVSchedProvider* provider = CZRVSchedProvider::Create();
    ASSERT_NE(season, nullptr);
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(sys::dispatch_call(provider, "EnterSetup", sys::InvokeKind::Method), sys::S_OK);
    V data, settings;
    sys::dispatch_call(provider, "GameDataInterface", sys::InvokeKind::PropertyGet, nullptr, 0,
                       &data);
    sys::dispatch_call(season, "SettingsInterface", sys::InvokeKind::PropertyGet, nullptr, 0,
                       &settings);
    ASSERT_NE(data.object, nullptr);
    ASSERT_NE(settings.object, nullptr);
    const auto put = [](sys::IDispatch* to, const char* name, int value) {
        V v = V::Int(value);
        return sys::dispatch_call(to, name, sys::InvokeKind::PropertyPut, &v, 1);
    };
    const auto read = [](sys::IDispatch* from, const char* name) {
        V v;
        sys::dispatch_call(from, name, sys::InvokeKind::PropertyGet, nullptr, 0, &v);
        return v.value;
    };
    struct Slider {
        const char* name;
        int field, kept, applied;
    };
    const Slider sliders[] = {
        {"DumpHeight", 5, 6, 1}, {"SoftDumpSpeed", 6, 5, 2}, {"SoftDumpHeight", 7, 3, 4}};
    for (const Slider& s : sliders)
        ASSERT_EQ(put(data.object, s.name, s.kept), sys::S_OK) << s.name;
    ASSERT_TRUE(sys::succeeded(
        sys::dispatch_call(season, "SaveGameSettings", sys::InvokeKind::Method, &data, 1)));
    for (const Slider& s : sliders) {
        EXPECT_EQ(read(settings.object, s.name), s.kept) << s.name << " kept";
        ASSERT_EQ(put(settings.object, s.name, s.applied), sys::S_OK) << s.name;
    }
    ASSERT_EQ(sys::dispatch_call(season, "LoadGameSettings", sys::InvokeKind::Method, &data, 1),
              sys::S_OK);
    for (const Slider& s : sliders)
        EXPECT_EQ(g_GameData.sliders[2] >> (4 * s.field) & 15, std::uint32_t(s.applied))
            << s.name << " applied";
    sys::variant_clear(&data);
    sys::variant_clear(&settings);
    V purge = V::Int(0);
    sys::dispatch_call(provider, "ExitSetup", sys::InvokeKind::Method, &purge, 1);
    provider->Release();
    season->Release();
}

} // namespace
