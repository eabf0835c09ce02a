// The managers' cards, captaincy list, kind-own lists, trades and the
// exhibition's own members, called by member name as the pages call them,
// over a season of four teams with stock rosters and two free agents.
#include "cmn/automation/managerbase.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/files/fileloc.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/recording_grid.h"
#include "support/trade_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using V = sys::Variant;

// Copies each UTF-16 unit into one char, so text keeps its meaning for plain ASCII; a unit above
// 255 would lose its high bits.
std::string narrow(const std::u16string& t) {
    return std::string(t.begin(), t.end());
}

// Gives an empty string for a null text and for any variant that is not a string. The length comes
// from the BSTR itself, not from a terminator. The result is a copy, so the variant still has to
// be cleared by whoever holds it.
std::string textOf(const V& v) {
    return v.type == V::String && v.text ? narrow(std::u16string(v.text, sys::bstr_length(v.text)))
                                         : std::string();
}

// A list's values, in order.
std::vector<int> listValues(const std::string& list) {
    // The list alternates value and label, so every second field is parsed: "3,None,4,(A. Bee)"
    // gives {3, 4}. A comma inside a label would shift the alternation, and std::stoi throws when
    // a value field is not a number.
    std::vector<int> out;
    std::size_t at = 0;
    for (bool value = true; at < list.size(); value = !value) {
        // With no comma left, find returns npos and min turns it into the list's length. The last
        // field then ends at the end of the text, and the step past it ends the loop.
        const std::size_t end = std::min(list.find(',', at), list.size());
        if (value)
            out.push_back(std::stoi(list.substr(at, end - at)));
        at = end + 1;
    }
    return out;
}

// A page object that takes every property the program writes, as a card
// the page made with all its fields.
struct CardPage final : sys::IDispatch {
    // The id handed out for a name is its index here. Asking for the same name again adds a second
    // entry, which does no harm because both ids lead to the same name.
    std::vector<std::string> names;
    std::map<std::string, std::int32_t> ints;
    std::map<std::string, std::string> texts;
    // The counts are constant because the card lives on the test's stack; a Release from the
    // program must not destroy it.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        names.emplace_back(name);
        *id = std::int32_t(names.size() - 1);
        return sys::S_OK;
    }
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind, const sys::Variant* args, int count,
                        sys::Variant*) override {
        // A property write carries exactly one argument. The invoke kind is not looked at, so a
        // method call with one argument would be recorded as a property too.
        if (count != 1)
            return sys::DISP_E_BADPARAMCOUNT;
        // An I4 goes to ints and everything else to texts, where a variant that is not a string is
        // recorded as an empty text.
        const std::string& n = names[std::size_t(id)];
        if (args[0].type == V::I4)
            ints[n] = args[0].value;
        else
            texts[n] = textOf(args[0]);
        return sys::S_OK;
    }
    // Looks without inserting. Reading ints["x"] or texts["x"] on a missing name creates the
    // entry, so Has and Count give true answers just for names the test has not yet read that way.
    bool Has(const std::string& n) const { return ints.count(n) + texts.count(n) > 0; }
    std::size_t Count() const { return ints.size() + texts.size(); }
};

// Fixture that builds the four-team season afresh for each test and holds one exhibition manager,
// the default target of the call helpers.
class ManagerCards : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        // Starts from the installed sizes and changes the two counts the tests depend on, teams
        // and free agents.
        gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
        z.teams = 4;
        z.freeAgents = 2;
        Start(z);
        NewSeason(4, 0);
        // A failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_NE(LEAGUE_GetHolder()->GetSeason(), nullptr);
        manager = CZRVExhManager::Create();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        // The manager is null when SetUp stopped early. It is released before the base class takes
        // down the league it was created over.
        if (manager)
            manager->Release();
        LeagueTestDb::TearDown();
    }
    // Takes the arguments by value because dispatch_call is given a pointer into the vector. It
    // invokes methods; a property read has to go through dispatch_call directly.
    sys::HRESULT call(sys::IDispatch* on, const char* name, std::vector<V> args,
                      V* result = nullptr) {
        return sys::dispatch_call(on, name, sys::InvokeKind::Method, args.data(), int(args.size()),
                                  result);
    }
    sys::HRESULT call(const char* name, std::vector<V> args, V* result = nullptr) {
        return call(manager, name, std::move(args), result);
    }
    // Checks the HRESULT, then copies the text out before clearing the variant that owns it.
    std::string text(const char* name, std::vector<V> args, sys::HRESULT expected = sys::S_OK) {
        V v;
        EXPECT_EQ(call(name, std::move(args), &v), expected) << name;
        const std::string t = textOf(v);
        sys::variant_clear(&v);
        return t;
    }
    CZRVExhManager* manager = nullptr;
};

