// Creating leagues through the pages' path: the root object's league server
// and the creation objects called by member name, as a page calls them.
#include "cmn/automation/control.h"
#include "cmn/automation/leaguekinds.h"
#include "cmn/automation/leagueserver.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leagueerror.h"
#include "lib/platform/files/fileloc.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/recording_grid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using sys::InvokeKind;
using sys::Variant;
using testsupport::RecordingGrid;

// Each char becomes one UTF-16 unit, so plain ASCII comes through unchanged. The string is
// allocated and belongs to the returned Variant; passed as an argument it is freed by the
// fixture's Call.
Variant Text(const char* text) {
    std::u16string wide(text, text + std::char_traits<char>::length(text));
    return Variant::Text(sys::bstr_alloc(wide.c_str(), std::uint32_t(wide.size())));
}

// The reverse of Text for results: units are cut to char, and a Variant that is no string or has a
// null text gives "". The caller still has to clear the Variant, since the characters are copied
// out.
std::string Narrow(const Variant& v) {
    std::string out;
    if (v.type == Variant::String && v.text)
        for (std::uint32_t i = 0; i < sys::bstr_length(v.text); ++i)
            out += char(v.text[i]);
    return out;
}

// Holds one control object and the league server got from it. A test asks the server for a kind's
// creation object, enters creation, sets properties, creates and saves. Results are then read back
// in three places: the server's own properties and grids, the global league holder, and the save
// folder's file names. The image store is global too, so it is reset before and after each test.
class LeagueCreation : public LeagueTestDb {
protected:
    // A failed ASSERT returns from here at once, but gtest still runs TearDown, so the pointers
    // start as null and are checked there before their release.
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
        LEAGUE_ResetImageStore();
        control = CZRVControlObject::Create();
        ASSERT_NE(control, nullptr);
        Variant got;
        ASSERT_EQ(Call(control, "LeagueServerInterface", {}, &got, InvokeKind::PropertyGet),
                  sys::S_OK);
        // The reference that came back in got passes to the member: got is not cleared, and
        // TearDown's Release gives the reference back.
        server = got.object;
        ASSERT_NE(server, nullptr);
        std::string name;
        FILELOC_getfolder(name, 1, false);
        folder = name;
    }
    // Undoes SetUp in reverse: the server before the control it came from, then the image store,
    // and the database of the base class last.
    void TearDown() override {
        if (server)
            server->Release();
        if (control)
            control->Release();
        LEAGUE_ResetImageStore();
        LeagueTestDb::TearDown();
    }
    // Takes the arguments by value and clears them after the call, whatever its result. A caller
    // can thus build strings inline and must not use or free them afterwards. The result Variant
    // stays the caller's to clear.
    static sys::HRESULT Call(sys::IDispatch* object, const char* name, std::vector<Variant> args,
                             Variant* result = nullptr, InvokeKind kind = InvokeKind::Method) {
        const sys::HRESULT hr =
            sys::dispatch_call(object, name, kind, args.data(), int(args.size()), result);
        for (Variant& a : args)
            sys::variant_clear(&a);
        return hr;
    }
    // Reads a property, with args as its indexes, such as division and slot. A failing call is
    // recorded without stopping the test, and the value still returned then means nothing.
    static std::int32_t GetInt(sys::IDispatch* object, const char* name,
                               std::vector<Variant> args = {}) {
        Variant v;
        EXPECT_EQ(Call(object, name, std::move(args), &v, InvokeKind::PropertyGet), sys::S_OK)
            << name;
        return v.value;
    }
    // Indexes come first and the new value last: TeamInSlot with 0, 1, 5 puts team 5 into slot 1
    // of division 0.
    static void Put(sys::IDispatch* object, const char* name, std::vector<Variant> args) {
        EXPECT_EQ(Call(object, name, std::move(args), nullptr, InvokeKind::PropertyPut), sys::S_OK)
            << name;
    }
    // The kind's creation object, through a create on the server (state 1).
    Variant Creation(int kind) {
        // These checks do not stop the helper. Kind 6 must pass them too, with S_OK throughout,
        // although its creation object is null, so callers test creation.object themselves.
        EXPECT_EQ(Call(server, "CreateLeagueInternal", {Variant::Int(kind)}), sys::S_OK);
        Variant league, creation;
        EXPECT_EQ(Call(server, "LeagueDispatch", {}, &league, InvokeKind::PropertyGet), sys::S_OK);
        if (league.object) {
            EXPECT_EQ(
                Call(league.object, "CreateInterface", {}, &creation, InvokeKind::PropertyGet),
                sys::S_OK);
        }
        // The league reference is dropped here, while the creation's own reference goes to the
        // caller, who clears it.
        sys::variant_clear(&league);
        return creation;
    }
    // Takes a snapshot of the names directly in the save folder, without their contents. Being
    // sets, two snapshots compare equal whatever order the directory is read in.
    std::set<std::string> Files() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            out.insert(e.path().filename().string());
        return out;
    }
    // Both pointers own one reference each, released in TearDown.
    IFrontEndControl* control = nullptr;
    sys::IDispatch* server = nullptr;
    std::filesystem::path folder;
};

