#include "cmn/shell/loop/headless.h"
#include "cmn/shell/loop/shellmain.h"

#include "sys/settings_store.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int gAudio = 1;            // the answer of the audio probe: 1, 0 (absent) or -1 (error)
std::uint32_t gFreeKB = 0; // the free space probe
int audioProbe(int, std::uint8_t* available) {
    *available = gAudio > 0 ? 1 : 0;
    return gAudio < 0 ? -5 : 0;
}
std::uint32_t diskProbe(char) {
    return gFreeKB;
}
bool renderFails(bool) {
    return false;
}

class ShellMainDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        user = dir / "settings.ini";
        machine = dir / "machine.ini";
        std::ofstream(machine) << "";
        sys::settings_set_files(user.c_str(), machine.c_str());
        ShellProbes probes = {audioProbe, diskProbe, renderFails};
        SHELL_SetProbes(&probes);
    }
    void TearDown() override {
        SHELL_SetProbes(nullptr);
        sys::settings_set_files(nullptr, nullptr);
    }
    void start() {
        char name[] = "hockey";
        char* argv[] = {name};
        SHELL_Main(1, argv);
    }
    testsupport::TempDir dir;
    std::string user, machine;
};

// Every probe fails in the first case; each later case mends the check before.
TEST_F(ShellMainDeathTest, StartUpChecksRunAudioThenDiskSpaceThen3DCard) {
    gAudio = 0;
    gFreeKB = 5;
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1), "required audio device");
    gAudio = -1; // a driver error counts as no device
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1), "required audio device");
    gAudio = 1;
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1), "not enough space");
    gFreeKB = 102399;
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1), "not enough space");
    gFreeKB = 102400;
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(0), "3D accelerator");
    gFreeKB = 0; // not measurable: passes
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(0), "3D accelerator");
}

// A headless run whose graphics cannot start fails as such, not with the
// interactive message's status 0.
TEST_F(ShellMainDeathTest, AHeadlessRunWithoutGraphicsFails) {
    gAudio = 1;
    gFreeKB = 0;
    HeadlessRun run;
    SHELL_SetHeadlessRun(&run);
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(2), "graphics device cannot be started");
    SHELL_SetHeadlessRun(nullptr);
}

// The program itself, headless: start-up, a scripted match, shutdown.
class HeadlessRunTest : public ::testing::Test {
protected:
    std::string command(const std::string& script, const std::string& output) {
        std::ostringstream c;
        c << "env -u DISPLAY -u WAYLAND_DISPLAY -u HOCKEY_BROWSER XDG_CONFIG_HOME=" << dir.path()
          << " XDG_DATA_HOME=" << dir.path() << " XDG_RUNTIME_DIR=" << dir.path()
          << " XDG_CACHE_HOME=" << dir.path() << " SDL_VIDEODRIVER=dummy HOCKEY_GFX=null"
          << " HOCKEY_AUDIO=null";
        if (!script.empty())
            c << " HOCKEY_FRONTEND='" << script << "'";
        c << " " << HOCKEY_BINARY << " >" << output << " 2>&1";
        return c.str();
    }
    static int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    testsupport::TempDir dir;
};

TEST_F(HeadlessRunTest, PlaysAScriptedMatchLogsTheInitStepsInOrderAndExitsZero) {
    std::string log = dir / "run.log";
    ASSERT_EQ(exitCode(std::system(command("match:30 match:5 quit", log).c_str())), 0) << read(log);
    std::string text = read(log);
    static const char* kOrder[] = {"** CNSMem::Get....",
                                   "** GEOMLIB::GeomLib()->Init..\t",
                                   "** EVInit....................\t",
                                   "** InitZRVAnim",
                                   "** ENGINE_GetGamePrefs",
                                   "** DIR_Init....",
                                   "** CTRL_StartGame",
                                   "** TasmorCameraSystem",
                                   "** _InitLoop_Comms...........\tUsed = "};
    // Two matches: the whole sequence twice, each in its fixed order.
    std::size_t at = 0;
    for (int match = 0; match < 2; ++match) {
        for (const char* step : kOrder) {
            std::size_t found = text.find(step, at);
            ASSERT_NE(found, std::string::npos) << step << " (match " << match << ")\n" << text;
            at = found;
        }
    }
    int lines = 0;
    for (std::size_t p = text.find("** "); p != std::string::npos; p = text.find("** ", p + 1))
        ++lines;
    EXPECT_EQ(lines, 2 * 71);
    // No content lies beside the program: a content file the match start reads
    // goes through the disc prompt, which names it and gives up at once.
    const std::size_t prompt = text.find("SHELL_PromptForDisc - \"");
    ASSERT_NE(prompt, std::string::npos) << text;
    EXPECT_NE(text.find("gamedata/goalcov.bin\" cannot be loaded", prompt), std::string::npos)
        << text;
}