TEST_F(ManagerCards, APlayersCardAndNamesComeFromHisRecord) {
    CRoster roster(1);
    ASSERT_GT(roster.GetPlayerCount(), 0);
    // GetPlayerIndex turns a roster slot into the player's league-wide id, the key that ReadPlayer
    // and the manager's player methods take.
    const std::int32_t id = roster.GetPlayerIndex(0);
    CLeaguePlayerRecord p{};
    ASSERT_TRUE(CLeaguePlayerInfoReader().ReadPlayer(id, &p));
    const std::string first = p.firstName, last = p.lastName;

    EXPECT_EQ(text("GetPlayerFullName", {V::Int(id)}), first + " " + last);
    // The short name is the initial, a point and the last name, as in "J. Smith".
    EXPECT_EQ(text("GetPlayerShortName", {V::Int(id)}), std::string(1, first[0]) + ". " + last);
    // A negative id has no name and is no failure; an unknown one is.
    EXPECT_EQ(text("GetPlayerFullName", {V::Int(-1)}), "");
    EXPECT_EQ(text("GetPlayerShortName", {V::Int(99999)}, sys::S_FALSE), "");

    CardPage card;
    ASSERT_EQ(call("GetPlayerInfo", {V::Int(id), V::Object(&card)}), sys::S_OK);
    EXPECT_EQ(card.ints["nPlayerID"], id);
    EXPECT_EQ(card.texts["sFullName"], first + " " + last);
    // Position 4 is the goalie, and true is -1, the automation form of a boolean, not 1.
    EXPECT_EQ(card.ints["bIsGoalie"], p.position == 4 ? -1 : 0);
    char image[16];
    // The art id is padded to four digits: 7 gives "0007.jpg".
    std::snprintf(image, sizeof image, "%04d.jpg", int(p.artId));
    EXPECT_EQ(card.texts["sImage"], image);
    // Each attribute byte plus 50 under its own name, within 50-99.
    const bool goalie = p.position == 4;
    // A byte of 27 shows as 77, while one of 60 would give 110 and is held at 99.
    EXPECT_EQ(card.ints["nSpeed"], std::clamp(p.ratings[1] + 50, 50, 99));
    // Goalies and skaters keep agility at different places in the ratings, index 2 and index 3.
    EXPECT_EQ(card.ints["nAgility"], std::clamp(p.ratings[goalie ? 2 : 3] + 50, 50, 99));
    // The overall is checked just for its range, not against a value worked out from the record.
    const std::int32_t overall = card.ints["nOverall"];
    EXPECT_TRUE(overall >= 50 && overall <= 99) << overall;

    // No player of that id: only the id, -1, and S_FALSE.
    CardPage none;
    // The S_FALSE card still gets its id field, so a page can tell "no such player" from a card
    // that was not filled.
    EXPECT_EQ(call("GetPlayerInfo", {V::Int(99999), V::Object(&none)}), sys::S_FALSE);
    EXPECT_EQ(none.ints["nPlayerID"], -1);
    EXPECT_EQ(std::size_t(none.Has("sFullName")), 0u);
}

