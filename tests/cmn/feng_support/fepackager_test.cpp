/*
 * Checks how the packager finds and unpacks files: from archives it has opened, from the FEng
 * archive as a fallback, and from buffers preloaded in memory. The fixture writes two small
 * archives that share one member name with different contents, so the text that comes back tells
 * which source answered. Tests ask by name, and failed requests must yield null rather than
 * partial data.
 */
#include "../../lib/cmn/render_zqgl/render_layer_fixture.h"
#include "cmn/feng_support/fepackager.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "support/temp_dir.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The buffer starts at the worst-case size and is then cut to the length the packer returns.
std::vector<std::uint8_t> Packed(const std::string& text) {
    std::vector<std::uint8_t> out(PACK_maxpackedsize(text.size()));
    out.resize(PACK_packto(text.data(), std::uint32_t(text.size()), out.data(), true));
    return out;
}

// The program's memory and file system over a temporary root (the render
// layer is not started).
class FEPackagerTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        std::filesystem::create_directories(dir.path() + "/fe");
        vivwrite::ArchiveWriter feng;
        feng.add("menu.fng", Packed("menu from FEng")).add("raw.fng", std::string("not packed"));
        ASSERT_TRUE(feng.write(dir.path() + "/fe/FEng.viv"));
        vivwrite::ArchiveWriter extra;
        extra.add("MENU.FNG", Packed("menu from extra"));
        ASSERT_TRUE(extra.write(dir.path() + "/fe/extra.viv"));
    }
    // Destroyed first because it works on the memory and files the base fixture provides.
    void TearDown() override {
        FEPACKAGER_Destroy();
        RenderLayerTest::TearDown();
    }
    // Copies the bytes and frees the buffer, so the caller must own it and must not use it again.
    // "(null)" keeps a refusal apart from an empty file.
    static std::string Take(void* data, std::uint32_t size) {
        if (!data)
            return "(null)";
        std::string s(static_cast<const char*>(data), size);
        MEM_freebuffer(data);
        return s;
    }
    std::string Load(const char* name) {
        std::uint32_t size = 0;
        void* data = FEPACKAGER_Get()->LoadPackage(name, &size);
        return Take(data, size);
    }
};

TEST_F(FEPackagerTest, OpenArchivesComeFirstThenTheFEngArchive) {
    CFEPackager* p = FEPACKAGER_Get();
    EXPECT_STREQ(p->ArchiveName(0), "fe/FEng.viv");
    EXPECT_EQ(Load("menu.fng"), "menu from FEng");
    p->SetArchiveName(1, "fe/extra.viv");
    ASSERT_TRUE(p->OpenArchive(1));
    EXPECT_EQ(Load("menu.fng"), "menu from extra"); // names match ignoring case
    p->CloseArchives();
    EXPECT_EQ(Load("menu.fng"), "menu from FEng");
    EXPECT_EQ(Load("missing.fng"), "(null)"); // headless: no disc prompt
    EXPECT_EQ(Load("raw.fng"), "(null)");     // members must unpack
    EXPECT_EQ(Load(""), "(null)");
}

TEST_F(FEPackagerTest, PreloadedFilesServeTheNextRequest) {
    CFEPackager* p = FEPACKAGER_Get();
    const std::vector<std::uint8_t> packed = Packed("kept");
    p->AddPreloaded("kept.fng", packed.data(), std::uint32_t(packed.size()));
    EXPECT_EQ(Load("kept.fng"), "(null)"); // moved to the in-use list, not served now
    EXPECT_EQ(p->InUseCount(), 1u);
    EXPECT_EQ(Load("KEPT.fng"), "kept");
    // Serving does not use up the in-use entry: each request unpacks into a new buffer, which Take
    // then frees, until Clear empties the list.
    EXPECT_EQ(Load("kept.fng"), "kept");
    p->Clear();
    EXPECT_EQ(p->InUseCount(), 0u);
}

TEST_F(FEPackagerTest, UnsoundArchivesAndMembersYieldNothing) {
    // A directory that claims a member past the end of the file.
    vivwrite::ArchiveWriter::Layout layout;
    vivwrite::ArchiveWriter bad;
    bad.add("menu.fng", Packed("x"));
    std::vector<std::uint8_t> image = bad.build(&layout);
    // Losing one byte leaves the directory's sizes as they were, so the last member now ends past
    // the file and the whole archive is refused.
    image.resize(image.size() - 1);
    const std::string path = dir.path() + "/fe/bad.viv";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    CFEPackager* p = FEPACKAGER_Get();
    p->SetArchiveName(2, "fe/bad.viv");
    EXPECT_FALSE(p->OpenArchive(2));
    EXPECT_FALSE(p->ArchiveOpen(2));
    p->SetArchiveName(2, "fe/none.viv");
    EXPECT_FALSE(p->OpenArchive(2));
    EXPECT_FALSE(p->OpenArchive(3));
    EXPECT_EQ(p->LoadFromArchive(2, "menu.fng"), nullptr);
    // A corrupt packed stream is refused whole.
    std::vector<std::uint8_t> broken = Packed("some text that packs");
    broken.resize(broken.size() / 2);
    p->AddPreloaded("broken.fng", broken.data(), std::uint32_t(broken.size()));
    // The first request only moves the preload to the in-use list, so its result proves nothing;
    // the second one tries to unpack the cut stream.
    Load("broken.fng");
    EXPECT_EQ(Load("broken.fng"), "(null)");
}

} // namespace
