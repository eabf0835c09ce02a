/*
 * Exercises body checks with gtest, from their two data tables through hit resolution to the end
 * of the victim's fall. The first tests feed bytes built by chkwrite to the CCHECK readers, which
 * fill tables that later lookups consult until CCHECK_ReleaseData. The BodyChecks fixture loads
 * sample tables into a fake AI world with two skaters. Its tests either put one skater in a
 * running check for CCHECK_Step to resolve, or call CCHECK_VictimReaction and drive
 * CCHECK_OnFallEvent by hand. Tuning, rules, cues and game flow are shared globals, so order
 * matters: a test sets them before the call and puts back what could disturb others.
 */
#include "cmn/ai/team/defence/ccheck.h"

#include "chkwrite/chkwrite.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "lib/platform/files/fileloc.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// ASSERT_TRUE in a helper returns from the helper alone: a failed write marks the test as failed,
// but the caller carries on with its next line.
void WriteTo(const std::string& path, const bytewrite::Bytes& bytes) {
    ASSERT_TRUE(bytewrite::WriteFile(path, bytes));
}

// The number of rows kept is the smallest of three limits: the count stated in the header, the
// whole rows present in the bytes, and the table's 39 places.
TEST(CheckData, RowsAreBoundedByCountBytesAndTheTable) {
    auto rows = chkwrite::SampleRows();
    struct Case {
        const char* what;
        bytewrite::Bytes bytes;
        std::size_t cut; // bytes dropped from the end
        int kept;
    };
    auto more = rows;
    // A fortieth row, one more than the table holds, so the cap is tested with a count and bytes
    // that agree with each other.
    more.push_back({1, 2, 3, 4, 5});
    const Case cases[] = {
        {"full", chkwrite::Rows(rows), 0, 39},
        {"forty stated and present", chkwrite::Rows(more), 0, 39},
        {"count above the bytes", chkwrite::Rows({rows[0], rows[1]}, 30), 0, 2},
        {"last row cut short", chkwrite::Rows({rows[0], rows[1]}), 1, 1},
        {"huge count", chkwrite::Rows({rows[0]}, 0x7fffffff), 0, 1},
        {"header only", chkwrite::Rows({}), 0, 0},
        {"short header", chkwrite::Rows({}), 5, 0},
    };
    for (const Case& c : cases) {
        bytewrite::Bytes b = c.bytes;
        // Trimming from the end leaves the stated count untouched. One byte off two rows leaves
        // one whole row, and five off an empty table leaves less than a header.
        b.resize(b.size() - c.cut);
        EXPECT_EQ(CCHECK_ReadRows(b.data(), b.size()), c.kept) << c.what;
        // The kept count is also the first index past the end, so this lookup must give null even
        // when an earlier case had filled that row.
        EXPECT_EQ(CCHECK_GetRow(c.kept), nullptr) << c.what;
        if (c.kept > 0) {
            EXPECT_EQ(CCHECK_GetRow(c.kept - 1)->anim, rows[c.kept - 1].anim) << c.what;
        }
    }
    bytewrite::Bytes neg = chkwrite::Rows({rows[0]});
    // The count sits in bytes 8 to 11 and is read as signed, so a negative one must give no rows
    // although a whole row follows it.
    neg[8] = 0xff, neg[9] = 0xff, neg[10] = 0xff, neg[11] = 0xff; // count -1
    EXPECT_EQ(CCHECK_ReadRows(neg.data(), neg.size()), 0);
    EXPECT_EQ(CCHECK_ReadRows(nullptr, 100), 0);
    EXPECT_EQ(CCHECK_GetRow(-1), nullptr);
}