TEST_F(ManagerCards, ATeamsCardShowsItsArenaOnlyWithoutHistory) {
    CLeagueTeamRecord record{};
    // ReadTeam reports success as 0, the reverse of ReadPlayer, which is true on success.
    ASSERT_EQ(CLeagueTeamInfoReader().ReadTeam(2, &record), 0u);
    struct Case {
        int history;
        bool arena;
    };
    // The same team is asked for twice, so the history flag alone accounts for the arena fields
    // coming or going.
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        CardPage card;
        ASSERT_EQ(call("GetTeamInfoEx", {V::Int(2), V::Int(c.history), V::Object(&card)}),
                  sys::S_OK);
        EXPECT_EQ(card.ints["nTeamID"], 2);
        EXPECT_EQ(card.texts["sFullTeamName"], std::string(record.fullName));
        EXPECT_FALSE(card.texts["sAbbrTeamName"].empty());
        char logo[16];
        // The logo number has at least two digits: art id 5 gives "logo05.gif".
        std::snprintf(logo, sizeof logo, "logo%02d.gif", int(record.artId));
        EXPECT_EQ(card.texts["sLogoFile"], logo);
        // ArtID is -1 for a stock team although its record has an art id, the one the logo's file
        // name is made from.
        EXPECT_EQ(card.ints["ArtID"], -1) << "a stock team";
        EXPECT_EQ(std::size_t(card.Has("sArenaName")) == 1, c.arena) << c.history;
        EXPECT_EQ(std::size_t(card.Has("nArenaCapacity")) == 1, c.arena) << c.history;
    }
    // GetTeamInfo is the card without history.
    CardPage plain;
    ASSERT_EQ(call("GetTeamInfo", {V::Int(2), V::Object(&plain)}), sys::S_OK);
    EXPECT_EQ(std::size_t(plain.Has("sArenaName")), 1u);
    // A team that does not exist: only its id.
    CardPage none;
    EXPECT_EQ(call("GetTeamInfoEx", {V::Int(200), V::Int(0), V::Object(&none)}), sys::S_FALSE);
    // Count has to come before the read of ints["nTeamID"], since that read would itself add a
    // missing entry and hide a card left empty.
    EXPECT_EQ(none.Count(), 1u);
    EXPECT_EQ(none.ints["nTeamID"], 200);
}

// The captaincy choices: the player's own "none" unless he holds a mark,
// then the captain and the alternates by name, in roster order.
TEST_F(ManagerCards, TheCaptaincyListNamesTheHoldersOfTheMarks) {
    // Players are given by roster slot, not by id. Captaincy 2 is the captain, 1 an alternate and
    // 0 no mark. The ASSERT inside leaves the lambda, not the test.
    const auto set = [&](int player, int captaincy) {
        ASSERT_EQ(call("EditLinesSetCaptaincy", {V::Int(1), V::Int(player), V::Int(captaincy)}),
                  sys::S_OK);
    };
    // Takes the marks off the whole roster first, so that the lists hold just the three marks set
    // below.
    CRoster before(1);
    for (int p = 0; p < before.GetPlayerCount(); ++p)
        set(p, 0);
    set(4, 2);
    set(1, 1);
    set(2, 1);
    const auto list = [&](int player) {
        V v;
        EXPECT_EQ(call("GetCaptaincyList", {V::Int(1), V::Int(player)}, &v), sys::S_OK);
        const std::string t = textOf(v);
        sys::variant_clear(&v);
        return t;
    };
    // Player 3 has no mark, so his own entry comes first, then captain 4, then alternates 1 and 2.
    // The captain leads although his slot is the highest of the three.
    EXPECT_EQ(listValues(list(3)), (std::vector<int>{3, 4, 1, 2}));
    // Player 4 is the captain, so there is no "none" entry for him; the leading 4 is his captain's
    // entry.
    EXPECT_EQ(listValues(list(4)), (std::vector<int>{4, 1, 2}));
    CRoster roster(1);
    char first[64], last[64];
    roster.GetFirstName(4, first, sizeof first);
    roster.GetLastName(4, last, sizeof last);
    // The label puts the short name in brackets, as in "(J. Smith)".
    const std::string captain = std::string("(") + first[0] + ". " + last + ")";
    EXPECT_NE(list(3).find(captain), std::string::npos) << list(3);
    // A bad roster slot is an error here, E_INVALIDARG, where the cards answer an unknown id with
    // S_FALSE.
    EXPECT_EQ(call("GetCaptaincyList", {V::Int(1), V::Int(40)}), sys::E_INVALIDARG);
}

