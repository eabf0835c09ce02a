#include "cmn/ai/core/twoplayeranim.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/trig.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;

std::vector<int> Anims(const CTwoPlayerMoveSet* s) {
    std::vector<int> out;
    for (int i = 0; i < s->count; ++i)
        out.push_back(s->items[i]->initiatorAnim);
    return out;
}

TEST(TwoPlayerMoves, SetsHoldTheirRowsInOrder) {
    TWOPLAYER_Init();
    ASSERT_NE(TWOPLAYER_GetCheckSet(0), nullptr);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(4), nullptr);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(-1), nullptr);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(0)->count, 16);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(1)->count, 20);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(1)->capacity, 21);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(2)->count, 13);
    EXPECT_EQ(TWOPLAYER_GetCheckSet(3)->count, 2);
    EXPECT_EQ(TWOPLAYER_GetLiftSet()->count, 11);
    EXPECT_EQ(TWOPLAYER_GetOpenIceSet()->count, 12);
    EXPECT_EQ(
        Anims(TWOPLAYER_GetCheckSet(0)),
        (std::vector<int>{598, 599, 599, 2, 6, 6, 8, 11, 582, 584, 586, 588, 582, 584, 586, 588}));
    EXPECT_EQ(Anims(TWOPLAYER_GetCheckSet(3)), (std::vector<int>{464, 580}));
    EXPECT_EQ(TWOPLAYER_GetCheckSet(2)->items[7], TWOPLAYER_GetMove('K', 20));
    TWOPLAYER_Shutdown();
    EXPECT_EQ(TWOPLAYER_GetCheckSet(0), nullptr);
    EXPECT_EQ(TWOPLAYER_GetLiftSet(), nullptr);
    EXPECT_NE(TWOPLAYER_GetMove('K', 0), nullptr); // the moves stay
    EXPECT_EQ(TWOPLAYER_GetMove('K', 36), nullptr);
    EXPECT_EQ(TWOPLAYER_GetMove('X', 0), nullptr);
}

TEST(TwoPlayerMoves, RowsTakeTheirGroupNumbersAndKeepTheirOwn) {
    TWOPLAYER_Init();
    const auto* k0 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('K', 0));
    EXPECT_FLOAT_EQ(k0->partnerSpeed, 29.216f);
    EXPECT_FLOAT_EQ(k0->initiatorSpeed, -1.0f);
    EXPECT_FLOAT_EQ(k0->boardFrame, 19.0f);
    EXPECT_NEAR(k0->boardAngle, 270 * kDeg, 1e-5);         // -90 wrapped
    EXPECT_NEAR(k0->partnerBoardFacing, 220 * kDeg, 1e-5); // -140 wrapped
    EXPECT_EQ(k0->GetBoardMask(), 5);
    EXPECT_EQ(k0->hitLevel, 2);
    // K2 takes K0's numbers with its own animations and hand pair.
    const auto* k2 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('K', 2));
    EXPECT_EQ(k2->initiatorAnim, 599);
    EXPECT_EQ(k2->partnerAnim, 3);
    EXPECT_EQ(k2->handPair, 1);
    EXPECT_FLOAT_EQ(k2->contactDistance, 108.704f);
    EXPECT_EQ(k2->GetBoardMask(), 7);
    const auto* k17 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('K', 17));
    EXPECT_EQ(k17->GetBoardFrame(), -1.0f);
    EXPECT_EQ(k17->lockValue, 4);
    EXPECT_EQ(k17->GetInjuryValue(), 646);
    EXPECT_EQ(k17->hitLevel, 4);
    EXPECT_NEAR(k17->facingTolerance, 45 * kDeg, 1e-5);
    EXPECT_EQ(TWOPLAYER_GetMove('K', 33)->mirrorAllowed, 0);
    EXPECT_EQ(TWOPLAYER_GetMove('K', 32)->mirrorAllowed, 1);
    const auto* l7 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('L', 7));
    EXPECT_EQ(l7->GetSizeClass(), 2);
    EXPECT_FLOAT_EQ(l7->GetBoardFrame(), 11.0f);
    EXPECT_EQ(l7->hitLevel, 1);
    const auto* l0 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('L', 0));
    EXPECT_FLOAT_EQ(l0->leadFrames, 22.0f);
    EXPECT_FLOAT_EQ(l0->partnerStartFrame, 16.0f);
    EXPECT_EQ(l0->GetSizeClass(), -1);
    // Open-ice moves keep the base results.
    const CTwoPlayerMove* o11 = TWOPLAYER_GetMove('O', 11);
    EXPECT_EQ(o11->initiatorAnim, 615);
    EXPECT_EQ(o11->handPair, 1);
    EXPECT_FLOAT_EQ(o11->partnerSpeed, 50.8968f);
    EXPECT_EQ(o11->GetBoardFrame(), -1.0f);
    EXPECT_EQ(o11->GetBoardMask(), 7);
    EXPECT_EQ(o11->GetInjuryValue(), 0);
    TWOPLAYER_Shutdown();
}

