// The arena loader over a generated "gamedata/arena.viv": which archives it
// opens, what it builds from a component's tables, and in which order the
// hooks see it.
#include "arena_fixture.h"
#include "arenawrite/arenawrite.h"
#include "cmn/render_zqgl/hrscene.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Eight names are enough for the largest case, two fixed archives and six different teams.
std::vector<std::string> Archives(const ArenaSettings& s) {
    char names[8][32];
    const int n = ArenaFileLoader::ArchiveNames(s, names, 8);
    return std::vector<std::string>(names, names + n);
}

// The set-up bytes are not copied straight across. Bytes 0 to 8 go to shorts 2 to 10 and bytes 9
// to 13 to shorts 12 to 16, while short 11 takes the same value as short 1, from bit 17 upward of
// the second argument. The first argument is held at 99.
TEST(ArenaSettingsRecord, SetUpBytesFillTheShortsAndTheScoreboardIsBounded) {
    std::uint8_t bytes[18];
    for (int i = 0; i < 18; ++i)
        bytes[i] = std::uint8_t(40 + i);
    // The running value here would be 54, which the scoreboard rule turns into 99, so the byte
    // gets one that is kept.
    bytes[14] = 12;
    const ArenaSettings s = ARENA_MakeSettings(140, 3u << 17, bytes);
    EXPECT_EQ(s.s[0], 99);
    EXPECT_EQ(s.s[1], 3);
    EXPECT_EQ(s.s[11], 3);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.s[2 + i], 40 + i) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.s[12 + i], 49 + i) << i;
    EXPECT_EQ(s.s[19], 12);
    EXPECT_EQ(s.s[18], 56); // byte 16
    EXPECT_EQ(s.s[17], 57); // byte 17; byte 15 is not read

    // 0 to 30 and 91 to 99 are kept and everything else becomes 99. The rows sit on both sides of
    // each limit.
    const struct {
        int byte, kept;
    } scoreboards[] = {{0, 0},   {30, 30}, {31, 99},  {50, 99}, {90, 99},
                       {91, 91}, {99, 99}, {100, 99}, {255, 99}};
    for (const auto& c : scoreboards) {
        bytes[14] = std::uint8_t(c.byte);
        EXPECT_EQ(ARENA_MakeSettings(1, 0, bytes).s[19], c.kept) << c.byte;
    }
}

// Shorts 6, 7, 16, 19, 2 and 0 pick the team archives, in that order, and a number already seen is
// skipped: 5, 5, 8, 5, 8, 5 gives team_05 and then team_08.
TEST(ArenaArchives, RinkKindChoosesTheArenaArchiveAndTeamsLoadOnce) {
    EXPECT_EQ(Archives(Settings({})),
              (std::vector<std::string>{"|common.viv", "|zrvarena.viv", "team_00.viv"}));
    // The wide kinds take the international rink; kind 3 is as wide as the
    // AI's rink for it, the standard one.
    for (int kind : {1, 2})
        EXPECT_EQ(Archives(Settings({{1, kind}, {6, 5}, {7, 5}, {16, 8}, {19, 5}, {2, 8}, {0, 5}})),
                  (std::vector<std::string>{"|common.viv", "|intarena.viv", "team_05.viv",
                                            "team_08.viv"}));
    EXPECT_EQ(Archives(Settings({{1, 3}, {11, 3}})),
              (std::vector<std::string>{"|common.viv", "|zrvarena.viv", "team_00.viv"}));
    // Six distinct numbers: every team archive is added, in first-seen order.
    EXPECT_EQ(
        Archives(Settings({{6, 1}, {7, 2}, {16, 3}, {19, 4}, {2, 5}, {0, 6}})),
        (std::vector<std::string>{"|common.viv", "|zrvarena.viv", "team_01.viv", "team_02.viv",
                                  "team_03.viv", "team_04.viv", "team_05.viv", "team_06.viv"}));
}