// Each kind's own lists and trades: the exhibition's come from the stock
// league, the match league lists no teams, the elite team has no trades.
TEST_F(ManagerCards, EachKindAnswersItsOwnListsAndTrades) {
    // Expects S_OK even where the list is empty: having nothing to list is a success, unlike
    // E_NOTIMPL for a member the kind does not support.
    const auto values = [&](sys::IDispatch* on, const char* name, std::vector<V> args = {}) {
        V v;
        EXPECT_EQ(call(on, name, std::move(args), &v), sys::S_OK) << name;
        const std::vector<int> out = listValues(textOf(v));
        sys::variant_clear(&v);
        return out;
    };
    EXPECT_EQ(values(manager, "GetStatsModeList"), (std::vector<int>{1, 2}));
    EXPECT_FALSE(values(manager, "GetTeamList").empty());
    const std::vector<int> partners = values(manager, "GetTradePartnerTeamList", {V::Int(1)});
    ASSERT_FALSE(partners.empty());
    // 10000 stands for the free-agent pool wherever a team number is expected; the trade pages and
    // trade grids below use it too.
    EXPECT_EQ(partners.back(), 10000) << "the free-agent pool last";
    EXPECT_EQ(std::count(partners.begin(), partners.end(), 1), 0) << "not the originator";
    V can;
    EXPECT_EQ(call("TeamCanTrade", {V::Int(1)}, &can), sys::S_OK);
    // The answer is a plain 1, not the -1 that the player card uses for true.
    EXPECT_EQ(can.value, 1);
    EXPECT_EQ(values(manager, "GetCameraTypeList").size(), 6u);

    // Create hands over a reference, so each further manager made in a test is released by that
    // test.
    CZRVMatchManager* match = CZRVMatchManager::Create();
    ASSERT_NE(match, nullptr);
    EXPECT_TRUE(values(match, "GetManageableTeamList").empty());
    // The match league's stats teams are compared with the exhibition's own answer, so the test
    // does not depend on which teams are in it.
    EXPECT_EQ(values(match, "GetPlayerStatsTeamList"), values(manager, "GetPlayerStatsTeamList"));
    EXPECT_EQ(values(match, "GetStatsModeList"), (std::vector<int>{1, 2}));
    match->Release();

    CZRVEliteTeamManager* elite = CZRVEliteTeamManager::Create();
    ASSERT_NE(elite, nullptr);
    EXPECT_TRUE(values(elite, "GetStatsModeList").empty());
    EXPECT_EQ(call(elite, "TeamCanTrade", {V::Int(1)}), sys::E_NOTIMPL);
    // The 7 is a marker: the refused call must still overwrite the result with a null object, so
    // the page is not left with a stale one.
    V player = V::Int(7);
    EXPECT_EQ(call(elite, "CreatePlayerInterface", {}, &player), sys::E_NOTIMPL);
    EXPECT_EQ(player.object, nullptr);
    // The opposite case: the property get succeeds but writes nothing, so the marker must survive.
    V team = V::Int(7);
    EXPECT_EQ(
        sys::dispatch_call(elite, "CurrentTeam", sys::InvokeKind::PropertyGet, nullptr, 0, &team),
        sys::S_OK);
    EXPECT_EQ(team.value, 7) << "left as the page passed it";
    // The team card it keeps; the plain one and the captaincy list do nothing.
    CardPage card, plain;
    // Both calls answer S_OK, so the result code alone does not show whether a card was filled;
    // the recorded fields do.
    EXPECT_EQ(call(elite, "GetTeamInfoEx", {V::Int(2), V::Int(0), V::Object(&card)}), sys::S_OK);
    EXPECT_EQ(card.ints["nTeamID"], 2);
    EXPECT_EQ(call(elite, "GetTeamInfo", {V::Int(2), V::Object(&plain)}), sys::S_OK);
    EXPECT_TRUE(plain.Count() == 0);
    elite->Release();
}

using testsupport::TradePage;

