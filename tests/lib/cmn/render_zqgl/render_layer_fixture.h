// The render layer on the null graphics system: fresh memory with the
// program's pools, a file system rooted in a temp folder (where a test may
// put "gamedata/zqglrm.o"), the layer started; InitMode is the test's.
#pragma once

#include "elfwrite/elfwrite.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/dynamic_loader.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"
#include "sys/gfx_null.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// An object whose one data word per name is relocated against that
// undefined name; the words start at the defined symbol "words".
inline std::vector<std::uint8_t> ConstantsObject(const std::vector<std::string>& names) {
    elfwrite::ObjectWriter writer;
    const std::uint16_t data = writer.AddSection(".data");
    writer.AddSymbol("words", data, 0, std::uint32_t(4 * names.size()));
    for (const std::string& name : names) {
        const std::uint32_t offset = writer.AppendWord(data, 0);
        writer.AddRelocation(data, offset, writer.AddUndefined(name));
    }
    return writer.Write();
}

// Word index of a linked constants object; 0 when it has no "words".
inline std::uint32_t LinkedWord(const DynamicLoader* loader, int index) {
    Addr32 words = 0;
    if (loader == nullptr || !loader->GetAddr("", "words", &words) || words == 0)
        return 0;
    std::uint32_t word = 0;
    std::memcpy(&word, static_cast<std::uint8_t*>(ARENA_toptr(words)) + 4 * index, 4);
    return word;
}

class RenderLayerTest : public ZqglFixture {
protected:
    static constexpr sys::WindowId kShellWindow = 7;

    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        // Loaded files live in the heaps, as the program's file system has them.
        FILESYS_setmemfuncs(
            [](const char* tag, std::uint32_t size, std::uint32_t flags) {
                return HEAP_alloc(tag, std::int32_t(size), flags);
            },
            [](void* block) { HEAP_free(block); });
        ASSERT_TRUE(FILESYS_init(16, 0, 64));
        const std::string root = dir.path() + "/";
        FILELOC_setroots(root.c_str(), root.c_str());
        gfx = new sys::NullGfxSystem;
        CRender::InstallSystem(gfx);
    }
    void TearDown() override {
        CRender::Shutdown();
        FILESYS_shutdown();
        FILESYS_setmemfuncs(nullptr, nullptr);
        ZqglFixture::TearDown();
    }
    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The render methods: an object naming the shader constants.
    void WriteRenderMethods() {
        WriteFile("gamedata/zqglrm.o", ConstantsObject({"ColourScaleFactor", "gShadowColour"}));
    }
    // Init, then the first mode in the shell's window with render methods.
    void Open(float width = 800, float height = 600) {
        WriteRenderMethods();
        ASSERT_TRUE(CRender::Init(false));
        ASSERT_TRUE(CRender::InitMode(width, height, kShellWindow, false, 0));
        gfx->log.clear();
    }
    // Init and the first mode with the given render-methods object.
    void OpenWith(const std::vector<std::uint8_t>& methods) {
        WriteFile("gamedata/zqglrm.o", methods);
        ASSERT_TRUE(CRender::Init(false));
        ASSERT_TRUE(CRender::InitMode(800, 600, kShellWindow, false, 0));
    }
    int CountPrefix(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : gfx->log)
            n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    testsupport::TempDir dir;
    sys::NullGfxSystem* gfx = nullptr; // owned by the graphics library
};
