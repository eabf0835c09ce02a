#include "cmn/ai/airecords.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/matchstate.h"
#include "cmn/feng_support/fegameinterface.h"
#include "cmn/overlays/overlayscreen.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/overlays/ugipanel.h"
#include "cmn/replay/autoreplay.h"
#include "content/packages.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/feng/fepackage.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"
#include "ovartwrite/ovartwrite.h"
#include "overlay_fixture.h"
#include "strtabwrite/string_table_writer.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

class OverlayManager : public OverlayFixture {
protected:
    void SetUp() override {
        OverlayFixture::SetUp();
        m = &COverlayManager::Get();
    }
    COverlayManager* m = nullptr;
};

TEST_F(OverlayManager, TheQueueDropsTheEleventhAndEverythingDuringAReplay) {
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(m->QueueEvent(3 + i % 2, i, 0), i < 10) << i;
    EXPECT_EQ(m->pendingCount, 10);
    EXPECT_EQ(m->pending[9].a, 9);
    EXPECT_FALSE(m->QueueEvent(33, 0, 0)); // full: dropped even though a fight would not stop it
    Tick();
    EXPECT_EQ(m->pendingCount, 0);
    CAutoReplayManager::Get().playing = 1;
    EXPECT_FALSE(m->QueueEvent(0, 0, 0));
    m->HideAllForFight();
    EXPECT_EQ(m->pendingCount, 0);
}

TEST_F(OverlayManager, AFightStopsEventsButTheFightOverlays) {
    RULES().fight.state = 1;
    EXPECT_FALSE(m->QueueEvent(0, 0, 0));
    EXPECT_FALSE(m->QueueEvent(16, 0, 0));
    EXPECT_TRUE(m->QueueEvent(33, 0, 0));
    EXPECT_TRUE(m->QueueEvent(34, 0, 0));
    Tick();
    EXPECT_EQ(m->slots[0].itemKind, 21);
    EXPECT_EQ(m->slots[1].itemKind, 22);
    EXPECT_EQ(m->slots[0].remaining, 0);
}

TEST_F(OverlayManager, ARepeatedItemKindKeepsItsTimer) {
    EXPECT_TRUE(m->AddOverlay(3, 13, 600, 13));
    Tick(250);
    EXPECT_EQ(m->slots[3].remaining, 600 - 250);
    EXPECT_FALSE(m->AddOverlay(3, 13, 600, 13));
    EXPECT_EQ(m->slots[3].remaining, 350);
    Tick(349);
    EXPECT_EQ(m->slots[3].itemKind, 13);
    Tick(1);
    EXPECT_EQ(m->slots[3].itemKind, -1);
    EXPECT_EQ(m->slots[3].itemHandle, -1);
}

TEST_F(OverlayManager, SlotFourClearsTheFirstFourSlotsAndTheClock) {
    m->QueueEvent(0, 0, 0);
    m->QueueEvent(16, 0, 0);
    m->QueueEvent(20, 0, 0);
    m->QueueEvent(12, 0, 0);
    Tick();
    ASSERT_EQ(m->slots[0].itemKind, 0);
    ASSERT_EQ(m->slots[1].itemKind, 11);
    ASSERT_EQ(m->slots[3].itemKind, 13);
    ASSERT_TRUE(CClockScreen::State().shown);
    ASSERT_TRUE(CClockScreen::State().messageShown);
    m->QueueEvent(28, 0, 0);
    Tick();
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(m->slots[slot].itemKind, -1) << slot;
    EXPECT_EQ(m->slots[4].itemKind, 19);
    EXPECT_EQ(m->slots[4].remaining, 1500);
    EXPECT_FALSE(CClockScreen::State().shown);
    EXPECT_FALSE(CClockScreen::State().messageShown);
    EXPECT_EQ(Script("ZQ_STICK"), "HIDE");
    EXPECT_EQ(Script("FACEOFF GROUP"), "HIDE");
}