// Trades with the free-agent pool: the pool's player joins the team, and a
// team gives a player to the pool only while it keeps 18 skaters and 2
// goalies who can play; the pool takes no draft picks.
TEST_F(ManagerCards, FreeAgentTradesMovePlayersWhileTheTeamsStayPlayable) {
    // A skater of team 3, released into the pool.
    std::int32_t agent = -1;
    {
        CRoster three(3);
        // Takes slot 0, or slot 1 when slot 0 is a goalie, so that a skater is released.
        const int i = three.GetPosition(0) != 4 ? 0 : 1;
        // The id is read before the removal, because slot i no longer stands for this player
        // afterwards.
        agent = three.GetPlayerIndex(i);
        ASSERT_TRUE(three.RemovePlayer(i));
        three.Refresh();
        CFreeAgentPool pool;
        pool.Load();
        // Add answers 0 on success.
        ASSERT_EQ(pool.Add(agent), 0);
    }
    const auto propose = [&](TradePage& page) {
        // Starts at -5, a code no step expects, so a call that writes no verdict cannot pass for
        // the 0 of a completed trade.
        V code = V::Int(-5);
        // A refused trade is still S_OK; the verdict is in the returned code.
        EXPECT_EQ(call("ProposeTrade", {V::Object(&page.root)}, &code), sys::S_OK);
        return code.value;
    };
    // Loads the pool anew at each call, so it sees what the trades stored and not an earlier copy.
    const auto inPool = [](std::int32_t player) {
        CFreeAgentPool pool;
        pool.Load();
        return pool.FindIndex(player) >= 0;
    };
    CRoster start(1);
    const int players = start.GetPlayerCount();
    // The loop leaves the ids of the last skater and the last goalie on the roster, as later slots
    // overwrite earlier ones.
    int skater = -1, goalie = -1;
    for (int i = 0; i < players; ++i)
        (start.GetPosition(i) == 4 ? goalie : skater) = start.GetPlayerIndex(i);
    struct Step {
        const char* what;
        int teamSide; // the side of team 1; the other is the pool
        // -1 means that nothing of this kind is offered.
        std::int32_t poolGives, teamGives, pickRound;
        // Code 0 is a completed trade; the others are refusals, which must leave the roster size
        // as it was.
        int code, rosterChange;
    };
    // The order matters. Team 1 starts with eighteen skaters, so giving one up is refused with 1.
    // Once the pool's skater has joined there are nineteen, and the same offer goes through. The
    // fifth step also needs the agent released above to be in the pool still.
    const Step steps[] = {
        {"a pick to the pool", 1, -1, -1, 1, 9, 0},
        {"a player the pool does not hold", 1, CRoster(2).GetPlayerIndex(0), -1, -1, 9, 0},
        {"a skater of eighteen", 0, -1, skater, -1, 1, 0},
        {"a goalie of two", 1, -1, goalie, -1, 2, 0},
        {"the pool's skater", 1, agent, -1, -1, 0, 1},
        {"a skater of nineteen", 0, -1, skater, -1, 0, -1},
    };
    for (const Step& s : steps) {
        // Counted anew for each step, since the completed trades change the roster for the steps
        // after them.
        const int before = CRoster(1).GetPlayerCount();
        TradePage page;
        // The pool takes the side team 1 does not, 1 - teamSide, so the steps try the team on both
        // sides of the page.
        page.Team(s.teamSide, 1);
        page.Team(1 - s.teamSide, 10000);
        if (s.poolGives >= 0)
            page.Player(1 - s.teamSide, 0, s.poolGives);
        if (s.teamGives >= 0)
            page.Player(s.teamSide, 0, s.teamGives);
        if (s.pickRound >= 0)
            page.Pick(s.teamSide, 1, 1, s.pickRound);
        EXPECT_EQ(propose(page), s.code) << s.what;
        EXPECT_EQ(CRoster(1).GetPlayerCount(), before + s.rosterChange) << s.what;
    }
    // Loads the roster after the last step and checks who moved, which the counts alone do not
    // show: one skater in and one out leaves the size where it began.
    CRoster roster(1);
    EXPECT_GE(roster.FindPlayer(agent), 0);
    EXPECT_FALSE(inPool(agent));
    EXPECT_LT(roster.FindPlayer(skater), 0);
    EXPECT_TRUE(inPool(skater));
    EXPECT_GE(roster.FindPlayer(goalie), 0);
    {
        // A player the giving team does not hold is refused between teams.
        TradePage page;
        page.Team(0, 1);
        page.Team(1, 2);
        page.Player(0, 0, CRoster(3).GetPlayerIndex(0));
        // Between two teams this refusal is 7, while the pool's refusal of a player it does not
        // hold is 9.
        EXPECT_EQ(propose(page), 7);
    }
}

