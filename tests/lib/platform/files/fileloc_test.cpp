/*
 * Checks how the file locator turns table ids and loose names into paths and bytes, drawing on the
 * user, install and disc folders, on open or preloaded archives, and on a prompt when a file is
 * missing. A typical test lays out files with put, calls Start, then loads by id or name and hands
 * the block to take, which compares as text and frees it. The prompt callbacks receive nothing but
 * a path, so they report through globals that SetUp clears. The checks of the table rows and of
 * the language placeholder need no folders and run without the fixture.
 */
#include "lib/platform/files/fileloc.h"

#include "bytewrite/bytewrite.h"
#include "fileloc_fixture.h"
#include "lib/platform/files/fileloc_table.h"
#include "lib/platform/text/parser.h"
#include "lib/platform/text/wordapi.h"
#include "strtabwrite/string_table_writer.h"
#include "support/diagnostic_capture.h"

#include <cstring>
#include <sys/stat.h>

using vivwrite::ArchiveWriter;

namespace {

std::vector<std::string> g_prompts;
// Counts calls to insertdisc, so that it supplies the file once and declines after that.
int g_retries = 0;
// Target path for insertdisc. SetUp does not clear it, so a test must set it before installing
// that callback.
std::string g_createonprompt;

// Declining makes the load give up, so one failed load adds exactly one entry to g_prompts.
bool refuse(const char* path) {
    g_prompts.emplace_back(path);
    return false;
}

// Puts the missing file in place on the first prompt, as a person inserting
// the disc would.
bool insertdisc(const char* path) {
    g_prompts.emplace_back(path);
    // The post-increment lets the first call through with 0. Later calls return false, so a load
    // that still fails cannot go on prompting for ever.
    if (g_retries++ > 0)
        return false;
    return bytewrite::WriteFile(g_createonprompt, {'o', 'k'});
}

class FileLoc : public FileLocFixture {
protected:
    // The globals outlive each fixture object. Without this, prompts counted in one test would
    // carry over into the next.
    void SetUp() override {
        g_prompts.clear();
        g_retries = 0;
    }
};

} // namespace

TEST(FileLocTable, RowsAreWellFormed) {
    for (int row = FILELOC_FIRSTARCHIVE; row < FILELOC_FOLDERROWS; ++row)
        EXPECT_LT(FILELOC_folders[row].kind, FILELOC_FOLDERKINDS) << row;
    for (int id = 0; id < FILELOC_FILEROWS; ++id) {
        EXPECT_LT(FILELOC_files[id].location, FILELOC_FOLDERROWS) << id;
        // At most 31 characters, so a name and its terminator fit in a 32-byte buffer.
        EXPECT_LT(std::strlen(FILELOC_files[id].name), 32u) << id;
    }
    // Boundaries of the numbered runs.
    EXPECT_STREQ("0080.FSH", FILELOC_files[22].name);
    EXPECT_STREQ("tbar_141.FSH", FILELOC_files[78].name);
    EXPECT_STREQ("crt0531.FSH", FILELOC_files[186].name);
    EXPECT_STREQ("ig_team.FSH", FILELOC_files[189].name);
    EXPECT_STREQ("MENU7.ASF", FILELOC_files[265].name);
    EXPECT_STREQ("TEAM.UGG", FILELOC_files[333].name);
}

TEST_F(FileLoc, FoldersUseTheirRoots) {
    Start();
    std::string out;
    FILELOC_getfolder(out, 1, false);
    EXPECT_EQ(user.path() + "/ZRV 2004/DB/", out);
    FILELOC_getfolder(out, 21, true);
    // The backslash inside the row's folder is kept as it stands; only the root in front and the
    // closing slash are added.
    EXPECT_EQ(install.path() + "/REQUIRED\\AUDMISC/", out);
    // The install type moves row 21 from the install root to the disc root, while row 3 below
    // stays under the user root.
    FILELOC_setinstalltype(1);
    FILELOC_getfolder(out, 21, true);
    EXPECT_EQ(disc.path() + "/REQUIRED\\AUDMISC/", out);
    FILELOC_getfolder(out, 3, true);
    EXPECT_EQ(user.path() + "/ZRV 2004/USER/", out);
    EXPECT_EQ(user.path() + "/ZRV 2004/", std::string(FILELOC_getuserroot()));
}

