// The update object of an online league, by member name: a team is checked
// out of the commissioner's league and in again through the league client,
// and the commissioner's game list reaches the page.
#include "cmn/automation/leagueupdate.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leagueseason.h"
#include "cmn/online/leagueserver.h"
#include "cmn/online/zrvcomm.h"
#include "lib/net/netlib.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "support/sim_network.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::int32_t NetIdle(std::int32_t, std::int32_t) {
    NETIDLE_call();
    return 0;
}

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

sys::Variant Text(const char* text) {
    const std::u16string w = Wide(text);
    return sys::Variant::Text(sys::bstr_alloc(w.data(), std::uint32_t(w.size())));
}

class LeagueUpdateTest : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        // The commissioner's league, saved and opened again under its name.
        OpenSixTeamNetLeague(10);
        host = LEAGUE_GetHolder()->GetCommissionerData();
        ASSERT_NE(host, nullptr);
        for (int team = 0; team < 6; ++team) {
            host->SetUserPassword(team, "secret12");
            host->SetUserName(team, ("U" + std::to_string(team)).c_str());
        }

        timer = std::make_unique<VirtualTimer>();
        NETLIB_setidlethread(false);
        net.setMachine(0x0A000001);
        NIL_Startup();
        SYNCTASK_add(&NetIdle, -1, 0);
        ASSERT_TRUE(CZRVComm::Create());
        ASSERT_TRUE(CZRVComm::Get()->HostGame("host", "commissioner", 1, 10, 0, nullptr, 0));
        ASSERT_TRUE(CZRVLeagueServer::Create());
        // The league client on the session's own terminal.
        ASSERT_TRUE(CZRVLeagueClient::Create());
        update = CZRVLeagueUpdateObject::Create();
        ASSERT_NE(update, nullptr);
    }
    void TearDown() override {
        if (update)
            update->Release();
        CZRVLeagueClient::Destroy();
        CZRVLeagueServer::Destroy();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        SYNCTASK_remove(&NetIdle);
        NIL_Shutdown();
        NETLIB_setidlethread(true);
        LeagueTestDb::TearDown();
        timer.reset();
    }
    void Step() {
        timer->clock().advance_ms(10);
        SYNCTASK_service(0);
        NIL_ServiceOnce();
    }
    bool RunUntil(const std::function<bool()>& done, int budget = 3000) {
        for (int i = 0; i < budget && !done(); ++i)
            Step();
        return done();
    }
    sys::HRESULT Call(const char* name, std::vector<sys::Variant> args,
                      sys::Variant* result = nullptr) {
        std::int32_t id = -1;
        EXPECT_EQ(update->GetIDsOfNames(name, &id), sys::S_OK) << name;
        const sys::HRESULT hr =
            update->Invoke(id, sys::InvokeKind::Method, args.data(), int(args.size()), result);
        for (sys::Variant& v : args)
            sys::variant_clear(&v);
        return hr;
    }
    bool Idle() const {
        const CZRVLeagueClient* c = CZRVLeagueClient::Get();
        return c->Request() == CZRVLeagueClient::kRequestNone && c->State() == 2;
    }
    // The commissioner's terminal holding the team, or 0.
    int Holder(int team) const {
        for (int t = 1; t <= 13; ++t)
            if (CZRVLeagueServer::Get()->HeldTeams(t) >> team & 1u)
                return t;
        return 0;
    }

    std::unique_ptr<VirtualTimer> timer;
    SimNetwork net{5};
    CLeagueCommissionerData* host = nullptr;
    CZRVLeagueUpdateObject* update = nullptr;
};

TEST_F(LeagueUpdateTest, AcquireChecksATeamOutWithItsPasswordAndReleaseChecksItIn) {
    sys::Variant out = sys::Variant::Int(77);
    // A wrong password: the commissioner refuses, nothing is checked out;
    // the out value is never written.
    ASSERT_EQ(Call("AcquireTeam", {sys::Variant::Int(2), Text("secret99")}, &out), sys::S_OK);
    EXPECT_EQ(out.value, 77);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_FALSE(host->TestCheckedBit(2));
    // A team the league does not have is not asked for at all.
    ASSERT_EQ(Call("AcquireTeam", {sys::Variant::Int(6), Text("secret12")}, &out), sys::S_OK);
    EXPECT_EQ(CZRVLeagueClient::Get()->Request(), CZRVLeagueClient::kRequestNone);
    ASSERT_EQ(Call("AcquireTeam", {sys::Variant::Int(-1), Text("secret12")}, &out), sys::S_OK);
    EXPECT_EQ(CZRVLeagueClient::Get()->Request(), CZRVLeagueClient::kRequestNone);

    ASSERT_EQ(Call("AcquireTeam", {sys::Variant::Int(2), Text("secret12")}, &out), sys::S_OK);
    ASSERT_TRUE(RunUntil([&] { return host->TestCheckedBit(2) && Idle(); }));
    EXPECT_NE(Holder(2), 0);
    EXPECT_EQ(out.value, 77);
    // Every team says it has a password, even one the league lacks.
    for (int team : {2, 31, 400}) {
        sys::Variant has;
        ASSERT_EQ(Call("TeamHasPassword", {sys::Variant::Int(team)}, &has), sys::S_OK);
        EXPECT_EQ(has.value, 1) << team;
    }

    ASSERT_EQ(Call("ReleaseTeam", {sys::Variant::Int(2)}), sys::S_OK);
    ASSERT_TRUE(RunUntil([&] { return !host->TestCheckedBit(2) && Idle(); }));
    EXPECT_EQ(Holder(2), 0);
}