TEST(TwoPlayerMoves, StretchTestUsesTheRinksListsWithAMarginOf240) {
    struct Case {
        bool wide;
        std::int32_t region;
        float x, z;
        int expected;
    };
    const Case cases[] = {
        {false, 1, 600, 0, 1},   // inside 270..1080
        {false, 1, 511, 0, 1},   // just inside 270 + 240
        {false, 1, 510, 0, 0},   // at the margin
        {false, 1, 0, 4000, 0},  // between stretches
        {false, 3, 0, 2000, 1},  // along z on the sides
        {false, 3, 2000, 0, 0},  // x is not the coordinate there
        {false, 7, 1400, 0, 1},  // 1066..1829
        {true, 7, 1400, 0, 0},   // the wide rink's gap 1143..1431
        {true, 5, 0, 4600, 0},   // 4402..4761 is too short for the margin
        {true, 3, 0, -3000, 1},  // -4377..-2058
        {false, 4, 500, 500, 0}, // centre
        {false, 0, 500, 500, 0}, // corner
    };
    for (const Case& c : cases) {
        g_GameData.optionWord = c.wide ? 1u << 17 : 0;
        AIARENA_SetRinkSize();
        EXPECT_EQ(TWOPLAYER_InStretch(c.region, c.x, c.z), c.expected)
            << "wide " << c.wide << " region " << c.region << " at " << c.x << "," << c.z;
    }
    g_GameData.optionWord = 0;
    AIARENA_SetRinkSize();
}

TEST(TwoPlayerMoves, SpeedWindowsFollowTheMoveSpeed) {
    struct Case {
        bool partner;
        float move, speed;
        bool fits;
    };
    const Case cases[] = {
        {false, -1, 500, true},                           // any speed
        {false, 10, 22, true},                            // below 15: up to m + 12
        {false, 10, 22.5f, false}, {false, 10, 0, true},  // below 20: no lower bound
        {false, 30, 18, true},                            // 60 percent
        {false, 30, 17.9f, false}, {false, 30, 42, true}, // 140 percent
        {false, 30, 42.1f, false}, {true, -1, 500, true}, {true, 12, 29, true}, // below 13: v + 17
        {true, 12, 29.1f, false},  {true, 14, 41, true},                        // v + 27 from 13
        {true, 14, 0, true},      // below 15: no lower bound
        {true, 20, 11.9f, false}, // 60 percent from 15
        {true, 20, 12, true},
    };
    for (const Case& c : cases) {
        const bool got = c.partner ? TWOPLAYER_PartnerSpeedFits(c.move, c.speed)
                                   : TWOPLAYER_InitiatorSpeedFits(c.move, c.speed);
        EXPECT_EQ(got, c.fits) << (c.partner ? "partner " : "initiator ") << c.move << " at "
                               << c.speed;
    }
}

// A pair placed by hand: partner P and initiator I with their facing (in
// degrees), heading and speed; the hands 1 unless given.
struct PairFixture {
    FakeAIWorld world;
    static constexpr int P = 21, I = 1;

