// The settings object as the pages reach it by name: every member stores its
// value where it belongs and fires its page event, refused values change
// nothing and still fire, and handlers may call back in.
#include "cmn/automation/control.h"
#include "cmn/automation/menuprefs.h"
#include "cmn/automation/settingsobject.h"
#include "cmn/ingame_ui/settingspages.h"
#include "cmn/league/leaguerules.h"
#include "cmn/shell/display.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "open_front_end.h"
#include "support/league_testdb.h"
#include "support/page_object.h"
#include "sys/browser_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kNoGet = -999; // the get leaves its result alone

class SettingsObject : public LeagueTestDb {
protected:
    // The tuning text must be in place before Start, and the settings object is made last, once
    // the front end that receives its events is open.
    void SetUp() override {
        LeagueTestDb::SetUp();
        data.tuning["rulesDefaults.txt"] =
            "skill: 1\nperiodlength: 5\npenaltylevel: 2\nfightinglevel: 1\noffside: 1\n"
            "icing: 1\ntwolinesoffside: 0\ninjury: 1\nrefereetype: 0\nrinktype: 0\n"
            "tiebreaker: 0\nminorpenalty: 0\nhero: 0\n";
        // One number for each level: game speed defaults to 1 on level 0 and 4 on level 3. The
        // restore test below relies on these rows.
        data.tuning["tweaksDefaults.txt"] = "gamespeedlevel: 1 2 3 4\nhookeffectlevel: 5 6 7 0\n";
        Start();
        saved = *SHELL_Settings();
        SETTINGS_ResetRealTimePenalties();
        // Only modes 0 and 1 are available, so Resolution accepts those two and refuses 2,
        // although 2 has a place in the table.
        const std::uint8_t modes[5] = {1, 1, 0, 0, 0};
        SHELL_SetDisplayModeTable(modes);
        // An open front end, so that page events reach the root's tables.
        std::strcpy(SHELL_Settings()->mainUrl, "common\\html\\main_menu.html");
        std::strcpy(SHELL_Settings()->titleUrl, "zrv\\html\\intro.html");
        ASSERT_NO_FATAL_FAILURE(OpenScriptedFrontEnd(pages, &table));
        settings = CZRVSettingsObject::Create();
        ASSERT_NE(settings, nullptr);
    }
    void TearDown() override {
        // The pointer is still null when SetUp stopped early. A count of 0 proves that no event or
        // call kept a reference to the object.
        if (settings) {
            EXPECT_EQ(settings->Release(), 0u);
        }
        if (FEHOST_GetHost()) {
            FEHOST_GetHost()->CloseFrontEnd();
            FEHOST_GetHost()->Release();
        }
        // The scripted host is a member of this fixture, so the global pointer to it has to be
        // cleared before the fixture is destroyed.
        sys::set_browser_host(nullptr);
        FEHOST_SetControlMaker(nullptr);
        *SHELL_Settings() = saved;
        SETTINGS_ResetRealTimePenalties();
        LeagueTestDb::TearDown();
    }
    // Goes through dispatch by name, as a page does. A failed ASSERT leaves only this helper, and
    // the calling test carries on.
    void put(const char* name, std::int32_t value) {
        sys::Variant arg = sys::Variant::Int(value);
        ASSERT_EQ(sys::dispatch_call(settings, name, sys::InvokeKind::PropertyPut, &arg, 1),
                  sys::S_OK)
            << name;
    }
    // A successful call that leaves the result without an integer is reported as kNoGet, which
    // keeps it apart from a real 0.
    std::int32_t get(const char* name) {
        sys::Variant result;
        EXPECT_EQ(
            sys::dispatch_call(settings, name, sys::InvokeKind::PropertyGet, nullptr, 0, &result),
            sys::S_OK)
            << name;
        return result.type == sys::Variant::I4 ? result.value : kNoGet;
    }
    // The list is cleared first, so the returned copy holds just the events fired during this one
    // put, in order. The events must have been delivered by the time put returns.
    std::vector<std::string> firedBy(const char* name, std::int32_t value) {
        table.fired.clear();
        put(name, value);
        return table.fired;
    }
    // Reads the level's row through the league reader instead of the property, so a wrong place
    // cannot be hidden by a get with the same mistake. Slider 0 sits in word 1, slider 30 in word
    // 31.
    std::int32_t tweak(int level, int index) {
        std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
        CLeagueTweaksReader reader;
        EXPECT_TRUE(reader.ReadTweaks(level, tweaks)) << level;
        return tweaks[1 + index];
    }

