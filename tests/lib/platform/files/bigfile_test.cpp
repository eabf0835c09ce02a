#include "lib/platform/files/bigfile.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/files/viv.h"

#include "fs_fixture.h"
#include "vivwrite/archive_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using bytewrite::PutBE;
using bytewrite::WriteFile;
using vivwrite::ArchiveWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

class BigFileTest : public FileSystemTest {
protected:
    void SetUp() override {
        FileSystemTest::SetUp();
        ArchiveWriter a(ArchiveWriter::Type::BIGF);
        a.add("shared.txt", "from A").add("only_a.txt", "A alone");
        ArchiveWriter b(ArchiveWriter::Type::BIG, 3);
        b.add("Shared.TXT", "from B").add("only_b.txt", "B alone");
        b.add("inner.viv",
              ArchiveWriter(ArchiveWriter::Type::C0FB).add("deep.txt", "deep").build());
        b.trailer('L', 231, 7);
        ASSERT_TRUE(a.write(dir / "A.viv"));
        ASSERT_TRUE(b.write(dir / "B.viv"));
        ASSERT_TRUE(WriteFile(dir / "ondisk.txt", {'d', 'i', 's', 'k'}));
        apath = dir.path() + "/a.VIV";
        bpath = dir.path() + "/b.viv";
    }

    std::string load(const std::string& path) {
        std::uint32_t size = 0;
        void* data = FILE_loadsizequiet(path.c_str(), &size, 0);
        if (!data)
            return "<none>";
        std::string text(static_cast<char*>(data), size);
        FILESYS_free(data);
        return text;
    }

    bool open(const std::string& path, std::int32_t* handle) {
        return FILE_openbigfile(path.c_str(), 0, 100, handle);
    }

    std::string apath, bpath;
};

} // namespace

TEST_F(BigFileTest, MemberPathsSearchTheOpenArchivesInOrder) {
    std::int32_t ha = 0, hb = 0;
    ASSERT_TRUE(open(apath, &ha));
    ASSERT_TRUE(open(bpath, &hb));
    EXPECT_LT(ha, 0); // -1 for the first archive of the process
    EXPECT_EQ(hb, ha - 1);
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {"|SHARED.txt", "from A"},         // first archive that holds it
        {"|only_b.TXT", "B alone"},        // second when the first lacks it
        {bpath + "|shared.txt", "from B"}, // exactly that archive
        {apath + "|only_b.txt", "<none>"}, // named archive lacks it: no fall-back
        {"only_a.txt", "A alone"},         // plain name not on disk
        {"ONLY_B.TXT", "B alone"},
        {dir.path() + "\\B.VIV|ONLY_B.txt", "B alone"}, // any spelling of the archive path
        {dir.path() + "/ONDISK.TXT", "disk"},           // the disk comes first
        {"|missing", "<none>"},
        {"|", "<none>"},
        {dir.path() + "/other.viv|shared.txt", "<none>"}, // archive not open
    };
    for (const Case& c : cases)
        EXPECT_EQ(load(c.path), c.text) << c.path;
    EXPECT_TRUE(FILE_exists("|only_a.txt", 100));
    EXPECT_EQ(FILE_size("|only_b.txt"), 7u);
    EXPECT_EQ(FILESYS_pathdevice("|x"), 0);

    // Member handles read from memory and refuse writes.
    std::int32_t file = 0;
    ASSERT_TRUE(FILE_open("|only_a.txt", OSFILE_READONLY, 100, &file));
    EXPECT_TRUE(OSFILE_ismember(file));
    char buf[4];
    EXPECT_EQ(FILE_read(file, 2, buf, 4, 100), 4u);
    EXPECT_EQ(std::string(buf, 4), "alon");
    EXPECT_EQ(FILE_write(file, 0, "x", 1, 100), 0u);
    // The archive stays open while a member reads from it.
    EXPECT_FALSE(FILE_closebigfile(ha, 100));
    EXPECT_TRUE(reports.contains("FILE_closebigfile - " + apath + " still has 1 open members\n"));
    EXPECT_EQ(load("|only_a.txt"), "A alone");
    EXPECT_TRUE(FILE_close(file, 100));
    EXPECT_FALSE(FILE_open("|only_a.txt", 0, 100, &file)); // members are read-only

    EXPECT_TRUE(FILE_closebigfile(ha, 100));
    EXPECT_FALSE(FILE_closebigfile(ha, 100));
    EXPECT_EQ(load("|shared.txt"), "from B");
    EXPECT_EQ(load("only_a.txt"), "<none>");
    EXPECT_TRUE(FILE_closebigfile(hb, 100));
    EXPECT_FALSE(FILE_closebigfile(12, 100));
}

