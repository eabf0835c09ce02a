// The collision set-up from an archive written here on a synthetic player
// skeleton, and the skaters' sets lent and returned by the per-tick step.
#include "cmn/ai/core/actorsetup.h"

#include "animwrite/animwrite.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/match/restart.h"
#include "cmn/ai/match/tick.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "gldwrite/gldwrite.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/anim/trajectory.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/core/debugflags.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/timesource.h"
#include "support/ai_world.h"
#include "support/arena_doors.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using gldwrite::Cone;

// Builds small collision templates into an archive on disk, has the actor set-up load them, and
// checks the body sets that are then lent to skaters. The base fixture raises the skeleton,
// geometry and physics libraries over a temporary directory; a test writes the archive it wants
// and only then calls Actor_InitCollision. The derived fixture adds the AI objects, so the
// per-tick step can be seen lending and taking back. Further tests cover big heads, controllers
// after a restore, figure modes and render descriptions. The order of these names matters, because
// a name's index is its template number: net.gld is 8.
const char* const kFiles[] = {"player-body.gld",     "player-stick.gld",    "goalie-body.gld",
                              "goalie-stick.gld",    "goalie-lblocker.gld", "goalie-rblocker.gld",
                              "goalie-ltrapper.gld", "goalie-rtrapper.gld", "net.gld"};

// Returns the bytes of one template, each holding a single cone. The net is a plain group, which
// the first test recognises by its type, while the others are skeletons tied to one named bone.
// The six goalie files fall through to the last return and share one shape.
gldwrite::Bytes Template(const std::string& file) {
    if (file == "net.gld")
        return gldwrite::Build(
            gldwrite::Group("net", {Cone("_leftpost", "NetBar", {0, 0, 0}, {0, 1, 0}, 40, 2, 2)}));
    if (file == "player-body.gld")
        return gldwrite::Build(gldwrite::Skeleton(
            "body", {"hips"}, {Cone("_chest", "Glass", {0, -30, 0}, {0, 1, 0}, 50, 8, 8)}));
    if (file == "player-stick.gld")
        return gldwrite::Build(gldwrite::Skeleton(
            "stick", {"stickHeel"},
            {Cone("_stickBlade", "PStickBlade", {0, 0, 0}, {1, 0, 0}, 20, 2, 2)}));
    return gldwrite::Build(gldwrite::Skeleton(
        "piece", {"lHand"}, {Cone("_Blocker", "Blocker", {0, 0, 0}, {0, 1, 0}, 4, 2, 2)}));
}

class CollisionSetup : public ZqglFixture {
protected:
    // The skeleton file has to be on disk, and the file roots set, before InitZRVSkeletons runs,
    // and the parts need the skeleton it leaves in SKELETON_Get. A failed ASSERT returns from here
    // at once; gtest then skips the test body but still runs TearDown.
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        CSkeleton::InitMaxBones(50);
        Write("gamedata/skel.o", animwrite::WriteSkeleton(animwrite::PlayerSkeleton()));
        FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        ASSERT_TRUE(InitZRVSkeletons(nullptr));
        // The 41 parts cover handles 0 to 39 for the players and 40 for the referee. A test that
        // looks at later handles creates the parts again with kPlayerRequests.
        ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), 41));
        GEOMLIB::GeomLib()->Init(&GEOMLIB::GamePoolAllocator(), GEOMLIB::CGeomLib::kGameContacts);
        PHYSICS_Init();
    }
    // Takes things down from the top: the collision sets go before the physics and geometry
    // libraries they were built with, and the animation parts before the skeletons.
    void TearDown() override {
        ACTOR_ReleaseCollision();
        PHYSICS_Shutdown();
        GEOMLIB::CGeomLib::Shutdown();
        for (int a = 0; a < kPoseActors; ++a)
            FEACTOR_FreePose(a);
        PLAYERANIM_ReleaseParts();
        SKELETON_ReleaseAll();
        CSkeleton::ResetSharedBuffers();
        FILELOC_shutdown();
        ZqglFixture::TearDown();
    }
    // Creates the parent folders first, because a name such as gamedata/skel.o holds one and an
    // ofstream does not make folders.
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = std::filesystem::path(dir.path()) / name;
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream closes at the end of this statement, so the whole file is on disk
        // when the function returns. Binary mode keeps newline bytes from being translated.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The archive with every template but the one named.
    void WriteArchive(const std::string& without = "") {
        vivwrite::ArchiveWriter viv;
        for (const char* file : kFiles)
            if (file != without)
                viv.add(file, Template(file));
        Write(kCollisionArchive, viv.build());
    }
    testsupport::TempDir dir;
};

