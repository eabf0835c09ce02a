// The fantasy draft as the league-creation pages run it, by member name on
// a creation object: the order, a person's pick from the draft grid, the
// computer's turns up to the person's next one, refused picks and the
// completion; and the franchise's general-manager creation object.
#include "cmn/automation/leaguecreate.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/fantasydraft.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "lib/platform/math/random.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/recording_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using sys::InvokeKind;
using sys::Variant;

Variant Text(const std::string& text) {
    const std::u16string w(text.begin(), text.end());
    return Variant::Text(sys::bstr_alloc(w.data(), std::uint32_t(w.size())));
}

class FantasyPages : public LeagueTestDb {
protected:
    // The thirty stock teams of twenty: nineteen rounds.
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.playersPerTeam = 20;
        z.stockRosters = true;
        Start(z);
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        RAND_Seed(7);
    }
    void TearDown() override {
        if (creation)
            creation->Release();
        CFantasyDraftBrain::Destroy();
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        LeagueTestDb::TearDown();
    }
    sys::HRESULT Call(const char* name, std::vector<Variant> args, Variant* result = nullptr,
                      InvokeKind kind = InvokeKind::Method, sys::IDispatch* on = nullptr) {
        const sys::HRESULT hr = sys::dispatch_call(on ? on : creation, name, kind, args.data(),
                                                   int(args.size()), result);
        for (Variant& a : args)
            sys::variant_clear(&a);
        return hr;
    }
    std::int32_t Get(const char* name, std::vector<Variant> args = {},
                     sys::IDispatch* on = nullptr) {
        Variant v;
        EXPECT_EQ(Call(name, std::move(args), &v, InvokeKind::PropertyGet, on), sys::S_OK) << name;
        return v.value;
    }
    static Variant Arg(sys::IDispatch* object) {
        object->AddRef(); // the call releases its arguments
        return Variant::Object(object);
    }
    // The draft order as the page reads it.
    std::vector<std::int32_t> Order(int randomize) {
        testsupport::PageObject positions, page;
        page.SetInt("nNumTeams", -1);
        page.SetObject("aDraftPosition", &positions);
        for (int i = 0; i < kTeams; ++i)
            positions.SetInt(std::to_string(i), -1);
        EXPECT_EQ(Call("GetFantasyDraftTeamPositions", {Variant::Int(randomize), Arg(&page)}),
                  sys::S_OK);
        EXPECT_EQ(page.props["nNumTeams"].value, kTeams);
        std::vector<std::int32_t> out;
        for (int i = 0; i < kTeams; ++i)
            out.push_back(positions.props[std::to_string(i)].value);
        return out;
    }
    int Drafted() {
        int n = 0;
        for (int team = 0; team < kTeams; ++team)
            n += Get("FantasyTeamDrafted", {Variant::Int(team), Variant::Int(0)}) +
                 Get("FantasyTeamDrafted", {Variant::Int(team), Variant::Int(1)});
        return n;
    }

    static constexpr int kTeams = 30;
    CZRVLeagueCreateBase* creation = nullptr;
};

