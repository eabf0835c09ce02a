/*
 * Tests the actor list both as the shared one, which RENDER_PreInit makes and
 * RENDER_ReleaseActorList drops, and as a local object. Init makes the actors; Setup then numbers
 * them and resets their flags. The last test changes single actors after Init alone.
 */
#include "cmn/render_zqgl/actors/renderactor.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderActors, PreInitMakesSixtyFiveActorsThatAskForAnEffectSlot) {
    ASSERT_TRUE(RENDER_PreInit());
    CRenderActorList* list = RENDER_GetActorList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, RENDER_ACTORS);
    // Handles run from 0 to count - 1, so 64 is the last.
    EXPECT_NE(list->Get(64), nullptr);
    EXPECT_EQ(list->Get(65), nullptr);
    EXPECT_EQ(list->Get(-1), nullptr);
    EXPECT_EQ(list->Get(10)->effectSlotRequest, 1);
    EXPECT_FLOAT_EQ(list->Get(10)->fade, 0.0f);
    EXPECT_TRUE(RENDER_PreInit()); // a second run keeps the list
    EXPECT_EQ(RENDER_GetActorList(), list);
    RENDER_ReleaseActorList();
    EXPECT_EQ(RENDER_GetActorList(), nullptr);
}

TEST(RenderActors, SetupNumbersTheActorsAndSetsTheirFlags) {
    CRenderActorList list;
    ASSERT_TRUE(list.Init(RENDER_ACTORS, 0));
    // Stale bits go in first: Setup must replace them, giving 0xC0 and not 0xFF.
    list.Get(3)->drawFlags = 0x3F;
    list.Get(3)->flags = 3;
    list.Setup(RENDER_ACTORS, 900, 910, 1);
    for (int h : {0, 3, 64}) {
        const CRenderActor* a = list.Get(h);
        EXPECT_EQ(a->handle, h);
        EXPECT_EQ(a->list, &list);
        EXPECT_EQ(a->order, -1);
        EXPECT_EQ(a->drawFlags, 0xC0u) << h;
        EXPECT_EQ(a->flags, 0);
        EXPECT_EQ(a->secondWord & 2u, h != 0 ? 2u : 0u);
        EXPECT_FLOAT_EQ(a->fade, 1.0f);
    }
    EXPECT_EQ(list.prefs[0], 900);
    EXPECT_EQ(list.prefs[1], 910);
    EXPECT_EQ(list.doubleSize, 1);
    EXPECT_FLOAT_EQ(list.lodStep, 0.1f);
}

TEST(RenderActors, DrawPairsAndSizeA) {
    CRenderActorList list;
    ASSERT_TRUE(list.Init(4, 0));
    CRenderActor* a = list.Get(2);
    a->drawFlags = 0xC0;
    // Index 0 owns the lowest two bits: 5 (binary 101) is cut to 01, so its third bit can't spill
    // into index 1's pair.
    a->SetDrawFlags(0, 5);
    EXPECT_EQ(a->drawFlags, 0xC1u);
    a->SetDrawFlags(1, 1);
    EXPECT_EQ(a->drawFlags, 0xC5u);
    a->SetDrawFlags(0, 0);
    EXPECT_EQ(a->drawFlags, 0xC4u);
    a->SetSizeA(1.25f);
    EXPECT_FLOAT_EQ(a->sizeA, 1.25f);
    // A refused count also leaves none of the four earlier actors reachable.
    EXPECT_FALSE(list.Init(0, 0));
    EXPECT_EQ(list.Get(0), nullptr);
}

} // namespace