// Without a script the pages are chromium's: a browser that cannot be shown
// (no display, and not asked to run headless) is said once with its cause,
// and no match starts.
TEST_F(HeadlessRunTest, WithoutABrowserToShowThePagesNoMatchStarts) {
    std::string log = dir / "nohost.log";
    EXPECT_EQ(exitCode(std::system(command("", log).c_str())), 1);
    std::string text = read(log);
    const std::string said = "ChromiumBrowserHost - the front end cannot be shown: ";
    const std::size_t at = text.find(said);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(said, at + 1), std::string::npos) << "said once";
    EXPECT_TRUE(text.find("no display", at) != std::string::npos ||
                text.find("is not installed", at) != std::string::npos)
        << text;
    EXPECT_NE(text.find("hockey --headless --setup F --seed S"), std::string::npos) << text;
    EXPECT_EQ(text.find("** CNSMem::Get"), std::string::npos);
}

TEST_F(HeadlessRunTest, ASecondInstanceEndsAtOnceWithZero) {
    std::string second = dir / "second.log";
    // The first instance plays a long match in the background, its output
    // into a pipe: once it logs its last init step it holds the instance lock.
    std::string first = command("match:1000000 quit", "/dev/null");
    first = "exec " + first.substr(0, first.find(" >"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl("/bin/sh", "sh", "-c", first.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    struct Stop {
        pid_t pid;
        int fd;
        ~Stop() {
            kill(pid, SIGTERM);
            close(fd);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    } stop{pid, fds[0]};
    // Reads until the line comes or the first instance ends (end of the pipe).
    std::string text;
    char buffer[4096];
    while (text.find("** _InitLoop_Comms") == std::string::npos) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ASSERT_NE(text.find("** _InitLoop_Comms"), std::string::npos) << text;
    int code = exitCode(std::system(command("match:5 quit", second).c_str()));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read(second).find("** CNSMem::Get"), std::string::npos) << read(second);
}

// A script the parser refuses ends the program with its message and code 1,
// before it holds the single instance (so nothing aborts on the way out).
TEST_F(HeadlessRunTest, ARefusedScriptEndsWithItsMessageAndCodeOne) {
    for (const char* script : {"match:", "match:0", "MATCH:5", "\t", "\xFF", "match:1000001"}) {
        SCOPED_TRACE(script);
        std::string log = dir / "refused.log";
        EXPECT_EQ(exitCode(std::system(command(script, log).c_str())), 1) << read(log);
        std::string text = read(log);
        EXPECT_NE(text.find("HOCKEY_FRONTEND: expected"), std::string::npos) << text;
        EXPECT_EQ(text.find("terminate"), std::string::npos) << text;
        EXPECT_FALSE(std::ifstream(dir / "ZRV\xAE 2004.sock").good()) << "the instance is free";
    }
}

// The program run as a child, its output read through a pipe.
class Child {
public:
    explicit Child(const std::string& script) {
        std::ostringstream c;
        c << "exec env XDG_CONFIG_HOME=" << dir.path() << " XDG_DATA_HOME=" << dir.path()
          << " XDG_RUNTIME_DIR=" << dir.path() << " SDL_VIDEODRIVER=dummy HOCKEY_GFX=null"
          << " HOCKEY_AUDIO=null HOCKEY_FRONTEND='" << script << "' " << HOCKEY_BINARY;
        const std::string line = c.str();
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        fd = fds[0];
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0)
            close(fd);
    }
    // Reads until the output holds text count times or ends; a child silent
    // for a minute counts as hung.
    bool readUntil(const std::string& text, int count = 1) {
        char buffer[4096];
        while (occurrences(text) < count) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0)
                return false;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            output.append(buffer, std::size_t(n));
        }
        return true;
    }
    int occurrences(const std::string& text) const {
        int n = 0;
        for (std::size_t p = output.find(text); p != std::string::npos;
             p = output.find(text, p + 1))
            ++n;
        return n;
    }
    // Reads to the end of the output and waits for the exit; a child that
    // logs giveUpAt twice instead is killed. Its status.
    int wait(const std::string& giveUpAt) {
        if (readUntil(giveUpAt, 2))
            kill(pid, SIGKILL);
        int status = 0;
        if (waitpid(pid, &status, 0) == pid)
            pid = -1;
        return status;
    }
    testsupport::TempDir dir;
    pid_t pid = -1;
    int fd = -1;
    std::string output;
};

// A stop signal during a match of a long script: the match ends, the front
// end does not come back, settings are written, and the program exits 0.
TEST(StopSignalRun, EachStopSignalEndsALongScriptAfterItsCurrentMatch) {
    std::string script;
    for (int i = 0; i < 40; ++i)
        script += "match:1000000 ";
    script += "quit";
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    std::vector<std::unique_ptr<Child>> children;
    for (int sig : kSignals) {
        (void)sig;
        children.push_back(std::make_unique<Child>(script));
        ASSERT_GT(children.back()->pid, 0);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        Child& child = *children[i];
        // Once the match's last init step is logged the match is running.
        ASSERT_TRUE(child.readUntil("** _InitLoop_Comms")) << child.output;
        kill(child.pid, kSignals[i]);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        Child& child = *children[i];
        SCOPED_TRACE(kSignals[i]);
        const int status = child.wait("** CNSMem::Get");
        ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << child.output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << child.output;
        EXPECT_EQ(child.occurrences("** _InitLoop_Comms"), 1) << "only the match under way";
        EXPECT_TRUE(std::ifstream(child.dir / "zrv2004/settings.ini").good());
    }
}

} // namespace