TEST_F(FantasyPages, APersonPicksFromTheGridAndTheComputerPicksUpToHisNextTurn) {
    creation = LEAGUECREATE_Make(3);
    ASSERT_NE(creation, nullptr);
    ASSERT_EQ(Call("EnterCreate", {Variant::Int(0)}), sys::S_OK);
    std::set<std::int32_t> teams;
    for (int t = 0; t < kTeams; ++t)
        teams.insert(t);
    // Before the draft the members need its brain.
    EXPECT_EQ(Call("AutoFantasyDraftOnePick", {}), sys::S_FALSE);
    const std::int32_t person = 5;
    ASSERT_EQ(Call("HumanControlled", {Variant::Int(person), Variant::Int(1)}, nullptr,
                   InvokeKind::PropertyPut),
              sys::S_OK);
    ASSERT_EQ(Call("InitFantasyDraft", {}), sys::S_OK);
    ASSERT_NE(CFantasyDraftBrain::Get(), nullptr);

    // The order: unchanged without randomizing; a swap exchanges two
    // positions; positions outside the order and teams without a slot are
    // refused.
    const std::vector<std::int32_t> order = Order(0);
    EXPECT_EQ(std::set<std::int32_t>(order.begin(), order.end()), teams);
    EXPECT_EQ(Order(0), order);
    ASSERT_EQ(Call("SwapFantasyDraftTeamPositions", {Variant::Int(0), Variant::Int(1)}), sys::S_OK);
    std::vector<std::int32_t> swapped = order;
    std::swap(swapped[0], swapped[1]);
    EXPECT_EQ(Order(0), swapped);
    for (auto [a, b] : {std::pair{0, kTeams}, std::pair{-1, 0}})
        EXPECT_EQ(Call("SwapFantasyDraftTeamPositions", {Variant::Int(a), Variant::Int(b)}),
                  sys::S_FALSE);
    EXPECT_EQ(Order(0), swapped);
    Variant none = Variant::Int(-7);
    EXPECT_EQ(Call("FantasyTeamDrafted", {Variant::Int(30), Variant::Int(0)}, &none,
                   InvokeKind::PropertyGet),
              sys::S_FALSE);
    EXPECT_EQ(none.value, -7);

    // The pool's grid: filling it first lets the computer pick up to the
    // person's turn.
    testsupport::RecordingGrid grid;
    ASSERT_EQ(Call("InitDraftRosterGrid", {Variant::Int(0), Variant::Int(0), Arg(&grid)}),
              sys::S_OK);
    ASSERT_EQ(grid.columns.size(), 3u);
    ASSERT_EQ(Call("FillDraftRosterGrid",
                   {Variant::Int(-1), Variant::Int(0), Variant::Int(1), Arg(&grid)}),
              sys::S_OK);
    EXPECT_EQ(Get("FantasyDraftNextPick"), person);
    // The person's position in the first round's order: the picks before his.
    const int at = int(std::find(swapped.begin(), swapped.end(), person) - swapped.begin());
    const int before = Drafted();
    EXPECT_EQ(before, at);
    EXPECT_EQ(int(grid.rows.size()), 600 - 60 - before) << "the skaters left";
    // A pick past the pool is refused with nothing changed.
    Variant result;
    ASSERT_EQ(
        Call("DraftPlayerToTeam", {Variant::Int(int(grid.rows.size())), Variant::Int(1)}, &result),
        sys::S_OK);
    EXPECT_EQ(result.value, 2);
    ASSERT_EQ(Call("DraftPlayerToTeam", {Variant::Int(60), Variant::Int(0)}, &result), sys::S_OK);
    EXPECT_EQ(result.value, 1);
    EXPECT_EQ(Drafted(), before);

    // The person takes the grid's third skater: his hidden index is the pick.
    const std::string player = grid.CellAt(2, 0)->hidden;
    ASSERT_EQ(Call("DraftPlayerToTeam",
                   {Variant::Int(std::stoi(grid.CellAt(2, 1)->hidden)), Variant::Int(1)}, &result),
              sys::S_OK);
    EXPECT_EQ(result.value, 0);
    EXPECT_EQ(Get("FantasyTeamDrafted", {Variant::Int(person), Variant::Int(0)}), 1);
    EXPECT_EQ(Get("FantasyDraftNextPick"), person) << "the computer picked up to his next turn";
    // The snake order: the rest of the first round, the second backwards.
    EXPECT_EQ(Drafted(), before + 1 + 2 * (kTeams - 1 - at));
    ASSERT_EQ(Call("FillDraftRosterGrid",
                   {Variant::Int(person), Variant::Int(0), Variant::Int(2), Arg(&grid)}),
              sys::S_OK);
    ASSERT_EQ(grid.rows.size(), 1u);
    EXPECT_EQ(grid.CellAt(0, 0)->hidden, player);

    // One automatic pick on the person's turn picks for him, then on to his
    // next turn; completing picks every remaining player.
    const int second = Drafted();
    ASSERT_EQ(Call("AutoFantasyDraftOnePick", {}), sys::S_OK);
    EXPECT_EQ(Drafted(), second + 1 + 2 * at);
    EXPECT_EQ(Get("FantasyDraftNextPick"), person);
    ASSERT_EQ(Call("AutoCompleteFantasyDraft", {}), sys::S_OK);
    const CFantasyDraftBrain* brain = CFantasyDraftBrain::Get();
    EXPECT_TRUE(brain->Finished());
    EXPECT_EQ(Drafted(), kTeams * brain->Rounds());
    for (int team = 0; team < kTeams; ++team)
        EXPECT_GE(Get("FantasyTeamDrafted", {Variant::Int(team), Variant::Int(1)}), 1) << team;

    // Leaving the creation drops the draft.
    ASSERT_EQ(Call("ExitCreate", {}), sys::S_OK);
    EXPECT_EQ(CFantasyDraftBrain::Get(), nullptr);
}