// A set of files in memory stands in for the disk: exactly its files are
// found, in any spelling, archives among them open and serve their members,
// nothing is written, and no path lies on a volume. Without it the disk is back.
TEST_F(BigFileTest, AMemorySetOfFilesStandsInForTheDisk) {
    const Bytes archive =
        ArchiveWriter(ArchiveWriter::Type::BIGF).add("inside.txt", "in memory").build();
    const std::string plain = "plain bytes";
    const std::string memorypath = dir.path() + "/mem.viv";
    const OSFILE_MEMORYFILE files[] = {
        {memorypath.c_str(), archive.data(), std::uint32_t(archive.size())},
        {"Data//Plain.TXT", plain.data(), std::uint32_t(plain.size())},
    };
    OSFILE_setmemoryfiles(files, 2);
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {"data\\plain.txt", plain},
        {dir.path() + "/ONDISK.TXT", "<none>"}, // on disk, not in the set
        {dir.path() + "/A.viv|shared.txt", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load(c.path), c.text) << c.path;
    EXPECT_EQ(FILESYS_pathdevice(memorypath.c_str()), 0);
    std::int32_t handle = 0;
    ASSERT_TRUE(open(dir.path() + "\\MEM.VIV", &handle));
    EXPECT_EQ(load(memorypath + "|INSIDE.txt"), "in memory");
    EXPECT_TRUE(FILE_closebigfile(handle, 100));
    EXPECT_FALSE(FILE_savequiet("data/plain.txt", "x", 1));
    EXPECT_FALSE(FILE_savequiet((dir / "new.bin").c_str(), "x", 1));
    EXPECT_EQ(load("data/plain.txt"), plain);

    OSFILE_setmemoryfiles(nullptr, 0);
    EXPECT_EQ(load(dir.path() + "/ONDISK.TXT"), "disk");
    EXPECT_EQ(load("data/plain.txt"), "<none>");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.bin"));
}

// The whole-file loads of a memory set read it on the calling thread: they
// give the same bytes as ever (a plain file in several pieces, a member, a
// miss) while the device's own thread is busy in a callback that waits for
// them to finish.
TEST_F(BigFileTest, WholeFileLoadsFromAMemorySetDoNotWaitForTheDevice) {
    Bytes big(20000); // three pieces of a transfer
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = std::uint8_t(i * 7 + i / 251);
    const Bytes archive =
        ArchiveWriter(ArchiveWriter::Type::BIGF).add("inside.txt", "in memory").build();
    const OSFILE_MEMORYFILE files[] = {
        {"mem.viv", archive.data(), std::uint32_t(archive.size())},
        {"big.bin", big.data(), std::uint32_t(big.size())},
    };
    OSFILE_setmemoryfiles(files, 2);
    std::int32_t handle = 0;
    ASSERT_TRUE(open("mem.viv", &handle));

    static std::mutex lock;
    static std::condition_variable changed;
    static bool busy, loaded, loadedwhilebusy;
    busy = loaded = loadedwhilebusy = false;
    std::uint32_t marker = 0;
    {
        // Queued behind a hold, so that its callback runs on the device's thread.
        DeviceHold hold(0);
        marker = FILESYS_queuemarker(0, 100, 0);
        ASSERT_NE(marker, 0u);
        FILESYS_callbackop(marker, [](std::uint32_t h, std::int32_t, FileUserData) {
            std::unique_lock<std::mutex> guard(lock);
            busy = true;
            changed.notify_all();
            // Bounded: a load that needs this thread fails the test, not hangs it.
            loadedwhilebusy =
                changed.wait_for(guard, std::chrono::seconds(10), [] { return loaded; });
            FILESYS_completeop(h);
        });
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [] { return busy; });
    }
    std::uint32_t size = 0;
    void* data = FILE_loadsizequiet("BIG.BIN", &size, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size),
              big);
    FILESYS_free(data);
    EXPECT_EQ(FILE_sizequiet("big.bin"), 20000u);
    Bytes head(100);
    EXPECT_EQ(FILE_loadat("big.bin", head.data(), 100), 100);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), big.begin()));
    EXPECT_EQ(load("mem.viv|inside.txt"), "in memory");
    EXPECT_EQ(load("missing.bin"), "<none>");
    EXPECT_EQ(FILE_sizequiet("missing.bin"), 0u);
    {
        std::lock_guard<std::mutex> guard(lock);
        loaded = true;
    }
    changed.notify_all();
    FILESYS_waitop(marker);
    EXPECT_TRUE(loadedwhilebusy);
    EXPECT_TRUE(FILE_closebigfile(handle, 100));
    OSFILE_setmemoryfiles(nullptr, 0);
}