// Takes each kind through its whole life in one server. A round ends with its league deleted and
// its grid shut down, which the next round relies on: it expects a single row in its list and an
// unchanged folder.
TEST_F(LeagueCreation, EachLocalKindIsCreatedListedLoadedAndDeleted) {
    const std::set<std::string> before = Files();
    for (int kind : {3, 4, 5, 7, 8, 9, 10}) {
        SCOPED_TRACE(kind);
        const LeagueKind* k = LEAGUEKIND_Get(kind);
        const std::string name = "League" + std::to_string(kind);
        Variant creation = Creation(kind);
        ASSERT_NE(creation.object, nullptr);
        // The argument 0 enters a local creation; 1 makes it an online one, as the next test shows
        // through isOnline.
        ASSERT_EQ(Call(creation.object, "EnterCreate", {Variant::Int(0)}), sys::S_OK);
        EXPECT_EQ(GetInt(creation.object, "IsInCreate"), 1);
        const std::int32_t teams = GetInt(creation.object, "NumTeams");
        EXPECT_GT(teams, 0);
        // The install has the 30 clubs only: the page puts them into the
        // slots of the kinds that ship national or foreign teams.
        if (kind == 5 || kind >= 8) {
            // Kind 5 fills two divisions, kinds 8 to 10 one.
            const std::int32_t divisions = kind == 5 ? 2 : 1;
            const std::int32_t slots =
                GetInt(creation.object, "NumSlotsInDivision", {Variant::Int(0)});
            // The loops below fill slots times divisions places, so this product has to match
            // NumTeams or some slots would keep their old team. The counter team runs on across
            // divisions: with 4 slots, division 0 gets teams 0 to 3 and division 1 gets 4 to 7.
            ASSERT_EQ(slots * divisions, teams);
            for (std::int32_t d = 0, team = 0; d < divisions; ++d)
                for (std::int32_t s = 0; s < slots; ++s)
                    Put(creation.object, "TeamInSlot",
                        {Variant::Int(d), Variant::Int(s), Variant::Int(team++)});
            // The last number handed out is teams - 1, so finding it in the league shows that the
            // filling reached the end.
            EXPECT_EQ(GetInt(creation.object, "IsTeamInLeague", {Variant::Int(teams - 1)}), 1);
        }
        Put(creation.object, "LeagueName", {Text(name.c_str())});
        // The flag is global and still set from the round before, so it is lowered first;
        // otherwise the check after CreateLeague would prove nothing.
        g_JustCreatedLeague = false;
        ASSERT_EQ(Call(creation.object, "CreateLeague", {}), sys::S_OK);
        EXPECT_TRUE(g_JustCreatedLeague) << "season central greets the new league";
        // The franchise's manager runs the favourite team (none stored: team 0).
        EXPECT_EQ(GetInt(creation.object, "NumHumanTeams"), kind == 7 ? 1 : 0);
        if (kind == 7) {
            EXPECT_EQ(GetInt(creation.object, "HumanControlled", {Variant::Int(0)}), 1);
        }
        // The id comes back as text, not as a number, so it is read with Narrow and has to be
        // cleared.
        Variant id;
        ASSERT_EQ(Call(creation.object, "SaveCreatedLeague", {}, &id), sys::S_OK)
            << LEAGUE_LastError();
        EXPECT_EQ(Narrow(id), "1");
        sys::variant_clear(&id);
        EXPECT_EQ(Call(creation.object, "ExitCreate", {}), sys::S_OK);
        EXPECT_EQ(GetInt(creation.object, "IsInCreate"), 0);
        EXPECT_TRUE(std::filesystem::exists(folder / (name + k->saveExtension)));
        EXPECT_EQ(GetInt(creation.object, "IsLeagueNameExist", {Text(name.c_str())}), 1);
        // The creation object is let go before the listing and loading steps, which go through the
        // server alone.
        sys::variant_clear(&creation);

        // The server keeps hold of this grid until ShutdownLocalLeagueGrid, so that call has to
        // come before the grid goes out of scope at the end of the round.
        RecordingGrid grid;
        ASSERT_EQ(Call(server, "InitLocalLeagueGrid", {Variant::Object(&grid), Variant::Int(kind)}),
                  sys::S_OK);
        ASSERT_EQ(grid.rows.size(), 1u);
        // The hidden value of column 0 carries the league's name, the same text that loading and
        // deleting take.
        EXPECT_EQ(grid.CellAt(0, 0)->hidden, name);

        // Loading from the saved image once the holder holds no league.
        LEAGUE_GetHolder()->CloseLeague();
        // Lowered for the same reason as the creation flag: kind 7 raises it, and kinds 8 to 10
        // must then find it still false after their own load.
        g_JustLoadedLeague = false;
        ASSERT_EQ(Call(server, "LoadLeagueInternal", {Variant::Int(kind), Text(name.c_str())}),
                  sys::S_OK);
        EXPECT_EQ(g_JustLoadedLeague, kind == 7) << "a franchise is greeted when loaded";
        EXPECT_EQ(GetInt(server, "leagueType"), kind);
        // The league belongs to the holder, so it is looked at here and not released.
        const CLeague* held = LEAGUE_GetHolder()->GetLeague();
        ASSERT_NE(held, nullptr) << "the saved league loads";
        EXPECT_EQ(held->GetLeagueType(), k->holderType);

        // The league is deleted while its grid is still attached, and the grid is shut down after
        // that.
        ASSERT_EQ(Call(server, "DeleteLeagueInternal", {Variant::Int(kind), Text(name.c_str())}),
                  sys::S_OK);
        ASSERT_EQ(Call(server, "ShutdownLocalLeagueGrid", {}), sys::S_OK);
        EXPECT_EQ(Files(), before) << "nothing left of the league";
    }
}