    PairFixture() {
        AI_ClearAllControl();
        TWOPLAYER_Init();
        AI_GetTuning().PairLeadTime = 2.0f;
        AI_GetTuning().PairBoardMargin = 10.0f;
        for (int h : {I, P}) {
            SKATER_Get(h)->hand = 1;
            if (CTactician* t = AI_GetTactician(h)) {
                t->acceleration = 1;
                t->topSpeed = 100;
            }
        }
    }
    ~PairFixture() {
        TWOPLAYER_Shutdown();
        g_GameData.optionWord = 0;
        AIARENA_SetRinkSize();
    }
    static void Set(int h, float x, float z, float facingDeg, float headingDeg, float speed) {
        AITrajView t = AI_Traj(AIOBJ_Get(h));
        t.position[0] = x;
        t.position[1] = 0;
        t.position[2] = z;
        t.SetFacing(CAngle(facingDeg * kDeg));
        t.SetHeading(CAngle(headingDeg * kDeg));
        *t.speed = speed;
        if (CAITrajectory* tr = t.trajectory)
            tr->UpdateVelocity();
    }
    // Heading and speed, and the velocity they give.
    static void Steer(int h, float headingDeg, float speed) {
        AITrajView t = AI_Traj(AIOBJ_Get(h));
        t.SetHeading(CAngle(headingDeg * kDeg));
        *t.speed = speed;
        if (CAITrajectory* tr = t.trajectory)
            tr->UpdateVelocity();
    }
    // The initiator where the move's bearing and distance put him after the
    // lead time, facing as the move wants.
    static void PlaceInitiatorFor(const CTwoPlayerMove& m, float sign, float speed) {
        const AITrajView p = AI_Traj(AIOBJ_Get(P));
        const float T = 2.0f;
        const float dir = p.facing[0] + sign * m.bearing;
        const float vx = *p.speed * MATH_sin(*p.heading), vz = *p.speed * MATH_cos(*p.heading);
        Set(I, p.position[0] + MATH_sin(dir) * m.contactDistance + vx * T,
            p.position[2] + MATH_cos(dir) * m.contactDistance + vz * T,
            (p.facing[0] + sign * m.relativeFacing) / kDeg, 0, speed);
        // The initiator stands still; the partner's motion was added above.
    }
    CAIObject* ini() { return AIOBJ_Get(I); }
    CAIObject* par() { return AIOBJ_Get(P); }
};

TEST(TwoPlayerMoves, DescribePairReadsBoardsRegionsAndHands) {
    PairFixture f;
    TwoPlayerSituation s;
    PairFixture::Set(PairFixture::P, 0, 0, 0, 0, 0);
    PairFixture::Set(PairFixture::I, 100, 0, 30, 0, 10); // heading +z at 10
    SKATER_Get(PairFixture::P)->hand = 0;
    CTwoPlayerMove::DescribePair(&s, f.ini(), f.par());
    EXPECT_NEAR(s.bearing.value, MATH_atan2(100, 20), 1e-5); // predicted 2 ticks ahead
    EXPECT_NEAR(s.relativeFacing.value, 30 * kDeg, 1e-5);
    EXPECT_EQ(s.handPair, 2);
    EXPECT_FLOAT_EQ(s.initiatorSpeed, 10);
    EXPECT_FLOAT_EQ(s.boardDistance, 1920);
    EXPECT_EQ(s.nearBoards, 0);
    EXPECT_EQ(s.boardKind, 0);
    EXPECT_EQ(s.sizeClass, 0);

    struct Case {
        bool wide;
        float x, z, facing;
        int kind;
        float distance, angleDeg;
    };
    const Case cases[] = {
        {false, 400, 4500, 90, 1, 300, 270}, // end boards, normal -z
        {true, 400, 4500, 90, 1, 300, 270},  // the same on the wide rink
        {false, 1800, 600, 0, 4, 240, 90},   // +x side in front of the benches
        {false, 1800, 1300, 0, 1, 240, 90},  // bench side, outside 336..1152
        {true, 2200, 600, 0, 4, 200, 90},    // benches on the wide rink
        {false, -900, 4500, 0, 2, 300, 180}, // end boards near the corner
        {true, -900, 4500, 0, 1, 300, 180},  // not near it on the wide rink
        {false, -1800, 4400, 0, 2, -1, 0},   // the corner itself
    };
    for (const Case& c : cases) {
        g_GameData.optionWord = c.wide ? 1u << 17 : 0;
        AIARENA_SetRinkSize();
        PairFixture::Set(PairFixture::P, c.x, c.z, c.facing, 0, 0);
        CTwoPlayerMove::DescribePair(&s, f.ini(), f.par());
        EXPECT_EQ(s.nearBoards, 1) << c.x << "," << c.z;
        EXPECT_EQ(s.boardKind, c.kind) << c.x << "," << c.z << " wide " << c.wide;
        if (c.distance >= 0) {
            EXPECT_NEAR(s.boardDistance, c.distance, 1e-3) << c.x << "," << c.z;
            EXPECT_NEAR(s.boardAngle.value, c.angleDeg * kDeg, 1e-4) << c.x << "," << c.z;
        }
    }
}

