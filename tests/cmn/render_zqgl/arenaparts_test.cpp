// The nine arena components: their tables against their counts, and a whole
// arena loaded from a generated archive with one stub member per entry.
#include "arena_fixture.h"
#include "arenawrite/arenagen.h"
#include "arenawrite/arenawrite.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/rinkshape.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/bench.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/crowdtree.h"
#include "cmn/render_zqgl/glass.h"
#include "cmn/render_zqgl/glassreflect.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/matchobjects.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/anim/anim.h"
#include "lib/anim/skeleton.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/threads/timesource.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/model.h"
#include "support/linked_object.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// models, instances, texture files, data files
constexpr int kCounts[9][4] = {{4, 4, 8, 0},    {10, 10, 4, 0},  {3, 6, 1, 1},
                               {21, 21, 1, 19}, {21, 32, 13, 0}, {3, 3, 1, 0},
                               {3, 0, 1, 2},    {0, 0, 1, 1},    {1, 1, 4, 1}};

TEST(ArenaTables, EveryComponentsTablesAgreeWithItsCounts) {
    for (int slot = 0; slot < 9; ++slot) {
        std::unique_ptr<ArenaComponent> c(ARENA_CreateComponent(slot));
        ASSERT_NE(c, nullptr) << slot;
        EXPECT_EQ(c->ModelCount(), kCounts[slot][0]) << slot;
        EXPECT_EQ(c->InstanceCount(), kCounts[slot][1]) << slot;
        EXPECT_EQ(c->TextureCount(), kCounts[slot][2]) << slot;
        EXPECT_EQ(c->DataCount(), kCounts[slot][3]) << slot;
        for (int i = 0; i < c->ModelCount(); ++i) {
            const ArenaModelEntry* e = c->GetModelEntry(i);
            ASSERT_NE(e, nullptr) << slot << " model " << i;
            EXPECT_TRUE(e->lightSet >= -1 && e->lightSet < 7) << e->name;
        }
        for (int i = 0; i < c->TextureCount(); ++i)
            EXPECT_NE(c->GetTextureEntry(i), nullptr) << slot << " texture " << i;
        for (int i = 0; i < c->DataCount(); ++i)
            EXPECT_NE(c->GetDataEntry(i), nullptr) << slot << " data " << i;
        for (int i = 0; i < c->InstanceCount(); ++i) {
            const ArenaInstanceEntry* e = c->GetInstanceEntry(i);
            ASSERT_NE(e, nullptr) << slot << " instance " << i;
            EXPECT_TRUE(e->model >= 0 && e->model < c->ModelCount()) << slot << " " << i;
            EXPECT_TRUE(e->group >= 0 && e->group < CHRScene::kGroups) << slot << " " << i;
            EXPECT_TRUE(e->placement >= 0 && e->placement <= 3) << slot << " " << i;
        }
    }
    EXPECT_EQ(ARENA_CreateComponent(9), nullptr);
}

class WholeArena : public ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        scene = std::make_unique<CHRScene>();
    }
    // The components unlink their objects before the scene goes.
    void TearDown() override {
        ArenaComponents::Destroy();
        scene.reset();
        ArenaFixture::TearDown();
    }
    void WriteArena(const ArenaSettings& s) {
        arenawrite::ArenaWriter a;
        arenawrite::AddStubArena(a, s);
        WriteFile("gamedata/arena.viv", a.Build());
    }
    std::string LoadAll(const ArenaSettings& s) {
        WriteArena(s);
        ArenaComponents* set = ArenaComponents::Create(ArenaComponents::kAll);
        loader = std::make_unique<ArenaFileLoader>();
        for (ArenaComponent* c : set->component)
            loader->AddComponent(c);
        return LoadLogged(*loader, s, scene.get());
    }
    static bool PartShown(CRenderObjFastModel* o, const char* wanted) {
        for (int p = 0; p < o->partCount; ++p) {
            ZQGL::Model* part = o->arrays->instances[p];
            for (int i = 0; i < part->GetPartCount(); ++i) {
                const char* name = nullptr;
                std::uint8_t* record = nullptr;
                if (part->GetPart(i, &name, &record) && std::strcmp(name, wanted) == 0)
                    return record[2] != 0;
            }
        }
        ADD_FAILURE() << "no part " << wanted;
        return false;
    }
    // Position of an object among the root's children and the groups' own.
    int RootIndex(const CRenderObj* o) {
        int i = 0;
        for (CRenderObj* c = scene->first; c; c = c->next, ++i)
            if (c == o)
                return i;
        return -1;
    }
    bool InGroup(int group, const CRenderObj* o) {
        for (CRenderObj* c = scene->GetGroup(group)->first; c; c = c->next)
            if (c == o)
                return true;
        return false;
    }

    std::unique_ptr<CHRScene> scene;
    std::unique_ptr<ArenaFileLoader> loader;
};