// With no data folder and no absolute install root, nothing is made in the
// folder the program was started from.
TEST_F(FileLoc, NoUserRootWithoutAnAbsoluteFolder) {
    testsupport::DiagnosticCapture log;
    const std::string cwd = std::filesystem::current_path();
    // The empty user folder serves as the working folder, so anything wrongly made from a relative
    // path would show up there.
    std::filesystem::current_path(user.path());
    FILELOC_setroots("", nullptr);
    FILELOC_setuserroot("");
    std::filesystem::current_path(cwd);
    EXPECT_STREQ("", FILELOC_getuserroot());
    EXPECT_EQ(1, log.count("FILELOC_setuserroot - no home or data folder"));
    // Filled beforehand, so an empty result proves that FILELOC_getfolder clears the string and
    // does not merely leave it alone.
    std::string out = "x";
    FILELOC_getfolder(out, 3, false);
    EXPECT_EQ("", out);
    std::filesystem::current_path(user.path());
    FILELOC_makeuserfolders();
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(user.path()));
}

TEST_F(FileLoc, MakesTheUserFolders) {
    Start();
    // Start alone must have made these folders, nested ones included; the test makes no call of
    // its own to create them.
    for (const char* sub : {"USER", "DB", "ZQSO", "USER/menu tunes", "USER/ditties/GOAL_HOME",
                            "USER/ditties/TIME_RUNNING_OUT"}) {
        struct stat st;
        EXPECT_EQ(0, stat((user.path() + "/ZRV 2004/" + sub).c_str(), &st)) << sub;
    }
}

TEST_F(FileLoc, LoadsByIdFromAFolder) {
    // The case on disk differs from the table's ZRVCARDS/cardbook.viv, so on a case-sensitive file
    // system the load works only if names are matched without regard to case.
    put(install, "zrvcards/CardBook.viv", "cards");
    Start();
    std::string path;
    // False means that the path names a file on disk. For a row kept inside an archive the result
    // is true and the path is only the member's name, as the next test shows.
    EXPECT_FALSE(FILELOC_buildpath(path, 12));
    EXPECT_EQ(install.path() + "/ZRVCARDS/cardbook.viv", path);
    std::uint32_t size = 0;
    EXPECT_EQ("cards", take(FILELOC_loadbyid(12, 0, &size), size));
    EXPECT_TRUE(g_prompts.empty());
}

TEST_F(FileLoc, LoadsByIdFromAnArchiveWithTheLanguage) {
    put(install, "REQUIRED/FONT.VIV", ArchiveWriter().add("small_E.FFN", "font").add("x", "y"));
    Start();
    std::string path;
    EXPECT_TRUE(FILELOC_buildpath(path, 1));
    EXPECT_EQ("small_E.FFN", path);
    std::uint32_t size = 0;
    EXPECT_EQ("font", take(FILELOC_loadbyid(1, 0, &size), size));
}

TEST_F(FileLoc, RowsMissingFromTheInstallFolderComeFromTheDisc) {
    put(disc, "GAMEDATA/DRILL.BIN", "disc copy");
    put(disc, "REQUIRED/REQUIRED.VIV", ArchiveWriter().add("cursor.fsh", "cursor"));
    Start();
    std::string path;
    FILELOC_buildpath(path, 294);
    EXPECT_EQ(disc.path() + "/GAMEDATA/DRILL.BIN", path);
    std::uint32_t size = 0;
    EXPECT_EQ("disc copy", take(FILELOC_loadbyid(294, 0, &size), size));
    // Here the archive that holds the row is what is missing from the install folder, so the
    // fallback to the disc has to work for archives as well as for plain files.
    EXPECT_EQ("cursor", take(FILELOC_loadbyid(8, 0, &size), size));
}

