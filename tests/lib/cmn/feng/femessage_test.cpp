/*
 * Runs response commands and queued messages through an engine on small packages built in memory,
 * then checks the queues and what the fake game recorded. ExecuteResponse leaves messages in
 * engine->messages and package commands in engine->commands. The messages take effect when
 * DeliverMessage runs, so a test can read the queue before that call or the game's records after
 * it. The last test works on the program-wide engine of FEngine::Get instead, which has to be
 * reset before the heap is taken down.
 */
#include "feng_fixture.h"
#include "lib/cmn/feng/packages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace fngwrite;

class FEMessageTest : public FengTest {
protected:
    // A loaded, active package with objects 1 (scripts A, B, C) and 2.
    FEPackage* LoadStage(const std::string& name = "Stage",
                         std::vector<fngwrite::Response> own = {}) {
        PackageWriter w;
        w.name = name;
        Object one = SimpleObject(3, 1, "one");
        for (const char* s : {"A", "B", "C"}) {
            Script sc;
            sc.name = s;
            sc.hash = Hash(s);
            sc.length = 10;
            one.scripts.push_back(sc);
        }
        w.objects = {one, SimpleObject(3, 2, "two")};
        w.packageResponses = own;
        game.files[name + ".fng"] = w.Build();
        FEPackage* p = engine->PushPackage((name + ".fng").c_str(), 0, 0xFF);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed load is
        // recorded here and the caller still gets the null pointer.
        EXPECT_NE(p, nullptr) << FEPackageReader::LastProblem();
        return p;
    }
    // The message hash stays as FENG_NewResponse made it. ExecuteResponse is handed the response
    // directly, but one that delivery has to find by message needs the hash set by the caller.
    static FEMessageResponse* MakeResponse(std::vector<FECommand> commands) {
        FEMessageResponse* r = FENG_NewResponse();
        r->SetCommandCount(std::uint32_t(commands.size()));
        for (std::size_t i = 0; i < commands.size(); ++i)
            r->commands[i] = commands[i];
        return r;
    }
};

constexpr std::uint32_t M1 = 0x1111, M2 = 0x2222;

// Code 768 tests that the object's current script is the given one and 769 that it is not; 1280
// starts the other branch and 1281 closes a block. A failed test has to skip whole inner blocks,
// not stop at the first 1281.
TEST_F(FEMessageTest, ResponseBlocksNestAndSkip) {
    FEPackage* p = LoadStage();
    FEObject* one = p->FindObjectById(1);
    const std::uint32_t A = Hash("A"), B = Hash("B"), C = Hash("C");
    const std::vector<FECommand> simple = {{768, A, nullptr, 0},
                                           {3, M1, nullptr, 0},
                                           {1280, 0, nullptr, 0},
                                           {3, M2, nullptr, 0},
                                           {1281, 0, nullptr, 0}};
    const std::vector<FECommand> nested = {
        {768, A, nullptr, 0},  {769, B, nullptr, 0}, {3, M1, nullptr, 0},  {1281, 0, nullptr, 0},
        {1280, 0, nullptr, 0}, {3, M2, nullptr, 0},  {1281, 0, nullptr, 0}};
    // With A current the outer test passes and the inner one on B fails, so M1 is skipped; the
    // 1280 after it belongs to the outer block, already taken, and nothing is sent. With B current
    // the outer test fails and control goes past the inner block to M2.
    const std::vector<FECommand> inner = {
        {768, A, nullptr, 0},  {768, B, nullptr, 0}, {3, M1, nullptr, 0},  {1281, 0, nullptr, 0},
        {1280, 0, nullptr, 0}, {3, M2, nullptr, 0},  {1281, 0, nullptr, 0}};
    const struct {
        const char* what;
        const std::vector<FECommand>* commands;
        std::uint32_t script;
        std::vector<std::uint32_t> sent;
    } cases[] = {
        {"if A, A current", &simple, A, {M1}},      {"if A, B current", &simple, B, {M2}},
        {"nested, A current", &nested, A, {M1}},    {"nested, B current", &nested, B, {M2}},
        {"nested, C current", &nested, C, {M2}},    {"failing inner test", &inner, A, {}},
        {"failing inner test, B", &inner, B, {M2}},
    };
    for (const auto& c : cases) {
        game.toScreens.clear();
        one->SetScript(c.script, true);
        FEMessageResponse* r = MakeResponse(*c.commands);
        engine->ExecuteResponse(r, one, p, 0);
        engine->DeliverMessage();
        EXPECT_EQ(game.ScreenHashes(), c.sent) << c.what;
        r->Release();
    }
    // The loaded package still holds heap memory, so it must go before the free total is compared
    // with the one taken in SetUp.
    engine->ReleasePackages();
    EXPECT_TRUE(NothingLeaked());
}

