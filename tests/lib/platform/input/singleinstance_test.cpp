#include "lib/platform/input/singleinstance.h"

#include "lib/platform/core/exitfunc.h"
#include "support/event_count.h"
#include "sys/instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

testsupport::EventCount g_raised;
void raise_window() {
    g_raised.Add();
}

bool raised_reaches(int n) {
    return g_raised.WaitFor(n);
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // A death test's child is started afresh and must find the parent's folder.
        if (const char* inherited = std::getenv("SINGLETEST_DIR")) {
            dir_ = inherited;
        } else {
            std::string pattern = "/tmp/singletest-XXXXXX";
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            dir_ = pattern;
            setenv("SINGLETEST_DIR", dir_.c_str(), 1);
        }
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        g_raised.Reset();
        SINGLEINSTANCE_setraisehook(raise_window);
    }
    void TearDown() override {
        EXITFUNC_runall(); // releases the lock
        SINGLEINSTANCE_setraisehook(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("SINGLETEST_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

} // namespace

TEST_F(SingleInstance, SecondCheckRaisesTheFirstAndReturnsFalse) {
    EXPECT_TRUE(SINGLEINSTANCE_check("ZRV\xAE 2004", false));
    EXPECT_STREQ(SINGLEINSTANCE_name(), "ZRV\xAE 2004");
    EXPECT_FALSE(SINGLEINSTANCE_check("ZRV\xAE 2004", false));
    EXPECT_TRUE(raised_reaches(1));
    EXPECT_STREQ(SINGLEINSTANCE_name(), "ZRV\xAE 2004");
}

TEST_F(SingleInstance, SecondStartThatExitsEndsWithCodeZero) {
    // The second start is a new process (not a fork of this one, whose listener
    // thread may hold a lock at the moment of the fork); in it the first check
    // already finds this instance running and exits with 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(SINGLEINSTANCE_check("game", true));
    EXPECT_EXIT(SINGLEINSTANCE_check("game", true), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(raised_reaches(1)) << "the first was asked to come forward";
    // The child's exit functions left the first instance's socket in place.
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/game.sock"));
    EXPECT_FALSE(SINGLEINSTANCE_check("game", false));
    EXPECT_TRUE(raised_reaches(2));
}

TEST_F(SingleInstance, AnUncheckableNameStillLetsTheProgramRun) {
    EXPECT_TRUE(SINGLEINSTANCE_check("a/b", true));
    EXPECT_TRUE(SINGLEINSTANCE_check("a/b", true));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/a"));
}