// The exhibition's highlights: only a file of the highlights folder is
// deleted, whatever path the page gives; the custom-team messages by value.
TEST_F(ManagerCards, HighlightsAreDeletedOnlyInTheirFolder) {
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    // Two files with one extension: "kept" must outlive every attempt, "saved" is the one that may
    // go.
    const std::filesystem::path kept = std::filesystem::path(folder).parent_path() / "kept.hlt";
    const std::filesystem::path saved = std::filesystem::path(folder) / "goal.hlt";
    std::ofstream(kept) << "x";
    std::ofstream(saved) << "x";
    const auto remove = [&](const std::u16string& name) {
        // The test allocates this text and clears it after the call, whatever the result.
        V arg = V::Text(sys::bstr_alloc(name.data(), std::uint32_t(name.size())));
        const sys::HRESULT hr = call("DeleteHighlight", {arg});
        sys::variant_clear(&arg);
        return hr;
    };
    // The attempts cover an absolute path and one that climbs out with "..". The file is then
    // looked for on disk, as the error code alone would not prove it was left alone.
    const std::string outside = kept.string();
    EXPECT_EQ(remove(std::u16string(outside.begin(), outside.end())), sys::E_FAIL);
    EXPECT_EQ(remove(u"../kept.hlt"), sys::E_FAIL);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(remove(u"goal.hlt"), sys::S_OK);
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_EQ(remove(u"goal.hlt"), sys::E_FAIL) << "gone already";
    // DeleteHighlight leaves this file in place, so the test removes it itself.
    std::filesystem::remove(kept);

    testsupport::RecordingGrid grid;
    ASSERT_EQ(call("InitViewHighlightsGrid", {V::Object(&grid)}), sys::S_OK);
    ASSERT_EQ(grid.columns.size(), 3u);
    EXPECT_EQ(grid.columns[0].option, 1);
    // Init sets up the columns and Fill adds the rows, so they are called in that order on the
    // same grid. No rows are expected, as the highlight written above is deleted by now.
    ASSERT_EQ(call("FillViewHighlightsGrid", {V::Object(&grid)}), sys::S_OK);
    EXPECT_TRUE(grid.rows.empty());

    struct Message {
        int value;
        sys::HRESULT hr;
    };
    // 1 and 3 have messages of their own; 0 and 4 get the fallback text with S_FALSE.
    for (const Message m : {Message{1, sys::S_OK}, Message{3, sys::S_OK}, Message{0, sys::S_FALSE},
                            Message{4, sys::S_FALSE}}) {
        const std::string t = text("GetCustomTeamAddErrorMessage", {V::Int(m.value)}, m.hr);
        // Compares two truths, so it fails both when a known value gets the fallback and when an
        // unknown one does not.
        EXPECT_EQ(t == "Invalid error code!", m.hr == sys::S_FALSE) << m.value << " " << t;
    }
}

} // namespace