TEST_F(OverlayManager, ADisabledSlotFourBlocksEverySlot) {
    m->DisableSlot(4);
    for (int slot = 0; slot < COverlayManager::kSlots; ++slot)
        EXPECT_FALSE(m->AddOverlay(slot, 13, 600, 0)) << slot;
    m->EnableSlot(4);
    m->DisableSlot(2);
    EXPECT_FALSE(m->AddOverlay(2, 13, 600, 0));
    EXPECT_TRUE(m->AddOverlay(3, 13, 600, 0));
}

TEST_F(OverlayManager, TheClockDisplaySettingDecidesTheClocksTime) {
    struct Case {
        bool on;
        std::int16_t remaining;
    };
    for (const Case c : {Case{true, 0}, Case{false, 2000}}) {
        setting.on = c.on;
        m->HideAll();
        m->QueueEvent(0, 0, 0);
        Tick();
        EXPECT_EQ(m->slots[0].itemKind, 0) << c.on;
        EXPECT_EQ(m->slots[0].remaining, c.remaining) << c.on;
        EXPECT_TRUE(CClockScreen::State().shown) << c.on;
    }
    // Off: the slot runs out; on at expiry the clock is asked for again.
    Tick(2000);
    EXPECT_EQ(m->slots[0].itemKind, -1);
    setting.on = true;
    m->AddOverlay(0, 10, 800, 10);
    Tick(800);
    EXPECT_EQ(m->pendingCount, 0);
    EXPECT_EQ(m->slots[0].itemKind, 0); // the re-queued event 0 joined the same pass
}

TEST_F(OverlayManager, OutsidePlayOnlyPickerShootoutAndFightEventsAreHandled) {
    SetGameState(7);
    for (int k : {0, 3, 16, 18, 2, 33, 34})
        m->QueueEvent(k, 0, 0);
    Tick();
    EXPECT_EQ(m->slots[0].itemKind, 21); // 33 handled; 0 dropped
    EXPECT_EQ(m->slots[1].itemKind, 22); // 34 handled; 16 and 18 dropped
    EXPECT_FALSE(CClockScreen::State().messageShown);
    for (int k : {26, 30})
        m->QueueEvent(k, 0, 0);
    Tick();
    EXPECT_EQ(m->slots[4].itemKind, 20);
    EXPECT_EQ(m->slots[4].itemHandle >= 0, true);
}

TEST_F(OverlayManager, MessageEventsShowTheirClockMessages) {
    const int table[][2] = {{3, 1}, {4, 2}, {5, 1},  {6, 3},  {7, 4},
                            {8, 2}, {9, 5}, {10, 6}, {11, 8}, {12, 7}};
    for (const auto& row : table) {
        m->QueueEvent(row[0], 0, 0);
        Tick();
        EXPECT_EQ(CClockScreen::State().message, row[1]) << row[0];
        EXPECT_TRUE(CClockScreen::State().messageShown) << row[0];
        EXPECT_EQ(Script("FACEOFF GROUP"), "SHOW") << row[0];
    }
    m->QueueEvent(13, 0, 0);
    Tick();
    EXPECT_FALSE(CClockScreen::State().messageShown);
}

TEST_F(OverlayManager, EventThirtyOneWaitsForAnOpenPanelAndTakesItsWidth) {
    m->QueueEvent(31, 0, 0);
    Tick();
    EXPECT_EQ(m->slots[3].itemKind, -1);
    UGI_SetOpen(true);
    m->QueueEvent(31, 0, 0);
    Tick();
    UGI_SetOpen(false);
    EXPECT_EQ(m->slots[3].itemKind, 17);
    EXPECT_EQ(gOverlayItemTable[17].width, 346); // an empty panel: the one-column minimum
}