// Fourteen records go in: five are refused for a bad class, octant or animation, and of the nine
// good ones the last finds its bucket full, which leaves eight.
TEST(CheckData, ReactionsSkipBadRecordsAndKeepEightPerBucket) {
    std::vector<chkwrite::Reaction> list;
    const chkwrite::Reaction good{2, 3, {{300, 0, 0}, {301, 0, 0}, {302, 0, 0}}};
    list.push_back({6, 0, {{300, 0, 0}, {300, 0, 0}, {300, 0, 0}}});  // class out of range
    list.push_back({-1, 0, {{300, 0, 0}, {300, 0, 0}, {300, 0, 0}}}); // class out of range
    list.push_back({1, 8, {{300, 0, 0}, {300, 0, 0}, {300, 0, 0}}});  // octant out of range
    list.push_back({1, 2, {{300, 0, 0}, {647, 0, 0}, {300, 0, 0}}});  // past the bank
    list.push_back({1, 2, {{300, 0, 0}, {300, 0, 0}, {-1, 0, 0}}});   // negative animation
    for (int i = 0; i < 9; ++i)
        list.push_back(good);
    const bytewrite::Bytes b = chkwrite::Reactions(list);
    EXPECT_EQ(CCHECK_ReadReactions(b.data(), b.size()), 8);
    EXPECT_EQ(CCHECK_GetBucketCount(2), 8);
    // Both class 1 records with a valid octant hold one bad animation among three, and that is
    // enough to drop the whole record.
    EXPECT_EQ(CCHECK_GetBucketCount(1), 0);
    EXPECT_EQ(CCHECK_PickReaction(1, 2), CCHECK_NO_REACTION);
    // Class 2 holds eight records, but all of them are for octant 3, so a pick for octant 4 finds
    // nothing.
    EXPECT_EQ(CCHECK_PickReaction(2, 4), CCHECK_NO_REACTION);
    EXPECT_EQ(CCHECK_PickReaction(9, 3), CCHECK_NO_REACTION);
    // The pick may give any of the record's three animations, so the loop checks the range and not
    // a fixed value.
    for (int i = 0; i < 20; ++i) {
        const std::int32_t a = CCHECK_PickReaction(2, 3);
        EXPECT_TRUE(a >= 300 && a <= 302) << a;
    }
    // A count above the bytes reads the records present; a cut record is dropped.
    bytewrite::Bytes cut = chkwrite::Reactions({good, good}, 1000);
    // Four bytes less leave the second record incomplete. The stated 1000 must not make the reader
    // run past the end, so one record is kept.
    cut.resize(cut.size() - 4);
    EXPECT_EQ(CCHECK_ReadReactions(cut.data(), cut.size()), 1);
    EXPECT_EQ(CCHECK_ReadReactions(cut.data(), 7), 0);
}

// Writes both files into a temporary GAMEDATA folder, loads them by way of the file locator,
// releases them, then loads again with the reaction file gone.
TEST(CheckData, LoadsThroughTheLocatorAndIsEmptyWhenAFileIsMissing) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/GAMEDATA");
    // The roots, install type and prompt are set before FILELOC_init, so that the locator starts
    // out on the temporary folder.
    FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
    FILELOC_setuserroot(dir.path().c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr); // every disc prompt fails
    ASSERT_TRUE(FILELOC_init());
    WriteTo(dir.path() + "/GAMEDATA/chkiddat.bin", chkwrite::Rows(chkwrite::SampleRows()));
    WriteTo(dir.path() + "/GAMEDATA/chkreact.bin",
            chkwrite::Reactions(chkwrite::SampleReactions()));
    CCHECK_LoadData();
    // Loading also provides the check set of the two-player animations, and the release below has
    // to take it away again.
    ASSERT_NE(TWOPLAYER_GetCheckSet(0), nullptr);
    ASSERT_NE(CCHECK_GetRow(38), nullptr);
    EXPECT_EQ(CCHECK_GetRow(38)->anim, 138);
    // The sample rows vary this field by index, so a shifted row would show: 38 % 5 is 3, which
    // gives 7 here.
    EXPECT_EQ(CCHECK_GetRow(38)->contactFrame, 4 + 38 % 5);
    const std::int32_t a = CCHECK_PickReaction(3, 5);
    // Sample animations encode their place: 200 + 10 x class + octant, with alternatives 100 and
    // 200 higher. Class 3 and octant 5 give 235, 335 or 435.
    EXPECT_TRUE(a == 235 || a == 335 || a == 435) << a;

    CCHECK_ReleaseData();
    EXPECT_EQ(TWOPLAYER_GetCheckSet(0), nullptr);
    EXPECT_EQ(CCHECK_GetRow(0), nullptr);
    // After a release the count is -1, while a load that found no reaction file gives 0 further
    // down. Callers can thus tell "not loaded" from "loaded but empty".
    EXPECT_EQ(CCHECK_GetBucketCount(3), -1);
    EXPECT_EQ(CCHECK_PickReaction(3, 5), CCHECK_NO_REACTION);

    // With the reaction file gone the check rows must still load: the two tables do not depend on
    // each other.
    std::remove((dir.path() + "/GAMEDATA/chkreact.bin").c_str());
    CCHECK_LoadData();
    EXPECT_NE(CCHECK_GetRow(0), nullptr);
    EXPECT_EQ(CCHECK_GetBucketCount(3), 0);
    EXPECT_EQ(CCHECK_PickReaction(3, 5), CCHECK_NO_REACTION);
    CCHECK_ReleaseData();
    FILELOC_shutdown();
}

} // namespace