namespace {

// The edit-lines grids: the lines grid takes every skater outside a
// franchise, the undressed grid only the undressed; each row keeps its
// roster index and dressed flag hidden and shows the chosen rating plus 50.
TEST_F(ManagerCards, TheEditLinesGridsShowATeamsSkatersWithTheChosenRating) {
    // Gives the team its best lines first, so that the skater undressed below is the one skater
    // not dressed.
    ASSERT_EQ(call("BestLines", {V::Int(1)}), sys::S_OK);
    CRoster before(1);
    // After the loop, benched is the roster slot of the last skater and skaters is their number.
    int benched = -1, skaters = 0;
    for (int i = 0; i < before.GetPlayerCount(); ++i)
        if (before.GetPosition(i) != 4) {
            ++skaters;
            benched = i;
        }
    ASSERT_GE(benched, 0);
    ASSERT_EQ(call("EditLinesSetDressed", {V::Int(1), V::Int(benched), V::Int(0)}), sys::S_OK);
    // Loaded after the change, so the rows are compared with the roster as it now stands.
    CRoster roster(1);

    testsupport::RecordingGrid lines, undressed;
    ASSERT_EQ(call("InitEditLinesRosterGrid", {V::Int(1), V::Int(0), V::Object(&lines)}),
              sys::S_OK);
    ASSERT_EQ(lines.columns.size(), 6u);
    EXPECT_EQ(lines.images.size(), 11u);
    EXPECT_NE(lines.columns[3].sort, nullptr) << "sorted by last name";
    // The second argument is the chosen rating; the same 1 goes to Init above and to GetRating in
    // the loop below.
    ASSERT_EQ(call("FillEditLinesRosterGrid", {V::Int(1), V::Int(1), V::Int(0), V::Object(&lines)}),
              sys::S_OK);
    ASSERT_EQ(call("InitEditLinesRosterGrid", {V::Int(1), V::Int(0), V::Object(&undressed)}),
              sys::S_OK);
    ASSERT_EQ(call("FillEditUndressedRosterGrid",
                   {V::Int(1), V::Int(1), V::Int(0), V::Object(&undressed)}),
              sys::S_OK);
    ASSERT_EQ(int(lines.rows.size()), skaters) << "every skater outside a franchise";
    for (const auto& row : lines.rows) {
        // Leads from a row back to its player: column 0 hides his roster slot, column 1 his
        // dressed flag as "1" or "0".
        const int i = std::stoi(row[0].hidden);
        EXPECT_NE(roster.GetPosition(i), 4);
        EXPECT_EQ(row[1].hidden, i == benched ? "0" : "1");
        EXPECT_EQ(row[1].shown, std::to_string(roster.GetJerseyNumber(i)));
        // A stored rating of 27 is shown as "77".
        EXPECT_EQ(row[5].shown, std::to_string(roster.GetRating(i, 1, 1, 1) + 50));
    }
    ASSERT_EQ(undressed.rows.size(), 1u);
    EXPECT_EQ(undressed.rows[0][0].hidden, std::to_string(benched));

    // Goalies, with the line-icons index: no rating text.
    testsupport::RecordingGrid goalies;
    // In these grids 15 asks for the goalies; the trade and roster grids use 3 for that.
    ASSERT_EQ(call("InitEditLinesRosterGrid", {V::Int(15), V::Int(1), V::Object(&goalies)}),
              sys::S_OK);
    ASSERT_EQ(
        call("FillEditLinesRosterGrid", {V::Int(1), V::Int(15), V::Int(1), V::Object(&goalies)}),
        sys::S_OK);
    // A stock team has two goalies, the number the trade rules above also protect.
    ASSERT_EQ(goalies.rows.size(), 2u);
    for (const auto& row : goalies.rows)
        EXPECT_EQ(row[5].shown, "");
    // A number stands where the grid object belongs; the call answers S_FALSE instead of using it
    // as an object.
    EXPECT_EQ(call("FillEditLinesRosterGrid", {V::Int(1), V::Int(0), V::Int(0), V::Int(3)}),
              sys::S_FALSE)
        << "no grid";
}

} // namespace

