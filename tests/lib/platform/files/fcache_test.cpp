/*
 * Exercises the disk cache that keeps copies of files from a source folder and redirects opens to
 * them. Two temporary folders play the parts: disc is the source, and user holds the cache folder
 * with its copies, its database cache.dat and its temporary file. A test sets the limits with
 * configure, then calls FCACHE_init, stores or queues files, and checks both the redirection
 * answers and the bytes on disk. Queued files are copied by a worker, so those tests wait with
 * waitidle before they look. The database and temporary file are also built by hand to test
 * restarts, damage and resumed copies.
 */
#include "lib/platform/files/fcache.h"

#include "fileloc_fixture.h"
#include "lib/platform/files/crc.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Gives "<missing>" for a file that can't be opened, so that an absent file can be told from an
// empty one.
std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Repeatable letters that depend on the seed. Seeds 2 and 9 shift the alphabet by 14 and 63, which
// is 14 and 11 modulo 26, so the two samples differ at each index. The i / 97 term keeps the text
// from repeating every 26 bytes.
std::string sample(std::size_t n, int seed) {
    std::string s(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char('a' + (i * 31 + seed * 7 + i / 97) % 26);
    return s;
}

// "cache.dat" as the cache writes it.
std::vector<std::uint8_t> database(const std::vector<std::pair<std::string, int>>& rows,
                                   const std::string& partial, std::uint32_t partialbytes,
                                   std::uint16_t partialcrc, std::uint32_t version = 1) {
    FCacheHeader h{};
    h.headersize = sizeof h;
    h.version = version;
    h.count = std::uint32_t(rows.size());
    h.partialbytes = partialbytes;
    std::snprintf(h.partialpath, sizeof h.partialpath, "%s", partial.c_str());
    h.partialcrc = partialcrc;
    std::vector<FCacheEntry> e(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Cleared whole because the CRC below covers the full entries, including the bytes after
        // the path's terminator.
        std::memset(&e[i], 0, sizeof e[i]);
        std::snprintf(e[i].path, sizeof e[i].path, "%s", rows[i].first.c_str());
        e[i].valid = std::uint8_t(rows[i].second);
    }
    // Covers the entries only, not the header. With no rows the length is 0 and so is the CRC.
    h.crc = CRC32_compute(e.data(), e.size() * sizeof(FCacheEntry));
    std::vector<std::uint8_t> out(sizeof h + e.size() * sizeof(FCacheEntry));
    std::memcpy(out.data(), &h, sizeof h);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!e.empty())
        std::memcpy(out.data() + sizeof h, e.data(), e.size() * sizeof(FCacheEntry));
    return out;
}

// Gives each test a cache folder below user and a source root at disc. Nothing is cached until the
// test itself calls configure and then FCACHE_init.
class DiskCache : public FileLocFixture {
protected:
    void SetUp() override { Start(); }
    // The cache is shut down first, while its folder is still configured, and only then are the
    // folder, root and limits cleared. Tests that never started the cache, or have already shut it
    // down, pass through here too.
    void TearDown() override {
        FCACHE_shutdown();
        FILESYS_CONFIG c{};
        FILESYS_getconfig(&c);
        c.cachefolder = nullptr;
        c.sourceroot = nullptr;
        c.cachelimit = 0;
        c.minfree = 0;
        FILESYS_setconfig(&c);
        FileLocFixture::TearDown();
    }
    // Starts from the current record so that the callbacks already set there survive. It also
    // fills in folder, which waitidle needs, so it has to run before any wait.
    void configure(std::uint64_t limit) {
        FILESYS_CONFIG c{};
        FILESYS_getconfig(&c);
        c.size = sizeof c;
        folder = user.path() + "/cache/";
        root = disc.path() + "/";
        c.cachefolder = folder.c_str();
        c.sourceroot = root.c_str();
        c.cachelimit = limit;
        c.minfree = std::uint64_t(-1); // no free-space test
        FILESYS_setconfig(&c);
    }
    // Waits through the file system's own wait, rechecked as the cache
    // folder's device finishes the worker's operations; bounded so that a
    // stuck worker fails the test instead of hanging it.
    bool waitidle(const char* path) {
        // Carries the path and the deadline through the single void pointer that the wait hands to
        // its callback.
        struct Watch {
            const char* path;
            std::chrono::steady_clock::time_point limit;
            static bool Idle(const char* path) {
                // A null path asks only for the idle state; otherwise the file must also be
                // redirected.
                return FCACHE_state() == 1 && (!path || FCACHE_isredirected(path));
            }
        } watch{path, std::chrono::steady_clock::now() + std::chrono::seconds(10)};
        FILESYS_waituntil(
            FILESYS_pathdevice(folder.c_str()),
            [](void* argument) {
                const Watch& w = *static_cast<const Watch*>(argument);
                return Watch::Idle(w.path) || std::chrono::steady_clock::now() > w.limit;
            },
            &watch);
        // Tested again because the wait also ends when the ten seconds are up; a timeout then
        // returns false.
        return Watch::Idle(path);
    }
    std::string folder, root;
};

} // namespace

