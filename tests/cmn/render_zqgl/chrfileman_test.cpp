// The player-model manager over a generated "gamedata/players.viv": which
// models each group mask loads, the lookups by name, and the objects it makes.
#include "character_fixture.h"
#include "cmn/render_zqgl/chrfileman.h"
#include "cmn/render_zqgl/hrhelmet.h"
#include "cmn/render_zqgl/playerlight.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Checks which models a group mask brings in, how a name prefix finds one, and which created
// objects are reported to Track. The tests write a generated archive, call AddFiles with a mask
// and then Load with the same mask, which returns the number of models loaded. Afterwards a model
// is asked for by its table index, and an index whose model did not load gives null.
// TrackingManager overrides the Track hook to note objects in creation order, while the
// PlayerModels helpers turn results into names that can be compared.
class TrackingManager : public PlayerFileManager {
public:
    void Track(CRenderObj* object) override { tracked.push_back(object); }
    std::vector<CRenderObj*> tracked;
};

class PlayerModels : public CharacterFixture {
protected:
    // A null model marks an index that did not load, so walking the whole table shows what is
    // absent as well as what is present.
    std::set<std::string> Loaded(const PlayerFileManager& m) const {
        std::set<std::string> names;
        for (int i = 0; i < kPlayerModels; ++i)
            if (m.GetModel(i) != nullptr)
                names.insert(kPlayerModelTable[i].name);
        return names;
    }
    // A null object gives an empty string, so a failed lookup can sit in a table of expected names
    // as "".
    std::string NameOf(CRenderObjFastModel* object) const {
        return object != nullptr && object->fastModel != nullptr ? object->fastModel->GetName()
                                                                 : "";
    }
};

TEST_F(PlayerModels, EachMaskLoadsItsGroupsInTableOrder) {
    WriteFile("gamedata/players.viv", PlayersArchive());
    const std::set<std::string> skaterDetail = {"player2",   "playerS",   "playerR",  "phelm0_2",
                                                "phelm1_2",  "visor0_2",  "pglovel",  "pglover",
                                                "stickl0_2", "stickr0_2", "lefthand", "righthand"};
    {
        PlayerFileManager m;
        m.AddFiles(kPlayerGroupSkater);
        EXPECT_EQ(m.Load(kPlayerGroupSkater), int(skaterDetail.size()));
        EXPECT_EQ(Loaded(m), skaterDetail);
    }
    PlayerFileManager all;
    all.AddFiles();
    EXPECT_EQ(all.Load(), kPlayerModels);
    EXPECT_STREQ(all.GetName(), "PlayerFileManager");
    // The goalie detail group shares only the hands with the skaters'.
    PlayerFileManager goalie;
    goalie.AddFiles(kPlayerGroupGoalie);
    goalie.Load(kPlayerGroupGoalie);
    EXPECT_EQ(Loaded(goalie).count("lefthand"), 1u);
    EXPECT_EQ(Loaded(goalie).count("player2"), 0u);
    EXPECT_EQ(Loaded(goalie).count("goalieS"), 1u);
}

TEST_F(PlayerModels, FindObjectTakesTheFirstLoadedNameWithThePrefixIgnoringCase) {
    WriteFile("gamedata/players.viv", PlayersArchive());
    PlayerFileManager all, skater;
    all.AddFiles();
    all.Load();
    skater.AddFiles(kPlayerGroupSkater);
    skater.Load(kPlayerGroupSkater);
    // "player" gives player0 when everything is loaded but player2 for the skater group, because
    // models that are not loaded are passed over.
    const struct {
        PlayerFileManager* manager;
        const char* name;
        const char* found;
    } cases[] = {{&all, "player", "player0"},       {&skater, "player", "player2"},
                 {&all, "PLAYERB", "playerBench0"}, {&all, "gTrapR_", "gtrapr_1"},
                 {&skater, "goalie", ""},           {&all, "nobody", ""}};
    for (const auto& c : cases) {
        CRenderObjFastModel* object = c.manager->FindObject(c.name);
        EXPECT_EQ(NameOf(object), c.found) << c.name;
        // Each lookup's object is deleted here. The last two cases hand over null, so the loop
        // relies on CHR_Delete accepting it.
        CHR_Delete(object);
    }
}

