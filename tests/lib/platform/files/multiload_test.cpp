/*
 * Exercises CMultipleFileLoader against one archive with four members and one loose file. A test
 * lists archives and files, calls Load() once, and then takes the results by name with GetFile().
 * A file that has been handed out belongs to the caller, who frees it; Unload() frees the loaded
 * files nobody took and prints a warning for them.
 */
#include "lib/platform/files/multiload.h"

#include "fileloc_fixture.h"
#include "lib/platform/core/print.h"
#include "strtabwrite/string_table_writer.h"

#include <fstream>
#include <sstream>

using vivwrite::ArchiveWriter;

namespace {

// The length comes from the caller because loaded data carries no terminator. A null pointer
// becomes "<null>", so a missing file shows up as a failed comparison and not as a crash.
std::string text(const void* data, std::size_t n) {
    return data ? std::string(static_cast<const char*>(data), n) : "<null>";
}

class MultiLoad : public FileLocFixture {
protected:
    void SetUp() override {
        // 4000 equal bytes pack to far less, so a loader that handed out the member still packed
        // could not pass the comparison.
        const std::string big(4000, 'q');
        put(install, "gamedata/actor.viv",
            ArchiveWriter()
                .add("skel.o", "skeleton")
                .add("anim.o", "animation")
                .add("packed.o",
                     strtabwrite::packed(std::vector<std::uint8_t>(big.begin(), big.end())))
                .add("face.map", "map"));
        put(install, "gamedata/loose.bin", "loose file");
        Start();
    }
    // Takes a file and frees it, as the caller that owns it would.
    std::string get(CMultipleFileLoader& m, const char* name, std::size_t n) {
        void* data = m.GetFile(name);
        // The text is copied out before the buffer is freed.
        std::string s = text(data, n);
        if (data)
            MEM_freebuffer(data);
        return s;
    }
};

} // namespace

TEST_F(MultiLoad, LoadsMembersOfAnOpenedArchive) {
    CMultipleFileLoader m(8, 2, 0);
    EXPECT_EQ(1, m.AddArchive("gamedata/actor.viv", false));
    m.AddFile("face.map", true);
    // Differs in case from the member packed.o, and get() below asks for it in lower case, so both
    // listing and lookup must ignore case.
    m.AddFile("PACKED.O", false);
    m.AddFile("skel.o", true);
    m.AddFile("gamedata/loose.bin", true);
    m.Load();
    EXPECT_EQ("skeleton", get(m, "skel.o", 8));
    EXPECT_EQ(std::string(4000, 'q'), get(m, "packed.o", 4000));
    EXPECT_EQ("map", get(m, "FACE.MAP", 3));
    EXPECT_EQ("loose file", get(m, "gamedata/loose.bin", 10));
    EXPECT_EQ(nullptr, m.GetFile("anim.o")); // in the archive but not listed
    m.Unload();
}

TEST_F(MultiLoad, TakesFilesFromAWholeArchive) {
    CMultipleFileLoader m(8, 2, 0);
    m.AddArchive("gamedata/actor.viv", true);
    m.AddFile("anim.o", true);
    m.AddFile("packed.o", true);
    m.Load();
    EXPECT_EQ("animation", get(m, "anim", 9)); // names match as prefixes
    EXPECT_EQ(std::string(4000, 'q'), get(m, "packed.o", 4000));
}

TEST_F(MultiLoad, AFileListedTwiceIsHandedOutTwice) {
    CMultipleFileLoader m(8, 2, 0);
    m.AddArchive("gamedata/actor.viv", false);
    m.AddFile("skel.o", true);
    m.AddFile("skel.o", true);
    m.Load();
    void* first = m.GetFile("skel.o");
    void* second = m.GetFile("skel.o");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ("skeleton", text(first, 8));
    EXPECT_EQ("skeleton", text(second, 8));
    // This pointer equals the first one, so a caller must not free it a second time.
    EXPECT_EQ(first, m.GetFile("skel.o")); // both used: any match
    MEM_freebuffer(first);
    MEM_freebuffer(second);
}

TEST_F(MultiLoad, UnusedFilesAreFreedWithAWarning) {
    const std::string log = install / "print.log";
    ASSERT_TRUE(PRINTFILE_open(log.c_str()));
    PRINT_setchannel(PRINT_FILE, true);
    {
        // The inner scope ends the loader's life while the log is still open, so whatever its
        // destructor prints would also land in the compared text.
        CMultipleFileLoader m(4, 1, 0);
        m.AddArchive("gamedata/actor.viv", false);
        m.AddFile("skel.o", true);
        m.AddFile("anim.o", true);
        m.AddFile("missing.bin", true); // nowhere: the prompt gives up in tests
        m.Load();
        EXPECT_EQ(nullptr, m.GetFile("missing.bin"));
        EXPECT_EQ("skeleton", get(m, "skel.o", 8));
        m.Unload();
        // A second warning for anim.o here would break the exact comparison below.
        m.Unload(); // nothing left
    }
    PRINT_setchannel(PRINT_FILE, false);
    PRINTFILE_close();
    std::ifstream in(log);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ("****WARNING FILE anim.o WAS LOADED AND NEVER USED - NOW DEALLOCATING\n", all.str());
}

TEST_F(MultiLoad, CapacitiesBoundTheLists) {
    CMultipleFileLoader m(1, 1, 0);
    EXPECT_EQ(1, m.AddArchive("gamedata/actor.viv", true));
    // Still returns 1 although the loader was built for one archive, so the result does not reveal
    // a full list.
    EXPECT_EQ(1, m.AddArchive("gamedata/other.viv", true));
    m.AddFile("skel.o", true);
    m.AddFile("anim.o", true);
    m.Load();
    EXPECT_EQ(nullptr, m.GetFile("anim.o"));
    EXPECT_EQ("skeleton", get(m, "skel.o", 8));
    // Reset empties it for reuse.
    m.Reset();
    EXPECT_EQ(nullptr, m.GetFile("skel.o"));
    EXPECT_EQ(1, m.AddArchive("gamedata/actor.viv", true));
    m.AddFile("anim.o", true);
    m.Load();
    EXPECT_EQ("animation", get(m, "anim.o", 9));
}
