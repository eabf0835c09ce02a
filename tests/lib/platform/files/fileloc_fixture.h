// A file locator over fresh install, disc and user folders.
#pragma once

#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"

#include "bytewrite/bytewrite.h"
#include "support/temp_dir.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class FileLocFixture : public ::testing::Test {
protected:
    // Files must be in place before Start: the on-disc flags are set there.
    FileLocFixture() { MEM_reset(); } // a fresh heap, whatever earlier tests left

    void Start() {
        FILELOC_setroots(install.path().c_str(), disc.path().c_str());
        FILELOC_setuserroot(user.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
    }
    void TearDown() override { FILELOC_shutdown(); }

    static void put(const testsupport::TempDir& root, const std::string& rel,
                    const std::vector<std::uint8_t>& bytes) {
        const std::string path = root / rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(bytewrite::WriteFile(path, bytes));
    }
    static void put(const testsupport::TempDir& root, const std::string& rel,
                    const std::string& text) {
        put(root, rel, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    static void put(const testsupport::TempDir& root, const std::string& rel,
                    const vivwrite::ArchiveWriter& archive) {
        put(root, rel, archive.build());
    }

    // The bytes of a loaded block, which is then freed.
    // size by reference: it is read after the load that fills it.
    static std::string take(void* data, const std::uint32_t& size) {
        if (!data)
            return "<null>";
        std::string s(static_cast<const char*>(data), size);
        MEM_freebuffer(data);
        return s;
    }

    testsupport::TempDir install, disc, user;
};
