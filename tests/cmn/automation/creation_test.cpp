// The create-player and create-team objects as a league manager hands them
// to the pages, called by member name: a created player and a custom team
// are made, saved, read back through the league readers and deleted; values
// outside their ranges leave the edited player as he was; a full team takes
// no more players.
#include "cmn/automation/comutil.h"
#include "cmn/automation/control.h"
#include "cmn/automation/createplayer.h"
#include "cmn/automation/managerbase.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/wordapi.h"
#include "open_front_end.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/recording_grid.h"
#include "sys/browser_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs three scenarios against a small test league through dispatch calls, so member names,
// argument order, result codes and output variants are checked as a page script meets them. The
// fixture opens the league and front end, gets both objects from the manager and tears it all
// down; its helpers wrap gets, puts and method calls. An editor has to be entered before its
// properties answer. Save returns S_OK even when it refuses, so the refusal is read from its
// output variant. kUntouched is what get returns when a member succeeds without giving an integer.
constexpr std::int32_t kUntouched = -999;

// Two stock teams of 20 on their rosters and 40 free agents (players 40 on:
// skaters for k % 20 < 18, goalies else), an open front end whose page
// tables record the events, and an exhibition manager that hands out the
// two creation objects.
class Creation : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 2;
        z.playersPerTeam = 20;
        z.stockRosters = true;
        // The rosters take 2 x 20 = 40 players, ids 0 to 39, so the free agents are ids 40 to 79
        // and the goalies among them are 58, 59, 78 and 79.
        z.freeAgents = 40;
        Start(z);
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        RAND_Seed(4);
        // Copied before the two URLs below are overwritten, so that TearDown can put the shell's
        // shared settings back for the next test.
        saved = *SHELL_Settings();
        std::strcpy(SHELL_Settings()->mainUrl, "common\\html\\main_menu.html");
        std::strcpy(SHELL_Settings()->titleUrl, "zrv\\html\\intro.html");
        // A fatal assertion inside the helper only leaves the helper; the wrapper makes it end
        // SetUp too.
        ASSERT_NO_FATAL_FAILURE(OpenScriptedFrontEnd(pages, &table));
        manager = CZRVExhManager::Create();
        ASSERT_NE(manager, nullptr);
        player = handOut("CreatePlayerInterface");
        team = handOut("CreateTeamInterface");
    }
    // Runs even after SetUp has stopped at a fatal failure, so the objects, the manager and the
    // host are tested for null before use.
    void TearDown() override {
        for (sys::IDispatch* o : {player, team})
            if (o)
                o->Release();
        if (manager)
            manager->Release();
        if (FEHOST_GetHost()) {
            FEHOST_GetHost()->CloseFrontEnd();
            FEHOST_GetHost()->Release();
        }
        // The host is the fixture's own member pages, so the global pointer must be cleared before
        // the fixture is destroyed.
        sys::set_browser_host(nullptr);
        FEHOST_SetControlMaker(nullptr);
        *SHELL_Settings() = saved;
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        LeagueTestDb::TearDown();
    }
    // The variant is deliberately not cleared: the reference it holds passes to the caller, and
    // TearDown releases it. A member that gives no object yields null.
    sys::IDispatch* handOut(const char* name) {
        sys::Variant v;
        EXPECT_EQ(sys::dispatch_call(manager, name, sys::InvokeKind::PropertyGet, nullptr, 0, &v),
                  sys::S_OK);
        return v.type == sys::Variant::Dispatch ? v.object : nullptr;
    }
    // Clears neither the arguments nor the result. Strings stay with their Text holder, objects
    // with their owner, and a caller that receives a string clears it.
    static sys::HRESULT call(sys::IDispatch* o, const char* name, std::vector<sys::Variant> args,
                             sys::Variant* out = nullptr,
                             sys::InvokeKind kind = sys::InvokeKind::Method) {
        return sys::dispatch_call(o, name, kind, args.data(), int(args.size()), out);
    }
    // Index arguments come first and the new value last, so {I(2), I(3)} for Equipment sets type 2
    // to 3.
    static sys::HRESULT put(sys::IDispatch* o, const char* name, std::vector<sys::Variant> args) {
        return call(o, name, std::move(args), nullptr, sys::InvokeKind::PropertyPut);
    }
    // Expects S_OK as well, so it suits members that answer; one that answers without an integer
    // shows as kUntouched instead of failing here.
    static std::int32_t get(sys::IDispatch* o, const char* name,
                            std::vector<sys::Variant> args = {}) {
        sys::Variant v;
        EXPECT_EQ(call(o, name, std::move(args), &v, sys::InvokeKind::PropertyGet), sys::S_OK)
            << name;
        return v.type == sys::Variant::I4 ? v.value : kUntouched;
    }
    static std::string text(sys::IDispatch* o, const char* name,
                            std::vector<sys::Variant> args = {}) {
        sys::Variant v;
        call(o, name, std::move(args), &v, sys::InvokeKind::PropertyGet);
        std::string s = v.type == sys::Variant::String ? COMBSTR_ToText(v.text) : "<none>";
        sys::variant_clear(&v);
        return s;
    }
    // A page string (the holder frees it).
    struct Text {
        // Widens byte by byte, which is correct for ASCII text only.
        explicit Text(const char* s) {
            std::u16string u(s, s + std::strlen(s));
            b = sys::bstr_alloc(u.c_str(), std::uint32_t(u.size()));
        }
        // A temporary Text lives to the end of the full expression, so its string is still valid
        // throughout the put it is passed to.
        ~Text() { sys::bstr_free(b); }
        // Lends the string without giving it away; clearing the returned variant would free it a
        // second time.
        sys::Variant v() const { return sys::Variant::Text(b); }
        sys::Bstr b;
    };
    static sys::Variant I(std::int32_t v) { return sys::Variant::Int(v); }
    // The created player of that name by his list index (-1: none).
    std::int32_t listIndex(const char* shown) {
        // A fresh grid on each call, so the answer reflects the latest save or delete. The row
        // number doubles as the index that Edit and Delete take.
        testsupport::RecordingGrid grid;
        EXPECT_EQ(call(player, "InitCreatedPlayersGrid", {sys::Variant::Object(&grid)}), sys::S_OK);
        EXPECT_EQ(call(player, "FillCreatedPlayersGrid", {sys::Variant::Object(&grid)}), sys::S_OK);
        for (std::size_t r = 0; r < grid.rows.size(); ++r)
            if (grid.rows[r][0].shown == shown)
                return std::int32_t(r);
        return -1;
    }
    // Skips the two goalies that close each block of 20: k = 17 gives 57, k = 18 gives 60 and k =
    // 29 gives 40 + 20 + 11 = 71. Valid for k from 0 to 35.
    static std::int32_t Skater(int k) { return 40 + (k / 18) * 20 + k % 18; }
    // The first goalie of each block: 58 for k = 0 and 78 for k = 1. The second ones, 59 and 79,
    // are written out where they are needed.
    static std::int32_t Goalie(int k) { return 58 + k * 20; }

    struct AnyEvent : testsupport::PageObject {
        // Enters an empty handler for an unknown name before the base looks it up, so an event
        // need not be registered beforehand to be found and recorded in fired.
        sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
            if (!handlers.count(name))
                handlers[name] = nullptr;
            return PageObject::GetIDsOfNames(name, id);
        }
    } table;
    sys::ScriptedBrowserHost pages{{}};
    ShellSettings saved{};
    CZRVExhManager* manager = nullptr;
    sys::IDispatch* player = nullptr;
    sys::IDispatch* team = nullptr;
};