// Sets one property after another on a single online season creation and reads each back, then
// creates and saves it. The order matters at the end: name and tie-break are put before
// CreateLeague, and the values derived from them are read after it.
TEST_F(LeagueCreation, RulesOptionsUsersAndSlotsAsThePagesSetThem) {
    Variant creation = Creation(3);
    ASSERT_NE(creation.object, nullptr);
    sys::IDispatch* c = creation.object;
    // The 1 makes kind 3 an online creation, which is why the league held at the end has the
    // holder type of kind 11 and not that of kind 3.
    ASSERT_EQ(Call(c, "EnterCreate", {Variant::Int(1)}), sys::S_OK);
    EXPECT_EQ(GetInt(c, "isOnline"), 1);
    EXPECT_EQ(GetInt(c, "CPUTrading"), 0) << "the hosted season trades no players itself";

    Put(c, "ClockSpeed", {Variant::Int(7)});
    EXPECT_EQ(GetInt(c, "ClockSpeed"), 7);
    EXPECT_EQ(GetInt(c, "clockspeed"), 7) << "names without regard to case";
    Put(c, "RoundRobinLength", {Variant::Int(2)});
    EXPECT_EQ(GetInt(c, "RoundRobinLength"), 2);

    // Users: a second name replaces the first; names keep 21 characters and
    // passwords 7.
    Put(c, "UserName", {Variant::Int(4), Text("first")});
    // Thirty characters go in and the first 21 stay, a to u. Of the password's 15 characters the
    // first 7 stay, "secret-".
    Put(c, "UserName", {Variant::Int(4), Text("abcdefghijklmnopqrstuvwxyz1234")});
    Put(c, "UserPassword", {Variant::Int(4), Text("secret-password")});
    Variant text;
    ASSERT_EQ(Call(c, "UserName", {Variant::Int(4)}, &text, InvokeKind::PropertyGet), sys::S_OK);
    EXPECT_EQ(Narrow(text), "abcdefghijklmnopqrstu");
    sys::variant_clear(&text);
    ASSERT_EQ(Call(c, "UserPassword", {Variant::Int(4)}, &text, InvokeKind::PropertyGet),
              sys::S_OK);
    EXPECT_EQ(Narrow(text), "secret-");
    sys::variant_clear(&text);
    // A team without a user is no error: the call succeeds, and Narrow gives "" for a null text as
    // well as for an empty one.
    ASSERT_EQ(Call(c, "UserName", {Variant::Int(5)}, &text, InvokeKind::PropertyGet), sys::S_OK);
    EXPECT_EQ(Narrow(text), "") << "a team without a user";
    sys::variant_clear(&text);

    // A team of the league exchanges slots with the slot's team.
    const std::int32_t a = GetInt(c, "TeamInSlot", {Variant::Int(0), Variant::Int(0)});
    const std::int32_t b = GetInt(c, "TeamInSlot", {Variant::Int(0), Variant::Int(1)});
    // Two different teams are needed, or the exchange below could not be told from doing nothing.
    ASSERT_NE(a, b);
    // Putting b into slot 0 moves a to slot 1, so no team is lost or held twice.
    Put(c, "TeamInSlot", {Variant::Int(0), Variant::Int(0), Variant::Int(b)});
    EXPECT_EQ(GetInt(c, "TeamInSlot", {Variant::Int(0), Variant::Int(0)}), b);
    EXPECT_EQ(GetInt(c, "TeamInSlot", {Variant::Int(0), Variant::Int(1)}), a);

    EXPECT_EQ(GetInt(c, "NumHumanTeams"), 0);
    // The index is the team's number, not its slot, so the exchange above does not change which
    // team is meant.
    Put(c, "HumanControlled", {Variant::Int(a), Variant::Int(1)});
    EXPECT_EQ(GetInt(c, "HumanControlled", {Variant::Int(a)}), 1);
    EXPECT_EQ(GetInt(c, "NumHumanTeams"), 1);

    Variant list;
    ASSERT_EQ(Call(c, "GetPlayoffFormatList", {}, &list), sys::S_OK);
    // This list ends with a comma, unlike the one from GetTeamList, which must not.
    EXPECT_EQ(Narrow(list).back(), ',');
    sys::variant_clear(&list);

    // The hosted season is made under its own kind and save code.
    Put(c, "LeagueName", {Text("Hosted")});
    // 4 is not below 3, so PlayoffTieBreak reads 0 once the league is made.
    Put(c, "TieBreak", {Variant::Int(4)});
    ASSERT_EQ(Call(c, "CreateLeague", {}), sys::S_OK);
    ASSERT_NE(LEAGUE_GetHolder()->GetLeague(), nullptr);
    EXPECT_EQ(LEAGUE_GetHolder()->GetLeague()->GetLeagueType(), LEAGUEKIND_Get(11)->holderType);
    EXPECT_EQ(GetInt(c, "PlayoffTieBreak"), 0) << "tie-breakers from 3 up play off with 0";
    Variant id;
    ASSERT_EQ(Call(c, "SaveCreatedLeague", {}, &id), sys::S_OK);
    sys::variant_clear(&id);
    // Saved as "Hosted" and found as "HOSTED": names are compared without regard to case.
    EXPECT_EQ(GetInt(c, "IsLeagueNameExist", {Text("HOSTED")}), 1);
    EXPECT_EQ(GetInt(c, "IsLeagueNameExist", {Text("Other")}), 0);
    sys::variant_clear(&creation);
}

