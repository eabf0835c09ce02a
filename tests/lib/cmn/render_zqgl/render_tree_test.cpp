/*
 * Checks how a tree of render objects is updated, drawn and visited. Updating the outermost group
 * walks its children in append order, and a shared level setting decides whether drawing follows
 * the whole update or happens child by child. Recorder leaves write each step to one shared log,
 * so a test compares the complete sequence. The level and the depth counter are static, so the
 * fixture resets them around each test.
 */
#include "lib/cmn/render_zqgl/render_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;

// Logs its updates and renders, and what its callbacks saw.
class Recorder : public CRenderObj {
public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    // Logs only, without calling the base class, so a leaf adds exactly one entry per update or
    // draw.
    void Render() override { gLog.push_back("R " + name_); }
    void Update() override { gLog.push_back("U " + name_); }

private:
    std::string name_;
};

class RenderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        CRenderObjGroup::ResetUpdateCounters();
    }
    // Repeated after the test because the level it sets would otherwise carry over into later
    // tests in the same process.
    void TearDown() override { CRenderObjGroup::ResetUpdateCounters(); }
};

TEST_F(RenderTreeTest, ChildrenRenderInAppendOrderAndInvisibleOnesOnlyUpdate) {
    CRenderScene scene("a scene name that is longer than thirty-two characters");
    // Names are cut to 32 characters; the text up to "than" is exactly that long.
    EXPECT_EQ(std::string(scene.GetName()), "a scene name that is longer than");
    Recorder a("a"), b("b"), c("c");
    ASSERT_TRUE(scene.Append(&a));
    ASSERT_TRUE(scene.Append(&b));
    ASSERT_TRUE(scene.Append(&c));
    EXPECT_FALSE(scene.Append(&b)) << "a linked child is refused";
    EXPECT_FALSE(scene.Append(&scene));
    b.visible = false;
    // Installed although b is invisible: the missing "pre b" in the expected log shows that
    // callbacks are skipped along with the drawing.
    b.preRender = [](CRenderObj*) { gLog.push_back("pre b"); };
    c.preRender = [](CRenderObj*) { gLog.push_back("pre c"); };
    c.postRender = [](CRenderObj*) { gLog.push_back("post c"); };

    scene.Update();
    EXPECT_EQ(gLog,
              (std::vector<std::string>{"U a", "U b", "U c", "R a", "pre c", "R c", "post c"}));
    EXPECT_EQ(scene.childCount, 3);

    // Removing the middle child keeps the chain; an invisible group renders nothing.
    ASSERT_TRUE(scene.Remove(&b));
    EXPECT_FALSE(scene.Remove(&b));
    // Both directions are checked, since a wrong previous link would not show up in a forward
    // walk.
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.previous, &a);
    gLog.clear();
    scene.visible = false;
    scene.Update();
    EXPECT_EQ(gLog, (std::vector<std::string>{"U a", "U c"}));
}

TEST_F(RenderTreeTest, RenderInUpdateLevelDecidesWhenChildrenDraw) {
    struct Case {
        int level;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Level 0: the whole tree once, after the outermost update.
        {0, {"U a", "U x", "U b", "R a", "R x", "R b"}},
        // Level 1: the root's children as each updates (the inner group
        // draws its own children then).
        {1, {"U a", "R a", "U x", "R x", "U b", "R b"}},
        // Level 2: only the inner group's children, as they update.
        {2, {"U a", "U x", "R x", "U b"}},
    };
    for (const Case& c : cases) {
        CRenderScene root("root");
        CRenderObjGroup inner;
        Recorder a("a"), x("x"), b("b");
        root.Append(&a);
        root.Append(&inner);
        inner.Append(&x);
        root.Append(&b);
        gLog.clear();
        // Updating root runs at depth 1 and inner at depth 2. A group draws its children as they
        // update when its depth equals the level, so at level 2 neither a nor b is drawn.
        CRenderObjGroup::sRenderInUpdateLevel = c.level;
        root.Update();
        EXPECT_EQ(gLog, c.expected) << "level " << c.level;
        // The depth must return to 0, or the next root update would count from the wrong level.
        EXPECT_EQ(CRenderObjGroup::sUpdateDepth, 0);
    }
}

TEST_F(RenderTreeTest, VisitorsReachModelsThroughGroups) {
    struct Counter : CRenderObjVisitor {
        int seen = 0;
        void Visit(CRenderObj*) override { ++seen; }
    };
    struct Model : CRenderObj {
        void Accept(CRenderObjVisitor* v) override { v->Visit(this); }
    };
    CRenderScene root;
    CRenderObjGroup inner;
    Model m1, m2;
    Recorder other("o");
    root.Append(&m1);
    root.Append(&inner);
    inner.Append(&m2);
    root.Append(&other);
    Counter counter;
    root.Accept(&counter);
    // m2 is reached through inner, while the Recorder keeps the default Accept and is not counted:
    // two, not three.
    EXPECT_EQ(counter.seen, 2);
}

} // namespace