TEST_F(DiskCache, ALimitOfZeroCachesNothing) {
    put(disc, "video/intro.mad", "movie");
    configure(0);
    // Starting up succeeds even with no room at all; it is the storing calls that refuse.
    ASSERT_TRUE(FCACHE_init());
    EXPECT_FALSE(CacheDataFile("video/intro.mad", "movie", 5, 200));
    EXPECT_FALSE(FCACHE_cachefilestream("video/intro.mad", 200));
    EXPECT_EQ(0, FCACHE_isredirected("video/intro.mad"));
    EXPECT_EQ("<missing>", readfile(folder + "video/intro.mad"));
}

TEST_F(DiskCache, CachesDataAndRedirects) {
    configure(1 << 20);
    ASSERT_TRUE(FCACHE_init());
    EXPECT_EQ(0, FCACHE_isredirected("gamedata/anims.viv"));
    EXPECT_TRUE(CacheDataFile("gamedata/anims.viv", "animations", 10, 200));
    EXPECT_EQ("animations", readfile(folder + "gamedata/anims.viv"));
    // Lookups ignore case, and further down a leading ".\" as well.
    EXPECT_EQ(1, FCACHE_isredirected("GAMEDATA/ANIMS.VIV"));
    EXPECT_TRUE(CacheDataFile("readme.txt", "r", 1, 200));
    EXPECT_EQ(1, FCACHE_isredirected(".\\readme.txt"));
    // Storing a path again succeeds but leaves the first contents in place, as the next line
    // checks.
    EXPECT_TRUE(CacheDataFile("gamedata/anims.viv", "other", 5, 200)); // already cached
    EXPECT_EQ("animations", readfile(folder + "gamedata/anims.viv"));
}

TEST_F(DiskCache, PathsStayInsideTheCacheFolder) {
    configure(1 << 20);
    ASSERT_TRUE(FCACHE_init());
    // Absolute paths, a drive letter and climbing paths are refused by all three calls. The last
    // one, "a\..\b", would resolve to "b" inside the folder and is refused all the same.
    for (const char* path :
         {"/etc/passwd", "\\x", "c:\\x", "../outside", "a/../../b", "a\\..\\b"}) {
        EXPECT_FALSE(CacheDataFile(path, "x", 1, 200)) << path;
        EXPECT_FALSE(FCACHE_registerfile(path)) << path;
        EXPECT_EQ(0, FCACHE_isredirected(path)) << path;
    }
    const FCacheQueueRecord bad[] = {{"../outside", 2, 200}};
    FCACHE_queuefiles(bad, 1);
    EXPECT_TRUE(waitidle(nullptr));
    // The cache folder is user/cache/, so "../outside" would have landed here.
    EXPECT_EQ("<missing>", readfile(user.path() + "/outside"));
}

TEST_F(DiskCache, TheWorkerCopiesQueuedFiles) {
    // 24676 bytes: three blocks of 8192 and a short tail of 100, so the copy can't be finished in
    // one block.
    const std::string big = sample(3 * 8192 + 100, 1);
    put(disc, "pbp/speech.big", big);
    put(disc, "small.bin", "small");
    configure(1 << 20);
    ASSERT_TRUE(FCACHE_init());
    const FCacheQueueRecord records[] = {{"pbp/speech.big", 5, 200}, {"small.bin", 3, 200}};
    FCACHE_queuefiles(records, 2);
    ASSERT_TRUE(waitidle("pbp/speech.big"));
    ASSERT_TRUE(waitidle("small.bin"));
    EXPECT_EQ(big, readfile(folder + "pbp/speech.big"));
    EXPECT_EQ("small", readfile(folder + "small.bin"));
    // No temporary file is left once the copies are in place.
    EXPECT_EQ("<missing>", readfile(folder + "C_TMP00_.DAT"));
    // The database survives a restart.
    FCACHE_shutdown();
    ASSERT_TRUE(FCACHE_init());
    EXPECT_EQ(1, FCACHE_isredirected("pbp/speech.big"));
}

