// The render-model load over the generated scene and arena archives: the
// render tree it builds, the trophy it picks, the marker slot it borrows,
// and a failed allocation that stops the match from starting.
#include "scene_fixture.h"

#include "cmn/render_zqgl/charrender.h"
#include "cmn/render_zqgl/crowdbulbs.h"
#include "cmn/render_zqgl/delayedprim.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/lightmanager.h"
#include "cmn/render_zqgl/props.h"
#include "cmn/render_zqgl/screenfx.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/memory/heap.h"

#include "lib/zqgl/tar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Follows the sibling chain from the group's first child, so the result keeps the list's own
// order, which the tests compare as render order. A null group gives an empty list.
std::vector<CRenderObj*> Children(const CRenderObjGroup* g) {
    std::vector<CRenderObj*> out;
    for (CRenderObj* c = g ? g->first : nullptr; c; c = c->next)
        out.push_back(c);
    return out;
}

// Compares addresses, not contents, and gives -1 for an object that is not in the list.
int IndexOf(const std::vector<CRenderObj*>& list, const CRenderObj* o) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == o)
            return int(i);
    return -1;
}

using SceneLoad = SceneFixture;

TEST_F(SceneLoad, TheManagersHangInTheRenderTreeInTheirOrder) {
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    HockeyRenderScene* scene = RENDER_GetScene();
    CHRScene* root = RENDER_GetRootScene();
    ASSERT_NE(scene->lights, nullptr);
    ASSERT_NE(scene->characters, nullptr);

    // The light manager before the characters, so they see this frame's lights.
    EXPECT_EQ(
        Children(root->GetGroup(CHRScene::kInitial)),
        (std::vector<CRenderObj*>{scene->lights, scene->characters, scene->effects, &scene->hook}));
    // The root's direct children include the groups themselves, so a manager's place can be
    // checked against the group it must precede or follow. If the ice group were absent, iceAbove
    // - 1 would be -2, which IndexOf cannot return, and the indicator check would fail.
    const std::vector<CRenderObj*> top = Children(root);
    const int iceAbove = IndexOf(top, root->GetGroup(CHRScene::kIceAbove));
    const int glass = IndexOf(top, root->GetGroup(CHRScene::kGlass));
    EXPECT_EQ(IndexOf(top, scene->indicators), iceAbove - 1);
    EXPECT_EQ(IndexOf(top, scene->crowdBulbs), glass + 1);
    EXPECT_EQ(top.back(), DepthOfFieldRenderObj::Get()) << "depth of field renders last";
    EXPECT_EQ(Children(root->GetGroup(CHRScene::kIceAbove)).back(), scene->lightEffects);
    EXPECT_NE(IndexOf(Children(root->GetGroup(CHRScene::kOffPlay)), scene->props), -1);
    // After the arena's: the lamp lights and the flares, then the delayed
    // primitives and the tint.
    const std::vector<CRenderObj*> all = Children(root->GetGroup(CHRScene::kTransparent));
    // The range below steps back seven from the end, which is valid only with at least seven
    // children: four lamps, the flares, the delayed primitives and the tint.
    ASSERT_GE(all.size(), 7u);
    const std::vector<CRenderObj*> transparent(all.end() - 7, all.end());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(transparent[std::size_t(i)], scene->lights->lamps[i]);
    EXPECT_EQ(transparent[4], scene->lights->flares);
    EXPECT_EQ(transparent[5], CHRDelayedPrim::Get());
    EXPECT_EQ(transparent[6], scene->tint);

    // What the load hands on.
    ASSERT_NE(scene->textureFiles[0], nullptr);
    // Checked for null first, because the comparison below would also pass if the tint had no
    // texture and the lookup found none.
    EXPECT_NE(scene->tint->texture, nullptr);
    EXPECT_EQ(scene->tint->texture, scene->textureFiles[0]->FindTexture("TINT"));
    EXPECT_EQ(CHRIndicators::Get().textures, scene->textureFiles[0]);
    EXPECT_NE(scene->indicatorFont, nullptr);
    EXPECT_EQ(RENDER_GetIndicatorFont(), scene->indicatorFont);
    EXPECT_EQ(scene->characters->actorTextures[0], scene->textureFiles[1]);
    EXPECT_EQ(scene->characters->actorTextures[2], nullptr) << "the referee keeps his own";
    // Props draw their table's model slots; the table's empty rows and
    // missing models make no model object.
    for (int prop : {1, 6, 12, 15, 16, 3, 17, 0})
        EXPECT_EQ(scene->props->props[prop]->model ? scene->props->props[prop]->model->fastModel
                                                   : nullptr,
                  CHRPropManager::kTable[prop] >= 0 ? scene->models[CHRPropManager::kTable[prop]]
                                                    : nullptr)
            << prop;
    // The loop above accepts null on both sides, so this makes sure that at least one prop really
    // has a model.
    EXPECT_NE(scene->props->props[12]->model, nullptr);
    EXPECT_EQ(scene->props->count, CHRPropManager::kProps);
    // The indicators take their nine textures and the indicator font.
    EXPECT_EQ(CHRIndicators::Get().font, scene->indicatorFont);
    EXPECT_EQ(CHRIndicators::Get().texture[CHRIndicators::kArrow],
              scene->textureFiles[0]->FindTexture("arrw"));
    EXPECT_EQ(CHRIndicators::Get().texture[CHRIndicators::kPass]->GetTAR()->clampU, 1u);
    for (int slot : {0, 2, 3, 4, 5, 7, 8, 9})
        EXPECT_EQ(scene->models[slot], nullptr) << slot;
    EXPECT_STREQ(scene->models[15]->GetName(), "rep_ind");
    EXPECT_EQ(CHRInterface::Get()->actorList, RENDER_GetActorList());
    EXPECT_EQ(CHRInterface::Get()->selectedA, -1);
    // Cone light 5 from sweep row 5: blue, green, red, alpha bytes.
    const HRConeLight& cone = CHRLightEffectsGroup::Get()->cone[5];
    EXPECT_FLOAT_EQ(cone.position.x, 1600);
    // 0.811 * 255 is 206.8, so the expected byte shows the fraction being dropped rather than
    // rounded up to 207.
    EXPECT_EQ(cone.colour[0], 206); // blue 0.811
    EXPECT_EQ(cone.colour[2], 0);   // red 0
    EXPECT_EQ(Printed().find("WAS LOADED AND NEVER USED"), std::string::npos) << Printed();
}

