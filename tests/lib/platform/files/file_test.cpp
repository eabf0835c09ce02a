/*
 * Tests the file layer from handles up to whole-file loads, saves and unpacking, on real files in
 * a temporary directory. Expected bytes come from a repeatable pattern or short literals, and are
 * compared with what the calls return or leave on disk. The fixture collects reported messages, so
 * the tests also check which failures are announced and which stay silent. Loaded buffers belong
 * to the caller and are released with FILESYS_free.
 */
#include "lib/platform/files/file.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/files/pack.h"

#include "fs_fixture.h"
#include "support/write_limit.h"
#include "vivwrite/archive_writer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using bytewrite::WriteFile;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The i / 251 term shifts the sequence, which would otherwise repeat every 256 bytes. Byte 8192 is
// 32 where byte 0 is 0, so a block read from the wrong offset is noticed.
Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

Bytes bytes_of(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return Bytes(b, b + n);
}

} // namespace

using FileTest = FileSystemTest;

TEST_F(FileTest, ReadsAndWritesInPieces) {
    const Bytes data = pattern(20000);
    const std::string path = dir.path() + "/Big.Dat";
    std::int32_t file = 0;
    ASSERT_TRUE(FILE_open(path.c_str(), OSFILE_CREATE | OSFILE_TRUNCATE, 100, &file));
    EXPECT_EQ(FILE_write(file, 0, data.data(), 20000, 100), 20000u);
    EXPECT_EQ(FILE_handlesize(file, 100), 20000u);
    Bytes back(20000);
    EXPECT_EQ(FILE_read(file, 0, back.data(), 20000, 100), 20000u); // 8192 + 8192 + 3616
    EXPECT_EQ(back, data);
    // Only 1000 bytes remain after offset 19000, so the count falls short of the 20000 asked for.
    EXPECT_EQ(FILE_read(file, 19000, back.data(), 20000, 100), 1000u); // ends at a short piece
    EXPECT_TRUE(FILE_truncate(file, 5000, 100));
    EXPECT_EQ(FILE_read(file, 0, back.data(), 20000, 100), 5000u);
    EXPECT_EQ(FILE_read(file, 0, back.data(), 0, 100), 0u);
    EXPECT_TRUE(FILE_close(file, 100));
    // A closed handle is refused: a second close returns false and a read gives 0 bytes.
    EXPECT_FALSE(FILE_close(file, 100));
    EXPECT_EQ(FILE_read(file, 0, back.data(), 10, 100), 0u);
    EXPECT_TRUE(FILE_exists((dir.path() + "/BIG.DAT").c_str(), 100));
    EXPECT_TRUE(FILE_delete((dir.path() + "/big.dat").c_str(), 100));
    EXPECT_FALSE(FILE_existsdefault(path.c_str()));
    EXPECT_FALSE(FILE_open(path.c_str(), OSFILE_READONLY, 100, &file));
    // A failed open sets the handle to 0 rather than leaving the old value in it.
    EXPECT_EQ(file, 0);
}