// Follows one pool through its life: filled by the set-up, lent out until empty, replaced by a
// second set-up, then released.
TEST_F(CollisionSetup, BuildsTheNineTemplatesAndTwentyTwoSets) {
    WriteArchive();
    ASSERT_TRUE(Actor_InitCollision());
    for (int i = 0; i < kCollisionTemplates; ++i)
        EXPECT_NE(ACTOR_GetCollisionTemplate(i), nullptr) << kFiles[i];
    EXPECT_EQ(ACTOR_GetCollisionTemplate(8)->type, GEOMLIB::GEOM_GROUP);
    EXPECT_EQ(BODYCOLL_GetTemplates().net, ACTOR_GetCollisionTemplate(8));
    EXPECT_EQ(BODYCOLL_GetTemplates().trapper[1], ACTOR_GetCollisionTemplate(7));
    // Nothing is given back inside the loop, so it drains the pool completely.
    for (int i = 0; i < kSkaterSets; ++i) {
        CBodyCollision* set = BODYCOLL_Acquire(SKELETON_Get(), i, {1, 1, 1});
        ASSERT_NE(set, nullptr) << i;
        EXPECT_EQ(set->itemCount, 2);
    }
    // Index 30 has not been used before, so the null comes from the empty pool and not from asking
    // twice for the same index.
    EXPECT_EQ(BODYCOLL_Acquire(SKELETON_Get(), 30, {1, 1, 1}), nullptr);
    // A second match start replaces everything and lends from a fresh pool.
    ASSERT_TRUE(Actor_InitCollision());
    // Index 0 was already lent from the first pool; getting a set for it again shows that the old
    // loans do not count against the new pool.
    EXPECT_NE(BODYCOLL_Acquire(SKELETON_Get(), 0, {1, 1, 1}), nullptr);
    // After the release both the template getter and the pool must answer null instead of handing
    // out pointers to what was freed.
    ACTOR_ReleaseCollision();
    EXPECT_EQ(ACTOR_GetCollisionTemplate(0), nullptr);
    EXPECT_EQ(BODYCOLL_Acquire(SKELETON_Get(), 0, {1, 1, 1}), nullptr);
}

// Without the archive or with one template missing nothing is half built:
// no template, no set, and the caller goes on.
TEST_F(CollisionSetup, AMissingArchiveOrTemplateLeavesNoSets) {
    // The word "archive" is no template name: it stands for the round in which no archive is
    // written at all. The other two rounds write one that lacks the named file.
    for (const std::string missing : {"archive", "net.gld", "player-stick.gld"}) {
        SCOPED_TRACE(missing);
        // Clears what an earlier round wrote, so the rounds do not depend on their order. Removing
        // a file that is not there is no error for the standard library.
        std::filesystem::remove(std::filesystem::path(dir.path()) / kCollisionArchive);
        if (missing != "archive")
            WriteArchive(missing);
        EXPECT_FALSE(Actor_InitCollision());
        for (int i = 0; i < kCollisionTemplates; ++i)
            EXPECT_EQ(ACTOR_GetCollisionTemplate(i), nullptr);
        // The body collision code keeps its own table of templates, so that has to be empty as
        // well as the actors' one.
        EXPECT_EQ(BODYCOLL_GetTemplates().shape[0], nullptr);
        EXPECT_EQ(BODYCOLL_Acquire(SKELETON_Get(), 0, {1, 1, 1}), nullptr);
    }
}