TEST_F(FileLoc, AMissingFileAsksForTheDisc) {
    Start();
    // Nobody to ask: the load fails at once.
    EXPECT_EQ(nullptr, FILELOC_loadbyid(232, 0));
    EXPECT_EQ(nullptr, FILELOC_load("nowhere.bin", 0));
    FILELOC_setprompt(refuse);
    EXPECT_EQ(nullptr, FILELOC_loadbyid(232, 0));
    ASSERT_EQ(1u, g_prompts.size());
    // Missing from the install folder at start, so looked for on the disc.
    EXPECT_EQ(disc.path() + "/./GAMEDATA.TMP", g_prompts[0]);
    // The refusing prompt is still installed, so the count staying at 1 shows that these variants
    // never ask.
    EXPECT_EQ(nullptr, FILELOC_loadnoprompt("nowhere.bin", 0));
    EXPECT_EQ(nullptr, FILELOC_loadpacknoprompt("nowhere.bin", 0));
    EXPECT_EQ(1u, g_prompts.size());

    // The retry after the disc went in succeeds.
    g_createonprompt = disc / "GAMEDATA.TMP";
    FILELOC_setprompt(insertdisc);
    std::uint32_t size = 0;
    // The first attempt fails and prompts, insertdisc writes the file and returns true, and the
    // load tries again. That one prompt takes the count from 1 to 2.
    EXPECT_EQ("ok", take(FILELOC_loadbyid(232, 0, &size), size));
    EXPECT_EQ(2u, g_prompts.size());
}

TEST_F(FileLoc, ResolvesNames) {
    put(install, "FE/a.bin", "a");
    put(disc, "FE/b.bin", "b");
    Start();
    std::string out;
    // Absolute names, with a drive letter or a leading slash, come back unchanged and count as
    // resolved even though no such file exists.
    EXPECT_TRUE(FILELOC_resolvepath(out, "C:\\x\\y.bin"));
    EXPECT_EQ("C:\\x\\y.bin", out);
    EXPECT_TRUE(FILELOC_resolvepath(out, "/abs/y.bin"));
    EXPECT_EQ("/abs/y.bin", out);
    // The lookup ignores case and accepts a backslash, but the result keeps the caller's spelling
    // behind the root.
    EXPECT_TRUE(FILELOC_resolvepath(out, "fe\\A.BIN"));
    EXPECT_EQ(install.path() + "/fe\\A.BIN", out);
    // Only the part before the bar is looked up on disk; the member suffix is carried over
    // unchecked, since b.bin is not even an archive.
    EXPECT_TRUE(FILELOC_resolvepath(out, "FE/b.bin|member"));
    EXPECT_EQ(disc.path() + "/FE/b.bin|member", out);
    EXPECT_FALSE(FILELOC_resolvepath(out, "FE/c.bin"));
    EXPECT_EQ("FE/c.bin", out);
    EXPECT_EQ(1u, FILELOC_existsresolved("FE/a.bin"));
    EXPECT_EQ(0u, FILELOC_existsresolved("FE/c.bin"));
    EXPECT_TRUE(FILELOC_exists((install / "FE/a.bin").c_str()));
    EXPECT_FALSE(FILELOC_exists("FE/a.bin")); // not resolved: relative to the working folder
    std::uint32_t size = 0;
    EXPECT_EQ("b", take(FILELOC_load("fe/B.BIN", 0, &size), size));
    char buf[8] = {};
    EXPECT_EQ(1, FILELOC_loadat("FE/a.bin", buf, sizeof buf));
    EXPECT_EQ('a', buf[0]);
    // Archive rows resolve as their folder and name.
    put(install, "FEFLUFF/VFLUFF.VIV", ArchiveWriter().add("CITIES.FSH", "c"));
    // The archive was put in place after Start, and the row still resolves to the install folder.
    EXPECT_TRUE(FILELOC_resolvefolderfile(out, 34));
    EXPECT_EQ(install.path() + "/FEFLUFF/VFLUFF.VIV", out);
    EXPECT_FALSE(FILELOC_resolvefolderfile(out, 22));
    void* header = FILELOC_loadbigheader("FEFLUFF/VFLUFF.VIV", 0, &size);
    ASSERT_NE(nullptr, header);
    EXPECT_GT(size, 16u);
    MEM_freebuffer(header);
}

