// An exhibition set up through the automation dispatch by member name, as
// the pages do: the exhibition league's provider enters the set-up, its game
// data object changes teams, rules, sliders and controller slots (each
// through the set-up exchange into the match set-up record), refuses bad
// indexes, and leaving the set-up hands the slots to the match.
#include "cmn/automation/gamedata.h"
#include "cmn/automation/leagueserver.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/online/gamesetup.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "support/league_testdb.h"
#include "support/page_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using sys::InvokeKind;
using sys::Variant;

// Drives the game data objects by member name through sys::dispatch_call and checks the outcome in
// g_GameData, in the fired events and in the league manager's settings. One fixture walks from the
// league server to the league, its provider and manager, and the game data object; its set-up
// exists between enter() and exit(). The other puts a set-up directly over g_GameData and compares
// four kinds of game data object. Both install a recorder for the set-up events before a set-up
// exists and remove it after the set-up is destroyed, since the recorder is a member of the
// fixture.
struct Recorder final : OnlineSetupEvents {
    std::vector<std::string> names;
    void Fire(const char* name) override { names.emplace_back(name); }
};

class GameDataTest : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
        GAMESETUP_SetEvents(&events);
        server = CZRVLeagueServerObject::Create();
        ASSERT_NE(server, nullptr);
        // The league has to be loaded before the server is asked for its dispatch object; each
        // object below is then fetched from the one before it.
        ASSERT_EQ(server->LoadLeagueInternal(0), sys::S_OK);
        league = get(server, "LeagueDispatch");
        provider = get(league.object, "ProviderInterface");
        manager = get(league.object, "ManagerInterface");
        ASSERT_NE(provider.object, nullptr);
        gameData = get(provider.object, "GameDataInterface");
        ASSERT_NE(gameData.object, nullptr);
    }
    void TearDown() override {
        // Each variant holds a reference, given back from the innermost object outwards, before
        // the server's own.
        for (Variant* v : {&gameData, &manager, &provider, &league})
            sys::variant_clear(v);
        // SetUp may have stopped before the server was made.
        if (server)
            server->Release();
        // A test may end while still in the set-up, so it is destroyed here whether or not exit()
        // ran.
        COnlineGameSetup::Destroy();
        GAMEEXEC_ResetManager();
        GAMESETUP_SetEvents(nullptr);
        GAMEDATAOBJ_ResetShared();
        LeagueTestDb::TearDown();
    }
    // The caller owns what comes back: an object or text has to be cleared with variant_clear, a
    // number needs nothing. A failed read is reported under the member's name and leaves the
    // variant as it was constructed.
    static Variant get(sys::IDispatch* object, const char* name) {
        Variant result;
        EXPECT_EQ(sys::dispatch_call(object, name, InvokeKind::PropertyGet, nullptr, 0, &result),
                  sys::S_OK)
            << name;
        return result;
    }
    // Arguments go in the order in which the member takes them, such as side, controller, slot.
    // The result code is returned unchecked, because many callers expect a refusal.
    sys::HRESULT call(const char* name, std::vector<Variant> args, Variant* result = nullptr,
                      InvokeKind kind = InvokeKind::Method) {
        return sys::dispatch_call(gameData.object, name, kind, args.data(), int(args.size()),
                                  result);
    }
    // S_OK does not prove that the value was taken: a rule out of range also answers S_OK and
    // keeps the old value, so tests read it back.
    sys::HRESULT put(const char* name, std::int32_t value) {
        Variant v = Variant::Int(value);
        return sys::dispatch_call(gameData.object, name, InvokeKind::PropertyPut, &v, 1);
    }
    std::int32_t read(const char* name) {
        Variant v;
        EXPECT_EQ(
            sys::dispatch_call(gameData.object, name, InvokeKind::PropertyGet, nullptr, 0, &v),
            sys::S_OK)
            << name;
        return v.value;
    }
    sys::HRESULT enter() {
        return sys::dispatch_call(provider.object, "EnterSetup", InvokeKind::Method);
    }
    sys::HRESULT exit() {
        Variant purge = Variant::Int(0);
        return sys::dispatch_call(provider.object, "ExitSetup", InvokeKind::Method, &purge, 1);
    }
    // The teams the exhibition offers, by number.
    std::vector<int> teams() {
        // The list alternates number and name, so "3,A,5,B" gives 3 and 5. It must hold at least
        // one team and not end in a comma, since std::stoi throws on an empty field.
        Variant list;
        EXPECT_EQ(call("GetTeamList", {Variant::Int(0)}, &list), sys::S_OK);
        std::vector<int> ids;
        // Copied with its stored length before variant_clear frees the text; a null text becomes
        // an empty string.
        std::u16string text =
            list.text ? std::u16string(list.text, sys::bstr_length(list.text)) : std::u16string();
        sys::variant_clear(&list);
        std::size_t at = 0;
        for (bool number = true; at <= text.size(); number = !number) {
            // Without a further comma find gives npos, which min cuts to the end of the text. The
            // step past that end then leaves the loop.
            const std::size_t end = std::min(text.find(u',', at), text.size());
            if (number)
                ids.push_back(std::stoi(std::string(text.begin() + at, text.begin() + end)));
            at = end + 1;
        }
        return ids;
    }
    std::uint8_t* record() { return reinterpret_cast<std::uint8_t*>(&g_GameData); }

    Recorder events;
    CZRVLeagueServerObject* server = nullptr;
    Variant league, provider, manager, gameData;
};