// Adds the AI objects and a loaded pool to the base fixture, and parks the first 40 handles at
// status 0 and place 1. Nobody asks for a set until a test moves him, so each count starts from
// zero.
class CollisionVolumes : public CollisionSetup {
protected:
    void SetUp() override {
        CollisionSetup::SetUp();
        ASSERT_TRUE(AI_InitObjects());
        WriteArchive();
        ASSERT_TRUE(Actor_InitCollision());
        for (int h = 0; h < 40; ++h) {
            SKATER_Get(h)->status = 0;
            SKATER_Get(h)->place = 1;
        }
    }
    // The base TearDown releases the collision data again, so ACTOR_ReleaseCollision has to accept
    // a call when nothing is left to release.
    void TearDown() override {
        ACTOR_ReleaseCollision();
        CollisionSetup::TearDown();
    }
    // Counts over 47 handles, not just the 40 players, so a set lent by mistake to the referee or
    // another later actor would show up in the total.
    static int WithSets() {
        int n = 0;
        for (int h = 0; h < 47; ++h)
            n += AIOBJ_Get(h)->collision != nullptr;
        return n;
    }
    FakeAIWorld world;
};

TEST_F(CollisionVolumes, SkatersOnTheIceHoldASetWhileTheyNeedOne) {
    // At places 0 and 5 a skater with a non-zero status needs a set; at places 1, 3 and 4 he does
    // not, even with status 2. Skater 3 carries his state from row to row: he takes a set in the
    // first, keeps it in the second and gives it back in the third.
    struct Case {
        int place, status;
        bool needs;
    } cases[] = {{0, 2, true},  {5, 1, true},  {0, 0, false},
                 {1, 2, false}, {3, 2, false}, {4, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "place " << c.place << " status " << c.status);
        SKATER_Get(3)->place = c.place;
        SKATER_Get(3)->status = c.status;
        AI_UpdateCollisionVolumes();
        EXPECT_EQ(AIOBJ_Get(3)->collision != nullptr, c.needs);
        // The total must stay at one while he holds a set, which catches an update that lends him
        // a second one on a later tick.
        EXPECT_EQ(WithSets(), c.needs ? 1 : 0);
    }
    // Goalies never take a skater's set.
    SKATER_Get(18)->place = 0;
    // Handle 18 is a goalie, as the last two of each team's 20 are. He gets the same place and
    // status that earned skater 3 a set in the first row.
    SKATER_Get(18)->status = 2;
    AI_UpdateCollisionVolumes();
    EXPECT_EQ(AIOBJ_Get(18)->collision, nullptr);
}

// The pool holds 22 sets for 36 skaters: the first in team order get them,
// and a set given back goes to the next skater who needs one.
TEST_F(CollisionVolumes, ThePoolServesSkatersInTeamOrder) {
    // Puts the four goalies on the ice too, so the count below also shows that they take nothing
    // from the pool.
    for (int h = 0; h < 40; ++h) {
        SKATER_Get(h)->place = 0;
        SKATER_Get(h)->status = 2;
    }
    AI_UpdateCollisionVolumes();
    EXPECT_EQ(WithSets(), kSkaterSets);
    EXPECT_NE(AIOBJ_Get(17)->collision, nullptr);
    // Team 0's skaters 0 to 17 take 18 sets, and the remaining four go to 20, 21, 22 and 23 of
    // team 1. Handle 24 is the first to go without.
    EXPECT_NE(AIOBJ_Get(23)->collision, nullptr);
    EXPECT_EQ(AIOBJ_Get(24)->collision, nullptr);
    // The pointer is kept only for comparison: the very set that skater 0 returns must turn up at
    // 24 after a single update.
    void* given = AIOBJ_Get(0)->collision;
    SKATER_Get(0)->place = 1;
    AI_UpdateCollisionVolumes();
    EXPECT_EQ(AIOBJ_Get(0)->collision, nullptr);
    EXPECT_EQ(AIOBJ_Get(24)->collision, given);
    EXPECT_EQ(WithSets(), kSkaterSets);
    // Releasing the templates takes every lent set back.
    ACTOR_ReleaseCollision();
    // The release has to clear the pointers held by the AI objects too, or they would go on
    // pointing at sets that no longer exist.
    EXPECT_EQ(WithSets(), 0);
}

// A time source with a fixed rate, so the ticks in an animation frame come out the same on each
// run. PLAYERANIM_Init takes two clocks, so the tests make a pair.
struct FakeClock : CTimeSource {
    FakeClock() { SetRate(9900, 330); }
};

