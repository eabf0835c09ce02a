/*
 * Checks what an event sent to a render actor does to the actor, to the table of prop slots and to
 * the scene. The tests send typed values through the event system and then read the three places
 * where results land: the actor list, the slots and a log that stands in for the scene. Actor and
 * slot point at each other, so attaching and detaching must change both sides. The fixture builds
 * skeleton, animation parts, events and actor list in that order, since each needs what came
 * before. The name test sets up an actor directly, without events.
 */
#include "cmn/render_zqgl/actors/actorevents.h"
#include "cmn/render_zqgl/actors/playerslots.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"
#include "support/player_skeleton_files.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::PlayerBone;

// Records what the events ask of the scene.
struct SceneLog final : IRenderActorScene {
    // One entry per notice, as {actor, flag, value}, in the order they came.
    std::vector<std::vector<int>> lamps;
    std::vector<int> doors; // open flags
    int focus = -1;
    int NotifyLamp(int id, int flag, int value) override {
        lamps.push_back({id, flag, value});
        return 0;
    }
    void SetDoorAt(const void*, int open, int) override { doors.push_back(open); }
    void SetLensFocusActor(int actor) override { focus = actor; }
};

// The render actors over the player skeleton and its figures, with the
// events subscribed as the render start-up does.
class ActorEvents : public ZqglFixture {
protected:
    // The animation parts are made from the installed skeleton, and the event system must be
    // running before RENDER_PreInit, where the actor events are hooked up. The time switch is set
    // to 0 because it is global and a test below expects to see it change.
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        CSkeleton::InitMaxBones(50);
        ASSERT_TRUE(testsupport::InstallPlayerSkeleton(dir.path()));
        ASSERT_TRUE(InitZRVSkeletons(nullptr));
        ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), 41));
        EVInit();
        EVEnable();
        RENDER_SetActorScene(&log);
        RENDER_SetGlobalTimeSwitch(0);
        ASSERT_TRUE(RENDER_PreInit());
        RENDER_GetActorList()->Setup(RENDER_ACTORS, 900, 910, 0);
    }
    // Actors go before the parts and the parts before the skeletons they were made from. The scene
    // pointer is cleared because the log it points to is a member of this fixture and ends with
    // it.
    void TearDown() override {
        RENDER_ReleaseActorList();
        RENDER_SetActorScene(nullptr);
        EVShutdown();
        PLAYERANIM_ReleaseParts();
        SKELETON_ReleaseAll();
        CSkeleton::ResetSharedBuffers();
        FILELOC_shutdown();
        ZqglFixture::TearDown();
    }
    static CRenderActor* Actor(int h) { return RENDER_GetActorList()->Get(h); }
    // Sends message 1, the one that carries a type and a value; the lamp test uses EVSend directly
    // for message 15.
    static void Send(int actor, int type, int value) { EVSend(actor, nullptr, 1, type, value); }
    // An actor's mirroring is read from the animation part of the same index. The flag is added to
    // those already set, so the part's other flags stay.
    static void Mirror(int actor) {
        CAnimPart* part = PLAYERANIM_GetParts()->GetItem(actor);
        part->SetFlags(part->GetFlags() | CAnimPart::kFlagMirrored);
    }

    SceneLog log;
    testsupport::TempDir dir;
};

// Type 18 is for the left hand and 19 for the right, and the value is the slot plus one, so that 0
// can mean an empty hand. In held, index 0 is the left hand and 1 the right.
TEST_F(ActorEvents, AMirroredActorSwapsHandsAndSlotOneHangsAtTheStick) {
    Mirror(5);
    Send(5, 18, 2); // left hand, slot 1 -> the right hand on a mirrored figure
    EXPECT_EQ(Actor(5)->held[0], -1);
    EXPECT_EQ(Actor(5)->held[1], 1);
    const RenderPlayerSlot* s = RENDER_GetPlayerSlot(1);
    EXPECT_EQ(s->actor, 5);
    EXPECT_EQ(s->bone, PlayerBone("stick_rot"));
    // Slot 1's offsets: none in the hands, matrix 0 at any other bone.
    EXPECT_EQ(s->offset, RENDER_GetAttachMatrix(0));

    Send(6, 18, 4); // unmirrored: the left hand holds slot 3 at "lHand"
    EXPECT_EQ(Actor(6)->held[0], 3);
    EXPECT_EQ(RENDER_GetPlayerSlot(3)->bone, PlayerBone("lHand"));
    Send(6, 19, 6); // slot 5 in the right hand takes its second column (18)
    EXPECT_EQ(RENDER_GetPlayerSlot(5)->offset, RENDER_GetAttachMatrix(18));
    Send(6, 18, 0); // value 0 drops the prop
    // Dropping clears both ends of the link: the hand no longer names the slot and the slot no
    // longer names the actor.
    EXPECT_EQ(Actor(6)->held[0], -1);
    EXPECT_EQ(RENDER_GetPlayerSlot(3)->actor, -1);
}

