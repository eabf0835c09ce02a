/*
 * Exercises the engine's package handling from push to drawing: the order of loaded packages, the
 * cache and shared libraries, queued push, pop and replace commands, stepped updates and the
 * sorted render list. A test serves package images through the fake game, pushes them, and reads
 * the engine's lists or the calls the fake recorded. Queued commands change nothing until
 * ProcessCommands or Update carries them out, and controller bits then move between parent and
 * child. The render tests rest on the properties built by Props: depth z, alpha and, for groups,
 * rotation and pivot.
 */
#include "feng_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace fngwrite;

// Property words: colour (b, g, r, a), pivot, position, rotation, size.
std::vector<std::uint32_t> Props(float x, float y, float z, std::uint32_t alpha = 255,
                                 std::vector<float> rotation = {0, 0, 0, 1},
                                 std::vector<float> pivot = {0, 0, 0}) {
    // The order of the words is fixed: 4 for colour as plain integers, then 3 + 3 + 4 + 3 floats
    // stored through Word, 17 in all.
    std::vector<std::uint32_t> w = {255, 255, 255, alpha};
    for (float f : pivot)
        w.push_back(Word(f));
    for (float f : {x, y, z})
        w.push_back(Word(f));
    for (float f : rotation)
        w.push_back(Word(f));
    for (float f : {1.0f, 1.0f, 1.0f})
        w.push_back(Word(f));
    return w;
}

// An object with the given properties and an "Init" script without tracks.
Object Still(std::uint32_t type, std::uint32_t id, std::vector<std::uint32_t> properties) {
    Object o = SimpleObject(type, id, "o" + std::to_string(id));
    // Without tracks nothing in the script animates the object, so it keeps the given properties.
    o.scripts[0].tracks.clear();
    o.properties = std::move(properties);
    return o;
}

Object Placed(std::uint32_t id, float x, float y, float z, std::uint32_t alpha = 255) {
    return Still(3, id, Props(x, y, z, alpha));
}

class FEngineTest : public FengTest {
protected:
    // Serves a package named `name` under "<name>.fng".
    void Serve(const std::string& name, std::vector<Object> objects = {},
               std::vector<Response> responses = {}) {
        PackageWriter w;
        w.name = name;
        w.fileName = name + ".fng";
        // An empty list gives one visible object o1 at depth 1, so tests about order and parents
        // need no objects of their own.
        w.objects = objects.empty() ? std::vector<Object>{Placed(1, 0, 0, 1)} : objects;
        w.packageResponses = responses;
        game.files[name + ".fng"] = w.Build();
    }
    FEPackage* Push(const std::string& name, std::uint8_t level = 0, std::uint32_t mask = 0xFF) {
        FEPackage* p = engine->PushPackage((name + ".fng").c_str(), level, mask);
        EXPECT_NE(p, nullptr) << name << ": " << FEPackageReader::LastProblem();
        return p;
    }
    std::vector<std::string> LoadedNames() const {
        std::vector<std::string> out;
        for (FENode* n = engine->loaded.head; n; n = n->next)
            out.push_back(static_cast<FEPackage*>(n)->name);
        return out;
    }
};

TEST_F(FEngineTest, PushKeepsLevelsInOrderOfArrival) {
    for (const char* n : {"a", "b", "c", "d"})
        Serve(n);
    Push("a", 2);
    Push("b", 3);
    Push("c", 2);
    FEPackage* d = Push("d", 0, 0x5);
    // Sorted by level, with later arrivals behind equal levels: d (0), a (2), c (2), b (3).
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"d", "a", "c", "b"}));
    EXPECT_EQ(d->controllerMask, 0x5u);
    EXPECT_EQ(game.packagesLoaded.size(), 4u);
    EXPECT_EQ(engine->FindObject(Hash("o1"), "c"),
              static_cast<FEPackage*>(engine->loaded.GetAt(2))->FindObjectById(1));
    EXPECT_EQ(engine->FindObject(Hash("o1"), "zz"), nullptr);
    // All four packages hold an o1. Without a package name the search finds the one in d, the head
    // of the list.
    EXPECT_EQ(engine->FindObject(Hash("o1"), nullptr), d->FindObjectById(1));
    engine->SetEnabled(false);
    EXPECT_FALSE(d->flags & FEPK_Active);
    Serve("e");
    EXPECT_FALSE(Push("e")->flags & FEPK_Active); // takes the engine's switch
    engine->SetEnabled(true);
    EXPECT_TRUE(d->flags & FEPK_Active);
    EXPECT_EQ(engine->PushPackage("missing.fng", 0, 0xFF), nullptr);
    game.files["bad.fng"] = {1, 2, 3};
    EXPECT_EQ(engine->PushPackage("bad.fng", 0, 0xFF), nullptr);
    EXPECT_EQ(engine->loaded.count, 5u);
}

