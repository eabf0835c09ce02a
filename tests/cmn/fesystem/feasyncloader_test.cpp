// The preview's background loads over a real archive through the file
// system's asynchronous loader: a member as it is and packed, a member that
// is missing, a packed stream that is damaged, and a slot started again.
#include "cmn/fesystem/feasyncloader.h"

#include "bytewrite/bytewrite.h"
#include "lib/platform/files/asyncload.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/memory/mem.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Gives each test three stored forms of the same 3000 bytes (raw, packed, and packed but cut
// short) as members of one archive that is already open, so a difference in result comes from the
// form and not the content.
class PreviewLoads : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        // Every seventh byte carries the low eight bits of its index and the rest are 'a': enough
        // repetition to pack well, enough variety that a wrongly placed byte shows up in the
        // memcmp.
        for (int i = 0; i < 3000; ++i)
            plain.push_back(std::uint8_t(i % 7 == 0 ? i : 'a'));
        // Sized for the worst case first, then cut to the byte count that PACK_packto returns.
        std::vector<std::uint8_t> packed(PACK_maxpackedsize(plain.size()));
        packed.resize(PACK_packto(plain.data(), std::uint32_t(plain.size()), packed.data(), true));
        ASSERT_GT(packed.size(), 5u);
        // Keeping the first half leaves the head of the stream intact and loses its end, so
        // loading works and only unpacking can fail.
        std::vector<std::uint8_t> damaged = packed;
        damaged.resize(damaged.size() / 2);
        vivwrite::ArchiveWriter jerseys;
        jerseys.add("plain.bin", plain).add("packed.bin", packed).add("damaged.bin", damaged);
        const std::string path = install / "gamedata/jerseys.viv";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(bytewrite::WriteFile(path, jerseys.build()));
        FILELOC_setroots(install.path().c_str(), disc.path().c_str());
        FILELOC_setuserroot(user.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        files.CreateSlots();
        std::snprintf(files.roots[0], sizeof files.roots[0], "%s/", install.path().c_str());
        // The preview opens its archives before it loads their members.
        ASSERT_TRUE(FILELOC_openbigfile("gamedata/jerseys.viv", 0, 100, &archive));
    }
    void TearDown() override {
        // The archive and the slots go while the file layer is still up; FILELOC_shutdown comes
        // after both.
        FILELOC_closeviv(archive, 0);
        files.DestroySlots();
        FILELOC_shutdown();
        ZqglFixture::TearDown();
    }
    std::vector<std::uint8_t> plain;
    testsupport::TempDir install, disc, user;
    CAsyncFileLoader files;
    std::int32_t archive = 0;
};

TEST_F(PreviewLoads, MembersArriveInTheirSlotsAndUnpack) {
    FEPlayerAsyncLoader loads(&files, 11);
    EXPECT_EQ(loads.Count(), 11);
    ASSERT_TRUE(loads.Start(1, "gamedata/jerseys.viv|plain.bin"));
    ASSERT_TRUE(loads.Start(2, "gamedata/jerseys.viv|packed.bin"));
    ASSERT_TRUE(loads.Start(3, "gamedata/jerseys.viv|damaged.bin"));
    // Start accepts a member that does not exist; the failure shows only later, as a slot that is
    // not ready.
    ASSERT_TRUE(loads.Start(4, "gamedata/jerseys.viv|none.bin"));
    EXPECT_FALSE(loads.Start(11, "gamedata/jerseys.viv|plain.bin")) << "no slot 11";
    for (int slot = 1; slot <= 4; ++slot)
        loads.Wait(slot);

    for (int slot : {1, 2}) {
        ASSERT_TRUE(loads.IsReady(slot)) << slot;
        std::uint32_t size = 0;
        void* block = loads.Unpack(slot, &size);
        ASSERT_NE(block, nullptr) << slot;
        ASSERT_EQ(size, plain.size()) << slot;
        EXPECT_EQ(std::memcmp(block, plain.data(), size), 0) << slot;
        // The block from Unpack belongs to the caller.
        MEM_freebuffer(block);
    }
    // Starts at 1 so that the 0 expected below proves a failed Unpack writes the size.
    std::uint32_t size = 1;
    EXPECT_TRUE(loads.IsReady(3));
    EXPECT_EQ(loads.Unpack(3, &size), nullptr) << "a damaged stream";
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(loads.IsReady(4)) << "a missing member never gets ready";
    EXPECT_EQ(loads.GetData(4, &size), nullptr);

    // Started again, a slot lets its old load go first; released, it is empty.
    ASSERT_TRUE(loads.Start(1, "gamedata/jerseys.viv|packed.bin"));
    loads.Wait(1);
    ASSERT_TRUE(loads.IsReady(1));
    EXPECT_NE(loads.GetData(1, &size), nullptr);
    // A size below 3000 also proves the slot no longer holds plain.bin from its first load.
    EXPECT_LT(size, plain.size()) << "the packed member's bytes";
    loads.Release(1);
    EXPECT_FALSE(loads.IsReady(1));
    EXPECT_EQ(loads.Unpack(1, &size), nullptr);
}

} // namespace