TEST_F(DiskCache, ListFilesQueueOrdersAboveOne) {
    put(disc, "a.bin", "a");
    put(disc, "b.bin", "b");
    // The second field is the order and the third the path. Only "x,5,b.bin" is queued: order 1 is
    // too low, one line has no fields, "../evil" leaves the folder and "zz" is no number. Hence
    // the count of 1 below.
    put(disc, "list.txt", "x,1,a.bin\r\nx,5,b.bin\r\nnot a line\r\nx,3,../evil\r\nx,zz,b.bin\r\n");
    configure(1 << 20);
    ASSERT_TRUE(FCACHE_init());
    EXPECT_EQ(1, FCACHE_queuelist((disc / "list.txt").c_str()));
    ASSERT_TRUE(waitidle("b.bin"));
    EXPECT_EQ(0, FCACHE_isredirected("a.bin"));
    // A file already in the cache folder is recorded without copying.
    put(user, "cache/c.bin", "c");
    put(disc, "list2.txt", "x,4,c.bin\r\n");
    // Zero because nothing was queued for copying, yet c.bin is redirected at once, without a
    // wait. The source folder has no c.bin.
    EXPECT_EQ(0, FCACHE_queuelist((disc / "list2.txt").c_str()));
    EXPECT_EQ(1, FCACHE_isredirected("c.bin"));
}

TEST_F(DiskCache, RegisteringNeedsTheFile) {
    put(user, "cache/d.bin", "dd");
    configure(1 << 20);
    ASSERT_TRUE(FCACHE_init());
    EXPECT_TRUE(FCACHE_registerfile("d.bin"));
    EXPECT_FALSE(FCACHE_registerfile("e.bin"));
}