TEST_F(FileLoc, NamesNotOnDiskComeFromOpenBigFiles) {
    put(install, "GAMEDATA/scripts.viv", ArchiveWriter().add("scdata.sbk", "script bank"));
    Start();
    std::int32_t handle = 0;
    ASSERT_TRUE(FILELOC_openbigfile("gamedata/scripts.viv", 0, 100, &handle));
    FILELOC_setprompt(refuse);
    std::uint32_t size = 0;
    EXPECT_EQ("script bank", take(FILELOC_load("SCDATA.SBK", 0, &size), size));
    EXPECT_EQ("script bank", take(FILELOC_load("gamedata/scripts.viv|scdata.sbk", 0, &size), size));
    // Open archives are searched before anyone is asked, so the installed prompt must not have
    // been called.
    EXPECT_TRUE(g_prompts.empty());
    EXPECT_TRUE(FILELOC_closeviv(handle, 100));
    EXPECT_EQ(nullptr, FILELOC_load("SCDATA.SBK", 0));
}

TEST_F(FileLoc, PackedFilesAreUnpacked) {
    const std::string text(5000, 'p');
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    put(install, "DB/table.dat", strtabwrite::packed(bytes));
    put(install, "DB/plain.dat", "plain");
    Start();
    std::uint32_t size = 0;
    // The size reported is the unpacked one, 5000 bytes, not the size on disk.
    EXPECT_EQ(text, take(FILELOC_loadpack("DB/table.dat", 0, &size), size));
    // A file that is not packed passes through unchanged, so callers need not know which kind they
    // have.
    EXPECT_EQ("plain", take(FILELOC_loadpack("DB/plain.dat", 0, &size), size));
    // A packed file whose stream is damaged is refused.
    std::vector<std::uint8_t> bad = strtabwrite::packed(bytes);
    // Dropping the last byte cuts the packed stream short; the load must then return null, not a
    // partly filled block.
    bad.resize(bad.size() - 1);
    put(install, "DB/bad.dat", bad);
    EXPECT_EQ(nullptr, FILELOC_loadpacknoprompt("DB/bad.dat", 0));
}

TEST_F(FileLoc, LoadsMembersOfNamedArchives) {
    const std::string text(3000, 'm');
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    put(install, "db/tuning.viv",
        ArchiveWriter().add("prefs.txt", "Speed: 10").add("big.txt", strtabwrite::packed(bytes)));
    Start();
    std::uint32_t size = 0;
    void* data = FILELOC_loadmember("PREFS.TXT", "db/tuning.viv", 0, &size);
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(9u, size);
    // The size counts the 9 characters of text alone, but 13 bytes are compared: four zero bytes
    // must follow, so the block can be read as a C string.
    EXPECT_EQ(0, std::memcmp(data, "Speed: 10\0\0\0\0", 13));
    MEM_freebuffer(data);
    EXPECT_EQ(text, take(FILELOC_loadmember("big.txt", "db/tuning.viv", 0, &size), size));
    EXPECT_EQ(nullptr, FILELOC_loadmember("none.txt", "db/tuning.viv", 0));
    EXPECT_EQ(nullptr, FILELOC_loadmember("prefs.txt", "db/missing.viv", 0));
}

TEST_F(FileLoc, PreloadServesMembers) {
    put(install, "db/db.viv", ArchiveWriter().add("master.tdb", "master").add("a/b.dat", "ab"));
    Start();
    EXPECT_STREQ("NoFileLoaded", FILELOC_preloadname());
    FILELOC_addpreload("db/none.viv");
    EXPECT_STREQ("NoFileLoaded", FILELOC_preloadname());
    FILELOC_addpreload("db/db.viv");
    EXPECT_STREQ("db/db.viv", FILELOC_preloadname());
    // With the archive gone from disk, the loads below can succeed only from the preloaded copy.
    std::filesystem::remove(install / "db/db.viv");
    std::uint32_t size = 0;
    EXPECT_EQ("master", take(FILELOC_load("MASTER.TDB", 0, &size), size));
    EXPECT_EQ("ab", take(FILELOC_load("a\\b.dat", 0, &size), size));
    // The preloaded archive is recognised by name despite the different case and the backslash.
    EXPECT_EQ("master", take(FILELOC_loadmember("master.tdb", "DB\\DB.VIV", 0, &size), size));
    FILELOC_purgepreload();
    EXPECT_STREQ("NoFileLoaded", FILELOC_preloadname());
    // The purge drops the only copy left, so both ways of loading now fail.
    EXPECT_EQ(nullptr, FILELOC_load("MASTER.TDB", 0));
    EXPECT_EQ(nullptr, FILELOC_loadmember("master.tdb", "db/db.viv", 0));
}

