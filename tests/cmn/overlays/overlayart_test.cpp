/*
 * Checks how overlay art, team logos, player portraits and fonts are loaded from archives that the
 * tests write themselves. The fixture starts each test with fresh game data and an empty install
 * tree; a test adjusts the art and gameData options, sets up players or teams, and calls Load,
 * which writes both archives and runs the loader. Results are read from the art table and the
 * texture libraries, while an observer and a damage callback record which files were opened or
 * rejected. The last tests of names and sort order call the helpers directly and need no files.
 */
#include "cmn/overlays/overlayart.h"

#include "cmn/feng_support/fescreen.h"
#include "cmn/overlays/overlayfonts.h"
#include "lib/platform/images/font.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/cursor/mousecursor.h"
#include "cmn/replay/replay.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "ovartwrite/ovartwrite.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Keeps file openings in the order they happen, so a test can compare two positions to prove which
// file was tried first.
class OpenedFiles final : public IFileLocObserver {
public:
    void Opened(const char* path, bool found) override {
        const std::string p = path;
        // Keeps what follows the last slash or bar, so an archive member is listed by its own
        // name. With no separator, npos + 1 wraps to 0 and the whole path stays. A failed opening
        // is listed too, with a suffix, so Find must be given that suffix to match it.
        opened.push_back(p.substr(p.find_last_of("/|") + 1) + (found ? "" : " (missing)"));
    }
    // The position of the first entry equal to text; -1 when none.
    int Find(const std::string& text) const {
        const auto it = std::find(opened.begin(), opened.end(), text);
        return it == opened.end() ? -1 : int(it - opened.begin());
    }
    std::vector<std::string> opened;
};

// The damage callback is a plain function with no object to write to, so its record is global and
// SetUp has to clear it.
std::vector<std::string> gDamaged;
void RecordDamaged(const char* path, const char*) {
    gDamaged.push_back(path);
}

// The overlay art written by our writer into a fresh install tree, and a
// match set-up whose players and teams name it.
class OverlayArtLoad : public ::testing::Test {
protected:
    void SetUp() override {
        MEM_init();
        MEM_setuppools(0);
        MEM_setuppools(1); // the match's pools: the art's flags name pool 11
        // The game data is global; without this, players and team ids set by one test would reach
        // the next.
        g_GameData = GameData{};
        FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        previousDamaged = FILELOC_setdamaged(RecordDamaged);
        FILELOC_setobserver(&files);
        gDamaged.clear();
        // The default tree has logo files for codes 0 and 2. Code 2 is the fallback, and a load
        // without it fails.
        gameData.logoCodes = {OVERLAYART_TeamCode(0), OVERLAYART_TeamCode(2)};
    }
    void TearDown() override {
        OVERLAYART_Free();
        // The observer is a member of this fixture, so it must be unhooked before the fixture goes
        // away.
        FILELOC_setobserver(nullptr);
        FILELOC_setdamaged(previousDamaged);
        FILELOC_shutdown();
        CReplay::SetMode(0);
    }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = std::filesystem::path(dir.path()) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Both archives are written again on each call, so changed options take effect. A test that
    // deletes an archive must call OVERLAYART_Load itself, since this would put the file back.
    bool Load() {
        Write(kOverlayArtArchive, ovartwrite::ArtArchive(art));
        Write(kOverlayArtBigFile, ovartwrite::GameDataArchive(gameData));
        return OVERLAYART_Load();
    }
    // The names are cut to the record's fields if too long, and always end in a null.
    static void SetPlayer(int team, int player, const char* first, const char* last, int id) {
        GamePlayerRecord& p = g_GameData.team[team].players[player];
        std::snprintf(p.text0, sizeof p.text0, "%s", first);
        std::snprintf(p.text1, sizeof p.text1, "%s", last);
        p.code0 = std::uint32_t(id);
    }
    static std::string Name(const CTexture* t) { return t ? t->GetName() : "(none)"; }
    // A size of zero or less counts as a mismatch, so two blocks without a usable size never pass
    // as equal.
    static bool SameBytes(const void* a, const void* b) {
        const std::int32_t n = HEAP_blocksize(a);
        return n > 0 && n == HEAP_blocksize(b) && std::memcmp(a, b, std::size_t(n)) == 0;
    }