TEST_F(DiskCache, DamagedDatabasesAreIgnored) {
    configure(1 << 20);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> badcrc = database({{"x.bin", 1}}, "", 0, 0);
    // Changes one bit of the header and leaves the entries as they were.
    badcrc[8] ^= 1;
    std::vector<std::uint8_t> cut = database({{"x.bin", 1}, {"y.bin", 1}}, "", 0, 0);
    // The header still counts two entries and its CRC covers both, but the last 100 bytes are
    // gone.
    cut.resize(cut.size() - 100);
    const Case cases[] = {
        {"sound", database({{"x.bin", 1}}, "", 0, 0)},
        {"version 2", database({{"x.bin", 1}}, "", 0, 0, 2)},
        {"wrong CRC-32", badcrc},
        {"count past the end", cut},
        {"too short", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(user, "cache/cache.dat", c.bytes);
        // A damaged database doesn't make the start fail; the cache just begins without its
        // entries. No x.bin exists on disk, so the answer below comes from the database alone.
        ASSERT_TRUE(FCACHE_init());
        EXPECT_EQ(std::strcmp(c.what, "sound") == 0 ? 1 : 0, FCACHE_isredirected("x.bin"));
        // Shut down in each round so that the next FCACHE_init reads the newly written cache.dat.
        FCACHE_shutdown();
    }
}

TEST_F(DiskCache, InterruptedCopiesResumeWhenTheirBytesCheckOut) {
    const std::string source = sample(5 * 8192 + 10, 2);
    put(disc, "music/song.asf", source);
    configure(1 << 20);
    // The temporary file holds other bytes than the source: a resumed copy
    // keeps them, a restarted one does not.
    const std::string partial = sample(2 * 8192, 9);
    // The cache checks the temporary file with a CRC-16 started at 0xFBEA, so the recorded value
    // must use the same start.
    const std::uint16_t crc = CRC16_compute(partial.data(), partial.size(), 0xFBEA);

    put(user, "cache/C_TMP00_.DAT", partial);
    // The path is recorded in upper case and requested in lower case; the resume must still match
    // them.
    put(user, "cache/cache.dat", database({}, "MUSIC/SONG.ASF", 2 * 8192, crc));
    ASSERT_TRUE(FCACHE_init());
    EXPECT_TRUE(FCACHE_cachefilestream("music/song.asf", 200));
    // The first 16384 bytes come from the temporary file and the rest from the source at that same
    // offset.
    EXPECT_EQ(partial + source.substr(2 * 8192), readfile(folder + "music/song.asf"));
    FCACHE_shutdown();

    // Removes the finished copy, which would otherwise satisfy the second request without any
    // copying.
    std::filesystem::remove_all(user / "cache");
    put(user, "cache/C_TMP00_.DAT", partial);
    // One wrong bit in the CRC makes the cache drop the partial bytes and copy from the start.
    put(user, "cache/cache.dat", database({}, "music/song.asf", 2 * 8192, crc ^ 1));
    ASSERT_TRUE(FCACHE_init());
    EXPECT_TRUE(FCACHE_cachefilestream("music/song.asf", 200));
    EXPECT_EQ(source, readfile(folder + "music/song.asf"));
}

TEST_F(DiskCache, ConfigurationRecord) {
    FILESYS_CONFIG c{};
    FILESYS_getconfig(&c);
    c.size = sizeof c;
    c.cachefolder = "cache";
    c.sourceroot = "disc/";
    c.cachelimit = 1234;
    c.minfree = 77;
    FILESYS_setconfig(&c);
    FILESYS_CONFIG out{};
    FILESYS_getconfig(&out);
    // Folder names come back with a capital first letter and a closing slash, added if it was
    // absent.
    EXPECT_STREQ("Cache/", out.cachefolder);
    EXPECT_STREQ("Disc/", out.sourceroot);
    EXPECT_EQ(1234u, out.cachelimit);
    EXPECT_NE(nullptr, out.alloc); // the locator's callbacks stay
    // A record that ends before the limit clears what follows.
    c.size = offsetof(FILESYS_CONFIG, cachelimit);
    c.sourceroot = "disc/";
    FILESYS_setconfig(&c);
    FILESYS_getconfig(&out);
    EXPECT_STREQ("Cache/", out.cachefolder);
    EXPECT_EQ(0u, out.cachelimit);
    EXPECT_EQ(nullptr, out.sourceroot);
    EXPECT_EQ(0u, out.minfree);
}

TEST_F(DiskCache, OpensAndLoadsGoThroughTheCache) {
    put(disc, "data/level.bin", "from the disc");
    configure(1 << 20);
    ASSERT_TRUE(FCACHE_init());
    char saved[512];
    ASSERT_TRUE(getdirectory(saved));
    // Relative names are looked up from the current directory, so it is moved to the source folder
    // and put back at the end.
    ASSERT_TRUE(setdirectory(disc.path().c_str()));
    // A load that asks for caching copies the file; later opens of the same
    // relative path read the copy.
    std::uint32_t size = 0;
    void* data = FILE_loadsizequiet("data/level.bin", &size, FILE_CACHEFLAG);
    ASSERT_NE(nullptr, data);
    FILESYS_free(data);
    EXPECT_EQ(1, FCACHE_isredirected("data/level.bin"));
    EXPECT_EQ("from the disc", readfile(folder + "data/level.bin"));
    // Giving the copy different text shows which of the two files a later load reads.
    put(user, "cache/data/level.bin", "from the cache");
    // The redirection applies without FILE_CACHEFLAG and with a leading "./".
    data = FILE_loadsizequiet("./data/level.bin", &size, 0);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ("from the cache", std::string(static_cast<char*>(data), size));
    FILESYS_free(data);
    std::int32_t file = 0;
    // OSFILE_NOCACHE goes past the redirection: "from the disc" has 13 bytes, the cached text 14.
    ASSERT_EQ(1, OSFILE_open("data/level.bin", OSFILE_READONLY | OSFILE_NOCACHE, &file));
    std::uint32_t flags = 0;
    OSFILE_info(file, &flags, &size);
    EXPECT_EQ(13u, size); // the disc's file
    OSFILE_close(file);
    EXPECT_TRUE(setdirectory(saved));
}