TEST_F(WholeArena, NineComponentsLoadPlacedAsTheirTablesSay) {
    // Advertising sets 3, 7 and 9 still give the ice its three fixed names.
    const std::string printed = LoadAll(Settings({{8, 3}, {9, 7}, {10, 9}, {6, 4}, {16, 2}}));
    EXPECT_EQ(printed.find("WAS LOADED AND NEVER USED"), std::string::npos) << printed;
    ArenaComponents* set = ArenaComponents::Get();
    for (int slot = 0; slot < 9; ++slot) {
        ArenaComponent* c = set->component[slot];
        for (int i = 0; i < c->ModelCount(); ++i)
            EXPECT_TRUE(c->GetModel(i) && c->GetModel(i)->GetData())
                << slot << " " << c->GetModelEntry(i)->name << Printed();
        // The scoreboard draws its logos (file 3) into the board and lets it go.
        for (int i = 0; i < c->TextureCount(); ++i)
            EXPECT_EQ(c->GetTextureFile(i) != nullptr, slot != 8 || i != 3)
                << slot << " texture " << i;
        for (int i = 0; i < c->InstanceCount(); ++i) {
            const ArenaInstanceEntry* e = c->GetInstanceEntry(i);
            CRenderObjFastModel* o = c->GetInstance(i);
            ASSERT_NE(o, nullptr) << slot << " " << i;
            EXPECT_EQ(o->fastModel, c->GetModel(e->model)) << slot << " " << i;
            const int group = RootIndex(scene->GetGroup(e->group));
            switch (e->placement) {
            case kArenaNotPlaced:
                if (slot == 5) // the puck's models are its own group's
                    EXPECT_EQ(o->next == nullptr, i == 2) << i;
                else
                    EXPECT_TRUE(!o->next && !o->previous) << slot << " " << i;
                break;
            case kArenaBeforeGroup:
                EXPECT_TRUE(RootIndex(o) >= 0 && RootIndex(o) < group) << slot << " " << i;
                break;
            case kArenaAppendToGroup:
                EXPECT_TRUE(InGroup(e->group, o)) << slot << " " << i;
                break;
            case kArenaAfterGroup:
                EXPECT_GT(RootIndex(o), group) << slot << " " << i;
                break;
            }
        }
    }
    // Each object goes in right after its group: the later one draws first.
    ArenaComponent* boards = set->component[1];
    const int iceAbove = RootIndex(scene->GetGroup(CHRScene::kIceAbove));
    EXPECT_EQ(RootIndex(dynamic_cast<PuckComponent*>(set->component[5])->Puck()), iceAbove + 1);
    EXPECT_EQ(RootIndex(boards->GetInstance(1)), iceAbove + 2);
    EXPECT_EQ(RootIndex(boards->GetInstance(0)), iceAbove + 3);

    ArenaComponent* ice = set->component[0];
    const char* ads[] = {"AD01", "AD00", "AD02"};
    for (int f = 1; f <= 3; ++f)
        EXPECT_STREQ(ice->GetTextureFile(f)->GetTexture(0)->GetName(), ads[f - 1]) << f;

    // "logo_hShape" only stands in for a missing "logo_hShape_LOGO".
    ArenaComponent* stadium = set->component[4];
    EXPECT_FALSE(PartShown(stadium->GetInstance(2), "logo_hShape"));
    EXPECT_FALSE(PartShown(stadium->GetInstance(3), "logo_aShape_LOGO"));
    EXPECT_TRUE(PartShown(stadium->GetInstance(3), "logo_aShape"));

    // The temporary glass files are gone after the build; the bone file stays.
    ArenaComponent* glass = set->component[3];
    EXPECT_EQ(glass->GetData(4), nullptr);
    EXPECT_EQ(glass->GetData(18), nullptr);
    EXPECT_NE(glass->GetData(17), nullptr);
    EXPECT_NE(glass->GetData(0), nullptr);

    // Everything unlinks when the set goes before the scene.
    ArenaComponents::Destroy();
    for (int g = 0; g < CHRScene::kGroups; ++g)
        EXPECT_EQ(scene->GetGroup(g)->childCount, 0) << g;
    EXPECT_EQ(scene->childCount, CHRScene::kGroups);
}

TEST_F(WholeArena, DoorsStandOnTheRinkKindsBoards) {
    const struct {
        int rink;
        float x;
    } rinks[] = {{0, 2070.5f}, {1, 2430.5f}, {2, 2430.5f}, {3, 2070.5f}};
    for (const auto& r : rinks) {
        LoadAll(Settings({{1, r.rink}, {11, r.rink}}));
        auto* boards = dynamic_cast<BoardComponent*>(ArenaComponents::Get()->component[1]);
        ASSERT_NE(boards, nullptr);
        for (int d = 0; d < 6; ++d) {
            const float side = d < 2 ? -1.0f : 1.0f;
            EXPECT_FLOAT_EQ(boards->GetInstance(2 + d)->transform.m[3][0], side * r.x) << r.rink;
            EXPECT_FLOAT_EQ(boards->GetInstance(2 + d)->transform.m[0][0], -1) << r.rink;
        }
        // The door panes of the glass stand at doors 0 and 1.
        ArenaComponent* glass = ArenaComponents::Get()->component[3];
        EXPECT_FLOAT_EQ(glass->GetInstance(1)->transform.m[3][0], -r.x);
        EXPECT_FLOAT_EQ(glass->GetInstance(2)->transform.m[3][2], -553.808f);
        ArenaComponents::Destroy();
    }
}

TEST_F(WholeArena, NearestDoorAndTheBackBoardsFollowThePoint) {
    EXPECT_EQ(RENDER_NearestDoor(2070, 0, 120), 0) << "no arena: door 0";
    LoadAll(Settings({}));
    const struct {
        float x, y, z;
        int door;
    } points[] = {{2070.5f, 0, 120.376f, 4}, {2000, 0, 110, 4},     {-2000, 0, 600, 0},
                  {0, 0, -4000, 2},          {2070.5f, 0, 1300, 5}, {300000, 0, 0, -1},
                  {0, 199000, 0, 3}};
    for (const auto& p : points)
        EXPECT_EQ(RENDER_NearestDoor(p.x, p.y, p.z), p.door) << p.x << "," << p.y << "," << p.z;

    auto* boards = dynamic_cast<BoardComponent*>(ArenaComponents::Get()->component[1]);
    CRenderObjFastModel* back = boards->GetInstance(1);
    const struct {
        float x, z;
        bool visible, penLeft, penRight, benchLeft, benchRight;
    } cameras[] = {
        {0, 0, false, false, false, false, false},  {2000, 4700, false, false, false, false, false},
        {-2100, 0, true, true, true, false, false}, {2100, 0, true, false, false, true, true},
        {0, 4900, true, false, true, true, false},  {0, -4900, true, true, false, false, true},
    };
    for (const auto& c : cameras) {
        boards->UpdateBackBoards(c.x, c.z, 2064);
        EXPECT_EQ(back->visible, c.visible) << c.x << "," << c.z;
        if (!c.visible)
            continue;
        EXPECT_EQ(PartShown(back, "backPenLeftShape"), c.penLeft) << c.x << "," << c.z;
        EXPECT_EQ(PartShown(back, "backPenRightShape"), c.penRight) << c.x << "," << c.z;
        EXPECT_EQ(PartShown(back, "backBenchLeftShape"), c.benchLeft) << c.x << "," << c.z;
        EXPECT_EQ(PartShown(back, "backBenchRightShape"), c.benchRight) << c.x << "," << c.z;
    }
}

} // namespace