// A page's game list: its elements, the second of which is not an object.
struct GamesPage {
    static constexpr int kElements = 4;
    testsupport::PageObject element[kElements];
    testsupport::PageObject games, page;
    GamesPage() {
        for (int i = 0; i < kElements; ++i) {
            for (const char* name : {"OwnerTeamID", "HomeTeamID", "AwayTeamID", "IsAvailable"})
                element[i].SetInt(name, -7);
            for (const char* name : {"HomeUserName", "AwayUserName"})
                element[i].SetText(name, u"?");
            if (i == 1)
                games.SetInt("1", 5);
            else
                games.SetObject(std::to_string(i), &element[i]);
        }
        page.SetObject("Games", &games);
        page.SetInt("NumGames", -7);
        page.SetText("Date", u"?");
    }
    // The page's argument: the call releases it.
    sys::Variant Arg() {
        page.AddRef();
        return sys::Variant::Object(&page);
    }
};

TEST_F(LeagueUpdateTest, TheGameListReachesThePageWithOpenTeamsNamedAsSuch) {
    ASSERT_EQ(Call("EnterUpdate", {}), sys::S_OK);
    sys::Variant in;
    ASSERT_EQ(Call("IsInUpdate", {}, &in), sys::S_OK);
    EXPECT_EQ(in.value, 1);
    // The list has come once the client moves on to the day's results.
    CZRVLeagueClient::Get()->RequestGameList();
    ASSERT_TRUE(RunUntil([&] { return CZRVLeagueClient::Get()->State() > 10; }));
    // Today's game, each of its free teams offered: the away team's entry
    // first, the other team free too.
    ASSERT_EQ(CZRVLeagueClient::Get()->GameEntryCount(), 2);
    const LeagueGameEntry e = CZRVLeagueClient::Get()->GameEntry(0);
    ASSERT_EQ(e.offered, e.away);
    ASSERT_NE(e.otherFree, 0);

    // The game meant for element 1, which is not an object, goes unwritten.
    GamesPage all;
    ASSERT_EQ(Call("GetScheduledGames", {all.Arg()}), sys::S_OK);
    EXPECT_EQ(update->GameCount(), 2);
    EXPECT_EQ(all.page.props["NumGames"].value, 1);
    EXPECT_NE(all.page.Text("Date"), u"?");
    const testsupport::PageObject& first = all.element[0];
    EXPECT_EQ(first.props.at("OwnerTeamID").value, e.away);
    EXPECT_EQ(first.props.at("HomeTeamID").value, e.home);
    EXPECT_EQ(first.props.at("AwayTeamID").value, e.away);
    EXPECT_EQ(first.props.at("IsAvailable").value, -1);
    EXPECT_EQ(first.Text("HomeUserName"), Wide("U" + std::to_string(e.home)));
    EXPECT_EQ(first.Text("AwayUserName"), Wide("U" + std::to_string(e.away)));
    EXPECT_EQ(all.element[2].props.at("OwnerTeamID").value, -7);

    // Nothing held here: an empty checked-out list, its date still written.
    GamesPage held;
    ASSERT_EQ(Call("GetCheckedOutGames", {held.Arg()}), sys::S_OK);
    EXPECT_EQ(held.page.props["NumGames"].value, 0);
    EXPECT_NE(held.page.Text("Date"), u"?");

    // The away team checked out: only the home team is offered, and its
    // opponent's user is shown as the open-team text.
    CZRVLeagueClient::Destroy();
    ASSERT_TRUE(CZRVLeagueClient::Create());
    ASSERT_EQ(Call("AcquireTeam", {sys::Variant::Int(e.away), Text("secret12")}), sys::S_OK);
    ASSERT_TRUE(RunUntil([&] { return host->TestCheckedBit(e.away) && Idle(); }));
    CZRVLeagueClient::Get()->RequestGameList();
    ASSERT_TRUE(RunUntil([&] { return CZRVLeagueClient::Get()->State() > 10; }));
    ASSERT_EQ(CZRVLeagueClient::Get()->GameEntryCount(), 1);
    GamesPage one;
    ASSERT_EQ(Call("GetScheduledGames", {one.Arg()}), sys::S_OK);
    EXPECT_EQ(one.page.props["NumGames"].value, 1);
    EXPECT_EQ(one.element[0].props.at("OwnerTeamID").value, e.home);
    EXPECT_EQ(one.element[0].Text("HomeUserName"), Wide("U" + std::to_string(e.home)));
    EXPECT_EQ(one.element[0].Text("AwayUserName"), Wide(WORDAPI_getstring(0, 1149)));

    // A team's card, as the managers give it (this install's teams have
    // no names to show: the card says so).
    testsupport::PageObject card;
    card.SetInt("nTeamID", -7);
    card.AddRef();
    EXPECT_EQ(Call("GetTeamInfo", {sys::Variant::Int(e.home), sys::Variant::Object(&card)}),
              sys::S_FALSE);
    EXPECT_EQ(card.props["nTeamID"].value, e.home);

    ASSERT_EQ(Call("ExitUpdate", {}), sys::S_OK);
    ASSERT_EQ(Call("IsInUpdate", {}, &in), sys::S_OK);
    EXPECT_EQ(in.value, 0);
}

} // namespace