// The big-head step reaches the 40 players' requests and leaves the referee's.
TEST_F(CollisionSetup, TheBigHeadStepFollowsTheDebugFlags) {
    FakeClock clockA, clockB;
    PLAYERANIM_Init(41, PLAYERANIM_GetParts(), &clockA, &clockB);
    // A scale of 3 is a mark: a request that still shows it was left alone, while one that was
    // reset shows 1. The loop includes 40, the referee, who must keep his.
    for (int h = 0; h <= 40; ++h)
        PLAYERANIM_GetRequest(h)->lookAt.headScale = 3.0f;
    ENGINE_GamePrefs().words[1] = 3;
    ENGINE_GamePrefs().words[2] = 14;
    // Flag 2 by itself turns the big heads on for handles 0 to 39 and leaves both the scales and
    // the sides' codes as they were.
    DEBUGFLAGS_Set(2, 1);
    ACTOR_InitBigHead();
    EXPECT_EQ(ENGINE_GamePrefs().words[1], 3); // flag 4 clear: the sides' codes stay
    EXPECT_EQ(PLAYERANIM_GetRequest(0)->lookAt.bigHead, 1);
    EXPECT_EQ(PLAYERANIM_GetRequest(39)->lookAt.bigHead, 1);
    EXPECT_EQ(PLAYERANIM_GetRequest(40)->lookAt.bigHead, 0);
    EXPECT_FLOAT_EQ(PLAYERANIM_GetRequest(5)->lookAt.headScale, 3.0f); // flag 4 clear
    // Now the other way round: with flag 2 clear the big heads go off, and flag 4 sets the
    // players' scales to 1 and replaces the codes 3 and 14 by 900 and 910.
    DEBUGFLAGS_Set(2, 0);
    DEBUGFLAGS_Set(4, 1);
    ACTOR_InitBigHead();
    EXPECT_EQ(PLAYERANIM_GetRequest(39)->lookAt.bigHead, 0);
    EXPECT_FLOAT_EQ(PLAYERANIM_GetRequest(39)->lookAt.headScale, 1.0f);
    EXPECT_FLOAT_EQ(PLAYERANIM_GetRequest(40)->lookAt.headScale, 3.0f);
    EXPECT_EQ(ENGINE_GamePrefs().words[1], 900);
    EXPECT_EQ(ENGINE_GamePrefs().words[2], 910);
    // The debug flags are global and would otherwise carry over into later tests.
    DEBUGFLAGS_Reset();
    PLAYERANIM_Shutdown();
}

// After a restore the controllers of the players, the referee, the crowd
// actor and the coaches go on from their frames at the restored clock, their
// heads start again; the nets' and the puck's are not theirs to touch.
TEST_F(CollisionSetup, ARestoreReinitialisesTheControllersUpToTheCoaches) {
    // Replaces the fixture's 41 parts, since this test looks at the handles beyond the referee.
    ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), kPlayerRequests));
    FakeClock clockA, clockB;
    PLAYERANIM_Init(kPlayerRequests, PLAYERANIM_GetParts(), &clockA, &clockB);
    clockA.SetTime(5000);
    // Two equal controllers for the two sides of the limit: one goes to request 43, the last that
    // is reinitialised, the other to 44, the first that is left alone.
    CAnimCtrl playing[2];
    for (CAnimCtrl& c : playing) {
        c.clockA = &clockA;
        c.rate = 1.0f;
        c.lastFrame = 30;
        c.currentFrame = 12;
        c.startTick = 999999; // anchored to the abandoned timeline
    }
    PLAYERANIM_GetRequest(43)->active = &playing[0];
    PLAYERANIM_GetRequest(44)->active = &playing[1];
    for (int h = 0; h < kPlayerRequests; ++h)
        PLAYERANIM_GetRequest(h)->lookAt.mode = 1;
    ACTOR_ReinitAnimControllers();
    for (int h = 0; h < kPlayerRequests; ++h)
        EXPECT_EQ(PLAYERANIM_GetRequest(h)->lookAt.mode, h <= 43 ? 0 : 1) << h;
    // The start is worked back from the clock: 5000 less the ticks that twelve frames take at rate
    // 1. Counting forward from there gives frame 12 at the restored time, so the animation does
    // not jump.
    EXPECT_EQ(playing[0].startTick, 5000 - std::int32_t(12 * ANIM_TicksPerFrame(&clockA, 1.0f)));
    EXPECT_FLOAT_EQ(playing[0].currentFrame, 12);
    EXPECT_EQ(playing[1].startTick, 999999);
    // The controllers live on this function's stack, so the requests must let go of them before
    // the shutdown and before the array goes away.
    PLAYERANIM_GetRequest(43)->active = nullptr;
    PLAYERANIM_GetRequest(44)->active = nullptr;
    PLAYERANIM_Shutdown();
}