    testsupport::TempDir dir;
    OpenedFiles files;
    FileLocDamagedFn previousDamaged = nullptr;
    ovartwrite::ArtOptions art;
    ovartwrite::GameDataOptions gameData;
};

TEST_F(OverlayArtLoad, FillsTheArtTableByName) {
    ASSERT_TRUE(Load());
    ASSERT_TRUE(OVERLAYART_Loaded());
    const struct {
        int slot;
        const char* name;
    } slots[] = {{0, "FR00"},   {4, "FR04"},   {19, "VK01"},   {20, "GR00"},   {22, "PP01"},
                 {25, "PB02"},  {27, "RST3"},  {29, "MALD"},   {30, "FGT0"},   {31, "FGT0"},
                 {32, "FGT1"},  {34, "REWA"},  {41, "CH00"},   {47, "SP02"},   {48, "PL00"},
                 {63, "LU00"},  {64, "EXT1"},  {76, "ALT1"},   {88, "TAR1"},   {117, "RST3"},
                 {118, "FRSL"}, {136, "ARWR"}, {35, "(none)"}, {38, "(none)"}, {137, "(none)"}};
    // Slots 35, 38 and 137 are expected to be empty: a load alone does not fill them.
    for (const auto& s : slots)
        EXPECT_EQ(Name(OVERLAYART_Get(s.slot)), s.name) << s.slot;
    // The same pointer, not just the same name: both slots share one texture.
    EXPECT_EQ(OVERLAYART_Get(30), OVERLAYART_Get(31));
    EXPECT_EQ(OVERLAYART_Get(27), OVERLAYART_Get(117));
    EXPECT_NE(OVERLAYART_Get(26), nullptr);
    EXPECT_NE(OVERLAYART_Get(28), nullptr);
    // One past the last slot must give null and not read beyond the table.
    EXPECT_EQ(OVERLAYART_Get(kOverlayArtSlots), nullptr);
    ASSERT_NE(OVERLAYART_GetCursor(), nullptr);
    EXPECT_NE(CURSOR_Texture(OVERLAYART_GetCursor()), nullptr) << "the arrow";
    OVERLAY_SetCursorState(CURSOR_TARGET);
    EXPECT_NE(CURSOR_Texture(OVERLAYART_GetCursor()), nullptr) << "the target";
    // A state with no cursor picture is still stored as the cursor's Kind; it only has no texture.
    OVERLAY_SetCursorState(3);
    EXPECT_EQ(CURSOR_Texture(OVERLAYART_GetCursor()), nullptr) << "no such kind";
    EXPECT_EQ(OVERLAYART_GetCursor()->Kind, 3);
    // The buttons' library: the start button in slot 0, the four after it.
    ASSERT_NE(OVERLAYART_GetLibrary(5), nullptr);
    EXPECT_EQ(Name(OVERLAYART_GetLibrary(5)->GetTexture(0)), "STRT");
    EXPECT_EQ(Name(OVERLAYART_GetLibrary(5)->GetTexture(4)), "BTN4");
    OVERLAYART_Free();
    EXPECT_FALSE(OVERLAYART_Loaded());
    EXPECT_EQ(OVERLAYART_GetCursor(), nullptr);
    OVERLAYART_Free(); // the cursor is not destroyed twice
    EXPECT_EQ(OVERLAYART_GetCursor(), nullptr);
    EXPECT_EQ(OVERLAYART_GetLibrary(0), nullptr);
}

// The optional file puts OV3D at index 0 and moves the environment maps up by one: ENVR and ENV2
// are at 0 and 1 without it, at 1 and 2 with it. The second pass loads again with no Free in
// between, so a repeated load has to replace the first.
TEST_F(OverlayArtLoad, EnvironmentMapsFollowTheOptionalCommonFile) {
    for (bool ovcom : {false, true}) {
        art.ovcom = ovcom;
        ASSERT_TRUE(Load());
        CTextureLibrary* lib = OVERLAYART_GetLibrary(0);
        ASSERT_NE(lib, nullptr);
        const int env = ovcom ? 1 : 0;
        EXPECT_EQ(Name(lib->GetTexture(env)), "ENVR") << ovcom;
        EXPECT_EQ(Name(lib->GetTexture(env + 1)), "ENV2") << ovcom;
        EXPECT_EQ(Name(lib->GetTexture(0)), ovcom ? "OV3D" : "ENVR");
    }
}

