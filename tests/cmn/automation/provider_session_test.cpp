// The networked providers inside a session this machine hosts on the
// simulated network: who plays where goes into the set-up record, the host
// serves the set-up, and leaving with a purge ends the session.
#include "cmn/automation/provider.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/online/gamedataserver.h"
#include "cmn/online/gamesetup.h"
#include "cmn/online/zrvcomm.h"
#include "lib/net/netlib.h"
#include "lib/platform/threads/synctask.h"
#include "support/league_testdb.h"
#include "support/sim_network.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Registered with SYNCTASK by SetUp, this gives the network library its idle turns from the
// cooperative task list, because SetUp switches the library's own idle thread off. Both arguments
// are ignored.
std::int32_t NetIdle(std::int32_t, std::int32_t) {
    NETIDLE_call();
    return 0;
}

class ProviderSession : public LeagueTestDb {
protected:
    // The order matters: the league database starts first on the real clock, then the virtual
    // timer takes over, and the idle thread is off before NIL_Startup. NetIdle is added last, once
    // there is a started library to serve.
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z = gamedbwrite::LeagueInstallSize();
        z.teams = 4;
        Start(z);
        // After the install's file threads have started on the real clock.
        timer.emplace();
        NETLIB_setidlethread(false);
        net.setMachine(0x0A000001);
        NIL_Startup();
        SYNCTASK_add(&NetIdle, -1, 0);
    }
    // Undoes SetUp in reverse, after dropping whatever online objects are left. A case that ran to
    // its end has already purged them, so the session branch matters when an ASSERT left the test
    // early.
    void TearDown() override {
        COnlineGameSetup::Destroy();
        COnlineGameData::Destroy();
        if (CZRVComm* s = CZRVComm::Get()) {
            s->Disconnect();
            CZRVComm::Destroy();
        }
        SYNCTASK_remove(&NetIdle);
        NIL_Shutdown();
        NETLIB_setidlethread(true);
        timer.reset();
        LeagueTestDb::TearDown();
    }

    // Optional so that SetUp can choose the moment it takes effect; as a plain member it would
    // exist before Start ran.
    std::optional<VirtualTimer> timer; // paces the cooperative tasks the session waits on
    SimNetwork net{3};
};

TEST_F(ProviderSession, AHostsProvidersMarkItsSidesServeTheSetUpAndPurgeTheSession) {
    struct Case {
        const char* what;
        CZRVProviderBase* (*make)();
        // With free sides both teams count as played here. With locked sides only the chosen one
        // does: side 0 gives home 1, away 0, and side 1 gives 0, 1.
        int lockedSides, side;
        std::uint8_t homeHere, awayHere;
        bool marksMatch; // set-up word bit 5 set, bit 6 clear
    };
    const Case cases[] = {
        {"online exhibition, free sides",
         []() -> CZRVProviderBase* { return CZRVOnlineExhProvider::Create(); }, 0, 0, 1, 1, false},
        {"online exhibition, locked sides",
         []() -> CZRVProviderBase* { return CZRVOnlineExhProvider::Create(); }, 1, 0, 1, 0, false},
        {"match, away", []() -> CZRVProviderBase* { return CZRVMatchProvider::Create(); }, 1, 1, 0,
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GAMEDATA_Reset(&g_GameData);
        // Starts with the opposite of the match mark, so the match case has to clear bit 6 as well
        // as set bit 5.
        g_GameData.setupFlags = 1u << 6;
        ASSERT_TRUE(CZRVComm::Create());
        ASSERT_TRUE(
            CZRVComm::Get()->HostGame("host", "hostplayer", 1, 1, c.lockedSides, nullptr, 0));
        CZRVProviderBase* provider = c.make();
        ASSERT_NE(provider, nullptr);
        sys::Variant side = sys::Variant::Int(c.side);
        // Side 0 is never sent, so those cases also check the provider's default side.
        if (c.side != 0) {
            ASSERT_EQ(
                sys::dispatch_call(provider, "SetTeamSide", sys::InvokeKind::Method, &side, 1),
                sys::S_OK);
        }
        ASSERT_EQ(sys::dispatch_call(provider, "EnterSetup", sys::InvokeKind::Method), sys::S_OK);
        EXPECT_EQ(g_GameData.playedHere[0], c.homeHere);
        EXPECT_EQ(g_GameData.playedHere[1], c.awayHere);
        EXPECT_EQ(g_GameData.teamIndex[0], 255) << "the teams are chosen in the session";
        // Bits 5 and 6 are read as one number: the starting word 64 gives 2, both bits give 3, and
        // only bit 5 alone (32) gives 1.
        EXPECT_EQ((g_GameData.setupFlags >> 5 & 3) == 1, c.marksMatch) << g_GameData.setupFlags;
        EXPECT_NE(COnlineGameSetup::Get(), nullptr);
        EXPECT_NE(COnlineGameData::Get(), nullptr) << "the host serves the set-up";
        sys::Variant online;
        sys::dispatch_call(provider, "IsOnlineSetup", sys::InvokeKind::PropertyGet, nullptr, 0,
                           &online);
        EXPECT_EQ(online.value, 1);

        sys::Variant purge = sys::Variant::Int(1);
        EXPECT_EQ(sys::dispatch_call(provider, "ExitSetup", sys::InvokeKind::Method, &purge, 1),
                  sys::S_OK);
        EXPECT_EQ(COnlineGameSetup::Get(), nullptr);
        EXPECT_EQ(COnlineGameData::Get(), nullptr);
        EXPECT_EQ(CZRVComm::Get(), nullptr) << "purged";
        provider->Release();
    }
}

} // namespace
