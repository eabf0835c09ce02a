/*
 * Checks that one running program can hold a name against others: the first claim takes a lock
 * file and listens on a socket in the runtime folder, and later requests reach that listener. The
 * fixture points XDG_RUNTIME_DIR at a fresh temporary folder, so tests don't meet each other's
 * files. Requests are counted through a callback on the listener's thread, so tests wait for the
 * shared counter to reach a number.
 */
#include "sys/instance.h"

#include "support/event_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// At file scope because the callback is a plain function and can carry no state of its own.
testsupport::EventCount g_requests;
void count_request() {
    g_requests.Add();
}

// Waits, bounded, for the listener thread to see n requests.
bool requests_reach(int n) {
    return g_requests.WaitFor(n);
}

// Runs each test in a private runtime folder.
class Instance : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds
        // the real folder name.
        std::string pattern = "/tmp/instancetest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        g_requests.Reset();
    }
    void TearDown() override {
        // Released first, while the folder and the variable that names it still exist.
        sys::instance_release();
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

} // namespace

TEST(InstanceName, RefusesNamesThatWouldLeaveTheFolder) {
    EXPECT_TRUE(sys::instance_name_valid("ZRV 2004"));
    EXPECT_TRUE(sys::instance_name_valid("ZRV\xAE 2004"));
    // 64 bytes is the longest name accepted; 65 is refused below.
    EXPECT_TRUE(sys::instance_name_valid(std::string(64, 'n').c_str()));
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "tab\there", "del\x7f"})
        EXPECT_FALSE(sys::instance_name_valid(bad)) << bad;
    EXPECT_FALSE(sys::instance_name_valid(std::string(65, 'n').c_str()));
    EXPECT_FALSE(sys::instance_name_valid(nullptr));
}

TEST_F(Instance, FirstHoldsTheLockAndHearsLaterInstances) {
    EXPECT_FALSE(sys::instance_request("game")) << "nobody is running yet";
    ASSERT_EQ(sys::instance_claim("game", count_request), sys::InstanceClaim::First);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/game.lock"));
    // The lock holds even against a second claim from the same process.
    EXPECT_EQ(sys::instance_claim("game", count_request), sys::InstanceClaim::Running);
    EXPECT_TRUE(sys::instance_request("game"));
    EXPECT_TRUE(sys::instance_request("game"));
    EXPECT_TRUE(requests_reach(2));

    sys::instance_release();
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/game.sock"));
    EXPECT_FALSE(sys::instance_request("game"));
    EXPECT_EQ(sys::instance_claim("game", count_request), sys::InstanceClaim::First)
        << "the lock is free again";
}

TEST_F(Instance, AStaleSocketDoesNotBlockTheFirst) {
    {
        // A plain file at the socket's path plays the leftover; binding a socket to an existing
        // path fails, so the claim has to clear it.
        std::FILE* f = std::fopen((dir_ + "/game.sock").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ASSERT_EQ(sys::instance_claim("game", count_request), sys::InstanceClaim::First);
    EXPECT_TRUE(sys::instance_request("game"));
    EXPECT_TRUE(requests_reach(1));
}

TEST_F(Instance, BadNamesAndLongPathsFail) {
    EXPECT_EQ(sys::instance_claim("../game", count_request), sys::InstanceClaim::Failed);
    // The folder name has 24 characters, so the socket path comes to 24 + 1 + 100 + 10 = 135, more
    // than the 108 bytes a Linux socket address holds.
    std::string deep = dir_ + "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    EXPECT_EQ(sys::instance_claim("game", count_request), sys::InstanceClaim::Failed)
        << "the socket path would not fit";
}

TEST_F(Instance, TempFolderFallbackMustBePrivate) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", dir_.c_str(), 1);
    std::string own = dir_ + "/hockey-" + std::to_string(getuid());
    EXPECT_EQ(sys::runtime_dir(), own);
    struct stat st {};
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(own.c_str(), 0777);
    EXPECT_EQ(sys::runtime_dir(), "") << "a folder others may write is refused";
    rmdir(own.c_str());
    // The link leads to a private folder of the same user, so only its being a link can cause the
    // refusal.
    ASSERT_EQ(symlink(dir_.c_str(), own.c_str()), 0);
    EXPECT_EQ(sys::runtime_dir(), "") << "a link is refused";
    unsetenv("TMPDIR");
}

using InstanceDeathTest = Instance;

// exit() with the listener still running ends with the code given, not in an
// abort from a joinable thread.
TEST_F(InstanceDeathTest, ExitWithoutAReleaseEndsWithItsOwnCode) {
    // The threadsafe style starts the test program afresh for the child instead of only forking
    // it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (sys::instance_claim("game", count_request) == sys::InstanceClaim::First)
                std::exit(3);
            std::exit(4);
        },
        ::testing::ExitedWithCode(3), "");
}
