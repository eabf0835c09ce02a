// The real main menu page in headless chromium over the real root object: a
// volume changed on the settings page reaches the settings object through the
// league server's exhibition manager and is saved with the settings, and a
// wrong call answers the object's error. Skipped only where chromium is not
// installed.
#include "cmn/automation/control.h"
#include "cmn/shell/settings.h"
#include "sys/browser_chromium.h"
#include "sys/settings_store.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class SettingsPage : public ::testing::Test {
protected:
    // The settings record is process-wide, so it is copied here and put back in TearDown. The
    // store is pointed at two files in the temporary directory before any test writes, which keeps
    // the save at the end of the test off the real settings.
    void SetUp() override {
        if (access("/usr/bin/chromium", X_OK) != 0)
            GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the pages' "
                            "tests need it";
        std::ofstream(dir / "machine.ini") << "";
        sys::settings_set_files((dir / "settings.ini").c_str(), (dir / "machine.ini").c_str());
        saved = *SHELL_Settings();
    }
    void TearDown() override {
        *SHELL_Settings() = saved;
        sys::settings_set_files(nullptr, nullptr);
    }
    // Runs the host's pump on this thread until done() holds, sleeping 5 ms between rounds and
    // giving up with false after 30 seconds. done() is asked before the clock and before the first
    // pump, so a condition already true returns at once.
    template <class Done> bool pumpUntil(sys::ChromiumBrowserHost& host, Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            host.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    testsupport::TempDir dir;
    ShellSettings saved{};
};

TEST_F(SettingsPage, AVolumeChangedOnThePageReachesTheSettingsAndIsSaved) {
    auto* control = static_cast<CZRVControlObject*>(CZRVControlObject::Create());
    ASSERT_NE(control, nullptr);
    sys::ChromiumOptions options;
    options.headless = true;
    options.pagesRoot = HOCKEY_TEST_CONTENT;
    options.pagesRoot += "/fe";
    options.profile = dir / "profile";
    {
        // The host lives in its own block so that it is gone before the control is released below.
        sys::ChromiumBrowserHost host(options);
        ASSERT_TRUE(host.Connect());
        host.SetRootObject(control);
        ASSERT_TRUE(host.CreateBrowser("MainBrowser", "fe\\common\\html\\main_menu.html", 0, 0, 0,
                                       800, 600));
        ASSERT_TRUE(pumpUntil(host, [&] { return control->IsMainLoaded(); }));
        // Answers come back as JSON text: a string value keeps its quotes, so a volume of 7 is
        // compared as "7" with the quotes included.
        auto eval = [&](const std::string& script) {
            std::string json;
            EXPECT_TRUE(host.Evaluate("MainBrowser", script, &json)) << json;
            return json;
        };
        const std::string music = "document.querySelector('[data-setting=MusicVolume]').value";
        // The record holds tenfold the page's number. A stored 70 gives 7 and the test steps to 8,
        // while a stored 100 gives 10 and steps down to 9, so the step stays in range.
        const int before = int(SHELL_Settings()->musicVolume / 10);
        const int after = before < 10 ? before + 1 : before - 1;
        eval("hockeyPages.press('settings')");
        ASSERT_TRUE(
            pumpUntil(host, [&] { return eval(music) == "\"" + std::to_string(before) + "\""; }))
            << "the page shows the stored volume: " << eval(music) << " "
            << eval("document.getElementById('settings-note').textContent");
        // As a person does: the choice moves one step on the music's line.
        eval("document.querySelector('[data-setting=MusicVolume]').focus()");
        eval(std::string("hockeyPages.key('") + (after > before ? "right" : "left") + "')");
        // The key press reaches the record through the pumped host, so the test waits for the
        // stored value, 80 for a step from 7 to 8.
        ASSERT_TRUE(pumpUntil(host, [&] {
            return SHELL_Settings()->musicVolume == std::uint32_t(after * 10);
        })) << eval(music);
        // A wrong call answers the member's error.
        eval("hockey.root.get('LeagueServerInterface').then((s) => s.LoadLeagueInternal())"
             ".catch((e) => { window.bad = e.code; })");
        // The error arrives through a promise, so window.bad is polled until the catch handler has
        // set it. The code is compared as an unsigned decimal, 2147614734.
        ASSERT_TRUE(pumpUntil(host, [&] { return eval("window.bad") != "null"; }));
        EXPECT_EQ(eval("window.bad"), std::to_string(0x8002000Eu)) << "DISP_E_BADPARAMCOUNT";
        host.DestroyBrowser("MainBrowser");
        host.SetRootObject(nullptr);
    }
    control->Release();
    ASSERT_NE(SHELL_WriteSettings(SHELL_Settings()), 0u) << "written";
    // Read into a zeroed record, so a match can only come from the file just written.
    ShellSettings back{};
    SHELL_ReadSettings(&back);
    EXPECT_EQ(back.musicVolume, SHELL_Settings()->musicVolume) << "saved with the settings";
    EXPECT_NE(back.musicVolume, saved.musicVolume);
}

} // namespace
