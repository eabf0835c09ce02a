/*
 * Checks that an audit records the files the locator is asked for while it is in scope. Each test
 * puts files in the install folder, starts the locator, creates the audit, loads through the
 * various FILELOC calls and compares the entries in order, with misses marked. The audit created
 * last does the recording, and the one before it resumes when that ends.
 */
#include "lib/platform/fileaudit/fileaudit.h"

#include "../files/fileloc_fixture.h"

using vivwrite::ArchiveWriter;

namespace {

class FileAudit : public FileLocFixture {};

std::vector<std::string> Listed(const CFileAudit& audit) {
    std::vector<std::string> out;
    for (const CFileAudit::Entry& e : audit.Entries())
        out.push_back(e.path + (e.found ? "" : " (missing)"));
    return out;
}

} // namespace

// Plain files, members by table id, a preloaded archive's members and
// misses are each listed once, in the order first asked for; a path that
// was missing once stays missing.
TEST_F(FileAudit, ListsEveryFileTheLocatorOpens) {
    put(install, "gamedata/skel.o", "skel");
    put(install, "REQUIRED/FONT.VIV", ArchiveWriter().add("small_E.FFN", "font"));
    put(install, "db/db.viv", ArchiveWriter().add("master.tdb", "master"));
    Start();
    std::uint32_t size = 0;
    CFileAudit audit;
    take(FILELOC_load("gamedata/skel.o", 0, &size), size);
    // The repeated load must add no second entry.
    take(FILELOC_load("gamedata/skel.o", 0, &size), size);
    // One load by id gives two entries: the archive that had to be opened, then the member inside
    // it.
    take(FILELOC_loadbyid(1, 0, &size), size);
    take(FILELOC_loadnoprompt("gamedata/none.o", 0, &size), size);
    // Preloading lists the archive under its full path, while members served from it afterwards
    // appear under the path the caller gave.
    FILELOC_addpreload("db/db.viv");
    take(FILELOC_loadmember("master.tdb", "db/db.viv", 0, &size), size);
    take(FILELOC_loadmember("other.tdb", "db/db.viv", 0, &size), size);
    FILELOC_purgepreload();
    EXPECT_EQ(Listed(audit), (std::vector<std::string>{
                                 install.path() + "/gamedata/skel.o",
                                 install.path() + "/REQUIRED/FONT.VIV",
                                 install.path() + "/REQUIRED/FONT.VIV|small_E.FFN",
                                 "gamedata/none.o (missing)",
                                 install.path() + "/db/db.viv",
                                 "db/db.viv|master.tdb",
                                 "db/db.viv|other.tdb (missing)",
                             }));
}

// Once an audit ends the installed default records nothing; audits nest.
TEST_F(FileAudit, EndsWithItsScope) {
    put(install, "a.bin", "a");
    put(install, "b.bin", "b");
    Start();
    std::uint32_t size = 0;
    CFileAudit outer;
    {
        CFileAudit inner;
        take(FILELOC_load("a.bin", 0, &size), size);
        EXPECT_EQ(Listed(inner).size(), 1u);
    }
    // The outer audit records again, and its list lacks a.bin because that load went to the inner
    // one alone.
    take(FILELOC_load("b.bin", 0, &size), size);
    EXPECT_EQ(Listed(outer), (std::vector<std::string>{install.path() + "/b.bin"}));
}