// The glass answer the simulation asks: from the loaded pane data only.
TEST_F(WholeArena, AHitOnABreakablePaneAnswersTrueAndLeavesTheBreakRequest) {
    EXPECT_FALSE(RENDER_GlassPaneTest(CFVector3(0, 150, 4000))) << "no arena: no glass";
    const ArenaSettings s = Settings({});
    arenawrite::ArenaWriter a;
    // Five panes 200 wide along the end boards; the outer two never break.
    std::vector<std::array<float, 6>> panes;
    for (int i = 0; i < 5; ++i)
        panes.push_back({-500.0f + 200 * i, 0, 4000, -300.0f + 200 * i, 300, 4000});
    std::unique_ptr<ArenaComponent> glass(ARENA_CreateComponent(3));
    char name[64];
    ArenaFileLoader::BuildName(name, sizeof name, glass->GetDataEntry(5)->name,
                               glass->GetDataEntry(5)->settings, "", s);
    a.Add("common.viv", name, arenawrite::PaneData(panes));
    a.Add("common.viv", "glass_bench_L.pbb", {1, 0, 0}); // short: no panes
    arenawrite::AddStubArena(a, s);                      // the first member of a name is loaded
    WriteFile("gamedata/arena.viv", a.Build());
    ArenaComponents* set = ArenaComponents::Create(ArenaComponents::kAll);
    loader = std::make_unique<ArenaFileLoader>();
    for (ArenaComponent* c : set->component)
        loader->AddComponent(c);
    LoadLogged(*loader, s, scene.get());
    auto* loaded = dynamic_cast<GlassComponent*>(set->component[3]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Section(0).panes, 0);
    EXPECT_EQ(loaded->Section(1).panes, 5);

    const struct {
        float x, y, z;
        bool breaks;
    } points[] = {{0, 150, 4000, true},     {-150, 300, 4000, true}, {250, 0, 4000, true},
                  {-450, 150, 4000, false}, {450, 150, 4000, false}, {0, 150, 4001, false},
                  {0, 301, 4000, false},    {600, 150, 4000, false}};
    for (const auto& p : points)
        EXPECT_EQ(RENDER_GlassPaneTest(CFVector3(p.x, p.y, p.z)), p.breaks)
            << p.x << "," << p.y << "," << p.z;

    // Installed for the simulation: a hit leaves the break request.
    RENDER_InitArenaEffects(0, 0, 0);
    EXPECT_FALSE(RENDER_GlassImpact(CFVector3(600, 150, 4000)));
    EXPECT_FLOAT_EQ(RENDER_GetGlassBreak().state, -1);
    EXPECT_TRUE(RENDER_GlassImpact(CFVector3(10, 150, 4000)));
    EXPECT_FLOAT_EQ(RENDER_GetGlassBreak().state, 0);
    EXPECT_FLOAT_EQ(RENDER_GetGlassBreak().point.x, 10);
    RENDER_ShutdownArenaEffects();
    EXPECT_FALSE(RENDER_GlassImpact(CFVector3(10, 150, 4000))) << "the default hits no pane";
}