TEST_F(OverlayArtLoad, AMissingOrDamagedRequiredMemberLoadsNothing) {
    for (int i = 0; i < ovartwrite::kRequiredMemberCount; ++i) {
        for (bool damage : {false, true}) {
            // Clears the choice of the pass before, so just one member is wrong, in one way.
            art = {};
            (damage ? art.damage : art.omit) = ovartwrite::kRequiredMembers[i];
            gDamaged.clear();
            EXPECT_FALSE(Load()) << art.omit << art.damage;
            EXPECT_FALSE(OVERLAYART_Loaded());
            // Tells a broken set of art from none at all: it is true here, and false at the end of
            // this test once the art archive itself is gone.
            EXPECT_TRUE(OVERLAYART_LoadedHalf());
            EXPECT_EQ(OVERLAYART_GetCursor(), nullptr);
            for (int lib = 0; lib < kOverlayArtLibraries; ++lib)
                EXPECT_EQ(OVERLAYART_GetLibrary(lib), nullptr);
            if (damage) {
                // One damaged member must give exactly one report, whose path names that member.
                ASSERT_EQ(gDamaged.size(), 1u);
                EXPECT_NE(gDamaged[0].find(ovartwrite::kRequiredMembers[i]), std::string::npos);
            }
        }
    }
    // Without the fallback logo, or without the archive itself.
    art = {};
    // With no logo file the load fails; with only the fallback's it succeeds, so the teams' own
    // logos are optional.
    gameData.logoCodes = {};
    EXPECT_FALSE(Load());
    gameData.logoCodes = {OVERLAYART_TeamCode(2)};
    ASSERT_TRUE(Load());
    std::filesystem::remove(dir / kOverlayArtBigFile);
    EXPECT_FALSE(OVERLAYART_Load());
    EXPECT_TRUE(OVERLAYART_LoadedHalf());
    EXPECT_EQ(files.Find("BUTTON_1.fsh (missing)"), -1); // nothing looked for without it
    std::filesystem::remove(dir / kOverlayArtArchive);
    EXPECT_FALSE(OVERLAYART_Load());
    EXPECT_FALSE(OVERLAYART_LoadedHalf()); // no overlay art at all: play without
}

TEST_F(OverlayArtLoad, LogosByTeamIdWithTheFallback) {
    // Team 0 has no logo file of its own; team 1 (lower id) loads first.
    g_GameData.team[0].code2 = 120;
    // Id 0 has a team code, so this team's file is named by that code, while id 120 has none and
    // is looked for by number.
    g_GameData.team[1].code2 = 0;
    ASSERT_TRUE(Load());
    const std::string own1 = std::string("LOGO_SML_") + OVERLAYART_TeamCode(0) + ".fsh";
    const std::string fallback = std::string("LOGO_SML_") + OVERLAYART_TeamCode(2) + ".fsh";
    // These are positions in the order of opening. The expected order is team 1's own logo, the
    // failed try for 120, then the fallback.
    const int team1 = files.Find(own1);
    const int team0 = files.Find("LOGO_SML_120.fsh (missing)");
    ASSERT_GE(team1, 0);
    ASSERT_GE(team0, 0);
    EXPECT_LT(team1, team0);
    EXPECT_GT(files.Find(fallback), team0);
    // Library 3 still holds team 0's (fallback) logo, 4 team 1's: the two
    // logo files differ in colour.
    const CTexture* logo0 = OVERLAYART_Get(26);
    const CTexture* logo1 = OVERLAYART_Get(28);
    ASSERT_TRUE(logo0 && logo1);
    // Loading by team id must not change where a logo ends up: library 3 belongs to team 0 and
    // library 4 to team 1, whichever loads first.
    EXPECT_EQ(logo0, OVERLAYART_GetLibrary(3)->GetTexture(0));
    EXPECT_EQ(logo1, OVERLAYART_GetLibrary(4)->GetTexture(0));
}