// Two online creations on one server. Kind 13 makes a league of holder type 12 saved as .pse,
// while kind 7 reports isOnline as 1 and still makes its own local holder type.
TEST_F(LeagueCreation, AnOnlinePlayoffsCreationHostsItsLeagueAndTheFranchiseStaysLocal) {
    Variant creation = Creation(13);
    ASSERT_NE(creation.object, nullptr);
    ASSERT_EQ(Call(creation.object, "EnterCreate", {Variant::Int(1)}), sys::S_OK);
    Put(creation.object, "LeagueName", {Text("Cup")});
    ASSERT_EQ(Call(creation.object, "CreateLeague", {}), sys::S_OK);
    ASSERT_NE(LEAGUE_GetHolder()->GetLeague(), nullptr) << LEAGUE_LastError();
    EXPECT_EQ(LEAGUE_GetHolder()->GetLeague()->GetLeagueType(), 12);
    Variant id;
    ASSERT_EQ(Call(creation.object, "SaveCreatedLeague", {}, &id), sys::S_OK);
    sys::variant_clear(&id);
    EXPECT_TRUE(std::filesystem::exists(folder / "Cup.pse"));
    EXPECT_EQ(GetInt(creation.object, "IsLeagueNameExist", {Text("cup")}), 1);
    // Cleared before the variable is assigned again, or the first creation object's reference
    // would be lost.
    sys::variant_clear(&creation);

    creation = Creation(7);
    ASSERT_NE(creation.object, nullptr);
    ASSERT_EQ(Call(creation.object, "EnterCreate", {Variant::Int(1)}), sys::S_OK);
    EXPECT_EQ(GetInt(creation.object, "isOnline"), 1);
    Put(creation.object, "LeagueName", {Text("Dynasty")});
    ASSERT_EQ(Call(creation.object, "CreateLeague", {}), sys::S_OK);
    ASSERT_NE(LEAGUE_GetHolder()->GetLeague(), nullptr) << LEAGUE_LastError();
    EXPECT_EQ(LEAGUE_GetHolder()->GetLeague()->GetLeagueType(), LEAGUEKIND_Get(7)->holderType);
    sys::variant_clear(&creation);
}

