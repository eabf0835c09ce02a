/*
 * Checks the state that surrounds a shot: how long the shot record lives, which pass receiver is
 * noted, what speed is computed and shown, how rink zones are mirrored and when the reference
 * points exist. The tests drive global records directly, setting the puck's owner, the shooter's
 * role or the tuning before they call the shot code. Results are read back from the same records
 * or from the shared speed text. Because this state outlives a test, the fixture and the tests put
 * back what they change.
 */
#include "cmn/ai/team/goalie/goalieshot.h"
#include "cmn/ai/team/offence/cshoot.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/teamcalls.h"
#include "lib/platform/text/wordapi.h"

#include <gtest/gtest.h>

namespace {

struct ShotRecords : ::testing::Test {
    void SetUp() override {
        AI_ConnectTeamAI();
        ASSERT_TRUE(AI_InitObjects());
        SHOT_ResetRecords();
        AI_GetPuck()->ownerHandle = -1;
    }
    void TearDown() override {
        // A test may have hung its own local trajectory on the puck. That object is gone by now,
        // so the pointer is cleared before the objects are destroyed.
        AI_GetPuck()->trajectory = nullptr;
        SHOT_ResetRecords();
        AI_DestroyObjects();
    }
};

TEST_F(ShotRecords, BookkeepingKeepsAShotUntilTheRightMoment) {
    // A reference to the one current record, so what SHOT_UpdateBookkeeping clears shows up in s.
    ShotRecord& s = SHOT_GetCurrent();
    tPuckActor* puck = AI_GetPuck();
    // Not yet released: kept while the shooter owns the puck.
    s.actor = 5;
    s.flags = SHOT_FLAG_ACTIVE | SHOT_FLAG_QUICK;
    puck->ownerHandle = 5;
    SHOT_UpdateBookkeeping();
    EXPECT_TRUE(SHOT_IsActive());
    EXPECT_TRUE(SHOT_IsQuickShot());
    EXPECT_EQ(SHOT_GetShooter(), AI_GetObject(5));
    puck->ownerHandle = 12; // another player takes it
    SHOT_UpdateBookkeeping();
    EXPECT_FALSE(SHOT_IsActive());
    EXPECT_FALSE(SHOT_IsQuickShot());
    EXPECT_EQ(SHOT_GetShooter(), nullptr);
    EXPECT_EQ(s.actor, -1);

    // Released: kept while loose, dropped once anybody carries it.
    s.actor = 5;
    s.flags = SHOT_FLAG_ACTIVE | SHOT_FLAG_RELEASED;
    puck->ownerHandle = -1;
    for (int i = 0; i < 3; ++i)
        SHOT_UpdateBookkeeping();
    EXPECT_TRUE(SHOT_IsActive());
    // The same owner kept the shot alive before its release. With the released flag set, even the
    // shooter picking the puck up ends it.
    puck->ownerHandle = 5;
    SHOT_UpdateBookkeeping();
    EXPECT_FALSE(SHOT_IsActive());

    // The pass receiver.
    EXPECT_FALSE(PASS_HasReceiver());
    EXPECT_EQ(PASS_GetReceiver(), nullptr);
    PASS_GetCurrent().receiver = 7;
    EXPECT_TRUE(PASS_HasReceiver());
    EXPECT_EQ(static_cast<CAIObject*>(PASS_GetReceiver()), AI_GetObject(7));
}

TEST_F(ShotRecords, SpeedReadOutsAndZones) {
    CPuckTrajectory t(46, nullptr);
    t.SetSpeed(30);
    AI_GetPuck()->trajectory = &t;
    EXPECT_EQ(SHOT_PuckSpeedMph(), 12); // 12.78 truncated

    // An exact conversion of 100.4 mph gives about 161.6 km/h, so the expected 160 pins a coarser
    // calculation. The last text stops after eleven characters, ten digits and a space, with no
    // unit.
    const struct {
        float mph;
        int language;
        const char* text;
    } texts[] = {{100.4f, 0, "100 MPH"},
                 {100.4f, 2, "160 KMH"},
                 {0.4f, 0, "0 MPH"},
                 {2000000000.0f, 0, "2000000000 "}};
    for (const auto& c : texts) {
        SHOT_WriteSpeedText(c.mph, c.language);
        EXPECT_STREQ(SHOT_GetSpeedText(), c.text);
    }

    auto* shooter = static_cast<tThinkingBiped*>(AI_GetObject(3));
    shooter->attacksPositive = 0;
    EXPECT_EQ(SHOT_MirrorZone(shooter, 3), 3);
    shooter->attacksPositive = 1;
    // When attacking the positive end, zone z from 1 to 7 becomes 8 - z, so 3 turns into 5 and 4
    // stays. Zone 0 and numbers outside 0..7 come back unchanged.
    const int mirrored[8] = {0, 7, 6, 5, 4, 3, 2, 1};
    for (int z = 0; z < 8; ++z)
        EXPECT_EQ(SHOT_MirrorZone(shooter, z), mirrored[z]);
    EXPECT_EQ(SHOT_MirrorZone(shooter, -1), -1);
    EXPECT_EQ(SHOT_MirrorZone(shooter, 8), 8);
}

// Shooter 3's power line for class 1 is flat at 100.4 mph, class 2 rises
// with the charge; he carries the puck.
TEST_F(ShotRecords, FormatSpeedFollowsPowerLineKindAndMeter) {
    CPlayerRole* role = ROLE_Get(3);
    ASSERT_NE(role, nullptr);
    const CPlayerRole saved = *role;
    // Each line is a slope, then a base, and class n uses entry n - 1. Class 2 at charge 2 gives
    // 10 x 2 + 50 = 70 mph.
    role->shotLines[0] = {0.0f, 100.4f, {0, 0}};
    role->shotLines[1] = {10.0f, 50.0f, {0, 0}};
    AITuning& t = AI_GetTuning();
    // A copy, while t is a reference to the live tuning. The checks from here on are EXPECTs, so a
    // failure still reaches the restoring lines at the end.
    const AITuning tuning = t;
    t.dumpspeed = 0.5f;
    t.softdumpspeed = 0.25f;
    auto* shooter = AI_GetObject(3);
    SHOT_GetCurrent().actor = 3;
    AI_GetPuck()->ownerHandle = 3;
    g_PuckPossession.carrier = 3;
    // The stored speed is in the puck's own unit, about 0.426 mph, and is truncated: 100.4 / 0.426
    // = 235.7 gives 235, and the dump's 50.2 mph gives 117.
    const struct {
        std::int32_t kind, powerclass;
        float charge, meter;
        bool receiving;
        std::int32_t frames, language;
        std::int16_t speed;
        const char* text;
    } cases[] = {
        {1, 1, 0.0f, 1.0f, false, 0, 0, 235, "100 MPH"},
        {1, 1, 0.0f, 1.0f, false, 0, 1, 235, "160 KMH"},
        {1, 1, 0.0f, 0.5f, false, 0, 0, 212, "90 MPH"}, // 0.9 of the power
        {1, 1, 0.0f, 0.5f, true, 5, 0, 235, "100 MPH"}, // a one-timer: full power
        {1, 1, 0.0f, 0.5f, true, 6, 0, 212, "90 MPH"},  // held too long for one
        {2, 1, 0.0f, 1.0f, false, 0, 0, 117, "50 MPH"}, // dump factor
        {3, 1, 0.0f, 1.0f, false, 0, 0, 58, "25 MPH"},  // clear factor
        {1, 2, 2.0f, 1.0f, false, 0, 0, 164, "70 MPH"}, // 50 + 10 x 2
        {1, 4, 1.0f, 1.0f, false, 0, 0, 0, "0 MPH"},    // no line for class 4
    };
    for (const auto& c : cases) {
        SKATER_Get(3)->puckcontrol = c.meter;
        shooter->receiving = c.receiving;
        g_PuckPossession.frameswithpuck = c.frames;
        WORDAPI_setlanguage(c.language);
        SHOT_FormatSpeed(c.kind, c.charge, c.powerclass);
        EXPECT_EQ(SHOT_GetCurrent().speed, c.speed) << c.text;
        EXPECT_STREQ(SHOT_GetSpeedText(), c.text);
    }
    // Without a shooter nothing changes.
    SHOT_GetCurrent().actor = -1;
    SHOT_GetCurrent().speed = 77;
    SHOT_FormatSpeed(1, 0.0f, 1);
    EXPECT_EQ(SHOT_GetCurrent().speed, 77);
    // This text is left over from the last table row, so that row has to stay last or this line
    // must change with it.
    EXPECT_STREQ(SHOT_GetSpeedText(), "0 MPH");
    WORDAPI_setlanguage(0);
    shooter->receiving = false;
    g_PuckPossession.Reset();
    t = tuning;
    *role = saved;
}

TEST_F(ShotRecords, ReferencePointsAtThePositiveEnd) {
    EXPECT_EQ(SHOT_GetReferencePoint(0), nullptr);
    SHOT_CreateReferencePoints();
    ASSERT_NE(SHOT_GetReferencePoint(7), nullptr);
    EXPECT_EQ(SHOT_GetReferencePoint(1)->z, 4176.0f);
    EXPECT_EQ(SHOT_GetReferencePoint(3)->x, -2040.0f);
    EXPECT_EQ(SHOT_GetReferencePoint(7)->z, 1316.0f + 1344.0f);
    // Null here means out of range, since the points do exist at this moment.
    EXPECT_EQ(SHOT_GetReferencePoint(8), nullptr);
    // The goalie's shot-quality model lives with the points.
    EXPECT_NE(GOALIESHOT_GetModel(), nullptr);
    SHOT_CreateReferencePoints(); // again: points and model are rebuilt, none leaked
    EXPECT_NE(GOALIESHOT_GetModel(), nullptr);
    SHOT_FreeReferencePoints();
    EXPECT_EQ(SHOT_GetReferencePoint(0), nullptr);
    EXPECT_EQ(GOALIESHOT_GetModel(), nullptr);
}

} // namespace