TEST_F(OverlayArtLoad, PortraitsFallBackToPrivateDefaultCopies) {
    // The byte C5 is an A with a ring in Latin-1, which the file name turns into a plain A. Last
    // name, first initial and a four-digit id then give Arvel_K_0042.fsh.
    SetPlayer(0, 0, "Kiro", "\xC5rvel", 42);
    SetPlayer(0, 1, "Ulf", "Nobody", 7);  // no file
    SetPlayer(1, 19, "Al", "Broken", 12); // a file that is no packed portrait
    SetPlayer(1, 3, "Al", "Smith", 9999); // no portrait id
    gameData.portraitFiles = {"Arvel_K_0042.fsh"};
    // This file has the right name for player 19 of team 1 but the wrong content, so finding it is
    // not enough to use it.
    Write("Broken_A_0012.fsh", ovartwrite::ImageArchive({"FACE"}, 0xFF000000));
    ASSERT_TRUE(Load());
    EXPECT_GE(files.Find("Arvel_K_0042.fsh"), 0);
    const void* own = OVERLAYART_PortraitFile(0, 0);
    const void* none = OVERLAYART_PortraitFile(0, 1);
    ASSERT_TRUE(own && none);
    EXPECT_FALSE(SameBytes(own, none));
    // Covers an unusable file, an id that stands for no portrait, and a player who was never set
    // up. Each has the default's bytes at an address of its own.
    for (auto [team, player] : {std::pair{1, 19}, {1, 3}, {0, 5}}) {
        const void* p = OVERLAYART_PortraitFile(team, player);
        EXPECT_TRUE(p && SameBytes(p, none)) << team << " " << player;
        EXPECT_NE(p, none); // a private copy each
    }
    // A team or player just past the range gives null, not the default portrait.
    EXPECT_EQ(OVERLAYART_PortraitFile(2, 0), nullptr);
    EXPECT_EQ(OVERLAYART_PortraitFile(0, kPortraitPlayers), nullptr);
}

// Equal ids compare equal whatever the names, so the load order is no strict
// ordering; forty players in such a cycle all get their own portraits.
TEST_F(OverlayArtLoad, EveryListedPortraitLoadsWhateverItsOrder) {
    // Different ids compare by last name, so Abe comes before Mid and Mid before Zed, yet Abe and
    // Zed share id 5 and compare equal. A standard sort needs a strict weak ordering and could go
    // wrong on this.
    const char* const names[] = {"Zed", "Abe", "Mid"};
    const int ids[] = {5, 5, 6};
    for (int team = 0; team < 2; ++team)
        for (int player = 0; player < kPortraitPlayers; ++player)
            SetPlayer(team, player, "Al", names[player % 3], ids[player % 3]);
    SetPlayer(1, 19, "Al", "Nobody", 7); // the default portrait's copy
    gameData.portraitFiles = {"Zed_A_0005.fsh", "Abe_A_0005.fsh", "Mid_A_0006.fsh"};
    ASSERT_TRUE(Load());
    const void* fallback = OVERLAYART_PortraitFile(1, 19);
    ASSERT_NE(fallback, nullptr);
    // The bound is one lower for team 1, which leaves out its last player: that one holds the
    // fallback the others are compared with.
    for (int team = 0; team < 2; ++team)
        for (int player = 0; player < kPortraitPlayers - team; ++player) {
            const void* p = OVERLAYART_PortraitFile(team, player);
            EXPECT_TRUE(p && !SameBytes(p, fallback)) << team << " " << player;
        }
}