TEST_F(FEngineTest, CachedPackagesComeBackByNameWithoutTheirFolder) {
    Object o = Placed(1, 0, 0, 1);
    Script init;
    init.name = "Init";
    init.hash = Hash("Init");
    init.length = 100;
    Script other = init;
    other.name = "Other";
    other.hash = Hash("Other");
    o.scripts = {init, other};
    Serve("Menu", {o});
    FEPackage* p = Push("Menu");
    engine->AddToCache(p); // loaded: kept when it is unloaded
    ASSERT_TRUE(engine->UnloadPackage(p));
    ASSERT_EQ(engine->cache.head, p);
    FEPackage* q = p;
    // Taken after the first load, so an unchanged number at the end proves that both later pushes
    // were served from the cache.
    const std::size_t reads = game.loadedFiles.size();
    for (const char* name : {"fe/sub\\Menu", "fe\\Menu"}) {
        ASSERT_EQ(engine->PushPackage(name, 1, 0x3), q) << name;
        // The first round leaves the object on Other, so the second shows that reuse puts it back
        // to Init.
        EXPECT_EQ(q->FindObjectById(1)->currentScript->nameHash, Hash("Init"));
        EXPECT_TRUE(q->flags & FEPK_Cached);
        EXPECT_EQ(engine->cache.count, 0u);
        q->FindObjectById(1)->SetScript(Hash("Other"), true);
        ASSERT_TRUE(engine->UnloadPackage(q));
        EXPECT_EQ(engine->cache.head, q); // kept whole
        EXPECT_TRUE(game.resourcesFreed.empty() || game.resourcesFreed.back() != q);
    }
    EXPECT_EQ(game.loadedFiles.size(), reads); // no LoadFile
    EXPECT_FALSE(engine->UnloadPackage(q));    // not loaded
}

TEST_F(FEngineTest, UnloadDropsTheCommandsAndMessagesOfADeletedPackage) {
    Serve("a");
    Serve("b");
    FEPackage* a = Push("a");
    FEPackage* b = Push("b");
    engine->QueuePop(a);
    engine->QueuePush("x.fng", b, 1);
    engine->QueueMessage(7, nullptr, a, FET_OwnPackageResponse, 1);
    engine->QueueMessage(8, nullptr, b, FET_Game, 1);
    ASSERT_TRUE(engine->UnloadPackage(a));
    // The pop of a and the message for a are gone; the push with parent b and message 8 stay.
    EXPECT_EQ(engine->commands.count, 1u);
    EXPECT_EQ(engine->messages.count, 1u);
    EXPECT_EQ(game.unloading, (std::vector<FEPackage*>{a}));
    EXPECT_EQ(game.resourcesFreed, (std::vector<FEPackage*>{a}));
    // A package the game keeps is not deleted; its messages stay.
    game.unloadingAnswer = false;
    engine->QueueMessage(9, nullptr, b, FET_Game, 1);
    ASSERT_TRUE(engine->UnloadPackage(b));
    EXPECT_EQ(engine->commands.count, 0u);
    EXPECT_EQ(engine->messages.count, 2u);
    // With unloadingAnswer false the engine gives the package up without deleting it, so the test
    // has to.
    delete b;
}