TEST_F(OverlayManager, CuesOfTwoTicksInOneFrameBothArrive) {
    CUE_Clear();
    CUE_Post(CueOverlay{16, 0, 0});
    CUE_Post(CueOverlay{99, 0, 0}); // outside the table: ignored
    OVERLAY_TakeCues(CUE_Current());
    CUE_Clear();
    CUE_Post(CueOverlay{20, 0, 0});
    CUE_Post(CueInjuryReport{5, 1, 2, 3}); // no such team: ignored
    CUE_Post(CueInjuryReport{1, 4, 2, 3});
    OVERLAY_TakeCues(CUE_Current());
    CUE_Clear();
    EXPECT_EQ(m->pendingCount, 2);
    EXPECT_EQ(m->injury[0], 1);
    EXPECT_EQ(m->injury[1], 4);
    Tick();
    EXPECT_EQ(m->slots[1].itemKind, 11);
    EXPECT_EQ(m->slots[3].itemKind, 13);
}

TEST_F(OverlayManager, TheUpdateCountAdvancesOncePerUpdate) {
    const std::int32_t before = gOverlayUpdateCount;
    m->FlushAndHideAll();
    EXPECT_EQ(gOverlayUpdateCount, before + 2);
}

// A lazily loaded package is unloaded by the update once asleep, and the
// next show loads it again.
TEST_F(OverlayManager, AnAsleepLazyPackageIsUnloadedAndLoadsAgain) {
    LazyScreen& lines = OVERLAY_Lazy(LAZY_SHOOTOUT_LINES);
    lines.EnsureLoaded();
    ASSERT_NE(lines.package, nullptr);
    EXPECT_TRUE(lines.IsAsleep());
    EXPECT_EQ(lines.package->controllerMask, 0u);
    EXPECT_NE(CFEScreenManager::Get().FindScreen("SHOOTOUT_LINES.fng"), nullptr);
    OVERLAY_SetAsleep(lines.package, false); // its screen appeared
    Tick();
    EXPECT_NE(lines.package, nullptr);
    OVERLAY_SetAsleep(lines.package, true); // and left
    Tick();
    EXPECT_EQ(lines.package, nullptr);
    EXPECT_EQ(CFEScreenManager::Get().FindScreen("SHOOTOUT_LINES.fng"), nullptr);
    // Event 30 loads it again and its screen shows the shooters; it stays
    // until slot 4 is cleared, two updates on, and goes with the next update.
    const std::uint32_t screens = CFEScreenManager::Get().screensAdded;
    m->QueueEvent(30, 0, 0);
    Tick();
    EXPECT_EQ(CFEScreenManager::Get().screensAdded, screens + 1) << "loaded with its screen";
    EXPECT_NE(lines.package, nullptr);
    EXPECT_TRUE(OVERLAY_ScreenUp(OverlayScreenId::ShootoutLines));
    Tick();
    Tick();
    m->HideSlot(4);
    EXPECT_FALSE(OVERLAY_ScreenUp(OverlayScreenId::ShootoutLines));
    Tick();
    EXPECT_EQ(lines.package, nullptr);
}

// The song box shows the new song for five seconds, then its package falls
// asleep and the frame unloads it: while it exists the clock cannot appear.
TEST_F(OverlayManager, TheSongBoxSleepsAfterItsShowAndIsUnloaded) {
    ASSERT_NE(OVERLAY_GetSongScreen(), nullptr);
    const auto frames = [](int n) {
        for (int i = 0; i < n; ++i) {
            FEngine::Existing()->Update(40); // a frame of 1/30 s
            OVERLAY_UnloadSongIfAsleep();
        }
    };
    frames(145);
    EXPECT_TRUE(OVERLAY_SongScreenExists()) << "up for its five seconds";
    frames(10);
    EXPECT_FALSE(OVERLAY_SongScreenExists()) << "asleep and unloaded after them";
    // The next song loads it again.
    ASSERT_NE(OVERLAY_GetSongScreen(), nullptr);
    EXPECT_TRUE(OVERLAY_SongScreenExists());
}