// Checks two fillings of the same grid, first the teams on offer and then those run by people, and
// compares the shown rating with what GetTeamRecord writes to a page object.
TEST_F(LeagueCreation, TheTeamsGridsShowTheOfferedAndThePeoplesTeams) {
    Variant creation = Creation(3);
    ASSERT_NE(creation.object, nullptr);
    sys::IDispatch* c = creation.object;
    ASSERT_EQ(Call(c, "EnterCreate", {Variant::Int(0)}), sys::S_OK);
    testsupport::PageObject page;
    // An object that is not a grid gives S_FALSE, not an error code.
    EXPECT_EQ(Call(c, "FillTeamsGrid", {Variant::Object(&page)}), sys::S_FALSE) << "no grid";

    RecordingGrid grid;
    // InitTeamsGrid sets up the three columns; the rows come from the Fill calls.
    ASSERT_EQ(Call(c, "InitTeamsGrid", {Variant::Object(&grid)}), sys::S_OK);
    ASSERT_EQ(grid.columns.size(), 3u);
    ASSERT_EQ(Call(c, "FillTeamsGrid", {Variant::Object(&grid)}), sys::S_OK);
    ASSERT_GE(grid.rows.size(), 30u) << "the clubs but the all-star teams";
    std::set<std::string> ids;
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        // Column 0 hides the team's number and shows the row's, counted from 1, so row 0 shows "1"
        // whatever team it holds.
        ids.insert(grid.CellAt(std::int32_t(r), 0)->hidden);
        EXPECT_EQ(grid.CellAt(std::int32_t(r), 0)->shown, std::to_string(r + 1)) << "numbered";
    }
    for (const char* allStar : {"30", "31", "32", "33"})
        EXPECT_EQ(ids.count(allStar), 0u) << allStar;

    // The people's teams in slot order.
    const std::int32_t a = GetInt(c, "TeamInSlot", {Variant::Int(1), Variant::Int(2)});
    const std::int32_t b = GetInt(c, "TeamInSlot", {Variant::Int(0), Variant::Int(0)});
    Put(c, "HumanControlled", {Variant::Int(a), Variant::Int(1)});
    Put(c, "HumanControlled", {Variant::Int(b), Variant::Int(1)});
    // Filling replaces the rows: the grid held at least 30 and now has the two teams just marked.
    ASSERT_EQ(Call(c, "FillHumanControlledTeamsGrid", {Variant::Object(&grid)}), sys::S_OK);
    ASSERT_EQ(grid.rows.size(), 2u);
    // Compared as a set, so this check does not fix which of the two rows comes first.
    std::set<std::string> people = {grid.CellAt(0, 0)->hidden, grid.CellAt(1, 0)->hidden};
    EXPECT_EQ(people, (std::set<std::string>{std::to_string(a), std::to_string(b)}));
    EXPECT_FALSE(grid.CellAt(0, 1)->shown.empty()) << "the team's name";
    // The team's record gives the page the rating the grid shows.
    page.props["nOverallRating"] = Variant::Int(-1);
    ASSERT_EQ(Call(c, "GetTeamRecord", {Variant::Int(a), Variant::Object(&page)}), sys::S_OK);
    // Finds the row of team a by its hidden number, because either of the two rows may hold it.
    const int row = grid.CellAt(0, 0)->hidden == std::to_string(a) ? 0 : 1;
    EXPECT_EQ(std::to_string(page.props["nOverallRating"].value), grid.CellAt(row, 2)->shown);
    EXPECT_GE(page.props["nOverallRating"].value, 0);

    Variant list;
    ASSERT_EQ(Call(c, "GetTeamList", {}, &list), sys::S_OK);
    const std::string teams = Narrow(list);
    sys::variant_clear(&list);
    // The text up to the first comma is the first team, so "0,1,2" gives "0".
    EXPECT_EQ(teams.substr(0, teams.find(',')), "0");
    EXPECT_NE(teams.back(), ',');
    EXPECT_EQ(Call(c, "GetLeagueTeamList", {Variant::Int(9)}, &list), sys::E_INVALIDARG);
    sys::variant_clear(&creation);
}