TEST(ArenaNames, PatternsTakeTheirShortAndTheExtension) {
    const ArenaSettings s = Settings({{6, 7}, {16, 12}});
    char buffer[64];
    // The 6 is the index of a short, not the number printed: s[6] is 7, so the name gets 007. With
    // -1 the pattern is used as it stands.
    EXPECT_STREQ(ArenaFileLoader::BuildName(buffer, sizeof buffer, "ilogo_%03d", 6, ".fsh", s),
                 "ilogo_007.fsh");
    EXPECT_STREQ(ArenaFileLoader::BuildName(buffer, sizeof buffer, "roof_%02d", 16, ".ord", s),
                 "roof_12.ord");
    EXPECT_STREQ(ArenaFileLoader::BuildName(buffer, sizeof buffer, "icex", -1, ".orl", s),
                 "icex.orl");
    // A buffer of 6 holds five characters and the terminator, so the name is cut and still
    // terminated.
    EXPECT_STREQ(ArenaFileLoader::BuildName(buffer, 6, "hinet_mesh.do", -1, "", s), "hinet");
}

// A component with one of everything the loader builds; its hooks note what
// they see.
const CFMatrix4 kShift(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);

// Hiding the object is a trace that Apply ran; an instance without a set-up stays visible.
class MarkSetup final : public ArenaRenderSetup {
public:
    void Apply(CRenderObjFastModel* object) const override { object->visible = false; }
};
const MarkSetup kMark;
// Does nothing. Its address is put in a different callback slot in three of the instances, to show
// that each slot reaches the matching member.
void Pre(CRenderObj*) {}

// In the model, texture and data tables the first row has a fixed name and the second takes its
// number from a short. With short 6 at 4 and short 7 at 9 they become post_04, logo_009 and
// temp_04.dat.
const ArenaModelEntry kModels[] = {{"block", -1, 0, -1}, {"post_%02d", 6, 1, 0}};
const ArenaTextureEntry kTextures[] = {{"common", -1, 0, 0}, {"logo_%03d", 7, 1, 0}};
const ArenaDataEntry kData[] = {{"table.dat", -1, 0}, {"temp_%02d.dat", 6, 1}};
// One row for each kind of placement. Between them they also cover a transform and none, a set-up
// and none, and the three callbacks.
const ArenaInstanceEntry kInstances[] = {
    {0, nullptr, 3, kArenaAppendToGroup, nullptr, Pre, nullptr, nullptr},
    {1, &kShift, 3, kArenaBeforeGroup, &kMark, nullptr, Pre, nullptr},
    {1, nullptr, 6, kArenaAfterGroup, nullptr, nullptr, nullptr, Pre},
    {0, nullptr, 2, kArenaNotPlaced, nullptr, nullptr, nullptr, nullptr},
};

// Each hook adds a section to log, so one string shows both the order of the hooks and what was
// there when each ran, with + for present and - for absent.
class TestComponent : public ArenaComponent {
public:
    // Models, instances, textures and data. The getters index their tables without a check, so
    // these counts must match the table lengths.
    TestComponent() : ArenaComponent(2, 4, 2, 2) {}
    const ArenaModelEntry* GetModelEntry(int i) const override { return &kModels[i]; }
    const ArenaTextureEntry* GetTextureEntry(int i) const override { return &kTextures[i]; }
    const ArenaInstanceEntry* GetInstanceEntry(int i) const override { return &kInstances[i]; }
    const ArenaDataEntry* GetDataEntry(int i) const override { return &kData[i]; }
    void OnTexturesLoaded(const ArenaSettings&) override {
        log += "textures:";
        for (int i = 0; i < TextureCount(); ++i)
            log += GetTextureFile(i) ? "+" : "-";
        // Textures come before models, so a model found at this point means the loader's order has
        // changed.
        log += GetModel(0) ? " models too early;" : ";";
        // Renamed before the library sees it.
        if (GetTextureFile(1) && GetTextureFile(1)->CreateTextures(false) > 0)
            GetTextureFile(1)->GetTexture(0)->SetName("AD01");
    }
    void OnModelsBuilt(const ArenaSettings&) override {
        log += "models:";
        // A model counts as present only if it also has data.
        for (int i = 0; i < ModelCount(); ++i)
            log += GetModel(i) && GetModel(i)->GetData() ? "+" : "-";
        log += ";";
    }
    void OnDataLoaded(const ArenaSettings&) override {
        // Logs sizes, with 0 for a file that was not found.
        log += "data:" + std::to_string(GetData(0) ? GetData(0)->size : 0) + "," +
               std::to_string(GetData(1) ? GetData(1)->size : 0) + ";";
    }
    void OnInstancesBuilt(const ArenaSettings&, CHRScene* s) override {
        log += "instances:";
        for (int i = 0; i < InstanceCount(); ++i)
            log += GetInstance(i) ? "+" : "-";
        log += s ? " scene;" : ";";
    }
    std::string log;
};

