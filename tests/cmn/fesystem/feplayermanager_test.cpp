// The player-creation preview on the null graphics system, over the files
// the content's writers make, loading through the program's asynchronous
// loader: what the page's setters start, what a finished load leaves on the
// figure, and the actors' animation.
#include "cmn/fesystem/feplayermanager.h"

#include "../../lib/cmn/render_zqgl/render_layer_fixture.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "preview_content.h"
#include "rmwrite/rmset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PreviewTest : public RenderLayerTest {
protected:
    std::int32_t HeapSize() const override { return 96 << 20; }
    void SetUp() override {
        RenderLayerTest::SetUp();
        OpenWith(rmwrite::BuildRenderMethodSet().Write());
        CRender::CreateFastModelPool();
        previewtest::WriteContent([&](const std::string& name, const std::vector<std::uint8_t>& b) {
            WriteFile(name, b);
        });
        ASSERT_TRUE(FILELOC_init());
        loads.Start(dir.path() + "/");
    }
    void TearDown() override {
        loads.Stop();
        FEACTOR_SetBankSharing(false);
        FILELOC_shutdown();
        RenderLayerTest::TearDown();
    }
    previewtest::Loads loads;
};

TEST_F(PreviewTest, ATeamSetTwiceLoadsOnceAndAnArchiveWithoutItsThreeMembersLeavesNoUniform) {
    FEPlayerManager* p = FEPlayerManager::Create(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FEPlayerManager::Get(), p);
    EXPECT_EQ(p->UniformLibrary(), nullptr) << "no team yet";
    p->SetTeam(1);
    p->SetTeam(1);
    EXPECT_EQ(p->LoadsStarted(), 1);
    EXPECT_TRUE(p->IsLoading());
    // The figure draws while its uniform loads.
    p->Update(0.1f);
    gfx->log.clear();
    p->Render();
    EXPECT_GT(CountPrefix("DrawIndexedPrimitive"), 4);
    ASSERT_TRUE(previewtest::Settle(p));
    ASSERT_NE(p->UniformLibrary(), nullptr);
    EXPECT_NE(p->UniformLibrary()->FindTexture("TORS"), nullptr);

    // Two members: the old uniform is released and none replaces it; the
    // figure still updates and draws.
    p->SetTeam(5);
    ASSERT_TRUE(previewtest::Settle(p));
    EXPECT_EQ(p->UniformLibrary(), nullptr);
    p->Update(0.1f);
    p->Render();
    // The next sound team dresses it again.
    p->SetTeam(2);
    ASSERT_TRUE(previewtest::Settle(p));
    ASSERT_NE(p->UniformLibrary(), nullptr);
    EXPECT_EQ(p->LoadsStarted(), 3);
    // A missing member ends its load without a hang; until a load
    // completes the figure keeps what it wears.
    CTextureLibrary* worn = p->UniformLibrary();
    p->SetTeam(7);
    ASSERT_TRUE(previewtest::Settle(p));
    EXPECT_EQ(p->UniformLibrary(), worn);
}