// The step pushes the seven permanent packages asleep, deaf to the pads,
// each with its screen; the lazy ones wait for their first use.
TEST_F(OverlayManager, TheStepLoadsThePermanentPackagesAsleepWithTheirScreens) {
    for (const char* name :
         {"Clock.fng", "Master_Overlay.fng", "Fight_InitiationNEW.fng", "Quick_Plays.fng",
          "LINE_CHANGE_HOME_temp.fng", "LINE_CHANGE_AWAY_temp.fng", "Pause_Menu_Background.fng"}) {
        FEPackage* p = OVERLAY_FindPackage(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_TRUE(OVERLAY_IsAsleep(p)) << name;
        EXPECT_EQ(p->controllerMask, 0u) << name;
        EXPECT_NE(CFEScreenManager::Get().FindScreen(name), nullptr) << name;
    }
    EXPECT_EQ(OVERLAY_FindPackage("GAME_STAR.fng"), nullptr);
    EXPECT_EQ(CFEScreenManager::Get().FindScreen("GAME_STAR.fng"), nullptr);
}

// What the screens' code asks of the packages: every object looked up,
// every script run on one and every text set, and what was not there.
class LookupRecorder final : public IOverlayLookupObserver {
public:
    void ObjectLookedUp(const char* package, const char* object, const FEObject* found) override {
        const std::string name = std::string(package) + " " + object;
        asked.insert(name);
        if (found)
            names[found] = name;
        else
            missing.push_back("no object " + name);
    }
    void ScriptRun(const FEObject* object, const char* script, bool found) override {
        run.insert(script);
        if (!found)
            missing.push_back("no script " + std::string(script) + " on " + names[object]);
    }
    void TextSet(const FEObject* object, bool shown) override {
        ++texts;
        if (!shown)
            missing.push_back("a text on " + names[object] + ", no string object");
    }
    std::set<std::string> asked, run;
    std::map<const FEObject*, std::string> names;
    std::vector<std::string> missing;
    int texts = 0;
};

// The screens run through the engine over the packages the content tool
// writes from their texts, with a recorder in place from before the step:
// whatever a screen asks for, its package holds (screens still in their least
// form ask for nothing yet).
class OverlayLookups : public OverlayFixture {
protected:
    void SetUp() override {
        OVERLAY_SetLookupObserver(&recorder);
        OverlayFixture::SetUp();
    }
    void TearDown() override {
        OverlayFixture::TearDown();
        OVERLAY_SetLookupObserver(nullptr);
    }
    LookupRecorder recorder;
};

TEST_F(OverlayLookups, EveryPackageHoldsWhatItsScreenAsksFor) {
    // The clock through what it does: up, a power play either way and even
    // strength, a message, the puck under it, leaving, and a hide.
    SetClock(500);
    CClockScreen::SetState(CClockScreen::kAppear);
    for (const auto& [home, away] : {std::pair{5, 3}, {4, 5}, {5, 5}}) {
        COACH_Get(0)->skatersAllowed = std::uint8_t(home);
        COACH_Get(1)->skatersAllowed = std::uint8_t(away);
        Frame();
    }
    CClockScreen::ShowMessage(3);
    CClockScreen::HideMessage();
    for (float y : {155.0f, 300.0f}) {
        CClockScreen::FadeCheckAt(100, y, 800, 600);
        Frame();
    }
    CClockScreen::SetState(CClockScreen::kLeave);
    CClockScreen::SetState(CClockScreen::kAppear);
    CClockScreen::SetState(CClockScreen::kHide);
    // The packages loaded on first use (an awake one keeps the clock down).
    for (int n = 0; n < LAZY_COUNT; ++n)
        OVERLAY_Lazy(OverlayLazy(n)).EnsureLoaded();
    for (int i = 0; i < content::kOverlayPackageCount; ++i)
        EXPECT_NE(OVERLAY_FindPackage(content::kOverlayPackageFiles[i]), nullptr)
            << content::kOverlayPackageFiles[i];

    EXPECT_TRUE(recorder.missing.empty()) << ::testing::PrintToString(recorder.missing);
    EXPECT_TRUE(recorder.asked.count("Clock.fng ZQ_STICK"));
    EXPECT_EQ(recorder.run, (std::set<std::string>{"APPEAR", "LEAVE", "HIDE", "SHOW", "POS 1",
                                                   "POS 2", "FADE OUT", "FADE IN"}));
    EXPECT_GT(recorder.texts, 0);
    // Names are found as written, whatever their case or spaces.
    EXPECT_NE(FE_FindObject("GAME_STAR.fng", "Group"), nullptr);
    EXPECT_NE(FE_FindObject("Quick_Plays.fng", "AWAY CIRCLE 05"), nullptr);
    EXPECT_EQ(FE_FindObject("Quick_Plays.fng", "AWAY CIRCLE 06"), nullptr);
}

// A name the package lacks is what the recorder reports.
TEST_F(OverlayLookups, ALookUpOfANameNoPackageHoldsIsReported) {
    CClockScreen* clock = CClockScreen::Get();
    ASSERT_NE(clock, nullptr);
    recorder.missing.clear();
    EXPECT_EQ(clock->FindObject("NO SUCH OBJECT"), nullptr);
    OVERLAY_RunScript(clock->FindObject("UNDERLAY"), "NO SUCH SCRIPT");
    EXPECT_EQ(recorder.missing, (std::vector<std::string>{"no object Clock.fng NO SUCH OBJECT",
                                                          "no script NO SUCH SCRIPT on Clock.fng "
                                                          "UNDERLAY"}));
}

// Screens are made through the registry's creation hook, by package name
// with or without folder and extension, once each; after the step the
// registry makes none.
TEST_F(OverlayManager, TheRegistrysHookMakesEachOverlayScreenOnce) {
    CFEScreenManager& registry = CFEScreenManager::Get();
    ASSERT_NE(registry.FindScreen("Clock.fng"), nullptr);
    EXPECT_EQ(registry.CreateScreen("Clock", 0), nullptr); // exists already
    CFEScreen* hit = registry.CreateScreen("\\ugi\\BIG_HIT_HOME", 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->GetName(), "BIG_HIT_HOME.fng");
    EXPECT_EQ(registry.CreateScreen("BIG_HIT_HOME.FNG", 0), nullptr);
    EXPECT_EQ(registry.CreateScreen("BIG_HIT", 0), nullptr);
    OVERLAY_Shutdown();
    EXPECT_EQ(registry.FindScreen("BIG_HIT_HOME.fng"), nullptr);
    EXPECT_EQ(registry.CreateScreen("Master_Overlay.fng", 0), nullptr);
}

} // namespace