TEST_F(BigFileTest, ArchivesInsideArchivesAndHandlesNeverReused) {
    std::int32_t hb = 0, inner = 0, again = 0;
    ASSERT_TRUE(open(bpath, &hb));
    ASSERT_TRUE(open("|inner.viv", &inner)); // a member is mapped memory too
    EXPECT_EQ(load("|deep.txt"), "deep");
    EXPECT_FALSE(FILE_closebigfile(hb, 100)); // the inner archive reads from it
    EXPECT_TRUE(FILE_closebigfile(inner, 100));
    ASSERT_TRUE(open(apath, &again));
    EXPECT_EQ(again, hb - 2);
    EXPECT_TRUE(FILE_closebigfile(again, 100));
    EXPECT_TRUE(FILE_closebigfile(hb, 100));
}

namespace {
// What the file locator was told is damaged, as "path: what" lines.
std::string g_damaged;
void noteDamaged(const char* path, const char* what) {
    g_damaged += std::string(path) + ": " + what + "\n";
}
} // namespace

// A damaged archive is refused and named through the locator's damage
// report, on the opener's thread (the device thread only checks it).
TEST_F(BigFileTest, DamagedArchivesAreRefused) {
    g_damaged.clear();
    const FileLocDamagedFn previous = FILELOC_setdamaged(noteDamaged);
    ArchiveWriter::Layout l;
    const Bytes good = ArchiveWriter().add("one", "1111").add("two", "22").build(&l);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* problem;
    } cases[] = {
        {"truncated", Bytes(good.begin(), good.begin() + l.headersize - 3),
         "directory past the end of the file"},
        {"member past the end", Bytes(good.begin(), good.end() - 1),
         "member past the end of the file"},
        {"huge count", good, "entry count larger than the directory"},
        {"bad field width", good, "bad offset field width"},
        {"not an archive", Bytes{'h', 'e', 'l', 'l', 'o'}, "not an archive"},
        {"empty", Bytes{}, nullptr},
    };
    PutBE(&cases[2].bytes[8], 0x10000000, 4);
    cases[3].bytes[3] = '9';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path() + "/bad.viv";
        ASSERT_TRUE(WriteFile(path, c.bytes));
        std::int32_t handle = 7;
        EXPECT_FALSE(open(path, &handle));
        EXPECT_EQ(handle, 0);
        if (c.problem) {
            EXPECT_NE(g_damaged.find(path + ": FILE_openbigfile - not a usable archive (" +
                                     c.problem + ")\n"),
                      std::string::npos)
                << g_damaged;
        }
        EXPECT_EQ(FILE_loadbigheaderquiet(path.c_str(), 0), nullptr);
    }
    EXPECT_EQ(load("|one"), "<none>");
    std::int32_t handle = 0;
    const std::string before = g_damaged;
    EXPECT_FALSE(open(dir.path() + "/absent.viv", &handle));
    EXPECT_EQ(g_damaged, before); // a missing archive is not a damaged one
    FILELOC_setdamaged(previous);
}