// The content tool's arena on every rink kind: loaded whole with nothing
// unused, the pane answers where the simulation asks them (on the AI's side
// boards, at the glass's height), the doors' parts on the boards.
TEST_F(WholeArena, TheGeneratedArenaLoadsOnEveryRinkKindAndAnswersFromItsPanes) {
    // Built on the AI's rink record.
    const RinkDimensions ai;
    EXPECT_EQ(arenawrite::StandardRink().halfWidth, ai.halfwidth);
    EXPECT_EQ(arenawrite::WideRink().halfWidth, 4800 / 2);
    EXPECT_EQ(arenawrite::StandardRink().halfLength, ai.halflength);
    EXPECT_EQ(arenawrite::StandardRink().cornerRadius, RINK_CORNER_RADIUS);
    arenawrite::ArenaWriter a;
    arenawrite::AddGeneratedArena(a, {0});
    const std::vector<std::uint8_t> archive = a.Build();
    for (std::int16_t kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        WriteFile("gamedata/arena.viv", archive);
        const ArenaSettings s = Settings({{1, kind}, {11, kind}});
        ArenaComponents* set = ArenaComponents::Create(ArenaComponents::kAll);
        loader = std::make_unique<ArenaFileLoader>();
        for (ArenaComponent* c : set->component)
            loader->AddComponent(c);
        const std::string printed = LoadLogged(*loader, s, scene.get());
        EXPECT_EQ(printed.find("NEVER USED"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
        for (int d = 0; d < 6; ++d)
            EXPECT_TRUE(PartShown(set->component[1]->GetInstance(0),
                                  ("doorShape" + std::to_string(d + 2)).c_str()));
        // The generated panes stand on the AI's boards for this kind (kind 3
        // plays on the standard rink and is drawn on it).
        GAMEOPT_SetWord(std::uint32_t(kind) << 17);
        AIARENA_SetRinkSize();
        const float w = AIARENA_Get().halfwidth;
        EXPECT_EQ(w, (kind == 1 || kind == 2 ? arenawrite::WideRink() : arenawrite::StandardRink())
                         .halfWidth);
        const struct {
            float x, y, z;
            bool breaks;
        } points[] = {
            {w, 288, 2600, true},     // bench side, a middle pane
            {w, 288, -2600, true},    //
            {-w, 288, 2000, true},    // penalty side
            {-w, 288, -3000, true},   //
            {w, 288, 1500, false},    // a section's first pane
            {w, 288, 3800, false},    // and its last
            {w, 288, 800, false},     // in front of the bench: no glass
            {-w, 288, 500, false},    // the penalty box
            {w, 100, 2600, false},    // below the glass
            {w - 1, 288, 2600, false} // off the glass line
        };
        for (const auto& p : points)
            EXPECT_EQ(RENDER_GlassPaneTest(CFVector3(p.x, p.y, p.z)), p.breaks)
                << p.x << "," << p.y << "," << p.z;
        ArenaComponents::Destroy();
        loader.reset();
    }
    GAMEOPT_SetWord(0);
    AIARENA_SetRinkSize();
}

TEST(GlassPanes, DistanceIsToThePanesLineAndOnlyBesideIt) {
    const CFVector3 a(0, 0, 0), b(100, 300, 100);
    EXPECT_NEAR(GLASS_PaneDistance(a, b, CFVector3(50, 0, 50)), 0, 1e-4);
    EXPECT_NEAR(GLASS_PaneDistance(a, b, CFVector3(100, 0, 0)), std::sqrt(5000.0f), 1e-3);
    EXPECT_FLOAT_EQ(GLASS_PaneDistance(a, b, CFVector3(150, 0, 150)), 1e6f);
    EXPECT_FLOAT_EQ(GLASS_PaneDistance(a, a, CFVector3(0, 0, 0)), 1e6f); // no extent
    CGlassBreakModel s;
    const std::vector<std::uint8_t> huge = arenawrite::PaneData({{0, 0, 0, 1, 1, 1}});
    std::vector<std::uint8_t> lying = huge;
    lying[0] = 2; // claims two panes, holds one
    EXPECT_FALSE(s.Read(lying.data(), std::uint32_t(lying.size())));
    EXPECT_EQ(s.panes, 0);
    EXPECT_TRUE(s.Read(huge.data(), std::uint32_t(huge.size())));
    EXPECT_EQ(s.panes, 1);
    EXPECT_EQ(s.NearestPane(CFVector3(0.5f, 0, 600)), -1); // beyond 480
}

// Doors swing on the render clock; the boards' closed-door part gives way.
TEST_F(WholeArena, AnOpenDoorShowsItsModelSwungInPlaceOfTheBoardsPart) {
    CHRInterface::Create();
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    CTimeSource clock;
    CHRSystemState::Get()->clock = &clock;
    RENDER_InitArenaEffects(0, 0, 0);
    LoadAll(Settings({}));
    auto* boards = dynamic_cast<BoardComponent*>(ArenaComponents::Get()->component[1]);
    CHRBoardsDoor* door = boards->DoorObject(4);
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(InGroup(CHRScene::kIceAbove, door));
    EXPECT_EQ(boards->DoorObject(6), nullptr);
    // Door 0 carries the glass door pane.
    auto* glass = dynamic_cast<GlassComponent*>(ArenaComponents::Get()->component[3]);
    EXPECT_EQ(boards->DoorObject(0)->second, glass->GetInstance(1));
    EXPECT_EQ(boards->DoorObject(2)->second, nullptr);

    const CFMatrix4 rest = door->model->transform;
    door->Update();
    EXPECT_FALSE(door->model->visible);
    EXPECT_TRUE(PartShown(boards->GetInstance(0), "doorShape6"));

    RENDER_SetDoor(4, 1, 1); // a quarter turn over 100 units
    clock.AddTime(100);
    door->Update();
    EXPECT_TRUE(door->model->visible);
    EXPECT_FALSE(PartShown(boards->GetInstance(0), "doorShape6"));
    const CFMatrix4& m = door->model->transform;
    EXPECT_NEAR(m.m[0][0], 0.0f, 1e-5); // turned to 1.5 pi
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(m.m[3][c], rest.m[3][c]) << c;

    RENDER_SetDoor(4, 0, 0);
    door->Update();
    EXPECT_FALSE(door->model->visible);
    EXPECT_TRUE(PartShown(boards->GetInstance(0), "doorShape6"));
    EXPECT_EQ(std::memcmp(&door->model->transform, &rest, sizeof rest), 0);

    RENDER_ShutdownArenaEffects();
    ArenaComponents::Destroy();
    CHRSystemState::Destroy();
    CHRInterface::Destroy();
}

TEST_F(WholeArena, NetsFollowTheirTrajectoriesAndHideTheirReflectionWithThem) {
    CHRInterface::Create();
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    CTrajectory traj;
    traj.output = g_IdentityMatrix;
    traj.output.m[3][2] = 4176;
    RENDER_SetNetTraj(&traj, 1);
    LoadAll(Settings({}));
    auto* nets = dynamic_cast<NetComponent*>(ArenaComponents::Get()->component[2]);
    CHRNet* net = nets->Net(1);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(RootIndex(net) + 1, RootIndex(scene->GetGroup(CHRScene::kGlass)));
    net->visible = false;
    net->Update();
    EXPECT_FLOAT_EQ(net->mesh->transform.m[3][2], 4176);
    EXPECT_FLOAT_EQ(net->post->transform.m[3][2], 4176);
    EXPECT_FALSE(net->reflection->visible);
    ArenaComponents::Destroy();
    CHRSystemState::Destroy();
    CHRInterface::Destroy();
}

TEST(PuckLevels, TheCamerasDistanceChoosesOneOfThePucksModels) {
    const struct {
        float distance;
        int models, level;
    } cases[] = {{0, 3, 2},    {1900, 3, 2},  {1920, 3, 1}, {2000, 3, 1}, {3810, 3, 1},
                 {3830, 3, 0}, {1e12f, 3, 0}, {-5, 3, 2},   {5000, 1, 0}, {100, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CHRPuck::LevelFor(c.distance, c.models), c.level) << c.distance;
}

TEST_F(WholeArena, ThePuckFollowsItsTrajectoryAndShrinksOutsidePlay) {
    CHRInterface::Create();
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    CTrajectory traj;
    traj.output = g_IdentityMatrix;
    traj.output.m[3][0] = 100;
    traj.output.m[3][2] = 200;
    RENDER_SetPuckTraj(&traj);
    LoadAll(Settings({}));
    auto* component = dynamic_cast<PuckComponent*>(ArenaComponents::Get()->component[5]);
    CHRPuck* puck = component->Puck();
    ASSERT_NE(puck, nullptr);
    EXPECT_EQ(RootIndex(puck), RootIndex(scene->GetGroup(CHRScene::kIceAbove)) + 1);
    ASSERT_EQ(puck->childCount, 3);

    const std::int32_t state = g_GameFlow.state;
    g_GameFlow.state = GAME_STATE_FACEOFF; // in play
    puck->Update();
    int i = 0;
    for (CRenderObj* c = puck->first; c; c = c->next, ++i) {
        EXPECT_EQ(c->visible, i == 2) << i; // no camera: the nearest model
        EXPECT_FLOAT_EQ(static_cast<CRenderObjFastModel*>(c)->transform.m[3][0], 100);
        EXPECT_FLOAT_EQ(static_cast<CRenderObjFastModel*>(c)->transform.m[0][0], 1);
    }
    g_GameFlow.state = 0; // outside play
    puck->Update();
    EXPECT_FLOAT_EQ(puck->transform.m[0][0], 0.7f);
    EXPECT_FLOAT_EQ(puck->transform.m[2][2], 0.7f);
    EXPECT_FLOAT_EQ(puck->transform.m[3][2], 200);
    g_GameFlow.state = state;

    component->Hide();
    puck->Update();
    EXPECT_FALSE(puck->visible);
    component->Show();
    puck->Update();
    EXPECT_TRUE(puck->visible);
    ArenaComponents::Destroy();
    RENDER_SetPuckTraj(nullptr);
    CHRSystemState::Destroy();
    CHRInterface::Destroy();
}

// The generated crowd: the tree of four stands of four leaves, every
// spectator in the lower stands (beyond the boards, on a tread), a full
// house, and the eleven clips found with their frames one later.
TEST_F(WholeArena, TheCrowdFillsTheLowerStandsAndFindsItsClips) {
    ArenaComponents* set = LoadGeneratedArena(scene.get(), loader);
    auto* crowd = dynamic_cast<CrowdComponent*>(set->component[6]);
    ASSERT_TRUE(crowd && crowd->Tree() && crowd->Clips());
    const CrowdTreeContainer& tree = *crowd->Tree();
    EXPECT_EQ(tree.TreeCount(), 5);
    ASSERT_EQ(tree.LeafCount(), 16);
    int sum = 0;
    for (int l = 0; l < tree.LeafCount(); ++l) {
        EXPECT_EQ(tree.Leaf(l)->first, sum);
        sum += tree.Leaf(l)->count;
    }
    EXPECT_EQ(sum, tree.SpectatorCount());
    EXPECT_GT(tree.SpectatorCount(), 4000);
    for (int i = 0; i < tree.SpectatorCount(); ++i) {
        const CFMatrix4& m = *tree.Members()[i].matrix;
        ASSERT_TRUE(std::fabs(m.m[3][0]) > 2040 + 300 || std::fabs(m.m[3][2]) > 4800 + 240) << i;
        // The first tread is 64 up; a figure scaled by s sits (1 - s) x 288 higher.
        ASSERT_GT(m.m[3][1], 64 - 0.1f * 288 - 0.01f) << i;
        ASSERT_EQ(tree.Members()[i].state->visible, 1) << "a full house: " << i;
        ASSERT_TRUE(tree.Members()[i].bearing >= 0 && tree.Members()[i].bearing <= 31415);
    }
    for (int state = 0; state < CrowdClipTable::kStates; ++state) {
        const CrowdClip* clip = crowd->Clips()->Clip(state);
        ASSERT_NE(clip, nullptr) << CrowdClipTable::kNames[state];
        EXPECT_EQ(clip->first, 30 * state + 1);
        EXPECT_EQ(clip->last, 30 * state + 30);
    }
    EXPECT_TRUE(InGroup(CHRScene::kIceAbove, &crowd->Tree()->LevelGroup(2))) << "drawn in play too";
    crowd->Hide();
    EXPECT_FALSE(crowd->Tree()->LevelGroup(0).visible);
    crowd->Show();
    EXPECT_TRUE(crowd->Tree()->LevelGroup(0).visible);
}

// Damaged crowd files build what they hold and no more.
TEST(CrowdFiles, ATruncatedTreeKeepsWholeRecordsAndBadClipFilesHoldNone) {
    std::vector<std::uint8_t> file;
    auto word = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            file.push_back(std::uint8_t(v >> 8 * k));
    };
    auto floats = [&](std::initializer_list<float> fs) {
        for (float f : fs) {
            std::uint32_t v;
            std::memcpy(&v, &f, 4);
            word(v);
        }
    };
    word(kCrowdTagLeaf);
    floats({0, 0, 0, 100, 100, 100});
    word(1000); // more spectators than the file holds
    for (int i = 0; i < 3; ++i) {
        word(kCrowdTagPerson);
        floats({float(i), 0, 0, 0});
        word(0);
        word(0);
    }
    file.resize(file.size() - 2); // the third is cut
    ZQGL::Model* models[3] = {};
    {
        CrowdTreeContainer tree;
        ASSERT_TRUE(tree.Build(file.data(), std::uint32_t(file.size()), models, 0.2f));
        EXPECT_EQ(tree.LeafCount(), 1);
        EXPECT_EQ(tree.SpectatorCount(), 2);
        EXPECT_FLOAT_EQ(tree.Leaf(0)->radius,
                        0.5f * std::sqrt(3 * 100.0f * 100 + 2 * 48 * 100.0f + 48 * 48));
    }
    EXPECT_EQ(ZQGL::InstancePool::users, 0) << "the leaves gave the pool back";
    const std::uint8_t noTags[16] = {1, 2, 3};
    CrowdTreeContainer empty;
    EXPECT_FALSE(empty.Build(noTags, sizeof noTags, models, 1));

    CrowdClipTable clips;
    const std::uint8_t overrun[8] = {0, 0, 0, 0, 5, 0, 0, 0}; // five records, none there
    EXPECT_FALSE(clips.Read(overrun, sizeof overrun));
    EXPECT_EQ(clips.RecordCount(), 0);
    EXPECT_EQ(clips.Clip(0), nullptr);
    EXPECT_EQ(clips.Clip(11), nullptr);
}

TEST(CrowdSeats, AttendanceFillsHalfAtLeastAndAQuarterAreDistinguished) {
    const struct {
        float attendance;
        int occupied, distinguished;
    } cases[] = {{0.2f, 256, 64}, {1.0f, 512, 128}, {0.75f, 384, 96}};
    for (const auto& c : cases) {
        CrowdSeatDeck deck;
        deck.Build(c.attendance, 0.25f);
        int occupied = 0, distinguished = 0;
        for (int s : deck.seat) {
            occupied += s >= 0;
            distinguished += s >= 0 && s <= 4;
            EXPECT_LE(s, 17);
        }
        EXPECT_EQ(occupied, c.occupied) << c.attendance;
        EXPECT_EQ(distinguished, c.distinguished) << c.attendance;
    }
}

namespace {

// A member of a nested archive of the arena image; empty when absent.
std::vector<std::uint8_t> Member(const std::vector<std::uint8_t>& arena, const char* archive,
                                 const char* name) {
    std::uint32_t at = 0, size = 0;
    if (!VIV_findentry(arena.data(), std::uint32_t(arena.size()), archive, 0, &at, &size))
        return {};
    const std::uint8_t* inner = arena.data() + at;
    std::uint32_t memberAt = 0, memberSize = 0;
    if (!VIV_findentry(inner, size, name, 0, &memberAt, &memberSize))
        return {};
    return std::vector<std::uint8_t>(inner + memberAt, inner + memberAt + memberSize);
}

} // namespace

// The glass's animation data as the glass reads it: the quarter skeletons
// the load keeps, a shatter animation that moves a broken pane's shards,
// the glass skeleton and the bone file that names its bones, and the
// stencil panes on the glass line.
TEST_F(WholeArena, TheGlassBonesFollowTheGlassPiecesInGroupsASkinHolds) {
    arenawrite::ArenaWriter a;
    arenawrite::AddGeneratedArena(a, {0});
    const std::vector<std::uint8_t> arena = a.Build();
    WriteFile("gamedata/arena.viv", arena);
    ArenaComponents* set = ArenaComponents::Create(ArenaComponents::kAll);
    loader = std::make_unique<ArenaFileLoader>();
    for (ArenaComponent* c : set->component)
        loader->AddComponent(c);
    LoadLogged(*loader, Settings({}), scene.get());
    ArenaComponent* glass = set->component[3];

    ZQGLAnim::Init(256 * 1024, 0);
    // The ripple bones: every record names a bone of the glass skeleton.
    const ArenaData* skel = glass->GetData(17);
    ASSERT_TRUE(skel && skel->bytes);
    CSkeleton glassSkeleton;
    ASSERT_TRUE(
        glassSkeleton.Load(static_cast<std::uint8_t*>(skel->bytes), std::int32_t(skel->size)));
    const std::vector<std::uint8_t> bones = Member(arena, "zrvarena.viv", "zrv.gls");
    ASSERT_GE(bones.size(), 4u);
    const int n = bones[0];
    ASSERT_EQ(bones.size(), 4u + 60u * std::size_t(n));
    EXPECT_EQ(n, glassSkeleton.GetBoneCount());
    // The bones' groups are the skinned glass's parts: at most 16 bones each,
    // within the palette a skinned part holds.
    int roots = 0, ringBones = 0;
    std::map<std::uint32_t, int> perGroup;
    std::vector<std::pair<CFVector3, std::uint32_t>> ring; // ground place, group
    for (int b = 0; b < n; ++b) {
        const std::uint8_t* r = bones.data() + 4 + 60 * b;
        const std::string name(reinterpret_cast<const char*>(r));
        EXPECT_GE(glassSkeleton.FindBone(name.c_str()), 0) << name;
        float v[7];
        std::memcpy(v, r + 32, sizeof v);
        std::uint32_t group;
        std::memcpy(&group, r + 56, 4);
        if (name.find("root") != std::string::npos) {
            ++roots;
            continue;
        }
        ++perGroup[group];
        ++ringBones;
        ring.push_back({CFVector3(v[0], 0, v[2]), group});
        // On the boards' line, its normal towards the ice.
        EXPECT_LT(v[0] * v[3] + v[2] * v[5], 0) << name;
        EXPECT_TRUE(std::fabs(v[0]) > 2039 || std::fabs(v[2]) > 3839) << name;
    }
    EXPECT_EQ(roots, 1);
    for (const auto& [group, count] : perGroup)
        EXPECT_TRUE(count >= 1 && count <= 16) << group << ": " << count;
    glassSkeleton.Unload();
    ZQGLAnim::Shutdown();

    // The stencil panes: zone by zone the glass pieces the bones stand for.
    const char* const zones[9] = {"north",     "northwest", "west",      "southwest", "south",
                                  "southeast", "east",      "northeast", "bench"};
    for (int z = 0; z < 9; ++z) {
        const std::vector<std::uint8_t> pbb = Member(
            arena, "zrvarena.viv", ("glass_stencil_" + std::string(zones[z]) + ".pbb").c_str());
        ASSERT_GE(pbb.size(), 4u) << zones[z];
        std::uint32_t count;
        std::memcpy(&count, pbb.data(), 4);
        EXPECT_EQ(pbb.size(), 4 + 24 * std::size_t(count)) << zones[z];
        EXPECT_GT(count, 0u) << zones[z];
        if (z < 8)
            ringBones -= int(count);
        EXPECT_EQ(arenawrite::GlassPieces(arenawrite::StandardRink(), z).size(), count);
    }
    EXPECT_EQ(ringBones, 0) << "a bone for every piece of the ring's glass";

    // A breakable section's panes are the glass pieces that its own bone
    // group holds: the break hides that group while they stand in for it.
    const arenawrite::RinkSize rink = arenawrite::StandardRink();
    for (int section = 0; section < 4; ++section) {
        const auto panes = arenawrite::BreakablePanes(rink, section);
        ASSERT_FALSE(panes.empty());
        const float x = panes[0][0];
        const float z0 = std::min(panes.front()[2], panes.back()[5]),
                    z1 = std::max(panes.front()[2], panes.back()[5]);
        auto inside = [&](float px, float pz) { return px * x > 0 && pz > z0 && pz < z1; };
        std::vector<std::array<float, 6>> pieces;
        for (const auto& piece : arenawrite::GlassPieces(rink, x > 0 ? 6 : 2))
            if (inside(piece[0], (piece[2] + piece[5]) / 2))
                pieces.push_back(piece);
        EXPECT_EQ(pieces.size(), panes.size()) << "section " << section;
        for (const auto& pane : panes) {
            bool matched = false;
            for (const auto& piece : pieces)
                for (bool swapped : {false, true}) {
                    const float a = swapped ? piece[5] : piece[2],
                                b = swapped ? piece[2] : piece[5];
                    matched = matched ||
                              (std::fabs(a - pane[2]) < 0.5f && std::fabs(b - pane[5]) < 0.5f &&
                               std::fabs(piece[0] - pane[0]) < 0.5f);
                }
            EXPECT_TRUE(matched) << "section " << section << ": no piece " << pane[2] << " .. "
                                 << pane[5];
        }
        std::set<std::uint32_t> in, out;
        for (const auto& [at, group] : ring)
            (inside(at.x, at.z) ? in : out).insert(group);
        ASSERT_EQ(in.size(), 1u) << "section " << section;
        EXPECT_EQ(out.count(*in.begin()), 0u) << "section " << section;
    }
}

namespace {

// A model's first bone block ("BoneMatrices.<part>"), 16 floats a bone.
const float* BoneBlock(CRenderObjFastModel* o) {
    for (int p = 0; o && p < o->partCount; ++p) {
        ZQGL::Model* part = o->arrays->instances[p];
        for (int i = 0; i < part->GetVariableCount(); ++i) {
            const char* name = nullptr;
            std::uint32_t size = 0;
            std::uint8_t* target = nullptr;
            if (part->GetVariable(i, &name, &size, &target) &&
                std::strncmp(name, "BoneMatrices.", 13) == 0)
                return reinterpret_cast<const float*>(target);
        }
    }
    return nullptr;
}

// A puck into a breakable pane: the glass breaks there on its next update,
// the pane's part gives way to four falling quarters on the render clock,
// the time goes to the replay record, and a restart mends it; a replay that
// reaches a break already playing starts it at its recorded time.
TEST_F(WholeArena, AStruckPaneBreaksItsShardsFallOnTheClockAndARestartMendsIt) {
    CHRInterface::Create();
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    CTimeSource clock;
    CHRSystemState::Get()->clock = &clock;
    ZQGLAnim::Init(256 * 1024, 0);
    arenawrite::ArenaWriter a;
    arenawrite::AddGeneratedArena(a, {0});
    WriteFile("gamedata/arena.viv", a.Build());
    ArenaComponents* set = ArenaComponents::Create(ArenaComponents::kAll);
    loader = std::make_unique<ArenaFileLoader>();
    for (ArenaComponent* c : set->component)
        loader->AddComponent(c);
    // The four shatter clips come from one read of their archive.
    struct Opens final : IFileLocObserver {
        int clipArchive = 0;
        void Opened(const char* path, bool) override {
            const std::string p = path;
            const std::string clips = "arena.viv|common.viv";
            clipArchive += p.size() >= clips.size() &&
                           p.compare(p.size() - clips.size(), clips.size(), clips) == 0;
        }
    } opens;
    IFileLocObserver* before = FILELOC_setobserver(&opens);
    LoadLogged(*loader, Settings({}), scene.get());
    FILELOC_setobserver(before);
    EXPECT_EQ(opens.clipArchive, 1);
    RENDER_InitArenaEffects(0, 0, 0);
    auto* component = dynamic_cast<GlassComponent*>(set->component[3]);
    CHRGlass* glass = component->Glass();
    ASSERT_NE(glass, nullptr);
    const float w = arenawrite::StandardRink().halfWidth;

    // The glass reflections' nine sections stand on the glass's stencil models.
    {
        const CGlassStencilModel* stencils = glass->StencilModels();
        ASSERT_NE(stencils, nullptr);
        ReflectionZones zones;
        zones.Create(glass);
        for (int i = 0; i < ReflectionZones::kZones; ++i) {
            ASSERT_NE(zones.zone[i], nullptr);
            EXPECT_EQ(zones.zone[i]->stencil, &stencils[i]) << i;
            EXPECT_GT(stencils[i].panes, 0) << i;
        }
    }

    // The drawing asks the same panes as the simulation.
    for (const CFVector3& p : {CFVector3(w, 288, 2600), CFVector3(w, 288, 1500),
                               CFVector3(-w, 288, -3000), CFVector3(w - 1, 288, 2600)})
        EXPECT_EQ(glass->CanBreakAt(p), RENDER_GlassPaneTest(p)) << p.x << "," << p.z;

    glass->Update();
    EXPECT_NE(glass->mode, CHRGlass::kBreaking);
    ASSERT_TRUE(RENDER_GlassImpact(CFVector3(w, 288, 2600)));
    glass->Update();
    EXPECT_EQ(glass->mode, CHRGlass::kBreaking);
    EXPECT_EQ(glass->brokenSection, 0); // the bench side, z > 0
    const int pane = glass->brokenPane;
    ASSERT_GT(pane, 0);
    CRenderObjFastModel* section = component->GetInstance(3);
    char broken[32];
    std::snprintf(broken, sizeof broken, "pane_%02d", pane);
    EXPECT_FALSE(PartShown(section, broken));
    EXPECT_TRUE(PartShown(section, "pane_00"));
    EXPECT_GE(glass->hiddenGroup, 0);

    // Where shard b of a quarter (at rest at (x, y) of the pane) is drawn:
    // its skin matrix (transposed) applied to that point, then the quarter
    // model's own placement (which carries its culling sphere along).
    auto shard = [&](int quarter, float x, float y) {
        glass->Render();
        CRenderObjFastModel* model = component->GetInstance(7 + quarter);
        const float* m = BoneBlock(model);
        EXPECT_NE(m, nullptr);
        if (!m)
            return CFVector3(0, 0, 0);
        m += 32;
        const float(&t)[4][4] = model->transform.m;
        return CFVector3(m[0] * x + m[1] * y + m[3] + t[3][0], m[4] * x + m[5] * y + m[7] + t[3][1],
                         m[8] * x + m[9] * y + m[11] + t[3][2]);
    };
    const CFVector3 start = shard(0, -30, 456), lowStart = shard(3, 90, 264);
    EXPECT_NEAR(start.x, w, 1) << "on the pane's line";
    EXPECT_NEAR(start.y, 456, 1);
    clock.AddTime(7 * CHRGlass::kClockPerFrame);
    glass->Update();
    EXPECT_NEAR(RENDER_GetGlassBreak().state, 7, 1e-3);
    const CFVector3 at7 = shard(0, -30, 456);
    clock.AddTime(100 * CHRGlass::kClockPerFrame);
    glass->Update();
    EXPECT_NEAR(RENDER_GetGlassBreak().state, 19, 1e-3) << "held at the clip's last frame";
    const CFVector3 end = shard(0, -30, 456), lowEnd = shard(3, 90, 264);
    EXPECT_LT(end.y, start.y - 50) << "the upper shard falls";
    EXPECT_LT(lowEnd.y, lowStart.y - 25) << "the lower one less far";
    EXPECT_GT(std::fabs(end.x - start.x), 40) << "off the pane's line";

    RENDER_ClearGlassBreak();
    glass->Update();
    EXPECT_NE(glass->mode, CHRGlass::kBreaking);
    EXPECT_TRUE(PartShown(section, broken)) << "a restart mends the pane";

    // The replay's record reaches a break already 7 frames in.
    GlassBreakRequest& r = CHRInterface::Get()->glassBreak;
    r.point = CFVector4{w, 288, 2600, 1};
    r.state = 7;
    glass->Update();
    EXPECT_EQ(glass->mode, CHRGlass::kBreaking);
    const CFVector3 again = shard(0, -30, 456);
    EXPECT_NEAR(again.y, at7.y, 1e-3);
    EXPECT_NEAR(again.x, at7.x, 1e-3);

    RENDER_ShutdownArenaEffects();
    ArenaComponents::Destroy();
    ZQGLAnim::Shutdown();
    CHRSystemState::Destroy();
    CHRInterface::Destroy();
}

// The mirrored players cost the frame only when someone is mirrored: with
// nobody by the glass no mask is written and nothing is drawn, in the
// shared mask's mode and in the masks by section alike; the debug view,
// which shows the masks, draws them all the same.
TEST_F(WholeArena, TheGlassReflectionsDrawOnlyWhenSomeoneIsMirrored) {
    CHRInterface::Create();
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    CTimeSource clock;
    CHRSystemState::Get()->clock = &clock;
    ZQGLAnim::Init(256 * 1024, 0);
    ArenaComponents* set = LoadGeneratedArena(scene.get(), loader);
    auto* component = dynamic_cast<GlassComponent*>(set->component[3]);
    ASSERT_TRUE(component && component->Glass());
    CRender::GetContext()->stencilBits = 8;
    ASSERT_TRUE(TUNING_Create());
    auto use = [](int detail, int debug) {
        for (const int kind : {RENDER_DETAIL_ONPLAYPLAYER, RENDER_DETAIL_OFFPLAYPLAYER})
            TUNING_Get()->detail[kind] = std::uint32_t(detail);
        CTuningItem* item = TUNING_GetItem(TUNING_GLASS_REFLECTIONS);
        for (int e = 0; e < item->GetEntryCount(); ++e)
            if (std::string(item->GetEntries()[e].name) == "Debug Reflections")
                item->GetEntries()[e].intValue = debug;
        GlassReflections::ApplySwitches();
    };
    {
        ReflectionZones zones;
        zones.Create(component->Glass());
        GlassReflectionGroup group;
        // A figure with no actor record stands at centre ice, inside the
        // sides' and the ends' boxes; the ice sheet stands in for his model.
        const GlassReflectionHook player{-1, set->component[0]->GetInstance(0)};
        ASSERT_NE(player.model, nullptr);
        const struct {
            int detail, players, debug;
            bool drawn;
        } cases[] = {
            {180, 0, 0, false}, {180, 1, 0, true}, // one mask for the whole glass
            {205, 0, 0, false}, {205, 1, 0, true}, // a mask of each section's own
            {180, 0, 1, true},  {205, 0, 1, true}, // the debug view shows the masks
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.detail << " " << c.players << " " << c.debug);
            use(c.detail, c.debug);
            zones.BuildFrame(&group, &player, c.players, nullptr);
            const int from = int(gfx->log.size());
            group.Render();
            int draws = 0;
            for (std::size_t i = std::size_t(from); i < gfx->log.size(); ++i)
                draws += gfx->log[i].rfind("Draw", 0) == 0;
            EXPECT_EQ(draws > 0, c.drawn) << draws;
        }
    }
    use(255, 0);
    TUNING_Destroy();
    GlassReflections::ApplySwitches();
    StencilRef::Reset();
    ArenaComponents::Destroy();
    ZQGLAnim::Shutdown();
    CHRSystemState::Destroy();
    CHRInterface::Destroy();
}

// "Render/Light" reaches the drawing: the door glass pushes the glass tint
// as its environment colour, the ice sheet and its scratch layer their
// colours with the surface's alpha.
TEST_F(WholeArena, TheLightSwitchesColourTheGlassAndTheIceAsTheyDraw) {
    LoadAll(Settings({}));
    ASSERT_TRUE(TUNING_Create());
    TuningEntry* entries = TUNING_GetItem(TUNING_LIGHT)->GetEntries();
    for (int e = 0; e < TUNING_GetItem(TUNING_LIGHT)->GetEntryCount(); ++e) {
        const std::string name = entries[e].name;
        if (name == "Glass EnvMapScale")
            entries[e].intValue = 128;
        else if (name == "LowIce Red")
            entries[e].intValue = 100;
        else if (name == "HighIce Blue")
            entries[e].intValue = 50;
    }
    TUNING_Reapply();
    ArenaComponents* set = ArenaComponents::Get();
    const struct {
        int component, instance, slot;
        std::uint32_t rgb; // what the slot holds while the object draws
    } cases[] = {
        {3, 1, 1, 0x808080}, // the door glass: white x 128 / 255
        {0, 0, 3, 0x64EEEE}, // the ice sheet: the low ice colour
        {0, 2, 3, 0xEEEE32}, // the scratch layer: the high ice colour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instance);
        CRenderObjFastModel* o = set->component[c.component]->GetInstance(c.instance);
        ASSERT_TRUE(o && o->preRender && o->postRender);
        const std::uint32_t before = CRender::GetColour(c.slot);
        o->preRender(o);
        EXPECT_EQ(CRender::GetColour(c.slot) & 0xFFFFFF, c.rgb);
        o->postRender(o);
        EXPECT_EQ(CRender::GetColour(c.slot), before);
    }
    TUNING_GetItem(TUNING_LIGHT)->Prepare(TUNING_LIGHT);
    TUNING_Destroy();
    RenderLight::ApplySwitches();
}

} // namespace