TEST_F(PreviewTest, PositionFourShowsTheGoalieAndTheVisorFlagChoosesTheVisorOfBoth) {
    FEPlayerManager* p = FEPlayerManager::Create(3);
    ASSERT_NE(p, nullptr);
    p->Update(0.1f);
    EXPECT_TRUE(p->IsSkaterShown());
    FEActor* skater = p->ShownActor();
    EXPECT_EQ(skater, p->Actor(false));
    ASSERT_NE(skater->parts[3], nullptr) << "the skater's visor";
    EXPECT_EQ(skater->drawn[6], skater->parts[3]);
    EXPECT_EQ(skater->drawn[2], skater->parts[0]) << "the body";
    EXPECT_EQ(skater->drawn[9], skater->parts[4]) << "the stick of the default hand";

    p->SetStickHand(0);
    p->SetVisor(0);
    p->Update(0.1f);
    EXPECT_EQ(skater->drawn[6], nullptr);
    EXPECT_EQ(skater->drawn[9], skater->parts[5]);

    p->SetPosition(4);
    p->Update(0.1f);
    EXPECT_FALSE(p->IsSkaterShown());
    FEActor* goalie = p->ShownActor();
    EXPECT_EQ(goalie, p->Actor(true));
    ASSERT_NE(goalie->parts[3], nullptr) << "the goalie's visor";
    EXPECT_EQ(goalie->drawn[6], nullptr) << "the visor flag stays clear";
    EXPECT_EQ(goalie->drawn[2], goalie->parts[0]);
    p->SetVisor(1);
    p->SetGoalieMaskStyle(1);
    p->Update(0.1f);
    EXPECT_EQ(goalie->drawn[6], goalie->parts[3]);
    EXPECT_EQ(goalie->drawn[5], goalie->parts[2]) << "the mask style's helmet";

    // Back to a skater: the hand and visor set meanwhile apply.
    p->SetPosition(1);
    p->Update(0.1f);
    EXPECT_EQ(p->ShownActor(), skater);
    EXPECT_EQ(skater->drawn[6], skater->parts[3]);
    EXPECT_EQ(skater->drawn[9], skater->parts[5]);
}

TEST_F(PreviewTest, TheFirstScriptedAnimationPlaysAndMovesOnTheActorsClock) {
    FEPlayerManager* p = FEPlayerManager::Create(1);
    ASSERT_NE(p, nullptr);
    FEActor* a = p->ShownActor();
    ASSERT_NE(a->body, nullptr);
    ASSERT_NE(a->bank, nullptr);
    // The script's first animation is the list's entry 1.
    EXPECT_EQ(p->Current(), 1);
    EXPECT_EQ(a->entry, 1);
    p->Update(0);
    EXPECT_TRUE(FEACTOR_IsPlaying(a));
    EXPECT_FLOAT_EQ(FEACTOR_GetLength(a), 100.0f);
    const float before = FEACTOR_GetFrame(a);
    p->Update(1.0f);
    EXPECT_NEAR(FEACTOR_GetFrame(a) - before, 30.0f, 1.0f) << "30 frames a second";
    // Past its end, another entry of the list plays.
    for (int i = 0; i < 5; ++i)
        p->Update(1.0f);
    EXPECT_NE(p->Current(), 1);
    EXPECT_GT(p->Current(), 0);
    EXPECT_TRUE(FEACTOR_IsPlaying(a));
}

TEST_F(PreviewTest, WithSharingOnTheActorsShareOneBankUntilTheLastGoes) {
    FEACTOR_SetBankSharing(true);
    FEPlayerManager* p = FEPlayerManager::Create(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FEACTOR_SharedBankUsers(), 2);
    EXPECT_EQ(p->Actor(false)->bank, p->Actor(true)->bank);
    FEACTOR_Release(p->Actor(false));
    EXPECT_EQ(FEACTOR_SharedBankUsers(), 1);
    EXPECT_NE(p->Actor(true)->bank, nullptr);
    FEPlayerManager::Destroy();
    EXPECT_EQ(FEACTOR_SharedBankUsers(), 0);
}

TEST_F(PreviewTest, PageValuesReachFileNamesOnlyAsNumbersAndTheNameIsCut) {
    FEPlayerManager* p = FEPlayerManager::Create(3);
    ASSERT_NE(p, nullptr);
    p->SetName("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(std::strlen(p->Name()), 20u);
    EXPECT_EQ(std::strncmp(p->Name(), "ABCDEFGHIJKLMNOPQRST", 20), 0);
    // Numbers outside what four digits hold start nothing.
    const int before = p->LoadsStarted();
    p->SetTeam(-3);
    p->SetTeam(100000);
    p->SetItem(4, -1);
    p->SetItem(12, 1);
    EXPECT_EQ(p->LoadsStarted(), before);
    // A face the archive lacks falls back to the default before its load.
    p->SetFace(4321);
    EXPECT_EQ(p->FaceNumber(), 5004);
    p->SetItem(4, 2); // a skate of the page's items
    EXPECT_EQ(p->LoadsStarted(), before + 2);
    EXPECT_TRUE(previewtest::Settle(p));
}

} // namespace
