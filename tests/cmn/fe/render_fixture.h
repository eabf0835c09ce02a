// A loading screen on the null graphics system: fresh heap, file system
// rooted in a temp folder (where a test may put "fe/loadbar.fsh"), the
// render layer opened at a given size and a main window.
#pragma once

#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/input/window.h"
#include "shapewrite/shape_writer.h"
#include "support/fresh_heap.h"
#include "support/temp_dir.h"
#include "sys/gfx_null.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class RenderFixture : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        ASSERT_TRUE(FILESYS_init(16, 0, 64));
        const std::string root = dir.path() + "/";
        FILELOC_setroots(root.c_str(), root.c_str());
        WINDOW_reset();
    }
    void TearDown() override {
        CRender::Shutdown();
        WINDOW_reset();
        FILESYS_shutdown();
        FreshHeap::TearDown();
    }
    // Opens the render layer on a null system and applies the mode in the
    // shell's window 1 (the device is made; no render methods are linked).
    // Without a main window the window is gone again afterwards.
    void OpenRender(float width, float height, bool window) {
        gfx = new sys::NullGfxSystem;
        CRender::InstallSystem(gfx);
        ASSERT_TRUE(CRender::Init(false));
        setmainwindow(1, 1, 0);
        CRender::InitMode(width, height, 1, false, 0);
        if (!window)
            setmainwindow(0, 0, 0);
        gfx->log.clear();
    }
    // "fe/loadbar.fsh" with images "bar0".."bar3" of 8 x 8 pixels.
    void WriteLoadBarFile(int images = 4) {
        shapewrite::ShapeArchiveWriter writer;
        for (int i = 0; i < images; ++i) {
            shapewrite::ShapeImage image;
            image.width = image.height = 8;
            image.pixels.assign(8 * 8 * 4, std::uint8_t(0x40 + i));
            writer.add("bar" + std::to_string(i), image);
        }
        const std::vector<std::uint8_t> bytes = writer.build();
        std::filesystem::create_directories(dir / "fe");
        std::ofstream(dir / "fe/loadbar.fsh", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The log lines that start with one of the prefixes, in order.
    std::vector<std::string> Calls(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> out;
        for (const std::string& line : gfx->log)
            for (const std::string& prefix : prefixes)
                if (line.compare(0, prefix.size(), prefix) == 0) {
                    out.push_back(line);
                    break;
                }
        return out;
    }

    testsupport::TempDir dir;
    sys::NullGfxSystem* gfx = nullptr; // owned by the render layer
};