// Code 1 takes its target from the last field: a known object id fills targetObject, a negative
// value is passed on as it is, and an unknown id falls back to 0. Codes 2 and 3 come out as
// targets -1 and -5, the game and the screens.
TEST_F(FEMessageTest, SendMessageTargetsAnObjectOrEveryPackage) {
    FEPackage* p = LoadStage();
    FEObject* one = p->FindObjectById(1);
    FEMessageResponse* r = MakeResponse({{1, M1, nullptr, 7},
                                         {1, M2, nullptr, 2},
                                         {1, M1, nullptr, -4},
                                         {2, M2, nullptr, 0},
                                         {3, M1, nullptr, 0}});
    engine->ExecuteResponse(r, one, p, 0x5);
    ASSERT_EQ(engine->messages.count, 5u);
    auto* m = static_cast<FEMessage*>(engine->messages.head);
    EXPECT_EQ(m->target, 0); // no object 7: every package
    EXPECT_EQ(m->targetObject, nullptr);
    EXPECT_EQ(m->object, one);
    EXPECT_EQ(m->controllerMask, 0x5u);
    m = static_cast<FEMessage*>(m->next);
    EXPECT_EQ(m->targetObject, p->FindObjectById(2));
    m = static_cast<FEMessage*>(m->next);
    EXPECT_EQ(m->target, -4);
    m = static_cast<FEMessage*>(m->next);
    EXPECT_EQ(m->target, -1);
    m = static_cast<FEMessage*>(m->next);
    EXPECT_EQ(m->target, -5);
    engine->DeliverMessage();
    // Stage has no responses, so the first three messages leave no trace in the game's records.
    EXPECT_EQ(game.GameHashes(), std::vector<std::uint32_t>{M2});
    EXPECT_EQ(game.ScreenHashes(), std::vector<std::uint32_t>{M1});
    EXPECT_EQ(game.toGame[0].mask, 0x5u);
    r->Release();
}

// A single DeliverMessage call works through three messages, two of them queued while it runs, so
// it has to go on until the queue is empty rather than handle the count it started with.
TEST_F(FEMessageTest, DeliveryRunsOwnResponseThenTargetsAndFollowsUpInTheSameCall) {
    // The package answers M1 by sending M2 to itself; the object in the
    // target list answers M2 by telling the screens.
    FEPackage* p = LoadStage("Stage", {{M1, {{1, M2, -4, ""}}}});
    FEObject* two = p->FindObjectById(2);
    FEMessageResponse* r = MakeResponse({{3, 0x33, nullptr, 0}});
    r->messageHash = M2;
    two->responses.AddTail(r);
    // The response was added after loading, so the target lists are built again to let M2 find
    // object 2.
    p->BuildTargetLists();
    p->flags |= FEPK_Dormant;
    engine->noticesOn = 1;
    engine->QueueMessage(M1, nullptr, nullptr, 0, 255);
    engine->DeliverMessage();
    EXPECT_EQ(game.ScreenHashes(), std::vector<std::uint32_t>{0x33});
    EXPECT_EQ(game.toScreens[0].object, two);
    EXPECT_EQ(game.toScreens[0].mask, 255u);
    EXPECT_FALSE(p->flags & FEPK_Dormant);
    EXPECT_EQ(engine->messages.count, 0u);
    // Notices: queued and delivered, in order.
    std::vector<std::string> kinds;
    for (const auto& n : game.notices)
        kinds.push_back(n.kind + ":" + std::to_string(n.hash));
    // std::to_string writes decimal, so 0x33 shows up as 51. A follow-up is queued after the
    // delivered notice of the message that caused it.
    EXPECT_EQ(kinds, (std::vector<std::string>{
                         "queued:" + std::to_string(M1), "delivered:" + std::to_string(M1),
                         "queued:" + std::to_string(M2), "delivered:" + std::to_string(M2),
                         "queued:51", "delivered:51"}));
}