TEST_F(PlayerModels, ShadowSkinsAreNotTrackedAndEveryOtherObjectIs) {
    WriteFile("gamedata/players.viv", PlayersArchive());
    TrackingManager m;
    m.AddFiles(kPlayerGroupSkater);
    m.Load(kPlayerGroupSkater);
    RenderSkin* shadow = m.CreateSkin(kPlayerModelShadow, 5, nullptr);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetKind(), ShadowObject::kTypeNumber);
    EXPECT_TRUE(m.tracked.empty());
    RenderSkin* body = m.CreateSkin(2, 5, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetKind(), CRenderObj::kKindModel);
    EXPECT_EQ(body->instance, 5);
    CRenderObjFastModel* visor = m.CreateObject(19);
    HRHelmet* helmet = m.CreateHelmet(17, 3);
    ASSERT_NE(helmet, nullptr);
    EXPECT_EQ(helmet->handle, 3);
    // The helmet is absent although it was made through the same manager: only the body and the
    // visor reached Track, in that order.
    EXPECT_EQ(m.tracked, (std::vector<CRenderObj*>{body, visor}));
    // Models of another group are not loaded: nothing to make.
    EXPECT_EQ(m.CreateSkin(0, 5, nullptr), nullptr);
    EXPECT_EQ(m.CreateHelmet(16, 3), nullptr);
    // kPlayerModels is one past the last index, so the answer must be null and not a read beyond
    // the table.
    EXPECT_EQ(m.CreateObject(kPlayerModels), nullptr);
    for (CRenderObj* o : {static_cast<CRenderObj*>(shadow), static_cast<CRenderObj*>(body),
                          static_cast<CRenderObj*>(visor), static_cast<CRenderObj*>(helmet)})
        CHR_Delete(o);
}

TEST_F(PlayerModels, MissingFilesLeaveTheirModelsOutAndAMissingArchiveLoadsNothing) {
    WriteFile("gamedata/players.viv", charwrite::BuildPlayersArchive({"gstickl", "phelm_1"}));
    PlayerFileManager m;
    m.AddFiles();
    EXPECT_EQ(m.Load(), kPlayerModels - 2);
    // Two files are left out, so two models fail; 37 and 16 are their indices. The later ones keep
    // their own places, which is why 38 is still there.
    EXPECT_EQ(m.GetModel(37), nullptr);
    EXPECT_EQ(m.CreateObject(37), nullptr);
    EXPECT_EQ(m.CreateHelmet(16, 0), nullptr);
    EXPECT_NE(m.GetModel(38), nullptr);

    // No archive and no disc prompt (tests, headless): the load fails at once.
    std::filesystem::remove(dir / "gamedata/players.viv");
    // A fresh manager is needed, since m still holds the models it loaded before the archive was
    // removed.
    PlayerFileManager none;
    none.AddFiles();
    EXPECT_EQ(none.Load(), 0);
    EXPECT_EQ(none.FindObject("player"), nullptr);
}

TEST_F(PlayerModels, EveryModelCarriesAVariationForEachFigureThatDrawsIt) {
    WriteFile("gamedata/players.viv", PlayersArchive());
    PlayerFileManager m;
    m.AddFiles();
    m.Load();
    for (int i = 0; i < kPlayerModels; ++i) {
        ASSERT_NE(m.GetModel(i), nullptr) << i;
        EXPECT_EQ(m.GetModel(i)->GetData()->variations, charwrite::PlayerModelVariations(i))
            << kPlayerModelTable[i].name;
        EXPECT_GE(m.GetModel(i)->GetPartCount(), 1) << kPlayerModelTable[i].name;
    }
    m.ReleaseModels();
    EXPECT_EQ(m.GetModel(0), nullptr);
}

} // namespace
