// The in-game menus' questions answered by the online layer: a resume or a
// restart is the side's vote, pressed again it is the request that has the
// host withdraw the vote (command 16), and the menu closing after the other
// side left takes the input local. Without a session the chat answers "no
// session", so the pause panel keeps its hint box.
#include "cmn/online/menulink.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/ingamechat.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/online/inputpeer.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"

#include <gtest/gtest.h>

namespace {

struct RecordingPeer final : CInputPeer {
    int local = 0;
    void Start() override {}
    void ResetLocalSync() override {}
    void GoLocal() override { ++local; }
    // The request the link would send next, taken.
    int Take() {
        std::uint32_t value = 0;
        const int next = NextRequest(&value);
        if (next >= 0)
            ClearRequest(next);
        return next;
    }
};

class MenuLink : public ::testing::Test {
protected:
    void SetUp() override {
        ONLINE_SetInputPeer(&peer);
        ONLINE_InstallMenuLink();
    }
    void TearDown() override {
        ONLINE_RemoveMenuLink();
        ONLINE_SetInputPeer(nullptr);
    }
    RecordingPeer peer;
};

TEST_F(MenuLink, ProposalsAreVotesAndASecondPressWithdrawsThem) {
    GmenuOnline& online = GMENU_Online();
    struct Case {
        void (GmenuOnline::*call)(std::int32_t);
        std::int32_t which;
        int request;
    };
    for (const Case& c : {Case{&GmenuOnline::Propose, 1, LOCKMSG_VOTE15},
                          Case{&GmenuOnline::Propose, 2, LOCKMSG_VOTE17},
                          Case{&GmenuOnline::ProposeAgain, 1, LOCKMSG_MENU},
                          Case{&GmenuOnline::ProposeAgain, 2, LOCKMSG_MENU}}) {
        (online.*c.call)(c.which);
        EXPECT_EQ(peer.Take(), c.request) << c.which;
        EXPECT_EQ(peer.Take(), -1) << "one request";
    }
    online.MenuClosed();
    EXPECT_EQ(peer.local, 1);
    // Command 16 names the terminal whose proposal it withdrew.
    g_GameData.localTerminal = 2;
    EXPECT_TRUE(online.IsLocalTerminal(2));
    EXPECT_FALSE(online.IsLocalTerminal(1));
    // A menu request of the three kinds may go while none is pending.
    for (std::int32_t kind = 0; kind <= 3; ++kind)
        EXPECT_EQ(online.CanSendMenuRequest(kind, 0), kind <= 2 ? 1 : 0) << kind;
    EXPECT_FALSE(online.MenuRequestPending());
}

// The menus keep rules and controller set-up to what both sides accept only
// in an online-service game: the online state's flag, as it stands.
TEST_F(MenuLink, AServiceGameIsTheOnlineStatesFlag) {
    ZRVOnlineState::Destroy();
    EXPECT_FALSE(GMENU_Online().OnlineServiceGame()) << "no online state";
    ZRVOnlineState::Create();
    ZRVOnlineState::Set(ZRVONLINE_SESSION);
    EXPECT_FALSE(GMENU_Online().OnlineServiceGame()) << "a direct match between two machines";
    ZRVOnlineState::Set(ZRVONLINE_SERVICEGAME);
    EXPECT_TRUE(GMENU_Online().OnlineServiceGame());
    ZRVOnlineState::Destroy();
    EXPECT_FALSE(GMENU_Online().OnlineServiceGame());
}

TEST_F(MenuLink, WithoutASessionNothingIsSentAndTheDefaultsComeBack) {
    EXPECT_FALSE(GMENU_Online().SessionActive());
    EXPECT_FALSE(GMENU_Online().OpponentLeft());
    EXPECT_STREQ(GMENU_Online().LocalName(), "");
    GMENU_Online().SendChat("nobody hears this");
    EXPECT_FALSE(GMENU_Chat().SessionActive()) << "the panel keeps its hint box";
    EXPECT_FALSE(GMENU_Chat().Send("x"));
    GmenuChatUser users[GMCHAT_USERS];
    EXPECT_EQ(GMENU_Chat().GetUsers(users, GMCHAT_USERS), 0);
    ONLINE_RemoveMenuLink();
    GMENU_Online().Propose(1);
    EXPECT_EQ(peer.Take(), -1) << "the menus' default is not networked";
}

} // namespace