TEST(TwoPlayerMoves, HandsMirrorOnlyWhereTheMoveAllowsIt) {
    PairFixture f;
    const CTwoPlayerMove* k21 = TWOPLAYER_GetMove('K', 21); // hand pair 3, open ice only
    const CTwoPlayerMove* k32 = TWOPLAYER_GetMove('K', 32); // hand pair 1, mirror allowed
    const CTwoPlayerMove* k33 = TWOPLAYER_GetMove('K', 33); // hand pair 1, never mirrored
    PairFixture::Set(PairFixture::P, 0, 0, 40, 0, 0);
    TwoPlayerSituation s;
    float score = 0;

    // Both hands 1: K21 fits as made; the score is only its base.
    SKATER_Get(PairFixture::P)->hand = 1;
    PairFixture::Steer(PairFixture::P, 90, 5);
    PairFixture::PlaceInitiatorFor(*k21, 1, 5);
    PairFixture::Steer(PairFixture::I, 90, 5);
    // Moving alike, the initiator stands at his predicted place.
    const AITrajView it = AI_Traj(f.ini());
    it.position[0] -= 10;
    CTwoPlayerMove::DescribePair(&s, f.ini(), f.par());
    ASSERT_TRUE(k21->Evaluate(s, f.ini(), f.par(), &score));
    EXPECT_NEAR(score, 1000.0f, 0.5f);

    // Both hands 0: the mirrored pair, with bearing and facing negated.
    SKATER_Get(PairFixture::P)->hand = 0;
    SKATER_Get(PairFixture::I)->hand = 0;
    PairFixture::PlaceInitiatorFor(*k21, -1, 5);
    PairFixture::Steer(PairFixture::I, 90, 5);
    AI_Traj(f.ini()).position[0] -= 10;
    CTwoPlayerMove::DescribePair(&s, f.ini(), f.par());
    EXPECT_EQ(s.handPair, 0);
    ASSERT_TRUE(k21->Evaluate(s, f.ini(), f.par(), &score));
    EXPECT_NEAR(score, 1000.0f, 0.5f);

    // Initiator 1, partner 0 (pair 2) mirrors hand pair 1: K32 yes, K33 no.
    SKATER_Get(PairFixture::I)->hand = 1;
    PairFixture::PlaceInitiatorFor(*k32, -1, 5);
    PairFixture::Steer(PairFixture::I, 90, 5);
    AI_Traj(f.ini()).position[0] -= 10;
    CTwoPlayerMove::DescribePair(&s, f.ini(), f.par());
    EXPECT_EQ(s.handPair, 2);
    EXPECT_TRUE(k32->Evaluate(s, f.ini(), f.par(), &score));
    EXPECT_FALSE(k33->Evaluate(s, f.ini(), f.par(), &score));
    // Not mirrored at all: the facing is 180 degrees off.
    AI_Traj(f.ini()).SetFacing(AI_Traj(f.ini()).Facing() + CAngle(kAnglePi));
    CTwoPlayerMove::DescribePair(&s, f.ini(), f.par());
    EXPECT_FALSE(k32->Evaluate(s, f.ini(), f.par(), &score));
}

