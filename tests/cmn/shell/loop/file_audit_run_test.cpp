// Which files a match opens, shown in a window or not, and what it plays. A
// match drawn on Mesa in an SDL window, three frames a tick on the fixed frame
// clock with audio through SDL's dummy driver, opens only files of the content
// tree's manifest, finds every one and leaves none loaded and unused; an
// undrawn headless match of the same set-up opens a subset of them (today the
// same files: drawing and SDL audio load nothing of their own). The two write
// one hash stream, and the window's screenshot is a PNG file of its size: the
// windowed start costs the most here, so one run serves both.
#include "cmn/shell/loop/headless.h"
#include "content/content.h"
#include "content/json.h"
#include "lib/platform/fileaudit/fileaudit.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names of the process's threads but the main one, read while the match
// plays.
class ThreadNames final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t tick) override {
        if (tick != 2)
            return;
        const std::string self = ReadAll("/proc/self/comm");
        main = self.substr(0, self.find('\n'));
        std::error_code ignored;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored)) {
            if (it->path().filename() == std::to_string(getpid()))
                continue;
            const std::string comm = ReadAll(it->path() / "comm");
            names.push_back(comm.substr(0, comm.find('\n')));
        }
    }
    std::string main;
    std::vector<std::string> names;
};

std::set<std::string> Lines(const std::string& path) {
    std::set<std::string> out;
    std::istringstream in(ReadAll(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.insert(line);
    return out;
}

class FileAuditRuns : public HeadlessTreeTest {
protected:
    void SetUp() override {
        HeadlessTreeTest::SetUp();
        // The children fork from this process as it stands (no thread runs
        // yet): they play in the suite's tree and write where the test reads.
        GTEST_FLAG_SET(death_test_style, "fast");
        setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
        const std::string manifest = ReadAll(Tree() / content::kManifest);
        content::Json json;
        std::string error;
        ASSERT_TRUE(content::ParseJson(manifest, &json, &error)) << error;
        for (const content::Json& f : json.Find("files")->items)
            listed.insert(f.Find("path")->text);
        ASSERT_FALSE(listed.empty());
    }

    // In the child: plays the run with every file the locator opens listed,
    // writes the tree paths opened to `list` (one a line), and exits 0 only
    // when each was found and is in the manifest and the program never said
    // that a loaded file went unused.
    void AuditedRun(bool windowed, const std::string& list) {
        if (windowed) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("HOCKEY_AUDIO", "sdl", 1);
        } else {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("HOCKEY_AUDIO", "null", 1);
        }
        // The file channel's notices, the unused-file warning among them, go
        // to the console, here a log file.
        setenv("PRINT_CHANNEL", "file", 1);
        const std::string log = list + ".log";
        const int fd = open(log.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(2);
        const auto setup = testsupport::GeneratedSetup(7, true);
        if (!setup)
            _exit(2);
        std::filesystem::current_path(Tree());
        HeadlessRun run = testsupport::UnpacedRun(setup, 4, kTicks);
        run.window = windowed;
        run.draw = windowed;
        run.width = 320;
        run.height = 240;
        run.framesPerTick = windowed ? 3 : 1;
        run.fixedFrameClock = windowed;
        run.hashPath = list + ".bin";
        if (windowed)
            run.screenshots = {{kTicks / 2, list + ".png"}};
        int problems = 0;
        std::set<std::string> opened;
        ThreadNames threads;
        {
            CFileAudit audit;
            SHELL_SetHeadlessObserver(&threads);
            const HeadlessResult& result = SHELL_PlayHeadless(run);
            SHELL_SetHeadlessObserver(nullptr);
            if (result.ticks != kTicks || result.streamFault || result.screenshotFault) {
                std::fprintf(stderr, "audit: %u ticks played%s%s\n", result.ticks,
                             result.streamFault ? ", the stream not written" : "",
                             result.screenshotFault ? ", the screenshot not written" : "");
                ++problems;
            }
            const std::string root = Tree().string() + "/";
            for (const CFileAudit::Entry& e : audit.Entries()) {
                std::string path = e.path.substr(0, e.path.find('|'));
                std::replace(path.begin(), path.end(), '\\', '/');
                if (path.compare(0, user.path().size(), user.path()) == 0)
                    continue; // the user's own files
                if (path.compare(0, root.size(), root) == 0)
                    path = path.substr(root.size());
                if (path.empty()) // a member of an open archive, listed with it
                    continue;
                opened.insert(path);
                const bool inTree = listed.count(path) != 0;
                if (!e.found || !inTree) {
                    std::fprintf(stderr, "audit: %s%s%s\n", e.path.c_str(),
                                 e.found ? "" : " missing", inTree ? "" : " not in the manifest");
                    ++problems;
                }
            }
        }
        // Our threads name themselves, so that a profile or the frame-rate
        // benchmark can tell them apart: undrawn, every thread is ours and
        // none keeps the name it inherits (the GL driver's own need not).
        bool soundService = false;
        for (const std::string& name : threads.names) {
            soundService |= name == "hockey-sound";
            if (!windowed && name == threads.main) {
                std::fprintf(stderr, "audit: a thread left unnamed\n");
                ++problems;
            }
        }
        if (windowed && !soundService) {
            std::fprintf(stderr, "audit: no thread named hockey-sound\n");
            ++problems;
        }
        std::fflush(stdout);
        if (ReadAll(log).find("WAS LOADED AND NEVER USED") != std::string::npos) {
            std::fprintf(stderr, "audit: a loaded file went unused\n");
            ++problems;
        }
        std::ofstream out(list);
        for (const std::string& p : opened)
            out << p << "\n";
        out.close();
        std::fprintf(stderr, "audit: %zu files, %d problems\n", opened.size(), problems);
        std::fflush(stderr);
        _exit(problems == 0 && !opened.empty() ? 0 : 1);
    }

    static constexpr std::uint32_t kTicks = 12;
    std::set<std::string> listed;
};

TEST_F(FileAuditRuns, AWindowedMatchPlaysTheUndrawnStreamAndOpensOnlyManifestFiles) {
    const std::string drawn = user / "windowed.txt", undrawn = user / "headless.txt";
    // The GL driver's own allocations live to the process's end.
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    EXPECT_EXIT(AuditedRun(true, drawn), ::testing::ExitedWithCode(0),
                "audit: [1-9][0-9]* files, 0 problems");
    unsetenv("LSAN_OPTIONS");
    EXPECT_EXIT(AuditedRun(false, undrawn), ::testing::ExitedWithCode(0),
                "audit: [1-9][0-9]* files, 0 problems");
    const std::set<std::string> windowed = Lines(drawn), headless = Lines(undrawn);
    ASSERT_FALSE(windowed.empty());
    ASSERT_FALSE(headless.empty());
    std::string onlyWindowed, onlyHeadless;
    for (const std::string& p : windowed)
        if (!headless.count(p))
            onlyWindowed += " " + p;
    for (const std::string& p : headless)
        if (!windowed.count(p))
            onlyHeadless += " " + p;
    std::printf("windowed %zu files, headless %zu; only windowed:%s\n", windowed.size(),
                headless.size(), onlyWindowed.empty() ? " none" : onlyWindowed.c_str());
    EXPECT_TRUE(onlyHeadless.empty()) << "opened only headless:" << onlyHeadless;

    const std::string undrawnStream = ReadAll(undrawn + ".bin");
    ASSERT_EQ(undrawnStream.size(), kTicks * HEADLESS_RECORDSIZE);
    EXPECT_TRUE(ReadAll(drawn + ".bin") == undrawnStream);
    const std::string png = ReadAll(drawn + ".png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Width and height, big-endian: 320 x 240.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x40\0\0\0\xf0", 8));
}

} // namespace
