/*
 * Checks the draw order of a scene made of eight fixed groups under one root. Objects go either
 * into a group or directly under the root, beside a named group or at its ends, and rendering
 * walks the result from front to back. Small probe objects write their names to a shared string as
 * they draw, so a test compares one line of text with the order it expects.
 */
#include "cmn/render_zqgl/hrscene.h"
#include "lib/platform/memory/mem.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared by all probes and cleared in SetUp, so each test starts with an empty log.
std::string s_drawn;

// Draws its name into the log.
class Probe : public CRenderObj {
public:
    explicit Probe(const char* name) : name_(name) {}
    void Render() override { s_drawn += name_ + " "; }

private:
    std::string name_;
};

class SceneGroups : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0);
        s_drawn.clear();
    }
};

TEST_F(SceneGroups, TheEightGroupsRenderInOrder) {
    Probe probes[8] = {Probe("0"), Probe("1"), Probe("2"), Probe("3"),
                       Probe("4"), Probe("5"), Probe("6"), Probe("7")};
    CHRScene scene;
    // Filled from the last group to the first, so the order drawn can only come from the groups,
    // not from the order of the calls.
    for (int i = 7; i >= 0; --i)
        ASSERT_TRUE(scene.AppendTo(i, &probes[i]));
    scene.Render();
    EXPECT_EQ(s_drawn, "0 1 2 3 4 5 6 7 ");
    EXPECT_EQ(scene.FindGroup("Glass Group"), scene.GetGroup(CHRScene::kGlass));
    EXPECT_EQ(scene.GetGroup(8), nullptr);
}

TEST_F(SceneGroups, EachPlacementPutsTheObjectWhereItBelongs) {
    // The objects outlive the scene, as their owners do.
    Probe ice("ice"), bulbs("bulbs"), indicators("indicators"), depth("depth"), first("first"),
        early("early"), late("late"), light("light"), characters("characters");
    CHRScene scene;
    scene.AppendTo(CHRScene::kInitial, &light);
    scene.AppendTo(CHRScene::kInitial, &characters);
    scene.AppendTo(CHRScene::kIceAbove, &ice);
    ASSERT_TRUE(scene.InsertAfter("Glass Group", &bulbs));
    ASSERT_TRUE(scene.InsertBefore("Ice Above Group", &indicators));
    ASSERT_TRUE(scene.InsertAfter("Transparent Group", &depth));
    ASSERT_TRUE(scene.PrependToRoot(&first));
    // Absent groups: before one prepends, after one appends to the root.
    ASSERT_TRUE(scene.InsertBefore("No Group", &early));
    ASSERT_TRUE(scene.InsertAfter("No Group", &late));
    EXPECT_FALSE(scene.InsertAfter("Glass Group", &bulbs)); // already placed
    scene.Render();
    EXPECT_EQ(s_drawn, "early first light characters indicators ice bulbs depth late ");
    // Six objects hang directly under the root beside the eight groups. The ice, the light and the
    // characters sit inside groups and do not count, nor does the refused second insertion of the
    // bulbs.
    EXPECT_EQ(scene.childCount, 8 + 6);
}

} // namespace