// One player goes through the whole cycle, and later steps lean on earlier ones: the names set
// here are the key by which the saved player is found, and the values set here are what the
// readers must return.
TEST_F(Creation, ACreatedPlayerIsSavedReadBackEditedAndDeleted) {
    ASSERT_NE(player, nullptr);
    sys::Variant closed;
    EXPECT_EQ(call(player, "Speed", {}, &closed, sys::InvokeKind::PropertyGet), sys::S_FALSE)
        << "a closed editor";
    ASSERT_EQ(call(player, "Enter", {}), sys::S_OK);
    const Text first("Jaromir"), last("Newman");
    // An overlong name is shortened and the put still succeeds, unlike the out-of-range numbers
    // below, which are refused.
    ASSERT_EQ(put(player, "LastName", {Text("Newmanovskyovic-Longername").v()}), sys::S_OK);
    EXPECT_EQ(text(player, "LastName"), "Newmanovskyovic-Lon") << "cut to 19 characters";
    ASSERT_EQ(put(player, "FirstName", {first.v()}), sys::S_OK);
    ASSERT_EQ(put(player, "LastName", {last.v()}), sys::S_OK);
    // Emptied so that the comparison sees only the events of the next put.
    table.fired.clear();
    EXPECT_EQ(put(player, "Speed", {I(80)}), sys::S_OK);
    EXPECT_EQ(table.fired, std::vector<std::string>{"PlayerInformationChanged"});
    EXPECT_EQ(get(player, "Speed"), 80);
    // Written as Endurance and read as SkatingEndurance: both names reach the same rating.
    EXPECT_EQ(put(player, "Endurance", {I(70)}), sys::S_OK);
    EXPECT_EQ(get(player, "SkatingEndurance"), 70);
    EXPECT_EQ(put(player, "ResistInjury", {I(0)}), sys::S_OK);
    EXPECT_EQ(get(player, "ResistInjury"), 0);
    // 10000 stands for the free agents in place of a team index; GetTeamList offers the same value
    // as its first item.
    EXPECT_EQ(put(player, "team", {I(10000)}), sys::S_OK);
    EXPECT_EQ(get(player, "IsPlayerOnWaivers"), 1);
    EXPECT_EQ(get(player, "team"), 10000);
    // Months count from 0, so 0 is a legal month and 12 is the first one refused below.
    EXPECT_EQ(put(player, "DOBMonth", {I(0)}), sys::S_OK);
    EXPECT_EQ(put(player, "Height", {I(75)}), sys::S_OK);
    // Neither of his names is a built-in one: the page picks the commentary's.
    ASSERT_EQ(put(player, "PBPIndex", {I(5)}), sys::S_OK);

    // Out of range: refused, the player as he was, the page told to read back.
    struct Refused {
        const char* name;
        std::int32_t value;
    } refused[] = {{"Speed", 49},     {"Speed", 100},    {"position", 5},
                   {"DOBMonth", 12},  {"HeadType", 51},  {"JerseyNumber", 100},
                   {"Handedness", 2}, {"Country", 82},   {"ResistInjury", 16},
                   {"team", 77},      {"PBPIndex", 211}, {"PBPIndex", -1}};
    for (const Refused& r : refused) {
        // Read just before the put, so the check holds whatever value the steps above left, such
        // as 10000 for team.
        const std::int32_t before = get(player, r.name);
        table.fired.clear();
        EXPECT_EQ(put(player, r.name, {I(r.value)}), sys::S_FALSE) << r.name << " " << r.value;
        EXPECT_EQ(get(player, r.name), before) << r.name << " " << r.value;
        // strcmp gives 0 only for "team", so a refused team must raise no event and each other
        // refusal exactly one.
        EXPECT_EQ(table.fired.size(), std::strcmp(r.name, "team") ? 1u : 0u) << r.name;
    }

    sys::Variant error;
    ASSERT_EQ(call(player, "Save", {}, &error), sys::S_OK);
    EXPECT_EQ(error.type, sys::Variant::Empty) << "no error code on success";
    sys::Variant id;
    ASSERT_EQ(call(player, "FindPlayerIDByName", {first.v(), last.v()}, &id), sys::S_OK);
    ASSERT_EQ(id.type, sys::Variant::I4);
    CLeaguePlayerRecord record{};
    ASSERT_TRUE(CLeaguePlayerInfoReader().ReadPlayer(id.value, &record)) << id.value;
    // The page shows a rating 50 above the stored one: 80 - 50 = 30. That is why 49 is refused as
    // too low.
    EXPECT_EQ(record.ratings[1], 30) << "speed (SPEE, element 1) 80 is stored as 30";
    EXPECT_EQ(record.height, 75);
    EXPECT_EQ(record.birthMonth, 0);
    // The record holds the speech id and not the list number 5 that the page put.
    EXPECT_EQ(record.audioId, 4005u) << "the commentary's word is built-in name 5's speech id";

    // The grid shows the last name first, while FindPlayerIDByName above takes the first name
    // first.
    const std::int32_t row = listIndex("Newman, Jaromir");
    ASSERT_GE(row, 0);
    EXPECT_EQ(call(player, "Edit", {I(row)}), sys::S_OK);
    EXPECT_EQ(get(player, "IsEditing"), 1);
    EXPECT_EQ(get(player, "HeadType"), -1) << "hidden while editing";
    EXPECT_EQ(get(player, "Speed"), 80);
    EXPECT_EQ(get(player, "Height"), 75);

    sys::Variant gone;
    // The call returns S_OK whether or not a player was deleted; the output variant tells the
    // cases apart, 0 for done and 8 for an index without a player.
    EXPECT_EQ(call(player, "Delete", {I(row)}, &gone), sys::S_OK);
    EXPECT_EQ(gone.value, 0);
    EXPECT_EQ(listIndex("Newman, Jaromir"), -1);
    EXPECT_EQ(call(player, "Delete", {I(99)}, &gone), sys::S_OK);
    EXPECT_EQ(gone.value, 8) << "no such player";
    EXPECT_EQ(call(player, "Exit", {}), sys::S_OK);
}