TEST_F(GameDataTest, OutsideTheSetUpTheRecordIsNeitherReadNorChanged) {
    Variant v;
    EXPECT_EQ(
        sys::dispatch_call(gameData.object, "HomeTeam", InvokeKind::PropertyGet, nullptr, 0, &v),
        sys::E_UNEXPECTED);
    // Kept to show that the refused put and the refused ReadyGame leave the rules word as it was.
    const std::uint32_t rules = g_GameData.optionWord;
    EXPECT_EQ(put("ClockSpeed", 12), sys::E_UNEXPECTED);
    EXPECT_EQ(call("ReadyGame", {}), sys::E_UNEXPECTED);
    EXPECT_EQ(g_GameData.optionWord, rules);
    EXPECT_TRUE(events.names.empty());
    // The lists need no set-up.
    EXPECT_EQ(call("GetShotAimList", {}, &v), sys::S_OK);
    sys::variant_clear(&v);
}

TEST_F(GameDataTest, TeamsRulesAndSlotsGoThroughTheExchangeIntoTheRecord) {
    ASSERT_EQ(enter(), sys::S_OK);
    Variant in = get(provider.object, "IsInSetup");
    EXPECT_EQ(in.value, 1);
    const std::vector<int> offered = teams();
    ASSERT_GE(offered.size(), 2u);
    // The last two teams on offer, so the test depends on no fixed team number.
    const int home = offered[offered.size() - 1], away = offered[offered.size() - 2];
    ASSERT_EQ(put("HomeTeam", home), sys::S_OK);
    ASSERT_EQ(put("AwayTeam", away), sys::S_OK);
    EXPECT_EQ(read("HomeTeam"), home);
    EXPECT_EQ(read("AwayTeam"), away);
    EXPECT_EQ(g_GameData.teamIndex[0], home);
    EXPECT_EQ(g_GameData.teamIndex[1], away);
    // One event for each put, in order; the reads in between fire nothing.
    EXPECT_EQ(events.names, (std::vector<std::string>{"HomeTeamChanged", "AwayTeamChanged"}));

    // The period: 12 minutes are field value 7; 21 is refused.
    ASSERT_EQ(put("ClockSpeed", 12), sys::S_OK);
    // The shift binds tighter than the mask, so this takes bits 2 to 5 of the word.
    EXPECT_EQ(g_GameData.optionWord >> 2 & 15, 7u);
    // Refused without an error code; only the value read back shows it.
    EXPECT_EQ(put("ClockSpeed", 21), sys::S_OK);
    EXPECT_EQ(read("ClockSpeed"), 12);
    // Level 0 also sets both line-change modes and the penalties to 0;
    // level 3 sets the penalties to 2 and keeps the modes.
    struct LevelCase {
        int level, penalties, lineChange;
    };
    // The order matters: level 3 leaves the line-change modes alone, so the 0 expected there is
    // the one that level 0 has just set.
    for (LevelCase c : {LevelCase{0, 0, 0}, LevelCase{3, 2, 0}}) {
        // Side 0 and mode 2, put before level 0 so that the level has a mode to bring down to 0.
        Variant one[2] = {Variant::Int(0), Variant::Int(2)};
        if (c.level == 0)
            sys::dispatch_call(gameData.object, "LineChange", InvokeKind::PropertyPut, one, 2);
        ASSERT_EQ(put("Level", c.level), sys::S_OK);
        EXPECT_EQ(read("Level"), c.level);
        EXPECT_EQ(read("Penalties"), c.penalties) << c.level;
        for (int side = 0; side < 2; ++side) {
            Variant mode;
            Variant s = Variant::Int(side);
            sys::dispatch_call(gameData.object, "LineChange", InvokeKind::PropertyGet, &s, 1,
                               &mode);
            EXPECT_EQ(mode.value, c.lineChange) << c.level << " side " << side;
        }
    }
    // One bias for both sides: 5 is home 11 and away 6; 15 is refused.
    ASSERT_EQ(put("PlayerBias", 5), sys::S_OK);
    EXPECT_EQ(g_GameData.sideSettings[0] & 15, 11u);
    EXPECT_EQ(g_GameData.sideSettings[1] & 15, 6u);
    EXPECT_EQ(put("PlayerBias", 15), sys::S_OK);
    EXPECT_EQ(read("PlayerBias"), 5);

    // The keyboard takes the away side's first slot; bad indexes change
    // nothing and answer an error.
    EXPECT_EQ(call("SetControllerToSlot", {Variant::Int(1), Variant::Int(0), Variant::Int(0)}),
              sys::S_OK);
    EXPECT_EQ(g_GameData.slotControllers[6], 0);
    // The slot also records the terminal its controller belongs to, here the local one.
    EXPECT_EQ(g_GameData.slotBytes[6], g_GameData.localTerminal);
    // Taken after all the good changes, so the comparison below covers just the refused calls.
    const GameData before = g_GameData;
    struct Bad {
        const char* member;
        int side, second, slot;
    };
    // Each entry breaks one limit: side 2 or -1, controller 7, slot 6 or -1.
    for (Bad b : {Bad{"SetControllerToSlot", 2, 1, 0}, Bad{"SetControllerToSlot", 0, 7, 0},
                  Bad{"SetControllerToSlot", 0, 1, 6}, Bad{"RemoveControllerFromSlot", -1, 0, 0},
                  Bad{"SetSlotLockStatus", 0, 1, -1}})
        EXPECT_EQ(
            call(b.member, {Variant::Int(b.side), Variant::Int(b.second), Variant::Int(b.slot)}),
            sys::E_INVALIDARG)
            << b.member << " " << b.side << " " << b.second << " " << b.slot;
    for (const char* member : {"GetKeyPlayers", "GetJerseyNumber", "CanAlterSide"}) {
        Variant out;
        EXPECT_EQ(call(member, {Variant::Int(2)}, &out), sys::E_INVALIDARG) << member;
        sys::variant_clear(&out);
    }
    EXPECT_EQ(put("HomeTeam", 254), sys::E_INVALIDARG) << "a team the database does not hold";
    EXPECT_EQ(std::memcmp(&before, &g_GameData, kGameSetupBytes), 0);

    // Ready and gone: the slots become the match's.
    events.names.clear();
    ASSERT_EQ(call("ReadyGame", {}), sys::S_OK);
    EXPECT_EQ(events.names, (std::vector<std::string>{"StartGame", "ExecuteGame"}));
    ASSERT_EQ(exit(), sys::S_OK);
    EXPECT_EQ(COnlineGameSetup::Get(), nullptr);
    // The low 12 bits hold one bit for each slot, six for each side: the keyboard in entry 6 gives
    // 1 << 6, or 64. The top four bits hold the local terminal.
    EXPECT_EQ(g_GameData.activeControllers & 0xFFF, 1u << 6);
    EXPECT_EQ(g_GameData.activeControllers >> 28, g_GameData.localTerminal);
    EXPECT_EQ(g_GameData.teamIndex[0], home);
}