    // Gives an empty handler to each event name on its first lookup, before the base class
    // resolves it, so unexpected events are recorded too. A handler a test has already installed
    // is left in place.
    struct AnyEvent : testsupport::PageObject {
        sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
            if (!handlers.count(name))
                handlers[name] = nullptr;
            return PageObject::GetIDsOfNames(name, id);
        }
    } table;
    sys::ScriptedBrowserHost pages{{}};
    CZRVSettingsObject* settings = nullptr;
    ShellSettings saved{};
};

using Events = std::vector<std::string>;

TEST_F(SettingsObject, EveryMemberStoresItsValueAndFiresItsEvent) {
    // The order matters: the first row sets level 2, and the slider loop further down looks in
    // that level's row. ClockSpeed is tried at both of its limits, 5 and 20. AttributeIndicator
    // shares the event of ControlIndicator, and several members take a value that their get does
    // not return.
    struct Case {
        const char* name;
        std::int32_t value, readBack;
        const char* event; // null: none
    } cases[] = {
        {"Level", 2, 2, "AIOptionsChanged"},
        {"ClockSpeed", 5, 5, "ClockSpeedChanged"},
        {"ClockSpeed", 20, 20, "ClockSpeedChanged"},
        {"Penalties", 5, 5, "PenaltiesChanged"},
        {"Fighting", 3, 3, "FightingChanged"},
        {"Offsides", 0, 0, "OffsidesChanged"},
        {"Icing", 0, 0, "IcingChanged"},
        {"RealTimePenalties", 9, 9, nullptr},
        {"TwoLinePass", 1, 1, "TwoLinePassChanged"},
        {"Injuries", 0, 0, "InjuriesChanged"},
        {"RefType", 2, 2, "RefTypeChanged"},
        {"RinkType", 1, 1, "RinkTypeChanged"},
        {"TieBreak", 3, 3, "TieBreakChanged"},
        {"MinorPenalty", 1, 1, "MinorPenaltyChanged"},
        {"UseHero", 1, 1, "UseHeroChanged"},
        {"CameraType", 2, 2, "CameraTypeChanged"},
        {"AutoZoom", 1, 1, "AutoZoomChanged"},
        {"BreakawayCam", 1, 1, "BreakawayCamChanged"},
        {"OnPlayCam", 4, 4, "PlayCamChanged"},
        {"ControlIndicator", 1, 1, "ControlIndicatorChanged"},
        {"AttributeIndicator", 1, 1, "ControlIndicatorChanged"},
        {"ClockDisplay", 1, 1, "ClockDisplayChanged"},
        {"EmotionMeter", 1, 1, "EmotionMeterChanged"},
        {"ShotMeter", 1, 1, "ShotMeterChanged"},
        {"PreGame", 1, kNoGet, "PreGameChanged"},
        {"SpeedGame", 1, kNoGet, "SpeedGameChanged"},
        {"PuckShadow", 1, 1, "PuckShadowChanged"},
        {"EmotionEffect", 6, 0, "EmotionEffectChanged"},
        {"BurstLength", 6, 0, "BurstLengthChanged"},
        {"FallRecovery", 6, 0, "FallRecoveryChanged"},
        {"PassAccuracy", 6, 0, "PassAccuracyChanged"},
        {"RetainPuck", 6, 0, "RetainPuckChanged"},
        {"GoalieRebounds", 6, 0, "GoalieReboundsChanged"},
        {"Resolution", 1, 1, "ResolutionChanged"},
        {"OnPlayerDetail", 15, 15, "OnPlayerDetailChanged"},
        {"OffPlayerDetail", 3, 3, "OffPlayerDetailChanged"},
        {"OnArenaDetail", 7, 7, "OnArenaDetailChanged"},
        {"OffArenaDetail", 0, 0, "OffArenaDetailChanged"},
        {"MusicVolume", 10, 10, "MusicVolumeChanged"},
        {"SFXVolume", 4, 4, "SFXVolumeChanged"},
        {"CrowdVolume", 5, 5, "CrowdVolumeChanged"},
        {"PlayByPlayVolume", 6, 6, "PlayByPlayVolumeChanged"},
        {"SpeechVolume", 7, 7, "SpeechVolumeChanged"},
        {"ColorCommentary", 1, 1, "ColorCommentaryChanged"},
        {"AudioDetail", 2, 2, "AudioDetailChanged"},
        {"Speakers", 3, 3, "SpeakersChanged"},
        {"InGameMusic", 2, 2, "InGameMusicChanged"},
    };
    for (const Case& c : cases) {
        // A row without an event expects an empty list, so a stray event fails as well as a
        // missing one.
        EXPECT_EQ(firedBy(c.name, c.value), c.event ? Events{c.event} : Events{}) << c.name;
        EXPECT_EQ(get(c.name), c.readBack) << c.name;
    }
    // The record keeps details in steps of 17 and volumes in steps of 10: detail 15 is stored as
    // 255 and volume 10 as 100.
    EXPECT_EQ(SHELL_Settings()->onplayPlayer, 255u);
    EXPECT_EQ(SHELL_Settings()->musicVolume, 100u);
    EXPECT_EQ(SHELL_Settings()->gfxMode, 1u);
    // 100 is no multiple of 17. 100 / 17 is 5.88 and reads as 5, where rounding would give 6.
    SHELL_Settings()->offplayArena = 100;
    EXPECT_EQ(get("OffArenaDetail"), 5) << "reads truncate";

    // The order is that of the words in a level's row, since the index here is also the index
    // given to tweak(). Moving a name breaks the check of its place.
    const char* const sliders[31] = {
        "GameSpeed",       "PuckControl",     "Fatigue",           "InjuriesLevel",
        "FightDifficulty", "BurstPercent",    "FatigueRecovery",   "Acceleration",
        "HitPower",        "HitDifficulty",   "HitstickEffect",    "Aggression",
        "PokeEffect",      "ShotAccuracy",    "ShotPower",         "PassAssist",
        "PassSpeed",       "SaucerPassSpeed", "PassInterceptions", "PassFrequency",
        "DumpSpeed",       "SoftDumpHeight",  "SoftDumpSpeed",     "DumpHeight",
        "DumpFrequency",   "PuckFriction",    "GlassBreak",        "PuckElasticity",
        "PuckGravity",     "ShotBlocking",    "HookEffect"};
    for (int i = 0; i < 31; ++i) {
        // The values run through 0 to 7, the whole accepted range, and neighbours always differ,
        // so a slider written one place off is noticed. Slider 17 gets 1 and slider 30 gets 6.
        const std::int32_t value = i % 8;
        // SaucerPassSpeed is the one slider whose event is its bare name, without the Changed
        // ending.
        const std::string event = i == 17 ? "SaucerPassSpeed" : std::string(sliders[i]) + "Changed";
        EXPECT_EQ(firedBy(sliders[i], value), Events{event}) << sliders[i];
        EXPECT_EQ(tweak(2, i), value) << sliders[i] << " is stored in its place of level 2";
        EXPECT_EQ(get(sliders[i]), value) << sliders[i];
    }
}