TEST_F(FEMessageTest, TargetsForPackagesEngineAndUnknownCodes) {
    // The writer's commands put the target before the name, while an FECommand has the name
    // pointer third and the target last.
    FEPackage* p = LoadStage("Stage", {{M1, {{3, M1, 0, ""}}}});
    FEPackage gone; // never loaded
    gone.responses.AddTail(MakeResponse({{3, M2, nullptr, 0}}));
    static_cast<FEMessageResponse*>(gone.responses.head)->messageHash = M1;
    engine->QueueMessage(M1, nullptr, &gone, -4, 0); // dropped: not loaded
    engine->QueueMessage(M1, nullptr, &gone, -3, 0); // own response even so
    engine->QueueMessage(M1, nullptr, p, -2, 0);
    engine->QueueMessage(FEM_InputOff, nullptr, nullptr, -6, 0);
    engine->QueueMessage(M1, nullptr, nullptr, -9, 0); // unknown code: dropped
    engine->DeliverMessage();
    // M2 comes from gone by -3 and M1 from p by -2, in the order queued. The M1 that p sends goes
    // to the screens and does not set off p's own response to M1 again.
    EXPECT_EQ(game.ScreenHashes(), (std::vector<std::uint32_t>{M2, M1}));
    EXPECT_EQ(engine->inputOn, 0);
    engine->QueueMessage(FEM_InputOn, nullptr, nullptr, -6, 0);
    engine->DeliverMessage();
    EXPECT_EQ(engine->inputOn, 1);
}

TEST_F(FEMessageTest, FocusCommandsAndMemory) {
    FEPackage* p = LoadStage();
    FEObject* one = p->FindObjectById(1);
    FEObject* two = p->FindObjectById(2);
    FEMessageResponse* focusOne = MakeResponse({{256, 1, nullptr, 0}});
    engine->ExecuteResponse(focusOne, nullptr, p, 0);
    EXPECT_EQ(p->currentObject, one);
    ASSERT_EQ(engine->messages.count, 2u); // gained, to the object and to the screens
    auto* m = static_cast<FEMessage*>(engine->messages.head);
    EXPECT_EQ(m->messageHash, FEM_FocusGained);
    EXPECT_EQ(m->targetObject, one);
    EXPECT_EQ(static_cast<FEMessage*>(m->next)->target, -5);
    // Emptied so that the count of 0 further down can show that the unknown id queued nothing.
    engine->messages.DeleteAll();

    FEMessageResponse* unknown = MakeResponse({{256, 99, nullptr, 0}});
    engine->ExecuteResponse(unknown, nullptr, p, 0);
    EXPECT_EQ(p->currentObject, one);
    EXPECT_EQ(engine->messages.count, 0u);

    FEMessageResponse* store = MakeResponse({{258, 0, nullptr, 0}});
    engine->ExecuteResponse(store, nullptr, p, 0);
    engine->ExecuteResponse(store, nullptr, p, 0); // the same package keeps one entry
    int entries = 0;
    for (const auto& e : engine->focus)
        entries += e.packageHash == p->nameHash;
    EXPECT_EQ(entries, 1);

    FEMessageResponse* clear = MakeResponse({{256, 0, nullptr, 0}});
    engine->ExecuteResponse(clear, nullptr, p, 0);
    EXPECT_EQ(p->currentObject, nullptr);
    EXPECT_EQ(engine->messages.count, 0u); // cleared without notification

    // The parameter names object 2, yet object 1 is expected: while a stored entry exists it wins
    // over the parameter.
    FEMessageResponse* restore = MakeResponse({{259, 2, nullptr, 0}});
    engine->ExecuteResponse(restore, nullptr, p, 0);
    EXPECT_EQ(p->currentObject, one); // the stored focus
    engine->messages.DeleteAll();

    // 32 other packages storing their focus push the entry out of the ring.
    for (int i = 0; i < 32; ++i) {
        FEPackage other;
        // The names must differ, because entries are kept per package name hash and equal names
        // would not fill the ring.
        other.SetName(("other" + std::to_string(i)).c_str());
        engine->StoreFocus(&other);
    }
    EXPECT_EQ(engine->StoredFocus(p), 0u);
    engine->ExecuteResponse(restore, nullptr, p, 0);
    EXPECT_EQ(p->currentObject, two); // as code 256 with the parameter
    for (FEMessageResponse* r : {focusOne, unknown, store, clear, restore})
        r->Release();
}