TEST_F(FileLoc, OpensTheTableArchive) {
    put(install, "GUI/CUSTJERS.VIV", ArchiveWriter().add("fe_home.fsh", "home"));
    put(install, "GAMEDATA/arena.viv", ArchiveWriter().add("rink.o", "rink"));
    Start();
    EXPECT_STREQ(nullptr, FILELOC_openviv("gamedata/missing"));
    // The name is given without an extension; the returned path shows .viv added.
    const char* opened = FILELOC_openviv((install.path() + "/gamedata/arena").c_str());
    ASSERT_NE(nullptr, opened);
    EXPECT_EQ(install.path() + "/gamedata/arena.viv", std::string(opened));
    std::uint32_t size = 0;
    EXPECT_EQ("rink", take(FILELOC_load("rink.o", 0, &size), size));
    // Null closes the archive opened above, so its members can no longer be found by name.
    FILELOC_openviv(nullptr);
    EXPECT_EQ(nullptr, FILELOC_load("rink.o", 0));
    // Takes a member's name, not an archive's: the table leads from FE_HOME.FSH to
    // GUI/CUSTJERS.VIV, which is then open for loads by name.
    FILELOC_selecttablearchive("FE_HOME.FSH");
    EXPECT_EQ("home", take(FILELOC_load("fe_home.fsh", 0, &size), size));
    FILELOC_selecttablearchive(nullptr);
    EXPECT_EQ(nullptr, FILELOC_load("fe_home.fsh", 0));
}

TEST(FileLocName, LanguagePlaceholder) {
    WORDAPI_setlanguage(0);
    struct Case {
        const char* in;
        const char* out;
    };
    // A run of three signs takes the three-letter code and wins over a single sign, even one that
    // comes earlier: "a$b$$$" becomes "a$bENG". With no such run, a single sign takes one letter.
    // Only one placeholder is replaced, and the length never changes, so the text can be edited in
    // place.
    const Case cases[] = {
        {"small_$.FFN", "small_E.FFN"},
        {"x$$$y$", "xENGy$"},
        {"a$b$$$", "a$bENG"},
        {"plain", "plain"},
    };
    // These three languages all share the E and ENG codes.
    for (int language : {0, 3, 4}) {
        WORDAPI_setlanguage(language);
        for (const Case& c : cases) {
            char text[32];
            std::strcpy(text, c.in);
            FILELOC_fixname(text);
            EXPECT_STREQ(c.out, text);
        }
    }
    WORDAPI_setlanguage(5);
    char text[] = "small_$.FFN";
    FILELOC_fixname(text);
    // Language 5 leaves the placeholder as it is.
    EXPECT_STREQ("small_$.FFN", text);
    WORDAPI_destroy();
    // The language is global, so it is put back to 0 for tests that run later in the same process;
    // the archive font test expects the E name.
    WORDAPI_setlanguage(0);
    WORDAPI_destroy();
}

TEST_F(FileLoc, ParserReadsArchiveMembers) {
    put(install, "db/tuning.viv", ArchiveWriter().add("prefs.txt", "CameraMenuListX: 120\n"));
    Start();
    CParser p("db/tuning.viv", "PREFS.TXT", 0, 0);
    // The command comes back in upper case with its colon, whatever the case in the file or in the
    // request.
    EXPECT_STREQ("CAMERAMENULISTX:", p.FindCommand("cameramenulistx:"));
    EXPECT_EQ(120, p.GetShort());
    CParser missing("db/tuning.viv", "none.txt", 0, 0);
    // A parser built on a missing member can still be used; it simply finds no command.
    EXPECT_EQ(nullptr, missing.FindCommand());
}