// Goes through what a league object gives out in each state, then through deleting and loading
// where the holder's league is at stake.
TEST_F(LeagueCreation, LeagueObjectsHandOutTheirObjectsByState) {
    // Creation objects in state 1 of the scheduled kinds only.
    for (int kind : {0, 1, 2, 3, 6, 7, 12}) {
        SCOPED_TRACE(kind);
        // Of the kinds that get as far as the check, 3, 7 and 12 have a creation object and 6 has
        // none; kinds 0 to 2 leave the loop earlier.
        const bool scheduled = kind != 0 && kind != 1 && kind != 2 && kind != 6;
        if (kind <= 2) {
            // A refused create leaves the server with type 23, a number for which LEAGUEKIND_Get
            // has no entry.
            EXPECT_EQ(Call(server, "CreateLeagueInternal", {Variant::Int(kind)}), sys::S_FALSE);
            EXPECT_EQ(GetInt(server, "leagueType"), 23);
            continue;
        }
        Variant creation = Creation(kind);
        EXPECT_EQ(creation.object != nullptr, scheduled);
        sys::variant_clear(&creation);
    }
    ASSERT_EQ(Call(server, "CreateLeagueInternal", {Variant::Int(4)}), sys::S_OK);
    Variant league;
    ASSERT_EQ(Call(server, "LeagueDispatch", {}, &league, InvokeKind::PropertyGet), sys::S_OK);
    // Borrowed from the league Variant and good until that is cleared.
    sys::IDispatch* l = league.object;
    // CreateLeagueInternal has already brought the object to state 1, so a second Create is turned
    // down and the state stays.
    EXPECT_EQ(Call(l, "Create", {}), sys::S_FALSE) << "twice";
    EXPECT_EQ(GetInt(l, "State"), 1);
    // State can be written from outside. In state 7 all four getters answer S_FALSE with a null
    // object.
    Put(l, "State", {Variant::Int(7)});
    EXPECT_EQ(GetInt(l, "State"), 7);
    for (const char* getter :
         {"ManagerInterface", "ProviderInterface", "CreateInterface", "UpdateInterface"}) {
        Variant none;
        EXPECT_EQ(Call(l, getter, {}, &none, InvokeKind::PropertyGet), sys::S_FALSE) << getter;
        EXPECT_EQ(none.object, nullptr);
    }
    sys::variant_clear(&league);

    // Deleting a hosted online league removes its two files and closes the
    // holder's league, whichever kind it is.
    OpenSeason();
    // Makes sure a league is held, so that the null after the delete is the delete's doing.
    ASSERT_NE(LEAGUE_GetHolder()->GetLeague(), nullptr);
    const std::set<std::string> before = Files();
    // Each stream is a temporary that closes at the end of its statement, so the data is on disk
    // before the delete runs.
    for (const char* file : {"Club.rsn", "Club.pwn", "Club.svn"})
        std::ofstream(folder / file) << "data";
    ASSERT_EQ(Call(server, "DeleteLeagueInternal", {Variant::Int(11), Text("Club")}), sys::S_OK);
    EXPECT_EQ(LEAGUE_GetHolder()->GetLeague(), nullptr);
    // The snapshot was taken before the three files were written, so just Club.svn is added: kind
    // 11 removes .rsn and .pwn and leaves .svn.
    std::set<std::string> after = before;
    after.insert("Club.svn");
    EXPECT_EQ(Files(), after);
    // The elite team's load puts nothing into the holder.
    ASSERT_EQ(Call(server, "LoadLeagueInternal", {Variant::Int(6)}), sys::S_OK);
    EXPECT_EQ(LEAGUE_GetHolder()->GetLeague(), nullptr);
    EXPECT_EQ(GetInt(server, "leagueType"), 6);
}