TEST_F(FEMessageTest, PackageCommandsAreQueuedWithTheirControllers) {
    FEPackage* p = LoadStage();
    auto run = [&](std::vector<FECommand> commands, std::uint32_t mask) {
        // Each run starts with an empty queue and the package holding 0x0F, so the cases do not
        // depend on one another.
        engine->commands.DeleteAll();
        p->controllerMask = 0x0F;
        FEMessageResponse* r = MakeResponse(commands);
        engine->ExecuteResponse(r, nullptr, p, mask);
        r->Release();
    };
    auto command = [&](std::uint32_t i) {
        return static_cast<FEPackageCommand*>(engine->commands.GetAt(i));
    };
    char child[] = "child";

    // The command takes the whole 0x0F and leaves the package with 0, although the mask given to
    // the response is 0.
    run({{512, 0, child, 0}}, 0);
    ASSERT_EQ(engine->commands.count, 1u);
    EXPECT_EQ(command(0)->kind, 3u);
    EXPECT_EQ(command(0)->mask, 0x0Fu);
    EXPECT_STREQ(command(0)->name, "child");
    EXPECT_EQ(p->controllerMask, 0u);

    run({{513, 0, child, 0}}, 0);
    EXPECT_EQ(command(0)->kind, 2u);
    EXPECT_EQ(command(0)->mask, 0x0Fu);
    EXPECT_EQ(p->controllerMask, 0u);

    // One command is queued per controller bit in 0x15, limited to what the package holds: bit 0
    // gives 0x1, bit 2 gives 0x4, and bit 4 (0x10) is outside 0x0F and gives 0. The package keeps
    // its mask.
    run({{514, 0, child, 0}}, 0x15); // controllers 0, 2 and 4; the package holds 0..3
    ASSERT_EQ(engine->commands.count, 3u);
    EXPECT_EQ(command(0)->mask, 0x1u);
    EXPECT_EQ(command(1)->mask, 0x4u);
    EXPECT_EQ(command(2)->mask, 0x0u);
    EXPECT_EQ(p->controllerMask, 0x0Fu);

    run({{515, 0, nullptr, 0}}, 0);
    EXPECT_EQ(command(0)->kind, 1u);
    EXPECT_EQ(command(0)->mask, 0x0Fu);
    EXPECT_EQ(p->controllerMask, 0u);

    run({{516, 0, child, 0}}, 0xFF);
    EXPECT_EQ(command(0)->mask, 0u);

    // Codes 261 and 263 pass the held part of the response's mask, 0x31 & 0x0F = 0x01, while 262
    // and 264 pass all the package holds.
    run({{261, 0, nullptr, 0}, {262, 0, nullptr, 0}, {263, 0, nullptr, 0}, {264, 0, nullptr, 0}},
        0x31);
    ASSERT_EQ(engine->commands.count, 4u);
    EXPECT_EQ(command(0)->kind, 8u);
    EXPECT_EQ(command(0)->mask, 0x1u);
    EXPECT_EQ(command(1)->mask, 0x0Fu);
    EXPECT_EQ(command(2)->kind, 4u);
    EXPECT_EQ(command(2)->mask, 0x1u);
    EXPECT_EQ(command(3)->mask, 0x0Fu);
}

// Code 704 pushes the package's own name, 705 pops one and queues a command of kind 3 for it, and
// 706 empties the stack. The seventeenth push leaves the count at 16.
TEST_F(FEMessageTest, NameStackHoldsSixteenAndReplacesFromTheTop) {
    FEPackage* p = LoadStage("Menu");
    FEMessageResponse* push = MakeResponse({{704, 0, nullptr, 0}});
    for (int i = 0; i < 17; ++i)
        engine->ExecuteResponse(push, nullptr, p, 0);
    EXPECT_EQ(engine->nameCount, 16u);
    FEMessageResponse* pop = MakeResponse({{705, 0, nullptr, 0}});
    engine->ExecuteResponse(pop, nullptr, p, 0);
    EXPECT_EQ(engine->nameCount, 15u);
    ASSERT_EQ(engine->commands.count, 1u);
    auto* c = static_cast<FEPackageCommand*>(engine->commands.head);
    EXPECT_EQ(c->kind, 3u);
    EXPECT_STREQ(c->name, "Menu");
    FEMessageResponse* clear = MakeResponse({{706, 0, nullptr, 0}});
    engine->ExecuteResponse(clear, nullptr, p, 0);
    EXPECT_EQ(engine->nameCount, 0u);
    engine->ExecuteResponse(pop, nullptr, p, 0); // empty: nothing
    EXPECT_EQ(engine->commands.count, 1u);
    for (FEMessageResponse* r : {push, pop, clear})
        r->Release();
}