TEST_F(OverlayArtLoad, PortraitTexturesOnlyWhileLive) {
    gameData.portraitFiles = {"Arvel_K_0042.fsh"};
    SetPlayer(0, 0, "Kiro", "\xC5rvel", 42);
    ASSERT_TRUE(Load());
    // In replay mode 2 the request is ignored and the slot stays empty; the same call in mode 1
    // fills it.
    CReplay::SetMode(2);
    OVERLAYART_SetPortrait(0, 0, 0);
    EXPECT_EQ(OVERLAYART_Get(38), nullptr);
    CReplay::SetMode(1);
    OVERLAYART_SetPortrait(0, 0, 0);
    // Buffers 0 to 2 fill slots 38 to 40. A team of -1 still gives buffer 2 a texture, seen in
    // slot 40, while slot 39 stays empty because buffer 1 is never asked for.
    OVERLAYART_SetPortrait(-1, 0, 2);
    OVERLAYART_SetPortrait(0, 0, 3); // no such buffer
    ASSERT_NE(OVERLAYART_Get(38), nullptr);
    EXPECT_EQ(Name(OVERLAYART_Get(38)), "OVAR");
    EXPECT_EQ(OVERLAYART_Get(38)->GetWidth(), 8);
    EXPECT_NE(OVERLAYART_Get(40), nullptr);
    EXPECT_EQ(OVERLAYART_Get(39), nullptr);
    // Showing another face replaces the texture.
    OVERLAYART_SetPortrait(0, 1, 0);
    EXPECT_NE(OVERLAYART_Get(38), nullptr);
}

// The stat screens' portrait is drawn in any replay mode; a player whose
// portrait is not loaded leaves the image empty, and each call replaces the
// last texture.
TEST_F(OverlayArtLoad, PortraitSetGivesTheImageObjectThePlayersFace) {
    gameData.portraitFiles = {"Arvel_K_0042.fsh"};
    SetPlayer(0, 0, "Kiro", "\xC5rvel", 42);
    ASSERT_TRUE(Load());
    CReplay::SetMode(2);
    FEImage image;
    PORTRAIT_Set(0, 0, &image);
    // The image object holds its texture as an integer handle, so it is cast back to look at the
    // texture.
    const auto* face = reinterpret_cast<const CTexture*>(image.resourceHandle);
    ASSERT_NE(face, nullptr);
    // The same portrait file gives "OVAR" through OVERLAYART_SetPortrait and "Goal" here, so the
    // two calls pick different pictures from it.
    EXPECT_EQ(Name(face), "Goal");
    EXPECT_EQ(face->GetWidth(), 8);
    PORTRAIT_Set(0, 5, &image); // the default portrait's copy
    EXPECT_NE(image.resourceHandle, 0u);
    // A team out of range must clear the handle, or the image would go on showing the previous
    // face.
    PORTRAIT_Set(2, 0, &image);
    EXPECT_EQ(image.resourceHandle, 0u);
    // A null image object must be accepted without a crash.
    PORTRAIT_Set(0, 0, nullptr);
}

// An id with a team code uses the code, a larger one such as 95 or 120 uses its number, and a
// negative one takes the fallback's code.
TEST(OverlayArt, LogoFileNames) {
    char name[32];
    OVERLAYART_LogoFileName(120, name, sizeof name);
    EXPECT_STREQ(name, "LOGO_SML_120.fsh");
    OVERLAYART_LogoFileName(95, name, sizeof name);
    EXPECT_STREQ(name, "LOGO_SML_95.fsh");
    OVERLAYART_LogoFileName(0, name, sizeof name);
    EXPECT_EQ(std::string(name), std::string("LOGO_SML_") + OVERLAYART_TeamCode(0) + ".fsh");
    OVERLAYART_LogoFileName(-4, name, sizeof name);
    EXPECT_EQ(std::string(name), std::string("LOGO_SML_") + OVERLAYART_TeamCode(2) + ".fsh");
    // The codes name distinct files: two or three capitals each.
    std::set<std::string> codes;
    for (int id = 0; id < kOverlayTeamCodes; ++id) {
        const std::string c = OVERLAYART_TeamCode(id);
        EXPECT_TRUE(c.size() == 2 || c.size() == 3) << id;
        EXPECT_TRUE(
            std::all_of(c.begin(), c.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }));
        codes.insert(c);
    }
    // A set drops duplicates, so a code used twice would make it smaller than the number of ids.
    EXPECT_EQ(codes.size(), std::size_t(kOverlayTeamCodes));
    EXPECT_EQ(OVERLAYART_TeamCode(95), nullptr);
}