// The three dump sliders lie in the AI-option word 2 in reverse order; the
// settings copy goes by name, so each lands on its own tweak, and the next
// set-up reads each back from there.
TEST_F(GameDataTest, TheDumpSlidersCopyByNameBothWays) {
    ASSERT_EQ(enter(), sys::S_OK);
    struct Slider {
        const char* name;
        int field, value;
    };
    // The three values differ, so a swap would show. Fields 7, 6 and 5 are the top three groups of
    // four bits, which read 3, 5, 6 from bit 31 down.
    const Slider sliders[] = {
        {"SoftDumpHeight", 7, 3}, {"SoftDumpSpeed", 6, 5}, {"DumpHeight", 5, 6}};
    for (const Slider& s : sliders)
        ASSERT_EQ(put(s.name, s.value), sys::S_OK);
    for (const Slider& s : sliders)
        EXPECT_EQ(g_GameData.sliders[2] >> (4 * s.field) & 15, std::uint32_t(s.value)) << s.name;
    // Saved or not (the league's file is the manager's business), copied.
    ASSERT_TRUE(sys::succeeded(
        sys::dispatch_call(manager.object, "SaveGameSettings", InvokeKind::Method, &gameData, 1)));
    Variant settings = get(manager.object, "SettingsInterface");
    for (const Slider& s : sliders) {
        Variant v;
        sys::dispatch_call(settings.object, s.name, InvokeKind::PropertyGet, nullptr, 0, &v);
        EXPECT_EQ(v.value, s.value) << s.name << " in the settings";
    }
    sys::variant_clear(&settings);
    // Leaving and entering again builds a new set-up, so the values read below have to come from
    // the stored settings.
    ASSERT_EQ(exit(), sys::S_OK);
    ASSERT_EQ(enter(), sys::S_OK);
    for (const Slider& s : sliders)
        EXPECT_EQ(read(s.name), s.value) << s.name << " in the next set-up";
}

