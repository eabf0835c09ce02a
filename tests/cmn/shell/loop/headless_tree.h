// A suite that plays headless matches in this process from a copy, made
// once for the suite, of the content tree the build writes, with the user's
// folders in a fresh directory per test and the working folder put back
// afterwards.
#pragma once

#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/loop/headless.h"
#include "content/content.h"

#include "setupgen/setupgen.h"
#include "support/headless_match.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class HeadlessTreeTest : public ::testing::Test {
protected:
    // Writing the tree again costs some twenty seconds a test program under
    // the sanitizers; copying it, a few milliseconds.
    static void SetUpTestSuite() {
        content = new testsupport::TempDir;
        std::error_code error;
        std::filesystem::copy(HOCKEY_TEST_CONTENT, Tree(), std::filesystem::copy_options::recursive,
                              error);
        ASSERT_FALSE(error) << error.message();
        ASSERT_TRUE(std::filesystem::is_regular_file(Tree() / ::content::kManifest));
    }
    static void TearDownTestSuite() {
        delete content;
        content = nullptr;
    }
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", user.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (user / "data").c_str(), 1);
    }
    void TearDown() override {
        SHELL_SetHeadlessObserver(nullptr);
        std::error_code ignored;
        std::filesystem::current_path(home, ignored);
    }
    // The written tree the program plays from.
    static std::filesystem::path Tree() { return *content / "tree"; }
    // Plays `run` from the tree with `observer` watching, then puts the
    // working folder and the observer back.
    HeadlessResult PlayInTree(const HeadlessRun& run, HeadlessObserver* observer) {
        SHELL_SetHeadlessObserver(observer);
        std::filesystem::current_path(Tree());
        const HeadlessResult result = SHELL_PlayHeadless(run);
        std::filesystem::current_path(home);
        SHELL_SetHeadlessObserver(nullptr);
        return result;
    }

    // The generated set-up of one period for `seed`; null when it cannot be made.
    static std::shared_ptr<GameData> OnePeriodSetup(std::uint32_t seed) {
        return testsupport::GeneratedSetup(seed, true);
    }

    static inline testsupport::TempDir* content = nullptr;
    testsupport::TempDir user;
    std::filesystem::path home = std::filesystem::current_path();
};