TEST_F(FEngineTest, LibrariesAreReleasedAfterTheirLastUser) {
    PackageWriter lib;
    lib.fileName = "x:lib.fng";
    lib.objects = {SimpleObject(3, 40, "button")};
    game.files["lib.fng"] = lib.Build();
    for (const char* name : {"a", "b"}) {
        PackageWriter w;
        w.name = name;
        w.libraries = {"lib.fng"};
        w.writeLibraryRefs = true;
        w.objects = {Placed(1, 0, 0, 1)};
        game.files[std::string(name) + ".fng"] = w.Build();
    }
    FEPackage* a = Push("a");
    FEPackage* b = Push("b");
    ASSERT_EQ(engine->libraries.count, 1u);
    FEPackage* library = static_cast<FEPackage*>(engine->libraries.head);
    game.releaseLibraries = false; // as the game answers
    engine->UnloadPackage(a);
    EXPECT_EQ(engine->libraries.count, 1u);
    game.releaseLibraries = true;
    engine->ReleaseLibrary(library); // b still names it
    EXPECT_EQ(engine->libraries.count, 1u);
    // b was the last user, so this unload takes the library with it, and the game is told of the
    // library after b.
    engine->UnloadPackage(b);
    EXPECT_EQ(engine->libraries.count, 0u);
    EXPECT_EQ(game.unloading.back(), library);
    EXPECT_TRUE(NothingLeaked());
}

// A package that pushes `child` from its own response to message 1.
class FECommandTest : public FEngineTest {
protected:
    FEPackage* Find(const char* name) const {
        return static_cast<FEPackage*>(engine->loaded.FindByName(name));
    }
};

TEST_F(FECommandTest, PopAndReplaceRelinkParents) {
    for (const char* n : {"root", "child", "grand", "other"})
        Serve(n);
    FEPackage* root = Push("root", 0, 0x3);
    engine->QueuePush("child.fng", root, 0x3);
    engine->ProcessCommands();
    FEPackage* child = Find("child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent, root);
    EXPECT_EQ(child->level, 1u);
    EXPECT_EQ(child->controllerMask, 0x3u);
    EXPECT_EQ(root->controllerMask, 0u);
    engine->QueuePush("grand.fng", child, 0x1);
    engine->ProcessCommands();
    FEPackage* grand = Find("grand");
    ASSERT_EQ(grand->parent, child);
    EXPECT_EQ(grand->level, 2u);

    // child held 0x3 and gave 0x1 to grand, so the replacement takes over the remaining 0x2 along
    // with the parent, the level and the child package grand.
    engine->QueueReplace("other.fng", child);
    engine->ProcessCommands();
    FEPackage* other = Find("other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Find("child"), nullptr);
    EXPECT_EQ(other->parent, root);
    EXPECT_EQ(other->level, 1u);
    EXPECT_EQ(other->controllerMask, 0x2u);
    EXPECT_EQ(grand->parent, other);

    // A replace that cannot push hands the children to the old parent.
    engine->QueueReplace("missing.fng", other);
    engine->ProcessCommands();
    EXPECT_EQ(Find("other"), nullptr);
    EXPECT_EQ(grand->parent, root);
    // other is removed although its replacement could not load; its 0x2 goes back to root, which
    // held 0.
    EXPECT_EQ(root->controllerMask, 0x2u);

    // A plain pop gives its children its own parent and its controllers back.
    engine->QueuePush("child.fng", root, 0x2);
    engine->ProcessCommands();
    child = Find("child");
    // Linked by hand to put grand under the new child before the pop; its level stays 2.
    grand->parent = child;
    engine->QueuePop(child);
    engine->ProcessCommands();
    EXPECT_EQ(grand->parent, root);
    EXPECT_EQ(root->controllerMask, 0x2u);
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"root", "grand"}));
}

TEST_F(FECommandTest, HandOversMoveHeldBitsAndTellTheReceiver) {
    Serve("root");
    Serve("child");
    FEPackage* root = Push("root", 0, 0x3);
    engine->QueuePush("child.fng", root, 0x1);
    engine->ProcessCommands();
    FEPackage* child = Find("child");
    // The push left root with 0x2 and child with 0x1. Passing true hands 0x2 from root down to its
    // child, giving 0 and 0x3; the later false hands 0x1 from child up to its parent, giving 0x1
    // and 0x2.
    engine->QueueHandOver(root, true, 0x2);
    engine->ProcessCommands();
    EXPECT_EQ(root->controllerMask, 0u);
    EXPECT_EQ(child->controllerMask, 0x3u);
    engine->QueueHandOver(child, false, 0x1);
    engine->ProcessCommands();
    EXPECT_EQ(root->controllerMask, 0x1u);
    EXPECT_EQ(child->controllerMask, 0x2u);
    // One message per hand-over; the tail belongs to the second, whose receiver is root.
    ASSERT_EQ(engine->messages.count, 2u);
    auto* m = static_cast<FEMessage*>(engine->messages.tail);
    EXPECT_EQ(m->messageHash, FEM_ControllersHandedOver);
    EXPECT_EQ(m->package, root);
    EXPECT_EQ(m->target, FET_OwnPackage);
}