// The figures' modes (0 hidden, 1 seated, 2 playing) through the match-start
// set-up and a restart, which also shuts the six doors at once.
TEST_F(CollisionSetup, TheFiguresModesFollowTheSetUpTheSeatsAndARestart) {
    FakeAIWorld world;
    ASSERT_TRUE(AI_InitObjects());
    ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), kPlayerRequests));
    FakeClock clockA, clockB;
    PLAYERANIM_Init(kPlayerRequests, PLAYERANIM_GetParts(), &clockA, &clockB);
    ASSERT_TRUE(RENDER_PreInit());
    RecordingArenaDoors arena;
    const auto mode = [](int h) { return PLAYERANIM_GetParts()->GetPlayer(h)->GetMode(); };
    // Mode 7 is none of the three real modes, so a figure the set-up forgets would stand out.
    for (int h = 0; h < kPlayerRequests; ++h)
        PLAYERANIM_GetParts()->GetPlayer(h)->SetMode(7);
    AIARENA_SetRinkSize(); // the narrow rink
    // Moves player 3 away first; finding him at the origin below then proves that ACTOR_Initialise
    // put him there.
    PLAYERANIM_GetTrajectory(3)->p = {50, 0, 60, 1};
    ACTOR_Initialise();
    for (int h = 0; h < kPlayerRequests; ++h) {
        const bool plays = h == AI_HANDLE_REFEREE || h == 42 || h == 43;
        EXPECT_EQ(mode(h), plays ? 2 : 0) << h;
    }
    // Where the figures stand before the first tick: players at the origin,
    // the referee off the side boards, the coaches behind the bench.
    const struct {
        int handle;
        float x, z, facing;
    } stands[] = {
        {3, 0, 0, 0},
        {AI_HANDLE_REFEREE, AIARENA_Get().halfwidth - 480, 0, 0},
        {43, 2164, -252, 3 * kAnglePi / 2},
        {45, 0, 4920, kAnglePi},
    };
    for (const auto& c : stands) {
        const CTrajectory* t = PLAYERANIM_GetTrajectory(c.handle);
        EXPECT_FLOAT_EQ(t->p.x, c.x) << c.handle;
        EXPECT_FLOAT_EQ(t->p.z, c.z) << c.handle;
        EXPECT_FLOAT_EQ(t->h.value, c.facing) << c.handle;
    }

    // The seats have to be filled before the lineups are placed, because a benched player's mode
    // depends on the seat he has.
    BENCH_InitSeats();
    AI_SetOnIcePlayer(0, SKATER_Get(18), 0);
    AI_SetOnIcePlayer(1, SKATER_Get(12), 1);
    SKATER_Get(7)->outOfGame = 1;
    // Marks the officials and extras again, so the modes checked below can only come from the
    // restart and not from the set-up above.
    for (int h : {AI_HANDLE_REFEREE, 42, 43, 44, 45, 46, AI_HANDLE_CROWD})
        PLAYERANIM_GetParts()->GetPlayer(h)->SetMode(7);
    AI_PlaceLineupsOnIce();
    EXPECT_EQ(mode(18), 2);
    EXPECT_EQ(mode(12), 2);
    EXPECT_EQ(mode(7), 0); // out of the game
    // The bench stores handle plus one, so an entry of 8 means handle 7 and an empty seat comes
    // out as -1, which the assertions catch. The seat at BENCH_VISIBLE is the first one past those
    // in view, so its player is hidden.
    const int seated = BENCH_Seats().bench[0][0] - 1;
    const int hidden = BENCH_Seats().bench[0][BENCH_VISIBLE] - 1;
    ASSERT_GE(seated, 0);
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(mode(seated), 1);
    EXPECT_EQ(mode(hidden), 0);
    for (int h : {AI_HANDLE_REFEREE, 42, 43})
        EXPECT_EQ(mode(h), 2) << h;
    for (int h : {44, 45, 46, AI_HANDLE_CROWD})
        EXPECT_EQ(mode(h), 0) << h;
    // Expects one swing for each door, in order. The recorder has been listening since before
    // ACTOR_Initialise, so the match-start set-up must not have moved a door.
    std::vector<RecordingArenaDoors::Swing> shut;
    for (int door = 0; door < 6; ++door)
        shut.push_back({door, 0, 0});
    EXPECT_EQ(arena.swings, shut);
    RENDER_ReleaseActorList();
    PLAYERANIM_Shutdown();
}