class ArenaLoad : public ArenaFixture {
protected:
    static void AddModel(arenawrite::ArenaWriter& a, const std::string& archive,
                         const std::string& name) {
        a.AddModel(archive, name, arenawrite::StubModel({name + "Shape"}));
    }
    // common.viv holds the fixed names, team_04.viv the numbered ones.
    void WriteArena() {
        arenawrite::ArenaWriter a;
        AddModel(a, "common.viv", "block");
        a.Add("common.viv", "common.fsh", arenawrite::SolidTexture("COMN", 0xFF00FF00));
        a.Add("common.viv", "table.dat", Bytes(std::string(12, 'x')));
        // Added without members: the settings used here ask for this archive by name, but nothing
        // in the tables comes from it.
        a.AddArchive("zrvarena.viv");
        AddModel(a, "team_04.viv", "post_04");
        a.Add("team_04.viv", "logo_009.fsh", arenawrite::SolidTexture("LOGO", 0xFFFF0000));
        a.Add("team_04.viv", "temp_04.dat", Bytes(std::string(5, 'y')));
        WriteFile("gamedata/arena.viv", a.Build());
    }
    static std::vector<std::uint8_t> Bytes(const std::string& s) {
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }
};

TEST_F(ArenaLoad, TablesBecomeTexturesModelsDataAndPlacedObjectsHooksInOrder) {
    WriteArena();
    CHRScene scene;
    // On the heap so that it can be deleted while the scene is still alive, for the unlinking
    // checks at the end.
    auto* component = new TestComponent;
    ArenaFileLoader loader;
    loader.AddComponent(component);
    EXPECT_EQ(loader.CountModels(), 2);
    EXPECT_EQ(loader.CountTextures(), 2);
    EXPECT_EQ(loader.CountData(), 2);
    const std::string printed = LoadLogged(loader, Settings({{6, 4}, {7, 9}}), &scene);

    EXPECT_EQ(component->log, "textures:++;models:++;data:12,5;instances:++++ scene;");
    // The logged output must not report a loaded texture as unused.
    EXPECT_EQ(printed.find("WAS LOADED AND NEVER USED"), std::string::npos) << printed;
    ASSERT_NE(component->GetTextureFile(1), nullptr);
    EXPECT_NE(component->GetTextureFile(1)->FindTexture("AD01"), nullptr);
    EXPECT_EQ(std::memcmp(component->GetData(1)->bytes, "yyyyy", 5), 0);

    // Instances: model, transform, callbacks, set-up and placement.
    CRenderObjFastModel* o[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(o[i] = component->GetInstance(i), nullptr) << i;
    EXPECT_EQ(o[0]->fastModel, component->GetModel(0));
    EXPECT_EQ(o[1]->fastModel, component->GetModel(1));
    // The translation is the last row of kShift, 5, 6, 7. An instance with no transform has 0
    // there.
    EXPECT_FLOAT_EQ(o[1]->transform.m[3][2], 7);
    EXPECT_FLOAT_EQ(o[0]->transform.m[3][2], 0);
    EXPECT_EQ(o[0]->preRender, &Pre);
    EXPECT_EQ(o[1]->postRender, &Pre);
    EXPECT_EQ(o[2]->update, &Pre);
    EXPECT_FALSE(o[1]->visible);
    EXPECT_TRUE(o[0]->visible);
    CRenderObjNamedGroup* above = scene.GetGroup(CHRScene::kIceAbove);
    // Appending makes the object the group's last child, while before and after make it a sibling
    // on that side of the group. One that is not placed has no neighbours.
    EXPECT_EQ(above->last, o[0]);
    EXPECT_EQ(above->previous, o[1]);
    EXPECT_EQ(scene.GetGroup(CHRScene::kGlass)->next, o[2]);
    EXPECT_EQ(o[3]->next, nullptr);
    EXPECT_EQ(o[3]->previous, nullptr);

    // The component unlinks its objects as it goes.
    delete component;
    EXPECT_EQ(above->childCount, 0);
    // With the object gone, the glass group's next sibling is the transparent group again.
    EXPECT_EQ(scene.GetGroup(CHRScene::kGlass)->next, scene.GetGroup(CHRScene::kTransparent));
}

// Global because the damage hook is a plain function and has no other way to reach the test's
// data.
std::vector<std::string> g_damaged;
void NoteDamaged(const char* path, const char* what) {
    g_damaged.push_back(std::string(path) + ": " + what);
}

// team_04.viv inside arena.viv whose first directory entry claims more bytes
// than the archive holds fails the archive checks: every load goes as without
// its members, and only the first says so.
TEST_F(ArenaLoad, AnArchiveFailingTheChecksLoadsAsAMissingOneReportedOnce) {
    const FileLocDamagedFn before = FILELOC_setdamaged(NoteDamaged);
    g_damaged.clear();
    auto load = [&] {
        // Declared before the component and so destroyed after it, which lets the component unlink
        // its objects from a scene that still exists.
        CHRScene scene;
        TestComponent component;
        ArenaFileLoader loader;
        loader.AddComponent(&component);
        LoadLogged(loader, Settings({{6, 4}, {7, 9}}), &scene);
        return component.log;
    };
    // Leaves team_04.viv out altogether. The log this gives is what a load with the damaged
    // archive must match.
    arenawrite::ArenaWriter missing;
    AddModel(missing, "common.viv", "block");
    missing.Add("common.viv", "common.fsh", arenawrite::SolidTexture("COMN", 0xFF00FF00));
    missing.Add("common.viv", "table.dat", Bytes(std::string(12, 'x')));
    missing.AddArchive("zrvarena.viv");
    WriteFile("gamedata/arena.viv", missing.Build());
    const std::string withoutTeam = load();
    // The fixed names load and the numbered ones do not, yet all four instances are built, even
    // those whose model is absent.
    EXPECT_EQ(withoutTeam, "textures:+-;models:+-;data:12,0;instances:++++ scene;");
    EXPECT_TRUE(g_damaged.empty()) << "a missing archive is not a damaged one";

    WriteArena();
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(dir / "gamedata/arena.viv", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::uint32_t offset = 0, size = 0;
    ASSERT_TRUE(
        VIV_findentry(bytes.data(), std::uint32_t(bytes.size()), "team_04.viv", 0, &offset, &size));
    // The bytes overwritten are 20 to 23 of the nested archive, so it has to be at least 24 long.
    ASSERT_GE(size, 24u);
    // The size becomes 0x7F7F7F7F, over two billion bytes, while the outer archive's own directory
    // is left as it was.
    for (int k = 0; k < 4; ++k) // the first member's size, big-endian
        bytes[offset + 20 + k] = 0x7F;
    WriteFile("gamedata/arena.viv", bytes);
    EXPECT_EQ(load(), withoutTeam);
    ASSERT_EQ(g_damaged.size(), 1u);
    // rfind from position 0 is a prefix test: the path is fixed, and the reason after it is left
    // open.
    EXPECT_EQ(g_damaged[0].rfind("gamedata/arena.viv|team_04.viv: ", 0), 0u) << g_damaged[0];
    EXPECT_EQ(load(), withoutTeam) << "the next match's load";
    EXPECT_EQ(g_damaged.size(), 1u);
    FILELOC_setdamaged(before);
}

TEST_F(ArenaLoad, ATenthComponentIsIgnored) {
    ArenaFileLoader loader;
    std::vector<std::unique_ptr<ArenaComponent>> made;
    for (int i = 0; i < 10; ++i) {
        // Every component gets a different model count, so the total tells which were taken; with
        // the tenth it would be 55. The vector keeps ownership and the loader gets plain pointers.
        made.push_back(std::make_unique<ArenaComponent>(i + 1, 0, 0, 0));
        loader.AddComponent(made.back().get());
    }
    EXPECT_EQ(loader.GetComponent(8), made[8].get());
    EXPECT_EQ(loader.CountModels(), 45); // 1 + ... + 9, not the tenth's 10
}

} // namespace