// Codes 0 to 2, 6 and 9 all give the VCUP trophy, while 3, 4 and 5 each have their own. The file
// is recognised by a texture it contains, and the model by its name. Code 5 needs both columns,
// since its texture is "DEL0" but its model is "DELL".
TEST_F(SceneLoad, TheCompetitionCodePicksTheTrophyFileAndModel) {
    const struct {
        int code;
        const char* file;
        const char* model;
    } cases[] = {{0, "VCUP", "VCUP"}, {1, "VCUP", "VCUP"}, {2, "VCUP", "VCUP"},
                 {3, "ELIT", "ELIT"}, {4, "SMLG", "SMLG"}, {5, "DEL0", "DELL"},
                 {6, "VCUP", "VCUP"}, {9, "VCUP", "VCUP"}};
    for (const auto& c : cases) {
        // Set before the load, which makes the choice. FinishMatch puts the code back to 0 for the
        // tests that follow.
        RENDER_SetCompetitionCode(c.code);
        StartUp();
        ASSERT_TRUE(RMLoad(prefs)) << c.code << Printed();
        const HockeyRenderScene* scene = RENDER_GetScene();
        ASSERT_NE(scene->textureFiles[2], nullptr) << c.code;
        EXPECT_NE(scene->textureFiles[2]->FindTexture(c.file), nullptr) << c.code;
        ASSERT_NE(scene->models[1], nullptr) << c.code;
        EXPECT_STREQ(scene->models[1]->GetName(), c.model) << c.code;
        // Each case ends its own scene so that the next StartUp begins afresh. After the last case
        // TearDown calls this again, so a repeated shutdown has to be harmless.
        RENDER_Shutdown();
    }
}