#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/foul.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/platform/memory/mem.h"
#include "support/ai_world.h"
#include "support/fresh_heap.h"
#include "support/referee_fake.h"

#include <functional>
#include <memory>

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

TEST(BodyCheckRules, StrengthKindRowAndLevel) {
    // Kind by strength class, still and skating, and the row it takes.
    struct KindCase {
        int strength;
        bool moving;
        int kind, row0, row4;
    };
    // Standing still, strengths 0 and 1 share kind 0, 2 gives kind 2 and 3 gives kind 1, so the
    // kind does not rise with the strength. Moving gives kind 3 for both strengths tried.
    const KindCase kinds[] = {
        {0, false, 0, 19, 8}, {1, false, 0, 19, 8}, {2, false, 2, 3, 5},
        {3, false, 1, 0, 1},  {4, true, 3, 28, 30}, {2, true, 3, 28, 30},
    };
    for (const KindCase& c : kinds) {
        const int kind = CCHECK_KindFor(c.strength, c.moving);
        EXPECT_EQ(kind, c.kind) << c.strength << c.moving;
        EXPECT_EQ(CCHECK_TableRow(kind, 0, c.moving), c.row0) << c.strength << c.moving;
        EXPECT_EQ(CCHECK_TableRow(kind, 4, c.moving), c.row4) << c.strength << c.moving;
    }
    // Levels on power x slider.
    AI_GetTuning().hitpower = 1.0f;
    // A level starts at its threshold: 23.9 is still level 0 and 24 is level 1, and 54.9 against
    // 55 and 129.9 against 130 pin two more steps. Negative power gives -1, and 500 stays at 5.
    const std::pair<float, int> levels[] = {{-1, -1},    {0, 0},     {23.9f, 0}, {24, 1},
                                            {36, 2},     {54.9f, 2}, {55, 3},    {74, 4},
                                            {129.9f, 4}, {130, 5},   {500, 5}};
    for (const auto& [power, level] : levels)
        EXPECT_EQ(CCHECK_LevelFor(power), level) << power;
    AI_GetTuning().hitpower = 1.1f; // the strongest slider lifts 120 to 132
    EXPECT_EQ(CCHECK_LevelFor(120), 5);
}

// Two opposing skaters dressed and on the ice with body boxes in the arena,
// and the sample check files read.
class BodyChecks : public testsupport::FreshHeap {
protected:
    // Handles of the two skaters. A belongs to team 0 and B to team 1, which the report test
    // relies on when it picks a coach by team.
    static constexpr int A = 1, B = 21;
    // The order matters: the heap comes first, then memory and physics, and then the world that is
    // built on them. TearDown undoes this in reverse.
    void SetUp() override {
        FreshHeap::SetUp();
        ASSERT_TRUE(MEM_init());
        PHYSICS_Init();
        world = std::make_unique<FakeAIWorld>();
        AI_ClearAllControl();
        // These buffers end with SetUp while the tests look rows up afterwards, so the readers
        // must not keep pointers into them.
        const auto rows = chkwrite::Rows(chkwrite::SampleRows());
        const auto reactions = chkwrite::Reactions(chkwrite::SampleReactions());
        CCHECK_ReadRows(rows.data(), rows.size());
        CCHECK_ReadReactions(reactions.data(), reactions.size());
        // A slider of 1 leaves the power unscaled, so the expected strengths can be worked out by
        // hand.
        AI_GetTuning().hitpower = 1.0f;
        AI_GetTuning().hitdifficulty = 300000;
        for (int h : {A, B}) {
            Skater* s = SKATER_Get(h);
            s->status = 2;
            s->place = 0;
            s->current[3] = 50;
            s->current[11] = 50;
            CAIObject* o = AIOBJ_Get(h);
            o->shown = 1;
            // With these body boxes, skaters 80 apart along z touch and skaters 300 apart do not.
            // The distances in the tests below depend on it.
            const float body[3] = {96, 36, 44};
            for (int i = 0; i < 3; ++i)
                AI_GetSkating(h)->bodyExtents[i] = body[i];
        }
    }
    // The world is destroyed while physics and the heap still exist, and the base class takes the
    // heap down last.
    void TearDown() override {
        CCHECK_ReleaseData();
        world.reset();
        PHYSICS_Shutdown();
        GEOMLIB::CGeomLib::Shutdown();
        FreshHeap::TearDown();
    }
    // Puts a skater on the ice with angles in degrees, where heading 0 runs along +z. A test that
    // wants A to hit B from behind therefore places A at a smaller z with the same heading.
    static void Set(int h, float x, float z, float facingDeg, float headingDeg, float speed) {
        AITrajView t = AI_Traj(AIOBJ_Get(h));
        t.position[0] = x;
        t.position[1] = 0;
        t.position[2] = z;
        t.SetFacing(CAngle(facingDeg * kDeg));
        t.SetHeading(CAngle(headingDeg * kDeg));
        *t.speed = speed;
        // The velocity is worked out after position, heading and speed are in place. Making the
        // previous position equal to the new one keeps the jump from counting as movement.
        if (CAITrajectory* tr = t.trajectory) {
            tr->previousPosition = tr->position;
            tr->UpdateVelocity();
        }
    }
    // A's check at B is running: kind 3 from the skating row 28.
    static void Script() {
        AI_SetLink(AIOBJ_Get(A), AIOBJ_Get(B));
        SAIControl* c = AI_GetControlRecord(A);
        c->flags |= AICTL_BODY_CHECK;
        // Kind, octant and row must agree: CCHECK_TableRow gives 28 for kind 3 at octant 0 while
        // skating.
        c->check.kind = 3;
        c->check.octant = 0;
        c->check.row = 28;
    }
    std::unique_ptr<FakeAIWorld> world;
};