TEST_F(Creation, AFullTeamTakesNoCreatedPlayerAndCloneWithoutAMatchKeepsTheRecord) {
    // Ids 20 to 59: team 1's own twenty and the first twenty free agents, which brings its roster
    // to the limit of 40.
    std::vector<int> forty, dressed(40, 0);
    for (int i = 0; i < 40; ++i)
        forty.push_back(20 + i);
    WriteRoster(1, forty, dressed);
    ASSERT_EQ(call(player, "Enter", {}), sys::S_OK);
    ASSERT_EQ(put(player, "LastName", {Text("Extra").v()}), sys::S_OK);
    ASSERT_EQ(put(player, "team", {I(1)}), sys::S_OK);
    // Counted before the refused save, so the test does not depend on how many created players the
    // league starts with.
    const std::uint16_t created = Rows("CPBT");
    sys::Variant error;
    EXPECT_EQ(call(player, "Save", {}, &error), sys::S_OK);
    EXPECT_EQ(error.value, 2) << "the 41st player";
    EXPECT_EQ(Rows("CPBT"), created) << "nothing stored";

    // Nobody is called Nobody: the record keeps its values.
    ASSERT_EQ(put(player, "FirstName", {Text("Nobody").v()}), sys::S_OK);
    // The values of a newly entered player are not assumed; they are read first and compared after
    // the clone that finds no match.
    const std::int32_t height = get(player, "Height"), weight = get(player, "Weight"),
                       year = get(player, "DOBYear");
    EXPECT_EQ(call(player, "Clone", {I(0)}), sys::S_OK);
    EXPECT_EQ(get(player, "Height"), height);
    EXPECT_EQ(get(player, "Weight"), weight);
    EXPECT_EQ(get(player, "DOBYear"), year);
    EXPECT_EQ(get(player, "HeadType"), -1) << "hidden once cloned";

    // A stock player's names: his values come over as he has them.
    CLeaguePlayerRecord stock{};
    // Player 43, who now sits on team 1's full roster. The match goes by first and last name, so
    // both are put before Clone.
    ASSERT_TRUE(CLeaguePlayerInfoReader().ReadPlayer(Skater(3), &stock));
    ASSERT_EQ(put(player, "FirstName", {Text(stock.firstName).v()}), sys::S_OK);
    ASSERT_EQ(put(player, "LastName", {Text(stock.lastName).v()}), sys::S_OK);
    EXPECT_EQ(call(player, "Clone", {I(0)}), sys::S_OK);
    EXPECT_EQ(get(player, "Height"), stock.height);
    EXPECT_EQ(get(player, "Weight"), stock.weight);
    EXPECT_EQ(get(player, "DOBYear"), stock.birthYear);

    // The preview's framing follows the part being changed.
    ASSERT_EQ(put(player, "position", {I(0)}), sys::S_OK);
    ASSERT_EQ(put(player, "Height", {I(72)}), sys::S_OK);
    // A reference, so the checks below see each change of the view without fetching it again.
    const CreatePlayerView& view = CZRVCreatePlayerObject::CurrentView();
    EXPECT_FLOAT_EQ(view.z, -400.0f) << "the body view";
    ASSERT_EQ(put(player, "Visor", {I(1)}), sys::S_OK);
    EXPECT_FLOAT_EQ(view.y, -253.4f) << "the face of a 72-inch player";
    ASSERT_EQ(put(player, "Handedness", {I(0)}), sys::S_OK);
    ASSERT_EQ(put(player, "Equipment", {I(2), I(3)}), sys::S_OK);
    EXPECT_EQ(get(player, "Equipment", {I(2)}), 3);
    EXPECT_FLOAT_EQ(view.x, -55.0f) << "the stick side of a player whose hand byte is 0";
    EXPECT_FLOAT_EQ(view.yaw, 2.05f);
    ASSERT_EQ(put(player, "Handedness", {I(1)}), sys::S_OK);
    // The equipment is put again after the hand changes, and the sideways offset then mirrors from
    // -55 to 55.
    ASSERT_EQ(put(player, "Equipment", {I(2), I(3)}), sys::S_OK);
    EXPECT_FLOAT_EQ(view.x, 55.0f);
    EXPECT_EQ(get(player, "Equipment", {I(1)}), kUntouched) << "type 1 is no skater's";

    // Lists: a goalie's views, the free-agent item first while the pool is
    // small, the days of a leap February.
    auto list = [&](const char* name, std::vector<sys::Variant> args) {
        sys::Variant v;
        EXPECT_EQ(call(player, name, std::move(args), &v), sys::S_OK) << name;
        std::string s = v.type == sys::Variant::String ? COMBSTR_ToText(v.text) : "";
        sys::variant_clear(&v);
        return s;
    };
    // The lists are flat text of value,label pairs. Searching for ",4," with both commas matches a
    // whole value, not the end of a longer one such as 14.
    const std::string views = list("GetCreatePlayerViewList", {I(4)});
    EXPECT_EQ(views.substr(0, 2), "0,");
    EXPECT_NE(views.find(",4,"), std::string::npos) << views;
    EXPECT_EQ(views.find(",2,"), std::string::npos) << "no stick-side view for a goalie";
    EXPECT_EQ(list("GetTeamList", {}).substr(0, 6), "10000,");
    // The year, then the month counted from 0: 1 is February, and 2000 is a leap year, so the text
    // ends in the pair 29,29.
    const std::string days = list("GetDOBDayList", {I(2000), I(1)});
    EXPECT_EQ(days.substr(days.size() - 5), "29,29");
    // Labels the word table has no text for read as words, never as the
    // missing text's mark.
    EXPECT_NE(list("GetPlayStyleList", {I(0)}).find("0,None,1,Sniper,2,Playmaker,"),
              std::string::npos);
    EXPECT_NE(list("GetPlayStyleList", {I(1)}).find(",2,Butterfly,"), std::string::npos);
    const std::string countries = list("GetCountryList", {});
    EXPECT_EQ(countries.substr(0, 9), "0,Alaska,") << countries;
    EXPECT_EQ(countries.find(WORDAPI_UNLOADED), std::string::npos) << countries;

    // The built-in first names: the play-by-play list pairs each with its
    // speech id, the nickname list with its number. His first name, else his
    // last name, among them is what the commentary calls him.
    auto items = [&](const char* name) {
        std::vector<std::pair<std::int32_t, std::string>> out;
        // Reads two fields per turn, which requires labels without commas. A value that is not a
        // number makes stoi throw and fails the test.
        std::stringstream in(list(name, {}));
        for (std::string value, shown;
             std::getline(in, value, ',') && std::getline(in, shown, ',');)
            out.emplace_back(std::stoi(value), shown);
        return out;
    };
    const auto spoken = items("GetPrefabNamesList"), nicknames = items("GetNickNameList");
    // Both sizes are asserted, not just expected, because the loop below indexes the two lists
    // with the same n.
    ASSERT_EQ(spoken.size(), 211u);
    ASSERT_EQ(nicknames.size(), 211u);
    std::set<std::string> names;
    for (std::size_t n = 0; n < spoken.size(); ++n) {
        EXPECT_EQ(nicknames[n].first, std::int32_t(n));
        EXPECT_EQ(nicknames[n].second, spoken[n].second);
        EXPECT_GE(spoken[n].first, 4000);
        EXPECT_LE(spoken[n].first, 4365);
        EXPECT_FALSE(spoken[n].second.empty());
        // 19 is also the length at which the player's name fields cut, so each built-in name fits
        // them whole.
        EXPECT_LE(spoken[n].second.size(), 19u);
        names.insert(spoken[n].second);
    }
    EXPECT_EQ(names.size(), 211u) << "a name twice";
    auto number = [&](const std::string& name) {
        for (const auto& [n, shown] : nicknames)
            if (shown == name)
                return n;
        return -1;
    };
    // number gives -1 for an absent name; these checks keep the table below from comparing against
    // -1.
    ASSERT_GE(number("Mike"), 0);
    ASSERT_GE(number("Grant"), 0);
    // The rows run in order on one player. "Someone Else" matches nothing and so keeps Grant from
    // the row before; "mike" shows that case is ignored and that the first name wins over a
    // matching last name.
    const struct {
        const char *first, *last;
        std::int32_t name; // the built-in name number he is called by then
    } kCalled[] = {
        {"Mike", "Nobody", number("Mike")},
        {"Nobody", "Grant", number("Grant")},
        {"Someone", "Else", number("Grant")},
        {"mike", "Grant", number("Mike")},
    };
    for (const auto& c : kCalled) {
        ASSERT_EQ(put(player, "FirstName", {Text(c.first).v()}), sys::S_OK);
        ASSERT_EQ(put(player, "LastName", {Text(c.last).v()}), sys::S_OK);
        EXPECT_EQ(get(player, "PBPIndex"), c.name) << c.first << " " << c.last;
    }

    // A goalie style writes its preset, stored values beyond 49 included.
    ASSERT_EQ(put(player, "PlayStyle", {I(1), I(1)}), sys::S_OK);
    // A preset is not held to the limit of a single put: 256 comes back here, whereas a Speed of
    // 100 was refused.
    EXPECT_EQ(get(player, "Consistency"), 256);
    EXPECT_EQ(get(player, "GoalieAgility"), 79);
    EXPECT_EQ(get(player, "PlayStyle", {I(1)}), 1);
}