TEST_F(FantasyPages, TheManagerProfileKeepsShortNamesDraftsForHisTeamAndRunsTheNewFranchise) {
    creation = LEAGUECREATE_Make(3);
    Variant gm;
    EXPECT_EQ(Call("GMCreateInterface", {}, &gm, InvokeKind::PropertyGet), sys::S_FALSE);
    EXPECT_EQ(gm.object, nullptr);
    creation->Release();
    creation = LEAGUECREATE_Make(7);
    ASSERT_EQ(Call("EnterCreate", {Variant::Int(0)}), sys::S_OK);
    ASSERT_EQ(Call("GMCreateInterface", {}, &gm, InvokeKind::PropertyGet), sys::S_OK);
    ASSERT_NE(gm.object, nullptr);
    sys::IDispatch* g = gm.object;
    const std::string long49(49, 'a'), long50(50, 'b');
    for (const char* member : {"FirstName", "LastName"}) {
        SCOPED_TRACE(member);
        ASSERT_EQ(Call(member, {Text(long49)}, nullptr, InvokeKind::PropertyPut, g), sys::S_OK);
        ASSERT_EQ(Call(member, {Text(long50)}, nullptr, InvokeKind::PropertyPut, g), sys::S_OK);
        Variant v;
        ASSERT_EQ(Call(member, {}, &v, InvokeKind::PropertyGet, g), sys::S_OK);
        EXPECT_EQ(sys::bstr_length(v.text), 49u) << "50 characters are ignored";
        sys::variant_clear(&v);
    }
    // The staff and facility levels of a team's manager by their ranges.
    CLeagueGMRecord row{};
    ASSERT_EQ(CLeagueGMInfoReader().ReadGM(1, &row), 0u);
    for (int u = 0; u < 10; ++u)
        row.upgrades[u] = u;
    ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(row));
    EXPECT_EQ(Get("TeamStaff", {Variant::Int(1), Variant::Int(3)}, g), 3);
    EXPECT_EQ(Get("TeamFacility", {Variant::Int(1), Variant::Int(7)}, g), 7);
    Variant untouched = Variant::Int(-7);
    EXPECT_EQ(Call("TeamStaff", {Variant::Int(1), Variant::Int(5)}, &untouched,
                   InvokeKind::PropertyGet, g),
              sys::S_OK);
    EXPECT_EQ(Call("TeamFacility", {Variant::Int(1), Variant::Int(4)}, &untouched,
                   InvokeKind::PropertyGet, g),
              sys::S_OK);
    EXPECT_EQ(untouched.value, -7);

    // The manager's team is the franchise's person's: the draft picks for
    // it alone.
    const std::int32_t team = Get("TeamInSlot", {Variant::Int(0), Variant::Int(1)});
    ASSERT_EQ(Call("HumanTeam", {Variant::Int(team)}, nullptr, InvokeKind::PropertyPut, g),
              sys::S_OK);
    ASSERT_EQ(Call("InitFantasyDraft", {}), sys::S_OK);
    ASSERT_EQ(Call("AutoFantasyDraftOnePick", {}), sys::S_OK);
    EXPECT_EQ(Get("FantasyDraftNextPick"), team);

    // The franchise made: its manager is the one the pages described.
    ASSERT_EQ(Call("FirstName", {Text("Ann")}, nullptr, InvokeKind::PropertyPut, g), sys::S_OK);
    ASSERT_EQ(Call("LastName", {Text("Lee")}, nullptr, InvokeKind::PropertyPut, g), sys::S_OK);
    ASSERT_EQ(Call("OfficeStyle", {Variant::Int(2)}, nullptr, InvokeKind::PropertyPut, g),
              sys::S_OK);
    ASSERT_EQ(Call("GMFaceID", {Variant::Int(5)}, nullptr, InvokeKind::PropertyPut, g), sys::S_OK);
    ASSERT_EQ(Call("LeagueName", {Text("Office")}, nullptr, InvokeKind::PropertyPut), sys::S_OK);
    ASSERT_EQ(Call("CreateLeague", {}), sys::S_OK);
    ASSERT_NE(LEAGUE_GetHolder()->GetSeason(), nullptr) << LEAGUE_LastError();
    EXPECT_EQ(Get("HumanControlled", {Variant::Int(team)}), 1);
    CLeagueGMRecord manager{};
    ASSERT_EQ(CLeagueGMInfoReader().ReadGM(team, &manager), 0u);
    EXPECT_STREQ(manager.firstName, "Ann");
    EXPECT_STREQ(manager.lastName, "Lee");
    EXPECT_EQ(manager.osty, 2);
    std::int32_t face = -1;
    EXPECT_TRUE(CLeagueSettingsReader().GetSetting(29, &face));
    EXPECT_EQ(face, 5);
    sys::variant_clear(&gm);
}

} // namespace