TEST_F(BodyChecks, AHitFromBehindIsResolvedReportedAndJudged) {
    struct Case {
        const char* what;
        float z; // the victim's place on the rink's long axis
        int level, reactionClass;
        std::uint8_t flagA;
    };
    // Power 65 x (2 - 0.5) x 1.1 (from behind) x 1.1 (a small victim) = 118.
    const Case cases[] = {
        {"open ice", 0, 4, 1, 0},
        {"into the end boards", 4700, 7, 2, 1},
    };
    // The same hit is run twice, and just the place on the rink differs. The strength stays 118 in
    // both; the end boards raise the level from 4 to 7 and the reaction class from 1 to 2.
    for (const Case& c : cases) {
        Set(B, 0, c.z, 0, 0, 10);
        Set(A, 0, c.z - 80, 0, 0, 20);
        // The low four bits mark a hit as already handled. Left over from an earlier case, they
        // would make CCHECK_Step ignore this one.
        AI_GetControlRecord(A)->stickBits = 0;
        Script();
        CCHECK_Step(AIOBJ_Get(A));
        const HitRecord h = FOUL_GetLastHit();
        EXPECT_EQ(h.hitter, A) << c.what;
        EXPECT_EQ(h.hit, B) << c.what;
        EXPECT_EQ(h.strength, 118) << c.what;
        EXPECT_EQ(h.type, c.level) << c.what;
        EXPECT_EQ(h.flaga, c.flagA) << c.what;
        EXPECT_EQ(h.flagb, 1) << c.what;  // big hit
        EXPECT_EQ(h.flagc, 1) << c.what;  // from behind
        EXPECT_EQ(h.pad[2], 3) << c.what; // event class of a skating check
        EXPECT_FLOAT_EQ(h.position[2], c.z) << c.what;
        // The reaction of the class, octant 0, from the written file.
        const std::int32_t anim = AIOBJ_Get(B)->anim.request.anim;
        // Class 1 at octant 0 gives 210, 310 or 410, and class 2 gives 220, 320 or 420.
        const std::int32_t base = 200 + 10 * c.reactionClass;
        EXPECT_TRUE(anim == base || anim == base + 100 || anim == base + 200)
            << c.what << " " << anim;
        const SAIControl* cb = AI_GetControlRecord(B);
        EXPECT_EQ(cb->actionKind, 6) << c.what; // he goes down
        // A link keeps the partner's handle above its lowest bit, hence the shift.
        EXPECT_EQ(cb->link >> 1, A) << c.what;
        const SAIControl* ca = AI_GetControlRecord(A);
        EXPECT_EQ(ca->stickBits & 0xF, 1) << c.what;
        EXPECT_EQ(ca->check.lastHit, B) << c.what;
        if (c.level == 4) {
            // He is carried along the attacker's heading at 0.6 of his speed.
            EXPECT_FLOAT_EQ(*AI_Traj(AIOBJ_Get(B)).speed, 12.0f);
            EXPECT_FLOAT_EQ(*AI_Traj(AIOBJ_Get(A)).speed, 5.0f);
        }
        // Clears the check and the fall, since a victim still going down would spoil the next
        // case.
        AI_ClearControl(AIOBJ_Get(A));
        AI_ClearControl(AIOBJ_Get(B));
    }
}