// A bad name has to leave folder and holder untouched on every path, but the calls report it
// differently: load fails, delete succeeds, and create succeeds with the failure coming at the
// save.
TEST_F(LeagueCreation, RefusedNamesAndKindsWithoutCreation) {
    const std::set<std::string> before = Files();
    for (const char* name : {"../x", "a/b", "0123456789012345678901234567890123456789"}) {
        EXPECT_EQ(Call(server, "LoadLeagueInternal", {Variant::Int(3), Text(name)}), sys::E_FAIL)
            << "a refused name loads nothing";
        EXPECT_EQ(LEAGUE_GetHolder()->GetLeague(), nullptr) << name;
        // The delete answers S_OK for a refused name too, so the unchanged folder is what proves
        // that nothing was done.
        ASSERT_EQ(Call(server, "DeleteLeagueInternal", {Variant::Int(11), Text(name)}), sys::S_OK);
        EXPECT_EQ(Files(), before) << name;
    }
    // A refused name creates no league, and saving it reports failure.
    Variant creation = Creation(3);
    ASSERT_NE(creation.object, nullptr);
    ASSERT_EQ(Call(creation.object, "EnterCreate", {Variant::Int(0)}), sys::S_OK);
    Put(creation.object, "LeagueName", {Text("../x")});
    // S_OK here does not mean that a league exists; the empty holder shows it, and
    // SaveCreatedLeague then returns E_UNEXPECTED.
    ASSERT_EQ(Call(creation.object, "CreateLeague", {}), sys::S_OK);
    EXPECT_EQ(LEAGUE_GetHolder()->GetLeague(), nullptr);
    Variant id;
    EXPECT_EQ(Call(creation.object, "SaveCreatedLeague", {}, &id), sys::E_UNEXPECTED);
    // The failed save leaves no text behind, so there is nothing to clear.
    EXPECT_EQ(id.text, nullptr);
    EXPECT_EQ(Files(), before);
    sys::variant_clear(&creation);

    // The exhibition kinds have no creation; the franchise joins nothing.
    EXPECT_EQ(Call(server, "CreateLeagueInternal", {Variant::Int(1)}), sys::S_FALSE);
    EXPECT_EQ(GetInt(server, "leagueType"), 23);
    EXPECT_EQ(Call(server, "JoinLeagueInternal", {Variant::Int(7)}), sys::S_FALSE);
    ASSERT_EQ(Call(server, "JoinLeagueInternal", {Variant::Int(14)}), sys::S_OK);
    EXPECT_EQ(GetInt(server, "leagueType"), 14);
    Variant league;
    ASSERT_EQ(Call(server, "LeagueDispatch", {}, &league, InvokeKind::PropertyGet), sys::S_OK);
    // A joined league is in state 2, a created one in state 1. Join is refused from here, and so
    // is the creation object.
    EXPECT_EQ(GetInt(league.object, "State"), 2);
    EXPECT_EQ(Call(league.object, "Join", {}), sys::S_FALSE) << "only from idle";
    Variant none;
    EXPECT_EQ(Call(league.object, "CreateInterface", {}, &none, InvokeKind::PropertyGet),
              sys::S_FALSE);
    EXPECT_EQ(none.object, nullptr);
    sys::variant_clear(&league);
}

} // namespace