// An online game's agreed parameters become the stored rules and the
// sliders of the agreed level, the dump sliders each by its own name; a
// property the page lacks keeps its setting; the set-up record and the pages
// hear nothing of it.
TEST_F(GameDataTest, AgreedGameParametersAreStoredByNameAndMissingOnesKept) {
    Variant settings = get(manager.object, "SettingsInterface");
    auto stored = [&](const char* name) {
        Variant v;
        sys::dispatch_call(settings.object, name, InvokeKind::PropertyGet, nullptr, 0, &v);
        return v.value;
    };
    // Read before the level is moved about below; the final check therefore also needs those level
    // changes to leave the penalties alone.
    const std::int32_t penalties = stored("Penalties");
    // The agreed level has to differ from the stored one: 2 becomes 1, and anything else becomes
    // 2.
    const std::int32_t level = stored("Level") == 2 ? 1 : 2;
    // The slider every level keeps, read at the agreed level before.
    Variant l = Variant::Int(level);
    // The sliders depend on the level, so HookEffect is read at the agreed level first. The level
    // then moves to the other of 1 and 2, which leaves the call under test a real change to make.
    sys::dispatch_call(settings.object, "Level", InvokeKind::PropertyPut, &l, 1);
    const std::int32_t hook = stored("HookEffect");
    l = Variant::Int(level == 2 ? 1 : 2);
    sys::dispatch_call(settings.object, "Level", InvokeKind::PropertyPut, &l, 1);
    // Events and record are taken after this preparation, so what follows measures the one call
    // alone.
    events.names.clear();
    const GameData before = g_GameData;

    testsupport::PageObject page;
    // The page's names carry an "n" in front of the setting's name: nLevel is stored as Level.
    page.SetInt("nLevel", level);
    page.SetInt("nClockSpeed", 12);
    page.SetInt("nSoftDumpHeight", 3);
    page.SetInt("nSoftDumpSpeed", 5);
    page.SetInt("nDumpHeight", 6);
    Variant arg = Variant::Object(&page);
    EXPECT_EQ(call("SetZQSOGameParams", {arg}), sys::S_OK) << "no set-up needed";
    EXPECT_EQ(stored("Level"), level);
    EXPECT_EQ(stored("ClockSpeed"), 12);
    EXPECT_EQ(stored("SoftDumpHeight"), 3);
    EXPECT_EQ(stored("SoftDumpSpeed"), 5);
    EXPECT_EQ(stored("DumpHeight"), 6);
    EXPECT_EQ(stored("Penalties"), penalties) << "not on the page: kept";
    EXPECT_EQ(stored("HookEffect"), hook) << "not on the page: kept";
    EXPECT_EQ(std::memcmp(&before, &g_GameData, kGameSetupBytes), 0);
    EXPECT_TRUE(events.names.empty());
    // An argument that is not an object is refused.
    EXPECT_EQ(call("SetZQSOGameParams", {Variant::Int(3)}), sys::E_INVALIDARG);
    sys::variant_clear(&settings);
}

} // namespace