TEST_F(SceneLoad, TheMarkerSlotHoldsTheReplayIndicatorUntilTheTeardown) {
    // Only the address of this object matters. With the slot already occupied, the test can tell a
    // teardown that restores the earlier model from one that merely clears the slot.
    CRenderObjFastModel previous(nullptr);
    CRender::SetModelSlot(10, &previous);
    // Measured after the stand-alone model is in place and before StartUp, so the comparison at
    // the end covers the start-up steps as well as the load.
    const std::int32_t heapFree = HEAP_totalfree(0);
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    EXPECT_EQ(CRender::GetModelSlot(10), RENDER_GetScene()->replayIndicator);
    RENDER_Shutdown();
    EXPECT_EQ(CRender::GetModelSlot(10), &previous);
    EXPECT_EQ(HEAP_totalfree(0), heapFree) << "the teardown gives all back";
    // The slot outlives this test but the local model does not, so the pointer must be taken out
    // before the function returns.
    CRender::SetModelSlot(10, nullptr);
}

// The layer's allocator, failing the blocks of one tag.
class FailingAllocator final : public IRenderAllocator {
public:
    // The inner allocator is borrowed and must outlive this wrapper.
    explicit FailingAllocator(IRenderAllocator* inner) : inner_(inner) {}
    // With failTag null every request passes through. Otherwise each request whose tag has the
    // same text gets null, not just the first, and untagged requests still go to the inner
    // allocator.
    void* Alloc(const char* tag, std::size_t size, std::int32_t pool) noexcept override {
        return failTag && tag && std::strcmp(tag, failTag) == 0 ? nullptr
                                                                : inner_->Alloc(tag, size, pool);
    }
    // Each block handed out here came from the inner allocator, so it goes straight back there,
    // whatever failTag holds by then.
    void Free(void* block) override { inner_->Free(block); }
    void Print(const char* text) override { inner_->Print(text); }
    void Assert(const char* text, bool ok) override { inner_->Assert(text, ok); }
    std::uint32_t GetPoolFlags() override { return inner_->GetPoolFlags(); }
    std::int64_t GetTotalBytes() override { return inner_->GetTotalBytes(); }
    std::int32_t GetBlockCount() override { return inner_->GetBlockCount(); }
    std::int32_t PushPool(std::uint32_t pool) override { return inner_->PushPool(pool); }
    void PopPool() override { inner_->PopPool(); }
    std::uint32_t GetCurrentPool() override { return inner_->GetCurrentPool(); }
    const char* failTag = nullptr;

private:
    IRenderAllocator* inner_;
};

// Each tag makes a different allocation fail, so the load stops at different points. Every time it
// must return false, log the tag, and leave a state from which RENDER_Shutdown recovers all the
// heap.
TEST_F(SceneLoad, AnObjectThatCannotBeMadeFailsTheLoadNamingItAndTheTeardownStillCleansUp) {
    FailingAllocator failing(CRender::GetAllocator());
    RENDER_InstallAllocator(&failing);
    for (const char* tag : {"CharacterRenderSystem", "CRenderFastModel", "CHRLightManager",
                            "CRenderObjOmniLight", "HRTint", "DepthOfFieldRenderObj"}) {
        const std::int32_t heapFree = HEAP_totalfree(0);
        StartUp();
        // Armed only after StartUp, so the failure falls inside RMLoad and not in the steps before
        // it.
        failing.failTag = tag;
        // Starts as true so that the check below passes only if RMLoad itself reported failure.
        bool loaded = true;
        const std::string log = Logged([&] { loaded = RMLoad(prefs); });
        // Disarmed before the shutdown and the next round's StartUp, which must be able to
        // allocate under this tag.
        failing.failTag = nullptr;
        EXPECT_FALSE(loaded) << tag;
        EXPECT_NE(log.find(std::string("unable to create ") + tag), std::string::npos)
            << tag << ": " << log;
        RENDER_Shutdown();
        EXPECT_EQ(HEAP_totalfree(0), heapFree) << tag;
        // The slot was empty before the load, so it must be empty again, whether or not the load
        // got as far as borrowing it.
        EXPECT_EQ(CRender::GetModelSlot(10), nullptr) << tag;
    }
    // Takes the wrapper out before it goes out of scope, because TearDown still runs
    // RENDER_Shutdown after this function returns.
    RENDER_InstallAllocator(nullptr);
}

} // namespace