// One hit carries both the big-hit and the from-behind flag, and the random draws decide which
// penalty is called. Each case picks a seed that forces one outcome.
TEST_F(BodyChecks, ABigHitFromBehindDrawsThePenaltyOfItsFlags) {
    RefereeFake fake;
    const auto savedState = g_GameFlow.state;
    const float savedBase = AI_GetTuning().foulbase;
    GAMEOPT_SetWord(2u << 6);       // penalties on
    AI_GetTuning().foulbase = 1.0f; // the referee sees everything
    // Draws of the hit: effect chance, reaction, the referee's noise, the
    // kind, then flag B's and flag C's.
    struct Case {
        const char* what;
        std::function<bool()> draws;
        int kind;
    };
    // The second argument of PeekMatchRandom is how many draws lie before the one looked at. Draw
    // 4 decides flag B, and draw 5 counts when draw 4 fails; each passes below 25. With both
    // failing the kind is 23.
    const Case cases[] = {
        {"big hit", [] { return PeekMatchRandom(100, 4) < 25; }, 31},
        {"from behind",
         [] { return PeekMatchRandom(100, 4) >= 25 && PeekMatchRandom(100, 5) < 25; }, 21},
        {"neither", [] { return PeekMatchRandom(100, 4) >= 25 && PeekMatchRandom(100, 5) >= 25; },
         23},
    };
    for (const Case& c : cases) {
        fake.signals.clear();
        SKATER_Get(A)->penaltycount = 0;
        RULES().ruleevent.playstate = 0; // no delayed call pending
        g_GameFlow.state = GAME_STATE_LIVE;
        // This has to come before Script, because it would wipe the running check that Script sets
        // up.
        AI_ClearAllControl();
        Set(B, 0, 0, 0, 0, 10);
        Set(A, 0, -80, 0, 0, 20);
        Script();
        // Seeding comes directly before the step: a draw taken in between would shift the
        // positions that the predicate looked at.
        SeedMatchWhere(c.draws);
        CCHECK_Step(AIOBJ_Get(A));
        ASSERT_EQ(fake.signals.size(), 1u) << c.what;
        EXPECT_EQ(fake.signals[0][0], A) << c.what;
        EXPECT_EQ(fake.signals[0][1], c.kind) << c.what;
    }
    GAMEOPT_SetWord(0);
    g_GameFlow.state = savedState;
    AI_GetTuning().foulbase = savedBase;
    RULES().ruleevent.playstate = 0;
}

TEST_F(BodyChecks, StrengthClassFollowsTheClosingSpeed) {
    AI_GetTuning().hitstickeffect = 0;
    // A full charge counts the closing speed whole; a small skater's factor
    // is 0.85: class thresholds 15, 35, 50, 80 on 0.85 x speed.
    const std::pair<float, int> cases[] = {{10, 0}, {20, 1}, {45, 2}, {60, 3}, {100, 4}};
    Set(B, 0, 100, 0, 0, 0);
    // The five speeds give 8.5, 17, 38.25, 51 and 85 after the factor, one for each class between
    // the thresholds.
    for (const auto& [speed, cls] : cases) {
        Set(A, 0, 0, 0, 0, speed);
        EXPECT_EQ(CCHECK_Strength(9900, AIOBJ_Get(A), AIOBJ_Get(B)), cls) << speed;
    }
    // No charge: the rating 11 (0.5) takes half of it.
    Set(A, 0, 0, 0, 0, 100);
    // 100 x 0.85 x 0.5 is 42.5, which lies between 35 and 50 and so gives class 2.
    EXPECT_EQ(CCHECK_Strength(0, AIOBJ_Get(A), AIOBJ_Get(B)), 2);
    // The victim may be null; the call then still answers, here with class 1.
    EXPECT_EQ(CCHECK_Strength(0, AIOBJ_Get(A), nullptr), 1);
}