// One object whose "Init" sends message 1 to its package at tick 1; the
// package pushes "child" on it.
class FEUpdateTest : public FECommandTest {
protected:
    void SetUp() override {
        FECommandTest::SetUp();
        Object o = Placed(1, 0, 0, 1);
        // Long enough that the 45 ticks of the tests do not reach the end, so time equals the
        // ticks run.
        o.scripts[0].length = 1000;
        o.scripts[0].events = {{1, FET_OwnPackage, 1}};
        Serve("root", {o}, {{1, {{FEC_PushChild, 0, 0, "child.fng"}}}});
        Object c = Placed(1, 0, 0, 1);
        c.scripts[0].length = 1000;
        Serve("child", {c});
        root = Push("root");
    }
    // Gives -1 when no child is loaded, to tell that from a child that is loaded but has not run,
    // which gives 0.
    std::int32_t ChildTime() {
        FEPackage* child = Find("child");
        return child ? child->FindObjectById(1)->currentScript->time : -1;
    }
    FEPackage* root = nullptr;
};

TEST_F(FEUpdateTest, LongUpdatesRunInStepsWithDeliveryBetween) {
    engine->noticesOn = 1;
    // 45 is run as 20 + 20 + 5. The event at tick 1 fires in the first step and the push follows
    // it, so child gets 20 + 5 = 25 while root gets all 45.
    engine->Update(45);
    // Pushed after the first step, the child ran the later two.
    EXPECT_EQ(ChildTime(), 25);
    EXPECT_EQ(Find("child")->step, 5);
    EXPECT_EQ(root->FindObjectById(1)->currentScript->time, 45);
    EXPECT_EQ(game.updatesBegun, 1);
    EXPECT_EQ(game.updatesEnded, 1);
}

TEST_F(FEUpdateTest, AZeroUpdateStillDeliversAndRunsCommands) {
    engine->Update(2); // the event queues its message in the step, then the push runs
    ASSERT_EQ(ChildTime(), 0);
    engine->QueueMessage(1, nullptr, root, FET_OwnPackageResponse, 0xFF);
    engine->Update(0);
    // root, the first child and a second child pushed by the response just queued.
    EXPECT_EQ(engine->loaded.count, 3u);
    EXPECT_EQ(engine->messages.count, 0u);
}

TEST_F(FEUpdateTest, DisabledEngineRunsOneWholeStepWithoutDelivery) {
    engine->SetEnabled(false);
    root->flags |= FEPK_Paused | FEPK_Dormant;
    engine->QueueMessage(1, nullptr, root, FET_OwnPackageResponse, 0xFF);
    engine->Update(45);
    EXPECT_EQ(root->step, 45);
    EXPECT_EQ(root->FindObjectById(1)->currentScript->time, 45);
    EXPECT_EQ(ChildTime(), -1);
    // This is the message queued above. Time passed tick 1, but the event there added no message
    // of its own.
    EXPECT_EQ(engine->messages.count, 1u);
}

class FERenderTest : public FEngineTest {
protected:
    std::vector<std::uint32_t> DrawnIds(std::size_t call = 0) const {
        std::vector<std::uint32_t> ids;
        for (const FERenderItem& item : game.drawn.at(call))
            ids.push_back(item.object->id);
        return ids;
    }
};

