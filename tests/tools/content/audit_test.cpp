// The program's start-up and a short match run on the tree hockey-content
// writes, with every file the locator opens listed: each one exists and is
// one the manifest lists.
#include "cmn/shell/loop/shellmain.h"
#include "content/content.h"
#include "content/json.h"
#include "lib/platform/fileaudit/fileaudit.h"
#include "support/built_tree.h"
#include "support/temp_dir.h"
#include "sys/browser_host.h"
#include "sys/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

class FileAuditRun : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        std::string error;
        ASSERT_TRUE(testsupport::CopyBuiltTree(install.path(), &error)) << error;
        const auto& bytes = testsupport::BuiltTree().at(content::kManifest);
        content::Json manifest;
        ASSERT_TRUE(content::ParseJson(std::string(bytes.begin(), bytes.end()), &manifest, &error));
        for (const content::Json& f : manifest.Find("files")->items)
            listed.insert(f.Find("path")->text);
    }

    // In the child: plays the program and reports every opened file that is
    // missing or not listed; exits 0 only when there is none.
    void RunAndAudit() {
        ASSERT_EQ(chdir(install.path().c_str()), 0);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            setenv(name, user.path().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("HOCKEY_GFX", "null", 1);
        setenv("HOCKEY_AUDIO", "null", 1);
        std::ofstream(user / "machine.ini") << "";
        sys::settings_set_files((user / "settings.ini").c_str(), (user / "machine.ini").c_str());
        std::vector<sys::BrowserRequest> script;
        ASSERT_TRUE(sys::ScriptedBrowserHost::Parse("match:30 quit", &script));
        sys::ScriptedBrowserHost host(std::move(script));
        sys::set_browser_host(&host);
        int problems = 0, files = 0;
        {
            CFileAudit audit;
            char name[] = "hockey";
            char* argv[] = {name};
            SHELL_Main(1, argv);
            const std::string root = install.path() + "/";
            for (const CFileAudit::Entry& e : audit.Entries()) {
                ++files;
                std::string path = e.path.substr(0, e.path.find('|'));
                // The game spells some folders with its own separator; the
                // file layer opens them as '/'.
                std::replace(path.begin(), path.end(), '\\', '/');
                if (path.empty()) // a member of an open archive, listed with it
                    path = root;
                if (path.compare(0, user.path().size(), user.path()) == 0)
                    continue; // the user's own files
                if (path.compare(0, root.size(), root) == 0)
                    path = path.substr(root.size());
                const bool inTree = path.empty() || listed.count(path);
                if (!e.found || !inTree) {
                    std::fprintf(stderr, "audit: %s%s%s\n", e.path.c_str(),
                                 e.found ? "" : " missing", inTree ? "" : " not in the manifest");
                    ++problems;
                }
            }
        }
        sys::set_browser_host(nullptr);
        std::fprintf(stderr, "audit: %d files, %d problems\n", files, problems);
        std::fflush(stderr);
        _exit(problems == 0 && files > 0 ? 0 : 1);
    }

    testsupport::TempDir install, user;
    std::set<std::string> listed;
};

} // namespace

TEST_F(FileAuditRun, EveryFileAMatchOpensIsInTheContentTree) {
    EXPECT_EXIT(RunAndAudit(), ::testing::ExitedWithCode(0),
                "audit: [1-9][0-9]* files, 0 problems");
}