TEST_F(BigFileTest, LoadsOnlyTheHeader) {
    // A directory longer than the first read.
    ArchiveWriter w;
    for (int i = 0; i < 300; ++i)
        w.add("member_with_a_long_name_" + std::to_string(i), std::string(i % 7, 'x'));
    w.trailer('V', 100, 0);
    ArchiveWriter::Layout l;
    ASSERT_TRUE(w.write(dir / "long.viv", &l));
    ASSERT_GT(l.headersize, BIGFILE_HEADERPROBE);
    std::uint32_t size = 0;
    void* image = FILE_loadbigheader((dir.path() + "/LONG.viv").c_str(), 0, &size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size, l.headersize);
    EXPECT_EQ(VIV_version(image, size), 100);
    EXPECT_EQ(VIV_memberoffset(image, size, "MEMBER_WITH_A_LONG_NAME_299"), l.dataoffset[299]);
    FILESYS_free(image);

    image = FILE_loadbigheader(bpath.c_str(), 0, &size); // shorter than the first read
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(VIV_type(image, size), 3);
    FILESYS_free(image);

    const std::string text = dir / "ondisk.txt";
    EXPECT_EQ(FILE_loadbigheader(text.c_str(), 0), nullptr);
    EXPECT_TRUE(reports.contains("FILE_loadbigheader - " + text +
                                 " is not a usable archive (not an archive)\n"));
}

// Shutdown while member reads are queued and running: the devices stop
// before the archives are unmapped under them.
TEST_F(BigFileTest, ShutdownUnderMemberReadsStopsTheDevicesFirst) {
    const std::string path = dir.path() + "/large.viv";
    Bytes member(1 << 20);
    for (std::size_t i = 0; i < member.size(); ++i)
        member[i] = static_cast<std::uint8_t>(i * 31 + 1);
    ASSERT_TRUE(ArchiveWriter().add("large.dat", member).write(path));
    std::int32_t handle = 0;
    ASSERT_TRUE(open(path, &handle));
    std::int32_t file = 0;
    ASSERT_TRUE(FILE_open((path + "|large.dat").c_str(), OSFILE_READONLY, 100, &file));
    Bytes into(member.size());
    int queued = 0;
    for (; queued < 60; ++queued)
        if (!FILESYS_queueread(file, 0, into.data(), static_cast<std::uint32_t>(into.size()), 100,
                               0))
            break;
    EXPECT_EQ(queued, 60);
    FILESYS_shutdown();
    // Whatever ran read the member whole.
    EXPECT_TRUE(std::all_of(into.begin(), into.end(), [](std::uint8_t b) { return b == 0; }) ||
                into == member);
    ASSERT_TRUE(FILESYS_init(16, 0, 64)); // for the fixture's own shutdown
}

// Closes of one archive from several threads at once: while a member is
// open every close is refused and the archive stays usable; once it is
// closed, exactly one close succeeds and none touches the freed record.
TEST_F(BigFileTest, ConcurrentClosesOfOneArchive) {
    constexpr int kThreads = 3, kRounds = 150;
    for (int round = 0; round < kRounds; ++round) {
        std::int32_t handle = 0, member = 0;
        ASSERT_TRUE(open(apath, &handle));
        ASSERT_TRUE(FILE_open((apath + "|only_a.txt").c_str(), OSFILE_READONLY, 100, &member));
        for (bool memberopen : {true, false}) {
            if (!memberopen) {
                ASSERT_TRUE(FILE_close(member, 100));
            }
            std::atomic<int> closed{0};
            std::vector<std::thread> closers;
            for (int t = 0; t < kThreads; ++t)
                closers.emplace_back([&] { closed += FILE_closebigfile(handle, 100); });
            for (std::thread& c : closers)
                c.join();
            EXPECT_EQ(closed, memberopen ? 0 : 1) << "round " << round;
            if (memberopen) {
                // Refused closes leave the archive open and closable.
                EXPECT_EQ(load(apath + "|only_a.txt"), "A alone");
            }
        }
    }
}
