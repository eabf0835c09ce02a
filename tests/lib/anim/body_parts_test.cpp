/*
 * Exercises the face and the two hands that hang on the player figures, from their skeleton files
 * to the animations they play. The fixture writes small skeleton files into a temporary directory
 * and points the file layer at it. The playing tests then build up in one order: player figures,
 * body part skeletons, body parts, and banks with their name lists. Animations are started by
 * direct calls or by events sent on message channels, and the checks read the active control of a
 * figure's request. Much of this state is global, so it is released before the next test.
 */
#include "anim_fixture.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class BodyParts : public AnimRuntime {
protected:
    void SetUp() override {
        AnimRuntime::SetUp();
        CSkeleton::InitMaxBones(50);
        const auto bytes = animwrite::WriteSkeleton(TestSkeleton(6, "face"));
        std::filesystem::create_directories(dir / "gamedata");
        for (const char* name : {"gamedata/faceskel.o", "gamedata/lhandsk.o"})
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Plain text in place of the right hand's skeleton lets a test see a file that exists but
        // is refused.
        std::ofstream(dir / "gamedata/rhandsk.o", std::ios::binary) << "not an object";
        FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
    }
    void TearDown() override {
        // The body part skeletons are global and would outlive the test, so they go first, while
        // the skeleton buffers and the file layer are still up.
        BODYPART_ReleaseSkeletons();
        CSkeleton::ReleaseBuffers();
        FILELOC_shutdown();
        AnimRuntime::TearDown();
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(BodyParts, EachSkeletonLoadsOrIsReportedAbsent) {
    // One refused file makes the result false, yet the other two skeletons stay loaded.
    EXPECT_FALSE(InitBodyPartSkeletons("gamedata/faceskel.o", "gamedata/lhandsk.o",
                                       "gamedata/rhandsk.o", false));
    ASSERT_NE(BODYPART_GetFaceSkeleton(), nullptr);
    EXPECT_EQ(BODYPART_GetFaceSkeleton()->GetBoneCount(), 6);
    EXPECT_NE(BODYPART_GetLeftHandSkeleton(), nullptr);
    EXPECT_EQ(BODYPART_GetRightHandSkeleton(), nullptr); // refused
    // A null path asks for nothing and is no failure: the result is true with only the left hand
    // loaded.
    EXPECT_TRUE(InitBodyPartSkeletons(nullptr, "gamedata/lhandsk.o", nullptr, false));
    EXPECT_EQ(BODYPART_GetFaceSkeleton(), nullptr); // released first
    EXPECT_FALSE(InitBodyPartSkeletons("gamedata/none.o", nullptr, nullptr, false));
    BODYPART_ReleaseSkeletons();
    EXPECT_EQ(BODYPART_GetLeftHandSkeleton(), nullptr);
}

TEST_F(BodyParts, PartsRideOnTheFiguresAndExpressionsAndGripsPlay) {
    ZQGLAnim::Init(256 * 1024, 0);
    CSkeleton players;
    ASSERT_TRUE(players.Load(Image(animwrite::WriteSkeleton(animwrite::PlayerSkeleton())), -1));
    // The figures must exist before InitBodyAnimParts, because each attachment points into a
    // figure's matrices.
    ASSERT_TRUE(PLAYERANIM_CreateParts(&players, 4));
    // The left hand's file serves both hands here, since the right hand's own file is refused.
    ASSERT_TRUE(InitBodyPartSkeletons("gamedata/faceskel.o", "gamedata/lhandsk.o",
                                      "gamedata/lhandsk.o", false));
    CTimeSource clock;
    clock.SetRate(9900, 330);
    InitBodyAnimParts(4, &clock, &clock);

    auto* face = static_cast<CAttachedAnimPart*>(BODYPART_GetParts(0)->GetItem(3));
    CAnimPart* figure = PLAYERANIM_GetParts()->GetItem(3);
    EXPECT_EQ(face->GetAttachment(), &face->attachment);
    EXPECT_EQ(face->attachment.parent, figure);
    // The attachment holds a pointer to the figure's matrix, not a copy, so the figures have to
    // outlive the parts riding on them.
    EXPECT_EQ(face->attachment.matrix, &figure->GetGlobalMatrices()[players.FindBone("head")]);
    EXPECT_EQ(face->attachment.boneCount, 3);
    auto* right = static_cast<CAttachedAnimPart*>(BODYPART_GetParts(2)->GetItem(1));
    EXPECT_EQ(right->attachment.matrix,
              &PLAYERANIM_GetParts()->GetItem(1)->GetGlobalMatrices()[players.FindBone("rHand")]);

    // A 6-bone stride for the face and hand tables.
    std::vector<std::vector<std::uint32_t>> codes(6, std::vector<std::uint32_t>{});
    // Of the six code lists only the second is filled, and each of the five frames supplies three
    // floats for it.
    codes[1] = {2};
    std::vector<std::vector<float>> values;
    for (int f = 0; f < 5; ++f)
        values.push_back({float(f), 0, 0});
    animwrite::BankSpec bank;
    bank.records = {animwrite::SignatureRecord(codes, values)};
    bank.animations = {{"smile", 0}};
    // Names sit in 24-byte entries. The face list leaves entry 0 empty and puts "smile" in entry
    // 1; the hand list has the single entry 0.
    std::vector<char> faceNames(24 * 2, 0), handNames(24, 0);
    std::memcpy(faceNames.data() + 24, "smile", 5);
    std::memcpy(handNames.data(), "smile", 5);
    ASSERT_TRUE(LoadFacialExprBanksFrom(Image(animwrite::WriteBank(bank)), -1, faceNames.data(),
                                        std::uint32_t(faceNames.size())));
    ASSERT_TRUE(LoadHandAnimBanksFrom(Image(animwrite::WriteBank(bank)), -1, handNames.data(),
                                      std::uint32_t(handNames.size())));

    EXPECT_EQ(FACEEXPR_Play(2, 0), nullptr); // an empty entry plays nothing
    EXPECT_EQ(BODYPART_GetFaceRequest(2)->active, nullptr);
    EXPECT_NE(FACEEXPR_Play(2, 1), nullptr);
    CAnimCtrl* played = BODYPART_GetFaceRequest(2)->active;
    ASSERT_NE(played, nullptr);
    EXPECT_NE(played->instance, nullptr);
    // The tag carries the figure's number.
    EXPECT_EQ(played->tag, 2u);
    EXPECT_NE(played->flags & ANIM_LOOPING, 0u);
    // Index 9 lies past the two entries of the face list.
    EXPECT_EQ(FACEEXPR_Play(2, 9), nullptr);
    // Figure 1 gets entry 0 on the left hand and entry 5 on the right. The hand list has one
    // entry, so only the left hand plays.
    HANDANIM_SetGrips(1, 0, 5);
    EXPECT_NE(BODYPART_GetHandRequest(1, 0)->active, nullptr);
    EXPECT_EQ(BODYPART_GetHandRequest(1, 1)->active, nullptr);
    EXPECT_EQ(BODYPART_GetHandRequest(1, 2), nullptr);

    BODYPART_ReleaseAnimParts();
    EXPECT_EQ(BODYPART_GetFaceRequest(2), nullptr);
    ReleaseFacialExprBanks();
    ReleaseHandAnimBanks();
    PLAYERANIM_ReleaseParts();
    players.Unload();
}

namespace {

// Takes the place of the scripts archive: it notes each request as "bundle/index" and gives the
// same entry whatever is asked.
struct OneBundle final : IFaceAnimBundles {
    const void* const* FaceAnimation(const char* bundle, int index) override {
        asked.push_back(std::string(bundle) + "/" + std::to_string(index));
        return entry;
    }
    const void* const* entry = nullptr;
    std::vector<std::string> asked;
};

} // namespace

// The face and hand listeners hear their channels: a grip or an expression
// plays on the sender figure's hand or face, values that map to nothing play
// nothing, and face animations need the scripts archive's bundles.
TEST_F(BodyParts, ListenersPlayWhatTheirChannelsSay) {
    ZQGLAnim::Init(256 * 1024, 0);
    // The channels are set up before the parts whose listeners hear them.
    EVInit();
    CSkeleton players;
    ASSERT_TRUE(players.Load(Image(animwrite::WriteSkeleton(animwrite::PlayerSkeleton())), -1));
    ASSERT_TRUE(PLAYERANIM_CreateParts(&players, 4));
    ASSERT_TRUE(InitBodyPartSkeletons("gamedata/faceskel.o", "gamedata/lhandsk.o",
                                      "gamedata/lhandsk.o", false));
    CTimeSource clock;
    clock.SetRate(9900, 330);
    InitBodyAnimParts(4, &clock, &clock);
    std::vector<std::vector<std::uint32_t>> codes(6, std::vector<std::uint32_t>{});
    codes[1] = {2};
    animwrite::BankSpec bank;
    bank.records = {
        animwrite::SignatureRecord(codes, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}})};
    bank.animations = {{"grip", 0}};
    // Face entry 4 (value 0) and hand entries 5 and 23 (the held grip 39) and 8
    // (left value 0) hold the animation.
    std::vector<char> faceNames(24 * 13, 0), handNames(24 * 37, 0);
    // Thirteen entries cover the expression indexes 0 to 12; entry 4 starts at byte 96.
    std::memcpy(faceNames.data() + 24 * 4, "grip", 4);
    for (int entry : {5, 8, 23})
        std::memcpy(handNames.data() + 24 * entry, "grip", 4);
    ASSERT_TRUE(LoadFacialExprBanksFrom(Image(animwrite::WriteBank(bank)), -1, faceNames.data(),
                                        std::uint32_t(faceNames.size())));
    ASSERT_TRUE(LoadHandAnimBanksFrom(Image(animwrite::WriteBank(bank)), -1, handNames.data(),
                                      std::uint32_t(handNames.size())));
    // These read what a figure's request is playing; null means nothing was started.
    auto left = [](int f) { return BODYPART_GetHandRequest(f, 0)->active; };
    auto right = [](int f) { return BODYPART_GetHandRequest(f, 1)->active; };
    auto face = [](int f) { return BODYPART_GetFaceRequest(f)->active; };

    // The sender is figure 1, the channel is 1, and the pair 16, 7 maps to left entry 5.
    EVSend(1, nullptr, 1, 16, 7); // held grip whatever the low value
    ASSERT_NE(left(1), nullptr);
    EXPECT_EQ(left(1)->tag, 1u);
    EXPECT_EQ(right(1), nullptr);
    // High value 19 belongs to the right hand, but low value 4 maps to entry 0, whose name is
    // empty.
    EVSend(2, nullptr, 1, 19, 4); // value 4 is no grip
    EVSend(2, nullptr, 1, 17, 0); // not a hand pair
    EXPECT_EQ(left(2), nullptr);
    EXPECT_EQ(right(2), nullptr);
    EVSend(2, nullptr, 1, 15, 0);
    EXPECT_NE(right(2), nullptr);
    EVSend(0, nullptr, 1, 18, 0);
    EXPECT_NE(left(0), nullptr);

    // Value 96 maps to the empty entry 0, while value 0 below maps to entry 4, which holds the
    // animation.
    EVSend(3, nullptr, 4, 0, 96);
    EXPECT_EQ(face(3), nullptr);
    EVSend(3, nullptr, 4, 0, 0);
    ASSERT_NE(face(3), nullptr);
    EXPECT_NE(face(3)->flags & ANIM_LOOPING, 0u);
    // Only figures 0 to 3 exist, so sender 70 has no request to play on; the events just have to
    // pass without harm.
    EVSend(70, nullptr, 4, 0, 0); // not a figure
    EVSend(70, nullptr, 1, 16, 0);

    EVSend(0, nullptr, 3, 5, 1234); // no scripts archive yet
    EXPECT_EQ(face(0), nullptr);
    OneBundle bundles;
    // The bundle answers with an entry of the bound face table, so the face banks must stay loaded
    // while it is in use.
    bundles.entry = FACEEXPR_GetAnim(4);
    BODYPART_SetFaceAnimBundles(&bundles);
    // Value 55 maps to 0, and the bundles are not even asked: the list checked below holds a
    // single request.
    EVSend(0, nullptr, 3, 55, 1234); // outside the face-animation map
    EXPECT_EQ(face(0), nullptr);
    EVSend(0, nullptr, 3, 5, 1234);
    ASSERT_NE(face(0), nullptr);
    EXPECT_EQ(face(0)->flags & ANIM_LOOPING, 0u); // speech plays once
    // The low value 1234 is padded to eight digits as the bundle name, and the high value 5 is the
    // index in it.
    EXPECT_EQ(bundles.asked, (std::vector<std::string>{"00001234/5"}));
    // The bundles object is local to this test, so the global pointer to it is cleared before it
    // goes.
    BODYPART_SetFaceAnimBundles(nullptr);

    BODYPART_ReleaseAnimParts();
    EVSend(1, nullptr, 1, 16, 7); // the listeners went with the parts
    EVShutdown();
    ReleaseFacialExprBanks();
    ReleaseHandAnimBanks();
    PLAYERANIM_ReleaseParts();
    players.Unload();
}