TEST_F(SettingsObject, RefusedValuesChangeNothingAndStillFire) {
    // Known values come first, so that a refused put can be told from one that stored something.
    put("Level", 1);
    put("ClockSpeed", 10);
    put("GameSpeed", 3);
    put("OnPlayCam", 2);
    put("MusicVolume", 4);
    put("Resolution", 0);
    // Each value lies just outside a range or further out: ClockSpeed takes 5 to 20, Level 0 to 3,
    // a slider 0 to 7, a volume 0 to 10. A refused Level fires LevelChanged, while an accepted one
    // fires AIOptionsChanged. The get() calls run while the table is built, before any case is
    // tried.
    struct Case {
        const char* name;
        std::int32_t value, kept;
        const char* event;
    } cases[] = {
        {"ClockSpeed", 4, 10, "ClockSpeedChanged"},
        {"ClockSpeed", 21, 10, "ClockSpeedChanged"},
        {"Level", 4, 1, "LevelChanged"},
        {"Level", -1, 1, "LevelChanged"},
        {"Penalties", 6, get("Penalties"), "PenaltiesChanged"},
        {"Fighting", 4, get("Fighting"), "FightingChanged"},
        {"GameSpeed", 8, 3, "GameSpeedChanged"},
        {"GameSpeed", -1, 3, "GameSpeedChanged"},
        {"OnPlayCam", 5, 2, "PlayCamChanged"},
        {"OnPlayerDetail", 16, get("OnPlayerDetail"), "OnPlayerDetailChanged"},
        {"MusicVolume", 11, 4, "MusicVolumeChanged"},
        {"MusicVolume", -1, 4, "MusicVolumeChanged"},
        {"Resolution", 2, 0, "ResolutionChanged"},
        {"Resolution", 7, 0, "ResolutionChanged"},
        {"Resolution", -3, 0, "ResolutionChanged"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firedBy(c.name, c.value), Events{c.event}) << c.name << " " << c.value;
        EXPECT_EQ(get(c.name), c.kept) << c.name << " " << c.value;
    }
    // A variant without a value is turned away by its type, before the member can store anything,
    // so Level stays 1.
    sys::Variant none;
    EXPECT_EQ(sys::dispatch_call(settings, "Level", sys::InvokeKind::PropertyPut, &none, 1),
              sys::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(get("Level"), 1);
}

TEST_F(SettingsObject, SlidersFollowTheLevelAndDefaultsRestoreEveryLevel) {
    // A slider put goes to the level current at that moment. Level 0 gets 1 and level 3 gets 2,
    // and returning to level 0 must bring back 1.
    put("Level", 0);
    put("HookEffect", 1);
    put("Level", 3);
    put("HookEffect", 2);
    EXPECT_EQ(get("HookEffect"), 2);
    put("Level", 0);
    EXPECT_EQ(get("HookEffect"), 1) << "each level keeps its own sliders";

    // Both puts run for each level. 7 is the default game speed of none of them, so every level
    // has something to restore.
    for (int level = 0; level < 4; ++level)
        put("Level", level), put("GameSpeed", 7);
    table.fired.clear();
    ASSERT_EQ(sys::dispatch_call(settings, "RestoreDefaultAIOptions", sys::InvokeKind::Method),
              sys::S_OK);
    // One event covers all four levels; the restore does not fire once for each level or slider.
    EXPECT_EQ(table.fired, Events{"AIOptionsChanged"});
    for (int level = 0; level < 4; ++level) {
        // The expected numbers follow the two rows of the tuning text. For hook effect, level 0
        // gives 5 and level 3 gives (3 + 5) % 8 = 0.
        EXPECT_EQ(tweak(level, 0), level + 1) << level;
        EXPECT_EQ(tweak(level, 30), (level + 5) % 8) << level;
    }

    put("Penalties", 5);
    table.fired.clear();
    ASSERT_EQ(sys::dispatch_call(settings, "RestoreDefaultRules", sys::InvokeKind::Method),
              sys::S_OK);
    EXPECT_EQ(table.fired, Events{"GameRulesChanged"});
    EXPECT_EQ(get("Penalties"), 2) << "the database's defaults without a league";
    // The 5 is the periodlength of the tuning text. A page that puts 5 reads 5 back, as tested
    // above, so the stored number and the page's number are not the same scale.
    EXPECT_EQ(get("ClockSpeed"), 10) << "stored 5 reads as 10";
}

TEST_F(SettingsObject, ResolutionListAndAHandlerThatCallsBackIn) {
    sys::Variant list;
    ASSERT_EQ(sys::dispatch_call(settings, "GetResolutionList", sys::InvokeKind::Method, nullptr, 0,
                                 &list),
              sys::S_OK);
    ASSERT_EQ(list.type, sys::Variant::String);
    // The list is pairs of mode number and size, for available modes only. The string carries its
    // own length, and the caller owns it and clears it before the variant is used again.
    EXPECT_EQ(std::u16string(list.text, sys::bstr_length(list.text)), u"0,640 x 480,1,800 x 600");
    sys::variant_clear(&list);
    const std::uint8_t none[5] = {};
    SHELL_SetDisplayModeTable(none);
    ASSERT_EQ(sys::dispatch_call(settings, "GetResolutionList", sys::InvokeKind::Method, nullptr, 0,
                                 &list),
              sys::S_OK);
    EXPECT_EQ(list.text, nullptr) << "no mode: a null list";

    // The page reads the value back inside the event, and moves on the root.
    std::vector<std::int32_t> seen;
    // Two things are tested inside one event: the new value is already stored when the handler
    // runs, and the handler may remove the event table that is being served.
    table.handlers["FatigueChanged"] = [&] {
        seen.push_back(get("Fatigue"));
        sys::dispatch_call(pages.root(), "RemoveLocalEventTable", sys::InvokeKind::Method);
    };
    put("Fatigue", 6);
    EXPECT_EQ(seen, std::vector<std::int32_t>{6});
    table.fired.clear();
    put("Fatigue", 5);
    EXPECT_TRUE(table.fired.empty()) << "the handler removed its table";
    // Back to the one reference the object starts with, so removal during the event dropped the
    // front end's reference exactly once.
    EXPECT_EQ(table.refs, 1);
}

} // namespace