// K0 against the end boards: partner facing along +x at K0's partner speed,
// 257.4625 from the boards, the initiator standing still where the move
// puts him.
void PlaceK0(PairFixture& f, float partnerX) {
    const CTwoPlayerMove* k0 = TWOPLAYER_GetMove('K', 0);
    (void)f;
    PairFixture::Set(PairFixture::P, partnerX, 4800 - 257.4625f, 90, 90, 29.216f);
    PairFixture::PlaceInitiatorFor(*k0, 1, 0);
}

TEST(TwoPlayerMoves, BoardMoveScoresAgainstTheBoardsOnBothRinks) {
    PairFixture f;
    const CTwoPlayerMove* k0 = TWOPLAYER_GetMove('K', 0);
    const CTwoPlayerMove* k21 = TWOPLAYER_GetMove('K', 21);
    for (bool wide : {false, true}) {
        g_GameData.optionWord = wide ? 1u << 17 : 0;
        AIARENA_SetRinkSize();
        PlaceK0(f, 400);
        TwoPlayerSituation s;
        CTwoPlayerMove::DescribePair(&s, f.ini(), f.par());
        ASSERT_EQ(s.nearBoards, 1);
        EXPECT_NEAR(s.boardDistance, 257.4625f, 1e-3);
        float score = 0;
        ASSERT_TRUE(k0->Evaluate(s, f.ini(), f.par(), &score)) << "wide " << wide;
        // |K| is the partner's 2-tick lead 58.432; the initiator's speed 0
        // against the move's -1 adds 10; the board bonus takes 500.
        EXPECT_NEAR(score, 58.432f + 10 + 1000 - 500, 0.5f) << "wide " << wide;
        // The open-ice-only move does not fit near the boards.
        EXPECT_FALSE(k21->Evaluate(s, f.ini(), f.par(), &score));

        // Behind the goal line within 336 of the long axis: refused.
        PlaceK0(f, 300);
        CTwoPlayerMove::DescribePair(&s, f.ini(), f.par());
        EXPECT_FALSE(k0->Evaluate(s, f.ini(), f.par(), &score)) << "wide " << wide;
    }
    // In the centre the board distance is 1920: every move with a board
    // frame fails.
    PairFixture::Set(PairFixture::P, 0, 0, 90, 90, 29.216f);
    PairFixture::PlaceInitiatorFor(*k0, 1, 0);
    TwoPlayerSituation s;
    CTwoPlayerMove::DescribePair(&s, f.ini(), f.par());
    float score = 0;
    EXPECT_FALSE(k0->Evaluate(s, f.ini(), f.par(), &score));
}

TEST(TwoPlayerMoves, FindBestMoveKeepsTheFirstOfEqualScores) {
    PairFixture f;
    // K12 .. K15 share their numbers: set 1 lists K12 first.
    const CTwoPlayerMove* k12 = TWOPLAYER_GetMove('K', 12);
    PairFixture::Set(PairFixture::P, 0, 0, 0, 0, 41.1549f);
    PairFixture::PlaceInitiatorFor(*k12, 1, 37.7432f);
    PairFixture::Steer(PairFixture::I, 0, 37.7432f);
    AI_Traj(f.ini()).position[2] -= 37.7432f * 2;
    EXPECT_EQ(TWOPLAYER_FindBestMove(TWOPLAYER_GetCheckSet(1), f.ini(), f.par()), k12);
    // The lift set's moves all need the boards: none fits in the centre.
    EXPECT_EQ(TWOPLAYER_FindBestMove(TWOPLAYER_GetLiftSet(), f.ini(), f.par()), nullptr);
    EXPECT_EQ(TWOPLAYER_FindBestMove(nullptr, f.ini(), f.par()), nullptr);
}