// Starts from the same touching pair each time and breaks one condition, after which CCHECK_Step
// must leave the attacker's record without a new hit.
TEST_F(BodyChecks, NoHitWithoutEveryCondition) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can capture nothing; they reach the skaters
        // through the handles and the static helpers.
        void (*spoil)();
    };
    const Case cases[] = {
        {"apart", [] { Set(A, 0, -300, 0, 0, 20); }},
        {"too slow for the row", [] { AI_GetControlRecord(A)->check.row = 27; }}, // needs 6
        {"hit already handled", [] { AI_GetControlRecord(A)->stickBits = 1; }},
        {"victim off the ice", [] { AIOBJ_Get(B)->offIce = 1; }},
        {"victim on a path", [] { AI_GetControlRecord(B)->flags |= AICTL_ON_PATH; }},
        {"victim not dressed", [] { SKATER_Get(B)->status = 1; }},
        {"no row loaded", [] { CCHECK_ReadRows(nullptr, 0); }},
    };
    for (const Case& c : cases) {
        Set(B, 0, 0, 0, 0, 10);
        Set(A, 0, -80, 0, 0, 5);
        Script();
        c.spoil();
        CCHECK_Step(AIOBJ_Get(A));
        // The case whose label starts with 'h' sets the handled bit itself and expects to find it
        // kept. A new label must not begin with that letter unless it does the same.
        EXPECT_EQ(AI_GetControlRecord(A)->stickBits & 0xF, c.what[0] == 'h' ? 1 : 0) << c.what;
        EXPECT_EQ(AI_GetControlRecord(A)->check.lastHit, -1) << c.what;
        AI_ClearControl(AIOBJ_Get(A));
        AI_ClearControl(AIOBJ_Get(B));
        // Off-ice state, dressed status and the row table lie outside the control records, so
        // clearing those records does not restore them.
        AIOBJ_Get(B)->offIce = 0;
        SKATER_Get(B)->status = 2;
        const auto rows = chkwrite::Rows(chkwrite::SampleRows());
        CCHECK_ReadRows(rows.data(), rows.size());
    }
}

