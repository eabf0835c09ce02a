/*
 * Exercises the front-end support layer from small helpers up to the running engine: name and wide
 * text copying, message routing to screens, package loading and unloading, render and hit-test
 * answers, and localized text. A test that needs packages writes them to the archive before its
 * first push; the registry then loads them, asks the create hook for screens and sends the notices
 * that each RecordingScreen logs. Results are read back from those logs, the registry's counts and
 * the engine's loaded and cached lists.
 */
#include "feng_support_fixture.h"
#include "lib/cmn/feng/felistbox.h"
#include "strtabwrite/string_table_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using testsupport::RecordingScreen;

class FEGameInterfaceTest : public FEngSupportTest {
protected:
    // The cast is unchecked, so ask only for screens made as RecordingScreen, by the hook or by
    // hand. An unknown name gives null, which callers assert against before use.
    RecordingScreen* Screen(const char* name) {
        return static_cast<RecordingScreen*>(CFEScreenManager::Get().FindScreen(name));
    }
};

// Folding works in place and gives one character for each byte, so the length stays the same: the
// six dots and slashes of "../../" become six underscores. With dots, slashes, backslashes and
// colons replaced, the result cannot name another folder.
TEST_F(FEGameInterfaceTest, FileNamesFoldToLettersAndNeverMakeAPath) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // É is not in the table; é is.
        {"J\xF6ns-\xC5ke d'\xC9t\xE9", "Jons_Ake_d_\xC9te"},
        {"\xC4\xD6\xDC\xE5\xE4\xE0\xE2\xEB\xE8\xEA\xEF\xEE\xF6\xF4\xFC\xF9\xFB\xE7",
         "AOUaaaaeeeiioouuuc"},
        {"\xA7\x9C.", "___"},
        {"../../etc/passwd", "______etc_passwd"},
        {"a\\b:c\x01\x7F", "a_b_c__"},
    };
    for (const auto& c : cases) {
        char text[64];
        std::strcpy(text, c.in);
        FE_FoldFileName(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    FE_FoldFileName(nullptr);

    // Filled without a terminator, so the copy has to write its own: the count of 4 includes it,
    // which leaves room for "abc".
    char16_t wide[4] = {u'x', u'x', u'x', u'x'};
    FE_CopyWide(wide, 4, u"abcdef");
    EXPECT_EQ(std::u16string(wide), u"abc");
    FE_CopyWide(wide, 4, nullptr);
    EXPECT_EQ(wide[0], 0);

    // Eight bytes hold seven characters and the terminator, so with its folder dropped "Clock.fng"
    // is cut to "Clock.f".
    char base[8];
    FE_CopyBaseName(base, sizeof base, "\\fe\\Clock.fng");
    EXPECT_STREQ(base, "Clock.f");
    FE_CopyBaseName(base, sizeof base, "fe/a"); // no leading backslash: kept
    EXPECT_STREQ(base, "fe/a");
}

TEST_F(FEGameInterfaceTest, MessagesReachEnabledScreensAndTheOwnPackageSlot) {
    CFEScreenManager& registry = CFEScreenManager::Get();
    auto* clock = new RecordingScreen("Clock.fng");
    auto* master = new RecordingScreen("Master_Overlay.fng");
    auto* off = new RecordingScreen("Quick_Plays.fng");
    off->disabled = 1;
    FEPackage own, other;
    own.SetName("CLOCK.FNG");
    other.SetName("Song.fng");

    registry.SendMessage(0x1234, nullptr, 0, &other); // no screen of its own
    registry.SendMessage(0x5678, nullptr, 0, &own);
    registry.SendScreensMessage(0x9ABC, nullptr, 0, &own);
    registry.Update(0.5f);
    // Two sends give slot 3 twice, the second also slot 4 because "CLOCK.FNG" matches this
    // screen's name ignoring case; then come slot 5 for the screens message and slot 2 for the
    // update. The other enabled screen lacks only the 4.
    EXPECT_EQ(clock->Slots(), (std::vector<int>{3, 3, 4, 5, 2}));
    EXPECT_EQ(master->Slots(), (std::vector<int>{3, 3, 5, 2}));
    EXPECT_TRUE(off->calls.empty());

    // List cells go to enabled screens until one takes them.
    clock->calls.clear();
    master->calls.clear();
    master->takesListCells = off->takesListCells = true;
    FEListBox list;
    game->UpdateListCell(&list, 1, 2);
    EXPECT_TRUE(game->listCellTaken);
    EXPECT_EQ(clock->Slots(), std::vector<int>{7});
    EXPECT_EQ(master->Slots(), std::vector<int>{7});
    EXPECT_TRUE(off->calls.empty());
    // Now no enabled screen takes the cell. The disabled one still would, so a false result proves
    // that it is not asked.
    master->takesListCells = false;
    EXPECT_FALSE(registry.OfferListCell(&list, 0, 0));

    // The game interface forwards the engine's message slots.
    game->MessageToGame(0x42, nullptr, 0, &own);
    EXPECT_EQ(clock->calls.back().slot, 4);
    game->MessageToScreens(0x43, nullptr, 0, &own);
    EXPECT_EQ(clock->calls.back().slot, 5);
}

TEST_F(FEGameInterfaceTest, PackageNamesCompareIgnoringCaseExceptWhatAPackageNames) {
    // Only this name gets a screen, and its lower case must still match "Master.fng". Dep and
    // Unknown load without one.
    hook.names = {"master.fng"};
    WritePackages({Package("Master.fng", {Pusher(1, "\\fe\\Dep.fng")}), Package("Dep.fng"),
                   Package("Unknown.fng")});
    CFEScreenManager& registry = CFEScreenManager::Get();
    FEPackage* master = registry.PushPackage("Master.fng");
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(registry.FindPackage("MASTER.FNG"), master);
    EXPECT_NE(registry.FindScreen("master.FNG"), nullptr);
    // The owner's text is "\fe\Dep.fng". Only its part after the folder is compared, with case, so
    // neither capitals nor a leftover folder in the asked name match.
    EXPECT_TRUE(CFEScreenManager::NamesPackage("Dep.fng", master));
    EXPECT_FALSE(CFEScreenManager::NamesPackage("DEP.FNG", master));
    EXPECT_FALSE(CFEScreenManager::NamesPackage("fe\\Dep.fng", master));

    // A package without a factory loads but has no screen.
    ASSERT_NE(registry.PushPackage("Unknown.fng"), nullptr);
    EXPECT_EQ(registry.FindScreen("Unknown.fng"), nullptr);
    EXPECT_EQ(registry.screenCount, 1u);
    // Dep comes before Master because a named package is loaded ahead of its owner. The hook is
    // asked about packages it has no screen for, too.
    EXPECT_EQ(hook.asked, (std::vector<std::string>{"Dep.fng", "Master.fng", "Unknown.fng"}));
    EXPECT_EQ(hook.arguments[1], 255u) << "the package's controller mask";

    // The registry's lookups of objects and packages.
    EXPECT_EQ(FE_FindObject("Master.fng", "Pusher"),
              master->FindObjectByHash(fngwrite::Hash("Pusher")));
    EXPECT_EQ(FE_FindObject("Nowhere.fng", "Nothing"), nullptr);
    EXPECT_EQ(FE_FindPackage("dep.fng"), registry.FindPackage("Dep.fng"));
}

TEST_F(FEGameInterfaceTest, ANamedPackageStaysWhileItsOwnerNamesItAndGoesWithIt) {
    hook.names = {"master.fng", "dep.fng"};
    WritePackages({Package("Master.fng", {Pusher(1, "\\fe\\Dep.fng")}), Package("Dep.fng")});
    CFEScreenManager& registry = CFEScreenManager::Get();
    FEngine& engine = FEngine::Get();
    FEPackage* master = registry.PushPackage("Master.fng");
    ASSERT_NE(master, nullptr);

    // Loading the owner loaded its dependency first, cached and recorded.
    FEPackage* dep = registry.FindPackage("Dep.fng");
    ASSERT_NE(dep, nullptr);
    // The dependency sits in the engine's cache and not in its loaded list, though it has a screen
    // and a record of its own like its owner.
    EXPECT_TRUE(engine.cache.Contains(dep));
    EXPECT_FALSE(engine.loaded.Contains(dep));
    EXPECT_TRUE(registry.IsSharedDependency(dep));
    EXPECT_FALSE(registry.IsSharedDependency(master));
    EXPECT_EQ(registry.recordCount, 2u);
    // Both screens heard the loaded notices; only the owner's own slot got its package's.
    RecordingScreen* depScreen = Screen("Dep.fng");
    RecordingScreen* masterScreen = Screen("Master.fng");
    ASSERT_NE(depScreen, nullptr);
    ASSERT_NE(masterScreen, nullptr);
    // Dep's own notice arrives in slots 3 and 4, then Master's in slot 3 alone. Master's screen
    // has no trace of Dep's notice because it was made after that was sent.
    EXPECT_EQ(depScreen->Slots(), (std::vector<int>{3, 4, 3}));
    EXPECT_EQ(depScreen->calls.back().package, master);
    EXPECT_EQ(masterScreen->Slots(), (std::vector<int>{3, 4}));
    EXPECT_EQ(masterScreen->calls[0].hash, FEM_PackageLoaded);

    // Pushed and unloaded again while the owner still names it: kept, screen off.
    ASSERT_EQ(engine.PushPackage("Dep.fng", 0, 255), dep);
    // Master still names Dep, so the unload succeeds but leaves Dep in the cache. Its record stays
    // too, and its screen is disabled rather than deleted.
    ASSERT_TRUE(engine.UnloadPackage(dep));
    EXPECT_TRUE(engine.cache.Contains(dep));
    EXPECT_EQ(registry.FindPackage("Dep.fng"), dep);
    EXPECT_EQ(depScreen->disabled, 1);
    EXPECT_EQ(depScreen->calls.back().hash, FEM_PackageUnloading);

    // The owner's unload takes the dependency with it.
    registry.UnloadPackage("master.fng");
    EXPECT_EQ(registry.recordCount, 0u);
    EXPECT_EQ(registry.screenCount, 0u);
    EXPECT_EQ(engine.PackageCount(), 0u);
    // The owner's screen goes first, then the dependency's, once nothing names it any longer.
    EXPECT_EQ(journal, (std::vector<std::string>{"Master.fng deleted", "Dep.fng deleted"}));
}

TEST_F(FEGameInterfaceTest, UnloadAllEndsEvenWithPackagesTheEngineNeverHeld) {
    hook.names = {"a.fng"};
    WritePackages({Package("A.fng"), Package("B.fng")});
    CFEScreenManager& registry = CFEScreenManager::Get();
    ASSERT_NE(registry.PushPackage("A.fng"), nullptr);
    ASSERT_NE(registry.PushPackage("B.fng"), nullptr);
    // A record whose package the engine no longer lists.
    FEPackage stray;
    stray.SetName("Stray.fng");
    registry.AddPackageRecord(&stray);
    registry.UnloadAll();
    EXPECT_EQ(registry.recordCount, 0u);
    EXPECT_EQ(registry.screenCount, 0u);
    EXPECT_EQ(FEngine::Get().loaded.count, 0u);
}

TEST_F(FEGameInterfaceTest, TheGameSlotsAnswerAsTheGameDoes) {
    FEPackage safe, other;
    safe.SetName("SafeZone.FNG");
    other.SetName("Clock.fng");
    FE_LayoutScales() = FELayoutScales{0.9f, 0.8f, 0.9f, 0.8f};
    game->BeginPackageRender(&other);
    EXPECT_FLOAT_EQ(FE_LayoutScales().x, 0.9f);
    // Begin saves the current scales and sets 1 for this package, known by its name; End puts the
    // saved ones back, so the two calls belong in pairs. The other package leaves the scales as
    // they are.
    game->BeginPackageRender(&safe);
    EXPECT_EQ(FE_LayoutScales().x, 1.0f);
    EXPECT_EQ(FE_LayoutScales().y, 1.0f);
    game->EndPackageRender(&safe);
    EXPECT_FLOAT_EQ(FE_LayoutScales().x, 0.9f);
    EXPECT_FLOAT_EQ(FE_LayoutScales().y, 0.8f);
    FE_LayoutScales() = FELayoutScales{};

    FEDRAW_CreateContext();
    float m[16];
    // The 7s show whether a refused call writes anything: index 192 is out of range and leaves
    // them alone, while 191 is accepted and fills the matrix.
    std::fill(std::begin(m), std::end(m), 7.0f);
    EXPECT_FALSE(game->GetGroupMatrix(192, m));
    EXPECT_EQ(m[0], 7.0f);
    EXPECT_TRUE(game->GetGroupMatrix(191, m));
    EXPECT_EQ(m[0], 1.0f);
    game->GameSlot15(m);
    EXPECT_EQ(std::vector<float>(m, m + 16),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    // An image of 100 x 50 at the centre covers about x 337.5..462.5 and
    // y 268.75..331.25 at 800 x 600; every edge is inside.
    FEImage image;
    image.AllocData(84);
    image.SetSize(100, 50, 1, false);
    image.SetColor(FEColor{255, 255, 255, 255}, false);
    // Left, top, right, bottom. The scale here is 1.25, so 100 by 50 becomes 125 by 62.5 pixels
    // around (400, 300): 400 - 62.5 is 337.5 and 300 + 31.25 is 331.25.
    float r[4];
    ASSERT_TRUE(FEDRAW_GetObjectScreenRect(&image, r));
    EXPECT_NEAR(r[0], 337.5f, 0.01f);
    EXPECT_NEAR(r[3], 331.25f, 0.01f);
    // Only a direction for nextafter, which steps to the very next float past an edge. That pins
    // the edges as inclusive without a tolerance.
    const float far = 1000.0f;
    const struct {
        float x, y;
        int in;
    } points[] = {{400, 300, 1},
                  {r[2], r[3], 1},
                  {r[0], r[1], 1},
                  {std::nextafter(r[2], far), 300, 0},
                  {400, std::nextafter(r[3], far), 0},
                  {std::nextafter(r[0], -far), 300, 0}};
    for (const auto& p : points)
        EXPECT_EQ(game->IsPointInObject(p.x, p.y, &image), p.in) << p.x << ", " << p.y;
    // Same size as the image and also at the centre, yet not hit, so the answer depends on the
    // kind of object as well as on its rectangle.
    FEString text;
    text.AllocData(68);
    text.SetSize(100, 50, 1, false);
    EXPECT_EQ(game->IsPointInObject(400, 300, &text), 0);

    // Without hooks: resources are refused, controllers read nothing.
    game->SetResourceHook(nullptr);
    FEResource record{};
    EXPECT_FALSE(game->LoadResources(nullptr, 1, &record));
    EXPECT_EQ(game->GetControllerButtons(0, 1), 0u);
    EXPECT_FALSE(game->CanReleaseLibrary(nullptr));
}

// Set 0 holds ids 0..9 as "<language>-<id>" in every language.
vivwrite::ArchiveWriter LocalArchive() {
    const char* sets[] = {"front", "game", "help", "plat"};
    const char* languages[] = {"eng", "swe", "ger", "fin", "fre"};
    vivwrite::ArchiveWriter a;
    for (const char* set : sets)
        for (const char* language : languages) {
            std::vector<strtabwrite::StringEntry> entries;
            for (std::uint32_t i = 0; i < 10; ++i)
                entries.push_back({i, std::string(language) + "-" + std::to_string(i) + "\x80"});
            a.add(std::string(set) + "." + language, strtabwrite::string_table(entries));
        }
    return a;
}

TEST_F(FEGameInterfaceTest, StringsTakeTheirLocalizedTextAndFollowTheLanguage) {
    WriteFile("FE/local.viv", LocalArchive().build());
    // The archive has to be on disk before it is held, and the slot set before the package is
    // pushed, because strings take their text while the package loads.
    WORDAPI_create();
    ASSERT_TRUE(WORDAPI_holdarchive());
    WORDAPI_setslot(0, 0);
    fngwrite::Object label = fngwrite::SimpleObject(2, 1, "Label");
    // Used as the string id: 3 picks "eng-3" in place of the "?".
    label.labelHash = 3;
    label.text = u"?";
    fngwrite::Object fixed = fngwrite::SimpleObject(2, 2, "Fixed");
    fixed.labelHash = 4;
    fixed.flags = 1; // keeps its own text
    fixed.text = u"own";
    WritePackages({Package("Text.fng", {label, fixed})});
    CFEScreenManager& registry = CFEScreenManager::Get();
    ASSERT_NE(registry.PushPackage("Text.fng"), nullptr);
    auto* s = static_cast<FEString*>(FE_FindObject("Text.fng", "Label"));
    auto* f = static_cast<FEString*>(FE_FindObject("Text.fng", "Fixed"));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(f, nullptr);
    // 0x80 is the euro sign in Windows-1252.
    EXPECT_EQ(std::u16string(s->text.text), u"eng-3\u20AC");
    EXPECT_EQ(std::u16string(f->text.text), u"own");

    registry.Update(0.1f); // remembers the language
    // A planted text that a refresh would overwrite, so its survival shows that Update acts only
    // on a changed language.
    s->text.Assign(u"stale");
    registry.Update(0.1f);
    EXPECT_EQ(std::u16string(s->text.text), u"stale") << "no change, no refresh";
    WORDAPI_setlanguage(1);
    registry.Update(0.1f);
    EXPECT_EQ(std::u16string(s->text.text), u"swe-3\u20AC");
    EXPECT_EQ(std::u16string(f->text.text), u"own");

    // Code list text cells with a string id take theirs, cut to the pool's entries.
    FECodeListBox list;
    list.SetGridSize(2, 1);
    // Two entries of 3 characters, terminator not counted, so "swe-7" and its euro sign are cut to
    // "swe".
    list.SetTextPool(2, 3);
    list.SetTotalColumns(2);
    list.SetTotalRows(1);
    for (int i = 0; i < 2; ++i) {
        list.grid[i].kind = FELC_Text;
        list.grid[i].text = list.PoolText(std::uint32_t(i));
        list.grid[i].text[0] = u'-';
    }
    list.grid[0].stringId = 7;
    FE_RefreshObjectText(&list);
    EXPECT_EQ(std::u16string(list.grid[0].text), u"swe");
    EXPECT_EQ(std::u16string(list.grid[1].text), u"-") << "no string id";
    // A refresh would now give "eng", so the unchanged "swe" shows that the flag holds.
    WORDAPI_setlanguage(0);
    list.flags = 1; // keeps its texts
    FE_RefreshObjectText(&list);
    EXPECT_EQ(std::u16string(list.grid[0].text), u"swe");
    WORDAPI_destroy();
}

TEST_F(FEGameInterfaceTest, ListCellTextsStayInsideTheirPoolEntries) {
    FECodeListBox list;
    list.SetGridSize(2, 1);
    // The two cells use neighbouring entries of 4 characters, so a write past the first would land
    // in the second.
    list.SetTextPool(2, 4);
    list.SetTotalColumns(2);
    list.SetTotalRows(1);
    list.grid[0].kind = FELC_Text;
    list.grid[0].text = list.PoolText(0);
    list.grid[1].kind = FELC_Text;
    list.grid[1].text = list.PoolText(1);
    FE_SetListCell(&list, 0, 0, u"abcdefgh", 17);
    EXPECT_EQ(std::u16string(list.grid[0].text), u"abcd");
    EXPECT_EQ(list.PoolText(1)[0], 0) << "the next entry is untouched";
    EXPECT_EQ(list.grid[0].stringId, 17);
    FE_SetListCell(&list, 1, 0, nullptr, -1);
    EXPECT_EQ(std::u16string(list.grid[1].text), u"");
    // A cell showing no pool text gets its value but no text.
    char16_t own[2] = {u'z', 0};
    // The array holds one character and its terminator, so copying the 9-character text into it
    // would overrun. The pointer lies outside the pool, so the text is left alone and only the id
    // is stored.
    list.grid[1].text = own;
    FE_SetListCell(&list, 1, 0, u"long text", 5);
    EXPECT_EQ(own[0], u'z');
    EXPECT_EQ(list.grid[1].stringId, 5);
}

} // namespace