TEST_F(FileTest, WholeFileLoadsAndSaves) {
    const Bytes data = pattern(30000);
    const std::string path = dir.path() + "/whole.bin";
    EXPECT_TRUE(FILE_save(path.c_str(), data.data(), 30000));
    EXPECT_EQ(FILE_size(path.c_str()), 30000u);
    std::uint32_t size = 0;
    void* loaded = FILE_loadsize((dir.path() + "/WHOLE.BIN").c_str(), &size, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(size, 30000u);
    EXPECT_EQ(bytes_of(loaded, size), data);
    FILESYS_free(loaded);

    // Larger than the file and filled with 0xEE, so that a write past the 30000 loaded bytes would
    // show at index 30000.
    Bytes into(40000, 0xEE);
    EXPECT_EQ(FILE_loadat(path.c_str(), into.data(), 0), 30000); // no limit
    EXPECT_EQ(FILE_loadat(path.c_str(), into.data(), 100), 100);
    EXPECT_EQ(into[30000], 0xEE);
    EXPECT_TRUE(FILE_save(path.c_str(), "ab", 2)); // replaces
    EXPECT_EQ(FILE_size(path.c_str()), 2u);
    EXPECT_TRUE(reports.texts().empty());
}

// A save that fails part way (a full disk here) returns false and leaves the
// old file whole, with no temporary beside it.
TEST_F(FileTest, AFailedSaveKeepsTheOldFile) {
    const std::string path = dir / "league.sav";
    const Bytes old = pattern(500000);
    ASSERT_TRUE(WriteFile(path, old));
    // 65536 bytes, four times what the limit below lets through, so the save must break off part
    // way.
    const Bytes replacement(64 * 1024, 0x5A);
    {
        // The inner block confines the limit to the two failing saves.
        testsupport::WriteLimit limit(16 * 1024);
        EXPECT_FALSE(FILE_savequiet(path.c_str(), replacement.data(), 64 * 1024));
        EXPECT_FALSE(FILE_save(path.c_str(), replacement.data(), 64 * 1024));
    }
    // Even the FILE_save that isn't the quiet one returns false without a report.
    EXPECT_TRUE(reports.texts().empty());
    std::uint32_t size = 0;
    void* loaded = FILE_loadsize(path.c_str(), &size, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(bytes_of(loaded, size), old);
    FILESYS_free(loaded);
    // Only league.sav itself may be listed; a temporary left behind would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // Saves never write into an archive's member.
    EXPECT_FALSE(FILE_savequiet((path + "|member").c_str(), "x", 1));
    // Replaces the existing league.sav instead of creating a second file, which is why the size
    // read through the old spelling becomes 1.
    EXPECT_TRUE(FILE_savequiet((dir / "LEAGUE.SAV").c_str(), "x", 1)) << "found in any case";
    EXPECT_EQ(FILE_size(path.c_str()), 1u);
}

TEST_F(FileTest, MissingFilesAreReportedUnlessQuiet) {
    const std::string missing = dir.path() + "/none.bin";
    EXPECT_EQ(FILE_load(missing.c_str(), 0), nullptr);
    EXPECT_TRUE(reports.contains("FILE_load - unable to open file " + missing + "\n"));
    EXPECT_EQ(FILE_size(missing.c_str()), 0u);
    EXPECT_TRUE(reports.contains("FILE_size - unable to open file " + missing + "\n"));
    // The message count is noted here so that the quiet calls can be shown to add none.
    // FILE_loadat counts among them: it returns 0 for a missing file, even with a null
    // destination.
    const std::size_t before = reports.texts().size();
    EXPECT_EQ(FILE_loadquiet(missing.c_str(), 0), nullptr);
    EXPECT_EQ(FILE_sizequiet(missing.c_str()), 0u);
    EXPECT_EQ(FILE_loadat(missing.c_str(), nullptr, 0), 0);
    EXPECT_EQ(FILE_unpacksizequiet(missing.c_str()), 0u);
    EXPECT_EQ(reports.texts().size(), before);
    EXPECT_EQ(FILE_unpacksize(missing.c_str()), 0u);
    EXPECT_TRUE(reports.contains("FILE_unpacksize - unable to open file " + missing + "\n"));
}

TEST_F(FileTest, LoadListIsAllOrNothing) {
    ASSERT_TRUE(WriteFile(dir / "a", {1}));
    ASSERT_TRUE(WriteFile(dir / "b", {2, 2}));
    const std::string a = dir / "a", b = dir / "b", c = dir / "c";
    const char* good[] = {a.c_str(), b.c_str()};
    void* out[3] = {};
    // An empty list counts as a failure, not as a trivial success.
    EXPECT_FALSE(FILE_loadlist(0, good, out, 0));
    ASSERT_TRUE(FILE_loadlist(2, good, out, 0));
    EXPECT_EQ(static_cast<std::uint8_t*>(out[1])[1], 2);
    FILESYS_free(out[0]);
    FILESYS_free(out[1]);
    // The first two files exist and the third doesn't, so the call fails after there is something
    // to undo. The caller has nothing to free afterwards.
    const char* bad[] = {a.c_str(), b.c_str(), c.c_str()};
    EXPECT_FALSE(FILE_loadlist(3, bad, out, 0));
    EXPECT_EQ(out[0], nullptr); // freed, not left behind
    EXPECT_EQ(out[1], nullptr);
    EXPECT_TRUE(reports.texts().empty());
}

TEST_F(FileTest, PackedFilesUnpack) {
    const Bytes data = pattern(5000);
    // Packing needs room for the worst case; the buffer is then cut to the size PACK_packto
    // returns.
    Bytes packed(PACK_maxpackedsize(data.size()));
    packed.resize(PACK_packto(data.data(), 5000, packed.data(), true));
    ASSERT_GT(packed.size(), 0u);
    ASSERT_TRUE(WriteFile(dir / "packed.bin", packed));
    ASSERT_TRUE(WriteFile(dir / "plain.bin", {'p', 'l', 'a', 'i', 'n'}));
    const std::string p = dir / "packed.bin", q = dir / "plain.bin";
    EXPECT_EQ(FILE_unpacksize(p.c_str()), 5000u);
    // Zero means the file isn't packed, although it exists and can be read.
    EXPECT_EQ(FILE_unpacksize(q.c_str()), 0u);
    void* unpacked = FILE_loadpack(p.c_str(), 0);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(bytes_of(unpacked, 5000), data);
    FILESYS_free(unpacked);
    void* plain = FILE_loadpack(q.c_str(), 0); // not packed: unchanged
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::memcmp(plain, "plain", 5), 0);
    FILESYS_free(plain);
    Bytes into(100);
    // The limit counts unpacked bytes: output stops after 100 of the 5000.
    EXPECT_EQ(FILE_loadpackat(p.c_str(), into.data(), 100), 100);
    EXPECT_EQ(bytes_of(into.data(), 100), Bytes(data.begin(), data.begin() + 100));

    // A damaged stream is refused and reported.
    packed.resize(packed.size() / 2);
    ASSERT_TRUE(WriteFile(dir / "cut.bin", packed));
    const std::string cut = dir / "cut.bin";
    // Half a stream is still recognised as packed, so it is refused instead of being returned
    // unchanged like plain.bin.
    EXPECT_EQ(FILE_loadpack(cut.c_str(), 0), nullptr);
    EXPECT_TRUE(reports.contains("FILE_loadpack - unable to unpack file " + cut + "\n"));
    // Refused although only the first 100 bytes are wanted.
    EXPECT_EQ(FILE_loadpackat(cut.c_str(), into.data(), 100), 0);
    EXPECT_TRUE(reports.contains("FILE_loadpackat - unable to unpack file " + cut + "\n"));
}
