/*
 * Checks which text reaches the console, the debugger and the log file, and how error reports and
 * fatal errors end the process. The fixture feeds channel and device lists through environment
 * variables, reruns PRINT_init, and compares captured stdout for the console and stderr for the
 * debugger. Report tests swap in a recording routine that leaves its text in a shared string.
 * Whatever ends the process runs in a child, so the test process keeps its own state.
 */
#include "lib/platform/core/print.h"

#include "sys/diagnostic.h"

#include "lib/platform/core/exitfunc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Each test starts from PRINT_init with the two lists it sets, and leaves the
// defaults behind.
class Print : public ::testing::Test {
protected:
    void SetUp() override { init(nullptr, nullptr); }
    void TearDown() override {
        PRINTFILE_close();
        init(nullptr, nullptr);
    }
    // The variables must be in place before PRINT_init for the lists to take effect. A null list
    // removes its variable, so a value from the surrounding shell cannot alter the result.
    static void init(const char* channels, const char* devices) {
        channels ? setenv("PRINT_CHANNEL", channels, 1) : unsetenv("PRINT_CHANNEL");
        devices ? setenv("PRINT_DEVICE", devices, 1) : unsetenv("PRINT_DEVICE");
        PRINT_init();
    }
    // What PRINT writes to the console for each of the given channels.
    static std::string console_of(std::initializer_list<int> channels) {
        // Each channel prints its own number, so the captured text shows which channels passed and
        // in what order.
        CaptureStdout();
        for (int c : channels)
            PRINT(c, "<%d>", c);
        return GetCapturedStdout();
    }
};

std::string g_reported;
void record_report(const char* format, ...) {
    // Larger than the 511 characters a report may carry, so a cut seen by the tests comes from
    // REPORT_error and not from this buffer.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_reported = text;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id keeps test processes running at the same time from sharing a file.
std::string temp_path(const char* leaf) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + leaf + std::to_string(getpid());
}

// Writes to stderr because the death tests match their pattern against the child's stderr.
void say_cleanup() {
    fputs("exit function ran\n", stderr);
}

} // namespace

TEST_F(Print, OnlyAlertOnTheConsoleByDefault) {
    EXPECT_EQ(console_of({PRINT_ALERT, PRINT_GENERAL, PRINT_MATH, 40}), "<2>");
}

TEST_F(Print, SystemDiagnosticsGoToTheAlertChannel) {
    CaptureStdout();
    sys::diagnostic("settings - cannot read %s", "settings.ini");
    EXPECT_EQ(GetCapturedStdout(), "settings - cannot read settings.ini\n");
}

TEST_F(Print, ChannelListSwitchesByLongestPrefix) {
    init("gen,-alert", nullptr);
    // The prefix "gen" switches on channel 3, and "-alert" silences channel 2, which is on by
    // default.
    EXPECT_EQ(console_of({PRINT_ALERT, PRINT_GENERAL}), "<3>");
    // "fi" is nearer "file" than "font"; "!" also switches off; blanks split.
    init("FI  3D,!alert", nullptr);
    EXPECT_EQ(console_of({PRINT_ALERT, PRINT_FILE, PRINT_FONT, PRINT_3D}), "<7><10>");
    // Words matching nothing, and a lone "-", change nothing.
    init("xyz,-,", nullptr);
    EXPECT_EQ(console_of({PRINT_ALERT, PRINT_GENERAL}), "<2>");
}

TEST_F(Print, GroupChannelsAndTheListStillRule) {
    // The group covers channels 0 to 13; 14 and 63 are tried as well and stay silent.
    PRINT_setchannel(PRINT_REAL, true);
    EXPECT_EQ(console_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 63}),
              "<0><1><2><3><4><5><6><7><8><9><10><11><12><13>");
    PRINT_setchannel(PRINT_ALL, false);
    EXPECT_EQ(console_of({PRINT_ALERT, PRINT_GENERAL}), "");

    // The environment list is applied again after every switch.
    init("-mem", nullptr);
    PRINT_setchannel(PRINT_ALL, true);
    EXPECT_EQ(console_of({PRINT_MEMORY, PRINT_MATH, 63}), "<13><63>");
    // Even naming the channel directly does not override "-mem" from the environment.
    PRINT_setchannel(PRINT_MEMORY, true);
    EXPECT_EQ(console_of({PRINT_MEMORY}), "");
}