TEST_F(BodyChecks, HeavyHitsRaiseTheMatchCounterAndTheThirdBigHitTheOverlay) {
    const auto savedState = g_GameFlow.state;
    const std::uint8_t savedStoppage = MATCH().stoppage;
    SKATER_Get(A)->role->position = 3;
    CheckRecord r;
    r.attacker = AIOBJ_Get(A);
    r.victim = AIOBJ_Get(B);
    CheckSummary big;
    // Byte 1 of the summary marks a big hit, and the reports below count by it.
    big.bytes[1] = 1;
    struct Case {
        const char* what;
        std::int32_t state, controller, level;
        std::uint8_t stopped;
        std::int32_t counters[4]; // after each of four reports
    };
    // A counted hit adds 10 up to a ceiling of 30, so the fourth report changes nothing. Level 2
    // is enough and level 1 is not; the attacker needs a controller, and live play or a finished
    // game adds nothing.
    const Case cases[] = {
        {"a person's heavy hit while stopped", GAME_STATE_STOPPAGE, 0, 2, 1, {10, 20, 30, 30}},
        {"in the face-off state", GAME_STATE_FACEOFF, 0, 4, 1, {10, 20, 30, 30}},
        {"a light hit", GAME_STATE_STOPPAGE, 0, 1, 1, {0, 0, 0, 0}},
        {"the computer's", GAME_STATE_STOPPAGE, -1, 4, 1, {0, 0, 0, 0}},
        {"play live", GAME_STATE_LIVE, 0, 4, 0, {0, 0, 0, 0}},
        {"game over", GAME_STATE_GAME_OVER, 0, 4, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        g_GameFlow.state = c.state;
        g_GameFlow.hitcounter = 0;
        MATCH().stoppage = c.stopped;
        AIOBJ_Get(A)->controller = c.controller;
        r.level = c.level;
        for (int i = 0; i < 4; ++i) {
            // An empty summary keeps the big-hit tally out of this half of the test.
            CCHECK_Report(r, CheckSummary{});
            EXPECT_EQ(MATCH_GetCounter(), c.counters[i]) << c.what << i;
        }
    }
    AIOBJ_Get(A)->controller = -1;

    // Big hits count for the team; from the third the overlay of the team.
    for (const int team : {0, 1}) {
        const int h = team ? B : A;
        SKATER_Get(h)->role->position = 2;
        r.attacker = AIOBJ_Get(h);
        r.victim = AIOBJ_Get(team ? A : B);
        r.level = 4;
        COACH_Get(team)->bigHits = 0;
        for (int i = 1; i <= 4; ++i) {
            // Cues are emptied before each report, so the list shows what that one report raised.
            CUE_Clear();
            // Reports 1, 3 and 4 are big hits, so the third big one is report 4, and the tally
            // ends at 3.
            CCHECK_Report(r, i == 2 ? CheckSummary{} : big); // the second is no big hit
            const std::vector<CueOverlay>& overlays = CUE_Current().Of<CueOverlay>();
            EXPECT_EQ(overlays.size(), i == 4 ? 1u : 0u) << team << i;
            for (const CueOverlay& q : overlays) {
                EXPECT_EQ(q.event, 0x16 + team);
                EXPECT_EQ(q.a, h);
            }
        }
        EXPECT_EQ(COACH_Get(team)->bigHits, 3) << team;
    }
    // A player without a position (a goalie's code) never gets the overlay.
    SKATER_Get(A)->role->position = 0;
    r.attacker = AIOBJ_Get(A);
    CUE_Clear();
    CCHECK_Report(r, big);
    // The hit still counts for the team, taking the 3 left by the loop to 4, though no overlay is
    // raised.
    EXPECT_EQ(COACH_Get(0)->bigHits, 4);
    EXPECT_TRUE(CUE_Current().Of<CueOverlay>().empty());
    CUE_Clear();
    g_GameFlow.state = savedState;
    MATCH().stoppage = savedStoppage;
}

// A glass that breaks whenever asked, noting where.
struct BreakingGlass : IPuckGlass {
    // The answer tells the caller whether the pane gave way. The point is noted either way, so a
    // try that fails is visible too.
    bool Impact(const CFVector3& p) override {
        points.push_back(p);
        return breaks;
    }
    bool breaks = true;
    std::vector<CFVector3> points;
};

TEST_F(BodyChecks, AFallMeetsTheBoardsOrBreaksTheGlassOnceAndEnds) {
    BreakingGlass glass;
    // The puck code is handed a pointer to a local object, so it has to be reset to null before
    // this test returns.
    PUCK_SetGlass(&glass);
    TWOPLAYER_Init();
    struct Case {
        const char* what;
        char table;
        int row;         // the locked move, -1 none
        int glassChance; // percent
        bool glassBreaks;
        float frame; // the fall's frame at the impact
        bool broken;
    };
    const Case cases[] = {
        // Into the boards without a move: at once; the draw decides whether
        // the glass is tried.
        {"boards check, no glass chance", 'K', -1, 0, true, 0, false},
        {"boards check, the glass gives", 'K', -1, 100, true, 0, true},
        {"boards check, the glass holds", 'K', -1, 100, false, 0, false},
        // A board move: at its board frame less its lead (19 - 6).
        {"board move", 'K', 0, 0, true, 13, false},
        // A move into the glass tries it without a draw.
        {"glass move", 'K', 3, 0, true, 8, true},
    };
    for (const Case& c : cases) {
        AI_ClearControl(AIOBJ_Get(A));
        AI_ClearControl(AIOBJ_Get(B));
        RULES().ruleevent.playstate = 0;
        world->recorder.Clear();
        CUE_Clear();
        glass.points.clear();
        glass.breaks = c.glassBreaks;
        // A chance of 0 or 100 makes the outcome of the draw certain without choosing a seed.
        AI_GetTuning().GlassBreakChance = c.glassChance;
        Set(B, 0, 4700, 0, 0, 10);
        Set(A, 0, 4620, 0, 0, 20);
        CheckRecord r;
        r.attacker = AIOBJ_Get(A);
        r.victim = AIOBJ_Get(B);
        r.level = 7;
        // The pair must be locked before the reaction is asked for, since the impact frame and the
        // glass attempt follow from that move.
        if (c.row >= 0)
            AI_BeginLockedMove(AIOBJ_Get(A), AIOBJ_Get(B), TWOPLAYER_GetMove(c.table, c.row), 0);
        CCHECK_VictimReaction(&r);
        ASSERT_EQ(AI_GetControlRecord(B)->actionKind, 6) << c.what; // he falls
        CAnimPlay& anim = AIOBJ_Get(B)->anim;
        // Nothing advances the animation here; the test sets the frame itself before each call.
        anim.playing = true;
        anim.endframe = 40;
        // Before the impact frame nothing; at it once.
        anim.frame = c.frame - 0.5f;
        CCHECK_OnFallEvent(AIOBJ_Get(B));
        EXPECT_TRUE(CUE_Current().Empty() && glass.points.empty()) << c.what;
        // Two calls at or past the impact frame must have one effect between them, which shows
        // that the impact is remembered as done.
        for (const float f : {c.frame, c.frame + 1}) {
            anim.frame = f;
            CCHECK_OnFallEvent(AIOBJ_Get(B));
        }
        const std::vector<CueBoardsImpact>& impacts = CUE_Current().Of<CueBoardsImpact>();
        // An impact ends either as a boards cue or as broken glass. A pane that was tried and held
        // still gives the boards cue.
        EXPECT_EQ(impacts.size(), c.broken ? 0u : 1u) << c.what;
        for (const CueBoardsImpact& q : impacts) {
            EXPECT_EQ(q.z, 4700) << c.what;
            EXPECT_EQ(q.speed, 60) << c.what; // his speed + 50
        }
        EXPECT_EQ(RULES().ruleevent.playstate, c.broken ? 1 : 0) << c.what;
        const auto calls = world->recorder.Of(EV_STOPPAGE_CALL);
        ASSERT_EQ(calls.size(), c.broken ? 1u : 0u) << c.what;
        if (c.broken) {
            EXPECT_EQ(calls[0]->args[0], B);
            EXPECT_EQ(calls[0]->args[1], 12);
            // The pane on the end glass above him.
            EXPECT_FLOAT_EQ(glass.points.back().z, 4800.0f);
            EXPECT_FLOAT_EQ(glass.points.back().y, 288.0f);
        }
        // Within three frames of its end the fall is over.
        anim.frame = 36.5f;
        CCHECK_OnFallEvent(AIOBJ_Get(B));
        EXPECT_EQ(AI_GetControlRecord(B)->actionKind, 6) << c.what;
        anim.frame = 37;
        CCHECK_OnFallEvent(AIOBJ_Get(B));
        EXPECT_EQ(AI_GetControlRecord(B)->actionKind, 0) << c.what;
        EXPECT_EQ(AI_GetControlRecord(B)->flags & (AICTL_BUSY | AICTL_CONTACT_PENDING), 0u);
        EXPECT_FALSE(AI_IsInLockedMove(AIOBJ_Get(B))) << c.what;
        anim.playing = false;
    }
    AI_GetTuning().GlassBreakChance = 0;
    PUCK_SetGlass(nullptr);
    TWOPLAYER_Shutdown();
    CUE_Clear();
}

// Runs the same fall twice to its last frames, once with a healthy victim, who is released, and
// once with rolestate 3, who is kept down.
TEST_F(BodyChecks, AVictimHurtInAMoveWithAnInjuryStaysDownInItsAnimation) {
    TWOPLAYER_Init();
    for (const int rolestate : {0, 3}) {
        AI_ClearControl(AIOBJ_Get(A));
        AI_ClearControl(AIOBJ_Get(B));
        SKATER_Get(B)->rolestate = 0;
        Set(B, 0, 0, 0, 0, 10);
        Set(A, 0, -200, 0, 0, 20);
        AI_BeginLockedMove(AIOBJ_Get(A), AIOBJ_Get(B), TWOPLAYER_GetMove('K', 12), 0);
        CheckRecord r;
        r.attacker = AIOBJ_Get(A);
        r.victim = AIOBJ_Get(B);
        r.level = 4;
        CCHECK_VictimReaction(&r);
        // Set after the reaction has started the fall, so that just the end of the fall sees the
        // changed state.
        SKATER_Get(B)->rolestate = rolestate; // the injury check took him out
        CAnimPlay& anim = AIOBJ_Get(B)->anim;
        anim.playing = true;
        anim.endframe = 40;
        // Past 37, the point where a fall with end frame 40 is over, so a single call decides
        // between release and injury.
        anim.frame = 38;
        CCHECK_OnFallEvent(AIOBJ_Get(B));
        if (rolestate == 3) {
            EXPECT_EQ(anim.request.anim, 646); // the move's injury animation
            EXPECT_EQ(AI_GetControlRecord(B)->actionKind, 6);
        } else {
            EXPECT_EQ(AI_GetControlRecord(B)->actionKind, 0);
        }
        anim.playing = false;
    }
    SKATER_Get(B)->rolestate = 0;
    TWOPLAYER_Shutdown();
}

} // namespace