TEST_F(FERenderTest, NearestFirstAndOnlyAboveDepthZero) {
    Serve("p",
          {Placed(1, 0, 0, 5), Placed(2, 0, 0, 0), Placed(3, 0, 0, 0.5f), Placed(4, 0, 0, 300),
           Placed(5, 0, 0, -1), Placed(6, 0, 0, 2, 0), Placed(7, 0, 0, 5), Placed(8, 0, 0, 0.25f)});
    Serve("q", {Placed(1, 0, 0, 1)});
    Push("p");
    FEPackage* q = Push("q");
    // Pushing the same file again makes a second package named q; being dormant, it adds neither a
    // drawn list nor begin and end calls.
    FEPackage* dormant = Push("q");
    dormant->flags |= FEPK_Dormant;
    (void)q;
    engine->Render();
    // 2 at depth 0 and 5 at -1 are left out for their depth, 6 for alpha 0. 1 and 7 share depth 5
    // and keep their order in the package.
    EXPECT_EQ(DrawnIds(0), (std::vector<std::uint32_t>{8, 3, 1, 7, 4}));
    EXPECT_EQ(game.renderCalls, (std::vector<std::string>{"begin p", "end p", "begin q", "end q"}));
    EXPECT_EQ(game.drawn.size(), 2u);
    EXPECT_EQ(engine->renderedSinceUpdate, 1);
}

TEST_F(FERenderTest, GroupsCarryTheirMatrixAndHideWithAlphaZero) {
    auto child = [](std::uint32_t id, std::uint32_t parent, float x, float z) {
        Object o = Placed(id, x, 0, z);
        o.parent = parent;
        return o;
    };
    const Object g1 = Still(FE_Group, 10, Props(0, 0, 100));  // children go deeper by 100
    const Object g2 = Still(FE_Group, 20, Props(0, 0, 0, 0)); // hidden
    // Turned a half turn about y around the pivot (0, 0, 50): z -> 100 - z.
    const Object g3 = Still(FE_Group, 30, Props(0, 0, 0, 255, {0, 1, 0, 0}, {0, 0, 50}));
    Object nested = Still(FE_Group, 40, Props(0, 0, 0));
    nested.parent = 30;
    Serve("p", {g1, child(11, 10, 0, 1), g2, child(21, 20, 0, 1), g3, child(31, 30, 0, 10), nested,
                child(41, 40, 0, 20), Placed(50, 0, 0, 150)});
    FEPackage* p = Push("p");
    engine->Render();
    // Depths after the group matrices: 41 is 100 - 20 = 80, since group 40 passes on the turn of
    // group 30; 31 is 100 - 10 = 90, 11 is 1 + 100 = 101, and 50 stays at 150. 21 is missing
    // because its group has alpha 0.
    EXPECT_EQ(DrawnIds(), (std::vector<std::uint32_t>{41, 31, 11, 50}));
    EXPECT_FLOAT_EQ(game.drawn[0][0].depth, 80);
    EXPECT_FLOAT_EQ(game.drawn[0][1].depth, 90);
    EXPECT_FLOAT_EQ(game.drawn[0][2].depth, 101);
    EXPECT_EQ(game.renderCalls,
              (std::vector<std::string>{"begin p", "group 1", "group 2", "group 3", "end p"}));
    // The hidden group takes no number, so 10, 30 and 40 become groups 1, 2 and 3. An object
    // carries the number of the group it lies in: 40 has 2 from group 30, and 0 means no group.
    EXPECT_EQ(p->FindObjectById(11)->groupIndex, 1);
    EXPECT_EQ(p->FindObjectById(40)->groupIndex, 2);
    EXPECT_EQ(p->FindObjectById(41)->groupIndex, 3);
    EXPECT_EQ(p->FindObjectById(50)->groupIndex, 0);
}

TEST_F(FERenderTest, AFullListDrawsItsFirst1024AndReportsOnce) {
    std::vector<Object> many;
    // Depth is 2000 - i, so later objects are nearer. Ids 1025 to 1100, at 975 down to 900, would
    // come first if the limit were applied after sorting.
    for (std::uint32_t i = 1; i <= 1100; ++i)
        many.push_back(Placed(i, 0, 0, float(2000 - i)));
    Serve("big", many);
    Push("big");
    engine->Render();
    engine->Render();
    ASSERT_EQ(game.drawn.size(), 2u);
    ASSERT_EQ(game.drawn[0].size(), 1024u);
    EXPECT_EQ(game.drawn[0].front().object->id, 1024u); // nearest of the first 1024
    EXPECT_EQ(game.drawn[0].back().object->id, 1u);
    // Both renders overflow, but the count goes up once.
    EXPECT_EQ(engine->renderOverflows, 1u);
}

} // namespace