TEST(OverlayArt, PortraitFileNames) {
    struct Case {
        const char* last;
        const char* first;
        int id;
        const char* file; // "" = the default portrait
    };
    // Accented letters lose their accents, and a hyphen, space, apostrophe or no-break space
    // becomes an underscore. In the second case Jons_Ake_d_Ete comes from the last name, then _U
    // and _0007 are added. An empty first name gives an underscore as its initial, hence the three
    // in a row. An empty last name, a negative id or 9999 gives no file name, while 9998 is still
    // accepted.
    const Case cases[] = {
        {"\xC5rvel", "Kiro", 42, "Arvel_K_0042.fsh"},
        {"J\xF6ns-\xC5ke d'\xC9t\xE9", "Ulf", 7, "Jons_Ake_d_Ete_U_0007.fsh"},
        {"\xC8mond\xA0", "Ned", 9998, "Emond__N_9998.fsh"},
        {"Smith", "", 3, "Smith___0003.fsh"},
        {"Smith", "Al", 9999, ""},
        {"Smith", "Al", -1, ""},
        {"", "Al", 5, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        const bool found = OVERLAYART_PortraitFileName(c.last, c.first, c.id, out, sizeof out);
        EXPECT_EQ(found, c.file[0] != 0) << c.last;
        EXPECT_STREQ(out, c.file) << c.last;
    }
    // Longname_A_0001.fsh needs 20 bytes with its null. A buffer too small must give failure and
    // an empty string, not a shortened name that might match another file.
    char small[8];
    EXPECT_FALSE(OVERLAYART_PortraitFileName("Longname", "A", 1, small, sizeof small));
    EXPECT_STREQ(small, "");
}

// An entry without a portrait is compared as if its last name were Defaultson, and its real name
// "x" is ignored. It therefore equals Defaultson and comes before Eriksson. The pair adams and
// Berg shows that case is ignored, since by character code a capital B would come first.
TEST(OverlayArt, MissingPortraitsSortWithDefaultNames) {
    const PortraitLoadEntry none{kNoPortrait, 0, 1, {0, 0}};
    const PortraitLoadEntry a{12, 0, 2, {0, 0}};
    const PortraitLoadEntry b{13, 1, 3, {0, 0}};
    EXPECT_EQ(OVERLAYART_ComparePortraits(none, "x", a, "Defaultson"), 0);
    EXPECT_LT(OVERLAYART_ComparePortraits(none, "x", a, "Eriksson"), 0);
    EXPECT_GT(OVERLAYART_ComparePortraits(a, "Eriksson", none, "x"), 0);
    EXPECT_LT(OVERLAYART_ComparePortraits(a, "adams", b, "Berg"), 0);
    EXPECT_EQ(OVERLAYART_ComparePortraits(a, "Zed", a, "Abe"), 0); // equal ids
}

// The in-game font set loads from the font archive our writer makes; the
// clock's font has the digits and the clock's punctuation.
TEST_F(OverlayArtLoad, TheInGameFontSetLoadsFromItsArchive) {
    Write(kOverlayFontArchive, ovartwrite::FontArchive());
    RENDERFONT_SetFontSet(1);
    RENDERFONT_LoadSet();
    EXPECT_NE(RENDERFONT_Find("INGAME"), nullptr);
    EXPECT_NE(RENDERFONT_Find("BLACK_BODY_17"), nullptr);
    RENDERFONT_FreeSet();
    // The glyphs are checked on fresh bytes from the writer, so this part does not depend on the
    // set freed above.
    const ovartwrite::Bytes ingame = ovartwrite::IngameFont();
    // FONT_problem returns null for a well-formed font; the glyph lookups below are only worth
    // doing after that.
    ASSERT_EQ(FONT_problem(ingame.data(), std::uint32_t(ingame.size())), nullptr);
    for (char16_t c : std::u16string(u"0123456789:.-"))
        EXPECT_NE(FE_FindGlyph(ingame.data(), c), nullptr) << char(c);
}

} // namespace