TEST_F(Print, DeviceListRoutesToTheDebugger) {
    init(nullptr, "deb,-con");
    CaptureStdout();
    CaptureStderr();
    PRINT(PRINT_ALERT, "to the debugger %s\n", "only");
    EXPECT_EQ(GetCapturedStderr(), "to the debugger only\n");
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(Print, NoDeviceMeansNoOutputAndNoError) {
    PRINT_setdevice(PRINTDEV_CONSOLE, false);
    // With the recorder installed, an error raised by printing to no device would show up in
    // g_reported.
    ReportFn previous = REPORT_setroutine(record_report);
    g_reported.clear();
    CaptureStdout();
    CaptureStderr();
    PRINT(PRINT_ALERT, "lost");
    PRINTFILE_print(PRINT_ALERT, "no file is open");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(g_reported, "");
    REPORT_setroutine(previous);
}

TEST_F(Print, LongTextIsCutToTheBuffer) {
    std::string big(10000, 'x');
    std::string out = [&] {
        CaptureStdout();
        PRINT(PRINT_ALERT, "%s", big.c_str());
        return GetCapturedStdout();
    }();
    // Of 10000 characters 8191 remain, which with the terminator makes 8192 bytes.
    EXPECT_EQ(out, std::string(8191, 'x'));
}

TEST_F(Print, FileLogWritesUntilClosed) {
    std::string path = temp_path("printlog");
    ASSERT_TRUE(PRINTFILE_open(path.c_str()));
    // The console is switched off while the file stays on, so the log does not depend on the
    // console device.
    PRINT_setdevice(PRINTDEV_CONSOLE, false);
    PRINT(PRINT_ALERT, "line %d\n", 1);
    PRINT(PRINT_GENERAL, "not on\n");
    PRINTFILE_close();
    PRINT(PRINT_ALERT, "after close\n");
    EXPECT_EQ(read_file(path), "line 1\n");

    // Reopening truncates.
    ASSERT_TRUE(PRINTFILE_open(path.c_str()));
    PRINT(PRINT_ALERT, "second\n");
    EXITFUNC_runall(); // the exit function closes it
    PRINT(PRINT_ALERT, "gone\n");
    EXPECT_EQ(read_file(path), "second\n");
    unlink(path.c_str());
}

TEST_F(Print, FileLogThatCannotOpenSaysSo) {
    CaptureStderr();
    EXPECT_FALSE(PRINTFILE_open("/nonexistent-dir/log.txt"));
    EXPECT_EQ(GetCapturedStderr(), "Failed to open /nonexistent-dir/log.txt for writing.\n");
}

TEST(Report, PassesTheFormattedTextToTheRoutine) {
    ReportFn previous = REPORT_setroutine(record_report);
    REPORT_error("TIMER_init - %s %d.\n", "NOT FOUND", 5);
    EXPECT_EQ(g_reported, "TIMER_init - NOT FOUND 5.\n");
    REPORT_error(nullptr);
    EXPECT_EQ(g_reported, "");
    // The 600 characters are cut to 511, or 512 bytes with the terminator.
    REPORT_error("%s", std::string(600, 'y').c_str());
    EXPECT_EQ(g_reported, std::string(511, 'y'));
    // REPORT_setroutine returns the routine it replaces, which is what lets a test put the earlier
    // one back.
    EXPECT_EQ(REPORT_setroutine(previous), record_report);
}

TEST(ReportDeathTest, InitialRoutinePrintsRunsExitFunctionsAndFails) {
    // The pattern also fixes the order: the message must appear before the exit function's text,
    // and the exit code must be 1.
    EXPECT_EXIT(
        {
            dup2(2, 1); // the console device writes to stdout
            unsetenv("PRINT_CHANNEL");
            unsetenv("PRINT_DEVICE");
            PRINT_init();
            REPORT_setroutine(nullptr);
            EXITFUNC_add(say_cleanup);
            REPORT_error("FILE_open - %s\n", "no disc");
        },
        testing::ExitedWithCode(1), "ERROR: FILE_open - no disc\n.*exit function ran");
}

TEST(DebugFatalDeathTest, EndsWithTheMessageAfterTheExitFunctions) {
    EXPECT_EXIT(
        {
            EXITFUNC_add(say_cleanup);
            DEBUG_fatal("HEAP_free - bad block %d", 7);
        },
        testing::ExitedWithCode(1), "DEBUG_fatal - HEAP_free - bad block 7\n.*exit function ran");
}

TEST(DebugFatal, StopsInAnAttachedDebuggerAndReturns) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child stops itself so that the parent can attach before DEBUG_fatal looks for a
        // debugger.
        raise(SIGSTOP);
        DEBUG_fatal("inconsistent");
        // _exit skips the exit handlers and stream flushing inherited from the test process. Code
        // 42 is reached only if DEBUG_fatal returns.
        _exit(42); // resumed: DEBUG_fatal returned
    }
    int status = 0;
    // WUNTRACED makes the wait return when the child stops, not just when it ends.
    waitpid(pid, &status, WUNTRACED);
    if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) {
        // The child is still stopped here, so it is killed and reaped before skipping; otherwise
        // it would linger.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        GTEST_SKIP() << "ptrace is not permitted here";
    }
    kill(pid, SIGCONT);
    bool trapped = false;
    // Each stop is noted and continued until the child exits or is killed. SIGTRAP and SIGCONT are
    // swallowed, and other signals are delivered so that they keep their effect.
    for (;;) {
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        int sig = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
        trapped = trapped || sig == SIGTRAP;
        // Like a debugger that continues: the trap is not passed on.
        ptrace(PTRACE_CONT, pid, nullptr, sig == SIGTRAP || sig == SIGCONT ? 0 : sig);
    }
    EXPECT_TRUE(trapped);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
}