namespace {

// The variants' own answers over one offline set-up record.
class GameDataVariants : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
        GAMESETUP_SetEvents(&events);
        // The record starts from its defaults, and the set-up created next works directly on it.
        GAMEDATA_Reset(&g_GameData);
        ASSERT_TRUE(COnlineGameSetup::Create(0, &g_GameData, {}));
    }
    void TearDown() override {
        COnlineGameSetup::Destroy();
        GAMESETUP_SetEvents(nullptr);
        LeagueTestDb::TearDown();
    }
    // Puts the mode for one side; the side goes first.
    static sys::HRESULT lineChange(sys::IDispatch* d, int side, int mode) {
        Variant a[2] = {Variant::Int(side), Variant::Int(mode)};
        return sys::dispatch_call(d, "LineChange", InvokeKind::PropertyPut, a, 2);
    }
    Recorder events;
};

TEST_F(GameDataVariants, EachKindKeepsItsOwnRules) {
    struct Kind {
        const char* name;
        sys::IDispatch* object;
        bool lineChangeZero; // mode 0 accepted
        bool clockSpeed;     // a rule put reaches the record
        int canChangeRules;
    };
    // All four objects are made up front and work in turn on the one set-up and the one record.
    const Kind kinds[] = {
        {"exhibition", CZRVExhGameData::Create(), true, true, 1},
        {"match", CZRVMatchGameData::Create(), false, true, 1},
        {"elite team", CZRVEliteTeamGameData::Create(), false, true, 1},
        {"league", CZRVLeagueGameData::Create(), true, false, 0},
    };
    for (const Kind& k : kinds) {
        ASSERT_NE(k.object, nullptr) << k.name;
        // Clears what the previous kind wrote, which would otherwise hide a put that this kind
        // ignores.
        GAMEDATA_Reset(&g_GameData);
        // The mode lies in bits 8 and 9. Starting from 1 tells an accepted 0 from a refused one,
        // since the put answers S_OK in both cases.
        g_GameData.sideSettings[0] = 1u << 8; // line-change mode 1
        EXPECT_EQ(lineChange(k.object, 0, 0), sys::S_OK) << k.name;
        EXPECT_EQ(g_GameData.sideSettings[0] >> 8 & 3, k.lineChangeZero ? 0u : 1u) << k.name;
        Variant v = Variant::Int(12);
        sys::dispatch_call(k.object, "ClockSpeed", InvokeKind::PropertyPut, &v, 1);
        // 12 minutes are stored as 7; a kind that ignores the put leaves the 0 of the reset.
        EXPECT_EQ(g_GameData.optionWord >> 2 & 15, k.clockSpeed ? 7u : 0u) << k.name;
        // Every kind takes the sliders from FightDifficulty on.
        v = Variant::Int(3);
        sys::dispatch_call(k.object, "HookEffect", InvokeKind::PropertyPut, &v, 1);
        EXPECT_EQ(GAMESETUP_GetAIOption(reinterpret_cast<std::uint8_t*>(&g_GameData), 30), 3)
            << k.name;
        Variant can;
        sys::dispatch_call(k.object, "CanChangeRules", InvokeKind::Method, nullptr, 0, &can);
        EXPECT_EQ(can.value, k.canChangeRules) << k.name;
        k.object->Release();
    }
}

// A page object the program writes: every name it is given, with the
// integer or text put under it.
struct PageObject final : sys::IDispatch {
    // Runs side by side with texts: an id is the index into both.
    std::vector<std::string> names;
    std::vector<std::u16string> texts;
    // A fixed answer is enough, as the object lives on the test's stack and is never deleted
    // through its count.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        names.emplace_back(name);
        texts.emplace_back();
        *id = std::int32_t(names.size() - 1);
        return sys::S_OK;
    }
    sys::HRESULT Invoke(std::int32_t id, InvokeKind, const Variant* args, int count,
                        Variant*) override {
        // Only a single string argument is kept. A number leaves the text empty, which still shows
        // that the name was asked for.
        if (count == 1 && args[0].type == Variant::String && args[0].text)
            texts[std::size_t(id)] = std::u16string(args[0].text, sys::bstr_length(args[0].text));
        return sys::S_OK;
    }
    // Finds the first entry of that name; a later lookup has its own entry, which is not seen
    // here. "(none)" means the name was never asked for, unlike an empty text.
    std::u16string text(const std::string& name) const {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? u"(none)" : texts[std::size_t(it - names.begin())];
    }
};