namespace {

// The in-game pages' values through the front end's mapping: the camera list
// position stored as its mode, details in steps of 17, volumes of 10, and
// the camera-system choice as the on-play camera.
TEST(MenuPreferences, ThePagesValuesMapOntoTheSettingsRecord) {
    // No fixture restores the record here, so it is copied and put back by hand. The loop uses
    // EXPECT only, which never leaves the test before the restore.
    const ShellSettings saved = *SHELL_Settings();
    ShellSettings& s = *SHELL_Settings();
    GmenuPreferences& prefs = AUTOMATION_MenuPreferences();
    using M = GmenuPreferences;
    // Each row names the record's field by member pointer, so one loop can clear and check
    // different fields. Detail 3 becomes 3 * 17 = 51 and volume 6 becomes 60.
    const struct {
        M::Which which;
        std::int32_t value;
        std::uint32_t ShellSettings::*field;
        std::uint32_t stored;
    } cases[] = {
        {M::CameraType, 2, &ShellSettings::camera, std::uint32_t(SHELL_CameraListIndexToMode(2))},
        {M::CameraSystem, 2, &ShellSettings::onPlayCams, 2},
        {M::ControlIndicator, 2, &ShellSettings::names, 2},
        {M::OffArenaDetail, 3, &ShellSettings::offplayArena, 51},
        {M::MusicVolume, 6, &ShellSettings::musicVolume, 60},
        {M::SpeechVolume, 4, &ShellSettings::rinkSpeechVolume, 40},
        {M::SFXVolume, 11, &ShellSettings::soundVolume, 0}, // out of range: kept
    };
    for (const auto& k : cases) {
        // Zeroed first, so a non-zero result must come from Put, and the refused volume of 11
        // shows as a field still 0.
        s.*k.field = 0;
        prefs.Put(k.which, k.value);
        EXPECT_EQ(s.*k.field, k.stored) << int(k.which);
        // The refused row is left out: its value was not stored, so Get has no reason to return
        // it.
        if (k.stored != 0) {
            EXPECT_EQ(prefs.Get(k.which), k.value) << int(k.which);
        }
    }
    *SHELL_Settings() = saved;
}

} // namespace