TEST_F(FEMessageTest, ScriptEventsRouteByTarget) {
    FEPackage* p = LoadStage();
    FEObject* one = p->FindObjectById(1);
    FEObject* two = p->FindObjectById(2);
    FEScript* a = one->FindScript(Hash("A"));
    // Fields are hash, target and tick. Ticks 0 to 4 all fall within the update of 5 below, so one
    // call fires all five events.
    const FEEvent events[] = {
        {M1, 0, 0}, {M2, 2, 1}, {FEM_MoveFocus, 2, 2}, {M1, 99, 3}, {M2, -5, 4}};
    a->SetEvents(events, 5);
    one->SetScript(Hash("A"), true);
    p->Update(engine, 5);
    EXPECT_EQ(p->currentObject, two);
    std::vector<std::pair<std::int32_t, FEObject*>> routes;
    std::vector<std::uint32_t> hashes;
    for (FENode* n = engine->messages.head; n; n = n->next) {
        auto* m = static_cast<FEMessage*>(n);
        routes.push_back({m->target, m->targetObject});
        hashes.push_back(m->messageHash);
    }
    // Five events give six messages: FEM_MoveFocus is carried out at once and two FEM_FocusGained
    // stand in its place, which is why the event for object 99 is at index 4.
    EXPECT_EQ(hashes,
              (std::vector<std::uint32_t>{M1, M2, FEM_FocusGained, FEM_FocusGained, M1, M2}));
    EXPECT_EQ(routes[0], (std::pair<std::int32_t, FEObject*>{0, nullptr}));
    EXPECT_EQ(routes[1].second, two);
    EXPECT_EQ(routes[4], (std::pair<std::int32_t, FEObject*>{0, nullptr})); // no object 99
    EXPECT_EQ(routes[5].first, -5);
}

class FENGReleaseTest : public FengTest {
protected:
    void TearDown() override {
        // The engine from Get is not the fixture's own and would outlive the test, so it is reset
        // before the base class takes the heap down.
        FEngine::Reset();
        FengTest::TearDown();
    }
};

TEST_F(FENGReleaseTest, ReleasePackagesEmptiesTheProgramEngine) {
    FENG_ReleasePackages(); // no engine yet: nothing
    EXPECT_EQ(FENG_LoadedPackageCount(), 0);
    FEngine& e = FEngine::Get();
    e.SetGameInterface(&game);
    PackageWriter lib;
    lib.fileName = "x:lib.fng";
    lib.objects = {SimpleObject(3, 1, "a")};
    game.files["lib.fng"] = lib.Build();
    PackageWriter w = SamplePackage();
    w.libraries = {"lib.fng"};
    w.writeLibraryRefs = true;
    const Bytes image = w.Build();
    FEPackage* p = e.LoadPackageFromMemory(image.data(), std::uint32_t(image.size()), false);
    ASSERT_NE(p, nullptr);
    e.AddToCache(p);
    ASSERT_EQ(e.PushPackage(p->name, 0, 0xFF), p); // from the cache
    FEPackage* q = e.LoadPackageFromMemory(image.data(), std::uint32_t(image.size()), false);
    e.AddToCache(q);
    e.QueueMessage(M1, nullptr, p, 0, 0);
    e.QueuePop(p);
    // p is loaded, q is cached and the library both refer to is held once: 1 + 1 + 1 = 3.
    EXPECT_EQ(FENG_LoadedPackageCount(), 3);
    FENG_ReleasePackages();
    EXPECT_EQ(FENG_LoadedPackageCount(), 0);
    EXPECT_EQ(e.messages.count, 0u);
    EXPECT_EQ(e.commands.count, 0u);
}

} // namespace