TEST_F(ActorEvents, ValuesOutOfRangeAndUnknownActorsChangeNothing) {
    Send(7, 18, 39); // the ignored value
    Send(7, 18, 3);  // slot 2 is never held
    Send(7, 19, 40); // slot 39: outside the 38 slots
    Send(7, 8, 4);   // attachment mode outside 0..3
    Send(7, 27, 1);  // type above 26
    Send(65, 7, 0);  // not a render actor
    Send(-1, 0, 0);
    EXPECT_EQ(Actor(7)->held[0], -1);
    EXPECT_EQ(Actor(7)->held[1], -1);
    EXPECT_EQ(Actor(7)->attachMode, 0);
    // The slots are checked as well as the hands, since a refused event could still have claimed a
    // slot without the actor knowing.
    for (int i = 0; i < RENDER_PLAYER_SLOTS; ++i)
        EXPECT_EQ(RENDER_GetPlayerSlot(i)->actor, -1) << i;
    EXPECT_TRUE(log.lamps.empty());
}

TEST_F(ActorEvents, FadeShownFlagsDoorsFocusAndTheGlobalTime) {
    // Values 0 to 4 step the fade down from 1; anything outside them, above or below, gives 0.
    const struct {
        int value;
        float fade;
    } fades[] = {{0, 1.0f}, {1, 0.8f}, {2, 0.6f}, {3, 0.35f}, {4, 0.175f}, {7, 0}, {-1, 0}};
    for (const auto& f : fades) {
        Send(8, 22, f.value);
        EXPECT_FLOAT_EQ(Actor(8)->fade, f.fade) << f.value;
    }
    // Type 7 clears the shown bit and type 11 sets it. It is cleared first so that the second
    // check can't pass on the bit's earlier state.
    Send(8, 7, 0);
    EXPECT_EQ(Actor(8)->flags & 2, 0);
    Send(8, 11, 0);
    EXPECT_EQ(Actor(8)->flags & 2, 2);
    // Only the two lowest bits are compared: 5 & 3 = 1.
    Send(8, 1, 5);
    EXPECT_EQ(Actor(8)->drawFlags & 3u, 1u);
    Send(8, 9, 0);
    Send(8, 10, 0);
    EXPECT_EQ(log.doors, (std::vector<int>{1, 0}));
    Send(8, 26, 0);
    EXPECT_EQ(log.focus, 8);
    Send(8, 24, 0);
    EXPECT_EQ(RENDER_GetGlobalTimeSwitch(), 1);
    Send(8, 25, 0);
    EXPECT_EQ(RENDER_GetGlobalTimeSwitch(), 0);
    // The reset: pairs off, fade 0, shown, mode 1, hands empty.
    Send(8, 19, 4);
    // The event before this put slot 3 in the right hand, so the empty hand checked below is the
    // reset's doing.
    Send(8, 0, 0);
    EXPECT_EQ(Actor(8)->drawFlags & 0xFu, 0u);
    EXPECT_FLOAT_EQ(Actor(8)->fade, 0);
    EXPECT_EQ(Actor(8)->flags & 2, 2);
    EXPECT_EQ(Actor(8)->attachMode, 1);
    EXPECT_EQ(Actor(8)->held[1], -1);
}

TEST_F(ActorEvents, TheHeadAttachmentIsMadeOnceAndFreedOnLeavingModeTwo) {
    // Actors share 20 head slots, 18 to 37, picked by the actor's number modulo 20: actor 23 gets
    // 3 + 18 = 21, the same slot as actor 3.
    const int slot = 23 % 20 + 18;
    Send(23, 8, 2);
    Send(23, 8, 2);
    EXPECT_EQ(RENDER_GetPlayerSlot(slot)->actor, 23);
    EXPECT_EQ(RENDER_GetPlayerSlot(slot)->bone, PlayerBone("head"));
    // Slots 18-37 take matrix 13 at any bone but the hands.
    EXPECT_EQ(RENDER_GetPlayerSlot(slot)->offset, RENDER_GetAttachMatrix(13));
    Send(23, 8, 1);
    EXPECT_EQ(RENDER_GetPlayerSlot(slot)->actor, -1);
}