// The render actors' descriptions from the set-up records.
TEST_F(CollisionSetup, EveryRenderActorGetsItsDescription) {
    FakeAIWorld world;
    ASSERT_TRUE(AI_InitObjects());
    FakeClock clockA, clockB;
    PLAYERANIM_Init(41, PLAYERANIM_GetParts(), &clockA, &clockB);
    ASSERT_TRUE(RENDER_PreInit());
    RENDER_GetActorList()->Setup(RENDER_ACTORS, 900, 910, 0);
    GamePlayerRecord& p = g_GameData.team[1].players[3];
    // The copied lengths include the closing zero: 4 letters and 1, then 11 and 1. The byte E4 is
    // an accented letter in Latin-1, and the name is expected in capitals without the accent.
    std::memcpy(p.text0, "Jere", 5);
    std::memcpy(p.text1, "L\xE4hteenm\xE4ki", 12);
    // The number starts at bit 1 of the word, so 27 is stored as 54. Player 3 of team 1 has handle
    // 23.
    p.wordB = 27u << 1;             // jersey 27
    p.rating[0] = 74u | 200u << 10; // 74 inches, 200 pounds
    GamePlayerRecord& q = g_GameData.team[0].players[5];
    std::memcpy(q.text0, "Ann", 4);
    std::memcpy(q.text1, "Smith", 6);
    // The duplicate-name mark puts the first initial before the surname, which gives A.SMITH where
    // the player above gets his surname alone.
    q.wordB = kPlayerDuplicateName | 9u << 1;
    g_GameData.team[1].code2 = 400; // beyond the coaches' table
    // Puts a skater into a pending slot so that the check for -1 at the end proves
    // ACTOR_Initialise emptied it.
    AI_SetOnIcePlayer(2, SKATER_Get(1), 2);
    DEBUGFLAGS_Set(0, 1);
    ACTOR_Initialise();
    const CRenderActor* a = RENDER_GetActorList()->Get(23);
    EXPECT_STREQ(a->name, "LAHTEENMAKI");
    EXPECT_EQ(a->values[0], 27);
    EXPECT_EQ(a->kindWord, 0x10u); // a skater of team 1
    EXPECT_EQ(a->group, 1);
    EXPECT_FLOAT_EQ(a->sizeA, MATH_ratingratio(74));
    EXPECT_FLOAT_EQ(a->sizeB, MATH_ratingscale(74, 200));
    // The height scale reaches his animation request, halved by debug flag 0.
    EXPECT_FLOAT_EQ(PLAYERANIM_GetRequest(23)->partScale, MATH_ratingratio(74) / 2);
    EXPECT_STREQ(RENDER_GetActorList()->Get(5)->name, "A.SMITH");
    EXPECT_EQ(RENDER_GetActorList()->Get(5)->values[0], 9);
    EXPECT_EQ(RENDER_GetActorList()->Get(19)->kindWord, 1u); // a goalie of team 0
    // Officials and extras wear 69; an identifier beyond the table takes its last entry.
    EXPECT_EQ(RENDER_GetActorList()->Get(AI_HANDLE_REFEREE)->values[0], 69);
    // Only the upper limit is checked here, so the test does not depend on which entry the referee
    // is given.
    EXPECT_LT(RENDER_GetActorList()->Get(AI_HANDLE_REFEREE)->descValue, 23);
    EXPECT_EQ(RENDER_GetActorList()->Get(43)->descValue, 94);
    EXPECT_EQ(RENDER_GetActorList()->Get(AI_HANDLE_PUCK)->descValue, 1997);
    EXPECT_EQ(RENDER_GetActorList()->Get(50)->values[0], -1);
    EXPECT_EQ(AI_GetObject(AI_HANDLE_REFEREE)->shown, 1);
    EXPECT_EQ(AI_OnIce().pending[2], -1); // the tables start empty
    DEBUGFLAGS_Reset();
    RENDER_ReleaseActorList();
    PLAYERANIM_Shutdown();
}

} // namespace