namespace {

// The trade grids: a team's draft picks first, then its players of the
// position filter with the chosen rating; the pool's players of the filter
// only, with their overall rating.
TEST_F(ManagerCards, TradeGridsListPicksThenPlayersOfTheFilter) {
    std::int32_t agent = -1;
    {
        CRoster three(3);
        const int i = three.GetPosition(0) != 4 ? 0 : 1;
        agent = three.GetPlayerIndex(i);
        ASSERT_TRUE(three.RemovePlayer(i));
        three.Refresh();
        CFreeAgentPool pool;
        pool.Load();
        ASSERT_EQ(pool.Add(agent), 0);
    }
    // Gives Init and Fill the same filter and rating. Filter 0 is the skaters, 3 the goalies.
    const auto fill = [&](int team, int type, testsupport::RecordingGrid* grid) {
        ASSERT_EQ(call("InitTradeRosterGrid", {V::Int(type), V::Int(0), V::Object(grid)}),
                  sys::S_OK);
        ASSERT_EQ(
            call("FillTradeRosterGrid", {V::Int(team), V::Int(type), V::Int(0), V::Object(grid)}),
            sys::S_OK);
    };
    testsupport::RecordingGrid team, goalies, agents, none;
    fill(1, 0, &team);
    fill(1, 3, &goalies);
    fill(10000, 0, &agents);
    fill(10000, 3, &none);
    CRoster roster(1);
    int skaters = 0, picks = 0;
    for (int i = 0; i < roster.GetPlayerCount(); ++i)
        skaters += roster.GetPosition(i) != 4;
    // Set at the first player row, so a pick found after that fails the test.
    bool playersBegun = false;
    for (const auto& row : team.rows) {
        // A hidden "0" in column 0 marks a pick; its column 1 must not be looked up as a player.
        if (row[0].hidden == "0") {
            EXPECT_FALSE(playersBegun) << "the picks come first";
            ++picks;
            continue;
        }
        playersBegun = true;
        // Column 1 hides the player's id here, not a roster slot as in the edit-lines grids, so
        // the roster has to be searched for it.
        const int i = roster.FindPlayer(std::stoi(row[1].hidden));
        ASSERT_GE(i, 0);
        EXPECT_NE(roster.GetPosition(i), 4);
        EXPECT_EQ(row[5].shown, std::to_string(roster.GetRating(i, 0, 1, 1) + 50));
    }
    EXPECT_EQ(int(team.rows.size()) - picks, skaters);
    // Takes off the pick count found in the skaters' grid, so it also checks that the filter
    // leaves the picks alone. With 20 players and 18 skaters, two rows must remain.
    EXPECT_EQ(int(goalies.rows.size()) - picks, roster.GetPlayerCount() - skaters);
    // The skater released above is the pool's one entry.
    ASSERT_EQ(agents.rows.size(), 1u);
    EXPECT_EQ(agents.rows[0][1].hidden, std::to_string(agent));
    EXPECT_TRUE(none.rows.empty()) << "no goalie in the pool, and the pool has no picks";

    CZRVEliteTeamManager* elite = CZRVEliteTeamManager::Create();
    ASSERT_NE(elite, nullptr);
    EXPECT_EQ(
        call(elite, "FillTradeRosterGrid", {V::Int(1), V::Int(0), V::Int(0), V::Object(&none)}),
        sys::E_NOTIMPL);
    elite->Release();
}

} // namespace

namespace {

// The roster grid: goalies have 20 columns with the weight text last,
// skaters 24; each row shows a player of the filter with his attributes
// plus 50, and the rows are numbered.
TEST_F(ManagerCards, TheRosterGridShowsThePlayersOfTheFilter) {
    CRoster roster(1);
    struct Case {
        int filter;
        std::size_t columns;
        int overall; // the overall's column
    };
    // Filter 3 is the goalies and 0 the skaters. Both layouts have the overall in column 6, but
    // they differ in length.
    for (const Case c : {Case{3, 20, 6}, Case{0, 24, 6}}) {
        testsupport::RecordingGrid grid;
        ASSERT_EQ(call("InitRosterGrid", {V::Int(c.filter), V::Object(&grid)}), sys::S_OK);
        ASSERT_EQ(grid.columns.size(), c.columns) << c.filter;
        ASSERT_EQ(call("FillRosterGrid", {V::Int(1), V::Int(c.filter), V::Object(&grid)}),
                  sys::S_OK);
        int expected = 0;
        // Counts a player when "is a goalie" and "goalies wanted" agree, so one line serves both
        // filters.
        for (int i = 0; i < roster.GetPlayerCount(); ++i)
            expected += (roster.GetPosition(i) == 4) == (c.filter == 3);
        ASSERT_EQ(int(grid.rows.size()), expected) << c.filter;
        for (std::size_t r = 0; r < grid.rows.size(); ++r) {
            const auto& row = grid.rows[r];
            // Numbers start at 1, in the order the rows are shown, whatever the roster order.
            EXPECT_EQ(row[0].shown, std::to_string(r + 1));
            CLeaguePlayerRecord p{};
            // Column 1 shows the name and hides the player's id. The record is read anew by that
            // id, so each row is checked whatever order the grid lists them in.
            ASSERT_TRUE(CLeaguePlayerInfoReader().ReadPlayer(std::stoi(row[1].hidden), &p));
            EXPECT_EQ(row[1].shown, std::string(p.firstName) + " " + p.lastName);
            // Unlike the card's ratings above, this expects the byte plus 50 with no clamp to 99.
            EXPECT_EQ(row[std::size_t(c.overall)].shown, std::to_string(p.ratings[0] + 50));
            char weight[64];
            TEXT_FormatWeight(weight, sizeof weight, p.weight);
            // The weight sits in the last column of either layout, 19 for goalies and 23 for
            // skaters.
            EXPECT_EQ(row[c.columns - 1].shown, weight);
        }
    }
}

} // namespace