TEST(TwoPlayerMoves, ContactOffsetTurnsWithTheHandPair) {
    PairFixture f;
    const CTwoPlayerMove* k0 = TWOPLAYER_GetMove('K', 0);
    PairFixture::Set(PairFixture::P, 0, 0, 90, 0, 0);
    CFVector3 off;
    CAngle facing;
    k0->GetContactOffset(f.ini(), f.par(), &off, &facing);
    EXPECT_NEAR(facing.value, 0.2f * kDeg, 1e-5);
    EXPECT_NEAR(off.x, MATH_sin(156.4f * kDeg) * 108.704f, 1e-3);
    EXPECT_NEAR(off.z, MATH_cos(156.4f * kDeg) * 108.704f, 1e-3);
    SKATER_Get(PairFixture::P)->hand = 0; // pair 2 differs from K0's 3
    k0->GetContactOffset(f.ini(), f.par(), &off, &facing);
    EXPECT_NEAR(facing.value, 359.8f * kDeg, 1e-4);
    EXPECT_NEAR(off.x, MATH_sin(23.6f * kDeg) * 108.704f, 1e-3);
    EXPECT_NEAR(off.z, MATH_cos(23.6f * kDeg) * 108.704f, 1e-3);
}

TEST(TwoPlayerMoves, BoardCorrectionsBringThePartnerToTheBoards) {
    PairFixture f;
    auto* k0 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('K', 0));
    CAIObject* p = f.par();
    PairFixture::Set(PairFixture::P, 400, 4800 - 257.4625f, 90, 90, 0);
    p->anim.playing = false;
    EXPECT_FLOAT_EQ(k0->GetPositionCorrection(2, p).z, 0); // no animation
    p->anim.playing = true;
    p->anim.frame = 3;
    p->anim.endframe = 40;
    // 19 - 6 - 3 = 10 frames: a tenth of (54.825 - 257.4625) along -normal.
    const CFVector3 c = k0->GetPositionCorrection(0, p);
    EXPECT_NEAR(c.z, 20.26375f, 1e-3);
    EXPECT_NEAR(c.x, 0, 1e-6);
    // Facing 270 against the normal, target 220 (hand 1): a tenth of -50.
    const CAngle a = k0->GetAngleCorrection(0, p);
    EXPECT_NEAR(a.value, 355 * kDeg, 1e-4);
    // Phase 1 hands each stored value out once.
    EXPECT_NEAR(k0->GetPositionCorrection(1, p).z, 20.26375f, 1e-3);
    EXPECT_FLOAT_EQ(k0->GetPositionCorrection(1, p).z, 0);
    EXPECT_NEAR(k0->GetAngleCorrection(1, p).value, 355 * kDeg, 1e-4);
    EXPECT_FLOAT_EQ(k0->GetAngleCorrection(1, p).value, 0);
    // A left hand mirrors the target facing: 140 from 270 is -130.
    SKATER_Get(PairFixture::P)->hand = 0;
    EXPECT_NEAR(k0->GetAngleCorrection(2, p).value, 347 * kDeg, 1e-4);
    // Past the board frame nothing is done.
    p->anim.frame = 12.5f;
    EXPECT_FLOAT_EQ(k0->GetPositionCorrection(2, p).z, 0);
    // Lift L4 (animation 622, hand pair 1) starts 16 frames in: 25 - 22 - 9 + 16 = 10.
    auto* l4 = static_cast<CBoardMove*>(TWOPLAYER_GetMove('L', 4));
    p->anim.frame = 9;
    EXPECT_NEAR(l4->GetPositionCorrection(2, p).z, -(64.5f - 257.4625f) / 10, 1e-3);
    // A new locked move clears what was stored.
    k0->GetPositionCorrection(0, p);
    AI_BeginLockedMove(f.ini(), p, k0, 0);
    EXPECT_FLOAT_EQ(k0->GetPositionCorrection(1, p).z, 0);
    AI_EndLockedMove(f.ini(), p, 0);
}

} // namespace