// "lHandX" begins with a hand bone's name and must still get the same matrix as "head", so
// comparing only the start of the name would fail here.
TEST_F(ActorEvents, AttachingChoosesTheOffsetColumnByTheWholeBoneName) {
    const struct {
        const char* bone;
        int matrix;
    } cases[] = {{"lHand", 1}, {"rHand", 14}, {"lHandX", -1}, {"head", -1}};
    for (const auto& c : cases) {
        RENDER_AttachToActor(0, 4, c.bone);
        EXPECT_EQ(RENDER_GetPlayerSlot(0)->offset, RENDER_GetAttachMatrix(c.matrix)) << c.bone;
    }
    // The name is not found, so the slot's bone becomes negative.
    RENDER_AttachToActor(0, 4, "no_such_bone"); // kept attached to no bone
    EXPECT_LT(RENDER_GetPlayerSlot(0)->bone, 0);
}

TEST_F(ActorEvents, DetachingAllFreesEverySlotAndEveryHeldSlot) {
    Send(3, 18, 4);
    Send(3, 19, 5);
    Send(9, 19, 7);
    RENDER_DetachSlot(-1);
    for (int i = 0; i < RENDER_PLAYER_SLOTS; ++i)
        EXPECT_EQ(RENDER_GetPlayerSlot(i)->actor, -1) << i;
    // An empty hand is -1 and a held slot is 0 or more, so the sum is -2 only when both hands are
    // empty.
    for (int h : {3, 9})
        EXPECT_EQ(Actor(h)->held[0] + Actor(h)->held[1], -2) << h;
    EXPECT_EQ(RENDER_DetachSlot(4), 4); // a free slot: nothing, the slot back
}

// The two messages scale their values differently: type 5 with 100 gives (3000 + 15000) / 1500 =
// 12, and message 15 with 1000 gives 45000 / 1500 = 30.
TEST_F(ActorEvents, LampNoticesFollowTheEffectsSwitchAndTheActorKind) {
    Send(2, 5, 100); // (100 x 30 + 15000) / 1500
    EXPECT_EQ(log.lamps.back(), (std::vector<int>{2, 1, 12}));
    EVSend(2, nullptr, 15, 88, 1000); // (1000 + 500) x 30 / 1500
    EXPECT_EQ(log.lamps.back(), (std::vector<int>{2, 1, 30}));
    Actor(2)->kindWord = 1; // the kind the lamp notices skip, unless 0xdeadbeef
    log.lamps.clear();
    EVSend(2, nullptr, 15, 84, 0);
    EXPECT_TRUE(log.lamps.empty());
    EVSend(2, nullptr, 15, std::int32_t(0xdeadbeef), 0);
    EXPECT_EQ(log.lamps.size(), 1u);
    // With the effects off, neither route adds a notice, not even the 0xdeadbeef one that got
    // through just before. The switch is global, so it is turned on again at the end for the tests
    // that follow.
    RENDER_SetEffectsEnabled(0);
    Send(2, 6, 0);
    EVSend(2, nullptr, 15, std::int32_t(0xdeadbeef), 0);
    EXPECT_EQ(log.lamps.size(), 1u);
    RENDER_SetEffectsEnabled(1);
}

// The bytes are Latin-1: \xF6 folds to O, \xC9 to E and \xFF to Y, while the \xD6 in the second
// name stays as it is.
TEST(RenderActorNames, AccentsFoldAndLowerCaseRises) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Br\xF6nk", "BRONK"}, {"BR\xD6NK", "BR\xD6NK"}, {"\xC9lise \xFF", "ELISE Y"}};
    for (const auto& c : cases) {
        CRenderActor a;
        CRenderActorDesc d;
        std::snprintf(d.name, sizeof d.name, "%s", c.in);
        a.Setup(d);
        EXPECT_STREQ(a.name, c.out) << c.in;
    }
}

} // namespace