// The front end keeps its own set in slot 0 of the text tables; a match puts
// the game set there for the overlays and gives the front end's back at its end.
class OverlayTexts : public OverlayFixture {
protected:
    void WriteTree() override {
        OverlayFixture::WriteTree();
        vivwrite::ArchiveWriter viv;
        viv.add("game.eng", strtabwrite::packed(ovartwrite::GameStringSet()));
        viv.add("front.eng", strtabwrite::string_table({{0, "MAIN MENU"}}));
        Write("FE/local.viv", viv.build());
        // The front end's tables, made before the match.
        WORDAPI_create();
        ASSERT_TRUE(WORDAPI_holdarchive());
        WORDAPI_loadset(0, 0);
        WORDAPI_releasearchive();
        ASSERT_STREQ(WORDAPI_getstring(0, 0), "MAIN MENU");
    }
    void TearDown() override {
        OverlayFixture::TearDown();
        WORDAPI_destroy();
    }
};

TEST_F(OverlayTexts, TheMatchReadsTheGameSetAndTheFrontEndGetsItsOwnBack) {
    EXPECT_STREQ(OVERLAY_String(1106), "5 ON 3");
    EXPECT_STREQ(OVERLAY_String(142), "POWER PLAY");
    COverlayManager::Destroy();
    OVERLAY_Shutdown();
    ASSERT_NE(WORDAPI_get(), nullptr) << "the front end's tables outlive the match";
    EXPECT_STREQ(WORDAPI_getstring(0, 0), "MAIN MENU");
}
