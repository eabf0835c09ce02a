/*
 * Writes archives to a test directory and reads them back through VIVREADER, which keeps one open
 * archive as shared state. A successful open makes members available by name to VIVREADER_offset
 * and VIVREADER_load until VIVREADER_close. Loaded data belongs to the caller and is released with
 * FILESYS_free.
 */
#include "lib/platform/files/vivreader.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/files/pack.h"

#include "fs_fixture.h"
#include "vivwrite/archive_writer.h"

#include <cstring>
#include <string>
#include <vector>

using bytewrite::PutBE;
using bytewrite::WriteFile;
using vivwrite::ArchiveWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

class VivReaderTest : public FileSystemTest {
protected:
    // The reader is closed while the file system is still up, before the base class takes it down.
    // A test may already have closed it, so a second close has to be harmless.
    void TearDown() override {
        VIVREADER_close();
        FileSystemTest::TearDown();
    }
};

// Takes over the loaded buffer: the bytes are copied by length, since no terminator is assumed,
// and the buffer is then freed.
std::string text_of(void* data, std::uint32_t size) {
    std::string s(static_cast<char*>(data), size);
    FILESYS_free(data);
    return s;
}

} // namespace

TEST_F(VivReaderTest, FindsEveryMemberBySortedLookup) {
    ArchiveWriter w;
    // Counting down puts member i at index 39 - i, so a reader that relied on stored order would
    // return wrong offsets.
    for (int i = 39; i >= 0; --i) // stored out of order
        w.add("Member" + std::to_string(i) + ".bin", "data " + std::to_string(i));
    const std::string longname(40, 'q');
    w.add(longname, "long");
    Bytes plain(3000, 'z');
    Bytes packed(PACK_maxpackedsize(plain.size()));
    // The buffer starts at the largest size packing could need and is then cut to the length
    // really written.
    packed.resize(PACK_packto(plain.data(), 3000, packed.data(), true));
    w.add("packed.dat", packed);
    ArchiveWriter::Layout l;
    ASSERT_TRUE(w.write(dir / "r.viv", &l));
    // The file was written as r.viv, so the open also has to ignore case.
    ASSERT_TRUE(VIVREADER_open((dir.path() + "/R.VIV").c_str()));
    for (int i = 0; i < 40; ++i) {
        const std::string name = "MEMBER" + std::to_string(i) + ".BIN";
        EXPECT_EQ(VIVREADER_offset(name.c_str()), l.dataoffset[39 - i]) << name;
        std::uint32_t size = 0;
        void* data = VIVREADER_load(name.c_str(), 0, &size);
        ASSERT_NE(data, nullptr) << name;
        EXPECT_EQ(text_of(data, size), "data " + std::to_string(i));
    }
    // Names compare over their first 32 characters.
    EXPECT_EQ(VIVREADER_offset(std::string(32, 'Q').c_str()), l.dataoffset[40]);
    std::uint32_t size = 0;
    // Loading unpacks the member, and the size reported is the unpacked 3000.
    void* unpacked = VIVREADER_load("packed.dat", 0, &size);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(size, 3000u);
    EXPECT_EQ(std::memcmp(unpacked, plain.data(), 3000), 0);
    FILESYS_free(unpacked);
    EXPECT_EQ(VIVREADER_offset("member40.bin"), 0u);
    EXPECT_EQ(VIVREADER_load("member40.bin", 0), nullptr);
    VIVREADER_close();
    // Lookups after a close find nothing instead of using the old directory.
    EXPECT_EQ(VIVREADER_offset("member1.bin"), 0u);
}

TEST_F(VivReaderTest, RefusesDamagedDirectories) {
    ArchiveWriter::Layout l;
    const Bytes good = ArchiveWriter().add("a", "1").add("b", "22").build(&l);
    struct Case {
        const char* what;
        void (*damage)(Bytes&, const ArchiveWriter::Layout&);
    } cases[] = {
        {"no entries", [](Bytes& a, const ArchiveWriter::Layout&) { PutBE(&a[8], 0, 4); }},
        {"huge count", [](Bytes& a, const ArchiveWriter::Layout&) { PutBE(&a[8], 0x40000000, 4); }},
        {"directory past the end",
         [](Bytes& a, const ArchiveWriter::Layout&) { PutBE(&a[12], 0x7fffffff, 4); }},
        {"header too small", [](Bytes& a, const ArchiveWriter::Layout&) { PutBE(&a[12], 8, 4); }},
        {"member past the end",
         [](Bytes& a, const ArchiveWriter::Layout& l) { PutBE(&a[l.entry[1] + 4], 1000, 4); }},
        {"name runs past the directory",
         [](Bytes& a, const ArchiveWriter::Layout& l) { a[l.headersize - 1] = 'x'; }},
        {"short file", [](Bytes& a, const ArchiveWriter::Layout&) { a.resize(10); }},
    };
    for (const Case& c : cases) {
        Bytes a = good;
        c.damage(a, l);
        ASSERT_TRUE(WriteFile(dir / "bad.viv", a));
        EXPECT_FALSE(VIVREADER_open((dir.path() + "/bad.viv").c_str())) << c.what;
        // A failed open must leave no entries behind, not even the undamaged "a".
        EXPECT_EQ(VIVREADER_offset("a"), 0u) << c.what;
    }
    EXPECT_FALSE(VIVREADER_open((dir.path() + "/none.viv").c_str()));
    ASSERT_TRUE(WriteFile(dir / "good.viv", good));
    // The undamaged bytes open after the row of failures, which shows that the refusals come from
    // the damage and leave the reader usable.
    EXPECT_TRUE(VIVREADER_open((dir.path() + "/good.viv").c_str()));
}