// The team is refused with one goalie, completed, saved, edited and deleted in one run; the player
// counts of each stage follow from the adds before it.
TEST_F(Creation, ACustomTeamNeedsItsRosterAndIsSavedReadBackAndDeleted) {
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(call(team, "Enter", {}), sys::S_OK);
    ASSERT_EQ(put(team, "TeamString", {I(0), Text("The Kladno Knights Of The Long Name").v()}),
              sys::S_OK);
    EXPECT_EQ(text(team, "TeamString", {I(0)}), "The Kladno Knights Of The Lon") << "29 characters";
    ASSERT_EQ(put(team, "TeamString", {I(1), Text("KLKX").v()}), sys::S_OK);
    EXPECT_EQ(text(team, "TeamString", {I(1)}), "KLK");
    EXPECT_EQ(text(team, "TeamString", {I(3)}), "") << "no such text";

    // Each put returns S_OK, even where the value is not taken, so only the read-back shows the
    // outcome: field 10 given 16 reads 0, and fields 1, 17 and 26 give no integer.
    struct Data {
        std::int32_t field, put, get;
    } data[] = {{9, 3, 3},          {10, 16, 0},         {16, 0, 0},         {16, 5, 5},
                {12, 4, 4},         {15, 8, 8},          {0, 73, 73},        {5, 8, 8},
                {19, 20, 20},       {20, 31, 31},        {24, 0, 0},         {3, 1234, 1234},
                {1, 5, kUntouched}, {17, 5, kUntouched}, {26, 5, kUntouched}};
    for (const Data& d : data) {
        EXPECT_EQ(put(team, "TeamData", {I(d.field), I(d.put)}), sys::S_OK) << d.field;
        EXPECT_EQ(get(team, "TeamData", {I(d.field)}), d.get) << d.field;
    }

    testsupport::PageObject status;
    // Preset to -1, which no count can be, so a counter the call failed to write would stand out.
    for (const char* p : {"nNumForwards", "nNumDefences", "nNumSkaters", "nNumGoalies"})
        status.SetInt(p, -1);
    // A new variant for each call, so a code from an earlier add cannot be mistaken for this
    // one's.
    auto add = [&](std::int32_t id) {
        sys::Variant error;
        EXPECT_EQ(call(team, "AddPlayerToCustomTeam", {I(0), I(id), sys::Variant::Object(&status)},
                       &error),
                  sys::S_OK);
        return error.value;
    };
    // Nine skaters of stock team 0 (players 0-17 skate, 18 and 19 keep
    // goal) and nine of the players on no roster.
    for (int k = 0; k < 9; ++k) {
        // Ids 0 to 8 here and 40 to 48 on the next line make the 18 skaters counted below.
        ASSERT_EQ(add(k), 0);
        ASSERT_EQ(add(Skater(k)), 0);
    }
    EXPECT_EQ(add(Goalie(0)), 0);
    EXPECT_EQ(status.props["nNumSkaters"].value, 18);
    EXPECT_EQ(status.props["nNumGoalies"].value, 1);
    const std::uint16_t teams = Rows("CTEA");
    sys::Variant error;
    EXPECT_EQ(call(team, "Save", {}, &error), sys::S_OK);
    EXPECT_EQ(error.value, 2) << "one goalie";
    EXPECT_EQ(Rows("CTEA"), teams) << "nothing written";

    // Team 0's skaters offered leave out those already placed.
    testsupport::RecordingGrid grid;
    ASSERT_EQ(call(team, "InitLeagueRosterGrid", {sys::Variant::Object(&grid), I(1)}), sys::S_OK);
    ASSERT_EQ(call(team, "FillLeagueRosterGrid", {I(0), I(0), I(0), sys::Variant::Object(&grid)}),
              sys::S_OK);
    std::vector<std::string> offered;
    for (const auto& row : grid.rows)
        offered.push_back(row[1].hidden);
    // Ids 0 to 8 are already placed, and 18 and 19 keep goal, which leaves 9 to 17.
    EXPECT_EQ(offered,
              (std::vector<std::string>{"9", "10", "11", "12", "13", "14", "15", "16", "17"}));

    // The refused save left the editor as it was, so adding player 78 as the second goalie is
    // enough.
    EXPECT_EQ(add(Goalie(1)), 0);
    EXPECT_EQ(call(team, "Save", {}, &error), sys::S_OK);
    // The variant still held 2 from the refused save, so 0 shows that the earlier code does not
    // linger.
    EXPECT_EQ(error.value, 0);
    ASSERT_EQ(Rows("CTEA"), teams + 1);

    CLeagueTeamInfoReader reader;
    reader.ReadAllTeams(5, false);
    ASSERT_EQ(reader.Count(), 1);
    // Hides the fixture's saved, the shell settings, for the rest of this test.
    CLeagueTeamRecord saved{};
    reader.GetTeam(0, &saved);
    EXPECT_STREQ(saved.fullName, "The Kladno Knights Of The Lon");
    CLeagueRosterRecord roster{};
    roster.state = 2;
    ASSERT_TRUE(CLeagueRosterInfoReader().ReadTeamRoster(saved.teamIndex, &roster));
    // Nine skaters of team 0, nine free agents and two goalies.
    EXPECT_EQ(roster.playerCount, 20);

    // Edited anew: the city and the chant come back by list index, and only
    // the team's own players fill the slots.
    ASSERT_EQ(call(team, "Enter", {}), sys::S_OK);
    // Adds 21 skaters that Edit must throw out again; if they stayed, the counts after it would
    // reach the limit too early.
    for (int k = 9; k < 30; ++k)
        ASSERT_EQ(add(Skater(k)), 0);
    // S_FALSE does not mean failure here: the team is open for editing, as the next checks show.
    // The player's Edit returns S_OK instead.
    EXPECT_EQ(call(team, "Edit", {I(0)}), sys::S_FALSE);
    EXPECT_EQ(get(team, "IsEditing"), 1);
    EXPECT_EQ(get(team, "TeamData", {I(0)}), 73);
    EXPECT_EQ(get(team, "TeamData", {I(5)}), 8);
    // The saved 20 plus these 18 make 38; goalies 59 and 79 bring the team to 40, so player 9 is
    // one too many and gets code 3.
    for (int k = 9; k < 27; ++k)
        ASSERT_EQ(add(Skater(k)), 0) << k;
    EXPECT_EQ(add(59), 0);
    EXPECT_EQ(add(79), 0);
    EXPECT_EQ(add(9), 3) << "the 41st is refused";
    sys::Variant message;
    EXPECT_EQ(call(team, "GetGoalieAttributeList", {}, &message), sys::S_OK)
        << "the managers' rating columns";
    EXPECT_EQ(COMBSTR_ToText(message.text).substr(0, 2), "0,");
    // The variant is reused for the next list, so its string is freed first.
    sys::variant_clear(&message);
    EXPECT_EQ(call(team, "GetChantList", {}, &message), sys::S_OK);
    EXPECT_EQ(COMBSTR_ToText(message.text).substr(0, 16), "0,Crowd Chant 1,");
    sys::variant_clear(&message);
    // An unknown code returns S_FALSE but still fills in a text the page can show.
    EXPECT_EQ(call(team, "GetCustomTeamAddErrorMessage", {I(9)}, &message), sys::S_FALSE);
    EXPECT_EQ(COMBSTR_ToText(message.text), "Invalid error code!");
    sys::variant_clear(&message);

    // As with Edit, the call returns S_FALSE although the team goes; the code 0 and the row count
    // confirm the deletion.
    EXPECT_EQ(call(team, "Delete", {I(0)}, &error), sys::S_FALSE);
    EXPECT_EQ(error.value, 0);
    EXPECT_EQ(Rows("CTEA"), teams);
    // Emptied so that the 20 read earlier cannot carry over, which is why state has to be set
    // again.
    roster = {};
    roster.state = 2;
    CLeagueRosterInfoReader().ReadTeamRoster(saved.teamIndex, &roster);
    EXPECT_EQ(roster.playerCount, 0);
}

} // namespace