TEST_F(GameDataVariants, TheEliteTeamShowsItsOwnPicturesAndSideArgumentsAreChecked) {
    auto* elite = CZRVEliteTeamGameData::Create();
    ASSERT_NE(elite, nullptr);
    PageObject page;
    Variant args[2] = {Variant::Int(0), Variant::Object(&page)};
    ASSERT_EQ(sys::dispatch_call(elite, "GetTeamInfo", InvokeKind::Method, args, 2), sys::S_OK);
    EXPECT_EQ(page.text("sLogoFile"), u"logo99.gif");
    EXPECT_EQ(page.text("sPOGFile"), u"pog99.gif");
    EXPECT_EQ(page.text("sArenaFile"), u"city54.jpg");
    // Checks only that the name was asked for, whatever type of value was put under it.
    EXPECT_NE(page.text("Overall"), u"(none)") << "the ratings are written";
    // Sides are 0 and 1, so 2 is the first one refused; likewise 20 is the first player entry past
    // the end.
    args[0] = Variant::Int(2);
    EXPECT_EQ(sys::dispatch_call(elite, "GetTeamInfo", InvokeKind::Method, args, 2),
              sys::E_INVALIDARG);
    Variant player[3] = {Variant::Int(0), Variant::Int(20), Variant::Object(&page)};
    EXPECT_EQ(sys::dispatch_call(elite, "GetPlayerInfo", InvokeKind::Method, player, 3),
              sys::E_INVALIDARG)
        << "entries 0-19";
    elite->Release();
}

} // namespace

namespace {

// Roster files of the user's league folder: listed after the two fixed
// choices; one that cannot be read in full is refused, a damaged one changes
// nothing, an index past the files does nothing.
TEST_F(GameDataTest, RosterFilesAreListedAndABadOneChangesNothing) {
    std::string folder;
    // The folder comes back with its closing separator, as the file names are appended to it
    // directly.
    FILELOC_getfolder(folder, 1, false);
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "damaged.ros") << "not a table image";
    // The temporary stream is closed at the end of the statement, which leaves a file of no
    // length.
    std::ofstream(folder + "empty.ros");
    std::ofstream(folder + "notes.txt") << "x";
    Variant list;
    ASSERT_EQ(call("GetChangeRosterList", {}, &list), sys::S_OK);
    const std::u16string wide(list.text, sys::bstr_length(list.text));
    sys::variant_clear(&list);
    const std::string text(wide.begin(), wide.end());
    ASSERT_TRUE(text.starts_with("-1,")) << text;
    EXPECT_TRUE(text.ends_with(",")) << text;
    // The commas on both sides make sure that the whole entry is the bare file name, without its
    // extension.
    const std::size_t damaged = text.find(",damaged,"), empty = text.find(",empty,");
    ASSERT_NE(damaged, std::string::npos) << text;
    ASSERT_NE(empty, std::string::npos) << text;
    EXPECT_EQ(text.find("notes"), std::string::npos) << text;
    // The values of the two files, as the list gives them.
    const int damagedIndex = std::stoi(text.substr(text.rfind(',', damaged - 1) + 1));
    const int emptyIndex = std::stoi(text.substr(text.rfind(',', empty - 1) + 1));
    // The files hold 1 and 2, but which comes first is left open, so only the sum is checked.
    EXPECT_EQ(damagedIndex + emptyIndex, 3) << text;

    const std::uint16_t rosters = Rows("ROST");
    // The empty file answers S_FALSE, while the damaged one and the index past the files answer
    // S_OK, so the row count below has to show that nothing was loaded.
    EXPECT_EQ(call("ExecuteChangeRoster", {Variant::Int(emptyIndex)}), sys::S_FALSE);
    EXPECT_EQ(call("ExecuteChangeRoster", {Variant::Int(damagedIndex)}), sys::S_OK);
    EXPECT_EQ(call("ExecuteChangeRoster", {Variant::Int(9)}), sys::S_OK);
    EXPECT_EQ(Rows("ROST"), rosters);
}

} // namespace
